// The image readers on hand-made files: format details the outside tools do
// not produce, and truncated or hostile files.
#include "engine_fixture.h"

#include <dirent.h>

#include <cstdlib>

using namespace larktest;
using namespace lark;

namespace {

// Assembles TIFF, PCX, DCX and BMP files byte by byte and runs each through its reader into an LKF
// file. The builders return the bytes, Convert writes them to in.img and converts to out.lkf in
// the same directory, and a test then decodes page 1 or compares the error code. Valid files check
// bit order, polarity, packing and row order; damaged ones must give their exact code and leave no
// out.lkf. Because tests reuse one directory, a refused file must also clear away the result of an
// earlier good one.
struct Entry {
  std::uint16_t tag, type;
  std::uint32_t count, value;
};

// An Intel TIFF: header, strip data at offset 8, then the directory.
Bytes Tiff(const std::vector<Entry>& entries, const Bytes& strip) {
  Bytes t = {'I', 'I', 42, 0};
  // The directory follows the strip without padding, so a strip of 1 byte puts it at offset 9.
  Put32(t, 8 + static_cast<std::uint32_t>(strip.size()));
  t.insert(t.end(), strip.begin(), strip.end());
  Put16(t, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    Put16(t, e.tag);
    Put16(t, e.type);
    Put32(t, e.count);
    // The value is written as 32 bits whatever the type. In Intel order a 16-bit value then lies
    // in the first two bytes, where a reader expects it.
    Put32(t, e.value);
  }
  // A next-directory offset of 0 ends the chain, making this a file of one page.
  Put32(t, 0);
  return t;
}

std::vector<Entry> TiffTags(std::uint32_t w, std::uint32_t h, std::uint32_t compression = 1, std::uint32_t photo = 0) {
  // Tags have to rise in number. 273 points at offset 8, where Tiff() puts the strip, and 278 puts
  // all rows in that one strip. By default the data is uncompressed and a set bit is black.
  return {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 1}, {259, 3, 1, compression}, {262, 3, 1, photo},
          {273, 4, 1, 8}, {278, 4, 1, h}};
}


int Convert(const ReaderKind& kind, const Bytes& file, const std::string& dir, std::uint16_t flags = 0) {
  WriteAll(dir + "/in.img", file);
  ConverterRec* rec = nullptr;
  kind.create(rec);
  ClearConverterFlags(*rec, 0xFFFF);
  AddConverterFlags(*rec, flags);
  // Without margins, bit 0 of a decoded line is the first pixel of the image, so tests can compare
  // whole bytes.
  SetConverterMargins(*rec, 0, 0);
  int r = ConvertToLkf(*rec, dir + "/in.img", dir + "/out.lkf");
  kind.free(rec);
  return r;
}

Bytes PcxHeader(int w, int lineBytes, int version = 5) {
  Bytes h(128, 0);
  h[0] = 10, h[1] = static_cast<std::uint8_t>(version), h[2] = 1, h[3] = 1;
  // PCX stores the last column, not the width: 16 pixels give 15. The last row in bytes 10 and 11
  // stays 0, so the image has one line.
  h[8] = static_cast<std::uint8_t>(w - 1), h[9] = static_cast<std::uint8_t>((w - 1) >> 8);
  h[65] = 1;
  h[66] = static_cast<std::uint8_t>(lineBytes), h[67] = static_cast<std::uint8_t>(lineBytes >> 8);
  return h;
}

// Rows are appended as given, so the caller supplies them in file order and padded to 4 bytes:
// 1729 pixels take 220. The default offset of 62 is 14 + 40 bytes of headers and 8 of palette.
Bytes Bmp1(int w, int h, const Bytes& rows, std::uint32_t offBits = 62, bool extraGap = false) {
  Bytes b = {'B', 'M'};
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(w));
  // A negative height passes through the cast as two's complement and marks a top-down file.
  Put32(b, static_cast<std::uint32_t>(h));
  Put16(b, 1);
  Put16(b, 1);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0x00FFFFFF);  // colour 1 white
  while (b.size() < offBits) b.push_back(0xEE);
  (void)extraGap;
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

