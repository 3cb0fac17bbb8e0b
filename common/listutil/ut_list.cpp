// Item lists: a doubly linked list of data copies with a cursor. Items and
// copies are KOVUL memory blocks; the header's cursor fields (current, the
// items around it and its index) are kept in step after every change.
#include "kovut.h"

#include <cstring>

namespace {

// Null for handle 0 and for a handle UL_getpointer rejects. The list walks rely on this: their
// loops end when the next handle is 0.
UTITEM* item(HANDLE h) {
  void* p = nullptr;
  if (h == 0 || UL_getpointer(h, &p) != 0) return nullptr;
  return static_cast<UTITEM*>(p);
}

void* item_data(const UTITEM* it) {
  void* p = nullptr;
  if (!it || it->data == 0 || UL_getpointer(it->data, &p) != 0) return nullptr;
  return p;
}

// The pointer handed out is the list's own block, not a copy, so it goes stale once the item is
// updated or deleted or the list is cleared. Either output may be null when the caller does not
// want it.
void give(const UTITEM* it, void** data, SHORT* length) {
  if (data) *data = it ? item_data(it) : nullptr;
  if (length) *length = it ? it->length : 0;
}

// A copy of length bytes in a new block (0 when out of memory).
HANDLE copy_of(const void* data, SHORT length) {
  HANDLE h = 0;
  void* p = nullptr;
  // An empty item still gets a one-byte block, so a 0 handle from here can only mean failure.
  DWORD size = length > 0 ? static_cast<DWORD>(length) : 1;
  if (UL_malloc(&h, size, &p) != 0) return 0;
  if (length > 0 && data) std::memcpy(p, data, static_cast<size_t>(length));
  return h;
}

// The data is copied before the item block exists; if the second allocation fails, the copy is
// freed so nothing is left behind.
HANDLE new_item(const void* data, SHORT length) {
  HANDLE copy = copy_of(data, length);
  if (!copy) return 0;
  HANDLE h = 0;
  void* p = nullptr;
  if (UL_malloc(&h, sizeof(UTITEM), &p) != 0) {
    UL_free(copy);
    return 0;
  }
  auto* it = static_cast<UTITEM*>(p);
  it->data = copy;
  it->length = length;
  return h;
}

// Lengths are compared first, so a prefix never matches a longer item. Two empty items count as
// equal.
bool same(const UTITEM* it, const void* data, SHORT length) {
  if (it->length != length) return false;
  if (length <= 0) return true;
  const void* d = item_data(it);
  return d && data && std::memcmp(d, data, static_cast<size_t>(length)) == 0;
}

// Make h (at index) current and refresh the fields around it.
void set_current(UTLIST* list, HANDLE h, int index) {
  // next and prev are copied out of the item, so call this only after its links are final. A
  // handle of 0 empties all four cursor fields.
  UTITEM* it = item(h);
  list->current = it ? h : 0;
  list->index = it ? static_cast<SHORT>(index) : 0;
  list->next = it ? it->next : 0;
  list->prev = it ? it->prev : 0;
}

// Hands over no item: null data, length 0; returns 0.
SHORT nothing(void** data, SHORT* length) {
  give(nullptr, data, length);
  return 0;
}

// Makes h (at index) current and hands over its item; returns 1, or
// nothing() when there is no such item (h is 0).
SHORT go_to(UTLIST* list, HANDLE h, int index, void** data, SHORT* length) {
  if (!h) return nothing(data, length);
  set_current(list, h, index);
  give(item(h), data, length);
  return 1;
}

// Item number position (from 1), or 0.
HANDLE nth(const UTLIST* list, int position) {
  if (position < 1 || position > list->count) return 0;
  HANDLE h = list->first;
  for (int i = 1; i < position && h; i++) h = item(h)->next;
  return h;
}

// Link a new item in after `after` (0: at the head).
void link_after(UTLIST* list, HANDLE after, HANDLE h) {
  // Four links change: both of the new item, and one on each side. Where a neighbour is missing,
  // the header's first or last takes the link instead, which also covers the empty list.
  UTITEM* it = item(h);
  UTITEM* a = item(after);
  it->prev = after;
  it->next = a ? a->next : list->first;
  if (UTITEM* n = item(it->next))
    n->prev = h;
  else
    list->last = h;
  if (a)
    a->next = h;
  else
    list->first = h;
  list->count++;
}

ULERROR append(HULINFO ctx, UTLIST* list, const void* data, SHORT length) {
  if (list->count >= 0x7FFF) return ULERR_NOMEMORY;  // the count is 16-bit
  HANDLE h = new_item(data, length);
  if (!h) return ULERR_NOMEMORY;
  // On an empty list last is 0, which link_after takes as the head. The count has grown by the
  // next line, so count - 1 is the new item's zero-based index.
  link_after(list, list->last, h);
  set_current(list, h, list->count - 1);
  return 0;
}

void free_item(HANDLE h) {
  if (UTITEM* it = item(h)) UL_free(it->data);
  UL_free(h);
}

ULERROR fail(HULINFO ctx, const char* trace) {
  UL_errdebug(ctx, trace);
  return ULERR_SYSTEM;
}

}  // namespace

