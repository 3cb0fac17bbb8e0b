// The phone panel and the call status window on a real X server (Xvfb, no
// window manager): the screen shows what each window's headless render
// holds, and one click on the status window's Handset, given while the
// panel shows and the call's wait polls, is reported once.
#include "cmsession.h"
#include "kovlib2.h"
#include "kovvq.h"
#include "lvviews.h"
#include "om_x11_fixture.h"
#include "omstatwin.h"
#include "omsupport.h"
#include "ormshell.h"

#include <atomic>
#include <thread>

namespace {

LRESULT CALLBACK quiet_main(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) return 0;
  return DefWindowProc(w, msg, wp, lp);
}

class PhoneX11 : public cmtest::OnX11 {
 protected:
  // The screen is compared with the render through netpbm.
  static void SetUpTestSuite() { StartX("xdotool xwdtopnm"); }
  HWND main_ = 0;

  void SetUp() override {
    OnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    install.WriteFile("c/WINDOWS/WIN.INI", "[intl]\r\nsDate=/\r\niDate=0\r\nsTime=:\r\n");
    install.WriteFile("c/ORMENTEL/DATA/.keep", "");
    install.WriteFile("c/ORMENTEL/RECEIVE/.keep", "");
    ASSERT_EQ(VQ_open(install.ctx), 0);
    LV_freeviewbuffers(install.ctx);
    WNDCLASSA wc{};
    wc.lpfnWndProc = quiet_main;
    wc.lpszClassName = "PHONEX11MAIN";
    RegisterClassA(&wc);
    main_ = CreateWindowA("PHONEX11MAIN", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 0, nullptr);
    ASSERT_NE(main_, 0u);
    UL_sethandle(install.ctx, static_cast<DWORD>(main_), ULSLOT_MAINWND);
  }
  void TearDown() override {
    if (started) {
      VP_statdone(install.ctx);
      if (HWND p = LV_sppanel()) DestroyWindow(p);
      Pump();
      UL_sethandle(install.ctx, 0, ULSLOT_MAINWND);
      if (main_) DestroyWindow(main_);
      L2_setbusy(install.ctx, 6, 0);
      CM_status = CMSTATUS{};
      VQ_close(install.ctx);
    }
    OnX11::TearDown();
  }
  static void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  // The window shown on the screen as its render holds it: the screen is
  // compared again after the next rounds of the message loop (the X server
  // gets a change a round after it was drawn), for at most 10 s.
  long ScreenDiffers(HWND w, const char* shot) {
    long diffs = -1;
    kovtest::wait_until(
        [&] {
          Pump();
          diffs = kovtest::screen_differs(w, xvfb_->display(), (install.root / shot).string());
          return diffs == 0;
        },
        10000, 100);
    if (const char* keep = std::getenv("KOV_X11_SHOT"))
      std::filesystem::copy_file(install.root / shot, std::string(keep) + shot,
                                 std::filesystem::copy_options::overwrite_existing);
    return diffs;
  }
  // Waits until the X server shows a window named name.
  bool Shown(const std::string& name) {
    const std::string cmd = "DISPLAY=" + xvfb_->display() + " xdotool search --onlyvisible --name '^" + name +
                            "$' >/dev/null 2>&1";
    return kovtest::wait_until(
        [&] {
          Pump();
          return std::system(cmd.c_str()) == 0;
        },
        10000, 50);
  }
};

// The panel as it opens, and the status window of a ringing call at the
// screen's corner beside it: each on the screen as rendered. One click on
// Handset while the call's wait polls ends the wait with the user's cancel.
TEST_F(PhoneX11, PanelAndStatusWindowShownAndOneClickCancels) {
  HWND panel = 0;
  ASSERT_EQ(LV_wndspeakerphone(install.ctx, main_, &panel), 0);
  ASSERT_NE(panel, 0u);
  ASSERT_TRUE(Shown("Ormentel Desk Phone"));
  // The clock stands still while the screen is compared (a loaded machine
  // may take longer than its second between screenshot and render).
  KillTimer(panel, 1013);
  EXPECT_EQ(ScreenDiffers(panel, "panel.ppm"), 0);

  OM_global.SPEAKERPHONE = 0;
  OM_global.VENDOR = 3;
  ASSERT_EQ(VP_statopen(install.ctx, 4), 0);
  HWND status = VP_statwindow();
  ASSERT_NE(status, 0u);
  ASSERT_EQ(VP_statline(install.ctx, 0, "Status - Ringing #1"), 0);
  ASSERT_TRUE(Shown("Incoming Call Status"));
  EXPECT_EQ(ScreenDiffers(status, "status.ppm"), 0);

  // The click comes from outside while the wait polls as a ringing call
  // does: every 10 ms, a line changed now and then.
  RECT r{};
  GetWindowRect(GetDlgItem(status, IDCANCEL), &r);
  std::atomic<int> clicked{-1};
  std::thread click([&] {
    clicked = std::system(("DISPLAY=" + xvfb_->display() + " timeout 20 xdotool mousemove --sync " +
                           kovtest::screen_point(r, 12, 5) + " click 1")
                              .c_str());
  });
  ULERROR rc = 0;
  int polls = 0;
  const DWORD start = GetTickCount();
  while (rc == 0 && GetTickCount() - start < 30000) {
    rc = CM_keyabortcheck(install.ctx, 0);
    if (rc == 0 && ++polls % 50 == 0)
      rc = VP_statline(install.ctx, 0, ("Status - Ringing #" + std::to_string(polls / 50 + 1)).c_str());
    Sleep(10);
  }
  click.join();
  EXPECT_EQ(clicked.load(), 0);
  EXPECT_EQ(rc, ULERR_USERABORT);
  // Reported once: the next poll is quiet.
  EXPECT_EQ(CM_keyabortcheck(install.ctx, 0), 0);
}

}  // namespace