int CountTempFiles() {
  // KOV_ROOT must be set, as the path is built straight from it.
  std::string dir = std::string(std::getenv("KOV_ROOT")) + "/c/WINDOWS/TEMP";
  int n = 0;
  // A directory that does not exist counts as 0 files.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(Readers, TiffDetails) {
  std::string dir = ScratchDir();
  Lines lines;
  // Photometric 1: a set bit is white; the pad bits of the last byte end up white.
  ASSERT_EQ(Convert(kTiff, Tiff(TiffTags(10, 1, 1, 1), {0x00, 0x3F}), dir), 0);
  ASSERT_EQ(DecodePage(dir + "/out.lkf", 1, lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(lines[0], x), x < 10) << x;
  for (int x = 10; x < 16; ++x) EXPECT_FALSE(Px(lines[0], x)) << x;
  // PackBits: 128 is skipped, a repeat and a literal make the row.
  ASSERT_EQ(Convert(kTiff, Tiff(TiffTags(24, 1, 32773), {128, 0xFF, 0xF0, 0x00, 0x0F}), dir), 0);
  ASSERT_EQ(DecodePage(dir + "/out.lkf", 1, lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Bytes(lines[0].begin(), lines[0].begin() + 3), (Bytes{0xF0, 0xF0, 0x0F}));
}

TEST(Readers, BadTiffs) {
  std::string dir = ScratchDir();
  // The tag stays in the directory with value 0, so these cases test a zero value, not an absent
  // entry.
  auto without = [](std::uint16_t tag) {
    auto t = TiffTags(8, 1);
    for (auto& e : t)
      if (e.tag == tag) e.value = 0;
    return t;
  };
  auto with = [](std::uint16_t tag, std::uint32_t value, std::uint32_t count = 1) {
    auto t = TiffTags(8, 1);
    for (auto& e : t)
      if (e.tag == tag) e.value = value, e.count = count;
    return t;
  };
  // Faults in the header or directory give ecBadGraphicsFormat; a sound directory whose pixel data
  // runs out gives ecDeviceRead. The huge strip count is picked for its size: 0x40000000 entries
  // of 4 bytes are 2^32 bytes, which wraps to 0 in 32 bits. In the PackBits case 0x05 announces
  // six literal bytes but the strip holds only two.
  struct Case {
    const char* what;
    Bytes file;
    int result;
  } cases[] = {
      {"byte order", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, ecBadGraphicsFormat},
      {"empty file", Bytes{}, ecBadGraphicsFormat},
      {"directory past the end", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, ecBadGraphicsFormat},
      {"truncated directory", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0, 1, 1}, ecBadGraphicsFormat},
      {"no width", Tiff(without(256), {0}), ecBadGraphicsFormat},
      {"no length", Tiff(without(257), {0}), ecBadGraphicsFormat},
      {"no strips", Tiff(without(273), {0}), ecBadGraphicsFormat},
      {"two bits per sample", Tiff(with(258, 2), {0}), ecBadGraphicsFormat},
      {"LZW", Tiff(with(259, 5), {0}), ecBadGraphicsFormat},
      {"rows past the end", Tiff(with(257, 100000000), {0}), ecDeviceRead},
      {"strip offset past the end", Tiff(with(273, 0x7FFFFFF0), {0}), ecDeviceRead},
      {"huge strip count", Tiff(with(273, 8, 0x40000000), {0}), ecBadGraphicsFormat},
      {"huge width", Tiff(with(256, 0xFFFFFFF0), {0}), ecBadGraphicsFormat},
      {"PackBits running out", Tiff(TiffTags(800, 2, 32773), {0x05, 1, 2}), ecDeviceRead},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(kTiff, c.file, dir), c.result) << c.what;
    EXPECT_FALSE(Exists(dir + "/out.lkf")) << c.what;
  }
}

