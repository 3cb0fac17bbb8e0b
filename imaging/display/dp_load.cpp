// Page loading: the four display modes and their scales, the general loader
// (decode, scale horizontally, stretch each band of source lines onto 16
// display rows as a BLACKONWHITE StretchBlt would) and the half-size loader (lines decoded straight at 8/16),
// both showing each visible band at once and keeping the rows in the display
// line store. Also showing a file, mode changes and the coordinate
// conversions.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kovlib1.h"
#include "ormmsg.h"
#include "win32.h"

using kovlib1::display::Locked;

namespace {

int round16(int v) { return (v + 15) / 16 * 16; }

bool fine_page(const TIFFINFO& p) { return p.xres == p.yres && p.xres > 100; }

void load_trace(HULINFO ctx, const char* label, long value) {
  char buf[120];
  std::snprintf(buf, sizeof buf, "%s%ld", label, value);
  UL_errdebug(ctx, buf);
}

// The scale fields for a mode and a client area (page description filled).
void compute_scales(DPINFO* dp, int mode, int cw, int ch) {
  const TIFFINFO& p = dp->page;
  int h = 16, v = 16;
  if (mode == DP_HALFSIZE) h = v = 8;
  if (mode == DP_FITWIDTH || mode == DP_FITWINDOW) {
    h = std::max(1, (p.width / 10 + cw * 16) / p.width);
    if (mode == DP_FITWINDOW) {
      int len = p.xres != p.yres ? p.length * 2 : p.length;
      h = std::min(h, (len / 10 + ch * 16) / len);
    }
    v = (dp->aspecty - 1 + 2 * dp->aspectx * h) / dp->aspecty;
  }
  if (h < 1 || v < 1) h = v = 1;
  dp->hnum = static_cast<SHORT>(h);
  dp->vnum = static_cast<SHORT>(v);
  dp->hden = dp->vden = 16;
  int vs = fine_page(p) ? std::max(1, v / 2) : v;
  if (p.reduced == 256) vs = h;
  if (h == 16) vs = (fine_page(p) || p.reduced == 256) ? v : 2 * v;
  dp->vscale = static_cast<SHORT>(vs);
}

// The half-size loader's scales: every line of a normal page, every second
// line of a fine one; a reduced picture at full scale.
void half_scales(DPINFO* dp) {
  bool reduced = dp->page.reduced == 256;
  dp->hnum = dp->vnum = reduced ? 16 : 8;
  dp->hden = dp->vden = 16;
  dp->vscale = reduced ? 16 : (dp->page.xres != dp->page.yres ? 16 : 8);
}

// GDI objects and buffers of one load, released on every path.
struct LoadKit {
  HWND window = 0;
  HDC wdc = 0, dstdc = 0;
  HBITMAP dstbmp = 0;
  HGDIOBJ olddst = 0;
  bool page_open = false;
  HULINFO ctx = 0;
  kovlib1::display::PendingFill* fill = nullptr;  // the clear's fill, when left to the bands
  ~LoadKit() {
    if (dstdc) {
      SelectObject(dstdc, olddst);
      DeleteDC(dstdc);
    }
    if (dstbmp) DeleteObject(dstbmp);
    if (wdc) ReleaseDC(window, wdc);
    if (page_open) CE_closegetline(ctx, 0);
  }
};

// Where the bands go: the window rows [ystart, bottom) are visible.
struct Placement {
  int xstart = 0, ystart = 0, bottom = 0;
  int bandtop = 0;
};

void reset_view(DPINFO* dp, HWND window) {
  dp->xpos = dp->ypos = dp->x = dp->y = 0;
  dp->xsize = dp->ysize = 0;
  dp->hstep = 32;
  dp->vstep = 16;
  dp->clearflag = 0;
  kovlib1::display::recompute_visible(dp, window);
  dp->refresh = 0;
}

// Opens the page, sets the caption from its title and makes it the
// context's current document.
ULERROR open_page(HULINFO ctx, DPINFO* dp, HWND window, LoadKit* kit) {
  ULERROR rc = CE_initgetline(ctx, dp->filename, &dp->page);
  if (rc) return rc;
  kit->page_open = true;
  DP_setcaption(ctx, "", window);
  UL_setpathname(ctx, dp->filename, 21);
  if (dp->page.width < 1 || dp->page.length < 1) return DPERR_NODATA;
  return 0;
}

// Start position (display coordinates) and display height; sets the ranges.
void place(HULINFO ctx, DPINFO* dp, HWND window, int px, int py, Placement* pl) {
  int sx = static_cast<int>(static_cast<long>(px) * dp->hnum / dp->hden);
  int sy = static_cast<int>(static_cast<long>(py) * dp->vscale / 16);
  kovlib1::display::setranges(ctx, dp, window);
  int hmax = 0, vmax = 0;
  bool nohbar = kovlib1::display::no_bar(window, SB_HORZ, &hmax);
  bool novbar = kovlib1::display::no_bar(window, SB_VERT, &vmax);
  pl->xstart = nohbar ? 0 : std::clamp(sx, 0, hmax);
  pl->ystart = novbar ? 0 : std::clamp(sy, 0, vmax) / 16 * 16;
  RECT rc;
  GetClientRect(window, &rc);
  pl->bottom = rc.bottom + pl->ystart;
}

// The client pixels a band drawn at client row y covers.
RECT band_rect(const RECT& client, int y, int rows) {
  int top = std::max(y, 0), bottom = std::min<int>(y + rows, client.bottom);
  if (bottom <= top || client.right <= 0) return RECT{0, 0, 0, 0};
  return RECT{0, top, client.right, bottom};
}

// Shows one finished band (its rows in bits, 16 or fewer) when visible and
// appends its rows to the line store.
ULERROR emit_band(DPINFO* dp, LoadKit* kit, Placement* pl, int rows, const std::vector<BYTE>& bits) {
  const int bytes = dp->xsize;
  if (pl->bandtop <= pl->bottom && pl->bandtop + rows >= pl->ystart) {
    RECT rc;
    GetClientRect(kit->window, &rc);
    if (kit->fill) kit->fill->drawn(band_rect(rc, pl->bandtop - pl->ystart, rows));
    SetBitmapBits(kit->dstbmp, static_cast<DWORD>(bytes) * rows, bits.data());
    BitBlt(kit->wdc, 0, pl->bandtop - pl->ystart, rc.right, rows, kit->dstdc, pl->xstart, 0,
           dp->reverse ? SRCCOPY : NOTSRCCOPY);
  }
  for (int r = 0; r < rows; ++r) {
    ULERROR rc = kovlib1::store::put(&dp->store, bits.data() + static_cast<size_t>(r) * bytes, bytes);
    if (rc) return rc;
  }
  pl->bandtop += rows;
  return 0;
}

// out &= in over a row, eight bytes at a time.
void and_row(BYTE* out, const BYTE* in, int bytes) {
  int b = 0;
  for (; b + 8 <= bytes; b += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, out + b, 8);
    std::memcpy(&y, in + b, 8);
    x &= y;
    std::memcpy(out + b, &x, 8);
  }
  for (; b < bytes; ++b) out[b] &= in[b];
}

