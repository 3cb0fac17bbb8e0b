// Touch-tone and call-progress events of the AT# families: the scan of the
// modem's DLE reports into the digit buffer, the cancel of a running play,
// and the waits for "VCON" and for keys after a play.
#include "vpplay.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpplayengine.h"
#include "cmatcmd.h"
#include "cmmodem.h"
#include "cmport.h"
#include "cmhooks.h"
#include "omglobal.h"

#include <cstring>
#include <iterator>

SHORT VP_dtmfsecret = 0;
SHORT VP_scanquiet = 0;

namespace {

// The digit buffer keeps room for its terminating NUL.
constexpr SHORT kMaxDigits = VP_DTMFBUFLEN - 1;

// A key as the trace may show it: digits asked for as a secret stay hidden.
char scan_shown(char code) { return vp::shown_key(vp::kSecretKeys, code); }

void trace_digits(HULINFO ctx) {
  char text[VP_DTMFBUFLEN];
  SHORT n = 0;
  for (; n < VP_devdata.dtmfcount && n < kMaxDigits; ++n) text[n] = scan_shown(VP_devdata.dtmfbuf[n]);
  text[n] = 0;
  UL_errdebugstring(ctx, "touch ", text);
}

// The family whose play a key or a tone stops, for the reader's calls.
const VPFAMILY* g_scanfamily = nullptr;

void stop_play(HULINFO ctx) {
  if (!VP_scanquiet) g_scanfamily->sendcancel(ctx);
}

ULERROR stop_first(HULINFO ctx, char, bool first) {
  if (first) stop_play(ctx);
  return 0;
}

ULERROR stop_tone(HULINFO ctx, ULERROR event) {
  stop_play(ctx);
  return event;
}

// A dial tone is kept as a busy tone; the 'u' reports are not traced.
constexpr vp::EventCode kScanCodes[] = {
    {DTMF_HASH, vp::EventKind::hash},
    {DTMF_STAR, vp::EventKind::single},
    {DTMF_BUSY, vp::EventKind::single},
    {DTMF_DIALTONE, vp::EventKind::single, DTMF_BUSY},
    {DTMF_DATA, vp::EventKind::tone, 0, VPERR_DATATONE},
    {DTMF_DATAALT, vp::EventKind::tone, 0, VPERR_DATATONE},
    {DTMF_FAXCALL, vp::EventKind::tone, 0, VPERR_FAXTONE},
    {DTMF_HANDSET, vp::EventKind::tone, 0, VPERR_USERABORT},
};
const vp::EventTable kScanEvents{.codes = kScanCodes,
                                 .ncodes = std::size(kScanCodes),
                                 .untraced = "u",
                                 .doubled = false,
                                 .onkey = stop_first,
                                 .onsingle = stop_first,
                                 .ontone = stop_tone};

ULERROR scan_buffer(HULINFO ctx, const VPFAMILY* fam, SHORT* count) {
  g_scanfamily = fam;
  return vp::read_events(ctx, kScanEvents, count);
}

// The status window's abort check; a cancel there stops the play.
ULERROR check_abort(HULINFO ctx, ULERROR (*sendcancel)(HULINFO)) {
  ULERROR rc = CM_abortpoll(ctx, 0);
  if (rc) {
    UL_errdebug(ctx, "user cancel operation");
    sendcancel(ctx);
  }
  return rc;
}

ULERROR scan_send_cancel(HULINFO ctx) {
  ULERROR rc = vp::drop_output(ctx);
  if (rc) return rc;
  rc = CM_sendbytes(ctx, "\x00\x10\x18", 3);
  if (rc) return rc;
  UL_errdebug(ctx, "sendcancel");
  UL_errdebug(ctx, "waiting for VCON");
  return vp::wait_reply(ctx, {"VCON", "OK"}, 10000, VPERR_NOVCONCANCEL);
}

// The family's scan of the keys, for a wait.
std::function<ULERROR(bool*)> scan_step(HULINFO ctx, const VPFAMILY* fam, SHORT* count) {
  return [=](bool*) { return VP_scantouchtone(ctx, fam, count); };
}

ULERROR scan_wait_vcon(HULINFO ctx, const VPFAMILY* fam) {
  UL_errdebug(ctx, "waiting for VCON");
  SHORT count = 0;
  return vp::wait_reply(ctx, {"VCON"}, 10000, VPERR_NOVCONCANCEL, scan_step(ctx, fam, &count));
}

}  // namespace

ULERROR VP_scantouchtone(HULINFO ctx, const VPFAMILY* fam, SHORT* count) {
  ULERROR rc = fam->checkcancel(ctx);
  if (!rc) rc = CM_devreadqueue(ctx);
  if (!rc) rc = scan_buffer(ctx, fam, count);
  if (OM_global.DEBUG >= 2) {
    UL_errdebugint(ctx, "dtmfcurrentpos=", CM_where);
    UL_errdebugint(ctx, "CM_where      =", VP_dtmfcurrentpos);
    trace_digits(ctx);
  }
  if (rc) {
    UL_errmsg(ctx, "VP_check", rc);
    CM_dumpbuffer(ctx);
  }
  return rc;
}

