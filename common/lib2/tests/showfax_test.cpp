// Ordinal 12: a fax document's pages in the page viewer, named with or
// without its page extension. A timer inside the viewer's loop looks at it
// and closes it.
#include "display_fixture.h"
#include "kovlib2.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::function<void(HWND)> g_look;

void CALLBACK look(HWND, UINT, UINT_PTR id, DWORD) {
  HWND viewer = FindWindowA("ImageClass2", nullptr);
  if (!viewer) return;  // not made yet: the timer comes again
  KillTimer(0, id);
  if (g_look) g_look(viewer);
  PostMessageA(viewer, WM_CLOSE, 0, 0);
}

class ShowFax : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(UL_open(&ctx_), 0);
    dptest::set_paths(ctx_, root_);
    for (int p = 1; p <= 3; ++p)
      ASSERT_EQ(dptest::write_page(ctx_, root_.host("fax.00" + std::to_string(p)), dptest::tagged_ruler(p), true), 0);
    kovplat::ui_set_answer_hook([](const kovplat::UiPrompt&) { return IDOK; });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook({});
    g_look = nullptr;
    UL_close(ctx_);
  }
  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
};

TEST_F(ShowFax, ShowsEveryPageFromTheFirstWithOrWithoutTheExtension) {
  for (const std::string name : {"fax", "fax.001", "fax.003"}) {
    std::vector<std::string> seen;
    g_look = [&](HWND v) {
      kovtest::pump_until([&] { return dptest::state(v).shown != 0; }, 5000);
      seen.push_back(dptest::state(v).filename);
      SendMessageA(v, WM_SYSCOMMAND, DP_CMD_LAST, 0);
      seen.push_back(dptest::state(v).filename);
    };
    UINT_PTR timer = SetTimer(0, 0, 20, look);
    EXPECT_EQ(L2_showfax(ctx_, root_.host(name).c_str(), 3), 0) << name;
    KillTimer(0, timer);
    EXPECT_EQ(seen, (std::vector<std::string>{root_.host("fax.001"), root_.host("fax.003")})) << name;
  }
}

// The viewer opened from a window (the fax message viewer's View) is that
// window's own, centred over it, not the whole screen at its corner.
TEST_F(ShowFax, TheViewerLiesOverTheWindowItWasOpenedFrom) {
  HWND from = CreateWindowA("STATIC", "from", WS_POPUP | WS_VISIBLE, 300, 200, 400, 300, 0, 0, 0, nullptr);
  SetActiveWindow(from);
  RECT r{};
  HWND owner = 0;
  g_look = [&](HWND v) {
    GetWindowRect(v, &r);
    owner = GetWindow(v, GW_OWNER);
  };
  UINT_PTR timer = SetTimer(0, 0, 20, look);
  EXPECT_EQ(L2_showfax(ctx_, root_.host("fax").c_str(), 3), 0);
  KillTimer(0, timer);
  EXPECT_EQ(owner, from);
  EXPECT_NEAR((r.left + r.right) / 2, 500, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, 350, 1);
  EXPECT_LT(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LT(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
  DestroyWindow(from);
}

TEST_F(ShowFax, NoPagesOrNoNameShowNothing) {
  EXPECT_EQ(L2_showfax(ctx_, root_.host("fax").c_str(), 0), ULERR_OPTION);
  EXPECT_EQ(L2_showfax(ctx_, "", 3), ULERR_OPTION);
  EXPECT_EQ(FindWindowA("ImageClass2", nullptr), static_cast<HWND>(0));
}

}  // namespace
