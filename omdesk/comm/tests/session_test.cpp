// The progress line of the status window and the label of received pages.
#include "cm_fixture.h"

#include <cstring>

namespace {

using Session = cmtest::Bench;

TEST_F(Session, ProgressLineOfEachMode) {
  CM_status.CM_pagenum = 3;
  CM_status.CM_numpages = 5;
  // Receive mode shows this count in units of 1024 with the fraction dropped: 5000 / 1024 is 4.88,
  // so the line reads 4K.
  CM_status.CM_bytesdone = 5000;
  struct Case {
    SHORT mode;
    SHORT percent;
    std::string line;
    SHORT traced;
  } cases[] = {
      {1, 40, "Sending - Page  3 of 5 -  40 % complete", 0},
      {1, 140, "Sending - Page  3 of 5 -  100 % complete", 0},  // capped at 100
      {2, 0, "Receiving - Page  3 -  4K", 0},
      {5, 0, "Dialing", 0},
      {13, 0, "Initialization", 0},
      {19, 0, "Ringing", 1},
      {0, 0, "", 0},
  };
  // Opening the window must come before the loop, which takes each mode's text from OM_statwin.
  ASSERT_EQ(VP_statopen(ctx_, 0), 0);
  for (const auto& k : cases) {
    CM_status.CM_percent = k.percent;
    char line[80];
    // Starts at -1, which no row expects, so a call that leaves the flag unset fails the check.
    SHORT traced = -1;
    CM_progressline(k.mode, OM_statwin.texts[k.mode], line, &traced);
    EXPECT_EQ(std::string(line), k.line) << k.mode;
    EXPECT_EQ(traced, k.traced) << k.mode;
  }
  // Long texts stay within 78 characters.
  char line[80];
  SHORT traced = 0;
  // The 77 characters leave no room for the page and percent parts, so the line has to be cut to
  // fit the 80-byte buffer.
  CM_progressline(1, std::string(77, 's').c_str(), line, &traced);
  EXPECT_LE(std::strlen(line), 78u);
}

TEST_F(Session, AbortPollShowsProgressAndHonoursTheFlags) {
  // Without the status texts a progress mode is a system error.
  EXPECT_EQ(CM_keyabortcheck(ctx_, 1), ULERR_SYSTEM);
  // Mode 0 shows no progress, so it passes even before the window is open.
  EXPECT_EQ(CM_keyabortcheck(ctx_, 0), 0);
  ASSERT_EQ(VP_statopen(ctx_, 0), 0);
  CM_status.CM_pagenum = 1;
  CM_status.CM_numpages = 2;
  CM_status.CM_percent = 50;
  EXPECT_EQ(CM_keyabortcheck(ctx_, 1), 0);
  EXPECT_STREQ(OM_statwin.progress, "Sending - Page  1 of 2 -  50 % complete");
  // FOREGROUND copied into CM_nokeyabort: no progress and no cancel.
  CM_status.CM_nokeyabort = 1;
  // Emptied by hand, so text left by the poll above cannot pass for new output.
  OM_statwin.progress[0] = 0;
  // The press stays pending while the flag is set; the first poll after the flag is cleared
  // returns it as the abort.
  VP_statpress(1);
  EXPECT_EQ(CM_keyabortcheck(ctx_, 1), 0);
  EXPECT_STREQ(OM_statwin.progress, "");
  CM_status.CM_nokeyabort = 0;
  EXPECT_EQ(CM_keyabortcheck(ctx_, 1), ULERR_USERABORT);
  EXPECT_EQ(CM_status.CM_nostatus, 1);
  EXPECT_EQ(CM_keyabortcheck(ctx_, 1), 0);  // clean-up goes on
}

TEST_F(Session, StatusLinesClearBehindTheOneWritten) {
  EXPECT_EQ(VP_statline(ctx_, 0, "no window"), 0);
  ASSERT_EQ(VP_statopen(ctx_, 0), 0);
  EXPECT_EQ(VP_statline(ctx_, 0, "first"), 0);
  EXPECT_EQ(VP_statline(ctx_, 1, "second"), 0);
  EXPECT_EQ(VP_statline(ctx_, 0, "again"), 0);
  EXPECT_STREQ(OM_statwin.lines[0], "again");
  EXPECT_STREQ(OM_statwin.lines[1], "");
  EXPECT_EQ(VP_statline(ctx_, -1, nullptr), 0);
  EXPECT_STREQ(OM_statwin.lines[0], "");
  EXPECT_NE(Trace().find("statmsg=first"), std::string::npos);
}

TEST_F(Session, ReceivedPageCarriesLabelAndSender) {
  TIFFINFO info{};
  CM_recvpageinfo = nullptr;
  EXPECT_EQ(CM_recvpagelabel(ctx_), ULERR_SYSTEM);
  CM_recvpageinfo = &info;
  CM_status.CM_pagenum = 2;
  std::strcpy(CM_session.CM_remoteid, "12345");
  EXPECT_EQ(CM_recvpagelabel(ctx_), 0);
  std::string doc = info.docname;
  EXPECT_EQ(doc.rfind("Fax received at ", 0), 0u) << doc;
  // The time in the middle varies, so only the fixed start and the seven characters of " Page 2"
  // are compared.
  EXPECT_EQ(doc.substr(doc.size() - 7), " Page 2") << doc;
  EXPECT_STREQ(info.software, "12345");
  // The global points at a local of this test and must be reset before that goes out of scope.
  CM_recvpageinfo = nullptr;
  CM_session.CM_remoteid[0] = 0;
}

}  // namespace
