// Cover page merge: template keys, fields drawn into bands of the template
// image, and the refusals.
#include <cstring>

#include "ce_cover.h"
#include "conv_fixture.h"

using namespace convtest;

namespace {

// Builds a small installation with template images and one INI section per case, so that decoding,
// merging and refusals can each be checked by template name. The merge tests fill the zeroed
// request m_, merge into a new page, read it back and compare it line by line with image_, the
// pixels the templates were written from. The base set-up has to run first, because the context
// and the temporary root come from it.
class Cover : public Conv {
 protected:
  void SetUp() override {
    Conv::SetUp();
    ASSERT_EQ(UL_setpathname(ctx_, "C:\\ORM\\", 16), 0);
    ASSERT_EQ(UL_setpathname(ctx_, "C:\\ORM\\DATA\\", 17), 0);
    void* p = nullptr;
    ASSERT_EQ(UL_getpointer(ctx_, &p), 0);
    std::strcpy(static_cast<ULINFO*>(p)->name, "KOVFAX");
    root_.write("c/ORM/DATA/x", "");
    // A white fine template image of 400 lines with a frame line at 10.
    Page image(400, Bytes(216, 0));
    image[10] = Bytes(216, 0xFF);
    image_ = image;
    writePage("c/ORM/DATA/COVER1.001", image, 200);
    writePage("c/ORM/DATA/COVER2.TIF", image, 200);
    writePage("c/ORM/DATA/LOW.001", image, 98);
    root_.write("c/ORM/DATA/KOVFAX.INI",
                "[COVER1]\r\nFONT0=Courier New,20,400\r\nPOSITIONA=100,50,0,0,0\r\n"
                "POSITIONM=100,200,600,30,0\r\nPOSITIONG=1500,300,0,0,7\r\n"
                "[COVER2.TIF]\r\nFONT0=Courier New,20,400\r\nPOSITIONB=64,100,0,0,0\r\n"
                "[LOW]\r\nFONT0=Courier\r\n"
                "[SHORTFONT]\r\nFONT0=Courier New,20\r\n"
                "[SHORTPOS]\r\nFONT0=Courier New,20,400\r\nPOSITIONC=1,2,3,4\r\n"
                "[ZERO]\r\nFONT0=Courier New,20,400\r\nPOSITIONA=100,0,0,0,0\r\n");
    std::memset(&m_, 0, sizeof m_);
  }
  // Lines of the result that differ from the template image.
  std::vector<int> changedLines(const Page& got) {
    // Reports 1-based line numbers, so index 49 comes back as 50. The result may not be longer
    // than image_, which is indexed without a check.
    std::vector<int> out;
    for (size_t y = 0; y < got.size(); ++y)
      if (got[y] != image_[y]) out.push_back(static_cast<int>(y) + 1);
    return out;
  }
  Page image_;
  COVERMERGEINFO m_;
};

}  // namespace

TEST_F(Cover, TemplateKeysAreDecoded) {
  COVERFIELDS cf;
  ASSERT_EQ(CE_decodetemplate(ctx_, "COVER1", &cf), 0);
  EXPECT_STREQ(cf.face, "Courier New");
  EXPECT_EQ(cf.height, 20);
  EXPECT_EQ(cf.weight, 400);
  // The index is the letter's distance from A: COVER1 places A (0), G (6) and M (12), and the
  // other letters must be marked absent.
  for (int i = 0; i < CE_COVERFIELDS; ++i) {
    const bool has = i == 0 || i == 12 || i == 6;
    EXPECT_EQ(cf.absent[i], has ? 0 : 1) << static_cast<char>('A' + i);
  }
  EXPECT_EQ(cf.pos[12].line, 200);
  EXPECT_EQ(cf.pos[12].width, 600);
  EXPECT_EQ(cf.pos[12].height, 30);
  EXPECT_EQ(cf.pos[6].value, 7);
  // SHORTFONT gives two of the three font values and SHORTPOS four of the five position values. A
  // missing section is no error and leaves each field absent.
  EXPECT_EQ(CE_decodetemplate(ctx_, "SHORTFONT", &cf), CEERR_COVERPARM);
  EXPECT_EQ(CE_decodetemplate(ctx_, "SHORTPOS", &cf), CEERR_COVERPARM);
  ASSERT_EQ(CE_decodetemplate(ctx_, "NOSUCH", &cf), 0);
  for (int i = 0; i < CE_COVERFIELDS; ++i) EXPECT_EQ(cf.absent[i], 1);
}

