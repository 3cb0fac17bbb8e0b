// Painting, window DCs, scrolling, the default window procedure, system
// metrics and colours, message boxes and the test seams of the window manager.
#include "dlg_internal.h"

#include "../base/base.h"
#include "../base/memory.h"
#include "../gdi/gdi_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace kovplat::win {

// The visible part of a window (client or whole) in its top-level surface.
static bool dc_target(const std::shared_ptr<Window>& w, bool client, std::shared_ptr<gdi::Surface>* surf, POINT* origin,
                      RECT* visible) {
  // A child window has no surface of its own here: what it draws lands in the surface of its
  // top-level window, so without that surface there is nothing to draw on and window_dc hands out
  // 0.
  auto top = top_level_of(w);
  if (!top || !top->surface) return false;
  // Both origins are screen positions and their difference is the place in the surface. With the
  // top-level window at (100, 50) and the client area at (130, 90), origin becomes (30, 40).
  POINT torg = window_origin_screen(*top);
  POINT org = client ? client_origin_screen(*w) : window_origin_screen(*w);
  origin->x = org.x - torg.x;
  origin->y = org.y - torg.y;
  RECT vis;
  if (client) {
    // Only the size of the client rectangle is used, since the origin already includes the offset
    // of the client area inside the window.
    RECT c = w->client_in_window();
    vis = RECT{origin->x, origin->y, origin->x + (c.right - c.left), origin->y + (c.bottom - c.top)};
  } else {
    vis = RECT{origin->x, origin->y, origin->x + (w->rect.right - w->rect.left), origin->y + (w->rect.bottom - w->rect.top)};
  }
  // Clip by every ancestor's client area.
  auto cur = w;
  // The climb stops at the first window without WS_CHILD, as a popup is not cut off by its owner.
  // A child spanning x 150 to 250 in a parent whose client area ends at 204 keeps 150 to 204; once
  // the intersection is empty it stays empty.
  while (cur->style & WS_CHILD) {
    auto p = find(cur->parent);
    if (!p) break;
    POINT po = client_origin_screen(*p);
    RECT pc = p->client_in_window();
    RECT pr{po.x - torg.x, po.y - torg.y, po.x - torg.x + (pc.right - pc.left), po.y - torg.y + (pc.bottom - pc.top)};
    IntersectRect(&vis, &vis, &pr);
    cur = p;
  }
  *surf = top->surface;
  *visible = vis;
  // An empty visible rectangle still counts as success; failure is kept for a window without a
  // surface.
  return true;
}

// The caption's boxes of a window, in window coordinates, as the system
// puts them: the close box where the window has a system menu, and the
// minimise and maximise boxes beside it where its style asks for either
// (the one it does not ask for is drawn disabled). An empty rectangle where
// there is none.
struct CaptionBoxes {
  RECT close{0, 0, 0, 0}, max{0, 0, 0, 0}, min{0, 0, 0, 0};
};

// paint_nc draws from these rectangles and WM_NCHITTEST tests against them, so a change here moves
// the picture and the click area together. WS_CAPTION consists of two style bits, which is why it
// is compared as a whole: a window with just a border has one of them and no caption.
CaptionBoxes caption_boxes(const Window& w) {
  CaptionBoxes b;
  if ((w.style & WS_CAPTION) != WS_CAPTION || !(w.style & WS_SYSMENU) || (w.style & WS_CHILD)) return b;
  const int f = (w.style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXDLGFRAME);
  const int width = w.rect.right - w.rect.left;
  // With the metrics below, bw is 16 and bh is 14. For a window 200 wide with a sizing frame (f =
  // 4), top is 6 and right is 194: close spans x 178 to 194, max 160 to 176 and min 144 to 160.
  const int bw = GetSystemMetrics(SM_CXSIZE) - 2, bh = GetSystemMetrics(SM_CYCAPTION) - 5;
  const int top = f + 2, right = width - f - 2;
  b.close = RECT{right - bw, top, right, top + bh};
  // Both boxes are filled in or neither is, so testing min for emptiness, as paint_nc does,
  // answers for max too.
  if (w.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
    b.max = RECT{b.close.left - 2 - bw, top, b.close.left - 2, top + bh};
    b.min = RECT{b.max.left - bw, top, b.max.left, top + bh};
  }
  return b;
}

