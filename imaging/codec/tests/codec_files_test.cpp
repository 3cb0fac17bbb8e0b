// The codec's page-level functions on real page files: the coded-line
// reader, the decoded-line reader and its modes, CE_compressfile,
// CE_expandfile, CE_rotate, line buffers and line operations.
#include <cstring>

#include "ce_core.h"
#include "codec_fixture.h"

using namespace cetest;
using kovce::samples::Page;

// The tests here write page files into a temporary root, run the codec's page-level calls on them
// and compare the result with the page held in memory, or with lines coded one by one through
// CE_compress. A strip built by hand follows one order: UL_addnormalIFD, then the data, then
// stripbytes, then UL_resettiffheader, since the header can only carry the strip size once the
// data is counted. The coded-line reader keeps its state in the caller's CLINEINFO, while the
// decoded-line reader holds one page per process, so each use of it is closed before the next page
// is opened.
class Codec : public Files {};

namespace {

Page smallPage(int lines) {
  Page p(static_cast<size_t>(lines), Bytes(216, 0));
  for (int y = 0; y < lines; ++y) {
    p[y][y % 216] = static_cast<std::uint8_t>(0x80 >> (y % 8));
    p[y][(y * 7) % 216] |= 0x0F;
    // A line that ends in black has no closing white run, which is a separate case for coder and
    // decoder.
    if (y % 3 == 0) p[y][215] = 0xFF;  // some lines end in black
  }
  return p;
}

// Works out the half turn of one line independently of the codec: bytes are taken from the end and
// bit b of each moves to bit 7 - b, so 0x30 0x00 becomes 0x00 0x0C.
Bytes mirrored(const Bytes& in) {
  Bytes out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    std::uint8_t v = in[in.size() - 1 - i], r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= static_cast<std::uint8_t>(0x80 >> b);
    out[i] = r;
  }
  return out;
}

}  // namespace

TEST_F(Codec, ClineReaderReturnsEveryLineThenTheEnd) {
  const Page page = smallPage(25);
  writePage("c.001", page, TIFF_CODE_MH);
  CLINEINFO ci;
  ASSERT_EQ(CE_clineopen(ctx_, &ci, path("c.001").c_str()), 0);
  std::vector<Bytes> lines;
  BYTE out[CE_CLINEBUF];
  // The bound keeps a reader that never reports its end from hanging the test; 25 lines and the
  // end need 26 calls.
  for (int guard = 0; guard < 100; ++guard) {
    // Starting both at -1 shows that the call sets them itself, on a line as well as at the end.
    SHORT len = -1, end = -1;
    ASSERT_EQ(CE_clineread(ctx_, &ci, out, &len, &end), 0);
    if (end) {
      // At the end the length is 0 although the buffer holds the nine RTC bytes, so a caller has
      // to go by the end flag and not by the length.
      EXPECT_EQ(len, 0);
      EXPECT_EQ(0, std::memcmp(out, CE_rtc(), CE_RTCSIZE));
      break;
    }
    lines.emplace_back(out, out + len);
  }
  // Every coded line comes back, the last one included.
  ASSERT_EQ(lines.size(), page.size());
  // The call that reported the end is not counted as a line.
  EXPECT_EQ(ci.lines, 25);
  // The end is repeated.
  SHORT len = -1, end = -1;
  ASSERT_EQ(CE_clineread(ctx_, &ci, out, &len, &end), 0);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(len, 0);
  CE_clineclose(ctx_, &ci);
  EXPECT_EQ(ci.work, 0u);
  // Sent one after another behind the first EOL, the lines decode to the page:
  // each begins with the byte holding the EOL's 1 (bit 3 for our lines).
  for (size_t k = 0; k < lines.size(); ++k) {
    Bytes raw(216);
    // Decoding starts at bit 4 because the line's first byte holds the EOL's 1 at bit 3 and the
    // first white code follows it directly.
    ASSERT_EQ(kovce::decodeLine(lines[k].data(), lines[k].size(), 4, 1728, raw.data()),
              kovce::LineEnd::Complete)
        << k;
    EXPECT_EQ(raw, page[k]) << k;
    // Each line runs on through the zero byte that opens the next EOL, so the following line can
    // begin at the byte with the 1 and the two still join into a whole EOL.
    EXPECT_EQ(lines[k].back(), 0x00);
  }
}

