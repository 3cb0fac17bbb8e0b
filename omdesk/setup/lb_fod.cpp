// Setup Fax On Demand: the documents a caller can order by number from the
// mailbox's fax-on-demand folder, with their page counts and descriptions;
// documents added from fax page files, described, removed, shown, and the
// catalogue printed. The two small dialogs ask a new document's number and
// a description.
#include "lbdialog.h"

#include "kovdlg.h"
#include "kovlib1.h"
#include "kovlib2.h"
#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "omviews.h"
#include "vpfaxsvc.h"
#include "vpmail.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the Setup Fax On Demand dialog for one mailbox, with the two small dialogs for a number and
// a description. LB_wndsetupfod loads the digit count and maximum through LB_fodstart, runs the
// dialog and then stores what changed. fod_refresh reads the folder into g_docs and the list box;
// adding, changing and deleting finish with it, so the list follows the files. A chosen row is
// parsed back into a record, so the row's layout matters to the code as well as to the user. The
// state is file-wide, so LB_fodstart must come before the dialog or the report.
constexpr int kFodList = 101, kMaxDoc = 102, kMailbox = 108, kFodName = 109, kDigitsText = 110, kFodSpin = 111,
              kPrint = 200, kFodAdd = 201, kChange = 202, kFodDelete = 203, kFodGreeting = 204, kView = 228;
constexpr int kNumberField = 101, kDescField = 102;
constexpr size_t kMostDocs = 1000, kDescChars = 39;
constexpr ULERROR kNotSelected = 49901, kDuplicate = 49902, kFodBadNumber = 49903, kBadExtension = 49904,
                  kShort = 49905;

HULINFO g_fod_ctx = 0;
SHORT g_mailbox = 0;
// Digits in a document number, and so the exact length of the file names listed. At 0, adding,
// deleting and the greeting are disabled.
SHORT g_digits = 0;
SHORT g_maxdoc = 0;
bool g_spinset = false;             // the spin's answer to its set-up is not a choice
std::vector<std::string> g_docs;    // document numbers as their file names give them
FODDOCREC* g_rec = nullptr;         // the record of the small dialogs

// *rc is written on every call, and the path counts only when it is 0. Callers append the file
// name directly, so the path has to end in a separator.
std::string folder(ULERROR* rc) {
  char path[UL_PATHSIZE] = "";
  *rc = VP_getfoddir(g_fod_ctx, g_mailbox, path);
  return path;
}

// Takes the path without its extension and counts from the first page, ".001". A count of zero is
// turned into LBERR_SYSTEM, so a caller that gets 0 back has at least one page or a nonzero count.
ULERROR pages_of(const std::string& path, SHORT* pages) {
  *pages = 0;
  if (ULERROR rc = UL_getfilepages(g_fod_ctx, (path + ".001").c_str(), pages)) return rc;
  if (*pages == 0) {
    UL_errdebugstring(g_fod_ctx, "errsystem-pages=", path.c_str());
    return LBERR_SYSTEM;
  }
  return 0;
}

void enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on); }

// Run when the selection moves. Deleting needs a digit count as well as a chosen row, the same
// rule fod_refresh applies.
void selection_buttons(HWND d) {
  const bool chosen = SendDlgItemMessage(d, kFodList, LB_GETCURSEL, 0, 0) >= 0;
  enable(d, kChange, chosen);
  enable(d, kView, chosen);
  enable(d, kFodDelete, chosen && g_digits != 0);
}

