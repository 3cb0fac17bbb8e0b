// The play engine of the IS-101 families 7 (AVP_) and 10 (XP_): a voice
// file streamed to the line in voice transmit mode ("AT+VTX", DLE doubled,
// 6144-byte blocks while the output queue has room), the touch-tones and
// line events the modem reports read after every block by the family's key
// reader, the wait after the play, and the keys handed to the caller.
// Family 11's play through the sound card's wave device is in vp_is101wave.cpp.
#include "vpis101.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpis101fam.h"
#include "vpinternal.h"
#include "vpplayengine.h"
#include "vpplay.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

#include "ul_wave.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Streams voice files to the line while watching the modem's events, and hands the keys pressed to
// the caller. speak2files runs a play: it sets up the modem, opens the sources, enters transmit
// mode, lets send_loop feed vp::stream_voice, waits for the modem's reply and restores the port.
// Each wait and each block goes through read_keys, which checks for a user cancel and then reads
// events by the family's table. Keys collect in the shared VP_devdata buffer, so plays and key
// waits work on the same state and cannot overlap.
constexpr WORD kBlock = 6144;
constexpr DWORD kPlayBuffer = 3 * kBlock;
// Twice kBlock: a block of 6144 bytes that were all DLE would double to 12288.
constexpr SHORT kMinRoom = 12288;
// The reports are SHORT, which cannot hold 65535; the same 16 bits read as -1.
constexpr SHORT kFull = -1;                    // the report 65535

// Family 7 stores a key only after the modem's DLE '/' shield.
bool g_shield = false;

char shown(char code) { return vp::shown_key(vp::kSecretKeys, code); }

// Codes go to the trace through the kSecretKeys table, not raw.
void trace_code(HULINFO ctx, const char* label, char code) {
  char text[2] = {shown(code), 0};
  UL_errdebugstring(ctx, label, text);
}

// The length is given explicitly because several sequences begin with a zero byte, where a string
// length would come out as 0.
ULERROR send(HULINFO ctx, const char* bytes, SHORT n) { return CM_sendbytes(ctx, bytes, n); }

// VCON or OK within ms; else 47605.
ULERROR wait_vcon(HULINFO ctx, DWORD ms) {
  // The length of the wait only picks the trace text; both waits accept the same replies.
  UL_errdebug(ctx, ms > 5000 ? "waitforvconnocheck" : "waiting for abort");
  const ULERROR rc = vp::wait_reply(ctx, {"VCON", "OK"}, ms, VPERR_ABORTREPLY);
  if (!rc) UL_errdebug(ctx, vp::received("VCON") ? "gotvcon" : "gotok");
  return rc;
}

// The stop of a play: family 7 ends the data, family 10 cancels it.
ULERROR send_abort(HULINFO ctx, F f) {
  ULERROR rc = vp::drop_output(ctx);
  if (rc || f.family == 11) return rc;
  rc = f.family == 7 ? send(ctx, "\x00\x10\x03", 3) : send(ctx, "\x00\x10\x18\x10\x03", 5);
  if (rc) return rc;
  UL_errdebug(ctx, "sendabort");
  if (f.family == 7) return AVP_devwaitvcon(ctx);
  // A missing reply is not a failure for family 10, while family 7 returns the result of its wait.
  XP_devwaitvcon(ctx);
  return 0;
}

// Unlike send_abort this waits for no reply. Only family 7 sends an end of data; the others just
// drop what is queued.
ULERROR send_cancel(HULINFO ctx, F f) {
  ULERROR rc = vp::drop_output(ctx);
  if (rc) return rc;
  if (f.family == 7 && (rc = send(ctx, "\x00\x10\x03", 3)) != 0) return rc;
  if (f.family != 11) UL_errdebug(ctx, "sendcancel");
  return 0;
}

// What a full key buffer sends while the data still flows.
ULERROR send_full(HULINFO ctx, F f) {
  if (f.family == 10) {
    ULERROR rc = send(ctx, "\x00\x10\x18", 3);
    return rc ? rc : send(ctx, "\x00\x10\x03", 3);
  }
  ULERROR rc = CM_devpurgeoutput(ctx);
  if (!rc && f.family == 7) rc = send(ctx, "\x00\x10\x18\x10\x03", 5);
  return rc;
}

