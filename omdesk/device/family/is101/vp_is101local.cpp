// Local voice of the IS-101 families 7 (AVP_), 10 (XP_) and 11 (XA_): the
// local beep, the switch to the handset, speaker or microphone, the reset
// after local use, and the play and recording of voice files on those
// devices with no call on the line, steered by the dialogs' user command.
// Families 7 and 10 stream through the modem ("AT+VTX", "AT+VRX"); family 11
// plays through the sound card's wave device and records through the modem,
// into a 16-bit WAVE file that its own plays can play. Every wait is bounded.
#include "vpis101.h"
#include "vpdle.h"
#include "vpis101fam.h"
#include "cmatcmd.h"
#include "vpdispatch.h"
#include "cmmodem.h"
#include "cmport.h"
#include "vpinternal.h"
#include "vprecord.h"
#include "vpplay.h"
#include "vpplayengine.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

#include "ul_wave.h"

#include <cstdio>
#include <cstring>

namespace {

// Two such blocks make the 12288 of kIs101localMinRoom (2 * 6144), so the queue must have room for
// two blocks before one is written. A change to one constant needs the other changed too.
constexpr WORD kIs101localPlayBlock = 6144;
constexpr SHORT kIs101localMinRoom = 12288;
constexpr WORD kIs101localRecordBlock = 6144;
// Counts the "ATH0" attempts, not the waits: seven failures mean six DTR drops with their delays
// in between.
constexpr int kResetTries = 7;
constexpr int kModemRate11 = 11025;  // family 11's "AT+VSM=129,11025"
// Also the code the checkabort routines at the end return when a dialog command is waiting.
constexpr ULERROR kStalled = 900;    // the port takes no data, or the modem never ends it

// Wraps a return: a zero code passes straight through, any other calls CM_dumpbuffer first and is
// handed back unchanged.
ULERROR dump(HULINFO ctx, ULERROR rc) {
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

// The zero preset makes "no command" the answer when the call stores nothing. Its return code is
// not looked at, so a failed poll does not end a play or recording by itself.
SHORT poll_command(HULINFO ctx) {
  SHORT command = 0;
  LV_getusercommand(ctx, &command);
  return command;
}

// Any family other than 7 and 10 is handled as family 11, here and in restore.
ULERROR is101local_set_vsm(HULINFO ctx, F f) {
  return f.family == 7 ? AVP_devsetvsm(ctx) : f.family == 10 ? XP_devsetvsm(ctx) : XA_devsetvsm(ctx);
}
// Has no branch for family 7, which would get family 11's call; is101local_setup_speak tests for
// family 7 before it comes here.
ULERROR is101local_set_flo(HULINFO ctx, F f) { return f.family == 10 ? XP_devsetflo(ctx) : XA_devsetflo(ctx); }
ULERROR restore(HULINFO ctx, F f) {
  return f.family == 7 ? AVP_resetbpsrate(ctx) : f.family == 10 ? XP_resetbpsrate(ctx) : XA_resetbpsrate(ctx);
}

// Maps the dialog's device number to the modem's line value, notes it in VP_devdata, then has
// VP_is101selectline select it. Both the noted value and VP_disable are set before the first
// command goes out, so they hold the new device even when the switch fails.
ULERROR local_switch(HULINFO ctx, F f, SHORT device) {
  UL_errdebugint(ctx, "LV_devswitch speaker = ", device);
  VP_timer.VP_disable = 0;
  SHORT value = device;
  switch (device) {
    // The numbers are not the same on both sides: device 3 becomes 6, device 5 becomes 0, and
    // devices 2 and 4 both become 4. A number outside 0 to 5 goes through unchanged.
    case 0: value = 1; break;
    case 1: value = 2; break;
    case 2: value = 4; break;
    case 3: value = 6; break;
    case 4: value = 4; break;
    case 5: value = 0; break;
    default: break;
  }
  VP_devdata.localdevice = value;
  // This is what tells device 4 from device 2: both select value 4, but VP_disable is set for
  // devices 0 to 3 and stays 0 for 4 and 5.
  if (device >= 0 && device <= 3) VP_timer.VP_disable = 1;
  ULERROR rc = 0;
  if (f.family == 7) {
    // Device 5 is the way back from local use. Family 7 hangs up and returns the port to the
    // command speed and flow control first, since the voice class command below must reach the
    // modem at that speed.
    if (device == 5) {
      rc = CM_hangup(ctx);
      if (!rc) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
      if (!rc) rc = UL_delay(ctx, 200);
    }
    if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  }
  if (!rc) rc = VP_is101selectline(ctx, f, value, device == 5);
  if (rc) {
    UL_errmsg(ctx, f.family == 7 ? "ALV_devswitch" : f.family == 10 ? "XLV_devswitch" : "XALV_devswitch", rc);
    CM_dumpbuffer(ctx);
  }
  return rc;
}

// Family 10 follows its beep with a switch to device 3 or 1. In a recording this comes after
// LV_setuprecord's own switch, so it is this choice that holds when "AT+VRX" is sent.
ULERROR local_beep(HULINFO ctx, F f) {
  ULERROR rc = CM_sendcommandok(ctx, f.family == 10 ? "AT+VTS=[800,800,10]" : "AT+VTS=[800,800,50]");
  if (!rc && f.family == 10) rc = local_switch(ctx, f, OM_global.micrec ? 3 : 1);
  return dump(ctx, rc);
}

// Families 7 and 11 must first accept a hang-up; family 10 starts at the voice class command. The
// closing switch to device 5 leaves the line value at 0 and VP_disable cleared.
ULERROR is101local_local_reset(HULINFO ctx, F f) {
  ULERROR rc = 0;
  if (f.family != 10) {
    int tries = 0;
    // Each failure but the seventh drops DTR, waits and sends a wake-up sequence before the next
    // "ATH0". The seventh replaces the modem's error with VPERR_LOCALRESET; a failing DTR drop
    // ends the loop at once with its own code.
    while ((rc = CM_sendlongcommand(ctx, "ATH0", 2)) != 0) {
      if (++tries >= kResetTries) {
        rc = VPERR_LOCALRESET;
        break;
      }
      if ((rc = CM_devdropdtr(ctx)) != 0) break;
      UL_delay(ctx, 5000);
      // The length is passed because the sequence starts with a zero byte, which would end it as a
      // C string.
      CM_sendbytes(ctx, "\x00\x10!", 3);
    }
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "AT+FCLASS=8");
    rc = is101local_set_vsm(ctx, f);
  }
  if (!rc) rc = local_switch(ctx, f, 5);
  return vp::traced(ctx, rc, "LV_devresetvoice", "after LV_devresetvoice");
}

// Brings the modem into voice class and sets output, volume, silence detection and sample format,
// in that order; the first failing command skips the rest. is101local_stream_play calls it for
// families 7 and 10, is101local_local_play directly for family 11.
ULERROR is101local_setup_speak(HULINFO ctx, F f) {
  UL_errdebugint(ctx, "LV_setupspeak speaker=", OM_global.playspeaker);
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommandok(ctx, OM_global.playspeaker ? "AT+VLS=4" : "AT+VLS=2");
  const LONG volume = OM_global.PLAYVOLUME;
  // The percentage is scaled in whole numbers: 50 gives 50 * 255 / 100 = 127 in family 7 and 121 +
  // 50 * 10 / 100 = 126 in the others, whose range is 121 to 131 for 0 to 100.
  if (!rc) rc = vp::command(ctx, "AT+VGT=%d", static_cast<int>(f.family == 7 ? volume * 255 / 100 : 121 + volume * 10 / 100));
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VSD=128,0");
  if (!rc && f.family != 7) rc = is101local_set_flo(ctx, f);
  if (!rc) rc = is101local_set_vsm(ctx, f);
  return dump(ctx, rc);
}

// Prepares the modem for "AT+VRX". The order of the steps differs by family, and family 7 makes no
// is101local_set_vsm call here.
ULERROR LV_setuprecord(HULINFO ctx, F f) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  const LONG volume = OM_global.RECORDVOLUME;
  if (f.family == 7 || f.family == 11) {
    if (!rc && f.family == 11) rc = is101local_set_vsm(ctx, f);
    // Family 11 uses the 0 to 255 scale for the recording volume, although its play volume runs
    // from 121 to 131: 50 gives 127 here.
    if (!rc) rc = vp::command(ctx, "AT+VGR=%d", static_cast<int>(volume * 255 / 100));
    if (!rc) rc = CM_sendcommandok(ctx, "AT+VSD=128,50");
    if (!rc) rc = local_switch(ctx, f, OM_global.micrec ? 3 : 1);
  } else {
    if (!rc) rc = is101local_set_vsm(ctx, f);
    if (!rc) rc = vp::command(ctx, "AT+VGR=%d", static_cast<int>(121 + volume * 10 / 100));
    if (!rc) rc = CM_sendcommandok(ctx, "AT+VSD=128,50");
    UL_errdebugint(ctx, "speaker=", OM_global.playspeaker);
    // Family 10 picks its device from the output setting at this point; the microphone setting
    // comes into it later, in local_beep.
    if (!rc) rc = local_switch(ctx, f, OM_global.LOCALOUTPUT == 2 ? 2 : 1);
  }
  return dump(ctx, rc);
}

