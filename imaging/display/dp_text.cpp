// The text view of a display: a plain text file read with the line reader
// (lines of at most 255 characters, tabs expanded) into the display line
// store, at most 32767 lines.
#include <cstdio>
#include <cstring>

#include "kovlib1.h"
#include "win32.h"

namespace {

// Loads a text file into a display's line store and prepares the window to show it. load_text
// blanks the window, then read_lines fills the store while counting lines and the longest length,
// and set_textranges sizes the bars from those totals. refresh stays 0 until all of this has
// succeeded.
constexpr SHORT kLineWidth = 255;

ULERROR read_lines(HULINFO ctx, DPINFO* dp, ULREADLINE* rl) {
  char buf[kLineWidth + 1];
  for (;;) {
    SHORT status = 0, length = 0;
    ULERROR rc = UL_readline(ctx, rl, buf, kLineWidth, &status, &length);
    if (rc) return rc;
    // An end with no characters adds no line; an end with characters is a last line without a
    // break, stored first and ended below.
    if (status == UL_LINEEND && length == 0) return 0;
    // Tested before storing, so a file of exactly DP_MAXTEXTLINES lines still loads.
    if (dp->linecount >= DP_MAXTEXTLINES) return DPERR_TEXTLARGE;
    rc = kovlib1::store::put(&dp->store, reinterpret_cast<const BYTE*>(buf), length);
    if (rc) return rc;
    ++dp->linecount;
    if (length > dp->rowbytes) dp->rowbytes = length;
    if (status == UL_LINEEND) return 0;
  }
}

}  // namespace

namespace kovlib1::display {

ULERROR load_text(HULINFO ctx, DPINFO* dp, const char* file, const char* title, HWND window) {
  DP_showhourglass(ctx, -1);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  SetClassLongA(window, GCL_HBRBACKGROUND, static_cast<LONG>(white));
  dp->refresh = 0;
  RECT rc;
  GetClientRect(window, &rc);
  HDC dc = GetDC(window);
  FillRect(dc, &rc, white);
  ReleaseDC(window, dc);
  DP_setcaption(ctx, title, window);
  SetScrollRange(window, SB_VERT, 0, 0, FALSE);
  SetScrollRange(window, SB_HORZ, 0, 0, FALSE);
  ULREADLINE rl{};
  ULERROR r = UL_openreadline(ctx, &rl, file);
  dp->linecount = 0;
  dp->rowbytes = 0;
  if (!r) r = kovlib1::store::open(&dp->store);
  if (!r) r = read_lines(ctx, dp, &rl);
  UL_closereadline(ctx, &rl);
  if (!r) {
    set_textranges(ctx, dp, window);
    dp->refresh = 1;
    SetScrollPos(window, SB_VERT, 0, TRUE);
    SetScrollPos(window, SB_HORZ, 0, TRUE);
    dp->xpos = dp->ypos = 0;
  }
  DP_showhourglass(ctx, 1);
  return r;
}

}  // namespace kovlib1::display