// The source rows of a band stretched onto its display rows as a
// BLACKONWHITE StretchBlt of the monochrome bitmaps does it (where rows are
// merged, a pixel stays set only when set in all of them; where rows are
// repeated, the nearest is taken), done on the bytes.
void stretch_rows(const std::vector<BYTE>& src, int n, std::vector<BYTE>* dst, int rows, int bytes) {
  for (int y = 0; y < rows; ++y) {
    int a = y * n / rows, e = (y + 1) * n / rows;
    if (e <= a) e = a + 1;
    BYTE* out = dst->data() + static_cast<size_t>(y) * bytes;
    std::memcpy(out, src.data() + static_cast<size_t>(a) * bytes, static_cast<size_t>(bytes));
    if (n <= rows) continue;
    for (int k = a + 1; k < e && k < n; ++k) and_row(out, src.data() + static_cast<size_t>(k) * bytes, bytes);
  }
}

// General loader: S page lines per band, scaled horizontally by the codec and
// stretched vertically onto the band's display rows.
ULERROR general_bands(HULINFO ctx, DPINFO* dp, LoadKit* kit, Placement* pl, int srows) {
  const int bytes = dp->xsize;
  std::vector<BYTE> src(static_cast<size_t>(bytes) * srows + 1024);
  std::vector<BYTE> dst(static_cast<size_t>(bytes) * 16);
  int left = dp->page.length;
  while (left > 0) {
    std::fill(src.begin(), src.end(), 0);
    int n = std::min(srows, left);
    for (int i = 0; i < n; ++i) {
      ULERROR rc = CE_softexpandscale(ctx, src.data() + static_cast<size_t>(i) * bytes, dp->hden, dp->hnum, 0);
      if (rc) return rc;
    }
    left -= n;
    int rows = n == srows ? 16 : dp->vscale * n / 16;
    if (rows < 1) break;
    stretch_rows(src, n, &dst, rows, bytes);
    ULERROR rc = emit_band(dp, kit, pl, rows, dst);
    if (rc) return rc;
  }
  return 0;
}

