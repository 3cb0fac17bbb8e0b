// Page data transmission (both classes), the page header line, the session
// report, the Class 1 post-page retries and the resets after a Class 1 send.
#include "cmpagesend.h"
#include "cminternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CMSENDHEADER* CM_sendheader = nullptr;
SHORT CM_headerlength = 0;
LONG CM_pagetotal = 0;
LONG CM_pageextra = 0;
LONG CM_pagesent = 0;
SHORT CM_linelength = 0;
SHORT CM_pagessent = 0;

namespace {

HANDLE g_headerhandle = 0;

const BYTE kClass2End[3] = {0x00, 0x10, 0x03};

// The Class 1 page end: twelve zero bytes, RTC, sixteen 0xFF, DLE ETX.
struct Class1End {
  BYTE b[39];
  Class1End() {
    std::memset(b, 0, 12);
    const BYTE* rtc = CE_rtc();
    std::memcpy(b + 12, rtc, CE_RTCSIZE);
    std::memset(b + 21, 0xFF, 16);
    b[37] = 0x10;
    b[38] = 0x03;
  }
};

// One page on its way to the port.
struct PageSend {
  HULINFO ctx;
  bool class1;
  LONG given = 0;       // coded bytes handed to the port
  LONG nextmark = 0;
  char out[512];        // DLE doubling output, apart from the line buffer

  ULERROR room(SHORT need, bool poll, SHORT* free) {
    DWORD start = GetTickCount(), looked = start;
    for (;;) {
      ULERROR rc = CM_devgettxfree(ctx, free);
      if (rc) return rc;
      if (*free >= need) return 0;
      // The user's abort (a second signal too) is heard while the modem holds
      // the data back.
      if (poll || cm::since(start) >= 100) {
        rc = CM_abortpoll(ctx, CM_MODENONE);
        if (rc) return rc;
      }
      // A modem that lost the call takes no more data: it says so.
      if (cm::since(looked) >= 50) {
        looked = GetTickCount();
        if (CM_devreadqueue(ctx) == 0 && cm::call_lost(ctx)) {
          UL_errdebug(ctx, "call is over - waiting for room");
          return CMERR_HANGUP;
        }
      }
      // The modem has stopped taking data: give up rather than wait forever.
      if (cm::since(start) > 30000) {
        UL_errdebug(ctx, "too long - no room in output queue");
        return CMERR_FAXCOMM;
      }
      // Until there is room, or the next look at the modem is due.
      const LONG left = std::min(cm::left_past(looked, 49), cm::left_past(start, 30000));
      if ((rc = CM_devwaitroom(ctx, need, left)) != 0) return rc;
    }
  }

  void progress_percent() {
    SHORT queued = 0;
    CM_devgettxcount(ctx, &queued);
    LONG total = CM_pagetotal > 0 ? CM_pagetotal : 1;
    LONG sent = given - (given + CM_pageextra > 0 ? queued * given / (given + CM_pageextra) : 0);
    CM_status.CM_percent = static_cast<SHORT>(std::clamp<LONG>(sent * 100 / total, 0, 100));
  }

  // Progress after bytes were counted; mode 0 between the marks.
  ULERROR progress() {
    if (given >= nextmark) {
      nextmark = given + 2048;
      // The modem says nothing under a page (Class 2: flow control apart) unless the
      // call is gone: look.
      if (CM_devreadqueue(ctx) == 0 && cm::call_lost(ctx)) {
        UL_errdebug(ctx, "call is over - page data");
        return CMERR_HANGUP;
      }
      progress_percent();
      return CM_abortpoll(ctx, CM_MODESENDING);
    }
    return CM_abortpoll(ctx, CM_MODENONE);
  }

  // Sends a block in chunks; header selects the header's waits.
  ULERROR block(const BYTE* data, LONG length, bool header) {
    LONG done = 0;
    while (done < length) {
      SHORT free = 0;
      SHORT need = class1 ? 1024 : header ? 256 : 16;
      ULERROR rc = room(need, header, &free);
      if (rc) return rc;
      LONG chunk = std::min<LONG>({free / 2, length - done, 256});
      SHORT n = 0;
      CM_stuffdle(ctx, reinterpret_cast<const char*>(data + done), out, static_cast<SHORT>(chunk), &n);
      CM_pageextra += n - chunk;
      rc = class1 ? CM_devwritequeued(ctx, out, n) : CM_devwrite(ctx, out, n);
      if (rc) return rc;
      done += chunk;
      if (header) {
        given += chunk;
        if (!class1 && given >= nextmark) {
          nextmark = given + 2048;
          progress_percent();
          rc = CM_abortpoll(ctx, CM_MODESENDING);
          if (rc) return rc;
        }
      }
    }
    return 0;
  }

