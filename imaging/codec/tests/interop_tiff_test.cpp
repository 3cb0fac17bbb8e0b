// Our page files against libtiff's tools: tiffinfo reads them, tiffcp
// decodes our MH data to exactly our pixels, and pages that tiffcp codes in
// CCITT Group 3 1-D (either fill order) decode correctly through our reader.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec_fixture.h"

using namespace cetest;
using kovce::samples::Page;

namespace {

bool haveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void le16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void le32(Bytes& b, size_t at, unsigned v) {
  le16(b, at, v & 0xFFFF);
  le16(b, at + 2, v >> 16);
}

// An uncompressed TIFF as the TIFF standard has it: most significant bit
// first (fill order 1), 0 = white, one strip. With photometric 1 (black is
// zero) the same picture is stored with its bits turned.
Bytes plainTiff(const Page& page, unsigned photometric = 0) {
  Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct E { unsigned tag, type, count, value; };
  unsigned h = static_cast<unsigned>(page.size());
  const unsigned n = 10, data = 8 + 2 + 12 * n + 4 + 16;
  const E e[n] = {{256, 3, 1, 1728}, {257, 3, 1, h},     {258, 3, 1, 1},
                  {259, 3, 1, 1},    {262, 3, 1, photometric}, {273, 4, 1, data},
                  {278, 3, 1, h},    {279, 4, 1, 216 * h}, {282, 5, 1, data - 16},
                  {283, 5, 1, data - 8}};
  f.resize(data, 0);
  le16(f, 8, n);
  for (unsigned i = 0; i < n; ++i) {
    size_t at = 10 + 12 * i;
    le16(f, at, e[i].tag); le16(f, at + 2, e[i].type); le32(f, at + 4, e[i].count);
    le32(f, at + 8, e[i].value);
  }
  le32(f, data - 16, 200); le32(f, data - 12, 1); le32(f, data - 8, 200); le32(f, data - 4, 1);
  for (const auto& l : page)
    for (std::uint8_t b : l) f.push_back(photometric == 1 ? static_cast<std::uint8_t>(~b) : b);
  return f;
}

}  // namespace

class InteropTiff : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    if (!haveTool("tiffcp") || !haveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools not installed";
  }
  int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>" + path("err.txt")).c_str()); }
};

TEST_F(InteropTiff, TiffinfoAndTiffcpReadOurPages) {
  for (const Page& page : {kovce::samples::textPage(300), kovce::samples::halftonePage(120),
                           kovce::samples::runsPage(150)}) {
    writePage("our.001", page, TIFF_CODE_MH);
    ASSERT_EQ(run("tiffinfo " + path("our.001")), 0);
    std::system(("tiffinfo " + path("our.001") + " > " + path("info.txt") + " 2>&1").c_str());
    Bytes info = readBytes("info.txt");
    std::string text(info.begin(), info.end());
    EXPECT_NE(text.find("CCITT Group 3"), std::string::npos) << text;
    EXPECT_NE(text.find("1728"), std::string::npos) << text;
    // libtiff decodes our strip into a plain uncompressed TIFF ...
    ASSERT_EQ(run("tiffcp -c none -f msb2lsb -r 60000 " + path("our.001") + " " + path("plain.tif")), 0);
    // ... which our general reader reads back line for line.
    Page back = readPage("plain.tif");
    ASSERT_EQ(back.size(), page.size());
    for (size_t y = 0; y < page.size(); ++y) ASSERT_EQ(back[y], page[y]) << "line " << y;
  }
}

TEST_F(InteropTiff, PagesCodedByTiffcpDecodeThroughOurReader) {
  const Page page = kovce::samples::textPage(250, 4);
  writeBytes("plain.tif", plainTiff(page));
  for (const char* fill : {"lsb2msb", "msb2lsb"}) {
    ASSERT_EQ(run(std::string("tiffcp -c g3:1d -f ") + fill + " -r 60000 " + path("plain.tif") + " " +
                  path("g3.tif")),
              0)
        << fill;
    TIFFINFO ti;
    ASSERT_EQ(UL_gettiff(ctx_, path("g3.tif").c_str(), &ti, 0), 0) << fill;
    EXPECT_EQ(ti.compression, TIFF_CODE_MH);
    Page back = readPage("g3.tif");
    ASSERT_EQ(back.size(), page.size());
    for (size_t y = 0; y < page.size(); ++y) ASSERT_EQ(back[y], page[y]) << fill << " line " << y;
  }
}

