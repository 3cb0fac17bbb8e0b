// The Cirrus family's start-up and mode switching: the modem check at
// 19200 and 57600 bit/s, idle voice mode (voice class, line released,
// model 12's sample rate and compression), the line switch, telephone
// emulation (the line to the speaker and microphone: "AT#VRD", DLE SUB,
// "AT#VPH") with the telephone operations built on it, and the data and fax
// modes of an answered call.
#include "vpcirrus.h"
#include "vpinternal.h"

#include "cmmodem.h"

#include <cstdio>

// Moves a Cirrus modem between idle voice, telephone emulation, and data or fax by AT sequences
// that stop at the first error. Start-up runs from CVP_devinitvoice through CVP_devresetvoice to
// CVP_devsetvoicemode. CVP_emulation is the state the telephone operations share: it is 1 once
// "AT#VPH" has connected, and enter and exit return at once when it already has the value they
// want. Commands need the modem out of that stream, so digit dial, volume and hook flash leave
// emulation, send their command and enter again.
SHORT CVP_emulation = 0;

namespace {

constexpr DWORD kCommandSpeed = 19200;
constexpr DWORD kVoiceSpeed = 57600;

bool model12() { return OM_global.VENDOR == VPMODEL_CIRRUS8K; }

ULERROR command_port(HULINFO ctx) { return vp::port(ctx, kCommandSpeed, CM_FLOWNONE); }

// A reply within seconds after a command or bytes sent: 0, or missing.
ULERROR expect(HULINFO ctx, const char* reply, SHORT seconds, ULERROR missing) {
  SHORT found = 0;
  ULERROR rc = CM_match(ctx, reply, seconds, &found);
  if (rc) return rc;
  return found ? 0 : missing;
}

// Silence is a result here, not an error: CMERR_NORESPONSE gives 0 with *answered false, so the
// caller can try another way to wake the modem. Other errors are passed on. The port is left at
// 19200 in both cases.
ULERROR probe(HULINFO ctx, bool* answered) {
  ULERROR rc = command_port(ctx);
  if (rc) return rc;
  rc = CM_sendlongcommand(ctx, "ATV1", 2);
  *answered = rc == 0;
  return rc == 0 || rc == CMERR_NORESPONSE ? 0 : rc;
}

// The digit dial of the telephone: "ATDT" (tone) or "ATDP".
const char* dial_prefix() { return OM_global.TOUCHTONE ? "ATDT" : "ATDP"; }

}  // namespace

ULERROR CVP_devhardwarereset(HULINFO ctx) {
  bool answered = false;
  ULERROR rc = probe(ctx, &answered);
  if (rc || answered) return rc ? rc : command_port(ctx);
  UL_errdebug(ctx, "Failed at 19200, send ETX at 57K");
  // A modem still in a voice stream listens at the voice speed, so the first ETX goes out at
  // 57600; the probe that follows brings the port back to 19200.
  if ((rc = vp::port(ctx, kVoiceSpeed, CM_flowmode)) != 0) return rc;
  if ((rc = vp::send_wake(ctx, true)) != 0) return rc;
  CM_sleep(ctx, 100);
  if ((rc = probe(ctx, &answered)) != 0 || answered) return rc ? rc : command_port(ctx);
  UL_errdebug(ctx, "Failed at 19200, send ETX");
  // The second ETX goes out at 19200, the speed the last probe left on the port.
  if ((rc = vp::send_wake(ctx, true)) != 0) return rc;
  CM_sleep(ctx, 100);
  if ((rc = probe(ctx, &answered)) != 0) return rc;
  return answered ? command_port(ctx) : CMERR_NORESPONSE;
}

ULERROR CVP_devinitvoice(HULINFO ctx) {
  CVP_devinitdata(ctx);
  ULERROR rc = CM_initmodem(ctx);
  if (!rc) rc = CM_devpurge(ctx);
  if (rc) return rc;
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  return CVP_devresetvoice(ctx);
}

ULERROR CVP_devresetvoice(HULINFO ctx) {
  ULERROR rc = CMERR_NORESPONSE;
  for (int attempt = 0; attempt < 7; ++attempt) {
    rc = CM_sendlongcommand(ctx, "ATH0", 2);
    if (rc == 0) break;
    if ((rc = CM_devdropdtr(ctx)) != 0) break;
    CM_sleep(ctx, 500);
    // The DTR drop has just set rc to 0; without this error a seventh refusal would end the loop
    // looking like success.
    rc = VPERR_RESETMODEM;
  }
  if (!rc) rc = CVP_devsetvoicemode(ctx);
  return vp::traced(ctx, rc, "VP_resetvoice", "VP_resetvoice");
}