namespace {

// Takes a width and height, not a far corner, and a system colour index, not an RGB value. The
// brush comes from the shared cache of GetSysColorBrush and must not be deleted here.
void fill(HDC dc, int x, int y, int cx, int cy, int colour) {
  RECT r{x, y, x + cx, y + cy};
  FillRect(dc, &r, GetSysColorBrush(colour));
}

// One caption box: a raised button face with its sign (0 close, 1 minimise,
// 2 maximise, 3 restore), grey where it is disabled.
void paint_caption_box(HDC dc, const RECT& r, int sign, bool enabled) {
  // The raised edge comes from four overlapping fills, and their order matters: each one leaves a
  // single pixel line of the one before it. What stays is a dark line at the right and bottom, a
  // light one at the left and top, a grey one inside the dark line, and the face in the middle.
  fill(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, COLOR_3DDKSHADOW);
  fill(dc, r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1, COLOR_BTNHIGHLIGHT);
  fill(dc, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2, COLOR_BTNSHADOW);
  fill(dc, r.left + 1, r.top + 1, r.right - r.left - 3, r.bottom - r.top - 3, COLOR_BTNFACE);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // An enabled box runs pass 1 alone. A disabled one runs pass 0 first, so that the grey sign
  // covers its shadow and not the other way round.
  for (int pass = enabled ? 1 : 0; pass < 2; ++pass) {
    // A disabled sign is grey over a white shadow one pixel down and right.
    const int colour = pass == 0 ? COLOR_BTNHIGHLIGHT : (enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    const int o = pass == 0 ? 1 : 0;
    switch (sign) {
      case 0:
        // Two strokes, each two pixels wide, run towards each other over seven rows and meet in
        // the fourth: at i = 3 both start at cx - 1.
        for (int i = 0; i < 7; ++i) {
          fill(dc, cx - 4 + i + o, cy - 4 + i + o, 2, 1, colour);
          fill(dc, cx + 2 - i + o, cy - 4 + i + o, 2, 1, colour);
        }
        break;
      case 1: fill(dc, cx - 4 + o, cy + 2 + o, 6, 2, colour); break;
      case 2:
        fill(dc, cx - 5 + o, cy - 5 + o, 9, 2, colour);
        fill(dc, cx - 5 + o, cy - 5 + o, 1, 9, colour);
        fill(dc, cx + 3 + o, cy - 5 + o, 1, 9, colour);
        fill(dc, cx - 5 + o, cy + 3 + o, 9, 1, colour);
        break;
      default:
        // Two overlapping windows: the one behind shows just its top and right edge, the one in
        // front is drawn with all four sides.
        fill(dc, cx - 3 + o, cy - 5 + o, 7, 2, colour);
        fill(dc, cx + 3 + o, cy - 5 + o, 1, 6, colour);
        fill(dc, cx - 5 + o, cy - 2 + o, 7, 2, colour);
        fill(dc, cx - 5 + o, cy - 2 + o, 1, 6, colour);
        fill(dc, cx + 1 + o, cy - 2 + o, 1, 6, colour);
        fill(dc, cx - 5 + o, cy + 3 + o, 7, 1, colour);
        break;
    }
  }
}

}  // namespace

// Reached through WM_NCPAINT in DefWindowProcA, which BeginPaint sends when nc_dirty is set. The
// drawing goes from back to front: face colour, border, caption, menu bar, scroll bars, each over
// what lies below it.
void paint_nc(HWND hwnd) {
  auto w = find(hwnd);
  if (!w) return;
  DWORD style = w->style;
  RECT in = nc_insets(style, w->exstyle, w->has_menu);
  // A window whose insets are all zero has no frame, caption, menu or bar to draw, so it leaves
  // before a DC is taken.
  if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) return;
  HDC dc = GetWindowDC(hwnd);
  RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // frame
  RECT c = w->client_in_window();
  // The four strips above, below, left and right of the client area leave the client area itself
  // untouched. They also cover the places of the scroll bars, and the corner between two bars
  // keeps this face colour because neither bar reaches into it.
  RECT parts[4] = {{0, 0, r.right, c.top}, {0, c.bottom, r.right, r.bottom}, {0, c.top, c.left, c.bottom}, {c.right, c.top, r.right, c.bottom}};
  for (auto& p : parts) FillRect(dc, &p, face);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(4 /* BLACK_BRUSH */)));
  if ((style & WS_CAPTION) == WS_CAPTION) {
    int f = (style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXDLGFRAME);
    RECT cap{f, f, r.right - f, f + GetSystemMetrics(SM_CYCAPTION) - 1};
    bool active = GetActiveWindow() == hwnd;
    FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    SetBkMode(dc, 1 /* TRANSPARENT */);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT tr = cap;
    tr.left += 4;
    const CaptionBoxes boxes = caption_boxes(*w);
    // The title must end two pixels before the leftmost box, which is min where it exists and
    // close otherwise.
    if (!IsRectEmpty(&boxes.close)) tr.right = (IsRectEmpty(&boxes.min) ? boxes.close.left : boxes.min.left) - 2;
    DrawTextA(dc, w->text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (!IsRectEmpty(&boxes.close)) paint_caption_box(dc, boxes.close, 0, true);
    if (!IsRectEmpty(&boxes.min)) {
      paint_caption_box(dc, boxes.min, 1, (style & WS_MINIMIZEBOX) != 0);
      paint_caption_box(dc, boxes.max, w->maximized ? 3 : 2, (style & WS_MAXIMIZEBOX) != 0);
    }
  }
  if (w->has_menu) {
    // The client width excludes a vertical scroll bar, but the menu bar runs above that bar too,
    // so its width is added back.
    RECT bar{c.left, c.top - GetSystemMetrics(SM_CYMENU), c.right + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0), c.top};
    menu_bar_paint(hwnd, dc, bar);
  }
  // ScrollState has one position, which serves as both nPos and nTrackPos.
  auto info = [&](const ScrollState& b) {
    return SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, b.min, b.max, static_cast<UINT>(b.page), b.pos, b.pos};
  };
  if (style & WS_VSCROLL) {
    RECT sb{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    draw_scrollbar(dc, sb, true, info(w->vscroll));
  }
  if (style & WS_HSCROLL) {
    RECT sb{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    draw_scrollbar(dc, sb, false, info(w->hscroll));
  }
  ReleaseDC(hwnd, dc);
}

// Defined with the message queues. InvalidateRect calls it to rouse the thread that owns the
// window.
void wake_owner(HWND hwnd);

// A thumb held down: SB_THUMBTRACK with each new position while the button
// stays down (the messages of the time are dispatched), then
// SB_THUMBPOSITION and SB_ENDSCROLL.
void drag_thumb(HWND hwnd, UINT msg, RECT bar, bool vertical, const SCROLLINFO& si, POINT start) {
  // The distance from the thumb's start to the pressed point is kept for the whole drag, so the
  // thumb does not jump under the cursor. With bar.top 100, a thumb starting 20 into the bar and a
  // press at y 125, grab is 5; a cursor at y 145 then puts the thumb at 40.
  const int grab = (vertical ? start.y - bar.top : start.x - bar.left) - scroll_thumb_start(bar, vertical, si);
  int pos = si.nPos;
  for (;;) {
    MSG m;
    bool up = false;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // Peeking with PM_REMOVE took the quit request out of the queue. It is posted again so
        // that the program's own message loop still sees it, and the drag ends.
        PostQuitMessage(static_cast<int>(m.wParam));
        up = true;
        break;
      }
      // The release has to be noted before the two range tests below, because they swallow it with
      // the other mouse messages. Those are dropped so that no window reacts to the mouse during
      // the drag; timers, painting and keys go on as usual.
      if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) up = true;
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
      if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONUP) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    // A message dispatched above may have destroyed the window. There is then nobody to tell the
    // final position.
    if (!IsWindow(hwnd)) return;
    POINT p;
    GetCursorPos(&p);
    int at = (vertical ? p.y - bar.top : p.x - bar.left) - grab;
    int now = scroll_pos_for(bar, vertical, si, at);
    // The window hears of a position once, when it changes, not at each turn of the loop.
    if (now != pos) {
      pos = now;
      SendMessageA(hwnd, msg, MAKELONG(SB_THUMBTRACK, static_cast<WORD>(pos)), 0);
    }
    // Checked after the position was updated, so the place of the release is still reported. The
    // key state ends the drag even when no button-up message came through this queue.
    if (up || !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
    WaitMessage();
  }
  // The position travels in the high word of wParam, so just its low 16 bits arrive: 70000 would
  // reach the window as 4464. A window with larger ranges has to ask GetScrollInfo.
  SendMessageA(hwnd, msg, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(pos)), 0);
  SendMessageA(hwnd, msg, SB_ENDSCROLL, 0);
}