// The pattern wait: what the port received scanned for the pattern, the
// command polled while none has come (poll false: not at all); on the first
// command the play is aborted once.
ULERROR LV_waitpattern(HULINFO ctx, const char* pattern, SHORT seconds, bool poll, SHORT* command, SHORT* found) {
  UL_errdebugstring(ctx, "waiting for pattern=", pattern);
  *found = 0;
  const size_t n = std::strlen(pattern);
  // The match position lives outside the loop, so a pattern split over two reads, "OK" in one and
  // "\r\n" in the next, is still found.
  size_t at = 0;
  bool aborted = false;
  const DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    for (SHORT i = 0; i < CM_where; ++i) {
      // After a mismatch the same byte is tried again as the pattern's first character: in
      // "OOK\r\n" the second O restarts the match instead of being lost. This is enough for
      // patterns whose first character does not occur again in them, as in "OK\r\n".
      if (CM_buffer[i] != pattern[at]) at = 0;
      if (CM_buffer[i] == pattern[at] && ++at == n) {
        *found = 1;
        // Emptying the buffer also discards whatever arrived behind the pattern in the same read.
        CM_where = 0;
        return 0;
      }
    }
    CM_where = 0;
    // Once a command has come, polling stops too, so the stored command is not overwritten by a
    // later zero. The wait then goes on for the pattern, within the same time limit.
    if (poll && !aborted && (*command = poll_command(ctx)) != 0) {
      UL_errdebugint(ctx, "got checkstatus = ", *command);
      CM_devpurgeoutput(ctx);
      CM_sendbytes(ctx, "\x00\x10\x18\x10\x03", 5);
      aborted = true;
    }
    // The unsigned subtraction stays right when the tick count wraps round to zero.
    const DWORD spent = GetTickCount() - start, limit = static_cast<DWORD>(seconds) * 1000;
    // Running out of time is not an error here: the return is 0 with *found still 0, so callers
    // must look at both.
    if (spent > limit) return 0;
    // The extra 1 carries a full wait past the limit: with 9990 of 10000 ms spent it waits up to
    // 11, and the next pass sees 10001 and ends.
    if ((rc = CM_devwaitinput(ctx, static_cast<LONG>(limit - spent + 1))) != 0) return rc;
  }
}

