// The page display of a window, headless: preferences, the scale of each
// mode, where the ruler squares land, repainting from the store, scrolling
// by keys and tracking, the text view, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "kovlib1.h"
#include "kovtestfix.h"
#include "win32.h"

namespace {

LRESULT plain_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    auto ctx = static_cast<HULINFO>(GetWindowLongA(h, 0));
    DP_disp(ctx, &ps, h);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(UL_open(&ctx_), 0);
    dptest::set_paths(ctx_, root_);
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = plain_proc;
      wc.cbWndExtra = 16;
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = "DPTEST";
      registered = RegisterClassA(&wc) != 0;
    }
    fine_ = root_.host("doc.001");
    normal_ = root_.host("doc.002");
    ASSERT_EQ(dptest::write_page(ctx_, fine_, dptest::tagged_ruler(1), true), 0);
    ASSERT_EQ(dptest::write_page(ctx_, normal_, dptest::tagged_ruler(2), false), 0);
  }
  void TearDown() override {
    if (win_) {
      DP_close(ctx_, win_, 1);
      DestroyWindow(win_);
    }
    UL_close(ctx_);
  }
  // A borderless window of the given client size holding a display.
  void open(int w, int h, SHORT mode) {
    win_ = CreateWindowExA(0, "DPTEST", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, 0, 0, 0, nullptr);
    ASSERT_NE(win_, 0u);
    SetWindowLongA(win_, 0, static_cast<LONG>(ctx_));
    UL_sethandle(ctx_, win_, ULSLOT_MAINWND);
    ASSERT_EQ(DP_open(ctx_, win_), 0);
    DP_adjustparm(ctx_, 2, mode, win_);
  }
  DPINFO state() { return dptest::state(win_); }
  void repaint() {
    InvalidateRect(win_, nullptr, TRUE);
    UpdateWindow(win_);
  }
  void expect_squares() { dptest::expect_squares(win_, "display", true); }
  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
  HWND win_ = 0;
  std::string fine_, normal_;
};

TEST_F(Display, ScalesOfEachMode) {
  struct Case {
    SHORT mode;
    bool fine;
    SHORT hnum, vscale, width, height;
  };
  // 600 x 400 client; fit width: (172 + 600 x 16) / 1728 = 5; fit window on
  // the 800-line page: (80 + 400 x 16) / 800 = 8, so 5 stays.
  const Case cases[] = {
      {DP_FULLSIZE, true, 16, 16, 1728, 800},   {DP_FULLSIZE, false, 16, 32, 1728, 800},
      {DP_HALFSIZE, true, 8, 8, 864, 400},      {DP_HALFSIZE, false, 8, 16, 864, 400},
      {DP_FITWIDTH, true, 5, 5, 544, 256},      {DP_FITWIDTH, false, 5, 10, 544, 256},
      {DP_FITWINDOW, true, 5, 5, 544, 256},     {DP_FITWINDOW, false, 5, 10, 544, 256},
  };
  open(600, 400, DP_FULLSIZE);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.fine ? " fine" : " normal"));
    DP_clearwindow(ctx_, win_);
    DP_adjustparm(ctx_, 2, c.mode, win_);
    ASSERT_EQ(DP_dispfile(ctx_, (c.fine ? fine_ : normal_).c_str(), "", win_), 0);
    DPINFO dp = state();
    EXPECT_EQ(dp.hnum, c.hnum);
    EXPECT_EQ(dp.vscale, c.vscale);
    EXPECT_EQ(dp.dispwidth, c.width);
    EXPECT_EQ(dp.dispheight, c.height);
    EXPECT_EQ(dp.format, DP_FORMAT_IMAGE);
    EXPECT_EQ(dp.xsize * 8, dp.dispwidth);
    repaint();
    expect_squares();
  }
}

TEST_F(Display, RepaintComesFromTheStoreAlone) {
  open(600, 400, DP_FITWIDTH);
  ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
  std::filesystem::remove(fine_);
  repaint();
  expect_squares();
  // A mode change needs the file: it is gone.
  EXPECT_EQ(DP_changedisplay(ctx_, DP_FULLSIZE, 0, 0, win_), DPERR_MISSING);
}

// The scroll lines of the trace file that tracing made under the root.
std::vector<std::string> scroll_trace(const std::string& root) {
  std::vector<std::string> lines;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".DEB") continue;
    std::ifstream f(e.path());
    for (std::string line; std::getline(f, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find("scroll") != std::string::npos) lines.push_back(line);
    }
  }
  return lines;
}

