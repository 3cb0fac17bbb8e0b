// The core operations of the AT# voice families 3 (RVP_), 8 (UP_) and 9
// (PP_): waking the modem and checking that it answers, voice mode at start
// and after every call, the switches of an answered call to fax or data,
// the preparation of a fax send, adaptive answer, hang-up and the recovery
// after a failed call.
#include "vpinternal.h"

#include "cmmodem.h"

namespace {

enum Family { kF3, kF8, kF9 };

// The family's own name of a routine, for the trace.
const char* named(Family f, const char* f3, const char* f8, const char* f9) {
  return f == kF3 ? f3 : f == kF8 ? f8 : f9;
}

// Port to the command speed, "ATV1" answered within 2 s. The modem's
// silence is the case being handled, not a failure.
ULERROR atv1(HULINFO ctx, bool* answered) {
  *answered = false;
  ULERROR rc = vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWNONE);
  if (rc) return rc;
  rc = CM_sendlongcommand(ctx, "ATV1", 2);
  *answered = rc == 0;
  return rc == CMERR_NORESPONSE ? 0 : rc;
}

// DLE ETX DLE ETX and a pause of 100 ms: the end a voice stream left
// running waits for.
ULERROR wake(HULINFO ctx) {
  ULERROR rc = vp::send_wake(ctx, true);
  if (!rc) rc = CM_sleep(ctx, 100);
  return rc;
}

}  // namespace

namespace vp {

// The hardware reset: "ATV1" at the command speed; else the wake bytes at
// the speed a voice stream may have been left at (none: at the current
// speed) and "ATV1" again; else once more. Only port errors fail it.
ULERROR hardware_reset(HULINFO ctx, DWORD streamspeed) {
  bool answered = false;
  ULERROR rc = atv1(ctx, &answered);
  if (rc || answered) return rc;
  if (streamspeed) {
    if (vp::port(ctx, streamspeed, CM_FLOWNONE) == 0 && (rc = wake(ctx)) != 0) return rc;
    if ((rc = atv1(ctx, &answered)) != 0 || answered) return rc;
  }
  if ((rc = wake(ctx)) != 0) return rc;
  return atv1(ctx, &answered);
}

// Hang up with up to seven tries of "ATH0", each refusal followed by DLE ETX
// (and, in family 3, a pause); then start again.
ULERROR reset_after_fail(HULINFO ctx, bool pause, ULERROR (*startagain)(HULINFO)) {
  UL_errdebug(ctx, "VP_devresetvoiceafterfail");
  bool down = false;
  ULERROR rc = 0;
  for (int i = 0; i < 7 && !down; ++i) {
    rc = CM_sendlongcommand(ctx, "ATH0", 2);
    if (rc == 0) {
      down = true;
    } else if (rc == ULERR_USERABORT) {
      break;
    } else {
      vp::send_wake(ctx, false);
      if (pause) UL_delay(ctx, 100);
    }
  }
  rc = rc == ULERR_USERABORT ? rc : down ? startagain(ctx) : VPERR_RESETMODEM;
  if (rc) UL_errmsg(ctx, "VP_resetvoiceafterfail", rc);
  return rc;
}

}  // namespace vp

