// The Zyxel family's start-up and mode switching (the modem check at the
// voice port speed, idle voice mode: class 8, compression, silence
// detection, S40, the line released), the line switch, the line features
// (beep, pick-up check, durations, formats) and the telephone operations.
// The line timer is a row of vp_timer.cpp.
#include "vpzyxel.h"
#include "vpcirrus.h"
#include "vpinternal.h"

#include "cmmodem.h"

#include <cstdio>

namespace {

bool model52() { return OM_global.VENDOR == VPMODEL_ZYXEL52; }

ULERROR voice_port(HULINFO ctx) { return vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE); }

ULERROR ok_command(HULINFO ctx, const char* command) {
  ULERROR rc = CM_sendcommandok(ctx, command);
  if (!rc) UL_errdebugstring(ctx, "after ", command);
  return rc;
}

// A reply that never comes is no error here: the result stays 0 and found is false, so a caller
// has to test both before it goes on.
ULERROR zvp_core_expect(HULINFO ctx, const char* reply, SHORT seconds, bool* found) {
  SHORT f = 0;
  ULERROR rc = CM_match(ctx, reply, seconds, &f);
  *found = f != 0;
  return rc;
}

// S40 from what is on: caller ID 4, distinctive ring 120, both 124.
ULERROR write_s40(HULINFO ctx, bool callerid, bool dring) {
  // Both features share this one register, so writing 4 for caller ID alone would switch
  // distinctive ring off. That is why each caller passes the other feature's current setting along
  // with its own.
  const int value = callerid && dring ? 124 : callerid ? 4 : dring ? 120 : 0;
  return vp::command(ctx, "ATS40=%d", value);
}

}  // namespace

// Up to four probes with ATV1, and silence alone leads to the next; any other error returns at
// once. Probe 0 sets the port, probe 1 keeps it and sends the bytes that end an open voice stream,
// probe 2 does both, probe 3 sets the port again. The full modem set-up runs only after an answer.
ULERROR ZVP_devhardwarereset(HULINFO ctx) {
  bool answered = false;
  for (int probe = 0; probe < 4 && !answered; ++probe) {
    if (probe != 1) {
      ULERROR rc = voice_port(ctx);
      if (rc) return rc;
    }
    if (probe == 1 || probe == 2) {
      // DLE ETX ends a voice stream the modem may still be taking as data. The length is given
      // because the leading zero byte would end a C string at once.
      CM_sendbytes(ctx, "\x00\x10\x03", 3);
      ULERROR rc = CM_sleep(ctx, 100);
      if (rc) return rc;
    }
    const ULERROR rc = CM_sendlongcommand(ctx, "ATV1", 2);
    if (rc && rc != CMERR_NORESPONSE) return rc;
    answered = rc == 0;
  }
  return answered ? CM_initmodem(ctx) : CMERR_NORESPONSE;
}

ULERROR ZVP_devinitvoice(HULINFO ctx) {
  ZVP_devinitdata(ctx);
  ULERROR rc = CM_initmodem(ctx);
  if (!rc) rc = ZVP_devresetvoice(ctx);
  if (!rc) rc = CM_devpurge(ctx);
  if (rc) return rc;
  // Digit count and read position go back to zero together, after the purge, so that keys from
  // before the start are not taken for new input.
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  return 0;
}

