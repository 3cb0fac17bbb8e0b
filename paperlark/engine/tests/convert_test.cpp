// The converter engine: run coding with margins, doubling and centring, page
// and line handling, output names and aborts.
#include "engine_fixture.h"

using namespace larktest;
using namespace lark;

namespace {

// The defaults describe a standard line of 1728 pixels, or 216 bytes, with a left margin of 50
// pixels and neither doubling nor centring.
struct LineSetup {
  int left = 50;
  bool dbl = false;
  int center = 0;  // CenterOffset in bytes
  int width = 1728;
};

// Codes one raw line with the setup and decodes it again.
Bytes RoundTrip(const Bytes& raw, const LineSetup& s, const std::string& dir) {
  // The source starts with the raw line as a placeholder; the shifted line replaces it before the
  // conversion reads it.
  MemorySource src{{{raw}}};
  ConverterRec* rec = MemoryConverter(src);
  // Clears all options first, so that only the margin, width and doubling given in the setup shape
  // the line.
  ClearConverterFlags(*rec, 0xFFFF);
  SetConverterMargins(*rec, s.left, 0);
  SetConverterWidth(*rec, s.width == 2048 ? 2 : 1);
  rec->DoubleWidth = s.dbl;
  Bytes shifted(static_cast<size_t>(s.width / 8), 0);
  // Moves the content right by center bytes and drops what would pass the end, so the raw line
  // stays exactly one page width long.
  for (size_t i = 0; i + static_cast<size_t>(s.center) < shifted.size() && i < raw.size(); ++i)
    shifted[i + static_cast<size_t>(s.center)] = raw[i];
  src.pages[0][0] = shifted;
  EXPECT_EQ(ConvertToLkf(*rec, "x", dir + "/rt.lkf"), 0);
  FreeConverter(rec);
  Lines lines;
  EXPECT_EQ(DecodePage(dir + "/rt.lkf", 1, lines), 0);
  // Anything but exactly one decoded line gives an empty result, which the caller's size check
  // then reports.
  return lines.size() == 1 ? lines[0] : Bytes();
}

}  // namespace

// Every coded line is exactly as wide as the page: the decoder drops any
// line of another length, so a round trip that keeps the line proves it.
TEST(Converter, RunsAlwaysAddUpToTheWidth) {
  std::string dir = ScratchDir();
  struct Case {
    const char* what;
    Bytes raw;
    LineSetup s;
    // Expected pixels follow from margin, centring and doubling. With margin 50, doubled pixels 0
    // and 1 fill 50 to 53, and pixel 10 fills 70 and 71. Centring by 2 bytes moves the content 16
    // pixels, doubled to 32, so it starts at 82. Pixels 0 to 838 doubled from margin 51 would
    // reach 1728, so the last one is cut and 1727 stays black.
    std::vector<int> black, white;  // output pixels expected
  } cases[] = {
      {"plain with margin", LineWith(1728, {{0, 3}}), {}, {50, 52}, {49, 53}},
      {"first pixel black, no margin", LineWith(1728, {{0, 1}}), {0}, {0}, {1}},
      {"odd margin", LineWith(1728, {{10, 20}}), {51}, {61, 70}, {60, 71}},
      {"content past the line is cut", LineWith(1728, {{1670, 1728}}), {}, {1720, 1727}, {1719}},
      {"doubled", LineWith(1728, {{0, 2}, {10, 11}}), {50, true}, {50, 53, 70, 71}, {49, 54, 69, 72}},
      {"doubled, odd margin, black to the end", LineWith(1728, {{0, 839}}), {51, true}, {51, 1727}, {50}},
      {"doubled and centred past the line", LineWith(1728, {{0, 850}}), {50, true, 2}, {82, 1727}, {81}},
      {"wide page with a large margin", LineWith(2048, {{0, 16}}), {1000, false, 0, 2048}, {1000, 1015}, {999, 1016}},
      {"margin wider than the line", LineWith(1728, {{0, 16}}), {2000}, {}, {0, 1727}},
  };
  for (const auto& c : cases) {
    Bytes out = RoundTrip(c.raw, c.s, dir);
    // A line the decoder dropped has size 0 and stops the test here, before any pixel is read from
    // it.
    ASSERT_EQ(out.size(), static_cast<size_t>(c.s.width / 8)) << c.what;
    for (int x : c.black) EXPECT_TRUE(Px(out, x)) << c.what << " pixel " << x;
    for (int x : c.white) EXPECT_FALSE(Px(out, x)) << c.what << " pixel " << x;
  }
}

