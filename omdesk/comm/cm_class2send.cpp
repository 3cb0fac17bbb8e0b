// Class 2 fax send and the +F report reader shared with the receive side.
#include "c2send.h"
#include "c1send.h"
#include "c2setup.h"
#include "cminternal.h"
#include "cmmodem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void take_remoteid(const char* field) {
  std::memset(CM_session.CM_remoteid, 0, sizeof CM_session.CM_remoteid);
  std::memcpy(CM_session.CM_remoteid, field, strnlen(field, 29));
}

// Waits for the modem's OK behind the page data. The output queue must
// drain first; once it is empty the OK has 10 s to come. A modem that
// reports the call over ends the wait at once.
ULERROR wait_page_ok(HULINFO ctx) {
  DWORD emptied = 0;
  bool empty = false;
  DWORD polled = GetTickCount();
  SHORT lastpercent = CM_status.CM_percent;
  SHORT lowest = 0x7FFF;
  DWORD moved = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    if (CM_where > 0 && cm::debug() >= 2) {
      UL_errdebugint(ctx, "CM_where = ", CM_where);
      CM_dumpbuffer(ctx);
    }
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, "OK\r\n", CM_where, &pos);
    if (pos >= 0) return 0;
    if (cm::call_lost(ctx)) {
      // The modem reported the end of the call (+FHNG, NO CARRIER, ERROR): no OK comes.
      UL_errdebug(ctx, "call is over - C2_sendfax");
      return CMERR_HANGUP;
    }
    // The OK, or the next progress report (every 100 ms).
    if ((rc = CM_devwaitinput(ctx, cm::left_past(polled, 99))) != 0) return rc;
    if (!cm::passed(&polled, 100)) continue;
    SHORT queued = 0;
    CM_devgettxcount(ctx, &queued);
    LONG denominator = CM_pageextra + CM_pagesent;
    LONG sent = CM_pagesent - (denominator > 0 ? queued * CM_pagesent / denominator : 0);
    CM_status.CM_percent = static_cast<SHORT>(CM_pagetotal > 0 ? sent * 100 / CM_pagetotal : 0);
    rc = CM_abortpoll(ctx, CM_status.CM_percent != lastpercent ? CM_MODESENDING : CM_MODENONE);
    lastpercent = CM_status.CM_percent;
    if (rc) return rc;
    if (queued > 0) {
      if (queued < lowest) {
        lowest = queued;
        moved = GetTickCount();
      } else if (cm::since(moved) > 30000) {
        // The modem takes no more data.
        UL_errdebug(ctx, "too long - C2_sendfax queue");
        return CMERR_NOCONFIRM;
      }
      continue;
    }
    if (!empty) {
      empty = true;
      emptied = GetTickCount();
    } else if (cm::since(emptied) > 10000) {
      // No OK for the page: the page is not confirmed, the send fails.
      UL_errdebug(ctx, "too long - C2_sendfax");
      return CMERR_NOCONFIRM;
    }
  }
}

}  // namespace

ULERROR C2_parseresponse(HULINFO ctx, const char* name, SHORT maximum, char fields[][C2_FIELDLEN], SHORT* count) {
  *count = 0;
  if (cm::debug() >= 2) cm::trace(ctx, "expect response = ", name);
  if (!CM_buffer || CM_where <= 0) return 0;
  SHORT at = -1;
  CM_findstring(ctx, CM_buffer, name, CM_where, &at);
  if (at < 0) return 0;
  SHORT colon = -1;
  for (SHORT i = at; i < CM_where; ++i) {
    if (CM_buffer[i] == ':') {
      colon = i;
      break;
    }
  }
  if (colon < 0) return 0;
  char text[C2_FIELDLEN] = "";
  int len = 0;
  auto store = [&]() {
    text[len] = 0;
    char stripped[C2_FIELDLEN] = "";
    UL_stripstring(stripped, text);
    std::memcpy(fields[*count], stripped, C2_FIELDLEN);
    fields[*count][C2_FIELDLEN - 1] = 0;
    ++*count;
    len = 0;
  };
  for (SHORT i = static_cast<SHORT>(colon + 1); i < CM_where && *count < maximum; ++i) {
    char c = CM_buffer[i];
    if (c == ',') {
      store();
      if (*count >= maximum) break;
      continue;
    }
    if (c == 0 || c == '\r' || c == '\n') {
      if (len > 0) store();
      break;
    }
    if (static_cast<unsigned char>(c) < 0x20) break;
    if (len >= C2_FIELDLEN - 1) break;
    text[len++] = c;
  }
  return 0;
}

