// The phone book: one record table of plain entries (a name with its data),
// group heads and memberships, keyed by name (index 1) and by group
// (index 2). Scans leave the book open so that they continue across calls;
// changes close it when they are done.
#include "pd_book.h"
#include "kovux.h"

#include <cstring>

namespace {

// Works on a single shared state block holding the open table, one record buffer and the last name
// and group a scan returned. A public call opens the book through PD_prolog, positions an index
// with find or move, reads the record into the buffer and then compares, copies or changes it. The
// name and group scans share that one position and buffer, so a "next" call depends on what ran
// since its "first" call. Changes end with PD_epilog, which closes the table and so ends any scan
// in progress; PD_bookfree also releases the block.
PDBOOKSTATE* g_book = nullptr;
HANDLE g_bookmem = 0;

constexpr int kLastGroup = 0;
constexpr int kLastName = 1;
// Bound of the update walk of one name (each step moves a record).
constexpr int kMaxSteps = 100000;

PDBOOKSTATE* book() {
  if (g_book == nullptr) {
    void* p = nullptr;
    if (UX_malloc(&g_bookmem, sizeof(PDBOOKSTATE), &p) != 0) return nullptr;
    g_book = static_cast<PDBOOKSTATE*>(p);
  }
  // These pointers lead into the block itself and are set again on each call.
  g_book->fieldname = g_book->rec.name;
  g_book->fieldgroup = g_book->rec.group;
  g_book->fieldtext = g_book->rec.text;
  return g_book;
}

bool is_open() { return g_book != nullptr && g_book->open != 0; }

// The output needs 31 bytes. A null input gives an empty string, and memmove permits input and
// output to overlap.
void copy31(char* out, const char* in) {
  std::size_t n = in ? strnlen(in, 30) : 0;
  if (n > 0) std::memmove(out, in, n);
  out[n] = '\0';
}

// Not found, or the end of an index: the table says 20450 for it as for
// damage; the phone book tells the two apart, so a damaged file never
// passes for a short one.
constexpr ULERROR kEnd = 1;

// Folds the failures of find and move into two cases: damage, or kEnd. kEnd is internal to these
// functions; callers turn it into success, PDERR_NOTINBOOK or the adding of a record.
ULERROR outcome(ULERROR rc) {
  if (rc == 0) return 0;
  return PD_pbdamaged(&g_book->ix) ? PDERR_CORRUPT : kEnd;
}
ULERROR find(HULINFO ctx, SHORT index, const char* key) {
  return outcome(PD_pbfind(ctx, &g_book->ix, index, key, 1));
}
// Direction 3 goes to the first record of the index and 1 to the next one. Like find and read,
// this needs a successful PD_prolog before it, since g_book is not tested.
ULERROR move(HULINFO ctx, SHORT index, SHORT direction) {
  return outcome(PD_pbmove(ctx, &g_book->ix, index, direction));
}
// The table's own code comes back here, not kEnd, so callers that must recognise damage ask
// PD_pbdamaged themselves.
ULERROR read(HULINFO ctx) { return PD_pbread(ctx, &g_book->ix, g_book->fields); }

ULERROR not_in_book(HULINFO ctx, const char* detail) {
  UL_errsavemsg(ctx, PDERR_NOTINBOOK, detail);
  return PDERR_NOTINBOOK;
}

void book_fill(const char* name, const char* group, const char* text) {
  copy31(g_book->rec.name, name);
  copy31(g_book->rec.group, group);
  // Clearing the whole text first keeps the tail of the previously read record out of the new one.
  std::memset(g_book->rec.text, 0, sizeof g_book->rec.text);
  if (text) std::memcpy(g_book->rec.text, text, strnlen(text, PDINFO_SIZE));
}

// First record of a scan on index (1 names, 2 groups): the first whose
// field is a real name or group.
ULERROR scan_first(HULINFO ctx, SHORT index, char* out, SHORT* found) {
  *found = 0;
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  // The pointer leads into the record buffer, so after each read the loop tests the new record's
  // value.
  const char* field = index == PD_BYNAME ? g_book->rec.name : g_book->rec.group;
  rc = move(ctx, index, 3);
  while (rc == 0) {
    rc = read(ctx);
    if (rc != 0 || !PD_blank(field)) break;
    rc = move(ctx, index, 1);
  }
  // A book without a real name or group is no error: the result is 0 and found stays 0.
  if (rc != 0) return rc == kEnd ? 0 : rc;
  copy31(out, field);
  copy31(g_book->slot[index == PD_BYNAME ? kLastName : kLastGroup], field);
  *found = 1;
  return 0;
}

ULERROR scan_next(HULINFO ctx, SHORT index, char* out, SHORT* found) {
  *found = 0;
  if (!is_open()) return ULERR_SYSTEM;
  const char* field = index == PD_BYNAME ? g_book->rec.name : g_book->rec.group;
  char* last = g_book->slot[index == PD_BYNAME ? kLastName : kLastGroup];
  for (;;) {
    // The current record is tested before moving, because a walk over a group's members may
    // already have stopped on the next group's first record. With G1 returned last and G2 in the
    // buffer, G2 is returned at once; further records of G2 are then passed over as equal to last.
    if (!PD_blank(field) && PD_strcmp(field, last) != 0) {
      copy31(out, field);
      copy31(last, field);
      *found = 1;
      return 0;
    }
    ULERROR rc = move(ctx, index, 1);
    if (rc == kEnd) {
      last[0] = '\0';
      return 0;
    }
    if (rc != 0) return rc;
    rc = read(ctx);
    if (rc != 0) return PD_pbdamaged(&g_book->ix) ? PDERR_CORRUPT : ULERR_SYSTEM;
  }
}

// The records of one key (a name in index 1, a group in index 2): first.
ULERROR records_first(HULINFO ctx, SHORT index, const char* key, char* out, SHORT* found) {
  *found = 0;
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  rc = find(ctx, index, key);
  if (rc != 0) return rc == kEnd ? not_in_book(ctx, key) : rc;
  if (read(ctx) != 0) return PD_pbdamaged(&g_book->ix) ? PDERR_CORRUPT : ULERR_SYSTEM;
  // The key picks the records and the other field is the answer: groups for a name, names for a
  // group. That answer can be blank, as for a plain entry, which has no group.
  if (index == PD_BYNAME) {
    copy31(g_book->slot[kLastName], g_book->rec.name);
    copy31(out, g_book->rec.group);
  } else {
    copy31(g_book->slot[kLastGroup], g_book->rec.group);
    copy31(out, g_book->rec.name);
  }
  *found = 1;
  return 0;
}

ULERROR records_next(HULINFO ctx, SHORT index, const char* key, char* out, SHORT* found) {
  *found = 0;
  if (!is_open()) return ULERR_SYSTEM;
  ULERROR rc = move(ctx, index, 1);
  if (rc != 0) return rc == kEnd ? 0 : rc;
  if (read(ctx) != 0) return PD_pbdamaged(&g_book->ix) ? PDERR_CORRUPT : ULERR_SYSTEM;
  const char* mine = index == PD_BYNAME ? g_book->rec.name : g_book->rec.group;
  // Records with equal keys lie together in the index, so the first different key ends the walk.
  // The buffer then holds that foreign record.
  if (PD_strcmp(mine, key) != 0) {
    // The scan of names goes on from this record.
    if (index == PD_BYNAME) copy31(g_book->slot[kLastName], mine);
    return 0;
  }
  copy31(out, index == PD_BYNAME ? g_book->rec.group : g_book->rec.name);
  *found = 1;
  return 0;
}

// From the first record of a name: 0 when one of its records is the plain
// entry, kEnd when none is.
ULERROR has_plain(HULINFO ctx, const char* name) {
  // The caller must have positioned the name index on the name. The walk moves that position, so
  // an update afterwards has to find the name again.
  ULERROR rc = 0;
  while (rc == 0) {
    rc = read(ctx);
    if (rc != 0) return rc;
    if (PD_strcmp(g_book->rec.name, name) != 0) return kEnd;
    if (PD_blank(g_book->rec.group)) return 0;
    rc = move(ctx, PD_BYNAME, 1);
  }
  return rc;
}

// Reads each record from the found key to the end of the index and deletes
// those that match.
template <typename Match>
ULERROR delete_where(HULINFO ctx, SHORT index, const char* key, Match match) {
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  rc = move(ctx, index, 3);
  if (rc == 0) {
    rc = find(ctx, index, key);
    if (rc == kEnd) rc = not_in_book(ctx, key);
  }
  while (rc == 0) {
    if (read(ctx) != 0) {
      rc = PD_pbdamaged(&g_book->ix) ? PDERR_CORRUPT : (index == PD_BYNAME ? not_in_book(ctx, key) : 0);
      break;
    }
    // The walk does not stop where the key changes, so match must compare the key itself. rc is
    // assigned only when a record matched, and a failed delete ends the loop with its code.
    if (match() && (rc = PD_pbdelete(ctx, &g_book->ix)) != 0) break;
    rc = move(ctx, index, 1);
  }
  PD_epilog(ctx);
  return rc == kEnd ? 0 : rc;
}

}  // namespace

