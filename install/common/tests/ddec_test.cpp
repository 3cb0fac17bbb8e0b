#include "ddec.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace inst;

// A Program Manager in this process: answers PROGMAN|PROGMAN, acknowledges
// each EXECUTE (negatively for a DeleteGroup of a group it does not know)
// and answers TERMINATE.
std::vector<std::string> g_commands;
bool g_silent = false;

LRESULT CALLBACK progman(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DDE_INITIATE: {
      char app[64] = {}, topic[64] = {};
      GlobalGetAtomNameA(LOWORD(lp), app, sizeof app);
      GlobalGetAtomNameA(HIWORD(lp), topic, sizeof topic);
      if (std::string(app) == "PROGMAN" && std::string(topic) == "PROGMAN")
        SendMessageA(HWND(wp), WM_DDE_ACK, WPARAM(hwnd), MAKELONG(GlobalAddAtomA(app), GlobalAddAtomA(topic)));
      return 0;
    }
    case WM_DDE_EXECUTE: {
      UINT_PTR lo = 0, h = 0;
      UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &h);
      std::string cmd = static_cast<const char*>(GlobalLock(HGLOBAL(h)));
      GlobalUnlock(HGLOBAL(h));
      g_commands.push_back(cmd);
      if (g_silent) return 0;
      bool ok = cmd.find("DeleteGroup(Unknown)") == std::string::npos;
      PostMessageA(HWND(wp), WM_DDE_ACK, WPARAM(hwnd), PackDDElParam(WM_DDE_ACK, ok ? 0x8000 : 0, h));
      return 0;
    }
    case WM_DDE_TERMINATE:
      PostMessageA(HWND(wp), WM_DDE_TERMINATE, WPARAM(hwnd), 0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

struct Ctx {
  HINSINFO h = 0;
  Ctx() { EXPECT_EQ(INS_open(&h), 0); }
  ~Ctx() { INS_close(h); }
};

TEST(DdeClient, NoServerGivesUpAfterTenSeconds) {
  kovtest::TempRoot root;
  // The platform would start its Program Manager; here none is wanted.
  root.write("platform.ini", "[Shell]\nProgMan=0\n");
  kovtest::VirtualClock clock;
  Ctx c;
  DWORD start = GetTickCount();
  EXPECT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), INSERR_MEMORY);
  EXPECT_GE(GetTickCount() - start, 10000u);
  EXPECT_EQ(DDEC_execute(c.h, "[CreateGroup(X)]"), INSERR_MEMORY);
}

TEST(DdeClient, CommandsAreAcknowledgedAndANegativeOneDoesNotStop) {
  kovtest::TempRoot root;
  Ctx c;
  WNDCLASSA wc{};
  wc.lpfnWndProc = progman;
  wc.lpszClassName = "Progman";
  RegisterClassA(&wc);
  HWND pm = CreateWindowExA(0, "Progman", "Program Manager", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_TRUE(pm);
  g_commands.clear();
  g_silent = false;
  ASSERT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), 0);
  ASSERT_EQ(DDEC_execute(c.h, "[DeleteGroup(Unknown)]"), 0);
  EXPECT_EQ(DDEC_waitack(c.h), 0);
  EXPECT_EQ(DDEC_ackstate(), 1);
  ASSERT_EQ(DDEC_execute(c.h, "[CreateGroup(Unknown)]"), 0);
  EXPECT_EQ(DDEC_waitack(c.h), 0);
  EXPECT_EQ(DDEC_ackstate(), 0);
  DDEC_terminate(c.h);
  EXPECT_EQ(g_commands, (std::vector<std::string>{"[DeleteGroup(Unknown)]", "[CreateGroup(Unknown)]"}));

  // A server that never acknowledges: 2102 after 10 s.
  kovtest::VirtualClock clock;
  g_silent = true;
  ASSERT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), 0);
  ASSERT_EQ(DDEC_execute(c.h, "[AddItem(X,Y,Z)]"), 0);
  EXPECT_EQ(DDEC_waitack(c.h), INSERR_MEMORY);
  DDEC_terminate(c.h);
  DestroyWindow(pm);
}

}  // namespace
