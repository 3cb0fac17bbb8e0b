// The IS-101 families 7 (AVP_), 10 (XP_) and 11 (XA_): the hardware reset
// and the fixed set-up commands, the voice-file header's bits, the modes the
// modem is switched between (voice, fax, data, adaptive answer, on hook),
// the line operations that stream no audio (beep, line switch, pickup scan,
// durations, caller ID and distinctive ring) and the telephone operations.
#include "vpis101.h"
#include "ormmsg.h"
#include "vpdle.h"
#include "vpis101fam.h"
#include "vpinternal.h"
#include "vpvoice.h"

#include "cmmodem.h"
#include "ul_wave.h"
#include "vpvoicefile.h"

#include <cstdio>
#include <cstring>

// Runs the IS-101 modems through shared static steps, each taking one of these three rows so that
// family number, prefix and the flo and wavefiles flags decide where the families part. A macro
// near the end stamps out the public entries per family and binds each to its row; what differs
// more is written out below it. Steps are chained on the error code: the first nonzero one skips
// the rest and is returned. Most mode changes end in switch_line, which records the selected line
// in VP_devdata.localdevice, and the telephone steps share VP_phoneoffhook, which must be set
// before digits, flash or mute do anything.
const VPIS101 VP_is101family7 = {7, "AVP", "AT+VSM=131,8000", false, false};
const VPIS101 VP_is101family10 = {10, "XP", "AT+VSM=128,8000", true, true};
const VPIS101 VP_is101family11 = {11, "XA", "AT+VSM=129,11025", true, true};