// XP_devsendstop only writes a trace, so on a first key family 11 alone drops sound, and family 7
// does nothing.
ULERROR first_key_action(HULINFO ctx, F f) {
  if (f.family == 10) return XP_devsendstop(ctx);
  if (f.family == 11) return CM_devpurgeoutput(ctx);
  return 0;
}

// For the codes that end input by themselves. Family 10 goes through send_abort and can therefore
// wait up to 5 seconds for the modem's reply.
ULERROR stop_key_action(HULINFO ctx, F f) {
  if (f.family == 7) return send_cancel(ctx, f);
  if (f.family == 10) return send_abort(ctx, f);
  return CM_devpurgeoutput(ctx);
}

// The user-cancel check of the key reader: 47103 once the user cancelled
// in the status window (the modem told as the family tells it).
ULERROR check_cancel(HULINFO ctx, F f) {
  if (!CM_abortpoll(ctx, 0)) return 0;
  UL_errdebug(ctx, "user cancel operation");
  // The results of telling the modem are ignored, so the caller sees the cancel and not a port
  // error.
  if (f.family == 7) send_cancel(ctx, f);
  else CM_devpurgeoutput(ctx);
  return VPERR_CANCELLED;
}

// Turns the number in a template argument into the family record; anything but 7 and 10 gives
// family 11.
const VPIS101& family(int n) { return n == 7 ? f7 : n == 10 ? f10 : f11; }

// What a stored key tells the modem: family 10 stops, family 11 stops its
// sound on the first key of a read.
template <int N>
ULERROR key_told(HULINFO ctx, char code, bool first) {
  if (N == 7) trace_code(ctx, "Got DLE = ", code);
  if (N == 11) UL_errdebugint(ctx, "maxdigit=", VP_devdata.dtmfmax);
  return first ? first_key_action(ctx, family(N)) : 0;
}

template <int N>
ULERROR single_told(HULINFO ctx, char, bool first) {
  return first ? stop_key_action(ctx, family(N)) : 0;
}

// Family 7's failing abort replaces the event; family 10 ignores its wait.
template <int N>
ULERROR tone_told(HULINFO ctx, ULERROR event) {
  const ULERROR a = send_abort(ctx, family(N));
  if (a && N == 7) event = a;
  UL_errmsg(ctx, N == 11 ? "XA_check" : "VP_check", event);
  CM_dumpbuffer(ctx);
  return event;
}

// Rows of kind tone carry the error that ends the play. speak2files treats the data and fax tones
// as a detected call and the hang-up code 'H' as a failure.
constexpr vp::EventCode kIs101Codes[] = {
    {'#', vp::EventKind::hash},
    {'*', vp::EventKind::single},
    {'b', vp::EventKind::single},
    {'d', vp::EventKind::single},
    {'D', vp::EventKind::tone, 0, VPERR_DATATONE},
    {'e', vp::EventKind::tone, 0, VPERR_DATATONE},
    {'c', vp::EventKind::tone, 0, VPERR_FAXTONE},
    {'H', vp::EventKind::tone, 0, VPERR_USERABORT},
    {'/', vp::EventKind::shield},
};

// Family 7 stores a key only after the modem's DLE '/' shield.
template <int N>
const vp::EventTable kIs101Events{.codes = kIs101Codes,
                                  .ncodes = std::size(kIs101Codes),
                                  .shielded = N == 7,
                                  .shield = N == 7 ? &g_shield : nullptr,
                                  .onkey = key_told<N>,
                                  .onsingle = single_told<N>,
                                  .ontone = tone_told<N>};

// The cancel comes first, so it wins over keys already waiting. On an early error *report is not
// written, which is why callers start it at 0.
ULERROR read_keys(HULINFO ctx, F f, SHORT* report) {
  ULERROR rc = check_cancel(ctx, f);
  if (!rc) rc = CM_devreadqueue(ctx);
  if (rc) return rc;
  // Only family 7's table is bound to g_shield, so the other families neither set nor need it.
  const vp::EventTable& t = f.family == 7 ? kIs101Events<7> : f.family == 10 ? kIs101Events<10> : kIs101Events<11>;
  return vp::read_events(ctx, t, report);
}

