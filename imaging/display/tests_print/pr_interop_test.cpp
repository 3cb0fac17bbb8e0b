// Printed fax pages and text files checked by programs we did not write:
// pdftoppm renders each PDF page back to the printer DC's raster bit for
// bit, and the ruler marks of the page fall where the print scale puts them;
// a private cupsd takes one job.
#include "pr_fixture.h"
#include "../../../platform/spool/tests/private_cupsd.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using prtest::Pbm;
using prtest::Raster;

// The strips of the print: source lines per strip (R), printer rows per
// strip (S), the lines left out at the top and the columns at each side.
struct Scale {
  long swu, dwu, svu, dvu, hskip, top;
  long S, R;
  bool bands;  // band printing does not hold the width to the printable width
  long dw() const { return bands ? dwu * (1728 - 2 * hskip) / swu : std::min(dwu * (1728 - 2 * hskip) / swu, 2400L); }
  long row(long line) const {
    long t = line - top;
    return (t / R) * S + ((t % R) * S + R - 1) / R;
  }
  long col(long x) const { return (x - hskip) * dw() / (1728 - 2 * hskip); }
};

// Letter at 300 dpi: printable 2400 x 3200, offsets 75 and 50.
Scale page_scale(bool fine, bool fit, bool bands) {
  long L = fine ? 2288 : 1144, vf = fine ? 1 : 2;
  Scale s{};
  if (!fit) {
    s = Scale{203, 300, fine ? 196L : 98L, 300, 75 * 203 / 300, 0, 0, 0, bands};
    s.top = 50 * s.svu / 300 + 16;
  } else if (L * vf * 2400 < 1728L * 3200) {
    s = Scale{1728, 2400, 1728 / 100, 2400 * vf / 100, 0, 0, 0, 0, bands};
  } else {
    s = Scale{L * vf, 3200, L / 100, 3200 / 100, 0, 0, 0, 0, bands};
  }
  if (bands) {  // bands of 400 rows, sub-bands of at most 16000 bytes
    s.S = 400;
    s.R = s.S * s.svu / s.dvu;
    while (s.R * 216 > 16000) s.S /= 2, s.R = s.S * s.svu / s.dvu;
  } else {
    s.S = 32768 / (s.dw() / 8);
    s.R = s.S * s.svu / s.dvu;
  }
  return s;
}

// Black runs down a column (down) or along a row: (first pixel, length).
std::vector<std::pair<int, int>> runs(const Raster& r, int at, bool down) {
  std::vector<std::pair<int, int>> out;
  int n = down ? r.g.res_h() : r.g.res_w();
  auto black = [&](int i) { return down ? r.black(at, i) : r.black(i, at); };
  for (int i = 0; i < n; ++i) {
    if (!black(i)) continue;
    int i0 = i;
    while (i < n && black(i)) ++i;
    out.emplace_back(i0, i - i0);
  }
  return out;
}

class PrintInterop : public prtest::Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    kovplat::spool::set_submit_hook([this](const std::string& pdf, const kovplat::spool::Destination&) {
      fs::copy_file(pdf, root.host("job.pdf"), fs::copy_options::overwrite_existing);
      ++submitted;
    });
  }
  void TearDown() override {
    kovplat::spool::set_submit_hook({});
    Printing::TearDown();
  }

  // pdftoppm's rendering of every page of the last job equals the captured
  // rasters, placed at the printing offsets.
  void expect_pdf_equals_rasters() {
    ASSERT_TRUE(fs::exists(root.host("job.pdf")));
    std::string out = root.host("render");
    for (auto& e : fs::directory_iterator(root.path()))
      if (e.path().filename().string().rfind("render", 0) == 0) fs::remove(e.path());
    ASSERT_EQ(kovcups::run("pdftoppm -mono -r 300 '" + root.host("job.pdf") + "' '" + out + "'"), 0);
    for (size_t i = 0; i < pages.size(); ++i) {
      Pbm pbm;
      ASSERT_TRUE(prtest::read_pbm(out + "-" + std::to_string(i + 1) + ".pbm", &pbm)) << i;
      const Raster& r = pages[i];
      ASSERT_EQ(pbm.w, r.g.phys_w);
      ASSERT_EQ(pbm.h, r.g.phys_h);
      long diffs = 0;
      for (int y = 0; y < pbm.h; ++y)
        for (int x = 0; x < pbm.w; ++x) {
          int rx = x - r.g.off_x, ry = y - r.g.off_y;
          bool inside = rx >= 0 && ry >= 0 && rx < r.g.res_w() && ry < r.g.res_h();
          diffs += pbm.black(x, y) != (inside && r.black(rx, ry));
        }
      EXPECT_EQ(diffs, 0) << "page " << i + 1;
    }
    EXPECT_FALSE(fs::exists(out + "-" + std::to_string(pages.size() + 1) + ".pbm"));
  }

  int submitted = 0;
};

