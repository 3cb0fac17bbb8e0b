// The AT command engine against a scripted modem.
#include "cm_fixture.h"

#include <cstring>

namespace {

using Engine = cmtest::Bench;
using cmtest::Elapsed;

// The bench answers OK to a command without a script of its own, so ATE0 succeeds unscripted. The
// two failures need a scripted reply, because CMERR_NORESPONSE stands both for a wrong answer and
// for silence.
TEST_F(Engine, CommandGoesOutWithCarriageReturnAndOkIsMatched) {
  Open();
  EXPECT_EQ(CM_sendcommandok(ctx_, "ATE0"), 0);
  EXPECT_TRUE(modem_.received("ATE0"));
  EXPECT_NE(Trace().find("xafter ATE0"), std::string::npos);
  modem_.on("ATX9", "ERROR\r\n");
  // ERROR does not cut the wait short: the call keeps looking for OK until its time is up, so an
  // instant refusal still costs at least 5000 ms.
  DWORD t = Elapsed([&] { EXPECT_EQ(CM_sendcommandok(ctx_, "ATX9"), CMERR_NORESPONSE); });
  EXPECT_GE(t, 5000u);
  EXPECT_NE(Trace().find("Invalid command = ATX9"), std::string::npos);
  modem_.on("AT+FDT", "");
  // The last argument is in seconds: 60 must give between 60000 and 61000 ms. The bench's clock is
  // virtual, so these are ticks of that clock.
  t = Elapsed([&] { EXPECT_EQ(CM_sendlongcommand(ctx_, "AT+FDT", 60), CMERR_NORESPONSE); });
  EXPECT_GE(t, 60000u);
  EXPECT_LT(t, 61000u);
  EXPECT_NE(Trace().find("Invalid long command = AT+FDT"), std::string::npos);
}

TEST_F(Engine, RepliesAreMatchedAsBytesAnywhereInTheBuffer) {
  Open();
  struct Case {
    std::string reply;
    bool found;
  } cases[] = {
      {"O\x01K\r\n", true},            // split over two reads
      {"\r\nOK\r\n", true},
      {"+FCON\r\nxyzOK\r\n", true},    // inside a longer line: substring matching
      {"OK", false},                   // no line end
      {"ok\r\n", false},               // case counts
      {"O K\r\n", false},
  };
  // CM_match returns 0 whether or not the text came; the answer is in found, which starts at -1 so
  // that an unwritten result fails both expectations. The split reply shows that bytes of an
  // earlier read still count towards a match.
  for (const auto& k : cases) {
    modem_.on("AT", k.reply);
    ASSERT_EQ(CM_sendcommand(ctx_, "AT"), 0);
    SHORT found = -1;
    EXPECT_EQ(CM_match(ctx_, "OK\r\n", 2, &found), 0);
    EXPECT_EQ(found, k.found ? 1 : 0) << k.reply;
  }
}

TEST_F(Engine, ReplySetsAnswerInArrayOrder) {
  Open();
  const CMREPLY set[3] = {"OK\r\n", "CONNECT\r\n", "BUSY\r\n"};
  struct Case {
    std::string reply;
    SHORT index;
  } cases[] = {
      {"CONNECT\r\nOK\r\n", 0},  // entries are tried in order, not by position
      {"CONNECT 9600\r\n", CM_NOREPLY},
      {"CONNECT\r\n", 1},
      {"\r\nBUSY\r\n", 2},
      {"", CM_NOREPLY},
  };
  // Each reply goes through both routes, the combined call and a send followed by a wait, and they
  // must agree. "CONNECT 9600" matches nothing because entry 1 needs the line end directly after
  // CONNECT. A wait without a match still returns 0 and reports CM_NOREPLY in the index.
  for (const auto& k : cases) {
    modem_.on("ATD1", k.reply);
    SHORT index = 99;
    EXPECT_EQ(CM_sendwaitforreply(ctx_, "ATD1", set, 3, 3, &index), 0);
    EXPECT_EQ(index, k.index) << k.reply;
    ASSERT_EQ(CM_sendcommand(ctx_, "ATD1"), 0);
    index = 99;
    EXPECT_EQ(CM_waitforreply(ctx_, set, 3, 3, &index), 0);
    EXPECT_EQ(index, k.index) << k.reply;
  }
  SHORT supported = -1;
  modem_.on("AT+FAA=1", "ERROR\r\n");
  EXPECT_EQ(CM_testcommand(ctx_, "AT+FAA=1", &supported), 0);
  EXPECT_EQ(supported, 0);
  // AT+FAA=0 has no script, so the bench's default OK makes it supported.
  EXPECT_EQ(CM_testcommand(ctx_, "AT+FAA=0", &supported), 0);
  EXPECT_EQ(supported, 1);
}

TEST_F(Engine, CommandReplyIsTheFirstNonEmptyLine) {
  Open();
  std::string longline(100, 'L');
  struct Case {
    std::string answer;
    std::string text;
  } cases[] = {
      {"\r\n060\r\n\r\nOK\r\n", "060"},
      {"\r\nOK\r\n", "OK"},
      {"\r\nERROR\r\n", ""},                       // the command failed
      {"\r\na\r\nb\r\nc\r\nd\r\nOK\r\n", ""},       // a fifth line feed: 900, traced
      {"\r\n" + longline + "\r\n\r\nOK\r\n", std::string(79, 'L') + "L"},  // cut to 80
  };
  // The reply "a, b, c, d" fails on its line feeds: the leading empty line brings the first, and
  // the one after d is the fifth, before OK is reached. The function still returns 0 with an empty
  // text, so a caller learns of the failure from the text or the trace.
  for (const auto& k : cases) {
    modem_.on("ATS7?", k.answer);
    char out[CM_LINELEN + 1];
    // The filling shows that an empty result was written by the function and was not there before.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(CM_getcommandreply(ctx_, "ATS7?", out), 0);
    EXPECT_EQ(std::string(out), k.text) << k.answer;
  }
  EXPECT_NE(Trace().find("Error in CM_getcommandreply = 900"), std::string::npos);
}

TEST_F(Engine, OverlongCommandIsRefused) {
  Open();
  // This makes 84 characters, against the 78 accepted below. The refusal comes before anything is
  // sent, as the last check of the test confirms.
  std::string cmd = "ATDT" + std::string(80, '5');
  EXPECT_EQ(CM_sendcommand(ctx_, cmd.c_str()), ULERR_OPTION);
  EXPECT_EQ(CM_sendcommand(ctx_, ("AT" + std::string(76, 'S')).c_str()), 0);  // 78 is fine
  EXPECT_TRUE(modem_.saw(std::string(76, 'S')));
  EXPECT_FALSE(modem_.received(cmd));
}

TEST_F(Engine, UserAbortEndsAWaitAndCleanupRunsToTheEnd) {
  Open();
  modem_.on("AT+FDT", "");
  // Cancel is pressed at the fifth poll of a 60 second wait. Ending within one second proves that
  // the poll inside the wait ended it, not the timeout.
  CancelAt(5);
  SHORT found = 0;
  DWORD t = Elapsed([&] {
    ASSERT_EQ(CM_sendcommand(ctx_, "AT+FDT"), 0);
    EXPECT_EQ(CM_match(ctx_, "CONNECT\r\n", 60, &found), ULERR_USERABORT);
  });
  EXPECT_LT(t, 1000u);
  EXPECT_EQ(CM_status.CM_nostatus, 1);
  EXPECT_STREQ(OM_statwin.progress, "User Cancel");
  // With CM_nostatus set a second Cancel does not stop the clean-up.
  CancelAt(1);
  EXPECT_EQ(CM_sendcommandok(ctx_, "ATH0"), 0);
  // The second button of the status window gives its own code.
  CM_status.CM_nostatus = 0;
  // CM_nostatus had to be cleared first: the abort above set it, and while it is set a press is
  // ignored.
  CancelAt(1, 2);
  SHORT index = 0;
  const CMREPLY set[1] = {"CONNECT\r\n"};
  ASSERT_EQ(CM_sendcommand(ctx_, "AT+FDT"), 0);
  EXPECT_EQ(CM_waitforreply(ctx_, set, 1, 60, &index), OMERR_SECONDBUTTON);
}

TEST_F(Engine, NoAbortCheckMakesThePollDoNothing) {
  Open();
  modem_.on("AT+FDT", "");
  CancelAt(1);
  CM_status.CM_nokeyabort = 1;
  SHORT found = 0;
  ASSERT_EQ(CM_sendcommand(ctx_, "AT+FDT"), 0);
  // The press at the first poll is ignored, so the wait runs out its 3 seconds and returns 0 with
  // nothing found instead of ULERR_USERABORT.
  EXPECT_EQ(CM_match(ctx_, "CONNECT\r\n", 3, &found), 0);
  EXPECT_EQ(found, 0);
  CM_status.CM_nokeyabort = 0;
}

TEST_F(Engine, WaitQuietEndsAfterTheQuietTime) {
  Open();
  // The arguments are the total and the quiet time in seconds. On a silent line the quiet time of
  // 2 ends the wait long before the total of 10.
  DWORD t = Elapsed([&] { EXPECT_EQ(CM_waitquiet(ctx_, 10, 2), 0); });
  EXPECT_GE(t, 2000u);
  EXPECT_LT(t, 3000u);
  // Bytes that keep coming restart the quiet time; the total bounds it.
  modem_.send("junk");
  // Here the total of 1 second is shorter than the quiet time of 2, so the total decides.
  t = Elapsed([&] { EXPECT_EQ(CM_waitquiet(ctx_, 1, 2), 0); });
  EXPECT_GE(t, 1000u);
  EXPECT_LT(t, 2000u);
}

TEST_F(Engine, SendBytesAndDleStuffing) {
  Open();
  // CM_sendbytes passes DLE (0x10) through unchanged; doubling it is left to CM_stuffdle, which
  // the caller must apply to data itself.
  EXPECT_EQ(CM_sendbytes(ctx_, "\x10\x03", 2), 0);
  EXPECT_TRUE(modem_.saw("\x10\x03"));
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string("\x10\x41", 2), std::string("\x10\x10\x41", 3)},
      {std::string("\x10\x10", 2), std::string("\x10\x10\x10\x10", 4)},
      {"abc", "abc"},
      {"", ""},
  };
  for (const auto& k : cases) {
    char out[16];
    SHORT len = -1;
    // Each 0x10 is doubled, so 10 41 becomes 10 10 41 and the output can be twice as long as the
    // input. The length comes back separately because the data may hold any byte, zero included.
    EXPECT_EQ(CM_stuffdle(ctx_, k.in.data(), out, static_cast<SHORT>(k.in.size()), &len), 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(len)), k.out);
  }
}

TEST_F(Engine, FindStringStaysWithinTheLength) {
  const char buf[] = "xxOK\r\nyy";
  SHORT pos = 0;
  CM_findstring(ctx_, buf, "OK\r\n", 8, &pos);
  EXPECT_EQ(pos, 2);
  // The text starts at offset 2 and its line feed is at offset 5, while a length of 5 covers
  // offsets 0 to 4.
  CM_findstring(ctx_, buf, "OK\r\n", 5, &pos);  // the line end lies past the length
  EXPECT_EQ(pos, -1);
  CM_findstring(ctx_, buf, "OK\r\n", 3, &pos);  // shorter than the text
  EXPECT_EQ(pos, -1);
}

TEST_F(Engine, TimeCounterIsMeasuredOnce) {
  // Zero means not yet measured, so the first call must fill in a positive count.
  CM_timecount = 0;
  EXPECT_EQ(CM_timecounter(ctx_), 0);
  LONG first = CM_timecount;
  EXPECT_GT(first, 0);
  // An invented value that survives the call proves that an existing count is not measured again.
  CM_timecount = 7;
  EXPECT_EQ(CM_timecounter(ctx_), 0);
  EXPECT_EQ(CM_timecount, 7);
}

}  // namespace
