// Repainting a display from its line store only (never decoding): the paint
// rectangle is copied in bands of at most 32768 bytes through a monochrome
// bitmap; text documents are drawn row by row in the text font.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kovlib1.h"
#include "win32.h"

using kovlib1::display::Locked;

namespace {

constexpr int kBandBytes = 32768;

void fill_rect(HWND window, HDC dc, const RECT& r) {
  FillRect(dc, &r, static_cast<HBRUSH>(GetClassLongA(window, GCL_HBRBACKGROUND)));
}

// One stored row, from byte `first` on, `bytes` long; the part beyond the
// stored line (or a row that cannot be read) is white.
void read_row(DPINFO* dp, int row, int first, int bytes, BYTE* out) {
  // The store's get is given no buffer size, so this has to hold the longest row; size_page
  // refuses a page whose rows would exceed DP_MAXROWBYTES.
  BYTE line[DP_MAXROWBYTES];
  SHORT len = 0;
  std::memset(out, 0, static_cast<size_t>(bytes));
  if (kovlib1::store::get(&dp->store, row, line, &len) != 0) return;
  // Negative when the line ends before first, and then nothing is copied. A 10-byte line read from
  // byte 6 for 14 bytes gives 4 bytes of picture and 10 of white.
  int have = std::min<int>(len - first, bytes);
  if (have > 0) std::memcpy(out, line + first, static_cast<size_t>(have));
}

ULERROR paint_image(DPINFO* dp, HWND window, HDC dc, const RECT& r) {
  const int c = dp->xpos + r.left;
  // SetBitmapBits takes rows padded to 16 bits, so the band starts on an even byte and its width
  // is a multiple of 16; off is what BitBlt skips at the left. With c = 53 and a rectangle 100
  // wide, first is 6, off is 5 and bandw is 112, or 14 bytes a row.
  const int first = 2 * (c / 16), off = c % 16;
  int bandw = (r.right - r.left + off + 15) / 16 * 16;
  // To the right of the stored rows this goes to zero or below, which leads to the plain
  // background fill.
  bandw = std::min(bandw, (dp->xsize - first) * 8);
  const int bytes = bandw / 8;
  const int firstrow = dp->ypos + r.top;
  int rows = 0;
  if (bytes > 0) {
    // At 200 bytes a row a band holds at most 163 rows. A rectangle starting below the last row
    // makes the result zero or negative.
    rows = std::min({kBandBytes / bytes, static_cast<int>(r.bottom - r.top), static_cast<int>(dp->ysize),
                     dp->ysize - firstrow});
  }
  if (bytes <= 0 || rows <= 0 || firstrow >= dp->ysize) {
    fill_rect(window, dc, r);
    return 0;
  }
  const int total = std::min<int>(r.bottom - r.top, dp->ysize - firstrow);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateBitmap(bandw, rows, 1, 1, nullptr);
  if (!mem || !bmp) {
    if (mem) DeleteDC(mem);
    if (bmp) DeleteObject(bmp);
    return ULERR_NOMEMORY;
  }
  HGDIOBJ old = SelectObject(mem, bmp);
  std::vector<BYTE> bits(static_cast<size_t>(bytes) * rows);
  for (int done = 0; done < total; done += rows) {
    int n = std::min(rows, total - done);
    // Store lines count from 1, display rows from 0.
    for (int i = 0; i < n; ++i) read_row(dp, firstrow + done + i + 1, first, bytes, bits.data() + static_cast<size_t>(i) * bytes);
    SetBitmapBits(bmp, static_cast<DWORD>(bytes) * n, bits.data());
    // Set bits are black in the store but would come out white from a monochrome bitmap under
    // default colours, hence the inverting copy unless reverse is on.
    BitBlt(dc, r.left, r.top + done, r.right - r.left, n, mem, off, 0, dp->reverse ? SRCCOPY : NOTSRCCOPY);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  return 0;
}

void paint_trace(HULINFO ctx, const char* label, long value) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s%ld", label, value);
  UL_errdebug(ctx, buf);
}

}  // namespace