TEST_F(PrintInterop, FaxPagesAtActualSizeAndFitToPage) {
  struct Case {
    bool fine, fit, bands;
  } cases[] = {{true, false, false}, {false, false, false}, {true, true, false},
               {false, true, false}, {true, false, true},   {false, true, true}};
  std::string fine = page_file("FINE.001", true), normal = page_file("NORMAL.001", false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fine ? "fine" : "normal") + (c.fit ? " fit to page" : " actual size") +
                 (c.bands ? " in bands" : ""));
    root.write("platform.ini", c.bands ? "[PRINTERS]\nPDF file=300,banding\n" : "[PRINTERS]\n");
    ini(std::string("[GENERAL]\r\nPRINT FIT IN PAGE=") + (c.fit ? "1" : "0") + "\r\nBANDING SUPPORT=" +
        (c.bands ? "1" : "0") + "\r\n");
    pages.clear();
    ASSERT_EQ(PR_dosname(ctx, (c.fine ? fine : normal).c_str(), 1, 0), 0);
    ASSERT_EQ(pages.size(), 1u);
    expect_pdf_equals_rasters();
    const Raster& r = pages[0];
    Scale s = page_scale(c.fine, c.fit, c.bands);
    // The bars: 4 source lines each (8 on the fine page), about three
    // printer rows a line at normal resolution and actual size.
    auto bars = runs(r, static_cast<int>(s.col(1000)), true);
    std::vector<std::pair<int, int>> want;
    for (long k = 0; k < 6; ++k) {
      long line = (100 + 200 * k) * (c.fine ? 2 : 1);
      long first = s.row(line), last = s.row(line + (c.fine ? 8 : 4));
      if (first < r.g.res_h()) want.emplace_back(static_cast<int>(first), static_cast<int>(std::min<long>(last, r.g.res_h()) - first));
    }
    ASSERT_EQ(bars.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_NEAR(bars[k].first, want[k].first, 2) << "bar " << k;
      EXPECT_NEAR(bars[k].second, want[k].second, 2) << "bar " << k;
    }
    if (!c.fit) {
      EXPECT_NEAR(bars[0].second, 12, 1);
    }
    // The ticks across the page at source line 600.
    auto ticks = runs(r, static_cast<int>(s.row(600 * (c.fine ? 2 : 1))), false);
    std::vector<long> cols;
    for (long j = 0; j < 9; ++j)
      if (s.col(64 + 200 * j) >= 0) cols.push_back(s.col(64 + 200 * j));
    ASSERT_EQ(ticks.size(), cols.size());
    for (size_t j = 0; j < cols.size(); ++j) EXPECT_NEAR(ticks[j].first, cols[j], 2) << "tick " << j;
    PR_close(ctx);
  }
}

// The texts the "Printing" dialog showed for the file, sampled by a timer
// while the job pumps messages.
std::vector<std::string> g_shown;
void CALLBACK sample_dialog(HWND, UINT, UINT_PTR, DWORD) {
  char text[128] = "";
  if (HWND dlg = FindWindowA("#32770", "KOVIPS")) GetDlgItemTextA(dlg, 119, text, sizeof text);
  if (*text && (g_shown.empty() || g_shown.back() != text)) g_shown.push_back(text);
}

