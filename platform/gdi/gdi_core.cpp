// Device contexts, GDI objects, bitmaps, raster operations and shapes.
#include "gdi_dc.h"
#include "gdi_rows.h"

#include "../base/base.h"
#include "../fs/fs.h"
#include "../profile/profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kovplat::gdi {
namespace {

// Keeps GDI objects and device contexts in one process-wide handle table and draws into in-memory
// pixel surfaces. A drawing call locks the table, resolves the DC, turns logical coordinates into
// surface ones with to_surface, and limits the work to clip_rect. From there brush fills run
// through pat_fill, blits through blit_surface, and outlines through PenCtx::dot into plot.
// Objects refer to each other by handle, so selecting, saving and deleting must keep the DC state
// and each bitmap's selected_in mark in step. Pointers taken from the table are good only while
// the lock is held and the entry has not been erased.
struct Table {
  // Recursive because public calls nest: StretchBlt calls PatBlt, and add() locks again when
  // CreatePatternBrush already holds the lock.
  std::recursive_mutex mu;
  // A node-based map matters here: inserting may rehash, but pointers to existing objects stay
  // valid, so an Obj* survives a later add(). Erasing invalidates just the erased entry.
  std::unordered_map<HANDLE, Obj> objs;
  // Starts 0x100 above the stock base, clear of the 32 stock slots, so a created object never
  // tests as stock.
  HANDLE next = 0x40000100u;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: DCs may be freed at exit
  return *t;
}

// A stock handle is computed, not allocated: GetStockObject adds the index to this base, and the
// table must hold the object under that exact number.
constexpr HANDLE kStockBase = 0x40000000u;  // + stock index

// Fills the table directly instead of through add(), because add() calls make_stock itself and
// would enter the same call_once again on this thread.
void make_stock() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& t = table();
    auto put = [&](int i, Obj o) { t.objs.emplace(kStockBase + static_cast<HANDLE>(i), std::move(o)); };
    put(WHITE_BRUSH, BrushObj{BS_SOLID, RGB(255, 255, 255), 0, nullptr});
    put(LTGRAY_BRUSH, BrushObj{BS_SOLID, RGB(192, 192, 192), 0, nullptr});
    put(GRAY_BRUSH, BrushObj{BS_SOLID, RGB(128, 128, 128), 0, nullptr});
    put(DKGRAY_BRUSH, BrushObj{BS_SOLID, RGB(64, 64, 64), 0, nullptr});
    put(BLACK_BRUSH, BrushObj{BS_SOLID, RGB(0, 0, 0), 0, nullptr});
    put(NULL_BRUSH, BrushObj{BS_NULL, 0, 0, nullptr});
    put(WHITE_PEN, PenObj{PS_SOLID, 1, RGB(255, 255, 255)});
    put(BLACK_PEN, PenObj{PS_SOLID, 1, RGB(0, 0, 0)});
    put(NULL_PEN, PenObj{PS_NULL, 1, 0});
    auto font = [&](int i, LONG h, LONG weight, const char* face, BYTE pitch) {
      FontObj f;
      f.lf.lfHeight = h;
      f.lf.lfWeight = weight;
      f.lf.lfPitchAndFamily = pitch;
      std::snprintf(f.lf.lfFaceName, LF_FACESIZE, "%s", face);
      put(i, std::move(f));
    };
    font(OEM_FIXED_FONT, 12, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);
    font(ANSI_FIXED_FONT, 12, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);
    font(ANSI_VAR_FONT, 13, FW_NORMAL, "Arial", VARIABLE_PITCH | FF_SWISS);
    font(SYSTEM_FONT, 16, FW_BOLD, "System", VARIABLE_PITCH | FF_SWISS);
    font(DEVICE_DEFAULT_FONT, 16, FW_BOLD, "System", VARIABLE_PITCH | FF_SWISS);
    font(SYSTEM_FIXED_FONT, 15, FW_NORMAL, "Courier New", FIXED_PITCH | FF_MODERN);
    // In the LOGFONT convention a negative height asks for a character height, a positive one for
    // a cell height.
    font(DEFAULT_GUI_FONT, -11, FW_NORMAL, "Arial", VARIABLE_PITCH | FF_SWISS);
    put(DEFAULT_PALETTE, PaletteObj{});
    // The bitmap every new memory DC holds: one monochrome pixel.
    auto one = std::make_shared<Surface>(1, 1, 1);
    one->set(0, 0, 1);
    // Slot 31 lies above DEFAULT_GUI_FONT, the highest index GetStockObject accepts, so the bitmap
    // cannot collide with a numbered stock object or be fetched by index.
    t.objs.emplace(kStockBase + 31, BitmapObj{one, 0});
  });
}

// Covers 0x40000000 to 0x4000001F. DeleteObject uses it to leave these entries in place, and
// SelectObject to keep them free of an owning DC.
bool is_stock(HANDLE h) { return h >= kStockBase && h < kStockBase + 32; }
constexpr HBITMAP kDefaultBitmap = kStockBase + 31;

// One shared image backs each screen DC, so what one of them draws another can read. Its size
// matches the 1024 and 768 that GetDeviceCaps reports by default.
std::shared_ptr<Surface>& screen_surface() {
  static auto s = std::make_shared<Surface>(1024, 768, 32);
  return s;
}

DcObj* dc_of(HDC h) { return get<DcObj>(h); }

// Rectangles that do not meet collapse to zero size instead of a negative one: spans 0-10 and
// 20-30 give left 20, right 10, and right is then raised to 20. Callers can take right - left
// without a sign check.
RECT inter(RECT a, RECT b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}
bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Points the DC at stock objects, which cannot be deleted, so a fresh DC always has usable
// handles. The bitmap handle is left to CreateCompatibleDC, as it concerns memory DCs.
void init_state(DcObj& dc) {
  dc.st.pen = kStockBase + BLACK_PEN;
  dc.st.brush = kStockBase + WHITE_BRUSH;
  dc.st.font = kStockBase + SYSTEM_FONT;
  dc.st.palette = kStockBase + DEFAULT_PALETTE;
}

}  // namespace

// Take this before a lookup and keep it for as long as the returned pointer is used, since another
// thread could erase the object.
std::recursive_mutex& table_lock() { return table().mu; }

// Does not lock; the caller must. Creating the stock objects first lets a stock handle resolve
// even when this is the first GDI call made.
Obj* lookup(HANDLE h) {
  make_stock();
  auto& t = table();
  auto it = t.objs.find(h);
  return it == t.objs.end() ? nullptr : &it->second;
}

// Takes the lock itself, so callers may or may not hold it already. The new handle is the only
// reference the caller gets; the object lives until it is erased by that handle.
HANDLE add(Obj&& o) {
  make_stock();
  auto& t = table();
  std::lock_guard<std::recursive_mutex> g(t.mu);
  HANDLE h;
  do {
    h = t.next++;
    // If the counter wraps round, numbering restarts above the stock range instead of handing out
    // small values, which pat_fill would read as system colour brushes. The loop then skips
    // handles still in use.
    if (t.next < 0x40000100u) t.next = 0x40000100u;
  } while (t.objs.count(h));
  t.objs.emplace(h, std::move(o));
  return h;
}

// Two pixel formats exist: a depth of 1 stays monochrome and every other depth is stored as 32
// bits.
Surface::Surface(int width, int height, int bits) : w(width), h(height), bpp(bits == 1 ? 1 : 32) {
  // Monochrome rows are padded to 16-bit words: a width of 17 gives ((17 + 15) / 16) * 2 = 4
  // bytes. At 32 bits the same width takes 68 bytes.
  stride = bpp == 1 ? ((w + 15) / 16) * 2 : w * 4;
  // Pixels start as zero, which is black in both formats. A negative height is treated as no rows.
  data.assign(static_cast<size_t>(stride) * static_cast<size_t>(std::max(h, 0)), 0);
  damage_all();
}

// Keeps the overlapping top-left part and leaves newly exposed pixels zero. The object is replaced
// in place, so holders of a shared_ptr to it see the new size, but a DC's visible rectangle is not
// adjusted here.
void Surface::resize(int width, int height) {
  Surface n(width, height, bpp);
  for (int y = 0; y < std::min(h, height); ++y)
    for (int x = 0; x < std::min(w, width); ++x) n.set(x, y, get(x, y));
  *this = std::move(n);
  damage_all();
}

// Hands over the changed area and clears it in one step, so the same damage is not reported twice.
RECT Surface::take_damage() {
  RECT r{std::max(dmg_x0_, 0), std::max(dmg_y0_, 0), std::min(dmg_x1_, w), std::min(dmg_y1_, h)};
  // An inverted range stands for no damage. If nothing is marked before the next call, left is
  // then INT_MAX and right INT_MIN, which the test below turns into an empty rectangle.
  dmg_x0_ = dmg_y0_ = INT_MAX;
  dmg_x1_ = dmg_y1_ = INT_MIN;
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return r;
}

