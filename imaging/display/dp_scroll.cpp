// Scrolling a display: the image's scroll ranges (a maximum of 100 becomes
// 99, since 0..100 is what a window without a bar reports), line and page
// steps by key, thumb tracking, and the text view's keys and ranges.
#include <algorithm>
#include <cstdio>

#include "kovlib1.h"
#include "win32.h"

using kovlib1::display::Locked;

namespace {

// Turns scroll codes, keys and thumb positions into new bar positions and a matching shift of the
// window's pixels. DP_charinput locks the window's DPINFO and chooses by format: image keys pass
// through DP_vscroll and DP_hscroll into image_scroll, text keys through text_key into text_move.
// Thumb moves arrive in track. Image positions are kept in xpos and ypos and copied to the bars,
// while the text code reads its position back from the bar. Run setranges or set_textranges first,
// because the steps are limited by what they set.
int g_beeps = 0;

void beep() {
  ++g_beeps;
  MessageBeep(0);
}

void scroll_trace(HULINFO ctx, const char* label, long value) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s%ld", label, value);
  UL_errdebug(ctx, buf);
}

// The client size as if the window had no scroll bars.
void bare_client(HWND window, int* cw, int* ch) {
  RECT rc;
  GetClientRect(window, &rc);
  // GetClientRect leaves out bars that are showing, so each one whose style bit is set is added
  // back: a client 600 wide beside a 17 pixel bar counts as 617.
  DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  *cw = rc.right + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  *ch = rc.bottom + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
}

// An excess below 1 gives 0, which hides the bar. 100 must not reach the bar, or no_bar would take
// the window for one without a bar and image_scroll would only beep; 101 stays 101.
int bar_max(int excess) {
  if (excess < 1) return 0;
  return excess == 100 ? 99 : excess;
}

// One image scroll along a bar: codes 0/1 a step back/on, 2/3 eight steps.
void image_scroll(HULINFO ctx, DPINFO* dp, HWND window, int bar, int code) {
  const bool vertical = bar == SB_VERT;
  int maxpos = 0;
  if (kovlib1::display::no_bar(window, bar, &maxpos)) {
    beep();
    return;
  }
  // Keeps the index into moves in range; an unknown code is dropped without a beep.
  if (code < 0 || code > 3) return;
  const int step = vertical ? dp->vstep : dp->hstep;
  SHORT* pos = vertical ? &dp->ypos : &dp->xpos;
  // Indexed by code: a step of 16 gives -16, 16, -128 and 128.
  const int moves[4] = {-step, step, -8 * step, 8 * step};
  const int delta = moves[code];
  // Beeps only when the position is already at that end. A move that would overshoot is shortened
  // instead: from 90 with a maximum of 99, a step of 16 ends at 99 and moved is 9.
  if ((delta < 0 && *pos <= 0) || (delta > 0 && *pos >= maxpos)) {
    beep();
    return;
  }
  int newpos = std::clamp(*pos + delta, 0, maxpos);
  int moved = newpos - *pos;
  scroll_trace(ctx, vertical ? "vscroll pos=" : "hscroll pos=", newpos);
  scroll_trace(ctx, vertical ? "vscroll amount=" : "hscroll amount=", moved);
  *pos = static_cast<SHORT>(newpos);
  SetScrollPos(window, bar, newpos, TRUE);
  if (vertical) ScrollWindow(window, 0, -moved, nullptr, nullptr);
  else ScrollWindow(window, -moved, 0, nullptr, nullptr);
  // WM_PAINT runs inside this call for the uncovered strip, so the new position has to be stored
  // before it.
  UpdateWindow(window);
}

ULERROR image_key(HULINFO ctx, DPINFO* dp, HWND window, UINT key) {
  // Keys do nothing while refresh is 0, as it is from DP_open on and during load_text.
  if (!dp->refresh || !dp->keysflag) return 0;
  switch (key) {
    case VK_UP: DP_vscroll(ctx, 0, window, dp); break;
    case VK_DOWN: DP_vscroll(ctx, 1, window, dp); break;
    case VK_PRIOR: DP_vscroll(ctx, 2, window, dp); break;
    case VK_NEXT: DP_vscroll(ctx, 3, window, dp); break;
    // VK_END pages left and the line-start key (0x24) pages right.
    case VK_LEFT: DP_hscroll(ctx, 0, window, dp); break;
    case VK_RIGHT: DP_hscroll(ctx, 1, window, dp); break;
    case VK_END: DP_hscroll(ctx, 2, window, dp); break;
    case VK_HOME: DP_hscroll(ctx, 3, window, dp); break;
    default: break;
  }
  return 0;
}

// The text rectangle: visible columns and rows in character cells.
RECT text_rect(const DPINFO* dp) {
  // Whole cells only: 80 columns of 8 and 25 rows of 16 give 640 by 400, without the partial cells
  // at the right and bottom edges.
  return RECT{0, 0, dp->textcols * dp->charwidth, dp->textrows * dp->charheight};
}

