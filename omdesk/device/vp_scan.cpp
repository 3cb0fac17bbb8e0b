// Touch-tone and call-progress events of the AT# families: the scan of the
// modem's DLE reports into the digit buffer, the cancel of a running play,
// and the waits for "VCON" and for keys after a play.
#include "vpplay.h"
#include "vpdle.h"
#include "cmatcmd.h"
#include "cmmodem.h"
#include "cmport.h"
#include "cmhooks.h"
#include "omglobal.h"

#include <cstring>

SHORT VP_dtmfsecret = 0;
SHORT VP_scanquiet = 0;

namespace {

// The digit buffer keeps room for its terminating NUL.
constexpr SHORT kMaxDigits = VP_DTMFBUFLEN - 1;

// A key as the trace may show it: digits asked for as a secret stay hidden.
char scan_shown(char code) {
  if (VP_dtmfsecret && ((code >= '0' && code <= '9') || code == '#' || code == '*')) return '*';
  return code;
}

void scan_trace_code(HULINFO ctx, char code) {
  char text[2] = {scan_shown(code), 0};
  UL_errdebugstring(ctx, "DLE = ", text);
}

void trace_digits(HULINFO ctx) {
  char text[VP_DTMFBUFLEN];
  SHORT n = 0;
  for (; n < VP_devdata.dtmfcount && n < kMaxDigits; ++n) text[n] = scan_shown(VP_devdata.dtmfbuf[n]);
  text[n] = 0;
  UL_errdebugstring(ctx, "touch ", text);
}

void stop_play(HULINFO ctx, const VPFAMILY* fam) {
  if (!VP_scanquiet) fam->sendcancel(ctx);
}

bool append_digit(char code) {
  if (VP_devdata.dtmfcount < kMaxDigits) {
    VP_devdata.dtmfbuf[VP_devdata.dtmfcount++] = code;
    return true;
  }
  return false;  // the buffer is full: later keys are dropped
}

// What one event code does to the collection. Returns an error for the
// events that end the play; *stop ends this scan.
ULERROR take_code(HULINFO ctx, const VPFAMILY* fam, char code, bool* taken, bool* complete, bool* stop) {
  switch (code) {
    case DTMF_DATA:
    case DTMF_DATAALT:
      stop_play(ctx, fam);
      return VPERR_DATATONE;
    case DTMF_FAXCALL:
      stop_play(ctx, fam);
      return VPERR_FAXTONE;
    case DTMF_HANDSET:
      stop_play(ctx, fam);
      return VPERR_USERABORT;
    case DTMF_STAR:
    case DTMF_BUSY:
    case DTMF_DIALTONE:
      VP_devdata.dtmfend = 1;
      if (!*taken) stop_play(ctx, fam);
      *taken = true;
      VP_devdata.dtmfbuf[0] = code == DTMF_DIALTONE ? static_cast<char>(DTMF_BUSY) : code;
      VP_devdata.dtmfcount = 1;
      *complete = true;
      *stop = true;
      return 0;
    case DTMF_HASH:
      *complete = true;
      [[fallthrough]];
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      if (!*taken) {
        *taken = true;
        stop_play(ctx, fam);
      }
      append_digit(code);
      if ((VP_devdata.dtmfmax && VP_devdata.dtmfcount >= VP_devdata.dtmfmax) || *complete) *stop = true;
      return 0;
    default:
      return 0;
  }
}

ULERROR scan_buffer(HULINFO ctx, const VPFAMILY* fam, SHORT* count) {
  bool taken = false, complete = false, stop = false;
  ULERROR rc = 0;
  if (VP_dtmfcurrentpos < 0 || VP_dtmfcurrentpos > CM_where) VP_dtmfcurrentpos = 0;
  while (!stop && VP_dtmfcurrentpos < CM_where) {
    if (CM_buffer[VP_dtmfcurrentpos] != DLE) {
      ++VP_dtmfcurrentpos;
      continue;
    }
    // A DLE that ends the read: its code comes with the next read.
    if (VP_dtmfcurrentpos + 1 >= CM_where) break;
    char code = CM_buffer[VP_dtmfcurrentpos + 1];
    VP_dtmfcurrentpos = static_cast<SHORT>(VP_dtmfcurrentpos + 2);
    if (code != 'u') scan_trace_code(ctx, code);
    if (code && std::strchr(VP_voiceparm.DETECTPLAYMASK, code)) break;
    rc = take_code(ctx, fam, code, &taken, &complete, &stop);
    if (rc) break;
  }
  if (VP_devdata.dtmfcount < 0) VP_devdata.dtmfcount = 0;
  VP_devdata.dtmfbuf[VP_devdata.dtmfcount] = 0;
  *count = ((VP_devdata.dtmfmax && VP_devdata.dtmfcount >= VP_devdata.dtmfmax) || complete) ? -1 : VP_devdata.dtmfcount;
  return rc;
}

bool scan_buffer_has(const char* text) {
  SHORT pos = -1;
  CM_findstring(0, CM_buffer, text, CM_where, &pos);
  return pos >= 0;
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
  ULERROR rc = CM_devpurgeoutput(ctx);
  if (rc) return rc;
  rc = CM_sendbytes(ctx, "\x00\x10\x18", 3);
  if (rc) return rc;
  UL_errdebug(ctx, "sendcancel");
  UL_errdebug(ctx, "waiting for VCON");
  DWORD start = GetTickCount();
  for (;;) {
    rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    if (scan_buffer_has("VCON") || scan_buffer_has("OK")) return 0;
    if (GetTickCount() - start > 10000) return VPERR_NOVCONCANCEL;
    Sleep(1);
  }
}

ULERROR scan_wait_vcon(HULINFO ctx, const VPFAMILY* fam) {
  UL_errdebug(ctx, "waiting for VCON");
  DWORD start = GetTickCount();
  for (;;) {
    SHORT count = 0;
    ULERROR rc = VP_scantouchtone(ctx, fam, &count);
    if (rc) return rc;
    if (scan_buffer_has("VCON")) return 0;
    if (GetTickCount() - start > 10000) return VPERR_NOVCONCANCEL;
    Sleep(1);
  }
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
  DWORD start = GetTickCount();
  for (;;) {
    SHORT count = 0;
    ULERROR rc = VP_scantouchtone(ctx, fam, &count);
    if (rc) return rc;
    if (count == -1 && CM_where > 0 && !full) {
      full = true;
      UL_errdebug(ctx, "got dtmffull");
    }
    if (scan_buffer_has("VCON")) break;
    if (GetTickCount() - start > 30000) return VPERR_NOVCONPLAY;
    Sleep(1);
  }
  UL_errdebug(ctx, "after OK");
  if (seconds < 1 || wait < 1 || full) return 0;
  UL_errdebugint(ctx, "dtmfexist=", VP_devdata.dtmfcount);
  start = GetTickCount();
  for (;;) {
    SHORT count = 0;
    ULERROR rc = VP_scantouchtone(ctx, fam, &count);
    if (rc) return rc;
    if (count == -1) return 0;
    if (GetTickCount() - start >= static_cast<DWORD>(seconds) * 1000) return 0;
    Sleep(1);
  }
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
  DWORD start = GetTickCount();
  while (VP_devdata.dtmfcount < 1) {
    SHORT count = 0;
    ULERROR rc = VP_scantouchtone(ctx, &VP_family9, &count);
    if (rc) return rc;
    if (GetTickCount() - start > 30000) return 47930;
    if (VP_devdata.dtmfcount < 1) Sleep(1);
  }
  *key = VP_devdata.dtmfbuf[0];
  drop_digits(1);
  char text[2] = {scan_shown(*key), 0};
  UL_errdebugstring(ctx, "Got DTMF=", text);
  return 0;
}

ULERROR PP_waitforkey(HULINFO ctx, char wanted) {
  DWORD start = GetTickCount();
  for (;;) {
    const char* at = static_cast<const char*>(std::memchr(VP_devdata.dtmfbuf, wanted, static_cast<size_t>(VP_devdata.dtmfcount)));
    if (at) {
      drop_digits(static_cast<SHORT>(at - VP_devdata.dtmfbuf + 1));
      return 0;
    }
    if (GetTickCount() - start > 30000) return 47930;
    SHORT count = 0;
    ULERROR rc = VP_scantouchtone(ctx, &VP_family9, &count);
    if (rc) return rc;
    Sleep(1);
  }
}
