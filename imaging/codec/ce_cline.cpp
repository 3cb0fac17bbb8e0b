// The coded-line reader of the fax senders (CE_clineopen/read/close): cuts a
// page strip into coded lines at the EOLs. And CE_recvdecodeline, the check
// of one received coded line.
#include <cstring>

#include "ce_internal.h"
#include "ul_nothrow.h"

using namespace kovce;

namespace {

constexpr int kReadBuf = 4096;
constexpr int kLineMax = 2047;

// Layout of the work area: line buffer, read buffer, page record, file record.
constexpr size_t kOffRead = CE_CLINEBUF;
constexpr size_t kOffInfo = kOffRead + kReadBuf;
constexpr size_t kOffFile = (kOffInfo + sizeof(TIFFINFO) + 7) & ~size_t(7);
constexpr size_t kWorkSize = kOffFile + sizeof(TIFFFILE);

void release(HULINFO ctx, CLINEINFO* ci) {
  if (ci->file) UL_closetiff(ctx, ci->file);
  if (ci->work) UL_free(ci->work);
  ci->work = 0;
  ci->file = nullptr;
  ci->page = nullptr;
  ci->readbuf = nullptr;
  ci->linebuf = nullptr;
}

// True when the line buffer holds coded bits behind the last EOL's 1 bit.
bool holdsCodes(const CLINEINFO* ci) {
  if (ci->linelen < 1) return false;
  if (ci->linebuf[0] >> (ci->eolbit + 1)) return true;
  for (int i = 1; i < ci->linelen; ++i)
    if (ci->linebuf[i]) return true;
  return false;
}

// Takes bytes until an EOL is found. found = false when the data ran out.
ULERROR takeLine(HULINFO ctx, CLINEINFO* ci, BYTE* out, SHORT* length, bool& found) {
  const ByteTables& bt = tables();
  found = false;
  for (;;) {
    if (ci->readpos >= ci->readcount) {
      if (ci->bytesleft <= 0) {
        ci->endflag = 1;
        return 0;
      }
      int n = ci->bytesleft < ci->chunk ? static_cast<int>(ci->bytesleft) : ci->chunk;
      ULERROR rc = UL_readtiffdata(ctx, ci->file, ci->readbuf, static_cast<DWORD>(n));
      if (rc) return rc;
      if (ci->reverse)
        for (int i = 0; i < n; ++i) ci->readbuf[i] = bt.reverse[ci->readbuf[i]];
      ci->bytesleft -= n;
      ci->readpos = 0;
      ci->readcount = static_cast<SHORT>(n);
    }
    BYTE c = ci->readbuf[ci->readpos++];
    if (ci->linelen >= kLineMax) {
      // A line that long is no fax line: what was gathered is dropped and
      // the search starts afresh behind this byte.
      UL_errdebugint(ctx, "outbandlen=", ci->linelen);
      ci->linebuf[0] = 0x00;
      ci->linelen = 1;
      ci->eolbit = 7;
      ci->searchfrom = 1;
      continue;
    }
    ci->linebuf[ci->linelen++] = c;
    ci->thisline++;
    size_t oneByte = 0, resume = 0;
    int oneBit = 0;
    if (findEol(ci->linebuf, static_cast<size_t>(ci->searchfrom), static_cast<size_t>(ci->linelen),
                oneByte, oneBit, resume)) {
      int n = static_cast<int>(oneByte);  // bytes before the one holding the EOL's 1
      if (out) {
        std::memcpy(out, ci->linebuf, static_cast<size_t>(n));
        out[n] = 0x00;
      }
      *length = static_cast<SHORT>(n + 1);
      ci->linebuf[0] = ci->linebuf[oneByte];
      ci->linelen = 1;
      ci->eolbit = static_cast<SHORT>(oneBit);
      ci->searchfrom = 1;
      ci->thisline = 0;
      ci->lines++;
      found = true;
      return 0;
    }
    ci->searchfrom = static_cast<SHORT>(resume < 1 ? 1 : resume);
  }
}

}  // namespace

