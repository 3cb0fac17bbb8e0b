// Diagnostics (debugging on or off, the trace file shown in Notepad), the
// Start Up dialog shown until it is suppressed, and the tutorial.
#include "lbdialog.h"

#include "kovapp.h"
#include "kovut.h"
#include "kovux.h"
#include "omsettings.h"
#include "vpfaxsvc.h"

#include <cstdio>
#include <string>

namespace {

// Runs the debugging dialog and the start dialog, and opens the tutorial from either the start
// dialog or a direct call. The base folder is the common root for the trace file, the tutorial and
// the marker file that keeps the start dialog from appearing. The debugging dialog merely records
// the choice in OM_global; OM_wnddiag applies it to the library and the windows afterwards. Both
// dialog procedures read g_diag_ctx, so it is set before they run.
HULINFO g_diag_ctx = 0;
constexpr int kEnable = 101, kDisplay = 220;
constexpr int kDiagGreeting = 204, kTutorial = 233, kSuppress = 206;
constexpr ULERROR kNoNotepad = 5100;

// out is assigned on success alone. Most callers append "DATA\\" directly, so they count on the
// folder ending in a backslash.
ULERROR base(HULINFO ctx, std::string* out) {
  char path[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_getpathname(ctx, path, ULPATH_BASE)) return rc;
  *out = path;
  return 0;
}

// The trace file copied and shown in Notepad.
ULERROR display(HWND d) {
  std::string folder;
  if (ULERROR rc = base(g_diag_ctx, &folder)) return rc;
  // Ten characters are asked for and the terminator is set by hand at index 10, which the 12 bytes
  // leave room for.
  char name[12] = "";
  if (WORD rc = APP_getdata(7103, name, 10)) return rc;
  name[10] = 0;
  const std::string trace = folder + "DATA\\" + name + ".DEB";
  const std::string copy = folder + "DATA\\KOVDEBUG.TXT";
  SHORT exists = 0;
  UL_checkfileexist(trace.c_str(), &exists);
  // exists starts at 0, so a check that does not set it counts as no trace. The message is shown
  // here and 0 is returned, so the caller adds no second one.
  if (!exists) {
    UL_displaymessage(g_diag_ctx, "KOVLANG", 4447);
    return 0;
  }
  // The destination comes first in this call. Notepad is given the copy, which leaves the trace
  // file itself out of the editor; each display replaces the former copy.
  if (ULERROR rc = UL_copyfile(g_diag_ctx, copy.c_str(), trace.c_str())) return rc;
  // The editor stays open after OMDESK has ended: it keeps none of its streams.
  char word[UL_PATHSIZE + 3] = "";
  const UINT r = UL_commandword(word, sizeof word, copy.c_str()) == 0
                     ? kovplat::start_outliving_program(std::string("NOTEPAD ") + word)
                     : 2;
  // Follows the WinExec convention that values above 31 mean success. The 2 set when the command
  // word cannot be built therefore ends in the same error.
  if (r <= 31) {
    UL_errdebugint(g_diag_ctx, "WinExec return = ", static_cast<int>(r));
    return kNoNotepad;
  }
  (void)d;
  return 0;
}

}  // namespace

