// KOVUX abort and progress dialog: one modeless dialog per process with two
// text lines, a percent meter and Cancel, opened by a string id or by texts,
// updated by the caller and polled between the steps of a long operation.
#include "ux_internal.h"
#include "kovdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UINT kAbortDialog = 3009;
constexpr int kLine1 = 101, kLine2 = 102, kMeter = 103, kBorder = 20, kCancel = 2;
constexpr UINT kRefresh = WM_USER;
constexpr size_t kTextSize = 80;  // 79 characters and the zero

// The one dialog of the process and its texts.
struct AbortState {
  HWND dialog = 0;
  int aborted = 0;
  bool opened = false;  // any dialog opened in this process
  char title[kTextSize] = "";
  char line1[kTextSize] = "";
  char line2[kTextSize] = "";
  SHORT percent = 0;
  HULINFO ctx = 0;
};
AbortState g;

void put(char* field, const std::string& text) { std::snprintf(field, kTextSize, "%s", text.c_str()); }

SHORT meter_value(SHORT percent) { return static_cast<SHORT>(std::clamp<int>(percent, 0, 100)); }

void refresh(SHORT meter) {
  if (g.dialog) SendMessageA(g.dialog, kRefresh, static_cast<WPARAM>(meter), 0);
}

// Forgets the dialog without the aborted flag (a failure or a new open).
void destroy_open() {
  if (!g.dialog) return;
  HWND d = g.dialog;
  g.dialog = 0;
  DestroyWindow(d);
}

HWND main_window(HULINFO ctx, ULERROR* rc) {
  DWORD w = 0;
  *rc = UL_gethandle(ctx, &w, ULSLOT_MAINWND);
  return static_cast<HWND>(w);
}

ULERROR open_by_id(HULINFO ctx, SHORT id, HWND owner) {
  char first[256] = "", second[256] = "";
  ULERROR rc = UL_loadmessage(ctx, first, "KOVLANG", static_cast<UINT>(id));
  if (!rc) rc = UL_loadmessage(ctx, second, "KOVLANG", static_cast<UINT>(id) + 1);
  if (!rc) rc = UX_openkeyabort(ctx, first, second, owner);
  if (rc) destroy_open();
  return rc;
}

}  // namespace

KOV_EXPORT ULERROR UX_openkeyabort(HULINFO ctx, const char* line1, const char* line2, HWND parent) {
  g.ctx = ctx;
  char module[UL_PATHSIZE] = "";
  DWORD inst = 0;
  ULERROR rc = UL_getpathname(ctx, module, ULPATH_MODULE);
  if (!rc) rc = UL_getparm(ctx, ULPARM_LANGINST, &inst);
  if (rc) return rc;
  // A dialog still open would answer the next operation's polls: it goes.
  destroy_open();
  put(g.title, module);
  put(g.line1, line1 ? line1 : "");
  put(g.line2, line2 ? line2 : "");
  g.percent = 0;
  g.aborted = 0;
  g.opened = true;
  HWND owner = parent ? GetLastActivePopup(parent) : 0;
  HWND d = CreateDialogParamA(static_cast<HINSTANCE>(inst), MAKEINTRESOURCE(kAbortDialog), owner, WN_uxabortdlgProc, 0);
  if (!d) return ULERR_NODIALOG;
  g.dialog = d;
  refresh(0);
  ShowWindow(d, SW_SHOW);
  return 0;
}

KOV_EXPORT ULERROR UX_keyabort(HULINFO ctx, SHORT code) {
  ULERROR rc = 0;
  HWND main = main_window(ctx, &rc);
  if (rc) {
    destroy_open();
    return rc;
  }
  g.ctx = ctx;
  switch (code) {
    case KEYABORT_POLL:
      if (!g.opened) return 0;  // no dialog was ever opened: nothing to pump
      WN_uxkeytest();
      return g.aborted ? ULERR_USERABORT : 0;
    case KEYABORT_CLOSE:
      if (g.dialog) SendMessageA(g.dialog, WM_CLOSE, 0, 0);
      g.dialog = 0;
      return 0;
    default: return open_by_id(ctx, code, main);
  }
}

KOV_EXPORT ULERROR UX_updatemessage(HULINFO ctx, SHORT type, const void* value, SHORT append) {
  g.ctx = ctx;
  if (type == 3) {
    if (value) g.percent = *static_cast<const SHORT*>(value);
    refresh(meter_value(g.percent));
    return 0;
  }
  char* field = type == 0 ? g.title : type == 1 ? g.line1 : g.line2;
  std::string text = value ? static_cast<const char*>(value) : "";
  if (append) text = std::string(field) + " " + text;
  put(field, text);
  refresh(0);  // a new text starts the meter again
  return 0;
}

KOV_EXPORT INT_PTR WN_uxabortdlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowTextA(dialog, g.title);
      UX_centerwindow(g.ctx, dialog);
      SendDlgItemMessageA(dialog, kMeter, KOVMETER_SETPOS, 0, 0);
      SendDlgItemMessageA(dialog, kMeter, KOVMETER_SETRANGE, 100, 0);
      SetFocus(GetDlgItem(dialog, kCancel));
      return FALSE;  // the focus is set
    case WM_PAINT:
      UX_PaintRect(g.ctx, dialog, kBorder, kBorder + 1);
      return TRUE;
    case WM_COMMAND:
    case WM_CLOSE:
      g.aborted = 1;
      if (g.dialog == dialog) g.dialog = 0;
      DestroyWindow(dialog);
      return TRUE;
    case kRefresh:
      SetDlgItemTextA(dialog, kLine1, g.line1);
      SetDlgItemTextA(dialog, kLine2, g.line2);
      SendDlgItemMessageA(dialog, kMeter, KOVMETER_SETPOS, wp, 0);
      return TRUE;
    default: return UX_ncmsgproc(dialog, message, wp, lp);
  }
}

KOV_EXPORT BOOL WN_uxkeytest(void) {
  MSG msg;
  while (!g.aborted && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    if (g.dialog && IsDialogMessageA(g.dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return g.aborted ? FALSE : TRUE;
}