// The first two strips mark the boundary: 9 zero bytes are no more than an RTC and count as too
// short, while 10 zero bytes are searched but have no 1 bit to end an EOL. The 0xFF strip has no
// run of zeros at all.
TEST_F(Codec, ClineOpenRefusesShortStrips) {
  struct Case { Bytes strip; ULERROR rc; };
  const Case cases[] = {
      {Bytes(9, 0x00), CEERR_NOSTRIP},
      {Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, CEERR_NOEOL},
      {Bytes(400, 0xFF), CEERR_NOEOL},
  };
  for (const auto& c : cases) {
    TIFFINFO ti = info(1728, 1, TIFF_CODE_MH);
    TIFFFILE tf;
    ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("s.001").c_str()), 0);
    ASSERT_EQ(UL_writetiffdata(ctx_, &tf, c.strip.data(), static_cast<DWORD>(c.strip.size())), 0);
    ti.stripbytes = static_cast<LONG>(c.strip.size());
    ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
    CLINEINFO ci;
    EXPECT_EQ(CE_clineopen(ctx_, &ci, path("s.001").c_str()), c.rc) << c.strip.size();
    // A failed open must leave no work block behind, as the loop does not call CE_clineclose.
    EXPECT_EQ(ci.work, 0u);
  }
}

// After an opening EOL come 3000 bytes without another, more than the 2048 of the line buffer,
// then two good lines and the RTC. The reader has to get past the long stretch without an error
// and still deliver what follows.
TEST_F(Codec, ClineReaderDropsOverlongLinesAndGoesOn) {
  Bytes strip = {0x00, 0x08};
  strip.insert(strip.end(), 3000, 0xFF);  // no EOL for 3000 bytes
  Bytes good(216, 0);
  good[3] = 0x3C;
  BYTE coded[CE_MAXCODEDLINE];
  SHORT n = 0;
  CE_compress(ctx_, good.data(), 1728, coded, &n);
  strip.insert(strip.end(), coded, coded + n);
  strip.insert(strip.end(), coded, coded + n);
  strip.insert(strip.end(), CE_rtc(), CE_rtc() + CE_RTCSIZE);
  TIFFINFO ti = info(1728, 3, TIFF_CODE_MH);
  TIFFFILE tf;
  ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("o.001").c_str()), 0);
  ASSERT_EQ(UL_writetiffdata(ctx_, &tf, strip.data(), static_cast<DWORD>(strip.size())), 0);
  ti.stripbytes = static_cast<LONG>(strip.size());
  ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  CLINEINFO ci;
  ASSERT_EQ(CE_clineopen(ctx_, &ci, path("o.001").c_str()), 0);
  BYTE out[CE_CLINEBUF];
  int lines = 0;
  for (int guard = 0; guard < 10; ++guard) {
    SHORT len = 0, end = 0;
    ASSERT_EQ(CE_clineread(ctx_, &ci, out, &len, &end), 0);
    if (end) break;
    // A returned line has to fit the caller's buffer of CE_CLINEBUF bytes, even next to the
    // overlong stretch.
    ASSERT_LT(len, CE_CLINEBUF);
    ++lines;
  }
  // Only the two good lines are required; a further piece left from the overlong stretch is
  // allowed.
  EXPECT_GE(lines, 2);
  CE_clineclose(ctx_, &ci);
}

