// The shell's small routines: the instance count, the ask-end dialog, the
// focus hand-back, the folder check, the debugging rename, and the empty
// extension points the start, the tick, the poll and the close run.
#include "ormshell.h"
#include "omtask.h"
#include "omshellhooks.h"
#include "omsupport.h"

#include "kovlib2.h"
#include "kovux.h"
#include "kovut.h"

#include <cstring>

namespace {

constexpr DWORD kInstanceBytes = 0x52;
HANDLE g_instancemap = 0;  // kept open for the life of the program
HULINFO g_askctx = 0;

}  // namespace

ULERROR ORM_instancecount(SHORT* count) {
  *count = 0;
  HANDLE map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kInstanceBytes, "KOVBDDATA");
  if (!map) return ORMERR_LINE;
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  auto* view = static_cast<BYTE*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, kInstanceBytes));
  if (!view) {
    CloseHandle(map);
    return ORMERR_LINE;
  }
  SHORT n = 1;
  if (existed) {
    SHORT stored = 0;
    std::memcpy(&stored, view, sizeof stored);
    n = static_cast<SHORT>(stored + 1);
  }
  std::memcpy(view, &n, sizeof n);
  if (n == 1) std::memcpy(view + sizeof n, "info1", 5);
  UnmapViewOfFile(view);
  if (g_instancemap) CloseHandle(map);
  else g_instancemap = map;
  *count = n;
  return 0;
}

// The ask-end dialog: OK ends the program (with the preferences saved when
// the box is checked), Cancel keeps it running.
INT_PTR WN_ormaskend(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_PAINT:
      UX_PaintRect(g_askctx, d, 20, 21);
      return FALSE;
    case WM_INITDIALOG: {
      if (settingsChanged == 0) EnableWindow(GetDlgItem(d, 101), FALSE);
      else CheckDlgButton(d, 101, ORM.settingsDirty ? BST_CHECKED : BST_UNCHECKED);
      char title[UL_PATHSIZE] = "";
      if (UL_getpathname(g_askctx, title, ULPATH_TITLE) == 0) SetWindowText(d, title);
      LV_centerdialog(g_askctx, d);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          ORM.settingsDirty = IsDlgButtonChecked(d, 101) ? 1 : 0;
          EndDialog(d, 0);
          return TRUE;
        case IDCANCEL: EndDialog(d, 1); return TRUE;
        case 101:
          CheckDlgButton(d, 101, IsDlgButtonChecked(d, 101) ? BST_UNCHECKED : BST_CHECKED);
          return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return FALSE;
}

ULERROR ORM_askend(HULINFO ctx, SHORT* answer) {
  *answer = 1;
  g_askctx = ctx;
  const INT_PTR r =
      DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(ORM_ASKENDDIALOG), ORM.hWndMain, WN_ormaskend, 0);
  if (r == -1) return ORMERR_NODIALOG;
  if (r == 1) *answer = 0;
  return 0;
}

void ORM_restorefocus(HWND window) {
  if (window) SetFocus(window);
}

ULERROR ORM_checkfolder(HULINFO ctx, SHORT* one) {
  *one = 0;
  SHORT documents = 0;
  if (ULERROR rc = L2_getstate(ctx, &documents)) return rc;
  if (documents == 1) {
    *one = 1;
    return 0;
  }
  ORM_folderhook(ctx);
  ORM_endcommand(ctx);
  return 0;
}

ULERROR ORM_debugrename(HULINFO ctx) {
  char from[UL_PATHSIZE] = "C:\\OMTWR1\\TEMP\\R0000001.VOX";
  char to[UL_PATHSIZE] = "C:\\OMTWR1\\MBOX000\\DRECV\\R0000001.VOX";
  SHORT cancelled = 0;
  if (ULERROR rc = UL_ask(ctx, "file to rename", from, &cancelled)) return rc;
  if (cancelled) return 0;
  if (ULERROR rc = UL_ask(ctx, "new name", to, &cancelled)) return rc;
  if (cancelled) return 0;
  // Its default target is a mailbox's message: a file there stays.
  return UL_movenew(from, to);
}

ULERROR ORM_buttonlabel(HULINFO, SHORT, char* label) {
  label[0] = 0;
  return 0;
}

// Extension points: each does nothing and answers 0.
ULERROR ORM_closehook(HULINFO) { return 0; }
ULERROR ORM_pollhook(HULINFO) { return 0; }
ULERROR ORM_tickhook(HULINFO) { return 0; }
ULERROR ORM_userhook(HULINFO) { return 0; }
ULERROR ORM_voicehook(HULINFO) { return 0; }
ULERROR ORM_enginehook(HULINFO) { return 0; }
ULERROR VP_startengine(HULINFO) { return 0; }
ULERROR ORM_folderhook(HULINFO) { return 0; }
ULERROR ORM_libclosehook(HULINFO) { return 0; }
ULERROR ORM_defaultshook(HULINFO, PARMBLOCK*) { return 0; }
ULERROR ORM_defhook(HULINFO) { return 0; }
ULERROR ORM_savehook(HULINFO, const char*) { return 0; }
ULERROR ORM_prologhook(HULINFO) { return 0; }
