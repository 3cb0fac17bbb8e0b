// Fixture of the conversion tests: a temporary installation root, an open
// utility context, page files written from raw lines and read back, and
// PNM pictures for the outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ce_pcx.h"
#include "ce_text.h"
#include "kovce.h"
#include "kovtestfix.h"
#include "codec_fixture.h"

namespace convtest {

using Bytes = std::vector<std::uint8_t>;
using Page = std::vector<Bytes>;  // raw lines, 1 = black, MSB first

inline bool pixel(const Page& p, int x, int y) {
  return (p[static_cast<size_t>(y)][static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

// A page with shapes that catch shifts, flips and inversions: a frame, a
// diagonal, blocks of both colours and a run pattern that differs per line.
inline Page patternPage(int lines, int width = 1728, unsigned seed = 5) {
  std::mt19937 rng(seed);
  Page page(static_cast<size_t>(lines), Bytes(static_cast<size_t>(width / 8), 0));
  auto set = [&](int x, int y) { page[y][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); };
  for (int y = 0; y < lines; ++y) {
    set(0, y);
    set(width - 1, y);
    set((y * 7) % width, y);
    if (y % 16 < 5)
      for (int x = 40 + (y % 3); x < 40 + 37 + (y % 11) && x < width; ++x) set(x, y);
    int x = 100;
    while (x < width - 120) {
      int run = 1 + static_cast<int>(rng() % 90);
      if (rng() % 2)
        for (int k = x; k < x + run && k < width - 120; ++k) set(k, y);
      x += run + 1 + static_cast<int>(rng() % 40);
    }
  }
  for (int x = 0; x < width; ++x) set(x, 0);
  return page;
}

// The codec tests' page-file fixture, with the shared tables opened too.
class Conv : public cetest::Files {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(cetest::Files::SetUp());
    CE_open(ctx_);
  }

  bool exists(const std::string& name) const { return root_.exists(name); }

  // Writes an MH page file of the given 1728-pixel lines.
  void writePage(const std::string& name, const Page& page, int yres = 200) {
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.length = static_cast<SHORT>(page.size());
    ti.yres = static_cast<SHORT>(yres);
    TIFFFILE tf;
    ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path(name).c_str()), 0);
    long sum = 0;
    std::vector<BYTE> coded(4096);
    for (const auto& raw : page) {
      SHORT n = 0;
      CE_compress(ctx_, raw.data(), 1728, coded.data(), &n);
      ASSERT_EQ(UL_writetiffdata(ctx_, &tf, coded.data(), static_cast<DWORD>(n)), 0);
      sum += n;
    }
    ASSERT_EQ(UL_writetiffdata(ctx_, &tf, CE_rtc(), CE_RTCSIZE), 0);
    ti.stripbytes = sum + CE_RTCSIZE;
    ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  }

  // Every line of page 1 at full width.
  Page readPage(const std::string& name, TIFFINFO* out = nullptr) {
    TIFFINFO ti{};
    Page page;
    EXPECT_EQ(CE_initgetline(ctx_, path(name).c_str(), &ti), 0);
    for (int i = 0; i < ti.length; ++i) {
      Bytes line(static_cast<size_t>(ti.width / 8));
      EXPECT_EQ(CE_getline(ctx_, 0, line.data(), static_cast<SHORT>(line.size()), 1), 0);
      page.push_back(line);
    }
    CE_closegetline(ctx_, 0);
    if (out) *out = ti;
    return page;
  }

  TIFFINFO pageInfo(const std::string& name) {
    TIFFINFO ti{};
    EXPECT_EQ(UL_gettiff(ctx_, path(name).c_str(), &ti, 0), 0);
    return ti;
  }

};

// A PNM picture (P1-P6) as black/white pixels: a pixel is black when its
// value is below half the maximum (PBM: when it is 1).
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> black;  // width x height, 1 = black
  bool at(int x, int y) const { return black[static_cast<size_t>(y) * width + x] != 0; }
};

inline bool readPnm(const std::string& file, Picture& pic) {
  std::ifstream f(file, std::ios::binary);
  std::string magic;
  if (!(f >> magic) || magic.size() != 2 || magic[0] != 'P') return false;
  auto num = [&]() {
    int v = 0;
    f >> std::ws;
    while (f.peek() == '#') {
      std::string c;
      std::getline(f, c);
      f >> std::ws;
    }
    f >> v;
    return v;
  };
  const char kind = magic[1];
  pic.width = num();
  pic.height = num();
  int maxval = (kind == '1' || kind == '4') ? 1 : num();
  f.get();
  pic.black.assign(static_cast<size_t>(pic.width) * pic.height, 0);
  for (int y = 0; y < pic.height; ++y) {
    if (kind == '4') {
      std::vector<char> row(static_cast<size_t>((pic.width + 7) / 8));
      f.read(row.data(), static_cast<std::streamsize>(row.size()));
      for (int x = 0; x < pic.width; ++x)
        pic.black[static_cast<size_t>(y) * pic.width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
      continue;
    }
    for (int x = 0; x < pic.width; ++x) {
      int v = 0;
      if (kind == '1' || kind == '2' || kind == '3') {
        if (kind == '1') {
          char c;
          f >> c;
          v = c == '1';
          pic.black[static_cast<size_t>(y) * pic.width + x] = static_cast<std::uint8_t>(v);
          continue;
        }
        int r = num(), g = kind == '3' ? num() : r, b = kind == '3' ? num() : r;
        v = (r + g + b) / 3;
      } else if (kind == '5') {
        v = f.get();
      } else if (kind == '6') {
        int r = f.get(), g = f.get(), b = f.get();
        v = (r + g + b) / 3;
      } else {
        return false;
      }
      pic.black[static_cast<size_t>(y) * pic.width + x] = v * 2 < maxval;
    }
  }
  return static_cast<bool>(f) || f.eof();
}

// Writes raw lines as a PBM (P4) picture of the given width.
inline void writePbm(const std::string& file, const Page& page, int width) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << "P4\n" << width << " " << page.size() << "\n";
  for (const auto& line : page) f.write(reinterpret_cast<const char*>(line.data()), (width + 7) / 8);
}

}  // namespace convtest