namespace {

// "AT+FCLASS=0" after a refused enable step is tried this often.
constexpr int kClassZeroTries = 5;
// Adaptive answer: the modem named neither a fax nor a data caller in time.
constexpr ULERROR kNoVerdict = 900;

void trace_name(HULINFO ctx, F f, const char* op) {
  char text[48];
  std::snprintf(text, sizeof text, "%s_%s", f.prefix, op);
  UL_errdebug(ctx, text);
}

// Hands the code back unchanged and dumps the buffer only on failure, so it can wrap the last step
// of a routine without hiding its result.
ULERROR fail_dump(HULINFO ctx, ULERROR rc) {
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

// ---- modem start -----------------------------------------------------------

ULERROR hardware_reset(HULINFO ctx, F f) {
  // Families 10 and 11 load their device data here, before the reset, and the result is dropped.
  // Family 7 loads its own in is101core_init_voice, where a failure stops the start.
  if (f.family == 10) XP_devinitdata(ctx);
  if (f.family == 11) XA_devinitdata(ctx);
  return vp::hardware_reset(ctx, 38400);
}

// Any flow mode other than XON/XOFF gets "AT+FLO=2", no flow control included.
ULERROR set_flo(HULINFO ctx) { return CM_sendcommandok(ctx, CM_flowmode == CM_FLOWXONXOFF ? "AT+FLO=1" : "AT+FLO=2"); }

// Only selector 8 is accepted. Any other value is logged and refused before the port is touched.
// After the speed change the line gets 400 ms to settle, a wait that is skipped when the port
// could not be set.
ULERROR is101core_set_bps_rate(HULINFO ctx, SHORT selector) {
  if (selector != 8) {
    UL_errdebugint(ctx, "setbpsrate out of range =", selector);
    return VPERR_DIALSTRING;
  }
  ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_flowmode);
  if (!rc) rc = UL_delay(ctx, 400);
  return fail_dump(ctx, rc);
}

// Goes to a fixed 19200, not to VP_devdata.cmdspeed as command_speed does. The purge comes first
// so that bytes received at the old speed are not read after the change.
ULERROR reset_bps_rate(HULINFO ctx) {
  ULERROR rc = CM_devpurge(ctx);
  if (!rc) rc = vp::port(ctx, 19200, CM_flowmode);
  return fail_dump(ctx, rc);
}

// Header byte 10 holds the bits per sample. Code 2 counts as not known because set_file_format
// writes 2 for every width it has no code for: 12 bits are stored as 2 and come back as 2 with
// known 0. The byte is read as signed, so 0x80 and above turn negative and fall to the default of
// 8 bits. The rate never comes from the header.
ULERROR get_file_format(F f, const BYTE* header, WORD* bits, DWORD* rate, WORD* known) {
  const signed char code = static_cast<signed char>(header[10]);
  *known = 1;
  switch (code) {
    case 2: *bits = 2; *known = 0; break;
    case 3: case 4: case 8: case 16: *bits = static_cast<WORD>(code); break;
    default: *bits = 8; *known = 0; break;
  }
  *rate = f.family == 7 ? 8000 : VP_devdata.samplerate;
  return 0;
}

// The counterpart of get_file_format. An unsupported width is not an error: the header still gets
// a value, and only known tells the caller.
ULERROR set_file_format(SHORT bits, BYTE* header, WORD* known) {
  *known = 1;
  if (bits == 3 || bits == 4 || bits == 8 || bits == 16) {
    header[10] = static_cast<BYTE>(bits);
  } else {
    header[10] = 2;
    *known = 0;
  }
  return 0;
}

ULERROR set_vsm(HULINFO ctx, F f) { return CM_sendcommandok(ctx, f.vsm); }

ULERROR class_digit(HULINFO ctx) { return vp::command(ctx, "AT+FCLASS=%d", CM_session.CM_class); }

// ---- mode switching --------------------------------------------------------

ULERROR switch_line(HULINFO ctx, F f, SHORT device);

// A negative level leaves the modem's own setting alone. Level 1 sends 127 and level 3 sends 129;
// any other level, 0 and 2 included, sends the middle value 128.
ULERROR silence_step(HULINFO ctx) {
  const SHORT level = VP_voiceparm.SILENCELEVEL;
  if (level < 0) return 0;
  return CM_sendcommandok(ctx, level == 1 ? "AT+VSD=127,50" : level == 3 ? "AT+VSD=129,50" : "AT+VSD=128,50");
}

// The modem is hung up and initialised before voice class is chosen, as the voice commands that
// follow belong to class 8. The touch-tone count and position are cleared even when an earlier
// step failed, so no old digits survive. The closing switch_line with 5 hangs up and leaves
// families 7 and 10 in class 0, family 11 in class 8.
ULERROR is101core_init_voice(HULINFO ctx, F f) {
  ULERROR rc = f.family == 7 ? AVP_devinitdata(ctx) : 0;
  if (!rc) rc = CM_devpurge(ctx);
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  if (!rc) rc = CM_hangup(ctx);
  if (!rc) rc = CM_initmodem(ctx);
  if (!rc) rc = CM_setclass(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc && f.flo) rc = set_flo(ctx);
  if (!rc) rc = set_vsm(ctx, f);
  if (!rc && f.family == 7) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = silence_step(ctx);
  if (!rc) rc = switch_line(ctx, f, 5);
  return vp::traced(ctx, rc, "VP_devinitvoice", "after VP_initvoice");
}

// The short way back to voice: unlike is101core_init_voice it neither initialises the modem nor
// sends the silence level, and the hang-up comes only with switch_line at the end.
ULERROR is101core_reset_voice(HULINFO ctx, F f) {
  ULERROR rc = CM_devpurge(ctx);
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = set_vsm(ctx, f);
  if (!rc && f.flo) rc = set_flo(ctx);
  if (!rc) rc = switch_line(ctx, f, 5);
  if (rc) UL_errmsg(ctx, "VP_resetvoice", rc);
  return rc;
}

// Distinctive ring and caller ID are turned on again after the modem has been initialised, and
// only when the settings ask for them. Their enable steps finish in class 0, which does no harm
// here because switch_line selects class 8 again itself.
ULERROR is101core_start_again(HULINFO ctx, F f) {
  ULERROR rc = CM_hangup(ctx);
  if (!rc) rc = CM_initmodem(ctx);
  // Family 7 names the flow command it would set and leaves the modem's own.
  if (!rc && f.family == 7) UL_errdebug(ctx, CM_flowmode == CM_FLOWRTSCTS ? "after AT&K3" : "after AT&K4");
  if (!rc) rc = CM_setclass(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc && f.flo) rc = set_flo(ctx);
  if (!rc) rc = set_vsm(ctx, f);
  if (!rc && (OM_global.DRING1 || OM_global.DRING2 || OM_global.DRING3)) rc = VP_devenabledring(ctx, 1);
  if (!rc && OM_global.CALLERIDENABLE > 0) rc = VP_devenablecallerid(ctx, 1);
  if (!rc) rc = switch_line(ctx, f, 5);
  return rc;
}

// Tries "ATH0" up to seven times. A modem still streaming voice may take the command as audio, so
// after each refusal the DLE pairs are sent to break the stream before the next try. Once it
// answers, everything is set up anew by is101core_start_again. A user abort ends the loop at once
// and is returned without a restart; seven refusals give VPERR_RESETMODEM.
ULERROR reset_after_fail(HULINFO ctx, F f) {
  UL_errdebug(ctx, f.family == 7 ? "VP_devresetvoiceafterfail" : "VP_devresetvoiceafterfail->");
  // Six single bytes with no terminating zero, so they must be sent by sizeof and never as a
  // string.
  static const char abort[6] = {DLE, 0x18, DLE, 0x03, DLE, '!'};
  bool down = false;
  ULERROR rc = 0;
  for (int i = 0; i < 7 && !down; ++i) {
    rc = CM_sendlongcommand(ctx, "ATH0", 2);
    if (rc == 0) down = true;
    else if (rc == ULERR_USERABORT) break;
    else CM_sendbytes(ctx, abort, sizeof abort);
  }
  rc = rc == ULERR_USERABORT ? rc : down ? is101core_start_again(ctx, f) : VPERR_RESETMODEM;
  if (rc) UL_errmsg(ctx, "VP_resetvoiceafterfail", rc);
  return rc;
}

ULERROR is101core_set_recv_fax(HULINFO ctx) {
  ULERROR rc = class_digit(ctx);
  if (!rc) rc = vp::answer(ctx, "after ATA");
  return rc;
}

// Fax sending runs at command speed with flow control off, unlike the voice modes, which use
// CM_flowmode.
ULERROR is101core_set_send_fax(HULINFO ctx) {
  ULERROR rc = class_digit(ctx);
  if (!rc) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWNONE);
  return rc;
}