// Only the first character counts, so a text that begins with a space is blank whatever follows.
bool PD_blank(const char* text) { return text == nullptr || text[0] == '\0' || text[0] == ' '; }

// Compares bytes, with case significant, after leaving out spaces at both ends. " Ann " equals
// "Ann", and "Ann" comes before "Anna" because the shorter text comes first when the common part
// is equal. Null counts as empty.
KOV_EXPORT SHORT PD_strcmp(const char* a, const char* b) {
  auto span = [](const char* s, std::size_t* len) {
    if (s == nullptr) s = "";
    std::size_t e = std::strlen(s);
    while (*s == ' ') s++, e--;
    while (e > 0 && s[e - 1] == ' ') e--;
    *len = e;
    return s;
  };
  std::size_t la = 0, lb = 0;
  const char* pa = span(a, &la);
  const char* pb = span(b, &lb);
  int c = std::memcmp(pa, pb, la < lb ? la : lb);
  if (c == 0) c = la == lb ? 0 : (la < lb ? -1 : 1);
  return static_cast<SHORT>(c < 0 ? -1 : (c > 0 ? 1 : 0));
}

KOV_EXPORT ULERROR PD_prolog(HULINFO ctx, void** state, SHORT mode) {
  PDBOOKSTATE* s = book();
  if (s == nullptr) return ULERR_SYSTEM;
  if (state) *state = s;
  // A book already open in this mode is left untouched, including its position and the remembered
  // names. This lets scans continue across calls and lets the functions here call one another.
  if (s->open == mode) return 0;
  ULERROR rc = PD_getphonebookpath(ctx, s->path);
  if (rc != 0) return rc;
  // The descriptors tie the table's fields to the record buffer, so reads fill rec and adds take
  // their values from it. Name and group are keyed; the text belongs to no index. The 'E' entry
  // ends the list.
  s->fields[0] = IXFIELDDESC{'S', 'S', 'D', 31, PD_BYNAME, s->rec.name};
  s->fields[1] = IXFIELDDESC{'S', 'S', 'D', 31, PD_BYGROUP, s->rec.group};
  s->fields[2] = IXFIELDDESC{'S', 'N', 'N', PDINFO_SIZE + 1, 0, s->rec.text};
  s->fields[3] = IXFIELDDESC{'E', 0, 0, 0, 0, nullptr};
  s->bufsize = 736;
  void* p = nullptr;
  rc = UX_malloc(&s->recbufmem, 800, &p);
  if (rc != 0) return rc;
  s->recbuf = static_cast<BYTE*>(p);
  std::memset(&s->ix, 0, sizeof s->ix);
  // A missing file is created empty; a damaged one exists and is kept.
  if (PD_pbopen(ctx, &s->ix, s->path, s->recbuf, s->bufsize) != 0 &&
      PD_pbcreate(ctx, &s->ix, s->path, s->recbuf, s->bufsize) != 0) {
    // The buffer is released and the mode not recorded, so the next call tries to open the file
    // again.
    UL_free(s->recbufmem);
    s->recbufmem = 0;
    s->recbuf = nullptr;
    return PDERR_CORRUPT;
  }
  s->open = mode;
  std::memset(s->slot, 0, sizeof s->slot);
  return 0;
}

