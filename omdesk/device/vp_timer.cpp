// The line timers of families 2 (FAX_), 3 (RVP_), 4 (CVP_), 5 (ZVP_), 6 (SVP_),
// 8 (UP_) and 9 (PP_): one
// tick of the line's state machine every 2 s. An idle tick lets call
// processing watch for rings; a tick that answers runs the whole call
// (answer, voice/fax/data told apart, hand-over, reset) and every 30 ticks
// the dial-out queue is looked into.
#include "vpinternal.h"

#include "cmmodem.h"
#include "vpcirrus.h"
#include "vpzyxel.h"
#include "vpsierra.h"

TIMERSTATE VP_timer = VP_TIMERSTART;

namespace {

enum TimerFamily { kF2, kTimerF3, kTimerF8, kTimerF9, kF4, kF5, kF6 };

constexpr SHORT kAnswerData = 19;      // SCRIPTFUNCTION: answer as data
constexpr SHORT kAnswerDataFax = 30;   // SCRIPTFUNCTION: data/fax detection
constexpr ULERROR kSpeakerExit = 0xFFFF;  // the call stays on the speaker phone

// Progress modes of the abort poll while family 2 answers.
constexpr SHORT kModeDetecting = 22;
constexpr SHORT kModeRecvFax = 20;
constexpr SHORT kModeRecvData = 21;

#define VP_TXTDATA 4707

void timer_line_state(HULINFO ctx, WORD state) { vp::write_item(ctx, VP_ITEMLINESTATE, vp::line(ctx), state); }

bool timer_rings_watched() { return OM_global.SENDRECVOPTION != 0 && OM_global.SENDRECVOPTION != 2; }

// A data call answered where the modem does not answer by itself: ATA and
// its CONNECT within 30 s, then the data session.
ULERROR answer_data(HULINFO ctx) {
  ULERROR rc = CM_sendcommand(ctx, "ATA");
  SHORT index = CM_NOREPLY;
  static const CMREPLY set[1] = {"CONNECT"};
  if (!rc) rc = CM_waitforreply(ctx, set, 1, 30, &index);
  if (!rc && index != 0) {
    CM_dumpbuffer(ctx);
    rc = CMERR_NOCONNECT;
  }
  return rc ? rc : VP_callhooks.processdata(ctx);
}

// Family 3's modem, out of fax class and no longer answering by itself, is
// already on the data call.
ULERROR answer_data_class0(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FAA=0");
  return rc ? rc : VP_callhooks.processdata(ctx);
}

// A data call as a session of its own: the family's answer inside the
// status window, the buffer dropped when it fails.
ULERROR data_session(HULINFO ctx, ULERROR (*answer)(HULINFO)) {
  ULERROR rc = CM_statopen(ctx, 0);
  if (rc) return rc;
  rc = VP_callhooks.showdatatext(ctx);
  if (!rc) rc = answer(ctx);
  if (rc) CM_dumpbuffer(ctx);
  CM_statdone(ctx);
  return rc;
}

// The function code of this call after the distinctive-ring rule; 0: the
// call is not answered by this line.
SHORT call_function() {
  const SHORT d = VP_timer.dringindex;
  const SHORT function = OM_global.SCRIPTFUNCTION;
  if (d < 1 || d > 3) return function;
  const SHORT set = d == 1 ? OM_global.DRING1 : d == 2 ? OM_global.DRING2 : OM_global.DRING3;
  return set == 0 ? 0 : set > 0 ? set : function;
}

// The voice call with this call's function code; SCRIPTFUNCTION is put back
// whatever happens.
ULERROR voice_call(HULINFO ctx, TimerFamily f, SHORT function) {
  if (f != kTimerF8 && f != kF4 && f != kF5 && f != kF6 && OM_global.COUNTRYPARM[CM_PARMVOICEWAIT] != 0) {
    UL_errdebugint(ctx, "billing=", OM_global.COUNTRYPARM[CM_PARMVOICEWAIT]);
    UL_delay(ctx, OM_global.COUNTRYPARM[CM_PARMVOICEWAIT]);
  }
  const SHORT saved = OM_global.SCRIPTFUNCTION;
  OM_global.SCRIPTFUNCTION = function;
  const ULERROR rc = VP_callhooks.processvoice(ctx);
  OM_global.SCRIPTFUNCTION = saved;
  UL_errdebugint(ctx, "VP_processerror =", static_cast<SHORT>(rc));
  const bool speaker = f == kTimerF8 || (f == kTimerF3 && (OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE8));
  if (rc == OMERR_SECONDBUTTON && speaker) {
    ULERROR sw = CM_sendcommandok(ctx, "AT#VLS=6");
    if (sw) return sw;
    UL_errdebugstring(ctx, "2after ", "AT#VLS=6");
    return kSpeakerExit;
  }
  return rc;
}

// ATA, the connect reply within 20 s, and the call handed on by its kind.
ULERROR ata_call(HULINFO ctx, TimerFamily f, SHORT function) {
  ULERROR rc = CM_sendcommand(ctx, "ATA");
  SHORT index = CM_NOREPLY;
  if (!rc) {
    static const CMREPLY set[3] = {"VCON\r\n", "FCON\r\n", "CONNECT\r\n"};
    static const CMREPLY set8[3] = {"VCON\r\n", "FCON\r\n", "CONNECT"};
    rc = CM_waitforreply(ctx, f == kTimerF8 ? set8 : set, 3, 20, &index);
  }
  if (rc) return rc;
  UL_errdebugint(ctx, "voice/fax = ", index);
  if (f == kTimerF3 && (OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE8)) {
    const char* select = OM_global.CALLSCREENING ? "AT#VLS=4" : "AT#VLS=0";
    if ((rc = CM_sendcommandok(ctx, select)) != 0) return rc;
    UL_errdebugstring(ctx, "after ", select);
  }
  switch (index) {
    case CM_NOREPLY:
      if (f == kTimerF8) {
        CM_dumpbuffer(ctx);
        return CMERR_PORTOPEN;
      }
      return voice_call(ctx, f, function);
    case 0: return voice_call(ctx, f, function);
    case 1: return VP_callhooks.processfax(ctx);
    default:
      // A data modem called: its call goes to the data session.
      CM_dumpbuffer(ctx);
      return VP_callhooks.processdata(ctx);
  }
}

// The answer of an AT# family, by family 8's own methods or by ATA.
ULERROR timer_answer(HULINFO ctx, TimerFamily f, SHORT function) {
  if (f == kTimerF8 && OM_global.SCRIPTFUNCTION == kAnswerData) {
    ULERROR rc = CM_sendcommandok(ctx, "ATZ");
    if (!rc) rc = CM_sendcommandok(ctx, "AT#CLS=0");
    return rc ? rc : UP_answerdata(ctx);
  }
  if (f == kTimerF8 && OM_global.SCRIPTFUNCTION == kAnswerDataFax) return UP_answerdatafax(ctx);
  if (f == kF4) {
    // Family 4 answers every call in voice mode by taking the line.
    CM_devraisepriority();
    ULERROR rc = CVP_devswitch(ctx, 0);
    return rc ? rc : voice_call(ctx, f, function);
  }
  if (f == kF6) {
    // Family 6 answers every call in voice mode ("ATA", OK or VCON).
    ULERROR rc = SVP_devswitch(ctx, 0);
    return rc ? rc : voice_call(ctx, f, function);
  }
  if (f == kF5) {
    // Family 5 answers by taking the line ("AT+VLS=2").
    ULERROR rc = ZVP_devswitch(ctx, 0);
    return rc ? rc : voice_call(ctx, f, function);
  }
  if (f != kTimerF9) CM_devraisepriority();
  if (f == kTimerF8) {
    ULERROR rc = UP_setvoicemode(ctx);
    if (!rc) rc = UP_devswitch(ctx, 0);
    if (rc) return rc;
  }
  return ata_call(ctx, f, function);
}

// After the call: the modem idle again and the after-call steps.
void after_call(HULINFO ctx, TimerFamily f, DWORD start) {
  if (f == kTimerF8) {
    vp::trace_since(ctx, "total time=", start);
    VP_devresetvoiceafterfail(ctx);
  } else {
    UL_errdebuglong(ctx, "total time (seconds=", static_cast<LONG>((GetTickCount() - start) / 1000));
    VP_devresetvoice(ctx);
  }
  if (f != kF2 && f != kF5 && f != kF6) UL_delay(ctx, 2000);
  if (VP_timer.aftercallpending) {
    VP_callhooks.aftercall(ctx);
    VP_timer.aftercallpending = 0;
  }
  if (VP_timer.faxreceived) {
    VP_callhooks.afterrecvfax(ctx);
    VP_timer.faxreceived = 0;
  }
}

// Family 2's answer by the configured function code.
ULERROR fax_answer(HULINFO ctx) {
  switch (OM_global.SCRIPTFUNCTION) {
    case kAnswerData: {
      ULERROR rc = FAX_devsetdatamode(ctx);
      return rc ? rc : answer_data(ctx);
    }
    case kAnswerDataFax: {
      ULERROR rc = CM_abortpoll(ctx, kModeDetecting);
      WORD kind = 0;
      if (!rc) rc = VP_devsetrecvdatafax(ctx, &kind);
      if (rc) return rc;
      if (kind == 0) {
        rc = CM_abortpoll(ctx, kModeRecvFax);
        return rc ? rc : VP_callhooks.manualrecv(ctx, 0, 0);
      }
      rc = CM_abortpoll(ctx, kModeRecvData);
      return rc ? rc : VP_callhooks.sessionhook(ctx, CM_session.CM_class == 1 ? 0 : 2);
    }
    default: return VP_callhooks.processfax(ctx);
  }
}

// The ringing of this tick: answered (the whole call) or left.
ULERROR timer_ring_step(HULINFO ctx, TimerFamily f, bool* wrote_busy, bool* speaker) {
  if (f != kF2) {
    WORD reload = 0;
    const SHORT line = vp::line(ctx);
    ULERROR rc = vp::read_item(ctx, VP_ITEMRELOAD, line, &reload);
    if (rc) return rc;
    if (reload) {
      VP_callhooks.closevoice(ctx);
      if (VP_callhooks.openvoice(ctx) == 0) vp::write_item(ctx, VP_ITEMRELOAD, line, 0);
    }
  }
  WORD ring = 0;
  ULERROR rc = VP_callhooks.phoneringing(ctx, &ring);
  if (rc == OMERR_SECONDBUTTON && (f == kTimerF3 || f == kTimerF8)) {
    f == kTimerF3 ? RVP_devspeakerphoneon(ctx, 1) : UP_devspeakerphoneon(ctx, 1);
    *speaker = true;
    return 0;
  }
  if (rc == OMERR_SECONDBUTTON && f == kF4) {
    *speaker = true;
    return CVP_devphonepickup(ctx, 1);
  }
  if (rc == OMERR_SECONDBUTTON && f == kF6) {
    *speaker = true;
    return SVP_devspeakerphoneon(ctx, 1);
  }
  if (rc || !ring) return rc;
  if (f == kF6) {
    // Voice mode before the answer (and before the distinctive ring is looked at).
    if ((rc = CM_sendcommandok(ctx, "AT#VS1")) != 0) return rc;
    UL_delay(ctx, 120);
  }
  timer_line_state(ctx, VP_LINECALL);
  *wrote_busy = true;
  UL_errdebug(ctx, "Got Ringing");
  if (f == kF6 && OM_global.DEBUG) {
    UL_errdebugint(ctx, "VP_dringid         = ", VP_timer.dringindex);
    UL_errdebugint(ctx, "DRING1 = ", OM_global.DRING1);
    UL_errdebugint(ctx, "DRING2 = ", OM_global.DRING2);
    UL_errdebugint(ctx, "DRING3 = ", OM_global.DRING3);
  }
  const DWORD start = GetTickCount();
  if (f == kF2) {
    OM_global.caller.statline = 0;
    VP_callhooks.showcallerid(ctx, 0);
    rc = fax_answer(ctx);
    if (rc) return rc;
    after_call(ctx, f, start);
    return CM_statdone(ctx);
  }
  const SHORT function = call_function();
  if (function == 0) {
    if (f == kF4) UL_delay(ctx, 2000);
    // A ring not answered here: the modem leaves the voice mode it entered.
    if (f == kF6 && (rc = CM_sendcommandok(ctx, "AT#VS0")) == 0) UL_delay(ctx, 120);
    CM_statdone(ctx);
    return rc;
  }
  rc = timer_answer(ctx, f, function);
  if (rc == kSpeakerExit) {
    *speaker = true;
    return 0;
  }
  if (rc) return rc;
  after_call(ctx, f, start);
  return 0;
}

ULERROR timer_tick(HULINFO ctx, TimerFamily f) {
  if (OM_global.DEBUG >= 2) {
    if (f == kTimerF3) UL_errdebugint(ctx, "Enter FX_timer VP_disable=", VP_timer.VP_disable);
    else UL_errdebug(ctx, "Enter FX_timer");
  }
  if (VP_timer.VP_disable || VP_timer.tickcount < 0) return 0;
  bool wrote_busy = false, speaker = false;
  ULERROR rc = timer_rings_watched() ? timer_ring_step(ctx, f, &wrote_busy, &speaker) : 0;
  if (!rc && !speaker) {
    ++VP_timer.tickcount;
    if (VP_timer.tickcount >= VP_timer.queueperiod && OM_global.SENDRECVOPTION >= 2) {
      if (f == kTimerF3 || f == kTimerF8 || f == kF4) CM_devraisepriority();
      rc = VP_callhooks.processboardqueue(ctx);
    }
  }
  if (rc) {
    UL_errmsg(ctx, "VP_timer", rc);
    if (f == kF5 || f == kF6) VP_devresetvoice(ctx);
    else VP_devresetvoiceafterfail(ctx);
    if (f == kF2 || f == kTimerF8 || f == kF4 || f == kF5 || f == kF6) CM_statdone(ctx);
  }
  // Family 2 marks the line idle only after a tick that marked it busy.
  if (f != kF2 || wrote_busy) timer_line_state(ctx, VP_LINEIDLE);
  return rc == ULERR_USERABORT ? 0 : rc;
}

}  // namespace

