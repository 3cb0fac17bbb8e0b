// Converted pages against decoders we did not write: sources made by netpbm
// and libtiff tools are converted to LKF, and each page decodes with
// g3topbm -reversebits and, wrapped as a G3 TIFF, with tiffcp/tifftopnm, to
// exactly the source pixels where the image fit rule places them; our
// unpacker's lines likewise. The other way, pbmtog3's coding of a page is
// read back by our unpacker.
#include "engine_fixture.h"

#include "lk_faxview.h"

#include <cstdlib>
#include <cstring>

using namespace larktest;
using namespace lark;

namespace {

struct Pbm {
  int w = 0, h = 0;
  Bytes bits;  // rows of (w + 7) / 8 bytes, 1 = black
  // Rows are padded to whole bytes and the leftmost pixel is the highest bit: with w = 12, x = 10
  // is bit 5 of the row's second byte. There is no range check, so callers keep x and y inside the
  // picture.
  bool px(int x, int y) const {
    return (bits[static_cast<size_t>(y * ((w + 7) / 8) + x / 8)] >> (7 - x % 8)) & 1;
  }
};

Pbm ParsePbm(const Bytes& b) {
  Pbm p;
  size_t i = 2;
  // Skips blanks and "#" comments, which netpbm allows between the header fields, and then reads
  // one decimal number.
  auto number = [&]() {
    while (i < b.size() && (b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t' || b[i] == '#')) {
      if (b[i] == '#')
        while (i < b.size() && b[i] != '\n') ++i;
      else
        ++i;
    }
    int v = 0;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') v = v * 10 + (b[i++] - '0');
    return v;
  };
  // Anything but a raw PBM gives a picture of 0 by 0, which SamePixels then reports as a size
  // difference.
  if (b.size() < 2 || b[0] != 'P' || b[1] != '4') return p;
  p.w = number();
  p.h = number();
  // Exactly one blank separates the height from the pixels. Skipping more could swallow pixel
  // bytes that happen to look like blanks.
  ++i;
  p.bits.assign(b.begin() + static_cast<long>(i), b.end());
  return p;
}

Bytes MakePbm(const Pbm& p) {
  std::string hdr = "P4\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
  Bytes out(hdr.begin(), hdr.end());
  out.insert(out.end(), p.bits.begin(), p.bits.end());
  return out;
}

// The redirection lands on the last command of a chain, and the status of a pipeline is that of
// its last command.
int Sh(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()); }

// The page as the fit rule places the source on a 1728-pixel line.
Pbm Expected(const Pbm& src, std::uint16_t flags, bool high = false) {
  ConverterRec* rec = nullptr;
  CreateConverter(rec, nullptr, nullptr, nullptr, nullptr, "");
  // The converter starts with flags of its own, so all are cleared before the ones under test are
  // set.
  ClearConverterFlags(*rec, 0xFFFF);
  AddConverterFlags(*rec, flags);
  SetConverterHighRes(*rec, high);
  // The engine's own fit rule decides doubling, halving and centring here. The comparison
  // therefore covers how pixels are read, placed and coded, not whether the rule itself picks
  // well.
  ApplyImageFit(*rec, src.w);
  Pbm out;
  out.w = 1728;
  int scale = rec->DoubleWidth ? 2 : 1;
  // Half height keeps rows 0, 2, 4 and so on, so 45 source rows give 23.
  for (int y = 0; y < src.h; y += rec->HalfHeight ? 2 : 1) {
    Bytes row(216, 0);
    for (int x = 0; x < src.w; ++x) {
      // The left margin is 50 pixels and the centre offset counts bytes. With scale 2, offset 3
      // and x = 5 the pixel starts at 50 + 2 * (24 + 5) = 108 and also fills 109. Pixels beyond
      // 1728 are cut off.
      int ox = 50 + scale * (rec->CenterOffset * 8 + x);
      for (int k = 0; k < scale; ++k)
        if (src.px(x, y) && ox + k < 1728) row[static_cast<size_t>(ox + k) / 8] |= static_cast<std::uint8_t>(0x80 >> ((ox + k) % 8));
    }
    out.bits.insert(out.bits.end(), row.begin(), row.end());
    out.h += 1;
  }
  FreeConverter(rec);
  return out;
}

// The coded bytes of a page's line records, without the count words.
Bytes StripRecords(const std::string& lkf, int page, int& lines) {
  Bytes f = ReadAll(lkf);
  // Pages follow the 64-byte file header one after another, each a 16-byte header and its data, so
  // reaching page n means adding up the lengths before it.
  std::uint32_t pos = 64;
  TLkfPageHeader ph;
  for (int p = 1; p <= page; ++p) {
    UnpackPageHeader(f.data() + pos, ph);
    // On the wanted page pos stays at its header, which ph now holds.
    if (p < page) pos += 16 + ph.PageDataLength;
  }
  Bytes out;
  lines = 0;
  // A record is a two-byte count, low byte first, and that many coded bytes.
  for (std::uint32_t at = pos + 16; at < pos + 16 + ph.PageDataLength;) {
    std::uint32_t n = f[at] | (f[at + 1] << 8);
    out.insert(out.end(), f.begin() + at + 2, f.begin() + at + 2 + n);
    at += 2 + n;
    ++lines;
  }
  lines -= 1;  // the page end record
  return out;
}

// A one-strip G3 TIFF (FillOrder 2) around raw coded data.
Bytes G3Tiff(const Bytes& data, int lines) {
  struct Tag {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  // The data follows the 8-byte TIFF header directly, and the tag directory comes after the data.
  const std::uint32_t dataAt = 8;
  // TIFF wants the tags in rising order. Compression 3 with options 0 means one-dimensional G3,
  // and photometric 0 means that zero bits are white. The line count has to be right, since it
  // gives both the image height and the rows of the single strip.
  std::vector<Tag> tags = {{256, 4, 1728}, {257, 4, static_cast<std::uint32_t>(lines)}, {258, 3, 1}, {259, 3, 3},
                           {262, 3, 0},    {266, 3, 2},    {273, 4, dataAt},    {277, 3, 1},    {278, 4, static_cast<std::uint32_t>(lines)},
                           {279, 4, static_cast<std::uint32_t>(data.size())},  {292, 4, 0}};
  Bytes t = {'I', 'I', 42, 0};
  // The directory's offset is the 8 header bytes plus the data size.
  Put32(t, dataAt + static_cast<std::uint32_t>(data.size()));
  t.insert(t.end(), data.begin(), data.end());
  Put16(t, static_cast<std::uint32_t>(tags.size()));
  for (const auto& g : tags) {
    Put16(t, g.tag);
    Put16(t, g.type);
    Put32(t, 1);
    // Short values may be written as 32 bits too: in an Intel-order file their two bytes come
    // first and the rest is padding.
    Put32(t, g.value);
  }
  Put32(t, 0);
  return t;
}

::testing::AssertionResult SamePixels(const Pbm& got, const Pbm& want) {
  // The sizes are compared first, because px would read outside the smaller picture.
  if (got.w != want.w || got.h != want.h)
    return ::testing::AssertionFailure() << "size " << got.w << "x" << got.h << " vs " << want.w << "x" << want.h;
  // Pixels are compared one by one, not as bytes, since tools may leave different padding bits at
  // the end of a row. The first difference is named.
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x)
      if (got.px(x, y) != want.px(x, y)) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
  return ::testing::AssertionSuccess();
}

// Each line must hold 216 bytes, 1728 / 8, or the rows after it shift.
Pbm FromLines(const Lines& lines) {
  Pbm p;
  p.w = 1728;
  for (const auto& l : lines) {
    p.bits.insert(p.bits.end(), l.begin(), l.end());
    p.h += 1;
  }
  return p;
}

// Checks page `page` of `lkf` with the three decoders.
void CheckPage(const std::string& dir, const std::string& lkf, int page, const Pbm& want, const std::string& what) {
  int lines = 0;
  // The same stripped bytes go to both outside decoders, while the unpacker below reads the LKF
  // file itself with its count words.
  Bytes g3 = StripRecords(lkf, page, lines);
  WriteAll(dir + "/page.g3", g3);
  // LKF codes are stored lowest bit first, hence -reversebits. A failed assertion leaves this
  // helper only; the calling test goes on.
  ASSERT_EQ(Sh("g3topbm -reversebits " + dir + "/page.g3 > " + dir + "/g3.pbm"), 0) << what;
  EXPECT_TRUE(SamePixels(ParsePbm(ReadAll(dir + "/g3.pbm")), want)) << what << " (g3topbm)";
  WriteAll(dir + "/page.tif", G3Tiff(g3, lines));
  ASSERT_EQ(Sh("tiffcp -c none " + dir + "/page.tif " + dir + "/plain.tif && tifftopnm " + dir + "/plain.tif > " + dir +
               "/tiff.pbm"),
            0)
      << what;
  EXPECT_TRUE(SamePixels(ParsePbm(ReadAll(dir + "/tiff.pbm")), want)) << what << " (libtiff)";
  Lines ours;
  ASSERT_EQ(DecodePage(lkf, page, ours), 0) << what;
  EXPECT_TRUE(SamePixels(FromLines(ours), want)) << what << " (unpacker)";
}

int ConvertFile(const ReaderKind& kind, const std::string& in, const std::string& out, std::uint16_t flags) {
  ConverterRec* rec = nullptr;
  int r = kind.create(rec);
  // A failed create returns its negative code at once, before any use of the record; after a
  // conversion the record is freed whether it worked or not.
  if (r < 0) return r;
  ClearConverterFlags(*rec, 0xFFFF);
  AddConverterFlags(*rec, flags);
  r = ConvertToLkf(*rec, in, out);
  kind.free(rec);
  return r;
}

// A test picture with short and long runs of both colours, runs crossing
// bytes and a run over 64 pixels at the right edge.
Pbm Pattern(int w, int h) {
  Pbm p;
  p.w = w;
  p.h = h;
  int rb = (w + 7) / 8;
  p.bits.assign(static_cast<size_t>(rb * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row y has runs of 1 + y % 7 pixels, one black in three. Every fifth row ends in 99 black
      // pixels, enough to need a make-up code, and the diagonal breaks up the regular runs. With a
      // width below 100 those fifth rows are black throughout.
      bool black = (x / (1 + y % 7)) % 3 == 0 || (x > w - 100 && y % 5 == 0) || x == y;
      if (black) p.bits[static_cast<size_t>(y * rb + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  return p;
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    // `which` fails if one tool is missing. The skip also keeps the test body from running, so dir
    // being empty then does no harm.
    if (Sh("which pbmtext pamtotiff tiffcp tifftopnm g3topbm ppmtopcx ppmtobmp pbmtog3 >/dev/null") != 0)
      GTEST_SKIP() << "netpbm or libtiff tools missing";
    dir = ScratchDir();
  }
  std::string dir;
};

}  // namespace

TEST_F(Interop, ImageSourcesConvertToTheirPixels) {
  ASSERT_EQ(Sh("pbmtext 'Paperlark 0123 fax' > " + dir + "/text.pbm"), 0);
  // 1203 pixels leave 3 bits in the last byte of a row, which tests the padding. The 45 rows do
  // not divide by 7, so the TIFF with strips of 7 ends in a strip of 3.
  WriteAll(dir + "/pattern.pbm", MakePbm(Pattern(1203, 45)));
  struct Case {
    const char* what;
    std::string make;  // shell command from $S (a PBM) to $O
    ReaderKind kind;
  } cases[] = {
      {"TIFF plain, Intel", "pamtotiff -none $S > $O", kTiff},
      {"TIFF PackBits, Intel", "pamtotiff -packbits $S > $O", kTiff},
      {"TIFF plain, Motorola, strips of 7", "pamtotiff -none $S > $O.a && tiffcp -B -r 7 $O.a $O", kTiff},
      {"TIFF PackBits, Motorola, strips of 5",
       "pamtotiff -none $S > $O.a && tiffcp -B -c packbits -r 5 $O.a $O", kTiff},
      {"TIFF PackBits, Intel, strips of 9",
       "pamtotiff -none $S > $O.a && tiffcp -L -c packbits -r 9 $O.a $O", kTiff},
      {"PCX", "ppmtopcx $S > $O", kPcx},
      {"BMP 1 bit", "ppmtobmp -bpp 1 $S > $O", kBmp},
      {"BMP 24 bits", "ppmtobmp -bpp 24 $S > $O", kBmp},
  };
  struct Option {
    std::uint16_t flags;
  } options[] = {{0}, {coDoubleWidth | coCenterImage}, {coHalfHeight | coCenterImage}};
  for (const char* src : {"text", "pattern"}) {
    Pbm pbm = ParsePbm(ReadAll(dir + "/" + src + ".pbm"));
    // A picture that could not be read has width 0; without this stop it would be compared with an
    // empty page.
    ASSERT_GT(pbm.w, 0);
    // Two sources, eight formats and three sets of flags make 48 conversions, each checked by
    // three decoders.
    for (const auto& c : cases) {
      std::string make = c.make, s = dir + "/" + src + ".pbm", o = dir + "/in.img";
      // The loop ends because the path put in does not itself contain the mark it replaces.
      for (size_t p; (p = make.find("$S")) != std::string::npos;) make.replace(p, 2, s);
      for (size_t p; (p = make.find("$O")) != std::string::npos;) make.replace(p, 2, o);
      ASSERT_EQ(Sh(make), 0) << make;
      for (const auto& opt : options) {
        std::string what = std::string(c.what) + " of " + src + ", flags " + std::to_string(opt.flags);
        ASSERT_EQ(ConvertFile(c.kind, o, dir + "/out.lkf", opt.flags), 0) << what;
        CheckPage(dir, dir + "/out.lkf", 1, Expected(pbm, opt.flags), what);
      }
    }
  }
}

TEST_F(Interop, DcxPagesInTableOrder) {
  // The three sizes differ, so pages in the wrong order cannot pass as each other.
  Pbm a = Pattern(300, 20), b = Pattern(500, 11), c = Pattern(64, 3);
  Bytes dcx;
  Put32(dcx, 0x3ADE68B1);
  std::vector<Bytes> pcx;
  for (const Pbm* p : {&a, &b, &c}) {
    WriteAll(dir + "/p.pbm", MakePbm(*p));
    ASSERT_EQ(Sh("ppmtopcx " + dir + "/p.pbm > " + dir + "/p.pcx"), 0);
    pcx.push_back(ReadAll(dir + "/p.pcx"));
  }
  // The table lists page 1 last in the file, so table order and file order differ.
  std::uint32_t at = 4 + 4 * 4;
  // The header takes 20 bytes: the leading number, three offsets and the zero that ends the table.
  // B therefore starts at 20, followed by C and then A.
  std::uint32_t offB = at, offC = offB + static_cast<std::uint32_t>(pcx[1].size()),
                offA = offC + static_cast<std::uint32_t>(pcx[2].size());
  Put32(dcx, offA);
  Put32(dcx, offB);
  Put32(dcx, offC);
  Put32(dcx, 0);
  // The order B, C, A has to match the offsets worked out above.
  for (int i : {1, 2, 0}) dcx.insert(dcx.end(), pcx[static_cast<size_t>(i)].begin(), pcx[static_cast<size_t>(i)].end());
  WriteAll(dir + "/doc.dcx", dcx);
  ASSERT_EQ(ConvertFile(kDcx, dir + "/doc.dcx", dir + "/doc.lkf", coCenterImage), 0);
  TLkfFileHeader h;
  ASSERT_EQ(ReadLkfHeader(dir + "/doc.lkf", h), 0);
  ASSERT_EQ(h.PageCount, 3);
  CheckPage(dir, dir + "/doc.lkf", 1, Expected(a, coCenterImage), "DCX page 1");
  CheckPage(dir, dir + "/doc.lkf", 2, Expected(b, coCenterImage), "DCX page 2");
  CheckPage(dir, dir + "/doc.lkf", 3, Expected(c, coCenterImage), "DCX page 3");
}

// A page received as one T.4 stream (no length words), coded by pbmtog3.
TEST_F(Interop, UnpackerReadsPbmtog3Pages) {
  // A width of 1728 fills the fax line exactly, so no fit rule is involved and the source itself
  // is what the unpacker must return.
  Pbm src = Pattern(1728, 40);
  WriteAll(dir + "/full.pbm", MakePbm(src));
  ASSERT_EQ(Sh("pbmtog3 -reversebits " + dir + "/full.pbm > " + dir + "/full.g3"), 0);
  Bytes g3 = ReadAll(dir + "/full.g3");
  TLkfFileHeader fh;
  // The file is put together by hand: file header, page header with the data length, then the
  // coded stream. The engine's own writer would add its records, which this case must do without.
  SetLkfMagic(fh);
  fh.PageCount = 1;
  fh.FirstPageOffset = 64;
  Bytes f(64 + 16);
  PackFileHeader(fh, f.data());
  TLkfPageHeader ph;
  ph.PageDataLength = static_cast<std::uint32_t>(g3.size());
  PackPageHeader(ph, f.data() + 64);
  f.insert(f.end(), g3.begin(), g3.end());
  WriteAll(dir + "/rx.lkf", f);
  Lines ours;
  ASSERT_EQ(DecodePage(dir + "/rx.lkf", 1, ours), 0);
  EXPECT_TRUE(SamePixels(FromLines(ours), src));
}

namespace {

// A window's PNG dump read back through netpbm as bits (1 = black).
Pbm DumpAsPbm(HWND wnd, const std::string& dir) {
  // Carries out any pending painting, so the dump shows the state set just before.
  UpdateWindow(wnd);
  EXPECT_TRUE(kovplat::dump_window_png(wnd, dir + "/dump.png"));
  // -threshold turns each grey value into black or white directly; the default dithering would
  // scatter dots and spoil an exact comparison.
  EXPECT_EQ(Sh("pngtopnm " + dir + "/dump.png | ppmtopgm | pgmtopbm -threshold > " + dir + "/dump.pbm"), 0);
  return ParsePbm(ReadAll(dir + "/dump.pbm"));
}

}  // namespace

// The viewer's PNG dumps equal the page as scaled and rotated.
TEST_F(Interop, ViewerDumpsShowTheTransformedPage) {
  Pbm page;
  page.w = 1728;
  Lines lines;
  for (int y = 0; y < 60; ++y) {
    // Rows 10 to 29 carry two fixed bars, and the others a two-pixel dot that moves right by two
    // pixels a row, so no turn or mirror image looks like the page.
    Bytes l = y >= 10 && y < 30 ? LineWith(1728, {{100, 140}, {300, 302}}) : LineWith(1728, {{2 * y, 2 * y + 2}});
    // The last row is black at the right end, which a turn by 180 degrees brings to the top left
    // corner, inside the small window.
    if (y == 59) l = LineWith(1728, {{1700, 1728}});
    lines.push_back(l);
    page.bits.insert(page.bits.end(), l.begin(), l.end());
    page.h += 1;
  }
  WriteLkf(dir + "/p.lkf", {lines}, true);

  TForm form;
  auto* viewer = new TLarkFaxViewer(&form);
  viewer->SetParent(&form);
  // Without a border the client area starts at the window's corner, so dump and page coordinates
  // agree.
  viewer->SetBorderStyle(bsNone);
  viewer->SetBounds(0, 0, 400, 300);
  ShowWindow(form.Handle(), SW_SHOW);
  viewer->SetFileName(dir + "/p.lkf");
  struct View {
    const char* what;
    int rotation;
    unsigned hdiv;
    // Gives the page pixel that belongs at window position x, y. At 90 degrees the window's column
    // counts page rows from the bottom, so the page's lower left corner lands at the top left.
    // Half width takes every second pixel. The height test keeps px within the page.
    bool (*px)(const Pbm& p, int x, int y);
  } views[] = {
      {"as is", 0, 1, [](const Pbm& p, int x, int y) { return y < p.h && p.px(x, y); }},
      {"half width", 0, 2, [](const Pbm& p, int x, int y) { return y < p.h && p.px(2 * x, y); }},
      {"90 degrees", 1, 1, [](const Pbm& p, int x, int y) { return x < p.h && p.px(y, p.h - 1 - x); }},
      {"180 degrees", 2, 1, [](const Pbm& p, int x, int y) { return y < p.h && p.px(p.w - 1 - x, p.h - 1 - y); }},
  };
  for (const auto& v : views) {
    viewer->SetRotationStep(v.rotation);
    viewer->SetScaling(v.hdiv != 1);
    viewer->SetHorizDiv(v.hdiv);
    Pbm got = DumpAsPbm(viewer->Handle(), dir);
    // The size must be certain before the loop below writes into got.bits with rows of 50 bytes.
    ASSERT_EQ(got.w, 400) << v.what;
    ASSERT_EQ(got.h, 300) << v.what;
    Pbm want;
    want.w = 400;
    want.h = 300;
    want.bits.assign(50 * 300, 0);
    // The page shows in the client area; the window's scroll bars take the rest.
    RECT client{};
    GetClientRect(viewer->Handle(), &client);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const size_t at = static_cast<size_t>(y * 50 + x / 8);
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        if (x >= client.right || y >= client.bottom) {
          // Outside the client area the dump is cleared and want stays white, so the scroll bars
          // never count as a difference.
          got.bits[at] = static_cast<std::uint8_t>(got.bits[at] & ~bit);
        } else if (v.px(page, x, y)) {
          want.bits[at] |= bit;
        }
      }
    EXPECT_TRUE(SamePixels(got, want)) << v.what;
  }
}
