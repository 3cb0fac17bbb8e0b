// The Open and Save dialogs over the installation root's drives: a file
// name field, the files of the folder that match the chosen filter, the
// folders and drives, checks of the chosen path (must exist, overwrite
// question), several files at once, the hook with its notifications and an
// optional child template, CDM_* queries, and CommDlgExtendedError. A test or
// script types a name through the path seam (kovplat::ui_push_path).
#include "dlg_internal.h"
#include "printdlg.h"

#include "../fs/fs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kovplat::win {
namespace {

// Runs one modal dialog per call and writes the outcome into the caller's OPENFILENAMEA.
// file_dialog keeps a FileDialog on its stack and passes its address through WM_INITDIALOG, after
// which init parks it in the window's user data, where the message procedures find it. OK leads to
// accept, which turns the typed text into paths, tests them with check_path, asks the hook and
// lets store fill the record; the lists lead to list_command, which moves the folder or filter and
// refills the lists through refresh. Failures are kept per thread in t_error, which
// CommDlgExtendedError returns and other dialogs set through set_commdlg_error.
thread_local DWORD t_error = 0;

// The state of one open dialog. It must outlive the window, because both dialog procedures reach
// it through a raw pointer.
struct FileDialog {
  // The caller's record: its flags and hook are read throughout, and its result fields are written
  // by store.
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  std::string folder;  // without a trailing backslash, except a drive root "C:"
  std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
  // Zero-based index into filters, while the caller's nFilterIndex counts from one; file_dialog
  // and store convert between the two.
  int filter = 0;
  // Set by make_child. It stays 0 when there is no explorer-style hook or template, and
  // notify_hook then does nothing.
  HWND child = 0;
};

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // A string of spaces was already emptied by the loop above, so npos here means there is nothing
  // left to return.
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? "" : s.substr(i);
}

