// Our page files against libtiff's tools: tiffinfo reads them, tiffcp
// decodes our MH data to exactly our pixels, and pages that tiffcp codes in
// CCITT Group 3 1-D (either fill order) decode correctly through our reader.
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
// first (fill order 1), 0 = white, one strip.
Bytes plainTiff(const Page& page) {
  Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct E { unsigned tag, type, count, value; };
  unsigned h = static_cast<unsigned>(page.size());
  const unsigned n = 10, data = 8 + 2 + 12 * n + 4 + 16;
  const E e[n] = {{256, 3, 1, 1728}, {257, 3, 1, h},     {258, 3, 1, 1},
                  {259, 3, 1, 1},    {262, 3, 1, 0},     {273, 4, 1, data},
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
  for (const auto& l : page) f.insert(f.end(), l.begin(), l.end());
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
