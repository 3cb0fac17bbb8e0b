// The progress dialog on Xvfb: it looks on the screen as rendered headless,
// and Cancel pressed with the mouse (xdotool) while a long text is rendered
// to fax pages ends the rendering with 13000 at the next poll.
#include "kovlib1.h"
#include "kovux.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "ux_standins.h"
#include "x11/x11.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The meter of the dialog, watched: once it first reaches 20 % the mouse
// presses Cancel on the screen; the rendering goes on until it polls.
WNDPROC g_meterProc = nullptr;
std::string g_click;
WPARAM g_clickedAt = 0;
bool g_clicked = false;
LRESULT watch_meter(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == uxtest::kMeterSetPos && wp >= 20 && !g_clicked) {
    g_clicked = true;
    g_clickedAt = wp;
    EXPECT_EQ(std::system(g_click.c_str()), 0) << g_click;
  }
  return CallWindowProcA(g_meterProc, w, msg, wp, lp);
}

class ProgressX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.start()) GTEST_SKIP() << "Xvfb could not start";
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    unsetenv("KOV_HEADLESS");
    root_.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x"}) root_.write(f, "");
    ASSERT_EQ(UL_open(&ctx_), 0);
    ASSERT_EQ(UL_setenvpath(ctx_), 0);
    uxtest::controls();
    lang_ = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang_, 0u);
    DWORD inst = lang_;
    ASSERT_EQ(UL_setparm(ctx_, ULPARM_LANGINST, &inst), 0);
  }
  void TearDown() override {
    if (ctx_) UL_close(ctx_);
  }
  kovtest::TempRoot root_;
  kovtest::Xvfb xvfb_;
  HULINFO ctx_ = 0;
  HMODULE lang_ = 0;
};

TEST_F(ProgressX11, CancelByMouseDuringATextRendering) {
  std::string text;
  for (int i = 0; i < 1200; ++i) text += "Line " + std::to_string(i) + " of a long letter to be faxed\r\n";
  root_.write("c/ORMENTEL/DATA/LONG.TXT", text);
  ASSERT_EQ(UX_openkeyabort(ctx_, "Converting text to fax", "LONG.TXT", 0), 0);
  char title[UL_PATHSIZE] = "";
  UL_getpathname(ctx_, title, ULPATH_MODULE);
  HWND dlg = FindWindowA("#32770", title);
  ASSERT_NE(dlg, 0u);
  ASSERT_TRUE(kovtest::pump_until([&] { return kovplat::x11::window_of(dlg) != 0; })) << "no X window";
  kovtest::pump_until([] { return false; }, 300);  // the first frames reach the screen

  // On the screen exactly as rendered headless.
  std::string shot = root_.host("shot.ppm");
  EXPECT_EQ(kovtest::screen_differs(dlg, xvfb_.display(), shot), 0);
  if (const char* keep = std::getenv("KOV_X11_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());

  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  ASSERT_NE(cancel, 0u);
  RECT r;
  GetWindowRect(cancel, &r);
  g_click = "xdotool mousemove --sync " + std::to_string((r.left + r.right) / 2) + " " +
            std::to_string((r.top + r.bottom) / 2) + " click 1";
  HWND meter = GetDlgItem(dlg, 103);
  g_meterProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(meter, GWLP_WNDPROC));
  SetWindowLongPtrA(meter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watch_meter));

  TIFFINFO ti{};
  SHORT pages = 0;
  EXPECT_EQ(FI_texttobitmap(ctx_, "C:\\ORMENTEL\\DATA\\LONG.TXT", "C:\\ORMENTEL\\TEMP\\LONG", &ti, &pages, 1),
            ULERR_USERABORT);
  EXPECT_TRUE(g_clicked);
  EXPECT_LT(g_clickedAt, 100u);
  EXPECT_FALSE(IsWindow(dlg));  // Cancel closed the dialog
  EXPECT_FALSE(root_.exists("c/ORMENTEL/TEMP/LONG.020"));
  EXPECT_EQ(UX_keyabort(ctx_, KEYABORT_POLL), ULERR_USERABORT);
  EXPECT_EQ(UX_keyabort(ctx_, KEYABORT_CLOSE), 0);
}

}  // namespace
