// The telephone operations of the AT# families: off hook into a voice
// connection, dialling a number or one digit, hook flash, mute, volumes, the
// local handset's hook state and hanging up. Family 3 takes, per call, the
// routines of models with a telephone interface (RRVP_) or the others (NVP_).
#include "vpvoice.h"
#include "ormmsg.h"
#include "vpdle.h"
#include "cmatcmd.h"
#include "cmmodem.h"
#include "cmport.h"
#include "omglobal.h"

#include <cstdio>
#include <cstring>

namespace {

// Carries out the telephone operations by sending AT commands and turning the modem's replies into
// error codes. The RVP_ entry points choose a path in a fixed order: with SPEAKERPHONE below 1 the
// NVP_ routines run, otherwise the RRVP_ ones when VENDOR is one of three telephone models,
// otherwise a short path of their own. UP_ and PP_ routines are entered directly and share the
// helpers of this namespace. VP_phoneoffhook is the common hook state: off-hook and hang-up
// routines write it, and number dialling reads it to choose between one ATD command and single
// tones.
bool has_telephone() { return OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE6 || OM_global.VENDOR == VPMODEL_ATPHONE8; }
bool speakerphone() { return OM_global.SPEAKERPHONE >= 1; }

// "ATA" and "VCON" within 5 seconds, else the given error.
ULERROR answer_vcon(HULINFO ctx, const char* trace, ULERROR missing) {
  // A refused ATA returns at once; the buffer is dumped only once the wait for VCON has begun.
  ULERROR rc = CM_sendcommand(ctx, "ATA");
  if (rc) return rc;
  if (trace) UL_errdebugstring(ctx, trace, "ATA");
  SHORT found = 0;
  rc = CM_match(ctx, "VCON", 5, &found);
  // CM_match can end without an error and without VCON; only then does the caller's own error code
  // apply, so a port error is never overwritten.
  if (!rc && !found) rc = missing;
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

// A number for "ATD...;": dialling characters only, and it must fit.
ULERROR dial_command(const char* number, char* command, size_t size) {
  // The 5 characters held back are the "ATDT" or "ATDP" prefix and the closing ";". A longer
  // prefix needs a larger reserve here.
  ULERROR rc = VP_checkdialstring(number, static_cast<SHORT>(CM_MAXCOMMAND - 5));
  if (rc) return rc;
  std::snprintf(command, size, "%s%s;", OM_global.TOUCHTONE ? "ATDT" : "ATDP", number);
  return 0;
}

// A whole number dialled off hook: "OK" 0, else the dial error. A dial that
// never went out (bad number, refused command) leaves the hook state as it was.
ULERROR dial_number(HULINFO ctx, const char* number, bool fclass0, bool tracedial) {
  char command[CM_MAXCOMMAND + 2];
  ULERROR rc = dial_command(number, command, sizeof command);
  if (rc) return rc;
  // Fax class is left before the dial, and a refusal here ends the call before any number is sent.
  if (fclass0) {
    rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
    if (rc) {
      CM_dumpbuffer(ctx);
      return rc;
    }
  }
  UL_errdebugstring(ctx, "before DIAL = ", command);
  rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  // The order matters: the index of the matched reply picks the entry of the same place in codes,
  // so BUSY, index 2, gives CMERR_BUSY. Both tables must change together.
  static const CMREPLY replies[4] = {"OK", "DIALTONE\r\n", "BUSY\r\n", "ERROR\r\n"};
  SHORT which = CM_NOREPLY;
  rc = CM_waitforreply(ctx, replies, 4, 30, &which);
  UL_errdebugint(ctx, "which = ", which);
  if (!rc) {
    static const ULERROR codes[4] = {0, CMERR_DIALTONE, CMERR_BUSY, CMERR_DIALERROR};
    // CM_NOREPLY is tested first because it is no index into codes.
    rc = which == CM_NOREPLY ? static_cast<ULERROR>(CMERR_DIAL) : codes[which];
  }
  if (!rc) {
    if (tracedial) UL_errdebugstring(ctx, "DIAL = ", command);
    return 0;
  }
  CM_dumpbuffer(ctx);
  return rc;
}

// One byte straight from the port; a DLE waits for its event code, which
// may come with the next call.
ULERROR check_hook(HULINFO ctx, SHORT* pending, WORD* state) {
  *state = 0;
  char c = 0;
  SHORT got = 0;
  ULERROR rc = CM_devread(ctx, &c, 1, &got);
  if (rc) return rc;
  UL_errdebugint(ctx, "cnt=", got);
  if (!got) return 0;
  // With a DLE pending from an earlier call, the byte just read is taken as its event code and the
  // DLE test is skipped.
  if (!*pending) {
    if (c != DLE) {
      char text[2] = {c, 0};
      UL_errdebugstring(ctx, "c=", text);
      return 0;
    }
    UL_errdebug(ctx, "Got DLE");
    *pending = 1;
    rc = CM_devread(ctx, &c, 1, &got);
    if (rc) return rc;
    UL_errdebugint(ctx, "cnt=", got);
    if (!got) return 0;
  }
  // 'h' reports 1 and 't' reports 2; another code leaves 0 but still uses up the pending DLE.
  if (c == 'h') *state = 1;
  if (c == 't') *state = 2;
  *pending = 0;
  return 0;
}

// The main window opens its speaker-phone window on this command.
ULERROR post_speakerphone(HULINFO ctx) {
  DWORD window = 0;
  ULERROR rc = UL_gethandle(ctx, &window, 101);
  if (rc) return rc;
  // PostMessage only queues the command, so this returns before the window has reacted.
  PostMessage(static_cast<HWND>(window), WM_USER, ORM_CMDSPEAKERPHONE, 0);
  return 0;
}

// One flag for each family that polls through check_hook. They must outlive the call, since a DLE
// and its code can arrive in different polls.
SHORT g_npending = 0;
SHORT g_ppending = 0;

// Hanging up runs to its end whatever fails: each failed step leaves a trace, Hang1 to Hang4, the
// idle routine of the family still runs last, and the result is 0.
ULERROR nvp_hangup(HULINFO ctx, const char* name, ULERROR (*idle)(HULINFO), bool traceata) {
  UL_errdebug(ctx, name);
  VP_phoneoffhook = 0;
  if (CM_sendcommandok(ctx, "ATH")) UL_errdebug(ctx, "Hang1");
  if (CM_sendcommandok(ctx, "AT#CLS=8")) UL_errdebug(ctx, "Hang2");
  if (CM_sendcommand(ctx, "ATA")) {
    UL_errdebug(ctx, "Hang3");
  } else if (traceata) {
    UL_errdebugstring(ctx, "done ", "ATA");
  }
  SHORT found = 0;
  if (CM_match(ctx, "VCON", 5, &found) || !found) UL_errdebug(ctx, "Hang4");
  idle(ctx);
  return 0;
}

// The two families using this differ only in the path command. A failed command skips the
// remaining ones and drops the buffer before ATA is tried.
ULERROR nvp_offhook(HULINFO ctx, const char* name, const char* path) {
  UL_errdebug(ctx, name);
  VP_phoneoffhook = 1;
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc) rc = CM_sendcommandok(ctx, path);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VBT=1");
  if (rc) {
    CM_dumpbuffer(ctx);
    return rc;
  }
  return answer_vcon(ctx, "done ", VPERR_LOCALDRAIN);
}

// The digit passes the same check as a whole number, as a string of length 1, before it enters the
// command. With the format "AT#VTS={%c,2}", '5' becomes "AT#VTS={5,2}".
ULERROR tone_digit(HULINFO ctx, const char* format, char digit) {
  char text[2] = {digit, 0};
  if (VP_checkdialstring(text, 1)) return VPERR_BADINPUT;
  char command[24];
  std::snprintf(command, sizeof command, format, digit);
  return CM_sendcommandok(ctx, command);
}

}  // namespace

