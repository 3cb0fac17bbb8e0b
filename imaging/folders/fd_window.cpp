// KOVFD: the folder window (dialog 345). It edits a working copy of the
// folder: Add, Remove, Clear, Move Up and Move Down change only the copy, OK
// puts it in the shared folder, Cancel drops it.
#include "fd_internal.h"

#include "kovux.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace fd;

namespace {

// Runs the modal folder window on a private list of entries. FD_folder creates the Window record
// and publishes it in g_window, WN_fdfolder passes messages to open and command, and these edit
// the work list and the list box side by side. Row n of the box must stay item n + 1 of the work
// list, because entries are found by row number. The shared folder is replaced in accept, after
// which FD_folder refreshes the viewer.
constexpr int kList = 112, kAdd = 240, kRemove = 241, kClear = 242, kUp = 243, kDown = 244, kHelp = 4;
constexpr int kName = 190, kSource = 110, kPath = 191, kFormat = 192, kSize = 193, kDate = 194;
constexpr int kPreview = 228, kSmallText = 70;
constexpr size_t kResultSize = 8100;

// One run of the window. It lives on the stack of FD_folder, which also releases the work list and
// the font once the dialog has ended.
struct Window {
  HULINFO ctx = 0;
  UTLIST work{};
  bool changed = false;
  HFONT font = 0;
};

Window* g_window = nullptr;     // the one modal folder window of the process
std::string g_lastfolder;       // where Add looked last
SHORT g_filter = 0;             // the filter chosen last

int selection(HWND dlg) { return static_cast<int>(SendDlgItemMessageA(dlg, kList, LB_GETCURSEL, 0, 0)); }
int items(HWND dlg) { return static_cast<int>(SendDlgItemMessageA(dlg, kList, LB_GETCOUNT, 0, 0)); }

bool work_entry(Window& w, int index, FDENTRY* e) {
  void* data = nullptr;
  SHORT len = 0;
  // Rows count from 0 and list items from 1, so row 0 is item 1. An item of another length is not
  // a document entry and is refused before decoding.
  if (!UT_searchitem(w.ctx, &w.work, static_cast<SHORT>(index + 1), &data, &len) || len != FD_ENTRYSIZE) return false;
  FD_decodeentry(static_cast<const BYTE*>(data), e);
  return true;
}

void describe(HWND dlg, Window& w) {
  FDENTRY e{};
  int sel = selection(dlg);
  bool have = sel >= 0 && work_entry(w, sel, &e);
  std::string format;
  if (have && e.kind == FD_KIND_FAX) format = lang_text(w.ctx, 3422);
  if (have && e.kind == FD_KIND_TEXT) format = lang_text(w.ctx, 3423);
  char size[16] = "";
  if (have) std::snprintf(size, sizeof size, "%ld", static_cast<long>(e.info.filesize));
  SetDlgItemTextA(dlg, kName, have ? e.info.software : "");
  SetDlgItemTextA(dlg, kSource, have ? e.info.docname : "");
  SetDlgItemTextA(dlg, kPath, have ? e.name : "");
  SetDlgItemTextA(dlg, kFormat, format.c_str());
  SetDlgItemTextA(dlg, kSize, size);
  char date[26] = "";
  if (have) copytext(date, sizeof date, e.info.filetime);
  SetDlgItemTextA(dlg, kDate, date);
  // The name is in a local record. SendDlgItemMessage returns only after the control has handled
  // the message, so the pointer stays valid long enough.
  if (have) SendDlgItemMessageA(dlg, kPreview, WM_USER, 8, reinterpret_cast<LPARAM>(e.name));
}

void buttons(HWND dlg, Window& w) {
  int sel = selection(dlg), n = items(dlg);
  EnableWindow(GetDlgItem(dlg, kRemove), sel >= 0);
  EnableWindow(GetDlgItem(dlg, kUp), sel > 0);
  EnableWindow(GetDlgItem(dlg, kDown), sel >= 0 && sel < n - 1);
  // An empty list can be accepted only after a change, so a user may empty the folder but not
  // confirm one that was empty from the start.
  EnableWindow(GetDlgItem(dlg, IDOK), n > 0 || w.changed);
}

void select(HWND dlg, Window& w, int index) {
  // Setting the selection from code sends no LBN_SELCHANGE, so the details and buttons are
  // refreshed here. Index -1 removes the selection.
  SendDlgItemMessageA(dlg, kList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  describe(dlg, w);
  buttons(dlg, w);
}

void changed(Window& w) {
  w.changed = true;
  state().modified = true;
}

bool listed(HWND dlg, const std::string& name) {
  // The list box compares without regard to case, so a name that differs only in case counts as
  // listed.
  return SendDlgItemMessageA(dlg, kList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(name.c_str())) != LB_ERR;
}

// The dialog's result: one full name, or a folder followed by names (what
// follows a single name is the rest of the buffer, not names).
std::vector<std::string> split_result(HULINFO ctx, const char* result) {
  std::string first = result;
  SHORT folder = 0;
  UL_checkdirectory(ctx, first.c_str(), &folder);
  if (!folder) return {first};
  std::vector<std::string> names;
  if (first.back() != '\\') first += '\\';
  // Each name ends in a zero byte, and an empty name ends the series.
  for (const char* next = result + std::strlen(result) + 1; *next; next += std::strlen(next) + 1)
    names.push_back(first + next);
  return names;
}

ULERROR add(HWND dlg, Window& w) {
  std::vector<char> result(kResultSize, ' ');
  result[kResultSize - 1] = '\0';  // a long buffer is the dialog's own result buffer
  std::string filter = lang_text(w.ctx, 3401) + lang_text(w.ctx, 3414) + lang_text(w.ctx, 3403);
  std::string start = g_lastfolder.empty() ? data_folder(w.ctx) : g_lastfolder;
  ULERROR rc = UT_ofngetfile(w.ctx, filter.c_str(), nullptr, 1 | 0x400, result.data(), start.c_str(), &g_filter);
  if (rc) return rc;
  std::vector<std::string> names = split_result(w.ctx, result.data());
  // Keeps the part up to the last backslash: C:\IN\A.TIF leaves C:\IN\. A name without one leaves
  // an empty string, and the next Add starts in the data folder again.
  if (!names.empty()) g_lastfolder = names[0].substr(0, names[0].find_last_of('\\') + 1);
  for (const std::string& n : names) {
    if (listed(dlg, n)) continue;
    FDENTRY e{};
    copytext(e.name, sizeof e.name, n.c_str());
    SHORT kind = 0;
    rc = UT_getfilestat(w.ctx, &e.info, e.name, &kind);
    // Files added before the failing one stay in both the work list and the list box.
    if (rc) return rc;
    e.kind = kind;
    rc = append_entry(w.ctx, &w.work, &e);
    if (rc) return rc;
    SendDlgItemMessageA(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
    changed(w);
  }
  // An existing selection is kept; otherwise the first row is chosen.
  select(dlg, w, selection(dlg) >= 0 ? selection(dlg) : 0);
  return 0;
}

ULERROR remove(HWND dlg, Window& w) {
  int sel = selection(dlg);
  FDENTRY e{};
  if (sel < 0 || !work_entry(w, sel, &e)) return 0;
  char caption[UL_PATHSIZE] = "";
  UL_getpathname(w.ctx, caption, ULPATH_MODULE);
  char text[512];
  std::snprintf(text, sizeof text, lang_text(w.ctx, 3416).c_str(), e.name);
  int answer = MessageBoxA(dlg, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
  // Cancel leaves the entry alone, No drops just the entry, and Yes asks once more before the file
  // itself is removed. Refusing that second question still drops the entry.
  if (answer == IDCANCEL) return 0;
  if (answer == IDYES) {
    std::snprintf(text, sizeof text, lang_text(w.ctx, 3421).c_str(), e.name);
    if (MessageBoxA(dlg, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) UL_remove(e.name);
  }
  UT_delitem(w.ctx, &w.work, static_cast<SHORT>(sel + 1));
  SendDlgItemMessageA(dlg, kList, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  changed(w);
  // Removing row 2 selects row 1. Removing row 0 selects the row that moved up into its place, or
  // nothing when the list is now empty.
  select(dlg, w, sel > 0 ? sel - 1 : (items(dlg) > 0 ? 0 : -1));
  return 0;
}

void clear(HWND dlg, Window& w) {
  offer_save(w.ctx, 0);
  UT_clearlist(w.ctx, &w.work);
  w.work = UTLIST{};
  SendDlgItemMessageA(dlg, kList, LB_RESETCONTENT, 0, 0);
  changed(w);
  select(dlg, w, -1);
  SetFocus(GetDlgItem(dlg, kAdd));
}

void move(HWND dlg, Window& w, int step) {
  int sel = selection(dlg), to = sel + step;
  FDENTRY e{};
  if (sel < 0 || to < 0 || to >= items(dlg) || !work_entry(w, sel, &e)) return;
  BYTE image[FD_ENTRYSIZE];
  FD_encodeentry(&e, image);
  UT_delitem(w.ctx, &w.work, static_cast<SHORT>(sel + 1));
  UT_insertitem(w.ctx, &w.work, image, FD_ENTRYSIZE, static_cast<SHORT>(to));
  SendDlgItemMessageA(dlg, kList, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  // The target row is counted after the deletion. Moving row 0 of three down gives 1: the others
  // have moved up to rows 0 and 1, and inserting at 1 puts the entry between them.
  SendDlgItemMessageA(dlg, kList, LB_INSERTSTRING, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(e.name));
  changed(w);
  select(dlg, w, to);
}

// OK: the working copy becomes the folder.
ULERROR accept(HWND dlg, Window& w) {
  UTLIST* shared = list();
  if (!shared) return ULERR_SYSTEM;
  int sel = selection(dlg);
  // An empty copy goes through FD_ClearFolder, with the viewer window taken from its handle slot,
  // instead of being copied over.
  if (w.work.count == 0) {
    DWORD viewer = 0;
    UL_gethandle(w.ctx, &viewer, ULSLOT_DLGPARENT);
    return FD_ClearFolder(w.ctx, static_cast<HWND>(viewer));
  }
  UT_clearlist(w.ctx, shared);
  *shared = UTLIST{};
  ULERROR rc = UT_appendlists(w.ctx, &w.work, shared);
  // Must come before FD_lowgoto and update_current. The head was just changed directly, and list()
  // refuses a filled head that differs from the one this process last recorded.
  own_list();
  if (rc == 0) rc = FD_lowgoto(w.ctx, static_cast<SHORT>(sel >= 0 ? sel + 1 : 1));
  // Runs after a failure too, so that the copy other libraries read follows what the list now
  // holds.
  update_current(w.ctx);
  return rc;
}

void open(HWND dlg, Window& w) {
  UX_centerwindow(w.ctx, dlg);
  UTLIST* shared = list();
  if (shared) UT_appendlists(w.ctx, shared, &w.work);
  for (SHORT i = 0; i < w.work.count; ++i) {
    FDENTRY e{};
    if (work_entry(w, i, &e)) SendDlgItemMessageA(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  }
  UT_createfont(w.ctx, "MS Sans Serif", 12, 6, 200, 0, &w.font);
  if (w.font) SendDlgItemMessageA(dlg, kSmallText, WM_SETFONT, static_cast<WPARAM>(w.font), TRUE);
  SHORT pos = position();
  // The position counts from 1 and the rows from 0, so position 3 selects row 2. Position 0, no
  // current document, selects the first row.
  select(dlg, w, w.work.count ? (pos > 0 ? pos - 1 : 0) : -1);
  EnableWindow(GetDlgItem(dlg, kAdd), TRUE);
  SetFocus(GetDlgItem(dlg, kAdd));
  // Posted rather than sent, so the file dialog of Add opens after WM_INITDIALOG has been
  // completed.
  if (w.work.count == 0) PostMessageA(dlg, WM_COMMAND, kAdd, 0);
}

ULERROR command(HWND dlg, Window& w, int id, WORD code) {
  switch (id) {
    case kAdd: return add(dlg, w);
    case kRemove: return remove(dlg, w);
    case kClear: clear(dlg, w); return 0;
    case kUp: move(dlg, w, -1); return 0;
    case kDown: move(dlg, w, 1); return 0;
    case kList:
      if (code == LBN_SELCHANGE) select(dlg, w, selection(dlg));
      return 0;
    case kHelp: return HE_helpcontext(w.ctx, dlg, 632);
    case IDOK: {
      ULERROR rc = accept(dlg, w);
      // When accept fails the window stays open, and WN_fdfolder reports the error unless it is a
      // user abort.
      if (rc == 0) EndDialog(dlg, IDOK);
      return rc;
    }
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return 0;
    default: return 0;
  }
}

}  // namespace

KOV_EXPORT INT_PTR WN_fdfolder(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = g_window;
  if (message == WM_INITDIALOG && w) {
    open(dlg, *w);
    return FALSE;  // the focus is set
  }
  if (message == WM_COMMAND && w) {
    ULERROR rc = command(dlg, *w, LOWORD(wp), HIWORD(wp));
    if (rc && rc != ULERR_USERABORT) UT_errdisplay(w->ctx, rc);
    return TRUE;
  }
  return UX_ncmsgproc(dlg, message, wp, lp);
}

KOV_EXPORT ULERROR FD_folder(HULINFO ctx, HWND viewer) {
  // g_window has room for one window, so a second call while one is open is refused, as is a call
  // when the list is not available to this process.
  if (g_window || !list()) return ULERR_SYSTEM;
  Window w;
  w.ctx = ctx;
  // Must be set before the dialog is created, since WM_INITDIALOG already reads it.
  g_window = &w;
  INT_PTR r = DialogBoxParamA(language(ctx), MAKEINTRESOURCE(345), owner(ctx), WN_fdfolder, 0);
  g_window = nullptr;
  UT_clearlist(ctx, &w.work);
  if (w.font) DeleteObject(w.font);
  // DialogBoxParam gives -1 when the dialog could not be created, which is kept apart from the
  // user's Cancel.
  if (r == -1) return ULERR_NODIALOG;
  if (r != IDOK) return ULERR_USERABORT;
  HWND m = main_window(ctx);
  // Nothing is drawn while the main window is minimized. Otherwise the viewer shows the current
  // document, or is cleared if the folder is now empty.
  if (window_ok(viewer) && !(window_ok(m) && IsIconic(m))) {
    FDCURRENT c;
    read_current(&c);
    return c.count ? FD_dispcurdoc(ctx, viewer) : FD_cleardisplay(ctx, viewer);
  }
  return 0;
}

KOV_EXPORT ULERROR FD_atach(HULINFO ctx, HWND viewer) { return FD_folder(ctx, viewer); }
KOV_EXPORT ULERROR FD_dosname(HULINFO ctx, HWND viewer) { return FD_folder(ctx, viewer); }