// The key scrolls trace their steps under their own names: position and
// amount, the horizontal one's code, and their exits (also after a beep).
TEST_F(Display, KeyScrollsTraceTheirSteps) {
  open(600, 400, DP_FULLSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
  SHORT on = 1;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_TRACEFLAG, &on), 0);
  DP_charinput(ctx_, win_, VK_DOWN);
  DP_charinput(ctx_, win_, VK_RIGHT);
  DP_charinput(ctx_, win_, VK_LEFT);
  DP_charinput(ctx_, win_, VK_LEFT);  // already at the left: a beep
  const std::vector<std::string> want = {
      "vscroll pos=16",   "vscroll amount=16", "exiting DP_vscroll", "DP_hscroll code=1", "hscroll pos=32",
      "hscroll amount=32", "exiting DP_hscroll", "DP_hscroll code=0", "hscroll pos=0",    "hscroll amount=-32",
      "exiting DP_hscroll", "DP_hscroll code=0", "exiting DP_hscroll"};
  EXPECT_EQ(scroll_trace(root_.path()), want);
  SHORT off = 0;
  UL_setparm(ctx_, ULPARM_TRACEFLAG, &off);
}

TEST_F(Display, KeysStepAndPage) {
  open(600, 400, DP_FULLSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
  EXPECT_EQ(state().ypos, 0);
  DP_charinput(ctx_, win_, VK_NEXT);
  EXPECT_EQ(state().ypos, 128);  // 8 steps of 16
  DP_charinput(ctx_, win_, VK_DOWN);
  EXPECT_EQ(state().ypos, 144);
  DP_charinput(ctx_, win_, VK_HOME);  // the line-start key pages right
  EXPECT_EQ(state().xpos, 256);
  DP_charinput(ctx_, win_, VK_END);
  EXPECT_EQ(state().xpos, 0);
  expect_squares();  // the scroll itself painted the strip it uncovered
  DP_charinput(ctx_, win_, VK_RIGHT);
  DP_charinput(ctx_, win_, VK_UP);
  expect_squares();
  DP_charinput(ctx_, win_, VK_LEFT);
  EXPECT_EQ(state().xpos, 0);
  int beeps = kovlib1::display::beep_count();
  DP_charinput(ctx_, win_, VK_LEFT);  // already at the left
  EXPECT_EQ(kovlib1::display::beep_count(), beeps + 1);
  // After a resize to 400 rows the steps are 32: a page is 256.
  MoveWindow(win_, 0, 0, 600, 400, TRUE);
  DP_sizemove(ctx_, win_);
  SHORT before = state().ypos;
  DP_charinput(ctx_, win_, VK_NEXT);
  EXPECT_EQ(state().ypos, before + 256);
  // Page down to the end: the position stops at the range's maximum, then beeps.
  for (int i = 0; i < 10; ++i) DP_charinput(ctx_, win_, VK_NEXT);
  int lo = 0, hi = 0;
  GetScrollRange(win_, SB_VERT, &lo, &hi);
  EXPECT_EQ(state().ypos, hi);
  repaint();
  expect_squares();
}

TEST_F(Display, ScrollMaximumOfHundredBecomesNinetyNine) {
  // Full size fine page: 800 rows; with the horizontal bar the client shows
  // 700, an excess of exactly 100.
  open(600, 700 + GetSystemMetrics(SM_CYHSCROLL), DP_FULLSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
  int lo = 0, hi = 0;
  GetScrollRange(win_, SB_VERT, &lo, &hi);
  EXPECT_EQ(hi, 99);
}

TEST_F(Display, TrackingMovesToThePosition) {
  open(600, 400, DP_HALFSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, normal_.c_str(), "", win_), 0);
  DP_trackvertical(ctx_, win_, 37);
  DP_trackhorizontal(ctx_, win_, 101);
  EXPECT_EQ(state().ypos, 37);
  EXPECT_EQ(state().xpos, 101);
  repaint();
  expect_squares();
}

TEST_F(Display, ModeChangeKeepsThePointAndClampsBeyondTheEnd) {
  open(600, 200, DP_HALFSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
  // Half size: display point (100, 100) is page point (200, 200); at full
  // size the vertical start is rounded down to 192.
  ASSERT_EQ(DP_changedisplay(ctx_, DP_FULLSIZE, 100, 100, win_), 0);
  DPINFO dp = state();
  EXPECT_EQ(dp.method, DP_FULLSIZE);
  EXPECT_EQ(dp.xpos, 200);
  EXPECT_EQ(dp.ypos, 192);
  repaint();
  expect_squares();
  // Beyond the end: the last scroll position.
  ASSERT_EQ(DP_changedisplay(ctx_, DP_FULLSIZE, 30000, 30000, win_), 0);
  int lo = 0, hi = 0;
  GetScrollRange(win_, SB_VERT, &lo, &hi);
  EXPECT_EQ(state().ypos, hi / 16 * 16);
  EXPECT_EQ(DP_changedisplay(ctx_, 5, 0, 0, win_), ULERR_OPTION);
  // A point on the page is inside and stays; one beyond it is pulled back.
  POINT on{10, 10};
  SHORT inside = 0;
  ASSERT_EQ(DP_checkpoint(ctx_, &on, &inside, win_), 0);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(on.x, 10);
  POINT off{-5000, 10};
  ASSERT_EQ(DP_checkpoint(ctx_, &off, &inside, win_), 0);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(off.x, -state().xpos);
  POINT in{100, 100}, out{0, 0};
  ASSERT_EQ(DP_changedisplay(ctx_, DP_FITWIDTH, 0, 0, win_), 0);
  DP_imagetofile(ctx_, &in, &out, win_);
  EXPECT_EQ(out.x, 100 * 16 / 5);
  EXPECT_EQ(out.y, 100 * 16 / 5);
}

TEST_F(Display, PreferencesAndParameters) {
  open(300, 200, DP_FITWIDTH);
  EXPECT_EQ(DP_open(ctx_, win_), 0);  // a second open keeps the state
  EXPECT_EQ(state().displaymode, DP_FITWIDTH);
  EXPECT_EQ(DP_adjustparm(ctx_, 2, DP_FITWINDOW, win_), DP_FITWIDTH);
  EXPECT_EQ(DP_refresh(ctx_, 7, win_), ULERR_OPTION);
  ASSERT_EQ(DP_close(ctx_, win_, 0), 0);  // writes the mode
  DPPREF pref{};
  ASSERT_EQ(DP_readpref(ctx_, &pref), 0);
  EXPECT_EQ(pref.displaymode, DP_FITWINDOW);
  ASSERT_EQ(DP_open(ctx_, win_), 0);
  EXPECT_EQ(state().displaymode, DP_FITWINDOW);
  DPINFO* dp = nullptr;
  HWND other = CreateWindowExA(0, "DPTEST", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  EXPECT_EQ(DP_getdpinfo(other, &dp, nullptr), ULERR_SYSTEM);
  EXPECT_EQ(dp, nullptr);
  DestroyWindow(other);
  // More busy-cursor ends than starts keep the count at 0; the window that
  // had the focus when the cursor went busy gets it back at the last end.
  EXPECT_EQ(DP_showhourglass(ctx_, 1), 0);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, 0, 0, 0, nullptr);
  SetFocus(edit);
  EXPECT_EQ(DP_showhourglass(ctx_, -1), 0);
  EXPECT_EQ(DP_showhourglass(ctx_, -1), 0);
  SetFocus(win_);
  EXPECT_EQ(DP_showhourglass(ctx_, 1), 0);
  EXPECT_EQ(GetFocus(), win_);  // still busy
  EXPECT_EQ(DP_showhourglass(ctx_, 1), 0);
  EXPECT_EQ(GetFocus(), edit);
  DestroyWindow(edit);
}

TEST_F(Display, RotationTurnsTheStore) {
  open(600, 400, DP_HALFSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
  DPINFO before = state();
  ASSERT_EQ(DP_rotate(ctx_, 45, win_), 0);
  EXPECT_EQ(state().ysize, before.ysize);
  ASSERT_EQ(DP_rotate(ctx_, 90, win_), 0);
  DPINFO after = state();
  EXPECT_EQ(after.page.width, before.page.length);
  EXPECT_EQ(after.xsize, (before.ysize + 31) / 32 * 32 / 8);
  EXPECT_EQ(after.ysize, 864);
}

// Every pixel of a window, frame and scroll bars included.
std::vector<COLORREF> window_pixels(HWND h, int* width) {
  RECT wr;
  GetWindowRect(h, &wr);
  *width = wr.right - wr.left;
  HDC dc = GetWindowDC(h);
  std::vector<COLORREF> px;
  for (int y = 0; y < wr.bottom - wr.top; ++y)
    for (int x = 0; x < *width; ++x) px.push_back(GetPixel(dc, x, y));
  ReleaseDC(h, dc);
  return px;
}

void paint_window(HWND h, COLORREF colour) {
  RECT wr;
  GetWindowRect(h, &wr);
  RECT all{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  HDC dc = GetWindowDC(h);
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &all, b);
  DeleteObject(b);
  ReleaseDC(h, dc);
}

// Showing a file clears the window but fills only what the new page's bands
// leave uncovered. Over a larger page whose pixels (here a stale red) could
// survive that: the new page's rows hold only black and white, everything
// else of the cleared area is grey (scroll bars the load shows take part of
// it after the clear), and the window ends as when the show starts from a
// window cleared whole. In every mode; a damaged page leaves it grey.
TEST_F(Display, ShowingAFileLeavesNothingOfTheOldOne) {
  const std::string shortpage = root_.host("doc.003"), damaged = root_.host("bad.002"),
                    text = root_.host("notes.txt");
  dptest::Rows rows = dptest::tagged_ruler(3);
  rows.resize(120);
  ASSERT_EQ(dptest::write_page(ctx_, shortpage, rows, true), 0);
  std::filesystem::copy_file(fine_, damaged);
  std::filesystem::resize_file(damaged, 400);
  {
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fprintf(f, "one\r\ntwo\r\n");
    std::fclose(f);
  }
  const COLORREF stale = RGB(255, 0, 0), grey = RGB(192, 192, 192);
  open(300, 200, DP_FULLSIZE);
  for (SHORT mode : {DP_FULLSIZE, DP_HALFSIZE, DP_FITWIDTH, DP_FITWINDOW})
    for (const std::string& file : {shortpage, normal_, damaged, text}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " " << file);
      DP_adjustparm(ctx_, 2, mode, win_);
      DP_clearwindow(ctx_, win_);
      ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
      paint_window(win_, stale);
      ULERROR rc = DP_dispfile(ctx_, file.c_str(), "", win_);
      int width = 0;
      const std::vector<COLORREF> over = window_pixels(win_, &width);
      RECT client;
      GetClientRect(win_, &client);
      const DPINFO dp = state();
      const int page_rows = rc == 0 && dp.format == DP_FORMAT_IMAGE ? std::min<int>(dp.ysize, client.bottom) : 0;
      // The text view fills its window white itself.
      const COLORREF background = dp.format == DP_FORMAT_TEXT ? RGB(255, 255, 255) : grey;
      int wrong = 0;
      for (size_t i = 0; i < over.size(); ++i) {
        int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        bool on_page = x < client.right && y < page_rows;
        bool ok = on_page ? over[i] == RGB(0, 0, 0) || over[i] == RGB(255, 255, 255) : over[i] == background;
        if (!ok && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << over[i];
      }
      EXPECT_EQ(wrong, 0);
      paint_window(win_, stale);
      DP_clearwindow(ctx_, win_);
      DP_dispfile(ctx_, file.c_str(), "", win_);
      EXPECT_TRUE(window_pixels(win_, &width) == over);
    }
}

TEST_F(Display, BadInputLeavesAnEmptyDisplay) {
  open(300, 200, DP_HALFSIZE);
  // A page cut short in its coded data.
  std::string damaged = root_.host("bad.001");
  std::filesystem::copy_file(fine_, damaged);
  std::filesystem::resize_file(damaged, 400);
  for (const std::string& file : {root_.host("missing.001"), damaged}) {
    SCOPED_TRACE(file);
    EXPECT_NE(DP_dispfile(ctx_, file.c_str(), "", win_), 0);
    DPINFO dp = state();
    EXPECT_EQ(dp.filename[0], 0);
    EXPECT_EQ(dp.format, 0);
  }
}

TEST_F(Display, TextViewLimitsAndKeys) {
  open(400, 300, DP_HALFSIZE);
  std::string text = root_.host("notes.txt");
  {
    std::FILE* f = std::fopen(text.c_str(), "wb");
    for (int i = 0; i < DP_MAXTEXTLINES; ++i) std::fprintf(f, "line %d\r\n", i);
    std::fclose(f);
  }
  ASSERT_EQ(DP_dispfile(ctx_, text.c_str(), "notes", win_), 0);
  DPINFO dp = state();
  EXPECT_EQ(dp.format, DP_FORMAT_TEXT);
  EXPECT_EQ(dp.linecount, DP_MAXTEXTLINES);
  // The first row is drawn in the text font: some of its pixels are black.
  repaint();
  int dark = 0;
  for (int x = 0; x < dp.charwidth * 6; ++x)
    for (int y = 0; y < dp.charheight; ++y) dark += dptest::black_at(win_, POINT{x, y});
  EXPECT_GT(dark, 0);
  DP_charinput(ctx_, win_, VK_NEXT);
  EXPECT_EQ(GetScrollPos(win_, SB_VERT), dp.textrows - 3);
  int beeps = kovlib1::display::beep_count();
  DP_charinput(ctx_, win_, VK_LEFT);
  EXPECT_EQ(kovlib1::display::beep_count(), beeps + 1);
  {
    std::FILE* f = std::fopen(text.c_str(), "ab");
    std::fprintf(f, "one more\r\n");
    std::fclose(f);
  }
  DP_clearwindow(ctx_, win_);
  EXPECT_EQ(DP_dispfile(ctx_, text.c_str(), "notes", win_), DPERR_TEXTLARGE);
  // A short text whose last line shows: VK_DOWN beeps.
  {
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fprintf(f, "one\r\ntwo\r\n");
    std::fclose(f);
  }
  ASSERT_EQ(DP_dispfile(ctx_, text.c_str(), "notes", win_), 0);
  beeps = kovlib1::display::beep_count();
  DP_charinput(ctx_, win_, VK_DOWN);
  EXPECT_EQ(kovlib1::display::beep_count(), beeps + 1);
}

}  // namespace

namespace {

TEST_F(Display, CopyPutsTheAreaOnTheClipboard) {
  open(600, 400, DP_HALFSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, normal_.c_str(), "", win_), 0);
  // The whole normal page: every line twice.
  ASSERT_EQ(ED_copy(ctx_, nullptr, win_), 0);
  ASSERT_TRUE(OpenClipboard(win_));
  HBITMAP bmp = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP bm{};
  ASSERT_NE(GetObjectA(bmp, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 1728);
  EXPECT_EQ(bm.bmHeight, 800);
  // Black is 0: inside the square at (50, 30) black, left of it white.
  EXPECT_EQ(kovplat::bitmap_pixel(bmp, 60, 40), RGB(0, 0, 0));
  EXPECT_EQ(kovplat::bitmap_pixel(bmp, 30, 40), RGB(255, 255, 255));
  CloseClipboard();
  // A selection 1 pixel wide gives 16 pixels; half size doubles the page's x.
  RECT one{25, 15, 26, 20};
  ASSERT_EQ(ED_copy(ctx_, &one, win_), 0);
  ASSERT_TRUE(OpenClipboard(win_));
  bmp = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(GetObjectA(bmp, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 16);
  CloseClipboard();
}

TEST_F(Display, SavesGoThroughTheSaveDialog) {
  open(600, 400, DP_HALFSIZE);
  ASSERT_EQ(DP_dispfile(ctx_, fine_.c_str(), "", win_), 0);
  // The dialog's first filter (PCX) decides the type; the extension follows.
  kovplat::ui_push_path("C:\\FAX\\DATA\\AREA.XYZ");
  RECT sel{0, 0, 100, 50};
  ASSERT_EQ(ED_save(ctx_, &sel, win_), 0);
  EXPECT_TRUE(root_.exists("c/FAX/DATA/AREA.PCX"));
  kovplat::ui_push_path(fine_);
  EXPECT_EQ(FI_savefile(ctx_, (fine_.substr(0, fine_.size() - 4) + ".PCX").c_str(), "x"), FIERR_SAMEFILE);
}

}  // namespace

namespace {

// Stored rows are repainted through a line of 1024 bytes: a page that would
// be shown wider than 8192 pixels is refused (the codec already refuses
// lines that long) and the display stays empty.
TEST_F(Display, WidthsOver8192PixelsAreRefused) {
  open(600, 400, DP_FULLSIZE);
  dptest::Rows rows(4, std::vector<BYTE>(8208 / 8, 0));
  std::string wide = root_.host("wide.001");
  ASSERT_EQ(dptest::write_page(ctx_, wide, rows, true), 0);
  EXPECT_NE(DP_dispfile(ctx_, wide.c_str(), "", win_), 0);
  EXPECT_EQ(state().filename[0], 0);
}

}  // namespace
