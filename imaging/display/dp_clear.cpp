// Clearing a display: DP_clearwindow, and the clear at the start of showing
// a file, whose grey fill waits for the page's bands so that only what they
// leave uncovered is filled (the same pixels, without filling the window
// twice on every page shown).
#include <algorithm>
#include <cstdio>

#include "kovlib1.h"
#include "win32.h"

using kovlib1::display::Locked;

namespace {

void clear_trace(HULINFO ctx, const char* label, long value) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s%ld", label, value);
  UL_errdebug(ctx, buf);
}

bool empty_rect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Trace lines drawn in a window while the fill waits could land where the
// fill would have been under them: with such tracing the fill is not left.
bool traces_drawn(HULINFO ctx) {
  SHORT level = 0;
  DWORD window = 0;
  UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
  UL_gethandle(ctx, &window, ULSLOT_DEBUGWND);
  return level >= 1 && window != 0;
}

HBRUSH grey_brush() { return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)); }

// A client rectangle in the coordinates of the whole window (those of its
// window DC), which scroll bars shown or hidden do not change.
RECT in_window(HWND window, RECT r) {
  POINT o{0, 0};
  ClientToScreen(window, &o);
  RECT wr{0, 0, 0, 0};
  GetWindowRect(window, &wr);
  OffsetRect(&r, o.x - wr.left, o.y - wr.top);
  return r;
}

}  // namespace

namespace kovlib1::display {

ULERROR clear_display(HULINFO ctx, HWND window, PendingFill* later) {
  clear_trace(ctx, "DP_clearwindow hwnd=", static_cast<long>(window));
  Locked l(window);
  if (!l.dp) {
    UL_errmsg(ctx, "DP_clearwindow", l.rc);
    return l.rc;
  }
  l.dp->filename[0] = 0;
  l.dp->format = 0;
  l.dp->shown = 0;
  kovlib1::store::close(&l.dp->store);
  SetScrollRange(window, SB_VERT, 0, 0, TRUE);
  SetScrollRange(window, SB_HORZ, 0, 0, TRUE);
  SetClassLongA(window, GCL_HBRBACKGROUND, static_cast<LONG>(grey_brush()));
  RECT rc;
  GetClientRect(window, &rc);
  if (later && !traces_drawn(ctx)) {
    // The client area as it is now: scroll bars a load shows take part of
    // it out of the client area, and the fill still reaches there.
    later->window = window;
    later->area = in_window(window, rc);
    later->painted = RECT{0, 0, 0, 0};
    later->active = true;
    return 0;
  }
  HDC dc = GetDC(window);
  FillRect(dc, &rc, grey_brush());
  ReleaseDC(window, dc);
  return 0;
}

PendingFill::~PendingFill() { flush(); }

void PendingFill::drawn(const RECT& client) {
  if (!active || empty_rect(client)) return;
  const RECT r = in_window(window, client);
  if (empty_rect(painted)) {
    painted = r;
    return;
  }
  if (r.left == painted.left && r.right == painted.right && r.top <= painted.bottom && r.bottom >= painted.top) {
    painted.top = std::min(painted.top, r.top);
    painted.bottom = std::max(painted.bottom, r.bottom);
    return;
  }
  // Not one rectangle with what was drawn: the rest is filled before this.
  flush();
}

void PendingFill::flush() {
  if (!active) return;
  active = false;
  RECT parts[4] = {area, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  RECT p;
  if (IntersectRect(&p, &painted, &area)) {
    parts[0] = RECT{area.left, area.top, area.right, p.top};
    parts[1] = RECT{area.left, p.bottom, area.right, area.bottom};
    parts[2] = RECT{area.left, p.top, p.left, p.bottom};
    parts[3] = RECT{p.right, p.top, area.right, p.bottom};
  }
  HDC dc = GetWindowDC(window);
  for (RECT r : parts) {
    if (empty_rect(r)) continue;
    FillRect(dc, &r, grey_brush());
  }
  ReleaseDC(window, dc);
}

}  // namespace kovlib1::display

KOV_EXPORT ULERROR DP_clearwindow(HULINFO ctx, HWND window) {
  return kovlib1::display::clear_display(ctx, window, nullptr);
}