// A COLORREF keeps red in the low byte while a 32-bit pixel keeps it in bits 16-23, so RGB(255, 0,
// 0), which is 0x0000FF, becomes 0xFF0000.
std::uint32_t to_device(const Surface& s, COLORREF c) {
  // Monochrome picks white by the channel sum: RGB(128, 128, 128) sums to exactly 384 and gives 1,
  // while pure red sums to 255 and gives 0.
  if (s.bpp == 1) return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 384 ? 1u : 0u;
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

// Reverses to_device for 32-bit pixels and ignores their top byte. For monochrome the original
// colour is lost, so just black or white comes back.
COLORREF from_device(const Surface& s, std::uint32_t v) {
  if (s.bpp == 1) return v ? RGB(255, 255, 255) : RGB(0, 0, 0);
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Gives the drawable area in surface coordinates: the surface bounds, the DC's visible part and
// the selected clip, all intersected. Pixel writers rely on the result lying inside the surface. A
// DC without a surface gets an empty rectangle.
RECT clip_rect(const DcObj& dc) {
  RECT r{0, 0, dc.surf ? dc.surf->w : 0, dc.surf ? dc.surf->h : 0};
  r = inter(r, dc.visible);
  if (dc.st.has_clip) {
    // The clip is kept in device units: only the device origin applies.
    POINT a{dc.st.clip.left + dc.origin.x, dc.st.clip.top + dc.origin.y};
    // With origin (100, 50) a clip of {10, 10, 20, 20} becomes {110, 60, 120, 70}. Moving the
    // window or viewport origin later does not move a clip already set.
    RECT c{a.x, a.y, a.x + (dc.st.clip.right - dc.st.clip.left), a.y + (dc.st.clip.bottom - dc.st.clip.top)};
    r = inter(r, c);
  }
  return r;
}

// The index is a truth table: bit number P*4 + S*2 + D holds the result for that mix of pattern,
// source and destination bits. The cases above the loop are shortcuts for what the loop would
// give. The result is unmasked, so callers must cut it to the pixel width.
std::uint32_t rop3(std::uint32_t idx, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  switch (idx) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x33: return ~s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x55: return ~d;
    case 0x5A: return p ^ d;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0xAA: return d;
    default: break;
  }
  // Each set bit of the index adds the positions where the three inputs match that bit's number.
  // For 0xC0, bits 6 and 7 are set, giving P&S&~D | P&S&D, which is P&S.
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((idx >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Combines pen and destination by the DC's ROP2 mode. An unknown mode acts as a plain copy of the
// pen.
std::uint32_t rop2_apply(int rop2, std::uint32_t pen, std::uint32_t d, std::uint32_t mask) {
  std::uint32_t r;
  switch (rop2) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(pen | d); break;
    case R2_MASKNOTPEN: r = ~pen & d; break;
    case R2_NOTCOPYPEN: r = ~pen; break;
    case R2_MASKPENNOT: r = pen & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = pen ^ d; break;
    case R2_NOTMASKPEN: r = ~(pen & d); break;
    case R2_MASKPEN: r = pen & d; break;
    case R2_NOTXORPEN: r = ~(pen ^ d); break;
    case R2_NOP: r = d; break;
    case R2_MERGENOTPEN: r = ~pen | d; break;
    case R2_MERGEPENNOT: r = pen | ~d; break;
    case R2_MERGEPEN: r = pen | d; break;
    case R2_WHITE: r = ~0u; break;
    default: r = pen; break;
  }
  // The inversions set bits beyond the pixel's own width, so they are cut off before the value is
  // stored.
  return r & mask;
}

// The single gate for pen pixels. The clip must come from clip_rect, because no other bounds check
// is made before the surface is touched.
void plot(DcObj& dc, const RECT& clip, int sx, int sy, std::uint32_t v) {
  if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) return;
  Surface& s = *dc.surf;
  // Copy mode skips reading the old pixel, as the result does not depend on it.
  s.set(sx, sy, dc.st.rop2 == R2_COPYPEN ? v : rop2_apply(dc.st.rop2, v, s.get(sx, sy), s.mask()));
}

namespace {

// The brush's device colour at a surface pixel.
struct BrushSampler {
  const BrushObj* b = nullptr;
  // Also the line colour of a hatch; the gaps between the lines use bk.
  std::uint32_t solid = 0;
  std::uint32_t text = 0, bk = 0;  // for monochrome patterns and hatches
  // The surface position where the pattern's top-left pixel falls.
  POINT org{0, 0};
  const Surface* dst = nullptr;
  // Pattern and hatch brushes depend on position, so this is called per pixel for them; callers
  // test one_colour first to fill whole rows with solid instead.
  std::uint32_t at(int sx, int sy) const {
    if (!b || b->style == BS_SOLID || b->style == BS_NULL) return solid;
    int px = sx - org.x, py = sy - org.y;
    if (b->style == BS_PATTERN && b->pattern && b->pattern->w > 0 && b->pattern->h > 0) {
      const Surface& p = *b->pattern;
      // The C++ remainder keeps the sign of the dividend, so it is taken twice to stay in range
      // left of or above the origin: with px = -3 and a width of 8, -3 becomes 5.
      int x = ((px % p.w) + p.w) % p.w, y = ((py % p.h) + p.h) % p.h;
      std::uint32_t v = p.get(x, y);
      // A monochrome pattern has no colours of its own: set bits take the DC's background colour
      // and clear bits its text colour.
      if (p.bpp == 1) return v ? bk : text;
      return dst->bpp == 1 ? to_device(*dst, from_device(p, v)) : v;
    }
    // hatches on an 8x8 cell
    int x = ((px % 8) + 8) % 8, y = ((py % 8) + 8) % 8;
    bool on = false;
    // Tested on an 8x8 cell with y growing downwards, so x == y runs down to the right and x == 7
    // - y up to the right.
    switch (b->hatch) {
      case HS_HORIZONTAL: on = y == 4; break;
      case HS_VERTICAL: on = x == 4; break;
      case HS_FDIAGONAL: on = x == y; break;
      case HS_BDIAGONAL: on = x == 7 - y; break;
      case HS_CROSS: on = x == 4 || y == 4; break;
      default: on = x == y || x == 7 - y; break;
    }
    return on ? solid : bk;
  }
};

// Precomputes the brush colours in the surface's format. The result points at b and at the DC's
// surface, so both must outlive it.
BrushSampler sampler(DcObj& dc, HBRUSH brush, const BrushObj* b) {
  BrushSampler s;
  s.b = b;
  s.dst = dc.surf.get();
  s.text = to_device(*dc.surf, dc.st.text);
  s.bk = to_device(*dc.surf, dc.st.bk);
  // Adding the DC origin ties the pattern to the DC's own corner, so it looks the same wherever
  // the DC sits on a shared surface.
  s.org = POINT{dc.st.brushorg.x + dc.origin.x, dc.st.brushorg.y + dc.origin.y};
  // Without a brush solid stays 0, which is black.
  if (b) s.solid = to_device(*dc.surf, b->color);
  return s;
}

// A brush that gives every pixel the same colour (BrushSampler::at).
bool one_colour(const BrushObj* b) { return !b || b->style == BS_SOLID || b->style == BS_NULL; }

// A system colour brush given as COLOR_xxx + 1.
BrushObj sys_brush(HBRUSH h) { return BrushObj{BS_SOLID, system_color(static_cast<int>(h) - 1), 0, nullptr}; }

}  // namespace

// Fills r, given in surface coordinates, by combining brush and destination. A brush of one colour
// goes row by row through fill_rows; patterns and hatches are worked out per pixel.
void pat_fill(DcObj& dc, RECT r, HBRUSH brush, std::uint32_t ropidx) {
  r = inter(r, clip_rect(dc));
  if (empty(r)) return;
  // Declared out here because b may point at it until the function ends.
  BrushObj tmp;
  const BrushObj* b = nullptr;
  // Values 1 to 31 are a system colour index plus one. Real handles begin at 0x40000000, so the
  // two cannot be confused.
  if (brush >= 1 && brush <= 31) {
    tmp = sys_brush(brush);
    b = &tmp;
  } else {
    b = get<BrushObj>(brush);
  }
  // The high half of the index covers pattern bit 1 and the low half pattern bit 0; equal halves
  // mean that the pattern has no effect. 0xF0 differs (F and 0), while 0x55, which inverts the
  // destination, does not.
  bool uses_pat = ((ropidx >> 4) & 0x0F) != (ropidx & 0x0F);
  // A missing or null brush paints nothing, but operations that ignore the brush still go ahead.
  if (uses_pat && (!b || b->style == BS_NULL)) return;
  BrushSampler bs = sampler(dc, brush, b);
  Surface& s = *dc.surf;
  if (!uses_pat || one_colour(b)) {
    fill_rows(s, r, rop_masks(ropidx, uses_pat ? bs.solid : 0, s.bpp));
    return;
  }
  std::uint32_t m = s.mask();
  // The source operand is passed as 0, since a fill has no source image.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) s.set(x, y, rop3(ropidx, bs.at(x, y), 0, s.get(x, y)) & m);
}

// Both origin and visible are in surface coordinates. The DC shares ownership of the surface,
// which therefore stays alive until the DC is released.
HDC create_window_dc(HWND hwnd, std::shared_ptr<Surface> surface, POINT origin, RECT visible) {
  DcObj dc;
  dc.kind = DcObj::Window;
  dc.hwnd = hwnd;
  dc.surf = std::move(surface);
  dc.origin = origin;
  dc.visible = visible;
  init_state(dc);
  return add(std::move(dc));
}

HDC create_surface_dc(std::shared_ptr<Surface> surface) {
  DcObj dc;
  dc.kind = DcObj::Surface_;
  // Read the size before the next line moves the pointer away.
  dc.visible = RECT{0, 0, surface->w, surface->h};
  dc.surf = std::move(surface);
  init_state(dc);
  return add(std::move(dc));
}

// Frees window, surface and screen DCs. Memory and printer DCs are refused and must go through
// DeleteDC, which also lets go of the selected bitmaps.
bool release_window_dc(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || dc->kind == DcObj::Memory || dc->kind == DcObj::Printer) return false;
  table().objs.erase(hdc);
  return true;
}

HWND dc_window(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(table_lock());
  DcObj* dc = dc_of(hdc);
  return dc ? dc->hwnd : 0;
}

// Takes a COLOR_xxx index. The table has 25 entries and an index beyond them gives 0, so the brush
// value 26, which means index 25, comes out black.
COLORREF system_color(int i) {
  static const COLORREF colors[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225)};
  if (i < 0 || i >= static_cast<int>(sizeof colors / sizeof colors[0])) return 0;
  return colors[i];
}

// Each call adds a new DC to the table, so the caller has to free it with release_window_dc or
// DeleteDC.
HDC screen_dc() {
  DcObj dc;
  dc.kind = DcObj::Screen;
  dc.surf = screen_surface();
  dc.visible = RECT{0, 0, dc.surf->w, dc.surf->h};
  init_state(dc);
  return add(std::move(dc));
}

}  // namespace kovplat::gdi

using namespace kovplat::gdi;
using GdiCoreGuard = std::lock_guard<std::recursive_mutex>;

// ---- rectangles ------------------------------------------------------------
KOV_EXPORT BOOL SetRect(RECT* r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
KOV_EXPORT BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
KOV_EXPORT BOOL CopyRect(RECT* d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// A null pointer and an inverted rectangle both count as empty.
KOV_EXPORT BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The right and bottom edges are outside, so rectangles sharing an edge never both contain a point
// on it.
KOV_EXPORT BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
KOV_EXPORT BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return TRUE;
}
// Negative amounts shrink the rectangle. Shrinking past the middle leaves inverted edges, which
// IsRectEmpty treats as empty.
KOV_EXPORT BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
  return TRUE;
}
KOV_EXPORT BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Computed in a local first, so d may be the same rectangle as a or b; IntersectClipRect relies
  // on that.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.right <= r.left || r.bottom <= r.top) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
