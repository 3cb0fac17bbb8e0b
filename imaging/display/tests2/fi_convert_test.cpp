// KOVLIB1's memory files, area saves and file conversions.
#include <dirent.h>

#include <cstring>

#include "conv_fixture.h"
#include "kovlib1.h"
#include "kovux.h"
#include "ux_standins.h"

using namespace convtest;

namespace {

class Lib1 : public Conv {};

}  // namespace

TEST_F(Lib1, MemoryFileReadsWholeLinesAndCutsTheLast) {
  CXFILE cx;
  ASSERT_EQ(CX_openmem(ctx_, &cx), 0);
  Bytes data(216 * 3);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i / 216 + 1);
  ASSERT_EQ(CX_writemem(ctx_, &cx, data.data(), 3, 216), 0);
  EXPECT_EQ(cx.curline, 3);
  ASSERT_EQ(CX_seekmem(ctx_, &cx, 0), 0);
  EXPECT_EQ(cx.curline, 1);
  Bytes out(300, 0xEE);
  ASSERT_EQ(CX_readmem(ctx_, &cx, out.data(), 300), 0);
  EXPECT_EQ(cx.curline, 3);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[215], 1);
  EXPECT_EQ(out[216], 2);
  EXPECT_EQ(out[299], 2);
  // Lines 2 and 3 overwritten from every second 216 bytes of a block.
  Bytes upd(216 * 4, 9);
  for (size_t i = 216 * 2; i < 216 * 3; ++i) upd[i] = 7;
  ASSERT_EQ(CX_updatemem(ctx_, &cx, upd.data(), 2, 2, 432), 0);
  CX_seekmem(ctx_, &cx, 1);
  out.assign(512, 0);
  ASSERT_EQ(CX_readmem(ctx_, &cx, out.data(), 216 * 2 - 16), 0);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[216], 7);
  // Reading past the last line fails.
  CX_seekmem(ctx_, &cx, 3);
  EXPECT_NE(CX_readmem(ctx_, &cx, out.data(), 10), 0);
  EXPECT_EQ(CX_closemem(ctx_, &cx), 0);
  EXPECT_EQ(cx.store, 0u);
  EXPECT_EQ(CX_closemem(ctx_, &cx), 0);
}

TEST_F(Lib1, AreasOfPagesSavedByType) {
  Page page = patternPage(200, 1728, 3);
  writePage("fine.001", page, 200);
  writePage("norm.001", page, 98);
  // A selection one pixel wide gives 16 pixels from the byte below it.
  kovlib1::AreaRect r{13, 10, 14, 30};
  ASSERT_EQ(kovlib1::saveArea(ctx_, path("fine.001").c_str(), r, CX_TYPE_FAX, path("a.001").c_str()), 0);
  TIFFINFO ti{};
  Page got = readPage("a.001", &ti);
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(ti.width, 1728);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 1728; ++x)
      ASSERT_EQ(pixel(got, x, y), x < 16 && pixel(page, 8 + x, 10 + y)) << x << "," << y;

  // A normal page gives every line twice and is saved at twice its
  // vertical resolution; the raw save keeps the bytes as they are.
  CXFILE cx;
  kovlib1::Area area;
  ASSERT_EQ(kovlib1::extractArea(ctx_, path("norm.001").c_str(), kovlib1::AreaRect{}, &cx, &area), 0);
  EXPECT_EQ(area.height, 400);
  EXPECT_EQ(area.width, 1728);
  CX_closemem(ctx_, &cx);
  ASSERT_EQ(kovlib1::saveArea(ctx_, path("norm.001").c_str(), kovlib1::AreaRect{}, CX_TYPE_TIFF,
                              path("raw.tif").c_str()), 0);
  Page raw = readPage("raw.tif", &ti);
  EXPECT_EQ(ti.compression, TIFF_CODE_RAW);
  EXPECT_EQ(ti.yres, 196);
  ASSERT_EQ(raw.size(), 400u);
  for (size_t y = 0; y < 200; ++y) {
    EXPECT_EQ(raw[2 * y], page[y]);
    EXPECT_EQ(raw[2 * y + 1], page[y]);
  }
  ASSERT_EQ(kovlib1::saveArea(ctx_, path("fine.001").c_str(), kovlib1::AreaRect{0, 0, 1727, 50}, CX_TYPE_PCX,
                              path("a.pcx").c_str()), 0);
  ASSERT_EQ(CE_pcxtotiff(ctx_, path("a.pcx").c_str(), path("apcx.001").c_str()), 0);
  Page pcx = readPage("apcx.001");
  ASSERT_EQ(pcx.size(), 50u);
  EXPECT_EQ(pcx[7], page[7]);
}

