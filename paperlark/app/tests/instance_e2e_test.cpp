// One running copy: the real program started twice on one installation
// root. The second start restores the first copy's minimised window and
// shows its main window again, and ends with 0; the first copy keeps
// running until its main window is closed.
#include <gtest/gtest.h>

#include "kovtestfix.h"
#include "peer_process.h"
#include "win32.h"

namespace {

HWND find(const char* cls, const char* caption) {
  HWND h = 0;
  kovtest::wait_until([&] { return (h = FindWindowA(cls, caption)) != 0; }, 30000, 10);
  return h;
}

}  // namespace

TEST(SingleInstance, SecondStartBringsTheFirstForwardAndEnds) {
  kovtest::TempRoot root;
  root.write("c/PAPERLARK/PLK.INI", "[Modem]\nComPort=0\n");
  peertest::Peer first("paperlark");
  ASSERT_GT(first.pid, 0) << peertest::peer_path("paperlark");
  HWND main = find("KitForm", "Paperlark ");
  HWND app = find("TApplication", "Paperlark");
  ASSERT_TRUE(main);
  ASSERT_TRUE(app);
  ASSERT_TRUE(kovtest::wait_until([&] { return IsWindowVisible(main) != FALSE; }, 30000, 10));
  // Minimised the way the program minimises: its main window hidden, the
  // application's window iconic.
  ShowWindow(main, SW_HIDE);
  ShowWindow(app, SW_MINIMIZE);
  ASSERT_TRUE(kovtest::wait_until([&] { return IsIconic(app) && !IsWindowVisible(main); }, 30000, 10));
  peertest::Peer second("paperlark");
  EXPECT_EQ(second.wait(60000), 0);
  EXPECT_TRUE(kovtest::wait_until([&] { return !IsIconic(app) && IsWindowVisible(main); }, 30000, 10));
  // The first copy still runs, with its application window named as before.
  char title[32] = {};
  GetWindowTextA(app, title, sizeof title);
  EXPECT_STREQ(title, "Paperlark");
  EXPECT_EQ(::kill(first.pid, 0), 0);
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(60000), 0);
  EXPECT_TRUE(root.exists("c/PAPERLARK/PLK.DBF"));
}
