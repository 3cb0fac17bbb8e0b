// Text rendering: the expander's layouts and row geometry, coded rows and
// their padding, a rendered line against a stored image, and text files
// turned into fax pages.
#include <cstring>

#include "conv_fixture.h"

using namespace convtest;

namespace {

// Decodes coded rows one after another (each starts with an EOL).
Page decodeRows(HULINFO ctx, const BYTE* data, int length, const char* file) {
  // Wrap the rows in a page file and read it back through the line reader.
  TIFFINFO ti;
  UL_deftiff(&ti);
  TIFFFILE tf;
  EXPECT_EQ(UL_addnormalIFD(ctx, &ti, &tf, file), 0);
  UL_writetiffdata(ctx, &tf, data, static_cast<DWORD>(length));
  UL_writetiffdata(ctx, &tf, CE_rtc(), CE_RTCSIZE);
  ti.stripbytes = length + CE_RTCSIZE;
  ti.length = 40;
  UL_resettiffheader(ctx, &ti, &tf);
  Page page;
  TIFFINFO got;
  EXPECT_EQ(CE_initgetline(ctx, file, &got), 0);
  for (int i = 0; i < 40; ++i) {
    Bytes line(216);
    CE_getline(ctx, 0, line.data(), 216, 1);
    page.push_back(line);
  }
  CE_closegetline(ctx, 0);
  return page;
}

class Text : public Conv {
 protected:
  void SetUp() override {
    Conv::SetUp();
    ASSERT_EQ(CE_textexpandopen(ctx_, &te_), 0);
  }
  void TearDown() override {
    CE_textexpandclose(ctx_, &te_);
    Conv::TearDown();
  }
  TEXTEXP te_{};
  std::vector<BYTE> out_ = std::vector<BYTE>(CE_TEXTOUTSIZE + 4096);
};

}  // namespace

TEST_F(Text, LayoutsSetPageValuesAndRowGeometry) {
  struct Case {
    SHORT layout, columns, lines, top, glyphs;
    SHORT values[5];
  };
  const Case cases[] = {
      {1, 80, 66, 52, 24, {3, 36, 10, 12, 24}},  {2, 80, 66, 104, 40, {6, 72, 10, 24, 24}},
      {3, 60, 132, 32, 40, {0, 0, 10, 8, 24}},   {5, 132, 90, 52, -1, {2, 36, 10, 6, 24}},
      {4, 60, 132, 64, -1, {0, 0, 10, 16, 24}},  {6, 132, 90, 104, -1, {6, 72, 10, 12, 24}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CE_loadfont(ctx_, &te_, c.layout), 0);
    EXPECT_EQ(te_.page[CE_PAGE_COLUMNS], c.columns) << c.layout;
    EXPECT_EQ(te_.page[CE_PAGE_LINES], c.lines) << c.layout;
    EXPECT_EQ(te_.page[CE_PAGE_TOP], c.top) << c.layout;
    const SHORT v[5] = {te_.page[0], te_.page[2], te_.page[3], te_.page[6], te_.page[7]};
    EXPECT_EQ(std::memcmp(v, c.values, sizeof v), 0) << c.layout;
    if (c.glyphs > 0) {
      EXPECT_EQ(te_.glyphrows, c.glyphs) << c.layout;
    }
    // Small fonts: glyph rows and blank rows make 24.
    if (c.layout >= 4) {
      EXPECT_EQ(te_.glyphrows + te_.blankrows, 24) << c.layout;
    }
  }
  // Layout 3 after layout 2 keeps the fine font's 40 rows; after layout 5
  // the small font's rows.
  ASSERT_EQ(CE_loadfont(ctx_, &te_, 5), 0);
  SHORT small = te_.glyphrows;
  ASSERT_EQ(CE_loadfont(ctx_, &te_, 3), 0);
  EXPECT_EQ(te_.glyphrows, small);
  EXPECT_GE(small, 10);
  EXPECT_LE(small, 24);
  EXPECT_EQ(CE_loadfont(ctx_, &te_, 0), ULERR_OPTION);
  EXPECT_EQ(CE_loadfont(ctx_, &te_, 7), ULERR_OPTION);
  // The normal and fine margins centre 80 characters on a multiple of 32.
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(te_.geometry[f][0] % 32, 0);
    EXPECT_GE(te_.geometry[f][0], 0);
    EXPECT_LT(te_.geometry[f][0], 1728 / 2);
  }
}