// The keys for ms: a complete input ends the wait (after the family's
// cancel); the time's end is no failure.
ULERROR keys_for(HULINFO ctx, F f, DWORD ms) {
  // No reply is expected, so the list is empty, and 0 as the time-out error makes an expired wait
  // a success.
  return vp::wait_reply(ctx, {}, ms, 0, [ctx, f](bool* done) {
    SHORT report = 0;
    ULERROR rc = read_keys(ctx, f, &report);
    if (rc || report != kFull) return rc;
    *done = true;
    if (f.family != 11) {
      CM_devpurgeoutput(ctx);
      send(ctx, "\x00\x10\x18\x10\x03", 5);
    }
    // Typed so that both returns of the lambda deduce the same type.
    return ULERROR{0};
  });
}

// First waits up to 30 seconds for the modem to finish the play, reading keys meanwhile, and only
// then gives the caller the extra seconds for input.
ULERROR wait_after_play(HULINFO ctx, F f, SHORT wait, SHORT seconds) {
  UL_errdebug(ctx, "waiting for touchtone");
  bool full = false;
  ULERROR rc = vp::wait_reply(ctx, {"VCON", "OK"}, 30000, VPERR_NOVCONPLAY, [ctx, f, &full](bool*) {
    SHORT report = 0;
    ULERROR rc = read_keys(ctx, f, &report);
    // Once full is set later reports are passed over, so the cancel sequence goes out only once;
    // errors still end the wait.
    if (rc || report != kFull || full) return rc;
    if (f.family == 7 && CM_where > 0) {
      full = true;
      UL_errdebug(ctx, "got dtmffull");
    } else if (f.family == 10) {
      CM_devpurgeoutput(ctx);
      send(ctx, "\x00\x10\x18\x10\x03", 5);
      full = true;
      UL_errdebug(ctx, "tt got dtmffull");
    }
    return ULERROR{0};
  });
  if (rc) return rc;
  UL_errdebug(ctx, "after OK");
  // A filled key buffer needs no further waiting, and a zero or negative time or wait flag asks
  // for none. The check also keeps a negative number of seconds out of the unsigned product below:
  // 5 becomes 5000 ms.
  if (seconds < 1 || wait < 1 || full) return 0;
  UL_errdebugint(ctx, "dtmfexist=", 0);
  return keys_for(ctx, f, static_cast<DWORD>(seconds) * 1000);
}

// Keys are still read while waiting, so a user cancel or a tone ends this wait with its own error.
ULERROR wait_ok(HULINFO ctx, F f) {
  UL_errdebugstring(ctx, "waiting for ", "OK");
  return vp::wait_reply(ctx, {"OK"}, 10000, VPERR_ABORTREPLY, [ctx, f](bool*) {
    SHORT report = 0;
    return read_keys(ctx, f, &report);
  });
}

// bits is only traced; the sample format comes from the family's vsm command.
ULERROR setup_speak(HULINFO ctx, F f, SHORT bits) {
  UL_errdebugint(ctx, "VP_devsetupspeak bps=", bits);
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) {
    // Integer steps of ten: volume 0 gives 121, 55 gives 126 and 100 gives 131. A setting from 70
    // to 79 gives 128, the fixed level of the other families.
    if (f.family == 10) rc = vp::command(ctx, "AT+VGT=%d", OM_global.LINEPLAYVOLUME * 10 / 100 + 121);
    else rc = CM_sendcommandok(ctx, "AT+VGT=128");
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VSD=128,0");
  if (!rc) rc = CM_sendcommandok(ctx, f.vsm);
  return rc;
}

// The file being played: family 7's voice files, family 10's WAVE files
// (8-bit mono at 8000 samples per second, what its modem streams).
ULERROR source_open(HULINFO ctx, F f, const char* name, VPSOURCE* s) {
  s->iswave = f.family == 10;
  // Family 11 takes this branch too when it plays through speak2files.
  if (!s->iswave) {
    ULERROR rc = LV_readfileopen(ctx, name, &s->voice);
    if (!rc) s->open = true;
    return rc;
  }
  ULERROR rc = UL_wfreadopen(ctx, name, &s->wave);
  if (rc) return rc;
  // Set before the format check, so that a file refused for its format is still marked open when
  // speak2files closes its sources.
  s->open = true;
  if (s->wave.bitspersample != 8 || s->wave.samplespersec != 8000) {
    UL_errdebugint(ctx, "wave bps=", s->wave.bitspersample);
    UL_errdebuglong(ctx, "wave rate=", s->wave.samplespersec);
    return VPERR_WAVEFORM;
  }
  return 0;
}

