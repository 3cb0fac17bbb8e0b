// Painting and input of the panel, notebook, tab set and explorer button.
#include "extctrls.h"

#include "menus.h"

using namespace kit;

// Draws and runs simple container and button controls on top of a shared widget base. Input
// arrives in WndProc, changes a little state such as the chosen tab or the pressed flag, and asks
// for a repaint; Paint then draws from that state alone. The notebook keeps all its pages as child
// panels and shows one at a time, leaving their placing to the alignment of the parent class.
// Handlers run after the state has changed, so they see the new values.
TPanel::TPanel(TWinControl* parent, int left, int top, int width, int height) : Widget<TKitControl>(parent) {
  SetBounds(left, top, width, height);
}

// Controls on a panel send their notifications to the panel's window, not to the form, so they are
// passed on from here as well.
LRESULT TPanel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r; PassToControl(msg, wp, lp, &r)) return r;
  return Widget<TKitControl>::WndProc(msg, wp, lp);
}

// Each edge drawn shrinks r, so border, outer and inner bevel nest one pixel apart. The caption is
// centred in the whole client area, whatever edges there are.
void TPanel::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, Color);
  RECT r = client;
  if (BorderSingle) {
    Frame(dc, r, RGB(0, 0, 0));
    InflateRect(&r, -1, -1);
  }
  if (BevelOuter != bvNone) {
    Bevel(dc, r, BevelOuter == bvRaised);
    InflateRect(&r, -1, -1);
  }
  if (BevelInner != bvNone) Bevel(dc, r, BevelInner == bvRaised);
  if (!Caption().empty()) Text(dc, Caption(), client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, FontColor);
}

TNotebook::TNotebook(TWinControl* parent, const std::vector<std::string>& pages) : TPanel(parent) {
  BevelOuter = bvNone;
  for (const auto& p : pages) AddPage(p);
  if (!pages_.empty()) SetPageIndex(0);
}

TNotebook::~TNotebook() {
  // The notebook owns its pages, so a pointer returned by AddPage must not be deleted elsewhere.
  // They go while the notebook still exists, because a control takes itself off its parent's child
  // list.
  for (TPanel* p : pages_) delete p;
}

TPanel* TNotebook::AddPage(const std::string& name) {
  auto* p = new TPanel(this);
  p->BevelOuter = bvNone;
  p->SetVisible(false);
  p->SetAlign(alClient);
  pages_.push_back(p);
  names_.push_back(name);
  return p;
}

void TNotebook::SetPageIndex(int i) {
  if (i < 0 || i >= PageCount()) return;
  index_ = i;
  // The old page is hidden before the new one appears, as client-aligned pages share one
  // rectangle. Realign then places the page just shown, since it skips hidden ones.
  for (int k = 0; k < PageCount(); ++k)
    if (k != i) pages_[static_cast<std::size_t>(k)]->SetVisible(false);
  pages_[static_cast<std::size_t>(i)]->SetVisible(true);
  Realign();
}

LRESULT TNotebook::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT r = TPanel::WndProc(msg, wp, lp);
  // Realign passes over hidden pages, so they are sized here and their contents are already laid
  // out when they are shown. The shown page is aligned by KitProc after this returns.
  if (msg == WM_SIZE)
    for (TPanel* p : pages_)
      if (!p->Showing()) p->SetBounds(0, 0, LOWORD(static_cast<DWORD>(lp)), HIWORD(static_cast<DWORD>(lp)));
  return r;
}

TTabSet::TTabSet(TWinControl* parent, int left, int top, int width, int height) : Widget<TKitControl>(parent) {
  SetBounds(left, top, width, height);
}

void TTabSet::SetTabs(const std::vector<std::string>& tabs) {
  tabs_ = tabs;
  if (index_ >= static_cast<int>(tabs_.size())) index_ = -1;
  Repaint();
}

// -1 chooses no tab. Choosing the current tab again does nothing, so OnClick runs only on a
// change, whether it comes from the mouse or from code.
void TTabSet::SetTabIndex(int i) {
  if (i < -1 || i >= static_cast<int>(tabs_.size()) || i == index_) return;
  index_ = i;
  Repaint();
  if (OnClick) OnClick(this);
}