ULERROR FAX_devtimer(HULINFO ctx) { return timer_tick(ctx, kF2); }
ULERROR RVP_devtimer(HULINFO ctx) { return timer_tick(ctx, kTimerF3); }
ULERROR UP_devtimer(HULINFO ctx) { return timer_tick(ctx, kTimerF8); }
ULERROR PP_devtimer(HULINFO ctx) { return timer_tick(ctx, kTimerF9); }
ULERROR CVP_devtimer(HULINFO ctx) { return timer_tick(ctx, kF4); }
ULERROR ZVP_devtimer(HULINFO ctx) { return timer_tick(ctx, kF5); }
ULERROR SVP_devtimer(HULINFO ctx) { return timer_tick(ctx, kF6); }

ULERROR RVP_answerdata(HULINFO ctx) { return data_session(ctx, answer_data_class0); }

ULERROR RVP_answerfax(HULINFO ctx) {
  ULERROR rc = CM_statopen(ctx, 0);
  if (rc) return rc;
  rc = VP_callhooks.processfax(ctx);
  CM_statdone(ctx);
  return rc;
}

// The modem was never told to answer: it answers here for the session.
ULERROR UP_answerdata(HULINFO ctx) { return data_session(ctx, answer_data); }

ULERROR UP_answerdatafax(HULINFO ctx) {
  WORD kind = 0;
  ULERROR rc = VP_devsetrecvdatafax(ctx, &kind);
  if (!rc) UL_errdebugint(ctx, "datadetected=", static_cast<SHORT>(kind));
  if (!rc && kind == 1) {
    rc = VP_callhooks.showdatatext(ctx);
    if (!rc) rc = VP_callhooks.sessionhook(ctx, CM_session.CM_class == 1 ? 3 : 2);
  } else if (!rc) {
    UL_errdebug(ctx, "process fax");
    rc = VP_callhooks.manualrecv(ctx, 1, OM_global.faxmailbox);
  }
  CM_statdone(ctx);
  return rc;
}