// tiffinfo reads every page we write without a warning, except the two about
// the marker entry (its tag is private and its value points nowhere by
// design), and shows both names as set at the last header reset. The page is
// created as the receive side does (the default length, names filled in
// later), and grows past the length of the first write.
TEST_F(InteropTiff, TiffinfoWarnsOnlyAboutTheMarker) {
  struct Case { const char* made; const char* final; int rows; };
  const Case cases[] = {
      {"", "", 40},                                            // nothing named
      {"", "Fax received at 12/14/2026 02:06 PM Page 1", 2300},  // named at reset, taller than 2176
      {"AB", "XYZ", 40},                                       // short names live in the entry
      {"A LONG FIRST NAME", "ABCD", 40},                       // shorter at reset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("made \"") + c.made + "\", final \"" + c.final + "\"");
    TIFFINFO ti = info(1728, 2176, TIFF_CODE_MH);
    std::strcpy(ti.software, c.made);
    std::strcpy(ti.docname, c.made);
    TIFFFILE tf;
    ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("named.001").c_str()), 0);
    BYTE white[216] = {}, coded[64];
    long sum = 0;
    for (int y = 0; y < c.rows; ++y) {
      SHORT n = 0;
      ASSERT_EQ(CE_compress(ctx_, white, 1728, coded, &n), 0);
      ASSERT_EQ(UL_writetiffdata(ctx_, &tf, coded, static_cast<DWORD>(n)), 0);
      sum += n;
    }
    ASSERT_EQ(UL_writetiffdata(ctx_, &tf, CE_rtc(), CE_RTCSIZE), 0);
    ti.length = static_cast<SHORT>(c.rows);
    ti.stripbytes = sum + CE_RTCSIZE;
    std::strcpy(ti.software, c.final);
    std::strcpy(ti.docname, c.final);
    ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);

    ASSERT_EQ(std::system(("tiffinfo " + path("named.001") + " >" + path("out.txt") + " 2>" + path("err.txt")).c_str()), 0);
    Bytes err = readBytes("err.txt"), out = readBytes("out.txt");
    std::string errs(err.begin(), err.end()), outs(out.begin(), out.end());
    size_t start = 0;
    while (start < errs.size()) {
      size_t end = errs.find('\n', start);
      if (end == std::string::npos) end = errs.size();
      std::string line = errs.substr(start, end - start);
      EXPECT_TRUE(line.empty() || line.find("43981") != std::string::npos) << line;
      start = end + 1;
    }
    const std::string name = c.final[0] ? c.final : c.made;
    EXPECT_NE(outs.find("DocumentName: " + name + "\n"), std::string::npos) << outs;
    EXPECT_NE(outs.find("Software: " + name + "\n"), std::string::npos) << outs;
    EXPECT_NE(outs.find("Rows/Strip: " + std::to_string(c.rows) + "\n"), std::string::npos) << outs;
  }
}

