// KOVUX window placement: centring on the parent or the screen, rectangle
// conversion, the status text, modeless dialogs placed under the dialog
// parent window with the open and close notes to the main window, resizing
// the main window for a dialog, folding dialogs and caption colours.
#include "ux_internal.h"
#include "kovdlg.h"

#include <algorithm>

namespace {


RECT window_rect(HWND w) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(w, &r);
  return r;
}

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// One direction of the centring: the parent's span when it is wide enough
// and the window's centre placed at its start lies on the screen.
int centre(bool parent_ok, int pstart, int pspan, int size, int screen) {
  int start = 0, span = screen;
  if (parent_ok && pspan >= size && pstart + size / 2 >= 0 && pstart + size / 2 <= screen) {
    start = pstart;
    span = pspan;
  }
  int at = start + (span - size) / 2;
  if (at + size > screen) at = screen - size;
  return std::max(at, 0);  // a window larger than the screen starts at its edge
}

HWND slot_window(HULINFO ctx, SHORT slot, ULERROR* rc) {
  DWORD w = 0;
  *rc = UL_gethandle(ctx, &w, slot);
  return static_cast<HWND>(w);
}

}  // namespace

KOV_EXPORT ULERROR UX_centerwindow(HULINFO ctx, HWND window) {
  ux::set_last_context(ctx);
  RECT r = window_rect(window);
  int w = width(r), h = height(r);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  HWND parent = GetParent(window);
  bool visible = parent && IsWindowVisible(parent);
  RECT p = visible ? window_rect(parent) : RECT{0, 0, 0, 0};
  int x = centre(visible, p.left, width(p), w, sw);
  int y = centre(visible, p.top, height(p), h, sh);
  SetWindowPos(window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

KOV_EXPORT ULERROR UX_convertrect(HWND child, RECT* rect) {
  if (!rect) return ULERR_OPTION;
  MapWindowPoints(child, GetParent(child), reinterpret_cast<POINT*>(rect), 2);
  return 0;
}

KOV_EXPORT ULERROR UX_setstatustext(HULINFO ctx, const char* text, char* old) {
  ULERROR rc = 0;
  HWND status = slot_window(ctx, ULSLOT_STATUSWND, &rc);
  if (rc) return rc;
  if (old) GetWindowTextA(status, old, 80);  // at most 79 characters and the zero
  SetWindowTextA(status, text ? text : "");
  return 0;
}

KOV_EXPORT ULERROR UX_aligndlgwindow(HULINFO ctx, HWND dialog, SHORT force) {
  ULERROR rc = 0;
  HWND under = slot_window(ctx, ULSLOT_DLGPARENT, &rc);
  if (rc) return rc;
  RECT p = window_rect(under), d = window_rect(dialog);
  // No dialog parent on the screen (none, or a window hidden meanwhile):
  // the dialog goes under the top of the main window's client area, where
  // the main window shows its views, rather than where no window is.
  ULERROR mrc = 0;
  HWND main = slot_window(ctx, ULSLOT_MAINWND, &mrc);
  if (!(under && IsWindowVisible(under)) && main && IsWindowVisible(main) && !IsIconic(main)) {
    GetClientRect(main, &p);
    MapWindowPoints(main, 0, reinterpret_cast<POINT*>(&p), 2);
  }
  int x = p.left + std::max(0, (width(p) - width(d)) / 2), y = p.top + 1;
  if (force == 0 && (x + width(d) > GetSystemMetrics(SM_CXFULLSCREEN) ||
                     y + height(d) > GetSystemMetrics(SM_CYFULLSCREEN))) {
    UX_centerwindow(ctx, dialog);
    return 1;
  }
  SetWindowPos(dialog, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

KOV_EXPORT ULERROR UX_dlgopen(HULINFO ctx, HWND dialog, SHORT flag) {
  ULERROR rc = UX_aligndlgwindow(ctx, dialog, flag);
  ULERROR mrc = 0;
  HWND main = slot_window(ctx, ULSLOT_MAINWND, &mrc);
  if (main) PostMessageA(main, WM_USER, UXN_DLGOPEN, MAKELONG(static_cast<WORD>(flag), dialog & 0xFFFF));
  return rc > 1 ? rc : 0;
}

KOV_EXPORT ULERROR UX_dlgclose(HULINFO ctx, SHORT id) {
  ULERROR rc = 0;
  HWND main = slot_window(ctx, ULSLOT_MAINWND, &rc);
  if (rc) {
    UL_errmsg(ctx, "UX_dlgclose", rc);
    return rc;
  }
  PostMessageA(main, WM_USER, UXN_DLGCLOSE, MAKELONG(0, static_cast<WORD>(id)));
  return 0;
}

KOV_EXPORT ULERROR UX_sizeparent(HULINFO ctx, HWND dialog, RECT* saved, SHORT flags) {
  ULERROR rc = 0;
  HWND main = slot_window(ctx, ULSLOT_MAINWND, &rc);
  if (rc) return rc;
  RECT m = window_rect(main);
  if (saved) *saved = m;
  if (flags == 0) return 0;
  HWND under = slot_window(ctx, ULSLOT_DLGPARENT, &rc);
  if (rc) return rc;
  RECT p = window_rect(under), d = window_rect(dialog);
  int w = width(m), h = height(m);
  if ((flags & 1) && width(d) > width(p)) w += width(d) - width(p);
  if (flags & 2) h += height(d) - height(p) + 2 * GetSystemMetrics(SM_CYBORDER);
  MoveWindow(main, m.left, m.top, w, h, TRUE);
  UpdateWindow(main);
  return 0;
}

KOV_EXPORT ULERROR UX_restoreparent(HULINFO ctx, const RECT* saved) {
  if (!saved || IsRectEmpty(saved)) return 0;
  ULERROR rc = 0;
  HWND main = slot_window(ctx, ULSLOT_MAINWND, &rc);
  if (rc) return rc;
  SetWindowPos(main, 0, 0, 0, width(*saved), height(*saved), SWP_NOMOVE | SWP_NOZORDER);
  return 0;
}

KOV_EXPORT ULERROR UX_folddlg(HULINFO ctx, HWND dialog, SHORT button, SHORT mode) {
  bool unfold = button == 17;
  HWND marker = GetDlgItem(dialog, unfold ? 16 : 15);
  if (!marker) return ULERR_OPTION;
  RECT d = window_rect(dialog), m = window_rect(marker);
  int w = mode == 1 ? m.right - d.left : width(d);
  int h = mode == 1 ? height(d) : m.bottom - d.top;
  SetWindowPos(dialog, 0, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
  if (HWND b = GetDlgItem(dialog, 17)) ShowWindow(b, unfold ? SW_HIDE : SW_SHOW);
  if (HWND b = GetDlgItem(dialog, 18)) ShowWindow(b, unfold ? SW_SHOW : SW_HIDE);
  return 0;
}

KOV_EXPORT ULERROR UX_setcolorcaption(HULINFO ctx, HWND dialog, SHORT active, SHORT item) {
  HWND text = GetDlgItem(dialog, item);
  if (!text) return ULERR_OPTION;
  if (GetSystemMetrics(SM_DBCSENABLED)) {
    SendMessageA(text, KOVTEXT_SETCOLOR, 0, ux::kBlack);
    SendMessageA(text, KOVTEXT_SETBKCOLOR, 0, ux::kWhite);
    SendMessageA(text, WM_SETFONT, GetStockObject(SYSTEM_FONT), TRUE);
    return 0;
  }
  SendMessageA(text, KOVTEXT_SETCOLOR, 0, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  SendMessageA(text, KOVTEXT_SETBKCOLOR, 0, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  return 0;
}
