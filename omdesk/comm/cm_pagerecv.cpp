// Received page data: unstuffing, bit order, EOL search, line check and the
// page verdict.
#include "cmpagerecv.h"
#include "cminternal.h"
#include "cmsession.h"
#include "kovce.h"

#include <algorithm>
#include <cstring>

CMRECVWORK* CM_recvwork = nullptr;
SHORT CM_savefill = 0;
LONG CM_ctotal = 0;
SHORT CM_linefill = 0;
SHORT CM_linestart = 0;
SHORT CM_firsteol = 1;
SHORT CM_linecount = 0;
SHORT CM_badlines = 0;

namespace {

HANDLE g_workhandle = 0;
bool g_pending = false;
BYTE g_pendingbyte = 0;

const BYTE kRtc[CE_RTCSIZE] = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};

BYTE reverse(BYTE b) {
  b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Zero bits above the highest 1 (the end of a byte on the line) and below
// the lowest 1 (its start); 8 for 0x00.
int zeros_at_end(BYTE b) {
  if (!b) return 8;
  int n = 0;
  for (int bit = 7; bit >= 0 && !(b >> bit & 1); --bit) ++n;
  return n;
}
int zeros_at_start(BYTE b) {
  if (!b) return 8;
  int n = 0;
  for (int bit = 0; bit < 8 && !(b >> bit & 1); ++bit) ++n;
  return n;
}

BYTE ordered(BYTE b) { return CM_session.CM_reversebits == 1 ? reverse(b) : b; }

// True when the line (its last byte holds the next EOL's 1) has a 1 bit
// from its start bit on, before that last byte.
bool holds_codes(const BYTE* line, SHORT fill, SHORT startbit) {
  if (fill < 2) return false;
  if (startbit < 8 && (line[0] >> startbit)) return true;
  for (SHORT i = 1; i < fill - 1; ++i)
    if (line[i]) return true;
  return false;
}

bool g_carrierwatch = false;  // the modem showed its carrier when the page began

// A byte of page data from the modem. A modem may fall silent because the call is
// over without saying so (the line dropped): after each second of silence the carrier
// is asked, and its loss ends the page at once rather than after the ten seconds a
// silent modem is given. Only a modem that showed its carrier at the start of the
// page is watched (a port without the carrier line never shows one).
ULERROR page_readbyte(HULINFO ctx, char* byte) {
  DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devreadbytetimeout(ctx, byte, 1000);
    if (rc != CMERR_READTIMEOUT) return rc;
    SHORT carrier = 1;
    if (g_carrierwatch) CM_devcarrier(ctx, &carrier);
    if (!carrier) {
      UL_errdebug(ctx, "carrier lost - CM_recvgetbyte");
      return CMERR_FAXCOMM;
    }
    if (GetTickCount() - start >= 10001) {
      UL_errdebug(ctx, "too long - CM_devreadbyte");
      return CMERR_FAXCOMM;
    }
  }
}

}  // namespace

ULERROR CM_recvalloc(HULINFO ctx) {
  if (CM_recvwork) return 0;
  void* p = nullptr;
  ULERROR rc = UL_malloc(&g_workhandle, sizeof(CMRECVWORK), &p);
  if (rc) return rc;
  CM_recvwork = static_cast<CMRECVWORK*>(p);
  std::memset(CM_recvwork, 0, sizeof *CM_recvwork);
  CM_recvpageinfo = &CM_recvwork->info;
  return 0;
}

ULERROR CM_recvfree(HULINFO ctx) {
  if (!CM_recvwork) return 0;
  if (CM_recvwork->file.file) UL_closetiff(ctx, &CM_recvwork->file);
  CM_recvpageinfo = nullptr;
  CM_recvwork = nullptr;
  UL_freepointer(g_workhandle);
  UL_free(g_workhandle);
  g_workhandle = 0;
  return 0;
}

