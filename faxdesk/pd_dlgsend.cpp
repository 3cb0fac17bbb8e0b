// The send-fax dialog: the recipient (typed, from the phone book, from a
// redial button), the send options and time, the files to send (an optional
// cover page and the working folder's documents); and the send itself, one
// job per recipient with a cover page each.
#include "pd_senddlg.h"

#include "kovdlg.h"
#include "kovlib2.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr WORD kDlgsendTemplate = 2020;
constexpr DWORD kDlgsendHelpTopic = 588;
constexpr UINT_PTR kTimer = 20000;
// Controls.
constexpr int kDlgsendName = 171, kDlgsendFax = 176, kDlgsendVoice = 173, kDlgsendCompany = 172, kDlgsendStreet = 174, kDlgsendCity = 175, kDlgsendRemark = 116,
              kClear = 190, kDlgsendSave = 118, kRedial1 = PD_REDIAL1, kRedial5 = 165, kPrefix = 103, kOmitPrefix = 151,
              kSuffix = 104, kOmitSuffix = 152, kCard = 147, kCardSetup = 148, kAsap = 129, kFine = 114,
              kFiles = 145, kViewer = 146, kCover = 120, kAttach = 128, kSaveFax = 130, kDlgsendHelp = 4, kStatus = 154,
              kDlgsendClearFolder = 113, kDlgsendDelete = 115, kCountLine = 153, kPick = 259, kDlgsendData = 193, kDlgsendPager = 194,
              kEntryRemark = 177;
// Texts.
constexpr WORD kDlgsendNothingToSend = 2223, kDlgsendCaption = 2126, kDlgsendNoCardNumber = 2030, kNoNumber = 2031,
               kInvalidNumber = 2047, kNothingToSave = 2131, kOneNumber = 2132, kNumbers = 2133, kWaitText = 2110,
               kUntitled = 2129, kPhoneBook = 2222, kCoverTitle = 2007;
// A list line holds the shown text in columns 0 to 78, a type character in column 79 and the path
// from column 80 on, at most 79 characters of it. The longest line is therefore 159 characters,
// which fits kLine.
constexpr int kLine = 160, kDlgsendTextWidth = 79;

// The working state of one open dialog. It lives on the stack of PD_getphoneopen, so it stays
// valid until PD_dialogbox has returned, after WM_DESTROY has run.
struct SendState {
  HULINFO ctx = 0;
  PDSENDPARM* parm = nullptr;
  // While form.busy is above zero, WN_fsgetphone drops every WM_COMMAND. Code that writes into the
  // recipient fields raises it first, so its own changes are not handled as typing.
  PDFORM form;
  // Decides what Cancel means: its caption is the wait text while this is set, and the dialog then
  // ends with 2 instead of 1.
  bool wait = false;
  char savedcaption[80] = "";
  SHORT attach = 0;         // the folder holds documents to send
  SHORT lastcount = 0;      // documents of the folder at the last look
  // Set at the end of initdialog and cleared in WM_DESTROY; tick does nothing while it is false.
  bool ready = false;
  // Counts commands in progress. A message box or sub-dialog opened by a command still delivers
  // timer messages, and tick must not rebuild the file list under it.
  int busy = 0;
  bool timer = false;
  HFONT fonta = 0, fontb = 0;
};
// Null when no dialog is open. PD_getphoneopen sets it before the dialog starts and puts the
// former value back afterwards; the helpers here use it unchecked.
SendState* dlgsend_g = nullptr;

