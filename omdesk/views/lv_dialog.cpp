// What the media's dialogs share (see lvdialog.h).
#include "lvdialog.h"

#include "kovdlg.h"
#include "kovux.h"
#include "omsupport.h"

// Gives the media dialogs their common steps: message handling, device and width lists, volume
// fields, file names and the wait cursor. Wave device messages and the stop button only set shared
// flags, leaving the reaction to code that reads them. A true return here means the message was
// dealt with. LV_filldevices and LV_pickdevice work as a pair through the caller's values array,
// which needs room for four entries.
bool LV_mediamessage(HWND dialog, UINT msg, WPARAM wp) {
  switch (msg) {
    case WM_ERASEBKGND:
      UX_drawbackgnd(dialog, static_cast<HDC>(wp), 0);
      return true;
    case MM_WOM_DONE:
      LV_waveoutdone = 1;
      return true;
    case MM_WIM_DATA:
      LV_waveindata = 1;
      return true;
    default:
      return false;
  }
}

void LV_enableitem(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

// On a double-byte system the text is black on white instead.
void LV_greenonblack(HWND dialog, int id) {
  const bool dbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;
  SendDlgItemMessage(dialog, id, KOVTEXT_SETCOLOR, 0, dbcs ? RGB(0, 0, 0) : RGB(0, 255, 0));
  SendDlgItemMessage(dialog, id, KOVTEXT_SETBKCOLOR, 0, dbcs ? RGB(255, 255, 255) : RGB(0, 0, 0));
}

// Hidden lines take no row, so values maps rows back to settings: if the second of three lines is
// hidden, the third lands in row 1 and values[1]. The list must not sort itself. If current is not
// shown, row 0 is selected.
void LV_filldevices(HULINFO ctx, HWND dialog, int id, const LVDEVICELINE* lines, int n, SHORT current,
                    SHORT* values) {
  SendDlgItemMessage(dialog, id, CB_RESETCONTENT, 0, 0);
  int count = 0, select = 0;
  for (int i = 0; i < n && count < 4; ++i) {
    if (!lines[i].shown) continue;
    char text[UL_PATHSIZE] = "";
    LV_loadstring(ctx, text, lines[i].text);
    SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (lines[i].value == current) select = count;
    values[count++] = lines[i].value;
  }
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void LV_pickdevice(HWND dialog, int id, const SHORT* values, SHORT* setting) {
  const LRESULT at = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
  // With no selection the index is negative and the setting stays as it was.
  if (at >= 0 && at < 4 && at < SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0)) *setting = values[at];
}

void LV_volumechanged(HWND dialog, int spin, int value, SHORT* skip, SHORT* setting) {
  // The flag swallows a single notification and clears itself.
  if (*skip) {
    *skip = 0;
    return;
  }
  const LRESULT v = SendDlgItemMessage(dialog, spin, KOVSPIN_GETVALUE, 0, 0);
  SetDlgItemInt(dialog, value, static_cast<UINT>(v), TRUE);
  *setting = static_cast<SHORT>(v);
}

std::string LV_withext(const char* name, const char* ext) {
  std::string s = name;
  const size_t dot = s.rfind('.');
  const size_t slash = s.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "a.b\msg" keeps its name and gains ext.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
  return s + ext;
}

bool LV_exists(const char* name) { return GetFileAttributes(name) != INVALID_FILE_ATTRIBUTES; }

ULERROR LV_waitcursor(HULINFO ctx, HWND window, const std::function<ULERROR()>& fn) {
  if (window) SetCapture(window);
  UL_showhourglass(ctx, -1);
  const ULERROR rc = fn();
  UL_showhourglass(ctx, 1);
  if (window) ReleaseCapture();
  return rc;
}

// While the device is busy the dialog stays open and only the stop request is recorded.
void LV_doneorstop(HWND dialog, UINT_PTR timer) {
  if (VP_devdata.localbusy == 0) {
    KillTimer(dialog, timer);
    EndDialog(dialog, 1);
  } else {
    LV_usercommand = 1;
  }
}

void LV_pickbits(HWND dialog, int id) {
  const LRESULT at = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
  if (at >= 0 && at < VP_devdata.nbits) OM_global.LOCALBITSPERSAMPLE = VP_devdata.bitschoice[at];
}
