// KOVUX background and borders: the plate pattern, rings and 3-D borders,
// the frames around dialog items, the colour reply of WM_CTLCOLOR messages;
// the percent meter, LED number rows, fitting a string into a width and the
// Yes/No question box.
#include "ux_internal.h"

#include "kovapp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

RECT client_rect(HWND w) {
  RECT r{0, 0, 0, 0};
  GetClientRect(w, &r);
  return r;
}

// An item's window rectangle in the dialog's client coordinates.
RECT rect_in(HWND dialog, HWND item) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(item, &r);
  MapWindowPoints(0, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void paint_items(HWND dialog, HDC dc, SHORT first, SHORT end) {
  bool mono = ux::mono(dialog);
  for (int id = first; id < end; ++id) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) continue;
    LONG style = GetWindowLongA(item, GWL_STYLE);
    SHORT n = (style & 0x200) ? 3 : (style & 0x100) ? 2 : 1;
    SHORT type = (style & 0x1000) ? 1 : 0;
    RECT r = rect_in(dialog, item);
    RECT c = client_rect(item);
    if (IsRectEmpty(&c)) {
      // An empty item stands for a border around the window that follows it.
      HWND next = GetWindow(item, GW_HWNDNEXT);
      if (!next) continue;
      r = rect_in(dialog, next);
      if (!mono) InflateRect(&r, 1, 1);
    }
    InflateRect(&r, n, n);  // the rings lie around the item, not on it
    UX_drawborder(dialog, dc, &r, n, type);
  }
}

void text_part(HDC dc, const RECT& clip, int x, int y, const char* text, COLORREF fg, COLORREF bg) {
  SetTextColor(dc, fg);
  SetBkColor(dc, bg);
  ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &clip, text, static_cast<UINT>(std::strlen(text)), nullptr);
}

}  // namespace

namespace ux {

// The plate (or a given brush) over a rectangle, the pattern starting at
// origin, which is where the window's client origin lies in the DC.
void fill_pattern(HDC dc, HBRUSH brush, const RECT& rect, POINT origin) {
  if (!brush) brush = plate_brush();
  if (!brush) brush = GetStockObject(LTGRAY_BRUSH);  // no plate picture: plain grey
  UnrealizeObject(brush);
  POINT old{0, 0};
  SetBrushOrgEx(dc, origin.x, origin.y, &old);
  FillRect(dc, &rect, brush);
  SetBrushOrgEx(dc, old.x, old.y, nullptr);
}

}  // namespace ux

// The DC is one of the window's client area: the pattern starts at its
// client origin, so every window's plate begins the same way at its corner.
KOV_EXPORT ULERROR UX_paintrectbkgnd(HWND window, HDC dc, HBRUSH brush, const RECT* rect) {
  if (!rect) return ULERR_OPTION;
  ux::fill_pattern(dc, brush, *rect, POINT{0, 0});
  return 0;
}

KOV_EXPORT ULERROR UX_drawbackgnd(HWND window, HDC dc, HBRUSH brush) {
  RECT r = ux::old_look() ? ux::old_inner_area(window) : client_rect(window);
  return UX_paintrectbkgnd(window, dc, brush, &r);
}

KOV_EXPORT ULERROR UX_getparentbkgnd(HWND window, HDC dc, const RECT* rect) {
  if (!rect || IsRectEmpty(rect)) return 0;
  HWND parent = GetParent(window);
  if (!parent) return 0;
  RECT r = *rect;
  MapWindowPoints(window, parent, reinterpret_cast<POINT*>(&r), 2);
  HDC pdc = GetDC(parent);
  BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, pdc, r.left, r.top, SRCCOPY);
  ReleaseDC(parent, pdc);
  return 0;
}