KOV_EXPORT ULERROR PD_epilog(HULINFO ctx) {
  PDBOOKSTATE* s = g_book;
  if (s == nullptr || s->open == 0) return 0;
  // The table was opened on recbuf, so it is closed before the buffer is freed. A second call does
  // nothing, and the record buffer in g_book keeps the last record read.
  PD_pbclose(ctx, &s->ix);
  std::memset(s->fields, 0, sizeof s->fields);
  std::memset(&s->ix, 0, sizeof s->ix);
  UL_free(s->recbufmem);
  s->recbufmem = 0;
  s->recbuf = nullptr;
  s->open = 0;
  return 0;
}

PDBOOKSTATE* PD_bookstate() { return g_book; }

void PD_bookfree(HULINFO ctx) {
  PD_epilog(ctx);
  if (g_book == nullptr) return;
  UL_free(g_bookmem);
  g_bookmem = 0;
  g_book = nullptr;
}

KOV_EXPORT ULERROR PD_getfirstname(HULINFO ctx, char* name, SHORT* found) {
  return scan_first(ctx, PD_BYNAME, name, found);
}
KOV_EXPORT ULERROR PD_getnextname(HULINFO ctx, char* name, SHORT* found) {
  return scan_next(ctx, PD_BYNAME, name, found);
}
ULERROR PD_getfirstgroup(HULINFO ctx, char* group, SHORT* found) {
  // A blank is set first, so the caller gets a defined group even when none is found.
  copy31(group, " ");
  return scan_first(ctx, PD_BYGROUP, group, found);
}
ULERROR PD_getnextgroup(HULINFO ctx, char* group, SHORT* found) {
  copy31(group, " ");
  return scan_next(ctx, PD_BYGROUP, group, found);
}
ULERROR PD_getfirstgroupofname(HULINFO ctx, const char* name, char* group, SHORT* found) {
  return records_first(ctx, PD_BYNAME, name, group, found);
}
ULERROR PD_getnextgroupofname(HULINFO ctx, const char* name, char* group, SHORT* found) {
  return records_next(ctx, PD_BYNAME, name, group, found);
}
ULERROR PD_getfirstmember(HULINFO ctx, const char* group, char* name, SHORT* found) {
  return records_first(ctx, PD_BYGROUP, group, name, found);
}
ULERROR PD_getnextmember(HULINFO ctx, const char* group, char* name, SHORT* found) {
  return records_next(ctx, PD_BYGROUP, group, name, found);
}