// A click on a window's own scroll bar: WM_VSCROLL or WM_HSCROLL as the
// bar's part says, then SB_ENDSCROLL; a press on the thumb drags it.
void nc_scroll_click(HWND hwnd, bool vertical, POINT screen) {
  auto w = find(hwnd);
  if (!w) return;
  RECT c = w->client_in_window();
  POINT o = window_origin_screen(*w);
  // The same rectangles that paint_nc draws the bars in, moved to screen coordinates below because
  // the click arrives in those.
  RECT bar = vertical ? RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom}
                      : RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  OffsetRect(&bar, o.x, o.y);
  const ScrollState& s = vertical ? w->vscroll : w->hscroll;
  // A copy of the bar's state at the moment of the press. The drag computes against this copy, so
  // a window that calls SetScrollPos while it is tracked does not shift the reckoning.
  SCROLLINFO si{sizeof si, SIF_ALL, s.min, s.max, static_cast<UINT>(s.page), s.pos, s.pos};
  bool thumb = false;
  WPARAM code = scroll_code_at(bar, vertical, si, screen, &thumb);
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  if (thumb) {
    drag_thumb(hwnd, msg, bar, vertical, si, screen);
    return;
  }
  SendMessageA(hwnd, msg, code, 0);
  SendMessageA(hwnd, msg, SB_ENDSCROLL, 0);
}

}  // namespace kovplat::win

using namespace kovplat::win;
using PaintGuard = std::lock_guard<std::recursive_mutex>;

namespace {

// A device context on a window's client area (client) or on the whole window.
HDC window_dc(HWND hwnd, bool client) {
  auto w = find(hwnd);
  if (!w) return 0;
  // Held until the DC is made, so that the origin and the visible rectangle describe one and the
  // same state of the window tree.
  PaintGuard g(wm_lock());
  std::shared_ptr<kovplat::gdi::Surface> s;
  POINT o;
  RECT v;
  if (!dc_target(w, client, &s, &o, &v)) return 0;
  return kovplat::gdi::create_window_dc(hwnd, s, o, v);
}

}  // namespace

// A null window gives a DC for the screen. It comes from CreateDCA and not from the window DCs,
// and that decides how ReleaseDC gives it back.
KOV_EXPORT HDC GetDC(HWND hwnd) {
  if (!hwnd) return CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  return window_dc(hwnd, true);
}

KOV_EXPORT HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(0);
  return window_dc(hwnd, false);
}

// The window argument plays no part: the DC alone decides. One that is not a window DC, such as
// the screen DC of GetDC(0), is deleted instead.
KOV_EXPORT int ReleaseDC(HWND, HDC hdc) {
  if (kovplat::gdi::release_window_dc(hdc)) return 1;
  return DeleteDC(hdc) ? 1 : 0;
}

KOV_EXPORT HWND WindowFromDC(HDC hdc) { return kovplat::gdi::dc_window(hdc); }

namespace {

// The shown children of a window without WS_CLIPCHILDREN that a part of its
// client area (client coordinates) covers, each with that part in its own
// client coordinates: what the window paints there goes over them. Called
// with the window manager's lock held.
std::vector<std::pair<HWND, RECT>> children_under(const Window& w, const RECT& part) {
  std::vector<std::pair<HWND, RECT>> kids;
  // With WS_CLIPCHILDREN the window does not paint over its children, so they need no repaint
  // after it.
  if (w.style & WS_CLIPCHILDREN) return kids;
  for (HWND k : w.children) {
    auto ch = find(k);
    if (!ch || !ch->visible) continue;
    RECT x;
    if (!IntersectRect(&x, &part, &ch->rect)) continue;
    RECT cc = ch->client_in_window();
    // A child's rect is in the client coordinates of its parent. For a child at {20, 30, 80, 90}
    // with a border of 2, fully inside the part, x becomes {-2, -2, 58, 58}; InvalidateRect then
    // cuts off what lies on the border.
    OffsetRect(&x, -ch->rect.left - cc.left, -ch->rect.top - cc.top);
    kids.emplace_back(k, x);
  }
  return kids;
}

}  // namespace

// Marks a window as needing paint; no WM_PAINT is queued. GetMessage makes that message up later,
// when it finds the invalid flag set. Null for the window means all top-level windows of this
// process.
KOV_EXPORT BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
  if (!hwnd) {
    std::vector<HWND> all;
    {
      PaintGuard g(wm_lock());
      // The list is copied so that the calls below run without this guard and survive a change of
      // the list.
      all = wm().top_levels;
    }
    for (HWND h : all) InvalidateRect(h, nullptr, erase);
    return TRUE;
  }
  auto w = find(hwnd);
  if (!w) return FALSE;
  std::vector<std::pair<HWND, RECT>> kids;
  {
    PaintGuard g(wm_lock());
    RECT c = w->client_in_window();
    RECT client{0, 0, c.right - c.left, c.bottom - c.top};
    RECT rr = client;
    if (r) IntersectRect(&rr, r, &client);
    // A rectangle wholly outside the client area leaves the window as it is, and the call still
    // succeeds.
    if (IsRectEmpty(&rr)) return TRUE;
    // The update area is one bounding rectangle: {0, 0, 10, 10} joined with {50, 50, 60, 60} gives
    // {0, 0, 60, 60}, including the space between. The old value of update counts only while
    // invalid is set.
    if (w->invalid) UnionRect(&w->update, &w->update, &rr);
    else w->update = rr;
    w->invalid = true;
    // Once asked for, the erase stays due until the window is painted or validated; a later call
    // without erase does not take it back.
    if (erase) w->erase = true;
    kids = children_under(*w, rr);
  }
  // The recursion carries the mark down to grandchildren, each level cutting the rectangle to its
  // own client area.
  for (auto& [k, x] : kids) InvalidateRect(k, &x, erase);
  wake_owner(hwnd);
  return TRUE;
}

