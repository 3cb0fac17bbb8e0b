// The page viewer on a real X server (Xvfb): a three-page document (fine,
// normal, fine pages of the ruler PBM) opened by DISP_Files is scrolled by
// keys, scroll arrows and a thumb drag, resized in fit-width mode and turned
// to the next page from its system menu; a KOVVIEW steps through the four
// modes by double clicks; a viewer opened over the whole screen by a click
// in its owner is turned to page 2 by Page Down and by its system menu. After each step the ruler squares lie where the
// scale and scroll position put them and the screen equals the headless
// render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "display_fixture.h"
#include "kovdlg.h"
#include "kovlib1.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "win32.h"
#include "x11/x11.h"

namespace {

using kovtest::pump_until;
using kovtest::run_pumping;

using dptest::black_at;
using dptest::state;

void check_squares(HWND h, const char* step) { dptest::expect_squares(h, step); }

class ViewerX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.start()) GTEST_SKIP() << "Xvfb could not start";
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    unsetenv("KOV_HEADLESS");
    ASSERT_EQ(UL_open(&ctx_), 0);
    dptest::set_paths(ctx_, root_);
    for (int p = 1; p <= 3; ++p) {
      std::string name = root_.host("doc.00" + std::to_string(p));
      ASSERT_EQ(dptest::write_page(ctx_, name, dptest::tagged_ruler(p), p != 2), 0);
    }
  }
  void TearDown() override { UL_close(ctx_); }
  std::string xdo(const std::string& args) { return "xdotool " + args; }
  // Screen point of a client point of the window.
  POINT screen(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    return p;
  }
  std::string at(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
  void same_on_screen(HWND h, const char* step) {
    UpdateWindow(h);
    pump_until([] { return false; }, 250);
    EXPECT_EQ(kovtest::screen_differs(h, xvfb_.display(), root_.host("shot.ppm")), 0) << step;
    if (const char* keep = std::getenv("KOV_VIEWER_SHOTS")) {
      std::system(("cp '" + root_.host("shot.ppm") + "' '" + keep + "/" + step + ".ppm'").c_str());
    }
  }
  bool settle(const std::function<bool()>& done) { return pump_until(done, 5000); }

 public:
  void run_scenario(HWND v);

 protected:
  void drag_thumb(HWND v);
  void next_page(HWND v);
  void preview_modes();
  void opened_by_a_click();

 public:
  void open_from_owner(HWND owner);
  void run_owned(HWND v);

 protected:

  kovtest::TempRoot root_;
  kovtest::Xvfb xvfb_;
  HULINFO ctx_ = 0;
};

ViewerX11* g_test = nullptr;
HWND g_viewer = 0;

void CALLBACK scenario(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(0, id);
  if (g_viewer) g_test->run_scenario(g_viewer);
  if (g_viewer) PostMessageA(g_viewer, WM_CLOSE, 0, 0);
}

void ViewerX11::drag_thumb(HWND v) {
  RECT rc;
  GetClientRect(v, &rc);
  int lo = 0, hi = 0;
  GetScrollRange(v, SB_VERT, &lo, &hi);
  const int thick = GetSystemMetrics(SM_CXVSCROLL);
  const int track = rc.bottom - 2 * thick, thumb = std::min(thick, track);
  const int pos = GetScrollPos(v, SB_VERT);
  const int top = thick + (track - thumb) * pos / std::max(1, hi);
  POINT grab = screen(v, rc.right + thick / 2, top + thumb / 2);
  POINT drop{grab.x, grab.y + 60};
  SHORT before = state(v).ypos;
  ASSERT_TRUE(run_pumping(xdo("mousemove --sync " + at(grab) + " mousedown 1 mousemove --sync " +
                              std::to_string(grab.x) + " " + std::to_string(grab.y + 30) + " mousemove --sync " +
                              at(drop) + " mouseup 1")));
  const int expected = std::min(hi, pos + 60 * hi / (track - thumb));
  EXPECT_TRUE(settle([&] { return state(v).ypos != before && GetCapture() == 0; }));
  EXPECT_NEAR(state(v).ypos, expected, hi / (track - thumb) + 1);
  EXPECT_EQ(GetScrollPos(v, SB_VERT), state(v).ypos);
}

void ViewerX11::next_page(HWND v) {
  // The system menu by Alt+Space; the second item is "View Next Page" (the
  // first, "View First Page", is greyed on page 1), then Return.
  // One command: the menu runs its own loop until Return ends it.
  ASSERT_TRUE(run_pumping(xdo("key alt+space sleep 0.5 key Down Down sleep 0.3 key Return")));
  EXPECT_TRUE(settle([&] { return std::string(state(v).filename).ends_with(".002") && state(v).shown; }));
}

