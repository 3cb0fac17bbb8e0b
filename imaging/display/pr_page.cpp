// KOVLIB1 printing of fax page files: the scale of a page on the printer
// (actual size or fit to page), page printing in strips of at most 32768
// bytes, and band printing through NEXTBAND with the fall-back to page
// printing when the driver gives only its text band.
#include "pr_internal.h"
#include "kovce.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pr {
namespace {

// Prints one fax page on the open printer context, in strips or band by band. scalesetup comes
// first: it stores the source-to-device ratios in the print state and the source margins to leave
// out in the shared State. printpage and printbands then read decoded lines through Reader and
// stretch them by those ratios. Lines are read forward only, so one count of used lines runs
// through skipping and printing and tells when the page is finished. If the driver offers no
// graphics band, printbands hands the page to printpage.
constexpr LONG kStripBytes = 32768, kBandBytes = 16000;

struct Geometry {
  POINT phys{}, off{};
  LONG pw = 0, ph = 0;  // printable size
  int logx = 0, logy = 0;
};

// The offset is subtracted on both sides, so opposite margins are taken as equal: 2550 device
// pixels with an offset of 50 leave 2450.
Geometry geometry(HDC dc) {
  Geometry g;
  Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &g.phys);
  Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &g.off);
  g.pw = g.phys.x - 2 * g.off.x;
  g.ph = g.phys.y - 2 * g.off.y;
  g.logx = GetDeviceCaps(dc, LOGPIXELSX);
  g.logy = GetDeviceCaps(dc, LOGPIXELSY);
  return g;
}

// Without input data the escape only reports the current orientation, and 2 means landscape.
bool landscape(HDC dc) { return Escape(dc, GETSETPRINTORIENT, 0, nullptr, nullptr) == 2; }

// The decoded-line reader of one page, closed with the object.
class Reader {
 public:
  ULERROR open(HULINFO ctx, const char* name) {
    ctx_ = ctx;
    ULERROR rc = CE_initgetline(ctx, name, &info_);
    // Set before the size test, so that a file that opened but holds no picture is still closed by
    // the destructor.
    open_ = rc == 0;
    if (!rc && (info_.width < 1 || info_.length < 1)) rc = PRERR_NOIMAGE;
    return rc;
  }
  ~Reader() {
    if (open_) CE_closegetline(ctx_, 0);
  }
  LONG width() const { return info_.width; }
  LONG length() const { return info_.length; }
  // n lines into out (bpl bytes each); lines past the page stay white.
  ULERROR read(BYTE* out, LONG bpl, LONG n, LONG* used) {
    // Zero bits are white in decoded lines, so a strip reaching past the end of the page is filled
    // up with blank paper.
    std::memset(out, 0, static_cast<size_t>(bpl * n));
    for (LONG i = 0; i < n && *used < info_.length; ++i, ++*used)
      if (ULERROR rc = CE_getline(ctx_, 0, out + i * bpl, static_cast<SHORT>(bpl), 0)) return rc;
    return 0;
  }
  ULERROR skip(LONG n, LONG bpl, LONG* used) {
    std::vector<BYTE> line(static_cast<size_t>(bpl) + 1024);
    for (LONG i = 0; i < n && *used < info_.length; ++i, ++*used)
      if (ULERROR rc = CE_getline(ctx_, 0, line.data(), static_cast<SHORT>(bpl), 0)) return rc;
    return 0;
  }

 private:
  HULINFO ctx_ = 0;
  TIFFINFO info_{};
  bool open_ = false;
};

// A memory context with a monochrome bitmap, released with the object.
class Strip {
 public:
  Strip(HDC compatible, LONG w, LONG h) {
    dc_ = CreateCompatibleDC(compatible);
    bmp_ = CreateBitmap(static_cast<int>(w), static_cast<int>(h), 1, 1, nullptr);
    if (dc_ && bmp_) old_ = SelectObject(dc_, bmp_);
  }
  // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
  // first.
  ~Strip() {
    if (dc_ && old_) SelectObject(dc_, old_);
    if (bmp_) DeleteObject(bmp_);
    if (dc_) DeleteDC(dc_);
  }
  bool ok() const { return dc_ && bmp_ && old_; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }

 private:
  HDC dc_ = 0;
  HBITMAP bmp_ = 0;
  HGDIOBJ old_ = 0;
};

