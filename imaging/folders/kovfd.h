// KOVFD: the working folder of documents shared by every program of the
// suite on the machine, its folder files, its commands from other programs,
// and the folder window with its dialogs. This header is its export list.
#pragma once

#include "kovul.h"

// Error numbers of this library (texts in KOVERR).
#define FDERR_NOSELECTION 34111   // "No selected documents"
#define FDERR_NONNUMERIC 34112    // "Cannot save folder, non numeric extension"
#define FDERR_NOFILE 34115        // "Cannot find file"
#define FDERR_NOFOLDER 34401      // "- No folder exists"
#define FDERR_NOCURRENT 34901     // "Cannot find the current document in folder"

// Sizes of the stored layouts (bytes).
#define FD_SHARESIZE 240    // the shared block "FDmemfilemap"
#define FD_ENTRYSIZE 383    // one document entry
#define FD_HEADERSIZE 98    // folder header, also the head of a .FLD file

// Entry flags.
#define FDF_TEMPORARY 0x0001  // the file is the folder's own copy, deleted with the entry
#define FDF_PRINTED 0x0002
#define FDF_DISPLAYED 0x0100
#define FDF_SAVED 0x0400

// Document kinds.
#define FD_KIND_FAX 1
#define FD_KIND_TEXT 2

// One document entry, decoded (stored as FD_ENTRYSIZE bytes: flags, kind,
// name at 4, description at 85).
typedef struct FDENTRY {
  WORD flags;
  SHORT kind;
  char name[81];
  TIFFINFO info;
} FDENTRY;

// The folder header, decoded (stored as FD_HEADERSIZE bytes).
typedef struct FLDHEADER {
  DWORD entrysize;      // count x FD_ENTRYSIZE
  SHORT count;
  SHORT position;       // 1-based current position when saved
  char name[9];
  char description[81];
} FLDHEADER;

// The copy of the folder state other libraries read (handle slot 10).
typedef struct FDCURRENT {
  SHORT count;
  SHORT kind;
  SHORT position;       // 1-based; 0 when empty
  WORD flags;
  char name[80];
} FDCURRENT;

// Parameter block of the folder dialog (178 bytes in the original layout;
// here a plain record).
typedef struct FDOPENPARM {
  HULINFO ctx;
  SHORT mode;           // bit 0 open, bit 1 save, bit 2 description read-only
  SHORT result;
  char name[9];
  char description[81];
  char title[80];
} FDOPENPARM;

// ---- layouts (byte images, little-endian) ----------------------------------------
KOV_EXPORT void FD_encodeentry(const FDENTRY* entry, BYTE* image);
KOV_EXPORT void FD_decodeentry(const BYTE* image, FDENTRY* entry);
KOV_EXPORT void FD_encodeheader(const FLDHEADER* header, BYTE* image);
KOV_EXPORT void FD_decodeheader(const BYTE* image, FLDHEADER* header);

// ---- setup, parameters, errors, counters ---------------------------------------------
KOV_EXPORT ULERROR FD_open(HULINFO ctx);
KOV_EXPORT ULERROR FD_close(HULINFO ctx);
KOV_EXPORT ULERROR FD_adjustparm(HULINFO ctx);
KOV_EXPORT ULERROR FD_def(HULINFO ctx, LONG unused);
// 1000 named-folder mode, 1001 the second parameter; others ignored.
KOV_EXPORT ULERROR FD_setparm(HULINFO ctx, SHORT number, const char* text);
KOV_EXPORT ULERROR FD_getparm(HULINFO ctx, LONG unused1, LONG unused2, SHORT number, SHORT* value);
KOV_EXPORT ULERROR FD_seterror(HULINFO ctx, SHORT command, ULERROR error);
KOV_EXPORT ULERROR FD_geterror(HULINFO ctx, SHORT command);
// what: 1 count, 3 position, 4 flags (SHORT out), 5 name (80 bytes), 6 kind.
KOV_EXPORT ULERROR FD_queryfolder(HULINFO ctx, SHORT what, void* out);
KOV_EXPORT ULERROR FD_getdoccount(HULINFO ctx, SHORT* count);
KOV_EXPORT ULERROR FD_getname(HULINFO ctx, char* name);
// Usage counters 0-9 (KOVBD items 5231-5240, key 1). mode 0 down, 1 up, more: set.
KOV_EXPORT ULERROR FD_setflags(HULINFO ctx, SHORT n, SHORT mode);
KOV_EXPORT ULERROR FD_readflags(HULINFO ctx, LONG unused, SHORT n, SHORT* value);

