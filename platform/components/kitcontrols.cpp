// Painting and input of the kit's label, group box, button and meter.
#include "kitcontrols.h"

#include <algorithm>

namespace {
const char kKitClass[] = "KitControl";
}  // namespace

namespace kit {

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Frame(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

void Text(HDC dc, const std::string& s, RECT r, UINT format, COLORREF color) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  // The font is a stock object, so it is selected out again but not deleted.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, format);
  SelectObject(dc, old);
}

void Bevel(HDC dc, const RECT& r, bool raised) {
  const COLORREF light = RGB(255, 255, 255);
  // Raised and lowered use the same strokes with the two colours swapped.
  HPEN lt = CreatePen(PS_SOLID, 1, raised ? light : kShadow);
  HPEN dk = CreatePen(PS_SOLID, 1, raised ? kShadow : light);
  HGDIOBJ old = SelectObject(dc, lt);
  // LineTo leaves out its end point. The first pen goes up the left side and along the top, and
  // the second carries on from the top right corner, down and back along the bottom, so each
  // corner is drawn once.
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, dk);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  // A pen must be out of the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(lt);
  DeleteObject(dk);
}

}  // namespace kit

using namespace kit;

void TKitControl::SetCaption(const std::string& c) {
  if (c == caption_) return;
  caption_ = c;
  Repaint();
}

void TKitControl::Repaint() {
  // Before the window exists there is nothing to invalidate; its first WM_PAINT draws the state
  // held by then.
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

void TKitControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The class has to be registered before a window can be created under its name.
  RegisterKitClass(kKitClass, 0);
  params.WinClassName = kKitClass;
  params.Caption = caption_;
}

LRESULT TKitControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also validates the update region; without it Windows would keep sending
      // WM_PAINT.
      HDC dc = BeginPaint(Handle(), &ps);
      RECT client;
      GetClientRect(Handle(), &client);
      Paint(dc, client);
      EndPaint(Handle(), &ps);
      return 0;
    }
    // Claiming the background as erased avoids flicker, but it obliges each Paint to fill the
    // whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: Repaint(); return DefaultHandler(msg, wp, lp);
    case WM_LBUTTONUP:
      if (OnClick) OnClick(this);
      return 0;
    default: return DefaultHandler(msg, wp, lp);
  }
}

void TLabel::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, kFace);
  Text(dc, Caption(), client, DT_LEFT | DT_TOP | DT_NOPREFIX);
}

void TGroupBox::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, kFace);
  // The frame starts 7 pixels down, so its top line falls within the 16-pixel band of the caption.
  RECT frame{client.left, client.top + 7, client.right, client.bottom};
  Frame(dc, frame, kShadow);
  Text(dc, " " + Caption() + " ", RECT{client.left + 8, client.top, client.right, client.top + 16}, DT_LEFT | DT_NOPREFIX);
}

void TButton::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, kFace);
  Frame(dc, client, RGB(0, 0, 0));
  RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  Frame(dc, inner, kShadow);
  Text(dc, Caption(), client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void TMeter::SetProgress(int p) {
  // Clamping here is what lets StepIt add blindly: 95 of 100 plus 10 stops at 100.
  p = std::clamp(p, 0, max_);
  if (p == progress_) return;
  progress_ = p;
  Repaint();
}

void TMeter::SetMax(int m) {
  // A maximum of at least 1 keeps the division in Paint from dividing by zero. Progress is cut to
  // the new maximum, not scaled.
  max_ = std::max(m, 1);
  progress_ = std::min(progress_, max_);
  Repaint();
}

void TMeter::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, RGB(255, 255, 255));
  Frame(dc, client, kShadow);
  int inner = client.right - client.left - 2;
  // The product is taken in 64 bits so that large values cannot overflow. A client 102 wide has
  // 100 inside, and 50 of 200 fills 25 of them.
  int filled = static_cast<int>(static_cast<long long>(inner) * progress_ / max_);
  if (filled > 0) Fill(dc, RECT{client.left + 1, client.top + 1, client.left + 1 + filled, client.bottom - 1}, kFill);
}
