// Icons (the built-in ones drawn here, and ICON resources), DrawIcon,
// LoadBitmap of BITMAP resources, the caret and the current cursor.
#include "dlg_internal.h"

#include "../base/handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kovplat::win {
namespace {

// Turns packed DIB bytes, or shapes computed here, into pixel arrays for icons and bitmaps, and
// keeps the state of the caret and the cursor. icon_load either builds a stock icon or finds the
// resource bytes and runs them through decode_icon and decode_dib; the result sits behind a handle
// that DrawIcon looks up with icon_kind. LoadBitmapA shares the decoder but copies the pixels into
// a GDI bitmap. The caret calls share g_caret under g_caret_mu, and showing, hiding or moving the
// caret fails until CreateCaret has given it a window.
struct Icon {
  int w = 0, h = 0;
  std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, top row first
  std::vector<bool> clear;
};

// The function static is set once, so inserting, looking up and erasing an icon handle agree on
// the same kind.
int icon_kind() {
  static const int k = kovplat::handle_kind_new();
  return k;
}

// Little-endian: bytes 28 00 00 00 give 40. The top byte is widened to unsigned before its shift,
// as shifting it by 24 as an int could reach the sign bit.
std::uint32_t rd32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A packed DIB (1, 4, 8, 24 or 32 bits, uncompressed) as RGB pixels, top row
// first; `rows` is the height of the colour part (an icon's header doubles it).
bool decode_dib(const unsigned char* d, size_t n, int rows, Icon* out, size_t* bits_end) {
  // The fields read below lie within the first 40 bytes, so anything shorter is refused before it
  // is touched.
  if (n < 40) return false;
  std::uint32_t hsize = rd32(d);
  int w = static_cast<int>(rd32(d + 4));
  int bpp = d[14] | (d[15] << 8);
  std::uint32_t comp = rd32(d + 16), used = rd32(d + 32);
  // The limit of 4096 each way keeps w * rows at 16777216 or less, so the int products used as
  // indexes below cannot overflow.
  if (hsize < 40 || hsize > n || w <= 0 || w > 4096 || rows <= 0 || rows > 4096 || (comp != 0 && comp != 3)) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // A used count of 0 means a full palette, such as 16 entries for 4 bits; deeper pixels are taken
  // to have none.
  size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
  // With a 40-byte header, compression 3 puts three 4-byte masks between header and pixels; they
  // are stepped over.
  size_t table = hsize + (comp == 3 && hsize == 40 ? 12 : 0);
  size_t bits = table + colours * 4;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
  // 32 bytes.
  size_t row = ((static_cast<size_t>(w) * static_cast<size_t>(bpp) + 31) / 32) * 4;
  if (bits + row * static_cast<size_t>(rows) > n) return false;
  out->w = w;
  out->h = rows;
  out->rgb.assign(static_cast<size_t>(w * rows), 0);
  out->clear.assign(static_cast<size_t>(w * rows), false);
  for (int y = 0; y < rows; ++y) {
    // The rows are stored bottom first, so output row 0 reads the last stored one.
    const unsigned char* r = d + bits + row * static_cast<size_t>(rows - 1 - y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t v;
      if (bpp <= 8) {
        size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bpp);
        // The leftmost pixel is in the high bits. For 4 bits and x = 3, bit is 12: byte 1, shift 8
        // - 4 - 4 = 0, the low half.
        unsigned idx = (r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // A short palette can leave indexes with no entry; they take colour 0 instead of reading
        // past the table.
        if (idx >= colours) idx = 0;
        const unsigned char* c = d + table + idx * 4;
        v = static_cast<std::uint32_t>(c[2] << 16 | c[1] << 8 | c[0]);
      } else {
        // Bytes run blue, green, red; the fourth byte of a 32-bit pixel is ignored.
        const unsigned char* c = r + static_cast<size_t>(x) * static_cast<size_t>(bpp / 8);
        v = static_cast<std::uint32_t>(c[2] << 16 | c[1] << 8 | c[0]);
      }
      out->rgb[static_cast<size_t>(y * w + x)] = v;
    }
  }
  *bits_end = bits + row * static_cast<size_t>(rows);
  return true;
}

bool decode_icon(const unsigned char* d, size_t n, Icon* out) {
  if (n < 40) return false;
  // The header's height counts the colour rows and the mask rows together, so 64 stands for an
  // icon 32 high.
  int h2 = static_cast<int>(rd32(d + 8));
  size_t end = 0;
  if (h2 < 2 || !decode_dib(d, n, h2 / 2, out, &end)) return false;
  // The mask has one bit a pixel, also padded to 4 bytes: a width of 48 gives 8 bytes a row. It
  // follows straight after the colour rows.
  size_t mrow = ((static_cast<size_t>(out->w) + 31) / 32) * 4;
  if (end + mrow * static_cast<size_t>(out->h) > n) return true;  // no mask: all drawn
  for (int y = 0; y < out->h; ++y) {
    const unsigned char* r = d + end + mrow * static_cast<size_t>(out->h - 1 - y);
    // A set mask bit means clear. The top bit is the leftmost pixel: x = 10 reads byte 1 shifted
    // right by 5.
    for (int x = 0; x < out->w; ++x) out->clear[static_cast<size_t>(y * out->w + x)] = (r[x / 8] >> (7 - x % 8)) & 1;
  }
  return true;
}

// The built-in icons: a shape in a colour with a sign drawn in white or black.
constexpr const char* kSigns[] = {
    // 5 x 7 glyphs: X (hand), ? (question), ! (exclamation), i (asterisk), A (application)
    "#...#"
    ".#.#."
    "..#.."
    "..#.."
    "..#.."
    ".#.#."
    "#...#",
    ".###."
    "#...#"
    "....#"
    "...#."
    "..#.."
    "....."
    "..#..",
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    "....."
    "..#..",
    "..#.."
    "....."
    ".##.."
    "..#.."
    "..#.."
    "..#.."
    ".###.",
    ".###."
    "#...#"
    "#...#"
    "#####"
    "#...#"
    "#...#"
    "#...#",
};

// `which` indexes both colours and kSigns, so the two must keep the same order. All pixels begin
// clear, and those inside the shape are then opened.
std::shared_ptr<Icon> stock_icon(int which) {
  auto ic = std::make_shared<Icon>();
  ic->w = ic->h = 32;
  ic->rgb.assign(32 * 32, 0);
  ic->clear.assign(32 * 32, true);
  static const std::uint32_t colours[] = {0xC00000, 0xFFFFFF, 0xFFFF00, 0x0000C0, 0xC0C0C0};
  std::uint32_t fill = colours[which], ink = which == 1 || which == 2 ? 0x000000 : 0xFFFFFF;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      bool in;
      // x * 2 - 31 is twice the distance from the middle at 15.5, which avoids fractions. Row 3
      // allows 2, so just columns 15 and 16 are inside.
      if (which == 2) in = y >= 2 && y <= 29 && std::abs(x * 2 - 31) <= (y - 2) * 2;  // a triangle
      else if (which == 4) in = x >= 2 && x <= 29 && y >= 2 && y <= 29;
      else in = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) <= 14.5 * 14.5;
      bool edge = in && ((which == 2 && (y == 29 || std::abs(x * 2 - 31) >= (y - 2) * 2 - 2)) ||
                         (which == 4 && (x == 2 || x == 29 || y == 2 || y == 29)) ||
                         (which < 2 || which == 3 ? (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) > 13.5 * 13.5 : false));
      if (!in) continue;
      ic->clear[static_cast<size_t>(y * 32 + x)] = false;
      ic->rgb[static_cast<size_t>(y * 32 + x)] = edge ? 0x000000 : fill;
    }
  const char* g = kSigns[which];
  // Each glyph dot becomes a 3 x 3 block, so the sign covers columns 9 to 23 and rows 6 to 26.
  // That lies inside the shapes, so `clear` needs no change.
  for (int gy = 0; gy < 7; ++gy)
    for (int gx = 0; gx < 5; ++gx)
      if (g[gy * 5 + gx] == '#')
        for (int dy = 0; dy < 3; ++dy)
          for (int dx = 0; dx < 3; ++dx) ic->rgb[static_cast<size_t>((6 + gy * 3 + dy) * 32 + 9 + gx * 3 + dx)] = ink;
  return ic;
}