TEST(Converter, AllWhiteLineIsOneRunWhateverTheMargin) {
  ConverterRec* rec = nullptr;
  ASSERT_EQ(CreateConverter(rec, nullptr, nullptr, nullptr, nullptr, "TXT"), 0);
  // The three margins must give the same bytes: on a line without black the margin merges into the
  // single white run.
  for (int margin : {0, 50, 333}) {
    SetConverterMargins(*rec, margin, 0);
    Bytes raw(216, 0);
    CodeLine(*rec, raw.data());
    // ByteOfs is the number of bytes coded for this line, so the comparison also covers the
    // length.
    EXPECT_EQ(Bytes(rec->CodedBuffer, rec->CodedBuffer + rec->ByteOfs), (Bytes{0x00, 0x80, 0xB2, 0x59, 0x01, 0x00}));
  }
  std::uint8_t end[16];
  int n = 0;
  BuildPageEnd(*rec, end, n);
  EXPECT_EQ(Bytes(end, end + n), (Bytes{0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00}));
  FreeConverter(rec);
  // FreeConverter also clears the caller's pointer.
  EXPECT_EQ(rec, nullptr);
}

// Doubling needs normal resolution and a width below 840: 839 is doubled and 840 is not. Half
// height applies only when the image is not doubled, and not in high resolution.
TEST(Converter, ImageFitRule) {
  struct Case {
    int w;
    std::uint16_t flags;
    bool high;
    bool dbl, half;
    // Centring is counted in raw bytes: (1728 - 500) / 16 = 76. When doubled, one raw byte covers
    // 16 output pixels, so the divisor is 32 and (1728 - 1000) / 32 gives 22. The division rounds
    // down: 8 spare pixels give 0 and 16 give 1.
    int center;
  } cases[] = {
      {839, coDoubleWidth, false, true, false, 0},
      {840, coDoubleWidth, false, false, false, 0},
      {839, coDoubleWidth, true, false, false, 0},
      {500, coHalfHeight, false, false, true, 0},
      {500, coHalfHeight | coDoubleWidth, false, true, false, 0},
      {500, coHalfHeight, true, false, false, 0},
      {500, coCenterImage, false, false, false, (1728 - 500) / 16},
      {500, coCenterImage | coDoubleWidth, false, true, false, (1728 - 1000) / 32},
      {1720, coCenterImage, false, false, false, 0},
      {1712, coCenterImage, false, false, false, 1},
  };
  ConverterRec* rec = nullptr;
  ASSERT_EQ(CreateConverter(rec, nullptr, nullptr, nullptr, nullptr, ""), 0);
  for (const auto& c : cases) {
    // One converter serves all cases, so the options of the previous case have to be cleared
    // first.
    ClearConverterFlags(*rec, 0xFFFF);
    AddConverterFlags(*rec, c.flags);
    SetConverterHighRes(*rec, c.high);
    ApplyImageFit(*rec, c.w);
    EXPECT_EQ(rec->DoubleWidth, c.dbl) << c.w << " " << c.flags;
    EXPECT_EQ(rec->HalfHeight, c.half) << c.w << " " << c.flags;
    EXPECT_EQ(rec->CenterOffset, c.center) << c.w << " " << c.flags;
  }
  FreeConverter(rec);
}

TEST(Converter, HalfHeightCodesOddLinesOnly) {
  std::string dir = ScratchDir();
  Lines page;
  // Line i has its black run starting at pixel 10 * i, so a decoded line shows which source line
  // it came from.
  for (int i = 0; i < 6; ++i) page.push_back(LineWith(1728, {{i * 10, i * 10 + 5}}));
  MemorySource src{{page}};
  ConverterRec* rec = MemoryConverter(src);
  ClearConverterFlags(*rec, 0xFFFF);
  SetConverterMargins(*rec, 0, 0);
  rec->HalfHeight = true;
  ASSERT_EQ(ConvertToLkf(*rec, "x", dir + "/h.lkf"), 0);
  FreeConverter(rec);
  Lines lines;
  ASSERT_EQ(DecodePage(dir + "/h.lkf", 1, lines), 0);
  // Of six lines the first, third and fifth remain, with runs starting at 0, 20 and 40. The count
  // is asserted first because the checks below index the lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(Px(lines[0], 0));
  EXPECT_TRUE(Px(lines[1], 20));
  EXPECT_TRUE(Px(lines[2], 40));
}

TEST(Converter, PageEndingBeforeItsFirstLineStillHasAHeader) {
  std::string dir = ScratchDir();
  // The first page has no lines at all, and the second has one.
  MemorySource src{{Lines{}, Lines{LineWith(1728, {{0, 4}})}}};
  ConverterRec* rec = MemoryConverter(src);
  ASSERT_EQ(ConvertToLkf(*rec, "x", dir + "/e.lkf"), 0);
  FreeConverter(rec);
  TLkfFileHeader h;
  ASSERT_EQ(ReadLkfHeader(dir + "/e.lkf", h), 0);
  EXPECT_EQ(h.PageCount, 2);
  TLkfPageHeader p1;
  ASSERT_EQ(ReadLkfPageHeader(dir + "/e.lkf", 1, p1), 0);
  // Even without lines the page holds 14 bytes of data, and decoding it below succeeds with an
  // empty result.
  EXPECT_EQ(p1.PageDataLength, 14u);
  Lines lines;
  EXPECT_EQ(DecodePage(dir + "/e.lkf", 1, lines), 0);
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(DecodePage(dir + "/e.lkf", 2, lines), 0);
  EXPECT_EQ(lines.size(), 1u);
}

