// LKF files byte for byte: headers, line records, page end, page lookup.
#include "engine_fixture.h"

#include <cstring>

using namespace larktest;
using namespace lark;

namespace {

// Builds LKF files from lines held in memory and compares them with expected bytes, decoded pixels
// and error codes. The helper clears the sixteen flag bits so that default flags cannot change the
// output, lets setup adjust the converter, and frees it after the conversion. It hands back the
// path it was given, so a caller whose name gets an extension added must name the finished file
// itself. Later tests read files back through the header, page and decoding functions; the last
// two check the stamp and the text lookups without a file.
std::string Convert(MemorySource& src, const std::string& out, void (*setup)(ConverterRec&) = nullptr) {
  ConverterRec* rec = MemoryConverter(src);
  ClearConverterFlags(*rec, 0xFFFF);
  if (setup) setup(*rec);
  EXPECT_EQ(ConvertToLkf(*rec, "mem", out), 0);
  FreeConverter(rec);
  return out;
}

}  // namespace

TEST(LkfFile, OneWhiteLineGivesTheDocumentedBytes) {
  std::string dir = ScratchDir();
  MemorySource src{{{Bytes(216, 0)}}};
  Bytes f = ReadAll(Convert(src, dir + "/one.lkf", [](ConverterRec& r) { SetConverterStation(r, "+1 555 0100"); }));
  // 64 bytes of file header, 16 of page header and 22 of line data make 102.
  ASSERT_EQ(f.size(), 102u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), std::string("LKF10\x1A"));
  EXPECT_EQ(f[10], 11);
  EXPECT_EQ(std::string(f.begin() + 11, f.begin() + 31), "+1 555 0100         ");
  EXPECT_EQ(f[31], 0);
  EXPECT_EQ(f[32] | (f[33] << 8), 1);                                            // PageCount
  EXPECT_EQ(f[34] | (f[35] << 8) | (f[36] << 16) | (f[37] << 24), 64);           // FirstPageOffset
  for (int i = 38; i < 64; ++i) EXPECT_EQ(f[static_cast<size_t>(i)], 0) << i;
  Bytes page(f.begin() + 64, f.begin() + 80);
  EXPECT_EQ(page, (Bytes{22, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Bytes data(f.begin() + 80, f.end());
  // Two records, each a 16-bit count and that many bytes, filled from the lowest bit up. The white
  // line is an EOL filled to 16 bits, 9 bits for 1728 white and 8 for the terminating 0: 33 bits
  // take 5 bytes, and the count is evened to 6. The page end is one filled EOL, six more packed
  // two to every three bytes, and a zero byte: 2 + 9 + 1 = 12.
  EXPECT_EQ(data, (Bytes{0x06, 0x00, 0x00, 0x80, 0xB2, 0x59, 0x01, 0x00, 12, 0, 0x00, 0x80, 0x00, 0x08, 0x80, 0x00,
                         0x08, 0x80, 0x00, 0x08, 0x80, 0x00}));
  TLkfFileHeader h;
  ASSERT_EQ(ReadLkfHeader(dir + "/one.lkf", h), 0);
  EXPECT_NE(h.FaxStamp, 0u);
}

TEST(LkfFile, WideHighResolutionPageAndEmptyStation) {
  std::string dir = ScratchDir();
  MemorySource src{{{Bytes(256, 0)}}};
  Convert(src, dir + "/wide", [](ConverterRec& r) {
    SetConverterWidth(r, 2);
    SetConverterHighRes(r, true);
  });
  // A name without extension gets ".LKF".
  Bytes f = ReadAll(dir + "/wide.LKF");
  ASSERT_GE(f.size(), 88u);
  EXPECT_EQ(f[10], 0);
  EXPECT_EQ(std::string(f.begin() + 11, f.begin() + 31), std::string(20, ' '));
  // The plain page above has 4 in this byte; double width and high resolution together add 3.
  EXPECT_EQ(f[68], 7);  // PageFlags
  // EOL, make-up 2048, terminating 0: 36 bits, count 6.
  EXPECT_EQ(f[80], 6);
  EXPECT_EQ(f[81], 0);
}

TEST(LkfFile, StationIdOfTwentyCharactersFillsTheField) {
  TLkfFileHeader h;
  // The text has 23 characters; the last three are dropped and the length byte says 20, not 23.
  SetStationText(h, "12345678901234567890XYZ");
  EXPECT_EQ(h.StationText[0], 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h.StationText) + 1, 20), "12345678901234567890");
}

TEST(LkfFile, TopMarginLinesAreShortRecords) {
  std::string dir = ScratchDir();
  for (int wide = 0; wide < 2; ++wide) {
    MemorySource src{{{LineWith(wide ? 2048 : 1728, {{100, 110}})}}};
    ConverterRec* rec = MemoryConverter(src);
    ClearConverterFlags(*rec, 0xFFFF);
    SetConverterMargins(*rec, 50, 3);
    SetConverterWidth(*rec, wide ? 2 : 1);
    ASSERT_EQ(ConvertToLkf(*rec, "x", dir + "/m.lkf"), 0);
    FreeConverter(rec);
    Bytes f = ReadAll(dir + "/m.lkf");
    // Here the EOL keeps its bare 12 bits. At 1728 pixels that makes 12 + 9 + 8 = 29 bits in 4
    // bytes; the wide line has 12 + 12 + 8 = 32 bits and a closing zero byte, so its count is 5
    // and is not evened.
    Bytes margin = wide ? Bytes{5, 0, 0x00, 0x08, 0xC8, 0xAC, 0x00} : Bytes{4, 0, 0x00, 0x28, 0x9B, 0x15};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Bytes(f.begin() + 80 + i * static_cast<long>(margin.size()),
                      f.begin() + 80 + (i + 1) * static_cast<long>(margin.size())),
                margin)
          << "wide " << wide << " line " << i;
    Lines lines;
    ASSERT_EQ(DecodePage(dir + "/m.lkf", 1, lines), 0);
    // Three margin lines come before the one image line, whose run from 100 moves right by the
    // margin of 50 to 150.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(Px(lines[3], 150));
    EXPECT_FALSE(Px(lines[0], 150));
  }
}

