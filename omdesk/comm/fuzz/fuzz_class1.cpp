// Fuzz target: arbitrary bytes as a received Class 1 frame (identity, DIS,
// DCS) through the frame parser, and as DIS and DCS information fields
// through their parsers, the rate code and the DCS built from what was read.
#include <cstdint>

#include "c1hdlc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HULINFO ctx = 0;
  if (!ctx) UL_open(&ctx);
  const SHORT n = static_cast<SHORT>(size > 512 ? 512 : size);
  C1_parseframe(ctx, data, n);
  C1_parsedis(data, n);
  C1_parsedcs(data, n);
  C1_ratecode(data, n);
  BYTE fif[C1_FIFLEN] = {};
  C1_builddcs(fif);
  C1_builddis(fif);
  return 0;
}
