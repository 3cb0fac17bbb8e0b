// PBX transfer, voice dialling and touch-tones of the IS-101 families 7
// (AVP_), 10 (XP_) and 11 (XA_): the caller handed to an extension with a
// hook flash, the line listened to until the extension answers, refuses or
// the time runs out, and the call taken back when nobody took it.
#include "vpis101.h"
#include "vpdle.h"
#include "vpis101fam.h"
#include "vpinternal.h"
#include "vpvoice.h"

#include <cstdio>
#include <cstring>

namespace {


// Hands a caller to a PBX extension or dials by voice, then judges from the DLE events in a
// recorded stream what the far end did. The exported functions at the end pass a family record to
// shared workers, so the families differ only in the calls that record selects. Transfer and dial
// both go through pickup_wait, which feeds the events to a VPPICKUP that VP_pickupstart must have
// set up first. The stream has to be stopped and read to its end before the port changes speed.
// Callers get a status only when the whole operation succeeded.
ULERROR is101pbx_line_switch(HULINFO ctx, F f, SHORT device) {
  return f.family == 7 ? AVP_devswitch(ctx, device) : f.family == 10 ? XP_devswitch(ctx, device)
                                                                     : XA_devswitch(ctx, device);
}

ULERROR is101pbx_voice_speed(HULINFO ctx, F f) {
  return f.family == 7 ? AVP_setvoicespeed(ctx, CM_FLOWNONE) : f.family == 10 ? XP_setvoicespeed(ctx, CM_FLOWNONE)
                                                                              : XA_setvoicespeed(ctx, CM_FLOWNONE);
}

ULERROR is101pbx_setup_record(HULINFO ctx, F f) {
  return f.family == 7 ? AVP_devsetuprecord(ctx, 8) : f.family == 10 ? XP_devsetuprecord(ctx, 8)
                                                                     : XA_devsetuprecord(ctx, 8);
}

// After the stop sequence the modem sends what it still holds, DLE ETX and
// OK at the voice speed: all of it is read before the port changes speed,
// so the stop is not lost and the next command meets no stream (at most
// 10 s; 47703 when the stream does not end).
ULERROR read_to_stream_end(HULINFO ctx) {
  const DWORD start = GetTickCount();
  for (bool dle = false;;) {
    // The unsigned difference stays right when the tick counter wraps; the limit is looked at
    // between bytes, not during a read.
    if (GetTickCount() - start > 10000) return VPERR_RECNOVCON;
    char c = 0;
    if (ULERROR rc = CM_devreadbyte(ctx, &c)) return rc;
    if (dle && c == ETX) break;
    // A DLE after a DLE is data and clears the flag: 10h 10h 03h is a doubled byte followed by a
    // plain 03h and does not end the stream, while 10h 03h does.
    dle = !dle && c == DLE;
  }
  SHORT found = 0;
  ULERROR rc = CM_match(ctx, "OK\r\n", 5, &found);
  return rc ? rc : found ? 0 : VPERR_RECNOVCON;
}

// Records from the line without keeping the sound and lets the judge decide from the events.
// *status is written only on success; after a failure the port goes back to the command speed and
// the first error is returned, whatever the cleanup calls report.
ULERROR pickup_wait(HULINFO ctx, F f, WORD* status) {
  char name[48];
  std::snprintf(name, sizeof name, "In %s_devwaitforpickuppbx", f.prefix);
  UL_errdebug(ctx, name);
  bool switched = false;
  VPPICKUP judge;
  LONG bytes = 0;
  ULERROR rc = is101pbx_voice_speed(ctx, f);
  if (!rc) {
    switched = true;
    rc = is101pbx_setup_record(ctx, f);
  }
  if (!rc) rc = CM_sendcommand(ctx, "AT+VRX");
  if (!rc) {
    UL_errdebugstring(ctx, "   after ", "AT+VRX");
    rc = VP_receiveconnect(ctx, VPERR_RECNOCONNECT);
  }
  if (!rc) {
    VP_pickupstart(&judge, GetTickCount());
    bool stop = false;
    while (!rc && !stop) {
      char b = 0;
      if ((rc = CM_devreadbyte(ctx, &b)) != 0) break;
      // A plain byte is sound and is only counted, but it still leads to the time check below, so
      // the limit also works on a line that reports no event.
      if (b != DLE) {
        ++bytes;
      } else {
        char c = 0;
        if ((rc = CM_devreadbyte(ctx, &c)) != 0) break;
        if (c != DLE) {
          const char text[2] = {c, 0};
          UL_errdebugstring(ctx, "DLE = ", text);
        }
        if (c == ETX) break;  // the modem ended the data: no stop sequence
        stop = VP_pickupevent(&judge, c, GetTickCount());
      }
      // Asked only when no event has decided, because VP_pickuptime would overwrite the event's
      // status with its own.
      if (!stop) stop = VP_pickuptime(&judge, GetTickCount());
      // The AVP_ stop serves all three families: their stop functions share one body.
      if (stop) rc = AVP_devrecordstop(ctx);
      if (stop && !rc) rc = read_to_stream_end(ctx);
    }
  }
  if (rc) {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    VP_is101stopanddrain(ctx);
    vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWNONE);
    return rc;
  }
  UL_errdebuglong(ctx, "   final bytes = ", bytes);
  if (switched) vp::port(ctx, 19200, CM_FLOWNONE);
  for (SHORT i = 0; i < judge.count; ++i) UL_errdebuglong(ctx, "time=", judge.intervals[i]);
  *status = static_cast<WORD>(judge.status);
  return 0;
}