// Adds only data not yet in the list. Empty data and duplicates also return 0, so success does not
// prove an item was added; a duplicate makes the existing item current.
KOV_EXPORT ULERROR UT_additem(HULINFO ctx, UTLIST* list, const void* data, SHORT length) {
  if (!list || length <= 0) return 0;
  if (UT_finditem(ctx, list, data, length)) return 0;
  return append(ctx, list, data, length);
}

KOV_EXPORT ULERROR UT_appenditem(HULINFO ctx, UTLIST* list, const void* data, SHORT length) {
  if (!list || length < 0) return fail(ctx, "UT_appenditem error");
  return append(ctx, list, data, length);
}

KOV_EXPORT ULERROR UT_insertitem(HULINFO ctx, UTLIST* list, const void* data, SHORT length,
                                 SHORT position) {
  if (!list || length < 0) return fail(ctx, "UT_insertitem error");
  // position is the number of items that stay in front: 0 or less inserts at the head, 2 between
  // the second and third, and anything above the count appends. The same number is the new item's
  // zero-based index.
  int at = position < 0 ? 0 : position;
  if (at > list->count) at = list->count;
  if (list->count >= 0x7FFF) return ULERR_NOMEMORY;
  HANDLE h = new_item(data, length);
  if (!h) return ULERR_NOMEMORY;
  link_after(list, at == 0 ? 0 : nth(list, at), h);
  set_current(list, h, at);
  return 0;
}

KOV_EXPORT ULERROR UT_updateitem(HULINFO ctx, UTLIST* list, const void* data, SHORT length) {
  UTITEM* it = list ? item(list->current) : nullptr;
  if (!it || length < 0) return fail(ctx, "UT_updateitem error");
  // The new copy is made before the old one is freed: the item survives a failed allocation, and
  // data may point into the item's own old bytes.
  HANDLE copy = copy_of(data, length);
  if (!copy) return ULERR_NOMEMORY;
  UL_free(it->data);
  it->data = copy;
  it->length = length;
  return 0;
}

KOV_EXPORT ULERROR UT_delitem(HULINFO ctx, UTLIST* list, SHORT position) {
  HANDLE h = list ? nth(list, position) : 0;
  UTITEM* it = item(h);
  if (!it) return fail(ctx, "UT_delitem error");
  // Both neighbours are saved here because the item's block is freed before the cursor is set
  // again.
  HANDLE before = it->prev, after = it->next;
  if (UTITEM* b = item(before))
    b->next = after;
  else
    list->first = after;
  if (UTITEM* a = item(after))
    a->prev = before;
  else
    list->last = before;
  list->count--;
  free_item(h);
  // The item before becomes current; the new first one when the first went.
  if (before)
    set_current(list, before, position - 2);
  else
    set_current(list, list->first, 0);
  if (list->count == 0) *list = UTLIST{};
  return 0;
}

