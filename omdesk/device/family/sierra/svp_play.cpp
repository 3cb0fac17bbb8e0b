// Family 6's play engine: a voice file streamed after "AT#VSV" (the loop
// shared with the Cirrus family) with every DLE doubled and 00h DLE ETX DLE
// ETX at its end, the caller's keys and the line's tones read between
// blocks (DLE pairs and "#V" codes, also when a code comes in two reads),
// the nine-byte play cancel and the waits for the end of a play.
#include "vpsierra.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "vpplayengine.h"
#include "vpvoicefile.h"
#include "vpzyxel.h"

#include <cstring>
#include <iterator>

namespace {

constexpr WORD kSvpPlayBlock = 512;
constexpr SHORT kSvpPlayMinRoom = 256;
constexpr SHORT kSvpPlayFull = -1;                    // the report 65535
// How long a pass of the wait for the play's end waits for the data to leave
// the port (the keys are read between).
constexpr LONG kSvpSentSlice = 50;
const char kEnd[] = "\x00\x10\x03\x10\x03";
const char kCancel[] = "\x00\x10\x18\x10\x18\x10\x03\x10\x03";

// An event that ends the voice part of the call: the play cancelled first.
ULERROR stop_event(HULINFO ctx, ULERROR event) {
  ULERROR rc = SVP_sendplaycancel(ctx);
  if (rc) event = rc;
  UL_errmsg(ctx, "VP_gettouchtone", event);
  CM_dumpbuffer(ctx);
  return event;
}

ULERROR svp_play_voice_port(HULINFO ctx) { return vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE); }

}  // namespace

ULERROR SVP_devsetupspeak(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VS1");
  if (rc) return rc;
  UL_delay(ctx, 120);
  if ((rc = CM_sendcommandok(ctx, "AT#VSS=2")) != 0) return rc;
  UL_delay(ctx, 300);
  if ((rc = CM_sendcommandok(ctx, "AT#VT1")) != 0) return rc;
  return OM_global.PLAYVOLUMESUPPORT ? CM_sendcommandok(ctx, "AT#VGT=128") : 0;
}

namespace {

// A pass of the wait for the end of a play whose input is complete: keys
// are read until a complete input cancels the play.
ULERROR keys_step(HULINFO ctx, void*, bool* more) {
  SHORT report = 0;
  ULERROR rc = SVP_devgettouchtone(ctx, &report);
  if (rc || report != kSvpPlayFull) return rc;
  UL_errdebug(ctx, "vc-got dtmffull in vcon");
  *more = false;
  return SVP_sendplaycancel(ctx);
}

}  // namespace

ULERROR SVP_waitplayend(HULINFO ctx, DWORD ms, ULERROR timeout, ULERROR (*step)(HULINFO, void*, bool*), void* arg) {
  UL_errdebugstring(ctx, "waiting for ", "OK");
  bool more = step != nullptr, dropped = false, late = false;
  const ULERROR rc = vp::wait_reply(ctx, {"OK"}, ms, timeout, [&](bool*) -> ULERROR {
    ULERROR rc = more ? step(ctx, arg, &more) : 0;
    if (!rc) rc = CM_devreadqueue(ctx);
    if (rc || dropped || vp::received("OK")) return rc;
    // Once the data (its end included) has left the port, DTR drops: the
    // modem plays what it holds and says OK when that is done.
    CM_devwaitsent(ctx, kSvpSentSlice);
    SHORT queued = 0;
    if (CM_devgettxcount(ctx, &queued) == 0 && queued == 0) {
      CM_devswitchdtr(ctx, 1);
      dropped = true;
    }
    return rc;
  }, &late);
  if (late) UL_errdebugstring(ctx, "timeout in wait for ", "OK");
  if (dropped) CM_devswitchdtr(ctx, 0);
  return rc;
}

ULERROR SVP_waitforcancelok(HULINFO ctx) {
  UL_errdebug(ctx, "waiting for OK no check");
  return vp::wait_cancel_ok(ctx, "waitforok timeout", SVPERR_CANCELNOOK);
}