TEST(Readers, PcxAndDcx) {
  std::string dir = ScratchDir();
  // Version 3 keeps runs within the image bytes; a run count of 0xC3 repeats 3 times.
  Bytes pcx = PcxHeader(16, 4, 3);
  for (std::uint8_t b : {0xC3, 0x0F, 0xFF}) pcx.push_back(b);
  ASSERT_EQ(Convert(kPcx, pcx, dir), 0);
  Lines lines;
  ASSERT_EQ(DecodePage(dir + "/out.lkf", 1, lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Bytes(lines[0].begin(), lines[0].begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x00}));
  // 1800 pixels fit into 226 bytes, so that PCX is refused for its width alone. A DCX file is its
  // magic and a list of 32-bit page offsets ended by 0: an offset of 0 at once means no pages,
  // 0xFFF0 lies behind the file, and offset 12 leaves a single byte where a 128-byte PCX header
  // should be.
  struct Case {
    const char* what;
    ReaderKind kind;
    Bytes file;
    int result;
  } cases[] = {
      {"short PCX header", kPcx, Bytes(60, 10), ecBadGraphicsFormat},
      {"PCX of 8 bits", kPcx, [] { auto h = PcxHeader(8, 2); h[3] = 8; return h; }(), ecBadGraphicsFormat},
      {"PCX wider than the line", kPcx, PcxHeader(1800, 226), ecBadGraphicsFormat},
      {"PCX with no bytes per line", kPcx, PcxHeader(8, 0), ecBadGraphicsFormat},
      {"DCX magic", kDcx, Bytes{1, 2, 3, 4, 8, 0, 0, 0}, ecBadGraphicsFormat},
      {"DCX without pages", kDcx, Bytes{0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0}, ecBadGraphicsFormat},
      {"DCX page past the end", kDcx, Bytes{0xB1, 0x68, 0xDE, 0x3A, 0xF0, 0xFF, 0, 0, 0, 0, 0, 0},
       ecBadGraphicsFormat},
      {"DCX page shorter than a header", kDcx, Bytes{0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0, 0, 0, 0, 0, 10},
       ecBadGraphicsFormat},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.kind, c.file, dir), c.result) << c.what;
    // The good conversion above left an out.lkf, so the first case also shows that a refusal
    // removes an older result.
    EXPECT_FALSE(Exists(dir + "/out.lkf")) << c.what;
  }
}

TEST(Readers, BmpRowsStartAtTheirOffsetAndTopDownFilesReadRight) {
  std::string dir = ScratchDir();
  // Two rows of 8 pixels (stride 4); palette index 1 is white. Top row black
  // on the left half.
  Bytes topRow = {0x0F, 0, 0, 0}, bottomRow = {0xFF, 0, 0, 0};
  Lines lines;
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"bottom-up", Bmp1(8, 2, [&] { Bytes r = bottomRow; r.insert(r.end(), topRow.begin(), topRow.end()); return r; }())},
      {"bottom-up with a gap before the rows and data behind them",
       [&] {
         Bytes r = bottomRow;
         r.insert(r.end(), topRow.begin(), topRow.end());
         // Offset 80 leaves 18 filler bytes of 0xEE behind the palette; rows read from 62 would
         // show them as pixels.
         Bytes f = Bmp1(8, 2, r, 80);
         // Eight zero bytes are as long as both rows. A reader that located the rows from the end
         // of the file would take these and give two black lines.
         f.insert(f.end(), 8, 0x00);
         return f;
       }()},
      {"top-down", Bmp1(8, -2, [&] { Bytes r = topRow; r.insert(r.end(), bottomRow.begin(), bottomRow.end()); return r; }())},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Convert(kBmp, c.file, dir), 0) << c.what;
    ASSERT_EQ(DecodePage(dir + "/out.lkf", 1, lines), 0) << c.what;
    ASSERT_EQ(lines.size(), 2u) << c.what;
    // Palette index 1 is white but a set bit in a decoded line is black, so 0x0F comes out as
    // 0xF0.
    EXPECT_EQ(lines[0][0], 0xF0) << c.what;
    EXPECT_EQ(lines[1][0], 0x00) << c.what;
  }
}

