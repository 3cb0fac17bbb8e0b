// Class 2 fax receive on an answered call: one page file per page.
#include "c2recv.h"
#include "c2setup.h"
#include "cminternal.h"

#include <algorithm>
#include <cstring>

namespace {

bool g_created = false;  // the page being received has its file

ULERROR recv_fail(HULINFO ctx, const char* name, ULERROR rc) {
  UL_errmsg(ctx, "CM_recvdata", rc);
  CM_dumpbuffer(ctx);
  CM_status.CM_nostatus = 1;
  ULERROR w = CM_devwrite(ctx, "\x18", 1);
  UL_errdebugint(ctx, "CM_write = ", w);
  ULERROR q = CM_waitquiet(ctx, 60, 2);
  UL_errdebugint(ctx, "waituntilclear = ", q);
  UL_errdebuglong(ctx, "ctotal = ", CM_ctotal);
  if (g_created) {
    if (CM_recvwork->file.file) UL_closetiff(ctx, &CM_recvwork->file);
    // A page that did not arrive whole is not kept.
    UL_remove(name);
    g_created = false;
  }
  return rc;
}

// AT+FDR for the next page and its CONNECT; a report that the call is over (+FHNG,
// ERROR, NO CARRIER) ends the wait at once.
ULERROR next_page(HULINFO ctx) {
  ULERROR rc = CM_devpurge(ctx);
  if (rc == 0) rc = CM_sendcommand(ctx, "AT+FDR");
  static const CMREPLY kConnect[] = {"CONNECT\r\n", "+FHNG", "ERROR", "NO CARRIER"};
  SHORT reply = CM_NOREPLY;
  if (rc == 0) rc = CM_waitforreply(ctx, kConnect, 4, 30, &reply);
  if (rc) return rc;
  if (reply != 0) {
    UL_errdebug(ctx, "cannot get connect - C2_recvfax 2");
    ULERROR term = reply == CM_NOREPLY ? 0 : C2_checkrecvterm(ctx);
    return term ? term : CMERR_FAXCOMM;
  }
  UL_errdebug(ctx, "Got Connect");
  return 0;
}

// Whether the page just received must come again: the modem's copy check answered it
// with RTN (+FPTS:2), or our own line check found too many bad lines, which the modem
// is then told (AT+FPTS=2) so that it answers RTN. The damaged page is not kept.
bool page_rejected(HULINFO ctx, const char* file, SHORT quality) {
  char fields[2][C2_FIELDLEN] = {};
  SHORT count = 0;
  C2_parseresponse(ctx, "FPTS", 2, fields, &count);
  bool modem = count > 0 && cm::leading_number(fields[0]) == 2;
  if (!modem && quality != CM_QUALITYBAD) return false;
  UL_errdebugint(ctx, "page rejected - quality = ", quality);
  if (!modem) CM_sendcommandok(ctx, "AT+FPTS=2");
  UL_remove(file);
  return true;
}

}  // namespace

ULERROR C2_getdcs(HULINFO ctx, char fields[][C2_FIELDLEN]) {
  SHORT count = 0;
  C2_parseresponse(ctx, "FDCS", C2_FIELDS, fields, &count);
  if (cm::debug() >= 2) UL_errdebugint(ctx, "found response = ", count);
  if (count == 8) {
    if (cm::debug() >= 3)
      for (int i = 0; i < 8; ++i) {
        char t[11] = {};
        std::memcpy(t, fields[i], 10);
        UL_errdebugstring(ctx, "found FDCS = ", t);
      }
    CM_session.CM_finemode = static_cast<SHORT>(cm::leading_number(fields[0]));
    CM_session.CM_faxrate = static_cast<SHORT>(2400 * (std::clamp<long>(cm::leading_number(fields[1]), 0, 5) + 1));
    CM_session.CM_finalfill = static_cast<SHORT>(cm::leading_number(fields[7]));
    if (cm::debug() >= 1) {
      UL_errdebugint(ctx, "fine mode = ", CM_session.CM_finemode);
      UL_errdebugint(ctx, "fax rate  = ", CM_session.CM_faxrate);
    }
  }
  C2_parseresponse(ctx, "FTSI", C2_FIELDS, fields, &count);
  if (count > 0) {
    char stripped[C2_FIELDLEN] = "";
    UL_stripstring(stripped, fields[0]);
    std::memset(CM_session.CM_remoteid, 0, sizeof CM_session.CM_remoteid);
    std::memcpy(CM_session.CM_remoteid, stripped, strnlen(stripped, 29));
    std::memset(CM_status.CM_stationid, 0, sizeof CM_status.CM_stationid);
    std::memcpy(CM_status.CM_stationid, CM_session.CM_remoteid, std::strlen(CM_session.CM_remoteid));
    if (cm::debug() >= 1) UL_errdebugstring(ctx, "remote id = ", CM_session.CM_remoteid);
  }
  return 0;
}

