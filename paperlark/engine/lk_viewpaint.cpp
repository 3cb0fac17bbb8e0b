// TViewer: scrolling, keys, painting, the block mark with auto-scroll,
// rotation and the clipboard.
#include "lk_viewer.h"

#include <algorithm>
#include <vector>

namespace lark {

// ---- scrolling ---------------------------------------------------------------------------
void TViewer::vCalcMaxScrollPos() {
  // With no fax both maxima become 0, and a scroll range of 0 to 0 hides the bars.
  if (FileName.empty()) {
    HScrollMax = VScrollMax = 0;
    return;
  }
  int w = ClientWidth(), h = ClientHeight();
  // The maximum is the part that does not fit: a page 1728 wide in a 1500 pixel client area gives
  // 228. If the page fits, the current position is the maximum, so a view that is still scrolled
  // keeps a bar to scroll back with; at position 0 the maximum is 0 and the bar goes.
  HScrollMax = PageWidth > w ? PageWidth - w : HScrollPos;
  VScrollMax = PageHeight > h ? PageHeight - h : VScrollPos;
}

void TViewer::vUpdateScrollThumb() {
  SetScrollPos(Wnd, SB_HORZ, HScrollPos, TRUE);
  SetScrollPos(Wnd, SB_VERT, VScrollPos, TRUE);
}

void TViewer::vInitScrollbars() {
  vCalcMaxScrollPos();
  // Both ranges are set without redrawing; vUpdateScrollThumb then sets the positions and redraws
  // each bar once.
  SetScrollRange(Wnd, SB_HORZ, 0, HScrollMax, FALSE);
  SetScrollRange(Wnd, SB_VERT, 0, VScrollMax, FALSE);
  vUpdateScrollThumb();
}

namespace {
// Clamps a scroll by n so the position stays within 0..max.
int Clamp(int pos, int n, int max) { return std::clamp(pos + n, 0, std::max(max, 0)) - pos; }
}  // namespace

void TViewer::vScrollUpPrim(int n) {
  // Clamp works on signed moves, so n is negated going in and coming out. At position 30 a request
  // for 80 gives -30 and then 30, which stops exactly at the top.
  n = -Clamp(VScrollPos, -n, VScrollMax);
  if (n <= 0) return;
  // The position must change before UpdateWindow, because the paint it triggers reads VScrollPos
  // to choose the page rows for the strip that ScrollWindow uncovered.
  VScrollPos -= n;
  ScrollWindow(Wnd, 0, n, nullptr, nullptr);
  UpdateWindow(Wnd);
  // Back at the top, the range is computed anew, since a page that fits may have kept a maximum
  // above 0 only to allow this scroll. During scroll bar tracking wmScroll does it at
  // SB_ENDSCROLL.
  if (VScrollPos == 0 && !VThumbTracking) vInitScrollbars();
  else vUpdateScrollThumb();
}

void TViewer::vScrollDownPrim(int n) {
  // Near the end the move shrinks to what is left: position 450, maximum 500 and a request for 80
  // give 50. At the maximum it becomes 0 and nothing is repainted.
  n = Clamp(VScrollPos, n, VScrollMax);
  if (n <= 0) return;
  VScrollPos += n;
  ScrollWindow(Wnd, 0, -n, nullptr, nullptr);
  UpdateWindow(Wnd);
  vUpdateScrollThumb();
}

void TViewer::vScrollLeftPrim(int n) {
  n = -Clamp(HScrollPos, -n, HScrollMax);
  if (n <= 0) return;
  HScrollPos -= n;
  // After a move wider than the client area no pixel on screen can be reused, so the whole window
  // is repainted instead of shifted.
  if (n > ClientWidth()) InvalidateRect(Wnd, nullptr, FALSE);
  else ScrollWindow(Wnd, n, 0, nullptr, nullptr);
  UpdateWindow(Wnd);
  if (HScrollPos == 0 && !HThumbTracking) vInitScrollbars();
  else vUpdateScrollThumb();
}

void TViewer::vScrollRightPrim(int n) {
  n = Clamp(HScrollPos, n, HScrollMax);
  if (n <= 0) return;
  HScrollPos += n;
  if (n > ClientWidth()) InvalidateRect(Wnd, nullptr, FALSE);
  else ScrollWindow(Wnd, -n, 0, nullptr, nullptr);
  UpdateWindow(Wnd);
  vUpdateScrollThumb();
}

void TViewer::wmScroll(bool vertical, int code, int thumb) {
  if (FileName.empty()) return;
  // A reference, so the one handler sets the flag of whichever bar sent the code.
  bool& tracking = vertical ? VThumbTracking : HThumbTracking;
  if (code == SB_ENDSCROLL) {
    tracking = false;
    // Makes up for the range update that the scroll methods skipped while tracking was set.
    if ((vertical ? VScrollPos : HScrollPos) == 0) vInitScrollbars();
    return;
  }
  tracking = true;
  switch (code) {
    case SB_LINEUP: vertical ? vScrollUp() : vScrollLeft(); break;
    case SB_LINEDOWN: vertical ? vScrollDown() : vScrollRight(); break;
    case SB_PAGEUP: vertical ? vJumpUp() : vJumpLeft(); break;
    case SB_PAGEDOWN: vertical ? vJumpDown() : vJumpRight(); break;
    case SB_TOP: vertical ? vHomeVertical() : vHomeHorizontal(); break;
    case SB_BOTTOM: vertical ? vEndVertical() : vEndHorizontal(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      int& pos = vertical ? VScrollPos : HScrollPos;
      int d = thumb - pos;
      // A thumb move of up to one client size plus 1 scrolls the existing pixels; a longer one
      // sets the position directly and repaints everything. With a client height of 600, going
      // from 0 to 50 scrolls, while going from 0 to 1000 jumps.
      if (std::abs(d) > (vertical ? ClientHeight() : ClientWidth()) + 1) {
        pos = thumb;
        vUpdateScrollThumb();
        InvalidateRect(Wnd, nullptr, FALSE);
      } else if (d > 0) {
        vertical ? vScrollDownPrim(d) : vScrollRightPrim(d);
      } else if (d < 0) {
        vertical ? vScrollUpPrim(-d) : vScrollLeftPrim(-d);
      }
      break;
    }
    default: break;
  }
}

void TViewer::wmSize(WPARAM wp, LPARAM lp) {
  CallWindowProcA(ForwardProc, Wnd, WM_SIZE, wp, lp);
  // Setting a scroll range can show or hide a bar, which resizes the client area and sends WM_SIZE
  // again from inside vInitScrollbars. The nested message is posted for later, so the range
  // calculation does not re-enter itself.
  if (InSize) {
    PostMessageA(Wnd, WM_SIZE, wp, lp);
    return;
  }
  InSize = true;
  vInitScrollbars();
  InSize = false;
}

// ---- keys ---------------------------------------------------------------------------
LRESULT TViewer::wmKeyDown(WPARAM key, LPARAM lp) {
  // While a block is being dragged, keys are swallowed and not forwarded, so neither the page nor
  // the scroll position changes from the keyboard under the drag.
  if (Marking) return 0;
  bool ctrl = CtrlDown;
  switch (key) {
    case VK_CONTROL: CtrlDown = true; return 0;
    case VK_PRIOR: ctrl ? vHomeVertical() : vPageUp(); return 0;
    case VK_NEXT: ctrl ? vEndVertical() : vPageDown(); return 0;
    case VK_HOME: ctrl ? vFirstPage() : vHomeHorizontal(); return 0;
    case VK_END: ctrl ? vLastPage() : vEndHorizontal(); return 0;
    case VK_UP: ctrl ? vJumpUp() : vScrollUp(); return 0;
    case VK_DOWN: ctrl ? vJumpDown() : vScrollDown(); return 0;
    case VK_LEFT: ctrl ? vJumpLeft() : vScrollLeft(); return 0;
    case VK_RIGHT: ctrl ? vJumpRight() : vScrollRight(); return 0;
    // Keys the viewer does not use go to ForwardProc, so the default or replaced window procedure
    // still sees them.
    default: return CallWindowProcA(ForwardProc, Wnd, WM_KEYDOWN, key, lp);
  }
}

// ---- painting -------------------------------------------------------------------------
void TViewer::vInvalidateAll() { InvalidateRect(Wnd, nullptr, FALSE); }

bool TViewer::vGetMarkClientIntersection(RECT& out) const {
  if (!Marked) return false;
  // Moves the mark from page to client coordinates and adds 1 to right and bottom, because GDI
  // rectangles exclude those edges. A mark from 100 to 199 at scroll position 50 becomes 50 to
  // 150, which is 100 columns. The result is false when no part of the mark is visible.
  RECT m{MarkRect.left - HScrollPos, MarkRect.top - VScrollPos, MarkRect.right - HScrollPos + 1,
         MarkRect.bottom - VScrollPos + 1};
  RECT client;
  GetClientRect(Wnd, &client);
  return IntersectRect(&out, &m, &client);
}

void TViewer::wmPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Wnd, &ps);
  if (!IsRectEmpty(&ps.rcPaint)) vPaint(dc, ps.rcPaint);
  EndPaint(Wnd, &ps);
}