// The line is released with "AT+VLS=0" while the modem is still in class 8, since line selection
// is a voice command. Only then does it move to the fax class and get its fax set-up.
ULERROR is101core_set_before_send_fax(HULINFO ctx) {
  UL_errdebug(ctx, "VP_devsetbeforesendfax");
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VLS=0");
  if (!rc) rc = class_digit(ctx);
  if (!rc) rc = CM_setclass(ctx);
  if (!rc) rc = CM_setup(ctx, 0);
  if (!rc) UL_errdebug(ctx, "VP_devsetbeforesendfax exit");
  return rc;
}

// The modem tells a fax machine (kind 0) from a data modem (1) by itself.
ULERROR is101core_set_recv_datafax(HULINFO ctx, WORD* kind) {
  // Adaptive answer has its own command in fax class 1 and in the other classes, and it must be on
  // before the call is answered.
  ULERROR rc = CM_sendcommandok(ctx, CM_session.CM_class == 1 ? "AT+FAE=1" : "AT+FAA=1");
  if (!rc) rc = class_digit(ctx);
  if (!rc) rc = vp::answer(ctx, "after ATA");
  if (rc) return rc;
  static const CMREPLY set[2] = {"FAX\r\n", "DATA\r\n"};
  SHORT index = CM_NOREPLY;
  rc = CM_waitforreply(ctx, set, 2, 30, &index);
  if (rc) return rc;
  UL_errdebugint(ctx, "recv voice/fax = ", index);
  if (OM_global.DEBUG) CM_dumpbuffer(ctx);
  // The wait returns 0 even when neither word arrived within its limit, so the index has to be
  // tested as well. On this and every earlier error *kind is left unwritten.
  if (index == CM_NOREPLY) return kNoVerdict;
  *kind = index == 0 ? 0 : 1;
  return 0;
}

// The hang-up result is dropped so that class 0 is requested in any case; the caller learns only
// whether that last command was taken.
ULERROR on_hook(HULINFO ctx, F f) {
  trace_name(ctx, f, "devonhook");
  CM_hangup(ctx);
  return CM_sendcommandok(ctx, "AT+FCLASS=0");
}

// ---- line operations -------------------------------------------------------

ULERROR beep(HULINFO ctx) { return fail_dump(ctx, CM_sendcommandok(ctx, "AT+VTS=[800,800,50]")); }