// Destination rows of a strip and the source lines that fill them, kept
// within the byte budget.
ULERROR stripsize(const PRSTATE* st, LONG dw, LONG bpl, LONG* s, LONG* r) {
  // Below 8 pixels, dw / 8 would be 0 and the division would fail. With dw 2400, a vertical ratio
  // of 17 to 24 and 216 bytes per line, 32768 / 300 gives 109 rows, filled by 77 source lines or
  // 16632 bytes.
  if (dw < 8 || bpl < 1) return PRERR_TOOBIG;
  *s = kStripBytes / (dw / 8);
  *r = *s * st->srcvertunits / st->dstvertunits;
  // Shrinking a page can need more source bytes than one strip may hold. With dw 800, a ratio of
  // 17 to 8 and 216 bytes per line, 327 rows would take 694 lines; halving the budget down to 4096
  // ends at 40 rows from 85 lines, 18360 bytes.
  for (LONG budget = kStripBytes; *r * bpl > kStripBytes;) {
    budget /= 2;
    *s = budget * st->srcvertunits / (st->dstvertunits * bpl);
    *r = *s * st->srcvertunits / st->dstvertunits;
    if (*s <= 7) return PRERR_TOOBIG;
  }
  // A strip that takes no source line would never end the page.
  return *r < 1 ? PRERR_TOOBIG : 0;
}

ULERROR pagestrips(HULINFO ctx, PRSTATE* st, Reader& page, const Geometry& g) {
  HDC dc = st->printer;
  const State& s = state();
  LONG w = page.width(), l = page.length(), bpl = w / 8;
  LONG sw = w - 2 * s.hskip;
  LONG dw = std::min(st->dstwidthunits * sw / st->srcwidthunits, g.pw);
  LONG rows = 0, lines = 0;
  if (ULERROR rc = stripsize(st, dw, bpl, &rows, &lines)) return rc;
  std::vector<BYTE> mem(static_cast<size_t>(lines * bpl) + 1024);
  Strip strip(dc, w, lines);
  if (!strip.ok()) return ULERR_NOMEMORY;
  // Where dots merge in shrinking, this mode keeps the black ones, which are 0 bits after the
  // inversion below, so thin strokes survive.
  SetStretchBltMode(dc, BLACKONWHITE);
  SetStretchBltMode(strip.dc(), BLACKONWHITE);
  LONG used = 0;
  if (ULERROR rc = page.skip(s.topskip, bpl, &used)) return rc;
  for (LONG row = 0; row < g.ph;) {
    if (!PR_testabort(dc, 0)) return ULERR_USERABORT;
    if (ULERROR rc = page.read(mem.data(), bpl, lines, &used)) return rc;
    // Decoded lines hold black as 1, while the monochrome bitmap copied with SRCCOPY needs it as
    // 0.
    for (LONG i = 0; i < lines * bpl; ++i) mem[static_cast<size_t>(i)] = static_cast<BYTE>(~mem[static_cast<size_t>(i)]);
    SetBitmapBits(strip.bitmap(), static_cast<DWORD>(lines * bpl), mem.data());
    if (!StretchBlt(dc, 0, static_cast<int>(row), static_cast<int>(dw), static_cast<int>(rows), strip.dc(),
                    static_cast<int>(s.hskip), 0, static_cast<int>(sw), static_cast<int>(lines), SRCCOPY))
      return PRERR_STRETCH;
    if (used >= l) break;
    LONG next = row + rows;
    // The last strip is cut to the paper: with 3200 rows and strips of 109, 39 rows are left after
    // row 3161 and take 27 lines at 17 to 24. Sizes only shrink here, so the buffer and bitmap
    // stay large enough; at 0 rows the loop ends.
    if (g.ph - next < rows) {
      rows = g.ph - next;
      lines = std::max<LONG>(1, rows * st->srcvertunits / st->dstvertunits);
    }
    progress(static_cast<int>(std::min<LONG>(100, used * 100 / l)));
    UL_sleep(ctx, 1);
    row = next;
  }
  return 0;
}

// One graphics band: its sub-bands, each R source lines stretched to H rows.
struct Bander {
  HULINFO ctx;
  PRSTATE* st;
  Reader& page;
  HDC mem;
  LONG w, l, bpl;
  bool first = true;
  LONG h = 0, r = 0, dw = 0, used = 0;
  std::vector<BYTE> lines;
  HBITMAP bmp = 0;
  HGDIOBJ old = 0;

