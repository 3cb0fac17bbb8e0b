// The indexed file's blocks on disk and the process-wide cache of five node
// buffers, most recently used first, with the file's flush mode deciding
// when a written node reaches the disk.
#include "ix_node.h"
#include "kovux.h"

#include <cstring>

namespace {

// A buffer's identity is the pair of file and node. The buffers live in one allocation and are
// chained through next from g_head; only the chain order changes, so the position in that chain is
// the record of how recently a buffer was used.
struct CacheBuf {
  HANDLE file;       // 0: free
  SHORT node;        // -1: free
  SHORT dirty;
  CacheBuf* next;
  BYTE data[ixf::kBlock];
};

HANDLE g_cachemem = 0;
CacheBuf* g_bufs = nullptr;
CacheBuf* g_head = nullptr;

// The i-th letter sits at byte kLetterAt[i] of the control data, and the numeric fields fill the
// gaps: the root takes bytes 1 and 2, between the letters at 0 and 3.
const char kLetters[8] = {'V', 'A', 'L', 'I', 'D', 'A', 'T', 'E'};
const int kLetterAt[8] = {0, 3, 6, 9, 12, 15, 20, 23};

// Offset 0 belongs to the control data, so nodes are shifted by one block: node 0 starts at
// kBlock, node 2 at 3 * kBlock.
LONG block_offset(SHORT node) { return (static_cast<LONG>(node) + 1) * ixf::kBlock; }

SHORT read_block(HANDLE file, SHORT node, BYTE* out) {
  if (UL_lseek(file, block_offset(node), 0) < 0) return IXERR_SEEKREAD;
  if (UL_read(file, out, ixf::kBlock) != ixf::kBlock) return IXERR_SHORT;
  return 0;
}

// A failed seek returns the caller's seekerr; a write that stops short counts as a full disk.
SHORT write_at(HANDLE file, LONG offset, const BYTE* in, WORD size, SHORT seekerr) {
  if (UL_lseek(file, offset, 0) < 0) return seekerr;
  int n = UL_write(file, in, size);
  if (n < 0) return IXERR_WRITE;
  if (n != size) return IXERR_FULL;
  return 0;
}

void to_front(CacheBuf* b) {
  // Without this return the head would be linked to itself and every walk of the chain would loop
  // forever.
  if (g_head == b) return;
  for (CacheBuf* p = g_head; p != nullptr; p = p->next) {
    if (p->next == b) {
      p->next = b->next;
      break;
    }
  }
  b->next = g_head;
  g_head = b;
}

CacheBuf* lookup(HANDLE file, SHORT node) {
  for (CacheBuf* b = g_head; b != nullptr; b = b->next)
    if (b->file == file && b->node == node) return b;
  return nullptr;
}

// The least recently used buffer, its dirty node written back first.
SHORT evict(CacheBuf** out) {
  CacheBuf* b = g_head;
  while (b->next != nullptr) b = b->next;
  if (b->dirty) {
    SHORT rc = write_at(b->file, block_offset(b->node), b->data, ixf::kBlock, IXERR_FULL);
    // The buffer keeps its node and stays dirty, so a failed write loses nothing and can be tried
    // again.
    if (rc != 0) return rc;
    b->dirty = 0;
  }
  b->file = 0;
  b->node = -1;
  *out = b;
  return 0;
}

void make_free(CacheBuf* b) {
  b->file = 0;
  b->node = -1;
  b->dirty = 0;
}

}  // namespace

SHORT IX_cacheopen() {
  if (g_bufs != nullptr) return 0;
  void* p = nullptr;
  ULERROR rc = UX_malloc(&g_cachemem, sizeof(CacheBuf) * ixf::kCacheBuffers, &p);
  if (rc != 0) return static_cast<SHORT>(rc);
  g_bufs = static_cast<CacheBuf*>(p);
  for (int i = 0; i < ixf::kCacheBuffers; i++) {
    make_free(&g_bufs[i]);
    g_bufs[i].next = i + 1 < ixf::kCacheBuffers ? &g_bufs[i + 1] : nullptr;
  }
  g_head = &g_bufs[0];
  return 0;
}

// Writes nothing back: dirty nodes are lost unless IX_flushfile ran for their files first.
void IX_cachefree() {
  if (g_bufs == nullptr) return;
  UL_free(g_cachemem);
  g_cachemem = 0;
  g_bufs = nullptr;
  g_head = nullptr;
}

bool IX_cacheexists() { return g_bufs != nullptr; }

