// Helpers of the AT# families' routines (see vpinternal.h).
#include "vpinternal.h"
#include "vpvoice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kovbd.h"
#include "vpdle.h"

namespace vp {

namespace {

ULERROR vsend(HULINFO ctx, SHORT seconds, const char* format, va_list args) {
  // The buffer leaves room beyond CM_MAXCOMMAND for the terminator, and vsnprintf returns the
  // length the full text needs even when it had to cut it, so the test on n sees every overlong
  // command.
  char text[CM_MAXCOMMAND + 2];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  // A command that would not fit is never sent cut short.
  if (n < 0 || n > CM_MAXCOMMAND) return ULERR_OPTION;
  // A wait of exactly 5 seconds goes through CM_sendcommandok, so longcommand with 5 behaves just
  // as command does.
  return seconds == 5 ? CM_sendcommandok(ctx, text) : CM_sendlongcommand(ctx, text, seconds);
}

}  // namespace

ULERROR command(HULINFO ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ULERROR rc = vsend(ctx, 5, format, args);
  va_end(args);
  return rc;
}

ULERROR longcommand(HULINFO ctx, SHORT seconds, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ULERROR rc = vsend(ctx, seconds, format, args);
  va_end(args);
  return rc;
}

ULERROR send_wake(HULINFO ctx, bool both) {
  static const char wake[4] = {0x10, 0x03, 0x10, 0x03};
  return CM_sendbytes(ctx, wake, both ? 4 : 2);
}

// The unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
// present count of 0x10 give 32 ms.
void trace_since(HULINFO ctx, const char* label, DWORD start) {
  UL_errdebuglong(ctx, label, static_cast<LONG>(GetTickCount() - start));
}

ULERROR traced(HULINFO ctx, ULERROR rc, const char* failure, const char* done) {
  if (rc) {
    UL_errmsg(ctx, failure, rc);
    return rc;
  }
  UL_errdebug(ctx, done);
  return 0;
}

SHORT line(HULINFO ctx) {
  SHORT n = 0;
  UL_getparm(ctx, ULPARM_LINE, &n);
  return n > 0 ? n : 1;
}

ULERROR read_item(HULINFO ctx, BDPARM item, SHORT line, WORD* value) { return BD_readitem(ctx, item, line, value); }

ULERROR write_item(HULINFO ctx, BDPARM item, SHORT line, WORD value) { return BD_writeitem(ctx, item, line, &value); }

// VP_pickuppos survives between calls, so each DLE code is judged once. A call stops at the first
// code it knows and leaves the rest of the buffer for the next call; state 1 means none was found.
ULERROR pickup_scan(HULINFO ctx, SHORT reset, WORD* state, const PickupCodes& codes, const char* name) {
  *state = 1;
  if (reset) {
    VP_pickuppos = 0;
    return 0;
  }
  ULERROR rc = CM_devreadqueue(ctx);
  if (rc) {
    UL_errmsg(ctx, name, rc);
    CM_dumpbuffer(ctx);
    return rc;
  }
  if (VP_pickuppos < 0 || VP_pickuppos > CM_where) VP_pickuppos = 0;
  // strchr also finds the terminator of the set, so without the test on c a DLE followed by a zero
  // byte would count as a pickup.
  const auto among = [](char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; };
  while (VP_pickuppos < CM_where) {
    if (CM_buffer[VP_pickuppos] != DLE) {
      ++VP_pickuppos;
      continue;
    }
    if (VP_pickuppos + 1 >= CM_where) break;  // its code comes with the next read
    const char c = CM_buffer[VP_pickuppos + 1];
    // Both bytes are passed before the code is judged, so the second DLE of a DLE DLE pair cannot
    // open a new code: in DLE DLE b the b is plain data.
    VP_pickuppos = static_cast<SHORT>(VP_pickuppos + 2);
    const char text[2] = {c, 0};
    UL_errdebugstring(ctx, "DLE = ", text);
    if (among(c, codes.pickup)) *state = 2;
    else if (among(c, codes.star)) *state = 3;
    else if (among(c, codes.busy)) *state = 4;
    else continue;
    return 0;
  }
  return 0;
}

// The whole string is checked before the first digit goes out. "12,3" sends 1 and 2, waits a
// second and sends 3; spaces are dropped, and the first failing send ends the run.
ULERROR each_digit(HULINFO ctx, const char* digits, const std::function<ULERROR(char)>& send) {
  ULERROR rc = VP_checkdialstring(digits, CM_MAXCOMMAND);
  if (rc) {
    UL_errmsg(ctx, "VP_devbeepdtmf", rc);
    return rc;
  }
  for (const char* p = digits; *p; ++p) {
    if (*p == ',') {
      UL_delay(ctx, 1000);
      continue;
    }
    if (*p != ' ' && (rc = send(*p)) != 0) return rc;
  }
  return 0;
}

}  // namespace vp
