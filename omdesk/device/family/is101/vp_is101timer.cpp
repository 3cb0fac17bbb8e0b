// The line timers of the IS-101 families 7 (AVP_), 10 (XP_) and 11 (XA_):
// one tick every 2 s reopens voice processing when asked, lets call
// processing watch for rings, answers by the distinctive-ring pattern, runs
// the call and resets the modem, and every 30 ticks looks into the dial-out
// queue. The line state in KOVBD is kept for the program's line.
#include "vpis101.h"
#include "vpinternal.h"

namespace {

void line_state(HULINFO ctx, WORD state) { vp::write_item(ctx, VP_ITEMLINESTATE, vp::line(ctx), state); }

bool rings_watched() { return OM_global.SENDRECVOPTION != 0 && OM_global.SENDRECVOPTION != 2; }

enum class Ring { kAnswer, kLeave, kEndTick };

// The ring pattern of this call: answered (SCRIPTFUNCTION set for it) or not.
Ring pattern(SHORT family) {
  SHORT d = VP_timer.dringindex;
  if (d < 1) return Ring::kAnswer;
  if (d >= 4) {
    if (family != 10) return Ring::kAnswer;
    d = 1;  // family 10 answers any other pattern as the first
  }
  const SHORT set = d == 1 ? OM_global.DRING1 : d == 2 ? OM_global.DRING2 : OM_global.DRING3;
  if (set == 0) return family == 10 ? Ring::kEndTick : Ring::kLeave;
  OM_global.SCRIPTFUNCTION = set;
  return Ring::kAnswer;
}

ULERROR answer(HULINFO ctx, SHORT family) {
  if (family == 7) {
    ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_flowmode);
    if (rc) return rc;
    CM_devraisepriority();
    return AVP_devswitch(ctx, 0);
  }
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (rc) return rc;
  return family == 10 ? XP_devswitch(ctx, 0) : XA_devswitch(ctx, 0);
}

// The ring part of a tick. *endtick: go to the end of the tick without the
// queue part; *wrote: the line state was set to a call.
ULERROR ring_step(HULINFO ctx, SHORT family, bool* endtick, bool* wrote) {
  const SHORT line = vp::line(ctx);
  WORD reload = 0;
  ULERROR rc = vp::read_item(ctx, VP_ITEMRELOAD, line, &reload);
  if (rc) return rc;
  if (reload) {
    VP_callhooks.closevoice(ctx);
    if ((rc = VP_callhooks.openvoice(ctx)) != 0) return rc;
    if ((rc = vp::write_item(ctx, VP_ITEMRELOAD, line, 0)) != 0) return rc;
  }
  WORD ring = 0;
  rc = VP_callhooks.phoneringing(ctx, &ring);
  if (family == 10) {
    // Family 10 acts on the speaker-phone button only; the answer word decides.
    if (rc == OMERR_SECONDBUTTON) {
      XP_devspeakerphoneon(ctx, 1);
      *endtick = true;
      return 0;
    }
    rc = 0;
  }
  if (rc || !ring) return rc;
  *wrote = true;
  line_state(ctx, VP_LINECALL);
  UL_errdebug(ctx, "Got Ringing");
  switch (pattern(family)) {
    case Ring::kLeave: return 0;
    case Ring::kEndTick:
      CM_statdone(ctx);
      *endtick = true;
      return 0;
    case Ring::kAnswer: break;
  }
  rc = answer(ctx, family);
  if (!rc) rc = VP_callhooks.processvoice(ctx);
  if (rc) return rc;
  VP_devresetvoice(ctx);
  if (family == 7) CM_devraisepriority();
  return 0;
}

ULERROR tick(HULINFO ctx, SHORT family) {
  if (OM_global.DEBUG > 1) UL_errdebug(ctx, "Enter FX_timer");
  if (VP_timer.VP_disable || VP_timer.tickcount < 0) return 0;
  bool endtick = false, wrote = false;
  ULERROR rc = rings_watched() ? ring_step(ctx, family, &endtick, &wrote) : 0;
  if (!rc && !endtick) {
    ++VP_timer.tickcount;
    if (VP_timer.tickcount >= VP_timer.queueperiod && OM_global.SENDRECVOPTION >= 2) {
      if (family == 7) CM_devraisepriority();
      rc = VP_callhooks.processboardqueue(ctx);
      if (!rc && family == 7) CM_devraisepriority();
    }
  }
  if (rc) {
    UL_errmsg(ctx, "VP_timer", rc);
    if (wrote) line_state(ctx, VP_LINEIDLE);
    VP_devresetvoice(ctx);
    CM_statdone(ctx);  // every family closes the status window it may have left open
    if (family == 7) CM_devraisepriority();
    return rc;
  }
  line_state(ctx, VP_LINEIDLE);
  return 0;
}

}  // namespace

ULERROR AVP_devtimer(HULINFO ctx) { return tick(ctx, 7); }
ULERROR XP_devtimer(HULINFO ctx) { return tick(ctx, 10); }
ULERROR XA_devtimer(HULINFO ctx) { return tick(ctx, 11); }

// Hand-overs each family holds that nothing calls: the data session (its
// status window, "AT+FCLASS=0", "AT+FAA=0") and fax reception, as the AT#
// families hand a call over.
ULERROR AVP_devdatacall(HULINFO ctx) { return RVP_answerdata(ctx); }
ULERROR XP_devdatacall(HULINFO ctx) { return RVP_answerdata(ctx); }
ULERROR XA_devdatacall(HULINFO ctx) { return RVP_answerdata(ctx); }
ULERROR AVP_devfaxcall(HULINFO ctx) { return RVP_answerfax(ctx); }
ULERROR XP_devfaxcall(HULINFO ctx) { return RVP_answerfax(ctx); }
ULERROR XA_devfaxcall(HULINFO ctx) { return RVP_answerfax(ctx); }

ULERROR AVP_devchangespeed(HULINFO ctx, LONG speed) {
  UL_delay(ctx, 2000);
  ULERROR rc = CM_devpurge(ctx);
  if (!rc) rc = vp::port(ctx, static_cast<DWORD>(speed), CM_flowmode);
  if (rc) {
    CM_dumpbuffer(ctx);
    return rc;
  }
  UL_delay(ctx, 2000);
  CM_sendcommandok(ctx, "AT");
  UL_errdebug(ctx, "after at");
  return 0;
}