// Turns a missing "OK" into VPERR_LOCALREPLY after 10 seconds. Polling writes *command on each
// pass, zeros included, so callers hand in a separate variable rather than one that already holds
// a command.
ULERROR LV_waitok(HULINFO ctx, SHORT* command) {
  SHORT found = 0;
  ULERROR rc = LV_waitpattern(ctx, "OK\r\n", 10, true, command, &found);
  return rc ? rc : found ? 0 : VPERR_LOCALREPLY;
}

ULERROR LV_abortspeak(HULINFO ctx, F f) {
  // the output let go too: a modem that holds it takes the abort
  vp::drop_output(ctx);
  // The same five bytes as the abort in LV_waitpattern, with the length given because of the
  // leading zero byte.
  ULERROR rc = CM_sendbytes(ctx, "\x00\x10\x18\x10\x03", 5);
  // Family 11 waits here for the modem's "OK", without polling, as a command must not set off a
  // second abort. Whether it came is ignored; the result is that of the send.
  if (f.family == 11) {
    SHORT found = 0, command = 0;
    LV_waitpattern(ctx, "OK\r\n", 10, false, &command, &found);
  }
  return rc;
}

// Blocks as large as the room allows while the queue has room for two; the
// dialog's command after each aborts the play.
const vp::PlayRow kIs101localRow{.block = kIs101localPlayBlock, .minroom = kIs101localMinRoom, .halfroom = false,
                                 .fixedblock = false, .firstblock = false, .stuck = kStalled,
                                 .writetrace = "devwrite num="};