TEST_F(PrintInterop, TextFileWithAFormFeedGivesTwoPages) {
  // The form feed lies past the first 128 bytes: a control character there
  // would make the file neither a page nor a text (UL_checkfile).
  std::string text;
  for (int i = 1; i <= 8; ++i) text += "First page, line " + std::to_string(i) + " of the note\r\n";
  root.write("c/ORMENTEL/DATA/NOTE.TXT", text + "\fSecond page\r\nand its last line\r\n");
  g_shown.clear();
  UINT_PTR timer = SetTimer(0, 0, 1, sample_dialog);
  ASSERT_EQ(PR_dosname(ctx, "C:\\ORMENTEL\\DATA\\NOTE.TXT", 1, 0), 0);
  KillTimer(0, timer);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_FALSE(g_shown.empty());
  EXPECT_EQ(g_shown.back(), "NOTE.TXT Page 2");
  expect_pdf_equals_rasters();
  for (const Raster& r : pages) {
    long blacks = 0;
    for (int y = 0; y < r.g.res_h(); ++y)
      for (int x = 0; x < r.g.res_w(); ++x) blacks += r.black(x, y);
    EXPECT_GT(blacks, 20);
  }
}

// "LMLX6" is taken as it is: even marked banding, its pages print as pages.
TEST_F(PrintInterop, Lmlx6PrintsPagesWithoutBands) {
  root.write("c/WINDOWS/WIN.INI", "[devices]\r\nLMLX6=kovpdf,FILE:\r\n");
  root.write("platform.ini", "[PRINTERS]\nLMLX6=300,banding\n");
  ini("[GENERAL]\r\nPRINTER=lmlx6,kovpdf,FILE:\r\nBANDING SUPPORT=1\r\n");
  kovplat::spool::set_output_name_hook([](const std::string&) { return std::string("C:\\LMLX6.PDF"); });
  std::string page = page_file("NORMAL.001", false);
  ASSERT_EQ(PR_dosname(ctx, page.c_str(), 1, 0), 0);
  kovplat::spool::set_output_name_hook({});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(root.exists("c/LMLX6.PDF"));
  Scale strips = page_scale(false, false, false), bands = page_scale(false, false, true);
  auto bars = runs(pages[0], static_cast<int>(strips.col(1000)), true);
  ASSERT_GE(bars.size(), 5u);
  ASSERT_GT(std::abs(strips.row(900) - bands.row(900)), 10);
  EXPECT_NEAR(bars[4].first, strips.row(900), 2);
}

// A text prints in the printer's own font, ten characters an inch: a line
// holds as many characters as the printable width takes (at most 255, the
// line buffer), and a longer line goes on in the next rows.
TEST_F(PrintInterop, TextLinesGoOnInTheNextRows) {
  HDC probe = CreateDC("kovpdf", "PDF file", nullptr, nullptr);
  TEXTMETRIC tm{};
  GetTextMetrics(probe, &tm);
  int horz = GetDeviceCaps(probe, HORZRES), dpi = GetDeviceCaps(probe, LOGPIXELSX);
  DeleteDC(probe);
  ASSERT_GT(tm.tmAveCharWidth, 0);
  EXPECT_EQ(tm.tmAveCharWidth, dpi / 10);
  const int perline = std::min(horz / tm.tmAveCharWidth, 255);
  EXPECT_EQ(perline, 80);
  root.write("c/ORMENTEL/DATA/LONG.TXT", std::string(300, 'H') + "\r\n");
  ASSERT_EQ(PR_dosname(ctx, "C:\\ORMENTEL\\DATA\\LONG.TXT", 1, 0), 0);
  ASSERT_EQ(pages.size(), 1u);
  expect_pdf_equals_rasters();
  const Raster& r = pages[0];
  int first = -1;
  for (int y = 0; y < r.g.res_h() && first < 0; ++y)
    for (int x = 0; x < r.g.res_w() && first < 0; ++x)
      if (r.black(x, y)) first = y;
  ASSERT_GE(first, 0);
  // Each H crosses a row of its stems twice: the most runs in a row of a
  // text line count its characters.
  int lh = tm.tmHeight + tm.tmExternalLeading;
  auto stems = [&](int y0) {
    size_t most = 0;
    for (int y = y0; y < y0 + lh; ++y) most = std::max(most, runs(r, y, false).size());
    return most;
  };
  const size_t rows[] = {80, 80, 80, 60, 0};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(stems(first + k * lh), 2u * rows[k]) << "row " << k;
}