TEST_F(Codec, RecvDecodeLineCountsOnlyTheGivenBytes) {
  // One byte more than a fax line, because the second coding below reads 1736 pixels, or 217
  // bytes.
  Bytes white(217, 0);
  BYTE coded[CE_MAXCODEDLINE], wider[CE_MAXCODEDLINE];
  SHORT n = 0, nw = 0;
  CE_compress(ctx_, white.data(), 1728, coded, &n);
  CE_compress(ctx_, white.data(), 1736, wider, &nw);  // white 1728 + white 8
  // The offset is the bit where the first code starts: 12 when the data begins with the whole EOL,
  // 4 when its first byte is dropped. The white line codes to 12 + 9 + 8 = 29 bits in 4 bytes, so
  // losing the last byte cuts into its final code.
  struct Case { const char* what; Bytes data; SHORT offset; SHORT bad; };
  const Case cases[] = {
      {"all white", Bytes(coded + 1, coded + n), 4, 0},
      {"whole line with EOL, offset past it", Bytes(coded, coded + n), 12, 0},
      {"one more white run", Bytes(wider, wider + nw), 12, 1},
      {"cut short", Bytes(coded, coded + n - 1), 12, 1},
      {"garbage", Bytes{0x00, 0x08, 0x00, 0x00}, 12, 1},
  };
  for (const auto& c : cases) {
    // An exact-size heap copy: a lookup past the count would be caught by
    // the address sanitizer build.
    std::unique_ptr<BYTE[]> buf(new BYTE[c.data.size()]);
    std::memcpy(buf.get(), c.data.data(), c.data.size());
    SHORT bad = -1;
    // The call returns 0 for a damaged line too; the verdict comes back only through bad.
    EXPECT_EQ(CE_recvdecodeline(ctx_, buf.get(), static_cast<SHORT>(c.data.size()), c.offset, 1728, &bad), 0);
    EXPECT_EQ(bad, c.bad) << c.what;
  }
}

TEST_F(Codec, DecodedLinesThenWhiteAndTheModes) {
  const Page page = kovce::samples::textPage(200);
  writePage("g.001", page, TIFF_CODE_MH);
  // Three reads beyond the last line must still succeed and give white lines.
  Page back = readPage("g.001", 3);
  ASSERT_EQ(back.size(), page.size() + 3);
  for (size_t y = 0; y < page.size(); ++y) ASSERT_EQ(back[y], page[y]) << y;
  for (size_t y = page.size(); y < back.size(); ++y) EXPECT_EQ(back[y], Bytes(216, 0));

  TIFFINFO ti;
  ASSERT_EQ(CE_initgetline(ctx_, path("g.001").c_str(), &ti), 0);
  Bytes out(300, 0x55);
  // mode 0 with a longer buffer: the bytes past the line are cleared.
  for (int y = 0; y < 100; ++y) ASSERT_EQ(CE_getline(ctx_, 0, out.data(), 5, 5), 0);  // skip
  ASSERT_EQ(CE_getline(ctx_, 0, out.data(), 300, 0), 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 216), page[100]);
  EXPECT_EQ(Bytes(out.begin() + 216, out.end()), Bytes(84, 0));
  // mode 0 with a shorter buffer: only its bytes are written.
  Bytes shortOut(20, 0x55);
  ASSERT_EQ(CE_getline(ctx_, 0, shortOut.data(), 10, 0), 0);
  EXPECT_EQ(Bytes(shortOut.begin(), shortOut.begin() + 10), Bytes(page[101].begin(), page[101].begin() + 10));
  EXPECT_EQ(shortOut[10], 0x55);
  // any other mode: half width.
  Bytes half(108);
  ASSERT_EQ(CE_getline(ctx_, 0, half.data(), 108, 3), 0);
  Bytes want(108);
  // The expected half line is made with CE_shrink mode 0 from the same source line: 216 bytes
  // become 108.
  CE_shrink(ctx_, page[102].data(), want.data(), 108, 0);
  EXPECT_EQ(half, want);
  CE_closegetline(ctx_, 0);
}

