// Record tables on the indexed file: a record described by typed field
// descriptors is packed with two checksums and stored under a record number
// in index 19; each key field has an index of its own, and index 18 lists
// the record numbers given back for reuse.
#include "ix_tree.h"

#include <cmath>

namespace {

// Both private indexes lie above 15, the highest index check_fields allows for a field, so they
// cannot collide with a key field. Their entries have empty keys and differ by record number
// alone.
constexpr SHORT kFree = 18;   // free record numbers
constexpr SHORT kIxTableData = 19;   // packed records
constexpr WORD kIxTableEnd = 0xFFFF;

// strchr also finds the closing NUL of its string, so without the first test a zero byte would
// pass as a type.
bool is_type(char c) { return c && std::strchr("SBIHLFDE", c) != nullptr; }

int field_count(const IXFIELDDESC* f) {
  int n = 0;
  while (f[n].type != 'E') n++;
  return n;
}

bool is_key(const IXFIELDDESC& f) { return f.keytype != 'N'; }

// Returns the code of the first fault found. Reading passes lengths as false, because texts and
// byte counts are then results and need not be valid beforehand.
SHORT check_fields(const IXFIELDDESC* f, bool lengths) {
  for (; f->type != 'E'; f++) {
    if (!is_type(f->type)) return IXERR_DTYPE;
    if (!is_type(f->keytype) && f->keytype != 'N') return IXERR_DKEYTYPE;
    if (f->dups != 'D' && f->dups != 'U' && f->dups != 'N') return IXERR_DDUPS;
    if (lengths && (f->length < 0 || f->length > ixf::kMaxData)) return IXERR_DLENGTH;
    // The text must end within its buffer. A length of 0 is refused too, since strnlen then
    // returns 0, which is not below the length.
    if (lengths && f->type == 'S' && strnlen(static_cast<const char*>(f->value), f->length) >= static_cast<std::size_t>(f->length))
      return IXERR_DTEXT;
    if (f->index < 0 || f->index > 15) return IXERR_DINDEX;
  }
  return 0;
}

// Returns 0 for 'S' and 'B', whose size is found in the value itself.
int value_width(char type) {
  switch (type) {
    case 'D': return 8;
    case 'F': case 'I': case 'L': return 4;
    case 'H': return 2;
    default: return 0;
  }
}

// Decides whether a field that is not a key gets stored. Empty texts and zero numbers are left out
// and come back as the presets of unpack; -0.0 counts as zero and so returns as +0.0.
bool has_value(const IXFIELDDESC& f) {
  switch (f.type) {
    case 'S': return static_cast<const char*>(f.value)[0] != '\0';
    case 'B': return f.length > 0;
    case 'D': return std::fabs(*static_cast<const double*>(f.value)) != 0.0;
    case 'F': return std::fabs(*static_cast<const float*>(f.value)) != 0.0f;
    default: {
      BYTE zero[8] = {};
      return std::memcmp(f.value, zero, static_cast<std::size_t>(value_width(f.type))) != 0;
    }
  }
}

// One stored item of a packed record: its ordinal and its value bytes.
struct Item {
  int ordinal;
  // Points into the packed bytes, so an item is valid only while that buffer is unchanged.
  const BYTE* value;
  // Includes the NUL of a text and the two count bytes of a 'B' value.
  int size;
};

// Walks the items of a packed record (n bytes); false at the end mark or
// when the bytes do not hold a whole item.
struct ItemReader {
  const IXFIELDDESC* fields;
  int nfields;
  const BYTE* data;
  int n;
  // Items start after two 16-bit checksums and the flag byte.
  int at = 5;
  // Tells a record that is cut short from one that ended normally, as next returns false for both.
  bool bad = false;