// Half-size loader: each kept page line decoded straight into a row at 8/16
// (16/16 for a reduced picture); on a fine page every other line is dropped.
ULERROR half_bands(HULINFO ctx, DPINFO* dp, LoadKit* kit, Placement* pl) {
  const int bytes = dp->xsize;
  const bool skip_every_other = dp->vscale == 8;
  std::vector<BYTE> dst(static_cast<size_t>(bytes) * 16 + 1024);
  int left = dp->page.length;
  while (left > 0) {
    std::fill(dst.begin(), dst.end(), 0);
    int rows = 0;
    while (rows < 16 && left > 0) {
      if (skip_every_other) {
        ULERROR rc = CE_softexpandscale(ctx, dst.data() + static_cast<size_t>(rows) * bytes, 16, dp->hnum, 1);
        if (rc) return rc;
        if (--left == 0) break;
      }
      ULERROR rc = CE_softexpandscale(ctx, dst.data() + static_cast<size_t>(rows) * bytes, 16, dp->hnum, 0);
      if (rc) return rc;
      --left;
      ++rows;
    }
    if (rows == 0) break;
    ULERROR rc = emit_band(dp, kit, pl, rows, dst);
    if (rc) return rc;
  }
  return 0;
}

// Sizes of the scaled page and the band bitmaps; the size checks.
ULERROR size_page(DPINFO* dp, bool half, int* srows) {
  long w = static_cast<long>(dp->hnum) * dp->page.width / dp->hden;
  long rows = static_cast<long>(dp->vscale) * dp->page.length / 16;
  if (w * rows / 8 > DP_MAXBYTES) return DPERR_SCALE;
  int width = round16(static_cast<int>(w));
  // Stored rows are read back through a line of DP_MAXROWBYTES bytes.
  if (width > DP_MAXROWBYTES * 8) return DPERR_SCALE;
  // Page lines that make one band of 16 display rows.
  *srows = std::max(1, 256 / dp->vscale);
  long b = width / 8;
  if (b * ((half ? 16 : *srows) + 1) > DP_MAXBYTES) return half ? DPERR_HALFSCALE : DPERR_BANDSCALE;
  dp->dispwidth = static_cast<SHORT>(width);
  dp->xsize = static_cast<SHORT>(b);
  dp->rowbytes = static_cast<SHORT>(b);
  dp->dispheight = static_cast<SHORT>((dp->page.length + *srows - 1) / *srows * 16);
  return 0;
}

ULERROR make_kit(DPINFO* dp, HWND window, LoadKit* kit) {
  kit->window = window;
  kit->wdc = GetDC(window);
  kit->dstdc = CreateCompatibleDC(kit->wdc);
  if (!kit->wdc || !kit->dstdc) return ULERR_NOMEMORY;
  SetStretchBltMode(kit->wdc, BLACKONWHITE);
  SetStretchBltMode(kit->dstdc, BLACKONWHITE);
  kit->dstbmp = CreateBitmap(dp->dispwidth, 16, 1, 1, nullptr);
  if (!kit->dstbmp) return ULERR_NOMEMORY;
  kit->olddst = SelectObject(kit->dstdc, kit->dstbmp);
  return 0;
}

ULERROR load_body(HULINFO ctx, DPINFO* dp, HWND window, int mode, int px, int py,
                  kovlib1::display::PendingFill* fill) {
  const bool half = mode != DP_FULLSIZE && mode != DP_FITWIDTH && mode != DP_FITWINDOW;
  LoadKit kit;
  kit.ctx = ctx;
  kit.fill = fill;
  reset_view(dp, window);
  ULERROR rc = open_page(ctx, dp, window, &kit);
  if (rc) return rc;
  RECT cr;
  GetClientRect(window, &cr);
  if (half) half_scales(dp);
  else compute_scales(dp, mode, cr.right, cr.bottom);
  int srows = 16;
  if ((rc = size_page(dp, half, &srows)) != 0) return rc;
  if ((rc = make_kit(dp, window, &kit)) != 0) return rc;
  Placement pl;
  place(ctx, dp, window, px, py, &pl);
  if ((rc = kovlib1::store::open(&dp->store)) != 0) return rc;
  rc = half ? half_bands(ctx, dp, &kit, &pl) : general_bands(ctx, dp, &kit, &pl, srows);
  if (rc) return rc;
  dp->ysize = dp->store.count;
  dp->xpos = dp->x = static_cast<SHORT>(pl.xstart);
  dp->ypos = dp->y = static_cast<SHORT>(pl.ystart);
  dp->refresh = 1;
  dp->shown = 1;
  SetScrollPos(window, SB_HORZ, dp->xpos, FALSE);
  SetScrollPos(window, SB_VERT, dp->ypos, FALSE);
  dp->method = static_cast<SHORT>(mode);
  dp->keysflag = 1;
  kovlib1::display::recompute_visible(dp, window);
  return 0;
}

