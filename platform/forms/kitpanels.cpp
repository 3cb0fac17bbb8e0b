// Painting of frames, 3-D panels, ribbon buttons and the pictures (power
// switch off and on, handset on and off the hook), and their clicks.
#include "kitpanels.h"

namespace forms {

namespace {

// Paints the runtime's frames, panels, ribbon buttons and pictures with plain GDI calls and hands
// the kit's OnClick on to their own Click events. Each Paint redraws everything from the control's
// current state, using the small helpers below. SetValue and SetImage therefore only store the new
// state and invalidate the window if there is one; before that, the first paint picks the state
// up.
constexpr COLORREF kFace = RGB(192, 192, 192), kShadow = RGB(128, 128, 128), kLight = RGB(255, 255, 255),
                   kDark = RGB(64, 64, 64);

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c, int width = 1) {
  HPEN p = CreatePen(PS_SOLID, width, c);
  HGDIOBJ old = SelectObject(dc, p);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  // The old pen goes back first, since GDI does not delete an object that is still selected into a
  // device context.
  SelectObject(dc, old);
  DeleteObject(p);
}

// LineTo leaves out its end point, which decides the corners. In a 10 by 10 rectangle at 0,0 the
// top and left lines cover 0 to 8, while the bottom and right lines cover 0 to 9 and so own the
// corners they share with them.
void bevel(HDC dc, const RECT& r, bool inset) {
  COLORREF tl = inset ? kShadow : kLight, br = inset ? kLight : kShadow;
  line(dc, r.left, r.top, r.right - 1, r.top, tl);
  line(dc, r.left, r.top, r.left, r.bottom - 1, tl);
  line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, br);
  line(dc, r.right - 1, r.top, r.right - 1, r.bottom, br);
}

void text(HDC dc, const std::string& s, RECT r, UINT format) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, format);
  SelectObject(dc, old);
}

// A shape filled with one colour and outlined in another.
template <class Draw>
void shape(HDC dc, COLORREF fill_colour, COLORREF edge, Draw draw) {
  HBRUSH b = CreateSolidBrush(fill_colour);
  HPEN p = CreatePen(PS_SOLID, 1, edge);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
  draw();
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(p);
}

// The power sign: a broken ring with a bar through its gap; lit green when on.
void paint_power(HDC dc, const RECT& r, bool on) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The smaller side sets the size, less a margin of 2: a 32 by 32 box gives a radius of 14 and a
  // ring from 2 to 30.
  int rad = std::min(r.right - r.left, r.bottom - r.top) / 2 - 2;
  COLORREF ring = on ? RGB(0, 160, 0) : kDark;
  shape(dc, on ? RGB(144, 238, 144) : kFace, ring, [&] { Ellipse(dc, cx - rad, cy - rad, cx + rad, cy + rad); });
  // Drawn over the ring in its fill colour, this rectangle cuts a gap 7 pixels wide at the top.
  // The bar has to come after it, or it would be covered too.
  shape(dc, on ? RGB(144, 238, 144) : kFace, on ? RGB(144, 238, 144) : kFace,
        [&] { Rectangle(dc, cx - 3, cy - rad - 1, cx + 4, cy); });
  line(dc, cx, cy - rad + 1, cx, cy + 1, ring, 2);
}

// The handset: resting flat on its cradle, or lifted above it and tilted.
void paint_hook(HDC dc, const RECT& r, bool off) {
  int w = r.right - r.left, h = r.bottom - r.top;
  shape(dc, kDark, RGB(0, 0, 0), [&] { Rectangle(dc, r.left + w / 6, r.top + h * 2 / 3, r.right - w / 6, r.bottom - 2); });
  COLORREF set = off ? RGB(200, 0, 0) : RGB(0, 0, 0);
  // In a 48 by 32 box the resting handset has top 14 and lift 0, a flat bar from 14 to 20. Off the
  // hook, top is 1 and lift 6, so the middle rises to 1 while the ends start at 7.
  int top = off ? r.top + 1 : r.top + h / 2 - 2, lift = off ? h / 5 : 0;
  POINT p[6] = {{r.left + 2, top + lift + 6}, {r.left + 2, top + lift},        {r.left + w / 3, top},
                {r.right - w / 3, top},      {r.right - 3, top + lift},         {r.right - 3, top + lift + 6}};
  shape(dc, set, set, [&] { Polygon(dc, p, 6); });
}

}  // namespace