KOV_EXPORT BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Empty inputs are left out, otherwise a {0, 0, 0, 0} would stretch the union to the origin.
  if (IsRectEmpty(a)) {
    *d = *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
KOV_EXPORT BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---- DCs -------------------------------------------------------------------
KOV_EXPORT HDC CreateCompatibleDC(HDC hdc) {
  DcObj dc;
  dc.kind = DcObj::Memory;
  GdiCoreGuard g(table_lock());
  // New memory DCs share this 1x1 monochrome image until a bitmap is selected. That is why
  // CreateCompatibleBitmap on a fresh memory DC yields a monochrome bitmap.
  auto* bm = get<BitmapObj>(kovplat::gdi::kDefaultBitmap);
  dc.surf = bm->surf;
  dc.visible = RECT{0, 0, 1, 1};
  init_state(dc);
  dc.st.bitmap = kovplat::gdi::kDefaultBitmap;
  return add(std::move(dc));
}

namespace {
// Atomic because CreateDCA reads the hook without holding the table lock.
std::atomic<decltype(kovplat::gdi::PrinterDcs::create)> g_printer_create{nullptr};
std::atomic<decltype(kovplat::gdi::PrinterDcs::caps)> g_printer_caps{nullptr};
}  // namespace

// The hooks are stored one after the other, so a reader may briefly see one without the other;
// each reader checks the hook it uses for null.
void kovplat::gdi::register_printer_dcs(const PrinterDcs& dcs) {
  g_printer_create.store(dcs.create);
  g_printer_caps.store(dcs.caps);
}

int kovplat::gdi::printer_caps(const DcObj& dc, int index) {
  const auto caps = g_printer_caps.load();
  return dc.printer && caps ? caps(dc, index) : 0;
}

// Only the driver name "DISPLAY", in either case, gives a screen DC. Other names, and a null one,
// go to the printer hook, or fail with ERROR_NOT_SUPPORTED if none is registered.
KOV_EXPORT HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode) {
  if (driver && strcasecmp(driver, "DISPLAY") == 0) return screen_dc();
  // Loaded once so that the null test and the call use the same pointer.
  const auto create = g_printer_create.load();
  if (!create) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return create(driver, device, port, devmode);
}

KOV_EXPORT BOOL DeleteDC(HDC hdc) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (dc->kind == DcObj::Window) return FALSE;  // ReleaseDC frees those
  // The bitmap must be released before the DC goes, or DeleteObject and SelectObject would go on
  // refusing it as in use.
  if (auto* bm = get<BitmapObj>(dc->st.bitmap)) bm->selected_in = 0;
  // Saved states may name other bitmaps. The comparison with hdc matters: a bitmap selected here
  // at the time of SaveDC may since have moved to another DC, whose claim must stay.
  for (auto& s : dc->saved)
    if (auto* bm = get<BitmapObj>(s.bitmap); bm && bm->selected_in == hdc) bm->selected_in = 0;
  table().objs.erase(hdc);
  return TRUE;
}

// Returns the new depth, which is the absolute level RestoreDC accepts; 0 means failure. Just the
// state is stored, so RestoreDC has to rebuild surf and visible from the bitmap handle.
KOV_EXPORT int SaveDC(HDC hdc) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

KOV_EXPORT BOOL RestoreDC(HDC hdc, int n) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || dc->saved.empty()) return FALSE;
  // Negative n counts back from the newest save and positive n is an absolute level. With three
  // saves, -1 gives index 2 and 1 gives index 0; n = 0 gives -1 and is rejected below.
  int idx = n < 0 ? static_cast<int>(dc->saved.size()) + n : n - 1;
  if (idx < 0 || idx >= static_cast<int>(dc->saved.size())) return FALSE;
  HBITMAP old = dc->st.bitmap;
  dc->st = dc->saved[static_cast<size_t>(idx)];
  // Drops the restored level and those above it. This must follow the copy, because it destroys
  // the element just read.
  dc->saved.resize(static_cast<size_t>(idx));
  // If the bitmap changed since the save, the old one is released and the restored one is marked
  // as owned here again, with surf and visible following it.
  if (dc->kind == DcObj::Memory && dc->st.bitmap != old) {
    if (auto* o = get<BitmapObj>(old)) o->selected_in = 0;
    if (auto* b = get<BitmapObj>(dc->st.bitmap)) {
      b->selected_in = hdc;
      dc->surf = b->surf;
      dc->visible = RECT{0, 0, b->surf->w, b->surf->h};
    }
  }
  return TRUE;
}

namespace kovplat::gdi {

// Reads a positive integer from the Display section of platform.ini, at most once per key for a
// given install root. The cache is dropped when the root changes.
int display_setting(const char* key, int def) {
  // GetDeviceCaps arrives here with the table lock held, so code under this mutex must not take
  // that lock, or two threads could block each other.
  static std::mutex mu;
  static std::string root;
  static std::unordered_map<std::string, int> values;
  std::lock_guard<std::mutex> lock(mu);
  const std::string now = kovplat::install_root();
  if (now != root) {
    root = now;
    values.clear();
  }
  auto it = values.find(key);
  if (it == values.end()) {
    const std::string ini = root + "/platform.ini";
    int v = static_cast<int>(GetPrivateProfileInt("Display", key, 0, ini.c_str()));
    // A missing, zero or negative setting is remembered as 0 rather than as def, so later callers
    // may pass a different default for the same key.
    it = values.emplace(key, v > 0 ? v : 0).first;
  }
  return it->second > 0 ? it->second : def;
}

}  // namespace kovplat::gdi

KOV_EXPORT int GetDeviceCaps(HDC hdc, int index) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  // Printer DCs answer through the registered hook. Without one they fall through to the display
  // values.
  if (dc && dc->printer) {
    if (const auto caps = g_printer_caps.load()) return caps(*dc, index);
  }
  // An invalid or zero hdc is accepted and gets the answers for a 32-bit display.
  int bpp = dc && dc->surf ? dc->surf->bpp : 32;
  switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Consistent with 1024x768 pixels at 96 per inch: 1024 / 96 * 25.4 is 270.9 mm and 768 / 96 *
    // 25.4 is 203.2 mm. The PixelsPerInch setting does not alter these two.
    case HORZSIZE: return 271;
    case VERTSIZE: return 203;
    // A surface DC reports its own image's size. Window, screen and memory DCs report the fixed
    // display size.
    case HORZRES: return dc && dc->kind == DcObj::Surface_ ? dc->surf->w : 1024;
    case VERTRES: return dc && dc->kind == DcObj::Surface_ ? dc->surf->h : 768;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return bpp == 1 ? 2 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX: case ASPECTY: return 36;
    // The diagonal that goes with 36 by 36: the square root of 2592 is about 50.9.
    case ASPECTXY: return 51;
    case LOGPIXELSX: case LOGPIXELSY: return display_setting("PixelsPerInch", 96);
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case PHYSICALWIDTH: return dc && dc->surf ? dc->surf->w : 0;
    case PHYSICALHEIGHT: return dc && dc->surf ? dc->surf->h : 0;
    default: return 0;
  }
}

KOV_EXPORT HGDIOBJ GetStockObject(int index) {
  // Index 9 has no object behind it in the stock numbering, so it is refused like an index out of
  // range.
  if (index < 0 || index > DEFAULT_GUI_FONT || index == 9) return 0;
  kovplat::gdi::make_stock();
  return kovplat::gdi::kStockBase + static_cast<HANDLE>(index);
}

// The object's type decides which slot changes, and the previous handle of that type is returned
// so the caller can put it back. Regions are the exception: they yield a region code.
KOV_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  Obj* o = lookup(obj);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  HGDIOBJ old = 0;
  if (std::holds_alternative<PenObj>(*o)) {
    old = dc->st.pen, dc->st.pen = obj;
  } else if (std::holds_alternative<BrushObj>(*o)) {
    old = dc->st.brush, dc->st.brush = obj;
  } else if (std::holds_alternative<FontObj>(*o)) {
    old = dc->st.font, dc->st.font = obj;
  } else if (auto* bm = std::get_if<BitmapObj>(o)) {
    // Bitmaps go into memory DCs only, since the other kinds draw on a surface they were given.
    if (dc->kind != DcObj::Memory) return 0;
    if (bm->selected_in && bm->selected_in != hdc) return 0;  // one DC at a time
    old = dc->st.bitmap;
    // Release the old bitmap before claiming the new one. When the same bitmap is selected again
    // both are one object, and the reverse order would leave it unmarked.
    if (auto* ob = get<BitmapObj>(old)) ob->selected_in = 0;
    bm = get<BitmapObj>(obj);
    // Stock bitmaps are never marked as owned, so many memory DCs can hold the default one at
    // once.
    bm->selected_in = is_stock(obj) ? 0 : hdc;
    dc->st.bitmap = obj;
    dc->surf = bm->surf;
    // The visible area has to follow the new image, or drawing would still be clipped to the
    // previous bitmap's size.
    dc->visible = RECT{0, 0, bm->surf->w, bm->surf->h};
  } else if (auto* rg = std::get_if<RegionObj>(o)) {
    dc->st.has_clip = true;
    // The rectangle is copied, so the region may be changed or deleted afterwards without touching
    // the DC's clip.
    dc->st.clip = rg->r;
    return static_cast<HGDIOBJ>(IsRectEmpty(&rg->r) ? NULLREGION : SIMPLEREGION);
  } else {
    return 0;
  }
  return old;
}

KOV_EXPORT HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc) return 0;
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    case OBJ_PAL: return dc->st.palette;
    default: return 0;
  }
}