// Maps the caller's selector to the modem's "AT+VLS=" value: 0 gives 1 (5 with call screening), 1
// gives 2, 2 and 4 give 4, 3 gives 6, 5 gives 0, and anything else goes through as it is.
// Selectors 2 and 4 differ only in VP_disable, which is 1 for 0 to 3. Both localdevice and
// VP_disable are set before the command is sent, so they hold the requested line even if the modem
// refuses it.
ULERROR switch_line(HULINFO ctx, F f, SHORT device) {
  UL_errdebugint(ctx, "VP_devswitch speaker = ", device);
  VP_timer.VP_disable = 0;
  SHORT value = device;
  ULERROR rc = 0;
  switch (device) {
    case 0: value = OM_global.CALLSCREENING ? 5 : 1; break;
    case 1: value = 2; break;
    case 2: value = 4; break;
    case 3: value = 6; break;
    case 4: value = 4; break;
    case 5:
      value = 0;
      // Releasing drops the call first, then brings the port back to command speed and waits 200
      // ms, so that the class and line commands below go out at a speed the modem follows.
      rc = CM_hangup(ctx);
      if (!rc) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
      if (!rc) rc = UL_delay(ctx, 200);
      break;
    default: break;
  }
  VP_devdata.localdevice = value;
  if (device >= 0 && device <= 3) VP_timer.VP_disable = 1;
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = VP_is101selectline(ctx, f, value, device == 5);
  return fail_dump(ctx, rc);
}

}  // namespace

// A missing OK becomes VPERR_SWITCH, while port errors and user aborts keep their own codes. On
// release, families 7 and 10 go on to class 0; family 11 stays in voice class. The final purge
// keeps late replies from being read as the answer to the next command.
ULERROR VP_is101selectline(HULINFO ctx, const VPIS101& f, SHORT value, bool release) {
  char command[24];
  std::snprintf(command, sizeof command, "AT+VLS=%d", value);
  ULERROR rc = CM_sendcommand(ctx, command);
  if (!rc) {
    UL_errdebugstring(ctx, "after ", command);
    SHORT found = 0;
    rc = CM_match(ctx, "OK\r\n", 5, &found);
    if (!rc && !found) rc = VPERR_SWITCH;
  }
  if (!rc && release && f.family != 11) rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) rc = CM_devpurge(ctx);
  return rc;
}

