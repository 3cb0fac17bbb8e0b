// The printing tests' fixture: an installation root with FAX.ini, an open
// utility context with the language library, the suite's control classes,
// fax page files made from the checked-in ruler PBM, and every printed page
// captured as the printer DC's raster.
#pragma once

#include "kovlib1.h"
#include "kovtestfix.h"
#include "../../../platform/spool/tests/pbm.h"
#include "../../../ui/kit/tests/ux_standins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace prtest {

using kovpbm::Pbm;
using kovpbm::read_pbm;

// A printed page as the DC had it (1 = white in the bits).
struct Raster {
  kovplat::spool::PageGeometry g;
  int stride = 0;
  std::vector<unsigned char> bits;
  bool black(int x, int y) const {
    return !((bits[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1);
  }
};

class Printing : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HMODULE lang = 0;
  std::vector<Raster> pages;

  void SetUp() override {
    setenv("CUPS_SERVER", (root.path() + "/no-cups.sock").c_str(), 1);
    unsetenv("KOV_UI_ANSWERS");
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x"}) root.write(f, "");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    uxtest::controls();
    lang = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang, 0u);
    DWORD inst = lang;
    ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
    kovplat::ui_clear_answers();
    kovplat::ui_set_answer_hook({});
    kovplat::spool::set_page_hook([this](const kovplat::spool::PageGeometry& g, const std::uint8_t* bits, int stride) {
      Raster r;
      r.g = g;
      r.stride = stride;
      r.bits.assign(bits, bits + static_cast<size_t>(stride) * static_cast<size_t>(g.res_h()));
      pages.push_back(std::move(r));
    });
  }
  void TearDown() override {
    PR_close(ctx);
    kovplat::spool::set_page_hook({});
    kovplat::ui_set_answer_hook({});
    UL_close(ctx);
    if (lang) FreeLibrary(lang);
  }

  // The ruler PBM as a fax page file: normal resolution (a line a line) or
  // fine (every line twice).
  std::string page_file(const std::string& name, bool fine) {
    Pbm pbm;
    EXPECT_TRUE(read_pbm(std::string(KOV_PRINT_FIXTURES) + "/ruler.pbm", &pbm));
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.width = static_cast<SHORT>(pbm.w);
    ti.length = static_cast<SHORT>(fine ? 2 * pbm.h : pbm.h);
    ti.xres = 200;
    ti.yres = fine ? 200 : 100;
    ti.compression = TIFF_CODE_MH;
    std::string path = "C:\\ORMENTEL\\DATA\\" + name;
    TIFFFILE tf;
    EXPECT_EQ(UL_addnormalIFD(ctx, &ti, &tf, path.c_str()), 0);
    std::vector<BYTE> data;
    for (int y = 0; y < ti.length; ++y) {
      BYTE coded[CE_MAXCODEDLINE];
      SHORT n = 0;
      CE_compress(ctx, pbm.row(fine ? y / 2 : y), static_cast<SHORT>(pbm.w), coded, &n);
      data.insert(data.end(), coded, coded + n);
    }
    data.insert(data.end(), CE_rtc(), CE_rtc() + CE_RTCSIZE);
    EXPECT_EQ(UL_writetiffdata(ctx, &tf, data.data(), static_cast<DWORD>(data.size())), 0);
    ti.stripbytes = static_cast<LONG>(data.size());
    EXPECT_EQ(UL_resettiffheader(ctx, &ti, &tf), 0);
    return path;
  }

  void ini(const std::string& text) { root.write("c/ORMENTEL/DATA/OMDESK.INI", text); }
};

}  // namespace prtest