ULERROR CVP_devresetvoiceafterfail(HULINFO ctx) {
  ULERROR rc = CVP_devresetvoice(ctx);
  if (rc) UL_errmsg(ctx, "VP_resetvoiceafterfail", rc);
  return rc;
}

ULERROR CVP_devsetvoicemode(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VCL=1");
  // Selector 5 hangs up and then sends "AT#VLN=0", so idle voice mode starts with the line
  // released.
  if (!rc) rc = CVP_devswitch(ctx, 5);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VIP=0");
  if (!rc && model12()) rc = vp::command(ctx, "AT#VSR=%lu", static_cast<unsigned long>(VP_devdata.samplerate));
  // Here the compression depends on the default bits, whatever the model; CVP_setvoiceformat sends
  // it for model 12 whatever the bits.
  if (!rc && VP_devdata.defbits == 4) rc = CM_sendcommandok(ctx, "AT#VSM=AD4");
  return rc;
}

namespace {

// The line switch of the line and of local voice: `local` is the local
// form (selector 0 always the line, its own error and trace name).
ULERROR line_switch(HULINFO ctx, SHORT selector, bool local) {
  UL_errdebugint(ctx, "speaker = ", selector);
  // Cleared before the selector is looked at, so that leaving the handset brings the timer back;
  // only selectors 1 and 3 set it again.
  VP_timer.VP_disable = 0;
  int value = selector;
  ULERROR rc = 0;
  switch (selector) {
    // Selector 0 sends "AT#VLN=17" with call screening on and "AT#VLN=1" without it; the local
    // form sends 1 in both cases.
    case 0: value = !local && OM_global.CALLSCREENING ? 17 : 1; break;
    case 1:
    case 3:
      value = 2;
      VP_timer.VP_disable = 1;  // the handset has the line: the timer stays away
      break;
    case 5:
      value = 0;
      rc = CM_hangup(ctx);
      break;
    // Other selectors go to the modem unchanged: 2 sends "AT#VLN=2".
    default: break;
  }
  char text[24];
  std::snprintf(text, sizeof text, "AT#VLN=%d", value);
  if (!rc) rc = CM_sendcommand(ctx, text);
  if (!rc) {
    UL_errdebugstring(ctx, "done ", text);
    SHORT found = 0;
    // A missing OK leaves rc at 0 and found at 0, so it needs its own test to become the switch
    // error.
    rc = CM_match(ctx, "OK\r\n", 5, &found);
    if (!rc && !found) {
      if (local) UL_errdebugstring(ctx, "cant get ", "OK");
      rc = local ? CVPERR_LOCAL : CVPERR_SWITCH;
    }
  }
  if (!rc) {
    UL_errdebugstring(ctx, "done ", text);
    rc = CM_devpurge(ctx);
  }
  if (rc) {
    UL_errmsg(ctx, local ? "LV_devswitch" : "CVP_devswitch", rc);
    CM_dumpbuffer(ctx);
  }
  return rc;
}

}  // namespace

ULERROR CVP_devswitch(HULINFO ctx, SHORT selector) { return line_switch(ctx, selector, false); }
ULERROR CVP_devlocalswitch(HULINFO ctx, SHORT selector) { return line_switch(ctx, selector, true); }
ULERROR CVP_devlocalswitchhandset(HULINFO ctx) { return line_switch(ctx, 1, true); }

ULERROR CVP_setvoiceformat(HULINFO ctx) {
  if (!model12()) return 0;
  ULERROR rc = vp::command(ctx, "AT#VSR=%lu", static_cast<unsigned long>(VP_devdata.samplerate));
  return rc ? rc : CM_sendcommandok(ctx, "AT#VSM=AD4");
}

