// KOVUT: the suite's second utility library. This header is its export
// list: item lists with a cursor, text-line readers on open files, the
// tokenizer, and the hardware query.
#pragma once

#include "kovul.h"

// Error numbers of this library.
#define UTERR_TOOMANY 23131   // "Too many parameters in line"

// A doubly linked list of variable-length items with a cursor. The header
// is owned by the caller and all zero when empty; the links are handles of
// KOVUL memory blocks (32-bit), so the header keeps its 24 bytes in shared
// blocks. The list owns its items and their data copies.
typedef struct UTLIST {
  SHORT count;      // number of items
  SHORT index;      // index of the current item, from 0
  HANDLE first;
  HANDLE last;
  HANDLE next;      // item after the current one
  HANDLE current;
  HANDLE prev;      // item before the current one
} UTLIST;
static_assert(sizeof(UTLIST) == 24, "UTLIST is a 24-byte header");

// One item (in its own memory block): links, the data copy and its length.
typedef struct UTITEM {
  HANDLE next;
  HANDLE prev;
  HANDLE data;      // memory block holding the copy
  SHORT length;
} UTITEM;

// Lists. Positions are counted from 1. Data pointers handed out point into
// the list's own copies and stay valid until the item is updated or deleted.
KOV_EXPORT ULERROR UT_additem(HULINFO ctx, UTLIST* list, const void* data, SHORT length);
KOV_EXPORT ULERROR UT_appenditem(HULINFO ctx, UTLIST* list, const void* data, SHORT length);
KOV_EXPORT ULERROR UT_insertitem(HULINFO ctx, UTLIST* list, const void* data, SHORT length,
                                 SHORT position);
KOV_EXPORT ULERROR UT_updateitem(HULINFO ctx, UTLIST* list, const void* data, SHORT length);
KOV_EXPORT ULERROR UT_delitem(HULINFO ctx, UTLIST* list, SHORT position);
KOV_EXPORT ULERROR UT_delcuritem(HULINFO ctx, UTLIST* list);
// 1 found, 0 not.
KOV_EXPORT SHORT UT_finditem(HULINFO ctx, UTLIST* list, const void* data, SHORT length);
KOV_EXPORT SHORT UT_locateitem(HULINFO ctx, UTLIST* list, SHORT position, void** data,
                               SHORT* length);
KOV_EXPORT SHORT UT_searchitem(HULINFO ctx, UTLIST* list, SHORT position, void** data,
                               SHORT* length);
KOV_EXPORT SHORT UT_getfirstitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length);
KOV_EXPORT SHORT UT_getlastitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length);
KOV_EXPORT SHORT UT_getnextitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length);
KOV_EXPORT SHORT UT_getprevitem(HULINFO ctx, UTLIST* list, void** data, SHORT* length);
// 0, or 13975 with no current item.
KOV_EXPORT ULERROR UT_getcuritem(HULINFO ctx, UTLIST* list, void** data, SHORT* length);
KOV_EXPORT ULERROR UT_appendlists(HULINFO ctx, UTLIST* from, UTLIST* to);
KOV_EXPORT ULERROR UT_clearlist(HULINFO ctx, UTLIST* list);
KOV_EXPORT SHORT UT_getitemcount(HULINFO ctx, UTLIST* list);

// Text lines from an open file; the file position is left just behind the
// line returned. buffer holds size bytes.
KOV_EXPORT ULERROR UT_getline(HULINFO ctx, char* buffer, SHORT size, HANDLE file);
// 0 a line, 1 the end of the text (Ctrl-Z), 2 no byte left.
KOV_EXPORT SHORT UT_gettabbedline(HULINFO ctx, char* buffer, SHORT size, HANDLE file);
// Split text in place at the separators (quotes group); tokens receives up
// to max pointers, count their number.
KOV_EXPORT ULERROR UT_tokenarray(HULINFO ctx, char* text, const char* separators, SHORT max,
                                 char** tokens, SHORT* count);
// kind 15: the NETPATH mode; any other kind gives 0.
KOV_EXPORT ULERROR UT_hardexist(HULINFO ctx, SHORT kind, SHORT* flag);