KOV_EXPORT ULERROR UX_drawhiliterect(HWND, HDC dc, const RECT* rect, SHORT n, HPEN pen1, HPEN pen2) {
  if (!rect || n <= 0) return 0;
  int oldrop = SetROP2(dc, R2_COPYPEN);
  HGDIOBJ old = SelectObject(dc, pen1);
  RECT r = *rect;
  if (r.bottom - r.top <= 2 * n) {
    for (int i = 0; i < n; ++i) {
      MoveToEx(dc, r.left, r.top + i, nullptr);
      LineTo(dc, r.right, r.top + i);
    }
  } else if (r.right - r.left <= 2 * n) {
    for (int i = 0; i < n; ++i) {
      MoveToEx(dc, r.left + i, r.top, nullptr);
      LineTo(dc, r.left + i, r.bottom);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      ux::ring(dc, r, pen1, pen2 ? pen2 : pen1);
      InflateRect(&r, -1, -1);
    }
  }
  SelectObject(dc, old);
  SetROP2(dc, oldrop);
  return 0;
}

KOV_EXPORT ULERROR UX_drawborder(HWND window, HDC dc, const RECT* rect, SHORT n, SHORT type) {
  bool mono = ux::mono(window);
  HPEN dark = CreatePen(PS_SOLID, 1, mono ? ux::kBlack : ux::kGrey);
  HPEN light = CreatePen(PS_SOLID, 1, mono ? ux::kBlack : ux::kWhite);
  switch (type) {
    case 0: UX_drawhiliterect(window, dc, rect, n, dark, light); break;
    case 1: case 4096: UX_drawhiliterect(window, dc, rect, n, light, dark); break;
    case 2: UX_drawhiliterect(window, dc, rect, n, dark, dark); break;
    case 3: UX_drawhiliterect(window, dc, rect, n, light, light); break;
    default: break;
  }
  DeleteObject(dark);
  DeleteObject(light);
  return 0;
}

KOV_EXPORT ULERROR UX_drawdlgframe(HWND window, HDC dc, const RECT* rect, SHORT n, COLORREF colour1,
                                   COLORREF colour2) {
  if (!rect) return ULERR_OPTION;
  HPEN a = CreatePen(PS_INSIDEFRAME, 1, colour1);
  HPEN b = CreatePen(PS_INSIDEFRAME, 1, colour2 == static_cast<COLORREF>(-1) ? colour1 : colour2);
  RECT r = *rect;
  for (int i = 0; i < n; ++i) {
    ux::ring(dc, r, a, b);
    InflateRect(&r, -1, -1);
  }
  DeleteObject(a);
  DeleteObject(b);
  return 0;
}

KOV_EXPORT ULERROR UX_drawwindowborder(HWND window) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(window, &r);
  OffsetRect(&r, -r.left, -r.top);
  HDC dc = GetWindowDC(window);
  if (!dc) return 0;
  ux::rings(dc, r, 1, ux::kBlack, ux::kWhite);
  ReleaseDC(window, dc);
  return 0;
}

KOV_EXPORT ULERROR UX_PaintingRect(HWND dialog, HDC dc, SHORT first, SHORT end) {
  paint_items(dialog, dc, first, end);
  return 0;
}

KOV_EXPORT ULERROR UX_PaintRect(HULINFO ctx, HWND dialog, SHORT first, SHORT end) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  paint_items(dialog, dc, first, end);
  EndPaint(dialog, &ps);
  return 0;
}

KOV_EXPORT HBRUSH UX_setdlgcolor(HULINFO, HWND dialog, UINT message, HDC dc, HWND control) {
  if (ux::mono(dialog)) return 0;
  HBRUSH brush = 0;
  switch (message) {
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: brush = GetStockObject(LTGRAY_BRUSH); break;
    case WM_CTLCOLORSTATIC:
      brush = (GetDlgCtrlID(control) & 0x8000) ? GetStockObject(NULL_BRUSH) : ux::plate_brush();
      break;
    default: return 0;  // message boxes, edits, list boxes and scroll bars keep their own
  }
  if (!brush) return 0;
  UnrealizeObject(brush);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ux::kBlack);
  return brush;
}