TEST_F(Lib1, LogoSavesAndChecks) {
  Page page = patternPage(300, 1728, 4);
  writePage("p.001", page, 200);
  // An area left of pixel 48 is placed at byte 6 of the logo.
  kovlib1::AreaRect r{16, 0, 16 + 160, 100};
  ASSERT_EQ(kovlib1::saveArea(ctx_, path("p.001").c_str(), r, CX_TYPE_LOGO, path("l.lgo").c_str()), 0);
  EXPECT_EQ(FI_checklogo(ctx_, path("l.lgo").c_str()), 0);
  TIFFINFO fine{}, red{};
  ASSERT_EQ(UL_gettiff(ctx_, path("l.lgo").c_str(), &fine, 0), 0);
  ASSERT_EQ(UL_gettiff(ctx_, path("l.lgo").c_str(), &red, 256), 0);
  EXPECT_EQ(fine.length, 100);
  EXPECT_EQ(fine.yres, 200);
  EXPECT_EQ(red.length, 50);
  EXPECT_EQ(red.yres, 100);
  EXPECT_EQ(red.reduced, 256);
  Page logo = readPage("l.lgo");
  // (16 + 160 - 16 + 8) rounded down to 16: 160 pixels wide.
  for (int x = 0; x < 160; ++x) EXPECT_EQ(pixel(logo, 48 + x, 5), pixel(page, 16 + x, 5)) << x;
  for (int x = 0; x < 1728; ++x)
    if (x < 48 || x >= 48 + 160) {
      ASSERT_FALSE(pixel(logo, x, 5)) << x;
    }

  // 801 lines are too high for a logo.
  writePage("tall.001", patternPage(801, 1728, 6), 200);
  EXPECT_EQ(kovlib1::saveArea(ctx_, path("tall.001").c_str(), kovlib1::AreaRect{}, CX_TYPE_LOGO,
                              path("t.lgo").c_str()), CXERR_LOGOHIGH);

  // Checks: a page without a reduced picture, a 900-line logo, other
  // resolutions, another width.
  auto makeLogo = [&](const char* name, int lines, int width, int yres) {
    CXFILE cx;
    ASSERT_EQ(CX_openmem(ctx_, &cx), 0);
    Bytes line(static_cast<size_t>(width / 8), 0x0F);
    for (int i = 0; i < lines; ++i) CX_writemem(ctx_, &cx, line.data(), 1, static_cast<SHORT>(line.size()));
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.width = static_cast<SHORT>(width);
    ASSERT_EQ(CX_savetofile(ctx_, &cx, path(name).c_str(), static_cast<SHORT>(width / 8), 0, &ti), 0);
    UL_deftiff(&ti);
    ti.width = static_cast<SHORT>(width);
    ti.yres = static_cast<SHORT>(yres);
    ti.reduced = 256;
    ASSERT_EQ(CX_savetofile(ctx_, &cx, path(name).c_str(), static_cast<SHORT>(width / 8), 0, &ti), 0);
    CX_closemem(ctx_, &cx);
  };
  makeLogo("ok.lgo", 800, 1728, 100);
  makeLogo("high.lgo", 900, 1728, 100);
  makeLogo("res.lgo", 100, 1728, 200);
  makeLogo("wide.lgo", 100, 1600, 100);
  EXPECT_EQ(FI_checklogo(ctx_, path("ok.lgo").c_str()), 0);
  EXPECT_EQ(FI_checklogo(ctx_, path("high.lgo").c_str()), FIERR_LOGOHIGH);
  EXPECT_EQ(FI_checklogo(ctx_, path("res.lgo").c_str()), FIERR_LOGORES);
  EXPECT_EQ(FI_checklogo(ctx_, path("wide.lgo").c_str()), FIERR_LOGOWIDTH);
  EXPECT_EQ(FI_checklogo(ctx_, path("p.001").c_str()), FIERR_NOTLOGO);
  EXPECT_EQ(FI_checklogo(ctx_, path("none.lgo").c_str()), FIERR_NOTLOGO);
}