// `hidden` is a count, not a flag: 0 means shown, and a new caret starts at 1. A zero hwnd means
// there is no caret, whatever the other fields hold.
struct Caret {
  HWND hwnd = 0;
  int w = 0, h = 0, x = 0, y = 0, hidden = 1;
  UINT blink = 530;
};
std::mutex g_caret_mu;
Caret g_caret;
HCURSOR g_cursor = 0;

}  // namespace

HICON icon_load(HINSTANCE inst, LPCSTR name) {
  static HICON stock[5] = {};
  static std::mutex mu;
  // A name may be a small integer in place of a pointer. Only ids 32512 to 32516 with no instance
  // are built in; others go to the resource lookup.
  if (IS_INTRESOURCE(name)) {
    auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
    if (inst == 0 && id >= 32512 && id <= 32516) {
      static const int which_of[] = {4, 0, 1, 2, 3};  // application, hand, question, exclamation, asterisk
      std::lock_guard<std::mutex> g(mu);
      // Each stock icon is made on first request and its handle kept, under the lock, so two
      // threads cannot both create it. Id 32515 is slot 3, which maps to shape 2, the exclamation.
      HICON& h = stock[id - 32512];
      if (!h) h = kovplat::handle_insert(icon_kind(), stock_icon(which_of[id - 32512]));
      return h;
    }
  }
  const unsigned char* d = nullptr;
  size_t n = 0;
  auto ic = std::make_shared<Icon>();
  if (!kovplat::resource_data(inst, RT_ICON, name, &d, &n) || !decode_icon(d, n, ic.get())) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return kovplat::handle_insert(icon_kind(), ic);
}

}  // namespace kovplat::win