TEST_F(Text, BlankTextGivesWhiteRowsAndPaddingFillsShortRows) {
  const std::string blanks(80, ' ');
  for (SHORT layout : {1, 2}) {
    ASSERT_EQ(CE_loadfont(ctx_, &te_, layout), 0);
    SHORT len = 0, rows = 0;
    ASSERT_EQ(CE_strtoimage(ctx_, &te_, blanks.c_str(), out_.data(), &len, &rows, 0), 0);
    const int want = layout == 1 ? 24 : 40;
    EXPECT_EQ(rows, want);
    ASSERT_EQ(len, 4 * want);
    for (int r = 0; r < want; ++r)
      EXPECT_EQ(std::memcmp(out_.data() + 4 * r, CE_blankline(), 4), 0) << r;
  }
  // The page header line: every coded row at least 24 bytes, blank rows of
  // the small font padded as well.
  SHORT len = 0;
  ASSERT_EQ(CE_linetexttoimage(ctx_, &te_, "", 5, out_.data(), &len), 0);
  EXPECT_EQ(len, 24 * 24);
  for (int r = 0; r < 24; ++r) {
    EXPECT_EQ(std::memcmp(out_.data() + 24 * r, CE_blankline(), 4), 0);
    for (int k = 4; k < 24; ++k) EXPECT_EQ(out_[24 * r + k], 0);
  }
}

