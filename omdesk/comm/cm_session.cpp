// The fax session state (FXSESSION) and the transfer progress (CMSTATUS),
// the progress line the abort poll shows, and the label of received pages.
#include "cminternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Both records as the program starts.
constexpr FXSESSION kSessionStart = [] {
  // Value initialisation zeroes every field not set below, so a full reset also clears the remote
  // id and the fine mode.
  FXSESSION s{};
  s.CM_class = 1;
  s.CM_faxrate = 2400;
  s.CM_bitrate = 3;
  s.CM_minlinebytes = 24;
  s.CM_maxfaxrecvrate = 3;
  s.CM_maxfaxsendrate = 3;
  return s;
}();

}  // namespace

FXSESSION CM_session = kSessionStart;
CMSTATUS CM_status = {};

// CM_RESETRUN restores both records whole, the other two scopes touch only the fields of one
// transfer, and an unknown scope changes nothing. A receive reset does its own part first and then
// falls into the send part.
void CM_sessionreset(SHORT scope) {
  switch (scope) {
    case CM_RESETRUN:
      CM_session = kSessionStart;
      CM_status = CMSTATUS{};
      break;
    case CM_RESETRECV:
      CM_session.CM_faxrate = 2400;
      CM_session.CM_finemode = 0;
      [[fallthrough]];
    case CM_RESETSEND:
      CM_session.CM_remoteid[0] = 0;
      CM_status.CM_pagenum = 1;
      CM_status.CM_bytesdone = 0;
      // The scope is tested again because a receive reset arrives here too, and it leaves the
      // percentage as it was.
      if (scope == CM_RESETSEND) CM_status.CM_percent = 0;
      break;
    default:
      break;
  }
}

TIFFINFO* CM_recvpageinfo = nullptr;

namespace {

// Appends a blank and a piece, cut so that the line stays within 78
// characters.
void append_piece(char* line, const char* piece) {
  size_t n = std::strlen(line);
  // This return also protects the subtraction below: room is unsigned, so at n = 78 the added
  // blank would make 78 - 79 wrap to a huge count. With n = 70 the blank makes 71 and at most 7
  // characters of the piece follow.
  if (n >= 78) return;
  line[n++] = ' ';
  line[n] = 0;
  size_t room = 78 - n;
  std::strncat(line, piece, room);
}

}  // namespace

void CM_progressline(SHORT mode, const char* statustext, char* out, SHORT* traced) {
  *traced = 0;
  out[0] = 0;
  if (mode == CM_MODENONE) return;
  // The size counts the zero, so the text is cut at 78 characters and out must hold at least 79
  // bytes.
  std::snprintf(out, 79, "%s", statustext ? statustext : "");
  char piece[40];
  switch (mode) {
    case CM_MODESENDING:
      std::snprintf(piece, sizeof piece, "%d of %d - ", CM_status.CM_pagenum, CM_status.CM_numpages);
      append_piece(out, piece);
      std::snprintf(piece, sizeof piece, "%d %% complete", std::min<int>(CM_status.CM_percent, 100));
      append_piece(out, piece);
      break;
    case CM_MODERECEIVING:
      std::snprintf(piece, sizeof piece, "%d - ", CM_status.CM_pagenum);
      append_piece(out, piece);
      // Whole kilobytes, rounded down: 2047 bytes show as 1K.
      std::snprintf(piece, sizeof piece, "%ldK", static_cast<long>(CM_status.CM_bytesdone / 1024));
      append_piece(out, piece);
      break;
    // These modes show the status text alone. They are listed so that only an unknown mode reaches
    // the default and sets traced.
    case CM_MODESENDHANDSHAKE:
    case CM_MODESENDCONFIRM:
    case CM_MODEDIALING:
    case CM_MODESENDDONE:
    case CM_MODEINIT:
    case CM_MODERECVHANDSHAKE:
    case CM_MODERECVCONFIRM:
    case CM_MODERECVDONE:
      break;
    default:
      *traced = 1;
      break;
  }
}

ULERROR CM_recvpagelabel(HULINFO ctx) {
  if (!CM_recvpageinfo) {
    UL_errmsg(ctx, "CM_recvpagelabel", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  char format[81] = "";
  ULERROR rc = UL_loadmessage(ctx, format, "KOVLANG", CM_PAGELABEL);
  if (rc) return rc;
  char date[40] = "", time[40] = "";
  SHORT afternoon = 0;
  UL_tmttoa(date, time, &afternoon, 0);
  // The text comes from the language library: only its first %s (the date)
  // and %d (the page) are filled in, anything else stays as it is.
  char label[sizeof CM_recvpageinfo->docname] = "";
  size_t n = 0;
  bool did_s = false, did_d = false;
  auto put = [&](const char* s) {
    while (*s && n + 1 < sizeof label) label[n++] = *s++;
  };
  for (const char* p = format; *p && n + 1 < sizeof label; ++p) {
    // With page 3, "Page %d of %d, %s" becomes "Page 3 of %d, " and the date. The loaded text is
    // never used as a printf format, so a stray specifier in it cannot read a missing argument.
    if (p[0] == '%' && p[1] == 's' && !did_s) {
      put(date);
      did_s = true;
      ++p;
    } else if (p[0] == '%' && p[1] == 'd' && !did_d) {
      char num[8];
      std::snprintf(num, sizeof num, "%d", CM_status.CM_pagenum);
      put(num);
      did_d = true;
      ++p;
    } else {
      label[n++] = *p;
    }
  }
  label[n] = 0;
  std::memcpy(CM_recvpageinfo->docname, label, sizeof label);
  // Clearing the field and copying one byte less than its size keeps it zero-terminated even when
  // the remote id is longer.
  std::memset(CM_recvpageinfo->software, 0, sizeof CM_recvpageinfo->software);
  std::strncpy(CM_recvpageinfo->software, CM_session.CM_remoteid, sizeof CM_recvpageinfo->software - 1);
  return 0;
}

namespace cm {

void status_line(HULINFO ctx, UINT id, const char* value) {
  char text[81] = "";
  // The result is not checked: if no text is loaded, text stays empty and the line shows the value
  // alone.
  UL_loadmessage(ctx, text, "KOVLANG", id);
  char line[160];
  std::snprintf(line, sizeof line, "%s%s", text, value);
  line[79] = 0;
  CM_statnext(ctx, line);
}

void abort_data(HULINFO ctx) {
  static const BYTE kAbort[4] = {0x10, 0x03, 0x10, 0x03};
  // The buffer is emptied before the abort goes out, so that an OK received earlier is not taken
  // for the answer to it.
  CM_dumpbuffer(ctx);
  CM_devpurge(ctx);
  CM_devwrite(ctx, reinterpret_cast<const char*>(kAbort), 4);
  CM_status.CM_nostatus = 1;
  SHORT found = 0;
  CM_match(ctx, "OK\r\n", 6, &found);
  UL_errdebugint(ctx, "CM_match = ", found);
}

bool call_lost(HULINFO ctx) {
  static const char* const kGone[] = {"NO CARRIER\r\n", "ERROR\r\n", "+FHNG", "+FHS"};
  for (const char* text : kGone) {
    // Set anew for each text, since a position of 0 or more counts as found.
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, text, CM_where, &pos);
    if (pos >= 0) return true;
  }
  return false;
}

}  // namespace cm
