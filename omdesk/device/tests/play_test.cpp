// The AT# play engine against a scripted modem on the virtual clock: the
// cancel of the first key of a scan, a modem that never leaves transmit
// mode, a play the modem does not take (cancelled before any command), file lists in one transmission or file by file, and the key
// collection without a prompt. (The scan's codes and a play's stream, stops
// and late keys are rows of streams_test.cpp.)
#include "device_bench.h"
#include "cmport.h"
#include "vpplay.h"

#include <algorithm>
#include <cstring>

namespace {

const std::string kHeader("ROCK \x02\0\0\0\0\x02\0\0\0\0\0", 16);

class Play : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    Open();
    RVP_devinitdata(ctx_);
    VP_dtmfcurrentpos = 0;
    VP_dtmfsecret = 0;
    VP_devdata.dtmfcount = 0;
    VP_devdata.dtmfbuf[0] = 0;
    // The modem leaves voice transmit mode after the end or cancel bytes.
    modem_.onRaw(std::string("\x00\x10\x03", 3), "VCON\r\n");
    modem_.onRaw(std::string("\x10\x03", 2), "");
    modem_.onRaw(std::string("\x00\x10\x18", 3), "VCON\r\n");
    modem_.on("AT#VTX", "CONNECT\r\n");
  }
  // A voice file of the family: header and body.
  void Voice(const std::string& rel, const std::string& body) { WriteFile(rel, kHeader + body); }
  static std::string Body(size_t n, const std::string& marker = "", size_t at = 0) {
    std::string b;
    // A CR now and then keeps the scripted modem's command line short.
    for (size_t i = 0; i < n; ++i) b += i % 500 == 499 ? '\r' : static_cast<char>(0x20 + i % 64);
    if (!marker.empty()) b.replace(at, marker.size(), marker);
    return b;
  }
};

TEST_F(Play, FirstKeyOfAScanCancelsThePlayOnce) {
  VP_devdata.dtmfmax = 4;
  Fill("\x10" "1\x10" "2");
  SHORT count = 0;
  ASSERT_EQ(RVP_devgettouchtone(ctx_, &count), 0);
  EXPECT_TRUE(modem_.saw(std::string("\x00\x10\x18", 3)));
  std::string raw = modem_.raw();
  EXPECT_EQ(raw.find(std::string("\x00\x10\x18", 3)), raw.rfind(std::string("\x00\x10\x18", 3)));
}

// A modem that never leaves transmit mode: the play is bounded.
TEST_F(Play, SilentModemEndsThePlay) {
  Voice("c/V/GREET.VOX", Body(100));
  char digits[8] = {};
  modem_.clear();
  modem_.mute(true);
  DWORD ms = cmtest::Elapsed([&] { EXPECT_NE(RVP_devspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, 0, 1, digits), 0); });
  EXPECT_LE(ms, 60000u);
}

// A list of three files stops at a key in the second: family 9 plays it in
// one transmission (blocks of 4), family 3 file by file, where count 0
// plays nothing.
TEST_F(Play, ListsStopAtAKey) {
  using SpeakFiles = ULERROR (*)(HULINFO, const char (*)[VP_LISTNAMELEN], SHORT, SHORT, SHORT, SHORT, char*);
  struct Case {
    const char* what;
    ULERROR (*initdata)(HULINFO);
    SpeakFiles speakfiles;
    const char* key;
    long transmissions;
    const char* blocks;  // the block size command (nullptr: not looked at)
    bool empty;          // an empty list is tried
  } cases[] = {
      {"family 9", PP_devinitdata, PP_devspeakfiles, "3", 1, "AT#VBS=4", false},
      {"family 3", RVP_devinitdata, RVP_devspeakfiles, "8", 2, nullptr, true},
  };
  WriteFile("c/V/A.VOX", kHeader + Body(700));
  WriteFile("c/V/C.VOX", kHeader + Body(700, "CCCC", 10));
  const char names[3][VP_LISTNAMELEN] = {"C:\\V\\A.VOX", "C:\\V\\B.VOX", "C:\\V\\C.VOX"};
  char mark[] = "KEYB";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.initdata(ctx_);
    // each case's marker of its own, for its own key
    WriteFile("c/V/B.VOX", kHeader + Body(100000, mark, 1200));
    modem_.onRaw(mark, std::string("\x10") + c.key);
    ++mark[3];
    modem_.clear();
    char digits[8] = {};
    ASSERT_EQ(c.speakfiles(ctx_, names, 3, 0, 1, 0, digits), 0);
    EXPECT_STREQ(digits, c.key);
    auto commands = modem_.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT#VTX"), c.transmissions);
    EXPECT_EQ(modem_.raw().find("CCCC"), std::string::npos);
    if (c.blocks) {
      EXPECT_TRUE(modem_.received(c.blocks)) << ::testing::PrintToString(commands);
    }
    if (!c.empty) continue;
    modem_.clear();
    EXPECT_EQ(c.speakfiles(ctx_, names, 0, 0, 1, 0, digits), 0);
    EXPECT_FALSE(modem_.received("AT#VTX"));
  }
}

