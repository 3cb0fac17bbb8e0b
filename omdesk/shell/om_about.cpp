// The about box and its folded splash form, the logo (KOVAPP's bitmap, drawn
// 1:1 or scaled down to its frame), the menu texts on the status line, the
// window-position and send-status checks, and the shell's empty hooks.
#include "omshellhooks.h"
#include "omabout.h"

#include "kovapp.h"
#include "kovbd.h"
#include "kovlib2.h"
#include "kovut.h"
#include "kovux.h"
#include "omnotbuilt.h"
#include "omshell.h"
#include "omtask.h"
#include "vpdispatch.h"
#include "kovsf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The last slot is kept for the window's system menu, so at most six popups of the menu bar are
// tracked.
constexpr int kMenus = 7;
HMENU g_menus[kMenus] = {};
// Runs parallel to g_menus: the popup found in slot i shows status kMenuStatus[i], and 99 belongs
// to the system menu.
const SHORT kMenuStatus[kMenus] = {1, 2, 3, 4, 5, 6, 99};
// g_aboutModal tells the dialog procedure how to close; g_foldRequest is used up by the next box
// to open.
SHORT g_aboutModal = 0, g_foldRequest = 0, g_foldHeight = 0;

// The logo kept by ORM_displaylogo.
struct KeptLogo {
  std::string bits;
  int width = 0, height = 0;
} g_logo;

// The caller owns the bitmap returned and must delete it; 0 means there is none.
HBITMAP logo_bitmap() {
  DWORD handle = 0;
  if (APP_getdata(APP_LOGO, reinterpret_cast<char*>(&handle), sizeof handle + 1) != 0) return 0;
  return static_cast<HBITMAP>(handle);
}

// A frame made shorter by the folded height.
void shorten(HWND dialog, int id, int by) {
  HWND w = GetDlgItem(dialog, id);
  if (!w) return;
  RECT r;
  GetWindowRect(w, &r);
  SetWindowPos(w, 0, 0, 0, r.right - r.left, r.bottom - r.top - by, SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(w, nullptr, TRUE);
}

// Screen coordinates, so only the difference of two markers means anything; a missing control
// gives 0.
int marker_bottom(HWND dialog, int id) {
  RECT r{};
  if (HWND w = GetDlgItem(dialog, id)) GetWindowRect(w, &r);
  return r.bottom;
}

}  // namespace

void ORM_aboutfold(SHORT on) { g_foldRequest = on; }

const char* ORM_versiontext(SHORT edition) {
  switch (edition) {
    case 0: return "3.10-261214";
    case 1: return "3.10a-261214";
    default: return "3.10b-261214";
  }
}

ULERROR ORM_about(HULINFO ctx, HWND owner, SHORT modal) {
  // Set before the dialog exists, because WN_ormabout reads it when the box closes.
  g_aboutModal = modal;
  const LPCSTR name = MAKEINTRESOURCEA(5097);
  if (modal) {
    INT_PTR r = DialogBoxParamA(OM_global.langinst, name, owner, WN_ormabout, 0);
    if (r == -1) {
      UL_errmsg(ctx, "ORM_about", ORMERR_NODIALOG);
      return ORMERR_NODIALOG;
    }
    return 0;
  }
  ORM.hDlgAbout = CreateDialogParamA(OM_global.langinst, name, owner, WN_ormabout, 0);
  if (!ORM.hDlgAbout) {
    UL_errmsg(ctx, "ORM_about", ORMERR_NODIALOG);
    return ORMERR_NODIALOG;
  }
  ShowWindow(ORM.hDlgAbout, SW_SHOW);
  SetWindowPos(ORM.hDlgAbout, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  return 0;
}

// A command from whichever control closes the box, since the control id is not looked at.
INT_PTR WN_ormabout(HWND dialog, UINT msg, WPARAM, LPARAM) {
  HULINFO ctx = ORM.ulinfo;
  switch (msg) {
    case WM_INITDIALOG: ORM_aboutinit(ctx, dialog); return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dialog, &ps);
      // The logo is drawn through the dialog's own DC, so the client rectangle of control 50 has
      // to be converted first.
      if (HWND area = GetDlgItem(dialog, 50)) {
        RECT r;
        GetClientRect(area, &r);
        UX_convertrect(area, &r);
        ORM_paintlogo(ctx, area, dc, &r);
      }
      EndPaint(dialog, &ps);
      return 1;
    }
    case WM_CLOSE:
    case WM_COMMAND:
      ORM_aboutclosehook(ctx, dialog);
      // EndDialog ends the modal loop inside DialogBoxParamA; a modeless box has no such loop and
      // must be destroyed, and its kept handle cleared.
      if (g_aboutModal) {
        EndDialog(dialog, 0);
      } else {
        DestroyWindow(dialog);
        ORM.hDlgAbout = 0;
      }
      return 1;
  }
  return 0;
}