TEST_F(Lib1, ConvertFileCoversItsTable) {
  Page page = patternPage(60, 1728, 8);
  writePage("mh.001", page, 200);
  struct Step {
    const char* from;
    const char* to;
    SHORT type;
    SHORT compression;  // of the result, 0 for PCX
  };
  const Step steps[] = {
      {"mh.001", "raw.tif", CX_TYPE_TIFF, TIFF_CODE_RAW},   // 2 -> 1
      {"raw.tif", "raw2.tif", CX_TYPE_TIFF, TIFF_CODE_RAW},  // copy
      {"raw.tif", "mh2.001", CX_TYPE_FAX, TIFF_CODE_MH},    // 1 -> 2
      {"mh2.001", "mh3.001", CX_TYPE_FAX, TIFF_CODE_MH},    // copy
      {"mh.001", "a.pcx", CX_TYPE_PCX, 0},                  // 2 -> 5
      {"raw.tif", "b.pcx", CX_TYPE_PCX, 0},                 // 1 -> 5 through MH
      {"b.pcx", "c.pcx", CX_TYPE_PCX, 0},                   // copy
      {"a.pcx", "pcx.001", CX_TYPE_FAX, TIFF_CODE_MH},      // 5 -> 2
      {"b.pcx", "pcx.tif", CX_TYPE_TIFF, TIFF_CODE_RAW},    // 5 -> 1 through MH
  };
  for (const Step& s : steps) {
    ASSERT_EQ(FI_convertfile(ctx_, path(s.from).c_str(), path(s.to).c_str(), s.type), 0) << s.to;
    if (s.compression) {
      EXPECT_EQ(pageInfo(s.to).compression, s.compression) << s.to;
      EXPECT_EQ(readPage(s.to), page) << s.to;
    } else {
      ASSERT_EQ(CE_pcxtotiff(ctx_, path(s.to).c_str(), path("check.001").c_str()), 0);
      EXPECT_EQ(readPage("check.001"), page) << s.to;
    }
  }
  EXPECT_EQ(FI_convertfile(ctx_, path("mh.001").c_str(), path("x").c_str(), 3), ULERR_OPTION);
  EXPECT_EQ(FI_convertfile(ctx_, path("mh.001").c_str(), path("x").c_str(), 0), ULERR_OPTION);
  // The logo target takes the whole page.
  ASSERT_EQ(FI_convertfile(ctx_, path("a.pcx").c_str(), path("a.lgo").c_str(), CX_TYPE_LOGO), 0);
  EXPECT_EQ(FI_checklogo(ctx_, path("a.lgo").c_str()), 0);
  // No temporary file is left in the temporary folder.
  char dir[MAX_PATH] = {};
  GetTempPath(sizeof dir, dir);
  int left = 0;
  if (DIR* d = opendir(root_.host("c/WINDOWS/TEMP").c_str())) {
    while (dirent* e = readdir(d)) left += e->d_name[0] == 'K';
    closedir(d);
  }
  EXPECT_EQ(left, 0) << dir;
  EXPECT_TRUE(std::string(dir).find("TEMP") != std::string::npos) << dir;
}