// Moves the text by rows (vertical) or columns; the bar follows.
void text_move(DPINFO* dp, HWND window, int bar, int by) {
  int pos = GetScrollPos(window, bar);
  SetScrollPos(window, bar, pos + by, TRUE);
  RECT r = text_rect(dp);
  if (bar == SB_VERT) {
    // The pixels go against the position: 3 rows on at a height of 16 shifts the text by -48.
    ScrollWindow(window, 0, -by * dp->charheight, &r, &r);
  } else if (GetSystemMetrics(SM_DBCSENABLED)) {
    ScrollWindow(window, -by * dp->charwidth, 0, nullptr, nullptr);
  } else {
    ScrollWindow(window, -by * dp->charwidth, 0, &r, &r);
  }
  UpdateWindow(window);
}

// Each key only picks a bar and a target; the range check and the move are shared below. Paging
// keeps 3 rows or 8 columns of the old view, so 25 visible rows page by 22.
ULERROR text_key(DPINFO* dp, HWND window, UINT key) {
  const int row = GetScrollPos(window, SB_VERT), col = GetScrollPos(window, SB_HORZ);
  const int lastrow = std::max(0, dp->linecount - dp->textrows);
  const int lastcol = std::max(0, dp->rowbytes - dp->textcols);
  int bar = SB_VERT, target = row;
  switch (key) {
    case VK_PRIOR: target = std::max(0, row - (dp->textrows - 3)); break;
    case VK_NEXT: target = std::min(lastrow, row + (dp->textrows - 3)); break;
    case VK_UP: target = row - 1; break;
    case VK_DOWN: target = row + 1; break;
    case VK_END: bar = SB_HORZ, target = std::max(0, col - (dp->textcols - 8)); break;
    case VK_HOME: bar = SB_HORZ, target = std::min(lastcol, col + (dp->textcols - 8)); break;
    case VK_LEFT: bar = SB_HORZ, target = col - 1; break;
    case VK_RIGHT: bar = SB_HORZ, target = col + 1; break;
    default: return 0;
  }
  const int from = bar == SB_VERT ? row : col, last = bar == SB_VERT ? lastrow : lastcol;
  // Arrow keys can leave the range by one, while a page key at the end is clamped to where it
  // started; both cases beep.
  if (target < 0 || target > last || target == from) {
    beep();
    return 0;
  }
  text_move(dp, window, bar, target - from);
  return 0;
}

}  // namespace

void DP_vscroll(HULINFO ctx, SHORT code, HWND window, DPINFO* dp) {
  image_scroll(ctx, dp, window, SB_VERT, code);
  UL_errdebug(ctx, "exiting DP_vscroll");
}

void DP_hscroll(HULINFO ctx, SHORT code, HWND window, DPINFO* dp) {
  scroll_trace(ctx, "DP_hscroll code=", code);
  // Paired with the call after the scroll. image_scroll reports nothing back, so its early returns
  // still reach the second call and the nesting stays even.
  DP_showhourglass(ctx, -1);
  image_scroll(ctx, dp, window, SB_HORZ, code);
  DP_showhourglass(ctx, 1);
  UL_errdebug(ctx, "exiting DP_hscroll");
}