ULERROR ORM_aboutinit(HULINFO ctx, HWND dialog) {
  g_foldHeight = 0;
  if (g_foldRequest) {
    UX_folddlg(ctx, dialog, 17, 0);
    // Measured after the fold and used below to take the same height off frames 20 and 21, which
    // would otherwise keep their full length.
    g_foldHeight = static_cast<SHORT>(marker_bottom(dialog, 15) - marker_bottom(dialog, 16));
    // One request folds one box: the next about box opens in full unless ORM_aboutfold is called
    // again.
    g_foldRequest = 0;
    EnableWindow(GetDlgItem(dialog, 1), FALSE);
  }
  UX_centerwindow(ctx, dialog);
  if (g_foldHeight > 0) {
    shorten(dialog, 20, g_foldHeight);
    shorten(dialog, 21, g_foldHeight);
  }
  char label[80] = "", product[81] = "";
  // Control 202 only supplies the label: its text is moved in front of the version in control 101,
  // so "Version" with edition 0 becomes "Version 3.10-261214".
  GetDlgItemTextA(dialog, 202, label, sizeof label);
  std::string version = std::string(label) + " ";
  SetDlgItemTextA(dialog, 202, "");
  APP_getdata(APP_PRODUCT, product, sizeof product);
  SetDlgItemTextA(dialog, 201, product);
  version += ORM_versiontext(OM_global.edition);
  SetDlgItemTextA(dialog, 101, version.c_str());
  return 0;
}

ULERROR ORM_aboutclosehook(HULINFO, HWND) { return 0; }

// Centres the logo in rect, scaled down in proportion when it is too large but never enlarged. The
// side with the smaller percentage decides: a 200x100 logo in a 100x80 frame gives 50 and 80, so
// the width rules, the logo becomes 100x50 and its top lies 15 below the frame's.
void ORM_logoplace(int w, int h, const RECT* rect, RECT* drawn) {
  const int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  int dw = w, dh = h;
  if (w > rw || h > rh) {
    // Each division happens only when the logo's side is larger than the frame's, so a zero size
    // is not divided by.
    const int pw = rw < w ? rw * 100 / w : 100, ph = rh < h ? rh * 100 / h : 100;
    if (pw <= ph) {
      dw = rw, dh = h * rw / w;
    } else {
      dw = w * rh / h, dh = rh;
    }
  }
  drawn->left = rect->left + std::abs(dw - rw) / 2;
  drawn->top = rect->top + std::abs(dh - rh) / 2;
  drawn->right = drawn->left + dw;
  drawn->bottom = drawn->top + dh;
}