// Family 7 plays without a change of speed, so a purge is enough; the others must return to the
// command speed before the next command.
ULERROR restore_port(HULINFO ctx, F f) {
  if (f.family == 7) return CM_devpurge(ctx);
  return f.family == 10 ? XP_setcommandspeed(ctx) : XA_setcommandspeed(ctx);
}

// The send loop: blocks as large as the room allows, a second file after
// the separator FS DLE FS. *full: the key buffer filled (wait for OK next);
// otherwise the play ended or a key ended it (the modem is told, as when
// the buffer fills, so that it leaves transmit mode at once).
const vp::PlayRow kIs101PlayRow{.block = kBlock, .minroom = kMinRoom, .halfroom = false, .fixedblock = false,
                                .firstblock = false, .stuck = VPERR_TXTIMEOUT, .endtrace = "file done, send ETX"};

ULERROR send_loop(HULINFO ctx, F f, VPSOURCE* src, SHORT nsrc, BYTE* buffer, bool* full) {
  SHORT current = 0, report = 0;
  // Used in two places of the key check: when the key buffer fills, after *full is set, and when a
  // key ends the play, where *full stays false.
  const auto tell = [ctx, f] { return send_full(ctx, f); };
  const vp::PlayCalls calls{
      .read = [&](BYTE* b, WORD want, WORD* got) { return VP_sourceread(ctx, &src[current], b, want, got); },
      .check = vp::key_check(ctx, f.family == 7 ? AVP_devgettouchtone : f.family == 10 ? XP_devgettouchtone : XA_devgettouchtone,
                             &report, "dtmf full", [tell, full] { *full = true; return tell(); }, "send blank", tell),
      .next = [&](bool* more) -> ULERROR {
        // Leaving *more untouched tells the stream that no file follows.
        if (current + 1 >= nsrc) return 0;
        // The read callback holds current by reference, so its next read comes from the second
        // file.
        ++current;
        *more = true;
        return send(ctx, "\x1C\x10\x1C", 3);
      },
      .end = [&] { return f.family == 7 ? send(ctx, "\x10\x03\x10\x03", 4) : send(ctx, "\x00\x10\x03", 3); }};
  return vp::stream_voice(ctx, kIs101PlayRow, calls, buffer);
}

