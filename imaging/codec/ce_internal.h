// KOVCE's private helpers shared by its source files.
#pragma once

#include "ce_core.h"
#include "kovce.h"

namespace kovce {

// KOVCE's trace level: the debug level read by CE_open.
extern int g_traceLevel;

// Reports a failure with the function's name and returns the code.
inline ULERROR failed(HULINFO ctx, const char* function, ULERROR code) {
  if (code) UL_errmsg(ctx, function, code);
  return code;
}

// A page's bytes per raw line, or -1 when the width does not fit the
// codec's line buffers.
inline int lineBytes(int width) {
  if (width <= 0 || width / 8 > kMaxLineBytes || width / 8 == 0) return -1;
  return width / 8;
}

}  // namespace kovce