// ---- meters, digits and strings -------------------------------------------------------
KOV_EXPORT ULERROR UX_drawmeter(HULINFO ctx, HWND dialog, SHORT item, SHORT percent, const char* text) {
  HWND w = GetDlgItem(dialog, item);
  if (!w) return ULERR_OPTION;
  RECT r = client_rect(w);
  InflateRect(&r, -1, -1);
  if (IsRectEmpty(&r)) return 0;
  int inner = r.right - r.left;
  int split = r.left + inner * percent / 100;
  HDC dc = GetDC(w);
  const char* t = text ? text : "";
  SIZE x{0, 0}, ts{0, 0};
  GetTextExtentPoint32A(dc, "X", 1, &x);
  GetTextExtentPoint32A(dc, t, static_cast<int>(std::strlen(t)), &ts);
  int tx = r.left + inner / 2 - ts.cx / 2;
  int ty = r.top + (r.bottom - r.top - x.cy + 1) / 2;
  RECT left{r.left, r.top, split, r.bottom}, right{split, r.top, r.right, r.bottom};
  if (ux::mono(dialog)) {
    // Black and white: the left part is the DC's own colours swapped.
    COLORREF fg = GetTextColor(dc), bg = GetBkColor(dc);
    text_part(dc, left, tx, ty, t, bg, fg);
    text_part(dc, right, tx, ty, t, fg, bg);
  } else {
    text_part(dc, left, tx, ty, t, ux::kWhite, 0xFF0000);
    text_part(dc, right, tx, ty, t, ux::kBlack, ux::kWhite);
  }
  ReleaseDC(w, dc);
  return 0;
}

KOV_EXPORT ULERROR UX_setLEDdigit(HWND dialog, SHORT first, SHORT last, LONG value) {
  if (value < 0) return ULERR_OPTION;
  int id = first;
  do {
    if (HWND led = GetDlgItem(dialog, id)) {
      SendMessageA(led, BM_SETCHECK, static_cast<WPARAM>(value % 10), 0);
      UpdateWindow(led);
    }
    value /= 10;
    ++id;
  } while (value > 0);
  for (; id <= last; ++id) {
    if (HWND led = GetDlgItem(dialog, id)) {
      SendMessageA(led, BM_SETCHECK, 10, 0);  // blank cell
      UpdateWindow(led);
    }
  }
  return 0;
}

KOV_EXPORT ULERROR UX_fitstring(HULINFO ctx, HDC dc, char* string, SHORT width) {
  if (!string) return ULERR_OPTION;
  std::string s = string;
  s += '\t';
  int blank = static_cast<int>(LOWORD(UL_GetTextExtent(dc, " ", 1)));
  UL_errdebuglong(ctx, "UX_fitstring width=", width);
  int extent = static_cast<int>(LOWORD(UL_GetTextExtent(dc, s.c_str(), static_cast<int>(s.size()))));
  while (extent >= width - blank) {
    if (s.size() < 2) {
      s.clear();  // even the tab alone is too wide
      break;
    }
    s.erase(s.size() - 2, 1);  // the last character before the tab
    extent = static_cast<int>(LOWORD(UL_GetTextExtent(dc, s.c_str(), static_cast<int>(s.size()))));
  }
  UL_errdebuglong(ctx, "new width=", width - blank);
  UL_errdebugstring(ctx, "  string=", s.c_str());
  UL_errdebuglong(ctx, "x extent=", extent);
  std::memcpy(string, s.c_str(), s.size() + 1);
  return 0;
}

KOV_EXPORT ULERROR UX_messagebox(HULINFO ctx, HWND window, const char* library, UINT id, SHORT* answer) {
  if (answer) *answer = 2;
  char text[256] = "", title[81] = "";
  ULERROR rc = UL_xloadmessage(ctx, text, library, id, sizeof text);
  if (rc) return rc;
  APP_getdata(APP_TITLE, title, sizeof title);
  int r = MessageBoxA(window, text, title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND);
  if (answer) *answer = r == IDYES ? 0 : 1;
  return 0;
}
