// Single-line operations: mirror, 2:1 reduction and the operation switch.
#include <cstring>

#include "ce_internal.h"

using namespace kovce;

// Changes one packed line in memory per call and keeps nothing between calls; CE_operation offers
// the same mirror and reductions by number, plus copying and bit reversal.
KOV_EXPORT ULERROR CE_flipline(HULINFO, BYTE* out, const BYTE* in, SHORT length) {
  if (length > 0) mirrorLine(in, out, length);
  return 0;
}

// outlen counts bytes written, not read. A mode other than 0, 1, 2 or 256 leaves out untouched and
// still returns 0.
KOV_EXPORT ULERROR CE_shrink(HULINFO, const BYTE* in, BYTE* out, SHORT outlen, SHORT mode) {
  if (outlen <= 0) return 0;
  if (mode == 0 || mode == 1) shrinkLine(in, out, outlen, false);
  else if (mode == 2 || mode == 256) shrinkLine(in, out, outlen, true);
  return 0;
}

KOV_EXPORT ULERROR CE_operation(HULINFO ctx, const BYTE* in, SHORT length, BYTE* out,
                                SHORT* outlen, SHORT operation) {
  // Tested before outlen is set, so a refused operation changes nothing for the caller.
  if (operation < 0 || operation > 4) return failed(ctx, "CE_operation", ULERR_OPTION);
  *outlen = length;
  if (length <= 0) return 0;
  const ByteTables& bt = tables();
  switch (operation) {
    case 0:
      // memmove allows the two buffers to overlap.
      if (in != out) std::memmove(out, in, static_cast<size_t>(length));
      break;
    case 1:
      for (int i = 0; i < length; ++i) out[i] = bt.reverse[in[i]];
      break;
    case 2:
      shrinkLine(in, out, length, false);
      break;
    case 3:
      shrinkLine(in, out, length, true);
      break;
    case 4:
      mirrorLine(in, out, length);
      break;
  }
  return 0;
}
