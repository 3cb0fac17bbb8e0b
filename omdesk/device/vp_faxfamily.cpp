// Family 2 (FAX_): modems with data and fax but no voice. Its resets, the
// fax and data mode switches, adaptive answer, hang-up and the telephone
// operations that call processing's dialling uses; its line timer is in
// vp_timer.cpp.
#include "vpinternal.h"
#include "vpvoice.h"

#include "cmmodem.h"

#include <cstdio>

// Carries out the operations of a modem without voice by means of hang-up, class selection and
// dial commands. Most routines are chains in which each step runs only while rc is 0, so the first
// error stops the commands and is returned. Resetting and initialising also clear the touch-tone
// count and position shared with the voice code. Where there is no handset state to read, a fixed
// answer is given: pickup reports 1 and off-hook reports 0.
ULERROR FAX_devcheckpickup(HULINFO, SHORT, WORD* state) {
  *state = 1;
  return 0;
}

ULERROR FAX_devhardwarereset(HULINFO ctx) { return vp::hardware_reset(ctx, 0); }

// Hands FAX_devstartagain to the shared recovery as the family's restart step, which hangs up and
// initialises the modem again.
ULERROR FAX_devresetvoiceafterfail(HULINFO ctx) { return vp::reset_after_fail(ctx, false, FAX_devstartagain); }

ULERROR FAX_devresetvoice(HULINFO ctx) {
  const DWORD start = GetTickCount();
  ULERROR rc = CM_devpurge(ctx);
  // Not tied to rc, so old digits are dropped even when the purge has failed.
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  if (!rc) rc = FAX_devonhook(ctx);
  if (!rc) UL_errdebug(ctx, "after FAX_resetvoice");
  if (!rc) rc = CM_devpurge(ctx);
  if (rc) {
    UL_errmsg(ctx, "VP_resetvoice", rc);
    return rc;
  }
  vp::trace_since(ctx, "<<< VP_devresetvoice duration=", start);
  return 0;
}

ULERROR FAX_devsetdatamode(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) UL_errdebugstring(ctx, "after ", "AT+FCLASS=0");
  return rc;
}

ULERROR FAX_devsetsendfax(HULINFO ctx) {
  ULERROR rc = CM_setclass(ctx);
  if (!rc) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
  return rc;
}

ULERROR FAX_devsetrecvfax(HULINFO ctx) {
  ULERROR rc = CM_setclass(ctx);
  if (!rc) rc = vp::answer(ctx, "after ATA");
  return rc;
}

ULERROR FAX_devonhook(HULINFO ctx) {
  UL_errdebug(ctx, "FAX_devonhook");
  // The hang-up result is dropped; the caller sees only whether the purge worked.
  CM_hangup(ctx);
  return CM_devpurge(ctx);
}

ULERROR FAX_devinitvoice(HULINFO ctx) {
  ULERROR rc = FAX_devinitdata(ctx);
  if (!rc) rc = CM_devpurge(ctx);
  // The counters are cleared whatever the earlier steps returned, as in FAX_devresetvoice.
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  if (!rc) rc = CM_hangup(ctx);
  if (!rc) rc = CM_initmodem(ctx);
  if (rc) UL_errmsg(ctx, "FAX_devinitvoice", rc);
  return rc;
}

ULERROR FAX_devstartagain(HULINFO ctx) {
  ULERROR rc = CM_hangup(ctx);
  if (!rc) rc = CM_initmodem(ctx);
  return rc;
}

ULERROR FAX_devsetbeforesendfax(HULINFO ctx) {
  // The class is selected before CM_setup runs, and a refused class skips the setup.
  ULERROR rc = CM_setclass(ctx);
  if (!rc) rc = CM_setup(ctx, 0);
  return rc;
}

ULERROR FAX_devsetrecvdatafax(HULINFO ctx, WORD* kind) {
  const bool class1 = CM_session.CM_class == 1;
  ULERROR rc = 0;
  // With automatic detection the modem is armed for adaptive answer and then left in class 0.
  // Otherwise it goes into its fax class first, and arming is only tried.
  if (OM_global.AUTODETECTDATAFAX == 1) {
    if (class1) {
      rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
      if (!rc) rc = CM_sendcommandok(ctx, "AT+FAE=1");
    } else {
      rc = CM_sendcommandok(ctx, "AT+FAA=1");
    }
    // Sent on both paths, so class 1 gets AT+FCLASS=0 before and after AT+FAE=1.
    if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  } else {
    rc = CM_sendcommandok(ctx, class1 ? "AT+FCLASS=1" : "AT+FCLASS=2");
    // A modem without adaptive answer refuses it; the answer goes on.
    if (!rc) CM_sendlongcommand(ctx, "AT+FAA=1", 2);
  }
  if (!rc) rc = vp::adaptive_answer(ctx, class1, "after ATA", kind);
  return rc;
}

ULERROR FAX_devcheckoffhook(HULINFO, WORD* state) {
  *state = 0;
  return 0;
}

ULERROR FAX_devtelreserved(HULINFO) { return 0; }

ULERROR FAX_devteloffhook(HULINFO) { return 0; }

ULERROR FAX_devteldialdigit(HULINFO ctx, char digit) {
  UL_errdebug(ctx, "FAX_devteldialdigit");
  // The checker takes a string, so the single digit is given an ending zero.
  const char text[2] = {digit, 0};
  ULERROR rc = VP_checkdialstring(text, 1);
  // Always tone dialling; unlike FAX_devteldialnumber it does not look at TOUCHTONE.
  if (!rc) rc = vp::command(ctx, "ATDT%c;", digit);
  if (!rc) UL_errdebugstring(ctx, "after ", "ATDT;");
  return rc;
}

ULERROR FAX_devteldialnumber(HULINFO ctx, const char* number) {
  UL_errdebugstring(ctx, "FAX_devteldialnumber", number ? number : "");
  // "ATDT", the number and ";" must fit in one command line.
  ULERROR rc = VP_checkdialstring(number, static_cast<SHORT>(CM_MAXCOMMAND - 5));
  if (rc) return rc;
  char dial[CM_MAXCOMMAND + 2];
  std::snprintf(dial, sizeof dial, "%s%s;", OM_global.TOUCHTONE == 0 ? "ATDP" : "ATDT", number);
  UL_errdebugstring(ctx, "before DIAL = ", dial);
  rc = CM_sendcommand(ctx, dial);
  SHORT found = 0;
  // The semicolon keeps the modem in command mode, so OK means that the number was dialled and not
  // that anyone answered. If it does not come, the buffer is dumped and VPERR_DIALOK returned.
  if (!rc) rc = CM_match(ctx, "OK\r\n", 30, &found);
  if (rc) return rc;
  if (!found) {
    CM_dumpbuffer(ctx);
    return VPERR_DIALOK;
  }
  UL_errdebugstring(ctx, "after DIAL = ", dial);
  return 0;
}

ULERROR FAX_devtelhangup(HULINFO ctx) {
  UL_errdebug(ctx, "FAX_devtelhangup");
  // The call dialled from the telephone ends here.
  return CM_hangup(ctx);
}

// Shares the fax reset of the RVP family, so a change there affects this family too.
ULERROR FAX_devresetfax(HULINFO ctx) { return RVP_devresetfax(ctx); }
