// A small PNG writer (8-bit RGB, no interlace) for test dumps of windows and bitmaps.
#include "gdi_internal.h"

#include <cstdio>
#include <zlib.h>

namespace kovplat::gdi {
namespace {

// Appends x with its most significant byte first, the order PNG uses for chunk lengths, CRCs and
// image dimensions: 0x01020304 is stored as 01 02 03 04.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 24));
  v.push_back(static_cast<std::uint8_t>(x >> 16));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}

void chunk(std::FILE* f, const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> c;
  put32(c, static_cast<std::uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the length, so the first 4 bytes are skipped. It has
  // to be computed before put32 appends it to the same buffer.
  uLong crc = crc32(0L, c.data() + 4, static_cast<uInt>(c.size() - 4));
  put32(c, static_cast<std::uint32_t>(crc));
  std::fwrite(c.data(), 1, c.size(), f);
}

}  // namespace

bool write_png(const std::string& path, int w, int h, const std::vector<std::uint32_t>& rgb) {
  if (w <= 0 || h <= 0 || rgb.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 3 + 1));
  for (int y = 0; y < h; ++y) {
    // Every scanline begins with a filter byte, 0 for unfiltered; this is the + 1 per row in the
    // reserve above.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = rgb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      raw.push_back(static_cast<std::uint8_t>(p >> 16));
      raw.push_back(static_cast<std::uint8_t>(p >> 8));
      raw.push_back(static_cast<std::uint8_t>(p));
    }
  }
  // zlen goes into compress2 as the buffer's capacity and comes back as the compressed size, hence
  // the resize before z becomes the IDAT data. Compressing before fopen means a zlib failure
  // leaves an existing file untouched.
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(zlen);
  if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  z.resize(zlen);
  std::FILE* f = std::fopen(path.c_str(), "wbe");
  if (!f) return false;
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::fwrite(sig, 1, 8, f);
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, static_cast<std::uint32_t>(w));
  put32(ihdr, static_cast<std::uint32_t>(h));
  // 8 bits per sample, colour type 2 (RGB), then the standard compression and filter methods and
  // no interlace.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(f, "IHDR", ihdr);
  chunk(f, "IDAT", z);
  chunk(f, "IEND", {});
  return std::fclose(f) == 0;
}

bool write_surface_png(const Surface& s, const RECT& a, const std::string& path) {
  int w = a.right - a.left, h = a.bottom - a.top;
  if (w <= 0 || h <= 0) return false;
  std::vector<std::uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = a.left + x, sy = a.top + y;
      // Pixels off the surface keep their initial 0, so the image is still w x h, with black
      // there.
      if (sx < 0 || sy < 0 || sx >= s.w || sy >= s.h) continue;
      std::uint32_t v = s.get(sx, sy);
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = s.bpp == 1 ? (v ? 0xFFFFFFu : 0u) : v;
    }
  return write_png(path, w, h, px);
}

}  // namespace kovplat::gdi
