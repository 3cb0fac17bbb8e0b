// Start Communication Program (the list of outside data programs in
// [GENERAL], the one to start) and Manual Fax/Data Operation (answer now
// and receive a fax or a data call).
#include "lbdialog.h"

#include "kovsf.h"
#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "omviews.h"
#include "vpscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs two modal dialogs: one edits a list of program paths and hands back the chosen one, the
// other takes a manual receive choice and carries it out. The entry points at the end of each half
// set the context, reset the globals, run the dialog and then act on what its procedure left in
// those globals. List edits stay in memory while the dialog is up and reach the INI after it has
// closed. The globals hold one dialog's state at a time, so neither dialog can be nested in
// itself.
HULINFO g_manual_ctx = 0;
constexpr int kPrograms = 10, kPathLen = 80;
constexpr int kList = 101, kManualAdd = 201, kRemove = 203;
constexpr INIKEYID LV_KEYCOMMPROGRAM = 4157;  // [GENERAL] COMMPROGRAMNAME0-9
constexpr INIKEYID LV_KEYCOMMDEFAULT = 4159;  // [GENERAL] COMMPROGRAMDEFAULT
constexpr int kReceiveData = 247, kReceiveFax = 248;

// The list while the dialog runs.
struct Programs {
  // An empty string marks a free slot. Filled slots are expected to come first, because list box
  // positions are used directly as indexes here.
  char entry[kPrograms][kPathLen] = {};
  int count = 0;     // entries shown
  int selected = 0;  // the chosen entry's index
  // Set by add and remove; LV_wndsetdataparm rewrites the ten INI entries when it is true.
  bool changed = false;
} g_list;

int g_manual = 0;  // the Manual Fax/Data choice, 0 none

// Rebuilds the list box from g_list, recounts the entries and sets the buttons to match, so add
// and remove just edit the array and call this.
void refresh(HWND d) {
  SendDlgItemMessage(d, kList, LB_RESETCONTENT, 0, 0);
  g_list.count = 0;
  for (int i = 0; i < kPrograms; ++i) {
    if (!g_list.entry[i][0]) continue;
    SendDlgItemMessage(d, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_list.entry[i]));
    ++g_list.count;
  }
  // With nothing to start or remove, both buttons are disabled and the focus goes to button 2, so
  // that it does not rest on a disabled control.
  if (g_list.count == 0) {
    EnableWindow(GetDlgItem(d, kManualAdd), TRUE);
    EnableWindow(GetDlgItem(d, kRemove), FALSE);
    EnableWindow(GetDlgItem(d, 1), FALSE);
    SetFocus(GetDlgItem(d, 2));
    return;
  }
  // Brings a stale index back into range. Removing the last of three entries leaves selected at 2
  // with count 2, so the first entry is chosen instead.
  if (g_list.selected < 0 || g_list.selected >= g_list.count) g_list.selected = 0;
  SendDlgItemMessage(d, kList, LB_SETCURSEL, static_cast<WPARAM>(g_list.selected), 0);
  EnableWindow(GetDlgItem(d, kRemove), TRUE);
  EnableWindow(GetDlgItem(d, 1), TRUE);
  EnableWindow(GetDlgItem(d, kManualAdd), g_list.count < kPrograms);
  SetFocus(GetDlgItem(d, 1));
}