namespace {

// The modem idle after a call: buffers and touch-tone counters cleared, hung up.
ULERROR reset_voice(HULINFO ctx, ULERROR (*onhook)(HULINFO)) {
  const DWORD start = GetTickCount();
  ULERROR rc = CM_devpurge(ctx);
  if (!rc) {
    VP_devdata.dtmfcount = 0;
    VP_dtmfcurrentpos = 0;
    rc = onhook(ctx);
  }
  if (!rc) rc = CM_devpurge(ctx);
  if (rc) {
    UL_errmsg(ctx, "VP_resetvoice", rc);
    return rc;
  }
  vp::trace_since(ctx, "VP_devresetvoice duration=", start);
  return 0;
}

// An answered voice call turns out to be a fax: fax class, then ATA.
ULERROR set_recv_fax(HULINFO ctx, Family f) {
  ULERROR rc = 0;
  if (f == kF3) rc = CM_sendcommandok(ctx, "AT#VLS=0");
  if (!rc && f == kF8) rc = CM_sendcommandok(ctx, "AT#CLS=0");
  if (!rc) rc = vp::command(ctx, "AT#CLS=%d", CM_session.CM_class);
  if (!rc && f != kF8) rc = CM_sendcommandok(ctx, "AT+FAE=0");
  if (!rc) rc = vp::answer(ctx, "ATA");
  return rc;
}

ULERROR set_send_fax(HULINFO ctx, Family f) {
  ULERROR rc = f == kF8 ? CM_sendcommandok(ctx, "AT#CLS=0") : 0;
  if (!rc) rc = vp::command(ctx, "AT#CLS=%d", CM_session.CM_class);
  if (!rc) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
  return rc;
}

ULERROR set_before_send_fax(HULINFO ctx, Family f) {
  UL_errdebug(ctx, "VP_devsetbeforesendfax");
  ULERROR rc = f == kF8 ? 0 : CM_sendcommandok(ctx, "AT#VLS=0");
  if (!rc) rc = vp::command(ctx, "AT#CLS=%d", CM_session.CM_class);
  if (!rc) rc = CM_setclass(ctx);
  if (!rc) rc = CM_setup(ctx, 0);
  if (!rc) UL_errdebug(ctx, "VP_devsetbeforesendfax exit");
  return rc;
}

// Flow control and fax class after the modem initialisation.
ULERROR flow_and_class(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, CM_flowmode == CM_FLOWRTSCTS ? "AT&K3" : "AT&K4");
  if (!rc) rc = CM_setclass(ctx);
  return rc;
}

// Voice class with the family's bits and the command port speed.
ULERROR voice_class(HULINFO ctx, Family f) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc) rc = CM_sendcommandok(ctx, f == kF9 ? "AT#VBS=4" : "AT#VBS=2");
  return rc;
}

// The line selected, unless the model (code 4 in family 3) does not switch.
ULERROR select_line(HULINFO ctx, Family f) {
  if (f == kF3) return OM_global.VENDOR == VPMODEL_ATNOSWITCH ? 0 : RVP_devswitch(ctx, 0);
  return f == kF8 ? UP_devswitch(ctx, 0) : PP_devswitch(ctx, 0);
}

// Families 3 and 9: voice mode again after a call.
ULERROR start_again(HULINFO ctx, Family f) {
  UL_errdebug(ctx, f == kF3 ? "RVP_devstartagain start" : "PP_devstartagain start");
  const DWORD start = GetTickCount();
  ULERROR rc = CM_hangup(ctx);
  if (!rc) rc = CM_initmodem(ctx);
  if (!rc) rc = flow_and_class(ctx);
  if (!rc) rc = voice_class(ctx, f);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#BDR=0");
  if (!rc && OM_global.DRINGENABLE > 0) rc = f == kF3 ? RVP_devenabledring(ctx, 1) : PP_devenabledring(ctx, 1);
  if (!rc && OM_global.CALLERIDENABLE > 0)
    rc = f == kF3 ? RVP_devenablecallerid(ctx, OM_global.CALLERIDENABLE)
                  : PP_devenablecallerid(ctx, OM_global.CALLERIDENABLE);
  if (!rc) rc = select_line(ctx, f);
  if (!rc) vp::trace_since(ctx, "VP_startagain duration=", start);
  return rc;
}