TEST_F(Cover, OnlyTheFieldsBandsChange) {
  std::strcpy(m_.templatename, "COVER1");
  std::strcpy(m_.recipient1, "X");
  ASSERT_EQ(CE_mergecover(ctx_, path("out.001").c_str(), &m_), 0);
  TIFFINFO ti{};
  Page got = readPage("out.001", &ti);
  ASSERT_EQ(got.size(), 400u);
  EXPECT_EQ(ti.yres, 200);
  std::vector<int> changed;
  // The page count (G, "0") is drawn at line 300 as well.
  for (int y : changedLines(got))
    if (y < 300) changed.push_back(y);
  ASSERT_FALSE(changed.empty());
  // Field A starts at line 50, one row of the font's height.
  EXPECT_GE(changed.front(), 50);
  EXPECT_LT(changed.back(), 50 + 30);
  // Field A starts at column 100, so the columns left of it stay white; y - 1 turns the line
  // number back into an index.
  for (int y : changed)
    for (int x = 0; x < 100; ++x) EXPECT_FALSE(pixel(got, x, y - 1)) << x << "," << y;

  // The note's three CR LF lines: three rows of 30 lines from line 200; the
  // page count G in decimal at line 300.
  std::memset(m_.recipient1, 0, sizeof m_.recipient1);
  std::strcpy(m_.note, "first\r\nsecond\r\nthird");
  m_.pages = 3;
  ASSERT_EQ(CE_mergecover(ctx_, path("out2.001").c_str(), &m_), 0);
  changed = changedLines(readPage("out2.001"));
  ASSERT_FALSE(changed.empty());
  bool rows[3] = {};
  bool count = false;
  for (int y : changed) {
    if (y >= 300) {
      count = true;
      EXPECT_LT(y, 300 + 30);
      continue;
    }
    ASSERT_GE(y, 200);
    ASSERT_LT(y, 290);
    rows[(y - 200) / 30] = true;
  }
  EXPECT_TRUE(rows[0] && rows[1] && rows[2]);
  EXPECT_TRUE(count);
}

TEST_F(Cover, TemplateNamesAndRefusals) {
  std::strcpy(m_.recipient4, "B");
  // With an extension, the name matches both the file and the INI section in full; COVER1 finds
  // its image as COVER1.001.
  std::strcpy(m_.templatename, "COVER2.TIF");
  ASSERT_EQ(CE_mergecover(ctx_, path("o.001").c_str(), &m_), 0);
  std::vector<int> changed = changedLines(readPage("o.001"));
  ASSERT_FALSE(changed.empty());
  EXPECT_GE(changed.front(), 100);

  std::strcpy(m_.templatename, "LOW");
  EXPECT_EQ(CE_mergecover(ctx_, path("o2.001").c_str(), &m_), CEERR_COVERRES);
  std::strcpy(m_.templatename, "NOSUCH");
  EXPECT_NE(CE_mergecover(ctx_, path("o3.001").c_str(), &m_), 0);
  std::strcpy(m_.templatename, "ZERO");
  writePage("c/ORM/DATA/ZERO.001", image_, 200);
  std::strcpy(m_.recipient1, "A");
  EXPECT_EQ(CE_mergecover(ctx_, path("o4.001").c_str(), &m_), CEERR_SOFTWARE);
}
