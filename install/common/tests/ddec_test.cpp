#include "ddec.h"

#include "kovtestfix.h"
#include "progman_stub.h"

#include <gtest/gtest.h>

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
  EXPECT_GE(GetTickCount() - start, 10000u);
  EXPECT_EQ(DDEC_execute(c.h, "[CreateGroup(X)]"), INSERR_MEMORY);
}

TEST(DdeClient, CommandsAreAcknowledgedAndANegativeOneDoesNotStop) {
  kovtest::TempRoot root;
  DdecCtx c;
  HWND pm = progman_stub::create();
  ASSERT_TRUE(pm);
  ASSERT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), 0);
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
  progman_stub::silent() = true;
  ASSERT_EQ(DDEC_initiate(c.h, 0, 0, "PROGMAN", "PROGMAN"), 0);
  ASSERT_EQ(DDEC_execute(c.h, "[AddItem(X,Y,Z)]"), 0);
  EXPECT_EQ(DDEC_waitack(c.h), INSERR_MEMORY);
  DDEC_terminate(c.h);
  DestroyWindow(pm);
}

}  // namespace