ULERROR set_data_mode(HULINFO ctx, Family f) {
  ULERROR rc = 0;
  if (f != kF9) {
    UL_errdebuglong(ctx, "dcbaudrate=", OM_global.DCBAUDRATE);
    rc = vp::port(ctx, static_cast<DWORD>(OM_global.DCBAUDRATE), CM_flowmode);
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT#CLS=0");
  if (!rc && f != kF8) rc = CM_sendcommandok(ctx, CM_session.CM_class == 1 ? "AT+FAE=0" : "AT+FAA=0");
  return rc;
}

// The modem set up for voice at start-up. Family 8 sets its port first and
// ends at its idle line; families 3 and 9 take flow control and voice
// class, rates and silence level, and the line.
ULERROR init_voice(HULINFO ctx, Family f) {
  const DWORD start = GetTickCount();
  ULERROR rc = f == kF3 ? RVP_devinitdata(ctx) : f == kF8 ? UP_devinitdata(ctx) : PP_devinitdata(ctx);
  if (!rc && f == kF8) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWNONE);
  if (!rc) rc = CM_devpurge(ctx);
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  if (!rc) rc = CM_hangup(ctx);
  if (!rc) rc = CM_initmodem(ctx);
  if (f == kF8) {
    if (!rc) rc = CM_setclass(ctx);
    if (!rc) rc = UP_devidle(ctx);
  } else {
    if (!rc) rc = flow_and_class(ctx);
    if (!rc) rc = voice_class(ctx, f);
    if (!rc) rc = CM_sendcommandok(ctx, "AT#BDR=0");
    if (!rc) rc = CM_sendcommandok(ctx, f == kF3 ? "AT#VSR=7200;#VSD=0" : "AT#VSR=8000;#VSD=0");
    if (!rc && VP_voiceparm.SILENCELEVEL >= 0) rc = vp::command(ctx, "AT#VSS=%d", VP_voiceparm.SILENCELEVEL);
    if (!rc) rc = select_line(ctx, f);
  }
  if (rc) {
    UL_errmsg(ctx, "VP_devinitvoice", rc);
    return rc;
  }
  vp::trace_since(ctx, "VP_initvoice duration=", start);
  return 0;
}

// Adaptive answer: the modem tells a fax call from a data call by itself.
// kind 0 fax, 1 data.
ULERROR set_recv_datafax(HULINFO ctx, Family f, WORD* kind) {
  const bool class1 = f == kF8 || CM_session.CM_class == 1;
  ULERROR rc = 0;
  if (f == kF8) {
    rc = CM_sendcommandok(ctx, "AT#CLS=0");
    if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=1");
    if (!rc) rc = CM_sendcommandok(ctx, "AT+FAA=1");
  } else {
    rc = CM_sendcommandok(ctx, class1 ? "AT+FAE=1" : "AT+FAA=1");
    if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  }
  if (!rc) rc = vp::adaptive_answer(ctx, class1, "ATA", kind);
  if (rc) UL_errmsg(ctx, named(f, "RVP_devsetrecvdatafax", "UP_devsetrecvdatafax", "PP_devsetrecvdatafax"), rc);
  return rc;
}

// The line hung up and set for the next call: family 3's model without a
// line switch is reset first; family 8 takes its own voice set-up.
ULERROR on_hook(HULINFO ctx, Family f) {
  UL_errdebug(ctx, named(f, "RVP_devonhook", "UP_devonhook", "PP_devonhook"));
  CM_hangup(ctx);
  if (f == kF3 && OM_global.VENDOR == VPMODEL_ATNOSWITCH) CM_atz(ctx);
  ULERROR rc = f == kF8 ? UP_devvoicesetup(ctx) : voice_class(ctx, f);
  if (!rc) rc = select_line(ctx, f);
  if (!rc) rc = CM_devpurge(ctx);
  return rc;
}

}  // namespace

namespace vp {

ULERROR answer(HULINFO ctx, const char* trace) {
  ULERROR rc = port(ctx, VP_devdata.cmdspeed, CM_FLOWNONE);
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  if (!rc) UL_errdebug(ctx, trace);
  return rc;
}

ULERROR adaptive_answer(HULINFO ctx, bool class1, const char* trace, WORD* kind) {
  ULERROR rc = answer(ctx, trace);
  if (rc) return rc;
  static const CMREPLY c1[4] = {"FAX\r\n", "DATA\r\n", "CARRIER", "CONNECT"};
  static const CMREPLY c2[3] = {"+FCON\r\n", "CONNECT", "CARRIER\r\n"};
  SHORT index = CM_NOREPLY;
  rc = class1 ? CM_waitforreply(ctx, c1, 4, 30, &index) : CM_waitforreply(ctx, c2, 3, 30, &index);
  if (rc) return rc;
  UL_errdebugint(ctx, "recv voice/fax = ", index);
  if (index == CM_NOREPLY) {
    CM_dumpbuffer(ctx);
    return VPERR_BADRESPONSE;
  }
  static const WORD k1[4] = {0, 1, 0, 1};
  static const WORD k2[3] = {0, 1, 0};
  *kind = class1 ? k1[index] : k2[index];
  return 0;
}

}  // namespace vp