// Asks for a file through the openfile hook and appends it at index count, which refresh keeps up
// to date.
void add(HWND d) {
  if (g_list.count >= kPrograms) return;
  char file[UL_PATHSIZE] = ".", filter[UL_PATHSIZE] = "", title[UL_PATHSIZE] = "";
  ULERROR rc = UL_loadmessage(g_manual_ctx, filter, "KOVLANG", 4845);
  if (!rc) rc = UL_loadmessage(g_manual_ctx, title, "KOVLANG", 4804);
  SHORT index = 0;
  // The hook may not be installed; that case becomes ULERR_NOTBUILT and is shown like other
  // failures.
  if (!rc) rc = OM_viewhooks.openfile ? OM_viewhooks.openfile(g_manual_ctx, d, file, ".exe", filter, title, &index)
                                      : ULERR_NOTBUILT;
  if (rc) {
    // Backing out of the file dialog is no error, so it ends without a message.
    if (rc != ULERR_USERABORT) UT_errdisplay(g_manual_ctx, rc);
    return;
  }
  // The buffer starts as "."; finding it unchanged or empty means that no file was chosen.
  if (!file[0] || std::strcmp(file, ".") == 0) return;
  UL_errdebugint(g_manual_ctx, "LV_sdnum=", g_list.count);
  // Paths longer than 79 characters are cut here, since a slot holds 80 bytes with the terminator.
  std::snprintf(g_list.entry[g_list.count], kPathLen, "%s", file);
  g_list.selected = g_list.count;
  g_list.changed = true;
  refresh(d);
}

// Deletes the highlighted entry after a confirmation. The answer starts at 1 and 0 is the one
// value that lets the removal go on.
void remove(HWND d) {
  const LRESULT at = SendDlgItemMessage(d, kList, LB_GETCURSEL, 0, 0);
  if (at < 0) return;
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(g_manual_ctx, "KOVLANG", 4810, &answer)) {
    UT_errdisplay(g_manual_ctx, rc);
    return;
  }
  if (answer != 0) return;
  // Closes the gap by moving later slots down. Removing index 3 copies 4 to 9 into 3 to 8, and the
  // last slot is then cleared so that its old text does not stay as a duplicate.
  for (int i = static_cast<int>(at); i + 1 < kPrograms; ++i) std::memcpy(g_list.entry[i], g_list.entry[i + 1], kPathLen);
  g_list.entry[kPrograms - 1][0] = 0;
  g_list.changed = true;
  g_list.selected = static_cast<int>(at);
  refresh(d);
}

// Records the highlighted index and ends the dialog with 0, the result LV_wndsetdataparm reads as
// not cancelled.
void start(HWND d) {
  const LRESULT at = SendDlgItemMessage(d, kList, LB_GETCURSEL, 0, 0);
  if (at < 0) return;
  g_list.selected = static_cast<int>(at);
  EndDialog(d, 0);
}

}  // namespace