namespace {

// The handset's H or h (the called party), '*', 'b' busy.
ULERROR is101core_check_pickup(HULINFO ctx, SHORT reset, WORD* result) {
  return vp::pickup_scan(ctx, reset, result, {"Hh", "*", "b"}, "VP_devcheckpickup");
}

// The playing time of a message from its WAVE header.
ULERROR wave_duration(HULINFO ctx, const char* file, LONG* seconds) {
  WAVEFILE wf{};
  ULERROR rc = UL_wfreadheader(ctx, file, &wf);
  if (rc) return rc;
  UL_errdebugint(ctx, "wave bps=", wf.bitspersample);
  UL_errdebuglong(ctx, "wave rate=", wf.samplespersec);
  UL_errdebuglong(ctx, "wave filesize=", static_cast<LONG>(wf.datasize));
  // Guards the division below against a header with no usable rate.
  if (wf.samplespersec <= 0) return VPERR_SYSTEM;
  // Bytes divided by the rate give seconds for 8-bit samples, and 16-bit samples need half of
  // that: 220500 bytes at 11025 Hz give 20, then 10 seconds. Fractions are cut off.
  LONG s = static_cast<LONG>(wf.datasize / static_cast<DWORD>(wf.samplespersec));
  if (wf.bitspersample == 16) s /= 2;
  *seconds = s;
  return 0;
}

ULERROR is101core_file_duration(HULINFO ctx, F f, const char* file, LONG* seconds) {
  ULERROR rc = 0;
  if (f.wavefiles) {
    // Families 10 and 11 keep messages as WAVE files: the header tells.
    rc = wave_duration(ctx, file, seconds);
  } else {
    DWORD size = 0;
    rc = UL_getfilesize(ctx, file, &size);
    // Family 7 stores one byte per sample at 8000 Hz. The whole file counts, header included, and
    // the remainder is dropped: 39999 bytes are 4 seconds.
    if (!rc) *seconds = static_cast<LONG>(size / 8000);
  }
  if (!rc) UL_errdebuglong(ctx, "duration = ", *seconds);
  return rc;
}

// "AT+FCLASS=0" until it is taken, at most kClassZeroTries times.
ULERROR class_zero(HULINFO ctx) {
  // Starts as an error so that the loop is entered; the first success ends it.
  ULERROR rc = CMERR_NORESPONSE;
  for (int i = 0; i < kClassZeroTries && rc; ++i) {
    rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
    if (rc == ULERR_USERABORT) return rc;
  }
  return rc;
}

// Voice class, the feature command, class 0 again; a refused feature is
// no error: the feature stays off.
ULERROR enable_feature(HULINFO ctx, const char* command) {
  // With a null command only class 0 is sent. If a step is refused, the result is that of
  // class_zero, so 0 means the modem is back in class 0 and not that the feature is on.
  ULERROR rc = command ? CM_sendcommandok(ctx, "AT+FCLASS=8") : 0;
  if (!rc && command) rc = CM_sendcommandok(ctx, command);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (!rc) return 0;
  return class_zero(ctx);
}

// Only family 10 has a distinctive ring command; for the others the call merely puts the modem in
// class 0.
ULERROR enable_dring(HULINFO ctx, F f, SHORT on) {
  if (f.family != 10) return enable_feature(ctx, nullptr);
  return enable_feature(ctx, on ? "AT+VDR=1,5" : "AT+VDR=0,0");
}

ULERROR enable_callerid(HULINFO ctx, F f, SHORT value) {
  char command[24];
  // Family 10 takes value as a plain on or off and sends the CALLERID setting when on, while 7 and
  // 11 send value itself. With CALLERID 2 and value 1, family 10 sends "AT+VCID=2" and family 7
  // "AT+VCID=1".
  const SHORT sent = f.family == 10 ? (value ? OM_global.CALLERID : 0) : value;
  std::snprintf(command, sizeof command, "AT+VCID=%d", sent);
  return enable_feature(ctx, command);
}

// The feature counts as available when the modem answers the command with OK. A refusal is a valid
// answer and returns 0; only a user abort or a failed class change is an error. Without classzero
// the modem stays in class 8.
ULERROR is101core_probe(HULINFO ctx, const char* command, bool classzero, const char* label, WORD* available) {
  *available = 0;
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (rc) return rc;
  rc = CM_sendlongcommand(ctx, command, 2);
  if (rc == ULERR_USERABORT) return rc;
  *available = rc == 0 ? 1 : 0;
  if (classzero && (rc = CM_sendcommandok(ctx, "AT+FCLASS=0")) != 0) return rc;
  UL_errdebugint(ctx, label, static_cast<SHORT>(*available));
  return 0;
}

ULERROR check_dring(HULINFO ctx, F f, WORD* available) {
  if (f.family == 10) return is101core_probe(ctx, "AT+VDR=?", true, "dring available = ", available);
  *available = 0;
  UL_errdebugint(ctx, "dring available = ", 0);
  return 0;
}

ULERROR voice_speed(HULINFO ctx, SHORT flow) {
  ULERROR rc = CM_devpurge(ctx);
  if (!rc) rc = vp::port(ctx, VP_devdata.voicespeed, flow);
  return fail_dump(ctx, rc);
}

// Family 7 only purges and keeps its port speed, in line with AVP_resetbpsrate, which does
// nothing.
ULERROR command_speed(HULINFO ctx, F f) {
  ULERROR rc = CM_devpurge(ctx);
  if (!rc && f.family != 7) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
  return fail_dump(ctx, rc);
}

// ---- telephone operations ------------------------------------------------

ULERROR tel_offhook(HULINFO ctx, F f) {
  trace_name(ctx, f, "devteloffhook");
  // Set for every family before any command, so it stays 1 even if family 7's commands fail.
  // Families 10 and 11 need nothing more here.
  VP_phoneoffhook = 1;
  if (f.family != 7) return 0;
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommandok(ctx, "ATS31=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VLS=7");
  return rc;
}

ULERROR tel_dialnumber(HULINFO ctx, F f, const char* number) {
  const char* dial = OM_global.TOUCHTONE ? "ATDT" : "ATDP";
  // The limit leaves room for the five characters added around the number, "ATDT" or "ATDP" in
  // front and ";" behind. The semicolon makes the modem return to command state after dialling,
  // which is why OK is awaited and not a connection.
  ULERROR rc = VP_checkdialstring(number, static_cast<SHORT>(CM_MAXCOMMAND - 5));
  if (!rc && f.family == 10) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  char command[CM_MAXCOMMAND + 2];
  std::snprintf(command, sizeof command, "%s%s;", dial, number);
  if (!rc) rc = CM_sendcommand(ctx, command);
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "OK\r\n", 20, &found);
  // Without an OK, a further short wait tells a missing dial tone (CMERR_DIALTONE) from any other
  // failed dial (CMERR_DIAL).
  if (!rc && !found) {
    rc = CM_match(ctx, "NO DIALTONE", 5, &found);
    if (!rc) rc = found ? CMERR_DIALTONE : CMERR_DIAL;
    CM_dumpbuffer(ctx);
  }
  if (rc) {
    VP_phoneoffhook = 1;
    return rc;
  }
  UL_errdebugstring(ctx, "after DIAL = ", command);
  return 0;
}