// Plays one or two files and returns the keys in digits. Resources are released on one common path
// at the end, so a step that fails sets rc and lets the later steps be skipped instead of
// returning.
ULERROR speak2files(HULINFO ctx, F f, const char* first, const char* second, SHORT timeout, SHORT wait,
                    SHORT maxdigits, char* digits) {
  // The shield is global and would otherwise carry over from an earlier play.
  if (f.family == 7) g_shield = false;
  // Emptied first, so that digits is a valid empty string on every failure.
  digits[0] = 0;
  VP_devdata.dtmfend = 0;
  VP_dtmfcurrentpos = 0;
  VP_devdata.dtmfmax = maxdigits;
  VP_devdata.tttimeout = timeout;
  if (f.family == 7) UL_errdebugint(ctx, "maxdigit=", maxdigits);
  if (OM_global.DEBUG > 1) {
    UL_errdebugint(ctx, "CM_where = ", CM_where);
    UL_errdebugint(ctx, "VP_dtmfnum = ", VP_devdata.dtmfcount);
  }
  HANDLE mem = 0;
  void* p = nullptr;
  // Nothing is open yet, so this is the one place that may return directly.
  if (UL_malloc(&mem, kPlayBuffer, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  VPSOURCE src[2];
  SHORT nsrc = 1;
  ULERROR rc = setup_speak(ctx, f, f.family == 11 ? 16 : 8);
  if (!rc) rc = source_open(ctx, f, first, &src[0]);
  if (!rc && f.family != 10 && second && second[0]) {
    rc = source_open(ctx, f, second, &src[1]);
    nsrc = 2;
  }
  // Family 10 changes speed before AT+VTX, family 11 only after the modem has answered CONNECT.
  if (!rc && f.family == 10) rc = XP_setvoicespeed(ctx, CM_flowmode);
  if (!rc) {
    VP_dtmfcurrentpos = 0;
    CMREPLY reply[1] = {};
    // The array starts zeroed and one byte less is copied, so the text stays terminated.
    std::strncpy(reply[0], f.family == 10 ? "CONNECT\r\n" : "CONNECT", CM_REPLYLEN - 1);
    SHORT index = CM_NOREPLY;
    rc = CM_sendwaitforreply(ctx, "AT+VTX", reply, 1, 5, &index);
    // The wait can succeed without the expected reply, in which case index is not 0.
    if (!rc && index != 0) rc = VPERR_NOCONNECT;
  }
  bool full = false;
  // Taken before the purge and speed change below: if one of those fails the modem is already in
  // transmit mode and must still be brought out of it.
  const bool transmitting = rc == 0;  // the modem takes voice data from here on
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "AT+VTX");
    rc = CM_devpurge(ctx);
    if (!rc && f.family == 11) rc = XA_setvoicespeed(ctx, CM_flowmode);
    VP_dtmfcurrentpos = 0;
    // Keys that arrived before the modem connected do not count as input to this play.
    VP_devdata.dtmfcount = 0;
  }
  if (!rc) rc = send_loop(ctx, f, src, nsrc, buffer, &full);
  // With a full buffer the modem has already been told to stop and owes an OK; otherwise the play
  // may still be running out.
  if (!rc) rc = full ? wait_ok(ctx, f) : wait_after_play(ctx, f, wait, timeout);
  if (!rc) {
    UL_errdebugint(ctx, "break VP_dtmfnum = ", VP_devdata.dtmfcount);
    VP_handoverdigits(maxdigits, digits);
    UL_errdebugint(ctx, "exit VP_dtmfnum = ", VP_devdata.dtmfcount);
    rc = restore_port(ctx, f);
  } else if (rc == VPERR_DATATONE || rc == VPERR_FAXTONE) {
    // tone_told has already stopped the modem, so only the port is restored and the tone is
    // returned as the result.
    UL_errdebugint(ctx, "detect = ", rc);
    restore_port(ctx, f);
  } else {
    UL_errmsg(ctx, "VP_devspeak2files", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    // The modem would take the next command as voice data, so an open play is cancelled with DLE
    // CAN first.
    if (transmitting) vp::close_open_play(ctx, [ctx] {
      const ULERROR sent = send(ctx, "\x00\x10\x18", 3);
      return sent ? sent : wait_vcon(ctx, 5000);
    });
    restore_port(ctx, f);
  }
  // Both entries are passed, including a second one that was never opened.
  for (VPSOURCE& s : src) VP_sourceclose(ctx, &s);
  UL_free(mem);
  return rc;
}

// Each file may take one key, and the first key ends the list with that key in digits. An empty
// list returns 0 with digits empty.
ULERROR speak_list(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT timeout, char* digits) {
  digits[0] = 0;
  for (SHORT i = 0; i < count; ++i) {
    // Only the last name gets the caller's time-out, so there is no pause for input between the
    // files.
    ULERROR rc = VP_devspeakfile(ctx, names[i], i == count - 1 ? timeout : 0, 0, 1, digits);
    if (rc) return rc;
    if (digits[0]) return 0;
  }
  return 0;
}

// The first file, ended by any key; else the second with the caller's
// time-out, wait and maximum.
ULERROR speak_pair(HULINFO ctx, F f, const char* first, const char* second, SHORT timeout, SHORT wait,
                   SHORT maxdigits, char* digits) {
  // A single key is enough here; it is returned to the caller and the second file is not played.
  ULERROR rc = speak2files(ctx, f, first, "", 0, 0, 1, digits);
  if (rc || digits[0]) return rc;
  return speak2files(ctx, f, second, "", timeout, wait, maxdigits, digits);
}

// Waits until key stands among two or more keys held; it and the keys
// before it are taken (47930 after 30 s).
ULERROR wait_for_key(HULINFO ctx, F f, char key) {
  return vp::wait_reply(ctx, {}, 30000, VPERR_KEYWAIT, [ctx, f, key](bool* done) {
    SHORT report = 0;
    ULERROR rc = read_keys(ctx, f, &report);
    // A single held key is left alone even if it is the one wanted.
    if (rc || VP_devdata.dtmfcount < 2) return rc;
    const char* at = static_cast<const char*>(std::memchr(VP_devdata.dtmfbuf, key, size_t(VP_devdata.dtmfcount)));
    if (!at) return rc;
    // With 12#4 held and # wanted, at is index 2 and taken is 3: one byte moves to the front, the
    // count becomes 1 and 4 is left.
    const SHORT taken = static_cast<SHORT>(at - VP_devdata.dtmfbuf + 1);
    std::memmove(VP_devdata.dtmfbuf, at + 1, size_t(VP_devdata.dtmfcount - taken));
    VP_devdata.dtmfcount = static_cast<SHORT>(VP_devdata.dtmfcount - taken);
    VP_devdata.dtmfbuf[VP_devdata.dtmfcount] = 0;
    *done = true;
    return rc;
  });
}

// A null text clears the name; a longer one is cut to VP_NAMELEN - 1 characters.
ULERROR set_name(const char* text) {
  std::snprintf(VP_devdata.curname, VP_NAMELEN, "%s", text ? text : "");
  return 0;
}

// Takes the oldest key, at once if one is held, else after waiting up to 30 seconds. Keys behind
// it move up, so 57 returns 5 and leaves 7 for the next call.
ULERROR get_key(HULINFO ctx, F f, char* key) {
  if (VP_devdata.dtmfcount < 1) {
    ULERROR rc = vp::wait_reply(ctx, {}, 30000, VPERR_KEYWAIT, [ctx, f](bool* done) {
      SHORT report = 0;
      ULERROR rc = read_keys(ctx, f, &report);
      *done = VP_devdata.dtmfcount >= 1;
      return rc;
    });
    if (rc) return rc;
  }
  *key = VP_devdata.dtmfbuf[0];
  // With one key held this moves nothing, and the count can never be 0 here because of the wait
  // above.
  std::memmove(VP_devdata.dtmfbuf, VP_devdata.dtmfbuf + 1, static_cast<size_t>(VP_devdata.dtmfcount - 1));
  --VP_devdata.dtmfcount;
  VP_devdata.dtmfbuf[VP_devdata.dtmfcount] = 0;
  trace_code(ctx, "Got DTMF=", *key);
  return 0;
}

}  // namespace