KOV_EXPORT BOOL ValidateRect(HWND hwnd, const RECT* r) {
  auto w = find(hwnd);
  if (!w) return FALSE;
  PaintGuard g(wm_lock());
  if (!r) {
    w->invalid = false, w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    return TRUE;
  }
  RECT u = w->update;
  // Validation is all or nothing: a rectangle that does not cover the whole update rectangle
  // changes nothing. The frame's nc_dirty flag is not touched in either case.
  if (r->left <= u.left && r->top <= u.top && r->right >= u.right && r->bottom >= u.bottom) {
    w->invalid = false, w->erase = false;
    w->update = RECT{0, 0, 0, 0};
  }
  return TRUE;
}

KOV_EXPORT BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL) {
  auto w = find(hwnd);
  if (!w) return FALSE;
  PaintGuard g(wm_lock());
  if (r) *r = w->invalid ? w->update : RECT{0, 0, 0, 0};
  return w->invalid ? TRUE : FALSE;
}

// Paints at once by sending WM_PAINT past the queue, first the window and then its children, so
// that children end up on top.
KOV_EXPORT BOOL UpdateWindow(HWND hwnd) {
  auto w = find(hwnd);
  if (!w) return FALSE;
  bool need;
  {
    PaintGuard g(wm_lock());
    need = (w->invalid || w->nc_dirty) && really_visible(*w);
  }
  if (need) {
    // Sent without the lock: the procedure may run on another thread, which would need that lock
    // to paint while this one waits for its answer.
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    PaintGuard g(wm_lock());
    // Cleared here as well for a procedure that never calls BeginPaint; otherwise GetMessage would
    // offer WM_PAINT for the window again. The shared pointer keeps the structure alive even if
    // the paint destroyed the window.
    w->invalid = false, w->nc_dirty = false;
  }
  std::vector<HWND> kids;
  {
    PaintGuard g(wm_lock());
    kids = w->children;
  }
  for (HWND k : kids) UpdateWindow(k);
  return TRUE;
}

KOV_EXPORT BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN, UINT flags) {
  auto w = find(hwnd);
  if (!w) return FALSE;
  if (flags & RDW_FRAME) {
    PaintGuard g(wm_lock());
    w->nc_dirty = true;
  }
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, r, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, r);
  if (flags & RDW_ALLCHILDREN) {
    std::vector<HWND> kids;
    {
      PaintGuard g(wm_lock());
      kids = w->children;
    }
    // Children are marked in full and without RDW_UPDATENOW, because UpdateWindow at the end walks
    // the whole subtree itself. Passing the flag on would paint them before their parent.
    for (HWND k : kids) RedrawWindow(k, nullptr, 0, flags & ~RDW_UPDATENOW);
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

KOV_EXPORT HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  auto w = find(hwnd);
  if (!w || !ps) return 0;
  bool nc;
  {
    PaintGuard g(wm_lock());
    nc = w->nc_dirty;
    // Cleared before WM_NCPAINT goes out, so a frame change made while the frame is being drawn
    // sets it again and is not lost.
    w->nc_dirty = false;
  }
  if (nc) SendMessageA(hwnd, WM_NCPAINT, 1, 0);
  HDC dc = GetDC(hwnd);
  RECT upd;
  bool erase;
  std::vector<std::pair<HWND, RECT>> kids;
  {
    PaintGuard g(wm_lock());
    // The update area is taken and cleared under one lock. An invalidation that comes later starts
    // a new area and leads to another WM_PAINT.
    upd = w->invalid ? w->update : RECT{0, 0, 0, 0};
    erase = w->erase;
    w->invalid = false, w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    // A child that painted itself since this window was made invalid (a
    // button that redraws its focus at once when the window is restored) is
    // painted over now: it paints again after this window.
    if (!IsRectEmpty(&upd)) kids = children_under(*w, upd);
  }
  for (auto& [k, x] : kids) InvalidateRect(k, &x, erase ? TRUE : FALSE);
  // Drawing is held to the update rectangle. When just the frame was dirty the rectangle is empty,
  // and nothing the procedure draws in the client area shows.
  IntersectClipRect(dc, upd.left, upd.top, upd.right, upd.bottom);
  std::memset(ps, 0, sizeof *ps);
  ps->hdc = dc;
  ps->rcPaint = upd;
  ps->fErase = TRUE;
  // Sent after the clip is set: the default handler fills the whole client area, and the clip
  // keeps that to the part being repainted. A nonzero answer means the background is done.
  if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// BeginPaint has already cleared the update area, so giving back the DC is all that remains.
KOV_EXPORT BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

KOV_EXPORT int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, RECT* updrect,
                              UINT flags) {
  auto w = find(hwnd);
  if (!w) return 0;
  RECT client;
  GetClientRect(hwnd, &client);
  RECT src = scroll ? *scroll : client;
  RECT cl = client;
  if (clip) IntersectRect(&cl, clip, &client);
  HDC dc = GetDC(hwnd);
  // The clip bounds where pixels land, not where they are read from, so nothing outside the clip
  // rectangle is overwritten by the move.
  IntersectClipRect(dc, cl.left, cl.top, cl.right, cl.bottom);
  BitBlt(dc, src.left + dx, src.top + dy, src.right - src.left, src.bottom - src.top, dc, src.left, src.top, SRCCOPY);
  ReleaseDC(hwnd, dc);
  // What the move uncovered is painted anew.
  RECT strips[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  // Each strip is the band the content moved away from. For {0, 0, 100, 100} and dy = -10 it is
  // {0, 90, 100, 100}. The limits keep a move longer than the area from reaching past it: the
  // strip is then the whole area.
  if (dx > 0) strips[0] = RECT{src.left, src.top, std::min(src.left + dx, src.right), src.bottom};
  if (dx < 0) strips[0] = RECT{std::max(src.right + dx, src.left), src.top, src.right, src.bottom};
  if (dy > 0) strips[1] = RECT{src.left, src.top, src.right, std::min(src.top + dy, src.bottom)};
  if (dy < 0) strips[1] = RECT{src.left, std::max(src.bottom + dy, src.top), src.right, src.bottom};
  RECT all{0, 0, 0, 0};
  for (auto& s : strips) {
    RECT x;
    if (IntersectRect(&x, &s, &cl)) {
      InvalidateRect(hwnd, &x, (flags & SW_ERASE) || !(flags & 0x8000) ? TRUE : FALSE);
      UnionRect(&all, &all, &x);
    }
  }
  if (updrect) *updrect = all;
  // Children move along when the whole client area scrolls or the caller asks for it; when just a
  // part scrolls they stay where they are.
  if (!scroll || (flags & SW_SCROLLCHILDREN)) {
    std::vector<HWND> kids;
    {
      PaintGuard g(wm_lock());
      kids = w->children;
    }
    for (HWND k : kids) {
      auto c = find(k);
      if (!c) continue;
      RECT r = c->rect;
      MoveWindow(k, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, TRUE);
    }
  }
  // The values of the region kinds: 1 for an empty region, 2 for a simple one. 0 is returned above
  // for a missing window, which is the one case ScrollWindow reports as failure.
  return IsRectEmpty(&all) ? 1 : 2;
}

KOV_EXPORT BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, 0, nullptr, SW_INVALIDATE | SW_ERASE) != 0;
}