  // The coded lines of the open page; dup/skip from the resolution choice.
  ULERROR lines(CLINEINFO* ci, bool dup, bool skip, long* count) {
    BYTE* line = CM_sendheader->coded;
    for (;;) {
      SHORT length = 0, end = 0;
      ULERROR rc = CM_readline(ctx, ci, line, &length, &end);
      if (rc) return rc;
      if (end) return 0;
      for (int copy = 0; copy < (dup ? 2 : 1); ++copy) {
        rc = block(line, length, false);
        if (rc) return rc;
        given += CM_linelength;
        ++*count;
        rc = progress();
        if (rc) return rc;
      }
      if (skip) {
        rc = CM_readline(ctx, ci, line, &length, &end);
        if (rc) return rc;
        if (end) return 0;
      }
    }
  }
};

// The resolution choice from the page's vertical resolution.
void choose(HULINFO ctx, const CLINEINFO* ci, SHORT fine, bool* dup, bool* skip) {
  SHORT yres = ci->page ? ci->page->yres : 200;
  *dup = yres < 150 && fine;
  *skip = yres > 150 && !fine;
  UL_errdebugint(ctx, "fine = ", fine);
  UL_errdebugint(ctx, "skip = ", *skip);
  UL_errdebugint(ctx, "duplicate = ", *dup);
}

void copy_field(char* to, const char* from, size_t max) {
  size_t n = std::min(std::strlen(from ? from : ""), max);
  std::memcpy(to, from, n);
}

}  // namespace

ULERROR CM_sendheaderalloc(HULINFO ctx) {
  if (CM_sendheader) return 0;
  void* p = nullptr;
  ULERROR rc = UL_malloc(&g_headerhandle, sizeof(CMSENDHEADER), &p);
  if (rc) return rc;
  CM_sendheader = static_cast<CMSENDHEADER*>(p);
  CM_headerlength = 0;
  return 0;
}

ULERROR CM_sendheaderfree(HULINFO ctx) {
  if (!CM_sendheader) return 0;
  CM_sendheader = nullptr;
  UL_freepointer(g_headerhandle);
  UL_free(g_headerhandle);
  g_headerhandle = 0;
  return 0;
}

ULERROR CM_renderheader(HULINFO ctx, TEXTEXP* te, SHORT fine) {
  SHORT length = 0;
  ULERROR rc = te ? CE_linetexttoimage(ctx, te, CM_sendheader->text, static_cast<SHORT>(fine + 1),
                                       CM_sendheader->coded, &length)
                  : ULERR_SYSTEM;
  if (rc || length < 0 || length > CM_HEADERCODED) {
    UL_errdebugint(ctx, "no header = ", rc);
    length = 0;
  }
  CM_headerlength = length;
  return 0;
}

ULERROR CM_makeheader(HULINFO ctx, char* text, const char* date, SHORT page) {
  std::memset(text, ' ', 79);
  text[79] = 0;
  copy_field(text, CM_settings.USERNAME, 30);
  copy_field(text + 30, CM_settings.FAXNUMBER, 20);
  copy_field(text + 50, date, 24);
  char p[12];
  std::snprintf(p, sizeof p, "P.%d", page);
  copy_field(text + 74, p, 5);
  return 0;
}

ULERROR CM_sessionreport(HULINFO ctx) {
  cm::trace(ctx, "remoteid = ", CM_session.CM_remoteid);
  UL_errdebugint(ctx, "remote fill = ", CM_session.CM_remotefill);
  UL_errdebugint(ctx, "final fill = ", CM_session.CM_finalfill);
  UL_errdebugint(ctx, "final resolution = ", CM_session.CM_finalresolution);
  UL_errdebugint(ctx, "final rate = ", CM_session.CM_faxrate);
  return 0;
}

