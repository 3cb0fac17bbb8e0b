// Sample fax pages for the codec's tests and benchmark: raw 1728-pixel
// lines (216 bytes each), generated deterministically.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace kovce::samples {

using Page = std::vector<std::vector<std::uint8_t>>;

// A text-like page: blank margins, rows of glyph-like strokes.
inline Page textPage(int lines = 1100, unsigned seed = 1) {
  std::mt19937 rng(seed);
  Page page(static_cast<size_t>(lines), std::vector<std::uint8_t>(216, 0));
  for (int y = 80; y < lines - 80; ++y) {
    int row = (y - 80) % 40;
    if (row >= 24) continue;
    std::mt19937 glyphs(seed * 7919u + static_cast<unsigned>((y - 80) / 40));
    for (int x = 100; x < 1628; x += 14) {
      unsigned g = glyphs();
      if (g % 9 == 0) continue;  // word gap
      unsigned strokes = (g >> 4) ^ (static_cast<unsigned>(row) * 2654435761u >> 3);
      for (int k = 0; k < 10; ++k)
        if ((strokes >> k) & 1) page[y][(x + k) / 8] |= static_cast<std::uint8_t>(0x80 >> ((x + k) % 8));
    }
  }
  return page;
}

// A dense halftone-like page: ordered dither of a smooth gradient.
inline Page halftonePage(int lines = 1100) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Page page(static_cast<size_t>(lines), std::vector<std::uint8_t>(216, 0));
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < 1728; ++x) {
      int level = ((x * 16) / 1728 + (y * 16) / lines) / 2;
      if (level > bayer[y & 3][x & 3]) page[y][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  return page;
}

// Random runs of every length, both colours.
inline Page runsPage(int lines = 200, unsigned seed = 3) {
  std::mt19937 rng(seed);
  Page page(static_cast<size_t>(lines), std::vector<std::uint8_t>(216, 0));
  for (auto& line : page) {
    int x = 0;
    bool black = rng() % 2;
    while (x < 1728) {
      int run = static_cast<int>(rng() % (rng() % 4 ? 70 : 1728)) + 1;
      for (int k = x; k < x + run && k < 1728; ++k)
        if (black) line[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
      x += run;
      black = !black;
    }
  }
  return page;
}

}  // namespace kovce::samples