namespace {
void Fill(HDC dc, const RECT& r, COLORREF c) {
  // Lets vPaint pass strips without checking them first: when the page covers the update area, the
  // strip comes out empty or reversed and is skipped here.
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}
}  // namespace

void TViewer::vPaint(HDC dc, const RECT& u) {
  PageEntry* page = Shown();
  if (ShowDesignText || !page) {
    Fill(dc, u, BGColor);
    if (ShowDesignText) {
      SetBkMode(dc, TRANSPARENT);
      TextOut(dc, 3, 3, DesignText.c_str(), static_cast<int>(DesignText.size()));
    }
    return;
  }
  // Copying a monochrome bitmap to a colour DC paints clear bits in the text colour and set bits
  // in the background colour. As set bits are white in the page bitmap, ink takes FGColor and
  // paper takes BGColor.
  SetTextColor(dc, FGColor);
  SetBkColor(dc, BGColor);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, page->Bitmap);
  // Outside the page: background.
  Fill(dc, RECT{std::max<LONG>(u.left, PageWidth - HScrollPos), u.top, u.right, u.bottom}, BGColor);
  // The page ends at PageHeight - VScrollPos in client coordinates: height 1000 at scroll position
  // 700 ends at 300, so the rows from 300 down are filled.
  Fill(dc, RECT{u.left, std::max<LONG>(u.top, PageHeight - VScrollPos), u.right, u.bottom}, BGColor);
  // Only the page's part of the update rectangle is copied.
  int x = u.left, y = u.top;
  int w = std::min<int>(u.right, PageWidth - HScrollPos) - x, h = std::min<int>(u.bottom, PageHeight - VScrollPos) - y;
  if (w <= 0 || h <= 0) {
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  // Equal multiplier and divisor mean no scaling, whatever their value, so 2/2 also takes the
  // direct copy.
  bool scaled = HorizMult != HorizDiv || VertMult != VertDiv;
  RECT markPage{MarkRect.left, MarkRect.top, MarkRect.right + 1, MarkRect.bottom + 1};
  if (!scaled) {
    // Inverts the block in the page bitmap itself, copies, then inverts again. The second call
    // restores the stored page, so the two must stay paired with the same rectangle.
    if (Marked) PatBlt(mem, markPage.left, markPage.top, markPage.right - markPage.left, markPage.bottom - markPage.top, DSTINVERT);
    BitBlt(dc, x, y, w, h, mem, HScrollPos + x, VScrollPos + y, SRCCOPY);
    if (Marked) PatBlt(mem, markPage.left, markPage.top, markPage.right - markPage.left, markPage.bottom - markPage.top, DSTINVERT);
  } else {
    // Turns a client position into a bitmap column: at scale 1/2, scroll position 100 and x 20
    // give 120 * 2 / 1 = 240. The product is 64 bits wide so it cannot overflow before the
    // division.
    int sx = static_cast<int>(static_cast<long long>(HScrollPos + x) * HorizDiv / HorizMult);
    int sy = static_cast<int>(static_cast<long long>(VScrollPos + y) * VertDiv / VertMult);
    // Rounds up so the source covers the whole target: a width of 101 at scale 2/1 needs (101 + 1)
    // / 2 = 51 columns.
    int sw = static_cast<int>((static_cast<long long>(w) * HorizDiv + HorizMult - 1) / HorizMult);
    int sh = static_cast<int>((static_cast<long long>(h) * VertDiv + VertMult - 1) / VertMult);
    HDC off = CreateCompatibleDC(dc);
    HBITMAP ob = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oo = SelectObject(off, ob);
    SetTextColor(off, FGColor);
    SetBkColor(off, BGColor);
    // The target size is computed back from the rounded source size, which keeps the scale even.
    // Those 51 columns become 102 pixels, and the one too many is clipped by the 101 pixel bitmap.
    StretchBlt(off, 0, 0, static_cast<int>(static_cast<long long>(sw) * HorizMult / HorizDiv),
               static_cast<int>(static_cast<long long>(sh) * VertMult / VertDiv), mem, sx, sy, sw, sh, SRCCOPY);
    RECT mk;
    // The mark is in scaled pixels and so cannot be inverted in the page bitmap here. It is
    // inverted after stretching, shifted by x and y because the work bitmap starts at the corner
    // of the update rectangle.
    if (Marked && vGetMarkClientIntersection(mk)) PatBlt(off, mk.left - x, mk.top - y, mk.right - mk.left, mk.bottom - mk.top, DSTINVERT);
    BitBlt(dc, x, y, w, h, off, 0, 0, SRCCOPY);
    // The work bitmap has to leave the DC before DeleteObject, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(off, oo);
    DeleteObject(ob);
    DeleteDC(off);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
}

// ---- marking ----------------------------------------------------------------------------
void TViewer::EndMarking() {
  // Each step depends on its own flag, so calling this with no drag in progress does nothing.
  // Marked and MarkRect are left alone, and the block stays.
  if (Marking) ReleaseCapture();
  if (TimerOn) KillTimer(Wnd, 1);
  Marking = false;
  TimerOn = false;
}

void TViewer::wmLButtonDown(int x, int y) {
  if (FileName.empty() || Marking) return;
  RECT old;
  // The old block must be invalidated before MarkRect is overwritten, since its screen area is
  // worked out from MarkRect.
  if (vGetMarkClientIntersection(old)) InvalidateRect(Wnd, &old, FALSE);
  int px = x + HScrollPos, py = y + VScrollPos;
  // The block starts as a single pixel with its right bottom corner moving; the capture then
  // delivers mouse moves from outside the window too.
  MarkRect = RECT{px, py, px, py};
  MarkCorner = 1;
  SetCapture(Wnd);
  Marked = Marking = true;
}

void TViewer::wmMouseMove(int x, int y) {
  if (!Marking) return;
  // Taken unsigned, positions left of or above the window count as outside too.
  bool outside = static_cast<unsigned>(x) >= static_cast<unsigned>(ClientWidth()) ||
                 static_cast<unsigned>(y) >= static_cast<unsigned>(ClientHeight());
  // Leaving the window scrolls one step at once and then every 50 ms. TimerOn keeps further moves
  // outside from adding steps or restarting the timer.
  if (outside && !TimerOn) {
    wmTimer();
    SetTimer(Wnd, 1, 50, nullptr);
    TimerOn = true;
  } else if (!outside) {
    if (TimerOn) KillTimer(Wnd, 1);
    TimerOn = false;
    vUpdateMarkRect(x + HScrollPos, y + VScrollPos);
  }
}

void TViewer::wmTimer() {
  // The cursor position is read here because a mouse held still outside the window sends no moves
  // while the timer goes on scrolling.
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(Wnd, &pt);
  int w = ClientWidth(), h = ClientHeight();
  int x = pt.x, y = pt.y;
  if (x < 0) {
    // The speed depends on the distance: with a step of 8, x = -5 scrolls 8 pixels and x = -30
    // scrolls 16. Then x is pinned to the window edge, so the block grows just to the newly
    // visible column.
    x < -20 ? vScrollLeftPrim(2 * HScrollStep) : vScrollLeft();
    x = 0;
  } else if (x >= w) {
    x >= w + 20 ? vScrollRightPrim(2 * HScrollStep) : vScrollRight();
    x = w - 1;
  }
  if (y < 0) {
    y < -20 ? vScrollUpPrim(2 * VScrollStep) : vScrollUp();
    y = 0;
  } else if (y >= h) {
    y >= h + 20 ? vScrollDownPrim(2 * VScrollStep) : vScrollDown();
    y = h - 1;
  }
  vUpdateMarkRect(x + HScrollPos, y + VScrollPos);
}

void TViewer::vUpdateMarkRect(int x, int y) {
  RECT before;
  // Taken before MarkRect changes, so that the area the block leaves is repainted as well.
  bool hadOld = vGetMarkClientIntersection(before);
  RECT& m = MarkRect;
  switch (MarkCorner) {
    case 1: m.right = x, m.bottom = y; break;
    case 2: m.left = x, m.bottom = y; break;
    case 3: m.left = x, m.top = y; break;
    default: m.right = x, m.top = y; break;
  }
  if (m.left > m.right) std::swap(m.left, m.right);
  if (m.top > m.bottom) std::swap(m.top, m.bottom);
  // After the swaps, this finds which corner now lies under the mouse. With the anchor at 100,100
  // and corner 1, moving to 80,150 swaps left and right, so the moving corner becomes 2. It has to
  // come before the clamping, which can move an edge away from x or y.
  bool right = m.right == x, bottom = m.bottom == y;
  MarkCorner = right ? (bottom ? 1 : 4) : (bottom ? 2 : 3);
  // The inner max keeps the upper bound at 0 or more for a page without width, as std::clamp
  // requires bounds in order.
  m.left = std::clamp<LONG>(m.left, 0, std::max(PageWidth - 1, 0));
  m.right = std::clamp<LONG>(m.right, 0, std::max(PageWidth - 1, 0));
  m.top = std::clamp<LONG>(m.top, 0, std::max(PageHeight - 1, 0));
  m.bottom = std::clamp<LONG>(m.bottom, 0, std::max(PageHeight - 1, 0));
  RECT now, all;
  bool hasNew = vGetMarkClientIntersection(now);
  if (hadOld && hasNew) UnionRect(&all, &before, &now);
  else all = hadOld ? before : now;
  if (hadOld || hasNew) InvalidateRect(Wnd, &all, FALSE);
}

void TViewer::wmLButtonUp() {
  if (!Marking) return;
  EndMarking();
  // A block of one pixel is a plain click, which removes the mark instead of setting one.
  if (MarkRect.left == MarkRect.right && MarkRect.top == MarkRect.bottom) {
    Marked = false;
    vInvalidateAll();
  }
}

int TViewer::lkwViewSelectAll() {
  if (!Shown()) return ecNoImageLoaded;
  EndMarking();
  MarkRect = RECT{0, 0, PageWidth - 1, PageHeight - 1};
  Marked = true;
  vInvalidateAll();
  return ecOK;
}

int TViewer::lkwViewSelect(const RECT* r) {
  if (!Shown()) return ecNoImageLoaded;
  // A null rectangle is accepted and leaves the present mark unchanged.
  if (!r) return ecOK;
  EndMarking();
  // The rectangle is cut to the page, and its right and bottom count as marked pixels, unlike the
  // usual RECT convention.
  MarkRect = RECT{std::max<LONG>(r->left, 0), std::max<LONG>(r->top, 0), std::min<LONG>(r->right, PageWidth - 1),
                  std::min<LONG>(r->bottom, PageHeight - 1)};
  Marked = true;
  vInvalidateAll();
  return ecOK;
}

int TViewer::vCopyToClipboard() {
  PageEntry* page = Shown();
  if (!page) return ecNoImageLoaded;
  if (!Marked) return ecNoImageBlockMarked;
  int w = MarkRect.right - MarkRect.left + 1, h = MarkRect.bottom - MarkRect.top + 1;
  HBITMAP copy = CreateBitmap(w, h, 1, 1, nullptr);
  HDC src = CreateCompatibleDC(0), dst = CreateCompatibleDC(0);
  HGDIOBJ os = SelectObject(src, page->Bitmap), od = SelectObject(dst, copy);
  if (HorizMult == HorizDiv && VertMult == VertDiv) {
    BitBlt(dst, 0, 0, w, h, src, MarkRect.left, MarkRect.top, SRCCOPY);
  } else {
    // The copy keeps the size seen on screen while the source is converted to bitmap pixels: at
    // scale 1/2, left 100 and width 50 read 100 columns from column 200.
    StretchBlt(dst, 0, 0, w, h, src, MarkRect.left * HorizDiv / HorizMult, MarkRect.top * VertDiv / VertMult,
               w * HorizDiv / HorizMult, h * VertDiv / VertMult, SRCCOPY);
  }
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(src);
  DeleteDC(dst);
  if (!OpenClipboard(Wnd)) {
    DeleteObject(copy);
    return ecOK;
  }
  EmptyClipboard();
  // Once the clipboard accepts the bitmap the system owns it, so it is not deleted here.
  SetClipboardData(CF_BITMAP, copy);
  CloseClipboard();
  return ecOK;
}

// ---- rotation ------------------------------------------------------------------------------
namespace {

// A monochrome bitmap in memory, with the leftmost pixel in the top bit of each byte: x = 10 is in
// byte 1 under mask 0x20.
struct Bits {
  int w = 0, h = 0, stride = 0;
  std::vector<std::uint8_t> b;
  bool get(int x, int y) const { return (b[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1; }
  void set(int x, int y, bool v) {
    std::uint8_t& c = b[static_cast<size_t>(y * stride + x / 8)];
    std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x % 8));
    c = v ? (c | m) : (c & ~m);
  }
};

Bits Read(HBITMAP bmp, int w, int h) {
  // Rows are padded to 16 bits, the layout GetBitmapBits and CreateBitmap use: 50 pixels take 8
  // bytes.
  Bits s{w, h, (w + 15) / 16 * 2, {}};
  s.b.assign(static_cast<size_t>(s.stride) * static_cast<size_t>(h), 0xFF);
  GetBitmapBits(bmp, static_cast<LONG>(s.b.size()), s.b.data());
  return s;
}

}  // namespace

int TViewer::vRotatePage(PageEntry& page, int step) {
  // Brings any step into 0 to 3, negative ones included: -1 becomes 3.
  step = ((step % 4) + 4) % 4;
  if (step == 0 || !page.Bitmap) return ecOK;
  Bits s = Read(page.Bitmap, page.Width, page.Height);
  // A page 50 pixels wide has rows of 64 bits. Turned pages keep these spare bits as white, so the
  // dimension that comes from the old width grows to a multiple of 16.
  const int rowBits = s.stride * 8;  // every bit of a row, spare bits white
  Bits d;
  try {
    if (step == 2) {
      d = Bits{rowBits, s.h, s.stride, std::vector<std::uint8_t>(s.b.size(), 0xFF)};
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < rowBits; ++x) d.set(rowBits - 1 - x, s.h - 1 - y, x < s.w ? s.get(x, y) : true);
    } else {
      d.w = s.h, d.h = rowBits, d.stride = (d.w + 15) / 16 * 2;
      d.b.assign(static_cast<size_t>(d.stride) * static_cast<size_t>(d.h), 0xFF);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          if (step == 1) d.set(s.h - 1 - y, x, s.get(x, y));  // top row becomes the right column
          else d.set(y, rowBits - 1 - x, s.get(x, y));        // top row becomes the left column, from the bottom
    }
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  HBITMAP nb = CreateBitmap(d.w, d.h, 1, 1, d.b.data());
  if (!nb) return ecOutOfMemory;
  // The old bitmap goes only after the new one exists, so running out of memory here leaves the
  // page as it was.
  DeleteObject(page.Bitmap);
  page = PageEntry{d.w, d.h, nb};
  return ecOK;
}

int TViewer::lkwViewSetRotation(int r) {
  if (FileName.empty() || r == Rotation) return ecOK;
  // Only the difference is turned, since the bitmaps already carry the present rotation: going
  // from 3 to 0 gives -3, which becomes 1.
  int step = ((r - Rotation) % 4 + 4) % 4;
  for (int p = 1; p <= NumPages; ++p) {
    // Without the whole fax loaded, only the current page is turned.
    if (!LoadWholeFax && p != CurPage) continue;
    int e = vRotatePage(Pages[static_cast<size_t>(p - 1)], step);
    if (e < 0) return e;
  }
  Rotation = r;
  // A quarter turn swaps the page dimensions, so the page has to be set up again after the bitmaps
  // and Rotation have changed.
  vInitPage();
  return ecOK;
}

}  // namespace lark