// Gives the record last placed in the buffer, without reading the table. A text buffer must have
// room for PDINFO_SIZE bytes, as that many are copied whatever the text's length.
ULERROR PD_getcurrentphone(HULINFO ctx, char* name, char* group, char* text) {
  if (g_book == nullptr) return ULERR_SYSTEM;
  if (name) copy31(name, g_book->rec.name);
  if (group) copy31(group, g_book->rec.group);
  if (text) std::memcpy(text, g_book->rec.text, PDINFO_SIZE);
  return 0;
}

KOV_EXPORT ULERROR PD_nametophone(HULINFO ctx, const char* name, char* info) {
  info[0] = '\0';
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  rc = find(ctx, PD_BYNAME, name);
  if (rc != 0) return rc == kEnd ? not_in_book(ctx, name) : rc;
  for (;;) {
    rc = read(ctx);
    if (rc != 0) return rc;
    if (PD_strcmp(g_book->rec.name, name) != 0) return 0;
    // Memberships carry an empty text, so the walk looks for the plain entry with data. A name
    // present without such an entry gives 0 and an empty info; a name with no record gives
    // PDERR_NOTINBOOK.
    if (PD_blank(g_book->rec.group) && g_book->rec.text[0] != '\0') {
      std::memcpy(info, g_book->rec.text, PDINFO_SIZE);
      return 0;
    }
    rc = move(ctx, PD_BYNAME, 1);
    if (rc != 0) return rc == kEnd ? 0 : rc;
  }
}