ULERROR ORM_paintlogo(HULINFO ctx, HWND, HDC dc, const RECT* rect) {
  HBITMAP logo = logo_bitmap();
  if (!logo) {
    ORM_beep();
    return ORMERR_NOBITMAP;
  }
  FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  BITMAP bm{};
  GetObjectA(logo, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) {
    DeleteObject(logo);
    ORM_beep();
    return ORMERR_NOBITMAP;
  }
  HGDIOBJ old = SelectObject(mem, logo);
  RECT d;
  ORM_logoplace(bm.bmWidth, bm.bmHeight, rect, &d);
  // Drops surplus rows and columns when shrinking; the default mode would combine their pixels and
  // spoil the colours.
  SetStretchBltMode(dc, COLORONCOLOR);
  if (d.right - d.left == bm.bmWidth && d.bottom - d.top == bm.bmHeight)
    BitBlt(dc, d.left, d.top, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  else
    StretchBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // The logo must be out of the memory DC before it is deleted, as GDI does not delete a selected
  // bitmap.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(logo);
  (void)ctx;
  return 0;
}

ULERROR ORM_displaylogo(HULINFO ctx, HWND) {
  HBITMAP logo = logo_bitmap();
  if (!logo) {
    UL_errmsg(ctx, "ORM_displaylogo", ORMERR_NOBITMAP);
    ORM_beep();
    return ORMERR_NOBITMAP;
  }
  BITMAP bm{};
  GetObjectA(logo, sizeof bm, &bm);
  // Room for whole rows with their padding: one plane, 64 rows of 128 bytes take 8192 bytes. The
  // cast comes first so that the product is computed as size_t.
  g_logo.bits.assign(static_cast<size_t>(bm.bmPlanes) * bm.bmHeight * bm.bmWidthBytes, '\0');
  GetBitmapBits(logo, static_cast<LONG>(g_logo.bits.size()), g_logo.bits.data());
  g_logo.width = bm.bmWidth;
  g_logo.height = bm.bmHeight;
  DeleteObject(logo);
  return 0;
}

SHORT ORM_getstatus(HULINFO) { return ORM.status; }

ULERROR ORM_menuselect(HULINFO ctx, WPARAM wp, HMENU menu) {
  SHORT id = 0;
  // 0xFFFF means the menu was closed. It has the MF_POPUP bit set too, so this test must come
  // before the popup test.
  if (HIWORD(wp) == 0xFFFF) {
    id = ORM_STATUSREADY;
    menuOpen = 0;
  } else if (!(HIWORD(wp) & MF_POPUP)) {
    HE_setcontextid(ctx, LOWORD(wp));
    id = static_cast<SHORT>(LOWORD(wp));
  } else {
    // For a popup the low word is its position in the menu, not a command id.
    HMENU popup = GetSubMenu(menu, LOWORD(wp));
    int i = 0;
    while (i < kMenus && (g_menus[i] == 0 || g_menus[i] != popup)) ++i;
    // A popup not in the table, such as a nested one, leaves the status line as it is.
    if (i == kMenus) return 0;
    id = kMenuStatus[i];
  }
  ORM_setstatus(ctx, id);
  return 0;
}

ULERROR ORM_loadmenus(HULINFO, HWND window) {
  HMENU bar = window && IsWindow(window) ? GetMenu(window) : 0;
  if (!bar) return 0;
  // Slots beyond a shorter menu bar stay 0, which ORM_menuselect skips.
  std::memset(g_menus, 0, sizeof g_menus);
  const int n = GetMenuItemCount(bar);
  for (int i = 0; i < n && i < kMenus - 1; ++i) g_menus[i] = GetSubMenu(bar, i);
  g_menus[kMenus - 1] = GetSystemMenu(window, FALSE);
  return 0;
}

ULERROR ORM_checkwindowpos(HULINFO ctx) {
  RECT saved{OM_global.WINDOWX, OM_global.WINDOWY, OM_global.WINDOWX + OM_global.windowcx,
             OM_global.WINDOWY + OM_global.windowcy};
  RECT desk{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, both;
  // Any overlap with the primary screen keeps the saved place. With WINDOWX -500 and windowcx 400
  // the right edge is at -100, so the default place is used.
  if (IntersectRect(&both, &saved, &desk)) return 0;
  ORM_defaultrect(ctx);
  if (ORM.hWndMain)
    MoveWindow(ORM.hWndMain, ORM_prefs.placeX, ORM_prefs.placeY, ORM_prefs.placeWidth, ORM_prefs.placeHeight, TRUE);
  settingsChanged = 1;
  ORM.settingsDirty = 1;
  return 0;
}

// The queue's failed and held counts, which the fax desk library keeps up to
// date on every poll.
static SHORT g_failedCount = 0, g_heldCount = 0;

ULERROR ORM_checksendstatus(HULINFO ctx, SHORT force) {
  // The earlier status is kept and put back after the poll, whether it succeeds or fails.
  SHORT before = ORM_setstatus(ctx, 701);
  // The -1 marks a count as not delivered: the totals change only when both counts arrive.
  SHORT c0 = -1, c1 = -1;
  ULERROR rc = PD_checkqueue(ctx, force, &c0, &c1, &g_failedCount, &g_heldCount);
  if (!rc && c0 >= 0 && c1 >= 0) {
    totalCount = c0;
    sendCount = c1;
    ORM_seticontitle(ctx);
    // The caption tells the counts only while minimised; shown normally, the
    // status area shows them, and it must not wait for the next resize.
    if (ORM.hWndMain && !IsIconic(ORM.hWndMain)) SendMessage(ORM.hWndMain, WM_USER, 12, 0);
  }
  ORM_setstatus(ctx, before);
  if (rc) UL_errmsg(ctx, "ORM_checksendstatus", rc);
  return rc;
}

// A busy desk answers 0 as well, so the caller cannot tell that nothing was opened.
ULERROR ORM_viewreceivedfax(HULINFO ctx, SHORT, SHORT) {
  ORM_beep();
  SHORT busy = 0;
  L2_busytest(ctx, 6, &busy);
  if (busy) return 0;
  L2_setbusy(ctx, 6, 1);
  ULERROR rc = 0;
  if (ORM_prefs.autoAddFolder) {
    SHORT count = 0;
    rc = L2_getvalue(ctx, &count);
    if (!rc && count <= 0) rc = PD_viewafax(ctx, 0);
  }
  ORM_endcommand(ctx);
  return rc;
}

// An item that cannot be read counts as no active call.
SHORT ORM_checkcallactive(HULINFO ctx) {
  WORD state = 0;
  return BD_readitem(ctx, 5207, 1, &state) == 0 && state == 2 ? 1 : 0;
}

// Turns a message into a file dialog filter. The text's last character is its separator:
// "Fax|*.fax|" becomes "Fax", "*.fax" and, with the string's own terminator, the double zero that
// ends the list.
ULERROR ORM_loadfilter(HULINFO ctx, char* out, UINT id) {
  if (ULERROR rc = UL_loadmessage(ctx, out, "KOVLANG", id)) return rc;
  size_t n = std::strlen(out);
  if (n == 0) return 0;
  const char sep = out[n - 1];
  for (size_t i = 0; i < n; ++i)
    if (out[i] == sep) out[i] = 0;
  return 0;
}

ULERROR FX_showbusy(HULINFO ctx, SHORT* shown) {
  *shown = 0;
  UL_errdebugint(ctx, "FX_busy = ", FX_busy);
  if (!FX_busy) return 0;
  char title[UL_PATHSIZE] = "";
  UL_getpathname(ctx, title, ULPATH_TITLE);
  DWORD main = 0;
  // Without the main window's handle no message appears, and shown stays 0 although a session is
  // busy.
  if (ULERROR rc = UL_gethandle(ctx, &main, ULSLOT_MAINWND)) return rc;
  MessageBoxA(static_cast<HWND>(main), "Fax Session Is Busy", title, MB_OK);
  *shown = 1;
  return 0;
}

LRESULT ORM_statewndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

ULERROR LB_customscripthook(HULINFO, LONG) { return 0; }

ULERROR LV_test2(HULINFO ctx) {
  UL_errdebug(ctx, "LV_test2");
  return LV_devbeep(ctx);
}

ULERROR LV_test3(HULINFO ctx) {
  UL_errdebug(ctx, "LV_test3");
  return 0;
}
