// Byte-level view of one node of the indexed file: the 12-byte header, the
// packed entries, their order, and the check that a node read from the file
// is sound before any operation trusts it. Internal to the indexed file.
#pragma once

#include "ix_file.h"

#include <cstring>

namespace ixn {

inline SHORT get16(const BYTE* p) { return static_cast<SHORT>(p[0] | (p[1] << 8)); }
inline void put16(BYTE* p, int v) {
  p[0] = static_cast<BYTE>(v & 0xFF);
  p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}
inline DWORD get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
inline void put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

// Node header fields.
inline SHORT level(const BYTE* n) { return get16(n); }
inline SHORT count(const BYTE* n) { return get16(n + 2); }
inline SHORT freebytes(const BYTE* n) { return get16(n + 4); }
inline SHORT leftmost(const BYTE* n) { return get16(n + 6); }
inline SHORT next(const BYTE* n) { return get16(n + 8); }
inline SHORT prev(const BYTE* n) { return get16(n + 10); }
inline void setlevel(BYTE* n, int v) { put16(n, v); }
inline void setcount(BYTE* n, int v) { put16(n + 2, v); }
inline void setfree(BYTE* n, int v) { put16(n + 4, v); }
inline void setleftmost(BYTE* n, int v) { put16(n + 6, v); }
inline void setnext(BYTE* n, int v) { put16(n + 8, v); }
inline void setprev(BYTE* n, int v) { put16(n + 10, v); }

// One entry as it lies in a node.
struct Entry {
  int off;            // offset of its length byte in the node
  int size;           // bytes it takes (length byte included)
  const BYTE* skey;   // stored key: index byte, key text, NUL
  int klen;           // stored key length without the NUL
  DWORD rec;
  BYTE flag;
  const BYTE* data;   // leaf: data bytes of this chunk
  int dlen;
  SHORT child;        // internal: child node
};

// Reads the entry at off; false when it is malformed or runs past limit.
inline bool parse(const BYTE* node, int off, bool leaf, int limit, Entry* e) {
  if (off < ixf::kNodeHeader || off >= limit) return false;
  int len = node[off];
  int end = off + 1 + len;
  if (end > limit) return false;
  const BYTE* s = node + off + 1;
  const void* nul = std::memchr(s, 0, static_cast<std::size_t>(len));
  if (nul == nullptr) return false;
  int k = static_cast<int>(static_cast<const BYTE*>(nul) - s);
  if (k < 1 || k > ixf::kMaxKey + 1 || s[0] < 1 || s[0] > 20) return false;
  int rest = len - k - 6;  // bytes after the flag
  if (leaf ? rest < 0 : rest != 2) return false;
  e->off = off;
  e->size = len + 1;
  e->skey = s;
  e->klen = k;
  e->rec = get32(s + k + 1);
  e->flag = s[k + 5];
  e->data = leaf ? s + k + 6 : nullptr;
  e->dlen = leaf ? rest : 0;
  e->child = leaf ? 0 : get16(s + k + 6);
  return true;
}

inline int keycmp(const BYTE* a, const BYTE* b) {
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// Sign of (entry - sought). Record numbers compare as unsigned values; a
// sought flag of chunk number 0 matches every chunk of the same record.
inline int compare(const Entry& e, const BYTE* skey, DWORD rec, BYTE flag) {
  int c = keycmp(e.skey, skey);
  if (c != 0) return c < 0 ? -1 : 1;
  if (e.rec != rec) return e.rec < rec ? -1 : 1;
  if ((flag & 0x7F) == 0) return 0;
  return e.flag == flag ? 0 : (e.flag < flag ? -1 : 1);
}

// Strict order of two stored entries (flags as unsigned bytes).
inline int order(const Entry& a, const Entry& b) {
  int c = keycmp(a.skey, b.skey);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.rec != b.rec) return a.rec < b.rec ? -1 : 1;
  return a.flag == b.flag ? 0 : (a.flag < b.flag ? -1 : 1);
}

inline bool samerecord(const Entry& a, const BYTE* skey, DWORD rec) {
  return a.rec == rec && keycmp(a.skey, skey) == 0;
}

// Offsets of the entries of a node known to be sound (count + 1 values:
// the last is the end of the entries).
inline int offsets(const BYTE* node, int* out, int max) {
  int n = count(node);
  int off = ixf::kNodeHeader;
  int i = 0;
  for (; i < n && i < max; i++) {
    out[i] = off;
    off += node[off] + 1;
  }
  out[i] = off;
  return i;
}

}  // namespace ixn