// Does nothing, and reports success, while the phone is on hook. The digit passes the same check
// as a whole number before it goes into a command.
ULERROR tel_dialdigit(HULINFO ctx, F f, char digit) {
  if (!VP_phoneoffhook) return 0;
  const char text[2] = {digit, 0};
  ULERROR rc = VP_checkdialstring(text, 1);
  if (rc) return rc;
  const char* dial = OM_global.TOUCHTONE ? "DT" : "DP";
  char command[24];
  // Family 10 sends the digit as a tone whatever TOUCHTONE says; the others dial it. In mid-call
  // there is no dial tone, so family 7 adds X3 and S6=2 to dial without waiting for one.
  if (f.family == 10) std::snprintf(command, sizeof command, "AT+VTS=%c", digit);
  else if (f.family == 11) std::snprintf(command, sizeof command, "AT%s%c;", dial, digit);
  else std::snprintf(command, sizeof command, "ATS6=2X3%s%c;", dial, digit);
  rc = CM_sendcommand(ctx, command);
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "OK\r\n", 3, &found);
  if (!rc && !found) rc = VPERR_TELNOREPLY;
  if (rc) {
    CM_dumpbuffer(ctx);
    return rc;
  }
  UL_errdebugstring(ctx, "after DIAL = ", command);
  return 0;
}

// Always returns 0: the flag is cleared first and the modem's answers are dropped, so the program
// treats the phone as on hook whatever happens.
ULERROR tel_hangup(HULINFO ctx, F f) {
  trace_name(ctx, f, "devtelhangup");
  VP_phoneoffhook = 0;
  on_hook(ctx, f);
  CM_devpurge(ctx);
  return 0;
}

ULERROR check_offhook(HULINFO ctx, WORD* state) {
  *state = 1;
  ULERROR rc = CM_devreadqueue(ctx);
  if (rc) return rc;
  // Looks for the pair DLE 'H', so the loop stops one byte short of the end; a DLE that came last
  // is left for a later call. With fewer than two bytes nothing is examined. State 1 means only
  // that no such report was found.
  for (SHORT i = 0; i + 1 < CM_where; ++i) {
    if (CM_buffer[i] == DLE && CM_buffer[i + 1] == 'H') {
      UL_errdebug(ctx, "   phone is offhook");
      // Empties the queue so that the same report is not found again by the next call.
      CM_devpurge(ctx);
      *state = 2;
      break;
    }
  }
  return 0;
}

ULERROR set_volume(HULINFO ctx, F f, SHORT level, SHORT which) {
  if (f.family != 7) {
    // A level of 0 to 100 becomes 121 to 131, so 50 gives 126. Multiplying before dividing
    // matters, as level / 100 would be 0 for everything below 100.
    const int gain = level * 10 / 100 + 121;
    return vp::command(ctx, which ? "AT+VGM=%d" : "AT+VGS=%d", gain);
  }
  // Family 7 takes 0 to 255 instead, 50 giving 127, and needs voice class first. One of its two
  // gains is set with line value 5 selected, the value mute uses, and 7 is selected again
  // afterwards.
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  const int gain = level * 255 / 100;
  if (rc) return rc;
  if (which) return vp::command(ctx, "AT+VGR=%d", gain);
  rc = CM_sendcommandok(ctx, "AT+VLS=5");
  if (!rc) rc = vp::command(ctx, "AT+VGT=%d", gain);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VLS=7");
  return rc;
}

// The "!" in a dial string is the hook flash. Family 7 again dials without waiting for a dial
// tone, as in tel_dialdigit.
ULERROR hook_flash(HULINFO ctx, F f) {
  if (!VP_phoneoffhook) return 0;
  if (f.family != 7) return CM_sendcommandok(ctx, "ATDT!");
  return CM_sendcommandok(ctx, OM_global.TOUCHTONE ? "ATS6=2X3DT!" : "ATS6=2X3DP!");
}

