// The line operations of the AT# families 3 (RVP_), 8 (UP_) and 9 (PP_):
// the voice-path switch with its effect on the line timer, and caller-ID
// and distinctive-ring reports switched on and off.
#include "vpinternal.h"

#include "cmmodem.h"

#include <cstdio>

namespace {

enum Family { kF3, kF8, kF9 };

// What "AT#VLS=" carries for a device, after the hang-up or port change the
// device needs; VP_disable is set while the handset (1) has the modem.
ULERROR switch_prepare(HULINFO ctx, SHORT device, SHORT* sent) {
  VP_timer.VP_disable = 0;
  *sent = device;
  switch (device) {
    case 0:
      *sent = OM_global.CALLSCREENING ? 4 : 0;
      return vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
    case 1: VP_timer.VP_disable = 1; return 0;
    case 5: {
      *sent = 0;
      ULERROR rc = CM_hangup(ctx);
      return rc ? rc : vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
    }
    default: return 0;
  }
}

ULERROR voice_switch(HULINFO ctx, Family f, SHORT device) {
  UL_errdebugint(ctx, "speaker = ", device);
  SHORT sent = 0;
  ULERROR rc = switch_prepare(ctx, device, &sent);
  char cmd[20];
  std::snprintf(cmd, sizeof cmd, "AT#VLS=%d", sent);
  if (!rc) rc = CM_sendcommand(ctx, cmd);
  SHORT index = CM_NOREPLY;
  if (!rc) {
    UL_errdebugstring(ctx, "done ", cmd);
    if (f == kF3) {
      // The modem's silence counts as taken; only ERROR is a refusal.
      static const CMREPLY set[3] = {"ERROR", "VCON", "OK\r\n"};
      rc = CM_waitforreply(ctx, set, 3, 5, &index);
      if (!rc && index == 0) rc = VPERR_SWITCH;
      if (!rc) CM_dumpbuffer(ctx);
    } else if (f == kF8) {
      static const CMREPLY set[2] = {"OK\r\n", "VCON\r\n"};
      rc = CM_waitforreply(ctx, set, 2, 5, &index);
      if (!rc) UL_errdebugint(ctx, "which=", index);
      if (!rc && index == CM_NOREPLY) rc = VPERR_SWITCH;
    } else {
      // Family 9 answers the line (0, 5) with OK and every other device
      // with VCON; anything else is a refusal.
      CMREPLY set[2] = {"ERROR", "VCON"};
      if (device == 0 || device == 5) std::snprintf(set[1], sizeof set[1], "OK\r\n");
      rc = CM_waitforreply(ctx, set, 2, 5, &index);
      if (!rc && index != 1) rc = VPERR_SWITCH;
    }
  }
  if (!rc) return CM_devpurge(ctx);
  UL_errmsg(ctx, f == kF8 ? "UP_devswitch" : "VP_devswitch", rc);
  CM_dumpbuffer(ctx);
  return rc;
}

}  // namespace

ULERROR RVP_devswitch(HULINFO ctx, SHORT device) { return voice_switch(ctx, kF3, device); }
ULERROR UP_devswitch(HULINFO ctx, SHORT device) { return voice_switch(ctx, kF8, device); }
ULERROR PP_devswitch(HULINFO ctx, SHORT device) { return voice_switch(ctx, kF9, device); }
ULERROR RVP_devlocalswitch(HULINFO ctx, SHORT device) { return RVP_devswitch(ctx, device); }
ULERROR UP_devlocalswitch(HULINFO ctx, SHORT device) { return UP_devswitch(ctx, device); }
ULERROR PP_devlocalswitch(HULINFO ctx, SHORT device) { return PP_devswitch(ctx, device); }

ULERROR RVP_devenabledring(HULINFO ctx, SHORT on) {
  const char* cmd = OM_global.VENDOR == 4 ? (on ? "AT$$R2$$A0$$B0$$C0$$D0" : "AT$$R1") : (on ? "AT-SDR=7" : "AT-SDR=0");
  return CM_sendcommandok(ctx, cmd) ? VPERR_DRING : 0;
}

ULERROR UP_devenabledring(HULINFO ctx, SHORT on) { return vp::command(ctx, "ATS41=%d", on) ? VPERR_DRING : 0; }

ULERROR PP_devenabledring(HULINFO, SHORT) { return 0; }

ULERROR RVP_devenablecallerid(HULINFO ctx, SHORT on) {
  // The configured caller-ID mode is sent, not the argument.
  return vp::command(ctx, "AT#CID=%d", on ? OM_global.CALLERID : 0) ? VPERR_CALLERID : 0;
}

ULERROR UP_devenablecallerid(HULINFO ctx, SHORT on) { return vp::command(ctx, "AT#CID=%d", on) ? VPERR_CALLERID : 0; }

ULERROR PP_devenablecallerid(HULINFO ctx, SHORT on) { return UP_devenablecallerid(ctx, on); }
