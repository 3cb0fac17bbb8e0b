// The Zyxel family's recording ("AT+VRX", stopped by "A", model 52 by DLE
// '!'), the transfer to a PBX extension (blind hook flash, the dial result,
// then the call's progress watched under "AT+VRX"), the voice dial,
// touch-tones and the silence detection.
#include "vpzyxel.h"
#include "vpdle.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "vprecord.h"
#include "vpvoicefile.h"

#include "cmmodem.h"

#include <cstdio>
#include <cstring>

namespace {

// Records the caller's voice to a file, transfers a call to an extension, and dials or sends tones
// in voice mode. Recording sets the port and compression, beeps, starts the stream and hands the
// loop to the shared record engine, which calls back into the event, stop and cancel functions
// here. The transfer dials after a hook flash, reads the dial result, then watches the line for a
// verdict that decides between hanging up and flashing back. Both depend on the global settings,
// the port's voice speed and the modem model, which selects the stop sequence.
bool zvp_record_model52() { return OM_global.VENDOR == VPMODEL_ZYXEL52; }

// The compression a recording runs with: 2, 3 or 4 bits (anything else 2).
SHORT record_bits(SHORT bits) { return bits == 3 || bits == 4 ? bits : 2; }

}  // namespace

// Returns 0 while nobody has cancelled. After a cancel, the stop must go out before the wait for
// the end reply; an error from either step is returned in place of ZVPERR_CANCELLED.
ULERROR ZVP_checkrecordcancel(HULINFO ctx) {
  if (!CM_abortpoll(ctx, 0)) return 0;
  UL_errdebug(ctx, "user cancel operation");
  ULERROR rc = ZVP_stoprecord(ctx);
  if (!rc) rc = ZVP_waitvcon(ctx);
  return rc ? rc : ZVPERR_CANCELLED;
}

// Only sends the stop and does not wait for the modem's answer, so a caller that needs the stream
// finished must follow with ZVP_waitvcon, which expects OK instead of VCON on model 52.
ULERROR ZVP_stoprecord(HULINFO ctx) {
  ULERROR rc = CM_devpurge(ctx);
  if (rc) return rc;
  return zvp_record_model52() ? CM_sendbytes(ctx, "\x10!", 2) : CM_sendbytes(ctx, "A", 1);
}