namespace kovlib1::display {

// For text the scroll bars count whole rows and columns, so their positions are used here in place
// of xpos and ypos.
ULERROR paint_text(HULINFO, DPINFO* dp, HDC dc, const RECT& r) {
  const int ch = std::max<int>(dp->charheight, 1), cw = std::max<int>(dp->charwidth, 1);
  HWND window = WindowFromDC(dc);
  const int row0 = GetScrollPos(window, SB_VERT), col0 = GetScrollPos(window, SB_HORZ);
  const int firstcol = col0 + r.left / cw, lastcol = col0 + std::min<int>(dp->textcols, (r.right + cw - 1) / cw);
  // lastrow is exclusive and rounded up so that a partly covered row is drawn: with ch = 16, top
  // 20 and bottom 50, rows 1 to 3 after row0 are drawn.
  const int firstrow = row0 + r.top / ch, lastrow = row0 + (r.bottom + ch - 1) / ch;
  HGDIOBJ oldfont = SelectObject(dc, dp->textfont);
  dp->prevfont = oldfont;
  COLORREF oldbk = SetBkColor(dc, RGB(255, 255, 255));
  // Opaque white cells let new text overwrite the old without erasing first.
  int oldmode = SetBkMode(dc, OPAQUE);
  char line[DP_MAXROWBYTES];
  for (int row = firstrow; row < lastrow && row < dp->linecount; ++row) {
    SHORT len = 0;
    if (kovlib1::store::get(&dp->store, row + 1, reinterpret_cast<BYTE*>(line), &len) != 0) continue;
    int x = (firstcol - col0) * cw, y = (row - row0) * ch;
    // Zero or less when the line ends at or before the first visible column; a single blank is
    // drawn then.
    int n = std::min(len - firstcol, lastcol - firstcol + 1);
    if (n <= 0) TextOutA(dc, x, y, " ", 1);
    else TextOutA(dc, x, y, line + firstcol, n);
  }
  SelectObject(dc, oldfont);
  SetBkColor(dc, oldbk);
  SetBkMode(dc, oldmode);
  return 0;
}

}  // namespace kovlib1::display

KOV_EXPORT ULERROR DP_disp(HULINFO ctx, const PAINTSTRUCT* paint, HWND window) {
  UL_errdebug(ctx, "entering DP_disp");
  Locked l(window);
  if (!l.dp) return l.rc;
  DPINFO* dp = l.dp;
  // load_page holds busy while it draws its own bands, so a paint arriving meanwhile must not read
  // the half-filled store.
  if (dp->busy || !dp->filename[0]) return 0;
  UL_errdebug(ctx, "DP_disp is not busy");
  paint_trace(ctx, "DP_disp - dpinfo->refresh =", dp->refresh);
  if (!dp->refresh) return 0;
  DWORD main = 0;
  ULERROR rc = UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  if (rc) return rc;
  // DP_sizemove also backs off while this is set, so no path may return before it is cleared
  // below.
  dp->busy = 1;
  if (dp->clearflag) {
    RECT all;
    GetClientRect(window, &all);
    fill_rect(window, paint->hdc, all);
    dp->clearflag = 0;
  }
  UL_errdebug(ctx, "Going to repaint");
  paint_trace(ctx, "current method =", dp->method);
  paint_trace(ctx, "current format =", dp->format);
  if (kovlib1::display::trace_level() > 2) {
    paint_trace(ctx, "pdpinfo->xpos=", dp->xpos);
    paint_trace(ctx, "pdpinfo->ypos=", dp->ypos);
  }
  if (dp->format == DP_FORMAT_TEXT) rc = kovlib1::display::paint_text(ctx, dp, paint->hdc, paint->rcPaint);
  else if (dp->shown) rc = paint_image(dp, window, paint->hdc, paint->rcPaint);
  dp->busy = 0;
  if (rc) {
    // Later paints then return at once until a load, mode change or rotation sets refresh again,
    // so a failing paint does not repeat its error.
    dp->refresh = 0;
    UL_errmsg(ctx, "DP_disp", rc);
  }
  UL_errdebug(ctx, "leaving DP_disp");
  return rc;
}