TEST_F(Codec, SoftExpandScaleAndShrink) {
  const Page page = kovce::samples::textPage(120);
  for (int comp : {TIFF_CODE_MH, TIFF_CODE_RAW}) {
    writePage("s.001", page, comp);
    TIFFINFO ti;
    ASSERT_EQ(CE_initgetline(ctx_, path("s.001").c_str(), &ti), 0);
    // Each buffer has 8 spare bytes of 0xEE, and the first of them reveals a write past the line.
    Bytes full(216 + 8, 0xEE), half(108 + 8, 0xEE), shrunk(108 + 8, 0xEE);
    // Every round makes three calls and each uses up one line, so y advances by 3 and 40 rounds
    // read the 120 lines.
    for (int y = 0; y < 120; y += 3) {
      ASSERT_EQ(CE_softexpandscale(ctx_, full.data(), 16, 16, 0), 0);
      EXPECT_EQ(Bytes(full.begin(), full.begin() + 216), page[y]) << comp << " " << y;
      EXPECT_EQ(full[216], 0xEE);  // 16/16 writes exactly 216 bytes
      // The denominator comes before the numerator: 16, 8 gives 1728 * 8 / 16 = 864 pixels, or 108
      // bytes.
      ASSERT_EQ(CE_softexpandscale(ctx_, half.data(), 16, 8, 0), 0);
      EXPECT_EQ(half[108], 0xEE);  // 8/16 writes 108
      ASSERT_EQ(CE_softexpandshrink(ctx_, shrunk.data(), 0), 0);
      EXPECT_EQ(shrunk[108], 0xEE);
    }
    CE_closegetline(ctx_, 0);
  }
}

TEST_F(Codec, PagesWithoutRtcKeepTheirLastLine) {
  // A strip whose last line is not followed by an EOL, as other programs
  // write G3 pages.
  const Page page = smallPage(6);
  TIFFINFO ti = info(1728, 6, TIFF_CODE_MH);
  TIFFFILE tf;
  ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("n.001").c_str()), 0);
  long sum = 0;
  for (const auto& l : page) {
    BYTE coded[CE_MAXCODEDLINE];
    SHORT n = 0;
    CE_compress(ctx_, l.data(), 1728, coded, &n);
    UL_writetiffdata(ctx_, &tf, coded, static_cast<DWORD>(n));
    sum += n;
  }
  // The strip size is exactly the sum of the coded lines, so the last line is ended by the end of
  // the strip alone.
  ti.stripbytes = sum;
  ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  Page back = readPage("n.001");
  EXPECT_EQ(back, page);
}

// The width and strip size in the header are checked when the page is opened, before a line is
// decoded. CE_expandfile and CE_rotate must refuse the bad widths with the same error; for the
// 5-byte strip only the reader's error is checked.
TEST_F(Codec, DecodedReaderRefusesPagesThatDoNotFit) {
  struct Case { int width; int stripbytes; ULERROR rc; };
  const Case cases[] = {{8192, 200, CEERR_IMAGEDATA}, {0, 200, CEERR_IMAGEDATA},
                        {1728, 5, CEERR_NOIMAGE}, {-8, 200, ULERR_NOTTIFF}};
  for (const auto& c : cases) {
    TIFFINFO ti = info(c.width, 10, TIFF_CODE_MH);
    TIFFFILE tf;
    ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("w.001").c_str()), 0);
    Bytes junk(static_cast<size_t>(c.stripbytes), 0x5A);
    UL_writetiffdata(ctx_, &tf, junk.data(), static_cast<DWORD>(junk.size()));
    ti.stripbytes = c.stripbytes;
    ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
    TIFFINFO back;
    EXPECT_EQ(CE_initgetline(ctx_, path("w.001").c_str(), &back), c.rc) << c.width;
    // Close is called after a refused open as well, so the next round starts with no page open.
    CE_closegetline(ctx_, 0);
    if (c.rc != CEERR_NOIMAGE) {
      EXPECT_EQ(CE_expandfile(ctx_, path("w.001").c_str(), path("w.tif").c_str()), c.rc);
      EXPECT_EQ(CE_rotate(ctx_, path("w.001").c_str(), path("w2.001").c_str(), 2, 2), c.rc);
    }
  }
  // A coded strip with no EOL for more than the window: 28711, no crash.
  TIFFINFO ti = info(1728, 10, TIFF_CODE_MH);
  TIFFFILE tf;
  ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("x.001").c_str()), 0);
  Bytes strip = {0x00, 0x08};
  strip.insert(strip.end(), 20000, 0xFF);
  UL_writetiffdata(ctx_, &tf, strip.data(), static_cast<DWORD>(strip.size()));
  ti.stripbytes = static_cast<LONG>(strip.size());
  ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  TIFFINFO back;
  // The open succeeds because the header is sound; the missing EOL only shows when the first line
  // is read.
  ASSERT_EQ(CE_initgetline(ctx_, path("x.001").c_str(), &back), 0);
  Bytes line(216);
  EXPECT_EQ(CE_getline(ctx_, 0, line.data(), 216, 1), CEERR_IMAGEDATA);
  CE_closegetline(ctx_, 0);
}

