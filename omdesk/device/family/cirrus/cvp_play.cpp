// The Cirrus family's play engines: a voice file (or a list of files under
// one "AT#VPY") streamed with every DLE doubled and 00h DLE ETX at its end,
// the caller's keys and the line's tones read between blocks (the chip's
// letters E, F, N, g, e translated, the play mask tested first), the play
// cancel (00h DLE A DLE ETX DLE ETX, then OK) and the wait for keys after
// the play.
#include "vpcirrus.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vpplayengine.h"
#include "vpvoicefile.h"

#include <cstring>
#include <iterator>

namespace {

constexpr SHORT kCvpPlayFull = -1;                    // the report 65535

ULERROR cvp_play_command_port(HULINFO ctx) { return vp::port(ctx, 19200, CM_FLOWNONE); }

// A tone that ends the call's voice part: the play is cancelled first.
ULERROR tone_event(HULINFO ctx, ULERROR event) {
  ULERROR rc = CVP_sendplaycancel(ctx);
  if (rc) event = rc;
  UL_errmsg(ctx, "VP_gettouchtone", event);
  CM_dumpbuffer(ctx);
  return event;
}

}  // namespace

// The modem's OK after a play cancel, read without looking at keys (10 s).
ULERROR CVP_waitforcancelok(HULINFO ctx) {
  UL_errdebug(ctx, "waiting for VCON no check");
  return vp::wait_cancel_ok(ctx, "waitforvcon timeout", CVPERR_CANCELNOOK);
}

ULERROR CVP_sendplaycancel(HULINFO ctx) {
  return vp::cancel_play(ctx, "\x00\x10\x41\x10\x03\x10\x03", 7, CVP_waitforcancelok, "CVP_sendplaycancel");
}

// The status window's buttons (Cancel 13000, the speaker phone 47108): the
// play is cancelled and the button's status returned.
ULERROR CVP_checkusercancel(HULINFO ctx) { return vp::abort_play(ctx, CVP_sendplaycancel); }

ULERROR CVP_setplayvolume(HULINFO ctx) {
  return vp::command(ctx, "AT#VPL=%d", OM_global.PLAYVOLUME * 10 / 100 + 121);
}

// The modem's OK (10 s) with the keys read meanwhile; a complete input
// cancels the play. (The play engines wait through CVP_devwaitfortouchtone.)
ULERROR CVP_waitforvcon(HULINFO ctx) {
  UL_errdebug(ctx, "waiting for VCON");
  bool late = false;
  const ULERROR rc = vp::wait_reply(ctx, {"OK"}, 10000, CVPERR_CANCELNOOK, [ctx](bool* done) {
    SHORT report = 0;
    ULERROR rc = CVP_devgettouchtone(ctx, &report);
    if (rc || report != kCvpPlayFull) return rc;
    UL_errdebug(ctx, "vc-got dtmffull in vcon");
    *done = true;
    return CVP_sendplaycancel(ctx);
  }, &late);
  if (late) UL_errdebug(ctx, "waitforvcon timeout");
  return rc;
}

namespace {

// The chip's codes: E and F are its '*' and '#', N its fax tone, g its data
// tone and e its busy tone.
constexpr vp::EventCode kCvpCodes[] = {
    {'#', vp::EventKind::hash},   {'F', vp::EventKind::hash, '#'},
    {'*', vp::EventKind::single}, {'E', vp::EventKind::single, '*'},
    {'b', vp::EventKind::single}, {'e', vp::EventKind::single, 'b'},
    {'q', vp::EventKind::single}, {'s', vp::EventKind::single},
    {'c', vp::EventKind::tone, 0, VPERR_FAXTONE},  {'N', vp::EventKind::tone, 0, VPERR_FAXTONE},
    {'D', vp::EventKind::tone, 0, VPERR_DATATONE}, {'g', vp::EventKind::tone, 0, VPERR_DATATONE},
};
const vp::EventTable kCvpEvents{.codes = kCvpCodes,
                                .ncodes = std::size(kCvpCodes),
                                .secret = "0123456789#*EF",
                                .eachkey = true,
                                .lasting = true,
                                .ontone = tone_event};

}  // namespace

ULERROR CVP_devgettouchtone(HULINFO ctx, SHORT* report) {
  return vp::read_keys(ctx, CVP_checkusercancel, kCvpEvents, report);
}

ULERROR CVP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  static const vp::TouchToneCalls calls{CVP_devgettouchtone, CVP_sendplaycancel, cvp_play_command_port, CVPERR_PLAYNOOK};
  return vp::wait_touchtones(ctx, calls, wait, seconds);
}

ULERROR CVP_devcheckfaxcall(HULINFO, WORD* isfax) {
  *isfax = 0;
  return 0;
}