ULERROR CM_readline(HULINFO ctx, CLINEINFO* ci, BYTE* line, SHORT* length, SHORT* end) {
  ULERROR rc = CE_clineread(ctx, ci, line, length, end);
  if (rc) return rc;
  CM_linelength = *length;
  CM_status.CM_bytesdone += *length;
  if (*length < CM_session.CM_minlinebytes) {
    std::memset(line + *length, 0, static_cast<size_t>(CM_session.CM_minlinebytes - *length));
    CM_pageextra += CM_session.CM_minlinebytes - *length;
    *length = CM_session.CM_minlinebytes;
  }
  return 0;
}

ULERROR CM_senddata(HULINFO ctx, const char* name, SHORT fine) {
  CLINEINFO ci{};
  bool open = false;
  PageSend ps{ctx, false};
  ULERROR rc = CM_devpurge(ctx);
  if (rc == 0) rc = CE_clineopen(ctx, &ci, name);
  if (rc == 0) {
    open = true;
    bool dup = false, skip = false;
    choose(ctx, &ci, fine, &dup, &skip);
    CM_pagetotal = ci.page->stripbytes + CM_headerlength;
    if (dup) CM_pagetotal *= 2;
    CM_pageextra = 0;
    rc = ps.block(CM_sendheader->coded, CM_headerlength, true);
    long count = 0;
    if (rc == 0) rc = ps.lines(&ci, dup, skip, &count);
  }
  if (rc == 0) {
    CM_devreadqueue(ctx);
    if (cm::debug() >= 2 && CM_where > 0) {
      UL_errdebugint(ctx, "OK CM_where = ", CM_where);
      CM_dumpbuffer(ctx);
    }
    UL_errdebug(ctx, "sendend");
    CE_clineclose(ctx, &ci);
    open = false;
    // The buffer is emptied for the modem's OK below; a hang-up report read with the
    // last lines must not go with it.
    if (cm::call_lost(ctx)) {
      UL_errdebug(ctx, "call is over - page end");
      rc = CMERR_HANGUP;
    }
    DWORD start = GetTickCount();
    while (rc == 0) {
      SHORT free = 0;
      rc = CM_devgettxfree(ctx, &free);
      if (rc) break;
      if (free > 3) {
        CM_where = 0;
        rc = CM_devwrite(ctx, reinterpret_cast<const char*>(kClass2End), 3);
        if (rc == 0) rc = CM_abortpoll(ctx, CM_MODESENDING);
        if (rc == 0) {
          CM_pagesent = ps.given;
          return 0;
        }
        break;
      }
      if (cm::since(start) > 10000) {
        UL_errdebug(ctx, "too long - C2_senddata 2");
        rc = CMERR_FAXCOMM;
        break;
      }
      rc = CM_devwaitroom(ctx, 4, cm::left_past(start, 10000));
    }
  }
  UL_errmsg(ctx, "CM_senddata", rc);
  if (rc != CMERR_HANGUP) cm::abort_data(ctx);  // a call that is over has no data phase to end
  CM_dumpbuffer(ctx);
  if (open) CE_clineclose(ctx, &ci);
  return rc;
}

