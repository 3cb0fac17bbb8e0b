// Helpers of the phone book's dialogs: owner, module and message boxes of
// the language library, the error display of a command, and reading and
// writing controls that a template may lack.
#include "pd_dialog.h"
#include "kovlib2.h"

#include <cstring>

namespace {
constexpr LONG kBookChoiceItem = 1000;  // KOVLIB2: may another phone book be chosen?
}

// The last active popup, not the main window itself, so a new box is owned by the dialog open on
// top of it; 0 when no main window is stored.
HWND PD_mainpopup(HULINFO ctx) {
  DWORD w = 0;
  UL_gethandle(ctx, &w, ULSLOT_MAINWND);
  return w ? GetLastActivePopup(static_cast<HWND>(w)) : 0;
}

INT_PTR PD_dialogbox(HULINFO ctx, WORD id, HWND owner, DLGPROC proc, LPARAM param) {
  DWORD inst = 0;
  UL_getparm(ctx, ULPARM_LANGINST, &inst);
  return DialogBoxParamA(static_cast<HINSTANCE>(inst), MAKEINTRESOURCE(id), owner, proc, param);
}

void PD_stopbox(HULINFO ctx, HWND owner, WORD text, WORD caption) {
  char t[256] = "", c[80] = "";
  UL_loadmessage(ctx, t, "KOVLANG.DLL", text);
  UL_loadmessage(ctx, c, "KOVLANG.DLL", caption);
  MessageBoxA(owner, t, c, MB_OK | MB_ICONSTOP);
}

ULERROR PD_showmessage(HULINFO ctx, HWND, WORD text, WORD caption) {
  char t[256] = "", c[80] = "";
  UL_loadmessage(ctx, t, "KOVLANG.DLL", text);
  UL_loadmessage(ctx, c, "KOVLANG.DLL", caption);
  UT_displaymessage(ctx, t, c, MB_OK | MB_ICONSTOP);
  return 0;
}

bool PD_askyes(HULINFO ctx, WORD text) {
  // Starts at 1 so that an answer left unset counts as no; only 0 means yes.
  SHORT answer = 1;
  return UL_messagebox(ctx, "KOVLANG.DLL", text, &answer) == 0 && answer == 0;
}

void PD_showerror(HULINFO ctx, ULERROR rc) {
  // A cancel by the user is no error to report, so it passes without beep or box.
  if (rc == 0 || rc == PDERR_USERABORT) return;
  MessageBeep(0);
  UT_errdisplay(ctx, rc);
}

ULERROR PD_bookchoiceoffered(HULINFO ctx, bool* offered) {
  // Stays 1 if the query leaves it untouched, so the choice is then offered; the caller gets rc as
  // well.
  SHORT value = 1;
  ULERROR rc = L2_queryitem(ctx, kBookChoiceItem, &value);
  *offered = value != 0;
  return rc;
}

bool PD_has(HWND dlg, int id) { return GetDlgItem(dlg, id) != 0; }

std::string PD_gettext(HWND dlg, int id, int max) {
  char buf[256] = "";
  if (PD_has(dlg, id)) GetDlgItemTextA(dlg, id, buf, sizeof buf);
  // The cut comes before the blanks are stripped, so leading blanks use up max: with max 30, two
  // blanks and 40 letters give 28 letters.
  buf[max < 255 ? max : 255] = '\0';
  char out[256];
  PD_stripcopy(out, buf, 255);
  return out;
}

void PD_enable(HWND dlg, int id, bool on) {
  if (HWND w = GetDlgItem(dlg, id)) EnableWindow(w, on ? TRUE : FALSE);
}

void PD_focus(HWND dlg, int id) {
  if (HWND w = GetDlgItem(dlg, id)) SetFocus(w);
}

// LB_ERR and CB_ERR are both -1, so a missing list or combo box looks like a failed message.
LRESULT PD_send(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  return PD_has(dlg, id) ? SendDlgItemMessageA(dlg, id, msg, wp, lp) : LB_ERR;
}

std::string PD_listtext(HWND dlg, int id, int index, bool combo) {
  char buf[256] = "";
  // A list without a selection reports index -1, which gives an empty text here.
  if (index < 0) return "";
  LRESULT len = PD_send(dlg, id, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index));
  // The text messages take no buffer size, so the length is checked first: 255 characters fit with
  // the final zero, 256 give an empty text.
  if (len < 0 || len >= static_cast<LRESULT>(sizeof buf)) return "";
  PD_send(dlg, id, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf));
  return buf;
}
