// PCX, DCX and BMP files against netpbm and ImageMagick: what we write they
// read to the same pixels, and what they write we read to the same pixels.
#include "conv_fixture.h"

using namespace convtest;

namespace {

bool haveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class Interop : public Conv {
 protected:
  void SetUp() override {
    Conv::SetUp();
    for (const char* t : {"pcxtoppm", "ppmtopcx", "bmptopnm", "ppmtobmp", "convert"})
      if (!haveTool(t)) GTEST_SKIP() << t << " is not installed";
  }
  int run(const std::string& cmd) {
    return std::system((cmd + " 2>>" + path("tools.err")).c_str());
  }
  // A picture read by a tool that writes PNM on its standard output.
  Picture pnm(const std::string& cmd) {
    Picture p;
    EXPECT_EQ(run(cmd + " > " + path("out.pnm")), 0) << cmd;
    EXPECT_TRUE(readPnm(path("out.pnm"), p)) << cmd;
    return p;
  }
  static void expectSame(const Picture& pic, const Page& page, int width, const char* what) {
    ASSERT_EQ(pic.width, width) << what;
    ASSERT_EQ(pic.height, static_cast<int>(page.size())) << what;
    int wrong = 0;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < width; ++x) wrong += pic.at(x, y) != pixel(page, x, y);
    EXPECT_EQ(wrong, 0) << what;
  }
  // The page our reader made of a file, cut to a picture width.
  static void expectPage(const Page& got, const Page& want, int width, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    int wrong = 0;
    for (size_t y = 0; y < got.size(); ++y)
      for (int x = 0; x < 1728; ++x)
        wrong += pixel(got, x, static_cast<int>(y)) != (x < width && pixel(want, x, static_cast<int>(y)));
    EXPECT_EQ(wrong, 0) << what;
  }
};

}  // namespace

TEST_F(Interop, OurPcxAndBmpReadByNetpbmAndImageMagick) {
  Page page = patternPage(64);
  writePage("o.001", page);
  ASSERT_EQ(CE_tifftopcx(ctx_, path("o.001").c_str(), path("o.pcx").c_str()), 0);
  ASSERT_EQ(CE_tifftobmp(ctx_, path("o.001").c_str(), path("o.bmp").c_str()), 0);
  expectSame(pnm("pcxtoppm " + path("o.pcx")), page, 1728, "pcxtoppm");
  expectSame(pnm("bmptopnm " + path("o.bmp")), page, 1728, "bmptopnm");
  // ImageMagick (6.9) takes the bits of one-bit PCX pictures the other way
  // round both when reading and writing them (netpbm and the PCX palette
  // agree with us): its copy of our PCX file must read back the same.
  ASSERT_EQ(run("convert " + path("o.pcx") + " " + path("im.pcx")), 0);
  expectSame(pnm("pcxtoppm " + path("im.pcx")), page, 1728, "ImageMagick's copy of our PCX");
  expectSame(pnm("convert " + path("o.bmp") + " pbm:-"), page, 1728, "ImageMagick BMP");
}

TEST_F(Interop, NetpbmPcxAndBmpReadByUs) {
  struct Case {
    const char* what;
    int width;
  };
  for (const Case& c : {Case{"page width", 1728}, Case{"narrow picture", 100}, Case{"odd width", 333}}) {
    Page pic = patternPage(37, (c.width + 7) / 8 * 8, 11);
    writePbm(path("in.pbm"), pic, c.width);
    ASSERT_EQ(run("ppmtopcx " + path("in.pbm") + " > " + path("n.pcx")), 0);
    ASSERT_EQ(run("ppmtobmp -bpp 1 " + path("in.pbm") + " > " + path("n.bmp")), 0);
    ASSERT_EQ(CE_pcxtotiff(ctx_, path("n.pcx").c_str(), path("np.001").c_str()), 0) << c.what;
    expectPage(readPage("np.001"), pic, c.width, c.what);
    ASSERT_EQ(CE_bmptotiff(ctx_, path("n.bmp").c_str(), path("nb.001").c_str()), 0) << c.what;
    expectPage(readPage("nb.001"), pic, c.width, c.what);
  }
}

TEST_F(Interop, ImageMagickPcxDcxAndBmpReadByUs) {
  Page a = patternPage(30, 1728, 21), b = patternPage(41, 1728, 22);
  writePbm(path("a.pbm"), a, 1728);
  writePbm(path("b.pbm"), b, 1728);
  // ImageMagick writes one-bit PCX pages from one-bit sources.
  ASSERT_EQ(run("ppmtopcx " + path("a.pbm") + " > " + path("a.pcx")), 0);
  ASSERT_EQ(run("ppmtopcx " + path("b.pbm") + " > " + path("b.pcx")), 0);
  ASSERT_EQ(run("convert " + path("a.pcx") + " " + path("im.pcx")), 0);
  ASSERT_EQ(run("convert " + path("a.pcx") + " " + path("b.pcx") + " " + path("im.dcx")), 0);
  ASSERT_EQ(CE_pcxtotiff(ctx_, path("im.pcx").c_str(), path("ia.001").c_str()), 0);
  expectPage(readPage("ia.001"), a, 1728, "ImageMagick PCX");
  ASSERT_EQ(CE_dcxtotiff(ctx_, path("im.dcx").c_str(), 2, path("ib.001").c_str()), 0);
  expectPage(readPage("ib.001"), b, 1728, "ImageMagick DCX page 2");
  ASSERT_EQ(CE_dcxtotiff(ctx_, path("im.dcx").c_str(), 1, path("ia2.001").c_str()), 0);
  expectPage(readPage("ia2.001"), a, 1728, "ImageMagick DCX page 1");

  // Its BMP writer uses a 108-byte info header; BMP3 the 40-byte one.
  ASSERT_EQ(run("convert " + path("b.pbm") + " -type bilevel " + path("im.bmp")), 0);
  ASSERT_EQ(run("convert " + path("b.pbm") + " -type bilevel BMP3:" + path("im3.bmp")), 0);
  ASSERT_EQ(CE_bmptotiff(ctx_, path("im.bmp").c_str(), path("ibmp.001").c_str()), 0);
  expectPage(readPage("ibmp.001"), b, 1728, "ImageMagick BMP");
  ASSERT_EQ(CE_bmptotiff(ctx_, path("im3.bmp").c_str(), path("ibmp3.001").c_str()), 0);
  expectPage(readPage("ibmp3.001"), b, 1728, "ImageMagick BMP3");
}
