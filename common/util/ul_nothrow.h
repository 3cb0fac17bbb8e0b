// The boundary of an exported function: no C++ exception (a failed
// allocation for a size read from a file, above all) may pass into a C
// caller, where it would end the process.
#pragma once

#include "kovul.h"

namespace kovul {

// Runs body and returns its result; an exception becomes the general system
// error, reported under the function's name.
template <class Body>
ULERROR no_throw(HULINFO ctx, const char* function, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    UL_errmsg(ctx, function, ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
}

}  // namespace kovul
