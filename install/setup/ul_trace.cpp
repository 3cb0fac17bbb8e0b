// The suite's wave file routines (ul_wave.cpp) are built into setup from
// their source; their trace and error calls land in setup's own trace here.
// The context setup hands them is its own (HINSINFO).
#include "ins.h"
#include "ul_error.h"

namespace {
inst::HINSINFO own(HULINFO ctx) { return static_cast<inst::HINSINFO>(ctx); }
}  // namespace

ULERROR UL_errdebug(HULINFO ctx, const char* text) { return inst::INS_errdebug(own(ctx), text); }
ULERROR UL_errdebugstring(HULINFO ctx, const char* label, const char* text) {
  return inst::INS_errdebugstring(own(ctx), label, text);
}
ULERROR UL_errdebugint(HULINFO ctx, const char* label, int value) { return inst::INS_errdebugint(own(ctx), label, value); }
ULERROR UL_errdebuglong(HULINFO ctx, const char* label, LONG value) { return inst::INS_errdebugint(own(ctx), label, value); }
ULERROR UL_errmsg(HULINFO ctx, const char* function, ULERROR code) {
  inst::INS_errdebugint(own(ctx), function, code);
  return code;
}