// The title without its directory part.
const char* base_name(const char* path) {
  const char* b = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') b = p + 1;
  return b;
}

ULERROR dispcurrent(HULINFO ctx, DPINFO* dp, const char* file, const char* title, HWND window,
                    kovlib1::display::PendingFill* fill) {
  dp->busy = 1;
  dp->refresh = 0;
  DP_setcaption(ctx, base_name(title), window);
  std::snprintf(dp->filename, sizeof dp->filename, "%s", file);
  dp->clearflag = 0;
  load_trace(ctx, "Display Mode = ", dp->displaymode);
  int mode = dp->displaymode;
  ULERROR rc = kovlib1::display::load_page(ctx, dp, window, static_cast<SHORT>(mode), 0, 0, fill);
  UL_sethandle(ctx, 0, ULSLOT_DISPSTATE);
  dp->refresh = 1;
  dp->busy = 0;
  if (rc) UL_errmsg(ctx, "DP_dispcurrent", rc);
  return rc;
}

}  // namespace

namespace kovlib1::display {

ULERROR load_page(HULINFO ctx, DPINFO* dp, HWND window, SHORT mode, SHORT x, SHORT y, PendingFill* fill) {
  DP_showhourglass(ctx, -1);
  // Busy while loading: a size change the new scroll bars cause meanwhile
  // must not start a load of its own.
  SHORT was = dp->busy;
  dp->busy = 1;
  ULERROR rc = load_body(ctx, dp, window, mode, x, y, fill);
  dp->busy = was;
  if (rc) kovlib1::store::close(&dp->store);
  DP_showhourglass(ctx, 1);
  return rc;
}

}  // namespace kovlib1::display

KOV_EXPORT ULERROR DP_dispfile(HULINFO ctx, const char* file, const char* title, HWND window) {
  {
    Locked l(window);
    if (!l.dp) return l.rc;
    if (std::strcmp(file, l.dp->filename) == 0) return 0;
  }
  auto start = std::chrono::steady_clock::now();
  // The clear's fill is left to the page's bands, which cover most of the
  // window: only what they do not cover is filled.
  kovlib1::display::PendingFill fill;
  kovlib1::display::clear_display(ctx, window, &fill);
  Locked l(window);
  if (!l.dp) return l.rc;
  DPINFO* dp = l.dp;
  std::snprintf(dp->filename, sizeof dp->filename, "%s", file);
  DP_showhourglass(ctx, -1);
  SHORT kind = 0;
  ULERROR rc = UL_checkfile(ctx, file, &kind);
  dp->format = kind;
  if (!rc && kind == DP_FORMAT_IMAGE) {
    rc = dispcurrent(ctx, dp, file, title, window, &fill);
    fill.flush();
  } else {
    fill.flush();
    if (!rc && kind == DP_FORMAT_TEXT) rc = kovlib1::display::load_text(ctx, dp, file, title, window);
    else if (!rc) rc = ULERR_OPTION;
  }
  DP_showhourglass(ctx, 1);
  if (rc) {
    ReleaseCapture();
    kovlib1::store::close(&dp->store);
    dp->filename[0] = 0;
    dp->format = 0;
    dp->shown = 0;
    return rc;
  }
  long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  load_trace(ctx, "Display Time(msec)=", ms);
  return 0;
}

KOV_EXPORT ULERROR DP_imagetofile(HULINFO, const POINT* in, POINT* out, HWND window) {
  Locked l(window);
  if (!l.dp) return l.rc;
  const DPINFO* dp = l.dp;
  long num = dp->hnum > 0 ? dp->hnum : 1, vs = dp->vscale > 0 ? dp->vscale : 16;
  out->x = static_cast<SHORT>(static_cast<long>(in->x) * dp->hden / num);
  out->y = static_cast<SHORT>(static_cast<long>(in->y) * 16 / vs);
  return 0;
}

