// One look into the dial-out queue of the line, and the line lent to
// another program and taken back.
#include "vpcall.h"

#include <cstring>

#include "cmmodem.h"
#include "cmport.h"
#include "cmsession.h"
#include "fxjobs.h"
#include "kovbd.h"
#include "omshell.h"
#include "omstatwin.h"
#include "omwork.h"
#include "ormshell.h"
#include "vpdevice.h"
#include "vpfax.h"

namespace {

#define VP_TXTFAXNUM 4621    // "Fax # : "
#define VP_TXTTO 4622        // "To : "
#define VP_TXTPAGERNUM 4626  // "Pager # : "
#define VP_LINEFAXDIAL 6
#define VP_LINEPAGERDIAL 9

constexpr DWORD kDiskUnit = 102400;

SHORT queue_line_number(HULINFO ctx) {
  SHORT n = 0;
  UL_getparm(ctx, ULPARM_LINE, &n);
  return n > 0 ? n : 1;
}

void queue_line_state(HULINFO ctx, WORD state) { BD_writeitem(ctx, VP_ITEMLINESTATE, queue_line_number(ctx), &state); }

// "<text of id><value>" on the next status line.
ULERROR queue_status_text(HULINFO ctx, UINT id, const char* value) {
  char text[80] = {};
  ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", id);
  if (rc) return rc;
  std::strncat(text, value, sizeof text - std::strlen(text) - 1);
  return VP_statline(ctx, OM_global.caller.statline++, text);
}

// The number the status window shows: between the first two '|' of the dial
// string when there are two, else the whole string.
void shown_number(const char* dial, char* out, size_t size) {
  const char* first = std::strchr(dial, '|');
  const char* second = first ? std::strchr(first + 1, '|') : nullptr;
  const char* from = second ? first + 1 : dial;
  size_t n = second ? static_cast<size_t>(second - from) : std::strlen(from);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, from, n);
  out[n] = 0;
}

// The status window and line state of a job about to run.
ULERROR show_job(HULINFO ctx, QUEUEREC* rec) {
  const bool pager = rec->jobtype == VQ_JOB_PAGER;
  ULERROR rc = VP_statopen(ctx, pager ? 5 : 2);
  if (!rc) rc = VP_statsetlogo(ctx, 4);
  if (rc) return rc;
  queue_line_state(ctx, pager ? VP_LINEPAGERDIAL : VP_LINEFAXDIAL);
  char number[80];
  shown_number(rec->faxnumber, number, sizeof number);
  UL_errdebugstring(ctx, "phone=", number);
  rc = queue_status_text(ctx, pager ? VP_TXTPAGERNUM : VP_TXTFAXNUM, number);
  if (!rc && rec->to[0]) rc = queue_status_text(ctx, VP_TXTTO, rec->to);
  if (!rc) rc = CM_keyabortcheck(ctx, CM_MODEINIT);
  return rc;
}

}  // namespace

ULERROR VP_processboardqueue(HULINFO ctx) {
  // A signal's close waits for the running call or fax only: a program on
  // its way out starts no other job (its next run takes it).
  if (ORM.closePending) return 0;
  const SHORT units = OM_global.COUNTRYPARM[CM_PARMFREESPACE] ? OM_global.COUNTRYPARM[CM_PARMFREESPACE] : 2;
  ULERROR rc = FQ_checkdiskspace(ctx, static_cast<DWORD>(units) * kDiskUnit);
  if (rc) return rc;
  queue_line_state(ctx, VP_LINECALL);
  if (OM_global.DEBUG > 1) UL_errdebug(ctx, "Before FQ_boardqueuegetnext");
  QUEUEREC* rec = &OM_queuerec;
  SHORT found = 0;
  rc = VP_takenextjob(ctx, rec, &found);
  if (!rc && !found) {
    VP_timer.tickcount = 0;
    queue_line_state(ctx, VP_LINEIDLE);
    return 0;
  }
  bool opened = false;
  if (!rc) {
    VP_timer.tickcount = VP_timer.queueperiod;
    if (rec->maxretries == -1) rec->maxretries = 0;
    CM_status.CM_stationid[0] = 0;
    rc = VP_devsetbeforesendfax(ctx);
  }
  if (!rc) {
    OM_global.caller.statline = 0;
    rc = show_job(ctx, rec);
    opened = OM_statwin.loaded != 0;
  }
  if (!rc) {
    UL_errdebug(ctx, "Before VP_processbatch");
    rc = VP_runjob(ctx, rec);
  } else if (found) {
    // Taken, never run: the record must not stay taken (I) with nobody
    // running it. Nothing was done, so the next look waits the whole
    // period: a modem that keeps refusing its set-up is not tried again on
    // every tick. (A modem gone away is waited for by the line, which looks
    // into the queue as soon as it is back.)
    FX_putbacknotrun(ctx, rc);
    if (!CM_devlost()) VP_timer.tickcount = 0;
  }
  // Whatever became of the job, the modem is left ready for the next call.
  UL_errdebug(ctx, "Before CM_keyabort");
  VP_devresetvoiceafterfail(ctx);
  if (opened || !rc) VP_statdone(ctx);
  queue_line_state(ctx, VP_LINEIDLE);
  return rc;
}

ULERROR VP_stop(HULINFO ctx) {
  const DWORD start = GetTickCount();
  CM_atz(ctx);
  VP_timer.VP_disable = 1;
  ULERROR rc = CM_devclose(ctx);
  if (rc) {
    UL_errmsg(ctx, "VP_stop", rc);
    VP_timer.VP_disable = 0;
    return rc;
  }
  queue_line_state(ctx, VP_LINERELEASED);
  UL_errdebuglong(ctx, "VP_stop time = ", static_cast<LONG>(GetTickCount() - start));
  return 0;
}

ULERROR VP_startagain(HULINFO ctx) {
  const DWORD start = GetTickCount();
  CM_status.CM_nokeyabort = 1;
  UL_showhourglass(ctx, -1);
  CM_portnum = OM_global.COMPORT > 0 ? OM_global.COMPORT : CM_portnum;
  ULERROR rc = CM_devopen(ctx);
  // A modem that opens but cannot set up the line (a fax-only modem where
  // the voice modem was) is not taken back: its failure is the answer. The
  // port is open, so the line ticks as before and its owner decides.
  ULERROR setup = rc ? 0 : VP_devstartagain(ctx);
  if (!rc) {
    queue_line_state(ctx, VP_LINEIDLE);
    UL_errdebuglong(ctx, "VP_startagain time = ", static_cast<LONG>(GetTickCount() - start));
  }
  UL_showhourglass(ctx, 1);
  CM_status.CM_nokeyabort = OM_global.FOREGROUND;
  if (rc) {
    UL_errmsg(ctx, "VP_startagain", rc);
    return rc;
  }
  VP_timer.VP_disable = 0;
  if (setup) UL_errmsg(ctx, "VP_startagain", setup);
  return setup;
}