ULERROR SVP_sendplaycancel(HULINFO ctx) {
  return vp::cancel_play(ctx, kCancel, 9, SVP_waitforcancelok, "VP_sendplaycancel");
}

ULERROR SVP_checkplayabort(HULINFO ctx) { return vp::abort_play(ctx, SVP_sendplaycancel); }

ULERROR SVP_waitforok(HULINFO ctx) {
  UL_errdebug(ctx, "waiting for OK");
  SHORT found = 0;
  ULERROR rc = CM_match(ctx, "OK\r\n", 2, &found);
  if (rc || found) return rc;
  UL_errdebug(ctx, "waitforok timeout");
  if ((rc = SVP_sendplaycancel(ctx)) != 0) return rc;
  if ((rc = CM_match(ctx, "OK\r\n", 2, &found)) != 0) return rc;
  return found ? 0 : SVPERR_NOOK;
}

namespace {

// A busy, dial or ring-back tone and the chip's silence are kept as 'b'
// after the play's cancel; a hang-up, fax and data tones end the voice part.
ULERROR svp_cancel_single(HULINFO ctx, char code, bool) { return code == '*' ? 0 : SVP_sendplaycancel(ctx); }

constexpr vp::EventCode kSvpCodes[] = {
    {'#', vp::EventKind::hash},
    {'*', vp::EventKind::single},
    {'S', vp::EventKind::single, 'b'},
    {'b', vp::EventKind::single, 'b'},
    {'d', vp::EventKind::single, 'b'},
    {'r', vp::EventKind::single, 'b'},
    {'H', vp::EventKind::tone, 0, SVPERR_HANGUP},
    {'O', vp::EventKind::tone, 0, SVPERR_HANGUP},
    {'l', vp::EventKind::tone, 0, SVPERR_HANGUP},
    {'c', vp::EventKind::tone, 0, VPERR_FAXTONE},
    {'e', vp::EventKind::tone, 0, VPERR_DATATONE},
};
const vp::EventTable kSvpEvents{.codes = kSvpCodes,
                                .ncodes = std::size(kSvpCodes),
                                .masktrace = "play masking out ",
                                .vcode = SVP_vcode,
                                .lasting = true,
                                .onsingle = svp_cancel_single,
                                .ontone = stop_event};

}  // namespace

ULERROR SVP_devgettouchtone(HULINFO ctx, SHORT* report) {
  return vp::read_keys(ctx, SVP_checkplayabort, kSvpEvents, report);
}

ULERROR SVP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  static const vp::TouchToneCalls calls{SVP_devgettouchtone, SVP_sendplaycancel, nullptr, SVPERR_PLAYNOOK};
  return vp::wait_touchtones(ctx, calls, wait, seconds);
}

// The Cirrus family's answer: no fax call is known before the greeting.
ULERROR SVP_devcheckfaxcall(HULINFO ctx, WORD* isfax) { return CVP_devcheckfaxcall(ctx, isfax); }

namespace {

// The end of the data; then the wait for the play's end: with a complete
// input, the modem's OK (the keys still read), else the keys after it.
ULERROR end_play(HULINFO ctx, SHORT report, SHORT wait, SHORT seconds) {
  CM_dumpbuffer(ctx);
  ULERROR rc = CM_sendbytes(ctx, kEnd, 5);
  if (rc) return rc;
  if (report == kSvpPlayFull) return SVP_waitplayend(ctx, 10000, SVPERR_CANCELNOOK, keys_step, nullptr);
  CM_dumpbuffer(ctx);
  return SVP_devwaitfortouchtone(ctx, wait, seconds);
}

// Blocks of at most half the free room; the keys are read after every block
// and while the queue is full.
const vp::PlayRow kSvpPlayRow{.block = kSvpPlayBlock, .minroom = kSvpPlayMinRoom, .halfroom = true, .fixedblock = false,
                              .firstblock = false, .stuck = VPERR_TXTIMEOUT, .stucktrace = "dev2file timeout",
                              .slice = 10};

ULERROR stream_rest(HULINFO ctx, VOICEFILE* vf, BYTE* buffer, SHORT wait, SHORT timeout) {
  SHORT report = 0;
  return vp::stream_file(ctx, kSvpPlayRow, vf, buffer,
                         vp::key_check(ctx, SVP_devgettouchtone, &report, "dtmf full,send cancel",
                                       [ctx] { return SVP_sendplaycancel(ctx); }),
                         [&] { return end_play(ctx, report, wait, timeout); });
}

}  // namespace

