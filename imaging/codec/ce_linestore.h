// The line store behind KOVCE's line buffers (BF_ functions) and KOVLIB1's
// display line store: a chain of 22528-byte moveable blocks of up to 101
// lines each, described by the caller's 22-byte BFINFO record. Header-only,
// so that the display library keeps its own copy as it always has.
#pragma once

#include <cstring>

#include "kovce.h"

namespace kovce::linestore {

constexpr int kBlockSize = 22528;
constexpr int kMaxLines = 101;
constexpr int kDataStart = 420;
constexpr int kDataSize = kBlockSize - kDataStart;  // 22108

// Block fields (byte offsets).
constexpr int kNext = 0, kPrev = 4, kFirstLine = 8, kLines = 10, kFree = 12, kUsed = 14,
              kOffsets = 16, kLengths = 218;

inline DWORD rd32(const BYTE* p) { DWORD v; std::memcpy(&v, p, 4); return v; }
inline void wr32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
inline SHORT rd16(const BYTE* p) { SHORT v; std::memcpy(&v, p, 2); return v; }
inline void wr16(BYTE* p, int v) { SHORT s = static_cast<SHORT>(v); std::memcpy(p, &s, 2); }

inline BYTE* lock(HANDLE h) {
  void* p = nullptr;
  if (!h || UL_getpointer(h, &p) != 0) return nullptr;
  return static_cast<BYTE*>(p);
}

inline ULERROR newBlock(HANDLE prev, int firstLine, HANDLE* out) {
  void* p = nullptr;
  ULERROR rc = UL_mallocmove(out, kBlockSize, &p);
  if (rc) return rc;
  BYTE* b = static_cast<BYTE*>(p);
  std::memset(b, 0, kBlockSize);
  wr32(b + kPrev, prev);
  wr16(b + kFirstLine, firstLine);
  wr16(b + kFree, kDataSize);
  UL_freepointer(*out);
  return 0;
}

inline ULERROR close(BFINFO* bf) {
  HANDLE h = bf->first;
  while (h) {
    BYTE* b = lock(h);
    HANDLE next = b ? rd32(b + kNext) : 0;
    UL_freepointer(h);
    UL_free(h);
    h = next;
  }
  bf->first = bf->current = bf->last = 0;
  return 0;
}

inline ULERROR open(BFINFO* bf) {
  if (bf->first) close(bf);
  std::memset(bf, 0, sizeof(*bf));
  HANDLE h = 0;
  ULERROR rc = newBlock(0, 1, &h);
  if (rc) return rc;
  bf->first = bf->last = bf->current = h;
  return 0;
}

// Appends a line behind the last one. Lines are filled in before they are
// read or replaced; the line always goes to the newest block.
inline ULERROR put(BFINFO* bf, const BYTE* data, int length) {
  if (!bf->last || length < 0 || length > kDataSize || bf->count == 0x7FFF) return CEERR_SOFTWARE;
  BYTE* b = lock(bf->last);
  if (!b) return CEERR_SOFTWARE;
  int lines = rd16(b + kLines);
  if (lines >= kMaxLines || rd16(b + kFree) < length) {
    HANDLE h = 0;
    ULERROR rc = newBlock(bf->last, rd16(b + kFirstLine) + lines, &h);
    if (rc) return rc;
    wr32(b + kNext, h);
    UL_freepointer(bf->last);
    bf->last = h;
    b = lock(h);
    if (!b) return CEERR_SOFTWARE;
    lines = 0;
  }
  int used = rd16(b + kUsed);
  if (length > 0) std::memcpy(b + kDataStart + used, data, static_cast<size_t>(length));
  wr16(b + kOffsets + 2 * lines, used);
  wr16(b + kLengths + 2 * lines, length);
  wr16(b + kUsed, used + length);
  wr16(b + kFree, rd16(b + kFree) - length);
  wr16(b + kLines, lines + 1);
  UL_freepointer(bf->last);
  bf->current = bf->last;
  bf->count++;
  bf->curline = bf->count;
  if (length > bf->longest) bf->longest = static_cast<SHORT>(length);
  return 0;
}

// Finds line n from the current block; a search that would have to turn
// back fails. On success b is the locked block and index the line in it.
inline bool find(BFINFO* bf, int n, HANDLE& h, BYTE*& b, int& index) {
  if (n < 1 || n > bf->count) return false;
  h = bf->current ? bf->current : bf->first;
  int dir = 0;
  while (h) {
    b = lock(h);
    if (!b) return false;
    int first = rd16(b + kFirstLine), lines = rd16(b + kLines);
    HANDLE next;
    if (n < first) {
      if (dir > 0) break;
      dir = -1;
      next = rd32(b + kPrev);
    } else if (n >= first + lines) {
      if (dir < 0) break;
      dir = 1;
      next = rd32(b + kNext);
    } else {
      index = n - first;
      return true;
    }
    UL_freepointer(h);
    h = next;
  }
  if (h) UL_freepointer(h);
  return false;
}

inline ULERROR get(BFINFO* bf, int n, BYTE* out, SHORT* length) {
  HANDLE h = 0;
  BYTE* b = nullptr;
  int i = 0;
  if (!find(bf, n, h, b, i)) {
    if (out) out[0] = 0;
    *length = 0;
    return CEERR_SOFTWARE;
  }
  int len = rd16(b + kLengths + 2 * i);
  if (out && len > 0)
    std::memcpy(out, b + kDataStart + rd16(b + kOffsets + 2 * i), static_cast<size_t>(len));
  *length = static_cast<SHORT>(len);
  UL_freepointer(h);
  bf->current = h;
  bf->curline = static_cast<SHORT>(n);
  return 0;
}

// The stored bytes of line n in place (valid until the store changes).
inline BYTE* at(BFINFO* bf, int n, int* length) {
  HANDLE h = 0;
  BYTE* b = nullptr;
  int i = 0;
  if (!find(bf, n, h, b, i)) return nullptr;
  *length = rd16(b + kLengths + 2 * i);
  UL_freepointer(h);
  bf->current = h;
  bf->curline = static_cast<SHORT>(n);
  return b + kDataStart + rd16(b + kOffsets + 2 * i);
}

inline ULERROR replace(BFINFO* bf, int n, const BYTE* data) {
  int len = 0;
  BYTE* p = at(bf, n, &len);
  if (!p) return CEERR_SOFTWARE;
  if (len > 0) std::memmove(p, data, static_cast<size_t>(len));
  return 0;
}

}  // namespace kovce::linestore