KOV_EXPORT ULERROR PD_addphone(HULINFO ctx, const char* name, const PDPHONEREC* record) {
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  rc = find(ctx, PD_BYNAME, name);
  // A name that is only a member of groups has no plain entry to update:
  // it gets one, or the data given would be lost.
  if (rc == 0) rc = has_plain(ctx, name);
  if (rc == 0) {
    rc = PD_updatephone(ctx, name, record->text);
  } else if (rc == kEnd) {
    // The single space as group marks the record as a plain entry. PD_updatephone in the other
    // branch closes the book itself, which makes the PD_epilog below a harmless repeat.
    book_fill(record->name, " ", record->text);
    rc = PD_pbadd(ctx, &g_book->ix, g_book->fields);
  }
  PD_epilog(ctx);
  return rc;
}

KOV_EXPORT ULERROR PD_updatephone(HULINFO ctx, const char* name, const char* info) {
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  char text[PDINFO_SIZE + 1] = {};
  // The new text is kept apart from rec.text, which each read overwrites. It goes into all records
  // of the name, memberships included.
  std::memcpy(text, info, strnlen(info, PDINFO_SIZE));
  int updated = 0;
  ULERROR more = find(ctx, PD_BYNAME, name);
  for (int step = 0; more == 0 && step < kMaxSteps; step++) {
    rc = read(ctx);
    if (rc != 0) {
      PD_epilog(ctx);
      return rc;
    }
    if (PD_strcmp(g_book->rec.name, name) != 0) break;
    std::memcpy(g_book->rec.text, text, sizeof text);
    // The record number before the update shows how far the record moved. From 10 to 11 the walk
    // simply goes on; from 10 to 15 it starts again at the name's first record. Restarting can
    // meet updated records again, hence the limit on steps.
    const DWORD r = g_book->ix.currec;
    rc = PD_pbupdate(ctx, &g_book->ix, g_book->fields);
    if (rc != 0) {
      PD_epilog(ctx);
      return rc;
    }
    updated++;
    // Updates move records: a record that went far ahead is met again from
    // the name's first record.
    if (g_book->ix.currec > r + 1)
      more = find(ctx, PD_BYNAME, name);
    else
      more = move(ctx, PD_BYNAME, 1);
  }
  PD_epilog(ctx);
  if (more != 0 && more != kEnd) return more;
  return updated > 0 ? 0 : not_in_book(ctx, name);
}

KOV_EXPORT ULERROR PD_deletephone(HULINFO ctx, const char* name) {
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  rc = move(ctx, PD_BYNAME, 3);
  if (rc == 0) rc = find(ctx, PD_BYNAME, name);
  while (rc == 0) {
    rc = read(ctx);
    if (rc != 0 || PD_strcmp(g_book->rec.name, name) != 0) {
      // Running past the name's records becomes kEnd and so PDERR_NOTINBOOK below, while damage
      // keeps its own code.
      if (rc == 0 || !PD_pbdamaged(&g_book->ix)) rc = kEnd;
      break;
    }
    // Just the plain entry goes; the name's memberships stay and are removed by
    // PD_removenamefromgroups.
    if (PD_blank(g_book->rec.group)) {
      rc = PD_pbdelete(ctx, &g_book->ix);
      break;
    }
    rc = move(ctx, PD_BYNAME, 1);
  }
  PD_epilog(ctx);
  return rc == kEnd ? not_in_book(ctx, name) : rc;
}

