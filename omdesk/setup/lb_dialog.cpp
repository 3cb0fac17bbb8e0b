// What the setup dialogs share.
#include "lbdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "omviews.h"
#include "vpmail.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Helpers that the setup dialogs use to run, read and fill their controls, report errors and find
// files. A dialog is started through LB_rundialog, and its procedure can offer each message to
// LB_common before handling its own. Functions returning ULERROR give 0 for success, and the
// refuse pair shows the error and moves the focus to the field at fault. Nothing is kept here
// between calls; the shared settings and the recorder come from OM_global and OM_viewhooks.
ULERROR LB_rundialog(HULINFO ctx, HWND owner, UINT id, DLGPROC proc, const char* name, INT_PTR* result) {
  *result = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(id), owner, proc, 0);
  if (*result == -1) {
    UL_errmsg(ctx, name, LBERR_NODIALOG);
    return LBERR_NODIALOG;
  }
  return 0;
}

// Accepts digits with blanks before and after. An empty field, a sign or any other character gives
// LBERR_NOTNUMBER and leaves *value as it was.
ULERROR LB_readnumber(HWND d, int id, LONG* value) {
  char text[32] = "";
  GetDlgItemText(d, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  const char* start = p;
  LONG v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Digits stop counting once nine significant ones are in, so v cannot overflow a 32-bit LONG:
    // "1234567890" reads as 123456789.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  const char* end = p;
  while (*p == ' ') ++p;
  if (end == start || *p != 0) return LBERR_NOTNUMBER;
  *value = v;
  return 0;
}

// The size counts the closing zero: a size of 3 yields at most two characters.
void LB_readtext(HWND d, int id, char* out, int size) {
  char text[1024] = "";
  GetDlgItemText(d, id, text, sizeof text);
  std::snprintf(out, static_cast<size_t>(size), "%s", text);
}

ULERROR LB_filllist(HULINFO ctx, HWND d, int id, const UINT* ids, int n, int select) {
  SendDlgItemMessage(d, id, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < n; ++i) {
    char text[UL_PATHSIZE] = "";
    if (ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", ids[i])) return rc;
    SendDlgItemMessage(d, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // A selection outside 0 to n - 1 becomes -1, which leaves the combo box with nothing chosen.
  SendDlgItemMessage(d, id, CB_SETCURSEL, select >= 0 && select < n ? static_cast<WPARAM>(select) : static_cast<WPARAM>(-1), 0);
  return 0;
}

int LB_chosen(HWND d, int id) {
  const LRESULT at = SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0);
  return at < 0 ? -1 : static_cast<int>(at);
}

void LB_refuse(HULINFO ctx, HWND d, UINT message, int field) {
  UL_displaymessage(ctx, "KOVLANG", message);
  if (field) SetFocus(GetDlgItem(d, field));
}

void LB_refuseerror(HULINFO ctx, HWND d, ULERROR code, int field) {
  UT_errdisplay(ctx, code);
  if (field) SetFocus(GetDlgItem(d, field));
}

// The hub is disabled while the row's dialog runs, so no second row can be opened, and enabled
// again on failure too. The error returned has already been shown.
ULERROR LB_runrow(HULINFO ctx, HWND hub, ULERROR (*open)(HULINFO, HWND)) {
  EnableWindow(hub, FALSE);
  const ULERROR rc = open(ctx, hub);
  if (rc) UT_errdisplay(ctx, rc);
  EnableWindow(hub, TRUE);
  return rc;
}

bool LB_common(HULINFO ctx, HWND d, UINT msg, WPARAM wp, DWORD help) {
  switch (msg) {
    case WM_ERASEBKGND:
      UX_drawbackgnd(d, static_cast<HDC>(wp), 0);
      return true;
    case WM_HELP:
      UL_winhelp(ctx, d, help);
      return true;
    case WM_COMMAND:
      // 2 is IDCANCEL, which Escape also sends. The result 1 tells a cancelled dialog from one
      // ended with 0.
      if (LOWORD(wp) == 2) {
        EndDialog(d, 1);
        return true;
      }
      if (LOWORD(wp) == 4) {
        UL_winhelp(ctx, d, help);
        return true;
      }
      return false;
    default: return false;
  }
}

ULERROR LB_scriptfolder(HULINFO ctx, char* folder) {
  char base[UL_PATHSIZE] = "", script[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE)) return rc;
  if (ULERROR rc = VQ_getscriptname(ctx, script, OM_global.SCRIPT)) return rc;
  std::snprintf(folder, UL_PATHSIZE, "%s%s", base, script);
  UL_addpath(folder);
  return 0;
}

ULERROR LB_recordfile(HULINFO ctx, HWND owner, const char* path) {
  if (!OM_viewhooks.recordfile) return ULERR_NOTBUILT;
  return OM_viewhooks.recordfile(ctx, owner, path);
}

ULERROR LB_changeprompt(HULINFO ctx, HWND owner, SHORT prompt) {
  char path[UL_PATHSIZE] = "";
  if (ULERROR rc = VP_getvoicename(ctx, path, prompt, VP_KPROMPT)) return rc;
  return LB_recordfile(ctx, owner, path);
}

std::vector<std::string> LB_findfiles(const char* pattern, size_t most) {
  std::vector<std::string> names;
  DOSFIND find{};
  // Read-only, hidden, system and archive: every file, never a folder.
  // The search runs to its end, which closes it.
  for (int rc = UL_dos_findfirst(pattern, 0x27, &find); rc == 0; rc = UL_dos_findnext(&find))
    if (names.size() < most) names.push_back(find.name);
  return names;
}