ULERROR C1_senddata(HULINFO ctx, TEXTEXP* te, const char* name, const char* date, SHORT page, SHORT last,
                    SHORT fine) {
  UL_errdebugint(ctx, "lastpage2=", last);
  CLINEINFO ci{};
  bool open = false;
  PageSend ps{ctx, true};
  ULERROR rc = CM_devopenwriteslots(ctx);
  if (rc == 0) rc = C1_setminlinebytes(ctx);
  if (rc == 0) {
    SHORT pause = CM_settings.PARM[CM_PARMSENDPAUSE] ? CM_settings.PARM[CM_PARMSENDPAUSE] : 50;
    if (pause >= 50) CM_sleep(ctx, static_cast<DWORD>(pause));
    if (CM_session.C1_finalrate == 9 || CM_session.C1_finalrate == 11) ++CM_session.C1_finalrate;
    char command[20];
    std::snprintf(command, sizeof command, "AT+FTM=%s",
                  C1_modtable[std::clamp<SHORT>(CM_session.C1_finalrate, 0, C1_MODULATIONS - 1)].text);
    SHORT found = 0;
    rc = C1_commandconnect(ctx, command, C1_BYCOMMAND, 20, &found);
    cm::trace(ctx, "after ", command);
    if (rc == 0 && !found) {
      UL_errdebug(ctx, "cannot get connect - C1_senddata");
      rc = CMERR_FAXCOMM;
    }
  }
  if (rc == 0) rc = C1_setflowcontrol(ctx, 1);
  if (rc == 0) rc = CM_devpurge(ctx);
  if (rc == 0) rc = CE_clineopen(ctx, &ci, name);
  if (rc == 0) {
    open = true;
    if (ci.page->stripbytes < 1) {
      UL_errdebug(ctx, "Tiff file size is zero");
      rc = ULERR_SYSTEM;
    }
  }
  long count = 0;
  if (rc == 0) {
    bool dup = false, skip = false;
    choose(ctx, &ci, fine, &dup, &skip);
    CM_makeheader(ctx, CM_sendheader->text, date, page);
    CM_renderheader(ctx, te, fine);
    CM_pagetotal = ci.page->stripbytes + CM_headerlength;
    if (dup) CM_pagetotal *= 2;
    CM_pageextra = 0;
    rc = ps.block(CM_sendheader->coded, CM_headerlength, true);
    if (rc == 0) rc = ps.lines(&ci, dup, skip, &count);
  }
  if (rc == 0) {
    CE_clineclose(ctx, &ci);
    open = false;
    SHORT free = 0;
    CM_devgettxfree(ctx, &free);
    UL_errdebuglong(ctx, "numline = ", count);
    UL_errdebugint(ctx, "numq = ", free);
    UL_errdebugint(ctx, "numq2 = ", free);
    rc = CM_devreadqueue(ctx);
    if (rc == 0 && cm::call_lost(ctx)) {
      UL_errdebug(ctx, "call is over - page end");
      rc = CMERR_HANGUP;
    }
    if (rc == 0) rc = CM_devpurgeinput(ctx);
    DWORD start = GetTickCount();
    while (rc == 0) {
      rc = CM_devgettxfree(ctx, &free);
      if (rc || free > 38) break;
      if (CM_devreadqueue(ctx) == 0 && cm::call_lost(ctx)) {
        UL_errdebug(ctx, "call is over - page end");
        rc = CMERR_HANGUP;
        break;
      }
      rc = CM_abortpoll(ctx, CM_MODENONE);
      if (rc == 0 && cm::since(start) > 30000) rc = CMERR_FAXCOMM;
      // Until there is room; a look at the modem's lines every 50 ms.
      if (rc == 0) rc = CM_devwaitroom(ctx, 39, std::min<LONG>(50, cm::left_past(start, 30000)));
    }
    static const Class1End end;
    if (rc == 0) rc = CM_devwritequeued(ctx, reinterpret_cast<const char*>(end.b), 39);
    if (rc == 0) {
      CM_devreadqueue(ctx);
      if (CM_where > 0) {
        UL_errdebugint(ctx, "OK CM_where = ", CM_where);
        CM_dumpbuffer(ctx);
      }
      SHORT br = C1_modtable[std::clamp<SHORT>(CM_session.C1_finalrate, 0, C1_MODULATIONS - 1)].step;
      LONG maxwait = 160 / (br + 1);
      UL_errdebuglong(ctx, "maxwait (seconds) = ", maxwait);
      DWORD wait = GetTickCount();
      DWORD polled = GetTickCount();
      SHORT last_percent = CM_status.CM_percent;
      for (;;) {
        rc = CM_devreadqueue(ctx);
        if (rc) break;
        SHORT pos = -1;
        CM_findstring(ctx, CM_buffer, "OK\r\n", CM_where, &pos);
        if (pos >= 0) {
          C1_setflowcontrol(ctx, 0);
          CM_pagesent = ps.given;
          CM_devclosewriteslots(ctx);
          return 0;
        }
        if (cm::call_lost(ctx)) {
          UL_errdebug(ctx, "call is over - senddata");
          rc = CMERR_HANGUP;
          break;
        }
        cm::run_messages(ctx);
        // The OK, or the next progress report (every 100 ms) or the end of the wait.
        if ((rc = CM_devwaitinput(ctx, std::min(cm::left_past(polled, 100), cm::left_past(wait, static_cast<DWORD>(maxwait) * 1000u)))) != 0) break;
        if (cm::passed(&polled, 101)) {
          ps.progress_percent();
          rc = CM_abortpoll(ctx, CM_status.CM_percent != last_percent ? CM_MODESENDING : CM_MODENONE);
          last_percent = CM_status.CM_percent;
          if (rc) break;
        }
        if (cm::since(wait) > static_cast<DWORD>(maxwait) * 1000u) {
          rc = CMERR_FAXCOMM;
          break;
        }
      }
    }
  }
  UL_errmsg(ctx, "C1_senddata", rc);
  C1_setflowcontrol(ctx, 0);
  CM_devpurge(ctx);
  // A modem that lost the call is in command mode already: no data phase to
  // end, no OK to wait for.
  if (rc != CMERR_HANGUP) {
    CM_sendbytes(ctx, reinterpret_cast<const char*>(kClass2End), 3);
    SHORT found = 0;
    CM_match(ctx, "OK\r\n", 6, &found);
  }
  if (open) CE_clineclose(ctx, &ci);
  CM_devclosewriteslots(ctx);
  return rc;
}