namespace {

// What tells the single-file engine from the list engine: the play table's
// row (the list streams smaller blocks on less room), model 12's #VSR/#VSM
// before the play, XON/XOFF whatever the port's flow mode, the failure's
// trace name.
struct Engine {
  vp::PlayRow row;
  bool format;
  bool listflow;
  const char* name;
};

// The keys are read after every block and while the queue is full.
constexpr DWORD kCvpKeySlice = 10;

const Engine kSingle = {{.block = 2048, .minroom = 4096, .halfroom = false, .fixedblock = false, .firstblock = false,
                         .stuck = VPERR_TXTIMEOUT, .stucktrace = "dev2file timeout", .slice = kCvpKeySlice},
                        true, false, "VP_devspeak2files"};
const Engine kList = {{.block = 512, .minroom = 256, .halfroom = false, .fixedblock = false, .firstblock = false,
                       .stuck = VPERR_TXTIMEOUT, .stucktrace = "dev2file timeout", .slice = kCvpKeySlice},
                      false, true, "VP_devspeaklist"};

struct Play {
  VOICEFILE file{};
  bool open = false;
  bool fast = false;  // the port was switched to the voice speed
};

void close_file(HULINFO ctx, Play* p) {
  if (p->open) LV_readfileclose(ctx, &p->file);
  p->open = false;
}

ULERROR open_file(HULINFO ctx, Play* p, const char* name) {
  close_file(ctx, p);
  p->file = VOICEFILE{};
  ULERROR rc = LV_readfileopen(ctx, name, &p->file);
  if (!rc) p->open = true;
  return rc;
}

ULERROR play(HULINFO ctx, const Engine& e, const char (*names)[VP_LISTNAMELEN], const char* single, SHORT count,
             SHORT wait, SHORT maxdigits, SHORT timeout, char* digits) {
  vp::begin_keys(maxdigits, timeout, digits);
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, 3u * e.row.block, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  const char* first = names ? names[0] : single;
  if (names) UL_errdebugstring(ctx, "voicefile=", first);
  else UL_errdebugstring(ctx, "VP_speakfile = ", first);
  UL_errdebugint(ctx, "maxdigit = ", maxdigits);
  Play pl;
  SHORT current = 0;
  ULERROR rc = CVP_setplayvolume(ctx);
  if (!rc) rc = open_file(ctx, &pl, first);
  if (!rc && e.format) rc = CVP_setvoiceformat(ctx);
  if (!rc) rc = vp::start_stream(ctx, "AT#VPY", "CONNECT", 5, VPERR_NOCONNECT);
  if (!rc) {
    UL_errdebugstring(ctx, names ? "done " : "after ", "CONNECT");
    pl.fast = true;
    rc = vp::port(ctx, 57600, e.listflow ? CM_FLOWXONXOFF : CM_flowmode);
  }
  if (!rc) rc = CM_devpurge(ctx);
  if (!rc) rc = CM_devsetxon(ctx, 1);
  if (!rc) {
    // the next file of the list under the same play, without a gap
    const auto next = [&](bool* more) -> ULERROR {
      if (!names || current + 1 >= count) return 0;
      ++current;
      UL_errdebugstring(ctx, "voicefile=", names[current]);
      *more = true;
      return open_file(ctx, &pl, names[current]);
    };
    SHORT report = 0;
    const vp::PlayCalls calls{
        .read = [&](BYTE* b, WORD want, WORD* got) { return LV_readfile(ctx, &pl.file, b, want, got); },
        .check = vp::key_check(ctx, CVP_devgettouchtone, &report, "dtmf full,send cancel",
                               [ctx] { return CVP_sendplaycancel(ctx); }),
        .next = next,
        .end = [&]() -> ULERROR {
          // The end of the data, then the keys until the modem's OK and after it.
          const ULERROR sent = CM_sendbytes(ctx, "\x00\x10\x03", 3);
          return sent ? sent : CVP_devwaitfortouchtone(ctx, wait, timeout);
        }};
    rc = vp::stream_voice(ctx, e.row, calls, buffer);
  }
  close_file(ctx, &pl);
  UL_free(mem);
  if (rc) {
    UL_errmsg(ctx, e.name, rc);
    if (pl.fast) vp::close_open_play(ctx, [ctx] { return CVP_sendplaycancel(ctx); });
    CM_sleep(ctx, 1000);
    cvp_play_command_port(ctx);
    return rc;
  }
  vp::hand_keys(digits);
  if (pl.fast) {
    UL_errdebug(ctx, "wait");
    CM_sleep(ctx, 1000);
    rc = cvp_play_command_port(ctx);
  }
  return rc;
}

}  // namespace

ULERROR CVP_devspeak2files(HULINFO ctx, const char* file, const char*, SHORT timeout, SHORT wait, SHORT maxdigits,
                           char* digits) {
  return play(ctx, kSingle, nullptr, file, 1, wait, maxdigits, timeout, digits);
}

ULERROR CVP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  return CVP_devspeak2files(ctx, file, "", timeout, wait, maxdigits, digits);
}

ULERROR CVP_devspeaklist(HULINFO ctx, PLAYCTL* control, char* digits) {
  if (!control->files || control->nfiles < 1) {
    digits[0] = 0;
    return 0;
  }
  return play(ctx, kList, control->files, nullptr, static_cast<SHORT>(control->nfiles),
              static_cast<SHORT>(control->flags), static_cast<SHORT>(control->maxdigits),
              static_cast<SHORT>(control->timeout), digits);
}

ULERROR CVP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait,
                          SHORT maxdigits, SHORT timeout, char* digits) {
  PLAYCTL control = vp::list_control(names, count, wait, maxdigits, timeout);
  return CVP_devspeaklist(ctx, &control, digits);
}
