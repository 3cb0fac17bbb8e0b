// KOVSF: the fax desk library. This header is its export list. Built so far:
// the library frame with its settings, job files and queue submission, the
// list of shared documents, the received-fax log check and automatic
// printing, the recipients and last-dialled stores, and the phone book
// (records and groups, caller-ID lookup, phone numbers and dial strings,
// entry conversions, import and export, listings, and its dialogs).
#pragma once

#include "kovul.h"
#include "kovut.h"
#include "kovvq.h"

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

// The calling-card setup over parent (ordinals 66 and 67): 0 after OK, 13000
// after Cancel, 13071 when the dialog cannot be created.
KOV_EXPORT ULERROR PD_setupccard(HULINFO ctx, HWND parent);
KOV_EXPORT INT_PTR WN_pdsetupccard(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// Error numbers of sending.
#define PDERR_BADIMAGE 20201     // "Invalid image file"
#define PDERR_NUMBERLONG 20251   // "Phone number is too long"
#define PDERR_NAMELONG 20252     // "File name too long"
#define PDERR_USERABORT 13000    // "User abort"

// The cover data of a send (748 bytes).
typedef struct PDCOVERINFO {
  char headerlogo[80];
  char footerlogo[80];
  char from[3][80];       // sender name, company, fax number
  char to[4][80];         // recipient name, company, voice number, fax number
  HANDLE note;            // text with CR LF line ends, 0 none
  SHORT notelines;
  SHORT covertemplate;    // below 1 a text cover, else template n of [TEMPLATES]
  char date[20];
} PDCOVERINFO;
static_assert(sizeof(PDCOVERINFO) == 748, "PDCOVERINFO is 748 bytes");

// The send parameters of a fax.
typedef struct PDSENDPARM {
  LONG jobid;             // out: the request id of the last job submitted
  SHORT deleteafter;      // the job file's DELETE
  SHORT finemode;         // the job file's FINEMODE
  SHORT sendcover;
  SHORT widetext;         // text documents as 132-column text (SENDRTEXT)
  TMSTRUCT sendtime;      // all zero: as soon as possible
  char remark[80];        // the queue record's subject
  char sender[33];        // its From
  char recipient[31];     // its To
  char prefix[31];
  char suffix[31];
  PDCOVERINFO cover;
  char reserved[512];
} PDSENDPARM;

// One document of a send. Types: -1 skip, 1 fax page file, 5 PCX picture,
// any other a text file.
typedef struct PDFILEENTRY {
  SHORT type;
  char name[80];
} PDFILEENTRY;
#define PD_MAXFILES 100

// Library frame and settings. PD_getparm: 4 the cover-sheet choice, 5 the
// auto-print flag. PD_adjustparm: 1 dial prefix, 2 user name, 3 dial suffix
// (value a text), 5 the auto-print flag (value points to a SHORT), any other
// selector takes the context's trace level.
KOV_EXPORT ULERROR PD_open(HULINFO ctx);
KOV_EXPORT ULERROR PD_close(HULINFO ctx);
KOV_EXPORT ULERROR PD_getparm(HULINFO ctx, SHORT which, SHORT* word);
KOV_EXPORT ULERROR PD_adjustparm(HULINFO ctx, SHORT which, const void* value);
// A font for the library's dialogs: size in dialog units, the system's face.
KOV_EXPORT ULERROR PD_createdlgfont(HULINFO ctx, SHORT size, SHORT weight, HFONT* font, SHORT flags);

// Sending a fax: one job file per number, submitted to the fax queue.
KOV_EXPORT ULERROR PD_sendfax(HULINFO ctx, const PDFILEENTRY* list, SHORT count, const char* number,
                              PDSENDPARM* parm);
// name holds 80 bytes; copied = 1 when a private copy was made.
KOV_EXPORT ULERROR PD_makecopy(HULINFO ctx, char* name, SHORT index, SHORT* copied);
// The pages of a fax page file, each read and decoded as the fax senders
// send it: the count, or the error of the first page that cannot be sent
// with its number (1 the first).
KOV_EXPORT ULERROR PD_checkpages(HULINFO ctx, const char* name, SHORT* pages, SHORT* failed_page);
// Private copies of the pages of a fax page file of several pages, one page
// file a page (the senders send one page a file) under a new temporary
// name: list receives the pages' entries (images). Nothing is left behind
// on a failure.
KOV_EXPORT ULERROR PD_copypages(HULINFO ctx, const char* name, SHORT pages, PDFILEENTRY* list);
// An empty dial (80 bytes) receives the job's dial string; any other
// replaces it.
KOV_EXPORT ULERROR PD_changebatchphone(HULINFO ctx, const char* jobfile, char* dial);
KOV_EXPORT ULERROR PD_requeuerecord(HULINFO ctx, QUEUEREC* rec);
// Asks for another number for a queued job (13000 when cancelled), rewrites
// its DIAL line with the settings' prefix and suffix and queues it again.
KOV_EXPORT ULERROR PD_changequeuephone(HULINFO ctx, HWND parent, QUEUEREC* rec);
KOV_EXPORT ULERROR PD_updatequeuerec(HULINFO ctx, QUEUEREC* rec);
KOV_EXPORT ULERROR PD_resetsys(HULINFO ctx, SHORT mode);
KOV_EXPORT ULERROR PD_viewnextfax(HULINFO ctx);
KOV_EXPORT ULERROR PD_viewafax(HULINFO ctx, LONG value);
KOV_EXPORT ULERROR PD_postqueuechanged(HULINFO ctx);
// The submitted-job flag and counter; reset clears both.
KOV_EXPORT ULERROR PD_getsubmitted(HULINFO ctx, SHORT* flag, LONG* count, SHORT reset);

// Cover pages. PD_makecover writes the cover of a send into output: type 1
// a fax page (a template, or a text cover drawn with logos or the cover
// definition's font), 2 a text file. count is the number of documents of the
// send, cover included. PD_gettemplate: template n of [TEMPLATES] (file and
// description 80 bytes each); 13102 when its page file is missing.
#define PDERR_NOHEADERLOGO 20231  // "Header logo file does not exist"
#define PDERR_NOFOOTERLOGO 20232  // "Footer logo file does not exist"
KOV_EXPORT ULERROR PD_makecover(HULINFO ctx, const PDCOVERINFO* cover, const char* name, const char* output,
                                SHORT count, SHORT fine, SHORT* type);
KOV_EXPORT ULERROR PD_writecovertext(HULINFO ctx, const PDCOVERINFO* cover, SHORT count, const char* output,
                                     WORD id);
KOV_EXPORT ULERROR PD_rendercover(HULINFO ctx, const PDCOVERINFO* cover, const char* textfile, const char* output,
                                  SHORT fine, SHORT logos, HFONT font);
KOV_EXPORT ULERROR PD_mergetemplate(HULINFO ctx, const PDCOVERINFO* cover, const char* output, const char* name,
                                    SHORT count);
KOV_EXPORT ULERROR PD_gettemplate(HULINFO ctx, SHORT number, char* file, char* description);
// The note's text copied with its line ends (output zero-filled, large
// enough); a text written whole into a new file.
KOV_EXPORT ULERROR PD_copynotetext(HULINFO ctx, LONG value, const char* text, char* output);
KOV_EXPORT ULERROR PD_savetextfile(HULINFO ctx, const char* text, const char* file);

// The working folder's documents appended to list from position on (copies
// in TEMP); added counts them. PD_faxfolder sends them to each number.
KOV_EXPORT ULERROR PD_addfolderfiles(HULINFO ctx, const PDSENDPARM* parm, PDFILEENTRY* list, SHORT position,
                                     SHORT* added);
KOV_EXPORT ULERROR PD_faxfolder(HULINFO ctx, const char* const* numbers, SHORT count, PDSENDPARM* parm);

// The send dialog and the whole send (mode bit 2: the folder's documents
// go too); 13000 when the dialog ends without a recipient. PD_sendfolder
// and PD_wnddsend send the working folder, the second after adding name.
KOV_EXPORT ULERROR PD_wndsend(HULINFO ctx, SHORT mode);
KOV_EXPORT ULERROR PD_sendfolder(HULINFO ctx, LONG value);
KOV_EXPORT ULERROR PD_wnddsend(HULINFO ctx, const char* name, SHORT pages);
KOV_EXPORT INT_PTR WN_fsgetphone(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT ULERROR PD_entrytocover(HULINFO ctx, const PDENTRY* entry, PDCOVERINFO* cover);

// The fax queue window (modeless; its handle in window, null on failure)
// and the procedures of it and of its record detail dialog.
KOV_EXPORT ULERROR PD_wndqueue(HULINFO ctx, HWND* window);
KOV_EXPORT INT_PTR WN_fsqueue(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT INT_PTR WN_fsdispqueuerec(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// The outgoing queue: the poll counts total, sent (S), failed (A, E) and
// held (U) records when the queue file changed since the last call, else
// total is -1 and the rest untouched; the printed queue listing.
KOV_EXPORT ULERROR PD_checkqueue(HULINFO ctx, SHORT force, SHORT* total, SHORT* sent, SHORT* failed, SHORT* held);
KOV_EXPORT ULERROR PD_printqueue(HULINFO ctx);

// The manual send: the folder's documents as one set of page files (name
// 80 bytes: a page of the set; pages: how many, from .001). With noquestion
// 0 the user confirms first.
KOV_EXPORT ULERROR PD_manualsend(HULINFO ctx, char* name, SHORT* pages, SHORT noquestion);
KOV_EXPORT ULERROR PD_manualrecv(HULINFO ctx);
KOV_EXPORT ULERROR PD_preparepages(HULINFO ctx, const char* document, const char* first, SHORT type,
                                   SHORT sofar, SHORT* made);
KOV_EXPORT ULERROR PD_deletepagefiles(HULINFO ctx, const char* name, SHORT count);

// A queued fax's pages copied to a new set (name 80 bytes: its .001 page),
// then added to the folder, shown or saved; 1 while the line runs.
KOV_EXPORT ULERROR PD_copyqueuefax(HULINFO ctx, const QUEUEREC* rec, char* name, SHORT* pages);
KOV_EXPORT ULERROR PD_addqueuetofolder(HULINFO ctx, const QUEUEREC* rec);
KOV_EXPORT ULERROR PD_viewfax(HULINFO ctx, HWND parent, const QUEUEREC* rec);
KOV_EXPORT ULERROR PD_savefax(HULINFO ctx, HWND parent, const QUEUEREC* rec);
KOV_EXPORT SHORT PD_checklinestate(HULINFO ctx);

// Shared documents: DATA\delfile.lis counts the queued jobs that still use a
// file and deletes the file with the last one.
KOV_EXPORT ULERROR PD_delfileadd(HULINFO ctx, const char* name, SHORT uses);
KOV_EXPORT ULERROR PD_delfileremove(HULINFO ctx, const char* name, SHORT deleteunlisted);
KOV_EXPORT ULERROR PD_delfileaddlist(HULINFO ctx, const PDFILEENTRY* list, SHORT count, SHORT cover,
                                     SHORT uses);
KOV_EXPORT ULERROR PD_delfileremovelist(HULINFO ctx, const PDFILEENTRY* list, SHORT count);
KOV_EXPORT ULERROR PD_deletebatch(HULINFO ctx, const char* jobfile);
KOV_EXPORT ULERROR PD_clearqueue(HULINFO ctx);
KOV_EXPORT ULERROR PD_counttextpages(HULINFO ctx, const char* name, SHORT* pages);
// software and document hold 80 bytes each (or are null).
KOV_EXPORT ULERROR PD_checkdocument(HULINFO ctx, const char* name, SHORT type, SHORT* pages,
                                    char* software, char* document);

// Received faxes: counts of the receive log and automatic printing.
KOV_EXPORT ULERROR PD_checkfaxlog(HULINFO ctx, SHORT* newcount, SHORT* total);
KOV_EXPORT ULERROR PD_scanrlog(HULINFO ctx, SHORT* total, SHORT* newcount, SHORT* toprint,
                               HANDLE* all, HANDLE* newlist, HANDLE* printlist);
KOV_EXPORT ULERROR PD_autoprint(HULINFO ctx);
KOV_EXPORT ULERROR PD_rloggetfirstfax(HULINFO ctx, LONG a, LONG b);
KOV_EXPORT ULERROR PD_rloggetnextfax(HULINFO ctx, LONG a, LONG b);
KOV_EXPORT ULERROR PD_wndfaxlog(HULINFO ctx, LONG a);
KOV_EXPORT ULERROR PD_rlogclaimnext(HULINFO ctx, SHORT which, SHORT value, RLOGREC* rec);
KOV_EXPORT ULERROR PD_printrlogfax(HULINFO ctx, const RLOGREC* rec);
KOV_EXPORT ULERROR PD_deletefaxpages(HULINFO ctx, const char* name, SHORT pages);

// Recipients of the send being prepared and the five last-dialled numbers.
KOV_EXPORT ULERROR PD_addentrytolist(HULINFO ctx, const char* number, const char* name,
                                     const char* company, const char* voice, UTLIST* list);
KOV_EXPORT SHORT PD_findentry(HULINFO ctx, const char* name, const char* number, UTLIST* list);
KOV_EXPORT ULERROR PD_getphone(HULINFO ctx, PDENTRY* entry, SHORT* notfound);
KOV_EXPORT ULERROR PD_clearphonelist(HULINFO ctx);
KOV_EXPORT UTLIST* PD_phonelist(HULINFO ctx);
KOV_EXPORT ULERROR PD_storelastnumber(HULINFO ctx, const char* name, const char* number);
// The number and name (31 bytes each) behind redial button id of the send
// dialog: 161 the most recent recipient ... 165 the oldest.
KOV_EXPORT ULERROR PD_getalastnumber(HULINFO ctx, HWND dlg, WORD id, char* number, char* name);
KOV_EXPORT SHORT PD_findnameinlastnumbers(HULINFO ctx, const char* name, char* number);
KOV_EXPORT SHORT PD_findnumberinlastnumbers(HULINFO ctx, const char* number, char* name);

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
