// The display line store's quarter and half turns and the page title.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "kovlib1.h"
#include "kovtestfix.h"

namespace {

using Bytes = std::vector<BYTE>;
using Picture = std::vector<Bytes>;

// Pixel 0 is the top bit of byte 0, so x = 10 reads byte 1 with mask 0x20. Nothing is range
// checked: x and y must lie inside the picture.
bool pixel(const Picture& p, int x, int y) { return p[y][x / 8] & (0x80 >> (x % 8)); }

// Each test loads a picture into bf_, turns it in place and compares what dump reads back.
// TearDown closes bf_ in every case, even after PageTitle, which never opens it.
class Store : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(UL_open(&ctx_), 0); }
  void TearDown() override {
    kovlib1::store::close(&bf_);
    UL_close(ctx_);
  }
  // Opens the store anew, so a test that loads twice closes bf_ in between.
  void load(const Picture& p) {
    ASSERT_EQ(kovlib1::store::open(&bf_), 0);
    for (const auto& l : p) ASSERT_EQ(kovlib1::store::put(&bf_, l.data(), static_cast<int>(l.size())), 0);
  }
  Picture dump() {
    Picture p;
    // Store lines count from 1, while the picture's rows count from 0.
    for (int y = 1; y <= bf_.count; ++y) {
      Bytes l(static_cast<size_t>(bf_.longest) + 1);
      SHORT len = 0;
      // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
      // returns a value.
      EXPECT_EQ(kovlib1::store::get(&bf_, y, l.data(), &len), 0);
      l.resize(static_cast<size_t>(len));
      p.push_back(l);
    }
    return p;
  }
  // The fixed seed gives the same picture on every run, so a failure can be repeated.
  static Picture random(int h, int b, unsigned seed) {
    std::mt19937 rng(seed);
    Picture p(static_cast<size_t>(h), Bytes(static_cast<size_t>(b)));
    for (auto& l : p)
      for (auto& v : l) v = static_cast<BYTE>(rng());
    return p;
  }
  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
  BFINFO bf_{};
};

}  // namespace

TEST_F(Store, QuarterTurnShapeAndPadding) {
  // Three lines of 16 pixels become 16 lines of 3 pixels, each in one byte with 5 padding bits.
  load({{0xFF, 0x01}, {0x80, 0x00}, {0xFF, 0xFF}});
  ASSERT_EQ(BF_rotate90(ctx_, &bf_), 0);
  Picture p = dump();
  ASSERT_EQ(p.size(), 16u);
  for (const auto& l : p) {
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0] & 0x1F, 0);  // lowest 5 bits white
  }
  // New line 0 holds old column 15 read from the top: 1, 0, 1.
  EXPECT_EQ(p[0][0], 0xA0);
  // New line 15 holds old column 0: 1, 1, 1.
  EXPECT_EQ(p[15][0], 0xE0);
  EXPECT_EQ(bf_.current, bf_.first);
}

TEST_F(Store, QuarterTurnsMapPixels) {
  // 21 rows are no whole number of bytes, so each turned line has 24 pixels, the last 3 white.
  const int H = 21, B = 3, W = 24;
  Picture old = random(H, B, 5);
  for (bool ccw : {true, false}) {
    load(old);
    ASSERT_EQ(ccw ? BF_rotate90(ctx_, &bf_) : BF_rotate270(ctx_, &bf_), 0);
    Picture p = dump();
    ASSERT_EQ(static_cast<int>(p.size()), W);
    for (int y = 0; y < W; ++y)
      for (int x = 0; x < (H + 7) / 8 * 8; ++x) {
        // The x >= H test comes first, as H - 1 - x would be a negative row there. New pixel (0,0)
        // is old (23,0) for the 90 turn and old (0,20) for the 270 turn.
        bool want = x >= H ? false : ccw ? pixel(old, W - 1 - y, x) : pixel(old, y, H - 1 - x);
        ASSERT_EQ(pixel(p, x, y), want) << ccw << " " << x << "," << y;
      }
    kovlib1::store::close(&bf_);
  }
}