ULERROR mute(HULINFO ctx, SHORT on) {
  if (!VP_phoneoffhook) return 0;
  return CM_sendcommandok(ctx, on ? "AT+VLS=5" : "AT+VLS=7");
}

}  // namespace

// ---- the routines by family ----------------------------------------------

// The entries every IS-101 family has: each hands its own table (f) to
// the shared step.
#define VP_IS101_CORE_ENTRIES(P, f)                                                                            \
  ULERROR P##_devhardwarereset(HULINFO ctx) { return hardware_reset(ctx, f); }                                 \
  ULERROR P##_devsetvsm(HULINFO ctx) { return set_vsm(ctx, f); }                                               \
  ULERROR P##_setbpsrate(HULINFO ctx, SHORT selector) { return is101core_set_bps_rate(ctx, selector); }        \
  ULERROR P##_devgetfileformat(HULINFO, const BYTE* header, WORD* bits, DWORD* rate, WORD* known) {            \
    return get_file_format(f, header, bits, rate, known);                                                      \
  }                                                                                                            \
  ULERROR P##_devsetfileformat(HULINFO, SHORT bits, SHORT, BYTE* header, WORD* known) {                        \
    return set_file_format(bits, header, known);                                                               \
  }                                                                                                            \
  ULERROR P##_devinitvoice(HULINFO ctx) { return is101core_init_voice(ctx, f); }                               \
  ULERROR P##_devresetvoice(HULINFO ctx) { return is101core_reset_voice(ctx, f); }                             \
  ULERROR P##_devresetvoiceafterfail(HULINFO ctx) { return reset_after_fail(ctx, f); }                         \
  ULERROR P##_devstartagain(HULINFO ctx) { return is101core_start_again(ctx, f); }                             \
  ULERROR P##_devsetrecvfax(HULINFO ctx) { return is101core_set_recv_fax(ctx); }                               \
  ULERROR P##_devsetsendfax(HULINFO ctx) { return is101core_set_send_fax(ctx); }                               \
  ULERROR P##_devsetbeforesendfax(HULINFO ctx) { return is101core_set_before_send_fax(ctx); }                  \
  ULERROR P##_devsetdatamode(HULINFO ctx) { return CM_sendcommandok(ctx, "AT+FCLASS=0"); }                     \
  ULERROR P##_devsetrecvdatafax(HULINFO ctx, WORD* kind) { return is101core_set_recv_datafax(ctx, kind); }     \
  ULERROR P##_devonhook(HULINFO ctx) { return on_hook(ctx, f); }                                               \
  ULERROR P##_devresetfax(HULINFO ctx) { return RVP_devresetfax(ctx); }                                        \
  ULERROR P##_devbeep(HULINFO ctx) { return beep(ctx); }                                                       \
  ULERROR P##_devswitch(HULINFO ctx, SHORT device) { return switch_line(ctx, f, device); }                     \
  ULERROR P##_devcheckpickup(HULINFO ctx, SHORT reset, WORD* result) {                                         \
    return is101core_check_pickup(ctx, reset, result);                                                         \
  }                                                                                                            \
  ULERROR P##_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {                                  \
    return is101core_file_duration(ctx, f, file, seconds);                                                     \
  }                                                                                                            \
  ULERROR P##_devenabledring(HULINFO ctx, SHORT on) { return enable_dring(ctx, f, on); }                       \
  ULERROR P##_devenablecallerid(HULINFO ctx, SHORT value) { return enable_callerid(ctx, f, value); }           \
  ULERROR P##_devcheckdring(HULINFO ctx, WORD* available) { return check_dring(ctx, f, available); }           \
  ULERROR P##_setvoicespeed(HULINFO ctx, SHORT flow) { return voice_speed(ctx, flow); }                        \
  ULERROR P##_setcommandspeed(HULINFO ctx) { return command_speed(ctx, f); }                                   \
  ULERROR P##_devteloffhook(HULINFO ctx) { return tel_offhook(ctx, f); }                                       \
  ULERROR P##_devteldialnumber(HULINFO ctx, const char* number) { return tel_dialnumber(ctx, f, number); }     \
  ULERROR P##_devteldialdigit(HULINFO ctx, char digit) { return tel_dialdigit(ctx, f, digit); }                \
  ULERROR P##_devtelhangup(HULINFO ctx) { return tel_hangup(ctx, f); }                                         \
  ULERROR P##_devcheckoffhook(HULINFO ctx, WORD* state) { return check_offhook(ctx, state); }                  \
  ULERROR P##_devsetvolume(HULINFO ctx, SHORT level, SHORT which) { return set_volume(ctx, f, level, which); } \
  ULERROR P##_devhookflash(HULINFO ctx) { return hook_flash(ctx, f); }                                         \
  ULERROR P##_devmute(HULINFO ctx, SHORT on) { return mute(ctx, on); }                                         \
  ULERROR P##_devtelreserved(HULINFO) { return 0; }

