// The trackbar control: its range, position, page and line sizes, drawing,
// and the mouse (a click beside the thumb pages toward it, the thumb drags)
// and the keys (arrows, Page Up/Down, Home, End).
#include "trackbar.h"

#include "dlg_internal.h"

#include <algorithm>

namespace kovplat::win {

namespace {

// Runs a horizontal slider whose range, position and step sizes live in one TrackState, fetched by
// window handle for each message. Range and position messages are tried first, and only what they
// leave goes on to painting, keys and mouse. Drawing and hit testing share one mapping from
// position to client x, with a second function for the way back. Moves by the user are stored,
// then reported to the parent; positions set by message are not reported.
struct TrackState : CtlState {
  int lo = 0, hi = 100, pos = 0, page = 20, line = 1;
  bool dragging = false;
};

constexpr int kMargin = 6, kThumbHalf = 5;

// Gives the x of the thumb's centre. With a client width of 212 the span is 200, so position 25 in
// 0..100 lands at 6 + 50 = 56. The lower bound of 1 on the range avoids a zero divisor when lo
// equals hi.
int thumb_x(HWND h, const TrackState& st) {
  RECT r;
  GetClientRect(h, &r);
  int span = std::max(1, static_cast<int>(r.right) - 2 * kMargin);
  int range = std::max(1, st.hi - st.lo);
  return kMargin + mul_div(st.pos - st.lo, span, range);
}

// Inverse of thumb_x: x = 56 in the same window gives 25. Points in the margins or outside the
// window are clamped to the ends.
int pos_at(HWND h, const TrackState& st, int x) {
  RECT r;
  GetClientRect(h, &r);
  int span = std::max(1, static_cast<int>(r.right) - 2 * kMargin);
  int p = st.lo + mul_div(x - kMargin, st.hi - st.lo, span);
  return std::clamp(p, st.lo, st.hi);
}

void notify(HWND h, WORD code, int pos) {
  // Only 16 bits of the position fit here. Callers store st.pos first, so a parent can send
  // TBM_GETPOS while handling this.
  WPARAM wp = code == TB_THUMBPOSITION || code == TB_THUMBTRACK ? MAKELONG(code, static_cast<WORD>(pos)) : code;
  SendMessageA(GetParent(h), WM_HSCROLL, wp, static_cast<LPARAM>(h));
}

// Moves the thumb as the user asked and tells the parent (the move, then its end).
void user_move(HWND h, TrackState& st, int to, WORD code) {
  // Clamping here lets callers pass a raw sum such as st.pos + st.page. The parent is told even if
  // the position stays the same.
  st.pos = std::clamp(to, st.lo, st.hi);
  InvalidateRect(h, nullptr, TRUE);
  notify(h, code, st.pos);
  notify(h, TB_ENDTRACK, st.pos);
}

void paint(HWND h, TrackState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  int mid = r.bottom / 2;
  RECT channel{kMargin, mid - 2, r.right - kMargin, mid + 2};
  FillRect(dc, &channel, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &channel, GetSysColorBrush(COLOR_BTNSHADOW));
  int x = thumb_x(h, st);
  // The right edge is exclusive, so the + 1 makes the thumb 11 pixels wide, matching the inclusive
  // hit test in mouse.
  RECT thumb{x - kThumbHalf, 2, x + kThumbHalf + 1, r.bottom - 2};
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
  draw_raised(dc, thumb, false);
  if (GetFocus() == h) DrawFocusRect(dc, &r);
  EndPaint(h, &ps);
}

LRESULT key(HWND h, TrackState& st, WPARAM vk) {
  switch (vk) {
    case VK_LEFT: case VK_UP: user_move(h, st, st.pos - st.line, TB_LINEUP); return 0;
    case VK_RIGHT: case VK_DOWN: user_move(h, st, st.pos + st.line, TB_LINEDOWN); return 0;
    case VK_PRIOR: user_move(h, st, st.pos - st.page, TB_PAGEUP); return 0;
    case VK_NEXT: user_move(h, st, st.pos + st.page, TB_PAGEDOWN); return 0;
    case VK_HOME: user_move(h, st, st.lo, TB_TOP); return 0;
    case VK_END: user_move(h, st, st.hi, TB_BOTTOM); return 0;
    default: return DefWindowProcA(h, WM_KEYDOWN, vk, 0);
  }
}

LRESULT mouse(HWND h, TrackState& st, UINT msg, int x) {
  if (msg == WM_LBUTTONDOWN) {
    SetFocus(h);
    int tx = thumb_x(h, st);
    if (x >= tx - kThumbHalf && x <= tx + kThumbHalf) {
      st.dragging = true;
      // Capture keeps moves and the button release coming when the pointer leaves the window.
      SetCapture(h);
    } else if (x < tx) {
      // A page never passes the clicked point: from 50 with page 20, a click at 40 stops at 40,
      // one at 10 goes to 30.
      user_move(h, st, std::max(st.pos - st.page, pos_at(h, st, x)), TB_PAGEUP);
    } else {
      user_move(h, st, std::min(st.pos + st.page, pos_at(h, st, x)), TB_PAGEDOWN);
    }
    return 0;
  }
  if (!st.dragging) return 0;
  int p = pos_at(h, st, x);
  // Pixel moves that map to the same position send nothing.
  if (msg == WM_MOUSEMOVE && p != st.pos) {
    st.pos = p;
    InvalidateRect(h, nullptr, TRUE);
    notify(h, TB_THUMBTRACK, p);
  } else if (msg == WM_LBUTTONUP) {
    st.dragging = false;
    ReleaseCapture();
    user_move(h, st, p, TB_THUMBPOSITION);
  }
  return 0;
}

// The range and position messages; -1 when msg is none of them.
LRESULT range_message(HWND h, TrackState& st, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  auto redraw = [&](bool on) {
    // The inner max keeps the clamp bounds ordered if hi is below lo; the position then becomes
    // lo.
    st.pos = std::clamp(st.pos, st.lo, std::max(st.lo, st.hi));
    if (on) InvalidateRect(h, nullptr, TRUE);
  };
  switch (msg) {
    case TBM_GETPOS: return st.pos;
    case TBM_GETRANGEMIN: return st.lo;
    case TBM_GETRANGEMAX: return st.hi;
    case TBM_SETPOS: st.pos = static_cast<int>(lp); redraw(wp != 0); return 0;
    case TBM_SETRANGE:
      // The SHORT cast restores the sign, so 0xFFF6 becomes -10.
      st.lo = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)));
      st.hi = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp)));
      redraw(wp != 0);
      return 0;
    case TBM_SETRANGEMIN: st.lo = static_cast<int>(lp); redraw(wp != 0); return 0;
    case TBM_SETRANGEMAX: st.hi = static_cast<int>(lp); redraw(wp != 0); return 0;
    case TBM_SETPAGESIZE: { int old = st.page; st.page = static_cast<int>(lp); return old; }
    case TBM_GETPAGESIZE: return st.page;
    case TBM_SETLINESIZE: { int old = st.line; st.line = static_cast<int>(lp); return old; }
    case TBM_GETLINESIZE: return st.line;
    default: *handled = false; return 0;
  }
}

}  // namespace

LRESULT trackbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto st = ctl_state<TrackState>(h);
  bool handled = false;
  LRESULT r = range_message(h, *st, msg, wp, lp, &handled);
  if (handled) return r;
  switch (msg) {
    case WM_PAINT: paint(h, *st); return 0;
    // Claims the erase as done, since paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    // The focus rectangle depends on GetFocus, so a change of focus needs a repaint.
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_KEYDOWN: return key(h, *st, wp);
    case WM_LBUTTONDOWN: case WM_MOUSEMOVE: case WM_LBUTTONUP:
      // During a drag x can be negative; without the sign, -5 would read as 65531 and throw the
      // thumb to the maximum.
      return mouse(h, *st, msg, static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))));
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

}  // namespace kovplat::win