ULERROR ZVP_setrecordmode(HULINFO ctx, SHORT bits) {
  ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  if (!rc) rc = vp::command(ctx, "AT+VSM=%d", record_bits(bits));
  // Maps a volume of 1 to 100 onto a gain of 57 to 200 in integer arithmetic: 50 gives 56 + 7200 /
  // 100 = 128. Zero or a negative volume sends 0, not 56.
  if (!rc && zvp_record_model52())
    rc = vp::command(ctx, "AT+VGR=%d", OM_global.RECORDVOLUME > 0 ? 56 + OM_global.RECORDVOLUME * 144 / 100 : 0);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

namespace {

ULERROR zvp_record_stop(HULINFO ctx, VPRECSTATE*, char) { return ZVP_stoprecord(ctx); }

// A key, busy, silence or quiet ends the recording ('b' for the tones); a
// calling or data tone, or the handset, ends it with an error.
ULERROR zvp_record_event(HULINFO ctx, VPRECSTATE* s, char c) {
  if (std::strchr("#*bdsqLI", c)) {
    // The silence and chip codes are folded into 'b', while the others keep their own character:
    // 'q' is reported as 'b', '#' as '#'.
    s->key = std::strchr("sqLI", c) ? 'b' : c;
    s->ended = true;
    return VP_recordstop(ctx, s, c);
  }
  if (c == 'c' || c == 'e') {
    // The recording is stopped before the tone is reported, and a failed stop hides the tone
    // error.
    const ULERROR stop = VP_recordstop(ctx, s, c);
    return stop ? stop : c == 'c' ? VPERR_FAXTONE : VPERR_DATATONE;
  }
  if (c != 'H' && c != 'h') return 0;
  // ZVP_sendcancel waits for the end reply itself, so no further wait is needed here.
  const ULERROR cancel = ZVP_sendcancel(ctx);
  return cancel ? cancel : ZVPERR_HANDSET;
}

// After each 2048 bytes the time limit, the cancel, then the block written;
// the stop ("A", model 52 DLE '!') goes out at every stop event.
constexpr VPRECORD kZvpRecord = {
    .block = 2048, .skip = 0, .afterblock = "lcw", .pollevery = 0, .polloffset = 0, .limitatpass = false,
    .nolimitzero = true, .limitends = false, .limitafterstop = true, .localtrace = false, .userends = false,
    .stoponce = false, .dropdle = false, .mask = true, .masktrace = nullptr, .masktracecode = false, .trace = true, .tracedebug = false,
    .secret = "0123456789ABCD#*", .notrace = nullptr, .etxtext = nullptr, .etxquiet = false, .tracedle = false,
    .vcode = nullptr, .vcodetrace = false, .code = nullptr, .write = VP_recordwritevoice, .event = zvp_record_event,
    .stop = zvp_record_stop, .cancel = ZVP_checkrecordcancel};

}  // namespace

// Gives back in key the code that ended the recording, or an empty string; key needs room for two
// characters.
ULERROR ZVP_devrecordfile(HULINFO ctx, const char* file, char* key) {
  key[0] = 0;
  UL_errdebugstring(ctx, "VP_recordfile = ", file);
  const SHORT bits = record_bits(OM_global.BITSPERSAMPLE);
  VOICEFILE vf{};
  vf.wave = 0;
  vf.bits = bits;  // the header names the compression the modem records with
  ULERROR rc = LV_writefileopen(ctx, file, &vf);
  if (rc) return rc;
  VPRECBUFFER buffer(kZvpRecord.block);
  if (!buffer.data) {
    LV_writefileclose(ctx, &vf);
    return VPERR_SYSTEM;
  }
  rc = ZVP_setrecordmode(ctx, bits);
  if (!rc) rc = ZVP_devbeep(ctx);
  if (!rc) rc = VP_recordconnect(ctx, "AT+VRX", "after ", 5, VPERR_RECNOCONNECT);
  // Set up even when connecting failed, because the error branches below pass this state to
  // VP_recordflush.
  VPRECSTATE s;
  VP_recordbegin(&s, kZvpRecord, buffer.data, &vf, OM_global.MAXRECORDTIME);
  if (!rc) rc = VP_recordread(ctx, &s);
  // Copied before the result is looked at, so a key is handed over even when the stop after it
  // failed.
  if (s.key) key[0] = s.key, key[1] = 0;
  if (!rc) {
    rc = VP_recordend(ctx, &s, s.ended, nullptr, 0, 0);
    // The result is ignored: a missing end reply does not turn a finished recording into an error.
    ZVP_waitvcon(ctx);
    // Reaching the length limit is reported only if the recording otherwise ended well.
    if (!rc && s.toolong) rc = VPERR_RECTOOLONG;
  } else if (rc == VPERR_DATATONE || rc == VPERR_FAXTONE) {
    UL_errdebugint(ctx, "detect = ", static_cast<SHORT>(rc));
    VP_recordflush(ctx, &s);
    SHORT found = 0;
    CM_match(ctx, "VCON\r\n", 5, &found);
    UL_errdebugint(ctx, "fax/data match=", found);
  } else {
    VP_recordflush(ctx, &s);
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
  }
  LV_writefileclose(ctx, &vf);
  return rc;
}

// ---- the transfer ---------------------------------------------------------------

ULERROR ZVP_devcheckpbx(HULINFO ctx) {
  static const CMREPLY kReplies[13] = {"OK\r\n",        "CONNECT\r\n", "RING\r\n",      "NO CARRIER\r\n", "ERROR\r\n",
                                       "1200\r\n",      "DIALTONE\r\n", "BUSY\r\n",     "NO ANSWER\r\n",  "2400\r\n",
                                       "4800\r\n",      "9600\r\n",    "19200\r\n"};
  // Parallel to kReplies, so both tables must keep the same order and length: BUSY is index 7 and
  // gives CMERR_BUSY, while the bare speeds (5 and 9 to 12) give CMERR_DIALNOTFAX. Only OK gives
  // 0.
  static const ULERROR kResults[13] = {0,    CMERR_DIALCONNECT, CMERR_DIALRING, CMERR_DIALNOCARRIER, CMERR_DIALERROR,
                                       CMERR_DIALNOTFAX, CMERR_DIALTONE, CMERR_BUSY, CMERR_NOANSWER, CMERR_DIALNOTFAX,
                                       CMERR_DIALNOTFAX, CMERR_DIALNOTFAX, CMERR_DIALNOTFAX};
  SHORT which = CM_NOREPLY;
  ULERROR rc = CM_waitforreply(ctx, kReplies, 13, 60, &which);
  UL_errdebugint(ctx, "which = ", which);
  if (!rc) rc = which >= 0 && which < 13 ? kResults[which] : CMERR_DIAL;
  if (!rc) return 0;
  // After a failed dial the line is hung up and the modem put back in voice class. These results
  // are not returned, so the caller sees the dial error itself.
  CM_dumpbuffer(ctx);
  CM_sendcommandok(ctx, "ATH");
  if (CM_sendcommandok(ctx, "AT+FCLASS=8") == 0) UL_errdebug(ctx, "after AT+FCLASS=8");
  ZVP_devswitch(ctx, 0);
  return rc;
}

// Writes status only on success; on an error the caller's value stays as it was.
ULERROR ZVP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommand(ctx, "AT+VSM=2");
  if (!rc) rc = VP_recordconnect(ctx, "AT+VRX", "after ", 5, VPERR_RECNOCONNECT);
  CVPWATCH w{};
  SHORT verdict = PBX_TIMEOUT;
  if (!rc) rc = CVP_watchstream(ctx, seconds, '*', '#', 'b', ZVP_stoprecord, &w, &verdict);
  if (rc) {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    // Puts the port back to the voice speed without flow control, again keeping the first error.
    vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
    return rc;
  }
  for (SHORT i = 0; i < w.count; ++i) UL_errdebuglong(ctx, "time=", w.gaps[i]);
  *status = static_cast<WORD>(verdict);
  return 0;
}