TEST_F(Lib1, MergeJoinsPagesAndRefusesMismatches) {
  Page body = patternPage(1000, 1728, 12), logo = patternPage(100, 1728, 13);
  writePage("page.001", body);
  writePage("logo.001", logo);
  const long bodyStrip = pageInfo("page.001").stripbytes, logoStrip = pageInfo("logo.001").stripbytes;
  ASSERT_EQ(FI_mergetiff(ctx_, path("logo.001").c_str(), path("page.001").c_str(), 0), 0);
  TIFFINFO ti = pageInfo("page.001");
  EXPECT_EQ(ti.length, 1100);
  EXPECT_EQ(ti.stripbytes, bodyStrip + logoStrip - 9);
  Page both = body;
  both.insert(both.end(), logo.begin(), logo.end());
  EXPECT_EQ(readPage("page.001"), both);

  // A missing target becomes a copy of the source page.
  ASSERT_EQ(FI_mergetiff(ctx_, path("logo.001").c_str(), path("new.001").c_str(), 0), 0);
  EXPECT_EQ(readPage("new.001"), logo);

  // A target written by the whole-file coder ends in 12 bytes: they go.
  writePage("raw.001", logo);
  ASSERT_EQ(CE_expandfile(ctx_, path("raw.001").c_str(), path("raw.tif").c_str()), 0);
  ASSERT_EQ(CE_compressfile(ctx_, path("raw.tif").c_str(), path("cf.001").c_str()), 0);
  const long cfStrip = pageInfo("cf.001").stripbytes;
  ASSERT_EQ(FI_mergetiff(ctx_, path("logo.001").c_str(), path("cf.001").c_str(), 0), 0);
  EXPECT_EQ(pageInfo("cf.001").stripbytes, cfStrip - 12 + logoStrip);
  Page twice = logo;
  twice.insert(twice.end(), logo.begin(), logo.end());
  EXPECT_EQ(readPage("cf.001"), twice);

  // Refused, the target unchanged: an uncompressed source or target, a
  // target whose strip does not end in a page end.
  const Bytes before = readBytes("new.001");
  EXPECT_EQ(FI_mergetiff(ctx_, path("raw.tif").c_str(), path("new.001").c_str(), 0), CEERR_IMAGEDATA);
  EXPECT_EQ(FI_mergetiff(ctx_, path("logo.001").c_str(), path("raw.tif").c_str(), 0), CEERR_IMAGEDATA);
  Bytes cut = readBytes("logo.001");
  cut.back() = 0x55;
  writeBytes("cut.001", cut);
  EXPECT_EQ(FI_mergetiff(ctx_, path("logo.001").c_str(), path("cut.001").c_str(), 0), CEERR_IMAGEDATA);
  EXPECT_EQ(FI_mergetiff(ctx_, path("cut.001").c_str(), path("new.001").c_str(), 0), CEERR_IMAGEDATA);
  EXPECT_EQ(readBytes("new.001"), before);
}

namespace {
// The progress dialog's meter, watched: every position it is given, and a
// Cancel pressed (as a click would) once it reaches a chosen value.
std::vector<WPARAM> g_seen;
WPARAM g_cancelAt = 1000;
WNDPROC g_meterProc = nullptr;
LRESULT watchMeter(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == uxtest::kMeterSetPos) {
    g_seen.push_back(wp);
    if (wp >= g_cancelAt) PostMessageA(GetParent(w), WM_COMMAND, IDCANCEL, 0);
  }
  return CallWindowProcA(g_meterProc, w, msg, wp, lp);
}

// Opens the progress dialog from the language library and watches its meter.
void openProgress(HULINFO ctx) {
  uxtest::controls();
  static HMODULE lang = LoadLibrary("KOVLANG.DLL");
  DWORD inst = lang;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
  ASSERT_EQ(UX_openkeyabort(ctx, "Text to fax", "t.txt", 0), 0);
  char title[UL_PATHSIZE] = "";
  UL_getpathname(ctx, title, ULPATH_MODULE);
  HWND dlg = FindWindowA("#32770", title);
  ASSERT_NE(dlg, 0u);
  HWND meter = GetDlgItem(dlg, 103);
  g_meterProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(meter, GWLP_WNDPROC));
  SetWindowLongPtrA(meter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchMeter));
  g_seen.clear();
}
}  // namespace