// The speak-and-collect call has no list: nothing is played, one key waited for.
TEST_F(Play, CollectWithoutAListWaitsForOneKey) {
  OM_global.TIMEOUT = 5;
  modem_.send("\x10" "9");
  char digits[8] = {};
  ASSERT_EQ(RVP_devspeakcollect(ctx_, digits), 0);
  EXPECT_STREQ(digits, "9");
  EXPECT_FALSE(modem_.received("AT#VTX"));
  // No key: back after TIMEOUT seconds with nothing.
  DWORD ms = cmtest::Elapsed([&] { ASSERT_EQ(PP_devspeakcollect(ctx_, digits), 0); });
  EXPECT_STREQ(digits, "");
  EXPECT_GE(ms, 5000u);
}

// A play whose data the modem does not take (it holds XOFF from its CONNECT
// on) ends by a failed write after the stall limit, or at once by the
// user's abort; either way the play is cancelled (NUL DLE CAN, the output
// let go) before the reset's commands, which the modem in transmit mode
// would play as sound or hold back.
class HeldPlay : public Play {
 protected:
  DWORD PlayHeld(ULERROR expected) {
    CM_flowmode = CM_FLOWXONXOFF;
    modem_.on("AT#VTX", "CONNECT\r\n\x13");
    Voice("c/V/GREET.VOX", Body(4000));
    char digits[8] = {};
    modem_.clear();
    return cmtest::Elapsed([&] { EXPECT_EQ(RVP_devspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, 0, 1, digits), expected); });
  }
  void CancelledBeforeAnyCommand() {
    ASSERT_TRUE(modem_.saw(std::string("\x00\x10\x18", 3))) << modem_.raw();
    const std::string raw = modem_.raw();
    const size_t connect = raw.find("AT#VTX\r");
    const size_t cancel = raw.find(std::string("\x00\x10\x18", 3), connect);
    ASSERT_NE(connect, std::string::npos);
    ASSERT_NE(cancel, std::string::npos);
    // Between the play's start and its cancel no command line, and the reset's
    // commands come after it.
    EXPECT_EQ(raw.substr(connect + 7, cancel - connect - 7).find("AT"), std::string::npos) << raw;
    EXPECT_NE(raw.find("AT", cancel), std::string::npos) << raw;
  }
};

TEST_F(HeldPlay, AFailedWriteEndsTheStreamBeforeAnyCommand) {
  EXPECT_GE(PlayHeld(CMERR_WRITE), 30000u);
  EXPECT_NE(Trace().find("timeout in write to buffer"), std::string::npos);
  CancelledBeforeAnyCommand();
}

// The reset after the abort waits on no held write: the play ends within
// seconds of the abort.
TEST_F(HeldPlay, TheUsersAbortEndsTheStreamBeforeAnyCommand) {
  const vptest::AbortAt user_abort;
  vptest::AbortAt::In(3000);
  const DWORD ms = PlayHeld(ULERR_USERABORT);
  EXPECT_LT(ms, 15000u);
  EXPECT_EQ(Trace().find("timeout in write to buffer"), std::string::npos) << Trace();
  CancelledBeforeAnyCommand();
}