ULERROR CM_savewhere(HULINFO ctx) {
  if (CM_savefill <= 0) return 0;
  ULERROR rc = UL_writetiffdata(ctx, &CM_recvwork->file, CM_recvwork->data, static_cast<DWORD>(CM_savefill));
  if (rc) return rc;
  CM_ctotal += CM_savefill;
  CM_status.CM_bytesdone += CM_savefill;
  CM_savefill = 0;
  return 0;
}

ULERROR CM_savebytes(HULINFO ctx, const BYTE* bytes, SHORT count) {
  if (count <= 0) return 0;
  if (CM_savefill + count > CM_RECVBUF) {
    ULERROR rc = CM_savewhere(ctx);
    if (rc) return rc;
  }
  count = std::min<SHORT>(count, CM_RECVBUF);
  std::memcpy(CM_recvwork->data + CM_savefill, bytes, static_cast<size_t>(count));
  CM_savefill = static_cast<SHORT>(CM_savefill + count);
  return 0;
}

ULERROR CM_recvinit(HULINFO ctx) {
  CM_ctotal = 0;
  CM_savefill = 0;
  CM_linefill = 0;
  CM_linecount = 0;
  CM_badlines = 0;
  CM_firsteol = 1;
  CM_linestart = 0;
  g_pending = false;
  CM_recvwork->line[0] = 0;
  CM_recvwork->line[1] = 0;
  return CM_savebytes(ctx, CM_recvwork->line, 2);
}

ULERROR CM_recvgetbyte(HULINFO ctx, BYTE* byte, SHORT* end) {
  *end = 0;
  BYTE result;
  if (g_pending) {
    g_pending = false;
    result = g_pendingbyte;
  } else {
    char b = 0;
    ULERROR rc = page_readbyte(ctx, &b);
    if (rc) {
      UL_errmsg(ctx, "CM_recvgetbyte", rc);
      return rc;
    }
    if (static_cast<BYTE>(b) != 0x10) {
      result = ordered(static_cast<BYTE>(b));
    } else {
      char c = 0;
      rc = page_readbyte(ctx, &c);
      if (rc) {
        UL_errmsg(ctx, "CM_recvgetbyte", rc);
        return rc;
      }
      if (c == 0x03) {
        *end = 1;
        return 0;
      }
      result = ordered(0x10);
      if (c != 0x10) {
        g_pending = true;
        g_pendingbyte = ordered(static_cast<BYTE>(c));
      }
    }
  }
  *byte = result;
  SHORT at = std::min<SHORT>(CM_linefill, CM_RECVBUF - 2);
  CM_recvwork->line[at] = result;
  if (CM_linefill < CM_RECVBUF - 1) ++CM_linefill;
  return 0;
}

ULERROR CM_decodeline(HULINFO ctx, const BYTE* line, SHORT count, SHORT startbit, SHORT* bad) {
  *bad = 0;
  SHORT b = 0;
  // The start bit is the bit after the EOL's 1 (1-8; 8 skips the first byte).
  if (CE_recvdecodeline(ctx, line, count, startbit, CE_FAXWIDTH, &b) != 0) b = 1;
  *bad = b ? 1 : 0;
  return 0;
}

SHORT CM_judgepage(SHORT lines, SHORT bad, SHORT minparm, SHORT percentparm, SHORT resolution) {
  SHORT quality = CM_QUALITYBAD;
  long minimum = minparm ? static_cast<long>(minparm) * (resolution + 1) : 0;
  long percent = percentparm ? percentparm : 90;
  if (lines > minimum && static_cast<long>(lines - bad) * 100 > percent * lines) quality = CM_QUALITYGOOD;
  if (lines < 10) quality = CM_QUALITYSHORT;
  return quality;
}

