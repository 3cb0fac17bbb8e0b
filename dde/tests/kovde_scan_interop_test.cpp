// SCAN_DOSFILE against SANE's own test backend (picture "Grid", enabled by a
// private SANE_CONFIG_DIR): the page file, read by libtiff's tifftopnm,
// equals what SANE's scanimage gives with the same options once netpbm has
// thresholded it at half and padded it white to the fax width; the result
// text "N" stands for "%" afterwards.
#include "kovde.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Reads the command's standard output until end of file, as bytes, and drops its exit status. If
// popen fails the loop does not start and the result is empty.
std::string run(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while (p && (n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

TEST(Scan, APageFromSanesTestScannerEqualsScanimage) {
  if (std::system("command -v scanimage tifftopnm pgmtopbm pnmpad pnmcut >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "scanimage or netpbm/libtiff tools missing";
  kovtest::TempRoot root;
  std::string conf = root.make_sub("sane");
  // make_sub gives the full host path, which SANE_CONFIG_DIR needs, while write takes a path below
  // the root, so the root and its slash are cut off.
  root.write(conf.substr(root.path().size() + 1) + "/dll.conf", "test\n");
  // The scanimage call below overrides mode, depth and resolution but not the area, so br_x and
  // br_y decide its picture: 80 mm at 200 dpi is about 630 pixels, well under the 1728 of a fax
  // line.
  root.write(conf.substr(root.path().size() + 1) + "/test.conf",
             "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Grid\"\n"
             "br_x 80.0\nbr_y 60.0\n");
  setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  for (const char* d : {"DATA", "TEMP", "PROGRAM"}) root.write(std::string("c/ORMENTEL/") + d + "/.keep", "");
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  ASSERT_EQ(UL_setenvpath(ctx), 0);
  ASSERT_EQ(UL_setpathname(ctx, "OMDESK", ULPATH_MODULE), 0);
  SHORT on = 1;
  // Tracing has to be on before the commands run, since the trace file is where the value put in
  // for "%" is looked up.
  ASSERT_EQ(UL_setparm(ctx, ULPARM_TRACEFLAG, &on), 0);
  ASSERT_EQ(UL_setparm(ctx, ULPARM_DEBUGLEVEL, &on), 0);

  ASSERT_EQ(EX_runcommand(ctx, "[SCAN_DOSFILE(C:\\ORMENTEL\\TEMP\\SCAN.001)]"), 0);
  EXPECT_STREQ(EX_resulttext(), "N");
  ASSERT_EQ(EX_runcommand(ctx, "[UTIL_DISPRESULT(%)]"), 0);
  char deb[UL_PATHSIZE] = "";
  UL_getpathname(ctx, deb, ULPATH_DEBUGFILE);
  std::string page = root.host("c/ORMENTEL/TEMP/SCAN.001");
  DE_close(ctx);
  UL_close(ctx);
  std::string dir = root.path();
  std::string trace = kovtest::slurp(dir + "/c/ORMENTEL/DATA/OMDESK.DEB");
  EXPECT_NE(trace.find("Result 0 = N"), std::string::npos) << deb << "\n" << trace;

  // Ours, by libtiff's tools; SANE's by its own scanner program and netpbm.
  ASSERT_EQ(std::system(("tifftopnm '" + page + "' > '" + dir + "/ours.pbm' 2>/dev/null").c_str()), 0);
  // pnmpad only widens, adding white at the right because of halign 0; pnmcut then limits a wider
  // picture to 1728, so both files have the same line width.
  std::string cmd = "SANE_CONFIG_DIR='" + conf + "' scanimage -d test:0 --mode Gray --depth 8 --resolution 200 "
                    "--format=pnm 2>/dev/null | pgmtopbm -threshold 2>/dev/null | pnmpad -white -width 1728 -halign 0 "
                    "2>/dev/null | pnmcut -left 0 -width 1728 > '" + dir + "/sane.pbm' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string ours = kovtest::slurp(dir + "/ours.pbm"), theirs = kovtest::slurp(dir + "/sane.pbm");
  // Keeps two empty or stub files from passing as equal; a raw line of 1728 pixels is 216 bytes,
  // so five lines already exceed the limit.
  EXPECT_GT(ours.size(), 1000u);
  // Compares the format mark and the dimensions first, so that a size mismatch shows up as
  // readable text.
  EXPECT_EQ(run("head -c 20 '" + dir + "/ours.pbm' | head -2"), run("head -c 20 '" + dir + "/sane.pbm' | head -2"));
  // EXPECT_TRUE keeps the binary pages out of the failure message.
  EXPECT_TRUE(ours == theirs) << "the pages differ (" << ours.size() << " and " << theirs.size() << " bytes)";
}

TEST(Scan, NoScannerIsRefusedAndLeavesNoFile) {
  kovtest::TempRoot root;
  std::string conf = root.make_sub("sane");
  root.write(conf.substr(root.path().size() + 1) + "/dll.conf", "# no backend\n");
  // The last argument 1 replaces the directory that an earlier test in this process may have set.
  setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  for (const char* d : {"DATA", "TEMP", "PROGRAM"}) root.write(std::string("c/ORMENTEL/") + d + "/.keep", "");
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  ASSERT_EQ(UL_setenvpath(ctx), 0);
  EXPECT_EQ(EX_runcommand(ctx, "[SCAN_DOSFILE(C:\\ORMENTEL\\TEMP\\SCAN.001)]"), 29100);
  // A failed scan leaves a single blank as the result text, not the "N" of a page that was
  // scanned.
  EXPECT_STREQ(EX_resulttext(), " ");
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/SCAN.001"));
  // A device named in platform.ini that SANE does not know.
  root.write("platform.ini", "[SCANNER]\nDEVICE=nosuch:0\n");
  EXPECT_EQ(EX_runcommand(ctx, "[SCAN_DOSFILE(C:\\ORMENTEL\\TEMP\\SCAN.001)]"), 29100);
  DE_close(ctx);
  UL_close(ctx);
}

}  // namespace
