// The fax desk library inside KOVSF: its process-wide state, the settings
// record and the operations of sending, the shared-document list and the
// received-fax log that the exports of kovsf.h are built from.
#pragma once

#include "kovsf.h"
#include "kovut.h"
#include "kovvq.h"
#include "pd_book.h"

#include <string>

// KOVLANG key names of [FAX OPERATION].
enum : WORD {
  PDKEY_FINEMODE = 2200,
  PDKEY_DELETEAFTER = 2201,
  PDKEY_SENDCOVER = 2202,
  PDKEY_CLEARFOLDER = 2203,
  PDKEY_TEMPLATE = 2204,
  PDKEY_NOWARNING = 2205,
  PDKEY_PHONEBOOK = 2206,
  PDKEY_HEADER = 2207,
  PDKEY_FOOTER = 2208,
  PDKEY_COVERFIRST = 2209,
  PDKEY_POPMESSAGE = 2210,
  PDKEY_DELETEAUTOPRINT = 2211,
  PDKEY_LASTNUMBER = 2128,
};

#define PD_LASTSLOTS 5
#define PD_REDIAL1 161  // the send dialog's redial button of slot 1 (161-165)

// One slot of the last-dialled list: a name and a fax number of at most 30
// characters each.
struct PDLASTNUMBER {
  char name[31];
  char number[31];
};

// The library's state, one per process.
struct PDSTATE {
  bool open = false;          // PD_open has built the state
  PDSETTINGS settings{};
  SHORT finemode = 0;         // working copies the send dialog proposes and changes
  SHORT deleteafter = 0;
  SHORT clearfolder = 0;
  SHORT PD_cover = 0;         // a cover page was made since PD_open (PD_getparm 4)
  SHORT autoprint = 0;        // PD_getparm 5
  SHORT tracelevel = 1;
  SHORT coverfirst = 0;       // COVER SHEET FIRST
  SHORT deleteautoprint = 0;  // DELETE AFTER AUTOPRINT
  SHORT firstuse = 0;         // pd.dat did not exist at the last read
  PDLASTNUMBER last[PD_LASTSLOTS]{};
  bool lastloaded = false;
  UTLIST phonelst{};          // recipients of the send being prepared
  SHORT phonepos = 0;         // read position of phonelst (0 before the first)
  SHORT submitted = 0;        // a job was submitted since the flag was last reset
  LONG submittedcount = 0;
  char copybase[UL_PATHSIZE]{};  // base name of the current set of PD_makecopy copies
  SHORT sendcount = 0;        // documents of the send in progress
  char firstrecipient[80]{};
  PDCOVERINFO cover{};        // the cover data every send starts from (its note block is the state's)
  SHORT widetext = 0;         // 132-column text; nothing in the dialogs changes it
  char PD_dlgnum[80]{};       // number and name last read from the send dialog
  char PD_dlgname[80]{};
  char savename[31]{};        // the name the next send dialog selects
  char untitled[80]{};        // "Untitled", loaded once
  SHORT coverwidth = 80;      // page width and length of the last cover text written
  SHORT coverlength = 60;
};
PDSTATE& PD_state();

// Settings (pd_frame.cpp).
ULERROR PD_getdatafile(HULINFO ctx, char* name);
ULERROR PD_defdata(HULINFO ctx, PDSETTINGS* s);
ULERROR PD_readdata(HULINFO ctx, PDSETTINGS* s);
ULERROR PD_writedata(HULINFO ctx, const PDSETTINGS* s);
ULERROR PD_readsettings(HULINFO ctx, PDSETTINGS* s);
ULERROR PD_savesettings(HULINFO ctx, const PDSETTINGS* s);
ULERROR PD_getuserdata(HULINFO ctx, PDSETTINGS* s);

// Last-dialled numbers (pd_stores.cpp).
ULERROR PD_getlastnumbers(HULINFO ctx);
ULERROR PD_savelastnumbers(HULINFO ctx);

// Sending (pd_send.cpp).
ULERROR PD_getjobword(HULINFO ctx, char* out, WORD code);
// The text of a job file for the list, as PD_sendfax writes it (lines ending
// CR LF); 20251 or 20252 when a line does not fit.
ULERROR PD_jobtext(HULINFO ctx, const PDFILEENTRY* list, SHORT count, const char* number,
                   const PDSENDPARM* parm, std::string* text);

// Cover pages (pd_cover.cpp): the merge record of a template cover.
struct COVERMERGEINFO;
ULERROR PD_covermerge(HULINFO ctx, const PDCOVERINFO* cover, SHORT count, COVERMERGEINFO* merge);
// A cover page made now is dated today: the date line's text in the
// platform's short form, as the preview shows it.
ULERROR PD_coverdate(PDCOVERINFO* cover);

// The folder (pd_folder.cpp): a yes/no question of KOVLANG, true for Yes.
bool PD_askcontinue(HULINFO ctx, UINT text);

// Shared documents (pd_delfile.cpp).
ULERROR PD_delfilepath(HULINFO ctx, char* name);
// The name a document list entry registers: the entry's name without the
// original's name that PD_makecopy appended.
std::string PD_copiedname(const char* entryname);

// A file written whole or not at all: the text goes to a new file beside
// name and replaces name in one step. owner: readable by the owner only.
ULERROR PD_writewhole(HULINFO ctx, const char* name, const std::string& text, bool owner);
// The whole file; a file larger than limit is refused (13920).
ULERROR PD_readwhole(HULINFO ctx, const char* name, DWORD limit, std::string* text);