// ---- scroll bars -----------------------------------------------------------
namespace {

// The pointer leads into the window itself, so callers use it under the window manager's lock.
// SB_BOTH and unknown values give null, which callers have to test.
ScrollState* bar_of(Window& w, int bar) {
  if (bar == SB_HORZ) return &w.hscroll;
  if (bar == SB_VERT || bar == SB_CTL) return &w.vscroll;  // a scroll bar control keeps its one bar here
  return nullptr;
}

// Shows or hides a standard bar; the client area changes with it.
void show_bar(const std::shared_ptr<Window>& w, int bar, bool show) {
  if (bar == SB_CTL) {  // the control is the bar: it shows itself
    InvalidateRect(w->hwnd, nullptr, FALSE);
    return;
  }
  DWORD flag = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  bool changed;
  {
    PaintGuard g(wm_lock());
    ScrollState* s = bar_of(*w, bar);
    // Compared before the style is altered below. A program that sets the same range again thus
    // causes no new size message and no repaint.
    changed = ((w->style & flag) != 0) != show;
    s->shown = show;
    if (show) w->style |= flag;
    else w->style &= ~flag;
    if (changed) w->nc_dirty = true;
  }
  if (changed) {
    // Both calls come after the guarded block: they act on the new client size, which follows from
    // the style bit just set.
    notify_size(w);
    InvalidateRect(w->hwnd, nullptr, TRUE);
  }
}

}  // namespace

KOV_EXPORT int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
  auto w = find(hwnd);
  if (!w) return 0;
  PaintGuard g(wm_lock());
  ScrollState* s = bar_of(*w, bar);
  if (!s) return 0;
  int old = s->pos;
  // The last position is the one where the final page ends at max: with max 99 and a page of 10 it
  // is 90. A page larger than the range would put it below min (max 5, page 10 gives -4), so the
  // upper bound is lifted to min to keep the clamp valid.
  int hi = s->page ? s->max - s->page + 1 : s->max;
  s->pos = std::clamp(pos, s->min, std::max(s->min, hi));
  return old;
}

KOV_EXPORT int GetScrollPos(HWND hwnd, int bar) {
  auto w = find(hwnd);
  if (!w) return 0;
  PaintGuard g(wm_lock());
  ScrollState* s = bar_of(*w, bar);
  return s ? s->pos : 0;
}

KOV_EXPORT BOOL SetScrollRange(HWND hwnd, int bar, int minpos, int maxpos, BOOL redraw) {
  auto w = find(hwnd);
  if (!w) return FALSE;
  {
    PaintGuard g(wm_lock());
    ScrollState* s = bar_of(*w, bar);
    if (!s) return FALSE;
    s->min = minpos, s->max = maxpos;
    // The bounds are sorted first because a caller may pass them in reverse, and a clamp needs its
    // lower bound first.
    s->pos = std::clamp(s->pos, std::min(minpos, maxpos), std::max(minpos, maxpos));
  }
  // An empty range, with both ends equal, is how a program hides the bar. This runs outside the
  // guarded block because it may send size messages.
  show_bar(w, bar, minpos != maxpos);
  return TRUE;
}

KOV_EXPORT BOOL GetScrollRange(HWND hwnd, int bar, int* minpos, int* maxpos) {
  auto w = find(hwnd);
  if (!w || !minpos || !maxpos) return FALSE;
  PaintGuard g(wm_lock());
  ScrollState* s = bar_of(*w, bar);
  DWORD flag = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  // A standard bar that is not shown reports 0 to 0 and still succeeds; the call fails for a bar
  // that does not exist. A scroll bar control has no such style bit and reports its range as it
  // stands.
  if (!s || (bar != SB_CTL && !(w->style & flag))) {
    *minpos = *maxpos = 0;
    return s != nullptr;
  }
  *minpos = s->min, *maxpos = s->max;
  return TRUE;
}

KOV_EXPORT int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw) {
  auto w = find(hwnd);
  if (!w || !si) return 0;
  bool show;
  int pos;
  {
    PaintGuard g(wm_lock());
    ScrollState* s = bar_of(*w, bar);
    if (!s) return 0;
    // Range and page go in before the position is clamped, because the limit depends on both. A
    // caller can therefore set all three in one call, and one that shrinks the range has the old
    // position pulled in.
    if (si->fMask & SIF_RANGE) s->min = si->nMin, s->max = si->nMax;
    if (si->fMask & SIF_PAGE) s->page = static_cast<int>(si->nPage);
    if (si->fMask & SIF_POS) s->pos = si->nPos;
    int hi = s->page ? s->max - s->page + 1 : s->max;
    s->pos = std::clamp(s->pos, s->min, std::max(s->min, hi));
    // A bar is needed when the page does not hold the whole range. For 0 to 99 a page of 100 hides
    // it and a page of 99 shows it. A page of 0 means none was set, and then the range alone
    // decides.
    show = s->max > s->min && (s->page == 0 || s->page <= s->max - s->min);
    if (si->fMask & SIF_DISABLENOSCROLL) show = true;
    pos = s->pos;
  }
  // A call that changes just the page or the position neither shows nor hides the bar.
  if (si->fMask & SIF_RANGE) show_bar(w, bar, show);
  return pos;
}

KOV_EXPORT BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  auto w = find(hwnd);
  if (!w || !si) return FALSE;
  PaintGuard g(wm_lock());
  ScrollState* s = bar_of(*w, bar);
  if (!s) return FALSE;
  if (si->fMask & SIF_RANGE) si->nMin = s->min, si->nMax = s->max;
  if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(s->page);
  if (si->fMask & SIF_POS) si->nPos = s->pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->pos;
  return TRUE;
}