// These three are also the key checks that send_loop hands to the stream for its family.
ULERROR AVP_devgettouchtone(HULINFO ctx, SHORT* report) { return read_keys(ctx, f7, report); }
ULERROR XP_devgettouchtone(HULINFO ctx, SHORT* report) { return read_keys(ctx, f10, report); }
ULERROR XA_devgettouchtone(HULINFO ctx, SHORT* report) { return read_keys(ctx, f11, report); }

ULERROR AVP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  return wait_after_play(ctx, f7, wait, seconds);
}
ULERROR XP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  return wait_after_play(ctx, f10, wait, seconds);
}

// Does not wait for VCON or OK as the other two do; it only collects keys for the given time.
ULERROR XA_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  UL_errdebug(ctx, "waiting for timeout");
  if (seconds < 1 || wait < 1) return 0;
  return keys_for(ctx, f11, static_cast<DWORD>(seconds) * 1000);
}

// No question is put to the modem; a fax caller shows up as VPERR_FAXTONE from the event reader
// instead.
ULERROR AVP_devcheckfaxcall(HULINFO, WORD* isfax) { *isfax = 0; return 0; }
ULERROR XP_devcheckfaxcall(HULINFO, WORD* isfax) { *isfax = 0; return 0; }
ULERROR XA_devcheckfaxcall(HULINFO, WORD* isfax) { *isfax = 0; return 0; }

ULERROR AVP_devsetupspeak(HULINFO ctx, SHORT bits) { return setup_speak(ctx, f7, bits); }
ULERROR XP_devsetupspeak(HULINFO ctx, SHORT bits) { return setup_speak(ctx, f10, bits); }
ULERROR XA_devsetupspeak(HULINFO ctx, SHORT bits) { return setup_speak(ctx, f11, bits); }
ULERROR AVP_devsendabort(HULINFO ctx) { return send_abort(ctx, f7); }
ULERROR XP_devsendabort(HULINFO ctx) { return send_abort(ctx, f10); }
ULERROR AVP_devsendcancel(HULINFO ctx) { return send_cancel(ctx, f7); }
ULERROR XP_devsendcancel(HULINFO ctx) { return send_cancel(ctx, f10); }
ULERROR XA_devsendcancel(HULINFO ctx) { return send_cancel(ctx, f11); }
ULERROR AVP_devgetkey(HULINFO ctx, char* key) { return get_key(ctx, f7, key); }
ULERROR XP_devgetkey(HULINFO ctx, char* key) { return get_key(ctx, f10, key); }
ULERROR XA_devgetkey(HULINFO ctx, char* key) { return get_key(ctx, f11, key); }