  ~Bander() {
    if (old) SelectObject(mem, old);
    if (bmp) DeleteObject(bmp);
  }

  ULERROR setup(LONG bandheight) {
    const State& s = state();
    h = bandheight;
    r = h * st->srcvertunits / st->dstvertunits;
    LONG topskip = s.topskip;
    // A band with room for more than the whole page takes all its lines, and nothing is skipped at
    // the top.
    if (r > l) {
      topskip = 0;
      r = l;
      h = l * st->dstvertunits / st->srcvertunits;
    }
    // Halves the rows until their lines fit the budget: 400 rows at 17 to 24 and 216 bytes per
    // line need 283 lines, then 141, then 70, which is 15120 bytes at h 100. A ratio that yields
    // no line also ends in the error, once h falls below 8.
    while (r * bpl > kBandBytes || r < 1) {
      h /= 2;
      r = h * st->srcvertunits / st->dstvertunits;
      if (h < 8) return PRERR_BANDTOOBIG;
    }
    lines.assign(static_cast<size_t>(r * bpl), 0);
    bmp = CreateBitmap(static_cast<int>(w), static_cast<int>(r), 1, 1, nullptr);
    if (!bmp) return ULERR_NOMEMORY;
    old = SelectObject(mem, bmp);
    if (ULERROR rc = page.skip(topskip, bpl, &used)) return rc;
    dw = st->dstwidthunits * (w - 2 * s.hskip) / st->srcwidthunits;
    // Cleared only after the whole set-up succeeded; bandloop reads it as the sign that a graphics
    // band took part.
    first = false;
    return 0;
  }

  ULERROR band(const RECT& rc) {
    if (first)
      if (ULERROR e = setup(rc.bottom - rc.top)) return e;
    LONG subbands = (rc.bottom - rc.top) / h;
    LONG y = rc.top;
    const State& s = state();
    for (LONG i = 0; i < subbands && used < l; ++i) {
      if (ULERROR e = page.read(lines.data(), bpl, r, &used)) return e;
      if (!SetBitmapBits(bmp, static_cast<DWORD>(r * bpl), lines.data())) return PRERR_SETBITMAP;
      // NOTSRCCOPY makes the black and white inversion that pagestrips does in memory.
      if (!StretchBlt(st->printer, rc.left, static_cast<int>(y), static_cast<int>(dw), static_cast<int>(h), mem,
                      static_cast<int>(s.hskip), 0, static_cast<int>(w - 2 * s.hskip), static_cast<int>(r), NOTSRCCOPY))
        return PRERR_BANDPRINT;
      y += h;
      progress(static_cast<int>(std::min<LONG>(100, used * 100 / l)));
      if (!PR_testabort(st->printer, 0)) return ULERR_USERABORT;
      UL_sleep(ctx, 1);
    }
    return 0;
  }
};

// The driver's bands until it gives an empty one. *graphics tells whether
// any graphics band took a line.
ULERROR bandloop(HULINFO ctx, PRSTATE* st, Bander& b, bool* graphics) {
  HDC dc = st->printer;
  // The lines are stretched before inversion here, with black as 1 bits, so this is the mode that
  // keeps black dots in shrinking.
  SetStretchBltMode(dc, WHITEONBLACK);
  RECT band{};
  PR_testabort(dc, 0);
  ULERROR err = checkprinter(ctx, Escape(dc, NEXTBAND, 0, nullptr, &band));
  if (!err && band.bottom - GetDeviceCaps(dc, VERTRES) == band.top) {  // the whole page: the text band
    PatBlt(dc, band.left, band.top, 1, 1, WHITENESS);
    err = checkprinter(ctx, Escape(dc, NEXTBAND, 0, nullptr, &band));
  }
  // NEXTBAND ends the current band and fetches the next one, so the loop goes on to the empty
  // rectangle even when the source lines have run out.
  while (!err && !IsRectEmpty(&band)) {
    // The driver gives the band in device coordinates, while StretchBlt expects logical ones.
    POINT corners[2] = {{band.left, band.top}, {band.right, band.bottom}};
    DPtoLP(dc, corners, 2);
    RECT logical{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    if (b.used < b.l) err = b.band(logical);
    if (!err && !b.first) *graphics = true;
    if (!err) err = checkprinter(ctx, Escape(dc, NEXTBAND, 0, nullptr, &band));
    if (!err && state().aborted) err = ULERR_USERABORT;
  }
  return err;
}

}  // namespace