KOV_EXPORT BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  auto w = find(hwnd);
  if (!w) return FALSE;
  if (bar == SB_BOTH) {
    show_bar(w, SB_HORZ, show);
    show_bar(w, SB_VERT, show);
  } else if (bar == SB_HORZ || bar == SB_VERT) {
    show_bar(w, bar, show);
  }
  return TRUE;
}

KOV_EXPORT BOOL EnableScrollBar(HWND hwnd, UINT, UINT) { return find(hwnd) ? TRUE : FALSE; }

// ---- default window procedure ---------------------------------------------
KOV_EXPORT LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // May be null for a window that is already gone. The cases that read the window test it first;
  // the others pass the handle on.
  auto w = find(hwnd);
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CREATE: return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case kWmRemoteShow:
      // A top-level window brought to the top from outside is activated.
      if (wp == kRemoteToTop) BringWindowToTop(hwnd), SetActiveWindow(hwnd);
      else ShowWindow(hwnd, static_cast<int>(wp));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint does the work of a default paint: it has the frame drawn and the background
      // erased, and it clears the update area.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCPAINT: paint_nc(hwnd); return 0;
    case WM_ERASEBKGND: {
      if (!w) return 0;
      HBRUSH bg = w->cls->bg;
      // 0 tells BeginPaint that the background was not erased, so fErase stays TRUE and the
      // program knows it has to do so itself.
      if (!bg) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(static_cast<HDC>(wp), &r, bg);
      return 1;
    }
    case WM_SETTEXT: {
      if (!w) return FALSE;
      PaintGuard g(wm_lock());
      w->text = lp ? reinterpret_cast<const char*>(lp) : "";
      // The caption shows the text, so the frame has to be drawn again.
      w->nc_dirty = true;
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!w || !lp || wp == 0) return 0;
      PaintGuard g(wm_lock());
      auto* buf = reinterpret_cast<char*>(lp);
      // wp counts the terminator: a buffer of 5 receives "Wind" from "Window", and the result is
      // 4. WM_GETTEXTLENGTH counts without it, so a caller adds one for the buffer.
      std::snprintf(buf, wp, "%s", w->text.c_str());
      return static_cast<LRESULT>(std::strlen(buf));
    }
    case WM_GETTEXTLENGTH: {
      if (!w) return 0;
      PaintGuard g(wm_lock());
      return static_cast<LRESULT>(w->text.size());
    }
    case WM_NCHITTEST: {
      if (!w) return HTNOWHERE;
      // The words are read as signed, since a screen position left of or above the origin is
      // negative: 0xFFF6 is -10.
      POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
      RECT wr;
      GetWindowRect(hwnd, &wr);
      if (!PtInRect(&wr, p)) return HTNOWHERE;
      ScreenToClient(hwnd, &p);
      RECT c;
      GetClientRect(hwnd, &c);
      if (PtInRect(&c, p)) return HTCLIENT;
      // From here p is in client coordinates, so a negative y lies above the client area. The menu
      // bar sits right on top of it and must be tested before the caption, which would otherwise
      // claim the same points.
      if (w->has_menu && !(w->style & WS_CHILD) && p.y < 0 && p.y >= -GetSystemMetrics(SM_CYMENU)) return HTMENU;
      if (p.y < 0 && (w->style & WS_CAPTION) == WS_CAPTION) {
        const CaptionBoxes boxes = caption_boxes(*w);
        // The boxes are in window coordinates, so the screen point is taken again from lp and set
        // against the window's corner.
        const POINT in{static_cast<LONG>(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp)))) - wr.left,
                       static_cast<LONG>(static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))) - wr.top};
        if (PtInRect(&boxes.close, in)) return HTCLOSE;
        if (PtInRect(&boxes.min, in)) return HTMINBUTTON;
        if (PtInRect(&boxes.max, in)) return HTMAXBUTTON;
        return HTCAPTION;
      }
      // The vertical bar is asked first and therefore also gets the corner where the two bars
      // meet.
      if ((w->style & WS_VSCROLL) && p.x >= c.right) return HTVSCROLL;
      if ((w->style & WS_HSCROLL) && p.y >= c.bottom) return HTHSCROLL;
      return HTBORDER;
    }
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_NCACTIVATE:
      if (w) {
        PaintGuard g(wm_lock());
        w->nc_dirty = true;
      }
      return TRUE;
    case WM_ACTIVATE:
      // A nonzero high word means the window is minimised, and it then takes no focus. Focus that
      // is already on the window or one of its children stays there.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) {
        HWND f = GetFocus();
        if (f != hwnd && !IsChild(hwnd, f)) SetFocus(hwnd);
      }
      return 0;
    case WM_NCLBUTTONDOWN: {
      POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
      if (wp == HTMENU) menu_bar_click(hwnd, p);
      // The caption's boxes act as the system menu's items would.
      const DWORD style = w ? w->style : 0;
      // GetMenuState gives -1 when the menu has no such item; the box then still closes the
      // window. A greyed item is what switches it off.
      const UINT close = wp == HTCLOSE ? GetMenuState(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND) : 0;
      if (wp == HTCLOSE && (close == static_cast<UINT>(-1) || !(close & MF_GRAYED)))
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
      if (wp == HTMINBUTTON && (style & WS_MINIMIZEBOX)) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lp);
      // The style reads as 0 when the window is gone, so this test also guards the use of w that
      // follows.
      if (wp == HTMAXBUTTON && (style & WS_MAXIMIZEBOX))
        SendMessageA(hwnd, WM_SYSCOMMAND, w->maximized ? SC_RESTORE : SC_MAXIMIZE, lp);
      if (wp == HTVSCROLL || wp == HTHSCROLL) nc_scroll_click(hwnd, wp == HTVSCROLL, p);
      return 0;
    }
    case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_SYSCHAR: {
      if (w && (w->style & WS_CHILD)) return SendMessageA(w->parent, msg, wp, lp);  // keys of the window's menu
      // Alt with a letter carries the letter in lParam; F10 or Alt alone carry 0 and just enter
      // the menu bar. Bit 29 of lParam says that Alt is down, as for Alt+F4, whose close is posted
      // so that it runs after the handling of this key has returned.
      if (msg == WM_SYSCHAR) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
      else if (msg == WM_SYSKEYDOWN && wp == VK_F10) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      else if (msg == WM_SYSKEYDOWN && wp == VK_F4 && (lp & (1 << 29))) PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      else if (msg == WM_SYSKEYUP && wp == VK_MENU) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system and have to be masked
      // off: 0xF012 is handled as 0xF010.
      switch (wp & 0xFFF0) {
        case SC_KEYMENU: menu_key(hwnd, lp ? WM_SYSCHAR : WM_SYSKEYDOWN, static_cast<WPARAM>(lp), 0); break;
        // Passes through WM_CLOSE, so that a window can ask the user or refuse before the default
        // handler destroys it.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE:
          // An icon asks its window first: one that answers WM_QUERYOPEN
          // with FALSE stays an icon.
          if (IsIconic(hwnd) && !SendMessageA(hwnd, WM_QUERYOPEN, 0, 0)) break;
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default: break;
      }
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetTextColor(static_cast<HDC>(wp), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(static_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
      // The brush belongs to the shared cache; the control that asked may paint with it but must
      // not delete it.
      return static_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      SetTextColor(static_cast<HDC>(wp), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(static_cast<HDC>(wp), GetSysColor(COLOR_WINDOW));
      return static_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    default: return 0;
  }
}

// ---- system metrics and colours -------------------------------------------
KOV_EXPORT int GetSystemMetrics(int i) {
  // The frame, caption and menu sizes feed the layout of caption_boxes, paint_nc and the hit test,
  // so changing one moves all three. A metric not listed reads as 0.
  switch (i) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: return kovplat::gdi::display_setting("Width", 1024);
    case SM_CYSCREEN: return kovplat::gdi::display_setting("Height", 768);
    case SM_CYFULLSCREEN: return kovplat::gdi::display_setting("Height", 768) - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMIN: case SM_CXMINTRACK: return 112;
    case SM_CYMIN: case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXMAXIMIZED: return 1032;
    case SM_CYMAXIMIZED: return 776;
    case SM_MOUSEPRESENT: return 1;
    case SM_DBCSENABLED: case SM_DEBUG: case SM_SWAPBUTTON: case SM_CLEANBOOT: return 0;
    default: return 0;
  }
}

KOV_EXPORT DWORD GetSysColor(int i) { return kovplat::gdi::system_color(i); }

// One brush per colour index, made at its first use and kept for the life of the process. Callers
// share it and must not delete it. The colour is read once, so a later change of system colours
// does not reach a brush already made. Indices outside 0 to 24 give 0.
KOV_EXPORT HBRUSH GetSysColorBrush(int i) {
  static HBRUSH cache[32] = {};
  static std::mutex mu;
  if (i < 0 || i >= 25) return 0;
  std::lock_guard<std::mutex> g(mu);
  if (!cache[i]) cache[i] = CreateSolidBrush(GetSysColor(i));
  return cache[i];
}

KOV_EXPORT BOOL SystemParametersInfoA(UINT action, UINT, LPVOID pv, UINT) {
  if (action == SPI_GETWORKAREA && pv) {
    // The screen less what a window manager keeps for its panels.
    RECT* r = static_cast<RECT*>(pv);
    // The presenter is asked first; without one, or when it gives no area, the whole screen is the
    // work area.
    if (kovplat::Presenter* shown = kovplat::presenter(); shown && shown->work_area(r)) return TRUE;
    *r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  return FALSE;
}

// ---- cursor, keys, beeps ---------------------------------------------------
namespace {
// Guards the key table and the cursor position, which input_set_key and input_set_cursor write and
// any thread may read.
std::mutex g_in_mu;
bool g_keys[256] = {};
POINT g_cursor{0, 0};
}  // namespace

KOV_EXPORT BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> g(g_in_mu);
  *pt = g_cursor;
  return TRUE;
}
KOV_EXPORT BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> g(g_in_mu);
  g_cursor = POINT{x, y};
  return TRUE;
}
KOV_EXPORT SHORT GetAsyncKeyState(int vk) {
  std::lock_guard<std::mutex> g(g_in_mu);
  // Just the top bit is reported, for a key that is down now. As a SHORT it makes the value
  // negative, which is what the shift test in TranslateMessage relies on.
  return (vk >= 0 && vk < 256 && g_keys[vk]) ? static_cast<SHORT>(0x8000) : 0;
}
// Reads the same live table, so the answer is the state at the time of the call and no toggle bit
// is given for keys such as Caps Lock.
KOV_EXPORT SHORT GetKeyState(int vk) { return GetAsyncKeyState(vk); }
KOV_EXPORT HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  return IS_INTRESOURCE(name) ? static_cast<HCURSOR>(0x7F000000u | reinterpret_cast<ULONG_PTR>(name)) : 0x7F000001u;
}
KOV_EXPORT int ShowCursor(BOOL show) {
  static int count = 0;
  return show ? ++count : --count;
}
KOV_EXPORT BOOL MessageBeep(UINT) { return TRUE; }