// ---- the entries, one line per family and operation ----------------------

ULERROR RVP_devhardwarereset(HULINFO ctx) {
  return vp::hardware_reset(ctx, OM_global.WAVESUPPORT ? 115200u : 38400u);
}
ULERROR UP_devhardwarereset(HULINFO ctx) { return vp::hardware_reset(ctx, 38400); }
ULERROR PP_devhardwarereset(HULINFO ctx) { return vp::hardware_reset(ctx, 38400); }

ULERROR RVP_devresetvoiceafterfail(HULINFO ctx) { return vp::reset_after_fail(ctx, true, RVP_devstartagain); }
ULERROR UP_devresetvoiceafterfail(HULINFO ctx) { return vp::reset_after_fail(ctx, false, UP_devstartagain); }
ULERROR PP_devresetvoiceafterfail(HULINFO ctx) { return vp::reset_after_fail(ctx, false, PP_devstartagain); }

// The entries whose steps the AT# families share: each hands its own
// differences (F) to the shared step.
#define VP_AT_CORE_ENTRIES(P, f)                                                                    \
  ULERROR P##_devresetvoice(HULINFO ctx) { return reset_voice(ctx, P##_devonhook); }                \
  ULERROR P##_devsetrecvfax(HULINFO ctx) { return set_recv_fax(ctx, f); }                           \
  ULERROR P##_devsetsendfax(HULINFO ctx) { return set_send_fax(ctx, f); }                           \
  ULERROR P##_devsetbeforesendfax(HULINFO ctx) { return set_before_send_fax(ctx, f); }              \
  ULERROR P##_devsetdatamode(HULINFO ctx) { return set_data_mode(ctx, f); }                         \
  ULERROR P##_devinitvoice(HULINFO ctx) { return init_voice(ctx, f); }                              \
  ULERROR P##_devsetrecvdatafax(HULINFO ctx, WORD* kind) { return set_recv_datafax(ctx, f, kind); } \
  ULERROR P##_devonhook(HULINFO ctx) { return on_hook(ctx, f); }

VP_AT_CORE_ENTRIES(RVP, kF3)
VP_AT_CORE_ENTRIES(UP, kF8)
VP_AT_CORE_ENTRIES(PP, kF9)

ULERROR RVP_devstartagain(HULINFO ctx) { return start_again(ctx, kF3); }
// Family 8 only hangs up and returns to its idle line.
ULERROR UP_devstartagain(HULINFO ctx) {
  const DWORD start = GetTickCount();
  ULERROR rc = CM_hangup(ctx);
  if (!rc) rc = UP_devidle(ctx);
  if (!rc) vp::trace_since(ctx, "VP_startagain duration=", start);
  return rc;
}
ULERROR PP_devstartagain(HULINFO ctx) { return start_again(ctx, kF9); }

ULERROR RVP_devresetfax(HULINFO ctx) {
  UL_errdebug(ctx, "VP_devresetfax called");
  return 0;
}
ULERROR UP_devresetfax(HULINFO ctx) { return RVP_devresetfax(ctx); }
ULERROR PP_devresetfax(HULINFO ctx) { return RVP_devresetfax(ctx); }

// ---- family 8's voice set-up and idle line --------------------------------

ULERROR UP_devvoicesetup(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=8");
  const SHORT duration = VP_voiceparm.SILENCEDURATION;
  if (!rc) rc = vp::command(ctx, "AT#VSP=%d", duration > 0 ? duration : 55);
  if (!rc && VP_voiceparm.SILENCELEVEL > 0) rc = vp::command(ctx, "AT#VSS=%d", VP_voiceparm.SILENCELEVEL);
  if (!rc && OM_global.BITSPERSAMPLE == 4) rc = CM_sendcommandok(ctx, "AT#VSM=130,8000");
  return rc;
}

ULERROR UP_devidle(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=0");
  if (!rc && OM_global.CALLERIDENABLE) rc = UP_devenablecallerid(ctx, 1);
  if (!rc) rc = CM_devpurge(ctx);
  return rc;
}

ULERROR UP_setvoicemode(HULINFO ctx) { return UP_devvoicesetup(ctx); }