// Refuses DCs, which have DeleteDC, and objects still in use. Regions need no use check, because
// DCs keep copies of their rectangles.
KOV_EXPORT BOOL DeleteObject(HGDIOBJ obj) {
  GdiCoreGuard g(table_lock());
  Obj* o = lookup(obj);
  if (!o || std::holds_alternative<DcObj>(*o)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (is_stock(obj)) return TRUE;  // stock objects are never deleted
  // selected_in gives the answer for bitmaps at once; pens, brushes, fonts and palettes carry no
  // such mark and need the scan below.
  if (auto* bm = std::get_if<BitmapObj>(o); bm && bm->selected_in) return FALSE;
  // An object still selected into a DC is not deleted (the call fails).
  auto uses = [&](const DcState& s) { return s.pen == obj || s.brush == obj || s.font == obj || s.palette == obj; };
  for (auto& [h, other] : table().objs) {
    auto* dc = std::get_if<DcObj>(&other);
    if (!dc) continue;
    if (uses(dc->st)) return FALSE;
    // Saved states count as use too, because RestoreDC would bring the handle back.
    for (auto& s : dc->saved)
      if (uses(s)) return FALSE;
  }
  table().objs.erase(obj);
  return TRUE;
}

KOV_EXPORT DWORD GetObjectType(HGDIOBJ obj) {
  GdiCoreGuard g(table_lock());
  Obj* o = lookup(obj);
  if (!o) return 0;
  if (std::holds_alternative<PenObj>(*o)) return OBJ_PEN;
  if (std::holds_alternative<BrushObj>(*o)) return OBJ_BRUSH;
  if (std::holds_alternative<FontObj>(*o)) return OBJ_FONT;
  if (std::holds_alternative<BitmapObj>(*o)) return OBJ_BITMAP;
  if (std::holds_alternative<RegionObj>(*o)) return OBJ_REGION;
  if (std::holds_alternative<PaletteObj>(*o)) return OBJ_PAL;
  // Reached once the other types are ruled out. A type added to Obj needs its own branch above,
  // because std::get throws when the object is not a DC.
  return std::get<DcObj>(*o).kind == DcObj::Memory ? OBJ_MEMDC : OBJ_DC;
}

KOV_EXPORT int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
  GdiCoreGuard g(table_lock());
  Obj* o = lookup(obj);
  if (!o) return 0;
  // A null buffer asks for the size needed. Otherwise the structure is cut to the caller's size,
  // and the number of bytes copied is returned.
  auto copy = [&](const void* src, int n) {
    if (!out) return n;
    int c = std::min(n, size);
    if (c > 0) std::memcpy(out, src, static_cast<size_t>(c));
    return c;
  };
  if (auto* bm = std::get_if<BitmapObj>(o)) {
    // bmBits stays null: callers get pixels through GetBitmapBits or GetDIBits.
    BITMAP b{0, bm->surf->w, bm->surf->h, bm->surf->stride, 1, static_cast<WORD>(bm->surf->bpp), nullptr};
    return copy(&b, sizeof b);
  }
  if (auto* p = std::get_if<PenObj>(o)) {
    LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
    return copy(&lp, sizeof lp);
  }
  if (auto* b = std::get_if<BrushObj>(o)) {
    LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
    return copy(&lb, sizeof lb);
  }
  if (auto* f = std::get_if<FontObj>(o)) return copy(&f->lf, sizeof f->lf);
  if (auto* p = std::get_if<PaletteObj>(o)) {
    // For a palette the answer is the number of entries, not the entries themselves.
    WORD n = static_cast<WORD>(p->entries.size());
    return copy(&n, sizeof n);
  }
  return 0;
}

KOV_EXPORT BOOL UnrealizeObject(HGDIOBJ obj) { return lookup(obj) ? TRUE : FALSE; }

// The setter returns the previous value, or 0 for a bad handle, which for colours looks the same
// as black. The new value is stored unchecked, so the code that later reads the field has to cope
// with odd ones.
#define DC_FIELD_SET(fn, type, field)            \
  KOV_EXPORT type fn(HDC hdc, type v) {          \
    GdiCoreGuard g(table_lock());                       \
    DcObj* dc = dc_of(hdc);                      \
    if (!dc) return 0;                           \
    type old = static_cast<type>(dc->st.field);  \
    dc->st.field = v;                            \
    return old;                                  \
  }
#define DC_FIELD_GET(fn, type, field) \
  KOV_EXPORT type fn(HDC hdc) {       \
    GdiCoreGuard g(table_lock());            \
    DcObj* dc = dc_of(hdc);           \
    return dc ? static_cast<type>(dc->st.field) : 0; \
  }
DC_FIELD_SET(SetTextColor, COLORREF, text)
DC_FIELD_GET(GetTextColor, COLORREF, text)
DC_FIELD_SET(SetBkColor, COLORREF, bk)
DC_FIELD_GET(GetBkColor, COLORREF, bk)
DC_FIELD_SET(SetBkMode, int, bkmode)
DC_FIELD_GET(GetBkMode, int, bkmode)
DC_FIELD_SET(SetROP2, int, rop2)
DC_FIELD_GET(GetROP2, int, rop2)
DC_FIELD_SET(SetStretchBltMode, int, stretch)
DC_FIELD_GET(GetStretchBltMode, int, stretch)
DC_FIELD_SET(SetPolyFillMode, int, polyfill)
DC_FIELD_SET(SetTextAlign, UINT, align)
DC_FIELD_GET(GetTextAlign, UINT, align)
DC_FIELD_SET(SetTextCharacterExtra, int, charextra)
DC_FIELD_GET(GetTextCharacterExtra, int, charextra)
DC_FIELD_SET(SetMapMode, int, mapmode)
DC_FIELD_GET(GetMapMode, int, mapmode)

namespace {
// The pointer to member lets one locked routine serve the brush, viewport and window origins and
// the pen position. The old value is handed out before it is overwritten, and old may be null.
BOOL set_point(HDC hdc, POINT DcState::*field, int x, int y, POINT* old) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.*field;
  dc->st.*field = POINT{x, y};
  return TRUE;
}
BOOL get_point(HDC hdc, POINT DcState::*field, POINT* out) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}
}  // namespace

KOV_EXPORT BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::brushorg, x, y, old); }
KOV_EXPORT BOOL GetBrushOrgEx(HDC hdc, POINT* pt) { return get_point(hdc, &DcState::brushorg, pt); }
KOV_EXPORT BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::vporg, x, y, old); }
KOV_EXPORT BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::winorg, x, y, old); }
KOV_EXPORT BOOL GetViewportOrgEx(HDC hdc, POINT* pt) { return get_point(hdc, &DcState::vporg, pt); }
KOV_EXPORT BOOL GetWindowOrgEx(HDC hdc, POINT* pt) { return get_point(hdc, &DcState::winorg, pt); }
// The position is kept in logical units and converted when LineTo draws, so an origin changed in
// between moves the line's start too.
KOV_EXPORT BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::cur, x, y, old); }

// There is no scaling, just a shift by window origin minus viewport origin. With window x 10 and
// viewport x 4, device 20 becomes logical 26, and LPtoDP takes 26 back to 20. The DC's place on
// its surface is not part of device units here.
KOV_EXPORT BOOL DPtoLP(HDC hdc, POINT* pts, int count) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !pts) return FALSE;
  for (int i = 0; i < count; ++i) {
    pts[i].x += dc->st.winorg.x - dc->st.vporg.x;
    pts[i].y += dc->st.winorg.y - dc->st.vporg.y;
  }
  return TRUE;
}

KOV_EXPORT BOOL LPtoDP(HDC hdc, POINT* pts, int count) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !pts) return FALSE;
  for (int i = 0; i < count; ++i) {
    pts[i].x -= dc->st.winorg.x - dc->st.vporg.x;
    pts[i].y -= dc->st.winorg.y - dc->st.vporg.y;
  }
  return TRUE;
}

KOV_EXPORT COLORREF GetNearestColor(HDC hdc, COLORREF c) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return CLR_INVALID;
  // Converting to the surface's format and back shows what would really be stored: unchanged
  // colours at 32 bits, black or white on monochrome.
  return from_device(*dc->surf, to_device(*dc->surf, c));
}

// ---- regions and clipping --------------------------------------------------
KOV_EXPORT HRGN CreateRectRgn(int l, int t, int r, int b) {
  // The corners may be given in either order; sorting them stops a swapped pair from making an
  // empty region.
  return add(RegionObj{RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}});
}
KOV_EXPORT HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0; }
KOV_EXPORT BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  GdiCoreGuard g(table_lock());
  auto* o = get<RegionObj>(rgn);
  if (!o) return FALSE;
  o->r = RECT{l, t, r, b};
  return TRUE;
}
KOV_EXPORT int GetRgnBox(HRGN rgn, RECT* r) {
  GdiCoreGuard g(table_lock());
  auto* o = get<RegionObj>(rgn);
  if (!o || !r) return ERROR;
  *r = o->r;
  return IsRectEmpty(r) ? NULLREGION : SIMPLEREGION;
}
// Regions are rectangles: a union or difference keeps the bounding box.
KOV_EXPORT int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  GdiCoreGuard g(table_lock());
  auto* d = get<RegionObj>(dst);
  auto* ra = get<RegionObj>(a);
  auto* rb = get<RegionObj>(b);
  // A copy has no use for the second region, so that one may be missing in this mode alone.
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  // The result is built in a local, so dst may be the same region as a or b.
  RECT r = ra->r;
  switch (mode) {
    case RGN_AND: IntersectRect(&r, &ra->r, &rb->r); break;
    case RGN_OR: case RGN_XOR: UnionRect(&r, &ra->r, &rb->r); break;
    // RGN_COPY and RGN_DIFF both end here and leave r as the whole rectangle of a.
    default: break;
  }
  d->r = r;
  return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}
