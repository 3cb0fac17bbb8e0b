// The row-at-a-time raster operations against the per-pixel rule: every
// ternary ROP on 1-bit and 32-bit bitmaps (mono <-> colour included), with
// spans that start and end inside bytes, sources partly off the bitmap,
// clipping, and blits within one bitmap in both directions.
#include "win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A bitmap's raw bytes and the rule's view of its pixels.
struct Image {
  int w, h, bpp, stride;
  std::vector<BYTE> bytes;
  std::uint32_t at(int x, int y) const {
    const BYTE* row = bytes.data() + static_cast<size_t>(y) * stride;
    // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
    if (bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    const BYTE* p = row + static_cast<size_t>(x) * 4;
    return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
  }
  void put(int x, int y, std::uint32_t v) {
    BYTE* row = bytes.data() + static_cast<size_t>(y) * stride;
    if (bpp == 1) {
      BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = (v & 1) ? (row[x >> 3] | m) : (row[x >> 3] & ~m);
      return;
    }
    BYTE* p = row + static_cast<size_t>(x) * 4;
    // The fourth byte becomes 0. Since the tests compare raw bytes, they expect a drawn 32-bit
    // pixel to have that byte cleared and an untouched one to keep its random value.
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8), p[2] = static_cast<BYTE>(v >> 16), p[3] = 0;
  }
};

Image random_image(int w, int h, int bpp, std::mt19937& rng) {
  // 1-bit rows round up to whole 16-bit words: w = 33 gives 48 / 16 * 2 = 6 bytes.
  Image im{w, h, bpp, bpp == 1 ? (w + 15) / 16 * 2 : w * 4, {}};
  im.bytes.resize(static_cast<size_t>(im.stride) * h);
  // Padding bits are random too, so a write past a row's last pixel shows up in the byte
  // comparison.
  for (BYTE& b : im.bytes) b = static_cast<BYTE>(rng());
  return im;
}

Image read(HBITMAP b, const Image& like) {
  Image im = like;
  GetBitmapBits(b, static_cast<LONG>(im.bytes.size()), im.bytes.data());
  return im;
}