// Each use defines the full set of entries under one prefix, so a signature changed in the macro
// changes for all three families at once.
VP_IS101_CORE_ENTRIES(AVP, f7)
VP_IS101_CORE_ENTRIES(XP, f10)
VP_IS101_CORE_ENTRIES(XA, f11)

ULERROR XP_devsetflo(HULINFO ctx) { return set_flo(ctx); }
ULERROR XA_devsetflo(HULINFO ctx) { return set_flo(ctx); }
ULERROR AVP_resetbpsrate(HULINFO) { return 0; }
ULERROR XP_resetbpsrate(HULINFO ctx) { return reset_bps_rate(ctx); }
ULERROR XA_resetbpsrate(HULINFO ctx) { return reset_bps_rate(ctx); }

// Must agree with the wavefiles flag of the family's row, because is101core_file_duration reads a
// WAVE header or divides the plain file size according to that flag.
ULERROR AVP_devrecordaswave(HULINFO, WORD* yes) { *yes = 0; return 0; }
ULERROR XP_devrecordaswave(HULINFO, WORD* yes) { *yes = 1; return 0; }
ULERROR XA_devrecordaswave(HULINFO, WORD* yes) { *yes = 1; return 0; }
// The probe is the enabling command itself, not a query, so a modem that accepts it has caller ID
// switched on afterwards.
ULERROR AVP_devcheckcallerid(HULINFO ctx, WORD* available) {
  return is101core_probe(ctx, "AT+VCID=1", true, "callerid available = ", available);
}
ULERROR XP_devcheckcallerid(HULINFO ctx, WORD* available) {
  return is101core_probe(ctx, "AT+VCID=1", true, "callerid available = ", available);
}
// Passes false, so family 11 remains in voice class after the probe, as it does after a line
// release.
ULERROR XA_devcheckcallerid(HULINFO ctx, WORD* available) {
  return is101core_probe(ctx, "AT+VCID=1", false, "callerid available = ", available);
}

ULERROR XP_devspeakerphone(HULINFO ctx, SHORT on) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc && OM_global.VERSION == 0) rc = CM_sendcommandok(ctx, "AT#VSPS=0");
  if (!rc) rc = CM_sendcommandok(ctx, on ? "AT+VLS=7" : "AT+VLS=0");
  if (rc) return rc;
  // From here on results are not checked when turning on: 0 says only that the class and line
  // commands were taken. Turning off goes through XP_devresetvoice, which also clears the
  // touch-tone state and hangs up.
  vp::command(ctx, "AT+VSP=%d", on);
  if (!on) return XP_devresetvoice(ctx);
  CM_sendcommandok(ctx, "ATDT");
  CM_sendcommandok(ctx, "AT+VLS=7");
  return 0;
}

// Line value 7 is selected for on and off alike, and "AT+VSP=" alone carries the difference. Its
// result is dropped, and 120 ms pass before the caller goes on.
ULERROR XA_devspeakerphone(HULINFO ctx, SHORT on) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VLS=7");
  if (rc) return rc;
  vp::command(ctx, "AT+VSP=%d", on);
  UL_delay(ctx, 120);
  return 0;
}

// Posts the speakerphone command to the main window instead of switching here. PostMessage returns
// at once, so 0 does not mean the speakerphone is on yet. With the setting below 1 nothing is
// posted.
ULERROR XP_devspeakerphoneon(HULINFO ctx, SHORT) {
  if (OM_global.SPEAKERPHONE < 1) return 0;
  UL_errdebug(ctx, "XP_devspeakerphoneon");
  DWORD window = 0;
  ULERROR rc = UL_gethandle(ctx, &window, 101);  // the main window
  if (rc) return rc;
  PostMessage(static_cast<HWND>(window), WM_USER, ORM_CMDSPEAKERPHONE, 0);
  return 0;
}
