// Changing an indexed file: inserting a record as chunks of leaf entries,
// splitting overfull nodes up to a new root, and deleting a record by key or
// at an index's cursor. Nodes are never merged: a leaf may become empty and
// stays in its level's chain.
#include "ix_tree.h"

#include <algorithm>

using namespace ixt;

namespace {

// Byte offset of ordinal pos in node (the end of the entries for count).
int offset_of(const BYTE* node, int pos) {
  int off = ixf::kNodeHeader;
  for (int i = 0; i < pos; i++) off += node[off] + 1;
  return off;
}

// Puts one entry (size bytes) at ordinal pos of node.
void put_entry(BYTE* node, int pos, const BYTE* entry, int size) {
  int off = offset_of(node, pos);
  int end = offset_of(node, ixn::count(node));
  std::memmove(node + off + size, node + off, static_cast<std::size_t>(end - off));
  std::memcpy(node + off, entry, static_cast<std::size_t>(size));
  ixn::setcount(node, ixn::count(node) + 1);
  ixn::setfree(node, ixn::freebytes(node) - size);
}

// An entry: length byte, stored key with its NUL, record, flag, then the data
// (leaf) or the child (internal).
int build_entry(BYTE* out, const BYTE* skey, int k, DWORD rec, BYTE flag, const BYTE* tail, int n) {
  int len = k + 6 + n;
  out[0] = static_cast<BYTE>(len);
  std::memcpy(out + 1, skey, static_cast<std::size_t>(k) + 1);
  ixn::put32(out + k + 2, rec);
  out[k + 6] = flag;
  if (n > 0) std::memcpy(out + k + 7, tail, static_cast<std::size_t>(n));
  return len + 1;
}

// Number of entries that stay in an overfull node: those ending below the
// threshold (1000 bytes for the rightmost node of a level, else 520).
int split_point(const BYTE* node) {
  int threshold = ixn::next(node) == -1 ? 1000 : 520;
  int cnt = ixn::count(node);
  int off = ixf::kNodeHeader, keep = 0;
  for (int i = 0; i < cnt; i++) {
    int end = off + node[off] + 1 - ixf::kNodeHeader;
    if (end >= threshold) break;
    off += node[off] + 1;
    keep++;
  }
  if (keep < 1) keep = 1;
  if (keep >= cnt) keep = cnt - 1;
  return keep;
}

// Moves the entries after the first keep into g_sib, which becomes node m.
void move_right_half(SHORT n, SHORT m, int keep) {
  int cnt = ixn::count(g_node);
  int from = offset_of(g_node, keep);
  int end = offset_of(g_node, cnt);
  int moved = end - from;
  std::memset(g_sib, 0, sizeof g_sib);
  int level = ixn::level(g_node);
  ixn::setlevel(g_sib, level);
  ixn::setcount(g_sib, cnt - keep);
  ixn::setfree(g_sib, ixf::kArea - moved);
  std::memcpy(g_sib + ixf::kNodeHeader, g_node + from, static_cast<std::size_t>(moved));
  std::memset(g_node + from, 0, static_cast<std::size_t>(ixf::kWork - from));
  ixn::setcount(g_node, keep);
  ixn::setfree(g_node, ixf::kArea - (from - ixf::kNodeHeader));
  ixn::setnext(g_sib, ixn::next(g_node));
  ixn::setnext(g_node, m);
  ixn::setprev(g_sib, n);
}

// Ordinal after the parent's entry that leads to child n (0 when n is the
// leftmost child); -1 when the parent does not know n.
int parent_slot(SHORT n) {
  if (ixn::leftmost(g_node) == n) return 0;
  int cnt = ixn::count(g_node);
  int off = ixf::kNodeHeader;
  ixn::Entry e{};
  for (int i = 0; i < cnt; i++) {
    ixn::parse(g_node, off, false, ixf::kWork, &e);
    if (e.child == n) return i + 1;
    off += e.size;
  }
  return -1;
}

// Splits the overfull node *n (level, in g_node) and leaves its parent, with
// the new separator in it, in g_node and its number in *n.
SHORT split(IXHANDLE* h, SHORT* n, int level, bool first) {
  if (first) {
    // Every node a split cascade may need must exist before the first write.
    if (h->nextnode + h->height + 1 > ixf::kMaxNode + 1) return IXERR_NONODES;
    SHORT rc = reserve(h);
    if (rc != 0) return rc;
  }
  SHORT m = 0;
  SHORT rc = alloc_node(h, &m);
  if (rc != 0) return rc;
  int keep = split_point(g_node);
  ixn::Entry s{};
  int soff = offset_of(g_node, keep - 1);
  ixn::parse(g_node, soff, level == 0, ixf::kWork, &s);
  BYTE sep[256];
  int k = s.klen;
  BYTE skey[ixf::kMaxKey + 2];
  std::memcpy(skey, s.skey, static_cast<std::size_t>(k) + 1);
  const DWORD srec = s.rec;
  const BYTE sflag = s.flag;
  const SHORT schild = s.child;
  move_right_half(*n, m, keep);
  ixn::setleftmost(g_sib, level > 0 ? schild : 0);
  if (level == 0) {
    for (int i = 1; i < ixf::kSlots; i++) {
      IXCURSOR* c = &h->slot[i];
      if (c->index != -1 && c->node == *n && c->pos >= keep) {
        c->node = m;
        c->pos = static_cast<SHORT>(c->pos - keep);
      }
    }
  }
  if (IX_writenode(h, m, g_sib) != 0 || IX_writenode(h, *n, g_node) != 0) return IXERR_WRITE;
  BYTE child[2];
  ixn::put16(child, m);
  int sepsize = build_entry(sep, skey, k, srec, sflag, child, 2);
  SHORT right = ixn::next(g_sib);
  if (right != -1) {
    if (load(h, right, level, g_node) != 0) return IXERR_DAMAGED;
    ixn::setprev(g_node, m);
    if (IX_writenode(h, right, g_node) != 0) return IXERR_WRITE;
  }
  int at = 0;
  SHORT parent = 0;
  if (h->height - level == 1) {
    rc = alloc_node(h, &parent);
    if (rc != 0) return rc == IXERR_NONODES ? rc : IXERR_WRITE;
    std::memset(g_node, 0, sizeof g_node);
    ixn::setlevel(g_node, level + 1);
    ixn::setfree(g_node, ixf::kArea);
    ixn::setleftmost(g_node, *n);
    ixn::setnext(g_node, -1);
    ixn::setprev(g_node, -1);
    h->height++;
    h->root = parent;
    h->ctlmodified = 1;
    if (h->flushmode >= 1 && IX_writecontrol(h) != 0) return IXERR_WRITE;
  } else {
    parent = g_path[level + 1];
    if (load(h, parent, level + 1, g_node) != 0) return IXERR_DAMAGED;
    at = parent_slot(*n);
    if (at < 0) return damaged(h);
  }
  put_entry(g_node, at, sep, sepsize);
  *n = parent;
  g_nodeno = parent;
  return 0;
}

// Inserts one chunk; check: a first chunk whose record is there already is
// refused with -1.
SHORT insert_chunk(IXHANDLE* h, SHORT index, const BYTE* skey, int k, DWORD rec, BYTE flag,
                   const BYTE* data, int n, bool check) {
  int pos = 0;
  if (descend(h, index, skey, rec, flag, &pos) != 0) return IXERR_DAMAGED;
  ixn::Entry e{};
  if (check && (flag & 0x7F) == 0 && entry_at(pos, &e) && ixn::samerecord(e, skey, rec))
    return IXERR_NOTFOUND;
  BYTE entry[256];
  int size = build_entry(entry, skey, k, rec, flag, data, n);
  put_entry(g_node, pos, entry, size);
  SHORT node = g_nodeno;
  shift_insert(h, index, node, pos);
  IXCURSOR* c = &h->slot[index];
  c->node = node;
  c->pos = static_cast<SHORT>(pos);
  c->stale = 0;
  entry_at(pos, &e);
  remember(c, e);
  int level = 0;
  bool split_done = false;
  while (ixn::freebytes(g_node) < 0) {
    SHORT rc = split(h, &node, level, !split_done);
    if (rc != 0) return rc;
    split_done = true;
    level++;
  }
  if (IX_writenode(h, node, g_node) != 0) return IXERR_WRITE;
  if (split_done) h->ctlmodified = 1;
  return 0;
}

// Takes back the chunks of a record whose insert stopped half-way.
void take_back(IXHANDLE* h, SHORT index, const BYTE* skey, DWORD rec) {
  int pos = 0;
  if (descend(h, index, skey, rec, 0, &pos) != 0) return;
  ixn::Entry e{};
  if (entry_at(pos, &e) && ixn::samerecord(e, skey, rec)) delete_at(h, index, pos);
}

SHORT add(IXHANDLE* h, SHORT index, const char* key, DWORD rec, const void* data, SHORT length,
          bool unique) {
  SHORT rc = check_open(h);
  if (rc != 0) return rc;
  if (index < 1 || index > 20 || length < 0 || length > ixf::kMaxData ||
      (key != nullptr && strnlen(key, ixf::kMaxKey + 1) > ixf::kMaxKey) ||
      (length > 0 && data == nullptr))
    return IXERR_ARG;
  h->index = index;
  if (unique) {
    rc = IX_find(h, index, key, 0, nullptr, 0);
    if (rc == 0 || rc == 1) return IXERR_NOTFOUND;
    if (rc < -1) return rc;
  }
  BYTE skey[ixf::kMaxKey + 2];
  int k = stored_key(index, key, skey);
  if (length == 0) return insert_chunk(h, index, skey, k, rec, ixf::kLast, nullptr, 0, !unique);
  const BYTE* bytes = static_cast<const BYTE*>(data);
  const int room = ixf::kChunkRoom - k;
  int done = 0, chunk = 0;
  while (done < length) {
    int n = std::min(room, length - done);
    BYTE flag = static_cast<BYTE>(chunk | (done + n == length ? ixf::kLast : 0));
    rc = insert_chunk(h, index, skey, k, rec, flag, bytes + done, n, !unique);
    if (rc != 0) {
      // A record is whole or not there; an I/O error leaves no half record.
      if (chunk > 0) take_back(h, index, skey, rec);
      return rc;
    }
    done += n;
    chunk++;
  }
  if (chunk > 1) {
    // The cursor names the record by its first chunk.
    int pos = 0;
    rc = descend(h, index, skey, rec, 0, &pos);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

SHORT IX_add(IXHANDLE* h, SHORT index, const char* key, DWORD rec, const void* data, SHORT length) {
  return finish(h, add(h, index, key, rec, data, length, false));
}

SHORT IX_addunique(IXHANDLE* h, SHORT index, const char* key, DWORD rec, const void* data,
                   SHORT length) {
  return finish(h, add(h, index, key, rec, data, length, true));
}

SHORT IX_delete(IXHANDLE* h, SHORT index, const char* key, DWORD rec) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  if (index < 1 || index > 20) return finish(h, IXERR_ARG);
  h->index = index;
  BYTE skey[ixf::kMaxKey + 2];
  stored_key(index, key, skey);
  int pos = 0;
  if (descend(h, index, skey, rec, 0, &pos) != 0) return finish(h, IXERR_DAMAGED);
  ixn::Entry e{};
  if (!entry_at(pos, &e)) {
    // The record may open the next leaf.
    IXCURSOR c = h->slot[index];
    c.pos = static_cast<SHORT>(pos - 1);
    rc = next_entry(h, &c, &e);
    if (rc != 0) return finish(h, rc == IXERR_NOTFOUND ? rc : IXERR_DAMAGED);
    pos = c.pos;
  }
  if (!ixn::samerecord(e, skey, rec)) return finish(h, IXERR_NOTFOUND);
  return finish(h, delete_at(h, index, pos));
}

SHORT IX_deletecurrent(IXHANDLE* h, SHORT index) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  if (index < 1 || index > 20) return finish(h, IXERR_ARG);
  IXCURSOR* c = &h->slot[index];
  if (c->lock != 'L' && h->mode != 'E') return finish(h, IXERR_NOTFOUND);
  if (c->index != index || c->stale) return finish(h, IXERR_NOTFOUND);
  rc = load(h, c->node, 0, g_node);
  if (rc != 0) return finish(h, rc);
  g_nodeno = c->node;
  ixn::Entry e{};
  if (!entry_at(c->pos, &e)) return finish(h, IXERR_NOTFOUND);
  return finish(h, delete_at(h, index, c->pos));
}