bool is_dir(const std::string& p) {
  DWORD a = GetFileAttributes(p.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test a
  // missing path would pass as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
// True for a folder as well as for a plain file.
bool exists(const std::string& p) { return GetFileAttributes(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
bool absolute(const std::string& p) { return (p.size() > 1 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/')); }
// An absolute name replaces the folder. Otherwise exactly one backslash goes between the parts, so
// the root form "C:" with "a.txt" gives "C:\a.txt".
std::string join(const std::string& folder, const std::string& name) {
  if (absolute(name)) return name;
  return folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + name;
}

// Null until init has stored the pointer, so messages that come before WM_INITDIALOG must be
// ignored by the caller.
FileDialog* state_of(HWND dlg) { return reinterpret_cast<FileDialog*>(GetWindowLongPtrA(dlg, GWLP_USERDATA)); }

// Returns 0, the hook's own answer for "not handled", when the flag or the function pointer is not
// set.
UINT_PTR call_hook(FileDialog& fd, HWND from, UINT msg, WPARAM wp, LPARAM lp) {
  if (!(fd.ofn->Flags & OFN_ENABLEHOOK) || !fd.ofn->lpfnHook) return 0;
  return fd.ofn->lpfnHook(from, msg, wp, lp);
}

// A notification to the hook (explorer style); its DWL_MSGRESULT answers.
LRESULT notify_hook(FileDialog& fd, HWND dlg, UINT code, LPSTR file = nullptr) {
  if (!fd.child) return 0;
  OFNOTIFYA n{{dlg, 0, code}, fd.ofn, file};
  // Cleared first, so that a hook which sets no result reads back as 0 and not as the answer to an
  // earlier notification.
  SetWindowLongA(fd.child, DWL_MSGRESULT, 0);
  call_hook(fd, fd.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  return GetWindowLongA(fd.child, DWL_MSGRESULT);
}

// Refills the file and folder lists from fd.folder and the current filter. It changes only
// controls, so callers update fd first.
void refresh(HWND dlg, FileDialog& fd) {
  SendDlgItemMessageA(dlg, lst1, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessageA(dlg, lst2, LB_RESETCONTENT, 0, 0);
  // Without filters from the caller there is nothing to index, and every file is listed.
  std::string patterns = fd.filters.empty() ? "*.*" : fd.filters[static_cast<size_t>(fd.filter)].second;
  // Splits the patterns at semicolons: "*.c; *.h" gives "*.c" from position 0, then " *.h" from
  // position 4, which trim cleans. At the last pattern semi becomes the size, so pos ends one past
  // it and the loop stops.
  for (size_t pos = 0; pos <= patterns.size();) {
    size_t semi = patterns.find(';', pos);
    if (semi == std::string::npos) semi = patterns.size();
    std::string pat = trim(patterns.substr(pos, semi - pos));
    // LB_DIR adds to what the list already holds, so the results of several patterns pile up; that
    // is why the list is emptied once, before the loop.
    if (!pat.empty()) SendDlgItemMessageA(dlg, lst1, LB_DIR, 0, reinterpret_cast<LPARAM>(join(fd.folder, pat).c_str()));
    pos = semi + 1;
  }
  // The folder list ignores the chosen filter, or a filter such as "*.txt" would hide the folders
  // needed to move on.
  SendDlgItemMessageA(dlg, lst2, LB_DIR, 0x10 | 0x8000, reinterpret_cast<LPARAM>(join(fd.folder, "*.*").c_str()));
  SetDlgItemTextA(dlg, stc1, fd.folder.c_str());
  // The Drives box shows the folder's drive ("[-c-]").
  if (fd.folder.size() >= 2 && fd.folder[1] == ':') {
    // The letter is lowered to match the box's entries: the folder "C:\docs" selects "[-c-]".
    const std::string drive = std::string("[-") + static_cast<char>(std::tolower(static_cast<unsigned char>(fd.folder[0]))) + "-]";
    SendDlgItemMessageA(dlg, cmb2, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(drive.c_str()));
  }
}

// Moves the dialog to another folder. Full path resolution folds relative parts, so entering ".."
// from "C:\docs\old" stores "C:\docs".
void change_folder(HWND dlg, FileDialog& fd, const std::string& to) {
  char full[MAX_PATH];
  // When the path can't be resolved, the folder, the lists and the hook are all left as they were.
  if (!GetFullPathName(to.c_str(), sizeof full, full, nullptr)) return;
  fd.folder = full;
  while (fd.folder.size() > 2 && fd.folder.back() == '\\') fd.folder.pop_back();
  refresh(dlg, fd);
  // Sent last, so a hook that answers with CDM_GETFOLDERPATH already gets the new folder.
  notify_hook(fd, dlg, CDN_FOLDERCHANGE);
}

// The names of the name field: one, or several in quotes when allowed.
std::vector<std::string> names_of(const std::string& text, bool multi) {
  std::vector<std::string> out;
  // Quotes count only in multiple selection. In all other cases the whole text is a single name,
  // spaces included, and empty text gives no name.
  if (!multi || text.find('"') == std::string::npos) {
    if (!text.empty()) out.push_back(text);
    return out;
  }
  // Takes what stands between each pair of quotes: "a.txt" "b.txt" gives two names, and the space
  // between the pairs is skipped. An empty pair adds nothing, and an opening quote without a
  // partner ends the scan.
  for (size_t pos = text.find('"'); pos != std::string::npos; pos = text.find('"', pos)) {
    size_t end = text.find('"', pos + 1);
    if (end == std::string::npos) break;
    if (end > pos + 1) out.push_back(text.substr(pos + 1, end - pos - 1));
    pos = end + 1;
  }
  return out;
}

// Tests one path against the caller's flags and tells the user why it is refused. The path is
// passed by reference because a default extension may be added, and accept must go on with the
// completed name.
bool check_path(HWND dlg, FileDialog& fd, std::string& path) {
  DWORD f = fd.ofn->Flags;
  size_t slash = path.find_last_of('\\');
  std::string folder = slash == std::string::npos ? fd.folder : path.substr(0, std::max<size_t>(slash, 2));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The extension is added before the tests below, so they look at the name that will be returned.
  // With "txt", "notes" becomes "notes.txt", unless a file called plain "notes" exists or the name
  // already has a dot.
  if (fd.ofn->lpstrDefExt && *fd.ofn->lpstrDefExt && name.find('.') == std::string::npos && !exists(path))
    path += std::string(".") + fd.ofn->lpstrDefExt;
  // OFN_FILEMUSTEXIST also brings the folder test, which comes first so that a wrong folder gets
  // its own message.
  if ((f & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !is_dir(folder)) {
    MessageBoxA(dlg, (path + "\nPath does not exist.\nCheck the path and try again.").c_str(), fd.save ? "Save As" : "Open",
                MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if ((f & OFN_FILEMUSTEXIST) && !exists(path)) {
    MessageBoxA(dlg, (path + "\nFile not found.\nCheck the file name and try again.").c_str(), "Open", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The question comes last, when nothing else can refuse the path; any answer but Yes keeps the
  // dialog open.
  if (fd.save && (f & OFN_OVERWRITEPROMPT) && exists(path) &&
      MessageBoxA(dlg, (path + " already exists.\nDo you want to replace it?").c_str(), "Save As",
                  MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return false;
  return true;
}

// Writes the result into the caller's record; false when it does not fit.
bool store(FileDialog& fd, const std::vector<std::string>& paths) {
  OPENFILENAMEA& o = *fd.ofn;
  std::string out;
  WORD offset = 0, ext = 0;
  if (paths.size() == 1) {
    out = paths[0];
    size_t slash = out.find_last_of('\\');
    // Both offsets are indexes into the returned string. For "C:\docs\a.txt" the name starts at 8
    // and the extension at 10.
    offset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = out.find_last_of('.');
    // A dot before the name belongs to a folder, as in "C:\v1.2\readme", and doesn't count.
    // Without an extension the index is that of the terminating null.
    ext = static_cast<WORD>(dot == std::string::npos || dot < offset ? out.size() : dot + 1);
  } else {
    // Several files come back as the folder followed by the bare names, each behind a null. With
    // "C:\docs", seven characters long, the first name starts at 8.
    out = fd.folder;
    offset = static_cast<WORD>(out.size() + 1);
    for (const auto& p : paths) out += '\0' + p.substr(p.find_last_of('\\') + 1);
    // Together with the terminator written below, this makes the double null that ends the list.
    out += '\0';
  }
  // The extra one is for the terminating null. A buffer that is too small gets no part of the
  // result.
  if (!o.lpstrFile || out.size() + 1 > o.nMaxFile) {
    if (o.lpstrFile && o.nMaxFile >= 2) {
      // The size needed goes into the first two bytes, low byte first, so the caller can allocate
      // and try again. A need of 300 is stored as 44 and 1, since 300 = 1 * 256 + 44.
      o.lpstrFile[0] = static_cast<char>((out.size() + 1) & 0xFF);
      o.lpstrFile[1] = static_cast<char>(((out.size() + 1) >> 8) & 0xFF);
    }
    t_error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::memcpy(o.lpstrFile, out.data(), out.size());
  o.lpstrFile[out.size()] = 0;
  o.nFileOffset = offset;
  o.nFileExtension = ext;
  o.nFilterIndex = static_cast<DWORD>(fd.filter + 1);
  // For one file this is the name without its folder. For several, the copy stops at the first
  // null and so holds only the folder. A title that is too long is cut.
  if (o.lpstrFileTitle && o.nMaxFileTitle)
    std::snprintf(o.lpstrFileTitle, o.nMaxFileTitle, "%s", out.c_str() + (paths.size() == 1 ? offset : 0));
  return true;
}

// Handles OK and a double click on a file. It either navigates, leaves the dialog open for another
// try, or ends it.
void accept(HWND dlg, FileDialog& fd) {
  char buf[8192];
  GetDlgItemTextA(dlg, edt1, buf, sizeof buf);
  std::string text = trim(buf);
  // OK on an empty field does nothing, and the dialog stays open.
  if (text.empty()) return;
  if (text.find_first_of("*?") != std::string::npos) {  // a pattern: list by it
    fd.filters.insert(fd.filters.begin() + fd.filter + 1, {text, text});
    ++fd.filter;
    refresh(dlg, fd);
    return;
  }
  std::vector<std::string> paths;
  for (const auto& n : names_of(text, fd.ofn->Flags & OFN_ALLOWMULTISELECT)) paths.push_back(join(fd.folder, n));
  // A single name that is a folder is entered, not returned; this is also how a typed ".." works.
  if (paths.size() == 1 && is_dir(paths[0])) {
    change_folder(dlg, fd, paths[0]);
    // Cleared because a relative name left in the field would be joined to the new folder at the
    // next OK.
    SetDlgItemTextA(dlg, edt1, "");
    return;
  }
  // The first refused path stops here with the dialog open and the caller's record untouched. The
  // reference keeps any extension that check_path adds.
  for (auto& p : paths)
    if (!check_path(dlg, fd, p)) return;
  // Asked after the dialog's own tests and before store, so a refusal leaves nothing half written.
  if (notify_hook(fd, dlg, CDN_FILEOK)) return;  // the hook refused the name
  // IDABORT closes the dialog too, but file_dialog then returns FALSE and t_error still holds the
  // reason set by store.
  EndDialog(dlg, store(fd, paths) ? IDOK : IDABORT);
}

void list_command(HWND dlg, FileDialog& fd, int id, WORD code) {
  if (id == lst1 && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
    char name[MAX_PATH];
    // The item under the caret is used, whichever selection mode build gave the list.
    int i = static_cast<int>(SendDlgItemMessageA(dlg, lst1, LB_GETCARETINDEX, 0, 0));
    if (i >= 0 && SendDlgItemMessageA(dlg, lst1, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name)) > 0) {
      // The field is set before the notification because query reads its answers from the field.
      SetDlgItemTextA(dlg, edt1, name);
      notify_hook(fd, dlg, CDN_SELCHANGE);
    }
    // The field already holds the clicked name, so accept treats it just as if it had been typed.
    if (code == LBN_DBLCLK) accept(dlg, fd);
  } else if (id == lst2 && code == LBN_DBLCLK) {
    char name[MAX_PATH];
    int i = static_cast<int>(SendDlgItemMessageA(dlg, lst2, LB_GETCURSEL, 0, 0));
    // Folder entries stand in brackets. The length must be over 2 for something to remain without
    // them: "[docs]" has 6 characters and yields 4, "docs".
    if (i >= 0 && SendDlgItemMessageA(dlg, lst2, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name)) > 2) {
      std::string n(name + 1, std::strlen(name) - 2);
      change_folder(dlg, fd, join(fd.folder, n));
    }
  } else if (id == cmb1 && code == CBN_SELCHANGE) {
    // CB_GETCURSEL gives -1 when nothing is selected, which must not reach refresh as an index.
    fd.filter = std::max(0, static_cast<int>(SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0)));
    refresh(dlg, fd);
    notify_hook(fd, dlg, CDN_TYPECHANGE);
  } else if (id == cmb2 && code == CBN_SELCHANGE) {
    char d[16];
    int i = static_cast<int>(SendDlgItemMessageA(dlg, cmb2, CB_GETCURSEL, 0, 0));
    // A drive entry looks like "[-c-]", so its letter is at index 2, and "C:\" is passed on.
    if (i >= 0 && SendDlgItemMessageA(dlg, cmb2, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(d)) >= 4)
      change_folder(dlg, fd, std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(d[2])))) + ":\\");
  }
}

// Returns the full size with the terminating null, even when the copy was cut or no buffer was
// given, so a caller can first ask for the length.
LRESULT copy_out(const std::string& s, WPARAM size, LPARAM buf) {
  if (buf && size > 0) std::snprintf(reinterpret_cast<char*>(buf), size, "%s", s.c_str());
  return static_cast<LRESULT>(s.size() + 1);
}

// Answers the CDM_ messages that a hook sends to the dialog. wp and lp are a buffer's size and
// address for the reading ones, and a control id and text for the changing ones.
LRESULT query(HWND dlg, FileDialog& fd, UINT msg, WPARAM wp, LPARAM lp) {
  char buf[MAX_PATH];
  GetDlgItemTextA(dlg, edt1, buf, sizeof buf);
  switch (msg) {
    case CDM_GETSPEC: return copy_out(trim(buf), wp, lp);
    case CDM_GETFILEPATH: return copy_out(join(fd.folder, trim(buf)), wp, lp);
    case CDM_GETFOLDERPATH: return copy_out(fd.folder, wp, lp);
    case CDM_SETCONTROLTEXT: SetDlgItemTextA(dlg, static_cast<int>(wp), reinterpret_cast<LPCSTR>(lp)); return 0;
    case CDM_HIDECONTROL: ShowWindow(GetDlgItem(dlg, static_cast<int>(wp)), SW_HIDE); return 0;
    default: return 0;
  }
}

// Fills the controls once. The state pointer goes in first, since messages handled from here on
// look for it.
void init(HWND dlg, FileDialog& fd) {
  SetWindowLongPtrA(dlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&fd));
  for (const auto& f : fd.filters) SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
  SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, static_cast<WPARAM>(fd.filter), 0);
  // The drive box must be filled before refresh, which selects the current drive among its
  // entries.
  SendDlgItemMessageA(dlg, cmb2, CB_DIR, 0x4000 | 0x8000, reinterpret_cast<LPARAM>("*"));
  if (fd.ofn->lpstrFile && *fd.ofn->lpstrFile) SetDlgItemTextA(dlg, edt1, fd.ofn->lpstrFile);
  refresh(dlg, fd);
}

INT_PTR CALLBACK file_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  FileDialog* fd = msg == WM_INITDIALOG ? reinterpret_cast<FileDialog*>(lp) : state_of(dlg);
  if (!fd) return FALSE;
  if (!(fd->ofn->Flags & OFN_EXPLORER) && msg != WM_INITDIALOG) {
    // A nonzero answer means the hook dealt with the message, and the dialog's own handling is
    // skipped. Explorer-style hooks get theirs through child_proc.
    if (UINT_PTR r = call_hook(*fd, dlg, msg, wp, lp)) return static_cast<INT_PTR>(r);  // an old-style hook sees all first
  }
  switch (msg) {
    case WM_INITDIALOG:
      init(dlg, *fd);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) accept(dlg, *fd);
      else if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, IDCANCEL);
      else list_command(dlg, *fd, LOWORD(wp), HIWORD(wp));
      return TRUE;
    case CDM_GETSPEC: case CDM_GETFILEPATH: case CDM_GETFOLDERPATH: case CDM_SETCONTROLTEXT: case CDM_HIDECONTROL:
      // A dialog procedure's return value only says that the message was handled; the sender gets
      // the real result through DWL_MSGRESULT.
      SetWindowLongA(dlg, DWL_MSGRESULT, static_cast<LONG>(query(dlg, *fd, msg, wp, lp)));
      return TRUE;
    default: return FALSE;
  }
}

// Passes the child's messages to the explorer-style hook. The child keeps no state of its own and
// borrows the pointer in its parent's user data.
INT_PTR CALLBACK child_proc(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
  FileDialog* fd = state_of(GetParent(child));
  // The creation parameter is the FileDialog, but the hook expects the caller's OPENFILENAMEA, so
  // lp is swapped before the call.
  if (msg == WM_INITDIALOG) fd = reinterpret_cast<FileDialog*>(lp), lp = reinterpret_cast<LPARAM>(fd->ofn);
  if (!fd || !(fd->ofn->Flags & OFN_ENABLEHOOK) || !fd->ofn->lpfnHook) return msg == WM_INITDIALOG;
  return static_cast<INT_PTR>(fd->ofn->lpfnHook(child, msg, wp, lp));
}

// Reads pairs of null-ended strings up to an empty one: "Text", "*.txt", "All", "*.*" gives two
// pairs. A null pointer gives none, and a description with no pattern after it is dropped.
std::vector<std::pair<std::string, std::string>> parse_filters(LPCSTR f) {
  std::vector<std::pair<std::string, std::string>> out;
  while (f && *f) {
    std::string desc = f;
    f += desc.size() + 1;
    if (!*f) break;
    std::string pat = f;
    f += pat.size() + 1;
    out.emplace_back(desc, pat);
  }
  return out;
}

// Lays out the dialog (dialog units), with room at the bottom for a child template.
const DLGTEMPLATE* build(TemplateBuilder& t, const OPENFILENAMEA& o, bool save) {
  t.item(WS_CHILD | WS_VISIBLE, 6, 6, 76, 9, stc3, "STATIC", "File &name:");
  t.item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 16, 90, 12, edt1, "EDIT", "");
  t.item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY |
             ((o.Flags & OFN_ALLOWMULTISELECT) ? LBS_EXTENDEDSEL : 0),
         6, 32, 90, 68, lst1, "LISTBOX", "");
  t.item(WS_CHILD | WS_VISIBLE, 110, 6, 92, 9, -1, "STATIC", "&Folders:");
  t.item(WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 110, 18, 92, 9, stc1, "STATIC", "");
  t.item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY, 110, 32, 92, 68, lst2,
         "LISTBOX", "");
  t.item(WS_CHILD | WS_VISIBLE, 6, 104, 90, 9, stc2, "STATIC", save ? "Save file as &type:" : "List files of &type:");
  t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 6, 114, 90, 60, cmb1, "COMBOBOX", "");
  t.item(WS_CHILD | WS_VISIBLE, 110, 104, 92, 9, stc4, "STATIC", "Dri&ves:");
  t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT, 110, 114, 92, 60, cmb2, "COMBOBOX", "");
  t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 208, 6, 50, 14, IDOK, "BUTTON", save ? "Save" : "Open");
  t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 208, 24, 50, 14, IDCANCEL, "BUTTON", "Cancel");
  if (o.Flags & OFN_SHOWHELP) t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 208, 46, 50, 14, psh15, "BUTTON", "&Help");
  if (!(o.Flags & OFN_HIDEREADONLY))
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 208, 68, 50, 12, chx1, "BUTTON", "&Read only");
  return t.get();
}