TEST_F(Text, RenderedLineMatchesTheStoredImage) {
  // A font or layout change shows here; to take a deliberate change, run
  // with KOV_UPDATE_FIXTURES=1 and check the new image in.
  const char* text = "12.05.97 14:30 FROM: Ormentel Desk  +1 555 0100   TO: Paperlark   P.1/3";
  ASSERT_EQ(CE_loadfont(ctx_, &te_, 1), 0);
  SHORT len = 0, rows = 0;
  ASSERT_EQ(CE_strtoimage(ctx_, &te_, text, out_.data(), &len, &rows, 0), 0);
  ASSERT_EQ(rows, 24);
  Page page = decodeRows(ctx_, out_.data(), len, path("t.001").c_str());
  page.resize(24);
  int black = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 1728; ++x) black += pixel(page, x, y);
  EXPECT_GT(black, 1000);
  const std::string fixture =
      std::string(std::getenv("KOV_SOURCE_DIR") ? std::getenv("KOV_SOURCE_DIR") : ".") +
      "/imaging/codec/convert/tests/fixtures/text_layout1.pbm";
  if (std::getenv("KOV_UPDATE_FIXTURES")) writePbm(fixture, page, 1728);
  Picture want;
  ASSERT_TRUE(readPnm(fixture, want)) << fixture;
  ASSERT_EQ(want.width, 1728);
  ASSERT_EQ(want.height, 24);
  int wrong = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 1728; ++x) wrong += want.at(x, y) != pixel(page, x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(Text, TextFilesBecomePagesOfTheLayout) {
  struct Case {
    const char* what;
    std::string text;
    SHORT layout;
    std::vector<int> lengths;  // page lengths in rows
    SHORT yres;
  };
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "line " + std::to_string(i) + "\r\n";
  const Case cases[] = {
      {"form feed after three lines", "one\r\ntwo\r\nthree\r\n\fpage two\r\n", 1, {52 + 3 * 24, 52 + 24}, 100},
      {"66 lines a page", seventy, 1, {52 + 66 * 24, 52 + 4 * 24}, 100},
      {"fine layout", "a\r\nb\r\n", 2, {104 + 2 * 40}, 200},
      {"ends with a form feed", "a\r\n\f", 1, {52 + 24}, 100},
      {"two form feeds: no empty page", "a\r\n\f\fb\r\n", 1, {52 + 24, 52 + 24}, 100},
      {"empty file", "", 1, {}, 0},
      {"turned small layout", "abc\r\ndef\r\n", 5, {52 + 90 * 24}, 200},
      {"turned, no line end at the end", "abc\r\ndef", 6, {104 + 90 * 24}, 200},
      {"no line end at the end", "abc\r\ndef", 1, {52 + 2 * 24}, 100},
  };
  for (const Case& c : cases) {
    root_.write("t.txt", c.text);
    TIFFINFO ti{};
    SHORT pages = -1;
    ASSERT_EQ(CE_texttoimage(ctx_, path("t.txt").c_str(), path("tx").c_str(), &ti, &pages, c.layout), 0)
        << c.what;
    ASSERT_EQ(pages, static_cast<SHORT>(c.lengths.size())) << c.what;
    for (size_t p = 0; p < c.lengths.size(); ++p) {
      char ext[24];
      std::snprintf(ext, sizeof ext, ".%03zu", p + 1);
      TIFFINFO pi = pageInfo(std::string("tx") + ext);
      EXPECT_EQ(pi.length, c.lengths[p]) << c.what << " page " << p + 1;
      EXPECT_EQ(pi.yres, c.yres) << c.what;
      EXPECT_EQ(pi.width, 1728);
      EXPECT_EQ(pi.compression, TIFF_CODE_MH);
      // The page decodes to its length, and the top rows are white.
      Page page = readPage(std::string("tx") + ext);
      ASSERT_EQ(static_cast<int>(page.size()), c.lengths[p]);
      for (int y = 0; y < 52; ++y) EXPECT_EQ(page[static_cast<size_t>(y)], Bytes(216, 0));
    }
    char next[24];
    std::snprintf(next, sizeof next, ".%03zu", c.lengths.size() + 1);
    EXPECT_FALSE(exists(std::string("tx") + next)) << c.what;
    for (size_t p = 1; p <= 3; ++p) {
      char ext[24];
      std::snprintf(ext, sizeof ext, ".%03zu", p);
      std::remove(path(std::string("tx") + ext).c_str());
    }
  }
  TIFFINFO ti{};
  SHORT pages = 0;
  // Page names run to .999: a text of 999 pages is rendered whole; one of a
  // thousand or more ends with 13001 at the thousandth page, its 999 pages
  // written, never as a whole text cut short. (A line and a form feed a
  // page keeps the pages small.)
  struct Long {
    int pages;
    ULERROR rc;
    SHORT written;
  } longs[] = {{999, 0, 999}, {1001, ULERR_OPTION, 999}};
  for (const Long& l : longs) {
    std::string text;
    for (int p = 0; p < l.pages; ++p) text += "p" + std::to_string(p + 1) + "\r\n\f";
    root_.write("long.txt", text);
    pages = -1;
    EXPECT_EQ(CE_texttoimage(ctx_, path("long.txt").c_str(), path("lg").c_str(), &ti, &pages, 1), l.rc) << l.pages;
    EXPECT_EQ(pages, l.written) << l.pages;
    EXPECT_TRUE(exists("lg.999")) << l.pages;
    std::remove(path("lg.999").c_str());
  }
  EXPECT_EQ(CE_texttoimage(ctx_, path("t.txt").c_str(), path("tx").c_str(), &ti, &pages, 9), ULERR_OPTION);
  EXPECT_NE(CE_texttoimage(ctx_, path("none.txt").c_str(), path("tx").c_str(), &ti, &pages, 1), 0);
}
