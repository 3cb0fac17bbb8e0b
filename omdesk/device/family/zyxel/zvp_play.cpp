// The Zyxel family's play engine: a voice file streamed under "AT+VTX" in
// blocks of half the room left (at most 512 bytes), DLE doubled, the keys
// and tones read after every full block; the end (DLE ETX DLE ETX), the
// cancels (00h DLE ETX DLE ETX after a complete collection, 00h DLE DC4 on
// a tone or the user's cancel) and the modem's end reply (VCON, model 52
// OK, or NO CARRIER).
#include "vpzyxel.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vpplayengine.h"
#include "vpvoicefile.h"

#include <cstring>
#include <iterator>

namespace {

constexpr SHORT kZvpPlayFull = -1;
constexpr WORD kZvpPlayBlock = 512;

bool zvp_play_model52() { return OM_global.VENDOR == VPMODEL_ZYXEL52; }
const char* end_reply() { return zvp_play_model52() ? "OK" : "VCON"; }

bool zvp_play_buffer_has(const char* text) {
  SHORT pos = -1;
  CM_findstring(0, CM_buffer, text, CM_where, &pos);
  return pos >= 0;
}

bool zvp_play_complete() {
  const DEVDATA& d = VP_devdata;
  return d.dtmfend || (d.dtmfcount > 0 && d.dtmfbuf[d.dtmfcount - 1] == '#');
}

// The end reply or NO CARRIER within ms, reading keys when asked.
ULERROR wait_end(HULINFO ctx, DWORD ms, bool keys) {
  const auto read_keys = [ctx](bool*) {
    SHORT report = 0;
    return ZVP_devgettouchtone(ctx, &report);
  };
  return vp::wait_reply(ctx, {end_reply(), "NO CARRIER"}, ms, ZVPERR_TIMEOUT,
                        keys ? std::function<ULERROR(bool*)>(read_keys) : nullptr);
}

ULERROR event(HULINFO ctx, ULERROR code) {
  ULERROR rc = ZVP_sendcancel(ctx);
  return rc ? rc : code;
}

}  // namespace

ULERROR ZVP_waitplayend(HULINFO ctx) {
  UL_errdebugstring(ctx, "waiting for ", zvp_play_model52() ? "OK or NO CARRIER" : "VCON or NO CARRIER");
  return wait_end(ctx, 10000, true);
}

ULERROR ZVP_checkplayabort(HULINFO ctx) {
  if (!CM_abortpoll(ctx, 0)) return 0;
  UL_errdebug(ctx, "user cancel operation");
  return event(ctx, ZVPERR_CANCELLED);
}

ULERROR ZVP_setplaymode(HULINFO ctx, SHORT bits) {
  ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWXONXOFF);
  if (!rc) {
    CM_sleep(ctx, 201);
    rc = vp::command(ctx, "AT+VSM=%d", bits);
  }
  return rc ? rc : CM_sendcommandok(ctx, "AT+VGT=120");
}

ULERROR ZVP_waitvcon(HULINFO ctx) {
  UL_errdebugstring(ctx, "waiting for ", end_reply());
  return wait_end(ctx, 10000, false);
}

ULERROR ZVP_sendcancel(HULINFO ctx) {
  // the output let go too: a modem that holds it takes the cancel
  ULERROR rc = vp::drop_output(ctx);
  if (!rc) rc = CM_sendbytes(ctx, "\x00\x10\x14", 3);
  if (rc) return rc;
  UL_errdebug(ctx, "sendcancel");
  return ZVP_waitvcon(ctx);
}

ULERROR ZVP_sendplaycancel(HULINFO ctx) {
  return vp::cancel_play(ctx, "\x00\x10\x03\x10\x03", 5, ZVP_waitvcon, "ZVP_sendplaycancel");
}

namespace {

// '*', busy and the chip's I and L end the play with a cancel before they
// are kept; fax and data tones and a lifted handset end the voice part.
ULERROR zvp_cancel_single(HULINFO ctx, char, bool) { return ZVP_sendcancel(ctx); }

constexpr vp::EventCode kZvpCodes[] = {
    {'#', vp::EventKind::hash},
    {'*', vp::EventKind::single},
    {'b', vp::EventKind::single},
    {'I', vp::EventKind::single},
    {'L', vp::EventKind::single},
    {'c', vp::EventKind::tone, 0, VPERR_FAXTONE},
    {'e', vp::EventKind::tone, 0, VPERR_DATATONE},
    {'H', vp::EventKind::tone, 0, ZVPERR_HANDSET},
    {'h', vp::EventKind::tone, 0, ZVPERR_HANDSET},
};
const vp::EventTable kZvpEvents{.codes = kZvpCodes,
                                .ncodes = std::size(kZvpCodes),
                                .keys = "0123456789ABCD",
                                .secret = "0123456789ABCD#*",
                                .eachkey = true,
                                .lasting = true,
                                .onsingle = zvp_cancel_single,
                                .ontone = event};

}  // namespace

ULERROR ZVP_devgettouchtone(HULINFO ctx, SHORT* report) {
  return vp::read_keys(ctx, ZVP_checkplayabort, kZvpEvents, report, true);
}