namespace {

POINT file_to_image(const DPINFO* dp, POINT p) {
  return POINT{static_cast<LONG>(static_cast<long>(p.x) * dp->hnum / std::max<SHORT>(dp->hden, 1)),
               static_cast<LONG>(static_cast<long>(p.y) * dp->vscale / 16)};
}

// Fills the client area with the class background (the page stays loaded).
void fill_background(HWND window) {
  RECT rc;
  GetClientRect(window, &rc);
  HDC dc = GetDC(window);
  FillRect(dc, &rc, static_cast<HBRUSH>(GetClassLongA(window, GCL_HBRBACKGROUND)));
  ReleaseDC(window, dc);
}

// Page origin of a mode change: display point x, y in page coordinates.
POINT change_origin(HULINFO ctx, HWND window, SHORT x, SHORT y) {
  POINT in{x, y}, p{0, 0};
  DP_imagetofile(ctx, &in, &p, window);
  Locked l(window);
  int hmax = 0, vmax = 0;
  if (p.x < 0) p.x = 0;
  if (p.y < 0) p.y = 0;
  if (l.dp && !kovlib1::display::no_bar(window, SB_HORZ, &hmax) && x >= hmax) p.x = l.dp->page.width;
  if (l.dp && !kovlib1::display::no_bar(window, SB_VERT, &vmax) && y >= vmax) p.y = l.dp->page.length;
  return p;
}

}  // namespace

KOV_EXPORT ULERROR DP_changedisplay(HULINFO ctx, SHORT mode, SHORT x, SHORT y, HWND window) {
  Locked l(window);
  if (!l.dp) return l.rc;
  DPINFO* dp = l.dp;
  SHORT exists = 0;
  UL_checkfileexist(dp->filename, &exists);
  if (!exists || !dp->filename[0]) {
    DWORD main = 0;
    UL_gethandle(ctx, &main, ULSLOT_MAINWND);
    if (main) PostMessageA(static_cast<HWND>(main), WM_USER, ORM_CMDFOLDERVIEWER, 0);
    return DPERR_MISSING;
  }
  fill_background(window);
  dp->refresh = 0;
  DP_showhourglass(ctx, -1);
  POINT p = change_origin(ctx, window, x, y);
  ULERROR rc = 0;
  if (mode < DP_FULLSIZE || mode > DP_FITWINDOW) {
    rc = ULERR_OPTION;
  } else {
    dp->displaymode = mode;
    if (mode == DP_FITWIDTH) p.x = 0;
    if (mode == DP_FITWINDOW) p.x = p.y = 0;
    rc = kovlib1::display::load_page(ctx, dp, window, mode, static_cast<SHORT>(p.x), static_cast<SHORT>(p.y));
  }
  UL_sethandle(ctx, 0, ULSLOT_DISPSTATE);
  dp->refresh = 1;
  DP_showhourglass(ctx, 1);
  InvalidateRect(window, nullptr, TRUE);
  return rc;
}

KOV_EXPORT ULERROR DP_toggledisplay(HULINFO ctx, POINT point, HWND window) {
  SHORT mode = 0;
  POINT p{0, 0};
  RECT rc;
  GetClientRect(window, &rc);
  {
    Locked l(window);
    if (!l.dp) return l.rc;
    if (!l.dp->shown) return 0;
    POINT in{point.x + l.dp->xpos, point.y + l.dp->ypos};
    POINT client{rc.right, rc.bottom}, cpage{0, 0};
    DP_imagetofile(ctx, &in, &p, window);
    DP_imagetofile(ctx, &client, &cpage, window);
    if (l.dp->displaymode == DP_FULLSIZE) {
      mode = DP_HALFSIZE;
      p.x -= cpage.x, p.y -= cpage.y;
    } else {
      mode = DP_FULLSIZE;
      p.x -= cpage.x / 2, p.y -= cpage.y / 2;
    }
  }
  // The origin is given in display coordinates of the current scale.
  Locked l(window);
  POINT o = file_to_image(l.dp, POINT{std::max<LONG>(p.x, 0), std::max<LONG>(p.y, 0)});
  ULERROR r = DP_changedisplay(ctx, mode, static_cast<SHORT>(o.x), static_cast<SHORT>(o.y), window);
  UpdateWindow(window);
  return r;
}