// ---- Models with the telephone interface ----

ULERROR RRVP_devteldial(HULINFO ctx, char digit) { return tone_digit(ctx, "AT#VTS=%c", digit); }

// Unlike dial_number, this waits for OK alone: a busy line or a missing dial tone is not told
// apart and ends as VPERR_TELNOREPLY.
ULERROR RRVP_devteldialnumber(HULINFO ctx, const char* number) {
  char command[CM_MAXCOMMAND + 2];
  ULERROR rc = dial_command(number, command, sizeof command);
  if (rc) return rc;
  UL_errdebugstring(ctx, "before DIAL = ", command);
  rc = CM_sendcommand(ctx, command);
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "OK\r\n", 30, &found);
  if (!rc && found) {
    UL_errdebugstring(ctx, "DIAL = ", command);
    return 0;
  }
  CM_dumpbuffer(ctx);
  return rc ? rc : VPERR_TELNOREPLY;
}

ULERROR RRVP_devteloffhook(HULINFO ctx) {
  UL_errdebug(ctx, "RRVP_devteloffhook");
  VP_phoneoffhook = 1;
  // Only VPMODEL_ATPHONE6 gets the class command here; the other models start with the path
  // command.
  ULERROR rc = OM_global.VENDOR == VPMODEL_ATPHONE6 ? CM_sendcommandok(ctx, "AT#CLS=8") : 0;
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VLS=6");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VRN=0");
  // A nonzero country parameter selects "AT#VBT=0", zero selects "AT#VBT=1".
  if (!rc) rc = CM_sendcommandok(ctx, OM_global.COUNTRYPARM[CM_PARMTELVBT] ? "AT#VBT=0" : "AT#VBT=1");
  if (rc) return rc;
  return answer_vcon(ctx, "done ", VPERR_TELNOREPLY);
}