KOV_EXPORT int SelectClipRgn(HDC hdc, HRGN rgn) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc) return ERROR;
  // A null region removes the clip, leaving the surface bounds and the visible area as the limits.
  if (!rgn) {
    dc->st.has_clip = false;
    return SIMPLEREGION;
  }
  auto* o = get<RegionObj>(rgn);
  if (!o) return ERROR;
  dc->st.has_clip = true;
  dc->st.clip = o->r;
  return IsRectEmpty(&o->r) ? NULLREGION : SIMPLEREGION;
}
KOV_EXPORT int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc) return ERROR;
  // logical to device
  POINT a{l - dc->st.winorg.x + dc->st.vporg.x, t - dc->st.winorg.y + dc->st.vporg.y};
  // Stored without the DC origin, which clip_rect adds later. With viewport origin (5, 5) and
  // window origin (0, 0), a rectangle of {0, 0, 10, 10} is kept as {5, 5, 15, 15}.
  RECT nr{a.x, a.y, a.x + (r - l), a.y + (b - t)};
  // Repeated calls can only shrink the clip; if none is set, the new rectangle becomes the clip as
  // it is.
  if (dc->st.has_clip) {
    RECT old = dc->st.clip;
    IntersectRect(&nr, &old, &nr);
  }
  dc->st.has_clip = true;
  dc->st.clip = nr;
  return IsRectEmpty(&nr) ? NULLREGION : SIMPLEREGION;
}
KOV_EXPORT int GetClipBox(HDC hdc, RECT* r) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !r) return ERROR;
  RECT c = clip_rect(*dc);
  // Undoes the mapping from logical to surface coordinates: take off the DC and viewport origins,
  // add the window origin.
  OffsetRect(&c, -dc->origin.x - dc->st.vporg.x + dc->st.winorg.x, -dc->origin.y - dc->st.vporg.y + dc->st.winorg.y);
  *r = c;
  return IsRectEmpty(&c) ? NULLREGION : SIMPLEREGION;
}
KOV_EXPORT BOOL PtVisible(HDC hdc, int x, int y) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc) return FALSE;
  RECT c = clip_rect(*dc);
  return PtInRect(&c, to_surface(*dc, x, y));
}
KOV_EXPORT BOOL RectVisible(HDC hdc, const RECT* r) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !r) return FALSE;
  RECT c = clip_rect(*dc);
  POINT a = to_surface(*dc, r->left, r->top);
  RECT s{a.x, a.y, a.x + r->right - r->left, a.y + r->bottom - r->top};
  RECT out;
  // The overlap itself is not needed, just whether there is one, so a partly visible rectangle
  // counts as visible.
  return IntersectRect(&out, &c, &s);
}

// ---- bitmaps ---------------------------------------------------------------
KOV_EXPORT HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  // The pixel count is worked out in 64 bits so that large sizes cannot overflow past the limit.
  // At four bytes a pixel, 64 * 1024 * 1024 pixels come to 256 MiB.
  if (w < 0 || h < 0 || planes != 1 || (bpp != 1 && bpp != 32 && bpp != 24 && bpp != 16 && bpp != 8 && bpp != 4) ||
      static_cast<long long>(w) * h > 64LL * 1024 * 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A zero size yields a 1x1 monochrome bitmap instead of a failure.
  if (w == 0 || h == 0) w = h = 1, bpp = 1;
  auto s = std::make_shared<Surface>(w, h, static_cast<int>(bpp));
  // The bits are copied only when the surface keeps the requested depth, that is for 1 and 32. The
  // caller's rows must then use the surface's own padding, and the buffer must hold the whole
  // image.
  if (bits && s->bpp == static_cast<int>(bpp)) std::memcpy(s->data.data(), bits, s->data.size());
  return add(BitmapObj{s, 0});
}

KOV_EXPORT HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return 0;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

KOV_EXPORT HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  int bpp = 32;
  {
    GdiCoreGuard g(table_lock());
    DcObj* dc = dc_of(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The depth follows the image now in the DC, not the display.
    if (dc->surf) bpp = dc->surf->bpp;
  }
  return CreateBitmap(w, h, 1, static_cast<UINT>(bpp), nullptr);
}

KOV_EXPORT LONG SetBitmapBits(HBITMAP bmp, DWORD bytes, const void* bits) {
  GdiCoreGuard g(table_lock());
  auto* bm = get<BitmapObj>(bmp);
  if (!bm || !bits) return 0;
  size_t n = std::min<size_t>(bytes, bm->surf->data.size());
  std::memcpy(bm->surf->data.data(), bits, n);
  // The copy bypasses Surface::set, so the change has to be marked by hand for take_damage to
  // report it.
  bm->surf->damage_all();
  return static_cast<LONG>(n);
}

KOV_EXPORT LONG GetBitmapBits(HBITMAP bmp, LONG bytes, LPVOID bits) {
  GdiCoreGuard g(table_lock());
  auto* bm = get<BitmapObj>(bmp);
  if (!bm || bytes < 0) return 0;
  // Without a buffer the call reports how many bytes the image takes.
  if (!bits) return static_cast<LONG>(bm->surf->data.size());
  size_t n = std::min<size_t>(static_cast<size_t>(bytes), bm->surf->data.size());
  std::memcpy(bits, bm->surf->data.data(), n);
  return static_cast<LONG>(n);
}

namespace {

// A device-independent bitmap read as colours (top row first).
struct DibReader {
  const BITMAPINFO* bmi;
  // Borrowed from the caller, as is the header; the reader must not outlive either.
  const std::uint8_t* bits;
  int w = 0, h = 0, bpp = 0, stride = 0;
  bool bottom_up = true;
  std::vector<COLORREF> pal;
  // Set at the very end of the constructor. Callers must test it before using the other fields,
  // which may be only partly filled.
  bool ok = false;
  // Accepts uncompressed images of 1, 4, 8, 24 or 32 bits. The pixel data's length is not known
  // here, so the caller must supply every row that will be read.
  DibReader(const BITMAPINFO* b, const void* p) : bmi(b), bits(static_cast<const std::uint8_t*>(p)) {
    if (!b || !p || b->bmiHeader.biCompression != BI_RGB) return;
    w = b->bmiHeader.biWidth;
    h = b->bmiHeader.biHeight;
    // A positive height means that the bottom row is stored first. The sign has to be read before
    // abs removes it.
    bottom_up = h > 0;
    h = std::abs(h);
    bpp = b->bmiHeader.biBitCount;
    if (w <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) return;
    // DIB rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes.
    stride = ((w * bpp + 31) / 32) * 4;
    if (bpp <= 8) {
      // A count of 0 means a full table, for example 256 colours at 8 bits.
      int n = b->bmiHeader.biClrUsed ? static_cast<int>(b->bmiHeader.biClrUsed) : (1 << bpp);
      n = std::min(n, 1 << bpp);
      for (int i = 0; i < n; ++i) {
        const RGBQUAD& q = b->bmiColors[i];
        pal.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
      }
      // Filled up with black to the full size, so a pixel value beyond the supplied colours still
      // indexes inside the vector.
      pal.resize(static_cast<size_t>(1 << bpp), 0);
    }
    ok = true;
  }
  // Row r counted from the top of the image.
  COLORREF at(int x, int r) const {
    const std::uint8_t* row = bits + static_cast<size_t>(bottom_up ? h - 1 - r : r) * static_cast<size_t>(stride);
    switch (bpp) {
      // The leftmost pixel sits in the highest bit, so x = 0 shifts by 7 and x = 7 by 0.
      case 1: return pal[(row[x >> 3] >> (7 - (x & 7))) & 1];
      // The even pixel of each pair is in the high four bits.
      case 4: return pal[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
      case 8: return pal[row[x]];
      // DIB pixels are stored blue, green, red, hence the reversed offsets.
      case 24: return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
      default: return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
    }
  }
  // A one-bit image whose colours are black and white keeps its bits.
  bool mono() const {
    if (bpp != 1) return false;
    for (COLORREF c : pal)
      if (c != RGB(0, 0, 0) && c != RGB(255, 255, 255)) return false;
    return true;
  }
};

// Writes DIB rows [start, start+lines) (DIB scan numbering) into a surface.
int dib_to_surface(Surface& s, const DibReader& d, UINT start, UINT lines) {
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = static_cast<int>(start + i);  // scan counted from the DIB's first stored row
    if (scan >= d.h) break;
    // Images line up at the top row. For a bottom-up DIB of height 10, scan 2 lands on row 7.
    int top_row = d.bottom_up ? d.h - 1 - scan : scan;
    int y = top_row;
    // Rows beyond the surface are skipped and not counted in the return value.
    if (y < 0 || y >= s.h) continue;
    // The buffer begins at scan start, not at scan 0, so it is indexed by i. With start = 2, the
    // first stored row is scan 2.
    const std::uint8_t* row = d.bits + static_cast<size_t>(i) * static_cast<size_t>(d.stride);
    DibReader one = d;
    for (int x = 0; x < std::min(d.w, s.w); ++x) {
      COLORREF c;
      switch (d.bpp) {
        case 1: c = d.pal[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: c = d.pal[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: c = d.pal[row[x]]; break;
        case 24: c = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
        default: c = RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]); break;
      }
      s.set(x, y, to_device(s, c));
    }
    (void)one;
    ++copied;
  }
  return copied;
}

// A black and white one-bit image stays monochrome, so blit_surface can recolour it with the
// destination's text and background colours.
std::shared_ptr<Surface> dib_surface(const DibReader& d) {
  auto s = std::make_shared<Surface>(d.w, d.h, d.mono() ? 1 : 32);
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) s->set(x, y, to_device(*s, d.at(x, y)));
  return s;
}

}  // namespace

KOV_EXPORT int SetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT) {
  GdiCoreGuard g(table_lock());
  auto* bm = get<BitmapObj>(bmp);
  DibReader d(bmi, bits);
  if (!bm || !d.ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Returns the number of rows written, which is less than asked when the DIB or the bitmap ends
  // earlier.
  return dib_to_surface(*bm->surf, d, start, lines);
}

KOV_EXPORT HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* hdr, DWORD init, const void* bits,
                                  const BITMAPINFO* bmi, UINT usage) {
  if (!hdr) return 0;
  // The depth comes from hdc, not from the header. The height may be negative for a top-down
  // image, so its absolute value is used.
  HBITMAP b = CreateCompatibleBitmap(hdc, hdr->biWidth, std::abs(hdr->biHeight));
  if (b && (init & CBM_INIT) && bits && bmi) SetDIBits(hdc, b, 0, static_cast<UINT>(std::abs(hdr->biHeight)), bits, bmi, usage);
  return b;
}