  bool next(Item* it) {
    if (at + 2 > n) return fail();
    // get16 returns a signed value. Without the cast the end mark would read as -1 and never equal
    // 0xFFFF.
    WORD ord = static_cast<WORD>(ixn::get16(data + at));
    if (ord == kIxTableEnd) return false;
    // An item of a field this list does not know cannot be measured.
    if (ord >= nfields) return false;
    const IXFIELDDESC& f = fields[ord];
    int p = at + 2, size = 0;
    if (f.type == 'S') {
      const void* nul = std::memchr(data + p, 0, static_cast<std::size_t>(std::max(0, n - p)));
      if (nul == nullptr) return fail();
      size = static_cast<int>(static_cast<const BYTE*>(nul) - (data + p)) + 1;
    } else if (f.type == 'B') {
      if (p + 2 > n) return fail();
      size = 2 + static_cast<WORD>(ixn::get16(data + p));
    } else {
      size = value_width(f.type);
    }
    // Checked before the item is handed out, so users of an item may read all of its size bytes.
    if (p + size > n) return fail();
    *it = Item{ord, data + p, size};
    at = p + size;
    return true;
  }
  bool fail() {
    bad = true;
    return false;
  }
};

SHORT check_sums(const IXFIELDDESC* f, const BYTE* data, int n) {
  // Seven bytes are the least a record can have: five before the items and two for the end mark.
  if (n < 7) return IXERR_RECSUM;
  // Tested before the record's own sum, so a record read with a different field list gives
  // IXERR_DESCSUM, which damaged_record does not treat as damage.
  if (static_cast<WORD>(ixn::get16(data)) != IX_descchecksum(f)) return IXERR_DESCSUM;
  if (static_cast<WORD>(ixn::get16(data + 2)) != IX_recchecksum(data + 4, n - 4)) return IXERR_RECSUM;
  return 0;
}

// A record that fails its own checksum is damage: nothing more is written.
SHORT damaged_record(IXHANDLE* h, SHORT rc) {
  if (rc == IXERR_RECSUM) h->damaged = 1;
  return rc;
}

// The key value of an item, as a NUL-terminated text.
void key_text(const Item& it, char* out) {
  std::size_t n = strnlen(reinterpret_cast<const char*>(it.value), static_cast<std::size_t>(it.size));
  // out needs 101 bytes: at most 100 characters, one more than a key may have, and the NUL.
  if (n > ixf::kMaxKey + 1) n = ixf::kMaxKey + 1;  // too long: the add refuses it
  std::memcpy(out, it.value, n);
  out[n] = '\0';
}

// Adds (or with remove, deletes) the keys of a packed record.
SHORT keys(IXHANDLE* h, const IXFIELDDESC* f, const BYTE* data, int n, DWORD rec, bool remove) {
  // Takes the keys from the packed bytes and not from the caller's variables, so an update can
  // still remove the old keys when the variables already hold new values.
  ItemReader r{f, field_count(f), data, n};
  Item it{};
  char key[ixf::kMaxKey + 2];
  while (r.next(&it)) {
    const IXFIELDDESC& d = f[it.ordinal];
    if (!is_key(d)) continue;
    key_text(it, key);
    SHORT rc;
    if (remove) {
      rc = IX_delete(h, d.index, key, rec);
      // A key that is not there is no error on removal. That lets IX_recadd undo an add that
      // stopped halfway.
      if (rc == IXERR_NOTFOUND) rc = 0;
    } else if (d.dups == 'D') {
      rc = IX_add(h, d.index, key, rec, nullptr, 0);
      if (rc == IXERR_NOTFOUND) rc = 0;
    } else {
      // Here a duplicate is not forgiven: the error ends the loop, and the keys added so far are
      // left for the caller to remove.
      rc = IX_addunique(h, d.index, key, rec, nullptr, 0);
    }
    if (rc != 0) return rc;
  }
  return r.bad ? IXERR_RECSUM : 0;
}

SHORT give_back(IXHANDLE* h, DWORD rec) { return IX_add(h, kFree, "", rec, nullptr, 0); }

// The smallest number given back, else a fresh one.
SHORT take_number(IXHANDLE* h, DWORD* rec) {
  // Free numbers are stored as the record part of entries with equal keys, so the first entry
  // holds the smallest.
  SHORT rc = IX_first(h, kFree, nullptr, 0);
  if (rc == 0) {
    *rec = h->recno;
    // The slot is marked locked just for the delete and is unlocked again even when the delete
    // fails.
    h->slot[kFree].lock = 'L';
    rc = IX_deletecurrent(h, kFree);
    h->slot[kFree].lock = 'U';
    return rc;
  }
  // Only an empty free list leads to a fresh number; other errors stop the add.
  if (rc != IXERR_NOTFOUND) return rc;
  rc = IX_newrecno(h);
  *rec = h->recno;
  return rc;
}

SHORT unpack(IXHANDLE* h, const IXFIELDDESC* f, const BYTE* data, int n) {
  SHORT rc = check_sums(f, data, n);
  if (rc != 0) return rc;
  // Fields without a value were not packed, so they must be cleared here or they would keep what
  // the previous record left. This happens only after both checksums have matched.
  for (const IXFIELDDESC* d = f; d->type != 'E'; d++) {
    if (d->type == 'S')
      static_cast<char*>(d->value)[0] = '\0';
    else if (d->type != 'B')
      std::memset(d->value, 0, static_cast<std::size_t>(value_width(d->type)));
  }
  h->recflag = data[4];
  ItemReader r{f, field_count(f), data, n};
  Item it{};
  while (r.next(&it)) {
    const IXFIELDDESC& d = f[it.ordinal];
    if (d.type == 'S') {
      // A text too long for the variable is cut. Ten characters and a NUL into a length of 8
      // copies 8 bytes, and the last becomes the NUL, leaving 7 characters.
      int len = std::min(it.size, static_cast<int>(d.length));
      if (len <= 0) continue;
      std::memcpy(d.value, it.value, static_cast<std::size_t>(len));
      static_cast<char*>(d.value)[len - 1] = '\0';
    } else if (d.type == 'B') {
      // The descriptor's length takes the count; the bytes follow it.
      int count = it.size - 2;
      // This writes into the caller's descriptor, so a list with 'B' fields must lie in writable
      // memory.
      const_cast<IXFIELDDESC&>(d).length = static_cast<SHORT>(count);
      std::memcpy(d.value, it.value + 2, static_cast<std::size_t>(count));
    } else {
      std::memcpy(d.value, it.value, static_cast<std::size_t>(it.size));
    }
  }
  return r.bad ? IXERR_RECSUM : 0;
}

// Packed data of record rec into the table buffer: its length, or an error.
SHORT read_data(IXHANDLE* h, DWORD rec, int* n) {
  SHORT rc = IX_find(h, kIxTableData, "", rec, h->recbuf, h->recbufsize);
  // A positive result means the find stopped at a neighbouring entry, so the record sought does
  // not exist. By then recbuf may already hold the neighbour's data.
  if (rc != 0) return rc > 0 ? IXERR_NOTFOUND : rc;
  *n = h->datalen;
  return 0;
}

}  // namespace