namespace kovlib1::display {

int beep_count() { return g_beeps; }

// True for the ranges 0..0 and 0..100. maxpos is filled in either way, so callers can use it when
// the result is false.
bool no_bar(HWND window, int bar, int* maxpos) {
  int lo = 0, hi = 0;
  GetScrollRange(window, bar, &lo, &hi);
  *maxpos = hi;
  return lo == 0 && (hi == 0 || hi == 100);
}

void recompute_visible(DPINFO* dp, HWND window) {
  RECT rc;
  GetClientRect(window, &rc);
  // Rounds the width up to a multiple of 16: 633 becomes 640, and 640 stays 640.
  dp->clientwidth = static_cast<SHORT>((rc.right + 15) / 16 * 16);
  dp->clientheight = static_cast<SHORT>(rc.bottom);
  dp->viswidth = static_cast<SHORT>(std::min(dp->xsize * 8, static_cast<int>(dp->clientwidth)));
  dp->visheight = static_cast<SHORT>(std::min(dp->ysize, dp->clientheight));
}

void setranges(HULINFO, DPINFO* dp, HWND window) {
  int cw = 0, ch = 0;
  bare_client(window, &cw, &ch);
  // Each bar takes room from the other direction, so one can make the other necessary. With a bare
  // client of 600 by 400, bars of 17 and an image of 590 by 500, the vertical bar leaves 583
  // columns, which then calls for a horizontal bar; vmax is 117 and hmax 7.
  bool hbar = dp->dispwidth > cw;
  if (hbar) ch -= GetSystemMetrics(SM_CYHSCROLL);
  if (dp->dispheight > ch) {
    cw -= GetSystemMetrics(SM_CXVSCROLL);
    if (!hbar && dp->dispwidth > cw) ch -= GetSystemMetrics(SM_CYHSCROLL);
  }
  const int vmax = bar_max(dp->dispheight - ch), hmax = bar_max(dp->dispwidth - cw);
  SetScrollRange(window, SB_VERT, 0, vmax, TRUE);
  SetScrollRange(window, SB_HORZ, 0, hmax, TRUE);
  // A smaller image or larger window can leave the old position past the new end, so it is pulled
  // back before the bars are set.
  dp->ypos = static_cast<SHORT>(std::min<int>(dp->ypos, vmax));
  dp->xpos = static_cast<SHORT>(std::min<int>(dp->xpos, hmax));
  SetScrollPos(window, SB_VERT, dp->ypos, TRUE);
  SetScrollPos(window, SB_HORZ, dp->xpos, TRUE);
}

void set_textranges(HULINFO, DPINFO* dp, HWND window) {
  RECT wr;
  GetWindowRect(window, &wr);
  DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  int frame = (style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : 0;
  int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  int w = wr.right - wr.left - 2 * frame, h = wr.bottom - wr.top - caption - 2 * frame;
  // A cell size of 0 would divide by zero in hx and vx.
  const int cw = std::max<int>(dp->charwidth, 1), ch = std::max<int>(dp->charheight, 1);
  // Both capture by reference, so a call after w or h has shrunk gives the new excess.
  auto hx = [&] { return std::max(0, dp->rowbytes - w / cw); };
  auto vx = [&] { return std::max(0, dp->linecount - h / ch); };
  int hexcess = hx(), vexcess = vx();
  if (vexcess > 0) {
    if (hexcess == 0) w -= GetSystemMetrics(SM_CXVSCROLL), hexcess = hx();
    if (hexcess > 0) h -= GetSystemMetrics(SM_CYHSCROLL), vexcess = vx();
  }
  if (hexcess > 0) {
    if (vexcess == 0) h -= GetSystemMetrics(SM_CYHSCROLL), vexcess = vx();
    if (vexcess > 0) w -= GetSystemMetrics(SM_CXVSCROLL), hexcess = hx();
  }
  SetScrollRange(window, SB_VERT, 0, vexcess, FALSE);
  SetScrollRange(window, SB_HORZ, 0, hexcess, FALSE);
  // text_key takes its page size and last positions from these counts, and text_rect its area.
  dp->textrows = static_cast<SHORT>(h / ch);
  dp->textcols = static_cast<SHORT>(w / cw);
  InvalidateRect(window, nullptr, TRUE);
}

}  // namespace kovlib1::display

KOV_EXPORT ULERROR DP_charinput(HULINFO ctx, HWND window, UINT key) {
  scroll_trace(ctx, "DP_charinput wParam =", static_cast<long>(key));
  // Holds the DPINFO locked until return, so the pointer stays good through the scrolling and
  // painting below.
  Locked l(window);
  if (!l.dp) {
    UL_errmsg(ctx, "DP_charinput", l.rc);
    return l.rc;
  }
  if (l.dp->format == DP_FORMAT_TEXT) return text_key(l.dp, window, key);
  if (l.dp->format != DP_FORMAT_IMAGE) return 0;
  return image_key(ctx, l.dp, window, key);
}

namespace {

ULERROR track(HWND window, int bar, SHORT position) {
  Locked l(window);
  if (!l.dp) return l.rc;
  DPINFO* dp = l.dp;
  const bool vertical = bar == SB_VERT;
  if (dp->format == DP_FORMAT_TEXT) {
    // Old position minus new, so dragging from row 10 to 25 gives -15 and, at a height of 16, a
    // shift of -240 pixels. An unchanged position skips the scroll.
    int diff = GetScrollPos(window, bar) - position;
    if (diff != 0) {
      SetScrollPos(window, bar, position, TRUE);
      if (vertical) ScrollWindow(window, 0, diff * dp->charheight, nullptr, nullptr);
      else ScrollWindow(window, diff * dp->charwidth, 0, nullptr, nullptr);
      UpdateWindow(window);
    }
    return 0;
  }
  dp->shown = 1;
  SHORT* pos = vertical ? &dp->ypos : &dp->xpos;
  int diff = *pos - position;
  *pos = position;
  SetScrollPos(window, bar, position, TRUE);
  if (vertical) ScrollWindow(window, 0, diff, nullptr, nullptr);
  else ScrollWindow(window, diff, 0, nullptr, nullptr);
  UpdateWindow(window);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR DP_trackvertical(HULINFO, HWND window, SHORT position) { return track(window, SB_VERT, position); }

KOV_EXPORT ULERROR DP_trackhorizontal(HULINFO, HWND window, SHORT position) {
  return track(window, SB_HORZ, position);
}