// Feeds the source to the modem through vp::stream_voice. The callbacks share *command with the
// caller: zero after the stream means it was not broken off by the dialog, anything else is the
// command that stopped it.
ULERROR is101local_stream(HULINFO ctx, F f, VPSOURCE* src, BYTE* block, SHORT* command) {
  const vp::PlayCalls calls{
      .read = [&](BYTE* b, WORD want, WORD* got) { return VP_sourceread(ctx, src, b, want, got); },
      .check = [&](bool, bool* stop) -> ULERROR {
        if ((*command = poll_command(ctx)) == 0) return 0;
        UL_errdebug(ctx, "replay 1");
        UL_errdebug(ctx, "dtmf full");
        *stop = true;
        return LV_abortspeak(ctx, f);
      },
      .next = {},
      .end = [ctx] { return CM_sendbytes(ctx, "\x00\x10\x03\x10\x03", 5); }};
  return vp::stream_voice(ctx, kIs101localRow, calls, block);
}

// Runs a whole modem play for families 7 and 10: set-up, "AT+VTX", the stream, and the closing
// "OK". It cleans up nothing on failure; is101local_local_play does that.
ULERROR is101local_stream_play(HULINFO ctx, F f, VPSOURCE* src, BYTE* block, SHORT* command) {
  ULERROR rc = 0;
  // Family 7 changes the rate before the set-up commands, family 10 after them, so the two
  // branches can't be merged.
  if (f.family == 7) {
    rc = AVP_setbpsrate(ctx, 8);
    if (!rc) rc = is101local_setup_speak(ctx, f);
  } else {
    rc = is101local_setup_speak(ctx, f);
    if (!rc) rc = XP_setbpsrate(ctx, 8);
  }
  // Sent without waiting for "OK", because the modem answers this command with CONNECT, which is
  // matched below.
  if (!rc) rc = CM_sendcommand(ctx, "AT+VTX");
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "AT+VTX");
    SHORT found = 0;
    rc = CM_match(ctx, "CONNECT\r\n", 10, &found);
    if (!rc && !found) rc = VPERR_LOCALREPLY;
  }
  if (rc) return rc;
  UL_errdebug(ctx, "after CONNECT");
  VP_devdata.localbusy = 2;
  VP_devdata.localstart = GetTickCount();
  if ((rc = CM_devpurge(ctx)) != 0) return rc;
  if ((rc = is101local_stream(ctx, f, src, block, command)) != 0) return rc;
  // A second variable keeps the command that stopped the stream: LV_waitok's polling would
  // overwrite it with zero. A command that comes during this last wait counts only if there was
  // none before.
  SHORT later = 0;
  rc = LV_waitok(ctx, &later);
  if (!*command) *command = later;
  return rc;
}

// After the stream: data mode, the port back, the command handed over.
ULERROR is101local_finish(HULINFO ctx, F f, SHORT command, WORD* result) {
  // A failure here returns before the port is restored and before *result is written; both callers
  // then restore it in their error path.
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=0");
  if (rc) return rc;
  CM_devpurge(ctx);
  restore(ctx, f);
  if (result) *result = static_cast<WORD>(command);
  return 0;
}

