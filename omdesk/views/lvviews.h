// The message viewers (voice, fax and data messages), what they share (the
// message tables of the newest 100 records of each log, the mailbox filter,
// the one open viewer), the local voice hold, the mailbox logon and the
// transaction-log listing.
#pragma once

#include "kovvq.h"
#include "lvmedia.h"
#include "omtrace.h"

#include <cstring>
#include <string_view>
#include <vector>

#define LV_TABLEMAX 100

// Error numbers of the viewers (texts in KOVERR).
#define LVERR_NOASSOC 48130     // "There is no association for the specified file"
#define LVERR_NOFILE 48131      // "Cannot find specified file"
#define LVERR_NOTOPENED 48132   // a program, or a name with folder parts: never opened
#define LVERR_NOPROGRAM 48140   // "Cannot find program"
#define LVERR_NONAME 48320      // "No name has been selected"
#define LVERR_BADVOICE 13104    // "Invalid voice file"
#define LVERR_NOSELECTION 48201 // "No filename has been selected"
#define LVERR_DESFILE 48206     // a description file offered as a BBS file

// The tables: published while locked (a lock count; the addresses are 0
// when nothing holds them).
extern VLOGREC* LV_voicetable;
extern RLOGREC* LV_faxtable;
extern DLOGREC* LV_datatable;
extern SHORT LV_totalvoice, LV_totalfax, LV_totaldata;
// What the open viewer shows.
extern SHORT LV_mailboxfilter;
extern SHORT LV_displayvoice, LV_displayfax, LV_displaydata;
extern SHORT LV_indexlist[LV_TABLEMAX];
extern SHORT LV_refreshing;     // a timer refresh runs
extern SHORT LV_recount;        // a viewer removed a record (the phone panel reads it)
extern SHORT LV_closing;        // a cancel asked the viewer to close
extern HWND LV_viewerwindow;    // the one viewer open, 0 none
extern HWND LV_ownerwindow;     // told UXN_DLGCLOSE when the viewer closes
extern HWND LV_panelwindow;     // the phone panel, 0 when it is not shown
extern SHORT LV_voiceshown, LV_faxshown, LV_datashown;
// Bumped by every change of the tables (a reload, a removed record): a list
// or a count drawn at another value no longer shows what the tables hold.
extern unsigned LV_tablegeneration;

ULERROR LV_loadviewbuffers(HULINFO ctx);
ULERROR LV_freeviewbuffers(HULINFO ctx);
ULERROR LV_lockviewbuffers(HULINFO ctx);
ULERROR LV_unlockviewbuffers(HULINFO ctx);
ULERROR LV_checktotals(HULINFO ctx, SHORT* voice, SHORT* fax, SHORT* data);
ULERROR LV_loadalllog(HULINFO ctx, SHORT mailbox, SHORT maximum, VLOGREC* table, SHORT* count);
ULERROR LV_loadallfaxlog(HULINFO ctx, SHORT mailbox, SHORT maximum, RLOGREC* table, SHORT* count);
ULERROR LV_loadalldatalog(HULINFO ctx, SHORT mailbox, SHORT maximum, DLOGREC* table, SHORT* count);
// The viewers' one-second tick: reloads the tables whose totals changed;
// changed is set when any did.
ULERROR LV_reloadchanged(HULINFO ctx, bool* changed);
// The counts of the filter's records in each table.
void LV_countfiltered(SHORT* voice, SHORT* fax, SHORT* data);
// min(count, 99) on the LED pair (units, units + 1 = tens; a blank tens
// digit below 10).
void LV_showcount(HWND dialog, int units, SHORT count);
// One fitted field (dialog units wide) appended to line, then its tab.
ULERROR LV_addfield(HULINFO ctx, HDC dc, std::string* line, const char* text, SHORT units);
// The mailbox's name ("" when it has none).
ULERROR LV_mailboxname(HULINFO ctx, SHORT mailbox, char* name);

