// Line buffers (BF_ functions): growable in-memory stores of lines.
#include "ce_internal.h"
#include "ce_linestore.h"

using namespace kovce;

// Passes each BF_ call on to linestore, with the state held in the caller's BFINFO. BF_openbuffer
// comes first and releases the blocks a record already names, so a new record must be zeroed
// before it.
KOV_EXPORT ULERROR BF_openbuffer(HULINFO ctx, BFINFO* bf) {
  return failed(ctx, "BF_openbuffer", linestore::open(bf));
}

KOV_EXPORT ULERROR BF_putline(HULINFO ctx, BFINFO* bf, const BYTE* data, SHORT length) {
  return failed(ctx, "BF_putline", linestore::put(bf, data, length));
}

KOV_EXPORT ULERROR BF_getline(HULINFO ctx, BFINFO* bf, SHORT line, BYTE* out, SHORT* length) {
  return failed(ctx, "BF_getline", linestore::get(bf, line, out, length));
}

KOV_EXPORT ULERROR BF_replaceline(HULINFO ctx, BFINFO* bf, SHORT line, const BYTE* data) {
  return failed(ctx, "BF_replaceline", linestore::replace(bf, line, data));
}

KOV_EXPORT ULERROR BF_closebuffer(HULINFO, BFINFO* bf) { return linestore::close(bf); }