// The flag is set only after the last CONNECT, so a failure at any step leaves it 0 and the next
// call runs the whole sequence again.
ULERROR CVP_deventeremulation(HULINFO ctx, SHORT speaker) {
  if (CVP_emulation) return 0;
  UL_errdebug(ctx, "enter emulation");
  ULERROR rc = CM_sendcommandok(ctx, speaker ? "AT#VLN=49" : "AT#VLN=1");
  if (!rc) rc = CM_sendcommand(ctx, "AT#VRD");
  if (!rc) rc = expect(ctx, "CONNECT\r\n", 5, CVPERR_EMUNOREAD);
  if (rc) return rc;
  UL_errdebugstring(ctx, "done ", "AT#VRD");
  if ((rc = CM_sendbytes(ctx, "\x10\x1A", 2)) != 0) return rc;
  CM_sleep(ctx, 100);
  if ((rc = CM_sendcommand(ctx, "AT#VPH")) != 0) return rc;
  if ((rc = expect(ctx, "CONNECT\r\n", 5, CVPERR_EMUNOPHONE)) != 0) return rc;
  UL_errdebugstring(ctx, "done ", "AT#VPH");
  CVP_emulation = 1;
  return 0;
}

// Ends the stream with DLE ETX. Without an OK the flag stays 1, so a later call tries again
// instead of taking the modem to be in command mode.
ULERROR CVP_devexitemulation(HULINFO ctx) {
  if (!CVP_emulation) return 0;
  UL_errdebug(ctx, "exit emulation");
  ULERROR rc = CM_sendbytes(ctx, "\x10\x03", 2);
  if (!rc) rc = expect(ctx, "OK\r\n", 5, CVPERR_EMUNOEXIT);
  if (rc) {
    UL_errmsg(ctx, "CVP_devexitemulation", rc);
    return rc;
  }
  CM_sleep(ctx, 100);
  CVP_emulation = 0;
  return 0;
}

ULERROR CVP_devstartagain(HULINFO ctx) {
  ULERROR rc = CM_hangup(ctx);
  if (!rc) rc = CM_initmodem(ctx);
  return rc ? rc : CVP_devsetvoicemode(ctx);
}

ULERROR CVP_devsetdatamode(HULINFO ctx) {
  ULERROR rc = vp::port(ctx, kCommandSpeed, CM_flowmode);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VCL=0");
  return rc ? rc : CM_sendcommandok(ctx, "AT+FCLASS=0");
}

namespace {

ULERROR fax_class1(HULINFO ctx, const char* trace) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VCL=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=1");
  // The port changes only after the last OK has been read at the old settings.
  if (!rc) rc = command_port(ctx);
  if (!rc) UL_errdebuglong(ctx, trace, static_cast<LONG>(kCommandSpeed));
  return rc;
}

// Does not wait for an answer to "ATA": 0 means only that it was sent, and the reply is left for
// the caller to read.
ULERROR answer_fax(HULINFO ctx, const char* trace) {
  ULERROR rc = fax_class1(ctx, trace);
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  if (!rc) UL_errdebug(ctx, "ATA");
  return rc;
}

}  // namespace

ULERROR CVP_devsetsendfax(HULINFO ctx) {
  ULERROR rc = CVP_devexitemulation(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VLN=1");
  return rc ? rc : fax_class1(ctx, "devsetsendfax rate = ");
}

ULERROR CVP_devsetbeforesendfax(HULINFO ctx) {
  UL_errdebug(ctx, "VP_devsetbeforesendfax");
  ULERROR rc = CM_sendcommandok(ctx, "AT#VCL=0");
  return rc ? rc : CM_sendcommandok(ctx, "AT+FCLASS=1");
}

ULERROR CVP_devsetrecvfax(HULINFO ctx) {
  ULERROR rc = CVP_devexitemulation(ctx);
  return rc ? rc : answer_fax(ctx, "devsetrecvfax rate = ");
}

// Unlike CVP_devsetrecvfax this does not leave emulation, so the modem must already be taking
// commands.
ULERROR CVP_devsetfaxmode(HULINFO ctx) { return answer_fax(ctx, "devsetfaxmode rate = "); }

ULERROR CVP_devsetrecvdatafax(HULINFO, WORD* kind) {
  *kind = 0;
  return 0;
}

ULERROR CVP_devonhook(HULINFO ctx) { return CM_hangup(ctx); }

ULERROR CVP_devresetfax(HULINFO ctx) {
  UL_errdebug(ctx, "VP_devresetfax called");
  return 0;
}

// ---- telephone emulation ------------------------------------------------

ULERROR CVP_devteloffhook(HULINFO ctx) { return CVP_deventeremulation(ctx, 1); }

ULERROR CVP_devteldialnumber(HULINFO ctx, const char* number) {
  // The 5 characters kept back are the four of "ATDT" or "ATDP" and the closing ";".
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND - 5);
  if (!rc && VP_phoneoffhook) {
    rc = CM_sendbytes(ctx, "\x10\x03", 2);
    if (!rc) rc = expect(ctx, "OK\r\n", 5, CVPERR_EMUNOEXIT);
    if (!rc) {
      UL_errdebug(ctx, "done ETX");
      // the modem left emulation with the end of the stream
      CVP_emulation = 0;
    }
  }
  char text[CM_MAXCOMMAND + 2] = {};
  if (!rc) {
    // The ";" returns the modem to command mode after dialling, which gives the OK awaited below
    // and lets "AT#VPH" follow.
    std::snprintf(text, sizeof text, "%s%s;", dial_prefix(), number);
    UL_errdebugstring(ctx, "before DIAL = ", text);
    rc = CM_sendcommand(ctx, text);
  }
  if (!rc) {
    rc = expect(ctx, "OK\r\n", 30, VPERR_TELNOREPLY);
    if (rc == VPERR_TELNOREPLY) CM_dumpbuffer(ctx);
  }
  if (!rc) {
    UL_errdebugstring(ctx, "DIAL = ", text);
    if (VP_phoneoffhook) {
      // Only the last step of entering emulation is repeated; the flag stays 0 if it fails.
      rc = CM_sendcommand(ctx, "AT#VPH");
      if (!rc) rc = expect(ctx, "CONNECT\r\n", 5, CVPERR_EMUNOPHONE);
      if (!rc) {
        UL_errdebugstring(ctx, "done ", "AT#VPH");
        CVP_emulation = 1;
      }
    }
  }
  if (rc) UL_errmsg(ctx, "VP_devteldialnumber", rc);
  return rc;
}