// Sums type, key type, duplicate letter and index modulo 65536. The length is left out, so a
// changed buffer size does not make stored records unreadable. A single field 'S', 'N', 'D' with
// index 0 runs 83, 244, 556, 1112, 2224.
WORD IX_descchecksum(const IXFIELDDESC* f) {
  WORD s = 0;
  for (; f->type != 'E'; f++) {
    s = static_cast<WORD>(s + static_cast<signed char>(f->type));
    s = static_cast<WORD>(2 * s + static_cast<signed char>(f->keytype));
    s = static_cast<WORD>(2 * s + static_cast<signed char>(f->dups));
    s = static_cast<WORD>(2 * s + f->index);
    s = static_cast<WORD>(2 * s);
  }
  return s;
}

// Adds each byte as a signed value and doubles the sum, keeping 16 bits. Bytes 1 and 2 give 2 and
// then 8; a single 0xFF gives 0xFFFE.
WORD IX_recchecksum(const BYTE* bytes, int count) {
  WORD s = 0;
  for (int i = 0; i < count; i++) s = static_cast<WORD>(2 * (s + static_cast<signed char>(bytes[i])));
  return s;
}

// Layout: descriptor sum at 0, record sum at 2, flag at 4, then ordinal and value of each stored
// field, then the end mark. One non-zero 32-bit field takes 5 + 2 + 4 + 2 = 13 bytes.
int IX_recpack(IXHANDLE* h, const IXFIELDDESC* f, BYTE* out, int size) {
  if (size < 7) return IXERR_TOOBIG;
  ixn::put16(out, IX_descchecksum(f));
  out[4] = h->recflag;
  int at = 5;
  for (int ord = 0; f[ord].type != 'E'; ord++) {
    const IXFIELDDESC& d = f[ord];
    // Key fields are packed even when empty, because keys() sees only packed items and would
    // otherwise leave the record out of that index.
    if (!is_key(d) && !has_value(d)) continue;
    int vsize;
    if (d.type == 'S')
      vsize = static_cast<int>(strnlen(static_cast<const char*>(d.value), d.length > 0 ? d.length - 1 : 0)) + 1;
    else if (d.type == 'B')
      vsize = 2 + d.length;
    else
      vsize = value_width(d.type);
    // The last 2 keep room for the end mark, which is written after the loop without a further
    // test.
    if (at + 2 + vsize + 2 > size) return IXERR_TOOBIG;
    ixn::put16(out + at, ord);
    at += 2;
    if (d.type == 'S') {
      std::memcpy(out + at, d.value, static_cast<std::size_t>(vsize - 1));
      // The NUL is set separately, since a text cut at length - 1 has none at that place.
      out[at + vsize - 1] = 0;
    } else if (d.type == 'B') {
      ixn::put16(out + at, d.length);
      std::memcpy(out + at + 2, d.value, static_cast<std::size_t>(d.length));
    } else {
      std::memcpy(out + at, d.value, static_cast<std::size_t>(vsize));
    }
    at += vsize;
  }
  ixn::put16(out + at, kIxTableEnd);
  at += 2;
  // Must come last: the sum covers the flag, the items and the end mark, all bytes from offset 4
  // on.
  ixn::put16(out + 2, IX_recchecksum(out + 4, at - 4));
  return at;
}

