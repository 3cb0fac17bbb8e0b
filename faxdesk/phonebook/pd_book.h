// The phone book inside KOVSF: its per-process state, the operations that
// are not exported, and the small pieces the phone book files share.
#pragma once

#include "ix_file.h"
#include "kovsf.h"
#include "kovut.h"
#include "pd_store.h"

#include <string>

// Key indexes of the phone book table.
#define PD_BYNAME 1
#define PD_BYGROUP 2

// The phone book state, one per process.
struct PDBOOKSTATE {
  char path[80];
  SHORT bufsize;          // 736: the largest packed phone record
  HANDLE recbufmem;       // the record buffer while the book is open
  BYTE* recbuf;
  char* fieldname;
  char* fieldgroup;
  char* fieldtext;
  IXFIELDDESC fields[4];
  IXHANDLE ix;
  SHORT open;             // 0 closed, else the mode of the open ('E')
  PDPHONEREC rec;
  char slot[4][31];       // 0: last group of the group scan, 1: last name of the name scans
};

// The fax desk settings record, stored whole as DATA\pd.dat (PDSETTINGS_SIZE
// bytes, little-endian, no header; PD_encodesettings gives the stored form).
struct PDSETTINGS {
  LONG cardon;            // the calling card in use: non-zero
  char accesscode[26];    // 4
  char account[26];       // 30
  LONG accessbefore;      // 56: 1 before the number, 0 after it
  LONG accountbefore;     // 60
  char username[80];      // 64
  char company[80];       // 144
  char faxnumber[80];     // 224
  char reserved1[33];     // 304
  char prefix[31];        // 337
  char suffix[31];        // 368
  char headerlogo[80];    // 399
  char footerlogo[80];    // 479
  char reserved2[111];    // 559
  SHORT clearfolder;      // 670
  SHORT finemode;         // 672
  SHORT sendcover;        // 674
  SHORT deleteafter;      // 676
  SHORT covertemplate;    // 678: below 1 a plain text cover
  char reserved3[2];      // 680
};
#define PDSETTINGS_SIZE 682
void PD_encodesettings(const PDSETTINGS* s, BYTE* image);
void PD_decodesettings(const BYTE* image, PDSETTINGS* s);

// Frame (pd_frame.cpp).
PDSETTINGS* PD_settings();
ULERROR PD_getoperationparm(HULINFO ctx, const char* section, WORD keyid, char* value);
ULERROR PD_saveoperationparm(HULINFO ctx, const char* section, WORD keyid, const char* value);

// Scans and groups (pd_book.cpp).
ULERROR PD_getfirstgroup(HULINFO ctx, char* group, SHORT* found);
ULERROR PD_getnextgroup(HULINFO ctx, char* group, SHORT* found);
ULERROR PD_getfirstgroupofname(HULINFO ctx, const char* name, char* group, SHORT* found);
ULERROR PD_getnextgroupofname(HULINFO ctx, const char* name, char* group, SHORT* found);
ULERROR PD_getfirstmember(HULINFO ctx, const char* group, char* name, SHORT* found);
ULERROR PD_getnextmember(HULINFO ctx, const char* group, char* name, SHORT* found);
ULERROR PD_getcurrentphone(HULINFO ctx, char* name, char* group, char* text);
ULERROR PD_addmember(HULINFO ctx, const char* name, const char* group);
ULERROR PD_removemember(HULINFO ctx, const char* name, const char* group);
ULERROR PD_deletegroup(HULINFO ctx, const char* group);
// The state, or null before the book was first used.
PDBOOKSTATE* PD_bookstate();
// Releases the state (the library's close).
void PD_bookfree(HULINFO ctx);
// True when a text is empty or begins with a blank (group records have
// such a name, plain entries such a group).
bool PD_blank(const char* text);

// File choice and entries (pd_entry.cpp).
ULERROR PD_setphonebookpath(HULINFO ctx, const char* path);
void PD_forgetphonebookpath();
ULERROR PD_getentrybyname(HULINFO ctx, const char* name, PDENTRY* entry);
ULERROR PD_getfirstmemberentry(HULINFO ctx, const char* group, PDENTRY* entry, SHORT* found);
ULERROR PD_getnextmemberentry(HULINFO ctx, const char* group, PDENTRY* entry, SHORT* found);
SHORT PD_entryfieldcount(HULINFO ctx, const PDENTRY* entry);
// Copies in without its outer blanks, cut to width characters, into out.
void PD_stripcopy(char* out, const char* in, int width);

// Dial strings (pd_number.cpp).
ULERROR PD_encodephonenum(HULINFO ctx, const char* number, const char* prefix, const char* suffix,
                          char* out, char separator);
ULERROR PD_decodephonenum(HULINFO ctx, const char* dial, char* prefix, char* suffix, char* number);

// Import and export (pd_import.cpp).
ULERROR PD_readcsv(HULINFO ctx, UTLIST* list, const char* file, SHORT unused, SHORT* count);
ULERROR PD_decodecsv(HULINFO ctx, char* line, PDENTRY* entry);
ULERROR PD_importfile(HULINFO ctx, const char* file);
ULERROR PD_importgroups(HULINFO ctx, const char* file);
ULERROR PD_decodegls(HULINFO ctx, char* line, char* group, char* member);
ULERROR PD_exportfile(HULINFO ctx, const char* file);
// The file name with its extension (from the last dot of the name itself,
// not of a folder) replaced by ext.
std::string PD_withextension(const char* path, const char* ext);

// File dialogs and recipients (pd_askfile.cpp). mode 0: the open dialog
// without a check (a new name is taken), 1: the typed path must exist.
ULERROR PD_choosephonebook(HULINFO ctx, SHORT mode);
ULERROR PD_askimportfile(HULINFO ctx);
ULERROR PD_askexportfile(HULINFO ctx);  // always 0: errors are shown there
ULERROR PD_getfromcsv(HULINFO ctx, UTLIST* list);
// Deletes the selected line of a list box and the list item at its place.
ULERROR PD_removelistline(HULINFO ctx, HWND dlg, int id, UTLIST* list);

// Dialogs (pd_dlgmain.cpp, pd_dlgpick.cpp, pd_dlggroup.cpp).
ULERROR PD_wndgetfromphonebk(HULINFO ctx, UTLIST* list);
ULERROR PD_wnddisplayphone(HULINFO ctx, const PDENTRY* entry);
ULERROR PD_displayphonebyname(HULINFO ctx, const char* name);

// Listings (pd_listing.cpp): the second argument has no effect; status is 0
// after a listing was made, 1 when there was nothing to list.
ULERROR PD_listbyname(HULINFO ctx, SHORT unused, SHORT* status);
ULERROR PD_listbygroup(HULINFO ctx, SHORT unused, SHORT* status);
