// KOVSF: the fax desk library. This header is its export list. Built so far:
// the library frame's open and close, and the phone book (records and
// groups, caller-ID lookup, phone numbers and dial strings, entry
// conversions, import and export, listings, and its dialogs).
#pragma once

#include "kovul.h"

// Error numbers of the phone book.
#define PDERR_INIWRITE 20202     // "Cannot write to INI file"
#define PDERR_NOTINBOOK 20221    // "Phone entry is not in directory"
#define PDERR_DUPLICATE 20222    // "Cannot add duplicate phone entry"
#define PDERR_NOGROUP 20235      // "Missing group name"
#define PDERR_MEMBERLONG 20236   // "Member name is too long in GLS file"
#define PDERR_CORRUPT 20450      // "Phone book file corrupted"

// The data text of a phone book entry: 660 blank-padded fixed columns
// without terminators (fax 0-29, voice 30-59, data 60-89, pager 90-119,
// company 120-179, address line 1 180-239, address line 2 240-299,
// remark 300-379, blanks 380-659).
#define PDINFO_SIZE 660

// A phone book entry as the dialogs and OMDESK see it (419 bytes).
typedef struct PDENTRY {
  char fax[31];
  char name[31];
  char company[61];
  char address1[61];
  char address2[61];
  char voice[31];
  char remark[81];
  char data[31];
  char pager[31];
} PDENTRY;
static_assert(sizeof(PDENTRY) == 419, "PDENTRY is 419 bytes");

// A phone book record: the name (key 1), the group (key 2; " " for a plain
// entry) and the data text with its terminator (empty for group records).
typedef struct PDPHONEREC {
  char name[31];
  char group[31];
  char text[PDINFO_SIZE + 1];
} PDPHONEREC;
static_assert(sizeof(PDPHONEREC) == 723, "PDPHONEREC is 723 bytes");

// The phone book maintenance dialog (ordinal 18) and the procedures of the
// phone book's dialogs (ordinals 38, 42, 43, 46, 70, 71). entry may be null;
// with mode 1 it receives the entry chosen by Select. 13000 after Cancel.
KOV_EXPORT ULERROR PD_phonemain(HULINFO ctx, PDENTRY* entry, SHORT mode);
KOV_EXPORT INT_PTR WN_fsphonemain(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_pdprint(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_pdgroupmembers(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_fsaddgroup(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_getfromphonebk(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_displayphone(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// Library frame.
KOV_EXPORT ULERROR PD_open(HULINFO ctx);
KOV_EXPORT ULERROR PD_close(HULINFO ctx);

// Caller-ID lookup and the record walk (ordinals 73-75). mode: -1 no
// match, 0 voice, 1 fax, 2 data number.
KOV_EXPORT ULERROR PD_getfirstpbrec(HULINFO ctx, PDENTRY* entry, SHORT* found);
KOV_EXPORT ULERROR PD_getnextpbrec(HULINFO ctx, PDENTRY* entry, SHORT* found);
KOV_EXPORT ULERROR PD_cidnumbertorec(HULINFO ctx, const char* number, SHORT* mode, PDENTRY* entry);

// Phone book records and access (ordinals 80-88, 100). Names and groups
// are given out in buffers of 31 bytes; info holds PDINFO_SIZE bytes.
KOV_EXPORT ULERROR PD_prolog(HULINFO ctx, void** state, SHORT mode);
KOV_EXPORT ULERROR PD_epilog(HULINFO ctx);
KOV_EXPORT ULERROR PD_getfirstname(HULINFO ctx, char* name, SHORT* found);
KOV_EXPORT ULERROR PD_getnextname(HULINFO ctx, char* name, SHORT* found);
KOV_EXPORT ULERROR PD_nametophone(HULINFO ctx, const char* name, char* info);
KOV_EXPORT ULERROR PD_addphone(HULINFO ctx, const char* name, const PDPHONEREC* record);
KOV_EXPORT ULERROR PD_updatephone(HULINFO ctx, const char* name, const char* info);
KOV_EXPORT ULERROR PD_deletephone(HULINFO ctx, const char* name);
KOV_EXPORT ULERROR PD_removenamefromgroups(HULINFO ctx, const char* name);
KOV_EXPORT SHORT PD_strcmp(const char* a, const char* b);

// Phone book file and entry conversions (ordinals 89-91); path holds 80 bytes.
KOV_EXPORT ULERROR PD_getphonebookpath(HULINFO ctx, char* path);
KOV_EXPORT ULERROR PD_entrytoinfo(HULINFO ctx, const PDENTRY* entry, char* info);
KOV_EXPORT ULERROR PD_infotoentry(HULINFO ctx, const char* info, PDENTRY* entry);

// Phone numbers (ordinal 92): code 0 valid, 1 empty, 2 too long, 3 letters only.
KOV_EXPORT ULERROR PD_checkphonenum(const char* number, SHORT* code);