// The modem's answer to the path command is ignored, so a refusal cannot stop the steps that put
// the line on hook and close it.
ULERROR RRVP_devtelhangup(HULINFO ctx) {
  UL_errdebug(ctx, "RRVP_devtelhangup");
  CM_sendcommandok(ctx, "AT#VLS=0");
  VP_phoneoffhook = 0;
  RVP_devonhook(ctx);
  CM_tapilineclose(ctx);
  return 0;
}

// The state is 1 unless an event shows otherwise, also when the read fails or nothing is queued. A
// DLE followed by 't', 'd' or 'b' turns it into 2.
ULERROR RRVP_devcheckoffhook(HULINFO ctx, WORD* state) {
  *state = 1;
  ULERROR rc = CM_devreadqueue(ctx);
  if (rc || CM_where == 0) return rc;
  for (char letter : {'t', 'd', 'b'}) {
    // A letter listed in DETECTMASK does not count as a hook event. With "t" in the mask, a DLE
    // 't' pair stays in the buffer and the state stays 1.
    if (std::strchr(OM_global.DETECTMASK, letter)) continue;
    char pair[3] = {DLE, letter, 0};
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, pair, CM_where, &pos);
    if (pos >= 0) {
      *state = 2;
      // The purge comes only after a hit; without one, the queued bytes stay for later readers.
      return CM_devpurge(ctx);
    }
  }
  return 0;
}

// The level is a percentage and is cut to the range of the command; which 0 sets the speaker,
// other values the microphone.
ULERROR RRVP_devsetvolume(HULINFO ctx, SHORT level, SHORT which) {
  char command[24];
  if (which == 0) {
    // Sixteen steps, sent in reverse: level 50 gives 8 and sends 7, level 0 sends 15. Level 100
    // gives 16, which the limit brings to 15, so 0 is sent.
    int v = level * 16 / 100;
    v = v < 0 ? 0 : v > 15 ? 15 : v;
    UL_errdebugint(ctx, "volume value=", 15 - v);
    std::snprintf(command, sizeof command, "AT#SPK=1,%d,,", 15 - v);
  } else {
    // Four steps, sent as they are: level 50 sends 2, and 100 gives 4, limited to 3.
    int v = level * 4 / 100;
    v = v < 0 ? 0 : v > 3 ? 3 : v;
    UL_errdebugint(ctx, "mic volume =", v);
    std::snprintf(command, sizeof command, "AT#SPK=1,,%d", v);
  }
  return CM_sendcommandok(ctx, command);
}

ULERROR RRVP_devhookflash(HULINFO ctx) { return CM_sendcommandok(ctx, "AT#VTS=!"); }
// Mute switches the first value of AT#SPK to 0. RRVP_devsetvolume sends a 1 in that place, so a
// volume change also ends a mute.
ULERROR RRVP_devmute(HULINFO ctx, SHORT on) { return CM_sendcommandok(ctx, on ? "AT#SPK=0,,," : "AT#SPK=1,,,"); }
ULERROR RRVP_devtelreserved(HULINFO) { return 0; }