KOV_EXPORT ULERROR DP_checkpoint(HULINFO ctx, POINT* point, SHORT* inside, HWND window) {
  *inside = 0;
  Locked l(window);
  if (!l.dp) return l.rc;
  if (!l.dp->shown) return 0;
  POINT in{point->x + l.dp->xpos, point->y + l.dp->ypos}, p{0, 0};
  DP_imagetofile(ctx, &in, &p, window);
  POINT q{std::clamp<LONG>(p.x, 0, l.dp->page.width - 1), std::clamp<LONG>(p.y, 0, l.dp->page.length - 1)};
  if (q.x == p.x && q.y == p.y) {
    *inside = 1;
    return 0;
  }
  POINT back = file_to_image(l.dp, q);
  point->x = back.x - l.dp->xpos;
  point->y = back.y - l.dp->ypos;
  return 0;
}

KOV_EXPORT ULERROR DP_sizemove(HULINFO ctx, HWND window) {
  Locked l(window);
  if (!l.dp) return l.rc;
  DPINFO* dp = l.dp;
  if (!dp->filename[0] || dp->busy) return 0;
  if (dp->format == DP_FORMAT_TEXT) {
    kovlib1::display::set_textranges(ctx, dp, window);
    return 0;
  }
  RECT rc;
  GetClientRect(window, &rc);
  kovlib1::display::recompute_visible(dp, window);
  dp->clearflag = 0;
  dp->hstep = static_cast<SHORT>(std::min(round16(rc.right), 32));
  dp->vstep = static_cast<SHORT>(std::min<LONG>(rc.bottom, 32));
  load_trace(ctx, "pdpinfo->displaymode=", dp->displaymode);
  kovlib1::display::setranges(ctx, dp, window);
  ULERROR r = 0;
  if (dp->displaymode == DP_FITWIDTH || dp->displaymode == DP_FITWINDOW) {
    SHORT py = dp->displaymode == DP_FITWIDTH ? static_cast<SHORT>(static_cast<long>(dp->ypos) * 16 / dp->vscale) : 0;
    dp->refresh = 0;
    r = kovlib1::display::load_page(ctx, dp, window, dp->displaymode, 0, py);
    dp->refresh = 1;
  }
  InvalidateRect(window, nullptr, TRUE);
  return r;
}

namespace {

void quarter_turn(HULINFO ctx, DPINFO* dp, int angle) {
  int oldrows = dp->store.count, oldbytes = dp->xsize;
  if (angle == 90) BF_rotate90(ctx, &dp->store);
  else BF_rotate270(ctx, &dp->store);
  int rows = (oldbytes * 8 + 31) / 32 * 32;
  dp->xsize = static_cast<SHORT>((oldrows + 31) / 32 * 32 / 8);
  dp->ysize = static_cast<SHORT>(std::min(rows, static_cast<int>(dp->store.count)));
  std::swap(dp->page.width, dp->page.length);
  dp->linecount = dp->ysize;
  std::swap(dp->vscale, dp->hnum);
  std::swap(dp->hden, dp->vden);
  std::swap(dp->dispwidth, dp->dispheight);
  char buf[120];
  std::snprintf(buf, sizeof buf, "dpinfo xsize=%d,ysize=%d,tiff xsize=%d,ysize=%d", dp->xsize, dp->ysize,
                dp->page.width, dp->page.length);
  UL_errdebug(ctx, buf);
}

}  // namespace

KOV_EXPORT ULERROR DP_rotate(HULINFO ctx, SHORT angle, HWND window) {
  UL_errdebug(ctx, "DP_rotate called");
  Locked l(window);
  if (!l.dp) return l.rc;
  DPINFO* dp = l.dp;
  dp->refresh = 0;
  DP_showhourglass(ctx, -1);
  if (dp->shown && (angle == 90 || angle == 270)) {
    quarter_turn(ctx, dp, angle);
    kovlib1::display::setranges(ctx, dp, window);
  } else if (dp->shown && angle == 180) {
    UL_errdebug(ctx, "calling BF_rotate180");
    BF_rotate180(ctx, &dp->store);
  }
  kovlib1::display::recompute_visible(dp, window);
  dp->refresh = 1;
  dp->xpos = dp->ypos = 0;
  SetScrollPos(window, SB_HORZ, 0, TRUE);
  SetScrollPos(window, SB_VERT, 0, TRUE);
  fill_background(window);
  InvalidateRect(window, nullptr, FALSE);
  DP_showhourglass(ctx, 1);
  UpdateWindow(window);
  return 0;
}