ULERROR CVP_devteldialdigit(HULINFO ctx, char digit) {
  if (!VP_phoneoffhook) return 0;
  const char digits[2] = {digit, 0};
  ULERROR rc = VP_checkdialstring(digits, 1);
  if (!rc) rc = CVP_devexitemulation(ctx);
  if (!rc) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%c;", dial_prefix(), digit);
    rc = CM_sendcommand(ctx, text);
  }
  if (!rc) rc = expect(ctx, "OK\r\n", 3, VPERR_TELNOREPLY);
  // The exit above cleared the flag, so this runs the full sequence, from the line switch on.
  if (!rc) rc = CVP_deventeremulation(ctx, 1);
  if (rc) UL_errmsg(ctx, "VP_devdialdigit", rc);
  return rc;
}

ULERROR CVP_devtelhangup(HULINFO ctx) {
  ULERROR rc = CVP_devexitemulation(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VLN=0");
  return rc ? rc : CM_devpurge(ctx);
}

ULERROR CVP_devsetvolume(HULINFO ctx, SHORT level, SHORT which) {
  if (!VP_phoneoffhook) return 0;
  ULERROR rc = CVP_devexitemulation(ctx);
  // Integer division maps the level to steps from 121: 0 gives 121, 55 gives 126 and 100 gives
  // 131.
  if (!rc) rc = vp::command(ctx, which ? "AT#VRL=%d" : "AT#VPL=%d", level * 10 / 100 + 121);
  return rc ? rc : CVP_deventeremulation(ctx, 1);
}

// Muting is leaving emulation, and unmuting is entering it again.
ULERROR CVP_devmute(HULINFO ctx, SHORT mute) {
  if (!VP_phoneoffhook) return 0;
  UL_errdebugint(ctx, "CVP_devmute", mute);
  return mute ? CVP_devexitemulation(ctx) : CVP_deventeremulation(ctx, 1);
}

ULERROR CVP_devhookflash(HULINFO ctx) {
  UL_errdebug(ctx, "CVP_devhookflash");
  if (!VP_phoneoffhook) return 0;
  ULERROR rc = CVP_devexitemulation(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VLN=0");
  if (rc) return rc;
  // The flash: the line is held off hook for just over half a second.
  const DWORD start = GetTickCount();
  // Sleeps for what remains and checks again, in case Sleep returns early: after 200 ms it asks
  // for 301 more. The unsigned difference stays right when the tick count wraps.
  for (DWORD spent = 0; (spent = GetTickCount() - start) <= 500;) Sleep(501 - spent);
  // The hook state is read again after the wait, so a phone hung up meanwhile is not put back into
  // emulation.
  return VP_phoneoffhook ? CVP_deventeremulation(ctx, 1) : 0;
}

ULERROR CVP_devcheckoffhook(HULINFO, WORD* state) {
  *state = 0;
  return 0;
}

ULERROR CVP_devtelreserved(HULINFO) { return 0; }