ULERROR CM_recvprocess(HULINFO ctx, SHORT* quality) {
  *quality = CM_QUALITYBAD;
  CM_badlines = 0;
  SHORT carrier = 0;
  CM_devcarrier(ctx, &carrier);
  g_carrierwatch = carrier != 0;
  BYTE cur = 0;
  SHORT end = 0;
  ULERROR rc = CM_recvgetbyte(ctx, &cur, &end);
  while (rc == 0 && !end) {
    // EOL search: the zeros at the end of the current byte, then those at
    // the start of the bytes that follow.
    int z = zeros_at_end(cur);
    BYTE next = 0;
    rc = CM_recvgetbyte(ctx, &next, &end);
    if (rc || end) break;
    if (z == 0) {
      cur = next;
      continue;
    }
    z += zeros_at_start(next);
    while (next == 0x00) {
      rc = CM_recvgetbyte(ctx, &next, &end);
      if (rc || end) break;
      z += zeros_at_start(next);
    }
    if (rc || end) break;
    cur = next;
    if (z < 11) continue;
    SHORT t = static_cast<SHORT>(zeros_at_start(cur));
    if (CM_firsteol) {
      CM_recvwork->line[0] = cur;
      CM_linefill = 1;
      CM_linestart = static_cast<SHORT>(t + 1);
      CM_firsteol = 0;
      continue;
    }
    // A "line" without a single code bit between two EOLs is fill or part
    // of the RTC: it is stored but neither counted nor judged, so that the
    // page length is the number of coded lines received.
    if (holds_codes(CM_recvwork->line, CM_linefill, CM_linestart)) {
      SHORT bad = 0;
      CM_decodeline(ctx, CM_recvwork->line, CM_linefill, CM_linestart, &bad);
      CM_badlines = static_cast<SHORT>(CM_badlines + bad);
      ++CM_linecount;
    }
    rc = CM_savebytes(ctx, CM_recvwork->line, static_cast<SHORT>(CM_linefill - 1));
    if (rc) break;
    CM_recvwork->line[0] = cur;
    CM_linefill = 1;
    CM_linestart = static_cast<SHORT>(t + 1);
    rc = CM_abortpoll(ctx, CM_linecount % 100 == 1 ? CM_MODERECEIVING : CM_MODENONE);
  }
  if (rc == 0) {
    rc = CM_abortpoll(ctx, CM_MODERECEIVING);
    if (rc == 0) {
      std::memcpy(CM_recvwork->line, kRtc, CE_RTCSIZE);
      CM_linefill = CE_RTCSIZE;
      rc = CM_savebytes(ctx, kRtc, CE_RTCSIZE);
    }
  }
  if (rc == 0) {
    UL_errdebugint(ctx, "# of badlines = ", CM_badlines);
    UL_errdebugint(ctx, "# of lines = ", CM_linecount);
    UL_errdebugint(ctx, "finalresolution = ", CM_session.CM_finalresolution);
    rc = CM_savewhere(ctx);
  }
  if (rc) {
    UL_errmsg(ctx, "CM_recvprocess", rc);
    return rc;
  }
  *quality = CM_judgepage(CM_linecount, CM_badlines, CM_settings.PARM[CM_PARMGOODLINES], CM_settings.PARM[CM_PARMGOODSHARE], CM_session.CM_finalresolution);
  UL_errdebugint(ctx, "quality=", *quality);
  return 0;
}

ULERROR CM_isrtc(const BYTE* bytes, SHORT bitoffset, SHORT* flag) {
  BYTE v[CE_RTCSIZE];
  for (int i = 0; i < CE_RTCSIZE; ++i) {
    if (bitoffset < 4) {
      int s = 4 - bitoffset;
      v[i] = static_cast<BYTE>(bytes[i] << s | (i > 0 ? bytes[i - 1] >> (8 - s) : 0));
    } else {
      int s = bitoffset - 4;
      v[i] = static_cast<BYTE>(bytes[i] >> s | (s ? bytes[i + 1] << (8 - s) : 0));
    }
  }
  *flag = std::memcmp(v, kRtc, CE_RTCSIZE) == 0 ? 0 : 1;
  return 0;
}
