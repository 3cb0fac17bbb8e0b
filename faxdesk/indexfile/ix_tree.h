// Shared pieces of the tree operations: the process-wide work areas (the
// library runs on one thread), checked node loads, the descent from the
// root, cursor bookkeeping and moving one entry left or right.
#pragma once

#include "ix_node.h"

namespace ixt {

// The current node (with room for one entry more than fits), the new right
// sibling of a split, the path of the last descent and a block of zeros.
extern BYTE g_node[ixf::kWork];
extern SHORT g_nodeno;
extern BYTE g_sib[ixf::kWork];
extern SHORT g_path[ixf::kMaxHeight + 1];
extern const BYTE g_zero[ixf::kWork];

// Keeps rc as the handle's last result and returns it.
inline SHORT finish(IXHANDLE* h, SHORT rc) {
  h->lastresult = rc;
  return rc;
}
// 0 when the handle is open, else -3.
SHORT check_open(const IXHANDLE* h);
// Reads node n into buf and checks it; level -1 accepts any level below
// the tree's height. A damaged node gives -30 and marks the handle damaged.
SHORT load(IXHANDLE* h, SHORT n, int level, BYTE* buf);
// The sound check of a node's bytes (also used on nodes being built).
bool node_ok(const IXHANDLE* h, const BYTE* node, int level);
SHORT damaged(IXHANDLE* h);

// Stored key: index byte, key (cut to 99 characters), NUL.
int stored_key(SHORT index, const char* key, BYTE* out);

// Descends to the leaf for (skey, rec, flag) into g_node and returns the
// ordinal of the first entry not less than it (count when none) in *pos.
// Sets the index's cursor there.
SHORT descend(IXHANDLE* h, SHORT index, const BYTE* skey, DWORD rec, BYTE flag, int* pos);

// The entry at ordinal pos of g_node.
bool entry_at(int pos, ixn::Entry* e);
// Remembers e as the cursor's entry (index byte, last key, record, flag).
void remember(IXCURSOR* c, const ixn::Entry& e);
// Copies e into the handle's current entry.
void set_current(IXHANDLE* h, const ixn::Entry& e);
void clear_current(IXHANDLE* h);

// Moves the cursor to the following entry (into the next leaf with entries
// when the node ends): 0 with *e, -1 at the end (the cursor then stands
// after the last entry), or an error. g_node holds the cursor's node after.
SHORT next_entry(IXHANDLE* h, IXCURSOR* c, ixn::Entry* e);
SHORT prev_entry(IXHANDLE* h, IXCURSOR* c, ixn::Entry* e);

// Gathers the data of the record whose first chunk is current.
SHORT gather(IXHANDLE* h, SHORT index, void* buffer, SHORT length);

// Cursor shifts after an entry was inserted at or deleted from (node, pos).
void shift_insert(IXHANDLE* h, SHORT index, SHORT node, int pos);
void shift_delete(IXHANDLE* h, SHORT index, SHORT node, int pos);

// Deletes the record whose first chunk is at ordinal pos of g_node.
SHORT delete_at(IXHANDLE* h, SHORT index, int pos);

}  // namespace ixt

namespace ixt {
// Spare blocks ahead of the next node: one split on every level plus a new
// root always finds its blocks in the file.
SHORT reserve(IXHANDLE* h);
// The next node number (-31 when they are used up).
SHORT alloc_node(IXHANDLE* h, SHORT* node);
}  // namespace ixt