SHORT IX_readnode(IXHANDLE* h, SHORT node, BYTE* out) {
  if (g_bufs == nullptr) return IXERR_WRITE;
  CacheBuf* b = lookup(h->file, node);
  if (b == nullptr) {
    SHORT rc = evict(&b);
    if (rc != 0) return rc;
    rc = read_block(h->file, node, b->data);
    if (rc != 0) {
      make_free(b);  // no half-read bytes under a node's name
      return rc;
    }
    // The buffer is named only after a complete read, so lookup cannot find it earlier.
    b->file = h->file;
    b->node = node;
  }
  to_front(b);
  std::memcpy(out, b->data, ixf::kBlock);
  return 0;
}

// A miss needs no read from disk, because the whole block is replaced.
SHORT IX_writenode(IXHANDLE* h, SHORT node, const BYTE* in) {
  if (g_bufs == nullptr || h->damaged) return IXERR_WRITE;
  h->ctlmodified = 1;
  CacheBuf* b = lookup(h->file, node);
  if (b == nullptr) {
    SHORT rc = evict(&b);
    if (rc != 0) return rc;
  }
  to_front(b);
  std::memcpy(b->data, in, ixf::kBlock);
  b->file = h->file;
  b->node = node;
  // Mode 3 writes each node at once, mode 2 only leaves (level 0); otherwise the node stays dirty
  // until eviction or IX_flushfile.
  bool now = h->flushmode == 3 || (h->flushmode == 2 && ixn::level(in) == 0);
  if (!now) {
    b->dirty = 1;
    return 0;
  }
  b->dirty = 0;
  SHORT rc = write_at(h->file, block_offset(node), b->data, ixf::kBlock, IXERR_FULL);
  // Dropping the buffer makes the next read fetch the disk's bytes, not ones that were never
  // stored.
  if (rc != 0) make_free(b);
  return rc;
}

// Bypasses the cache, so a buffered copy of the same block is not updated.
SHORT IX_writeblock(IXHANDLE* h, LONG offset, const BYTE* in) {
  if (h->damaged) return IXERR_WRITE;
  return write_at(h->file, offset, in, ixf::kBlock, IXERR_FULL);
}

SHORT IX_readcontrol(IXHANDLE* h) {
  BYTE c[ixf::kControl];
  if (UL_lseek(h->file, 0, 0) < 0) return IXERR_SEEKREAD;
  if (UL_read(h->file, c, ixf::kControl) != ixf::kControl) return IXERR_SHORT;
  // All letters are checked before the handle is touched, so a refused file leaves its fields
  // unchanged.
  for (int i = 0; i < 8; i++)
    if (c[kLetterAt[i]] != static_cast<BYTE>(kLetters[i])) return IXERR_LETTERS;
  h->root = ixn::get16(c + 1);
  h->height = ixn::get16(c + 10);
  h->nextnode = ixn::get16(c + 13);
  h->nextrec = ixn::get32(c + 16);
  h->blocks = ixn::get16(c + 21);
  return 0;
}

SHORT IX_writecontrol(IXHANDLE* h) {
  if (h->damaged) return IXERR_WRITE;
  BYTE c[ixf::kControl] = {};
  for (int i = 0; i < 8; i++) c[kLetterAt[i]] = static_cast<BYTE>(kLetters[i]);
  ixn::put16(c + 1, h->root);
  ixn::put16(c + 10, h->height);
  ixn::put16(c + 13, h->nextnode);
  ixn::put32(c + 16, h->nextrec);
  ixn::put16(c + 21, h->blocks);
  h->writecount++;
  ixn::put32(c + 24, h->writecount);
  if (UL_lseek(h->file, 0, 0) < 0) return IXERR_WRITE;
  int n = UL_write(h->file, c, ixf::kControl);
  if (n < 0) return IXERR_WRITE;
  if (n != ixf::kControl) return IXERR_FULL;
  // Cleared only after a complete write; a failure leaves the control data marked as modified.
  h->ctlmodified = 0;
  return 0;
}

// Carries on after a failed write and returns the first error. The file's buffers are all released
// either way, and a damaged file's dirty nodes are dropped unwritten.
SHORT IX_flushfile(IXHANDLE* h) {
  if (g_bufs == nullptr) return 0;
  SHORT first = 0;
  for (int i = 0; i < ixf::kCacheBuffers; i++) {
    CacheBuf* b = &g_bufs[i];
    if (b->file != h->file || b->node < 0) continue;
    if (b->dirty && !h->damaged) {
      SHORT rc = write_at(b->file, block_offset(b->node), b->data, ixf::kBlock, IXERR_FULL);
      if (rc != 0 && first == 0) first = rc;
    }
    make_free(b);
  }
  return first;
}