TEST(LkfFile, PagesAreFoundByTheirDataLengths) {
  std::string dir = ScratchDir();
  MemorySource src{{{Bytes(216, 0)}, {LineWith(1728, {{0, 8}}), Bytes(216, 0)}, {LineWith(1728, {{8, 16}})}}};
  std::string f = Convert(src, dir + "/three.lkf");
  TLkfFileHeader h;
  ASSERT_EQ(ReadLkfHeader(f, h), 0);
  EXPECT_EQ(h.PageCount, 3);
  TLkfPageHeader p1, p2, p3;
  ASSERT_EQ(ReadLkfPageHeader(f, 1, p1), 0);
  ASSERT_EQ(ReadLkfPageHeader(f, 2, p2), 0);
  ASSERT_EQ(ReadLkfPageHeader(f, 3, p3), 0);
  // With nothing between the pages, adding 16 and the data length to a page's offset gives the
  // offset of the next one.
  EXPECT_EQ(64 + 16 * 3 + p1.PageDataLength + p2.PageDataLength + p3.PageDataLength, ReadAll(f).size());
  EXPECT_EQ(ReadLkfPageHeader(f, 4, p3), ecFaxBadFormat);
  EXPECT_EQ(ReadLkfPageHeader(f, 0, p3), 0);
  Lines lines;
  ASSERT_EQ(DecodePage(f, 3, lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  // Convert sets no margins, so the default left margin of 50 applies and the run from 8 begins at
  // 58.
  EXPECT_TRUE(Px(lines[0], 50 + 8));
  EXPECT_FALSE(Px(lines[0], 50 + 7));
  EXPECT_EQ(DecodePage(f, 4, lines), ecFaxBadFormat);
}

TEST(LkfFile, SignatureChecks) {
  std::string dir = ScratchDir();
  // The strings are built with an explicit length because a plain literal would end at its first
  // zero byte. 6 + 58 bytes make a complete header, which is accepted even with a page count of 0.
  struct Case {
    std::string bytes;
    bool lkf;
    int header;
  } cases[] = {
      {std::string("LKF10\x1A") + std::string(58, '\0'), true, 0},
      {std::string("LKF10\x1B") + std::string(58, '\0'), false, ecFaxBadFormat},
      {"LKF10", false, ecFaxBadFormat},
      {"", false, ecFaxBadFormat},
  };
  for (const auto& c : cases) {
    WriteAll(dir + "/s.lkf", Bytes(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(IsLkfFile(dir + "/s.lkf"), c.lkf) << c.bytes.size();
    TLkfFileHeader h;
    EXPECT_EQ(ReadLkfHeader(dir + "/s.lkf", h), c.header) << c.bytes.size();
  }
  TLkfFileHeader h;
  EXPECT_FALSE(IsLkfFile(dir + "/missing.lkf"));
  // A missing file gives -2, while a file that exists but is empty gives ecFaxBadFormat.
  EXPECT_EQ(ReadLkfHeader(dir + "/missing.lkf", h), -2);
  EXPECT_EQ(ReadLkfHeader("", h), -2);
}

TEST(LkfFile, DosStampAndItsRange) {
  SYSTEMTIME t{};
  t.wYear = 2026, t.wMonth = 12, t.wDay = 14, t.wHour = 13, t.wMinute = 45, t.wSecond = 31;
  // The date fills the high word with years counted from 1980 (2026 gives 46); seconds are kept in
  // pairs, so 31 becomes 15.
  EXPECT_EQ(DosStamp(t), ((46u << 9 | 12u << 5 | 14u) << 16) | (13u << 11 | 45u << 5 | 15u));
  t.wYear = 1979;
  EXPECT_EQ(DosStamp(t), 0u);
  // 2100 would be 120, which still fits the seven year bits, so the upper limit is a rule of its
  // own.
  t.wYear = 2100;
  EXPECT_EQ(DosStamp(t), 0u);
}

TEST(ErrorTexts, CodesFindTheirStrings) {
  struct Case {
    int code;
    unsigned id;
    const char* text;
  } cases[] = {
      {-8071, 11871, "Bad response from modem"}, {-6006, 11606, "Fatal time out"}, {2, 11002, "File not found"},
      {105, 11905, "File/device not open for output"}, {-105, 11905, "File/device not open for output"},
      {-160, 11960, "Device write error"}, {-8001, 11801, "File is not an LKF file"},
      {-8081, 11881, ""}, {-8052, 11852, ""}, {-8, 11008, "Insufficient memory"},
  };
  for (const auto& c : cases) {
    // The sign is ignored and each range has its own base: 2 gives 11002, 105 gives 11905, -6006
    // gives 11606 and -8071 gives 11871. A code without a string still gets an id, and its text is
    // empty.
    EXPECT_EQ(ErrorCodeStringId(c.code), c.id) << c.code;
    EXPECT_EQ(ErrorCodeText(c.code), c.text) << c.code;
  }
  EXPECT_EQ(StatusCodeText(42), "User abort");
  EXPECT_EQ(StatusCodeText(1), "Initializing modem for fax processing");
  EXPECT_EQ(StatusCodeText(43), "");
  EXPECT_EQ(StatusCodeText(0), "");
}