ULERROR SVP_firstblock(HULINFO ctx, const char* file, VOICEFILE* vf, bool* open, BYTE* buffer, WORD block, WORD* got,
                       SHORT* len) {
  ULERROR rc = LV_readfileopen(ctx, file, vf);
  if (rc) return rc;
  *open = true;
  rc = LV_readfile(ctx, vf, buffer, block, got);
  if (!rc && *got) {
    char* text = reinterpret_cast<char*>(buffer);
    CM_stuffdle(ctx, text, text + block, static_cast<SHORT>(*got), len);
  }
  return rc;
}

ULERROR SVP_dev2files(HULINFO ctx, const char* file, const char*, SHORT timeout, SHORT wait, SHORT maxdigits,
                      char* digits) {
  UL_errdebug(ctx, "In SVP_dev2files");
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, 3u * kSvpPlayBlock, &p) || !p) return VPERR_SYSTEM;
  char* buffer = static_cast<char*>(p);
  char* stuffed = buffer + kSvpPlayBlock;
  vp::begin_keys(maxdigits, timeout, digits);
  UL_errdebugstring(ctx, "VP_speakfile = ", file);
  UL_errdebugint(ctx, "maxdigit = ", maxdigits);
  VOICEFILE vf{};
  bool open = false;
  WORD got = 0;
  SHORT len = 0;
  ULERROR rc = SVP_devsetupspeak(ctx);
  if (!rc) rc = SVP_firstblock(ctx, file, &vf, &open, reinterpret_cast<BYTE*>(buffer), kSvpPlayBlock, &got, &len);
  if (!rc) rc = vp::start_stream(ctx, "AT#VSV", "CONNECT", 5, VPERR_NOCONNECT);
  const bool transmitting = rc == 0;  // the modem takes voice data from here on
  if (!rc) {
    UL_errdebug(ctx, "after #VSV - CONNECT");
    rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWRTSCTS);
  }
  if (!rc) rc = CM_devpurge(ctx);
  if (!rc) {
    UL_delay(ctx, 200);
    if (len) rc = CM_devwrite(ctx, stuffed, len);
  }
  if (!rc) {
    if (got < kSvpPlayBlock) {
      // The whole file was in the first block: its end, no wait.
      rc = CM_sendbytes(ctx, kEnd, 5);
    } else {
      rc = stream_rest(ctx, &vf, reinterpret_cast<BYTE*>(buffer), wait, timeout);
    }
  }
  if (open) LV_readfileclose(ctx, &vf);
  UL_free(mem);
  if (rc) {
    UL_errmsg(ctx, "VP_devspeak2files", rc);
    if (transmitting) vp::close_open_play(ctx, [ctx] { return SVP_sendplaycancel(ctx); });
    UL_delay(ctx, 1000);
    svp_play_voice_port(ctx);
    return rc;
  }
  if (!OM_global.writemode) svp_play_voice_port(ctx);
  vp::hand_keys(digits);
  CM_devpurge(ctx);
  return 0;
}

ULERROR SVP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  return SVP_dev2files(ctx, file, "", timeout, wait, maxdigits, digits);
}

ULERROR SVP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait,
                          SHORT maxdigits, SHORT timeout, char* digits) {
  return ZVP_devspeakfiles(ctx, names, count, wait, maxdigits, timeout, digits);
}
