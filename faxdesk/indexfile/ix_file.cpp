// Indexed-file operations: open, create and close a file, hand out record
// numbers, search a key, and walk an index forwards and backwards with one
// cursor per index.
#include "ix_tree.h"

using namespace ixt;

namespace {

// Exactly eight letters with no closing NUL, so it has to be copied with a length of 8 and never
// used as a string.
const char kCheck[8] = {'V', 'A', 'L', 'I', 'D', 'A', 'T', 'E'};

// Gives each slot an index of -1, the value by which IX_next and IX_previous recognise a cursor
// that was never positioned and fall back to IX_first or IX_last.
void init_slots(IXHANDLE* h) {
  for (int s = 0; s < ixf::kSlots; s++) {
    IXCURSOR* c = &h->slot[s];
    c->node = -1;
    c->pos = -1;
    c->index = -1;
    c->stale = 0;
    c->lastkey[0] = '\0';
    c->lastrec = 0;
    c->lastflag = 0;
    c->lock = 'U';
  }
}

// Slots 0 and 21 are refused, but 0 and 21 still occur as cursor index values: they mark a
// position before index 1 or after index 20.
bool index_ok(SHORT index) { return index >= 1 && index <= 20; }

// Control values that no sound file holds.
bool control_ok(const IXHANDLE* h) {
  // Node numbers count from 0, so nextnode is also the number of nodes in use. With nextnode 1 the
  // root can only be 0, and blocks must be at least 1.
  return h->height >= 1 && h->height <= ixf::kMaxHeight && h->nextnode >= 1 &&
         h->nextnode <= ixf::kMaxNode + 1 && h->root >= 0 && h->root < h->nextnode &&
         h->blocks >= h->nextnode && h->blocks <= ixf::kMaxNode + 1 && h->nextrec >= 1;
}

SHORT open_fail(IXHANDLE* h, SHORT rc) {
  UL_cCloseFile(h->file);
  h->file = 0;
  h->state = 'C';
  return rc;
}

// The file is closed before the unlink because the handle holds it exclusively. The flush result
// does not matter, as the file is deleted anyway.
SHORT create_fail(IXHANDLE* h, const char* path, SHORT rc) {
  IX_flushfile(h);
  UL_cCloseFile(h->file);
  h->file = 0;
  h->state = 'C';
  UL_unlink(path);
  return rc;
}

}  // namespace

SHORT IX_open(IXHANDLE* h, const char* path, char mode) {
  h->lastio = 0;
  h->mode = 'E';  // the only access mode of this system
  HANDLE f = UL_cOpenFile(path, UL_OPEN_EXCLUSIVE);
  if (f == INVALID_HANDLE_VALUE) return finish(h, IXERR_NOTFOUND);
  h->file = f;
  h->damaged = 0;
  init_slots(h);
  SHORT rc = IX_readcontrol(h);
  if (rc != 0) return finish(h, open_fail(h, rc));
  // Root and height must be plausible before the next steps use them to load a node.
  if (!control_ok(h)) return finish(h, open_fail(h, IXERR_DAMAGED));
  if (IX_cacheopen() != 0) return finish(h, open_fail(h, IXERR_WRITE));
  // The root is expected at level height - 1: a tree of height 1 has level 0, a leaf, as its root.
  rc = load(h, h->root, h->height - 1, g_node);
  if (rc != 0) {
    IX_flushfile(h);
    // Only damage is reported as such. Another error moves to lastio and the result becomes
    // IXERR_WRITE, so a short read gives lastio -9 and result -4.
    if (rc != IXERR_DAMAGED) {
      h->lastio = rc;
      rc = IXERR_WRITE;
    }
    return finish(h, open_fail(h, rc));
  }
  std::memcpy(h->check, kCheck, 8);
  h->state = 'O';
  h->flushmode = 3;
  h->checkdesc = 1;
  h->ctlmodified = 0;
  h->blocksadded = 0;
  h->curvalid = 0;
  h->currec = IX_NOREC;
  h->lockrec = IX_NOREC;
  return finish(h, 0);
}