KOV_EXPORT int GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT) {
  GdiCoreGuard g(table_lock());
  auto* bm = get<BitmapObj>(bmp);
  if (!bm || !bmi) return 0;
  Surface& s = *bm->surf;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  // A zero depth means the bitmap's own, so the caller can ask for its native format.
  if (h.biBitCount == 0) h.biBitCount = static_cast<WORD>(s.bpp);
  // With no buffer the call just describes the bitmap in the header, letting the caller allocate
  // before a second call.
  if (!bits) {
    h.biWidth = s.w;
    h.biHeight = s.h;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(s.bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((s.w * h.biBitCount + 31) / 32) * 4 * s.h);
    return s.h;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 24 && bpp != 32) return 0;
  bool bottom_up = h.biHeight > 0;
  int w = s.w, hh = s.h;
  // Rows are sized from the bitmap's width, not the header's, so the caller's buffer must be laid
  // out for the bitmap. The header's width is corrected at the end.
  int stride = ((w * bpp + 31) / 32) * 4;
  if (bpp == 1) {
    // At one bit the caller must have room for two colour entries after the header; they are
    // always black, then white.
    bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    (&bmi->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = static_cast<int>(start + i);
    if (scan >= hh) break;
    // The sign of the caller's height picks the row order: for 10 rows bottom-up, scan 0 is row 9.
    int y = bottom_up ? hh - 1 - scan : scan;
    std::uint8_t* row = out + static_cast<size_t>(i) * static_cast<size_t>(stride);
    // Clears the padding, and at one bit also the pixels, because white bits are only ever ORed in
    // below.
    std::memset(row, 0, static_cast<size_t>(stride));
    for (int x = 0; x < w; ++x) {
      COLORREF c = from_device(s, s.get(x, y));
      if (bpp == 1) {
        if ((GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 384) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      } else {
        int k = bpp / 8;
        row[x * k] = GetBValue(c);
        row[x * k + 1] = GetGValue(c);
        row[x * k + 2] = GetRValue(c);
      }
    }
    ++copied;
  }
  h.biWidth = w;
  h.biSizeImage = static_cast<DWORD>(stride * hh);
  return copied;
}

KOV_EXPORT COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return CLR_INVALID;
  POINT p = to_surface(*dc, x, y);
  RECT clip = clip_rect(*dc);
  if (!PtInRect(&clip, p)) return CLR_INVALID;
  std::uint32_t v = to_device(*dc->surf, c);
  dc->surf->set(p.x, p.y, v);
  // Returns the colour as stored, which on a monochrome surface may differ from the one asked for.
  return from_device(*dc->surf, v);
}

KOV_EXPORT COLORREF GetPixel(HDC hdc, int x, int y) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return CLR_INVALID;
  POINT p = to_surface(*dc, x, y);
  RECT clip = clip_rect(*dc);
  if (!PtInRect(&clip, p)) return CLR_INVALID;
  return from_device(*dc->surf, dc->surf->get(p.x, p.y));
}

// ---- blits -----------------------------------------------------------------
namespace {

// The truth table sits in bits 16-23 of the code: SRCCOPY, 0x00CC0020, gives 0xCC.
std::uint32_t rop_index(DWORD rop) { return (rop >> 16) & 0xFF; }
// Compares the entries with source bit 1 against those with source bit 0. For 0xCC that is 0x33
// against 0, so the source matters; for 0xF0 both sides are 0x30, so it does not.
bool rop_uses_src(std::uint32_t i) { return ((i >> 2) & 0x33) != (i & 0x33); }
bool rop_uses_pat(std::uint32_t i) { return ((i >> 4) & 0x0F) != (i & 0x0F); }

// Combine source pixels (sx, sy: source surface coordinates of the block's
// top-left corner in the source image; src may be a stretched temporary) into
// the destination at surface rect dr.
void blit_surface(DcObj& dst, RECT dr_logical_surface, const Surface& src, int sx, int sy, COLORREF src_bk,
                  std::uint32_t idx) {
  RECT clip = clip_rect(dst);
  // The unclipped rectangle is kept as well, because the source offset has to be measured from it.
  RECT dr = inter(dr_logical_surface, clip);
  if (empty(dr)) return;
  Surface& d = *dst.surf;
  bool use_src = rop_uses_src(idx), use_pat = rop_uses_pat(idx);
  BrushObj tmp;
  const BrushObj* b = nullptr;
  if (use_pat) {
    // The same rule as in pat_fill: small values are system colours plus one, not handles.
    if (dst.st.brush >= 1 && dst.st.brush <= 31) {
      tmp = BrushObj{BS_SOLID, system_color(static_cast<int>(dst.st.brush) - 1), 0, nullptr};
      b = &tmp;
    } else {
      b = get<BrushObj>(dst.st.brush);
    }
  }
  BrushSampler bs = sampler(dst, dst.st.brush, b);
  std::uint32_t text = to_device(d, dst.st.text), bk = to_device(d, dst.st.bk);
  // When a colour image goes onto a monochrome one, pixels equal to the source DC's background
  // become 1 and the rest 0.
  std::uint32_t src_bk_dev = src.bpp == 32 ? to_device(src, src_bk) : 0;
  std::uint32_t m = d.mask();
  // Snapshot the source rows when source and destination are one image.
  const bool same = &src == &d;
  // The distance from a destination pixel to its source pixel. With the left edge at 10 and sx =
  // 0, ox is -10, so if clipping starts at x = 15 the first source column read is 5.
  int ox = sx - dr_logical_surface.left, oy = sy - dr_logical_surface.top;
  const int n = dr.right - dr.left;
  // One pattern colour: each row is fetched, converted and combined whole.
  const bool whole_rows = !use_pat || one_colour(b);
  // The source values of a row for the per-pixel rule (whole rows need none).
  std::vector<std::uint32_t> row(whole_rows ? 0 : static_cast<size_t>(n));
  const RopMasks masks = rop_masks(idx, use_pat ? bs.solid : 0, d.bpp);
  RowBlit whole(d, src, use_src, masks, SourceConv{d.bpp, text, bk, src_bk_dev});
  auto rows = [&](int y) {
    if (whole_rows) {
      whole.row(dr.left, y, n, dr.left + ox, y + oy);
      return;
    }
    int ys = y + oy;
    // The row's source values are all gathered before one is written, so a copy shifted sideways
    // within one image does not read pixels it has just changed.
    for (int x = dr.left; x < dr.right; ++x) {
      int xs = x + ox;
      std::uint32_t v = 0;
      if (use_src) {
        // Positions outside the source count as 0 instead of being read.
        if (xs < 0 || ys < 0 || xs >= src.w || ys >= src.h) {
          v = src.bpp == 1 ? 0u : 0u;
        } else {
          v = src.get(xs, ys);
        }
        if (src.bpp != d.bpp) {
          if (src.bpp == 1) v = v ? bk : text;           // mono -> colour
          else v = (v == src_bk_dev) ? 1u : 0u;          // colour -> mono
        }
      }
      row[static_cast<size_t>(x - dr.left)] = v;
    }
    for (int x = dr.left; x < dr.right; ++x) {
      std::uint32_t p = use_pat ? bs.at(x, y) : 0;
      d.set(x, y, rop3(idx, p, row[static_cast<size_t>(x - dr.left)], d.get(x, y)) & m);
    }
  };
  // When an image is copied downwards onto itself, start at the bottom. Moving rows 0-9 to 2-11
  // gives oy = -2, and going from the top would overwrite row 2 before it was read for row 4.
  if (same && oy < 0) {
    for (int y = dr.bottom - 1; y >= dr.top; --y) rows(y);
  } else {
    for (int y = dr.top; y < dr.bottom; ++y) rows(y);
  }
}

// Stretch a source block into a new image of the source's format.
std::shared_ptr<Surface> stretch(const Surface& src, int sx, int sy, int sw, int sh, int dw, int dh, int mode) {
  // Mirroring depends on the signs differing; two negative sizes cancel out.
  bool flipx = (sw < 0) != (dw < 0), flipy = (sh < 0) != (dh < 0);
  // A negative extent reaches left from sx, so the block is restated from its lower edge with a
  // positive size.
  if (sw < 0) sx += sw, sw = -sw;
  if (sh < 0) sy += sh, sh = -sh;
  dw = std::abs(dw), dh = std::abs(dh);
  auto pix = [&](int x, int y) -> std::uint32_t {
    // Outside the source, monochrome reads as 1 (white) and colour as 0 (black).
    if (x < 0 || y < 0 || x >= src.w || y >= src.h) return src.bpp == 1 ? 1u : 0u;
    return src.get(x, y);
  };
  // Decides what happens to pixels squeezed into one: BLACKONWHITE ANDs them so black survives,
  // WHITEONBLACK ORs them so white survives, and other modes keep the first.
  auto combine = [&](std::uint32_t a, std::uint32_t b) {
    if (mode == BLACKONWHITE) return a & b;
    if (mode == WHITEONBLACK) return a | b;
    return a;
  };
  // horizontal pass
  Surface mid(dw, sh, src.bpp);
  for (int x = 0; x < dw; ++x) {
    int tx = flipx ? dw - 1 - x : x;
    // The source columns [a, e) behind one output column: shrinking 10 to 4, column 1 covers 20 /
    // 4 = 5 exclusive from 10 / 4 = 2, so 2, 3 and 4. The products are 64-bit so that large sizes
    // do not overflow.
    long long a = static_cast<long long>(tx) * sw / dw, e = static_cast<long long>(tx + 1) * sw / dw;
    // When enlarging, a span can be empty, so at least one source column is taken: from 2 to 4,
    // column 0 has a = e = 0.
    if (e <= a) e = a + 1;
    for (int y = 0; y < sh; ++y) {
      std::uint32_t v = pix(sx + static_cast<int>(a), sy + y);
      if (sw > dw && (mode == BLACKONWHITE || mode == WHITEONBLACK))
        for (long long k = a + 1; k < e; ++k) v = combine(v, pix(sx + static_cast<int>(k), sy + y));
      mid.set(x, y, v);
    }
  }
  // The second pass does the same for rows, reading the already narrowed image. Its rows start at
  // 0, so no source offset is added.
  auto out = std::make_shared<Surface>(dw, dh, src.bpp);
  for (int y = 0; y < dh; ++y) {
    int ty = flipy ? dh - 1 - y : y;
    long long a = static_cast<long long>(ty) * sh / dh, e = static_cast<long long>(ty + 1) * sh / dh;
    if (e <= a) e = a + 1;
    for (int x = 0; x < dw; ++x) {
      std::uint32_t v = mid.get(x, static_cast<int>(a));
      if (sh > dh && (mode == BLACKONWHITE || mode == WHITEONBLACK))
        for (long long k = a + 1; k < e && k < sh; ++k) v = combine(v, mid.get(x, static_cast<int>(k)));
      out->set(x, y, v);
    }
  }
  return out;
}

}  // namespace

