// kovart: palette reduction and the BMP file writer. The 8-bit palette is
// the 16 standard colours, a 6x6x6 colour cube and 24 greys; the 4-bit
// palette the 16 standard colours.
#include "kovart.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <unordered_map>

namespace kovart {
namespace {

// Reduces a drawn bitmap to a fixed palette and saves it as an uncompressed BMP. write_bmp builds
// the palette, reads the pixels back through GetDIBits, turns each colour into a palette index and
// packs the indices into padded rows. The headers are put together last, since their sizes depend
// on the finished pixel data. Lookup and stored colour table share one palette order, which keeps
// the indices valid.
struct Rgb {
  int r, g, b;
};

const std::array<Rgb, 16> kStandard = {{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};

// The order fixes the indices: 0 to 15 standard, 16 to 231 the cube at 16 + 36r + 6g + b, 232 to
// 255 the greys 8 to 238. That fills exactly what an 8-bit index can reach.
std::vector<Rgb> palette(int bits) {
  std::vector<Rgb> pal(kStandard.begin(), kStandard.end());
  if (bits == 4) return pal;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) pal.push_back({r * 51, g * 51, b * 51});
  for (int i = 0; i < 24; ++i) pal.push_back({8 + i * 10, 8 + i * 10, 8 + i * 10});
  return pal;
}

int nearest(const std::vector<Rgb>& pal, Rgb c) {
  int best = 0;
  long best_d = -1;
  for (size_t i = 0; i < pal.size(); ++i) {
    long dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
    long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    // The strict comparison keeps the lowest index on a tie, so white becomes entry 15 and not its
    // twin 231 in the cube.
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// Top-down 32-bit pixels (0x00RRGGBB) of the bitmap.
std::vector<std::uint32_t> pixels_of(HBITMAP bmp, int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // The negative height asks for the top row first, as write_bmp's indexing expects.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  HDC dc = CreateCompatibleDC(0);
  GetDIBits(dc, bmp, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  return px;
}

}  // namespace

bool write_bmp(HBITMAP bmp, int w, int h, int bits, const std::string& path) {
  auto pal = palette(bits);
  auto px = pixels_of(bmp, w, h);
  // Rows are padded to 4 bytes: 625 pixels at 4 bits are 2500 bits, giving 79 words or 316 bytes.
  size_t row = ((static_cast<size_t>(w) * static_cast<size_t>(bits) + 31) / 32) * 4;
  std::string bitsout;
  std::unordered_map<std::uint32_t, int> cache;
  // The header's positive height means bottom-up storage, so the last row goes first.
  for (int y = h - 1; y >= 0; --y) {
    std::string line(row, '\0');
    for (int x = 0; x < w; ++x) {
      std::uint32_t c = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF;
      auto it = cache.find(c);
      int idx = it != cache.end() ? it->second
                                  : (cache[c] = nearest(pal, {static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF),
                                                              static_cast<int>(c & 0xFF)}));
      if (bits == 8) {
        line[static_cast<size_t>(x)] = static_cast<char>(idx);
      } else {
        // Two pixels share a byte, the left one in the high nibble: x = 5 lands in the low nibble
        // of byte 2.
        size_t at = static_cast<size_t>(x) / 2;
        int shift = (x % 2) ? 0 : 4;
        line[at] = static_cast<char>(static_cast<unsigned char>(line[at]) | (idx << shift));
      }
    }
    bitsout += line;
  }
  std::string head;
  // Pixel data starts at 14 + 40 + 64 = 118 for 16 colours, at 1078 for 256.
  std::uint32_t table = static_cast<std::uint32_t>(pal.size() * 4), off = 14 + 40 + table;
  head += "BM";
  put32(head, off + static_cast<std::uint32_t>(bitsout.size()));
  put32(head, 0);
  put32(head, off);
  put32(head, 40);
  put32(head, static_cast<std::uint32_t>(w));
  put32(head, static_cast<std::uint32_t>(h));
  put16(head, 1);
  put16(head, static_cast<std::uint32_t>(bits));
  put32(head, 0);
  put32(head, static_cast<std::uint32_t>(bitsout.size()));
  put32(head, 2835);
  put32(head, 2835);
  put32(head, static_cast<std::uint32_t>(pal.size()));
  put32(head, 0);
  for (const auto& c : pal) {
    head += static_cast<char>(c.b);
    head += static_cast<char>(c.g);
    head += static_cast<char>(c.r);
    head += '\0';
  }
  std::ofstream o(path, std::ios::binary);
  o << head << bitsout;
  return static_cast<bool>(o);
}

}  // namespace kovart