ULERROR C2_checkrecvterm(HULINFO ctx) {
  char fields[2][C2_FIELDLEN] = {};
  SHORT count = 0;
  C2_parseresponse(ctx, "FHNG", 2, fields, &count);
  if (count > 0 && cm::leading_number(fields[0]) != 0) {
    UL_errdebugstring(ctx, "found FHNG = ", fields[0]);
    UL_errdebug(ctx, "call has been term - C2_checkrecvterm");
    return CMERR_HANGUP;
  }
  return 0;
}

ULERROR CM_recvdata(HULINFO ctx, const char* name, SHORT* quality) {
  *quality = CM_QUALITYBAD;
  g_created = false;
  TIFFINFO* info = &CM_recvwork->info;
  UL_deftiff(info);
  info->yres = CM_session.CM_finemode ? 200 : 100;
  info->length = CM_session.CM_finemode ? 2176 : 1088;
  ULERROR rc = UL_addnormalIFD(ctx, info, &CM_recvwork->file, name);
  if (rc) return recv_fail(ctx, name, rc);
  g_created = true;
  rc = CM_recvinit(ctx);
  if (rc == 0) rc = CM_devpurge(ctx);
  if (rc == 0) rc = CM_devwrite(ctx, "\x12", 1);
  UL_errdebug(ctx, "after DC2");
  if (rc == 0) rc = CM_recvprocess(ctx, quality);
  if (rc) return recv_fail(ctx, name, rc);
  UL_errdebuglong(ctx, "ctotal = ", CM_ctotal);
  info->length = CM_linecount;
  info->stripbytes = CM_ctotal;
  rc = CM_recvpagelabel(ctx);
  if (rc == 0) rc = UL_resettiffheader(ctx, info, &CM_recvwork->file);
  if (rc == 0) rc = UL_closetiff(ctx, &CM_recvwork->file);
  if (rc) return recv_fail(ctx, name, rc);
  g_created = false;
  return 0;
}