// Plays one file and reports the dialog's command through result, which may be null; 0 means the
// play was not interrupted. On an error the first code is returned, and the results of the
// clean-up calls are ignored.
ULERROR is101local_local_play(HULINFO ctx, F f, const char* file, WORD* result) {
  UL_errdebugstring(ctx, "LV_speakfile = ", file);
  SHORT command = 0;
  ULERROR rc = 0;
  char name[VP_FILENAMELEN];
  // Family 11 sends its voice through the sound card, so the modem never enters a stream and
  // success needs no is101local_finish.
  if (f.family == 11) {
    // The set-up selects the handset or speaker; a command ends the play.
    rc = is101local_setup_speak(ctx, f);
    if (!rc) rc = VP_is101wavename(file, name, sizeof name);
    if (!rc) rc = VP_is101playwave(ctx, name, &command);
    if (!rc) {
      if (result) *result = static_cast<WORD>(command);
      return 0;
    }
    UL_errmsg(ctx, "LV_devspeakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    LV_abortspeak(ctx, f);
    restore(ctx, f);
    return rc;
  }
  HANDLE mem = 0;
  void* p = nullptr;
  // Returns at once because no file is open yet and the modem has not been touched. The buffer
  // holds three play blocks, 18432 bytes.
  if (UL_malloc(&mem, 3 * kIs101localPlayBlock, &p) || !p) return VPERR_SYSTEM;
  // family 7's voice file, family 10's 8-bit WAVE file
  VPSOURCE src;
  src.iswave = f.family != 7;
  if (f.family == 7) {
    rc = LV_readfileopen(ctx, file, &src.voice);
    if (!rc) src.open = true;
  } else {
    rc = VP_is101wavename(file, name, sizeof name);
    if (!rc) rc = UL_wfreadopen(ctx, name, &src.wave);
    if (!rc) {
      // Marked open before the format check, so that a file refused for its format is still closed
      // at the end.
      src.open = true;
      // The file must match the 8-bit, 8000 per second set-up, as nothing on this path converts
      // samples.
      if (src.wave.bitspersample != 8 || src.wave.samplespersec != 8000) rc = VPERR_WAVEFORM;
    }
  }
  if (!rc) rc = is101local_stream_play(ctx, f, &src, static_cast<BYTE*>(p), &command);
  if (!rc) rc = is101local_finish(ctx, f, command, result);
  // Runs for a file that would not open as well as for a broken stream: the abort and the restore
  // are sent whichever step failed.
  if (rc) {
    UL_errmsg(ctx, "LV_devspeakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    LV_abortspeak(ctx, f);
    restore(ctx, f);
  }
  VP_sourceclose(ctx, &src);
  UL_free(mem);
  return rc;
}

// A local recording on its way into the file: family 7's voice file,
// family 10's 8-bit WAVE file, family 11's 16-bit WAVE file (its modem's
// 8-bit samples widened).
struct Is101localTake {
  F f;
  VOICEFILE voice{};
  WAVEFILE wave{};
  bool open = false;
  BYTE buf[kIs101localRecordBlock + 2] = {};
};

// Family 7 uses the file name as given and takes its bits from the device data; the others go
// through VP_is101wavename. The open flag is set on success alone, which lets take_close run after
// any failure.
ULERROR take_open(HULINFO ctx, Is101localTake* t, const char* file) {
  ULERROR rc = 0;
  if (t->f.family == 7) {
    t->voice.bits = VP_devdata.localbps;
    rc = LV_writefileopen(ctx, file, &t->voice);
  } else {
    char name[VP_FILENAMELEN];
    if ((rc = VP_is101wavename(file, name, sizeof name)) != 0) return rc;
    const bool wide = t->f.family == 11;
    t->wave.bitspersample = wide ? 16 : 8;
    t->wave.formattag = 1;
    // Family 11's header must carry the modem's own rate of 11025, or the file would play at the
    // wrong speed.
    t->wave.samplespersec = wide ? kModemRate11 : 8000;
    rc = UL_wfwriteopen(ctx, name, &t->wave);
  }
  if (!rc) t->open = true;
  return rc;
}

// The recorder's write callback. Families 7 and 10 store the modem's bytes as they are held.
ULERROR take_flush(HULINFO ctx, VPRECSTATE* s) {
  Is101localTake* t = static_cast<Is101localTake*>(s->out);
  if (t->f.family == 7) return LV_writefile(ctx, &t->voice, s->buffer, s->held);
  if (t->f.family == 10) return UL_wfwritedata(ctx, &t->wave, s->buffer, s->held);
  SHORT wide[kIs101localRecordBlock + 2];
  UL_wf8to16bit(ctx, s->buffer, s->held, wide);
  // The size is in bytes, two for each widened sample: 6144 held samples are written as 12288
  // bytes.
  return UL_wfwritedata(ctx, &t->wave, wide, static_cast<DWORD>(s->held) * 2);
}

// Does nothing unless take_open succeeded, and clears the flag so that a second call has no
// effect.
void take_close(HULINFO ctx, Is101localTake* t) {
  if (!t->open) return;
  if (t->f.family == 7) LV_writefileclose(ctx, &t->voice);
  else UL_wfwriteclose(ctx, &t->wave);
  t->open = false;
}

ULERROR is101local_record_stop(HULINFO ctx, F f) {
  CM_devpurge(ctx);
  return f.family == 7 ? AVP_devrecordstop(ctx) : f.family == 10 ? XP_devrecordstop(ctx) : XA_devrecordstop(ctx);
}

// The modem's data after the stop, up to its DLE ETX (30 s at most).
ULERROR LV_waitdleetx(HULINFO ctx, VPRECSTATE* s) {
  UL_errdebug(ctx, "Wait for <DLE><ETX>");
  // Family 10 drains in full blocks of 6144, the others in pieces of 512.
  const WORD size = static_cast<Is101localTake*>(s->out)->f.family == 10 ? kIs101localRecordBlock : 512;
  return VP_recorddrain(ctx, s, size, 30000, kStalled, 101);
}

// The recorder passes no family, so it is fetched from the take behind s->out; is101local_event
// does the same.
ULERROR is101local_stop(HULINFO ctx, VPRECSTATE* s, char) {
  return is101local_record_stop(ctx, static_cast<Is101localTake*>(s->out)->f);
}

// '#' and 'h' stop the recording, 'q' too but in family 10.
ULERROR is101local_event(HULINFO ctx, VPRECSTATE* s, char c) {
  F f = static_cast<Is101localTake*>(s->out)->f;
  if (c != '#' && c != 'h' && (c != 'q' || f.family == 10)) return 0;
  // is101local_local_record passes this flag on to VP_recordend, which is how the end of the
  // recording learns that a key caused it.
  s->ended = true;
  return VP_recordstop(ctx, s, c);
}

// The dialog's command every 201 passes and after each block, behind the
// time limit; a stop ends the read (the rest is drained after it).
constexpr VPRECORD kIs101localRecord = {
    .block = kIs101localRecordBlock, .skip = 0, .afterblock = "wlu", .pollevery = 201, .polloffset = 1,
    .limitatpass = false, .nolimitzero = true, .limitends = true, .limitafterstop = false, .localtrace = false,
    .userends = true, .stoponce = false, .dropdle = false, .mask = false, .masktrace = nullptr,
    .masktracecode = false, .trace = true, .tracedebug = false, .secret = nullptr, .notrace = nullptr,
    .etxtext = nullptr, .etxquiet = false, .tracedle = false, .vcode = nullptr, .vcodetrace = false, .code = nullptr,
    .write = take_flush, .event = is101local_event, .stop = is101local_stop, .cancel = nullptr};

// The modem's end reply after a local recording: family 10 without a look
// at the dialog's command.
ULERROR is101local_record_reply(HULINFO ctx, F f, SHORT* command) {
  // Stays 0 in family 10, whose wait does not poll. In the others a command may still arrive here,
  // and is kept if the recording itself brought none.
  SHORT later = 0;
  ULERROR rc = 0;
  if (f.family == 10) {
    SHORT found = 0;
    rc = LV_waitpattern(ctx, "OK\r\n", 10, false, &later, &found);
    if (!rc && !found) rc = VPERR_LOCALREPLY;
  } else {
    rc = LV_waitok(ctx, &later);
  }
  if (!*command) *command = later;
  return rc;
}

// Records one file: port and modem set-up, file, beep, "AT+VRX", the read loop, the drain, the
// modem's "OK" and the return to data mode. Each step runs only if the ones before it succeeded,
// and the code that failed first is returned.
ULERROR is101local_local_record(HULINFO ctx, F f, const char* file, WORD* result) {
  SHORT command = 0;
  WORD user = 0;
  UL_showhourglass(ctx, -1);
  // On the heap because it carries the record buffer of over 6 KB.
  Is101localTake* t = new Is101localTake{f};
  ULERROR rc = 0;
  // Family 7 moves to the voice speed before the set-up commands, the other families after them.
  if (f.family == 7) rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  if (!rc) rc = LV_setuprecord(ctx, f);
  UL_errdebugstring(ctx, "VP_devlocalrecfile = ", file);
  UL_errdebugint(ctx, "localbps = ", VP_devdata.localbps);
  // Opened before the beep, so a file that can't be created fails without the user being told to
  // speak.
  if (!rc) rc = take_open(ctx, t, file);
  // Family 11 too takes the voice speed before the stream starts: a speed
  // changed after CONNECT garbles the stream, the stop bytes included.
  if (!rc && f.family != 7) rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  if (!rc) rc = local_beep(ctx, f);
  if (!rc) rc = VP_recordconnect(ctx, "AT+VRX", nullptr, 5, VPERR_LOCALREPLY);
  UL_showhourglass(ctx, 1);
  VPRECSTATE s;
  // Runs even after a failure, so that the state read below, such as s.ended and s.stopped, is set
  // up on that path too.
  VP_recordbegin(&s, kIs101localRecord, t->buf, t, OM_global.LOCALRECORDTIMEOUT);
  s.command = &user;
  if (!rc) {
    VP_devdata.localstart = s.start;
    rc = VP_recordread(ctx, &s);
  }
  command = static_cast<SHORT>(user);
  if (!rc) rc = VP_recordend(ctx, &s, s.ended, nullptr, 0, 0);
  // Data is still on its way only when a stop was sent; it must be read up to the end mark, or it
  // would stand before the "OK" awaited next.
  if (!rc && s.stopped) rc = LV_waitdleetx(ctx, &s);
  if (!rc) rc = is101local_record_reply(ctx, f, &command);
  if (!rc) rc = is101local_finish(ctx, f, command, result);
  // The stop is sent whichever step failed, as the modem may still be streaming; the port is
  // restored after it.
  if (rc) {
    UL_errmsg(ctx, "VP_devlocalrecfile", rc);
    CM_dumpbuffer(ctx);
    is101local_record_stop(ctx, f);
    restore(ctx, f);
    UL_showhourglass(ctx, 1);
  }
  // Reached on success and failure alike: a recording that broke off is closed, and this routine
  // does not delete it.
  take_close(ctx, t);
  delete t;
  return rc;
}

}  // namespace

// The entry points from here on bind one family to the shared routines above; the family tag is
// all that differs between the three of a kind.
ULERROR AVP_lvsetupspeak(HULINFO ctx) { return is101local_setup_speak(ctx, f7); }
ULERROR XP_lvsetupspeak(HULINFO ctx) { return is101local_setup_speak(ctx, f10); }
ULERROR XA_lvsetupspeak(HULINFO ctx) { return is101local_setup_speak(ctx, f11); }
ULERROR AVP_devlocalbeep(HULINFO ctx) { return local_beep(ctx, f7); }
ULERROR XP_devlocalbeep(HULINFO ctx) { return local_beep(ctx, f10); }
ULERROR XA_devlocalbeep(HULINFO ctx) { return local_beep(ctx, f11); }
ULERROR ALV_devswitch(HULINFO ctx, SHORT device) { return local_switch(ctx, f7, device); }
ULERROR XLV_devswitch(HULINFO ctx, SHORT device) { return local_switch(ctx, f10, device); }
ULERROR XALV_devswitch(HULINFO ctx, SHORT device) { return local_switch(ctx, f11, device); }
ULERROR AVP_devlocalresetvoice(HULINFO ctx) { return is101local_local_reset(ctx, f7); }
ULERROR XP_devlocalresetvoice(HULINFO ctx) { return is101local_local_reset(ctx, f10); }
ULERROR XA_devlocalresetvoice(HULINFO ctx) { return is101local_local_reset(ctx, f11); }
// The SHORT parameter is ignored in all three families; the output comes from
// OM_global.playspeaker.
ULERROR AVP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return is101local_local_play(ctx, f7, file, command);
}
ULERROR XP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return is101local_local_play(ctx, f10, file, command);
}
ULERROR XA_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return is101local_local_play(ctx, f11, file, command);
}
ULERROR AVP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) { return is101local_local_record(ctx, f7, file, command); }
ULERROR XP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) { return is101local_local_record(ctx, f10, file, command); }
ULERROR XA_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) { return is101local_local_record(ctx, f11, file, command); }

