// KOVFD: the document choice (dialog 341) and the folder dialog (template
// 344) that asks a folder's name and description and lists the folder files
// DATA\*.FLD.
#include "fd_internal.h"

#include "kovux.h"

#include <cstring>
#include <string>

using namespace fd;

namespace {

// Runs two modal dialogs that share one pattern: the exported function fills a struct on its
// stack, publishes it in a global pointer, calls DialogBoxParamA and clears the pointer. The
// window procedure finds the struct through that pointer, leaves the work to helpers and passes
// other messages to UX_ncmsgproc. Results come back in the struct, and the dialog's return value
// tells whether to use them. Because a set pointer means that the dialog is up, a second call is
// refused and does not overwrite the first one's data.
constexpr int kCombo = 113, kFrameFirst = 20, kFrameEnd = 21;
constexpr int kNameEdit = 110, kDescEdit = 111, kFolders = 112;

struct Goto {
  HULINFO ctx = 0;
  // Position counted from 1; 0 means nothing was chosen.
  SHORT chosen = 0;
};

Goto* g_goto = nullptr;
FDOPENPARM* g_open = nullptr;

void goto_open(HWND dlg, Goto& g) {
  UX_centerwindow(g.ctx, dlg);
  // The row number later serves as the folder position, so the rows must stay in the order in
  // which the entries are added.
  for (const FDENTRY& e : entries(g.ctx))
    SendDlgItemMessageA(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  SHORT pos = position();
  // Position 3 selects row 2; with no current document the first row is selected.
  SendDlgItemMessageA(dlg, kCombo, CB_SETCURSEL, static_cast<WPARAM>(pos > 0 ? pos - 1 : 0), 0);
}

void goto_ok(HWND dlg, Goto& g) {
  int sel = static_cast<int>(SendDlgItemMessageA(dlg, kCombo, CB_GETCURSEL, 0, 0));
  char name[128] = "";
  // With no selection or an empty text, OK ends like Cancel after a beep, and chosen stays 0.
  if (sel < 0 || SendDlgItemMessageA(dlg, kCombo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name)) <= 0) {
    MessageBeep(0);
    EndDialog(dlg, IDCANCEL);
    return;
  }
  g.chosen = static_cast<SHORT>(sel + 1);
  EndDialog(dlg, IDOK);
}

// Caption: the title after " - " unless the caption holds a dash already.
void caption(HWND dlg, const char* title) {
  char text[256] = "";
  GetWindowTextA(dlg, text, sizeof text);
  if (std::strchr(text, '-') || !title || !*title) return;
  SetWindowTextA(dlg, (std::string(text) + " - " + title).c_str());
}

// Fills the list with DATA\*.FLD names without extension; their number.
int list_folders(HWND dlg, HULINFO ctx) {
  std::string data = data_folder(ctx);
  WIN32_FIND_DATA f;
  HANDLE h = FindFirstFile((data + "*.FLD").c_str(), &f);
  int n = 0;
  if (h == INVALID_HANDLE_VALUE) return 0;
  // FindFirstFile has already delivered the first match, so it is used before the next one is
  // fetched.
  do {
    std::string name = f.cFileName;
    size_t dot = name.find_last_of('.');
    // Only the last extension goes: A.B.FLD is listed as A.B, and show_folder can append .FLD to
    // get the file again.
    if (dot != std::string::npos) name.resize(dot);
    SendDlgItemMessageA(dlg, kFolders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    ++n;
  } while (FindNextFile(h, &f));
  FindClose(h);
  return n;
}

void show_folder(HWND dlg, FDOPENPARM& p) {
  int sel = static_cast<int>(SendDlgItemMessageA(dlg, kFolders, LB_GETCURSEL, 0, 0));
  char name[MAX_PATH] = "";
  if (sel < 0 || SendDlgItemMessageA(dlg, kFolders, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name)) <= 0)
    return;
  FLDHEADER h;
  ULERROR rc = FD_readfolderfile(p.ctx, (data_folder(p.ctx) + name + ".FLD").c_str(), &h);
  if (rc) {
    // A file that cannot be read leaves both edit fields as they were; an abort by the user gets
    // no message.
    if (rc != ULERR_USERABORT) UT_errdisplay(p.ctx, rc);
    return;
  }
  SetDlgItemTextA(dlg, kNameEdit, name);
  SetDlgItemTextA(dlg, kDescEdit, h.description);
}

BOOL folder_open(HWND dlg, FDOPENPARM& p) {
  UX_centerwindow(p.ctx, dlg);
  caption(dlg, p.title);
  // The limits leave room for the terminator in the 9 and 81 bytes that FD_openfolder copies back.
  SendDlgItemMessageA(dlg, kNameEdit, EM_LIMITTEXT, 8, 0);
  SendDlgItemMessageA(dlg, kDescEdit, EM_LIMITTEXT, 80, 0);
  SetDlgItemTextA(dlg, kNameEdit, p.name);
  SetDlgItemTextA(dlg, kDescEdit, p.description);
  int n = list_folders(dlg, p.ctx);
  // Bit 1 of the mode needs an existing folder. Without one the dialog ends during its setup, and
  // the result set here reaches the caller in place of the abort code.
  if ((p.mode & 1) && n == 0) {
    p.result = static_cast<SHORT>(FDERR_NOFOLDER);  // the 16-bit status word, read back as ULERROR
    EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  if (n > 0 && (p.mode & 3)) {
    // The search starts at the top of the list, and a name that is not found selects the first
    // row.
    LRESULT at = SendDlgItemMessageA(dlg, kFolders, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(p.name));
    SendDlgItemMessageA(dlg, kFolders, LB_SETCURSEL, static_cast<WPARAM>(at == LB_ERR ? 0 : at), 0);
    // LB_SETCURSEL raises no LBN_SELCHANGE, so the fields are filled by hand. With bit 2 alone the
    // caller's name and description stay in the fields.
    if (p.mode & 1) show_folder(dlg, p);
  }
  SendDlgItemMessageA(dlg, kDescEdit, EM_SETREADONLY, (p.mode & 4) ? TRUE : FALSE, 0);
  // Sets the button's first state; later EN_CHANGE keeps it in step, so OK needs a name.
  EnableWindow(GetDlgItem(dlg, IDOK), GetWindowTextLengthA(GetDlgItem(dlg, kNameEdit)) > 0);
  return TRUE;
}

void folder_ok(HWND dlg, FDOPENPARM& p) {
  char name[16] = "", description[96] = "";
  GetDlgItemTextA(dlg, kNameEdit, name, sizeof name);
  GetDlgItemTextA(dlg, kDescEdit, description, sizeof description);
  copytext(p.name, sizeof p.name, name);
  copytext(p.description, sizeof p.description, description);
  p.result = 0;
  EndDialog(dlg, IDOK);
}

}  // namespace

KOV_EXPORT INT_PTR WN_fngoto(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
  Goto* g = g_goto;
  if (g && message == WM_INITDIALOG) {
    goto_open(dlg, *g);
    return TRUE;
  }
  // The drawing is an addition: the message still goes on to UX_ncmsgproc below.
  if (g && message == WM_PAINT) UX_PaintRect(g->ctx, dlg, kFrameFirst, kFrameEnd);
  if (g && message == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    if (LOWORD(wp) == IDOK) goto_ok(dlg, *g);
    else EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  return UX_ncmsgproc(dlg, message, wp, lp);
}

KOV_EXPORT ULERROR FD_goto(HULINFO ctx, HWND viewer) {
  // The pointer is shared, so a nested call would take the struct away from the open dialog.
  if (g_goto) return ULERR_SYSTEM;
  Goto g;
  g.ctx = ctx;
  g_goto = &g;
  INT_PTR r = DialogBoxParamA(language(ctx), MAKEINTRESOURCE(341), owner(ctx), WN_fngoto, 0);
  g_goto = nullptr;
  if (r == -1) return ULERR_NODIALOG;
  // Leaving the dialog without a choice is success, and the folder stays where it was.
  if (r != IDOK || g.chosen == 0) return 0;
  ULERROR rc = FD_lowgoto(ctx, g.chosen);
  // The document is shown only after the position has moved, since FD_dispcurdoc takes the current
  // entry.
  if (rc == 0 && window_ok(viewer)) rc = FD_dispcurdoc(ctx, viewer);
  return rc;
}

KOV_EXPORT INT_PTR WN_fdopenfolder(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
  FDOPENPARM* p = g_open;
  if (p && message == WM_INITDIALOG) return folder_open(dlg, *p);
  if (p && message == WM_COMMAND) {
    int id = LOWORD(wp);
    WORD code = HIWORD(wp);
    if (id == kNameEdit && code == EN_CHANGE)
      EnableWindow(GetDlgItem(dlg, IDOK), GetWindowTextLengthA(GetDlgItem(dlg, kNameEdit)) > 0);
    else if (id == kFolders && code == LBN_SELCHANGE) show_folder(dlg, *p);
    else if (id == IDOK) folder_ok(dlg, *p);
    else if (id == IDCANCEL) EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  return UX_ncmsgproc(dlg, message, wp, lp);
}

// name is read and written and needs at least 9 bytes; description may be null, otherwise it needs
// 81.
KOV_EXPORT ULERROR FD_openfolder(HULINFO ctx, char* name, char* description, const char* title, SHORT mode) {
  if (!name || g_open) return ULERR_OPTION;
  FDOPENPARM p{};
  p.ctx = ctx;
  p.mode = mode;
  // Preset so that Cancel needs no code of its own: only folder_ok and the empty-list case in
  // folder_open change it.
  p.result = ULERR_USERABORT;
  copytext(p.name, sizeof p.name, name);
  if (description) copytext(p.description, sizeof p.description, description);
  // Without a title from the caller, text 3415 is used when bit 1 is set, else 3419.
  std::string t = title && *title ? title : lang_text(ctx, (mode & 1) ? 3415 : 3419);
  copytext(p.title, sizeof p.title, t.c_str());
  g_open = &p;
  INT_PTR r = DialogBoxParamA(language(ctx), MAKEINTRESOURCE(344), owner(ctx), WN_fdopenfolder, 0);
  g_open = nullptr;
  if (r == -1) return ULERR_NODIALOG;
  // Returns before the copies below, so the caller's buffers are unchanged unless OK was pressed.
  if (r != IDOK) return p.result ? p.result : ULERR_USERABORT;
  copytext(name, 9, p.name);
  if (description) copytext(description, 81, p.description);
  return 0;
}