ULERROR AVP_devspeak2files(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                           SHORT maxdigits, char* digits) {
  return speak2files(ctx, f7, first, second, timeout, wait, maxdigits, digits);
}
// The second name is ignored: family 10 plays one WAVE file per call.
ULERROR XP_devspeak2files(HULINFO ctx, const char* first, const char*, SHORT timeout, SHORT wait, SHORT maxdigits,
                          char* digits) {
  return speak2files(ctx, f10, first, "", timeout, wait, maxdigits, digits);
}

ULERROR AVP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  UL_errdebugstring(ctx, "VP_speakfile = ", file);
  return speak2files(ctx, f7, file, "", timeout, wait, maxdigits, digits);
}
ULERROR XP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  UL_errdebugint(ctx, file, maxdigits);
  return speak2files(ctx, f10, file, "", timeout, wait, maxdigits, digits);
}
// The two unnamed numbers are not used; the list plays through VP_devspeakfile.
ULERROR AVP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT, SHORT,
                          SHORT timeout, char* digits) {
  return speak_list(ctx, names, count, timeout, digits);
}
ULERROR XP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT, SHORT,
                         SHORT timeout, char* digits) {
  return speak_list(ctx, names, count, timeout, digits);
}
ULERROR XA_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT, SHORT,
                         SHORT timeout, char* digits) {
  return speak_list(ctx, names, count, timeout, digits);
}

ULERROR AVP_devcheckcancel(HULINFO ctx) { return check_cancel(ctx, f7); }
ULERROR XP_devcheckcancel(HULINFO ctx) { return check_cancel(ctx, f10); }
ULERROR XA_devcheckcancel(HULINFO ctx) { return check_cancel(ctx, f11); }
// Sends nothing to the modem; the first-key action of family 10 ends here with success.
ULERROR XP_devsendstop(HULINFO ctx) {
  UL_errdebug(ctx, "sendstop");
  return 0;
}
ULERROR AVP_devwaitvcon(HULINFO ctx) { return wait_vcon(ctx, 10000); }
// Half the wait of the other families, and at 5000 it also gets the abort trace text in wait_vcon.
ULERROR XP_devwaitvcon(HULINFO ctx) { return wait_vcon(ctx, 5000); }
ULERROR XA_devwaitvcon(HULINFO ctx) { return wait_vcon(ctx, 10000); }
ULERROR AVP_devwaitok(HULINFO ctx) { return wait_ok(ctx, f7); }
ULERROR XP_devwaitok(HULINFO ctx) { return wait_ok(ctx, f10); }
ULERROR XA_devwaitok(HULINFO ctx) { return wait_ok(ctx, f11); }
ULERROR AVP_devsetname(HULINFO, const char* text) { return set_name(text); }
ULERROR XP_devsetname(HULINFO, const char* text) { return set_name(text); }
ULERROR XA_devsetname(HULINFO, const char* text) { return set_name(text); }
ULERROR AVP_devwaitforkey(HULINFO ctx, char key) { return wait_for_key(ctx, f7, key); }
ULERROR XP_devwaitforkey(HULINFO ctx, char key) { return wait_for_key(ctx, f10, key); }
ULERROR XA_devwaitforkey(HULINFO ctx, char key) { return wait_for_key(ctx, f11, key); }
ULERROR AVP_devspeakpair(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                         SHORT maxdigits, char* digits) {
  return speak_pair(ctx, f7, first, second, timeout, wait, maxdigits, digits);
}
ULERROR XP_devspeakpair(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                        SHORT maxdigits, char* digits) {
  return speak_pair(ctx, f10, first, second, timeout, wait, maxdigits, digits);
}
ULERROR XA_devspeak2files(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                          SHORT maxdigits, char* digits) {
  return speak2files(ctx, f11, first, second, timeout, wait, maxdigits, digits);
}