// ---- local voice's routines that nothing calls -----------------------------

namespace {

ULERROR send_init(HULINFO ctx) {
  // Asks for replies in words, no echo and no automatic answer. The waits in this file compare
  // text such as "OK\r\n", which numeric replies would not match.
  ULERROR rc = CM_sendcommandok(ctx, "ATV1E0S0=0");
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "ATV1E0S0=0");
    rc = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
  }
  return dump(ctx, rc);
}

}  // namespace

ULERROR ALV_sendinit(HULINFO ctx) { return send_init(ctx); }
ULERROR XLV_sendinit(HULINFO ctx) { return send_init(ctx); }
ULERROR XALV_sendinit(HULINFO ctx) { return send_init(ctx); }
// The comma expression stores the figure and returns 0 for success; bytes must not be null.
ULERROR ALV_bytespersecond(HULINFO, SHORT, LONG* bytes) { return *bytes = 8000, 0; }
ULERROR XLV_bytespersecond(HULINFO, SHORT, LONG* bytes) { return *bytes = 4000, 0; }
ULERROR XALV_bytespersecond(HULINFO, SHORT, LONG* bytes) { return *bytes = 4000, 0; }
// The AT# families' file information: the header's format through the dispatch.
ULERROR ALV_fileinfo(HULINFO ctx, const char* file, WORD* bits, DWORD* rate, LONG* tenths) {
  return RVP_devfileinfo(ctx, file, bits, rate, tenths);
}
ULERROR XLV_fileinfo(HULINFO ctx, const char* file, WORD* bits, DWORD* rate, LONG* tenths) {
  return RVP_devfileinfo(ctx, file, bits, rate, tenths);
}
ULERROR XALV_fileinfo(HULINFO ctx, const char* file, WORD* bits, DWORD* rate, LONG* tenths) {
  return RVP_devfileinfo(ctx, file, bits, rate, tenths);
}
ULERROR AVP_lvnothing(HULINFO, SHORT) { return 0; }
ULERROR XP_lvnothing(HULINFO, SHORT) { return 0; }
ULERROR XA_lvnothing(HULINFO, SHORT) { return 0; }
ULERROR AVP_lvidle(HULINFO) { return 0; }
ULERROR XP_lvidle(HULINFO) { return 0; }
ULERROR XA_lvidle(HULINFO) { return 0; }
// Tells that a command came but not which one: the value polled is dropped and kStalled returned
// in its place.
ULERROR AVP_checkabort(HULINFO ctx) { return poll_command(ctx) ? kStalled : 0; }
ULERROR XP_checkabort(HULINFO ctx) { return poll_command(ctx) ? kStalled : 0; }
// Swaps the two halves of each byte in place: 0x3A becomes 0xA3, the cast cutting off the bits
// shifted past the byte. A second call restores the buffer, and a length of 0 or less leaves it
// alone.
void XP_swapnibbles(BYTE* buffer, LONG length) {
  for (LONG i = 0; i < length; ++i) buffer[i] = static_cast<BYTE>((buffer[i] << 4) | (buffer[i] >> 4));
}