// Family 3 also asks the telephony layer whether another application took
// the line.
ULERROR RVP_checkcancel(HULINFO ctx) {
  ULERROR owner = CM_tapicheckowner(ctx);
  if (owner) {
    UL_errdebug(ctx, "TAPI change ownership");
    RVP_sendcancel(ctx);
    return owner;
  }
  return check_abort(ctx, RVP_sendcancel);
}
ULERROR UP_checkcancel(HULINFO ctx) { return check_abort(ctx, UP_sendcancel); }
ULERROR PP_checkcancel(HULINFO ctx) { return check_abort(ctx, PP_sendcancel); }

ULERROR RVP_sendcancel(HULINFO ctx) { return scan_send_cancel(ctx); }
ULERROR UP_sendcancel(HULINFO ctx) { return scan_send_cancel(ctx); }
ULERROR PP_sendcancel(HULINFO ctx) { return scan_send_cancel(ctx); }

ULERROR RVP_waitforvcon(HULINFO ctx) { return scan_wait_vcon(ctx, &VP_family3); }
ULERROR UP_waitforvcon(HULINFO ctx) { return scan_wait_vcon(ctx, &VP_family8); }
ULERROR PP_waitforvcon(HULINFO ctx) { return scan_wait_vcon(ctx, &VP_family9); }

ULERROR VP_waitaftertouchtone(HULINFO ctx, const VPFAMILY* fam, SHORT wait, SHORT seconds) {
  UL_errdebug(ctx, "waiting for touchtone");
  bool full = false;
  SHORT count = 0;
  const auto scan = scan_step(ctx, fam, &count);
  ULERROR rc = vp::wait_reply(ctx, {"VCON"}, 30000, VPERR_NOVCONPLAY, [&](bool* done) {
    ULERROR rc = scan(done);
    if (!rc && count == -1 && CM_where > 0 && !full) {
      full = true;
      UL_errdebug(ctx, "got dtmffull");
    }
    return rc;
  });
  if (rc) return rc;
  UL_errdebug(ctx, "after OK");
  if (seconds < 1 || wait < 1 || full) return 0;
  UL_errdebugint(ctx, "dtmfexist=", VP_devdata.dtmfcount);
  return vp::wait_reply(ctx, {}, static_cast<DWORD>(seconds) * 1000, 0, [&](bool* done) {
    ULERROR rc = scan(done);
    *done = count == -1;
    return rc;
  });
}

ULERROR RVP_devgettouchtone(HULINFO ctx, SHORT* count) { return VP_scantouchtone(ctx, &VP_family3, count); }
ULERROR UP_devgettouchtone(HULINFO ctx, SHORT* count) { return VP_scantouchtone(ctx, &VP_family8, count); }
ULERROR PP_devgettouchtone(HULINFO ctx, SHORT* count) { return VP_scantouchtone(ctx, &VP_family9, count); }

ULERROR RVP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  return VP_waitaftertouchtone(ctx, &VP_family3, wait, seconds);
}
ULERROR UP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  return VP_waitaftertouchtone(ctx, &VP_family8, wait, seconds);
}
ULERROR PP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  return VP_waitaftertouchtone(ctx, &VP_family9, wait, seconds);
}

namespace {

ULERROR no_fax_check(WORD* isfax) {
  *isfax = 0;
  return 0;
}

// Takes the first held digit (or every digit up to the wanted one) out of
// the buffer.
void drop_digits(SHORT n) {
  std::memmove(VP_devdata.dtmfbuf, VP_devdata.dtmfbuf + n, static_cast<size_t>(VP_devdata.dtmfcount - n));
  VP_devdata.dtmfcount = static_cast<SHORT>(VP_devdata.dtmfcount - n);
  VP_devdata.dtmfbuf[VP_devdata.dtmfcount] = 0;
}

}  // namespace

ULERROR RVP_devcheckfaxcall(HULINFO, WORD* isfax) { return no_fax_check(isfax); }
ULERROR UP_devcheckfaxcall(HULINFO, WORD* isfax) { return no_fax_check(isfax); }
ULERROR PP_devcheckfaxcall(HULINFO, WORD* isfax) { return no_fax_check(isfax); }

ULERROR PP_getonekey(HULINFO ctx, char* key) {
  if (VP_devdata.dtmfcount < 1) {
    SHORT count = 0;
    const auto scan = scan_step(ctx, &VP_family9, &count);
    ULERROR rc = vp::wait_reply(ctx, {}, 30000, 47930, [&](bool* done) {
      ULERROR rc = scan(done);
      *done = VP_devdata.dtmfcount >= 1;
      return rc;
    });
    if (rc) return rc;
  }
  *key = VP_devdata.dtmfbuf[0];
  drop_digits(1);
  char text[2] = {scan_shown(*key), 0};
  UL_errdebugstring(ctx, "Got DTMF=", text);
  return 0;
}

ULERROR PP_waitforkey(HULINFO ctx, char wanted) {
  // The keys held are looked at before each scan.
  const auto take = [wanted] {
    const char* at = static_cast<const char*>(std::memchr(VP_devdata.dtmfbuf, wanted, static_cast<size_t>(VP_devdata.dtmfcount)));
    if (at) drop_digits(static_cast<SHORT>(at - VP_devdata.dtmfbuf + 1));
    return at != nullptr;
  };
  SHORT count = 0;
  const auto scan = scan_step(ctx, &VP_family9, &count);
  return vp::wait_reply(ctx, {}, 30000, 47930, [&](bool* done) {
    if (take()) {
      *done = true;
      return ULERROR{0};
    }
    ULERROR rc = scan(done);
    *done = !rc && take();
    return rc;
  });
}