// Flashes the caller to the extension, listens, and then either hangs up or flashes again. *status
// is set after that last step, so a caller that gets an error finds it unchanged.
ULERROR is101pbx_call_pbx(HULINFO ctx, F f, const char* extension, WORD* status) {
  char command[CM_MAXCOMMAND + 2];
  // The extension goes into the dial command: dial characters only, and
  // it must fit.
  ULERROR rc = VP_checkdialstring(extension, static_cast<SHORT>(CM_MAXCOMMAND - std::strlen("ATS6=2X3DT!,")));
  if (rc) return rc;
  // The prefix takes 12 characters, which is what the length check left free, so the terminator
  // still fits the buffer. Extension 204 gives ATS6=2X3DT!,204: the ! is the hook flash and the
  // comma a pause before the digits.
  std::snprintf(command, sizeof command, "ATS6=2X3DT!,%s", extension);
  rc = CM_sendcommandok(ctx, "AT+VGT=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VLS=7");
  if (!rc) {
    UL_errdebugstring(ctx, "Dialing = ", command);
    rc = CM_devpurge(ctx);
  }
  if (!rc) rc = CM_sendlongcommand(ctx, command, 10);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VLS=1");
  WORD got = 0;
  if (!rc) rc = pickup_wait(ctx, f, &got);
  if (rc) return rc;
  UL_errdebugint(ctx, "pbx return status = ", got);
  // Someone or something took the call, so hanging up here leaves the caller with the extension.
  if (got == PBX_ANSWERED || got == PBX_SILENT || got == PBX_ACCEPTED) {
    rc = CM_sendcommandok(ctx, "ATH");
  } else {
    // Nobody took it: a second flash takes the caller back.
    rc = CM_sendcommandok(ctx, "AT+VLS=7");
    if (!rc) {
      UL_errdebugstring(ctx, "Dialing = ", "ATS6=2X3DT!");
      rc = CM_sendlongcommand(ctx, "ATS6=2X3DT!", 10);
    }
    if (!rc) rc = CM_sendcommandok(ctx, "AT+VLS=1");
  }
  if (rc) return rc;
  *status = got;
  return 0;
}