// ---- message boxes and the answer seam -------------------------------------
namespace kovplat {
namespace {
std::mutex g_ui_mu;
UiAnswerHook g_hook;
std::deque<int> g_answers;
// The environment is read once, at the first question. Its answers go behind those already pushed,
// and ui_clear_answers called before that question does not remove them.
bool g_env_read = false;
std::vector<UiPrompt> g_prompts;
}  // namespace

void ui_set_answer_hook(UiAnswerHook hook) {
  std::lock_guard<std::mutex> g(g_ui_mu);
  g_hook = std::move(hook);
}
void ui_push_answer(int a) {
  std::lock_guard<std::mutex> g(g_ui_mu);
  g_answers.push_back(a);
}
void ui_clear_answers() {
  std::lock_guard<std::mutex> g(g_ui_mu);
  g_answers.clear();
}
// Answers come in this order: the hook if one is set, then the next queued answer, then the
// caller's fallback. While a hook is set the queue is not consumed.
int ui_answer(const UiPrompt& p, int fallback) {
  UiAnswerHook hook;
  {
    std::lock_guard<std::mutex> g(g_ui_mu);
    // Recorded before any answer is sought, so a prompt shows up in the list whichever way it is
    // answered.
    g_prompts.push_back(p);
    if (!g_env_read) {
      g_env_read = true;
      if (const char* env = std::getenv("KOV_UI_ANSWERS")) {
        const char* s = env;
        while (*s) {
          char* end;
          long v = std::strtol(s, &end, 10);
          // Parsing ends at the first thing that is not a number: "1,2,6" queues three answers,
          // "1,x,6" just the 1.
          if (end == s) break;
          g_answers.push_back(static_cast<int>(v));
          s = *end == ',' ? end + 1 : end;
        }
      }
    }
    // Copied so that the hook runs after the lock is released. It may then push answers or change
    // the hook itself, which would block forever on this mutex otherwise.
    hook = g_hook;
    if (!hook && !g_answers.empty()) {
      int a = g_answers.front();
      g_answers.pop_front();
      return a;
    }
  }
  return hook ? hook(p) : fallback;
}
const std::vector<UiPrompt>& ui_prompts() { return g_prompts; }
void ui_clear_prompts() {
  std::lock_guard<std::mutex> g(g_ui_mu);
  g_prompts.clear();
}
void input_set_key(int vk, bool down) {
  std::lock_guard<std::mutex> g(g_in_mu);
  if (vk >= 0 && vk < 256) g_keys[vk] = down;
}
void input_set_cursor(int x, int y) { SetCursorPos(x, y); }

bool dump_window_png(HWND hwnd, const std::string& path) {
  auto w = win::find(hwnd);
  if (!w) return false;
  // Held while the picture is written, so that the window's place in the surface stays the one
  // computed here. The area is the whole window with its frame, cut from the surface of its
  // top-level window.
  PaintGuard g(win::wm_lock());
  auto top = win::top_level_of(w);
  if (!top || !top->surface) return false;
  POINT torg = win::window_origin_screen(*top), org = win::window_origin_screen(*w);
  RECT a{org.x - torg.x, org.y - torg.y, org.x - torg.x + (w->rect.right - w->rect.left),
         org.y - torg.y + (w->rect.bottom - w->rect.top)};
  return gdi::write_surface_png(*top->surface, a, path);
}

}  // namespace kovplat