// Each step runs only while the result is still 0, but the hourglass and the mouse capture are
// undone on every path. For this reason nothing in the body returns early.
ULERROR ZVP_devresetvoice(HULINFO ctx) {
  DWORD window = 0;
  UL_gethandle(ctx, &window, 101);
  if (window) SetCapture(static_cast<HWND>(window));
  UL_showhourglass(ctx, -1);
  ULERROR rc = voice_port(ctx);
  if (!rc) {
    // The error is set first so that the loop is entered and silence keeps it. Seven unanswered
    // ATH0 end with VPERR_RESETMODEM, while any other error leaves the loop with its own code.
    rc = VPERR_RESETMODEM;
    for (int attempt = 0; attempt < 7 && rc; ++attempt) {
      const ULERROR r = CM_sendlongcommand(ctx, "ATH0", 2);
      rc = r == CMERR_NORESPONSE ? VPERR_RESETMODEM : r;
      if (r && r != CMERR_NORESPONSE) break;
    }
  }
  if (!rc) rc = CM_initmodem(ctx);
  if (!rc) rc = CM_setclass(ctx);
  if (!rc) rc = ok_command(ctx, "AT+FCLASS=8");
  if (!rc) rc = vp::command(ctx, "AT+VSM=%d", OM_global.BITSPERSAMPLE);
  if (!rc) rc = ok_command(ctx, "AT+VSD=16,70");
  // With both features on, each of these two calls writes 124, so their order does not matter.
  // With neither on, S40 is not written here.
  if (!rc && OM_global.CALLERIDENABLE) rc = ZVP_devenablecallerid(ctx, 1);
  if (!rc && OM_global.DRINGENABLE) rc = ZVP_devenabledring(ctx, 1);
  // Position 5 hangs up and releases the line, and it also clears VP_disable, so the idle state is
  // reached with the line timer enabled.
  if (!rc) rc = ZVP_devswitch(ctx, 5);
  if (!rc) rc = CM_devpurge(ctx);
  UL_showhourglass(ctx, 1);
  if (window) ReleaseCapture();
  return vp::traced(ctx, rc, "VP_resetvoice", "after VP_resetvoice");
}

ULERROR ZVP_devresetvoiceafterfail(HULINFO ctx) {
  // Model 52 is put into class 8 before the line command, as in ZVP_devswitch and
  // ZVP_devtelhangup.
  if (model52()) {
    ULERROR rc = ok_command(ctx, "AT+FCLASS=8");
    if (rc) return rc;
  }
  // The results of these two are dropped on purpose: the modem may be in an unknown state, and the
  // full reset below decides the outcome.
  ok_command(ctx, "AT+VLS=0");
  ok_command(ctx, "AT&F");
  return VP_devresetvoice(ctx);
}

// A shorter way back to voice mode than ZVP_devresetvoice: no hang-up, no S40 and no line release.
// AT&F restores the modem's stored defaults, so class, compression and silence detection have to
// be sent again after it.
ULERROR ZVP_devstartagain(HULINFO ctx) {
  const DWORD start = GetTickCount();
  ok_command(ctx, "AT&F");
  ULERROR rc = CM_initmodem(ctx);
  if (!rc) rc = CM_setclass(ctx);
  if (!rc) rc = ok_command(ctx, "AT+FCLASS=8");
  if (!rc) rc = vp::command(ctx, "AT+VSM=%d", OM_global.BITSPERSAMPLE);
  if (!rc) rc = ok_command(ctx, "AT+VSD=15,50");
  if (rc) {
    UL_errmsg(ctx, "VP_devstartagain", rc);
    return rc;
  }
  // Ticks are milliseconds, so 1234 ms are traced as 123. The unsigned subtraction stays right
  // when the tick counter wraps.
  UL_errdebuglong(ctx, "time(1/100 sec)=", static_cast<LONG>((GetTickCount() - start) / 10));
  UL_errdebug(ctx, "after VP_devstartagain");
  return 0;
}

ULERROR ZVP_devsetdatamode(HULINFO ctx) { return ok_command(ctx, "AT+FCLASS=0"); }

ULERROR ZVP_devsetsendfax(HULINFO ctx) {
  // The class command goes out at the speed the port has now; the port moves to the command speed
  // only after OK.
  ULERROR rc = ok_command(ctx, "AT+FCLASS=2");
  return rc ? rc : vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWXONXOFF);
}

ULERROR ZVP_devsetbeforesendfax(HULINFO ctx) { return ZVP_devsetsendfax(ctx); }

ULERROR ZVP_devsetrecvfax(HULINFO ctx) {
  ULERROR rc = ok_command(ctx, "AT+FCLASS=2");
  if (!rc) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWNONE);
  // ATA is sent without waiting for its reply, which is left for the fax reception to read.
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  if (!rc) UL_errdebug(ctx, "after ATA");
  return rc;
}

ULERROR ZVP_devonhook(HULINFO ctx) { return CM_hangup(ctx); }

