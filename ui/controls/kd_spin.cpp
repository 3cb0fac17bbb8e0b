// KOVSPIN: an up/down arrow pair that steps a value within a range. Holding
// the button steps at once and then every 150 ms on the platform clock: the
// control polls the button itself and does not return to the message loop
// until it is released.
#include "kd_internal.h"

namespace {

// Steps a value up or down while the left button is held on one of two arrow halves. SPINWndFn
// routes the messages: press notes the half, takes the capture and sends KOVSPIN_STEP to its own
// window, at once and after each wait. step works out the new value from the cursor and sends
// KOVSPIN_SETVALUE, which stores it and notifies the parent. The range, value, half and enabled
// state live in the property block, so WM_CREATE builds it before it sets a field.
enum SpinField { SpinRange, Value, Half, SpinEnabled, kSpinFields };
constexpr int SpinS = KD_OWNSLOT;
constexpr DWORD kWrap = 0x0001;
constexpr DWORD kRepeatMs = 150;

// The casts to short bring the sign back, so a range may have negative ends: the word 0xFFFB reads
// as -5.
short lo(DWORD v) { return static_cast<short>(v & 0xFFFF); }
short hi(DWORD v) { return static_cast<short>(v >> 16); }

RECT half_rect(HWND hwnd, int half) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int mid = rc.bottom / 2;
  // Row mid belongs to neither half, as draw puts the divider there: a client height of 40 gives
  // rows 0 to 19 and 21 to 39.
  return half == 1 ? RECT{0, 0, rc.right, mid} : RECT{0, mid + 1, rc.right, rc.bottom};
}

// The arrow: its base starts at the width less 4 and shrinks by 2 until its
// height fits the half less 6.
void arrow(HDC dc, const RECT& r, bool up, bool enabled, int shift) {
  // A half 20 wide and 12 high starts at base 16, whose height is 8, and stops at base 12, whose
  // height is 6.
  int base = (r.right - r.left) - 4;
  while (base > 1 && (base - 1) / 2 + 1 > (r.bottom - r.top) - 6) base -= 2;
  if (base < 1) return;
  int h = (base - 1) / 2 + 1;
  int cx = (r.left + r.right) / 2 + shift, top = r.top + ((r.bottom - r.top) - h) / 2 + shift;
  POINT tri[3];
  if (up) tri[0] = {cx, top}, tri[1] = {cx + base / 2, top + h - 1}, tri[2] = {cx - base / 2, top + h - 1};
  else tri[0] = {cx - base / 2, top}, tri[1] = {cx + base / 2, top}, tri[2] = {cx, top + h - 1};
  HPEN pen = CreatePen(PS_SOLID, 1, enabled ? 0 : 0xFFFFFF);
  HGDIOBJ op = SelectObject(dc, pen);
  HGDIOBJ ob = SelectObject(dc, GetStockObject(enabled ? BLACK_BRUSH : NULL_BRUSH));
  Polygon(dc, tri, 3);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(pen);
  // The edge from tri[1] to tri[2] is redrawn in the opposite colour: the base of the up arrow,
  // the right slope of the down arrow.
  HPEN edge = CreatePen(PS_SOLID, 1, enabled ? 0xFFFFFF : 0);
  op = SelectObject(dc, edge);
  MoveToEx(dc, tri[1].x, tri[1].y, nullptr);
  LineTo(dc, tri[2].x, tri[2].y);
  SelectObject(dc, op);
  DeleteObject(edge);
}

