// Family 6 (Sierra): finding the modem, the two resets to the idle state, the
// line switch and the caller-ID and distinctive-ring reports. The idle state
// is voice parameters programmed, line released, out of voice mode, port at
// the voice speed (115200) without flow control.
#include "vpsierra.h"

#include <cstdio>

#include "cmmodem.h"
#include "cmport.h"
#include "vpcallhooks.h"
#include "vpinternal.h"

namespace {

constexpr DWORD kPause = 120;
constexpr DWORD kSierraVoiceSpeed = 115200;

void pause(HULINFO ctx, DWORD ms = kPause) { UL_delay(ctx, ms); }

ULERROR port_none(HULINFO ctx, DWORD speed) { return vp::port(ctx, speed, CM_FLOWNONE); }

bool model22() { return OM_global.VENDOR == VPMODEL_SIERRA22; }

// "ATH0" at the current speed, then at 115200 and 19200; after each refusal
// the wake bytes and a DTR drop of a second (a stream the modem still runs
// ends with either).
ULERROR hang_up_anyhow(HULINFO ctx) {
  // A zero leaves the port at the speed it already has, so the first pass changes nothing before
  // sending. The other two passes switch the port and pause first.
  static const DWORD speeds[3] = {0, 115200, 19200};
  for (int i = 0; i < 3; ++i) {
    if (speeds[i]) {
      ULERROR rc = port_none(ctx, speeds[i]);
      if (rc) return rc;
      pause(ctx);
    }
    // Success returns at once and leaves the port at whichever speed was answered, so the caller
    // must send its next commands at that speed and set the voice speed itself. SVP_devresetvoice
    // does so after ATZ and AT+FCLASS=0.
    if (CM_sendlongcommand(ctx, "ATH0", 2) == 0) return 0;
    if (i == 2) UL_errdebuglong(ctx, "Failed at ", static_cast<LONG>(speeds[i]));
    vp::send_wake(ctx, true);
    CM_devswitchdtr(ctx, 1);
    UL_delay(ctx, 1000);
    CM_devswitchdtr(ctx, 0);
  }
  return VPERR_RESETMODEM;
}

ULERROR init_modem(HULINFO ctx) { return model22() ? SVP_initmodem(ctx) : CM_initmodem(ctx); }

// The voice parameters; a modem recovering from a failure gets the louder
// AT#VF and the two commands that otherwise only model 22 gets.
ULERROR voice_parameters(HULINFO ctx, bool afterfail) {
  // Model 22 gets the extra commands on both reset paths, while the gain in AT#VF depends on
  // afterfail alone: a normal reset of model 22 still sends 64.
  const bool extras = afterfail || model22();
  ULERROR rc = 0;
  // Once a command fails, rc blocks every later one, and the caller receives the first error.
  for (const char* c : {"AT#VM=0", "AT#VBS=0", "AT#VSC=0", "AT#VA=0"})
    if (!rc) rc = CM_sendcommandok(ctx, c);
  if (!rc) rc = CM_sendcommandok(ctx, afterfail ? "AT#VF=128" : "AT#VF=64");
  if (!rc && extras) {
    rc = CM_sendcommandok(ctx, "AT#VSS=2");
    pause(ctx, 300);
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VSM=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VSD=0");
  // SILENCEDURATION stays -1 until voice processing has read it: no command then
  if (!rc && VP_voiceparm.SILENCEDURATION > 0) rc = vp::command(ctx, "AT#VSI=%d", VP_voiceparm.SILENCEDURATION);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VAA=4");
  if (!rc && extras) rc = CM_sendcommandok(ctx, "AT#VT1");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VAB=3");
  return rc;
}

// Caller ID and distinctive ring as the settings ask.
ULERROR features(HULINFO ctx, bool afterfail) {
  ULERROR rc = 0;
  if (OM_global.CALLERIDENABLE) rc = SVP_devenablecallerid(ctx, 1);
  // A normal reset is already in voice mode here, so it sends the bare ring command. The recovery
  // path uses the variant that wraps the command in AT#VS1 and AT#VS0, and so continues out of
  // voice mode.
  if (!rc && OM_global.DRINGENABLE > 0) rc = afterfail ? SVP_devenabledring(ctx, 1) : SVP_setdring(ctx, 1, 0);
  return rc;
}

}  // namespace

ULERROR SVP_devhardwarereset(HULINFO ctx) {
  UL_errdebug(ctx, "***** devhardwarereset begin");
  SVP_devinitdata(ctx);
  // The repeated 115200 gives the modem a second chance at that speed after the wake bytes of the
  // first failure, before slower speeds are tried.
  const DWORD speeds[5] = {115200, 115200, 38400, VP_devdata.cmdspeed, 57600};
  bool answered = false;
  ULERROR rc = 0;
  for (DWORD speed : speeds) {
    rc = port_none(ctx, speed);
    if (rc) break;
    pause(ctx);
    // Either command is enough: ATV1 goes out when ATH0 fails, so a modem that refuses the hang-up
    // but still accepts commands counts as found.
    if (CM_sendlongcommand(ctx, "ATH0", 2) == 0 || CM_sendlongcommand(ctx, "ATV1", 2) == 0) {
      answered = true;
      break;
    }
    UL_errdebuglong(ctx, "Failed at ", static_cast<LONG>(speed));
    vp::send_wake(ctx, true);
    pause(ctx);
  }
  // A port error has already left the loop with its own code, which is kept; this one means that
  // all five tries went unanswered.
  if (!rc && !answered) rc = CMERR_NORESPONSE;
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VS1");
  if (!rc) {
    pause(ctx);
    // AT#VS1 was sent at the speed that answered. AT#VS0 must now succeed at 115200, so a return
    // of 0 means the modem has answered at the voice speed.
    rc = port_none(ctx, kSierraVoiceSpeed);
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VS0");
  if (rc) {
    UL_errmsg(ctx, "SVP_devhardwarereset", rc);
    return rc;
  }
  pause(ctx);
  UL_errdebug(ctx, "***** devhardwarereset end");
  return 0;
}

ULERROR SVP_devresetvoice(HULINFO ctx) {
  UL_errdebug(ctx, "**** VP_devresetvoice begin");
  const DWORD start = GetTickCount();
  VP_timer.VP_disable = 1;  // the line timer stays away while the modem is reset
  UL_showhourglass(ctx, -1);
  // From here errors travel in rc instead of returning early, so that the hourglass and VP_disable
  // are restored at the bottom whichever step fails.
  ULERROR rc = hang_up_anyhow(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, "ATZ");
  if (!rc) {
    pause(ctx);
    rc = init_modem(ctx);
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) {
    pause(ctx);
    rc = port_none(ctx, VP_devdata.voicespeed);
  }
  if (!rc) {
    pause(ctx);
    CM_sendcommandok(ctx, "AT");  // only wakes the modem's speed detection
    rc = CM_sendcommandok(ctx, "AT#VS1");
  }
  if (!rc) {
    pause(ctx);
    rc = port_none(ctx, VP_devdata.voicespeed);
  }
  if (!rc) {
    pause(ctx);
    rc = voice_parameters(ctx, false);
  }
  if (!rc) rc = features(ctx, false);
  // The line is released while voice mode is still on; AT#VS0 follows as the last command and
  // gives the idle state.
  if (!rc) rc = SVP_devswitch(ctx, 5);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VS0");
  if (!rc) pause(ctx);
  UL_showhourglass(ctx, 1);
  if (rc) {
    UL_errmsg(ctx, "SVP_devresetvoice", rc);
  } else {
    vp::trace_since(ctx, "**** VP_resetvoice end=", start);
  }
  VP_timer.VP_disable = 0;
  return rc;
}

ULERROR SVP_devresetvoiceafterfail(HULINFO ctx) {
  UL_errdebug(ctx, "**** VP_devresetvoiceafterfail begin");
  UL_showhourglass(ctx, -1);
  ULERROR rc = SVP_devhardwarereset(ctx);
  if (!rc) {
    // The result is not looked at; a modem that stays silent shows up in the initialisation below.
    CM_atz(ctx);
    pause(ctx);
    rc = port_none(ctx, VP_devdata.voicespeed);
  }
  if (!rc) rc = init_modem(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VS1");
  if (!rc) {
    pause(ctx);
    rc = voice_parameters(ctx, true);
  }
  if (!rc) rc = features(ctx, true);
  if (!rc) rc = SVP_devswitch(ctx, 5);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VS0");
  if (rc) {
    UL_errmsg(ctx, "VP_resetvoiceafterfail", rc);
    // A last ATZ after a failure; its result is dropped and the caller gets the error that stopped
    // the sequence.
    CM_atz(ctx);
  } else {
    pause(ctx);
    UL_errdebug(ctx, "**** VP_resetvoiceafterfail end");
  }
  UL_showhourglass(ctx, 1);
  return rc;
}

ULERROR SVP_initmodem(HULINFO ctx) {
  if (OM_global.INITSTRING[0]) {
    ULERROR rc = CM_sendcommandok(ctx, OM_global.INITSTRING);
    // A user abort keeps its own code so that callers can tell it from a refused string, which
    // becomes CMERR_INITSTRING.
    if (rc == ULERR_USERABORT) return rc;
    if (rc) return CMERR_INITSTRING;
  }
  char command[40];
  // The remainder keeps each setting to one digit: volume 2 and speaker 1 give "ATL2M1E0S0=0", and
  // a volume of 12 would also send L2.
  std::snprintf(command, sizeof command, "ATL%cM%cE0S0=0", '0' + OM_global.VOLUME % 10, '0' + OM_global.SPEAKER % 10);
  ULERROR rc = CM_sendcommandok(ctx, command);
  if (!rc) rc = CM_checkclass(ctx, &CM_session.CM_class);
  if (rc) return rc;
  CM_session.CM_reversebits = CM_session.CM_class == 2 ? 1 : 0;
  // This records the mode for later port settings, such as those of the speaker-phone training;
  // the port itself is not switched here.
  CM_flowmode = CM_settings.XONXOFF == 0 ? CM_FLOWRTSCTS : CM_FLOWXONXOFF;
  CM_devpurge(ctx);
  return 0;
}

ULERROR SVP_devswitch(HULINFO ctx, SHORT selector) {
  UL_errdebugint(ctx, "speaker = ", selector);
  char line[20];
  ULERROR rc = 0;
  // Answering lets the line timer run again, and selectors 1 and 3 hold it off. The remaining
  // selectors leave VP_disable as it was.
  if (selector == 0) {
    VP_timer.VP_disable = 0;
    const char* speaker = OM_global.CALLSCREENING ? "ATL2M2" : "ATL0M0";
    rc = CM_sendcommand(ctx, speaker);
    if (!rc) UL_errdebugstring(ctx, "after ", speaker);
    std::snprintf(line, sizeof line, "ATA");
  } else if (selector == 1 || selector == 3) {
    VP_timer.VP_disable = 1;
    std::snprintf(line, sizeof line, "AT#VH=2");
  } else if (selector == 5) {
    // If the hang-up fails, the loop below is skipped, so AT#VH=0 is not sent and the hang-up's
    // error is returned.
    rc = CM_hangup(ctx);
    std::snprintf(line, sizeof line, "AT#VH=0");
  } else {
    std::snprintf(line, sizeof line, "AT#VH=%d", selector);
  }
  static const CMREPLY replies[2] = {"OK\r\n", "VCON"};
  SHORT index = CM_NOREPLY;
  // The command is sent at most twice, waiting 3 s and then 5 s. A second try happens when the
  // first wait ends without error and without a reply; OK or VCON ends the loop.
  for (int attempt = 0; !rc && attempt < 2 && index == CM_NOREPLY; ++attempt) {
    rc = CM_sendcommand(ctx, line);
    if (!rc) {
      UL_errdebugstring(ctx, "sent ", line);
      rc = CM_waitforreply(ctx, replies, 2, attempt == 0 ? 3 : 5, &index);
    }
  }
  if (!rc && index == CM_NOREPLY) rc = SVPERR_SWITCH;
  if (rc) {
    UL_errmsg(ctx, "VP_devswitch", rc);
    CM_dumpbuffer(ctx);
    return rc;
  }
  CM_devpurge(ctx);
  pause(ctx);
  return 0;
}

ULERROR SVP_devenablecallerid(HULINFO ctx, SHORT value) {
  // Any failure, whatever its cause, is reported as VPERR_CALLERID.
  return vp::command(ctx, "AT#CC%d", value) ? VPERR_CALLERID : 0;
}

ULERROR SVP_devenabledring(HULINFO ctx, SHORT value) { return SVP_setdring(ctx, value, 1); }

// With switchmode set, the command is wrapped in AT#VS1 and AT#VS0, for callers outside voice
// mode. Pass 0 when voice mode is already on and must stay on, as SVP_devresetvoice does through
// features.
ULERROR SVP_setdring(HULINFO ctx, SHORT value, SHORT switchmode) {
  if (switchmode) {
    ULERROR rc = CM_sendcommandok(ctx, "AT#VS1");
    if (rc) return rc;
    pause(ctx);
  }
  // The second number follows from the first: value 1 sends "AT#VDR=1,2" and value 0 sends
  // "AT#VDR=0,0".
  if (vp::command(ctx, "AT#VDR=%d,%d", value, value ? 2 : 0)) return VPERR_DRING;
  if (switchmode) {
    ULERROR rc = CM_sendcommandok(ctx, "AT#VS0");
    if (rc) return rc;
    pause(ctx);
  }
  return 0;
}