// Pages as netpbm and libtiff make them: ppm2tiff leaves the bit order and
// the subfile type out (TIFF's defaults: most significant bit first, a full
// page), tiffcp puts two such pages into one file. Every page is counted,
// decoded, and written out as a page of our own in the line's bit order;
// a page the senders cannot send is refused with its number.
TEST_F(InteropTiff, EveryPageOfAFileOfOtherProgramsIsCheckedAndWrittenOut) {
  if (!haveTool("ppm2tiff")) GTEST_SKIP() << "netpbm's ppm2tiff not installed";
  const Page one = kovce::samples::textPage(220, 5), two = kovce::samples::runsPage(180, 6);
  auto pbm = [&](const std::string& name, const Page& page) {
    Bytes b;
    const std::string head = "P4\n1728 " + std::to_string(page.size()) + "\n";
    b.assign(head.begin(), head.end());
    for (const auto& line : page) b.insert(b.end(), line.begin(), line.end());
    writeBytes(name, b);
  };
  pbm("one.pbm", one);
  pbm("two.pbm", two);
  ASSERT_EQ(run("ppm2tiff -c g3 " + path("one.pbm") + " " + path("one.tif")), 0);
  ASSERT_EQ(run("ppm2tiff -c g3 " + path("two.pbm") + " " + path("two.tif")), 0);
  ASSERT_EQ(run("tiffcp " + path("one.tif") + " " + path("two.tif") + " " + path("both.tif")), 0);
  // A page ppm2tiff wrote, as our reader and the senders' check see it.
  EXPECT_EQ(readPage("one.tif"), one);
  SHORT pages = 0, bad = -1;
  ASSERT_EQ(CE_checkpages(ctx_, path("one.tif").c_str(), &pages, &bad), 0);
  EXPECT_EQ(pages, 1);
  ASSERT_EQ(CE_checkpages(ctx_, path("both.tif").c_str(), &pages, &bad), 0);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(bad, 0);
  const Page* want[] = {&one, &two};
  for (SHORT k = 1; k <= 2; ++k) {
    const std::string out = "page.00" + std::to_string(k);
    ASSERT_EQ(CE_writepage(ctx_, path("both.tif").c_str(), k, path(out).c_str()), 0);
    EXPECT_EQ(readPage(out), *want[k - 1]) << "page " << k;
    // Our own form: the fixed block, bit order 2, and tiffcp decodes it.
    CLINEINFO ci;
    ASSERT_EQ(CE_clineopen(ctx_, &ci, path(out).c_str()), 0);
    EXPECT_EQ(ci.reverse, 0);
    CE_clineclose(ctx_, &ci);
    EXPECT_EQ(run("tiffcp -c none " + path(out) + " " + path("check.tif")), 0);
    EXPECT_EQ(CE_checkpages(ctx_, path(out).c_str(), &pages, &bad), 0);
    EXPECT_EQ(pages, 1);
  }
  EXPECT_NE(CE_writepage(ctx_, path("both.tif").c_str(), 3, path("page.003").c_str()), 0);

  // Pages the senders cannot send: the second page two-dimensional or
  // Group 4, its bit order said wrongly, its strip cut off by the file's end.
  ASSERT_EQ(run("tiffcp -c g3:2d " + path("two.tif") + " " + path("two2d.tif")), 0);
  ASSERT_EQ(run("tiffcp -c g4 " + path("two.tif") + " " + path("twog4.tif")), 0);
  ASSERT_EQ(run("tiffcp -f lsb2msb -c none " + path("two.tif") + " " + path("raw.tif")), 0);
  ASSERT_EQ(run("tiffcp " + path("one.tif") + " " + path("two2d.tif") + " " + path("with2d.tif")), 0);
  ASSERT_EQ(run("tiffcp " + path("one.tif") + " " + path("twog4.tif") + " " + path("withg4.tif")), 0);
  // The second page's bytes least significant bit first while its tag says
  // the other order.
  ASSERT_EQ(run("tiffcp -f lsb2msb " + path("two.tif") + " " + path("lsb.tif")), 0);
  ASSERT_EQ(run("tiffcp " + path("one.tif") + " " + path("lsb.tif") + " " + path("withlying.tif")), 0);
  const auto get16 = [](const Bytes& b, size_t at) { return static_cast<unsigned>(b[at] | (b[at + 1] << 8)); };
  const auto get32 = [&](const Bytes& b, size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); };
  const auto second = [&](const Bytes& b) { return get32(b, get32(b, 4) + 2 + 12 * get16(b, get32(b, 4))); };
  // The entry of the given tag in the IFD at ifd.
  const auto entry = [&](const Bytes& b, size_t ifd, unsigned tag) -> size_t {
    for (unsigned i = 0, n = get16(b, ifd); i < n; ++i)
      if (get16(b, ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i;
    return 0;
  };
  Bytes lying = readBytes("withlying.tif");
  const size_t fill = entry(lying, second(lying), 266);
  ASSERT_NE(fill, 0u);
  ASSERT_EQ(lying[fill + 8], 2);
  lying[fill + 8] = 1;
  writeBytes("withlying.tif", lying);
  // The second page's strip running past the end of the file.
  Bytes cut = readBytes("both.tif");
  const size_t count = entry(cut, second(cut), 279);
  ASSERT_NE(count, 0u);
  le32(cut, count + 8, static_cast<unsigned>(cut.size()));
  writeBytes("cut.tif", cut);
  struct Case {
    const char* file;
    ULERROR rc;
    SHORT page;
  } cases[] = {{"with2d.tif", ULERR_NOTTIFF, 2},       {"withg4.tif", ULERR_NOTTIFF, 2},
               {"withlying.tif", CEERR_IMAGEDATA, 2}, {"cut.tif", ULERR_READ, 2},
               {"raw.tif", CEERR_IMAGEDATA, 1}};
  for (const Case& c : cases) {
    pages = 9;
    EXPECT_EQ(CE_checkpages(ctx_, path(c.file).c_str(), &pages, &bad), c.rc) << c.file;
    EXPECT_EQ(bad, c.page) << c.file;
    EXPECT_EQ(pages, 0) << c.file;
  }
}

// A page that says black is zero (photometric 1), coded by tiffcp from the
// same picture: its codes' white runs are the picture's black. Written out
// for the senders, it is turned to the line's sense: its lines decode to
// the picture itself (not its negative), it says photometric 0, libtiff
// reads it, and the check passes it.
TEST_F(InteropTiff, APageThatSaysBlackIsZeroIsWrittenInTheLinesSense) {
  const Page picture = kovce::samples::textPage(240, 7);
  writeBytes("mib_raw.tif", plainTiff(picture, 1));
  for (const char* fill : {"lsb2msb", "msb2lsb"}) {
    SCOPED_TRACE(fill);
    ASSERT_EQ(run(std::string("tiffcp -c g3:1d -r 60000 -f ") + fill + " " + path("mib_raw.tif") + " " + path("mib.tif")), 0);
    SHORT pages = 0, bad = -1;
    ASSERT_EQ(CE_checkpages(ctx_, path("mib.tif").c_str(), &pages, &bad), 0);
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(CE_writepage(ctx_, path("mib.tif").c_str(), 1, path("page.001").c_str()), 0);
    EXPECT_EQ(readPage("page.001"), picture);
    TIFFINFO ti{};
    ASSERT_EQ(UL_gettiff(ctx_, path("page.001").c_str(), &ti, 0), 0);
    EXPECT_EQ(ti.photometric, 0);
    EXPECT_EQ(ti.width, 1728);
    EXPECT_EQ(ti.length, static_cast<SHORT>(picture.size()));
    EXPECT_EQ(run("tiffcp -c none " + path("page.001") + " " + path("check.tif")), 0);
    ASSERT_EQ(CE_checkpages(ctx_, path("page.001").c_str(), &pages, &bad), 0);
  }
  // A page that says white is zero is written as it was.
  writeBytes("plain.tif", plainTiff(picture));
  ASSERT_EQ(run("tiffcp -c g3:1d -r 60000 " + path("plain.tif") + " " + path("miw.tif")), 0);
  ASSERT_EQ(CE_writepage(ctx_, path("miw.tif").c_str(), 1, path("page.002").c_str()), 0);
  EXPECT_EQ(readPage("page.002"), picture);
}

// The senders announce 1728 pixels to every far end and send a page's
// lines as they stand: pages 2048 and 2432 pixels wide (B4, A3) are
// refused by the check, naming the page, as a form this system does not
// send; 1728 passes.
TEST_F(InteropTiff, OnlyPagesOfTheLinesWidthPassTheCheck) {
  if (!haveTool("ppm2tiff")) GTEST_SKIP() << "netpbm's ppm2tiff not installed";
  auto pbm = [&](const std::string& name, int width, int lines) {
    Bytes b;
    const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(lines) + "\n";
    b.assign(head.begin(), head.end());
    for (int y = 0; y < lines; ++y)
      for (int x = 0; x < width / 8; ++x) b.push_back(static_cast<std::uint8_t>((x + y) % 7 == 0 ? 0xF0 : 0));
    writeBytes(name, b);
  };
  struct Case {
    int width;
    ULERROR rc;
  } cases[] = {{1728, 0}, {2048, ULERR_NOTTIFF}, {2432, ULERR_NOTTIFF}};
  pbm("a4.pbm", 1728, 60);
  ASSERT_EQ(run("ppm2tiff -c g3 " + path("a4.pbm") + " " + path("a4.tif")), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string name = "w" + std::to_string(c.width);
    pbm(name + ".pbm", c.width, 60);
    ASSERT_EQ(run("ppm2tiff -c g3 " + path(name + ".pbm") + " " + path(name + ".tif")), 0);
    SHORT pages = 9, bad = -1;
    EXPECT_EQ(CE_checkpages(ctx_, path(name + ".tif").c_str(), &pages, &bad), c.rc);
    EXPECT_EQ(bad, c.rc ? 1 : 0);
    EXPECT_EQ(pages, c.rc ? 0 : 1);
    // Behind a page of the line's width: the second page is named.
    ASSERT_EQ(run("tiffcp " + path("a4.tif") + " " + path(name + ".tif") + " " + path(name + "two.tif")), 0);
    EXPECT_EQ(CE_checkpages(ctx_, path(name + "two.tif").c_str(), &pages, &bad), c.rc);
    EXPECT_EQ(bad, c.rc ? 2 : 0);
  }
}

// A page that says black is zero with a few damaged lines (coded short),
// which the check lets through as it does on any page: turned to the
// line's sense it keeps its length, as the same page saying white is zero
// does when it is sent as it stands. A damaged line goes out as the line
// before it (what a far end shows for it); no line below moves up.
TEST_F(InteropTiff, ABlackIsZeroPageWithDamagedLinesKeepsItsLength) {
  const Page picture = kovce::samples::textPage(200, 3);
  const int damaged[] = {50, 100, 150};
  auto is_damaged = [&](size_t y) { return std::find(std::begin(damaged), std::end(damaged), static_cast<int>(y)) != std::end(damaged); };
  TIFFINFO ti = info(1728, static_cast<int>(picture.size()), TIFF_CODE_MH);
  TIFFFILE tf;
  ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("mib.tif").c_str()), 0);
  std::vector<BYTE> coded(4096);
  long sum = 0;
  for (size_t y = 0; y < picture.size(); ++y) {
    std::vector<BYTE> raw(picture[y].begin(), picture[y].end());
    for (BYTE& b : raw) b = static_cast<BYTE>(~b);
    SHORT n = 0;
    ASSERT_EQ(CE_compress(ctx_, raw.data(), is_damaged(y) ? 864 : 1728, coded.data(), &n), 0);
    ASSERT_EQ(UL_writetiffdata(ctx_, &tf, coded.data(), static_cast<DWORD>(n)), 0);
    sum += n;
  }
  ASSERT_EQ(UL_writetiffdata(ctx_, &tf, CE_rtc(), CE_RTCSIZE), 0);
  ti.stripbytes = sum + CE_RTCSIZE;
  ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  ASSERT_EQ(run("tiffset -s 262 1 " + path("mib.tif")), 0);
  SHORT pages = 0, bad = -1;
  ASSERT_EQ(CE_checkpages(ctx_, path("mib.tif").c_str(), &pages, &bad), 0);
  ASSERT_EQ(CE_writepage(ctx_, path("mib.tif").c_str(), 1, path("page.001").c_str()), 0);
  TIFFINFO out{};
  ASSERT_EQ(UL_gettiff(ctx_, path("page.001").c_str(), &out, 0), 0);
  EXPECT_EQ(out.photometric, 0);
  ASSERT_EQ(out.length, static_cast<SHORT>(picture.size()));
  const Page back = readPage("page.001");
  for (size_t y = 0; y < picture.size(); ++y)
    EXPECT_EQ(back[y], picture[is_damaged(y) ? y - 1 : y]) << "line " << y;
}