// Bit i of idx is the result where P, S and D equal bits 2, 1 and 0 of i; the terms for the set
// bits are ORed. For idx 0xCC, bits 2, 3, 6 and 7 are set, exactly those with S = 1, so the result
// is s. All 32 bits are computed at once, so callers mask off those beyond the pixel.
std::uint32_t rule(std::uint32_t idx, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((idx >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

// Gives the pixel value for a colour. On 1 bit the channel sum decides: kBk adds up to 420 and
// gives 1, kText to 320 and gives 0. On 32 bits red moves to the high end, matching Image::at.
std::uint32_t device(COLORREF c, int bpp) {
  if (bpp == 1) return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 384 ? 1u : 0u;
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

struct Dc {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  explicit Dc(const Image& im) : dc(CreateCompatibleDC(0)), bmp(CreateBitmap(im.w, im.h, 1, im.bpp, im.bytes.data())) {
    old = SelectObject(dc, bmp);
  }
  ~Dc() {
    // The bitmap must leave the DC first, because DeleteObject refuses one that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
};

constexpr COLORREF kText = RGB(200, 30, 90), kBk = RGB(20, 240, 160), kBrush = RGB(90, 200, 250);

TEST(GdiRows, EveryRopOfABlitFollowsThePerPixelRule) {
  std::mt19937 rng(17);
  // Destination rectangle 3..40 x 1..6, clipped to 5..37 x 0..5; source
  // read from (sx, 1) on: its last row lies off the source, and its first
  // columns too when sx < 0; sx = 3 starts inside a source byte.
  const RECT clip{5, 0, 37, 5};
  for (int sx : {-2, 3})
    for (int sbpp : {1, 32})
      for (int dbpp : {1, 32})
        for (std::uint32_t idx = 0; idx < 256; ++idx) {
          Image src = random_image(33, 6, sbpp, rng), dst = random_image(45, 6, dbpp, rng);
          Dc s(src), d(dst);
          // Black here matches the v == 0 test in the expected colour-to-mono conversion below.
          SetBkColor(s.dc, RGB(0, 0, 0));
          if (sbpp == 32) src.put(4, 2, 0), src.put(9, 3, 0);  // some pixels of the source's background colour
          // The bitmap was created before the puts above, so the changed bytes are uploaded again
          // to keep src and the GDI bitmap identical.
          SetBitmapBits(s.bmp, static_cast<DWORD>(src.bytes.size()), src.bytes.data());
          SetTextColor(d.dc, kText);
          SetBkColor(d.dc, kBk);
          HBRUSH br = CreateSolidBrush(kBrush);
          HGDIOBJ oldbr = SelectObject(d.dc, br);
          IntersectClipRect(d.dc, clip.left, clip.top, clip.right, clip.bottom);
          // The ROP index belongs in bits 16 to 23 of the raster operation code.
          ASSERT_TRUE(BitBlt(d.dc, 3, 1, 37, 5, s.dc, sx, 1, idx << 16));
          SelectObject(d.dc, oldbr);
          DeleteObject(br);
          Image want = dst;
          const std::uint32_t p = device(kBrush, dbpp), m = dbpp == 1 ? 1u : 0xFFFFFFu;
          for (int y = 1; y < 6 && y < clip.bottom; ++y)
            for (int x = clip.left; x < clip.right; ++x) {
              int xs = x - 3 + sx, ys = y - 1 + 1;
              // Off-source pixels count as 0 before any colour conversion. With sx = 3, x = 33
              // gives xs = 33, just past the 33-pixel source; from mono to colour it then takes
              // the text colour.
              std::uint32_t v = (xs < 0 || xs >= src.w || ys >= src.h) ? 0u : src.at(xs, ys);
              if (sbpp != dbpp) v = sbpp == 1 ? (v ? device(kBk, 32) : device(kText, 32)) : (v == 0 ? 1u : 0u);
              // The old destination is read from dst, not want; pixels outside the clip stay as
              // copied and must come back unchanged.
              want.put(x, y, rule(idx, p, v, dst.at(x, y)) & m);
            }
          ASSERT_EQ(read(d.bmp, dst).bytes, want.bytes)
              << "rop " << idx << " from x " << sx << ", source " << sbpp << " bits, destination " << dbpp << " bits";
        }
}

TEST(GdiRows, EveryRopOfAFillFollowsThePerPixelRule) {
  std::mt19937 rng(15);
  for (int bpp : {1, 32})
    for (std::uint32_t idx = 0; idx < 256; ++idx) {
      Image dst = random_image(45, 4, bpp, rng);
      Dc d(dst);
      HBRUSH br = CreateSolidBrush(bpp == 1 ? RGB(255, 255, 255) : kBrush);
      HGDIOBJ oldbr = SelectObject(d.dc, br);
      ASSERT_TRUE(PatBlt(d.dc, 43, 3, -40, -3, idx << 16));  // x 3..42, y 0..2
      SelectObject(d.dc, oldbr);
      DeleteObject(br);
      Image want = dst;
      const std::uint32_t p = bpp == 1 ? 1u : device(kBrush, 32), m = bpp == 1 ? 1u : 0xFFFFFFu;
      // PatBlt has no source, so the rule gets S = 0: idx 0xCC, which copies S, expects zeros. Row
      // 3 and the columns beside the rectangle must stay unchanged.
      for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 43; ++x) want.put(x, y, rule(idx, p, 0, dst.at(x, y)) & m);
      ASSERT_EQ(read(d.bmp, dst).bytes, want.bytes) << "rop " << idx << " on " << bpp << " bits";
    }
}

TEST(GdiRows, BlitsWithinOneBitmapReadTheSourceBeforeOverwritingIt) {
  std::mt19937 rng(3);
  for (int bpp : {1, 32})
    for (int dy : {-2, 2})
      for (int dx : {-3, 5}) {
        Image im = random_image(29, 9, bpp, rng);
        Dc d(im);
        // Source and destination overlap for all four moves. With dy = 2, rows 5 and 6 belong to
        // both, so a plain top-down copy would overwrite row 5 before reading it; dy = -2 is the
        // opposite case.
        ASSERT_TRUE(BitBlt(d.dc, 6 + dx, 3 + dy, 13, 4, d.dc, 6, 3, SRCINVERT));
        Image want = im;
        // Both operands come from the untouched im, so the expected XOR doesn't depend on the
        // order of the loops.
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 13; ++x)
            want.put(6 + dx + x, 3 + dy + y, im.at(6 + x, 3 + y) ^ im.at(6 + dx + x, 3 + dy + y));
        EXPECT_EQ(read(d.bmp, im).bytes, want.bytes) << bpp << " bits, moved by " << dx << "," << dy;
      }
}

}  // namespace