static ULERROR CE_clineopen_body(HULINFO ctx, CLINEINFO* ci, const char* name) {
  std::memset(ci, 0, sizeof(*ci));
  void* p = nullptr;
  ULERROR rc = UL_malloc(&ci->work, static_cast<DWORD>(kWorkSize), &p);
  if (rc) {
    ci->work = 0;
    return failed(ctx, "CE_clineopen", rc);
  }
  BYTE* w = static_cast<BYTE*>(p);
  ci->linebuf = w;
  ci->readbuf = w + kOffRead;
  ci->page = reinterpret_cast<TIFFINFO*>(w + kOffInfo);
  TIFFFILE* tf = reinterpret_cast<TIFFFILE*>(w + kOffFile);
  rc = UL_readtiffIFD(ctx, tf, ci->page, name, 0);
  if (rc) {
    release(ctx, ci);
    return failed(ctx, "CE_clineopen", rc);
  }
  ci->file = tf;
  ci->reverse = tf->fillorder == 1 ? 1 : 0;
  ci->bytesleft = ci->page->stripbytes - CE_RTCSIZE;
  ci->chunk = kReadBuf;
  ci->linebuf[0] = 0x00;
  ci->linelen = 1;
  ci->eolbit = 7;
  ci->searchfrom = 1;
  if (ci->bytesleft <= 0) {
    release(ctx, ci);
    return failed(ctx, "CE_clineopen", CEERR_NOSTRIP);
  }
  // Everything before the byte that holds the first EOL's 1 is dropped.
  BYTE scratch[CE_CLINEBUF];
  SHORT len = 0;
  bool found = false;
  rc = takeLine(ctx, ci, scratch, &len, found);
  if (!rc && !found) rc = CEERR_NOEOL;
  if (rc) {
    release(ctx, ci);
    return failed(ctx, "CE_clineopen", rc);
  }
  ci->lines = 0;
  return 0;
}

KOV_EXPORT ULERROR CE_clineopen(HULINFO ctx, CLINEINFO* ci, const char* name) {
  return kovul::no_throw(ctx, "CE_clineopen",
                         [&]() { return CE_clineopen_body(ctx, ci, name); });
}

static ULERROR CE_clineread_body(HULINFO ctx, CLINEINFO* ci, BYTE* out, SHORT* length, SHORT* end) {
  *length = 0;
  *end = 0;
  if (!ci->work) return failed(ctx, "CE_clineread", CEERR_SOFTWARE);
  if (!ci->endflag) {
    bool found = false;
    ULERROR rc = takeLine(ctx, ci, out, length, found);
    if (rc) return failed(ctx, "CE_clineread", rc);
    if (found) return 0;
  }
  // The page's last coded line ends only at the RTC, which is not read:
  // it is returned once, like every other line, before the end.
  if (!ci->tailsent) {
    ci->tailsent = 1;
    if (holdsCodes(ci)) {
      std::memcpy(out, ci->linebuf, static_cast<size_t>(ci->linelen));
      out[ci->linelen] = 0x00;
      *length = static_cast<SHORT>(ci->linelen + 1);
      ci->lines++;
      ci->linelen = 1;
      return 0;
    }
  }
  UL_errdebug(ctx, "eof");
  std::memcpy(out, kRtc, sizeof(kRtc));
  *end = 1;
  return 0;
}

KOV_EXPORT ULERROR CE_clineread(HULINFO ctx, CLINEINFO* ci, BYTE* out, SHORT* length, SHORT* end) {
  return kovul::no_throw(ctx, "CE_clineread",
                         [&]() { return CE_clineread_body(ctx, ci, out, length, end); });
}

KOV_EXPORT ULERROR CE_clineclose(HULINFO ctx, CLINEINFO* ci) {
  if (ci->work) release(ctx, ci);
  ci->work = 0;
  ci->file = nullptr;
  return 0;
}

KOV_EXPORT ULERROR CE_recvdecodeline(HULINFO ctx, const BYTE* data, SHORT count, SHORT bitoffset,
                                     SHORT width, SHORT* bad) {
  *bad = 1;
  if (!data || count <= 0 || bitoffset < 0 || width < 0) return 0;
  int total = 0;
  // Only the given bytes are looked at: bits past them count as missing.
  LineEnd r = decodeRuns(data, static_cast<size_t>(count), static_cast<size_t>(bitoffset), width,
                         [](bool, int) {}, &total);
  if (r == LineEnd::Complete) {
    *bad = 0;
  } else if (r == LineEnd::WhitePast || r == LineEnd::BlackPast) {
    SHORT level = static_cast<SHORT>(g_traceLevel);
    if (ctx) UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
    if (level > 1) UL_errdebugint(ctx, "line width = ", total);
  }
  return 0;
}