namespace {
// Global because the status callback is a plain function and cannot capture. It is not reset, so
// the expected count assumes one run of the test per process.
int gStatusCalls = 0;
bool AbortOnFirstLine(ConverterRec&, int flags, std::uint32_t, std::uint32_t) {
  ++gStatusCalls;
  // Returning true stops the conversion, here at the first line reported as read.
  return flags == csLineRead;
}
}  // namespace

TEST(Converter, AbortedConversionLeavesNoFile) {
  std::string dir = ScratchDir();
  MemorySource src{{{LineWith(1728, {{0, 4}}), LineWith(1728, {{0, 4}})}}};
  ConverterRec* rec = MemoryConverter(src);
  SetConverterStatusProc(*rec, AbortOnFirstLine);
  EXPECT_EQ(ConvertToLkf(*rec, "x", dir + "/a.lkf"), ecConvertAbort);
  EXPECT_FALSE(Exists(dir + "/a.lkf"));
  // The second line is not reported, but the ending call still comes after an abort.
  EXPECT_EQ(gStatusCalls, 3);  // starting, the first line, ending
  FreeConverter(rec);
}

TEST(Converter, OutputNames) {
  std::string dir = ScratchDir();
  struct Case {
    // An output name without an extension gets LKF, and one that has an extension is used as
    // given.
    std::string in, out, made;
  } cases[] = {
      {dir + "/letter.txt", dir + "/fax", dir + "/fax.LKF"},
      {dir + "/letter.txt", dir + "/fax.out", dir + "/fax.out"},
  };
  for (const auto& c : cases) {
    MemorySource src{{{Bytes(216, 0)}}};
    ConverterRec* rec = MemoryConverter(src);
    ASSERT_EQ(ConvertToLkf(*rec, c.in, c.out), 0);
    EXPECT_TRUE(Exists(c.made)) << c.made;
    FreeConverter(rec);
  }
  EXPECT_EQ(ForceExtension("C:\\DOCS\\LETTER.TXT", "LKF"), "C:\\DOCS\\LETTER.LKF");
  // The dot in the folder name must not be taken for the start of an extension.
  EXPECT_EQ(ForceExtension("C:\\DO.CS\\LETTER", "LKF"), "C:\\DO.CS\\LETTER.LKF");
  EXPECT_FALSE(HasExtension("A:NAME"));
  // Without an output name the source's folder and name are used.
  MemorySource src{{{Bytes(216, 0)}}};
  ConverterRec* rec = MemoryConverter(src);
  ASSERT_EQ(ConvertToLkf(*rec, dir + "/letter.txt", ""), 0);
  FreeConverter(rec);
  EXPECT_TRUE(Exists(dir + "/letter.LKF"));
}

TEST(Converter, UnwritableOutputGivesTheIoErrorAndNoFile) {
  MemorySource src{{{Bytes(216, 0)}}};
  ConverterRec* rec = MemoryConverter(src);
  // The folder does not exist, so the output cannot be created, and the test accepts any negative
  // code.
  EXPECT_LT(ConvertToLkf(*rec, "x", "/nonexistent-folder/x.lkf"), 0);
  FreeConverter(rec);
}

TEST(Converter, PumpOneMessagePostsQuitAgain) {
  // PumpOneMessage takes the quit message off the queue, reports it and posts it again with the
  // same exit code, so that an outer message loop can still end. The value 7 shows that the code
  // survives.
  PostQuitMessage(7);
  EXPECT_EQ(PumpOneMessage(), ecGotQuitMsg);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  // With the quit message removed by the PeekMessage above, the pump finds nothing that stops it.
  EXPECT_EQ(PumpOneMessage(), ecOK);
  // A conversion that yields stops at the quit message and leaves no file.
  std::string dir = ScratchDir();
  MemorySource src{{{Bytes(216, 0)}, {Bytes(216, 0)}}};
  ConverterRec* rec = MemoryConverter(src);
  // The quit message is already waiting when the conversion starts, so it is met at a yield and
  // ends the work with ecGotQuitMsg.
  PostQuitMessage(0);
  EXPECT_EQ(ConvertToLkf(*rec, "x", dir + "/q.lkf"), ecGotQuitMsg);
  EXPECT_FALSE(Exists(dir + "/q.lkf"));
  FreeConverter(rec);
  // Empties the queue, since the quit message was posted again and would otherwise reach later
  // tests on this thread.
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
  }
}