ULERROR C2_connect(HULINFO ctx) {
  ULERROR rc = CM_sendcommand(ctx, "AT+FDT");
  UL_errdebug(ctx, "after AT+FDT");
  SHORT found = 0;
  // A hang-up report, ERROR or NO CARRIER instead: the call is over, no
  // CONNECT will come.
  static const CMREPLY kConnect[] = {"CONNECT", "+FHNG", "+FHS", "ERROR", "NO CARRIER"};
  SHORT index = CM_NOREPLY;
  if (rc == 0) rc = CM_waitforreply(ctx, kConnect, 5, 30, &index);
  if (rc == 0 && index > 0) {
    UL_errdebug(ctx, "call is over - C2_connect");
    rc = CMERR_HANGUP;
  }
  found = index == 0 ? 1 : 0;
  if (rc == 0 && found) {
    if (cm::debug() >= 2) UL_errdebug(ctx, "Got Connect");
    return 0;
  }
  if (rc == 0) {
    UL_errdebug(ctx, "cannot get connect - C2_connect");
    rc = CMERR_FAXCOMM;
  }
  UL_errmsg(ctx, "C2_connect", rc);
  CM_dumpbuffer(ctx);
  if (rc == CMERR_HANGUP) return rc;  // nothing under way to cancel
  CM_devsetxon(ctx, 1);
  CM_sendbytes(ctx, "\x18", 1);
  CM_sleep(ctx, 100);
  UL_errdebug(ctx, "after CM_CAN");
  CM_dumpbuffer(ctx);
  CM_devpurge(ctx);
  CM_sendbytes(ctx, reinterpret_cast<const char*>(kClass2End), 3);
  CM_status.CM_nostatus = 1;
  CM_match(ctx, "OK\r\n", 3, &found);
  return rc;
}

ULERROR C1_endpage(HULINFO ctx, SHORT last, SHORT* retrain) {
  for (int i = 0; i < 3; ++i) {
    ULERROR rc = C1_sendEOP(ctx, last);
    if (rc) return rc;
    rc = C1_getMCF(ctx, retrain);
    if (rc == 0) return 0;
    if (rc == CMERR_HANGUP) {
      UL_errdebug(ctx, "got disconnect");
      return rc;
    }
    // The user's abort ends the exchange at once.
    if (rc == ULERR_USERABORT) return rc;
  }
  return CMERR_NOCONFIRM;
}

ULERROR C1_manualsend(HULINFO ctx, BATCHINFO* job) {
  ULERROR rc = C1_sendfax(ctx, job, 0);
  if (rc) UL_errmsg(ctx, "C1_manualsend", rc);
  return rc;
}

namespace {
void reset_common(HULINFO ctx) {
  SHORT found = 0;
  CM_sendexpect(ctx, "AT", "OK\r\n", 2, &found);
  CM_devpurge(ctx);
  CM_hangup(ctx);
  CM_setfaxclass(ctx, 0);
}
}  // namespace

ULERROR C1_resetaftersendok(HULINFO ctx) {
  CM_devclearerror(ctx);
  CM_waitquiet(ctx, 10, 2);
  reset_common(ctx);
  return 0;
}

ULERROR C1_resetaftersendfail(HULINFO ctx, ULERROR rc) {
  UL_errdebug(ctx, "resetafterfail");
  CM_devclearerror(ctx);
  CM_devsetxon(ctx, 1);
  // Page data the modem may still be taking is ended first; a modem that
  // lost the call (NO CARRIER, ERROR) is in command mode already (its reply
  // may have gone with the buffer's dump).
  if (rc != CMERR_HANGUP && !cm::call_lost(ctx)) {
    CM_sendbytes(ctx, reinterpret_cast<const char*>(kClass2End), 3);
    CM_sleep(ctx, 2000);
  }
  reset_common(ctx);
  return 0;
}
