// PCX, DCX and BMP conversions: round trips through fax pages, the header
// layouts written, the header checks and damaged files.
#include "conv_fixture.h"

using namespace convtest;

namespace {

// A PCX file: the 128-byte header and the given line data.
Bytes pcxFile(int xmax, int ymax, int bpl, const Bytes& data, int bits = 1, int planes = 1,
              int xmin = 0, int ymin = 0) {
  // The vector starts as zeros, so header bytes not set below, such as the palette, stay 0. Values
  // are not checked, which lets the tests build headers that must be refused.
  Bytes f(128, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = static_cast<std::uint8_t>(bits);
  // Stores the low 16 bits, low byte first: 1727 is 0x06BF and goes out as BF 06.
  auto put = [&](size_t at, int v) {
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  // The bounds are inclusive, so a picture 64 pixels wide that starts at 0 has an xmax of 63.
  put(4, xmin);
  put(6, ymin);
  put(8, xmax);
  put(10, ymax);
  f[65] = static_cast<std::uint8_t>(planes);
  put(66, bpl);
  f.resize(128 + data.size());
  std::copy(data.begin(), data.end(), f.begin() + 128);
  return f;
}

// A PCX file of raw fax lines (1 = black), each line coded as literal
// bytes where possible.
Bytes pcxOf(const Page& page, int width) {
  Bytes data;
  // Takes width / 8 whole bytes of each line, so the width must be a multiple of 8 and no larger
  // than the lines hold.
  for (const auto& line : page)
    for (size_t i = 0; i < static_cast<size_t>(width / 8); ++i) {
      // Fax lines have 1 for black and these PCX files 1 for white, hence the inversion.
      std::uint8_t b = static_cast<std::uint8_t>(~line[i]);
      // A byte with both top bits set would be read as a run count, so it goes out as a run of
      // one. A white fax byte 0x00 becomes 0xFF and is written as C1 FF; a black one becomes a
      // plain 00.
      if (b >= 0xC0) data.push_back(0xC1);
      data.push_back(b);
    }
  return pcxFile(width - 1, static_cast<int>(page.size()) - 1, width / 8, data);
}

// A monochrome BMP with rows padded to 4 bytes; color0White swaps the
// palette so that bit 1 is black.
Bytes bmpOf(const Page& page, int width, bool topDown = false, bool color0White = false) {
  // Rounds the row up to whole 32-bit words: 100 pixels give 131 / 32 * 4 = 16 bytes, 1728 pixels
  // give 216.
  const int stride = (width + 31) / 32 * 4;
  const int rows = static_cast<int>(page.size());
  // The 62 bytes before the pixels are the 14-byte file header, the 40-byte info header and two
  // palette entries of 4 bytes.
  Bytes f(62 + static_cast<size_t>(stride) * rows, 0);
  auto put32 = [&](size_t at, long v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<long>(f.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, width);
  // A negative height marks a file whose first stored row is the top line.
  put32(22, topDown ? -rows : rows);
  f[26] = 1;
  f[28] = 1;
  // The entry for colour 0 starts at 54 and that for colour 1 at 58. Only one is made white; the
  // other stays black from the zero fill.
  if (color0White) f[54] = f[55] = f[56] = 255;
  else f[58] = f[59] = f[60] = 255;
  for (int y = 0; y < rows; ++y) {
    int fileRow = topDown ? y : rows - 1 - y;
    // Padding bytes are left at 0. With colour 0 black they stand for black pixels, so a reader
    // that took padding for picture data would show it.
    for (int b = 0; b < (width + 7) / 8; ++b) {
      std::uint8_t v = page[static_cast<size_t>(y)][static_cast<size_t>(b)];
      f[62 + static_cast<size_t>(fileRow) * stride + b] = color0White ? v : static_cast<std::uint8_t>(~v);
    }
  }
  return f;
}

// The lines of a picture narrower than the page, as fax lines.
Page widen(const Page& narrow, int width) {
  Page out;
  for (const auto& l : narrow) {
    Bytes w(216, 0);
    // Copies bit by bit, so pixels beyond the width stay white even inside a shared byte: at width
    // 100, byte 12 keeps only its upper four bits, pixels 96 to 99. Pictures wider than 1728 are
    // cut there.
    for (int x = 0; x < width && x < 1728; ++x)
      if ((l[x / 8] >> (7 - x % 8)) & 1) w[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.push_back(w);
  }
  return out;
}

unsigned u16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
unsigned long u32(const Bytes& b, size_t at) {
  // The upper two bytes are widened before the shift, because a byte of 0x80 or more shifted by 24
  // would not fit in a signed 32-bit int.
  return b[at] | (b[at + 1] << 8) | (static_cast<unsigned long>(b[at + 2]) << 16) |
         (static_cast<unsigned long>(b[at + 3]) << 24);
}

}  // namespace

TEST_F(Conv, PcxRoundTripAndHeaderOfFinePage) {
  Page page = patternPage(120);
  writePage("p.001", page, 196);
  ASSERT_EQ(CE_tifftopcx(ctx_, path("p.001").c_str(), path("p.pcx").c_str()), 0);
  Bytes pcx = readBytes("p.pcx");
  // Stops the test here if the header is short, since the reads below index into it directly.
  ASSERT_GE(pcx.size(), 128u);
  EXPECT_EQ(pcx[0], 10);
  EXPECT_EQ(pcx[1], 2);
  EXPECT_EQ(pcx[2], 1);
  EXPECT_EQ(pcx[3], 1);
  EXPECT_EQ(u16(pcx, 4), 0u);
  EXPECT_EQ(u16(pcx, 8), 1727u);
  // Ymax is the last line's index, so 120 lines give 119.
  EXPECT_EQ(u16(pcx, 10), 119u);
  EXPECT_EQ(u16(pcx, 12), 640u);
  EXPECT_EQ(u16(pcx, 14), 200u);
  EXPECT_EQ(pcx[65], 1);
  EXPECT_EQ(u16(pcx, 66), 216u);
  for (size_t i = 16; i < 64; ++i) EXPECT_EQ(pcx[i], 0) << i;

  ASSERT_EQ(CE_pcxtotiff(ctx_, path("p.pcx").c_str(), path("back.001").c_str()), 0);
  TIFFINFO ti{};
  EXPECT_EQ(readPage("back.001", &ti), page);
  EXPECT_EQ(ti.width, 1728);
  EXPECT_EQ(ti.xres, 200);
  EXPECT_EQ(ti.yres, 200);
  EXPECT_EQ(ti.compression, TIFF_CODE_MH);
  // The page's software field carries the path of the PCX file, cut to 79 characters.
  EXPECT_EQ(std::string(ti.software), path("p.pcx").substr(0, 79));
}

TEST_F(Conv, NormalPageGivesEveryPcxLineTwice) {
  Page page = patternPage(30);
  writePage("n.001", page, 98);
  ASSERT_EQ(CE_tifftopcx(ctx_, path("n.001").c_str(), path("n.pcx").c_str()), 0);
  Bytes pcx = readBytes("n.pcx");
  // 30 lines at 98 lines per inch become 60 in the PCX file, hence a Ymax of 59. Reading back does
  // not merge the pairs, so the fax page has 60 lines too.
  EXPECT_EQ(u16(pcx, 10), 59u);
  ASSERT_EQ(CE_pcxtotiff(ctx_, path("n.pcx").c_str(), path("n2.001").c_str()), 0);
  Page back = readPage("n2.001");
  ASSERT_EQ(back.size(), 60u);
  for (size_t i = 0; i < page.size(); ++i) {
    EXPECT_EQ(back[2 * i], page[i]) << i;
    EXPECT_EQ(back[2 * i + 1], page[i]) << i;
  }
}

TEST_F(Conv, PcxRunsAndNarrowPictures) {
  // Line 1: a count-0 run (no byte), a run of 3 black bytes, then literal
  // white; the run of the second line passes the line's end by 10 bytes and
  // is dropped there. The picture is 60 pixels wide in 8-byte lines.
  Bytes data = {0xC0, 0x00, 0xC3, 0x00, 0xC5, 0xFF,                    // 8 bytes
                0xD2, 0x0F,                                            // 18 bytes of 0x0F
                0xC8, 0xFF};
  // Xmax 59 and Ymax 2 give 60 pixels by 3 lines. The third line is the run C8 FF, which decodes
  // as white only if the 10 surplus bytes of the second line's run were dropped and not carried
  // over.
  writeBytes("r.pcx", pcxFile(59, 2, 8, data));
  ASSERT_EQ(CE_pcxtotiff(ctx_, path("r.pcx").c_str(), path("r.001").c_str()), 0);
  Page got = readPage("r.001");
  ASSERT_EQ(got.size(), 3u);
  Bytes l0(216, 0), l1(216, 0), l2(216, 0);
  l0[0] = l0[1] = l0[2] = 0xFF;
  // File byte 0x0F inverted is 0xF0.
  for (int i = 0; i < 7; ++i) l1[i] = 0xF0;
  l1[7] = 0xF0;  // pixels 60-63 lie past the picture: white
  EXPECT_EQ(got[0], l0);
  EXPECT_EQ(got[1], l1);
  EXPECT_EQ(got[2], l2);
}

TEST_F(Conv, PcxHeaderChecksAndTruncation) {
  struct Case {
    const char* what;
    Bytes file;
    ULERROR rc;
  };
  // 0x3C is below 0xC0 and so stands for itself: these 8 bytes fill exactly one line of a 64-pixel
  // picture. With Ymax 1 a second line is due, and the data ends before it.
  const Bytes line(8, 0x3C);
  Bytes shortHeader(100, 0);
  // Both size cases use equal bounds, so a picture of one column or one line is refused as well.
  // The case of 40000 lines also has data for one line only, yet must give the size error and not
  // the end-of-data one.
  const Case cases[] = {
      {"2 bits per pixel", pcxFile(63, 0 + 1, 8, line, 2), CEERR_PCXBITS},
      {"Xmin not below Xmax", pcxFile(10, 1, 8, line, 1, 1, 10), CEERR_PCXXSIZE},
      {"Ymin not below Ymax", pcxFile(63, 5, 8, line, 1, 1, 0, 5), CEERR_PCXYSIZE},
      {"3 planes", pcxFile(63, 1, 8, line, 1, 3), CEERR_PCXPLANES},
      {"header cut", shortHeader, CEERR_NOTPCX},
      {"data ends at a data byte", pcxFile(63, 1, 8, line), CEERR_PCXDATAEOF},
      {"data ends after a run count", pcxFile(63, 1, 8, Bytes{0xC8, 0xFF, 0xC8}), CEERR_PCXEOF},
      {"no bytes per line", pcxFile(63, 1, 0, line), CEERR_PCXXSIZE},
      {"more lines than a page holds", pcxFile(63, 40000, 8, line), CEERR_PCXYSIZE},
  };
  for (const Case& c : cases) {
    writeBytes("bad.pcx", c.file);
    EXPECT_EQ(CE_pcxtotiff(ctx_, path("bad.pcx").c_str(), path("bad.001").c_str()), c.rc) << c.what;
  }
  // The widest line a PCX header can give is read without overrun.
  Bytes runs;
  for (int line = 0; line < 2; ++line) {
    // 0xFF is a run count of 63 and 0x00 is black. 65535 / 63 + 1 = 1041 runs make 65583 bytes, 48
    // more than the line takes; the surplus is dropped, so the second line starts at its own first
    // run.
    for (int k = 0; k < 65535 / 63 + 1; ++k) runs.push_back(0xFF), runs.push_back(0x00);
  }
  writeBytes("wide.pcx", pcxFile(65534, 1, 65535, runs));
  EXPECT_EQ(CE_pcxtotiff(ctx_, path("wide.pcx").c_str(), path("wide.001").c_str()), 0);
  Page got = readPage("wide.001");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], Bytes(216, 0xFF));
}

TEST_F(Conv, DcxPageChoiceAndOffsetChecks) {
  // The pages differ in length, 20 and 25 lines, so a mix-up of the two cannot pass.
  Page a = patternPage(20, 1728, 1), b = patternPage(25, 1728, 2);
  Bytes pa = pcxOf(a, 1728), pb = pcxOf(b, 1728);
  Bytes dcx = {0xB1, 0x68, 0xDE, 0x3A};
  auto put32 = [&](unsigned long v) {
    for (int k = 0; k < 4; ++k) dcx.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  // The 4-byte signature and three table entries of 4 bytes come before the first page.
  const unsigned long first = 16;
  put32(first);
  put32(first + pa.size());
  put32(0);
  dcx.insert(dcx.end(), pa.begin(), pa.end());
  dcx.insert(dcx.end(), pb.begin(), pb.end());
  writeBytes("d.dcx", dcx);
  ASSERT_EQ(CE_dcxtotiff(ctx_, path("d.dcx").c_str(), 2, path("d2.001").c_str()), 0);
  EXPECT_EQ(readPage("d2.001"), b);
  ASSERT_EQ(CE_dcxtotiff(ctx_, path("d.dcx").c_str(), 1, path("d1.001").c_str()), 0);
  EXPECT_EQ(readPage("d1.001"), a);

  // Page 3 is the table's end (0), page 9 lies past the file, page 0 is no
  // page; an offset beyond the file's end is refused without reading there.
  EXPECT_EQ(CE_dcxtotiff(ctx_, path("d.dcx").c_str(), 3, path("x.001").c_str()), CEERR_NOTPCX);
  EXPECT_EQ(CE_dcxtotiff(ctx_, path("d.dcx").c_str(), 9999 / 10, path("x.001").c_str()), CEERR_NOTPCX);
  EXPECT_EQ(CE_dcxtotiff(ctx_, path("d.dcx").c_str(), 0, path("x.001").c_str()), ULERR_OPTION);
  Bytes bad = dcx;
  // Bytes 8 to 11 are the table entry of page 2, which now reads 0x7FFFFFFF.
  bad[8] = 0xFF;
  bad[9] = 0xFF;
  bad[10] = 0xFF;
  bad[11] = 0x7F;
  writeBytes("bad.dcx", bad);
  EXPECT_EQ(CE_dcxtotiff(ctx_, path("bad.dcx").c_str(), 2, path("x.001").c_str()), CEERR_NOTPCX);
  // This offset lies inside the file but leaves only 100 bytes, fewer than a PCX header needs. Two
  // bytes can hold it: a coded line takes at most 432 bytes, which keeps the whole file below
  // 20000.
  bad[8] = static_cast<std::uint8_t>(dcx.size() - 100);
  bad[9] = static_cast<std::uint8_t>((dcx.size() - 100) >> 8);
  bad[10] = bad[11] = 0;
  writeBytes("bad.dcx", bad);
  EXPECT_EQ(CE_dcxtotiff(ctx_, path("bad.dcx").c_str(), 2, path("x.001").c_str()), CEERR_NOTPCX);
  // All five refused calls name this output, so none of them may leave a file behind.
  EXPECT_FALSE(exists("x.001"));
}

TEST_F(Conv, BmpRoundTripHeaderAndNormalPages) {
  Page page = patternPage(40);
  writePage("b.001", page, 196);
  ASSERT_EQ(CE_tifftobmp(ctx_, path("b.001").c_str(), path("b.bmp").c_str()), 0);
  Bytes bmp = readBytes("b.bmp");
  // A row of 1728 pixels is 216 bytes, already a multiple of 4, so there is no padding.
  ASSERT_EQ(bmp.size(), 62u + 216 * 40);
  const Bytes head = {'B', 'M'};
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 2), head);
  EXPECT_EQ(u32(bmp, 2), 62u + 216 * 40);
  EXPECT_EQ(u32(bmp, 6), 0u);
  EXPECT_EQ(u32(bmp, 10), 62u);
  EXPECT_EQ(u32(bmp, 14), 40u);
  EXPECT_EQ(u32(bmp, 18), 1728u);
  EXPECT_EQ(u32(bmp, 22), 40u);
  EXPECT_EQ(u16(bmp, 26), 1u);
  EXPECT_EQ(u16(bmp, 28), 1u);
  EXPECT_EQ(u32(bmp, 30), 0u);
  EXPECT_EQ(u32(bmp, 34), 216u * 40);
  // The resolutions are in pixels per metre: 7700 is about 196 per inch.
  EXPECT_EQ(u32(bmp, 38), 7700u);
  EXPECT_EQ(u32(bmp, 42), 7700u);
  EXPECT_EQ(u32(bmp, 54), 0u);
  EXPECT_EQ(u32(bmp, 58), 0x00FFFFFFu);
  // The bottom row is the page's last line, pixel bit 1 = white.
  for (int b = 0; b < 216; ++b) EXPECT_EQ(bmp[62 + b], static_cast<std::uint8_t>(~page[39][b]));
  ASSERT_EQ(CE_bmptotiff(ctx_, path("b.bmp").c_str(), path("b2.001").c_str()), 0);
  EXPECT_EQ(readPage("b2.001"), page);

  writePage("n.001", page, 98);
  ASSERT_EQ(CE_tifftobmp(ctx_, path("n.001").c_str(), path("n.bmp").c_str()), 0);
  ASSERT_EQ(CE_bmptotiff(ctx_, path("n.bmp").c_str(), path("n2.001").c_str()), 0);
  Page back = readPage("n2.001");
  ASSERT_EQ(back.size(), 80u);
  for (size_t i = 0; i < page.size(); ++i) {
    EXPECT_EQ(back[2 * i], page[i]);
    EXPECT_EQ(back[2 * i + 1], page[i]);
  }
}

TEST_F(Conv, BmpReadingOrderPaletteAndRowPadding) {
  struct Case {
    const char* what;
    int width;
    bool topDown, color0White;
  };
  const Case cases[] = {
      {"bottom-up, colour 0 black", 1728, false, false},
      {"top-down", 1728, true, false},
      {"colour 0 white: no inversion", 1728, false, true},
      // 100 pixels: 13 bytes of pixels in rows of 16 bytes.
      {"padded rows", 100, false, false},
      {"padded rows, top-down", 100, true, true},
      {"wider than the page: cut", 2000, false, false},
  };
  for (const Case& c : cases) {
    // The pattern's width is rounded up to whole bytes, 104 for 100 pixels. Whatever it holds in
    // pixels 100 to 103 goes into the file with byte 12, and the page must still show white there.
    Page pic = patternPage(21, (c.width + 7) / 8 * 8, 9);
    writeBytes("c.bmp", bmpOf(pic, c.width, c.topDown, c.color0White));
    ASSERT_EQ(CE_bmptotiff(ctx_, path("c.bmp").c_str(), path("c.001").c_str()), 0) << c.what;
    EXPECT_EQ(readPage("c.001"), widen(pic, c.width)) << c.what;
  }
}

TEST_F(Conv, DamagedBmpFilesAreRefused) {
  Page pic = patternPage(10, 64);
  const Bytes good = bmpOf(pic, 64);
  struct Case {
    const char* what;
    size_t at;
    std::uint8_t value;
    size_t cut;  // 0: whole file
  };
  // Each case changes one byte or cuts the file; the cut cases write the 'B' already at byte 0, so
  // only the length differs. Byte 21 is the top byte of the width, making it negative, and 0x10 in
  // byte 12 moves the bits offset from 62 to 1048638 in a file of 142 bytes.
  const Case cases[] = {
      {"2 planes", 26, 2, 0},
      {"4 bits per pixel", 28, 4, 0},
      {"height 0", 22, 0, 0},
      {"width 0", 18, 0, 0},
      {"negative width", 21, 0xFF, 0},
      {"rows past the file's end", 0, 'B', good.size() - 5},
      {"header cut", 0, 'B', 40},
      {"bits offset past the end", 12, 0x10, 0},
  };
  for (const Case& c : cases) {
    // Starts from a fresh copy, so damage from one case does not carry into the next.
    Bytes f = good;
    f[c.at] = c.value;
    if (c.cut) f.resize(c.cut);
    writeBytes("bad.bmp", f);
    EXPECT_EQ(CE_bmptotiff(ctx_, path("bad.bmp").c_str(), path("bad.001").c_str()), CEERR_BMPFORMAT)
        << c.what;
  }
  EXPECT_EQ(CE_bmptotiff(ctx_, path("none.bmp").c_str(), path("bad.001").c_str()) != 0, true);
}
