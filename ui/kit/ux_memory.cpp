// KOVUX memory blocks and text helpers: thin forwards to KOVUL, kept here so
// that callers reach them through the drawing library as they always have.
#include "kovux.h"

#include <cstring>

KOV_EXPORT ULERROR UX_malloc(HANDLE* handle, DWORD size, void** pointer) {
  ULERROR rc = UL_malloc(handle, size, pointer);
  return rc == 0 ? 0 : ULERR_SYSTEM;
}

KOV_EXPORT ULERROR UX_stripstring(char* out, const char* in) {
  if (out == nullptr) return ULERR_SYSTEM;
  if (in == nullptr) {
    out[0] = '\0';
    return 0;
  }
  std::size_t b = 0, e = std::strlen(in);
  while (b < e && in[b] == ' ') b++;
  while (e > b && in[e - 1] == ' ') e--;
  std::memmove(out, in + b, e - b);  // out may be in itself
  out[e - b] = '\0';
  return 0;
}