ULERROR C2_setminline(void) {
  static const SHORT bytes[8] = {0, 2, 3, 3, 6, 6, 12, 12};
  static const SHORT fine[8] = {0, 2, 2, 3, 3, 6, 6, 12};
  SHORT code = CM_session.CM_remotefill;
  SHORT b = code >= 0 && code <= 7 ? (CM_session.CM_finalresolution == 1 ? fine[code] : bytes[code]) : 6;
  CM_session.CM_minlinebytes = static_cast<SHORT>(b * (CM_session.CM_bitrate + 1));
  return 0;
}

ULERROR C2_checktermination(HULINFO ctx) {
  char fields[2][C2_FIELDLEN] = {};
  SHORT count = 0;
  C2_parseresponse(ctx, "FPTS", 2, fields, &count);
  if (count > 0) {
    UL_errdebugstring(ctx, "found FPTS = ", fields[0]);
    CM_dumpbuffer(ctx);
    // 1 is MCF; any other value (RTN, RTP, PIN, PIP) means the remote did
    // not confirm the page: it fails like a page without confirmation.
    if (cm::leading_number(fields[0]) != 1) {
      UL_errdebug(ctx, "page not confirmed - checktermination");
      return CMERR_NOCONFIRM;
    }
    return 0;
  }
  UL_errdebugint(ctx, "found fpts = ", 0);
  C2_parseresponse(ctx, "FHNG", 2, fields, &count);
  UL_errdebugint(ctx, "found response = ", count);
  if (count > 0) UL_errdebugstring(ctx, "found FHNG = ", fields[0]);
  UL_errdebug(ctx, "call terminated- checktermination");
  return CMERR_HANGUP;
}

namespace {

// The session the modem reports after CONNECT (+FDCS, +FCSI): rate, resolution, fill,
// the remote's id, the status window's lines; wait is the page confirmation's time-out.
ULERROR take_session(HULINFO ctx, SHORT* wait) {
  char fields[C2_FIELDS][C2_FIELDLEN] = {};
  SHORT count = 0;
  C2_parseresponse(ctx, "FDCS", C2_FIELDS, fields, &count);
  if (cm::debug() >= 2) UL_errdebugint(ctx, "found response = ", count);
  if (count == 8) {
    CM_session.CM_finemode = static_cast<SHORT>(cm::leading_number(fields[0]));
    CM_session.CM_bitrate = static_cast<SHORT>(std::clamp<long>(cm::leading_number(fields[1]), 0, 5));
    CM_session.CM_faxrate = static_cast<SHORT>(2400 * (CM_session.CM_bitrate + 1));
    *wait = static_cast<SHORT>(190 / (CM_session.CM_bitrate + 1));
    CM_session.CM_remotefill = static_cast<SHORT>(cm::leading_number(fields[7]));
    C2_setminline();
    if (cm::debug() >= 2) {
      UL_errdebugint(ctx, "fine mode = ", CM_session.CM_finemode);
      UL_errdebugint(ctx, "fax rate  = ", CM_session.CM_faxrate);
      UL_errdebugint(ctx, "remotefill = ", CM_session.CM_remotefill);
    }
  }
  C2_parseresponse(ctx, "FCSI", C2_FIELDS, fields, &count);
  UL_errdebugint(ctx, "found response = ", count);
  if (count > 0) {
    take_remoteid(fields[0]);
    cm::trace(ctx, "remote id2 = ", CM_session.CM_remoteid);
  }
  char rate[16];
  std::snprintf(rate, sizeof rate, "%d", CM_session.CM_faxrate);
  cm::status_line(ctx, CM_TEXTRATE, rate);
  cm::status_line(ctx, CM_TEXTREMOTE, CM_session.CM_remoteid);
  return CM_abortpoll(ctx, CM_MODENONE);
}

// One page: its data, the modem's OK, the post-page message (+FET) and its answer, and
// for a page that is not the last the next CONNECT.
ULERROR send_page(HULINFO ctx, BATCHINFO* job, SHORT p, const char* date, TEXTEXP* te, SHORT wait) {
  CM_status.CM_bytesdone = 0;
  CM_status.CM_pagenum = p;
  bool last = p == job->count;
  ULERROR rc = CM_senddata(ctx, job->entries[p - 1].filename, job->fine);
  if (rc) return rc;
  if (!last) {
    CM_makeheader(ctx, CM_sendheader->text, date, static_cast<SHORT>(p + 1));
    CM_renderheader(ctx, te, job->fine);
  }
  rc = wait_page_ok(ctx);
  if (rc) return rc;
  UL_errdebug(ctx, "found OK");
  rc = CM_abortpoll(ctx, CM_MODESENDCONFIRM);
  if (rc) return rc;
  const char* fet = last ? "AT+FET=2" : "AT+FET=0";
  if (cm::debug() >= 2) cm::trace(ctx, "before ", fet);
  rc = CM_sendcommand(ctx, fet);
  if (cm::debug() >= 2) cm::trace(ctx, "after ", fet);
  // ERROR or NO CARRIER instead of the OK: the call went (its +FHNG came
  // first); no OK will follow.
  static const CMREPLY kFinal[] = {"OK\r\n", "ERROR", "NO CARRIER"};
  SHORT index = CM_NOREPLY;
  if (rc == 0) rc = CM_waitforreply(ctx, kFinal, 3, wait, &index);
  if (rc) return rc;
  SHORT found = index == 0 ? 1 : 0;
  UL_errdebugint(ctx, "FET match = ", found);
  if (!found || C2_checktermination(ctx) != 0) return CMERR_NOCONFIRM;
  if (last) {
    // The fax is delivered whole: said before the hang-up, which takes seconds.
    CM_sendconfirmed(ctx);
    return 0;
  }
  rc = C2_connect(ctx);
  if (cm::debug() >= 2) UL_errdebug(ctx, "after C2_connect");
  return rc;
}

}  // namespace