TEST(Readers, BmpWidthLimitsAndBadFiles) {
  std::string dir = ScratchDir();
  // 1728 pixels is the widest image accepted; the first case below is one pixel more.
  EXPECT_EQ(Convert(kBmp, Bmp1(1728, 1, Bytes(216, 0xFF)), dir), 0);
  struct Case {
    const char* what;
    Bytes file;
    int result;
  } cases[] = {
      {"1729 pixels", Bmp1(1729, 1, Bytes(220, 0xFF)), ecBadGraphicsFormat},
      {"not BM", [] { Bytes b = Bmp1(8, 1, Bytes(4, 0)); b[0] = 'X'; return b; }(), ecBadGraphicsFormat},
      {"zero width", Bmp1(0, 1, Bytes(4, 0)), ecBadGraphicsFormat},
      {"zero height", Bmp1(8, 0, Bytes(4, 0)), ecBadGraphicsFormat},
      {"rows past the end", Bmp1(8, 1000000, Bytes(4, 0)), ecReadPastEnd},
      {"offset past the end", Bmp1(8, 1, Bytes(4, 0), 62) , 0},
      {"truncated header", Bytes{'B', 'M', 0, 0}, ecBadGraphicsFormat},
  };
  // Turns the offset of 62 into 0xFFF0, far behind the file's 66 bytes. The index 5 is fixed, so a
  // case added before that one has to shift it.
  cases[5].file[10] = 0xF0, cases[5].file[11] = 0xFF, cases[5].result = ecReadPastEnd;
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(kBmp, c.file, dir), c.result) << c.what;
    EXPECT_FALSE(Exists(dir + "/out.lkf")) << c.what;
  }
}

namespace {
// A 24-bit BMP of 32 x 16 pixels: left half mid-grey (128), right half dark (64).
Bytes Grey24() {
  Bytes b = {'B', 'M'};
  // A row is 32 * 3 = 96 bytes, already a multiple of 4, so no padding is written. 54 is the two
  // headers without a palette.
  Put32(b, 54 + 96 * 16);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, 32);
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      for (int k = 0; k < 3; ++k) b.push_back(x < 16 ? 128 : 64);
  return b;
}
}  // namespace

TEST(Readers, ColourBmpIsDitheredThroughATemporaryFile) {
  std::string dir = ScratchDir();
  // Files already in the directory do not matter; only the difference across a conversion is
  // compared.
  int before = CountTempFiles();
  ASSERT_EQ(Convert(kBmp, Grey24(), dir), 0);
  EXPECT_EQ(CountTempFiles(), before);
  Lines lines;
  ASSERT_EQ(DecodePage(dir + "/out.lkf", 1, lines), 0);
  ASSERT_EQ(lines.size(), 16u);
  int dark = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      if (x < 16) {
        // Brightness 128 is above the highest threshold of 124, so no pixel of the left half may
        // turn black.
        EXPECT_FALSE(Px(lines[static_cast<size_t>(y)], x)) << x << "," << y;
      }
      dark += Px(lines[static_cast<size_t>(y)], x);
    }
  // Brightness 64 is above 64 of the 256 thresholds (0 .. 124 in steps of 4,
  // eight of each): 16 x 16 pixels, of which those at thresholds >= 64 are black.
  EXPECT_EQ(dark, 16 * 16 - 8 * 16);
  // A truncated colour file is read as given (and refused); no temporary file stays.
  ASSERT_EQ(Convert(kBmp, [] { Bytes b = Grey24(); b.resize(b.size() - 10); return b; }(), dir),
            ecBadGraphicsFormat);
  // The refusal must clean up as well: the count is still the one taken before the first
  // conversion.
  EXPECT_EQ(CountTempFiles(), before);
}