TEST_F(Store, QuarterTurnsUndoEachOther) {
  // The height is a multiple of 8, so no padding comes back as extra lines.
  Picture old = random(16, 4, 9);
  load(old);
  ASSERT_EQ(BF_rotate90(ctx_, &bf_), 0);
  ASSERT_EQ(BF_rotate270(ctx_, &bf_), 0);
  EXPECT_EQ(dump(), old);
  // More than one block of lines.
  Picture big = random(240, 27, 3);
  kovlib1::store::close(&bf_);
  load(big);
  ASSERT_EQ(BF_rotate270(ctx_, &bf_), 0);
  ASSERT_EQ(BF_rotate90(ctx_, &bf_), 0);
  EXPECT_EQ(dump(), big);
}

TEST_F(Store, HalfTurn) {
  struct Case { Picture in, want; };
  const Case cases[] = {
      {{{0x80, 0x03}}, {{0xC0, 0x01}}},
      {{{0x80, 0x00}, {0x00, 0x01}}, {{0x80, 0x00}, {0x00, 0x01}}},
      {{{0xF0, 0x00}, {0x00, 0x00}, {0x01, 0x02}}, {{0x40, 0x80}, {0x00, 0x00}, {0x00, 0x0F}}},
  };
  for (const auto& c : cases) {
    load(c.in);
    ASSERT_EQ(BF_rotate180(ctx_, &bf_), 0);
    EXPECT_EQ(dump(), c.want);
    kovlib1::store::close(&bf_);
  }
  // With an odd number of lines, the middle one stays in place and is only mirrored.
  Picture big = random(205, 10, 4);
  load(big);
  ASSERT_EQ(BF_rotate180(ctx_, &bf_), 0);
  ASSERT_EQ(BF_rotate180(ctx_, &bf_), 0);
  EXPECT_EQ(dump(), big);
}

// The percent signs in one software name must come out unchanged, not act as a format.
TEST_F(Store, PageTitle) {
  struct Case { const char* doc; const char* soft; const char* want; };
  const Case cases[] = {
      {"", "FaxMaker", "  Untitled  (from FaxMaker)"},
      {"REPORT", "", "REPORT"},
      {"REPORT", "Scan %s %n", " REPORT (from Scan %s %n)"},
      {"", "", " Untitled "},
  };
  // The texts come from KOVLANG loaded for the call, or from the library an
  // open display holds: the same titles either way.
  for (bool held : {false, true}) {
    if (held) {
      kovlib1::display::hold_language(ctx_, true);
      ASSERT_NE(GetModuleHandle("KOVLANG.DLL"), 0u);
    }
    for (const auto& c : cases) {
      TIFFINFO ti;
      UL_deftiff(&ti);
      std::strcpy(ti.docname, c.doc);
      std::strcpy(ti.software, c.soft);
      char title[DP_TITLESIZE];
      ASSERT_EQ(DP_formattitle(ctx_, title, &ti), 0);
      EXPECT_STREQ(title, c.want) << (held ? "held" : "loaded per call");
    }
  }
  kovlib1::display::hold_language(ctx_, false);
  TIFFINFO ti;
  UL_deftiff(&ti);
  // memset writes no terminator, so the strings end at what UL_deftiff left behind them.
  std::memset(ti.docname, 'D', 79);
  std::memset(ti.software, 'S', 79);
  char title[DP_TITLESIZE + 8];
  std::memset(title, 0x7F, sizeof(title));
  ASSERT_EQ(DP_formattitle(ctx_, title, &ti), 0);
  // In full the title would take 1 + 79 + 7 + 79 + 1 = 167 characters; it is cut to 159 plus the
  // zero, and byte 160 must keep its 0x7F.
  EXPECT_EQ(std::strlen(title), 159u);
  EXPECT_EQ(title[160], 0x7F);
}