// Sends the number digit by digit as voice-mode tones instead of with a dial command, so the modem
// stays in voice mode and pickup_wait can record straight afterwards. The first failing tone ends
// the loop.
ULERROR is101pbx_dial(HULINFO ctx, F f, const char* number) {
  ULERROR rc = VP_checkdialstring(number, static_cast<SHORT>(CM_MAXCOMMAND - 12));
  if (rc) return rc;
  rc = is101pbx_line_switch(ctx, f, 0);
  for (const char* p = number; !rc && *p; ++p) {
    rc = vp::command(ctx, "AT+VTS={%c,30}", *p);
    if (!rc) rc = UL_delay(ctx, 100);
  }
  if (!rc) rc = UL_delay(ctx, 500);
  WORD status = 0;
  // What the far end did is not judged: the dial ends with 0 either way.
  if (!rc) rc = pickup_wait(ctx, f, &status);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

// The whole string is checked before the first tone, so a refused string sends nothing. "1,2"
// sends tone 1, waits a second and sends tone 2.
ULERROR is101pbx_beep_dtmf(HULINFO ctx, const char* tones) {
  ULERROR rc = VP_checkdialstring(tones, CM_MAXCOMMAND);
  if (rc) return rc;
  for (const char* p = tones; *p; ++p) {
    if (*p == ',') {
      UL_delay(ctx, 1000);
      continue;
    }
    char command[24];
    std::snprintf(command, sizeof command, "AT+VTS={%c,30}", *p);
    if ((rc = CM_sendlongcommand(ctx, command, 10)) != 0) return rc;
    UL_errdebugstring(ctx, "after ", command);
  }
  return 0;
}

// The dial's reply (OK first); a failure hangs up, goes back to voice
// class and releases the line.
ULERROR wait_dial_result(HULINFO ctx, F f) {
  ULERROR rc = VP_dialreply(ctx, "OK\r\n");
  if (!rc) return 0;
  // The results of the cleanup are not returned: the caller gets the error of the dial reply.
  CM_sendcommandok(ctx, "ATH");
  UL_errdebugstring(ctx, "after ", "ATH");
  UL_errdebugint(ctx, "after #CLS=0", static_cast<SHORT>(CM_sendcommandok(ctx, "AT#CLS=8")));
  is101pbx_line_switch(ctx, f, 5);
  return rc;
}

ULERROR is101pbx_answer_voice(HULINFO ctx) { return VP_answervoice(ctx, "after "); }
// The shared answer routine sends its tones through is101pbx_beep_dtmf, so the string check and
// the comma pause hold here too.
ULERROR dtmf_answer(HULINFO ctx, const char* tones) { return VP_tonesanswer(ctx, tones, is101pbx_beep_dtmf, "after "); }

}  // namespace

void VP_pickupstart(VPPICKUP* p, DWORD now) {
  *p = VPPICKUP{};
  p->start = now;
  p->last = now;
  // This value remains when the modem ends the stream before an event or the time limit decides.
  p->status = 10;
  p->armed = true;
}

// Returns true once the status is decided. Keys and tone codes decide at once; 'q' and 's' are
// judged by the time since the previous such event, or since the start for the first one.
bool VP_pickupevent(VPPICKUP* p, char code, DWORD now) {
  switch (code) {
    case '#': case '*': case 'H': case 'b': case 'd': case 'h':
      p->status = PBX_BUSY;
      return true;
    case 'q': case 's': {
      const LONG d = static_cast<LONG>(now - p->last);
      p->last = now;
      // A gap of exactly 2500 ms is not yet an answer; it falls into the next range.
      if (d > 2500) {
        p->status = PBX_ANSWERED;
        return true;
      }
      // A gap of 1501 to 2500 ms restarts the sum and clears armed, and without one such gap
      // PBX_SILENT cannot be reached. After it, events 1000 ms apart add up to 5000 at the fifth,
      // which is not enough, and to 6000 at the sixth, which decides.
      if (d > 1500) {
        p->sum = 0;
        p->armed = false;
      } else {
        p->sum += d;
        if (p->sum > 5000 && !p->armed) {
          p->status = PBX_SILENT;
          return true;
        }
      }
      // A full log drops further intervals but they are still judged; the interval that decides is
      // not logged.
      if (p->count < VP_PICKUPLOG) p->intervals[p->count++] = d;
      return false;
    }
    default: return false;
  }
}