// A box that the template lacks reads as unchecked.
bool dlgsend_checked(HWND dlg, int id) { return PD_has(dlg, id) && IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
void check(HWND dlg, int id, bool on) {
  if (PD_has(dlg, id)) CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
}
// The dialog flips its check boxes itself, so they must not have an automatic style, which would
// flip them a second time.
void toggle(HWND dlg, int id) { check(dlg, id, !dlgsend_checked(dlg, id)); }

std::string dlgsend_kovlang(HULINFO ctx, WORD id) {
  // The buffer starts empty, so a load that writes nothing gives an empty string; PD_setwaitstate
  // depends on this for its fallback caption.
  char text[256] = "";
  UL_loadmessage(ctx, text, "KOVLANG.DLL", id);
  return text;
}

// The 160 characters of a file-list line.
std::string file_line(const std::string& display, char type, const std::string& path) {
  std::string line(kLine, '\0');
  std::string shown = display.substr(0, kDlgsendTextWidth);
  // Padding with blanks keeps zero bytes out of the first 80 columns. The list box takes a
  // zero-terminated string, so a zero there would cut off the type and the path.
  shown.resize(kDlgsendTextWidth, ' ');
  line.replace(0, kDlgsendTextWidth, shown);
  line[kDlgsendTextWidth] = type;
  line.replace(80, std::min<size_t>(path.size(), 79), path.substr(0, 79));
  // Cuts the line right after the path: with "C:\FAX\A.DOC", 12 characters, the result is 92
  // characters long. A path over 79 characters is truncated.
  return line.substr(0, 80 + std::min<size_t>(path.size(), 79));
}

std::string dlgsend_line_text(HWND dlg, int index) {
  char buf[kLine + 8] = "";
  LRESULT len = PD_send(dlg, kFiles, LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (len < 0 || len > kLine) return "";
  PD_send(dlg, kFiles, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf));
  return std::string(buf, static_cast<size_t>(len));
}

std::string line_path(const std::string& line) { return line.size() > 80 ? line.substr(80) : ""; }
// Documents carry a blank in the type column and the cover page carries 'C', so the shown text can
// be in any language.
bool cover_line(const std::string& line) { return line.size() > kDlgsendTextWidth && line[kDlgsendTextWidth] == 'C'; }

std::string leaf_of(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void set_count_line(HWND dlg) {
  if (!PD_has(dlg, kCountLine)) return;
  SHORT n = UT_getitemcount(dlgsend_g->ctx, &PD_state().phonelst);
  if (n <= 0) {
    SetDlgItemTextA(dlg, kCountLine, "");
    ShowWindow(GetDlgItem(dlg, kCountLine), SW_HIDE);
    return;
  }
  char text[120];
  // The loaded message is itself the format string, so in each language it must take the count as
  // its one integer argument.
  std::snprintf(text, sizeof text, dlgsend_kovlang(dlgsend_g->ctx, n == 1 ? kOneNumber : kNumbers).c_str(), n);
  SetDlgItemTextA(dlg, kCountLine, text);
  ShowWindow(GetDlgItem(dlg, kCountLine), SW_SHOW);
}

// Shows the entry of line index of the name list: a recipient of phonelst
// by that name, else the phone book's entry.
ULERROR PD_apsetcurinfo(HWND dlg, int index) {
  std::string name = PD_listtext(dlg, kDlgsendName, index, true);
  void* data = nullptr;
  SHORT len = 0;
  // The recipients already picked are searched before the phone book, so a picked entry is shown
  // with the data held in phonelst.
  UTLIST* list = &PD_state().phonelst;
  for (SHORT more = UT_getfirstitem(dlgsend_g->ctx, list, &data, &len); more; more = UT_getnextitem(dlgsend_g->ctx, list, &data, &len)) {
    const PDENTRY* e = static_cast<const PDENTRY*>(data);
    // The first entry with a matching name wins; later ones that differ only in case are not
    // reached.
    if (strcasecmp(e->name, name.c_str()) != 0) continue;
    dlgsend_g->form.busy++;
    SetDlgItemTextA(dlg, kDlgsendFax, e->fax);
    SetDlgItemTextA(dlg, kDlgsendCompany, e->company);
    SetDlgItemTextA(dlg, kDlgsendVoice, e->voice);
    SetDlgItemTextA(dlg, kDlgsendStreet, e->address1);
    SetDlgItemTextA(dlg, kDlgsendCity, e->address2);
    if (PD_has(dlg, kDlgsendData)) SetDlgItemTextA(dlg, kDlgsendData, e->data);
    if (PD_has(dlg, kDlgsendPager)) SetDlgItemTextA(dlg, kDlgsendPager, e->pager);
    if (PD_has(dlg, kEntryRemark)) SetDlgItemTextA(dlg, kEntryRemark, e->remark);
    dlgsend_g->form.busy--;
    return 0;
  }
  // Reached when no picked recipient has that name; the form then loads the entry by its index in
  // the name list.
  return PD_formload(&dlgsend_g->form, dlg, index);
}

// Selects name in the name list (exact, case ignored) and shows its entry.
ULERROR select_name(HWND dlg, const char* name, bool* found) {
  *found = false;
  // With an empty name nothing is selected, the fields stay as they are and found remains false.
  if (!*name) return 0;
  for (LRESULT i = 0, n = PD_count(dlg, kDlgsendName, true); i < n; ++i) {
    if (strcasecmp(PD_listtext(dlg, kDlgsendName, static_cast<int>(i), true).c_str(), name) != 0) continue;
    // CB_SETCURSEL sends no CBN_SELCHANGE to the dialog, so the entry has to be shown by the
    // direct call below.
    PD_send(dlg, kDlgsendName, CB_SETCURSEL, static_cast<WPARAM>(i));
    *found = true;
    return PD_apsetcurinfo(dlg, static_cast<int>(i));
  }
  return 0;
}

// The phone book's names, group heads left out. A book that fails half-way
// keeps the names read so far.
ULERROR PD_setnamelist(HWND dlg) {
  PD_send(dlg, kDlgsendName, CB_RESETCONTENT);
  PD_formclear(&dlgsend_g->form, dlg);
  char path[80] = "";
  ULERROR rc = PD_getphonebookpath(dlgsend_g->ctx, path);
  if (rc != 0) return rc;
  SHORT exists = 0;
  if (path[0]) UL_checkfileexist(path, &exists);
  // Without a phone book the list stays empty and this is no error: the user goes straight to the
  // fax number field.
  if (!exists) {
    PD_focus(dlg, kDlgsendFax);
    return 0;
  }
  char name[31];
  SHORT found = 0;
  dlgsend_g->form.busy++;
  rc = PD_getfirstname(dlgsend_g->ctx, name, &found);
  for (; rc == 0 && found; rc = PD_getnextname(dlgsend_g->ctx, name, &found))
    if (!PD_blank(name)) PD_send(dlg, kDlgsendName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  dlgsend_g->form.busy--;
  // Comes before the check of rc so that a read which failed half-way is closed off too.
  PD_epilog(dlgsend_g->ctx);
  if (rc != 0) return rc;
  PD_focus(dlg, kDlgsendName);
  bool sel = false;
  // Selects the name last sent to or saved again, if the book still lists it.
  return select_name(dlg, PD_state().savename, &sel);
}

// The file list: the cover line stays, the folder's documents follow it.
void PD_fillfilelist(HWND dlg) {
  HULINFO ctx = dlgsend_g->ctx;
  std::string first = dlgsend_line_text(dlg, 0);
  bool cover = PD_count(dlg, kFiles, false) > 0 && cover_line(first);
  if (cover) {
    while (PD_count(dlg, kFiles, false) > 1) PD_send(dlg, kFiles, LB_DELETESTRING, 1);
  } else {
    PD_send(dlg, kFiles, LB_RESETCONTENT);
  }
  SHORT n = 0;
  if (L2_queryfolder(ctx, 1, &n) == 0 && n > 0) {
    // The walk below moves the folder's current document, so its position is kept here and
    // restored after the loop.
    SHORT current = 0;
    L2_queryfolder(ctx, 3, &current);
    char name[80] = "";
    ULERROR more = L2_firstdoc(ctx, name);
    // Ends at the count taken beforehand or at the first failing step, whichever comes first.
    for (SHORT k = 0; k < n && more == 0; ++k) {
      SHORT type = 0;
      char path[80] = "";
      L2_queryfolder(ctx, 6, &type);
      L2_queryfolder(ctx, 5, path);
      SHORT pages = 0;
      char software[80] = "", document[80] = "";
      // A document that fails the check is left out of the list without a message, so the list can
      // be shorter than the folder count.
      if (PD_checkdocument(ctx, path, type, &pages, software, document) == 0) {
        std::string line = file_line(document[0] ? document : leaf_of(path), ' ', path);
        PD_send(dlg, kFiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      }
      more = L2_nextdoc(ctx, name);
    }
    if (current > 0) L2_gotodoc(ctx, current);
  }
  LRESULT lines = PD_count(dlg, kFiles, false);
  // Prefers the first document: a cover with two documents gives 1, a cover alone 0, documents
  // alone 0 and an empty list -1, which clears the selection.
  int select = cover ? (lines > 1 ? 1 : 0) : (lines > 0 ? 0 : -1);
  PD_send(dlg, kFiles, LB_SETCURSEL, static_cast<WPARAM>(select));
  // LB_SETCURSEL does not notify the dialog, so the viewer is updated by hand.
  PD_viewselfiles(ctx, dlg, select);
}

SHORT folder_count() {
  // Starts at zero so that a call which fills in nothing counts as an empty folder.
  SHORT n = 0;
  L2_getvalue(dlgsend_g->ctx, &n);
  return n;
}

// Each redial button shows its slot's name, else its number, else the slot's digit.
void PD_setredialcaptions(HULINFO ctx, HWND dlg) {
  for (int id = kRedial1; id <= kRedial5; ++id) {
    char number[31] = "", name[31] = "";
    PD_getalastnumber(ctx, dlg, static_cast<WORD>(id), number, name);
    char digit[4];
    // The redial buttons must have consecutive ids: the third one is kRedial1 + 2 and gets the
    // digit 3.
    std::snprintf(digit, sizeof digit, "%d", id - kRedial1 + 1);
    SetDlgItemTextA(dlg, id, name[0] ? name : number[0] ? number : digit);
  }
}

// The dialog's fields, redial buttons, name list, cover page and files.
ULERROR PD_GPinitdlg(HWND dlg) {
  HULINFO ctx = dlgsend_g->ctx;
  PDSTATE& st = PD_state();
  PDSENDTIME& t = PD_sendtime();
  // initdialog has set both focus fields for the spin ranges; they are cleared again here, along
  // with the edit marks, so the dialog starts with an untouched time.
  t.PD_focusdate = t.PD_focustime = 0;
  t.dateedited = t.timeedited = false;
  for (int id : {IDOK, IDCANCEL, kDlgsendHelp, kPick, kCover, kAttach, kSaveFax}) {
    PD_send(dlg, id, ICONBUTTON_SETCOLOR, 0, RGB(0, 128, 128));
    PD_send(dlg, id, ICONBUTTON_SETTEXTCOLOR, 0, RGB(255, 255, 255));
    PD_send(dlg, id, ICONBUTTON_SETCOLOR, 2, RGB(0, 255, 255));
    PD_send(dlg, id, ICONBUTTON_SETCOLOR, 3, RGB(0, 0, 0));
  }
  PD_setcentury(ctx, dlg);
  PD_showdatetime(ctx, dlg, nullptr);
  // The 30-character limits match the 31-byte name and number buffers used in this dialog. The
  // name field is a combo box and needs its own limit message.
  const struct { int id; int max; bool combo; } limits[] = {
      {kDlgsendName, 30, true}, {kDlgsendFax, 30, false}, {kDlgsendVoice, 30, false}, {kDlgsendCompany, 60, false}, {kDlgsendStreet, 60, false},
      {kDlgsendCity, 60, false}, {kDlgsendRemark, 70, false}, {kPrefix, 30, false}, {kSuffix, 30, false}};
  for (const auto& l : limits) PD_send(dlg, l.id, l.combo ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(l.max));
  for (int id : {PDC_DATE1, PDC_DATE2, PDC_DATE3, PDC_HOUR, PDC_MINUTE, PDC_SECOND})
    PD_send(dlg, id, EM_LIMITTEXT, 2);
  dlgsend_g->form.busy++;
  SetDlgItemTextA(dlg, kDlgsendFax, "");
  SetDlgItemTextA(dlg, kDlgsendName, "");
  PD_send(dlg, kDlgsendName, CB_RESETCONTENT);
  const PDSETTINGS* s = PD_settings();
  SetDlgItemTextA(dlg, kPrefix, s->prefix);
  SetDlgItemTextA(dlg, kSuffix, s->suffix);
  dlgsend_g->form.busy--;
  check(dlg, kFine, dlgsend_g->parm->finemode != 0);
  check(dlg, kDlgsendDelete, dlgsend_g->parm->deleteafter != 0);
  check(dlg, kDlgsendClearFolder, s->clearfolder != 0);
  // The card box starts ticked only when the card was on last time and its setup has already been
  // completed once.
  check(dlg, kCard, st.firstuse == 0 && s->cardon != 0);
  PD_setredialcaptions(ctx, dlg);
  st.PD_dlgnum[0] = st.PD_dlgname[0] = '\0';
  char path[80] = "";
  PD_getphonebookpath(ctx, path);
  std::string status = dlgsend_kovlang(ctx, kPhoneBook) + ":-" + path;
  SetDlgItemTextA(dlg, kStatus, status.c_str());
  ULERROR rc = PD_setnamelist(dlg);
  // An unreadable phone book ends the setup here, so the cover page and the file list are not
  // prepared; initdialog reports the error and opens the dialog anyway.
  if (rc != 0) return rc;
  if (st.PD_cover == 1) {
    rc = PD_apaskcover(ctx, dlg, 1);
    if (rc != 0) return rc;
  }
  SHORT n = folder_count();
  if (n <= 0) {
    // With an empty folder only a cover page can be in the list, so Cancel becomes Wait only if
    // there is one.
    PD_setwaitstate(dlg, st.PD_cover == 1);
  } else {
    PD_setwaitstate(dlg, true);
    PD_fillfilelist(dlg);
  }
  // The starting point for tick, which refills the file list when the folder count differs from
  // this.
  dlgsend_g->lastcount = n;
  return 0;
}

void initdialog(HWND dlg) {
  HULINFO ctx = dlgsend_g->ctx;
  dlgsend_g->savedcaption[0] = '\0';
  dlgsend_g->wait = dlgsend_g->ready = false;
  dlgsend_g->busy = 0;
  UX_centerwindow(ctx, dlg);
  DWORD v = GetVersion();
  // GetVersion has the major version in the lowest byte and the minor one in the next; they are
  // swapped so that versions compare as numbers. Version 3.10 gives 0x030A, below the limit, and
  // 4.0 gives 0x0400, above it.
  WORD version = static_cast<WORD>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
  if (version < 0x311) {
    PD_createdlgfont(ctx, 10, 200, &dlgsend_g->fonta, 0);
    PD_createdlgfont(ctx, 12, 100, &dlgsend_g->fontb, 0);
    for (int id : {kDlgsendFax, kDlgsendVoice, kDlgsendCompany, kDlgsendStreet, kDlgsendCity, kDlgsendRemark, kPrefix, kSuffix})
      PD_send(dlg, id, WM_SETFONT, static_cast<WPARAM>(dlgsend_g->fonta), 0);
    // Double-byte systems show the lists in the same font as the fields.
    HFONT lists = GetSystemMetrics(SM_DBCSENABLED) ? dlgsend_g->fonta : dlgsend_g->fontb;
    PD_send(dlg, kFiles, WM_SETFONT, static_cast<WPARAM>(lists), 0);
    PD_send(dlg, kDlgsendName, WM_SETFONT, static_cast<WPARAM>(lists), 0);
  }
  PDSENDTIME& t = PD_sendtime();
  t.PD_focusdate = PD_datefield('d');
  PD_setdatespinrange(ctx, dlg);
  t.PD_focustime = PDC_MINUTE;
  PD_settimespinrange(ctx, dlg);
  ULERROR rc = PD_GPinitdlg(dlg);
  set_count_line(dlg);
  check(dlg, kAsap, true);
  PD_checkdatetime(ctx, dlg, false);
  if (rc != 0) {
    // The dialog opens all the same, without the clock.
    PD_showerror(ctx, rc);
    dlgsend_g->ready = true;
    PD_focus(dlg, kDlgsendName);
    return;
  }
  // The flag is set only if the timer was really created, and WM_DESTROY kills the timer only if
  // it is set.
  dlgsend_g->timer = SetTimer(dlg, kTimer, 1000, nullptr) != 0;
  dlgsend_g->ready = true;
  // The cover command is posted, not called, so that it runs after the dialog has finished
  // opening.
  if (PD_state().coverfirst)
    PostMessageA(dlg, WM_COMMAND, kCover, 0);
  else
    PD_focus(dlg, kDlgsendName);
}

void tick(HWND dlg) {
  // The clock runs only while "as soon as possible" is ticked; otherwise it would overwrite the
  // time the user is entering.
  if (!dlgsend_g->ready || dlgsend_g->busy || !dlgsend_checked(dlg, kAsap)) return;
  TMSTRUCT now{};
  UL_tmgetstruct(&now);
  PD_showdatetime(dlgsend_g->ctx, dlg, &now);
  SHORT n = folder_count();
  // The list is rebuilt only when the count changes, since each rebuild resets the selection and
  // the viewer.
  if (n != dlgsend_g->lastcount) {
    dlgsend_g->lastcount = n;
    PD_fillfilelist(dlg);
  }
}

void end_folder_wait() {
  // L2_close is called only if L2_closequery returns nonzero. Both the send and the cancel path go
  // through here before the dialog ends.
  if (L2_closequery(dlgsend_g->ctx) != 0) L2_close(dlgsend_g->ctx);
}

// Checks first, then records the recipients and options, then closes. Each early return leaves the
// dialog open, and its value goes to PD_showerror in WN_fsgetphone.
ULERROR send(HWND dlg) {
  HULINFO ctx = dlgsend_g->ctx;
  PDSTATE& st = PD_state();
  PDSETTINGS* s = PD_settings();
  end_folder_wait();
  // Replaces the value derived from the caller's mode with what the folder holds at the moment of
  // sending.
  dlgsend_g->attach = folder_count() > 0 ? 1 : 0;
  if (PD_count(dlg, kFiles, false) == 0) return PD_showmessage(ctx, dlg, kDlgsendNothingToSend, kDlgsendCaption);
  if (dlgsend_checked(dlg, kCard)) {
    char account[32];
    PD_stripcopy(account, s->account, 25);
    if (account[0] == '\0') {
      PD_showmessage(ctx, dlg, kDlgsendNoCardNumber, kDlgsendCaption);
      // If the card setup does not succeed the send stops and the dialog stays open, without an
      // error.
      if (PD_setupccard(ctx, dlg) != 0) return 0;
    }
  }
  s->cardon = dlgsend_checked(dlg, kCard) ? 1 : 0;
  // Only the result 9, an invalid number already reported to the user, is above 1. An empty number
  // passes, because recipients may have been picked from the phone book.
  if (PD_getphoneentry(ctx, dlg, st.PD_dlgnum, st.PD_dlgname) > 1) return 0;
  SHORT n = UT_getitemcount(ctx, &st.phonelst);
  if (st.PD_dlgnum[0] == '\0' && n <= 0) return PD_showmessage(ctx, dlg, kNoNumber, kDlgsendCaption);
  // A typed number joins the picked recipients instead of replacing them, and the count is then
  // taken anew.
  if (st.PD_dlgnum[0] != '\0') {
    PDENTRY e{};
    PD_formread(dlg, &e);
    if (PD_strcmp(st.PD_dlgname, st.savename) != 0) PD_stripcopy(st.savename, st.PD_dlgname, 30);
    ULERROR rc = PD_addentrytolist(ctx, st.PD_dlgnum, st.PD_dlgname, e.company, e.voice, &st.phonelst);
    if (rc != 0) return rc;
    n = UT_getitemcount(ctx, &st.phonelst);
    std::snprintf(dlgsend_g->parm->remark, sizeof dlgsend_g->parm->remark, "%s", PD_gettext(dlg, kDlgsendRemark, 79).c_str());
  }
  // The last five recipients of the list become the last dialled, the last
  // one in slot 1.
  for (SHORT i = static_cast<SHORT>(n > 5 ? n - 5 : 0); i < n; ++i) {
    void* data = nullptr;
    SHORT len = 0;
    // List positions start at 1, hence i + 1. With 7 recipients i runs from 2 to 6 and items 3 to
    // 7 are stored.
    if (UT_locateitem(ctx, &st.phonelst, static_cast<SHORT>(i + 1), &data, &len) && data) {
      const PDENTRY* e = static_cast<const PDENTRY*>(data);
      PD_storelastnumber(ctx, e->name, e->fax);
    }
  }
  PDSENDPARM* p = dlgsend_g->parm;
  std::snprintf(p->prefix, sizeof p->prefix, "%s", dlgsend_checked(dlg, kOmitPrefix) ? "" : PD_gettext(dlg, kPrefix, 30).c_str());
  std::snprintf(p->suffix, sizeof p->suffix, "%s", dlgsend_checked(dlg, kOmitSuffix) ? "" : PD_gettext(dlg, kSuffix, 30).c_str());
  p->finemode = dlgsend_checked(dlg, kFine) ? 1 : 0;
  // A template without the delete box keeps the remembered choice.
  if (PD_has(dlg, kDlgsendDelete)) p->deleteafter = dlgsend_checked(dlg, kDlgsendDelete) ? 1 : 0;
  if (!dlgsend_checked(dlg, kAsap)) {
    PD_readsendtime(ctx, dlg, &p->sendtime);
  } else {
    SHORT network = 0;
    UL_getparm(ctx, ULPARM_NETMODE, &network);
    // With a network mode other than 0 the send time stays all zero; otherwise it is the present
    // time.
    p->sendtime = TMSTRUCT{};
    if (network == 0) UL_tmgetstruct(&p->sendtime);
  }
  // The result 0 makes PD_getphoneopen keep the options and hand the counts to its caller.
  EndDialog(dlg, 0);
  return 0;
}

ULERROR save(HWND dlg) {
  HULINFO ctx = dlgsend_g->ctx;
  PDSTATE& st = PD_state();
  st.PD_dlgnum[0] = st.PD_dlgname[0] = '\0';
  PDENTRY e{};
  PD_formread(dlg, &e);
  PD_getphoneentry(ctx, dlg, st.PD_dlgnum, st.PD_dlgname);
  // The name comes from PD_getphoneentry, so it replaces whatever PD_formread put there.
  PD_stripcopy(e.name, st.PD_dlgname, 30);
  LRESULT sel = PD_send(dlg, kDlgsendName, CB_GETCURSEL);
  if (PD_entryfieldcount(ctx, &e) == 0) return PD_showmessage(ctx, dlg, kNothingToSave, kDlgsendCaption);
  // No selection in the name list means a new entry; a selected one is updated.
  bool fresh = sel < 0;
  if (e.name[0] == '\0') {
    PD_stripcopy(e.name, st.untitled, 30);
    char info[PDINFO_SIZE];
    // An entry without a name is stored under the "untitled" text. If the book has no such entry
    // yet there is nothing to update, so it is added even when a line is selected.
    if (PD_nametophone(ctx, e.name, info) != 0) fresh = true;
    PD_epilog(ctx);
    std::snprintf(st.PD_dlgname, sizeof st.PD_dlgname, "%s", e.name);
  }
  PD_stripcopy(st.savename, st.PD_dlgname, 30);
  // Add and Update read the fields: the name goes into the name field.
  dlgsend_g->form.busy++;
  SetDlgItemTextA(dlg, kDlgsendName, e.name);
  dlgsend_g->form.busy--;
  // Cleared beforehand because it is read after the call: a refusal ends the save without the
  // confirmation, even when rc is 0.
  dlgsend_g->form.refused = false;
  ULERROR rc = fresh ? PD_formadd(&dlgsend_g->form, dlg) : PD_formupdate(&dlgsend_g->form, dlg);
  if (rc != 0 || dlgsend_g->form.refused) return rc;
  if (!fresh) {
    // An updated entry is listed already; a name typed over a selection is new.
    if (PD_formnameindex(dlg, e.name) < 0) PD_send(dlg, kDlgsendName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  }
  char text[160], title[UL_PATHSIZE] = "";
  std::snprintf(text, sizeof text, "%s saved to phone book", e.name);
  UL_getpathname(ctx, title, ULPATH_TITLE);
  SHORT answer = 0;
  (void)answer;
  MessageBoxA(PD_mainpopup(ctx), text, title, MB_OK);
  return 0;
}

ULERROR redial(HWND dlg, int id) {
  PDSTATE& st = PD_state();
  char number[31] = "", name[31] = "";
  PD_getalastnumber(dlgsend_g->ctx, dlg, static_cast<WORD>(id), number, name);
  std::snprintf(st.PD_dlgnum, sizeof st.PD_dlgnum, "%s", number);
  std::snprintf(st.PD_dlgname, sizeof st.PD_dlgname, "%s", name);
  bool found = false;
  ULERROR rc = select_name(dlg, name, &found);
  // When the name is listed, the fields show that entry's own data, its fax number included,
  // rather than the number stored for the button.
  if (found) return rc;
  // Clears first so that company, address and other fields of an earlier recipient do not stay
  // beside the redialled number.
  PD_formclear(&dlgsend_g->form, dlg);
  dlgsend_g->form.busy++;
  SetDlgItemTextA(dlg, kDlgsendFax, number);
  SetDlgItemTextA(dlg, kDlgsendName, name);
  dlgsend_g->form.busy--;
  return 0;
}

ULERROR savefiles(HWND dlg) {
  LRESULT n = PD_count(dlg, kFiles, false);
  if (n <= 0) return 0;
  // One zero-filled slot of 81 bytes per path: the third starts at byte 162. Paths from file_line
  // have at most 79 characters, so each stays zero-terminated within its slot.
  std::string names(static_cast<size_t>(n) * 81, '\0');
  for (LRESULT i = 0; i < n; ++i) {
    std::string path = line_path(dlgsend_line_text(dlg, static_cast<int>(i)));
    std::memcpy(&names[static_cast<size_t>(i) * 81], path.c_str(), std::min<size_t>(path.size(), 80));
  }
  ULERROR rc = L2_savefiles(dlgsend_g->ctx, dlg, names.data(), static_cast<SHORT>(n), "", "", 2);
  if (rc != 0) UL_errmsg(dlgsend_g->ctx, "PD_savefilesinlist", rc);
  return rc;
}

ULERROR dlgsend_command(HWND dlg, int id, WORD code) {
  HULINFO ctx = dlgsend_g->ctx;
  switch (id) {
    case IDOK: return send(dlg);
    case IDCANCEL:
      end_folder_wait();
      // Tells PD_getphoneopen whether the user is waiting for more documents (2) or giving up (1).
      EndDialog(dlg, dlgsend_g->wait ? 2 : 1);
      return 0;
    case kDlgsendHelp: return HE_helpcontext(ctx, dlg, kDlgsendHelpTopic);
    case kFine:
    case kDlgsendDelete:
    case kOmitPrefix:
    case kOmitSuffix: toggle(dlg, id); return 0;
    case kCard:
      // The setup is posted so that the box is ticked first and the setup dialog follows.
      if (PD_state().firstuse && !dlgsend_checked(dlg, kCard)) PostMessageA(dlg, WM_COMMAND, kCardSetup, 0);
      toggle(dlg, id);
      return 0;
    case kCardSetup: {
      ULERROR rc = PD_setupccard(ctx, dlg);
      // Cleared only after a successful setup; until then, each ticking of the card box brings the
      // setup up again.
      if (rc == 0) PD_state().firstuse = 0;
      return rc;
    }
    case kAsap: {
      toggle(dlg, id);
      bool on = dlgsend_checked(dlg, kAsap);
      PD_checkdatetime(ctx, dlg, !on);
      if (on) {
        PDSENDTIME& t = PD_sendtime();
        // Returning to "as soon as possible" forgets that the date or time was edited.
        t.dateedited = t.timeedited = false;
        t.PD_focusdate = t.PD_focustime = 0;
      }
      return 0;
    }
    case kSaveFax: return savefiles(dlg);
    case kAttach: {
      ULERROR rc = L2_openandadd(ctx);
      PD_fillfilelist(dlg);
      // Records the new count so that the next tick does not fill the list a second time.
      dlgsend_g->lastcount = folder_count();
      return rc;
    }
    case kCover: return PD_apaskcover(ctx, dlg, 0);
    case kFiles:
      if (code == LBN_SELCHANGE)
        PD_viewselfiles(ctx, dlg, static_cast<int>(PD_send(dlg, kFiles, LB_GETCURSEL)));
      return 0;
    case kDlgsendSave: return save(dlg);
    case kClear:
      PD_formclear(&dlgsend_g->form, dlg);
      PD_focus(dlg, kDlgsendFax);
      return 0;
    case kDlgsendName:
      if (code == CBN_SELCHANGE) {
        LRESULT at = PD_send(dlg, kDlgsendName, CB_GETCURSEL);
        if (at >= 0) return PD_apsetcurinfo(dlg, static_cast<int>(at));
      }
      return 0;
    case kPick: {
      ULERROR rc = PD_wndgetfromphonebk(ctx, &PD_state().phonelst);
      // The count is refreshed even if picking failed; the names go into the list only on success.
      set_count_line(dlg);
      if (rc == 0) rc = PD_putlistintobox(ctx, dlg, &PD_state().phonelst);
      return rc;
    }
    default:
      if (id >= kRedial1 && id <= kRedial5) return redial(dlg, id);
      // Commands no case above claims are offered to the date and time controls.
      PD_sendtimenotify(ctx, dlg, id, code);
      return 0;
  }
}

}  // namespace

// Controls the template lacks never notify; the dialog ignores its own
// settings of the recipient fields.
KOV_EXPORT INT_PTR WN_fsgetphone(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      if (dlgsend_g) initdialog(dlg);
      // FALSE keeps Windows from setting the focus to its default control, so the focus chosen in
      // initdialog stands.
      return FALSE;
    case WM_TIMER:
      if (dlgsend_g && wp == kTimer) tick(dlg);
      return TRUE;
    case WM_COMMAND: {
      if (!dlgsend_g) break;
      int id = LOWORD(wp);
      WORD code = HIWORD(wp);
      // These notifications come from the dialog's own writes to the fields and must not reach the
      // commands.
      if (dlgsend_g->form.busy) return TRUE;
      dlgsend_g->busy++;
      PD_showerror(dlgsend_g->ctx, dlgsend_command(dlg, id, code));
      dlgsend_g->busy--;
      return TRUE;
    }
    case WM_DESTROY:
      if (!dlgsend_g) break;
      if (dlgsend_g->timer) KillTimer(dlg, kTimer);
      // The flag and font handles are reset once released, so nothing is released twice.
      dlgsend_g->timer = false;
      if (dlgsend_g->fonta) DeleteObject(dlgsend_g->fonta);
      if (dlgsend_g->fontb) DeleteObject(dlgsend_g->fontb);
      dlgsend_g->fonta = dlgsend_g->fontb = 0;
      dlgsend_g->ready = false;
      break;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

SHORT PD_getphoneentry(HULINFO ctx, HWND dlg, char* number, char* name) {
  // Results: 9 for an invalid number, 1 for a valid number or when both number and name are empty,
  // 0 for a name without a number. number must have room for 80 bytes.
  SHORT result = 0;
  std::string fax = PD_gettext(dlg, kDlgsendFax, 79);
  std::snprintf(number, 80, "%s", fax.c_str());
  if (!fax.empty()) {
    SHORT code = 0;
    if (PD_checkphonenum(fax.c_str(), &code) != 0 || code != 0) {
      PD_showmessage(ctx, dlg, kInvalidNumber, PD_CAPTION_BOOK);
      result = 9;
    } else {
      result = 1;
    }
  }
  LRESULT sel = PD_send(dlg, kDlgsendName, CB_GETCURSEL);
  std::string n = sel >= 1 ? PD_listtext(dlg, kDlgsendName, static_cast<int>(sel), true) : PD_gettext(dlg, kDlgsendName, 79);
  PD_stripcopy(name, n.c_str(), 79);
  if (name[0] == '\0' && result == 0) result = 1;
  return result;
}

void PD_viewselfiles(HULINFO, HWND dlg, int line) {
  // A negative line means no selection: PD_fillfilelist passes -1 for an empty list, and
  // LB_GETCURSEL gives LB_ERR.
  if (line < 0) {
    PD_send(dlg, kViewer, KOVVIEW_DISPFILE, 0, reinterpret_cast<LPARAM>(""));
    return;
  }
  std::string path = line_path(dlgsend_line_text(dlg, line));
  PD_send(dlg, kViewer, KOVVIEW_DISPFILE, 8, reinterpret_cast<LPARAM>(path.c_str()));
}

void PD_setwaitstate(HWND dlg, bool on) {
  // Turning the state on twice must do nothing the second time, or the wait text would be saved as
  // the original caption and Cancel could never get its own back.
  if (!dlgsend_g || on == dlgsend_g->wait) return;
  dlgsend_g->wait = on;
  if (on) {
    GetDlgItemTextA(dlg, IDCANCEL, dlgsend_g->savedcaption, sizeof dlgsend_g->savedcaption);
    std::string wait = dlgsend_kovlang(dlgsend_g->ctx, kWaitText);
    SetDlgItemTextA(dlg, IDCANCEL, wait.empty() ? "&Wait" : wait.c_str());
  } else {
    SetDlgItemTextA(dlg, IDCANCEL, dlgsend_g->savedcaption);
  }
}

// Null outside the dialog, so callers have to check.
PDSENDPARM* PD_sendparm() { return dlgsend_g ? dlgsend_g->parm : nullptr; }

// The cover line at the head of the file list: made by the cover-page step.
ULERROR PD_putcoverline(HULINFO ctx, HWND dlg, const char* file) {
  std::string first = dlgsend_line_text(dlg, 0);
  if (PD_count(dlg, kFiles, false) > 0 && cover_line(first)) {
    // An earlier cover is replaced, its file as well as its line, so the list holds at most one
    // cover.
    UL_remove(line_path(first).c_str());
    PD_send(dlg, kFiles, LB_DELETESTRING, 0);
  }
  std::string line = file_line(dlgsend_kovlang(ctx, kCoverTitle), 'C', file);
  PD_send(dlg, kFiles, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  PD_send(dlg, kFiles, LB_SETCURSEL, 0);
  PD_viewselfiles(ctx, dlg, 0);
  PD_setwaitstate(dlg, true);
  return 0;
}

ULERROR PD_putlistintobox(HULINFO ctx, HWND dlg, UTLIST* list) {
  void* data = nullptr;
  SHORT len = 0;
  std::string first;
  for (SHORT more = UT_getfirstitem(ctx, list, &data, &len); more; more = UT_getnextitem(ctx, list, &data, &len)) {
    const PDENTRY* e = static_cast<const PDENTRY*>(data);
    if (first.empty()) first = e->name;
    bool listed = false;
    for (LRESULT i = 0, n = PD_count(dlg, kDlgsendName, true); i < n && !listed; ++i)
      listed = strcasecmp(PD_listtext(dlg, kDlgsendName, static_cast<int>(i), true).c_str(), e->name) == 0;
    // Only the name is added. When it is selected, PD_apsetcurinfo finds the remaining data in
    // phonelst.
    if (!listed) PD_send(dlg, kDlgsendName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name));
  }
  // select_name works on the open dialog's state, so without one the names are added but none is
  // selected.
  if (!dlgsend_g) return 0;
  bool found = false;
  return select_name(dlg, first.c_str(), &found);
}

// Runs the dialog from start to end. Sending returns 0 with the counts filled in, waiting returns
// 0 with both counts zero, cancelling returns PDERR_USERABORT, and a dialog that did not run
// returns PDERR_NODIALOG.
ULERROR PD_getphoneopen(HULINFO ctx, PDSENDPARM* parm, SHORT mode, SHORT* count, SHORT* attach) {
  *count = 0;
  *attach = 0;
  PDSTATE& st = PD_state();
  SendState state;
  state.ctx = ctx;
  state.parm = parm;
  state.form.ctx = ctx;
  // Bit 2 of mode sets this: modes 2 and 3 give 1, mode 1 gives 0.
  state.attach = (mode & 2) ? 1 : 0;
  PD_clearphonelist(ctx);
  HANDLE mem = 0;
  void* p = nullptr;
  // The form's copy of the loaded entry. It is freed only after the dialog has returned, and the
  // early return here has nothing to free.
  ULERROR rc = UX_malloc(&mem, sizeof(PDENTRY), &p);
  if (rc != 0) {
    UL_errmsg(ctx, "PD_getphoneopen", rc);
    return rc;
  }
  state.form.loaded = static_cast<PDENTRY*>(p);
  HWND owner = PD_mainpopup(ctx);
  PD_epilog(ctx);
  UL_tmgetstruct(&PD_sendtime().dlgtime);
  parm->sendtime = PD_sendtime().dlgtime;
  parm->finemode = st.finemode;
  parm->widetext = st.widetext;
  parm->deleteafter = st.deleteafter;
  PD_getuserdata(ctx, PD_settings());
  if (st.untitled[0] == '\0') UL_loadmessage(ctx, st.untitled, "KOVLANG.DLL", kUntitled);
  // Keeping the former pointer lets a dialog opened inside another one return to the outer state.
  SendState* outer = dlgsend_g;
  dlgsend_g = &state;
  INT_PTR r = PD_dialogbox(ctx, kDlgsendTemplate, owner, WN_fsgetphone, 0);
  dlgsend_g = outer;
  UL_free(mem);
  switch (r) {
    case 0:
      st.PD_dlgnum[0] = '\0';
      // Only a send writes the options back; after waiting or cancelling the remembered ones stay
      // as they were.
      st.finemode = parm->finemode;
      st.widetext = parm->widetext;
      st.deleteafter = parm->deleteafter;
      parm->sendcover = st.PD_cover;
      *count = UT_getitemcount(ctx, &st.phonelst);
      *attach = state.attach;
      st.phonepos = 0;
      return 0;
    case 2:
      parm->sendcover = 1;
      st.phonepos = 0;
      return 0;
    case 1:
      parm->sendcover = 0;
      st.phonepos = 0;
      return PDERR_USERABORT;
    // The dialog itself ends only with 0, 1 or 2, so any other value means that it did not run.
    default:
      UL_errmsg(ctx, "PD_getphoneopen", PDERR_NODIALOG);
      return PDERR_NODIALOG;
  }
}

KOV_ORDINAL(37, WN_fsgetphone);