// Rebuilds g_docs first and then the rows from it, and selects the first row. The first error ends
// the work and is returned for the caller to show.
ULERROR fod_refresh(HWND d) {
  ULERROR rc = 0;
  const std::string dir = folder(&rc);
  if (rc) return rc;
  // Each document has one first page, so searching for ".001" finds it once, however many pages
  // follow.
  const std::string pattern = dir + "*.001";
  UL_errdebugstring(g_fod_ctx, "searching ", pattern.c_str());
  const std::vector<std::string> files = LB_findfiles(pattern.c_str(), kMostDocs);
  SendDlgItemMessage(d, kMaxDoc, EM_LIMITTEXT, 2, 0);
  SetDlgItemInt(d, kMaxDoc, static_cast<UINT>(g_maxdoc), FALSE);
  g_docs.clear();
  for (const std::string& f : files) {
    const std::string number = f.substr(0, f.rfind('.'));
    // With three digits "012.001" is listed and "12.001" is not. Files of another length stay on
    // disk and appear again when the digit count matches them.
    if (static_cast<SHORT>(number.size()) == g_digits) g_docs.push_back(number);
  }
  SetDlgItemInt(d, kMailbox, static_cast<UINT>(g_mailbox), FALSE);
  char name[VQ_MBOXRECSIZE] = "", extra[VQ_MBOXRECSIZE] = "";
  LONG password = 0;
  if ((rc = VQ_getuseridinfo(g_fod_ctx, g_mailbox, name, &password, extra)) != 0) return rc;
  SetDlgItemText(d, kFodName, name);
  SendDlgItemMessage(d, kFodList, LB_RESETCONTENT, 0, 0);
  for (const std::string& number : g_docs) {
    const std::string path = dir + number;
    UL_errdebugstring(g_fod_ctx, "filename=", path.c_str());
    SHORT pages = 0;
    if ((rc = pages_of(path, &pages)) != 0) return rc;
    char desc[80] = "";
    if ((rc = VP_readdescfile(g_fod_ctx, (path + ".001").c_str(), desc)) != 0) return rc;
    char line[160];
    // chosen() splits this row at its first two tabs, so the order number, pages, description must
    // stay the same in both places. Document "012" with 2 pages starts with two padding blanks,
    // then "012", a tab and "2".
    std::snprintf(line, sizeof line, "%5s\t%d\t%s", number.c_str(), pages, desc);
    SendDlgItemMessage(d, kFodList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  const bool any = !g_docs.empty();
  SendDlgItemMessage(d, kFodList, LB_SETCURSEL, any ? 0 : static_cast<WPARAM>(-1), 0);
  for (int id : {kChange, kView, kFodDelete, kPrint}) enable(d, id, any);
  for (int id : {kFodAdd, kFodGreeting}) enable(d, id, g_digits != 0);
  // Must follow the loop above, which enables Delete whenever there are documents.
  if (g_digits == 0) enable(d, kFodDelete, false);
  return 0;
}

// The chosen line as a record; false (and *rc 49901 when asked) without a
// chosen line or with fewer than two tabs.
bool chosen(HWND d, FODDOCREC* rec, ULERROR* rc, bool badline_is_error) {
  *rec = FODDOCREC{};
  const LRESULT at = SendDlgItemMessage(d, kFodList, LB_GETCURSEL, 0, 0);
  if (at < 0) {
    *rc = kNotSelected;
    return false;
  }
  char line[200] = "";
  SendDlgItemMessage(d, kFodList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(line));
  // Only the first two tabs divide the row; a further tab would remain part of the description.
  char* tab1 = std::strchr(line, '\t');
  char* tab2 = tab1 ? std::strchr(tab1 + 1, '\t') : nullptr;
  if (!tab2) {
    // A malformed row is an error for change(), while remove_doc() and view() pass false, keep *rc
    // at 0 and so do nothing without a message.
    if (badline_is_error) *rc = kNotSelected;
    return false;
  }
  *tab1 = *tab2 = 0;
  // atol skips the padding and drops leading zeros, "  012" becoming 12. The digit count is
  // therefore needed below to form the file name again.
  rec->number = std::atol(line);
  rec->pages = static_cast<SHORT>(std::atoi(tab1 + 1));
  std::snprintf(rec->description, sizeof rec->description, "%s", tab2 + 1);
  const std::string dir = folder(rc);
  if (*rc) return false;
  char number[16] = "";
  VP_fodnumtostring(g_fod_ctx, g_digits, rec->number, number);
  // The path carries no extension; callers add ".001" for the pages or ".TXT" for the description.
  std::snprintf(rec->path, sizeof rec->path, "%s%s", dir.c_str(), number);
  return true;
}

// Asks for the number and description first, then for the fax file, and copies only when both are
// settled. Cancelling either question returns 0, so no error is shown.
ULERROR fod_add(HWND d) {
  if (g_docs.size() >= kMostDocs) return UL_displaymessage(g_fod_ctx, "KOVLANG", 5914);
  FODDOCREC rec{};
  SHORT cancelled = 1;
  if (ULERROR rc = LB_askfodnum(g_fod_ctx, d, &rec, &cancelled)) return rc;
  if (cancelled) return 0;
  if (!OM_viewhooks.openimagefile) return ULERR_NOTBUILT;
  char title[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(g_fod_ctx, title, "KOVLANG", 5904)) return rc;
  char file[UL_PATHSIZE] = "";
  SHORT index = 1;
  if (ULERROR rc = OM_viewhooks.openimagefile(g_fod_ctx, d, file, title, &index)) return rc;
  if (index != 1) return 0;
  if (!std::strstr(file, ".001")) return kBadExtension;
  SHORT kind = 0;
  if (UL_checkfile(g_fod_ctx, file, &kind) != 0 || kind != 1) return kFodBadNumber;
  ULERROR rc = 0;
  char number[16] = "";
  VP_fodnumtostring(g_fod_ctx, g_digits, rec.number, number);
  // The folder's error is checked on the next line, before dest is used for anything.
  const std::string dest = folder(&rc) + number;
  if (rc) return rc;
  SHORT pages = 0;
  if ((rc = UL_getfilepages(g_fod_ctx, file, &pages)) != 0) return rc;
  // Pages count from 1. Source and destination names are both derived from their ".001" name, so
  // each page keeps its place in the new document.
  for (SHORT page = 1; page <= pages; ++page) {
    char from[UL_PATHSIZE] = "", to[UL_PATHSIZE] = "";
    if ((rc = UL_getpageext(g_fod_ctx, from, file, page)) != 0) return rc;
    if ((rc = UL_getpageext(g_fod_ctx, to, (dest + ".001").c_str(), page)) != 0) return rc;
    // The destination comes first in this call.
    if ((rc = UL_copyfile(g_fod_ctx, to, from)) != 0) return rc;
  }
  if ((rc = VP_savedescfile(g_fod_ctx, (dest + ".TXT").c_str(), rec.description)) != 0) return rc;
  return fod_refresh(d);
}

ULERROR change(HWND d) {
  FODDOCREC rec{};
  ULERROR rc = 0;
  if (!chosen(d, &rec, &rc, true)) return rc;
  // The dialog writes into rec itself, so the old text is copied beforehand to tell whether
  // anything needs saving.
  const std::string old = rec.description;
  SHORT cancelled = 1;
  if ((rc = LB_wndchangefodnum(g_fod_ctx, d, &rec, &cancelled)) != 0) return rc;
  UL_errdebugstring(g_fod_ctx, "desc=", rec.description);
  if (!cancelled && UL_strcmp(g_fod_ctx, rec.description, old.c_str()) != 0)
    if ((rc = VP_savedescfile(g_fod_ctx, (std::string(rec.path) + ".TXT").c_str(), rec.description)) != 0) return rc;
  return fod_refresh(d);
}

ULERROR remove_doc(HWND d) {
  // Starts as a refusal: only an answer of 0 from the message box lets the deletion go on.
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(g_fod_ctx, "KOVLANG", 5913, &answer)) return rc;
  if (answer != 0) return 0;
  FODDOCREC rec{};
  ULERROR rc = 0;
  if (!chosen(d, &rec, &rc, false)) return rc;
  // The page count comes from the chosen row, as the last refresh found it, and not from a new
  // look at the disk.
  for (SHORT page = 1; page <= rec.pages; ++page) {
    char name[UL_PATHSIZE] = "";
    if ((rc = UL_getpageext(g_fod_ctx, name, (std::string(rec.path) + ".001").c_str(), page)) != 0) return rc;
    UL_remove(name);
  }
  UL_remove((std::string(rec.path) + ".TXT").c_str());
  return fod_refresh(d);
}

ULERROR view(HWND d) {
  FODDOCREC rec{};
  ULERROR rc = 0;
  if (!chosen(d, &rec, &rc, false)) return rc;
  UL_errdebugstring(g_fod_ctx, "filename=", rec.path);
  return L2_showfax(g_fod_ctx, rec.path, rec.pages);
}

ULERROR fod_greeting(HWND d) {
  char path[UL_PATHSIZE] = "";
  if (ULERROR rc = VP_getvoicename(g_fod_ctx, path, g_mailbox, VP_KFOD)) return rc;
  return LB_recordfile(g_fod_ctx, d, path);
}

// The catalogue printed as text and removed again.
ULERROR print(HWND d) {
  // The text file is removed whether or not printing worked, so PR_text must have finished with it
  // by the time it returns.
  char temp[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_getpathname(g_fod_ctx, temp, ULPATH_TEMP)) return rc;
  UL_addpath(temp);
  const std::string name = std::string(temp) + "FODPRINT.TXT";
  ULERROR rc = LB_writefodreport(g_fod_ctx, name.c_str());
  if (!rc) rc = PR_text(g_fod_ctx, name.c_str(), 1, d);
  UL_remove(name.c_str());
  return rc;
}

void fod_done(HWND d) {
  // Only edition 2 takes the maximum from the field; otherwise g_maxdoc stays as loaded. Storing
  // it is left to LB_wndsetupfod.
  if (OM_global.edition == 2) {
    char text[8] = "", digits[8] = "";
    LB_readtext(d, kMaxDoc, text, 3);
    UL_stripstring(digits, text);
    const int most = std::atoi(digits);
    // An empty field reads as 0 and becomes 1; the two characters read cannot exceed 99.
    g_maxdoc = static_cast<SHORT>(std::clamp(most, 1, 99));
  }
  EndDialog(d, 0);
}

void spin(HWND d) {
  // Setting the spin's value during set-up sends a notification too. That first one is swallowed
  // here, so it does not count as a choice or refresh the list again.
  if (!g_spinset) {
    g_spinset = true;
    return;
  }
  const SHORT value = static_cast<SHORT>(SendDlgItemMessage(d, kFodSpin, KOVSPIN_GETVALUE, 0, 0));
  UL_errdebugint(g_fod_ctx, "select=", value);
  SetDlgItemInt(d, kDigitsText, static_cast<UINT>(value), FALSE);
  // Set before the refresh, which filters the files by this length.
  g_digits = value;
  if (ULERROR rc = fod_refresh(d)) UT_errdisplay(g_fod_ctx, rc);
}

// Number and description of the small dialogs: at most size - 1
// characters, blanks removed at both ends.
std::string stripped(HWND d, int id, int size) {
  char text[UL_PATHSIZE] = "", out[UL_PATHSIZE] = "";
  LB_readtext(d, id, text, size);
  UL_stripstring(out, text);
  return out;
}

// Checks length, then digits, then duplicates, and a refusal keeps the dialog open with the focus
// on the number. With three digits, "12" is too short, "12x" is no number, and "012" is refused if
// listed. Equal lengths make comparing the texts the same as comparing the numbers.
void ask_ok(HWND d) {
  const std::string number = stripped(d, kNumberField, 9);
  ULERROR rc = 0;
  if (static_cast<SHORT>(number.size()) != g_digits) rc = kShort;
  // Only digits make a document number ("12x" is not document 12).
  else if (!std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    rc = kFodBadNumber;
  else if (std::find(g_docs.begin(), g_docs.end(), number) != g_docs.end())
    rc = kDuplicate;
  if (rc) {
    LB_refuseerror(g_fod_ctx, d, rc, kNumberField);
    return;
  }
  g_rec->number = std::atol(number.c_str());
  // The field allows 40 characters, but at most 39 are stored, and blanks at the ends are removed
  // before the cut.
  std::snprintf(g_rec->description, sizeof g_rec->description, "%.*s", static_cast<int>(kDescChars),
                stripped(d, kDescField, 41).c_str());
  EndDialog(d, 0);
}

// The new-number dialog (ask) and the description dialog: the number with
// leading zeros (an edit of the digit count, or a text), the description
// (40 characters typed, 39 kept).
INT_PTR small_dialog(HWND d, UINT msg, WPARAM wp, LPARAM lp, bool ask) {
  // Background, help and cancel are dealt with here, so the command handled below is only OK.
  if (LB_common(g_fod_ctx, d, msg, wp, ask ? 1208 : 1209)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG: {
      LV_centerdialog(g_fod_ctx, d);
      char number[16] = "";
      VP_fodnumtostring(g_fod_ctx, g_digits, g_rec->number, number);
      SetDlgItemText(d, kNumberField, number);
      // Only the new-number dialog limits the number, since the other one merely displays it.
      if (ask) SendDlgItemMessage(d, kNumberField, EM_LIMITTEXT, static_cast<WPARAM>(g_digits), 0);
      SetDlgItemText(d, kDescField, ask ? "" : g_rec->description);
      SendDlgItemMessage(d, kDescField, EM_LIMITTEXT, 40, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) != 1) break;
      if (ask) {
        ask_ok(d);
      } else {
        std::snprintf(g_rec->description, sizeof g_rec->description, "%.*s", static_cast<int>(kDescChars),
                      stripped(d, kDescField, 41).c_str());
        EndDialog(d, 0);
      }
      return TRUE;
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Lends the caller's record to the dialog procedure through g_rec for as long as the dialog runs.
// The record changes only on OK, which ends with 0; cancelling or failing to open leaves
// *cancelled at 1.
ULERROR run_small(HULINFO ctx, HWND parent, UINT id, DLGPROC proc, const char* name, FODDOCREC* rec,
                  SHORT* cancelled) {
  g_fod_ctx = ctx;
  g_rec = rec;
  *cancelled = 1;
  INT_PTR result = 0;
  const ULERROR rc = LB_rundialog(ctx, parent, id, proc, name, &result);
  g_rec = nullptr;
  if (!rc && result == 0) *cancelled = 0;
  return rc;
}

}  // namespace

// A dialog procedure has no parameter for the kind of dialog, so each kind gets its own entry that
// passes the flag.
INT_PTR WN_lbaskfodnum(HWND d, UINT msg, WPARAM wp, LPARAM lp) { return small_dialog(d, msg, wp, lp, true); }
INT_PTR WN_lbchangefodnum(HWND d, UINT msg, WPARAM wp, LPARAM lp) { return small_dialog(d, msg, wp, lp, false); }

// ask_ok checks against g_digits and g_docs, so both must be current for the mailbox before this
// is called.
ULERROR LB_askfodnum(HULINFO ctx, HWND parent, FODDOCREC* rec, SHORT* cancelled) {
  return run_small(ctx, parent, 1005, WN_lbaskfodnum, "LB_askfodnum", rec, cancelled);
}

ULERROR LB_wndchangefodnum(HULINFO ctx, HWND parent, FODDOCREC* rec, SHORT* cancelled) {
  return run_small(ctx, parent, 1004, WN_lbchangefodnum, "LB_wndchangefodnum", rec, cancelled);
}

// The action buttons leave their error in rc for one shared report, which puts the focus back on
// the list. Commands that return directly skip that report.
INT_PTR WN_lbsetupfodn(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      UX_drawbackgnd(d, static_cast<HDC>(wp), 0);
      return TRUE;
    case WM_INITDIALOG: {
      LV_centerdialog(g_fod_ctx, d);
      // Two stops for the two tabs of a row, lining up the pages and the description.
      int stops[2] = {32, 52};
      SendDlgItemMessage(d, kFodList, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
      // Has to be set before the spin gets its value, because that triggers the notification
      // spin() ignores. Without a spin control there is nothing to ignore.
      g_spinset = GetDlgItem(d, kFodSpin) == 0;
      if (GetDlgItem(d, kFodSpin)) {
        // The upper limit of 8 agrees with ask_ok, which reads at most eight characters of a
        // number.
        SendDlgItemMessage(d, kFodSpin, KOVSPIN_SETRANGE, 0, MAKELONG(1, 8));
        SendDlgItemMessage(d, kFodSpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(g_digits), 0);
        SetDlgItemInt(d, kDigitsText, static_cast<UINT>(g_digits), FALSE);
      }
      if (ULERROR rc = fod_refresh(d)) UT_errdisplay(g_fod_ctx, rc);
      return TRUE;
    }
    case WM_HELP:
      UL_winhelp(g_fod_ctx, d, 1208);
      return TRUE;
    case WM_COMMAND: {
      ULERROR rc = 0;
      switch (LOWORD(wp)) {
        case kFodSpin:
          if (HIWORD(wp) == 1) spin(d);
          return TRUE;
        case kFodList:
          if (HIWORD(wp) == LBN_SELCHANGE) selection_buttons(d);
          return TRUE;
        case kFodAdd: rc = fod_add(d); break;
        case kChange: rc = change(d); break;
        case kFodDelete: rc = remove_doc(d); break;
        case kView: rc = view(d); break;
        case kFodGreeting: rc = fod_greeting(d); break;
        case kPrint: rc = print(d); break;
        case 1: fod_done(d); return TRUE;
        // Cancel does not undo the spin: a digit count changed there is still stored by
        // LB_wndsetupfod. A maximum typed into the field is dropped, since only OK reads it.
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_fod_ctx, d, 1208); return TRUE;
        default: return UX_ncmsgproc(d, msg, wp, lp);
      }
      if (rc) LB_refuseerror(g_fod_ctx, d, rc, kFodList);
      return TRUE;
    }
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Lists the documents in g_docs, so it reports what the last refresh found, and writes only the
// heading when that is empty. The first error skips the remaining steps, but the file is still
// closed and the partial report removed.
ULERROR LB_writefodreport(HULINFO ctx, const char* name) {
  HANDLE file = 0;
  ULERROR rc = UL_createfile(ctx, name, UL_CREATE_NEW, &file);
  if (rc) return rc;
  char heading[UL_PATHSIZE] = "";
  rc = UL_loadmessage(ctx, heading, "KOVLANG", 5931);
  if (!rc) rc = UL_writeline(ctx, file, heading);
  if (!rc) rc = UL_writeline(ctx, file, " ");
  // folder() overwrites rc, so it is called only while there is no earlier error to lose.
  const std::string dir = rc ? std::string() : folder(&rc);
  for (size_t i = 0; !rc && i < g_docs.size(); ++i) {
    const std::string path = dir + g_docs[i];
    SHORT pages = 0;
    char desc[80] = "";
    rc = pages_of(path, &pages);
    if (!rc) rc = VP_readdescfile(ctx, (path + ".001").c_str(), desc);
    if (rc) break;
    // The number ends in column 10 (a longer one starts in column 6).
    const std::string number = std::to_string(std::atol(g_docs[i].c_str()));
    char line[200];
    // "12" gets 8 blanks and ends in column 10; "1234567" gets 5 and ends in column 12.
    std::snprintf(line, sizeof line, "%*s%s          %d          %.40s", number.size() > 5 ? 5 : static_cast<int>(10 - number.size()),
                  "", number.c_str(), pages, desc);
    UL_errdebugstring(ctx, "msg=", line);
    rc = UL_writeline(ctx, file, line);
  }
  // Closed before the removal below, because Windows does not normally delete a file that is still
  // open.
  const ULERROR closed = UL_closefile(ctx, file);
  if (rc) UL_remove(name);
  return rc ? rc : closed;
}

// The last argument 1 loads a value; LB_wndsetupfod passes 0 to store it. If the digit count fails
// to load, the maximum is not read and keeps its previous value.
ULERROR LB_fodstart(HULINFO ctx, SHORT mailbox) {
  g_fod_ctx = ctx;
  g_mailbox = mailbox;
  if (ULERROR rc = VP_foddigits(ctx, &g_digits, mailbox, 1)) return rc;
  return VP_fodmaxdoc(ctx, &g_maxdoc, mailbox, 1);
}

ULERROR LB_wndsetupfod(HULINFO ctx, HWND parent) {
  // Only edition 2 has a mailbox chosen for setup; the others work on mailbox 0.
  const SHORT mailbox = OM_global.edition == 2 ? static_cast<SHORT>(OM_global.setupmailbox) : 0;
  ULERROR rc = LB_fodstart(ctx, mailbox);
  // The loaded values are kept so that only a real change is written back.
  const SHORT digits = g_digits, most = g_maxdoc;
  INT_PTR result = 0;
  if (!rc) rc = LB_rundialog(ctx, parent, 4865, WN_lbsetupfodn, "LB_wndsetupfod", &result);
  if (!rc) {
    // Whichever way it ended, a changed digit count or maximum is kept.
    if (g_digits != digits) rc = VP_foddigits(ctx, &g_digits, mailbox, 0);
    if (!rc && g_maxdoc != most) rc = VP_fodmaxdoc(ctx, &g_maxdoc, mailbox, 0);
    if (rc) UL_errmsg(ctx, "LB_wndsetupfod", rc);
  }
  // Empties the list and frees its memory; a report written after this would find no documents
  // until the next refresh.
  g_docs.clear();
  g_docs.shrink_to_fit();
  return rc;
}