// The child dialog of an explorer-style hook: the caller's template (a
// WS_CHILD | DS_CONTROL dialog), or an empty one when only a hook is given.
// It sits under the standard controls.
bool make_child(HWND dlg, FileDialog& fd) {
  const OPENFILENAMEA& o = *fd.ofn;
  bool tmpl = (o.Flags & OFN_ENABLETEMPLATE) != 0;
  // Needing no child counts as success; false is kept for a template that could not be created.
  if (!(o.Flags & OFN_EXPLORER) || (!tmpl && !(o.Flags & OFN_ENABLEHOOK))) return true;
  HWND child = 0;
  if (tmpl) {
    child = CreateDialogParamA(o.hInstance, o.lpTemplateName, dlg, child_proc, reinterpret_cast<LPARAM>(&fd));
    if (!child) {
      t_error = CDERR_FINDRESFAILURE;
      return false;
    }
  } else {
    TemplateBuilder empty(WS_CHILD | DS_CONTROL, 0, 0, 0, 0, "");
    child = create_dialog_indirect(0, empty.get(), dlg, child_proc, reinterpret_cast<LPARAM>(&fd), false);
  }
  fd.child = child;
  RECT d, c;
  GetClientRect(dlg, &d);
  GetWindowRect(child, &c);
  // d.bottom was measured before the dialog grows, so the child starts right below the standard
  // controls.
  MoveWindow(child, 0, d.bottom, c.right - c.left, c.bottom - c.top, FALSE);
  ShowWindow(child, SW_SHOW);
  RECT w;
  GetWindowRect(dlg, &w);
  // The width grows only if the child is wider, while the height always gains the child's: 300 and
  // 80 make 380.
  SetWindowPos(dlg, 0, 0, 0, std::max<int>(w.right - w.left, c.right - c.left), (w.bottom - w.top) + (c.bottom - c.top),
               SWP_NOMOVE | SWP_NOZORDER);
  return true;
}