// At exactly 30000 ms the wait goes on; the unsigned difference survives a wrap of the tick
// counter.
bool VP_pickuptime(VPPICKUP* p, DWORD now) {
  if (now - p->start <= 30000) return false;
  p->status = 1;
  return true;
}

ULERROR AVP_devcallpbx(HULINFO ctx, const char* extension, SHORT, WORD* status) {
  return is101pbx_call_pbx(ctx, f7, extension, status);
}
ULERROR XP_devcallpbx(HULINFO ctx, const char* extension, SHORT, WORD* status) {
  return is101pbx_call_pbx(ctx, f10, extension, status);
}
ULERROR XA_devcallpbx(HULINFO ctx, const char* extension, SHORT, WORD* status) {
  return is101pbx_call_pbx(ctx, f11, extension, status);
}
ULERROR AVP_devwaitforpickuppbx(HULINFO ctx, WORD* status) { return pickup_wait(ctx, f7, status); }
ULERROR XP_devwaitforpickuppbx(HULINFO ctx, WORD* status) { return pickup_wait(ctx, f10, status); }
ULERROR XA_devwaitforpickuppbx(HULINFO ctx, WORD* status) { return pickup_wait(ctx, f11, status); }
ULERROR AVP_devdial(HULINFO ctx, SHORT, const char* number) { return is101pbx_dial(ctx, f7, number); }
ULERROR XP_devdial(HULINFO ctx, SHORT, const char* number) { return is101pbx_dial(ctx, f10, number); }
ULERROR XA_devdial(HULINFO ctx, SHORT, const char* number) { return is101pbx_dial(ctx, f11, number); }
ULERROR AVP_devbeepdtmf(HULINFO ctx, const char* tones) { return is101pbx_beep_dtmf(ctx, tones); }
ULERROR XP_devbeepdtmf(HULINFO ctx, const char* tones) { return is101pbx_beep_dtmf(ctx, tones); }
ULERROR XA_devbeepdtmf(HULINFO ctx, const char* tones) { return is101pbx_beep_dtmf(ctx, tones); }
// Nothing is sent and success is reported; pickup_wait gets its silence events from the
// AT+VSD=128,50 of the record setup.
ULERROR AVP_devsetsilencedetect(HULINFO, SHORT) { return 0; }
ULERROR XP_devsetsilencedetect(HULINFO, SHORT) { return 0; }
ULERROR XA_devsetsilencedetect(HULINFO, SHORT) { return 0; }
ULERROR AVP_devwaitfordialresult(HULINFO ctx, SHORT) { return wait_dial_result(ctx, f7); }
ULERROR XP_devwaitfordialresult(HULINFO ctx, SHORT) { return wait_dial_result(ctx, f10); }
ULERROR XA_devwaitfordialresult(HULINFO ctx, SHORT) { return wait_dial_result(ctx, f11); }
ULERROR AVP_devanswervoice(HULINFO ctx) { return is101pbx_answer_voice(ctx); }
ULERROR XP_devanswervoice(HULINFO ctx) { return is101pbx_answer_voice(ctx); }
ULERROR XA_devanswervoice(HULINFO ctx) { return is101pbx_answer_voice(ctx); }
ULERROR AVP_devdtmfanswer(HULINFO ctx, const char* tones) { return dtmf_answer(ctx, tones); }
ULERROR XP_devdtmfanswer(HULINFO ctx, const char* tones) { return dtmf_answer(ctx, tones); }
ULERROR XA_devdtmfanswer(HULINFO ctx, const char* tones) { return dtmf_answer(ctx, tones); }
