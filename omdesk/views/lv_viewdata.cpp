// The data message viewer (template 4862, "Incoming Data Messages"): the
// files callers sent in data calls, by mailbox; the mailbox names list
// changes the current user; View opens a file with the program of its
// type, Save copies it, Delete removes it. Also the opening of a file with
// its program, which never runs a program itself.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovbd.h"
#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// Shows the data messages of one mailbox in a modeless dialog and acts on the line selected there.
// LV_wndviewdata takes the current user as filter, loads the shared tables and creates the dialog;
// WN_lvviewdata then draws through LV_currentdata, at the start and whenever a tick finds the
// tables changed. Each draw stores copies of the listed records in g_datalines, and the commands
// work from those copies, not from table positions. Message loops inside the commands can redraw
// the list, so a command copies its record first, and the log is read again before it is changed.
SHORT LV_currentdataindex = 0;

namespace {

// Must equal the timer id that LV_viewermessage passes on for killing.
constexpr UINT_PTR kViewdataPoll = 1005;
constexpr WORD kNames = 111, kViewdataList = 110, kViewdataView = 228, kViewdataDelete = 135, kViewdataSave = 134, kViewdataHelp = 4, kViewdataDone = 5;

// The dialog procedure has no parameter for the context, so LV_wndviewdata leaves it here before
// creating the window.
HULINFO g_viewdata_ctx = 0;
// An empty first character means that the two state texts have not been loaded yet.
char g_viewdata_viewed[80] = "", g_viewdata_new[80] = "";
std::vector<DLOGREC> g_datalines;  // the record of each line, as the list was drawn
unsigned g_datadrawn = 0;          // the tables' generation the list was drawn at

// Goes by whether the list has lines, not by whether one is selected; the commands themselves cope
// with no selection.
void viewdata_enable_buttons(HWND d) {
  for (int id : {kViewdataView, kViewdataSave, kViewdataDelete}) LV_enableitem(d, id, !g_datalines.empty());
}

// Points into g_datalines, which the next LV_currentdata replaces. Copy the record before anything
// that can redraw the list; null means no line.
DLOGREC* viewdata_selected(HWND d) { return LV_lineofrecord(GetDlgItem(d, kViewdataList), g_datalines); }

// DATA.LOG still holds the file the record names, not deleted.
ULERROR data_still_logged(HULINFO ctx, const DLOGREC* rec, DLOGREC* logged, bool* same) {
  *same = false;
  // There are three outcomes: the same live message sets *same, a missing, deleted or different
  // one returns 0 with *same false, and other read errors are returned.
  const ULERROR rc = DQ_findrecord(ctx, LV_network(ctx), rec->recordnum, logged);
  // A log made shorter (or a broken record there) no longer holds it.
  if (rc == ULERR_READ || rc == VQERR_RLOGCORRUPT) return 0;
  if (rc) return rc;
  *same = logged->status != 'D' && LV_samemessage(*logged, *rec);
  return 0;
}

// A file name as a caller gave it: no folder, drive or parent parts.
bool plain_name(const char* name) {
  // "a.txt" passes; "..\a.txt", "C:a.txt" and an empty name do not.
  if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "\\/:") == nullptr;
}

// The received file: the mailbox's receive folder and the record's name.
ULERROR received_file(HULINFO ctx, const DLOGREC* rec, std::string* file) {
  // The name comes from the caller's side, so it is checked before it is joined to a folder. A
  // refusal leaves *file unchanged.
  if (!plain_name(rec->filename)) {
    UL_errdebugstring(ctx, "refused name ", rec->filename);
    return LVERR_NOTOPENED;
  }
  // The name is appended with nothing in between, so the folder has to end in a separator.
  char folder[UL_PATHSIZE] = {};
  if (ULERROR rc = FQ_getrecvdir(ctx, LV_network(ctx), rec->mailbox, folder)) return rc;
  *file = std::string(folder) + rec->filename;
  return 0;
}

ULERROR viewdata_format_line(HULINFO ctx, HDC dc, const DLOGREC* rec, std::string* line) {
  char name[24] = {};
  if (ULERROR rc = LV_mailboxname(ctx, rec->mailbox, name)) return rc;
  char date[16] = {}, time[16] = {};
  UL_tmstructto24simple(date, time, &rec->time);
  const std::string when = std::string(date) + " " + time;
  char from[40] = {};
  UL_stripstring(from, rec->remoteid);
  const SHORT* t = OM_global.LVTABS;
  // LVTABS holds positions, so a column's width is the difference of two neighbours: stops at 60
  // and 130 give a first column of 60 and a second of 70.
  ULERROR rc = LV_addfield(ctx, dc, line, when.c_str(), t[8]);
  if (!rc) rc = LV_addfield(ctx, dc, line, rec->filename, static_cast<SHORT>(t[9] - t[8]));
  if (!rc) rc = LV_addfield(ctx, dc, line, name, static_cast<SHORT>(t[10] - t[9]));
  if (!rc) rc = LV_addfield(ctx, dc, line, rec->flag[0] == 'X' ? g_viewdata_viewed : g_viewdata_new, static_cast<SHORT>(t[11] - t[10]));
  // The last column has no stop after it and is added without being cut to a width.
  if (!rc) *line += from;
  return rc;
}