ULERROR C2_sendfax(HULINFO ctx, BATCHINFO* job, SHORT dial) {
  cm::refresh();
  CM_sessionreset(CM_RESETSEND);
  CM_status.CM_nostatus = 0;
  CM_status.CM_numpages = job->count;
  CM_status.CM_totalfilesize = static_cast<LONG>(job->totalsize);
  UL_errdebuglong(ctx, "totalfilesize = ", CM_status.CM_totalfilesize);
  std::memset(CM_status.CM_stationid, 0, sizeof CM_status.CM_stationid);
  std::memcpy(CM_status.CM_stationid, job->number, strnlen(job->number, 59));
  char date[40] = "", time[40] = "";
  SHORT afternoon = 0;
  UL_tmttoa(date, time, &afternoon, 0);
  if (cm::debug() >= 2 && job->count > 0) cm::trace(ctx, "file = ", job->entries[0].filename);
  DWORD start = GetTickCount();
  TEXTEXP te{};
  bool te_open = false;
  char fields[C2_FIELDS][C2_FIELDLEN] = {};
  SHORT count = 0;
  SHORT wait = 190;
  ULERROR rc = 0;
  if (dial) {
    rc = C2_setup(ctx, 1);
    if (rc == 0) rc = CM_abortpoll(ctx, CM_MODEDIALING);
  }
  if (rc == 0) rc = CM_sendheaderalloc(ctx);
  if (rc == 0) {
    rc = CE_test(ctx, &te);
    te_open = rc == 0;
  }
  if (rc == 0) {
    CM_makeheader(ctx, CM_sendheader->text, date, 1);
    CM_renderheader(ctx, &te, job->fine);
    rc = C2_setresolution(ctx, job->fine);
  }
  if (rc == 0) {
    if (cm::debug() >= 2) UL_errdebugint(ctx, "numdocs = ", job->count);
    start = GetTickCount();
    if (dial) rc = C2_dial(ctx, job->number);
  }
  if (rc == 0) rc = CM_abortpoll(ctx, CM_MODESENDHANDSHAKE);
  if (rc == 0) {
    C2_parseresponse(ctx, "FCSI", C2_FIELDS, fields, &count);
    if (count > 0) {
      take_remoteid(fields[0]);
      cm::trace(ctx, "remote id1 = ", CM_session.CM_remoteid);
    } else {
      CM_session.CM_remoteid[0] = 0;
    }
    rc = C2_connect(ctx);
  }
  if (rc == 0) rc = take_session(ctx, &wait);
  for (SHORT p = 1; rc == 0 && p <= job->count; ++p) rc = send_page(ctx, job, p, date, &te, wait);
  if (rc == 0) {
    CM_pagessent = CM_status.CM_pagenum;
    CM_status.CM_elapsed = static_cast<LONG>(cm::since(start) / 1000);
    CM_sessionreport(ctx);
    C2_resetaftersendok(ctx);
    rc = CM_abortpoll(ctx, CM_MODESENDDONE);
    if (te_open) CE_test2(ctx, &te);
    CM_sendheaderfree(ctx);
    return rc;
  }
  cm::refresh();
  // A call that is over (the modem said so) has no data phase to end.
  if (rc != CMERR_HANGUP && !cm::call_lost(ctx)) cm::abort_data(ctx);
  CM_hangup(ctx);
  CM_pagessent = static_cast<SHORT>(CM_status.CM_pagenum - 1);
  CM_status.CM_elapsed = CM_pagessent == 0 ? 0 : static_cast<LONG>(cm::since(start) / 1000);
  UL_errmsg(ctx, "C2_sendfax", rc);
  C2_resetaftersendfail(ctx);
  CM_sendheaderfree(ctx);
  if (te_open) CE_test2(ctx, &te);
  return rc;
}