SHORT IX_create(IXHANDLE* h, const char* path, char mode) {
  SHORT exists = 0;
  // This test has to come first, since the failure paths below unlink the path.
  UL_checkfileexist(path, &exists);
  if (exists) return finish(h, IXERR_EXISTS);
  HANDLE f = UL_cCreateFile(path, UL_OPEN_EXCLUSIVE);
  if (f == INVALID_HANDLE_VALUE) return finish(h, IXERR_NOTFOUND);
  h->file = f;
  h->damaged = 0;
  h->lastio = 0;
  init_slots(h);
  if (IX_cacheopen() != 0) return finish(h, create_fail(h, path, IXERR_WRITE));
  SHORT rc = IX_writeblock(h, 0, g_zero);
  if (rc != 0) return finish(h, create_fail(h, path, rc == IXERR_WRITE ? IXERR_WRITE : IXERR_FULL));
  h->root = 0;
  h->height = 1;
  h->nextnode = 1;
  h->nextrec = 1;
  // A blocks value of 0 would fail control_ok at the reopen. The control record is therefore
  // written a second time by IX_close, which ctlmodified brings about further down.
  h->blocks = 0;
  if (IX_writecontrol(h) != 0) return finish(h, create_fail(h, path, IXERR_WRITE));
  h->flushmode = 0;
  if (reserve(h) != 0) return finish(h, create_fail(h, path, IXERR_FULL));
  // Level, count and leftmost child stay 0 from the initialiser. The whole entry area is free, and
  // -1 stands for no neighbour because 0 is a real node number.
  BYTE leaf[ixf::kBlock] = {};
  ixn::setfree(leaf, ixf::kArea);
  ixn::setnext(leaf, -1);
  ixn::setprev(leaf, -1);
  if (IX_writenode(h, 0, leaf) != 0) return finish(h, create_fail(h, path, IXERR_WRITE));
  std::memcpy(h->check, kCheck, 8);
  // IX_close begins with check_open, so the handle must be marked open before it. The reopen then
  // sets up the handle exactly as for an existing file.
  h->state = 'O';
  h->ctlmodified = 1;
  rc = IX_close(h);
  if (rc != 0) {
    UL_unlink(path);
    return finish(h, rc);
  }
  rc = IX_open(h, path, mode);
  if (rc != 0) UL_unlink(path);
  return finish(h, rc);
}

// Goes on after an error, so the file handle is given up in every case once the open check has
// passed. The first error met is the one returned.
SHORT IX_close(IXHANDLE* h) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  for (int s = 0; s < ixf::kSlots; s++) h->slot[s].lock = 'U';
  h->lastio = 0;
  SHORT result = 0;
  // A damaged file is left as it was found.
  if (h->ctlmodified && !h->damaged) {
    rc = IX_writecontrol(h);
    if (rc != 0) {
      h->lastio = rc;
      result = IXERR_WRITE;
    }
  }
  if (IX_flushfile(h) != 0 && result == 0) result = IXERR_WRITE;
  if (UL_cCloseFile(h->file) != 0 && result == 0) result = IXERR_NOTFOUND;
  h->file = 0;
  h->state = 'C';
  return finish(h, result);
}

SHORT IX_newrecno(IXHANDLE* h) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  // 0xFFFFFFFF means "no record" and must not be handed out. After 0xFFFFFFFE has been issued,
  // nextrec stays at that value and each further call fails.
  if (h->nextrec == IX_NOREC || h->nextrec == 0) return finish(h, IXERR_ARG);
  h->recno = h->nextrec++;
  h->ctlmodified = 1;
  // With flushmode 0 the raised counter reaches the control record only later, at the latest in
  // IX_close.
  if (h->flushmode >= 1) return finish(h, IX_writecontrol(h));
  return finish(h, 0);
}