TEST_F(Codec, CompressFileEndsInItsTrailerAndDecodesBack) {
  const Page page = kovce::samples::runsPage(50);
  writePage("raw.tif", page, TIFF_CODE_RAW);
  ASSERT_EQ(CE_compressfile(ctx_, path("raw.tif").c_str(), path("mh.001").c_str()), 0);
  TIFFINFO ti;
  ASSERT_EQ(UL_gettiff(ctx_, path("mh.001").c_str(), &ti, 0), 0);
  EXPECT_EQ(ti.compression, TIFF_CODE_MH);
  Bytes file = readBytes("mh.001");
  long lines = 0;
  for (const auto& l : page) {
    BYTE coded[CE_MAXCODEDLINE];
    SHORT n = 0;
    CE_compress(ctx_, l.data(), 1728, coded, &n);
    lines += n;
  }
  // CE_compressfile ends its strip with 12 bytes, not with the 9 bytes of CE_rtc, and the strip
  // size includes them.
  EXPECT_EQ(ti.stripbytes, lines + 12);
  Bytes tail(file.end() - 12, file.end());
  // Six EOLs, each filled out to two bytes: read from the least significant bit, 0x00 0x80 is 15
  // zeros and a 1.
  EXPECT_EQ(tail, (Bytes{0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80}));
  EXPECT_EQ(readPage("mh.001"), page);
  // An MH input or a page too wide for the line buffer is refused.
  EXPECT_EQ(CE_compressfile(ctx_, path("mh.001").c_str(), path("x.001").c_str()), ULERR_NOTTIFF);
  // 600 bytes a line make the 4800 pixels given as the width.
  writePage("wide.tif", Page(2, Bytes(600, 0)), TIFF_CODE_RAW, 4800);
  EXPECT_EQ(CE_compressfile(ctx_, path("wide.tif").c_str(), path("y.001").c_str()), ULERR_NOTTIFF);
}

TEST_F(Codec, ExpandFileWritesRawLines) {
  const Page page = smallPage(30);
  writePage("e.001", page, TIFF_CODE_MH);
  ASSERT_EQ(CE_expandfile(ctx_, path("e.001").c_str(), path("e.tif").c_str()), 0);
  TIFFINFO ti;
  ASSERT_EQ(UL_gettiff(ctx_, path("e.tif").c_str(), &ti, 0), 0);
  EXPECT_EQ(ti.compression, TIFF_CODE_RAW);
  // 30 lines of 216 bytes are 6480 bytes, with no trailer after them.
  EXPECT_EQ(ti.stripbytes, 216 * 30);
  EXPECT_EQ(readPage("e.tif"), page);
}

TEST_F(Codec, RotateHalfTurn) {
  const Page page = smallPage(17);
  for (int inComp : {TIFF_CODE_MH, TIFF_CODE_RAW})
    for (int outComp : {1, 2}) {
      writePage("r.001", page, inComp);
      ASSERT_EQ(CE_rotate(ctx_, path("r.001").c_str(), path("r2.001").c_str(), 2, static_cast<SHORT>(outComp)), 0);
      TIFFINFO ti;
      ASSERT_EQ(UL_gettiff(ctx_, path("r2.001").c_str(), &ti, 0), 0);
      EXPECT_EQ(ti.compression, outComp == 1 ? TIFF_CODE_RAW : TIFF_CODE_MH);
      Page back = readPage("r2.001");
      ASSERT_EQ(back.size(), page.size());
      for (size_t k = 0; k < page.size(); ++k)
        EXPECT_EQ(back[k], mirrored(page[page.size() - 1 - k])) << inComp << outComp << " line " << k;
    }
  // Code 2 is the half turn; code 1 is refused as an option error.
  EXPECT_EQ(CE_rotate(ctx_, path("r.001").c_str(), path("r3.001").c_str(), 1, 2), ULERR_OPTION);
}