INT_PTR WN_omdiag(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      CheckDlgButton(d, kEnable, OM_global.DEBUG ? BST_CHECKED : BST_UNCHECKED);
      SetFocus(GetDlgItem(d, 2));
      return FALSE;
    case WM_HELP:
      UL_winhelp(g_diag_ctx, d, 1206);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kEnable:
          CheckDlgButton(d, kEnable, IsDlgButtonChecked(d, kEnable) ? BST_UNCHECKED : BST_CHECKED);
          return TRUE;
        case kDisplay:
          if (ULERROR rc = display(d)) UT_errdisplay(g_diag_ctx, rc);
          SetFocus(GetDlgItem(d, 2));
          return TRUE;
        case 1: {
          const SHORT on = IsDlgButtonChecked(d, kEnable) ? 1 : 0;
          // Both flags take the same value. They reach the library only through OM_wnddiag, after
          // the dialog has closed.
          OM_global.DEBUG = on;
          OM_global.SAVEDEBUG = on;
          EndDialog(d, 0);
          return TRUE;
        }
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_diag_ctx, d, 1206); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR OM_wnddiag(HULINFO ctx, HWND owner) {
  g_diag_ctx = ctx;
  INT_PTR r = 0;
  ULERROR rc = LB_rundialog(ctx, owner, 573, WN_omdiag, "OM_wnddiag", &r);
  // A cancel returns 0 here, before the flags and windows are touched.
  if (rc || r != 0) return rc;
  // From here the accepted choice is spread: first the global flag, then the two library
  // parameters, then the windows. If a parameter fails, the windows stay as they were.
  OM_debugflag = OM_global.DEBUG;
  rc = UL_setparm(ctx, ULPARM_DEBUGLEVEL, &OM_global.DEBUG);
  if (!rc) rc = UL_setparm(ctx, ULPARM_TRACEFLAG, &OM_global.SAVEDEBUG);
  if (rc) {
    UL_errmsg(ctx, "OM_wnddiag", rc);
    return rc;
  }
  if (OM_global.DEBUG) {
    // Shown without activation, so the debug window does not take the focus. The handles are
    // tested because either window may not exist.
    if (ORM.hWndDebug) ShowWindow(ORM.hWndDebug, SW_SHOWNOACTIVATE);
    if (ORM.hWndMain) ShowWindow(ORM.hWndMain, SW_SHOWMAXIMIZED);
  } else {
    if (ORM.hWndDebug) ShowWindow(ORM.hWndDebug, SW_HIDE);
    if (ORM.hWndMain) ShowWindow(ORM.hWndMain, SW_SHOWNORMAL);
  }
  return 0;
}

ULERROR LV_showtutorial(HULINFO ctx, HWND owner) {
  std::string path;
  if (ULERROR rc = base(ctx, &path)) return rc;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  path += "\\PROGRAM\\KOVTUTOR.HLP";
  WinHelp(owner, path.c_str(), HELP_CONTENTS, 0);
  return 0;
}

INT_PTR WN_omstart(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      UX_PaintRect(g_diag_ctx, d, 20, 20);
      break;
    case WM_INITDIALOG:
      UX_centerwindow(g_diag_ctx, d);
      return TRUE;
    case WM_HELP:
      UL_winhelp(g_diag_ctx, d, 1205);
      return TRUE;
    case WM_COMMAND: {
      ULERROR rc = 0;
      switch (LOWORD(wp)) {
        case kDiagGreeting: rc = LV_recordgreeting(g_diag_ctx, d); break;
        case kTutorial: rc = LV_showtutorial(g_diag_ctx, d); break;
        // Writes the marker file that OM_start looks for, so the dialog stays away from the next
        // start on. The button is disabled after a successful write, while the current dialog
        // stays open.
        case kSuppress: {
          std::string marker;
          rc = base(g_diag_ctx, &marker);
          if (!rc) rc = VP_savedescfile(g_diag_ctx, (marker + "DATA\\SECOND.DES").c_str(), "1");
          if (!rc) EnableWindow(GetDlgItem(d, kSuppress), FALSE);
          break;
        }
        case 1: EndDialog(d, 0); return TRUE;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_diag_ctx, d, 1205); return TRUE;
        default: return FALSE;
      }
      // The three actions share this error display. The cases that close the dialog or show help
      // have returned before it.
      if (rc) UT_errdisplay(g_diag_ctx, rc);
      return TRUE;
    }
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Returns 0 without a dialog when the marker exists. How the dialog was closed makes no difference
// to the result.
ULERROR OM_start(HULINFO ctx, HWND owner) {
  std::string marker;
  ULERROR rc = base(ctx, &marker);
  SHORT exists = 0;
  if (!rc) rc = UL_checkfileexist((marker + "DATA\\SECOND.DES").c_str(), &exists);
  if (!rc && exists) return 0;
  g_diag_ctx = ctx;
  INT_PTR r = 0;
  if (!rc) rc = LB_rundialog(ctx, owner, 572, WN_omstart, "OM_start", &r);
  if (rc) UL_errmsg(ctx, "OM_start", rc);
  return rc;
}