KOV_EXPORT ULERROR UT_delcuritem(HULINFO ctx, UTLIST* list) {
  if (!list || !list->current) return fail(ctx, "UT_delitem error");
  // The index is zero-based, UT_delitem's position one-based. Since the count stops at 0x7FFF, the
  // sum still fits a SHORT.
  return UT_delitem(ctx, list, static_cast<SHORT>(list->index + 1));
}

// A match moves the cursor to the first equal item; without one the cursor stays where it was.
KOV_EXPORT SHORT UT_finditem(HULINFO ctx, UTLIST* list, const void* data, SHORT length) {
  if (!list) return 0;
  int index = 0;
  for (HANDLE h = list->first; UTITEM* it = item(h); h = it->next, index++) {
    if (same(it, data, length)) {
      set_current(list, h, index);
      return 1;
    }
  }
  return 0;
}

KOV_EXPORT SHORT UT_locateitem(HULINFO ctx, UTLIST* list, SHORT position, void** data, SHORT* length) {
  HANDLE h = list ? nth(list, position) : 0;
  return go_to(list, h, position - 1, data, length);
}

KOV_EXPORT SHORT UT_searchitem(HULINFO ctx, UTLIST* list, SHORT position, void** data, SHORT* length) {
  if (!list || position < 1 || position > list->count) return nothing(data, length);
  // Walk from the cursor toward the position (from an end without one).
  HANDLE h = list->current;
  int at = list->index + 1;
  if (!h) {
    // With no current item the walk starts at the nearer end: of 10 items, position 6 is reached
    // from the front in 5 steps, position 7 from the back in 3.
    bool from_front = position <= list->count / 2 + 1;
    h = from_front ? list->first : list->last;
    at = from_front ? 1 : list->count;
  }
  while (h && at < position) {
    h = item(h)->next;
    at++;
  }
  while (h && at > position) {
    h = item(h)->prev;
    at--;
  }
  return go_to(list, h, position - 1, data, length);
}

KOV_EXPORT SHORT UT_getfirstitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length) {
  if (!list) return nothing(data, length);
  return go_to(list, list->first, 0, data, length);
}

KOV_EXPORT SHORT UT_getlastitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length) {
  if (!list) return nothing(data, length);
  return go_to(list, list->last, list->count - 1, data, length);
}

KOV_EXPORT SHORT UT_getnextitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length) {
  if (!list || !list->current) return nothing(data, length);
  // Past the last item next is 0, so go_to returns 0 and leaves the cursor on the last item;
  // UT_getprevitem then gives the one before it.
  return go_to(list, list->next, list->index + 1, data, length);
}

KOV_EXPORT SHORT UT_getprevitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length) {
  if (!list || !list->current) return nothing(data, length);
  return go_to(list, list->prev, list->index - 1, data, length);
}

// Returns 0 for success, unlike the other getters, where 1 means an item was handed over. The
// cursor does not move.
KOV_EXPORT ULERROR UT_getcuritem(HULINFO ctx, UTLIST* list, void** data, SHORT* length) {
  UTITEM* it = list ? item(list->current) : nullptr;
  give(it, data, length);
  return it ? 0 : ULERR_NOCONTEXT;
}

KOV_EXPORT ULERROR UT_appendlists(HULINFO ctx, UTLIST* from, UTLIST* to) {
  if (!from || !to) return ULERR_SYSTEM;
  for (HANDLE h = from->first; UTITEM* it = item(h); h = it->next) {
    // Going through UT_additem skips empty items and those already in the target. After an error,
    // the items added so far stay there.
    ULERROR rc = UT_additem(ctx, to, item_data(it), it->length);
    if (rc) return rc;
  }
  return 0;
}

KOV_EXPORT ULERROR UT_clearlist(HULINFO ctx, UTLIST* list) {
  if (!list) return 0;
  HANDLE h = list->first;
  while (UTITEM* it = item(h)) {
    // The link must be read before free_item releases the block that holds it.
    HANDLE next = it->next;
    free_item(h);
    h = next;
  }
  *list = UTLIST{};
  return 0;
}

KOV_EXPORT SHORT UT_getitemcount(HULINFO ctx, UTLIST* list) { return list ? list->count : 0; }