KOV_EXPORT BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop) {
  GdiCoreGuard g(table_lock());
  DcObj* d = dc_of(hdst);
  std::uint32_t idx = rop_index(rop);
  if (!d || !d->surf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DcObj* s = nullptr;
  // The source DC is checked only if the operation reads it, so fills such as BLACKNESS work with
  // a null hsrc.
  if (rop_uses_src(idx)) {
    s = dc_of(hsrc);
    if (!s || !s->surf) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // Both corners move together, so negative sizes do not mirror here: x = 10, sx = 10, w = -5
  // becomes x = 5, sx = 5, w = 5.
  if (w < 0) x += w, sx += w, w = -w;
  if (h < 0) y += h, sy += h, h = -h;
  POINT a = to_surface(*d, x, y);
  RECT dr{a.x, a.y, a.x + w, a.y + h};
  if (s) {
    POINT sa = to_surface(*s, sx, sy);
    // keep the source inside its own visible area
    std::shared_ptr<Surface> keep = s->surf;
    blit_surface(*d, dr, *keep, sa.x, sa.y, s->st.bk, idx);
  } else {
    Surface dummy(0, 0, d->surf->bpp);
    blit_surface(*d, dr, dummy, 0, 0, 0, idx);
  }
  return TRUE;
}

KOV_EXPORT BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
  GdiCoreGuard g(table_lock());
  DcObj* d = dc_of(hdst);
  DcObj* s = dc_of(hsrc);
  std::uint32_t idx = rop_index(rop);
  if (!d || !d->surf || (rop_uses_src(idx) && (!s || !s->surf))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!rop_uses_src(idx)) return PatBlt(hdst, x, y, w, h, rop);
  // Nothing to draw counts as success. It also keeps zero sizes away from stretch.
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
  POINT sa = to_surface(*s, sx, sy);
  // Takes the signed sizes, since their signs decide mirroring. The scaled copy is complete before
  // the destination is touched, so both DCs may share one surface.
  auto tmp = stretch(*s->surf, sa.x, sa.y, sw, sh, w, h, d->st.stretch);
  // The copy has positive size, so the corner moves instead: x = 10 with w = -5 draws from 5 to
  // 10.
  if (w < 0) x += w;
  if (h < 0) y += h;
  POINT a = to_surface(*d, x, y);
  RECT dr{a.x, a.y, a.x + tmp->w, a.y + tmp->h};
  blit_surface(*d, dr, *tmp, 0, 0, s->st.bk, idx);
  return TRUE;
}

KOV_EXPORT BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  GdiCoreGuard g(table_lock());
  DcObj* d = dc_of(hdc);
  if (!d || !d->surf) return FALSE;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  POINT a = to_surface(*d, x, y);
  pat_fill(*d, RECT{a.x, a.y, a.x + w, a.y + h}, d->st.brush, rop_index(rop));
  return TRUE;
}

KOV_EXPORT int StretchDIBits(HDC hdc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                             const BITMAPINFO* bmi, UINT, DWORD rop) {
  GdiCoreGuard g(table_lock());
  DcObj* d = dc_of(hdc);
  DibReader r(bmi, bits);
  if (!d || !d->surf || !r.ok) return 0;
  auto img = dib_surface(r);
  // Source y of a DIB counts from the bottom row.
  int top = r.bottom_up ? r.h - sy - sh : sy;
  auto tmp = stretch(*img, sx, top, sw, sh, dw, dh, d->st.stretch);
  if (dw < 0) dx += dw;
  if (dh < 0) dy += dh;
  POINT a = to_surface(*d, dx, dy);
  // No source DC supplies a background colour, so white is used: on a monochrome destination,
  // white pixels of a colour image become 1 and others 0.
  blit_surface(*d, RECT{a.x, a.y, a.x + tmp->w, a.y + tmp->h}, *tmp, 0, 0, RGB(255, 255, 255), rop_index(rop));
  return std::abs(dh);
}

KOV_EXPORT int SetDIBitsToDevice(HDC hdc, int dx, int dy, DWORD w, DWORD h, int sx, int sy, UINT, UINT,
                                 const void* bits, const BITMAPINFO* bmi, UINT usage) {
  // Equal sizes on both sides make the stretch a one-to-one copy.
  return StretchDIBits(hdc, dx, dy, static_cast<int>(w), static_cast<int>(h), sx, sy, static_cast<int>(w),
                       static_cast<int>(h), bits, bmi, usage, SRCCOPY);
}

// ---- pens, brushes, shapes -------------------------------------------------
KOV_EXPORT HPEN CreatePen(int style, int width, COLORREF c) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A width of 0 is raised to 1, so later code can count on at least one pixel.
  return add(PenObj{style, std::max(width, 1), c});
}
KOV_EXPORT HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : 0;
}
KOV_EXPORT HBRUSH CreateSolidBrush(COLORREF c) { return add(BrushObj{BS_SOLID, c, 0, nullptr}); }
KOV_EXPORT HBRUSH CreateHatchBrush(int style, COLORREF c) { return add(BrushObj{BS_HATCHED, c, style, nullptr}); }
KOV_EXPORT HBRUSH CreatePatternBrush(HBITMAP bmp) {
  GdiCoreGuard g(table_lock());
  auto* bm = get<BitmapObj>(bmp);
  if (!bm) return 0;
  // Takes its own copy of the pixels, so the bitmap can be redrawn or deleted without changing the
  // brush.
  return add(BrushObj{BS_PATTERN, 0, 0, std::make_shared<Surface>(*bm->surf)});
}
KOV_EXPORT HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return 0;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return add(BrushObj{BS_NULL, 0, 0, nullptr});
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    // For a pattern brush lbHatch carries the bitmap handle instead of a hatch style.
    case BS_PATTERN: return CreatePatternBrush(static_cast<HBITMAP>(lb->lbHatch));
    default: return 0;
  }
}

namespace {

struct PenCtx {
  DcObj* dc;
  RECT clip;
  // Points into the object table, so a PenCtx must not be kept beyond the lock.
  const PenObj* pen;
  std::uint32_t color, bk;
  // Carries on from one line to the next within the same PenCtx, so dashes run on round corners.
  int step = 0;  // position in the dash pattern
  // Advances once for each dot, even a clipped one, so clipping does not shift the dashes.
  bool pattern_on() {
    int s = step++;
    switch (pen->style) {
      case PS_DOT: return (s % 6) < 3;
      case PS_DASH: return (s % 24) < 18;
      // Reads as 18 on, 6 off, 3 on, 3 off, which is 30 steps. The next case adds another 3 on and
      // 3 off to make 36.
      case PS_DASHDOT: { int k = s % 30; return k < 18 || (k >= 24 && k < 27); }
      case PS_DASHDOTDOT: { int k = s % 36; return k < 18 || (k >= 24 && k < 27) || (k >= 30 && k < 33); }
      default: return true;
    }
  }
  void dot(int x, int y) {
    bool on = pattern_on();
    // Gaps are painted in the background colour in OPAQUE mode and left alone otherwise.
    if (!on && dc->st.bkmode != OPAQUE) return;
    std::uint32_t v = on ? color : bk;
    int w = pen->width;
    if (w <= 1) {
      plot(*dc, clip, x, y, v);
      return;
    }
    // Centres a square on the point: width 3 covers -1 to 1, while width 4 covers -2 to 1, leaning
    // up and left.
    int a = -(w / 2);
    for (int dy = a; dy < a + w; ++dy)
      for (int dx = a; dx < a + w; ++dx) plot(*dc, clip, x + dx, y + dy, v);
  }
};

// A false result means there is no outline to draw, not an error; callers still report success.
bool make_pen(DcObj& dc, PenCtx& pc) {
  const PenObj* p = get<PenObj>(dc.st.pen);
  if (!p || p->style == PS_NULL) return false;
  pc.dc = &dc;
  pc.clip = clip_rect(dc);
  pc.pen = p;
  pc.color = to_device(*dc.surf, p->color);
  pc.bk = to_device(*dc.surf, dc.st.bk);
  return true;
}

// A line in surface coordinates, last point excluded.
void line(PenCtx& pc, int x0, int y0, int x1, int y1) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // Bresenham stepping with one error term for both axes. From (0,0) to (3,1), dx = 3, dy = -1 and
  // err = 2, and the dots are (0,0), (1,0) and (2,1).
  int err = dx + dy;
  // Stopping before the end point keeps joined segments from plotting their shared point twice,
  // which would cancel out in XOR mode. A line of zero length draws nothing.
  while (!(x0 == x1 && y0 == y1)) {
    pc.dot(x0, y0);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// Fills the spans of a polygon (surface coordinates) with the DC's brush.
void fill_polygon(DcObj& dc, const std::vector<POINT>& pts, bool winding) {
  if (pts.size() < 3) return;
  const BrushObj* b = get<BrushObj>(dc.st.brush);
  BrushObj tmp;
  if (dc.st.brush >= 1 && dc.st.brush <= 31) tmp = sys_brush(dc.st.brush), b = &tmp;
  if (!b || b->style == BS_NULL) return;
  BrushSampler bs = sampler(dc, dc.st.brush, b);
  RECT clip = clip_rect(dc);
  int ymin = pts[0].y, ymax = pts[0].y;
  for (auto& p : pts) ymin = std::min(ymin, static_cast<int>(p.y)), ymax = std::max(ymax, static_cast<int>(p.y));
  // Limiting the rows to the clip first avoids computing crossings for lines that cannot show.
  ymin = std::max(ymin, static_cast<int>(clip.top));
  ymax = std::min(ymax, static_cast<int>(clip.bottom));
  std::vector<std::pair<double, int>> xs;
  for (int y = ymin; y < ymax; ++y) {
    double cy = y;  // GDI samples a scan line at its integer y
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      POINT a = pts[i], c = pts[(i + 1) % pts.size()];
      // Horizontal edges never cross a scan line; their neighbours supply the crossings.
      if (a.y == c.y) continue;
      bool up = a.y < c.y;
      double y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
      // An edge owns its upper end but not its lower one, so a vertex between two edges running
      // the same way is counted once.
      if (cy < y0 || cy >= y1) continue;
      double x = a.x + (cy - a.y) * (c.x - a.x) / static_cast<double>(c.y - a.y);
      // The sign records the edge's direction, which the winding rule adds up; the alternate rule
      // ignores it.
      xs.emplace_back(x, up ? 1 : -1);
    }
    std::sort(xs.begin(), xs.end());
    int wn = 0;
    for (size_t i = 0; i + 1 < xs.size() + 1 && i < xs.size(); ++i) {
      wn += xs[i].second;
      // Decides whether the span from crossing i to the next is filled. With crossings at 2, 5, 8
      // and 11, the alternate rule fills 2-5 and 8-11, while winding also fills 5-8 if the first
      // two edges run the same way.
      bool inside = winding ? wn != 0 : (i % 2) == 0;
      if (!inside || i + 1 >= xs.size()) continue;
      // Rounding both ends up includes a left edge and excludes a right one: crossings at 2.3 and
      // 5.0 fill pixels 3 and 4, so touching shapes do not overlap.
      int xa = static_cast<int>(std::ceil(xs[i].first)), xb = static_cast<int>(std::ceil(xs[i + 1].first));
      xa = std::max(xa, static_cast<int>(clip.left));
      xb = std::min(xb, static_cast<int>(clip.right));
      for (int x = xa; x < xb; ++x) dc.surf->set(x, y, bs.at(x, y));
    }
  }
}

}  // namespace