TEST_F(Codec, LineBuffersSpanBlocks) {
  BFINFO bf{};
  ASSERT_EQ(BF_openbuffer(ctx_, &bf), 0);
  for (int i = 1; i <= 102; ++i) {
    Bytes l(static_cast<size_t>(i % 50 + 1), static_cast<std::uint8_t>(i));
    ASSERT_EQ(BF_putline(ctx_, &bf, l.data(), static_cast<SHORT>(l.size())), 0);
  }
  EXPECT_EQ(bf.count, 102);
  EXPECT_EQ(bf.longest, 50);
  // Different first and last blocks prove that the 102 lines did not fit in one, which the
  // searches below rely on.
  EXPECT_NE(bf.first, bf.last);
  BYTE out[64];
  SHORT len = 0;
  // Line 102 from the second block, then line 1 (walks back), then 102 again.
  for (int n : {102, 1, 101, 102, 50}) {
    ASSERT_EQ(BF_getline(ctx_, &bf, static_cast<SHORT>(n), out, &len), 0) << n;
    EXPECT_EQ(len, n % 50 + 1);
    EXPECT_EQ(out[0], n);
  }
  for (int n : {0, 103, -1}) {
    // Both outputs are preset to other values to show that a refused read clears the length and
    // the first byte.
    out[0] = 0x77;
    len = 5;
    EXPECT_EQ(BF_getline(ctx_, &bf, static_cast<SHORT>(n), out, &len), CEERR_SOFTWARE) << n;
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(len, 0);
  }
  Bytes repl(80, 0xAB);
  ASSERT_EQ(BF_replaceline(ctx_, &bf, 3, repl.data()), 0);
  ASSERT_EQ(BF_getline(ctx_, &bf, 3, out, &len), 0);
  EXPECT_EQ(len, 4);  // the line keeps its length
  EXPECT_EQ(out[3], 0xAB);
  EXPECT_EQ(BF_replaceline(ctx_, &bf, 200, repl.data()), CEERR_SOFTWARE);
  ASSERT_EQ(BF_closebuffer(ctx_, &bf), 0);
  EXPECT_EQ(bf.first, 0u);
  // A zeroed record that was never opened has no block to put a line in.
  BFINFO none{};
  EXPECT_EQ(BF_putline(ctx_, &none, repl.data(), 4), CEERR_SOFTWARE);
}