ULERROR C2_recvfax(HULINFO ctx, const char* name, SHORT* pages) {
  *pages = 0;
  CM_sessionreset(CM_RESETRECV);
  char fields[C2_FIELDS][C2_FIELDLEN] = {};
  SHORT p = 1;
  DWORD start = GetTickCount();
  ULERROR rc = CM_recvalloc(ctx);
  if (rc == 0) rc = CM_abortpoll(ctx, CM_MODERECVHANDSHAKE);
  SHORT found = 0;
  if (rc == 0) {
    UL_errdebug(ctx, "before match ok");
    rc = CM_match(ctx, "OK\r\n", 30, &found);
    if (rc == 0 && !found) {
      UL_errdebug(ctx, "cannot get handshaking - C2_recvfax");
      rc = CMERR_FAXCOMM;
    }
  }
  bool document = true;
  while (rc == 0) {
    if (document) {
      UL_errdebug(ctx, "before getdcs");
      C2_getdcs(ctx, fields);
      rc = CM_devpurge(ctx);
      if (rc == 0) rc = CM_sendcommand(ctx, "AT+FDR");
      UL_errdebug(ctx, "after AT+FDR");
      // A hang-up report, ERROR or NO CARRIER instead: the call is over.
      static const CMREPLY kConnect[] = {"CONNECT", "+FHNG", "+FHS", "ERROR", "NO CARRIER"};
      SHORT reply = CM_NOREPLY;
      if (rc == 0) rc = CM_waitforreply(ctx, kConnect, 5, 30, &reply);
      if (rc) break;
      if (reply != 0) {
        UL_errdebug(ctx, "cannot get connect - C2_recvfax");
        rc = reply == CM_NOREPLY ? CMERR_FAXCOMM : C2_checkrecvterm(ctx);
        if (rc == 0) rc = CMERR_FAXCOMM;
        break;
      }
      C2_getdcs(ctx, fields);
      start = GetTickCount();
      document = false;
    }
    CM_status.CM_bytesdone = 0;
    char file[UL_PATHSIZE + 8] = "";
    UL_getpageext(ctx, file, name, p);
    if (cm::debug() >= 2) cm::trace(ctx, "tifffile = ", file);
    SHORT quality = 0;
    rc = CM_recvdata(ctx, file, &quality);
    if (rc) break;
    rc = CM_abortpoll(ctx, CM_MODERECVCONFIRM);
    // A hang-up report, ERROR or NO CARRIER after the page says the call is over (the
    // far end hung up, the line dropped): no need to wait out the time for an OK.
    static const CMREPLY kAfterPage[] = {"OK\r\n", "+FHNG", "+FHS", "ERROR", "NO CARRIER"};
    SHORT reply = CM_NOREPLY;
    if (rc == 0) rc = CM_waitforreply(ctx, kAfterPage, 5, 30, &reply);
    if (rc == 0 && reply != 0) {
      if (reply == CM_NOREPLY) CM_devwrite(ctx, "\x18", 1);
      UL_errdebug(ctx, "cannot get ok - C2_recvfax");
      rc = reply == CM_NOREPLY ? CMERR_FAXCOMM : C2_checkrecvterm(ctx);
      if (rc == 0) rc = CMERR_FAXCOMM;
    }
    SHORT count = 0;
    if (rc == 0) C2_parseresponse(ctx, "FET", 1, fields, &count);
    if (rc == 0 && count == 0) {
      UL_errdebug(ctx, "cannot get FET - C2_recvfax");
      rc = CMERR_FAXCOMM;
    }
    if (rc) {
      // The call ended before the page was confirmed (the far end hung up, the line
      // dropped): the page may be cut short, and is not kept.
      UL_remove(file);
      break;
    }
    UL_errdebugstring(ctx, "FET = ", fields[0]);
    long fet = cm::leading_number(fields[0]);
    if (page_rejected(ctx, file, quality)) {
      // The same page comes again, after the far end trained again.
      rc = next_page(ctx);
      continue;
    }
    if (fet == 2) {
      rc = CM_sendlongcommand(ctx, "AT+FDR", 30);
      if (rc) break;
      UL_errdebuglong(ctx, "elapsed time = ", static_cast<LONG>(cm::since(start)));
      CM_sessionreport(ctx);
      CM_dumpbuffer(ctx);
      *pages = p;
      UL_errdebugint(ctx, "pages received = ", p);
      CM_recvfree(ctx);
      rc = C2_resetafterrecvok(ctx);
      if (rc) break;
      return CM_abortpoll(ctx, CM_MODERECVDONE);
    }
    if (fet == 1) {
      ++p;
      ++CM_status.CM_pagenum;
      document = true;
      continue;
    }
    rc = next_page(ctx);
    if (rc) break;
    ++p;
    ++CM_status.CM_pagenum;
  }
  UL_errmsg(ctx, "CM_recvfax", rc);
  CM_status.CM_nostatus = 1;
  CM_recvfree(ctx);
  *pages = static_cast<SHORT>(p >= 2 ? p - 1 : 0);
  CM_dumpbuffer(ctx);
  C2_resetafterrecvfail(ctx);
  return rc;
}
