// KOVLIB1: the display line store (the scaled rows of a shown page, or the
// lines of a shown text file) with its quarter and half turns, and the
// title of a shown page.
#pragma once

#include "kovce.h"
#include "ce_linestore.h"

// Turn the whole store: a quarter turn counter-clockwise (90), clockwise
// (270), or a half turn in place (180).
KOV_EXPORT ULERROR BF_rotate90(HULINFO ctx, BFINFO* store);
KOV_EXPORT ULERROR BF_rotate270(HULINFO ctx, BFINFO* store);
KOV_EXPORT ULERROR BF_rotate180(HULINFO ctx, BFINFO* store);

// The title of a shown page: the document name (or " Untitled ") and, when
// the page names one, its software. title holds DP_TITLESIZE bytes.
#define DP_TITLESIZE 160
KOV_EXPORT ULERROR DP_formattitle(HULINFO ctx, char* title, const TIFFINFO* page);

#ifdef __cplusplus
// KOVLIB1's own copy of the line buffer operations, used by its display and
// memory files; they behave as KOVCE's BF_ functions.
namespace kovlib1::store {
inline ULERROR open(BFINFO* bf) { return kovce::linestore::open(bf); }
inline ULERROR close(BFINFO* bf) { return kovce::linestore::close(bf); }
inline ULERROR put(BFINFO* bf, const BYTE* data, int length) {
  return kovce::linestore::put(bf, data, length);
}
inline ULERROR get(BFINFO* bf, int line, BYTE* out, SHORT* length) {
  return kovce::linestore::get(bf, line, out, length);
}
inline ULERROR replace(BFINFO* bf, int line, const BYTE* data) {
  return kovce::linestore::replace(bf, line, data);
}
}  // namespace kovlib1::store
#endif