void ViewerX11::run_scenario(HWND v) {
  ASSERT_TRUE(settle([&] { return kovplat::x11::window_of(v) != 0 && state(v).shown; })) << "viewer not shown";
  const std::string xid = std::to_string(kovplat::x11::window_of(v));
  RECT rc;
  GetClientRect(v, &rc);
  // Half size on open; the keys go to the focused window.
  EXPECT_EQ(state(v).method, DP_HALFSIZE);
  check_squares(v, "open");
  same_on_screen(v, "open");
  ASSERT_TRUE(run_pumping(xdo("mousemove --sync " + at(screen(v, 100, 100)) + " click 1")));
  int vmax = 0, hmax = 0, lo = 0;
  GetScrollRange(v, SB_VERT, &lo, &vmax);
  GetScrollRange(v, SB_HORZ, &lo, &hmax);

  ASSERT_TRUE(run_pumping(xdo("key Next")));
  EXPECT_TRUE(settle([&] { return state(v).ypos == std::min(128, vmax); })) << state(v).ypos;
  ASSERT_TRUE(run_pumping(xdo("key Right")));
  EXPECT_TRUE(settle([&] { return state(v).xpos == std::min(32, hmax); })) << state(v).xpos;
  ASSERT_TRUE(run_pumping(xdo("key Home")));  // the line-start key: a page to the right
  EXPECT_TRUE(settle([&] { return state(v).xpos == std::min(32 + 256, hmax); })) << state(v).xpos;
  check_squares(v, "keys");
  same_on_screen(v, "keys");

  // The up arrow of the vertical bar: one step up.
  GetClientRect(v, &rc);
  const int thick = GetSystemMetrics(SM_CXVSCROLL);
  SHORT y0 = state(v).ypos;
  ASSERT_TRUE(run_pumping(xdo("mousemove --sync " + at(screen(v, rc.right + thick / 2, thick / 2)) + " click 1")));
  EXPECT_TRUE(settle([&] { return state(v).ypos == y0 - 16; })) << state(v).ypos;
  // The left arrow of the horizontal bar: one step left.
  SHORT x0 = state(v).xpos;
  ASSERT_TRUE(run_pumping(xdo("mousemove --sync " + at(screen(v, thick / 2, rc.bottom + thick / 2)) + " click 1")));
  EXPECT_TRUE(settle([&] { return state(v).xpos == x0 - 32; })) << state(v).xpos;
  check_squares(v, "arrows");
  same_on_screen(v, "arrows");

  drag_thumb(v);
  check_squares(v, "thumb");
  same_on_screen(v, "thumb");

  // Fit width, then a narrower window: the page is loaded again at the new
  // scale, (172 + client width x 16) / 1728.
  ULERROR changed = DP_changedisplay(ctx_, DP_FITWIDTH, 0, 0, v);
  ASSERT_EQ(changed, 0);
  UpdateWindow(v);
  ASSERT_TRUE(run_pumping(xdo("windowsize " + xid + " 420 400")));
  EXPECT_TRUE(settle([&] {
    RECT r;
    GetWindowRect(v, &r);
    return r.right - r.left == 420;
  }));
  pump_until([] { return false; }, 200);
  GetClientRect(v, &rc);
  DPINFO dp = state(v);
  EXPECT_EQ(dp.method, DP_FITWIDTH);
  EXPECT_EQ(dp.hnum, (172 + rc.right * 16) / 1728) << rc.right;
  check_squares(v, "resized");
  same_on_screen(v, "resized");

  next_page(v);
  dp = state(v);
  EXPECT_EQ(dp.page.yres, 100);  // page 2 is a normal page
  char caption[200] = {};
  GetWindowTextA(v, caption, sizeof caption);
  EXPECT_NE(std::string(caption).find(" - "), std::string::npos) << caption;
  check_squares(v, "page2");
  // The page's tag: two blocks at the bottom right (x 1650 and 1602, y 740).
  POINT tag{(1602 + 16) * dp.hnum / 16 - dp.xpos, dptest::display_y(dp, (740 + 16) / 2) - dp.ypos};
  if (tag.x < rc.right && tag.y < rc.bottom && tag.y > 0) {
    EXPECT_TRUE(black_at(v, tag));
  }
  same_on_screen(v, "page2");
}