// The handle keeps the pointer to the caller's buffer, and adds, reads, updates and deletes all
// work in it, so it must live as long as the table is open.
static SHORT open_table(IXHANDLE* h, const char* path, BYTE* buffer, SHORT size, bool create) {
  h->recbuf = buffer;
  h->recbufsize = size;
  h->recflag = 0;
  SHORT rc = create ? IX_create(h, path, 'E') : IX_open(h, path, 'E');
  h->currec = IX_NOREC;
  h->lockrec = IX_NOREC;
  return rc;
}

SHORT IX_recopen(IXHANDLE* h, const char* path, BYTE* buffer, SHORT size) {
  return open_table(h, path, buffer, size, false);
}

SHORT IX_reccreate(IXHANDLE* h, const char* path, BYTE* buffer, SHORT size) {
  return open_table(h, path, buffer, size, true);
}

SHORT IX_recclose(IXHANDLE* h) { return IX_close(h); }

// Packs first, so a record that is too big uses up no number. Keys go in before the data, so a
// duplicate of a unique key is found before anything is stored under index 19.
SHORT IX_recadd(IXHANDLE* h, const IXFIELDDESC* f) {
  SHORT rc = ixt::check_open(h);
  if (rc != 0) return ixt::finish(h, rc);
  if (h->checkdesc && (rc = check_fields(f, true)) != 0) return ixt::finish(h, rc);
  h->recfields = f;
  int n = IX_recpack(h, f, h->recbuf, h->recbufsize);
  if (n < 0) return ixt::finish(h, IXERR_TOOBIG);
  DWORD rec = 0;
  rc = take_number(h, &rec);
  if (rc != 0) return ixt::finish(h, rc);
  rc = keys(h, f, h->recbuf, n, rec, false);
  if (rc == 0 && IX_add(h, kIxTableData, "", rec, h->recbuf, static_cast<SHORT>(n)) != 0) rc = IXERR_STORE;
  if (rc != 0) {
    // Neither keys nor number stay behind a record that was not stored.
    keys(h, f, h->recbuf, n, rec, true);
    // Results of the undo are ignored; the caller gets the error that stopped the add. Removal
    // matches key and record number, so another record's equal key stays.
    give_back(h, rec);
    h->currec = IX_NOREC;
    return ixt::finish(h, rc);
  }
  h->currec = rec;
  h->recno = rec;
  return ixt::finish(h, 0);
}

// Mode 0 passes the find result on, 1 wants an equal key, 2 steps past it, 3 takes equal or
// higher, 4 the entry before, 5 equal or else the one before. Record 0 is sought and issued
// numbers start at 1, so an equal key shows as 1 and not 0.
SHORT IX_recfind(IXHANDLE* h, SHORT index, const char* key, SHORT mode) {
  SHORT s = IX_find(h, index, key, 0, nullptr, 0);
  SHORT rc;
  if (s < IXERR_NOTFOUND) mode = 0;  // damage or I/O: passed on as it is
  switch (mode) {
    case 0: rc = s; break;
    case 1: rc = s == 1 ? 0 : IXERR_NOTFOUND; break;
    case 2: rc = s == 1 ? IX_next(h, index, nullptr, 0) : (s == 2 ? 0 : IXERR_NOTFOUND); break;
    case 3: rc = s == 1 ? 0 : (s == 2 ? 2 : IXERR_NOTFOUND); break;
    // Also works after IXERR_NOTFOUND: with a key above all others, the step back reaches the last
    // entry of the index.
    case 4: rc = s < -1 ? s : IX_previous(h, index, nullptr, 0); break;
    case 5:
      if (s == 1) {
        rc = 0;
      } else {
        rc = s < -1 ? s : IX_previous(h, index, nullptr, 0);
        if (rc == 0) rc = 3;
      }
      break;
    default: rc = IXERR_ARG;
  }
  // 2 and 3 are successes as well: they tell that a higher or a lower key was taken in place of an
  // equal one.
  h->currec = (rc == 0 || rc == 2 || rc == 3) ? h->recno : IX_NOREC;
  return ixt::finish(h, rc);
}