using namespace kovplat::win;

KOV_EXPORT HICON LoadIconA(HINSTANCE inst, LPCSTR name) { return icon_load(inst, name); }

KOV_EXPORT BOOL DestroyIcon(HICON icon) {
  return kovplat::handle_erase(icon, icon_kind()) ? TRUE : FALSE;
}

// Clear pixels leave what is there; the others are set.
KOV_EXPORT BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  auto ic = kovplat::handle_get<Icon>(icon, icon_kind());
  if (!ic || !hdc) return FALSE;
  for (int j = 0; j < ic->h; ++j)
    for (int i = 0; i < ic->w; ++i) {
      size_t k = static_cast<size_t>(j * ic->w + i);
      if (ic->clear[k]) continue;
      std::uint32_t v = ic->rgb[k];
      // Stored pixels have red in the high byte while a COLORREF has it in the low one, so the
      // parts are taken out and repacked.
      SetPixel(hdc, x + i, y + j, RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)));
    }
  return TRUE;
}

KOV_EXPORT HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name) {
  const unsigned char* d = nullptr;
  size_t n = 0;
  Icon img;
  size_t end = 0;
  // The length is checked here because the height is read from the header before decode_dib makes
  // its own check.
  if (!kovplat::resource_data(inst, RT_BITMAP, name, &d, &n) || n < 40) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  auto h = static_cast<std::int32_t>(rd32(d + 8));
  // Only bottom-up bitmaps pass: a negative height, which marks top-down rows, is refused with the
  // data error.
  if (h <= 0 || !decode_dib(d, n, h, &img, &end)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  HBITMAP b = CreateBitmap(img.w, img.h, 1, 32, nullptr);
  if (!b) return 0;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = img.w;
  bi.bmiHeader.biHeight = img.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> rows(img.rgb.size());
  // A positive biHeight promises bottom-up rows, while img is top first, so the rows are turned
  // over: of 3 rows, row 0 goes to place 2.
  for (int y = 0; y < img.h; ++y)
    std::memcpy(&rows[static_cast<size_t>((img.h - 1 - y) * img.w)], &img.rgb[static_cast<size_t>(y * img.w)],
                static_cast<size_t>(img.w) * 4);
  SetDIBits(0, b, 0, static_cast<UINT>(img.h), rows.data(), &bi, DIB_RGB_COLORS);
  return b;
}

// ---- caret and cursor ------------------------------------------------------------------
// The caret is state only: a presenter may show it; the window's pixels never
// hold it, so pictures of a window do not depend on the blink.
KOV_EXPORT BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  std::lock_guard<std::mutex> g(g_caret_mu);
  // Replaces an earlier caret, starting at 0, 0 and hidden, so ShowCaret must follow. Only the
  // blink time is carried over. A zero width becomes 1 and a zero height 16.
  g_caret = Caret{hwnd, width ? width : 1, height ? height : 16, 0, 0, 1, g_caret.blink};
  return TRUE;
}

KOV_EXPORT BOOL DestroyCaret() {
  std::lock_guard<std::mutex> g(g_caret_mu);
  if (!g_caret.hwnd) return FALSE;
  g_caret.hwnd = 0;
  return TRUE;
}

KOV_EXPORT BOOL ShowCaret(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_caret_mu);
  // A zero hwnd stands for whichever window owns the caret; another window's handle is refused.
  if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd)) return FALSE;
  if (g_caret.hidden > 0) --g_caret.hidden;
  return TRUE;
}

KOV_EXPORT BOOL HideCaret(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_caret_mu);
  if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd)) return FALSE;
  // Hides add up: after two of them, two ShowCaret calls are needed. Extra shows are not saved, as
  // the count stops at 0.
  ++g_caret.hidden;
  return TRUE;
}

KOV_EXPORT BOOL SetCaretPos(int x, int y) {
  std::lock_guard<std::mutex> g(g_caret_mu);
  if (!g_caret.hwnd) return FALSE;
  g_caret.x = x;
  g_caret.y = y;
  return TRUE;
}

KOV_EXPORT BOOL GetCaretPos(POINT* pt) {
  std::lock_guard<std::mutex> g(g_caret_mu);
  if (!pt || !g_caret.hwnd) return FALSE;
  *pt = POINT{g_caret.x, g_caret.y};
  return TRUE;
}

KOV_EXPORT UINT GetCaretBlinkTime() {
  std::lock_guard<std::mutex> g(g_caret_mu);
  return g_caret.blink;
}

KOV_EXPORT BOOL SetCaretBlinkTime(UINT ms) {
  std::lock_guard<std::mutex> g(g_caret_mu);
  g_caret.blink = ms;
  return TRUE;
}

KOV_EXPORT HCURSOR GetCursor() { return g_cursor; }

KOV_EXPORT HCURSOR SetCursor(HCURSOR c) {
  HCURSOR old = g_cursor;
  g_cursor = c;
  return old;
}