// A local play (on the speaker) the modem holds with XOFF, cut off by the
// user's abort (a second signal): the play is let go and cancelled before
// the commands that end the local play, which would each wait out the stall
// limit on the held output and reach a modem still in transmit mode.
TEST_F(HeldPlay, TheUsersAbortEndsALocalPlayBeforeAnyCommand) {
  modem_.otherwise("OK\r\n");
  OM_global.playspeaker = 1;
  CM_flowmode = CM_FLOWXONXOFF;
  modem_.on("AT#VTX", "CONNECT\r\n\x13");
  Voice("c/V/GREET.VOX", Body(40000));
  const vptest::AbortAt user_abort;
  vptest::AbortAt::In(3000);
  WORD command = 0;
  modem_.clear();
  const DWORD ms = cmtest::Elapsed([&] { EXPECT_EQ(RVP_devlocalspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, &command), ULERR_USERABORT); });
  EXPECT_LT(ms, 15000u) << Trace();
  CancelledBeforeAnyCommand();
}

// A list's play that did not end as it should: what goes to the stream
// after the failure ends a play the modem has open, once; a play the modem
// never opened (no CONNECT) or already closed (the scan's cancel, its VCON)
// gets nothing more: an end sent to a modem in command mode waits for a
// VCON that never comes, and reaches the next command as noise.
TEST_F(HeldPlay, AListEndsItsOpenPlayOnce) {
  struct Case {
    const char* what;
    const char* connect;  // the modem's answer to AT#VTX
    std::string marker;   // bytes of the file the modem answers with a handset lifted
    bool abort;           // the user's abort after 3 s
    ULERROR rc;
    int ends;  // end or cancel sequences sent after AT#VTX
  } cases[] = {
      {"the modem holds the list; the user's abort", "CONNECT\r\n\x13", "", true, ULERR_USERABORT, 1},
      {"no CONNECT", "ERROR\r\n", "", false, VPERR_NOCONNECT, 0},
      {"the handset lifted: the scan cancels", "CONNECT\r\n", "HHHH", false, VPERR_USERABORT, 1},
  };
  PP_devinitdata(ctx_);
  CM_flowmode = CM_FLOWXONXOFF;
  const vptest::AbortAt user_abort;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modem_.on("AT#VTX", c.connect);
    Voice("c/V/A.VOX", Body(c.marker.empty() ? 4000 : 20000, c.marker, 1200));
    if (!c.marker.empty()) modem_.onRaw(c.marker, "\x10t");
    const char names[1][VP_LISTNAMELEN] = {"C:\\V\\A.VOX"};
    vptest::AbortAt::In(c.abort ? 3000 : 0);
    modem_.clear();
    char digits[8] = {};
    const DWORD ms = cmtest::Elapsed([&] { EXPECT_EQ(PP_devspeakfiles(ctx_, names, 1, 0, 1, 0, digits), c.rc) << Trace(); });
    EXPECT_LT(ms, 15000u);
    const std::string raw = modem_.raw();
    const size_t connect = raw.find("AT#VTX\r");
    ASSERT_NE(connect, std::string::npos);
    int ends = 0;
    for (size_t at = raw.find('\x10', connect); at != std::string::npos; at = raw.find('\x10', at + 2))
      if (at + 1 < raw.size() && (raw[at + 1] == '\x03' || raw[at + 1] == '\x18')) ++ends;
    EXPECT_EQ(ends, c.ends) << ::testing::PrintToString(raw.substr(connect));
    if (ends) {
      // the end before the next command
      const size_t end = raw.find_first_of(std::string("\x03\x18", 2), connect);
      EXPECT_EQ(raw.substr(connect + 7, end - connect - 7).find("AT"), std::string::npos);
    }
  }
}

}  // namespace