SHORT IX_recread(IXHANDLE* h, const IXFIELDDESC* f) {
  SHORT rc = ixt::check_open(h);
  if (rc != 0) return ixt::finish(h, rc);
  if (h->checkdesc && (rc = check_fields(f, false)) != 0) return ixt::finish(h, rc);
  if (h->currec == IX_NOREC) return ixt::finish(h, IXERR_NOCURRENT);
  h->recfields = f;
  int n = 0;
  rc = read_data(h, h->currec, &n);
  if (rc != 0) return ixt::finish(h, rc == IXERR_NOTFOUND ? IXERR_NOTFOUND : rc);
  // A failed record checksum sets the damaged mark through damaged_record, while a wrong field
  // list only returns its error.
  return ixt::finish(h, damaged_record(h, unpack(h, f, h->recbuf, n)));
}

// Relies on the field list of the last add, read or update, which must still exist and match the
// record, as the keys are worked out from the stored data with it.
SHORT IX_recdelete(IXHANDLE* h) {
  SHORT rc = ixt::check_open(h);
  if (rc != 0) return ixt::finish(h, rc);
  if (h->currec == IX_NOREC) return ixt::finish(h, IXERR_NOCURRENT);
  if (h->recfields == nullptr) return ixt::finish(h, IXERR_DESCSUM);
  const DWORD rec = h->currec;
  int n = 0;
  if (read_data(h, rec, &n) != 0) return ixt::finish(h, IXERR_STORE);
  rc = check_sums(h->recfields, h->recbuf, n);
  if (rc == 0) rc = keys(h, h->recfields, h->recbuf, n, rec, true);
  if (rc != 0) return ixt::finish(h, rc);
  // The data entry is found again: deleting the keys moved the cursors.
  if (read_data(h, rec, &n) != 0) return ixt::finish(h, IXERR_STORE);
  h->slot[kIxTableData].lock = 'L';
  rc = IX_deletecurrent(h, kIxTableData);
  h->slot[kIxTableData].lock = 'U';
  if (rc != 0) return ixt::finish(h, rc);
  h->currec = IX_NOREC;
  // The number is given back last. Were it free while the old data remained, a new record could be
  // stored under the same number.
  return ixt::finish(h, give_back(h, rec));
}

// Replaces the record instead of changing it in place, so it ends up under a different number,
// left in currec and recno. Callers must not keep the old number.
SHORT IX_recupdate(IXHANDLE* h, const IXFIELDDESC* f) {
  SHORT rc = ixt::check_open(h);
  if (rc != 0) return ixt::finish(h, rc);
  if (h->checkdesc && (rc = check_fields(f, true)) != 0) return ixt::finish(h, rc);
  if (h->currec == IX_NOREC) return ixt::finish(h, IXERR_NOCURRENT);
  const DWORD old = h->currec;
  int n = 0;
  if (read_data(h, old, &n) != 0) return ixt::finish(h, IXERR_STORE);
  // IX_recadd packs into recbuf, so the old bytes need a copy from which their keys can be
  // restored.
  BYTE before[ixf::kMaxData];
  std::memcpy(before, h->recbuf, static_cast<std::size_t>(n));
  // The old keys have to go first, or an unchanged unique key would be refused as a duplicate of
  // itself.
  if (check_sums(f, before, n) != 0 || keys(h, f, before, n, old, true) != 0)
    return ixt::finish(h, IXERR_UPDKEYS);
  rc = IX_recadd(h, f);
  if (rc != 0) {
    // The old record stays as it was: its keys come back.
    SHORT back = keys(h, f, before, n, old, false);
    h->currec = old;
    return ixt::finish(h, back != 0 ? back : rc);
  }
  const DWORD fresh = h->currec;
  // The old data is deleted only once the new record is stored, so a failed add can still return
  // to it.
  if (IX_delete(h, kIxTableData, "", old) != 0) return ixt::finish(h, IXERR_UPDDATA);
  rc = give_back(h, old);
  h->currec = fresh;
  h->recno = fresh;
  return ixt::finish(h, rc);
}

SHORT IX_recmove(IXHANDLE* h, SHORT index, SHORT direction) {
  SHORT rc;
  switch (direction) {
    case 1: rc = IX_next(h, index, nullptr, 0); break;
    case 2: rc = IX_previous(h, index, nullptr, 0); break;
    case 3: rc = IX_first(h, index, nullptr, 0); break;
    case 4: rc = IX_last(h, index, nullptr, 0); break;
    default: rc = IXERR_ARG;
  }
  // Only a result of 0 makes a record current. Running off either end, or an unknown direction,
  // leaves none, and IX_recread then returns IXERR_NOCURRENT.
  h->currec = rc == 0 ? h->recno : IX_NOREC;
  return ixt::finish(h, rc);
}