// ---- filling and navigating ---------------------------------------------------------
KOV_EXPORT ULERROR FD_fillfolder(HULINFO ctx, const char* name, SHORT pages, WORD flags);
KOV_EXPORT ULERROR FD_addfiles(HULINFO ctx, const char* name, SHORT pages, WORD flags);
KOV_EXPORT ULERROR FD_nextdoc(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_prevdoc(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_begdoc(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_enddoc(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_lowgoto(HULINFO ctx, SHORT position);
KOV_EXPORT ULERROR FD_curdoc(HULINFO ctx, WORD flags);
KOV_EXPORT ULERROR FD_dispcurdoc(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_startdisp(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_cleardisplay(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_setcaption(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_resizedisp(HULINFO ctx, HWND viewer);

// ---- removing ------------------------------------------------------------------------
KOV_EXPORT ULERROR FD_delcurdoc(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_adjustfolder(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_resetfolder(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_ClearFolder(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_AskClearFolder(HULINFO ctx, SHORT* answer);
KOV_EXPORT ULERROR FD_OKtoClearFolder(HULINFO ctx, SHORT* refused);
KOV_EXPORT ULERROR FD_resetsys(LONG unused, HULINFO ctx);

// ---- saving and exchanging -------------------------------------------------------------
KOV_EXPORT ULERROR FD_savefolder(HULINFO ctx, const char* file, const char* name, const char* description);
// names: count file names of 81 bytes each, one after the other.
KOV_EXPORT ULERROR FD_savefiles(HULINFO ctx, const char* names, SHORT count, const char* name,
                                const char* description, WORD flags, HWND viewer);
KOV_EXPORT ULERROR FD_wndsavefolder(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_exportpage(HULINFO ctx);
KOV_EXPORT ULERROR FD_importfile(HULINFO ctx);
// Reads DATA\<name>.FLD: the header, and with entries the documents too.
KOV_EXPORT ULERROR FD_readfolderfile(HULINFO ctx, const char* file, FLDHEADER* header);

// ---- printing ------------------------------------------------------------------------
KOV_EXPORT ULERROR FD_prsdoc(HULINFO ctx, HWND window);
KOV_EXPORT ULERROR FD_prfolder(HULINFO ctx, SHORT copies, SHORT first, SHORT last, HWND window);
KOV_EXPORT ULERROR FD_prdoc(HULINFO ctx, const char* name, SHORT last, SHORT first, SHORT options, HWND window);
KOV_EXPORT ULERROR FD_prdosname(HULINFO ctx, const char* name, SHORT noquestion, HWND window);

// ---- commands of other programs ---------------------------------------------------------
KOV_EXPORT ULERROR FD_commands(HULINFO ctx, WORD command, LONG value, SHORT* handled, HWND viewer);

// ---- the folder window and its dialogs -----------------------------------------------------
KOV_EXPORT ULERROR FD_folder(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_atach(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_dosname(HULINFO ctx, HWND viewer);
KOV_EXPORT ULERROR FD_goto(HULINFO ctx, HWND viewer);
KOV_EXPORT INT_PTR WN_fdfolder(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_fngoto(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_fdopenfolder(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
KOV_EXPORT ULERROR FD_openfolder(HULINFO ctx, char* name, char* description, const char* title, SHORT mode);
KOV_EXPORT ULERROR FD_checkmenu(HULINFO ctx, SHORT group, SHORT item, SHORT* enabled);
KOV_EXPORT ULERROR FD_dpcheckmenu(HULINFO ctx, SHORT item, SHORT* enabled, HWND viewer);
KOV_EXPORT ULERROR FD_toupper(char* text);
KOV_EXPORT SHORT FD_isnumeric(HULINFO ctx, const char* text);
