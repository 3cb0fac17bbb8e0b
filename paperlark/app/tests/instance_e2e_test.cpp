// One running copy: the real program started twice on one installation
// root. The second start restores the first copy's minimised window and
// shows its main window again, and ends with 0; the first copy keeps
// running until its main window is closed.
#include <gtest/gtest.h>

#include "kovtestfix.h"
#include "peer_process.h"
#include "win32.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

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

// Its usage: --help prints it and ends with 0 before any window or file is
// made; anything else it does not take is a usage error (2).
TEST(SingleInstance, HelpPrintsTheUsageAndStartsNothing) {
  kovtest::TempRoot root;
  struct Case {
    const char* arg;
    int status;
  } cases[] = {{"--help", 0}, {"-h", 0}, {"--nonsense", 2}};
  for (const Case& c : cases) {
    const std::string cmd = peertest::peer_path("paperlark") + " " + c.arg + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int st = pclose(p);
    EXPECT_TRUE(WIFEXITED(st)) << c.arg;
    EXPECT_EQ(WEXITSTATUS(st), c.status) << c.arg << ": " << out;
    EXPECT_NE(out.find("usage: paperlark"), std::string::npos) << c.arg << ": " << out;
  }
  EXPECT_FALSE(root.exists("c/PAPERLARK/PLK.INI"));
  EXPECT_EQ(FindWindowA("TApplication", "Paperlark"), 0u);
}