KOV_EXPORT ULERROR PD_removenamefromgroups(HULINFO ctx, const char* name) {
  return delete_where(ctx, PD_BYNAME, name, [&] {
    // The test for a space spares the plain entry, and the name is compared because delete_where
    // reads on beyond it.
    return g_book->rec.group[0] != ' ' && PD_strcmp(g_book->rec.name, name) == 0;
  });
}

ULERROR PD_addmember(HULINFO ctx, const char* name, const char* group) {
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  rc = find(ctx, PD_BYGROUP, group);
  if (rc == kEnd) {
    rc = 0;  // a new group
  } else if (rc == 0) {
    // An empty name stands for the group's head record, so it is a duplicate as soon as the group
    // has any record.
    if (name == nullptr || name[0] == '\0') {
      UL_errsavemsg(ctx, PDERR_DUPLICATE, group);
      rc = PDERR_DUPLICATE;
    } else {
      char g[31];
      SHORT found = 0;
      // For a group that exists, a name without any record ends here with PDERR_NOTINBOOK and
      // nothing is added. The nested calls use the book already open and do not close it.
      rc = PD_getfirstgroupofname(ctx, name, g, &found);
      while (rc == 0 && found) {
        if (PD_strcmp(g, group) == 0) {
          UL_errsavemsg(ctx, PDERR_DUPLICATE, group);
          rc = PDERR_DUPLICATE;
          break;
        }
        rc = PD_getnextgroupofname(ctx, name, g, &found);
      }
    }
  }
  if (rc == 0) {
    book_fill(name, group, "");
    rc = PD_pbadd(ctx, &g_book->ix, g_book->fields);
  }
  PD_epilog(ctx);
  return rc;
}

ULERROR PD_removemember(HULINFO ctx, const char* name, const char* group) {
  return delete_where(ctx, PD_BYGROUP, group, [&] {
    return g_book->rec.group[0] != ' ' && PD_strcmp(g_book->rec.group, group) == 0 &&
           PD_strcmp(g_book->rec.name, name) == 0;
  });
}

ULERROR PD_deletegroup(HULINFO ctx, const char* group) {
  ULERROR rc = PD_prolog(ctx, nullptr, 'E');
  if (rc != 0) return rc;
  rc = move(ctx, PD_BYGROUP, 3);
  if (rc == 0) {
    rc = find(ctx, PD_BYGROUP, group);
    if (rc == kEnd) {
      rc = not_in_book(ctx, group);
    } else {
      // Each deletion is followed by a new search from the group's key, so no position has to
      // survive a delete. A group of three records takes four searches; the last gives kEnd, which
      // is returned as success.
      while (rc == 0 && (rc = read(ctx)) == 0 && (rc = PD_pbdelete(ctx, &g_book->ix)) == 0)
        rc = find(ctx, PD_BYGROUP, group);
    }
  }
  PD_epilog(ctx);
  return rc == kEnd ? 0 : rc;
}

KOV_ORDINAL(80, PD_prolog);
KOV_ORDINAL(81, PD_epilog);
KOV_ORDINAL(82, PD_getfirstname);
KOV_ORDINAL(83, PD_getnextname);
KOV_ORDINAL(84, PD_nametophone);
KOV_ORDINAL(85, PD_addphone);
KOV_ORDINAL(86, PD_updatephone);
KOV_ORDINAL(87, PD_deletephone);
KOV_ORDINAL(88, PD_removenamefromgroups);
KOV_ORDINAL(100, PD_strcmp);