ULERROR ZVP_setvoiceport(HULINFO ctx) {
  ULERROR rc = CM_devpurge(ctx);
  if (!rc) rc = voice_port(ctx);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR ZVP_devresetfax(HULINFO ctx) {
  UL_errdebug(ctx, "VP_devresetfax called");
  return 0;
}

// Any position but 5 takes the line. On failure the buffer is dumped and the error returned, with
// VP_disable already cleared.
ULERROR ZVP_devswitch(HULINFO ctx, SHORT position) {
  UL_errdebugint(ctx, "speaker = ", position);
  // ZVP_devlocalswitch sets this to 1 while the handset or microphone holds the modem; a line
  // switch ends that hold.
  VP_timer.VP_disable = 0;
  ULERROR rc = 0;
  const bool take = position != 5;
  if (!take) {
    // The call is ended before the line is released, and model 52 then gets class 8 again before
    // it is sent the voice command.
    rc = CM_hangup(ctx);
    if (!rc && model52()) rc = ok_command(ctx, "AT+FCLASS=8");
  }
  const char* command = take ? "AT+VLS=2" : "AT+VLS=0";
  if (!rc) rc = CM_sendcommand(ctx, command);
  bool found = false;
  if (!rc) {
    UL_errdebugstring(ctx, "after ", command);
    rc = zvp_core_expect(ctx, take ? "VCON" : "OK\r\n", 2, &found);
    // NO CARRIER also counts as the line taken, so taking it can wait 2 s for VCON and 5 s more. A
    // release waits 2 s for OK alone.
    if (!rc && !found && take) rc = zvp_core_expect(ctx, "NO CARRIER", 5, &found);
    if (!rc && !found) rc = ZVPERR_SWITCH;
  }
  if (!rc && take && OM_global.CALLSCREENING) rc = ok_command(ctx, "ATL6M2");
  if (!rc) rc = CM_devpurge(ctx);
  if (rc) {
    UL_errmsg(ctx, "ZVP_devswitch", rc);
    CM_dumpbuffer(ctx);
  }
  return rc;
}

ULERROR ZVP_devenabledring(HULINFO ctx, SHORT on) {
  UL_errdebug(ctx, "VP_devenabledring");
  // The argument stands in for this feature's own flag and is not stored in OM_global; the caller
  // keeps the flag in step.
  return write_s40(ctx, OM_global.CALLERIDENABLE != 0, on != 0);
}

ULERROR ZVP_devenablecallerid(HULINFO ctx, SHORT on) {
  UL_errdebug(ctx, "VP_devenablecallerid");
  return write_s40(ctx, on != 0, OM_global.DRINGENABLE != 0);
}

// ---- line features ----------------------------------------------------------

ULERROR ZVP_devbeep(HULINFO ctx) {
  // The tone length has to be set before the tone is sent, and the two models take it through
  // different commands.
  ULERROR rc = ok_command(ctx, model52() ? "AT+VTD=20" : "AT+VBT=20");
  if (!rc) rc = ok_command(ctx, "AT+VTS=#");
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR ZVP_devcheckpickup(HULINFO ctx, SHORT reset, WORD* state) {
  return CVP_pickupscan(ctx, reset, state, '*', 'b', "ZVP_devcheckpickup");
}

ULERROR ZVP_devcheckcallerid(HULINFO, WORD* available) {
  *available = 1;
  return 0;
}

// The Cirrus family's answers serve unchanged: messages are modem voice
// files; the reserved telephone slot.
ULERROR ZVP_devrecordaswave(HULINFO ctx, WORD* yes) { return CVP_devrecordaswave(ctx, yes); }
ULERROR ZVP_devtelreserved(HULINFO ctx) { return CVP_devtelreserved(ctx); }

ULERROR ZVP_devcheckdring(HULINFO, WORD* available) {
  *available = 1;
  return 0;
}

// The playing time by the file's own bits (the header's code): size / (1200
// x bits); BITSPERSAMPLE only when the header names none.
ULERROR ZVP_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {
  static const BYTE kCodes[] = {2, 3, 4, 0};
  DWORD size = 0;
  SHORT bits = 0;
  ULERROR rc = CVP_filebits(ctx, file, kCodes, &size, &bits);
  if (rc) return rc;
  // One bit per sample at 9600 Hz makes 1200 bytes a second. A 2-bit file of 240000 bytes gives
  // 200, then 100 seconds. Fractions are dropped, and a bits value of 0 skips the division.
  LONG s = static_cast<LONG>(size / 1200);
  if (bits > 0) s /= bits;
  *seconds = s;
  UL_errdebuglong(ctx, "duration = ", s);
  return 0;
}

// Code 4 is 4 bits, code 3 3 bits; any other 2 bits (flag 0).
ULERROR ZVP_devgetfileformat(HULINFO, const BYTE* header, WORD* bits, DWORD* rate, WORD* known) {
  // The header must hold at least 11 bytes.
  const BYTE code = header[10];
  *bits = code == 4 || code == 3 ? code : 2;
  *known = code == 4 || code == 3 ? 1 : 0;
  *rate = 9600;
  return 0;
}

// ---- telephone operations ----------------------------------------------------

ULERROR ZVP_devcheckoffhook(HULINFO ctx, WORD* state) {
  *state = 1;
  // Only model 52 is asked; for model 51 the state stays 1, on-hook.
  if (model52()) {
    ULERROR rc = CM_sendcommand(ctx, "AT+VLH?");
    bool found = false;
    if (!rc) {
      UL_errdebugstring(ctx, "after ", "AT+VLH?");
      // A "0" within a second means on-hook. Anything else, silence included, becomes state 2,
      // off-hook, and not an error.
      rc = zvp_core_expect(ctx, "0", 1, &found);
    }
    if (rc) {
      UL_errdebug(ctx, "error in ZVP_devcheckoffhook");
      return rc;
    }
    *state = found ? 1 : 2;
  }
  UL_errdebugstring(ctx, "status=", *state == 1 ? "ON-HOOK" : "OFF-HOOK");
  return 0;
}

ULERROR ZVP_devteloffhook(HULINFO) { return 0; }

ULERROR ZVP_devteldialnumber(HULINFO ctx, const char* number) {
  // The five characters kept back are the four of ATDT or ATDP and the closing semicolon.
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND - 5);
  bool found = false;
  if (!rc && VP_phoneoffhook) {
    // With the phone off hook a voice stream is open, and the modem would take the dial command as
    // voice data. DLE ETX ends the stream, and its OK must arrive first (903 if it does not).
    rc = CM_sendbytes(ctx, "\x10\x03", 2);
    if (!rc) rc = zvp_core_expect(ctx, "OK\r\n", 5, &found);
    if (!rc && !found) rc = 903;
    if (!rc) UL_errdebug(ctx, "after ETX");
  }
  char text[CM_MAXCOMMAND + 2] = {};
  if (!rc) {
    // The semicolon brings the modem back to command mode after dialling, so that it can take the
    // line command below.
    std::snprintf(text, sizeof text, "%s%s;", OM_global.TOUCHTONE ? "ATDT" : "ATDP", number);
    UL_errdebugstring(ctx, "before DIAL = ", text);
    rc = CM_sendcommand(ctx, text);
    if (!rc) rc = zvp_core_expect(ctx, "OK", 5, &found);
    if (!rc && !found) {
      CM_dumpbuffer(ctx);
      rc = VPERR_TELNOREPLY;
    }
  }
  if (!rc) {
    UL_errdebugstring(ctx, "after DIAL = ", text);
    // The models part here: 52 takes the line itself and must report VCON, while 51 releases it
    // with AT+VLS=0.
    if (model52()) {
      rc = CM_sendcommand(ctx, "AT+VLS=2");
      if (!rc) rc = zvp_core_expect(ctx, "VCON", 5, &found);
      if (!rc && !found) {
        CM_dumpbuffer(ctx);
        rc = VPERR_TELNOREPLY;
      }
    } else {
      rc = ok_command(ctx, "AT+VLS=0");
    }
  }
  if (rc) UL_errmsg(ctx, "VP_devteldialnumber", rc);
  return rc;
}

ULERROR ZVP_devteldialdigit(HULINFO ctx, char digit) {
  // Without the phone off hook there is no call to send the digit into, so it is ignored with
  // success.
  if (!VP_phoneoffhook) return 0;
  const char digits[2] = {digit, 0};
  ULERROR rc = VP_checkdialstring(digits, 1);
  if (!rc) rc = ok_command(ctx, model52() ? "AT+VTD=90" : "AT+VBT=9");
  char text[16];
  std::snprintf(text, sizeof text, "AT+VTS=%c;", digit);
  if (!rc) rc = CM_sendcommand(ctx, text);
  bool found = false;
  if (!rc) rc = zvp_core_expect(ctx, "OK\r\n", 3, &found);
  if (!rc && !found) rc = VPERR_TELNOREPLY;
  if (!rc) UL_errdebugstring(ctx, "after DIAL = ", text);
  if (rc) UL_errmsg(ctx, "VP_devdialdigit", rc);
  return rc;
}

ULERROR ZVP_devtelhangup(HULINFO ctx) {
  ULERROR rc = model52() ? ok_command(ctx, "AT+FCLASS=8") : 0;
  if (!rc) rc = ok_command(ctx, "AT+VLS=0");
  if (!rc) rc = CM_devpurge(ctx);
  // The full reset restores compression, silence detection and S40 and ends with the line
  // released.
  return rc ? rc : ZVP_devresetvoice(ctx);
}

ULERROR ZVP_devhookflash(HULINFO ctx) {
  // The exclamation mark is the hook flash, and X3 keeps the modem from waiting for a dial tone.
  // Only the sending is checked here; the modem's reply is not read.
  ULERROR rc = CM_sendcommand(ctx, "ATX3DT!");
  if (rc) UL_errmsg(ctx, "ZVP_devhookflash", rc);
  else UL_errdebugstring(ctx, "after ", "ATX3DT!");
  return rc;
}

ULERROR ZVP_devsetvolume(HULINFO, SHORT, SHORT) { return 0; }
ULERROR ZVP_devmute(HULINFO, SHORT) { return 0; }
ULERROR ZVP_devprivateonoff(HULINFO) { return 0; }
ULERROR ZVP_devspeakerphoneon(HULINFO) { return 0; }

// ---- routines nothing calls ------------------------------------------------

ULERROR ZVP_initvoicemode(HULINFO ctx) {
  // V1 comes first because the later checks look for replies in words. E0 stops the echo and S0=0
  // the automatic answer. The first command without OK ends the start-up.
  for (const char* command : {"ATV1E0S0=0", "ATS39=1", "AT+FCLASS=8"}) {
    if (ULERROR rc = CM_sendcommandok(ctx, command)) {
      CM_dumpbuffer(ctx);
      return rc;
    }
  }
  return 0;
}

ULERROR ZVP_setcompression(HULINFO ctx, SHORT bits, SHORT flow) {
  char command[24];
  std::snprintf(command, sizeof command, "AT+VSM=%d", bits);
  static const CMREPLY kOk[1] = {"OK\r\n"};
  SHORT index = CM_NOREPLY;
  ULERROR rc = CM_sendwaitforreply(ctx, command, kOk, 1, 5, &index);
  // Index 0 is the only entry of the list, OK; the starting value CM_NOREPLY remains when nothing
  // matched.
  if (!rc && index != 0) rc = ZVPERR_NOPBXOK;
  if (!rc) {
    UL_errdebugstring(ctx, "after ", command);
    // The port changes only after OK, so the reply is still read with the old settings.
    rc = vp::port(ctx, VP_devdata.voicespeed, flow);
  }
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR ZVP_setfileformat(HULINFO, SHORT bits, DWORD, BYTE* header, WORD* four) {
  // ZVP_devgetfileformat reads this same byte: code 4 comes back as 4 bits with the known flag 1,
  // code 2 as 2 bits with flag 0.
  header[10] = static_cast<BYTE>(bits == 4 ? 4 : 2);
  *four = bits == 4 ? 1 : 0;
  return 0;
}