ULERROR scalesetup(HULINFO ctx, PRSTATE* st, const char* name, SHORT fit) {
  TIFFINFO ti{};
  if (ULERROR rc = UL_gettiff(ctx, name, &ti, 0)) return rc;
  LONG w = ti.width, l = ti.length;
  LONG xres = ti.xres < 1 ? 200 : ti.xres, yres = ti.yres < 1 ? 200 : ti.yres;
  // Differing resolutions, such as 200 by 100, make each line count as two in height.
  LONG vf = xres == yres ? 1 : 2;
  Geometry g = geometry(st->printer);
  LONG ax = g.logx, ay = g.logy;
  if (ax == ay) ax = ay = 1;
  State& s = state();
  if (!fit) {
    // Nominal fax resolutions of 200 and 100 are really about 203 across and 196 or 98 down, and
    // actual size has to use those.
    st->srcwidthunits = xres == 200 ? 203 : xres;
    st->dstwidthunits = g.logx;
    st->srcvertunits = yres == 200 ? 196 : yres == 100 ? 98 : yres;
    st->dstvertunits = g.logy;
    // The source part under the unprintable margin is left out: an offset of 75 at 300 dots per
    // inch skips 75 * 203 / 300 = 50 pixels.
    s.hskip = g.off.x * st->srcwidthunits / g.logx;
    s.topskip = g.off.y * st->srcvertunits / g.logy + 16;
  } else if (l * vf * g.pw < w * g.ph * ax / ay) {  // limited by the width
    // With equal resolutions, a page of 1728 by 2200 on 2400 by 3200 comes here, as 5280000 is
    // below 5529600. Its vertical ratio is 17 to 24, or 17 to 48 when vf is 2.
    st->srcwidthunits = w;
    st->dstwidthunits = g.pw;
    st->srcvertunits = w * ax / 100;
    st->dstvertunits = g.pw * vf * ay / 100;
    s.hskip = s.topskip = 0;
  } else {  // limited by the height
    // l * vf is the page height measured in picture-width dots, so the ratio that fits the height
    // scales the width too.
    st->srcwidthunits = l * vf;
    st->dstwidthunits = g.ph;
    st->srcvertunits = l * ax / 100;
    st->dstvertunits = g.ph * ay / 100;
    s.hskip = s.topskip = 0;
  }
  // Dividing by 100 can leave 0, as for a picture 80 wide on a printer with equal resolutions, and
  // the printing code divides by these values.
  if (st->srcwidthunits < 1 || st->dstwidthunits < 1 || st->srcvertunits < 1 || st->dstvertunits < 1)
    return PRERR_NOIMAGE;
  return 0;
}

ULERROR printpage(HULINFO ctx, PRSTATE* st, const char* name) {
  HDC dc = st->printer;
  if (landscape(dc)) return PRERR_LANDSCAPE;
  Reader page;
  ULERROR rc = page.open(ctx, name);
  if (!rc) {
    SetAbortProc(dc, PR_testabort);
    rc = checkprinter(ctx, StartPage(dc));
  }
  if (!rc) rc = pagestrips(ctx, st, page, geometry(dc));
  if (!rc) {
    progress(100);
    rc = checkprinter(ctx, EndPage(dc));
  }
  // This drops the whole document, pages already sent included, even if the file could not be
  // opened.
  if (rc) AbortDoc(dc);
  return rc;
}

ULERROR printbands(HULINFO ctx, HDC job, PRSTATE* st, const char* name) {
  HDC dc = st->printer;
  if (landscape(dc)) return PRERR_BANDLANDSCAPE;
  bool graphics = false;
  {
    // The enclosing block closes this reader before printpage opens the same file again.
    Reader page;
    if (ULERROR rc = page.open(ctx, name)) return rc;
    HDC mem = CreateCompatibleDC(job);
    if (!mem) return ULERR_NOMEMORY;
    ULERROR rc;
    {
      // Its own block makes the Bander deselect its bitmap before the memory context is deleted.
      Bander b{ctx, st, page, mem, page.width(), page.length(), page.width() / 8};
      rc = bandloop(ctx, st, b, &graphics);
    }
    DeleteDC(mem);
    if (rc) return rc;
  }
  if (!graphics) return printpage(ctx, st, name);
  return 0;
}

}  // namespace pr