// A KOVVIEW (as in the file-open preview) in a window of its own: each
// double click moves it to the next of the four modes.
void ViewerX11::preview_modes() {
  HMODULE lib = LoadLibrary("KOVDLG.DLL");
  ASSERT_NE(lib, 0u);
  HWND host = CreateWindowExA(0, "STATIC", "Preview", WS_POPUP | WS_VISIBLE | WS_CAPTION, 40, 40, 460, 380, 0, 0, 0,
                              nullptr);
  RECT hc;
  GetClientRect(host, &hc);
  HWND view = CreateWindowExA(0, "KOVVIEW", "", WS_CHILD | WS_VISIBLE | 0x0008, 0, 0, hc.right, hc.bottom, host, 0,
                              0, nullptr);
  ASSERT_NE(view, 0u);
  std::string page = root_.host("doc.001");
  ASSERT_EQ(SendMessageA(view, KOVVIEW_DISPFILE, 0, reinterpret_cast<LPARAM>(page.c_str())), 1);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(host) != 0; }));
  const SHORT order[] = {DP_FITWINDOW, DP_FITWIDTH, DP_HALFSIZE, DP_FULLSIZE, DP_FITWINDOW};
  const char* names[] = {"kovview-fitwindow", "kovview-fitwidth", "kovview-half", "kovview-full", "kovview-again"};
  for (int k = 0; k < 5; ++k) {
    if (k > 0) {
      // (--sync would wait for a move that does not come: the pointer stays put)
      ASSERT_TRUE(run_pumping(xdo("mousemove " + at(screen(view, 60 + k, 60)) + " click --repeat 2 --delay 60 1")));
      EXPECT_TRUE(settle([&] { return state(view).method == order[k]; })) << names[k] << " " << state(view).method;
    }
    EXPECT_EQ(state(view).method, order[k]);
    check_squares(view, names[k]);
    same_on_screen(host, names[k]);
  }
  DestroyWindow(view);
  DestroyWindow(host);
  FreeLibrary(lib);
}

// A viewer opened by a click in its owner window over the whole screen (as
// a program's View button opens a received fax) is the active window and
// takes the keys: the page fits, so Page Down turns to page 2 and Page Up
// back to page 1; View Next Page from its system menu (Alt+Space) shows
// page 2 again.
void CALLBACK owned_scenario(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(0, id);
  if (g_viewer) g_test->run_owned(g_viewer);
  if (g_viewer) PostMessageA(g_viewer, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONUP && g_test) {
    g_test->open_from_owner(h);
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

void ViewerX11::open_from_owner(HWND owner) {
  g_viewer = 0;
  SetTimer(0, 0, 50, owned_scenario);
  EXPECT_EQ(DISP_Files(ctx_, owner, root_.host("doc.001").c_str(), 3, "", 0, 0,
                       static_cast<SHORT>(GetSystemMetrics(SM_CXSCREEN)),
                       static_cast<SHORT>(GetSystemMetrics(SM_CYSCREEN)), &g_viewer),
            0);
}

void ViewerX11::run_owned(HWND v) {
  ASSERT_TRUE(settle([&] { return kovplat::x11::window_of(v) != 0 && state(v).shown; })) << "viewer not shown";
  // Long enough for the server's answer to the click's focus to come in.
  pump_until([] { return false; }, 500);
  EXPECT_EQ(GetActiveWindow(), v);
  auto on = [&](const char* ext) {
    return settle([&] { return std::string(state(v).filename).ends_with(ext) && state(v).shown; });
  };
  ASSERT_TRUE(run_pumping(xdo("key Next")));
  EXPECT_TRUE(on(".002")) << state(v).filename;
  same_on_screen(v, "owned-pagedown");
  ASSERT_TRUE(run_pumping(xdo("key Prior")));
  EXPECT_TRUE(on(".001")) << state(v).filename;
  next_page(v);
  same_on_screen(v, "owned-menu-page2");
}

void ViewerX11::opened_by_a_click() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = owner_proc;
  wc.lpszClassName = "ViewerOwner";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "ViewerOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 420, 300, 200, 0,
                               0, 0, nullptr);
  ASSERT_NE(owner, 0u);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(owner) != 0; }));
  pump_until([] { return false; }, 300);
  ASSERT_TRUE(run_pumping(xdo("mousemove --sync " + at(screen(owner, 50, 50)) + " click 1")));
  EXPECT_TRUE(settle([&] { return g_viewer != 0 && !IsWindow(g_viewer); })) << "the owner's click opened no viewer";
  DestroyWindow(owner);
}

// One X server per process: the presenter stays headless once its server
// is gone, so the viewers and the preview share one run.
TEST_F(ViewerX11, DocumentScrolledResizedAndPagedThenPreviewModes) {
  g_test = this;
  g_viewer = 0;
  // The timer runs the steps once the viewer's own loop is going; DISP_Files
  // hands out the viewer before its loop starts.
  SetTimer(0, 0, 50, scenario);
  EXPECT_EQ(DISP_Files(ctx_, 0, root_.host("doc.001").c_str(), 3, "", 10, 10, 640, 360, &g_viewer), 0);
  EXPECT_FALSE(IsWindow(g_viewer));
  preview_modes();
  opened_by_a_click();
}

}  // namespace
