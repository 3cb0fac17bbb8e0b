// The page viewer control (KOVVIEW) on the page display, headless: showing a
// page, the mode bits, double clicks through the four modes, refusals and
// clearing, and its scroll bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "display_fixture.h"
#include "kovdlg.h"
#include "kovlib1.h"
#include "kovtestfix.h"
#include "win32.h"

namespace {

class Kovview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(UL_open(&ctx_), 0);
    lib_ = LoadLibrary("KOVDLG.DLL");
    ASSERT_NE(lib_, 0u);
    page_ = root_.host("prev.001");
    ASSERT_EQ(dptest::write_page(ctx_, page_, dptest::tagged_ruler(1), true), 0);
    parent_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    if (view_) DestroyWindow(view_);
    DestroyWindow(parent_);
    FreeLibrary(lib_);
    UL_close(ctx_);
  }
  void make(DWORD bits) {
    view_ = CreateWindowExA(0, "KOVVIEW", "", WS_CHILD | WS_VISIBLE | bits, 10, 10, 400, 300, parent_, 0, 0,
                            nullptr);
    ASSERT_NE(view_, 0u);
  }
  DPINFO state() { return dptest::state(view_); }
  bool black_at(POINT p) { return dptest::black_at(view_, p); }
  void expect_square(int i, int j) {
    InvalidateRect(view_, nullptr, TRUE);
    UpdateWindow(view_);
    DPINFO dp = state();
    POINT c = dptest::square_centre(dp, i, j);
    EXPECT_TRUE(black_at(c)) << "square " << i << "," << j << " mode " << dp.method << " at " << c.x << ","
                             << c.y;
  }
  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
  HMODULE lib_ = 0;
  HWND parent_ = 0, view_ = 0;
  std::string page_;
};

TEST_F(Kovview, DoubleClicksStepThroughTheFourModes) {
  make(0x0008);  // the templates' style: fit window
  ASSERT_EQ(SendMessageA(view_, KOVVIEW_DISPFILE, 0, reinterpret_cast<LPARAM>(page_.c_str())), 1);
  EXPECT_EQ(state().method, DP_FITWINDOW);
  expect_square(0, 0);
  const SHORT order[] = {DP_FITWIDTH, DP_HALFSIZE, DP_FULLSIZE, DP_FITWINDOW};
  for (SHORT mode : order) {
    SendMessageA(view_, WM_LBUTTONDBLCLK, 0, MAKELONG(20, 20));
    EXPECT_EQ(state().method, mode);
    expect_square(1, 1);
  }
}

TEST_F(Kovview, ModeBitsRefusalsAndClearing) {
  make(0x0004);  // fit width
  ASSERT_EQ(SendMessageA(view_, KOVVIEW_DISPFILE, 0, reinterpret_cast<LPARAM>(page_.c_str())), 1);
  EXPECT_EQ(state().method, DP_FITWIDTH);
  // A PCX file (neither page nor text) and a missing file are refused.
  std::string pcx = root_.host("pic.pcx");
  {
    std::ofstream f(pcx, std::ios::binary);
    const char bytes[] = {10, 5, 1, 1, 0, 0, 0, 0, static_cast<char>(0xFF), static_cast<char>(0x80)};
    f.write(bytes, sizeof bytes);
  }
  EXPECT_EQ(SendMessageA(view_, KOVVIEW_DISPFILE, 1, reinterpret_cast<LPARAM>(pcx.c_str())), 0);
  EXPECT_EQ(SendMessageA(view_, KOVVIEW_DISPFILE, 1, reinterpret_cast<LPARAM>("C:\\NONE.001")), 0);
  EXPECT_STREQ(state().filename, page_.c_str());
  // wParam bits 1: half size for the next display.
  std::string other = root_.host("prev.002");
  ASSERT_EQ(dptest::write_page(ctx_, other, dptest::tagged_ruler(2), false), 0);
  ASSERT_EQ(SendMessageA(view_, KOVVIEW_DISPFILE, 1, reinterpret_cast<LPARAM>(other.c_str())), 1);
  EXPECT_EQ(state().method, DP_HALFSIZE);
  ASSERT_EQ(SendMessageA(view_, KOVVIEW_DISPFILE, 0, reinterpret_cast<LPARAM>(page_.c_str())), 1);
  EXPECT_EQ(state().method, DP_HALFSIZE);
  // Scroll bar codes become keys: a page down moves 8 steps, at most to the
  // end of the range (400 rows in a client of 284).
  SendMessageA(view_, WM_VSCROLL, SB_PAGEDOWN, 0);
  int lo = 0, hi = 0;
  GetScrollRange(view_, SB_VERT, &lo, &hi);
  EXPECT_EQ(hi, 400 - (300 - GetSystemMetrics(SM_CYHSCROLL)));
  EXPECT_EQ(state().ypos, std::min(128, hi));
  SendMessageA(view_, WM_VSCROLL, MAKELONG(SB_THUMBTRACK, 40), 0);
  EXPECT_EQ(state().ypos, 40);
  EXPECT_EQ(GetCapture(), view_);
  SendMessageA(view_, WM_VSCROLL, SB_ENDSCROLL, 0);
  EXPECT_NE(GetCapture(), view_);
  expect_square(2, 2);
  ASSERT_EQ(SendMessageA(view_, KOVVIEW_DISPFILE, 0, reinterpret_cast<LPARAM>("")), 1);
  EXPECT_EQ(state().filename[0], 0);
  EXPECT_EQ(SendMessageA(view_, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
}

}  // namespace