namespace {

// The end reply or NO CARRIER has come.
bool play_ended() { return zvp_play_buffer_has(end_reply()) || zvp_play_buffer_has("NO CARRIER"); }

// A complete input counts once the modem has sent something.
ULERROR wait_keys(HULINFO ctx, SHORT* report) {
  const ULERROR rc = ZVP_devgettouchtone(ctx, report);
  if (!rc && CM_where <= 0 && *report == kZvpPlayFull) *report = 0;
  return rc;
}

}  // namespace

ULERROR ZVP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  // After its end reply the wait stops once the input is complete.
  static const vp::TouchToneCalls calls{.gettouchtone = wait_keys,
                                        .cancel = ZVP_sendplaycancel,
                                        .afterok = nullptr,
                                        .timeout = ZVPERR_TIMEOUT,
                                        .ended = play_ended,
                                        .endname = end_reply,
                                        .enough = zvp_play_complete,
                                        .fullbefore = "got dtmffull",
                                        .fullafter = "got dtmffull",
                                        .later = nullptr};
  return vp::wait_touchtones(ctx, calls, wait, seconds);
}

namespace {

// Blocks of at most half the free room, the keys read after each.
const vp::PlayRow kZvpPlayRow{.block = kZvpPlayBlock, .minroom = 16, .halfroom = true, .fixedblock = false,
                              .firstblock = false, .stuck = ZVPERR_TIMEOUT};

// The end of the data; then the end reply, or with the input still open
// the wait for keys.
ULERROR stream_play(HULINFO ctx, VOICEFILE* vf, BYTE* buffer, SHORT wait, SHORT timeout) {
  SHORT report = 0;
  const auto end = [&]() -> ULERROR {
    const ULERROR rc = CM_sendbytes(ctx, "\x10\x03\x10\x03", 4);
    if (rc) return rc;
    return report == kZvpPlayFull ? ZVP_waitplayend(ctx) : ZVP_devwaitfortouchtone(ctx, wait, timeout);
  };
  return vp::stream_file(ctx, kZvpPlayRow, vf, buffer,
                         vp::key_check(ctx, ZVP_devgettouchtone, &report, "dtmf full", [ctx] { return ZVP_sendplaycancel(ctx); }),
                         end);
}

}  // namespace

ULERROR ZVP_devspeak2files(HULINFO ctx, const char* file, const char*, SHORT timeout, SHORT wait, SHORT maxdigits,
                           char* digits) {
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, 3u * kZvpPlayBlock, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  vp::begin_keys(maxdigits, timeout, digits);
  UL_errdebugstring(ctx, "VP_speakfile = ", file);
  UL_errdebugint(ctx, "maxdigit = ", maxdigits);
  VOICEFILE vf{};
  bool open = false;
  ULERROR rc = LV_readfileopen(ctx, file, &vf);
  if (!rc) open = true;
  const SHORT bits = vf.bits == 3 || vf.bits == 4 ? vf.bits : 2;
  // The play mode: the port to the voice speed, the file's compression.
  if (!rc) rc = ZVP_setplaymode(ctx, bits);
  if (!rc) rc = ZVP_devswitch(ctx, 0);
  if (!rc) {
    UL_errdebugint(ctx, "file bps=", bits);
    rc = vp::start_stream(ctx, "AT+VTX", "CONNECT", 5, VPERR_NOCONNECT);
  }
  const bool transmitting = rc == 0;  // the modem takes voice data from here on
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "AT+VTX");
    rc = CM_devpurge(ctx);
  }
  if (!rc) rc = stream_play(ctx, &vf, buffer, wait, timeout);
  if (rc) {
    UL_errmsg(ctx, "VP_speakfile", rc);
    if (rc == VPERR_DATATONE || rc == VPERR_FAXTONE) {
      UL_errdebugint(ctx, "detect = ", static_cast<SHORT>(rc));
      UL_errdebugint(ctx, "waitforvcon=", static_cast<SHORT>(ZVP_waitvcon(ctx)));
      UL_errdebugint(ctx, "ATs39 =", static_cast<SHORT>(CM_sendcommandok(ctx, "ATS39=64")));
      ZVP_setvoiceport(ctx);
    } else {
      if (transmitting) vp::close_open_play(ctx, [ctx] { return ZVP_sendcancel(ctx); });
      CM_devreadqueue(ctx);
      CM_dumpbuffer(ctx);
    }
  } else {
    vp::hand_keys(digits);
  }
  UL_free(mem);
  if (open) LV_readfileclose(ctx, &vf);
  return rc;
}

ULERROR ZVP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  return ZVP_devspeak2files(ctx, file, "", timeout, wait, maxdigits, digits);
}

ULERROR ZVP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT, SHORT,
                          SHORT timeout, char* digits) {
  digits[0] = 0;
  for (SHORT i = 0; i < count; ++i) {
    ULERROR rc = VP_devspeakfile(ctx, names[i], i == count - 1 ? timeout : 0, 0, 1, digits);
    if (rc) return rc;
    if (digits[0]) return 0;
  }
  return 0;
}