ULERROR LV_setcurrentmailbox(HULINFO ctx, SHORT mailbox, const char* name);
ULERROR LV_placeviewer(HULINFO ctx, HWND viewer);
void LV_settitlecolors(HULINFO ctx, HWND dialog, LONG active);
// Sends UXN_DLGCLOSE to the owner and posts WM_CLOSE to the viewer.
void LV_closeviewer(HWND viewer);
// The viewer's WM_DESTROY: tells the owner when nothing did yet, forgets
// the viewer, shows the phone panel again.
void LV_viewerdestroyed(HWND viewer, SHORT* openflag, UINT_PTR timer);
// Waits (dispatching) until the viewer is gone; 13002 after 5 s.
ULERROR LV_waitviewerclosed(HULINFO ctx, SHORT* openflag, const char* name);
// The network-path mode (utility parameter 10).
SHORT LV_network(HULINFO ctx);
// The idle one-second tick of a viewer: reloads changed tables and, when any
// changed or the tables changed since the viewer drew its list at drawn
// (LV_tablegeneration), refreshes the viewer; an error is shown.
void LV_viewertick(HULINFO ctx, HWND viewer, ULERROR (*refresh)(HULINFO, HWND), unsigned drawn);
// Takes the record out of the table (the entries behind it move up) and
// marks the tables changed; false when the table does not hold it.
template <class R>
bool LV_droprecord(R* table, SHORT* total, LONG recordnum, LONG mailbox) {
  for (int i = 0; table && i < *total; ++i) {
    if (table[i].recordnum != recordnum || table[i].mailbox != mailbox) continue;
    for (int j = i; j + 1 < *total; ++j) table[j] = table[j + 1];
    --*total;
    ++LV_tablegeneration;
    return true;
  }
  return false;
}
// The record a list's line shows, from the copies the list took as it drew
// its lines (what a button acts on whatever the tables did since); null
// when no line is selected.
template <class R>
R* LV_lineofrecord(HWND list, std::vector<R>& shown) {
  const LRESULT line = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (line < 0 || static_cast<size_t>(line) >= shown.size()) return nullptr;
  return &shown[static_cast<size_t>(line)];
}
// The file a record names: with its number and mailbox, which message it is.
inline std::string_view LV_recordfile(const RLOGREC& r) { return {r.filename, strnlen(r.filename, sizeof r.filename)}; }
inline std::string_view LV_recordfile(const DLOGREC& r) { return {r.filename, strnlen(r.filename, sizeof r.filename)}; }
inline std::string_view LV_recordfile(const VLOGREC& r) {
  return {r.voicefile, strnlen(r.voicefile, sizeof r.voicefile)};
}
template <class R>
bool LV_samemessage(const R& a, const R& b) {
  return a.recordnum == b.recordnum && a.mailbox == b.mailbox && LV_recordfile(a) == LV_recordfile(b);
}
// The line of lines (drawn anew) that shows the message line at of was
// showed (the selection before the list was emptied); current when it is not
// among them. A list drawn again while the user works in it (a box's loop
// runs its tick) keeps the user's choice.
template <class R>
SHORT LV_lineofsame(LRESULT at, const std::vector<R>& was, const std::vector<R>& lines, SHORT current) {
  if (at < 0 || static_cast<size_t>(at) >= was.size()) return current;
  for (size_t i = 0; i < lines.size(); ++i)
    if (LV_samemessage(lines[i], was[static_cast<size_t>(at)])) return static_cast<SHORT>(i);
  return current;
}
// What every viewer answers alike: WM_ACTIVATE, WM_PAINT (the panels 20 to
// paintlast; 0 none), WM_CLOSE, WM_DESTROY (openflag, the poll timer).
// True when msg was one of them, with the procedure's answer in *result.
bool LV_viewermessage(HULINFO ctx, HWND viewer, UINT msg, WPARAM wp, SHORT paintlast, SHORT* openflag,
                      INT_PTR* result);
// Creates a viewer's template modeless over owner: the one viewer window,
// its open flag; 13071 when it cannot be created.
ULERROR LV_createviewer(HULINFO ctx, HWND owner, UINT id, DLGPROC proc, SHORT* openflag, HWND* viewer);
// Closes whichever viewer is open before the shell needs the line.
ULERROR LV_wndcancel(HULINFO ctx);

// The local voice hold after a play from a viewer.
ULERROR LV_remotestarttimer(HULINFO ctx);
ULERROR LV_remotestoptimer(HULINFO ctx);
ULERROR LV_remotedisable(HULINFO ctx);
void CALLBACK WN_lvremotetimer(HWND window, UINT msg, UINT_PTR id, DWORD time);
extern SHORT LV_holdcount;

