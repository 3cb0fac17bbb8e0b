// Print streams from programs we did not write into fax pages that libtiff's
// tifftopnm decodes: a small independent script and kovfaxdrv from netpbm
// images, and kovfaxdrv from ghostscript's CUPS raster. Every page must equal
// its source image placed below the top margin and right of the x offset.
#include "pbm.h"
#include "pm_fixture.h"

#include <cstdlib>

namespace {

using kovpbm::Pbm;
using kovpbm::read_pbm;

// A pixel of the image, white outside it.
bool black(const Pbm& p, int x, int y) { return x >= 0 && y >= 0 && x < p.w && y < p.h && p.black(x, y); }

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

class ConvertInterop : public pmtest::Pmon {
 protected:
  void SetUp() override {
    Pmon::SetUp();
    for (const char* t : {"tifftopnm", "pbmmake", "pbmtext", "pnmpad", "pnmenlarge", "python3"})
      if (!have(t)) GTEST_SKIP() << t << " not installed";
    dir = root.host("work");
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  }
  int sh(const std::string& cmd) { return std::system(("cd " + dir + " && " + cmd + " 2>>" + dir + "/err.txt").c_str()); }
  std::string bin(const char* name) const { return std::string(std::getenv("KOV_BIN_DIR")) + "/" + name; }

  // A page image of text and bars, width x height at the given position.
  void make_image(const std::string& name, const std::string& text, int left, int top, int width, int height) {
    ASSERT_EQ(sh("pbmtext -builtin fixed '" + text + "' | pnmenlarge 3 | pnmpad -white -left " + std::to_string(left) +
                 " -top " + std::to_string(top) + " > t.pbm && pbmmake -black " + std::to_string(width) + " 6 | pnmpad -white -top 40 > b.pbm"),
              0);
    ASSERT_EQ(sh("pnmcat -tb t.pbm b.pbm | pnmpad -white -width " + std::to_string(width) + " -height " +
                 std::to_string(height) + " -halign 0 -valign 0 > " + name),
              0)
        << root.read("work/err.txt");
  }

  // Converts the stream and checks each page against its source.
  void check(const std::string& stream_file, const std::vector<std::string>& sources, char paper) {
    root.write("c/ORMENTEL/SPOOL/S0000001.SPL", root.read("work/" + stream_file));
    SHORT pages = -1;
    ASSERT_EQ(DAE_Convert(ctx, "C:\\ORMENTEL\\SPOOL\\S0000001.SPL", "C:\\ORMENTEL\\TEMP\\W0000001", &pages), 0);
    ASSERT_EQ(pages, static_cast<SHORT>(sources.size()));
    const int top = paper == 'B' ? 36 : 33, bottom = paper == 'B' ? 50 : 33, xoff = paper == 'F' ? 5 : 7;
    for (size_t i = 0; i < sources.size(); ++i) {
      SCOPED_TRACE(sources[i]);
      std::string page = root.host(page_rel(static_cast<int>(i) + 1));
      ASSERT_EQ(sh("tifftopnm " + page + " > page.pbm"), 0) << root.read("work/err.txt");
      Pbm got, src;
      ASSERT_TRUE(read_pbm(dir + "/page.pbm", &got));
      ASSERT_TRUE(read_pbm(dir + "/" + sources[i], &src));
      ASSERT_EQ(got.w, 1728);
      EXPECT_GE(got.h, top + src.h + bottom - 400);  // trailing white lines may come as fill
      const int keep = 8 * (216 - xoff);
      int bad = 0, inked = 0;
      for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x) {
          const int sx = x - 8 * xoff;
          const bool want = sx < keep && black(src, sx, y - top);
          inked += want;
          if (black(got, x, y) != want && bad++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
      EXPECT_EQ(bad, 0);
      EXPECT_GT(inked, 1000);
    }
  }
  std::string dir;
};

TEST_F(ConvertInterop, PbmThroughScriptAndDriver) {
  make_image("p1.pbm", "FIRST PAGE 0123", 30, 20, 1700, 1100);
  make_image("p2.pbm", "SECOND PAGE", 500, 600, 1700, 1100);
  make_image("f1.pbm", "FINE A4", 10, 1800, 1654, 2338);
  std::string script = std::string(std::getenv("KOV_SOURCE_DIR")) + "/printserver/kovpmon/tests/pbm2stream.py";
  ASSERT_EQ(sh("python3 " + script + " B L s1.spl p1.pbm p2.pbm"), 0) << root.read("work/err.txt");
  check("s1.spl", {"p1.pbm", "p2.pbm"}, 'B');
  ASSERT_EQ(sh("python3 " + script + " F Z s2.spl f1.pbm"), 0);
  check("s2.spl", {"f1.pbm"}, 'F');
  ASSERT_EQ(sh("cat p1.pbm p2.pbm | " + bin("kovfaxdrv") + " > s3.spl"), 0) << root.read("work/err.txt");
  check("s3.spl", {"p1.pbm", "p2.pbm"}, 'B');
  ASSERT_EQ(sh(bin("kovfaxdrv") + " --fine f1.pbm > s4.spl"), 0);
  check("s4.spl", {"f1.pbm"}, 'F');
  // The driver's stream is shorter: white runs are skipped, not sent.
  EXPECT_LT(root.read("work/s3.spl").size(), root.read("work/s1.spl").size());
}

TEST_F(ConvertInterop, GhostscriptRasterThroughDriver) {
  if (!have("gs")) GTEST_SKIP() << "ghostscript not installed";
  root.write("work/bars.ps",
             "%!PS\n/bars { 0 1 9 { 72 mul 36 add 100 exch 20 exch 600 rectfill } for } def\n"
             "<< /PageSize [612 792] >> setpagedevice bars\n/Helvetica findfont 40 scalefont setfont 72 700 moveto "
             "(Page one) show showpage\n"
             "bars 72 72 moveto (Page two) show showpage\n");
  const std::string gs = "gs -q -dNOPAUSE -dBATCH -dSAFER -r200x100 -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=612 "
                         "-dDEVICEHEIGHTPOINTS=792 ";
  ASSERT_EQ(sh(gs + "-sDEVICE=cups -dcupsColorSpace=3 -dcupsBitsPerColor=1 -sOutputFile=bars.ras bars.ps"), 0)
      << root.read("work/err.txt");
  ASSERT_EQ(sh(gs + "-sDEVICE=pbmraw -sOutputFile=bars%d.pbm bars.ps"), 0);
  ASSERT_EQ(sh(bin("kovfaxdrv") + " bars.ras > s5.spl"), 0) << root.read("work/err.txt");
  check("s5.spl", {"bars1.pbm", "bars2.pbm"}, 'B');
}