KitContainer::KitContainer(TWinControl* parent, int left, int top, int width, int height, const std::string& caption)
    : Widget<TKitControl>(parent) {
  SetBounds(left, top, width, height);
  SetCaption(caption);
  OnClick = [this](TComponent*) {
    if (Click) Click();
  };
}

LRESULT KitContainer::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // A control that takes the message ends it here, with r as the answer: 0 for a command or
  // scroll, the brush for a colour request. Whatever finds no taker, or gets no brush, goes on to
  // the base class.
  if (LRESULT r; PassToControl(msg, wp, lp, &r)) return r;
  return Widget<TKitControl>::WndProc(msg, wp, lp);
}

void Frame::Paint(HDC dc, const RECT& client) {
  fill(dc, client, kFace);
  // The border starts 7 pixels down so that its top line runs behind the 16-pixel caption strip.
  // An inset bevel with a raised one a pixel inside it makes the line look like a groove.
  RECT edge{client.left, client.top + 7, client.right, client.bottom};
  bevel(dc, edge, true);
  RECT inner{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
  bevel(dc, inner, false);
  if (!Caption().empty()) {
    RECT cap{client.left + 8, client.top, client.right - 8, client.top + 16};
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE sz{};
    // Measured in the font that text() draws with, including the two added spaces, so the cleared
    // strip breaks the groove just as far as the caption reaches.
    GetTextExtentPoint32A(dc, (" " + Caption() + " ").c_str(), static_cast<int>(Caption().size() + 2), &sz);
    SelectObject(dc, old);
    fill(dc, RECT{cap.left, cap.top, cap.left + sz.cx, cap.bottom}, kFace);
    text(dc, " " + Caption() + " ", cap, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
  }
}

void Panel3D::Paint(HDC dc, const RECT& client) {
  fill(dc, client, kFace);
  // Inset and CaptionTop are plain fields read at each paint, so a change to them shows at the
  // next repaint.
  bevel(dc, client, Inset);
  RECT r{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  text(dc, Caption(), r, (CaptionTop ? DT_TOP : DT_VCENTER) | DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
}

RibbonButton::RibbonButton(TWinControl* parent, int left, int top, int width, int height, const std::string& caption)
    : Widget<TKitControl>(parent) {
  SetBounds(left, top, width, height);
  SetCaption(caption);
  OnClick = [this](TComponent*) { Press(); };
}

void RibbonButton::SetValue(bool down) {
  // Only pressing down affects the others, so SetValue(false) can leave a group with no button
  // down. The others are raised through down_ directly, and their Click does not run.
  if (down && Group)
    for (RibbonButton* other : *Group)
      if (other != this && other->down_) {
        other->down_ = false;
        if (other->HandleAllocated()) InvalidateRect(other->Handle(), nullptr, TRUE);
      }
  down_ = down;
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

void RibbonButton::Press() {
  // In a group a pressed button stays down; alone it toggles.
  SetValue(Group ? true : !down_);
  // Runs after SetValue, so the handler sees the new Value(). It also runs when a group's button
  // was already down, whereas SetValue called from code does not raise it.
  if (Click) Click();
}

void RibbonButton::Paint(HDC dc, const RECT& client) {
  fill(dc, client, down_ ? RGB(224, 224, 224) : kFace);
  bevel(dc, client, down_);
  RECT r = client;
  // The caption moves one pixel right and down with the inset bevel, so the button looks pushed
  // in.
  if (down_) OffsetRect(&r, 1, 1);
  text(dc, Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

PictureBox::PictureBox(TWinControl* parent, int left, int top, int width, int height, Picture picture)
    : Widget<TKitControl>(parent), picture_(picture) {
  SetBounds(left, top, width, height);
  OnClick = [this](TComponent*) {
    if (Click) Click();
  };
}

void PictureBox::SetImage(Picture p) {
  picture_ = p;
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

void PictureBox::Paint(HDC dc, const RECT& client) {
  // Clears the previous picture first; with Picture::None this bare face is all that shows.
  fill(dc, client, kFace);
  switch (picture_) {
    case Picture::PowerOff: paint_power(dc, client, false); break;
    case Picture::PowerOn: paint_power(dc, client, true); break;
    case Picture::OnHook: paint_hook(dc, client, false); break;
    case Picture::OffHook: paint_hook(dc, client, true); break;
    case Picture::None: break;
  }
}

}  // namespace forms
