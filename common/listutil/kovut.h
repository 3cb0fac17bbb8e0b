// KOVUT: the suite's second utility library. This header is its export
// list: item lists with a cursor, text-line readers on open files, the
// tokenizer, the hardware query, help, file dialogs, message boxes and the
// tests of documents and page files.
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

// ---- help (the help file is path option 2) ----------------------------------
KOV_EXPORT DWORD HE_setcontextid(HULINFO ctx, DWORD id);  // the previous id
KOV_EXPORT ULERROR HE_help(HULINFO ctx, HWND window);
KOV_EXPORT ULERROR HE_helpcontext(HULINFO ctx, HWND window, DWORD id);
KOV_EXPORT ULERROR HE_close(HULINFO ctx, HWND window);
KOV_EXPORT ULERROR HE_gethelpfile(HULINFO ctx, char* out);

// ---- file dialogs ------------------------------------------------------------
// flags: 1 the path must exist (and the preview template 1536 unless 0x10),
// 2 Save with the overwrite question (unless 0x200), 0x100 the current folder
// stays, 0x400 with 1 several files. filter: pairs of description and
// pattern, each ended by the filter's last character. format: the filter
// index, from 0. 0 after OK, 13000 cancelled, 13071 a dialog failure.
KOV_EXPORT ULERROR UT_ofngetfile(HULINFO ctx, const char* filter, const char* text, SHORT flags, char* file,
                                 const char* initdir, SHORT* format);
// The same dialog owned by the window the caller works in (held disabled
// while it shows); owner 0, gone, hidden or iconic: the main window's last
// active popup.
KOV_EXPORT ULERROR UT_ofngetfileowned(HULINFO ctx, HWND owner, const char* filter, const char* text, SHORT flags,
                                      char* file, const char* initdir, SHORT* format);
KOV_EXPORT ULERROR UT_extofngetfile(HULINFO ctx, const char* filter, const char* text, SHORT flags, LONG value,
                                    char* file, const char* initdir, SHORT* format);
// mode 0 Save, 1 Open; the initial folder is file itself when longer than one
// character, the DATA folder for ".".
KOV_EXPORT ULERROR UT_getdosfile(HULINFO ctx, char* file, const char* filter, SHORT mode, SHORT* format);
KOV_EXPORT ULERROR UT_dosname(HULINFO ctx, char* file, const char* filter, const char* text, SHORT mode,
                              SHORT* format);
KOV_EXPORT ULERROR UT_GetCommDlgError(HULINFO ctx);
KOV_EXPORT UINT_PTR UT_FileOpenHook(HWND child, UINT msg, WPARAM wp, LPARAM lp);

// ---- messages and errors ---------------------------------------------------------
// The text is string id of library, or library itself when id is 0; captioned
// with TITLE; answer: the box's result.
KOV_EXPORT ULERROR UT_messagebox(HULINFO ctx, UINT id, const char* library, UINT style, SHORT* answer);
KOV_EXPORT ULERROR UT_displaymessage(HULINFO ctx, const char* text, const char* caption, UINT style);
// answer 0 Yes, 7 No, 2 Cancel.
KOV_EXPORT ULERROR UT_overwrite(HULINFO ctx, const char* name, SHORT* answer);
KOV_EXPORT ULERROR UT_errdisplay(HULINFO ctx, ULERROR code);
KOV_EXPORT ULERROR UT_errdisplaynowait(HULINFO ctx, ULERROR code);
// Dialog 3013 of the language library; text holds 79 bytes.
KOV_EXPORT ULERROR UT_getbuffer(HULINFO ctx, HWND parent, const char* label, const char* note, char* text,
                                SHORT* cancelled);

// ---- files and pages -----------------------------------------------------------------
// kind 1 a TIFF page, 2 a text file; missing 0 when it is either.
KOV_EXPORT ULERROR UT_checkfile(HULINFO ctx, const char* name, SHORT* kind, SHORT* missing);
// 1 when the name ends in "." and a digit (cut there in out), else 0.
KOV_EXPORT SHORT UT_extension(const char* name, char* out);
KOV_EXPORT ULERROR UT_getpagecount(HULINFO ctx, const char* name, SHORT* count, SHORT* kind, SHORT* missing);
KOV_EXPORT ULERROR UT_getfilestat(HULINFO ctx, TIFFINFO* out, const char* name, SHORT* kind);
KOV_EXPORT ULERROR UT_separatefile(char* folder, char* name, const char* path);
// UX_createfont of the drawing library with the same arguments.
KOV_EXPORT ULERROR UT_createfont(HULINFO ctx, const char* face, SHORT height, SHORT width, SHORT weight,
                                 SHORT flags, HFONT* font);
KOV_EXPORT ULERROR UT_adjustparm(HULINFO ctx);
KOV_EXPORT ULERROR UT_close(HULINFO ctx);