// A return of 0 means the sequence ran, not that the extension answered; the caller must read
// status for that.
ULERROR ZVP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  // The 7 reserves room for the text put around the number: six characters of "ATDT!," and the
  // closing semicolon.
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND - 7);
  if (!rc) rc = CM_sendcommandok(ctx, "ATX0");
  char text[CM_MAXCOMMAND + 2];
  if (!rc) {
    // '!' flashes the hook, the comma pauses and ';' keeps the modem in command mode after
    // dialling: 123 becomes "ATDT!,123;".
    std::snprintf(text, sizeof text, "ATDT!,%s;", number);
    UL_errdebugstring(ctx, "DIAL = ", text);
    rc = CM_devpurge(ctx);
  }
  if (!rc) rc = CM_sendcommand(ctx, text);
  if (rc) return rc;
  // A setting of 2 gives 2000; zero or negative values give no delay instead of wrapping to a huge
  // unsigned number.
  const DWORD delay = static_cast<DWORD>(OM_global.TIMEHOOKFLASHDELAY > 0 ? OM_global.TIMEHOOKFLASHDELAY : 0) * 1000;
  UL_delay(ctx, delay);
  UL_errdebuglong(ctx, "delay = ", static_cast<LONG>(delay));
  UL_errdebug(ctx, "before checkpbx");
  if ((rc = ZVP_devcheckpbx(ctx)) != 0) return rc;
  UL_errdebug(ctx, "before waitforpickuppbx");
  WORD verdict = PBX_TIMEOUT;
  if ((rc = ZVP_devwaitforpickuppbx(ctx, &verdict, seconds)) != 0) return rc;
  *status = verdict;
  UL_errdebugint(ctx, "PBX status =", static_cast<SHORT>(verdict));
  // For these verdicts hanging up leaves the caller with the extension.
  if (verdict == PBX_ANSWERED || verdict == PBX_SILENT || verdict == PBX_ACCEPTED) {
    rc = CM_sendcommandok(ctx, "ATH");
    return rc ? rc : CM_sendcommandok(ctx, "AT+FCLASS=8");
  }
  if ((rc = CM_sendcommandok(ctx, "AT+FCLASS=8")) != 0) return rc;
  // For the other verdicts a second hook flash, with no number, goes back to the caller.
  if ((rc = CM_sendcommand(ctx, "ATDT!;")) != 0) return rc;
  SHORT found = 0;
  if ((rc = CM_match(ctx, "OK", 20, &found)) != 0) return rc;
  if (found) return 0;
  CM_dumpbuffer(ctx);
  return ZVPERR_NOPBXOK;
}

ULERROR ZVP_devdial(HULINFO ctx, SHORT tone, const char* number) {
  if (ULERROR rc = VP_sendvoicedial(ctx, tone, number)) return rc;
  return ZVP_devswitch(ctx, 0);
}

// Answering in voice mode by ATA (VCON within 5 s), and after touch-tones
// sent first. (Nothing calls them: calls are taken by the line switch.)
ULERROR ZVP_answervoice(HULINFO ctx) { return VP_answervoice(ctx, "after "); }

ULERROR ZVP_dtmfanswer(HULINFO ctx, const char* digits) {
  ULERROR rc = VP_devbeepdtmf(ctx, digits);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  if (rc) return rc;
  SHORT found = 0;
  if ((rc = CM_match(ctx, "VCON", 5, &found)) != 0) return rc;
  return found ? 0 : VPERR_RECNOCONNECT;
}

// Sends one command per digit, such as AT+VTS=5 for '5'.
ULERROR ZVP_devbeepdtmf(HULINFO ctx, const char* digits) {
  return vp::each_digit(ctx, digits, [ctx](char digit) { return vp::command(ctx, "AT+VTS=%c", digit); });
}

// Switching on first sets the record mode, at 2 bits whatever BITSPERSAMPLE says, and a failure
// there skips the detection command. Switching off leaves port and compression alone.
ULERROR ZVP_devsetsilencedetect(HULINFO ctx, SHORT on) {
  ULERROR rc = on ? ZVP_setrecordmode(ctx, 2) : 0;
  return rc ? rc : CM_sendcommandok(ctx, on ? "AT+VSD=16,50" : "AT+VSD=16,70");
}