KOV_EXPORT BOOL LineTo(HDC hdc, int x, int y) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return FALSE;
  PenCtx pc{};
  if (make_pen(*dc, pc)) {
    POINT a = to_surface(*dc, dc->st.cur.x, dc->st.cur.y), b = to_surface(*dc, x, y);
    line(pc, a.x, a.y, b.x, b.y);
  }
  // The position moves on even with a null pen, in logical units like MoveToEx.
  dc->st.cur = POINT{x, y};
  return TRUE;
}

KOV_EXPORT BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return FALSE;
  // One context for all segments keeps the dash pattern continuous.
  PenCtx pc{};
  if (!make_pen(*dc, pc)) return TRUE;
  for (int i = 0; i + 1 < n; ++i) {
    POINT a = to_surface(*dc, pts[i].x, pts[i].y), b = to_surface(*dc, pts[i + 1].x, pts[i + 1].y);
    line(pc, a.x, a.y, b.x, b.y);
  }
  return TRUE;
}

KOV_EXPORT BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return FALSE;
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  POINT a = to_surface(*dc, l, t), c = to_surface(*dc, r, b);
  PenCtx pc{};
  bool pen = make_pen(*dc, pc);
  // Right and bottom are exclusive. For 0 to 10 the outline lies on 0 and 9 and the fill covers 1
  // to 8; without a pen the fill covers 0 to 8, one pixel short of the box.
  RECT inner = pen ? RECT{a.x + 1, a.y + 1, c.x - 1, c.y - 1} : RECT{a.x, a.y, c.x - 1, c.y - 1};
  pat_fill(*dc, inner, dc->st.brush, 0xF0);
  if (pen && c.x - a.x >= 1 && c.y - a.y >= 1) {
    // The four sides run round in one direction, each leaving out its end, where the next begins,
    // so on a normal box each corner is drawn once.
    line(pc, a.x, a.y, c.x - 1, a.y);
    line(pc, c.x - 1, a.y, c.x - 1, c.y - 1);
    line(pc, c.x - 1, c.y - 1, a.x, c.y - 1);
    line(pc, a.x, c.y - 1, a.x, a.y);
  }
  return TRUE;
}

KOV_EXPORT BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int, int) { return Rectangle(hdc, l, t, r, b); }

KOV_EXPORT BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return FALSE;
  POINT a = to_surface(*dc, l, t), c = to_surface(*dc, r, b);
  // Centre and radii are taken from the pixels inside the box: for 0 to 10 both are 4.5, so the
  // curve spans pixels 0 to 9.
  double cx = (a.x + c.x - 1) / 2.0, cy = (a.y + c.y - 1) / 2.0, rx = (c.x - a.x - 1) / 2.0, ry = (c.y - a.y - 1) / 2.0;
  if (rx <= 0 || ry <= 0) return TRUE;
  std::vector<POINT> poly;
  // The curve is a polygon whose corner count grows with its size: radii of 50 and 50 give 200
  // points, and small ones still get 16.
  int n = std::max(16, static_cast<int>((rx + ry) * 2));
  for (int i = 0; i < n; ++i) {
    double ang = 2 * M_PI * i / n;
    poly.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(ang))), static_cast<LONG>(std::lround(cy + ry * std::sin(ang)))});
  }
  // The points trace a single convex loop, so either fill rule would give the same area.
  fill_polygon(*dc, poly, false);
  PenCtx pc{};
  if (make_pen(*dc, pc))
    for (int i = 0; i < n; ++i) line(pc, poly[static_cast<size_t>(i)].x, poly[static_cast<size_t>(i)].y, poly[static_cast<size_t>((i + 1) % n)].x, poly[static_cast<size_t>((i + 1) % n)].y);
  return TRUE;
}

KOV_EXPORT BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return FALSE;
  std::vector<POINT> sp;
  for (int i = 0; i < n; ++i) sp.push_back(to_surface(*dc, pts[i].x, pts[i].y));
  // With two points the fill does nothing and just the outline is drawn.
  fill_polygon(*dc, sp, dc->st.polyfill == WINDING);
  PenCtx pc{};
  if (make_pen(*dc, pc)) {
    for (int i = 0; i < n; ++i) {
      // The remainder joins the last point back to the first, closing the outline.
      POINT a = sp[static_cast<size_t>(i)], b = sp[static_cast<size_t>((i + 1) % n)];
      line(pc, a.x, a.y, b.x, b.y);
    }
  }
  return TRUE;
}

KOV_EXPORT int FillRect(HDC hdc, const RECT* r, HBRUSH br) {
  if (!r) return 0;
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return 0;
  POINT a = to_surface(*dc, r->left, r->top);
  // Width and height carry over unchanged because the mapping only shifts. The brush may also be a
  // system colour plus one, which pat_fill resolves; 0xF0 copies the brush as it is.
  pat_fill(*dc, RECT{a.x, a.y, a.x + (r->right - r->left), a.y + (r->bottom - r->top)}, br, 0xF0);
  return 1;
}

KOV_EXPORT int FrameRect(HDC hdc, const RECT* r, HBRUSH br) {
  if (!r || IsRectEmpty(r)) return 0;
  // Four strips one pixel thick, lying inside the rectangle. The corners are covered twice, which
  // does not matter for a plain copy.
  RECT e[4] = {{r->left, r->top, r->right, r->top + 1},
               {r->left, r->bottom - 1, r->right, r->bottom},
               {r->left, r->top, r->left + 1, r->bottom},
               {r->right - 1, r->top, r->right, r->bottom}};
  for (auto& x : e) FillRect(hdc, &x, br);
  return 1;
}

KOV_EXPORT BOOL InvertRect(HDC hdc, const RECT* r) {
  if (!r) return FALSE;
  // Inverting needs no brush, so it works whatever is selected, and a second call restores the
  // pixels.
  return PatBlt(hdc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

KOV_EXPORT BOOL DrawFocusRect(HDC hdc, const RECT* r) {
  if (!r) return FALSE;
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !dc->surf) return FALSE;
  RECT clip = clip_rect(*dc);
  POINT a = to_surface(*dc, r->left, r->top);
  POINT c = to_surface(*dc, r->right, r->bottom);
  Surface& s = *dc->surf;
  std::uint32_t m = s.mask();
  auto inv = [&](int x, int y) {
    POINT p{x, y};
    // Inverts the pixels with an even coordinate sum, a dotted pattern fixed to the surface, so
    // the same call made again removes the frame.
    if (((x + y) & 1) == 0 && PtInRect(&clip, p)) s.set(x, y, ~s.get(x, y) & m);
  };
  for (int x = a.x; x < c.x; ++x) {
    inv(x, a.y);
    // For a rectangle one pixel high both edges are the same row, and inverting it twice would
    // erase it. The column test below does the same for a width of one.
    if (c.y - 1 != a.y) inv(x, c.y - 1);
  }
  // Leaves out the top and bottom rows, whose corner pixels were already inverted above.
  for (int y = a.y + 1; y < c.y - 1; ++y) {
    inv(a.x, y);
    if (c.x - 1 != a.x) inv(c.x - 1, y);
  }
  return TRUE;
}

// ---- palettes --------------------------------------------------------------
KOV_EXPORT HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp) return 0;
  PaletteObj p;
  // palNumEntries must match the entries really present after the header, since that many are
  // copied.
  p.entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return add(std::move(p));
}
// Palettes have their own call because SelectObject returns 0 for them.
KOV_EXPORT HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL) {
  GdiCoreGuard g(table_lock());
  DcObj* dc = dc_of(hdc);
  if (!dc || !get<PaletteObj>(pal)) return 0;
  HPALETTE old = dc->st.palette;
  dc->st.palette = pal;
  return old;
}
KOV_EXPORT UINT RealizePalette(HDC hdc) { return 0; }

// ---- test seams ------------------------------------------------------------
namespace kovplat {

bool dump_bitmap_png(HBITMAP bmp, const std::string& path) {
  GdiCoreGuard g(table_lock());
  auto* bm = get<BitmapObj>(bmp);
  if (!bm) return false;
  return write_surface_png(*bm->surf, RECT{0, 0, bm->surf->w, bm->surf->h}, path);
}

std::vector<std::string> bitmap_rows(HBITMAP bmp) {
  GdiCoreGuard g(table_lock());
  std::vector<std::string> out;
  auto* bm = get<BitmapObj>(bmp);
  if (!bm) return out;
  const Surface& s = *bm->surf;
  for (int y = 0; y < s.h; ++y) {
    std::string row;
    for (int x = 0; x < s.w; ++x) {
      if (s.bpp == 1) {
        // Monochrome rows read as text, with '.' for a set (white) bit and '#' for a clear one.
        row += s.get(x, y) ? '.' : '#';
      } else {
        char buf[16];
        // Colour pixels print as hex in red, green, blue order, separated by spaces. Even a full
        // 32-bit value with its space needs 10 bytes, so the buffer is large enough.
        std::snprintf(buf, sizeof buf, "%s%06X", x ? " " : "", s.get(x, y));
        row += buf;
      }
    }
    out.push_back(row);
  }
  return out;
}

COLORREF bitmap_pixel(HBITMAP bmp, int x, int y) {
  GdiCoreGuard g(table_lock());
  auto* bm = get<BitmapObj>(bmp);
  // Reads the bitmap directly, with no DC, clip or origin involved, so the bounds have to be
  // checked here.
  if (!bm || x < 0 || y < 0 || x >= bm->surf->w || y >= bm->surf->h) return CLR_INVALID;
  return from_device(*bm->surf, bm->surf->get(x, y));
}

}  // namespace kovplat