void draw(HWND hwnd, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  HDC mdc = CreateCompatibleDC(dc);
  // Made compatible with dc and not with mdc, because a new memory DC holds a monochrome bitmap.
  HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(mdc, bmp);
  FillRect(mdc, &rc, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  RECT divider{0, rc.bottom / 2, rc.right, rc.bottom / 2 + 1};
  FillRect(mdc, &divider, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  bool enabled = KD_get(hwnd, SpinS, SpinEnabled) != 0;
  // Half keeps its last value after the release, so the capture decides whether anything looks
  // pressed. That is why press releases the capture before its last repaint.
  int pressed = GetCapture() == hwnd ? static_cast<int>(KD_get(hwnd, SpinS, Half)) : 0;
  for (int half = 1; half <= 2; ++half) {
    RECT r = half_rect(hwnd, half);
    UX_drawborder(hwnd, mdc, &r, 1, static_cast<SHORT>(pressed == half ? 0 : 1));
    arrow(mdc, r, half == 1, enabled, pressed == half ? 1 : 0);
  }
  BitBlt(dc, 0, 0, rc.right, rc.bottom, mdc, 0, 0, SRCCOPY);
  SelectObject(mdc, old);
  DeleteObject(bmp);
  DeleteDC(mdc);
}

void spin_repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

// The half under the cursor (1 upper, 2 lower), 0 when it is outside.
int half_under_cursor(HWND hwnd) {
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(hwnd, &pt);
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (!PtInRect(&rc, pt)) return 0;
  return pt.y < rc.bottom / 2 ? 1 : 2;
}

// The cursor's present place counts, not where the press began: outside the control nothing
// changes, and on the other half the direction reverses.
void step(HWND hwnd) {
  int half = half_under_cursor(hwnd);
  if (!half) return;
  if (half != static_cast<int>(KD_get(hwnd, SpinS, Half))) {
    KD_set(hwnd, SpinS, Half, static_cast<DWORD>(half));
    HDC dc = GetDC(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    InvertRect(dc, &rc);  // feedback: the other half took over
    ReleaseDC(hwnd, dc);
  }
  DWORD range = KD_get(hwnd, SpinS, SpinRange);
  short min = lo(range), max = hi(range), v = static_cast<short>(KD_get(hwnd, SpinS, Value)), nv = v;
  bool wrap = (GetWindowLong(hwnd, GWL_STYLE) & kWrap) != 0;
  // With the range 0 to 3, a step up from 3 stays at 3, or goes to 0 with the wrap bit.
  if (half == 1) nv = v < max ? static_cast<short>(v + 1) : (wrap ? min : v);
  else nv = v > min ? static_cast<short>(v - 1) : (wrap ? max : v);
  if (nv != v) SendMessage(hwnd, KOVSPIN_SETVALUE, static_cast<WPARAM>(static_cast<WORD>(nv)), 0);
}

bool button_held() { return GetAsyncKeyState(VK_LBUTTON) < 0; }

void press(HWND hwnd, LPARAM lp) {
  SetFocus(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int y = static_cast<short>(HIWORD(static_cast<DWORD>(lp)));
  KD_set(hwnd, SpinS, Half, y < rc.bottom / 2 ? 1 : 2);
  SetCapture(hwnd);
  spin_repaint(hwnd);
  SendMessage(hwnd, KOVSPIN_STEP, 0, 0);
  // A step notifies the parent, which may destroy the window, hence the IsWindow tests. The button
  // is read again after the wait, so a release during it adds no step.
  while (button_held() && IsWindow(hwnd)) {
    Sleep(kRepeatMs);
    if (auto* p = kovplat::presenter()) p->pump();  // keeps the button and cursor state current
    if (!button_held() || !IsWindow(hwnd)) break;
    SendMessage(hwnd, KOVSPIN_STEP, 0, 0);
  }
  if (IsWindow(hwnd)) {
    ReleaseCapture();
    spin_repaint(hwnd);
  }
}

}  // namespace

KOV_EXPORT LRESULT SPINWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (KD_propmessage(hwnd, SpinS, msg, wp, &r)) return r;
  switch (msg) {
    case WM_CREATE:
      if (!KD_propcreate(hwnd, SpinS, kSpinFields)) return -1;
      KD_set(hwnd, SpinS, SpinEnabled, 1);
      // Sent as a message, so the parent is notified of the 0 before CreateWindowEx has returned
      // the handle.
      SendMessage(hwnd, KOVSPIN_SETVALUE, 0, 0);
      return 0;
    case WM_DESTROY:
      KD_propdestroy(hwnd, SpinS);
      break;
    case KOVSPIN_SETRANGE:
      KD_set(hwnd, SpinS, SpinRange, static_cast<DWORD>(lp));
      return 0;
    case KOVSPIN_GETRANGE: return KD_get(hwnd, SpinS, SpinRange);
    case KOVSPIN_SETVALUE:
      // Sign-extends the low word, so 0xFFFB is stored as 0xFFFFFFFB and KOVSPIN_GETVALUE returns
      // -5. The range is not consulted here; step does that.
      KD_set(hwnd, SpinS, Value, static_cast<DWORD>(static_cast<short>(static_cast<WORD>(wp))));
      KD_notify(hwnd, 1);
      return 0;
    case KOVSPIN_GETVALUE: return static_cast<LRESULT>(static_cast<LONG>(KD_get(hwnd, SpinS, Value)));
    case KOVSPIN_STEP:
      step(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      press(hwnd, lp);
      return 0;
    case WM_ENABLE:
      KD_set(hwnd, SpinS, SpinEnabled, wp ? 1 : 0);
      spin_repaint(hwnd);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (GetWindowLong(hwnd, SpinS)) draw(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}
KOV_ORDINAL(6, SPINWndFn);