// Looks for the first entry not below key and record. Returns 0 for an exact match, 1 for the same
// key under another record, 2 for a higher key in the same index, and a negative code otherwise.
SHORT IX_find(IXHANDLE* h, SHORT index, const char* key, DWORD rec, void* buffer, SHORT length) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  if (!index_ok(index)) return finish(h, IXERR_ARG);
  h->index = index;
  BYTE skey[ixf::kMaxKey + 2];
  stored_key(index, key, skey);
  int pos = 0;
  rc = descend(h, index, skey, rec, 0, &pos);
  if (rc != 0) {
    clear_current(h);
    return finish(h, rc);
  }
  IXCURSOR* c = &h->slot[index];
  ixn::Entry e{};
  if (!entry_at(pos, &e)) {
    // The leaf ends here: the entry sought may open the next leaf.
    c->pos = static_cast<SHORT>(pos - 1);
    rc = next_entry(h, c, &e);
    // Marks the cursor as past this index, so that a following IX_next reports the end at once.
    if (rc == IXERR_NOTFOUND) c->index = static_cast<SHORT>(index + 1);
    if (rc != 0) {
      c->stale = 0;
      clear_current(h);
      return finish(h, rc);
    }
  }
  c->stale = 0;
  remember(c, e);
  // Seeking "AB" with record 0 and meeting "AB" of record 7 gives 1; meeting "AC" gives 2.
  SHORT result = ixn::compare(e, skey, rec, 0) == 0 ? 0 : (ixn::keycmp(e.skey, skey) == 0 ? 1 : 2);
  // All indexes share one ordered tree, so the entry after the last key of this index may belong
  // to a higher one.
  if (e.skey[0] != index) {
    clear_current(h);
    return finish(h, IXERR_NOTFOUND);
  }
  set_current(h, e);
  rc = gather(h, index, buffer, length);
  return finish(h, rc != 0 ? rc : result);
}

SHORT IX_first(IXHANDLE* h, SHORT index, void* buffer, SHORT length) {
  // The empty key with record 0 sorts before the entries in use, so the find normally returns 1 or
  // 2; both count as success here.
  SHORT rc = IX_find(h, index, "", 0, buffer, length);
  return finish(h, rc < 0 ? rc : 0);
}

SHORT IX_next(IXHANDLE* h, SHORT index, void* buffer, SHORT length) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  if (!index_ok(index)) return finish(h, IXERR_ARG);
  IXCURSOR* c = &h->slot[index];
  if (c->index == -1) return IX_first(h, index, buffer, length);
  if (c->index > index) {
    clear_current(h);
    return finish(h, IXERR_NOTFOUND);
  }
  ixn::Entry e{};
  // Only chunk 0 stands for a record. Of three chunks flagged 0x00, 0x01 and 0x82, the last two
  // are passed over.
  do {
    rc = next_entry(h, c, &e);
    c->stale = 0;
    if (rc == IXERR_NOTFOUND) c->index = static_cast<SHORT>(index + 1);
    if (rc != 0) {
      clear_current(h);
      return finish(h, rc);
    }
    remember(c, e);
  } while ((e.flag & 0x7F) != 0);
  if (e.skey[0] != index) {
    clear_current(h);
    return finish(h, IXERR_NOTFOUND);
  }
  set_current(h, e);
  return finish(h, gather(h, index, buffer, length));
}

SHORT IX_previous(IXHANDLE* h, SHORT index, void* buffer, SHORT length) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  if (!index_ok(index)) return finish(h, IXERR_ARG);
  IXCURSOR* c = &h->slot[index];
  if (c->index == -1) return IX_last(h, index, buffer, length);
  // Shared exit for failures: it drops the current entry and resets the cursor's remembered key
  // and record.
  auto nothing = [&](SHORT code) {
    c->lastkey[0] = '\0';
    c->lastrec = IX_NOREC;
    clear_current(h);
    return finish(h, code);
  };
  if (c->index < index) return nothing(IXERR_NOTFOUND);
  ixn::Entry e{};
  // Backwards, the chunks of a record come last first, so the loop runs on to its chunk 0, where
  // gathering the data can begin.
  do {
    rc = prev_entry(h, c, &e);
    if (rc == IXERR_NOTFOUND) c->index = static_cast<SHORT>(index - 1);
    if (rc != 0) return nothing(rc);
    remember(c, e);
  } while ((e.flag & 0x7F) != 0);
  if (e.skey[0] != index) return nothing(IXERR_NOTFOUND);
  set_current(h, e);
  return finish(h, gather(h, index, buffer, length));
}

SHORT IX_last(IXHANDLE* h, SHORT index, void* buffer, SHORT length) {
  SHORT rc = check_open(h);
  if (rc != 0) return finish(h, rc);
  if (!index_ok(index)) return finish(h, IXERR_ARG);
  // Index byte index + 1 with an empty key sorts after everything in this index. IX_previous then
  // steps back onto the last record.
  const BYTE skey[2] = {static_cast<BYTE>(index + 1), 0};
  int pos = 0;
  rc = descend(h, index, skey, 0, 0, &pos);
  if (rc != 0) {
    clear_current(h);
    return finish(h, rc);
  }
  return IX_previous(h, index, buffer, length);
}
