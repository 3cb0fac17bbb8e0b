// The call status window record: a button press reported once to the
// waiting code, texts on the current line, lines past the last one.
#include "omstatwin.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class StatusWindow : public ::testing::Test {
 protected:
  HULINFO ctx = 0;
  void SetUp() override {
    ASSERT_EQ(UL_open(&ctx), 0);
    OM_global = OMGLOBAL{};
    ASSERT_EQ(VP_statcreate(ctx, 4), 0);
  }
  void TearDown() override {
    VP_statclose(ctx);
    UL_close(ctx);
  }
};

TEST_F(StatusWindow, APressIsReportedOnce) {
  EXPECT_EQ(VP_checkabort(ctx), 0);
  VP_statpress(1);
  EXPECT_EQ(VP_checkabort(ctx), ULERR_USERABORT);
  EXPECT_EQ(VP_userabort, 1);
  EXPECT_STREQ(OM_statwin.lines[0], "User Cancel");
  VP_statpress(1);
  EXPECT_EQ(VP_checkabort(ctx), 0);  // reported already
  // A new window reports again; the second button gives 47108.
  VP_statclose(ctx);
  ASSERT_EQ(VP_statcreate(ctx, 3), 0);
  VP_statpress(2);
  EXPECT_EQ(VP_statshow(ctx, VP_SHOWPOLLONLY, "ignored"), OMERR_SECONDBUTTON);
}

TEST_F(StatusWindow, TextsGoOnTheCurrentLine) {
  OM_global.statline = 2;
  EXPECT_EQ(VP_statshow(ctx, 4705, "Ringing"), 0);
  EXPECT_STREQ(OM_statwin.lines[2], "Ringing");
  EXPECT_EQ(VP_statline(ctx, 9, "past the end"), 0);
  EXPECT_STREQ(OM_statwin.lines[4], "past the end");
  EXPECT_EQ(VP_statline(ctx, 1, std::string(120, 'x').c_str()), 0);
  EXPECT_EQ(std::strlen(OM_statwin.lines[1]), 79u);  // cut to the line
  EXPECT_STREQ(OM_statwin.lines[2], "");              // later lines cleared
  EXPECT_EQ(VP_statchangebutton(ctx), 0);
  EXPECT_EQ(VP_statonebutton, 1);
  EXPECT_EQ(VP_statsetlogo(ctx, 3), 0);
  EXPECT_EQ(VP_statlogo, 3);
}

}  // namespace