TEST_F(Codec, LineOperations) {
  const Bytes in = {0x80, 0x01, 0x30, 0x00};
  struct Case { SHORT op; ULERROR rc; Bytes want; };
  // From 0 to 4 the operations copy, reverse the bits within each byte, halve the width, halve and
  // mirror, and mirror the whole line. In the halved line a pixel is black if either of its two
  // sources is: pixels 0, 15, 18 and 19 become 0, 7 and 9, or 0x81 0x40.
  const Case cases[] = {
      {0, 0, in},
      {1, 0, {0x01, 0x80, 0x0C, 0x00}},
      {2, 0, {0x81, 0x40, 0x00, 0x00}},
      {3, 0, {0x02, 0x81, 0x00, 0x00}},
      {4, 0, {0x00, 0x0C, 0x80, 0x01}},
      {5, ULERR_OPTION, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Bytes out(4, 0);
    SHORT outlen = -1;
    // For the two halving operations the length counts output bytes, so 2 uses up all 4 input
    // bytes.
    SHORT len = (c.op == 2 || c.op == 3) ? 2 : 4;
    EXPECT_EQ(CE_operation(ctx_, in.data(), len, out.data(), &outlen, c.op), c.rc) << c.op;
    EXPECT_EQ(out, c.want) << c.op;
  }
  Bytes flip(4);
  CE_flipline(ctx_, flip.data(), in.data(), 4);
  EXPECT_EQ(flip, (Bytes{0x00, 0x0C, 0x80, 0x01}));
  Bytes untouched(2, 0x99);
  // An unknown mode writes nothing to the output.
  CE_shrink(ctx_, in.data(), untouched.data(), 2, 7);
  EXPECT_EQ(untouched, Bytes(2, 0x99));
}

TEST_F(Codec, TruncatedStripsGiveTheReadError) {
  writePage("t.001", kovce::samples::textPage(60), TIFF_CODE_MH);
  Bytes b = readBytes("t.001");
  ASSERT_GT(b.size(), 400u);
  // The header still promises the full strip, so the file now ends 200 bytes before its data
  // should. Both readers must notice this at open, before handing out a line.
  b.erase(b.end() - 200, b.end());
  writeBytes("t.001", b);
  TIFFINFO ti;
  EXPECT_EQ(CE_initgetline(ctx_, path("t.001").c_str(), &ti), ULERR_READ);
  CE_closegetline(ctx_, 0);
  CLINEINFO ci;
  ULERROR rc = CE_clineopen(ctx_, &ci, path("t.001").c_str());
  EXPECT_EQ(rc, ULERR_READ);
  EXPECT_EQ(ci.work, 0u);
  EXPECT_EQ(CE_expandfile(ctx_, path("t.001").c_str(), path("t.tif").c_str()), ULERR_READ);
  EXPECT_EQ(CE_rotate(ctx_, path("t.001").c_str(), path("t2.001").c_str(), 2, 2), ULERR_READ);
}

TEST_F(Codec, CompressBandAndBuffer) {
  const Page page = smallPage(16);
  Bytes rows;
  for (const auto& l : page) rows.insert(rows.end(), l.begin(), l.end());
  Bytes band(16 * CE_MAXCODEDLINE), buffer(16 * CE_MAXCODEDLINE);
  SHORT nband = 0, nbuf = 0;
  ASSERT_EQ(CE_compressband(ctx_, rows.data(), 1728, 16, band.data(), &nband), 0);
  // 216 bytes a line are the same 1728 pixels the band call was given, so both must produce
  // identical bytes.
  ASSERT_EQ(CE_compressbuffer(ctx_, rows.data(), 216, 216, 16, buffer.data(), &nbuf), 0);
  ASSERT_EQ(nband, nbuf);
  EXPECT_EQ(Bytes(band.begin(), band.begin() + nband), Bytes(buffer.begin(), buffer.begin() + nbuf));
  // Rows of 100 bytes within a stride of 216: the first 100 bytes of each.
  ASSERT_EQ(CE_compressbuffer(ctx_, rows.data(), 100, 216, 16, buffer.data(), &nbuf), 0);
  SHORT sum = 0;
  for (const auto& l : page) {
    BYTE coded[CE_MAXCODEDLINE];
    SHORT n = 0;
    // 100 bytes are 800 pixels. Each row is coded alone and compared at the running offset, which
    // also shows that the lines follow one another without a gap.
    CE_compress(ctx_, l.data(), 800, coded, &n);
    EXPECT_EQ(0, std::memcmp(coded, buffer.data() + sum, static_cast<size_t>(n)));
    sum = static_cast<SHORT>(sum + n);
  }
  EXPECT_EQ(sum, nbuf);
  // More bytes per line than the stride: the rest of the line is white and
  // nothing past the rows is read.
  Bytes tight(16 * 4, 0xFF);
  // Each row supplies 4 black bytes of the 8 asked for, so every coded line equals that of 0xFF
  // four times followed by four zero bytes.
  ASSERT_EQ(CE_compressbuffer(ctx_, tight.data(), 8, 4, 16, buffer.data(), &nbuf), 0);
  Bytes one = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  BYTE coded[64];
  SHORT n = 0;
  CE_compress(ctx_, one.data(), 64, coded, &n);
  EXPECT_EQ(nbuf, 16 * n);
}
