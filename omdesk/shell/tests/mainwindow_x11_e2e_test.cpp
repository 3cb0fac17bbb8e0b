// The main window on a real X server (Xvfb, no window manager): made as the
// start-up makes it, with its status area's three texts, it shows on the
// screen what its headless render holds, the texts being the suite's text
// controls framed like a window.
#include "om_x11_fixture.h"
#include "ormbar.h"
#include "ormshell.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class MainWindowX11 : public cmtest::OnX11 {
 protected:
  static void SetUpTestSuite() { StartX("xwdtopnm"); }
};

TEST_F(MainWindowX11, StatusAreaShownAsRendered) {
  ORM = ORMSTATE{};
  ORM.ulinfo = install.ctx;
  ORM.lineArg = 1;
  ASSERT_EQ(ORM_registerclasses(0), 0);
  ORM.hWndMain = CreateWindow(KOVFAXMANAGER_CLASS, "Ormentel Desk - Manager", 0x02CA0000u, 0, 0, CW_USEDEFAULT,
                              CW_USEDEFAULT, 0, 0, 0, nullptr);
  ASSERT_NE(ORM.hWndMain, 0u);
  ASSERT_EQ(ORM_createchildren(install.ctx), 0);
  for (HWND text : {ORM.hWndStatus, ORM.hWndCount, ORM.hWndRecv}) {
    char cls[32] = "";
    GetClassName(text, cls, sizeof cls);
    EXPECT_STREQ(cls, "KOVTEXT");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(text, GWL_STYLE)) & 0xFFFFu, 0x2020u);
  }
  ORM_setstatefont(install.ctx);
  ORM_setstatus(install.ctx, ORM_STATUSREADY);
  MoveWindow(ORM.hWndMain, 10, 10, ORM_getminwidth(install.ctx), ORM_getminheight(install.ctx), TRUE);
  ORM_layout(install.ctx);
  ShowWindow(ORM.hWndMain, SW_SHOWNORMAL);
  // The received counts may take two lines: the texts hold two lines of
  // their font inside their frames.
  HDC dc = GetDC(ORM.hWndRecv);
  HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(ORM.hWndRecv, WM_GETFONT, 0, 0)));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(ORM.hWndRecv, dc);
  RECT rc{};
  GetClientRect(ORM.hWndRecv, &rc);
  EXPECT_GE(rc.bottom - rc.top, 2 * (tm.tmHeight + tm.tmExternalLeading + GetSystemMetrics(SM_CYFRAME) + 1));
  // Painted and put on the screen in the rounds of the message loop.
  kovtest::pump_until([] { return false; }, 500);
  const std::string shot = (install.root / "main.ppm").string();
  EXPECT_EQ(kovtest::screen_differs(ORM.hWndMain, xvfb_->display(), shot), 0);
  // The screen shows the window: its status area is light grey, not the
  // X server's black.
  kovtest::Ppm screen;
  ASSERT_TRUE(kovtest::read_ppm(shot, &screen));
  RECT fax{};
  GetWindowRect(ORM.hWndFax, &fax);
  long grey = 0, all = 0;
  for (int y = fax.top; y < fax.bottom; ++y)
    for (int x = fax.left; x < fax.right; ++x, ++all) {
      const unsigned char* p = &screen.rgb[(static_cast<size_t>(y) * static_cast<size_t>(screen.w) + static_cast<size_t>(x)) * 3];
      grey += p[0] == 192 && p[1] == 192 && p[2] == 192;
    }
  EXPECT_GT(grey * 2, all);
  if (const char* keep = std::getenv("KOV_X11_SHOT"))
    std::filesystem::copy_file(shot, std::string(keep) + "main.ppm", std::filesystem::copy_options::overwrite_existing);
  DestroyWindow(ORM.hWndMain);
  ORM = ORMSTATE{};
}

}  // namespace