TEST_F(Lib1, TextToFaxWritesNumberedPagesWithTheFont) {
  HFONT font = CreateFontA(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier New");
  ASSERT_NE(font, 0u);
  std::string two;
  for (int i = 0; i < 50; ++i) two += "row " + std::to_string(i) + "\tcolumn\r\n";
  struct Case {
    const char* what;
    std::string text;
    SHORT pages;
  };
  const Case cases[] = {
      {"two pages", two, 2},
      {"ends after a form feed", "one\r\n\f", 1},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    root_.write("t.txt", c.text);
    for (const char* n : {"fx.001", "fx.002", "fx.003"}) std::remove(path(n).c_str());
    TIFFINFO ti;
    UL_deftiff(&ti);
    SHORT pages = -1;
    ASSERT_EQ(FI_texttofax(ctx_, path("t.txt").c_str(), path("fx.001").c_str(), &ti, 80, 30, &pages, font), 0)
        << c.what;
    EXPECT_EQ(pages, c.pages) << c.what;
    EXPECT_EQ(exists("fx.001"), c.pages >= 1) << c.what;
    EXPECT_EQ(exists("fx.002"), c.pages >= 2) << c.what;
    EXPECT_FALSE(exists("fx.003")) << c.what;
  }
  // The first page: 30 rows of the font's height, text drawn in black.
  root_.write("t.txt", two);
  TIFFINFO ti;
  UL_deftiff(&ti);
  SHORT pages = 0;
  ASSERT_EQ(FI_texttofax(ctx_, path("t.txt").c_str(), path("fx.001").c_str(), &ti, 80, 30, &pages, font), 0);
  TIFFINFO p1 = pageInfo("fx.001"), p2 = pageInfo("fx.002");
  EXPECT_EQ(p1.length % 30, 0);
  EXPECT_EQ(p2.length, p1.length / 30 * 20);
  Page page = readPage("fx.001");
  int black = 0;
  for (const auto& l : page)
    for (auto b : l) black += b != 0;
  EXPECT_GT(black, 100);

  // More than 30 pages: refused, no page count, the open page removed.
  std::string many;
  for (int i = 0; i < 31 * 5 + 1; ++i) many += "x\r\n";
  root_.write("many.txt", many);
  UL_deftiff(&ti);
  EXPECT_EQ(FI_texttofax(ctx_, path("many.txt").c_str(), path("m.001").c_str(), &ti, 80, 5, &pages, font),
            FIERR_TEXTLARGE);
  EXPECT_EQ(pages, 0);
  EXPECT_TRUE(exists("m.030"));
  EXPECT_FALSE(exists("m.031"));
  DeleteObject(font);
}

TEST_F(Lib1, TextToBitmapReportsProgressAndStopsOnCancel) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  root_.write("t.txt", text);
  TIFFINFO ti{};
  SHORT pages = 0;
  // Without a dialog the conversion runs through.
  ASSERT_EQ(FI_texttobitmap(ctx_, path("t.txt").c_str(), path("ta").c_str(), &ti, &pages, 1), 0);
  EXPECT_EQ(pages, 2);
  // The meter goes from 0 to 100 and never back above 100.
  ASSERT_NO_FATAL_FAILURE(openProgress(ctx_));
  g_cancelAt = 1000;
  ASSERT_EQ(FI_texttobitmap(ctx_, path("t.txt").c_str(), path("tb").c_str(), &ti, &pages, 1), 0);
  EXPECT_EQ(pages, 2);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front(), 0u);
  EXPECT_EQ(g_seen.back(), 100u);
  for (WPARAM p : g_seen) EXPECT_LE(p, 100u);
  EXPECT_EQ(UX_keyabort(ctx_, KEYABORT_CLOSE), 0);
  // Cancel pressed half-way: the next poll ends the rendering with 13000
  // before the second page is made.
  ASSERT_NO_FATAL_FAILURE(openProgress(ctx_));
  g_cancelAt = 40;
  EXPECT_EQ(FI_texttobitmap(ctx_, path("t.txt").c_str(), path("tc").c_str(), &ti, &pages, 1), ULERR_USERABORT);
  EXPECT_FALSE(exists("tc.002"));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_LT(g_seen.back(), 100u);
  EXPECT_EQ(UX_keyabort(ctx_, KEYABORT_POLL), ULERR_USERABORT);
  EXPECT_EQ(UX_keyabort(ctx_, KEYABORT_CLOSE), 0);
  g_cancelAt = 1000;
}