// A text file printed is a page of text at the printer's size, as the fax
// sends it: a line of 80 characters runs across the printable width (not a
// block in its corner drawn in the screen's 8-dot cells), and lines follow
// six an inch.
TEST_F(PrintInterop, ATextPrintsAtThePrintersSize) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += std::string(80, i % 2 ? 'X' : 'M') + "\r\n";
  root.write("c/ORMENTEL/DATA/NOTE.TXT", text);
  ASSERT_EQ(PR_dosname(ctx, "C:\\ORMENTEL\\DATA\\NOTE.TXT", 1, 0), 0);
  ASSERT_EQ(pages.size(), 1u);
  expect_pdf_equals_rasters();
  Pbm pbm;
  ASSERT_TRUE(prtest::read_pbm(root.host("render-1.pbm"), &pbm));
  int left = pbm.w, right = -1, top = pbm.h, bottom = -1;
  for (int y = 0; y < pbm.h; ++y)
    for (int x = 0; x < pbm.w; ++x)
      if (pbm.black(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  // pdftoppm at 300 dots an inch: the lines 7.5 to 8 inches across, the
  // twelve of them eleven line heights and a line's ink down.
  HDC probe = CreateDC("kovpdf", "PDF file", nullptr, nullptr);
  TEXTMETRIC tm{};
  GetTextMetrics(probe, &tm);
  DeleteDC(probe);
  const int lh = tm.tmHeight + tm.tmExternalLeading;
  EXPECT_EQ(lh, 50);  // six lines an inch: 60 lines fit the printable 10.67 inches
  EXPECT_GE(right - left, 2250) << left << ".." << right;
  EXPECT_LE(right - left, 2400) << left << ".." << right;
  EXPECT_GE(bottom - top, 11 * lh) << top << ".." << bottom;
  EXPECT_LE(bottom - top, 12 * lh) << top << ".." << bottom;
}

void CALLBACK press_cancel(HWND, UINT, UINT_PTR id, DWORD) {
  char module[UL_PATHSIZE] = "KOVIPS";
  if (HWND dlg = FindWindowA("#32770", module)) {
    KillTimer(0, id);
    SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  }
}

TEST_F(PrintInterop, CancelInPrintingStopsTheJobWithNoPdf) {
  std::string page = page_file("FINE.001", true);
  char module[UL_PATHSIZE] = "";
  UL_getpathname(ctx, module, ULPATH_MODULE);
  ASSERT_STREQ(module, "KOVIPS");
  SetTimer(0, 7, 1, press_cancel);
  EXPECT_EQ(PR_dosname(ctx, page.c_str(), 1, 0), ULERR_USERABORT);
  EXPECT_EQ(submitted, 0);
  EXPECT_TRUE(pages.empty());
  EXPECT_FALSE(fs::exists(root.host("c/PRINTED")) && !fs::is_empty(root.host("c/PRINTED")));
  EXPECT_EQ(FindWindowA("#32770", module), 0u);
}

TEST_F(PrintInterop, OneJobThroughAPrivateCupsd) {
  char tmpl[] = "/tmp/kovcups.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    kovcups::PrivateCupsd cupsd(dir);
    if (!cupsd.start()) {
      cupsd.stop();
      fs::remove_all(dir);
      GTEST_SKIP() << "cupsd could not start here";
    }
    ini("[GENERAL]\r\nPRINTER=Pass,kovpdf,CUPS:\r\n");
    std::string page = page_file("NORMAL.001", false);
    ASSERT_EQ(PR_dosname(ctx, page.c_str(), 1, 0), 0);
    ASSERT_EQ(submitted, 1);
    std::string sent = kovcups::slurp(root.host("job.pdf")), got;
    kovtest::wait_until(
        [&] {
          got = kovcups::slurp(cupsd.out() + "/job.pdf");
          return got.size() >= sent.size();
        },
        20000, 50);
    EXPECT_TRUE(got == sent) << got.size() << " bytes of " << sent.size();
    expect_pdf_equals_rasters();
  }
  fs::remove_all(dir);
}

}  // namespace
