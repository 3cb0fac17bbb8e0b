// KOVLED: one seven-segment digit drawn from cell "digit" of KOVICON's strip
// 999 (eleven 40x56 cells: 0-9, blank), stretched over the client area. Its
// one window value holds the digit; it has no property block.
#include "kd_internal.h"
#include "kovicon.h"

namespace {

constexpr int kCellW = 40, kCellH = 56, kBlank = 10;

void led_paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD digit = static_cast<DWORD>(GetWindowLong(hwnd, 0));
  if (digit > kBlank) digit = kBlank;
  HBITMAP strip = IL_LoadBitmap(MAKEINTRESOURCE(999));
  if (strip) {
    HDC mdc = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mdc, strip);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, rc.right, rc.bottom, mdc, static_cast<int>(digit) * kCellW, 0, kCellW, kCellH, SRCCOPY);
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(strip);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

KOV_EXPORT LRESULT LEDWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      // The low word of the style is the digit shown at first (0 in every template).
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      SetWindowLong(hwnd, 0, LOWORD(static_cast<DWORD>(cs->style)));
      return 0;
    }
    case BM_SETCHECK:
      if (wp > kBlank) return 0;
      SetWindowLong(hwnd, 0, static_cast<LONG>(wp));
      InvalidateRect(hwnd, nullptr, FALSE);
      UpdateWindow(hwnd);
      return 1;
    case BM_GETCHECK:
      return GetWindowLong(hwnd, 0);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_PAINT:
      led_paint(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}
KOV_ORDINAL(10, LEDWndProc);