// The voice viewer (template 4870).
ULERROR LV_wndviewvoice(HULINFO ctx, HWND owner, SHORT* filter, SHORT* zero, HWND* viewer);
INT_PTR WN_lvviewvoice(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndviewvoicecancel(HULINFO ctx);
ULERROR LV_currentvoc(HULINFO ctx, HWND viewer);
ULERROR LV_formatvoiceline(HULINFO ctx, HWND viewer, const VLOGREC* rec, std::string* line);
ULERROR LV_deletevoicemessage(HULINFO ctx, LONG recordnum);
ULERROR LV_markvoiceplayed(HULINFO ctx, LONG recordnum);
ULERROR LV_requeststop(HULINFO ctx, HWND viewer);
extern SHORT LV_currentvoice;

// The fax viewer (template 4864).
ULERROR LV_wndviewfax(HULINFO ctx, HWND owner, SHORT* filter, SHORT* zero, HWND* viewer);
INT_PTR WN_lvviewfax(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndviewfaxcancel(HULINFO ctx);
ULERROR LV_currentfax(HULINFO ctx, HWND viewer);
ULERROR LV_deletefaxmessage(HULINFO ctx, RLOGREC* rec);
ULERROR LV_markfaxseen(HULINFO ctx, RLOGREC* rec);
// Copies the fax's pages to the chosen name's pages; pages an older
// document left past them are removed.
ULERROR LV_savefaxpages(HULINFO ctx, const RLOGREC* rec, const char* target);
extern SHORT LV_currentfaxindex;

// The data viewer (template 4862).
ULERROR LV_wndviewdata(HULINFO ctx, HWND owner, SHORT* filter, SHORT* zero, HWND* viewer);
INT_PTR WN_lvviewdata(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndviewdatacancel(HULINFO ctx);
ULERROR LV_currentdata(HULINFO ctx, HWND viewer);
ULERROR LV_deletedatamessage(HULINFO ctx, LONG recordnum);
ULERROR LV_markdataviewed(HULINFO ctx, DLOGREC* rec);
extern SHORT LV_currentdataindex;
// Opens a received file or a listing with the program of its type. Names
// with folder parts in the file's own name part, and programs (by name,
// execute bit or content), are refused with LVERR_NOTOPENED.
ULERROR LV_openwithprogram(HULINFO ctx, HWND window, const char* file);
// True when the file would run as a program rather than open as a document.
bool LV_isprogram(const char* file);

// Mailbox logon (template 4808) and the memo's mailbox question (1033).
ULERROR LV_wndmailbox(HULINFO ctx, HWND parent, SHORT* mailbox, char* name, SHORT* cancelled);
ULERROR LV_setlogonmailbox(HULINFO ctx, SHORT mailbox, const char* name);
INT_PTR WN_lvlogon(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The memo's "Select mail box number": cancelled 0 and the mailbox on OK
// or a double click.
ULERROR LB_getmemobox(HULINFO ctx, HWND owner, SHORT* mailbox, SHORT* cancelled);
INT_PTR WN_lbgetmbox(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The line of a mailbox in the logon list: number right-aligned in 5, tab, name.
std::string LV_mailboxline(SHORT mailbox, const char* name);

// The transaction log (dialog 1025) and its listing DATA\OMTWR.TXT.
ULERROR LB_wndviewlog(HULINFO ctx, HWND parent);
INT_PTR WN_lbviewlog(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// filter: 0 all functions, else the one function listed.
ULERROR LB_writetranslog(HULINFO ctx, const char* listing, SHORT filter, LONG* count);
ULERROR LB_formattransline(HULINFO ctx, char* line, const TRCINFO* info);
// Statistics listings of the log (nothing calls them): by function, or, for
// the fax-on-demand function 21, by document number.
ULERROR LB_writestatlog(HULINFO ctx, const char* listing, SHORT filter, LONG* count);
ULERROR LB_writefuncstat(HULINFO ctx, const char* listing, SHORT filter, LONG* count);
ULERROR LB_writefodstat(HULINFO ctx, const char* listing, SHORT filter, LONG* count);
// The function's name (KOVLANG 4851 + n), or its number when it has none.
ULERROR LB_functionname(HULINFO ctx, SHORT function, char* name, size_t size);

// The BBS files of the mailbox logged on (template 4828), their
// descriptions (4829) and the mailbox's BBS password (4846).
ULERROR LV_wndbbssend(HULINFO ctx, HWND parent);
INT_PTR WN_lvbbssend(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Asks for a file's description; the caller stores it (LV_bbssavedesc) once
// the file is in the send folder.
ULERROR LV_wndaskdesc(HULINFO ctx, HWND owner, const char* file, SHORT* cancelled);
INT_PTR WN_lvaskdesc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndaskbbspassword(HULINFO ctx, HWND owner);
INT_PTR WN_lvaskbbspassword(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// folder holds UL_PATHSIZE bytes: <installation>MBOX<nnn>\DSEND\.
ULERROR LV_bbsdir(HULINFO ctx, SHORT mailbox, char* folder);
// description holds 80 bytes; "" when the file has none.
ULERROR LV_bbsloaddesc(HULINFO ctx, SHORT mailbox, const char* file, char* description);
// Replaces the file's pair in the current user's description file.
ULERROR LV_bbssavedesc(HULINFO ctx, const char* file, const char* description);
ULERROR LV_bbsremovedesc(HULINFO ctx, const char* file);

// The phone panel (template 20001, procedure WN_lvomdesk): at most one per
// process; closing it ends the program.
extern SHORT LV_spbusy;        // a button's action runs: commands and ticks are dropped
extern SHORT LV_closeonexit;   // the panel closes through its own Exit
ULERROR LV_wndspeakerphone(HULINFO ctx, HWND parent, HWND* panel);
INT_PTR WN_lvomdesk(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_createspfonts(HULINFO ctx, HFONT* buttonfont, HFONT* clockfont);
// The filter's voice and fax messages on the two LED pairs.
ULERROR LV_spcount(HULINFO ctx, HWND panel);
ULERROR LV_spopenviewer(HULINFO ctx, HWND panel, WORD id);
// Moves the viewer to (x, y), or centres it over the panel for (0, 0); 1.
ULERROR LV_spplaceviewer(HULINFO ctx, HWND panel, HWND viewer, int x, int y);
ULERROR LV_spviewerclosed(HULINFO ctx, SHORT code);
ULERROR LV_spquit(HULINFO ctx, HWND panel);
ULERROR LV_spshowclock(HULINFO ctx, HWND panel);
ULERROR LV_spenablesendlog(HULINFO ctx, HWND panel);
ULERROR LV_sphoneclose(HULINFO ctx);
// Steps that other code calls and that do nothing.
ULERROR LV_spexit(void);
ULERROR LV_spidle(HULINFO ctx, SHORT value);
// The dialled number (30 characters) and the number field's state.
ULERROR LV_spshownumber(HULINFO ctx, HWND panel, SHORT show);
ULERROR LV_spsetnumber(HULINFO ctx, const char* number);
const char* LV_spnumber(void);
ULERROR LV_spsetlabel(HWND panel, WORD id, const char* text);
ULERROR LV_spenableclose(HWND panel, SHORT enable);
// The open panel, 0 while it is closed.
HWND LV_sppanel(void);
// Operations of the panel nothing calls: a voice record as a line of the
// list 541 at position (selected); the background repainted from bits saved
// at the first call.
ULERROR LV_splistline(HULINFO ctx, HWND panel, const VLOGREC* rec, SHORT position);
ULERROR LV_sprestorebkgnd(HULINFO ctx, HWND panel, HDC dc, int left, int top, int right, int bottom);

// The memo recorder (template 1031). The memo file is TEMP\MEMO in the
// installation, .WAV for the sound card or WAVE messages, else the modem's
// voice form; Save files it into the mailbox chosen (VP_memo).
extern SHORT LB_memorecorded;  // a memo was recorded in this run: Save and Play work
ULERROR LB_wndmemo(HULINFO ctx, HWND parent);
INT_PTR WN_lbmemo(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
std::string LB_memofile(HULINFO ctx);
ULERROR LB_memofillbits(HULINFO ctx, HWND dialog, SHORT input, SHORT option);
// idle 1: Stop disabled, the rest enabled (Save and Play once a memo was
// recorded); 0: Stop alone enabled.
ULERROR LB_memoenable(HULINFO ctx, HWND dialog, SHORT idle);
ULERROR LB_memoidle(HULINFO ctx, HWND dialog);