// ---- Other models ----

ULERROR NVP_devteldialdigit(HULINFO ctx, char digit) {
  UL_errdebug(ctx, "NVP_devteldialdigit");
  return tone_digit(ctx, "AT#VTS={%c,2}", digit);
}

ULERROR NVP_devteldialnumber(HULINFO ctx, const char* number) {
  UL_errdebugstring(ctx, "NVP_devteldialnumber", number);
  // Only VPMODEL_ATFCLASS0 needs "AT+FCLASS=0" ahead of the dial.
  return dial_number(ctx, number, OM_global.VENDOR == VPMODEL_ATFCLASS0, true);
}

ULERROR NVP_devteloffhook(HULINFO ctx) { return nvp_offhook(ctx, "NVP_devteloffhook", "AT#VLS=4"); }
ULERROR NVP_devtelhangup(HULINFO ctx) { return nvp_hangup(ctx, "NVP_devtelhangup", RVP_devonhook, false); }
ULERROR NVP_devcheckoffhook(HULINFO ctx, WORD* state) { return check_hook(ctx, &g_npending, state); }
ULERROR NVP_devsetvolume(HULINFO, SHORT, SHORT) { return 0; }
ULERROR NVP_devmute(HULINFO, SHORT) { return 0; }
ULERROR NVP_devtelreserved(HULINFO) { return 0; }

ULERROR NVP_devhookflash(HULINFO ctx) {
  UL_errdebug(ctx, "NVP_devhookflash");
  return CM_sendcommandok(ctx, "AT#VTS=!");
}

// ---- Family 3 entry points ----

ULERROR RVP_devhastelephone(HULINFO, WORD* yes) {
  *yes = has_telephone() ? 1 : 0;
  return 0;
}

ULERROR RVP_devteldialdigit(HULINFO ctx, char digit) {
  ULERROR rc = 0;
  if (!speakerphone()) {
    rc = NVP_devteldialdigit(ctx, digit);
  } else if (has_telephone()) {
    rc = RRVP_devteldial(ctx, digit);
  } else {
    // The hook state is 0 while the digit is sent; success makes it 1, and a failed digit puts the
    // former value back.
    SHORT before = VP_phoneoffhook;
    VP_phoneoffhook = 0;
    rc = NVP_devteldialdigit(ctx, digit);
    VP_phoneoffhook = rc ? before : 1;
  }
  if (rc) UL_errmsg(ctx, "RVP_devteldialdigit", rc);
  return rc;
}

ULERROR RVP_devteldialnumber(HULINFO ctx, const char* number) {
  CM_tapilineopen(ctx);
  ULERROR rc = 0;
  // Off hook, a telephone model sends the number as single tones; otherwise the whole number goes
  // out in one ATD command.
  if (has_telephone() && VP_phoneoffhook == 1) {
    // The whole string is checked before the first tone, so "12x" is refused without sending '1'.
    // The room is the full CM_MAXCOMMAND because no single command holds the number.
    rc = VP_checkdialstring(number, CM_MAXCOMMAND);
    // rc is tested before *p, which keeps a null number, already refused by the check, from being
    // read.
    for (const char* p = number; !rc && *p; ++p) rc = RRVP_devteldial(ctx, *p);
  } else {
    rc = NVP_devteldialnumber(ctx, number);
  }
  if (rc) UL_errmsg(ctx, "RVP_devteldialnumber", rc);
  return rc;
}

ULERROR RVP_devteloffhook(HULINFO ctx) {
  CM_tapilineopen(ctx);
  ULERROR rc = 0;
  if (!speakerphone()) {
    rc = NVP_devteloffhook(ctx);
  } else if (has_telephone()) {
    rc = RRVP_devteloffhook(ctx);
  } else {
    UL_errdebug(ctx, "RVP_devteloffhook");
    // Without a telephone interface no voice connection is made: the modem goes on hook first,
    // then the state is marked off hook.
    RVP_devonhook(ctx);
    VP_phoneoffhook = 1;
  }
  // Closes the line opened at the top, but only on failure; a successful off hook keeps it open.
  if (rc) CM_tapilineclose(ctx);
  return rc;
}