// Painting and hit testing both use these rectangles, so they agree. A text 30 wide makes a tab of
// 50: the first spans 4 to 54 and the next starts at 54, which PtInRect counts to the second
// alone.
std::vector<RECT> TTabSet::TabRects() {
  std::vector<RECT> out;
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  int x = 4;
  for (const auto& t : tabs_) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    const int w = sz.cx + 20;
    out.push_back(RECT{x, 0, x + w, Height() - 2});
    x += w;
  }
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  return out;
}

int TTabSet::TabAt(int x, int y) {
  const auto rects = TabRects();
  POINT p{x, y};
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (PtInRect(&rects[i], p)) return static_cast<int>(i);
  return -1;
}

LRESULT TTabSet::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) {
    const int i = TabAt(static_cast<short>(LOWORD(static_cast<DWORD>(lp))), static_cast<short>(HIWORD(static_cast<DWORD>(lp))));
    if (i >= 0) SetTabIndex(i);
    return 0;
  }
  if (msg == WM_LBUTTONUP) return 0;
  return Widget<TKitControl>::WndProc(msg, wp, lp);
}

void TTabSet::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, kFace);
  // The line the tabs hang from, broken under the chosen one.
  Fill(dc, RECT{client.left, client.top, client.right, client.top + 1}, RGB(0, 0, 0));
  const auto rects = TabRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    const bool chosen = static_cast<int>(i) == index_;
    if (chosen) Fill(dc, RECT{r.left, r.top, r.right, r.bottom}, RGB(255, 255, 255));
    else r.top += 2;
    Frame(dc, RECT{r.left, r.top - 1, r.right, r.bottom}, RGB(0, 0, 0));
    if (chosen) Fill(dc, RECT{r.left + 1, r.top - 1, r.right - 1, r.top + 1}, RGB(255, 255, 255));
    Text(dc, tabs_[i], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

TExplorerButton::TExplorerButton(TWinControl* parent, const std::string& caption, int left, int top, int width,
                                 int height)
    : Widget<TKitControl>(parent) {
  SetCaption(caption);
  SetBounds(left, top, width, height);
}

void TExplorerButton::SetDown(bool d) {
  if (d == down_) return;
  down_ = d;
  Repaint();
}

void TExplorerButton::Click() {
  if (!Enabled() || !Visible()) return;
  if (OnClick) OnClick(this);
  // Checked after OnClick, so the handler may set or change the menu, or destroy the window. The
  // menu opens at the button's lower left corner.
  if (DropDownMenu && HandleAllocated()) {
    POINT p{0, Height()};
    ClientToScreen(Handle(), &p);
    DropDownMenu->Popup(p.x, p.y, GetParent(Handle()));
  }
}

LRESULT TExplorerButton::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      pressed_ = true;
      // With the mouse captured the release arrives here even outside the button, where it ends
      // the press without a click.
      SetCapture(Handle());
      Repaint();
      return 0;
    case WM_LBUTTONUP: {
      if (!pressed_) return 0;
      // Cleared and repainted before Click, which may open a menu, so the button is not left drawn
      // as pressed meanwhile.
      pressed_ = false;
      ReleaseCapture();
      Repaint();
      RECT r;
      GetClientRect(Handle(), &r);
      // The casts to short keep the sign: under capture x can be -5, which would otherwise read as
      // 65531.
      POINT p{static_cast<short>(LOWORD(static_cast<DWORD>(lp))), static_cast<short>(HIWORD(static_cast<DWORD>(lp)))};
      if (PtInRect(&r, p)) Click();
      return 0;
    }
    default: return Widget<TKitControl>::WndProc(msg, wp, lp);
  }
}

void TExplorerButton::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, Color);
  if (down_ || pressed_) Bevel(dc, client, false);
  RECT r = client;
  if (down_ || pressed_) OffsetRect(&r, 1, 1);
  Text(dc, Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Enabled() ? FontColor : RGB(128, 128, 128));
}