INT_PTR WN_lvgetcommprogname(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  // Help also shows the list again.
  if (msg == WM_COMMAND && LOWORD(wp) == 4) {
    UL_winhelp(g_manual_ctx, d, 1019);
    refresh(d);
    return TRUE;
  }
  if (LB_common(g_manual_ctx, d, msg, wp, 1019)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_manual_ctx, d);
      refresh(d);
      // FALSE tells Windows to keep the focus that refresh has just set.
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1: start(d); return TRUE;
        case kList:
          if (HIWORD(wp) == LBN_DBLCLK) start(d);
          return TRUE;
        case kManualAdd: add(d); return TRUE;
        case kRemove: remove(d); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Loads the list, runs the dialog and stores what changed. path must have room for kPathLen bytes;
// it is filled on a cancel too, so the caller has to look at cancelled.
ULERROR LV_wndsetdataparm(HULINFO ctx, HWND owner, char* path, SHORT* cancelled) {
  *cancelled = 1;
  g_manual_ctx = ctx;
  g_list = Programs{};
  ULERROR rc = 0;
  for (int i = 0; i < kPrograms && !rc; ++i) {
    char value[UL_INIVALUESIZE] = "";
    rc = FQ_lowgetparmstringwhich(ctx, "GENERAL", LV_KEYCOMMPROGRAM, static_cast<SHORT>(i), value);
    std::snprintf(g_list.entry[i], kPathLen, "%s", value);
  }
  char text[UL_INIVALUESIZE] = "";
  if (!rc) rc = FQ_getiniparm(ctx, "GENERAL", LV_KEYCOMMDEFAULT, text);
  // A blank setting gives 0, the first entry. The value is kept to tell later whether the default
  // moved.
  const int kept = std::atoi(text);
  g_list.selected = kept;
  INT_PTR r = 1;
  if (!rc) rc = LB_rundialog(ctx, owner, 4821, WN_lvgetcommprogname, "LV_wndsetdataparm", &r);
  // Additions and removals are written whichever way the dialog was closed. Free slots are written
  // as empty strings, which clears the keys of removed entries.
  if (!rc && g_list.changed) {
    UL_errdebug(ctx, "sdchange=");
    for (int i = 0; i < kPrograms && !rc; ++i) {
      UL_errdebugstring(ctx, "p=", g_list.entry[i]);
      rc = FQ_lowwriteparmstringwhich(ctx, "GENERAL", LV_KEYCOMMPROGRAM, static_cast<SHORT>(i), g_list.entry[i]);
    }
  }
  // Also true when refresh corrected the index: a stored 7 with three entries comes back as 0 and
  // is saved as 0.
  if (!rc && g_list.selected != kept) {
    std::snprintf(text, sizeof text, "%d", g_list.selected);
    rc = FQ_saveiniparm(ctx, "GENERAL", LV_KEYCOMMDEFAULT, text);
  }
  if (rc) {
    UL_errmsg(ctx, "LV_wndsetdataparm", rc);
    return rc;
  }
  // With an empty list refresh leaves selected as it was read, so the range is checked again
  // before it is used as an index.
  const int at = g_list.selected >= 0 && g_list.selected < kPrograms ? g_list.selected : 0;
  std::snprintf(path, kPathLen, "%s", g_list.entry[at]);
  if (r == 0) *cancelled = 0;
  return 0;
}

INT_PTR WN_lvmanual(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_manual_ctx, d, msg, wp, 1052)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_manual_ctx, d);
      SetFocus(GetDlgItem(d, kReceiveFax));
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kReceiveData:
        case kReceiveFax:
          // The command id itself is the choice. Button 1 closes the dialog without setting it, so
          // g_manual stays 0 and nothing is received.
          g_manual = LOWORD(wp);
          EnableWindow(d, TRUE);
          EndDialog(d, 0);
          return TRUE;
        case 1:
          EnableWindow(d, TRUE);
          EndDialog(d, 0);
          return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Runs the dialog and then receives with mode 1 for data or 2 for fax. FX_busy is raised around
// the receive and lowered again on success and failure alike.
ULERROR LV_wndmanual(HULINFO ctx, HWND owner) {
  g_manual_ctx = ctx;
  g_manual = 0;
  INT_PTR r = 0;
  ULERROR rc = LB_rundialog(ctx, owner, 4845, WN_lvmanual, "LV_wndmanual", &r);
  FX_busy = 1;
  if (!rc && g_manual == kReceiveData) {
    UL_errdebug(ctx, "manual recv data");
    rc = fx_processrecv(ctx, 1);
  } else if (!rc && g_manual == kReceiveFax) {
    UL_errdebug(ctx, "manual recv fax");
    rc = fx_processrecv(ctx, 2);
  }
  FX_busy = 0;
  // An abort by the user counts as a normal end. A missing dialog is still returned to the caller
  // but is not logged.
  if (rc == ULERR_USERABORT) rc = 0;
  if (rc && rc != LBERR_NODIALOG) UL_errmsg(ctx, "LV_wndmanual", rc);
  return rc;
}

// Picks an entry in the phone book dialog and gives its voice number (when
// it has one). Nothing of the program calls it.
ULERROR LV_phonebooknumber(HULINFO ctx, char* number) {
  HANDLE mem = 0;
  void* p = nullptr;
  if (UX_malloc(&mem, sizeof(PDENTRY), &p) != 0) return LBERR_NOMEM;
  auto* entry = static_cast<PDENTRY*>(p);
  std::memset(entry, 0, sizeof *entry);
  const ULERROR rc = PD_phonemain(ctx, entry, 1);
  if (rc == 0 && entry->voice[0]) std::snprintf(number, sizeof entry->voice, "%s", entry->voice);
  UL_free(mem);
  return rc;
}
