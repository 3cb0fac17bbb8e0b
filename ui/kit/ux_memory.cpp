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

KOV_EXPORT ULERROR UX_realloc(HANDLE* handle, DWORD oldsize, DWORD newsize) {
  if (!handle) return ULERR_SYSTEM;
  HANDLE fresh = 0;
  void* to = nullptr;
  if (UL_malloc(&fresh, newsize, &to) != 0) return ULERR_SYSTEM;
  void* from = nullptr;
  if (*handle && UL_getpointer(*handle, &from) == 0 && from) {
    std::memcpy(to, from, oldsize < newsize ? oldsize : newsize);
    UL_freepointer(*handle);
    UL_free(*handle);
  }
  *handle = fresh;
  return 0;
}