// ---- clipboard -------------------------------------------------------------
// The clipboard of this process: what was put on it, by format, until it is
// emptied. Bitmaps handed over belong to it and are deleted when replaced.
namespace {
std::mutex g_clip_mu;
bool g_clip_open = false;
bool g_clip_set = false;  // SetClipboardData since OpenClipboard
std::vector<std::pair<UINT, HANDLE>> g_clip;

// Bitmaps and text are freed here; handles of other formats are merely dropped from the list.
void clip_free(UINT fmt, HANDLE h) {
  if (fmt == CF_BITMAP && h) DeleteObject(h);
  if (fmt == CF_TEXT && h) GlobalFree(h);
}
}  // namespace

KOV_EXPORT BOOL OpenClipboard(HWND) {
  std::lock_guard<std::mutex> g(g_clip_mu);
  // One opener at a time, whichever thread or window it is: a second call fails until
  // CloseClipboard.
  if (g_clip_open) return FALSE;
  g_clip_open = true;
  return TRUE;
}

KOV_EXPORT BOOL CloseClipboard() {
  bool was, set;
  {
    std::lock_guard<std::mutex> g(g_clip_mu);
    was = g_clip_open;
    set = g_clip_set;
    g_clip_open = g_clip_set = false;
  }
  // The presenter hears of it once per session and just when something was put on the clipboard.
  // The call comes after the lock is released, so a presenter that reads the clipboard in turn
  // does not block.
  if (set && kovplat::presenter()) kovplat::presenter()->clipboard_owned();
  return was ? TRUE : FALSE;
}

KOV_EXPORT BOOL EmptyClipboard() {
  std::lock_guard<std::mutex> g(g_clip_mu);
  if (!g_clip_open) return FALSE;
  for (auto& [f, h] : g_clip) clip_free(f, h);
  g_clip.clear();
  return TRUE;
}

// On success the handle belongs to the clipboard and the caller must not free it. The clipboard
// has to be open, and null data is turned away with 0.
KOV_EXPORT HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::lock_guard<std::mutex> g(g_clip_mu);
  if (!g_clip_open || !data) return 0;
  g_clip_set = true;
  for (auto& e : g_clip)
    if (e.first == format) {
      // Setting the handle that is already there must not free it, or the entry would hold a dead
      // handle.
      if (e.second != data) clip_free(e.first, e.second);
      e.second = data;
      return data;
    }
  g_clip.emplace_back(format, data);
  return data;
}

namespace {
// Text that another program offers through the presenter, kept on this
// clipboard as CF_TEXT until it is emptied.
HANDLE outside_text() {
  // Runs without the clipboard lock, which GetClipboardData has released by then, and takes it
  // just to add the entry. Once added, the next request finds this same handle and the presenter
  // is not asked again.
  std::string t;
  if (!kovplat::presenter() || !kovplat::presenter()->clipboard_text(&t)) return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1);
  if (char* p = static_cast<char*>(GlobalLock(h))) {
    std::memcpy(p, t.c_str(), t.size() + 1);
    GlobalUnlock(h);
  }
  std::lock_guard<std::mutex> g(g_clip_mu);
  g_clip.emplace_back(CF_TEXT, h);
  return h;
}
}  // namespace

KOV_EXPORT HANDLE GetClipboardData(UINT format) {
  {
    std::lock_guard<std::mutex> g(g_clip_mu);
    if (!g_clip_open) return 0;
    // What this process put there comes before anything the presenter offers. The returned handle
    // stays the clipboard's own: the caller reads it but does not free it.
    for (auto& e : g_clip)
      if (e.first == format) return e.second;
  }
  if (format == CF_TEXT) return outside_text();
  if (format != CF_BITMAP || !kovplat::presenter()) return 0;
  HBITMAP b = kovplat::presenter()->clipboard_bitmap();
  if (b) {
    std::lock_guard<std::mutex> g(g_clip_mu);
    // Kept like the outside text, which makes the clipboard its owner: EmptyClipboard deletes the
    // bitmap.
    g_clip.emplace_back(CF_BITMAP, b);
  }
  return b;
}

KOV_EXPORT BOOL IsClipboardFormatAvailable(UINT format) {
  {
    std::lock_guard<std::mutex> g(g_clip_mu);
    for (auto& e : g_clip)
      if (e.first == format) return TRUE;
  }
  // The text is fetched just to learn whether there is any, and is then thrown away; nothing is
  // added to the clipboard. The clipboard need not be open for this question.
  std::string t;
  return format == CF_TEXT && kovplat::presenter() && kovplat::presenter()->clipboard_text(&t);
}