ULERROR RVP_devtelhangup(HULINFO ctx) {
  if (!speakerphone()) return NVP_devtelhangup(ctx);
  if (has_telephone()) return RRVP_devtelhangup(ctx);
  UL_errdebug(ctx, "RVP_devtelhangup");
  VP_phoneoffhook = 0;
  RVP_devonhook(ctx);
  return 0;
}

ULERROR RVP_devcheckoffhook(HULINFO ctx, WORD* state) {
  if (!speakerphone()) return NVP_devcheckoffhook(ctx, state);
  if (has_telephone()) return RRVP_devcheckoffhook(ctx, state);
  return 0;
}

ULERROR RVP_devsetvolume(HULINFO ctx, SHORT level, SHORT which) {
  if (!speakerphone()) return NVP_devsetvolume(ctx, level, which);
  // Without a telephone interface there is nothing to send, and the request counts as done.
  return has_telephone() ? RRVP_devsetvolume(ctx, level, which) : 0;
}

ULERROR RVP_devhookflash(HULINFO ctx) {
  ULERROR rc = 0;
  if (!speakerphone()) {
    rc = NVP_devhookflash(ctx);
  } else if (has_telephone()) {
    rc = RRVP_devhookflash(ctx);
  } else {
    UL_errdebug(ctx, "before devhookflash");
    // This path has no flash command: it waits 501 ms, then selects voice class again.
    Sleep(501);
    rc = CM_sendcommandok(ctx, "AT#CLS=8");
    UL_errdebugstring(ctx, "hookflash ", "AT#CLS=8");
  }
  if (rc) UL_errmsg(ctx, "RVP_devhookflash", rc);
  return rc;
}

ULERROR RVP_devmute(HULINFO ctx, SHORT on) {
  if (!speakerphone()) return NVP_devmute(ctx, on);
  return has_telephone() ? RRVP_devmute(ctx, on) : 0;
}
ULERROR RVP_devtelreserved(HULINFO ctx) {
  if (!speakerphone()) return NVP_devtelreserved(ctx);
  return has_telephone() ? RRVP_devtelreserved(ctx) : 0;
}
ULERROR RVP_devtelprepare(HULINFO) { return 0; }

// A nonzero answer makes telephone models connect the voice path first, and a failure there keeps
// the window from being opened. With answer 0 the window command is posted without touching the
// modem.
ULERROR RVP_devspeakerphoneon(HULINFO ctx, SHORT answer) {
  if (!speakerphone()) return 0;
  if (!has_telephone()) {
    UL_errdebug(ctx, "RVP_devspeakerphoneon");
    VP_phoneoffhook = 1;
  } else if (answer) {
    ULERROR rc = OM_global.VENDOR == VPMODEL_ATPHONE6 ? CM_sendcommandok(ctx, "AT#CLS=8") : 0;
    if (!rc) rc = CM_sendcommandok(ctx, "AT#VLS=6");
    if (!rc) rc = answer_vcon(ctx, "after ", VPERR_LOCALDRAIN);
    if (rc) return rc;
  }
  return post_speakerphone(ctx);
}

ULERROR RVP_devspeakerphonekey(HULINFO ctx) {
  UL_errdebug(ctx, "user hits speakerphone");
  // The result is dropped, so the key handler reports 0 even when the speaker phone could not
  // start.
  RVP_devspeakerphoneon(ctx, 1);
  return 0;
}

// ---- Family 8 ----

ULERROR UP_devteldialdigit(HULINFO ctx, char digit) {
  UL_errdebug(ctx, "UP_devteldialdigit");
  // The test is for exactly 1, while speakerphone() accepts every value from 1 up. With
  // SPEAKERPHONE 2, '5' goes out as "ATDT5;".
  return tone_digit(ctx, OM_global.SPEAKERPHONE == 1 ? "AT#VTS=%c" : "ATDT%c;", digit);
}

ULERROR UP_devteldialnumber(HULINFO ctx, const char* number) {
  UL_errdebugstring(ctx, "UP_devteldialnumber", number);
  // On hook, the number is dialled as a whole; off hook, it is checked and then sent digit by
  // digit through UP_devteldialdigit.
  if (VP_phoneoffhook == 0) return dial_number(ctx, number, true, true);
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND);
  for (const char* p = number; !rc && *p; ++p) rc = UP_devteldialdigit(ctx, *p);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR UP_devteloffhook(HULINFO ctx) {
  UL_errdebug(ctx, "UP_devteloffhook");
  VP_phoneoffhook = 1;
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc) rc = UP_devswitch(ctx, 6);
  if (rc) {
    CM_dumpbuffer(ctx);
    return rc;
  }
  // A full second passes between the path switch and ATA.
  Sleep(1000);
  return answer_vcon(ctx, "done ", VPERR_LOCALDRAIN);
}