// Rebuilds the names from the mailboxes that exist, tried from 0 to 999, and selects the one of
// the filter. The first error ends it with the list partly filled.
ULERROR fill_names(HULINFO ctx, HWND d) {
  SendDlgItemMessage(d, kNames, CB_RESETCONTENT, 0, 0);
  LRESULT pick = 0, at = 0;
  for (SHORT m = 0; m < 1000; ++m) {
    SHORT exists = 0;
    if (ULERROR rc = VQ_passmailboxcheck(ctx, m, &exists)) return rc;
    if (!exists) continue;
    char name[24] = {};
    if (ULERROR rc = LV_mailboxname(ctx, m, name)) return rc;
    SendDlgItemMessage(d, kNames, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (m == LV_mailboxfilter) pick = at;
    ++at;
  }
  SendDlgItemMessage(d, kNames, CB_SETCURSEL, static_cast<WPARAM>(pick), 0);
  return 0;
}

ULERROR viewdata_view_selected(HULINFO ctx, HWND d) {
  LV_usercommand = 101;
  LV_lockviewbuffers(ctx);
  ULERROR rc = 0;
  if (const DLOGREC* line = viewdata_selected(d)) {
    LV_currentdataindex = static_cast<SHORT>(SendDlgItemMessage(d, kViewdataList, LB_GETCURSEL, 0, 0));
    // A copy, because a redraw replaces the vector that line points into.
    DLOGREC shown = *line;
    DLOGREC* rec = &shown;
    UL_errdebugint(ctx, "LV_currentdata=", LV_currentdataindex);
    std::string file;
    rc = received_file(ctx, rec, &file);
    // Opened first and marked afterwards, so a file that could not be opened stays new.
    if (!rc) rc = LV_openwithprogram(ctx, d, file.c_str());
    if (!rc) rc = LV_markdataviewed(ctx, rec);
    // The totals do not change when a message is viewed, so no reload would bring the mark into
    // the table; it is set here for the redraw below.
    for (int i = 0; !rc && LV_datatable && i < LV_totaldata; ++i)
      if (LV_samemessage(LV_datatable[i], *rec)) LV_datatable[i].flag[0] = 'X';
  }
  LV_unlockviewbuffers(ctx);
  if (!rc) rc = LV_currentdata(ctx, d);
  return rc;
}

ULERROR viewdata_save_selected(HULINFO ctx, HWND d) {
  LV_lockviewbuffers(ctx);
  ULERROR rc = 0;
  if (const DLOGREC* line = viewdata_selected(d)) {
    // A copy: the file dialog's loop runs the list's tick, which may draw
    // the list anew.
    const DLOGREC shown = *line;
    const DLOGREC* rec = &shown;
    std::string source;
    rc = received_file(ctx, rec, &source);
    char title[UL_PATHSIZE] = "Save Data Message File";
    char target[VP_FILENAMELEN] = {};
    if (!rc) rc = LV_loadstring(ctx, title, IDS_SAVEDATA);
    if (!rc) rc = UL_getpathname(ctx, target, ULPATH_BASE);
    // received_file has already refused names with folder parts, so the suggestion stays directly
    // under DATA.
    if (!rc) std::snprintf(target + std::strlen(target), sizeof target - std::strlen(target), "DATA\\%s", rec->filename);
    SHORT index = 0;
    if (!rc) rc = LV_savefile(ctx, d, target, ".txt", title, IDS_TEXTFILTER, &index);
    if (!rc) rc = UL_copyfile(ctx, target, source.c_str());
    if (!rc) rc = UL_displaymessage(ctx, "KOVLANG", IDS_FILESAVED);
  }
  LV_unlockviewbuffers(ctx);
  // Backing out of the file dialog or of a question is no error for the user.
  return rc == LVERR_CANCELLED ? 0 : rc;
}

ULERROR viewdata_delete_selected(HULINFO ctx, HWND d) {
  // The file the user chose: the question's loop runs the list's tick, and
  // the list may be drawn anew before the answer.
  const DLOGREC* line = viewdata_selected(d);
  if (!line) return 0;
  const DLOGREC chosen = *line;
  // Preset to an answer other than 0, since only 0 goes on to delete.
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", IDS_DELETEMESSAGE, &answer)) return rc;
  if (answer != 0) return 0;
  LV_lockviewbuffers(ctx);
  // DATA.LOG's record, read again, must still be the file chosen.
  DLOGREC logged{};
  bool same = false;
  ULERROR rc = data_still_logged(ctx, &chosen, &logged, &same);
  if (!rc && same) rc = LV_deletedatamessage(ctx, chosen.recordnum);
  // The table row is dropped only when the log still held the chosen file. If it did not, or if
  // the row is not in the table, the whole table is read from the log again.
  if (!rc && !(same && LV_droprecord(LV_datatable, &LV_totaldata, chosen.recordnum, chosen.mailbox))) {
    rc = LV_loadalldatalog(ctx, 0, LV_TABLEMAX, LV_datatable, &LV_totaldata);
    // Makes other lists drawn from the old table redraw at their next tick.
    ++LV_tablegeneration;
  }
  LV_recount = 1;
  LV_unlockviewbuffers(ctx);
  if (!rc) rc = LV_currentdata(ctx, d);
  return rc;
}

// The control holds only names, so the mailbox number is looked up by name. The filter is changed
// before the current mailbox is stored; if storing fails, the list is not redrawn here.
ULERROR choose_mailbox(HULINFO ctx, HWND d) {
  char name[UL_PATHSIZE] = {};
  const LRESULT at = SendDlgItemMessage(d, kNames, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives a negative value when nothing is selected.
  if (at < 0) return 0;
  SendDlgItemMessage(d, kNames, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
  UL_errdebugstring(ctx, "new mail=", name);
  char stored[24] = {};
  SHORT mailbox = 0;
  LONG password = 0;
  if (ULERROR rc = VQ_getnameinfo(ctx, name, stored, &mailbox, &password)) return rc;
  LV_mailboxfilter = mailbox;
  if (ULERROR rc = LV_setcurrentmailbox(ctx, mailbox, name)) return rc;
  return LV_currentdata(ctx, d);
}

ULERROR viewdata_command(HULINFO ctx, HWND d, WORD id, WORD code) {
  switch (id) {
    // 2 is IDCANCEL, which a dialog also gets for the Escape key.
    case 2:
    case kViewdataDone:
      LV_closeviewer(d);
      return 0;
    case kViewdataHelp:
      return UL_winhelp(ctx, d, 1022);
    case kViewdataList: {
      if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return 0;
      const LRESULT line = SendDlgItemMessage(d, kViewdataList, LB_GETCURSEL, 0, 0);
      if (line < 0) return 0;
      LV_currentdataindex = static_cast<SHORT>(line);
      viewdata_enable_buttons(d);
      // A double click acts as View; a single click only moves the current index.
      return code == LBN_DBLCLK ? viewdata_view_selected(ctx, d) : 0;
    }
    case kNames:
      return code == CBN_SELCHANGE ? choose_mailbox(ctx, d) : 0;
    case kViewdataView:
      return viewdata_view_selected(ctx, d);
    case kViewdataSave:
      return viewdata_save_selected(ctx, d);
    case kViewdataDelete:
      return viewdata_delete_selected(ctx, d);
    default:
      return 0;
  }
}

}  // namespace

// Judges by extension, then by kind of file, execute permission and first bytes. A file that
// cannot be found is not called a program, and the opening that follows reports it.
bool LV_isprogram(const char* file) {
  std::string name = file;
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  // The dot must come after the last separator: "a.exe\readme" has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* bad : {"EXE", "COM", "BAT", "CMD", "PIF", "SCR"})
      if (ext == bad) return true;
  }
  const std::string host = kovplat::to_host_path(file);
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;  // a folder or a device is no document
  // One execute bit is enough, be it for owner, group or others.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  char head[4] = {};
  std::ifstream in(host, std::ios::binary);
  in.read(head, sizeof head);
  // A script that names its interpreter in its first line.
  if (in.gcount() >= 2 && head[0] == '#' && head[1] == '!') return true;
  // The literal is split because a hex escape takes in each hex digit that follows, and E is one.
  // Shorter files fail the length test before the compare.
  return in.gcount() == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
}

ULERROR LV_openwithprogram(HULINFO ctx, HWND window, const char* file) {
  if (LV_isprogram(file)) {
    UL_errdebugstring(ctx, "not opened, a program: ", file);
    return LVERR_NOTOPENED;
  }
  char program[MAX_PATH] = {};
  const HINSTANCE found = FindExecutableA(file, "", program);
  // Values up to 32 are error codes, not handles. A missing association gets its own error; the
  // others are reported as a missing file.
  if (found <= 32) {
    UL_errdebugstring(ctx, "filename=", file);
    UL_errdebugint(ctx, "findexec=", static_cast<SHORT>(found));
    return found == SE_ERR_NOASSOC ? LVERR_NOASSOC : LVERR_NOFILE;
  }
  UL_errdebugstring(ctx, "dirname=", "");
  UL_errdebugstring(ctx, "execbuf=", program);
  // The document is passed, not the program found above: that search serves to tell the errors
  // apart and for the debug log.
  const HINSTANCE run = ShellExecuteA(window, "open", file, nullptr, "", SW_SHOWNORMAL);
  if (run <= 32) {
    UL_errdebugint(ctx, "findexec=", static_cast<SHORT>(run));
    return LVERR_NOPROGRAM;
  }
  return 0;
}

// Rebuilds names, list, counts and buttons from the tables. An error stops the adding of lines,
// but the steps after the loop still run, so the lock and the device context are given back.
ULERROR LV_currentdata(HULINFO ctx, HWND d) {
  if (!g_viewdata_viewed[0]) {
    // English defaults in case the language texts cannot be loaded.
    std::snprintf(g_viewdata_viewed, sizeof g_viewdata_viewed, "Viewed");
    std::snprintf(g_viewdata_new, sizeof g_viewdata_new, "New");
    UL_loadmessage(ctx, g_viewdata_viewed, "KOVLANG", IDS_VIEWED);
    UL_loadmessage(ctx, g_viewdata_new, "KOVLANG", IDS_NEW);
  }
  HDC dc = GetDC(d);
  LV_lockviewbuffers(ctx);
  ULERROR rc = fill_names(ctx, d);
  INT tabs[4] = {OM_global.LVTABS[8], OM_global.LVTABS[9], OM_global.LVTABS[10], OM_global.LVTABS[11]};
  SendDlgItemMessage(d, kViewdataList, LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(tabs));
  // Read before LB_RESETCONTENT clears the selection.
  const LRESULT chosen = SendDlgItemMessage(d, kViewdataList, LB_GETCURSEL, 0, 0);
  SendDlgItemMessage(d, kViewdataList, LB_RESETCONTENT, 0, 0);
  LV_displaydata = 0;
  std::vector<DLOGREC> was;
  // The old lines are kept so that the selected record can be looked for among the new ones, which
  // may stand in other places.
  was.swap(g_datalines);
  // Taken under the same lock as the draw; LV_viewertick compares it to see whether the lines are
  // out of date.
  g_datadrawn = LV_tablegeneration;
  for (int i = 0; !rc && LV_datatable && i < LV_totaldata; ++i) {
    const DLOGREC& r = LV_datatable[i];
    if (LV_mailboxfilter != 0 && r.mailbox != LV_mailboxfilter) continue;
    std::string line;
    if ((rc = viewdata_format_line(ctx, dc, &r, &line)) != 0) break;
    SendDlgItemMessage(d, kViewdataList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    LV_indexlist[LV_displaydata++] = static_cast<SHORT>(i);
    g_datalines.push_back(r);
  }
  LV_showcount(d, 160, LV_displaydata);
  LV_currentdataindex = LV_lineofsame(chosen, was, g_datalines, LV_currentdataindex);
  if (LV_displaydata) {
    // Keeps the selection on a line: index 5 with 3 lines left becomes 2, and a negative index
    // becomes 0.
    if (LV_currentdataindex > LV_displaydata - 1) LV_currentdataindex = static_cast<SHORT>(LV_displaydata - 1);
    if (LV_currentdataindex < 0) LV_currentdataindex = 0;
    UL_errdebugint(ctx, "LV_currentdata=", LV_currentdataindex);
    SendDlgItemMessage(d, kViewdataList, LB_SETCURSEL, static_cast<WPARAM>(LV_currentdataindex), 0);
  }
  SHORT n = 0;
  // The data count goes to a local, because LV_displaydata already counts the lines drawn.
  LV_countfiltered(&LV_displayvoice, &LV_displayfax, &n);
  LV_showcount(d, 164, LV_displayvoice);
  LV_showcount(d, 162, LV_displayfax);
  viewdata_enable_buttons(d);
  LV_unlockviewbuffers(ctx);
  ReleaseDC(d, dc);
  return rc;
}

// Removes the file, then marks the record as deleted; the record itself stays in the log. The
// result of the removal is not checked, so a file already gone does not keep the record listed.
ULERROR LV_deletedatamessage(HULINFO ctx, LONG recordnum) {
  DLOGREC rec{};
  ULERROR rc = DQ_findrecord(ctx, LV_network(ctx), recordnum, &rec);
  if (rc) return rc;
  std::string file;
  // A name with folder parts names no file of the receive folder: only the
  // record goes.
  if (received_file(ctx, &rec, &file) == 0) {
    UL_errdebugstring(ctx, "removing ", file.c_str());
    UL_remove(file.c_str());
  }
  rec.status = 'D';
  rec.flag[0] = 'X';
  if ((rc = DQ_rlogchangestatus(ctx, LV_network(ctx), &rec)) != 0) return rc;
  // All bits set is -1 in 32 bits: added to a count of 5 it gives 4. It is written only after the
  // log was changed, so a failed update leaves the board's count alone.
  const DWORD minus = 0xFFFFFFFFu;
  BD_writecount(ctx, BD_NEWDATADELTA, rec.mailbox, &minus);
  return 0;
}

ULERROR LV_markdataviewed(HULINFO ctx, DLOGREC* rec) {
  // The caller's copy is marked even when the log turns out not to hold the message any more.
  rec->flag[0] = 'X';
  // The log's record as it is now gets the mark, when it is still this
  // file: the copy the list read may be older than what the log holds.
  DLOGREC logged{};
  bool same = false;
  if (ULERROR rc = data_still_logged(ctx, rec, &logged, &same)) return rc;
  // A message replaced or deleted meanwhile is no error; nothing is written over the record now in
  // its place.
  if (!same) return 0;
  logged.flag[0] = 'X';
  return DQ_rlogchangestatus(ctx, LV_network(ctx), &logged);
}

INT_PTR WN_lvviewdata(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_viewdata_ctx;
  ULERROR rc = 0;
  switch (msg) {
    case WM_INITDIALOG:
      LV_placeviewer(ctx, d);
      // Without the timer the list would not notice new messages, so this counts as an error and
      // the list is not drawn.
      if (!SetTimer(d, kViewdataPoll, 1000, nullptr)) {
        rc = LVERR_NOTIMER;
        break;
      }
      LV_settitlecolors(ctx, d, 1);
      rc = LV_currentdata(ctx, d);
      if (rc) break;
      return TRUE;
    case WM_COMMAND:
      rc = viewdata_command(ctx, d, LOWORD(wp), HIWORD(wp));
      if (rc) break;
      return TRUE;
    case WM_TIMER:
      // The tick shows its own errors, so there is no rc to pass on here.
      LV_viewertick(ctx, d, LV_currentdata, g_datadrawn);
      return TRUE;
    default: {
      INT_PTR answer = FALSE;
      // The shared handling comes first, then the media messages, and what neither takes goes to
      // UX_ncmsgproc.
      if (LV_viewermessage(ctx, d, msg, wp, 27, &LV_datashown, &answer)) return answer;
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      return UX_ncmsgproc(d, msg, wp, lp);
    }
  }
  // Reached only after an error. Lowering the flag lets the ticks work again.
  LV_refreshing = 0;
  if (rc != LVERR_CANCELLED) UT_errdisplay(ctx, rc);
  return FALSE;
}

ULERROR LV_wndviewdata(HULINFO ctx, HWND owner, SHORT* filter, SHORT* zero, HWND* viewer) {
  UL_errdebug(ctx, "enter LV_wndviewdata");
  LONG user = 0;
  ULERROR rc = UL_getparm(ctx, ULPARM_USER, &user);
  // user stays 0 when the parameter cannot be read, but the error then ends the call before a
  // window is created.
  LV_mailboxfilter = static_cast<SHORT>(user);
  LV_refreshing = 0;
  // The tables must be loaded before the dialog is created, because WM_INITDIALOG already draws
  // the list from them.
  if (!rc) rc = LV_loadviewbuffers(ctx);
  if (!rc) {
    g_viewdata_ctx = ctx;
    rc = LV_createviewer(ctx, owner, IDD_VIEWDATA, WN_lvviewdata, &LV_datashown, viewer);
  }
  if (rc) {
    UL_errmsg(ctx, "LV_wndviewdata", rc);
    return rc;
  }
  // Both results are optional and are written only when the viewer has opened.
  if (filter) *filter = LV_mailboxfilter;
  if (zero) *zero = 0;
  return 0;
}

// Waits up to five seconds for this viewer to close and returns 0 at once when it is not open.
ULERROR LV_wndviewdatacancel(HULINFO ctx) {
  return LV_waitviewerclosed(ctx, &LV_datashown, "LV_wndviewdatacancel");
}
