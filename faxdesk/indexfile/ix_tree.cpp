// The tree walk shared by every indexed-file operation: checked node loads,
// the descent from the root, the cursors of the index slots, moving one entry
// to the left or right along the leaf chain, gathering a record's chunks and
// deleting a record's chunks.
#include "ix_tree.h"

#include <algorithm>

namespace ixt {

// Entries read from this buffer point into it, so an ixn::Entry taken from g_node goes bad as soon
// as another node is loaded or bytes are moved. Code that needs a key for longer copies it first.
BYTE g_node[ixf::kWork];
SHORT g_nodeno = -1;
BYTE g_sib[ixf::kWork];
SHORT g_path[ixf::kMaxHeight + 1];
const BYTE g_zero[ixf::kWork] = {};

SHORT check_open(const IXHANDLE* h) {
  static const char kCheck[8] = {'V', 'A', 'L', 'I', 'D', 'A', 'T', 'E'};
  if (h == nullptr || std::memcmp(h->check, kCheck, 8) != 0 || h->state != 'O') return IXERR_NOTOPEN;
  return 0;
}

SHORT damaged(IXHANDLE* h) {
  h->damaged = 1;
  return IXERR_DAMAGED;
}

// The bound is nextnode and not blocks: spare blocks at the end of the file belong to no node yet,
// and a link to one counts as damage.
static bool node_number_ok(const IXHANDLE* h, SHORT n) { return n >= 0 && n < h->nextnode; }
static bool link_ok(const IXHANDLE* h, SHORT n) { return n == -1 || node_number_ok(h, n); }

// Later code walks entries without checking lengths again, so whatever it relies on is proved
// here: level, count, links, entry sizes and order. An empty node passes when its free bytes equal
// the whole entry area.
bool node_ok(const IXHANDLE* h, const BYTE* node, int level) {
  int lvl = ixn::level(node);
  if (lvl < 0 || lvl >= h->height || (level >= 0 && lvl != level)) return false;
  int cnt = ixn::count(node);
  if (cnt < 0 || cnt > ixf::kMaxCount) return false;
  bool leaf = lvl == 0;
  if (!link_ok(h, ixn::next(node)) || !link_ok(h, ixn::prev(node))) return false;
  if (!leaf && !node_number_ok(h, ixn::leftmost(node))) return false;
  int off = ixf::kNodeHeader;
  ixn::Entry prev{}, e{};
  for (int i = 0; i < cnt; i++) {
    if (!ixn::parse(node, off, leaf, ixf::kBlock, &e)) return false;
    // The order is strict, so two equal entries in one node are refused as well.
    if (i > 0 && ixn::order(prev, e) >= 0) return false;
    if (!leaf && !node_number_ok(h, e.child)) return false;
    prev = e;
    off += e.size;
  }
  // The free count must match the sum of the entry sizes exactly. With 1012 bytes for entries, 24
  // entries of 40 bytes take 960 and the node must say 52.
  return ixn::freebytes(node) == ixf::kArea - (off - ixf::kNodeHeader);
}

// Does not touch g_nodeno: a caller that loads into g_node sets it afterwards. A failed read keeps
// its code in lastio, while a bad number or bad contents set the damaged mark.
SHORT load(IXHANDLE* h, SHORT n, int level, BYTE* buf) {
  if (!node_number_ok(h, n)) return damaged(h);
  SHORT rc = IX_readnode(h, n, buf);
  if (rc != 0) {
    h->lastio = rc;
    return rc;
  }
  if (!node_ok(h, buf, level)) return damaged(h);
  // The buffer is longer than a block, so the part past the block could still hold bytes of an
  // overfull node built there earlier.
  std::memset(buf + ixf::kBlock, 0, ixf::kWork - ixf::kBlock);
  return 0;
}

// Returns the length without the NUL, counting the index byte: index 1 with key "k" gives the
// bytes 1, 'k', 0 and returns 2. A null key gives only the index byte and NUL, and returns 1.
int stored_key(SHORT index, const char* key, BYTE* out) {
  out[0] = static_cast<BYTE>(index);
  std::size_t n = key ? strnlen(key, ixf::kMaxKey) : 0;
  std::memcpy(out + 1, key ? key : "", n);
  out[n + 1] = 0;
  return static_cast<int>(n + 1);
}

// Entries vary in size, so the position is found by stepping over the ones before it; the length
// byte does not count itself, hence the + 1. The limit is kWork because g_node may hold one entry
// more than a block takes.
bool entry_at(int pos, ixn::Entry* e) {
  int cnt = ixn::count(g_node);
  if (pos < 0 || pos >= cnt) return false;
  bool leaf = ixn::level(g_node) == 0;
  int off = ixf::kNodeHeader;
  for (int i = 0; i < pos; i++) off += g_node[off] + 1;
  return ixn::parse(g_node, off, leaf, ixf::kWork, e);
}

void remember(IXCURSOR* c, const ixn::Entry& e) {
  c->index = e.skey[0];
  int n = std::min(e.klen - 1, 101);
  std::memcpy(c->lastkey, e.skey + 1, static_cast<std::size_t>(n));
  c->lastkey[n] = '\0';
  c->lastrec = e.rec;
  c->lastflag = e.flag;
}

// Copies by e.off, so e must come from the present g_node. The length byte is left out, which puts
// the index byte first in current. h->key then points into the handle and changes with the next
// entry made current.
void set_current(IXHANDLE* h, const ixn::Entry& e) {
  int n = std::min(e.size - 1, static_cast<int>(sizeof h->current));
  std::memcpy(h->current, g_node + e.off + 1, static_cast<std::size_t>(n));
  h->chunkflag = e.flag;
  h->curvalid = 1;
  h->recno = e.rec;
  int k = std::min(e.klen - 1, 101);
  std::memcpy(h->foundkey, e.skey + 1, static_cast<std::size_t>(k));
  h->foundkey[k] = '\0';
  h->key = h->foundkey;
}

void clear_current(IXHANDLE* h) {
  h->curvalid = 0;
  h->chunkflag = 0;
  h->datalen = 0;
}

// Leaves the leaf in g_node and g_nodeno, and in g_path the last node visited on each level above
// the leaves.
SHORT descend(IXHANDLE* h, SHORT index, const BYTE* skey, DWORD rec, BYTE flag, int* pos) {
  SHORT n = h->root;
  int lvl = h->height - 1;
  int hops = 0;
  for (;;) {
    // A read error is reported as damage here too; load has already kept its code in lastio.
    if (load(h, n, lvl, g_node) != 0) return damaged(h);
    g_nodeno = n;
    if (lvl == 0) break;
    g_path[lvl] = n;
    int cnt = ixn::count(g_node);
    int off = ixf::kNodeHeader;
    ixn::Entry e{}, before{};
    int i = 0;
    for (; i < cnt; i++) {
      ixn::parse(g_node, off, false, ixf::kBlock, &e);
      // An entry equal to the target also stops the scan, so the descent takes the child to the
      // left of it.
      if (ixn::compare(e, skey, rec, flag) >= 0) break;
      before = e;
      off += e.size;
    }
    SHORT child;
    if (i < cnt) {
      child = i == 0 ? ixn::leftmost(g_node) : before.child;
    } else if (ixn::next(g_node) != -1) {
      // A sane descent cannot step sideways more often than the file has blocks. The count runs on
      // over all levels, so links that form a ring end here.
      if (++hops > h->blocks) return damaged(h);
      n = ixn::next(g_node);
      continue;  // the sibling is scanned from its leftmost child on
    } else {
      child = cnt > 0 ? before.child : ixn::leftmost(g_node);
    }
    n = child;
    lvl--;
  }
  int cnt = ixn::count(g_node);
  int off = ixf::kNodeHeader;
  ixn::Entry e{};
  int i = 0;
  for (; i < cnt; i++) {
    ixn::parse(g_node, off, true, ixf::kBlock, &e);
    if (ixn::compare(e, skey, rec, flag) >= 0) break;
    off += e.size;
  }
  // The entry found may belong to a higher index; the cursor's index then differs from the one
  // asked for. With no entry left in the leaf, index + 1 gives the same sign.
  IXCURSOR* c = &h->slot[index];
  c->node = n;
  c->pos = static_cast<SHORT>(i);
  c->stale = 0;
  if (i < cnt)
    remember(c, e);
  else
    c->index = static_cast<SHORT>(index + 1);
  *pos = i;
  return 0;
}

// Key, record and flag of an entry of g_node, kept while other nodes are read.
struct Mark {
  BYTE skey[ixf::kMaxKey + 2];
  DWORD rec;
  BYTE flag;
  // Sign of (e - this entry).
  int after(const ixn::Entry& e) const {
    ixn::Entry me{};
    me.skey = skey;
    me.rec = rec;
    me.flag = flag;
    return ixn::order(e, me);
  }
};

static bool mark(int pos, Mark* m) {
  ixn::Entry e{};
  if (!entry_at(pos, &e)) return false;
  std::memcpy(m->skey, e.skey, static_cast<std::size_t>(e.klen) + 1);
  m->rec = e.rec;
  m->flag = e.flag;
  return true;
}

// The cursor's leaf is loaded afresh because g_node may hold any node by now. A position of -1
// leads to entry 0, which is how a cursor set before the first entry starts.
SHORT next_entry(IXHANDLE* h, IXCURSOR* c, ixn::Entry* e) {
  SHORT rc = load(h, c->node, 0, g_node);
  if (rc != 0) return rc;
  g_nodeno = c->node;
  int cnt = ixn::count(g_node);
  int p = c->pos + 1;
  if (p >= 0 && p < cnt) {
    c->pos = static_cast<SHORT>(p);
    entry_at(p, e);
    return 0;
  }
  // The first entry of the next leaf must follow the last one of this
  // leaf: a chain that leads back is a damaged file, not an endless walk.
  Mark last;
  bool check = cnt > 0 && mark(cnt - 1, &last);
  SHORT n = ixn::next(g_node);
  int hops = 0;
  while (n != -1) {
    if (++hops > h->blocks) return damaged(h);
    rc = load(h, n, 0, g_node);
    if (rc != 0) return rc;
    g_nodeno = n;
    // Deleting can leave a leaf empty but still linked, so empty leaves are passed over.
    if (ixn::count(g_node) > 0) {
      c->node = n;
      c->pos = 0;
      entry_at(0, e);
      if (check && last.after(*e) <= 0) return damaged(h);
      return 0;
    }
    n = ixn::next(g_node);
  }
  c->pos = static_cast<SHORT>(cnt);  // after the last entry: a step back finds it
  return IXERR_NOTFOUND;
}

SHORT prev_entry(IXHANDLE* h, IXCURSOR* c, ixn::Entry* e) {
  SHORT rc = load(h, c->node, 0, g_node);
  if (rc != 0) return rc;
  g_nodeno = c->node;
  int cnt = ixn::count(g_node);
  // After a delete the cursor already stands on the entry before the gap. With records 1, 2, 4, 5
  // and 4 deleted at position 2, the cursor holds 1, and stepping back must yield record 2 there,
  // not record 1.
  if (c->stale && c->pos >= 0 && c->pos < cnt) {
    c->stale = 0;
    entry_at(c->pos, e);
    return 0;
  }
  c->stale = 0;
  // The position may lie at or past the count, so it is cut to the count first; the step back then
  // gives the last entry. A position of -1 goes on to the previous leaf.
  int p = std::min(static_cast<int>(c->pos), cnt) - 1;
  if (p >= 0) {
    c->pos = static_cast<SHORT>(p);
    entry_at(p, e);
    return 0;
  }
  Mark first;
  bool check = cnt > 0 && mark(0, &first);
  SHORT n = ixn::prev(g_node);
  int hops = 0;
  while (n != -1) {
    if (++hops > h->blocks) return damaged(h);
    rc = load(h, n, 0, g_node);
    if (rc != 0) return rc;
    g_nodeno = n;
    int k = ixn::count(g_node);
    if (k > 0) {
      c->node = n;
      c->pos = static_cast<SHORT>(k - 1);
      entry_at(k - 1, e);
      if (check && first.after(*e) >= 0) return damaged(h);
      return 0;
    }
    n = ixn::prev(g_node);
  }
  c->pos = -1;  // before the first entry: a step forward finds it
  return IXERR_NOTFOUND;
}

SHORT gather(IXHANDLE* h, SHORT index, void* buffer, SHORT length) {
  h->datalen = 0;
  h->fulllen = 0;
  if (!h->curvalid) return 0;
  // The current entry: stored key, NUL, record, flag, data.
  const BYTE* cur = h->current;
  // The index byte is not zero, so strnlen counts it with the key. For a ten-letter key k is 11:
  // NUL at 11, record at 12 to 15, flag at 16.
  int k = static_cast<int>(strnlen(reinterpret_cast<const char*>(cur), 101));
  BYTE skey[102];
  std::memcpy(skey, cur, static_cast<std::size_t>(k) + 1);
  DWORD rec = ixn::get32(cur + k + 1);
  BYTE flag = cur[k + 5];
  // The walk uses a copy, so the index's own cursor stays on the first chunk.
  IXCURSOR walk = h->slot[index];
  // Data of the first chunk: it is the cursor's entry.
  SHORT rc = load(h, walk.node, 0, g_node);
  if (rc != 0) return rc;
  g_nodeno = walk.node;
  ixn::Entry e{};
  if (!entry_at(walk.pos, &e) || !ixn::samerecord(e, skey, rec)) return damaged(h);
  int n = (buffer == nullptr || length <= 0) ? 0 : length;
  // Without a buffer the later chunks are not visited, and both lengths stay 0.
  if (e.dlen == 0 || n == 0) return 0;
  BYTE* out = static_cast<BYTE*>(buffer);
  int copied = 0, total = 0;
  for (;;) {
    // Once the buffer is full take is 0, but the walk goes on: a 1024-byte record read into 100
    // bytes gives datalen 100 and fulllen 1024, with every chunk still checked.
    int take = std::min(e.dlen, n - copied);
    if (take > 0) std::memcpy(out + copied, e.data, static_cast<std::size_t>(take));
    copied += take;
    total += e.dlen;
    if (flag & ixf::kLast) break;
    rc = next_entry(h, &walk, &e);
    if (rc != 0 && rc != IXERR_NOTFOUND) return rc;
    // The low seven bits number the chunks and must rise by exactly one: 0 followed by 2 is
    // refused, and so is an index that ends before the chunk with the last bit.
    if (rc != 0 || !ixn::samerecord(e, skey, rec) || (e.flag & 0x7F) != (flag & 0x7F) + 1) {
      h->damaged = 1;  // a broken record: nothing more is written to this file
      return IXERR_CHUNKS;
    }
    flag = e.flag;
  }
  h->datalen = static_cast<SHORT>(copied);
  h->fulllen = static_cast<WORD>(total);
  return 0;
}

void shift_insert(IXHANDLE* h, SHORT index, SHORT node, int pos) {
  for (int s = 1; s < ixf::kSlots; s++) {
    IXCURSOR* c = &h->slot[s];
    if (s == index || c->index == -1 || c->node != node) continue;
    // For an insert at 3, a cursor at 4 moves to 5. One at 3 moves only if its entry belongs to a
    // higher index, since that entry was pushed right.
    if (c->pos > pos || (c->pos == pos && c->index > index)) c->pos++;
  }
}

void shift_delete(IXHANDLE* h, SHORT index, SHORT node, int pos) {
  h->slot[index].stale = 1;
  for (int s = 1; s < ixf::kSlots; s++) {
    IXCURSOR* c = &h->slot[s];
    if (c->index == -1 || c->node != node) continue;
    // A cursor on the removed entry falls back to the one before, so its next step forward yields
    // the follower; from 0 it goes to -1.
    if (c->pos >= pos && c->pos >= 0) c->pos--;
  }
}

// Removes the entry at ordinal p of g_node.
static void remove_entry(const ixn::Entry& e) {
  // Taken before the free count changes: with 52 bytes free the entries end at 12 + 1012 - 52 =
  // 972.
  int end = ixf::kNodeHeader + ixf::kArea - ixn::freebytes(g_node);
  std::memmove(g_node + e.off, g_node + e.off + e.size, static_cast<std::size_t>(end - e.off - e.size));
  std::memset(g_node + end - e.size, 0, static_cast<std::size_t>(e.size));
  ixn::setcount(g_node, ixn::count(g_node) - 1);
  ixn::setfree(g_node, ixn::freebytes(g_node) + e.size);
}

// g_node and g_nodeno must hold the leaf on entry. The parents are not touched, even when a leaf
// becomes empty.
SHORT delete_at(IXHANDLE* h, SHORT index, int pos) {
  ixn::Entry e{};
  if (!entry_at(pos, &e)) return IXERR_NOTFOUND;
  BYTE skey[102];
  // Copied because remove_entry slides other bytes under e.skey.
  std::memcpy(skey, e.skey, static_cast<std::size_t>(e.klen) + 1);
  const DWORD rec = e.rec;
  const SHORT start = g_nodeno;
  SHORT node = g_nodeno;
  int p = pos, prevchunk = -1, hops = 0;
  bool done = false;
  for (;;) {
    int removed = 0;
    // p stays put, since the next chunk moves into the place of the removed one.
    while (entry_at(p, &e)) {
      // Only chunks of this record, counting up, are taken.
      if (!ixn::samerecord(e, skey, rec) || (e.flag & 0x7F) < prevchunk) {
        done = true;
        break;
      }
      prevchunk = e.flag & 0x7F;
      bool last = (e.flag & ixf::kLast) != 0;
      remove_entry(e);
      removed++;
      shift_delete(h, index, node, p);
      if (last) {
        done = true;
        break;
      }
    }
    // Each leaf is written once, after its chunks are gone and before the next load overwrites
    // g_node.
    if (removed > 0 && IX_writenode(h, node, g_node) != 0) return IXERR_WRITE;
    if (done) break;
    SHORT n = ixn::next(g_node);
    if (n == -1) break;
    if (++hops > h->blocks) return damaged(h);
    if (load(h, n, 0, g_node) != 0) return damaged(h);
    node = g_nodeno = n;
    p = 0;
  }
  // shift_delete moved this slot too, once for each chunk in its leaf, so it is set anew to just
  // before the first removed chunk.
  IXCURSOR* c = &h->slot[index];
  c->node = start;
  c->pos = static_cast<SHORT>(pos - 1);
  c->stale = 1;
  return 0;
}

SHORT reserve(IXHANDLE* h) {
  bool added = false;
  // A new file has 3 node blocks, next node 1 and height 1: 3 - 1 is not below 2, so nothing is
  // added. At the highest node number the loop stops short, and alloc_node reports the lack.
  while (h->blocks - h->nextnode < h->height + 1 && h->blocks <= ixf::kMaxNode) {
    // Block 0 is the control record, so node n lies at (n + 1) * kBlock and the first new block
    // follows the last existing one.
    SHORT rc = IX_writeblock(h, (static_cast<LONG>(h->blocks) + 1) * ixf::kBlock, g_zero);
    if (rc != 0) {
      h->lastio = rc;
      return rc;
    }
    h->blocks++;
    added = true;
  }
  if (!added) return 0;
  h->ctlmodified = 1;
  if (h->flushmode != 0) {
    SHORT rc = IX_writecontrol(h);
    if (rc != 0) return rc;
    h->blocksadded = 0;
  } else {
    h->blocksadded = 1;
  }
  return 0;
}

// The counter moves on before the control record is written, and a failed write does not take the
// number back. In flush mode 0 the record is only marked as modified.
SHORT alloc_node(IXHANDLE* h, SHORT* node) {
  if (h->nextnode > ixf::kMaxNode || h->nextnode >= h->blocks) return IXERR_NONODES;
  *node = h->nextnode++;
  if (h->flushmode == 0) {
    h->ctlmodified = 1;
    return 0;
  }
  return IX_writecontrol(h) == 0 ? 0 : IXERR_WRITE;
}

}  // namespace ixt