// A refused ATH is only traced; the modem is still idled and the result is 0.
ULERROR UP_devtelhangup(HULINFO ctx) {
  UL_errdebug(ctx, "UP_devtelhangup");
  VP_phoneoffhook = 0;
  if (CM_sendcommandok(ctx, "ATH")) UL_errdebug(ctx, "Hang1");
  UP_devidle(ctx);
  return 0;
}

// This family reads no hook events and reports 1 each time.
ULERROR UP_devcheckoffhook(HULINFO, WORD* state) {
  *state = 1;
  return 0;
}

// Maps a percentage to 0..255: 50 gives 127, 100 gives 255. There is no limit here as in
// RRVP_devsetvolume, so the caller must stay within 0 to 100.
ULERROR UP_devsetvolume(HULINFO ctx, SHORT level, SHORT which) {
  char command[24];
  std::snprintf(command, sizeof command, which == 0 ? "AT#VGR=%d" : "AT#VGT=%d", level * 255 / 100);
  return CM_sendcommandok(ctx, command);
}

ULERROR UP_devhookflash(HULINFO ctx) { return CM_sendcommandok(ctx, "AT#VTS=!"); }

ULERROR UP_devmute(HULINFO ctx, SHORT on) {
  // Muting sets the microphone volume to 0, the command UP_devsetvolume uses when which is not 0.
  if (on) return CM_sendcommandok(ctx, "AT#VGT=0");
  // Ending the mute sends both volumes again from the settings; their errors are ignored.
  UP_devsetvolume(ctx, OM_global.SPKVOLUME, 0);
  UP_devsetvolume(ctx, OM_global.MICVOLUME, 1);
  return 0;
}

ULERROR UP_devtelreserved(HULINFO) { return 0; }

// Takes the same modem steps as UP_devteloffhook when answer is set, but leaves VP_phoneoffhook
// alone. The window command is posted only after VCON.
ULERROR UP_devspeakerphoneon(HULINFO ctx, SHORT answer) {
  if (!speakerphone()) return 0;
  if (answer) {
    ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=8");
    if (!rc) rc = UP_devswitch(ctx, 6);
    if (rc) return rc;
    Sleep(1000);
    rc = answer_vcon(ctx, "done ", VPERR_LOCALDRAIN);
    if (rc) return rc;
  }
  return post_speakerphone(ctx);
}

// ---- Family 9 ----

ULERROR PP_devteldialdigit(HULINFO ctx, char digit) {
  UL_errdebug(ctx, "PP_devteldialdigit");
  return tone_digit(ctx, "AT#VTS={%c,2}", digit);
}

ULERROR PP_devteldialnumber(HULINFO ctx, const char* number) {
  UL_errdebugstring(ctx, "PP_devteldialnumber", number);
  // No class change before the dial and no trace after a successful one.
  return dial_number(ctx, number, false, false);
}

ULERROR PP_devteloffhook(HULINFO ctx) { return nvp_offhook(ctx, "PP_devteloffhook", "AT#VLS=6"); }
ULERROR PP_devtelhangup(HULINFO ctx) { return nvp_hangup(ctx, "PP_devtelhangup", PP_devonhook, true); }
// Uses a pending flag of its own, so a DLE half read here cannot affect NVP_devcheckoffhook.
ULERROR PP_devcheckoffhook(HULINFO ctx, WORD* state) { return check_hook(ctx, &g_ppending, state); }

ULERROR PP_devhookflash(HULINFO ctx) {
  UL_errdebug(ctx, "PP_devhookflash");
  return CM_sendcommandok(ctx, "AT#VTS=!");
}

// Volume and mute send nothing for this family and return 0, so callers need no special case.
ULERROR PP_devsetvolume(HULINFO, SHORT, SHORT) { return 0; }
ULERROR PP_devmute(HULINFO, SHORT) { return 0; }
ULERROR PP_devtelreserved(HULINFO) { return 0; }
