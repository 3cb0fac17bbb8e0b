/*
 * Drives the DDE client against three servers in turn: none at all, the stub window in the test's
 * own process, and the platform's Program Manager. A conversation runs initiate, execute, waitack,
 * ackstate, terminate. The return values tell whether the exchange itself worked, while
 * DDEC_ackstate tells how the server judged the command, so the tests check both.
 */
#include "ddec.h"

#include "kovtestfix.h"
#include "progman_stub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace inst;

struct DdecCtx {
  HINSINFO h = 0;
  DdecCtx() { EXPECT_EQ(INS_open(&h), 0); }
  ~DdecCtx() { INS_close(h); }
};

TEST(DdeClient, NoServerGivesUpAfterTenSeconds) {
  kovtest::TempRoot root;
  // The platform would start its Program Manager; here none is wanted.
  root.write("platform.ini", "[Shell]\nProgMan=0\n");
  kovtest::VirtualClock clock;
  DdecCtx c;
  DWORD start = GetTickCount();
  EXPECT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), INSERR_MEMORY);
  // The unsigned difference stays right even if the tick counter wraps between the two readings.
  EXPECT_GE(GetTickCount() - start, 10000u);
  // With no conversation open, execute must report an error.
  EXPECT_EQ(DDEC_execute(c.h, "[CreateGroup(X)]"), INSERR_MEMORY);
}

TEST(DdeClient, CommandsAreAcknowledgedAndANegativeOneDoesNotStop) {
  kovtest::TempRoot root;
  DdecCtx c;
  HWND pm = progman_stub::create();
  ASSERT_TRUE(pm);
  ASSERT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), 0);
  // The stub posts status 0 for this text and 0x8000 for others. A refusal is still an answer, so
  // waitack returns 0 and only ackstate turns to 1.
  ASSERT_EQ(DDEC_execute(c.h, "[DeleteGroup(Unknown)]"), 0);
  EXPECT_EQ(DDEC_waitack(c.h), 0);
  EXPECT_EQ(DDEC_ackstate(), 1);
  ASSERT_EQ(DDEC_execute(c.h, "[CreateGroup(Unknown)]"), 0);
  EXPECT_EQ(DDEC_waitack(c.h), 0);
  EXPECT_EQ(DDEC_ackstate(), 0);
  DDEC_terminate(c.h);
  EXPECT_EQ(progman_stub::commands(), (std::vector<std::string>{"[DeleteGroup(Unknown)]", "[CreateGroup(Unknown)]"}));

  // A server that never acknowledges: 2102 after 10 s.
  kovtest::VirtualClock clock;
  // Set after create(), which resets it. The stub still answers INITIATE and records the command,
  // so only the wait for the acknowledgement can fail.
  progman_stub::silent() = true;
  ASSERT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), 0);
  ASSERT_EQ(DDEC_execute(c.h, "[AddItem(X,Y,Z)]"), 0);
  EXPECT_EQ(DDEC_waitack(c.h), INSERR_MEMORY);
  DDEC_terminate(c.h);
  // A stub window left standing would keep the platform from starting its own Program Manager in
  // the next test.
  DestroyWindow(pm);
}

// The platform's own Program Manager (started for the first INITIATE): an
// item's program in a folder with a blank, quoted as setup quotes it, with
// and without an argument, is one word of the entry's command.
TEST(DdeClient, TheProgramManagerKeepsAQuotedProgramWhole) {
  kovtest::TempRoot root;
  // Set before the first INITIATE, so that the Program Manager started by it writes its entries
  // under the temporary root, where they are read back below.
  setenv("XDG_DATA_HOME", root.host("xdg").c_str(), 1);
  // The Program Manager started goes with the test, whatever it finds.
  struct Closer {
    // Runs on an early return from a failed ASSERT too, and before `root` is destroyed, being
    // declared after it.
    ~Closer() {
      if (HWND pm = FindWindowA("Progman", nullptr)) {
        PostMessageA(pm, WM_CLOSE, 0, 0);
        kovtest::wait_until([] { return FindWindowA("Progman", nullptr) == 0; }, 5000, 20);
      }
      unsetenv("XDG_DATA_HOME");
    }
  } closer;
  DdecCtx c;
  ASSERT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), 0);
  for (const char* cmd : {"[CreateGroup(Fax)]", "[AddItem(\"C:\\My Fax\\PROGRAM\\OMDESK.EXE\" 1,OMDESK,)]",
                          "[AddItem(\"C:\\My Fax\\PROGRAM\\OMUNINST.EXE\" ,Remove,)]",
                          "[AddItem(\"C:\\Fax,1 [old]\\KOVFAX.EXE\" 2,Signs,\"C:\\Fax,1 [old]\\KOVFAX.EXE\")]"}) {
    ASSERT_EQ(DDEC_execute(c.h, cmd), 0);
    EXPECT_EQ(DDEC_waitack(c.h), 0);
    EXPECT_EQ(DDEC_ackstate(), 0) << cmd;  // done
  }
  DDEC_terminate(c.h);
  std::vector<std::string> execs;
  for (const auto& e : std::filesystem::directory_iterator(root.host("xdg/applications/kov-Fax"))) {
    const std::string text = kovtest::slurp(e.path().string());
    const size_t at = text.find("Exec=");
    execs.push_back(text.substr(at, text.find('\n', at) - at));
  }
  // Directory order is unspecified; sorted, the entries stand in the order of `items`.
  std::sort(execs.begin(), execs.end());
  ASSERT_EQ(execs.size(), 3u);
  const std::pair<const char*, const char*> items[] = {
      {"c/Fax,1 [old]/KOVFAX.EXE", " 2"}, {"c/My Fax/PROGRAM/OMDESK.EXE", " 1"}, {"c/My Fax/PROGRAM/OMUNINST.EXE", ""}};
  for (size_t i = 0; i < 3; ++i) {
    const std::string program = root.host(items[i].first);
    const std::string word = "\"" + program + "\"" + items[i].second;
    // Only the tail is compared, so whatever precedes the program is left open, but nothing may
    // follow: the entry without an argument must end at its closing quote.
    EXPECT_EQ(execs[i].substr(execs[i].size() - word.size()), word);
  }
}

}  // namespace