BOOL file_dialog(OPENFILENAMEA* ofn, bool save) {
  // Cleared at the start, so that a cancelled dialog reports 0 and not an older failure.
  t_error = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEA)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FileDialog fd;
  fd.ofn = ofn;
  fd.save = save;
  fd.filters = parse_filters(ofn->lpstrFilter);
  // Turns the caller's one-based index into a valid position: with three filters, 0 becomes 0 and
  // 9 becomes 2. An empty list is handled apart because std::clamp needs its upper bound not below
  // the lower.
  fd.filter = fd.filters.empty() ? 0 : std::clamp(static_cast<int>(ofn->nFilterIndex) - 1, 0, static_cast<int>(fd.filters.size()) - 1);
  char cwd[MAX_PATH] = "C:\\";
  GetCurrentDirectory(sizeof cwd, cwd);
  // An initial folder that doesn't exist is passed over for the current directory.
  fd.folder = ofn->lpstrInitialDir && is_dir(ofn->lpstrInitialDir) ? ofn->lpstrInitialDir : cwd;
  // A program started from a host folder outside the installation has no
  // drive for it, and the dialog's lists show drives and their folders:
  // it starts in the program's own folder when that is on a drive, else
  // at C:\.
  if (fd.folder.size() < 2 || fd.folder[1] != ':') {
    char program[MAX_PATH] = "";
    GetModuleFileNameA(0, program, sizeof program);
    std::string dir = program;
    dir = dir.substr(0, dir.find_last_of('\\') == std::string::npos ? 0 : dir.find_last_of('\\'));
    fd.folder = dir.size() >= 2 && dir[1] == ':' && is_dir(dir.c_str()) ? dir : std::string("C:\\");
  }
  while (fd.folder.size() > 2 && fd.folder.back() == '\\') fd.folder.pop_back();
  std::string caption = ofn->lpstrTitle ? ofn->lpstrTitle : save ? "Save As" : "Open";
  TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 264, 134, caption);
  HWND dlg = create_dialog_indirect(0, build(t, *ofn, save), ofn->hwndOwner, file_proc, reinterpret_cast<LPARAM>(&fd), true);
  if (!dlg) {
    t_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  // Comes after the dialog is created because the child is placed by the dialog's measured size.
  if (!make_child(dlg, fd)) {
    DestroyWindow(dlg);
    return FALSE;
  }
  // The first notification, possible only now that fd.child is set and the child is in place.
  notify_hook(fd, dlg, CDN_INITDONE);
  std::string path;
  if (kovplat::ui_take_path(&path)) {
    SetDlgItemTextA(dlg, edt1, path.c_str());
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    INT_PTR r;
    // Also reached when the given path was a folder or a pattern, since accept then only
    // navigates.
    if (!dialog_ended(dlg, &r)) EndDialog(dlg, IDCANCEL);  // the name was refused: nothing waits
  }
  kovplat::UiPrompt p{kovplat::UiPrompt::FileDialog, ofn->hwndOwner, caption, fd.folder, ofn->Flags, dlg};
  INT_PTR r = run_modal(dlg, modal_owner(ofn->hwndOwner), p, IDCANCEL);
  // The directory set is the folder the dialog was showing, and only after OK.
  if (r == IDOK && !(ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectory(fd.folder.c_str());
  return r == IDOK ? TRUE : FALSE;
}

}  // namespace
}  // namespace kovplat::win

using namespace kovplat::win;

KOV_EXPORT BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return file_dialog(ofn, false); }
KOV_EXPORT BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return file_dialog(ofn, true); }
// One extended error for every common dialog of the thread (Open, Save, Print).
KOV_EXPORT DWORD CommDlgExtendedError() { return t_error; }

namespace kovplat {
// Lets the other common dialogs, such as ChooseFontA, report through the same per-thread value.
void set_commdlg_error(DWORD err) { t_error = err; }
}  // namespace kovplat
