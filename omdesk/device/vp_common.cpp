// Helpers of the AT# families' routines (see vpinternal.h).
#include "vpinternal.h"
#include "vpvoice.h"

#include <cstdarg>
#include <cstdio>

#include "kovbd.h"

namespace vp {

namespace {

ULERROR vsend(HULINFO ctx, SHORT seconds, const char* format, va_list args) {
  char text[CM_MAXCOMMAND + 2];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  // A command that would not fit is never sent cut short.
  if (n < 0 || n > CM_MAXCOMMAND) return ULERR_OPTION;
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

void trace_since(HULINFO ctx, const char* label, DWORD start) {
  UL_errdebuglong(ctx, label, static_cast<LONG>(GetTickCount() - start));
}

SHORT line(HULINFO ctx) {
  SHORT n = 0;
  UL_getparm(ctx, ULPARM_LINE, &n);
  return n > 0 ? n : 1;
}

ULERROR read_item(HULINFO ctx, BDPARM item, SHORT line, WORD* value) { return BD_readitem(ctx, item, line, value); }

ULERROR write_item(HULINFO ctx, BDPARM item, SHORT line, WORD value) { return BD_writeitem(ctx, item, line, &value); }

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
