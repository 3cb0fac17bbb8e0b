// The AT# play engine against a scripted modem on the virtual clock: the
// touch-tone scan over the receive buffer, a greeting streamed with its DLE
// bytes doubled and its end bytes, keys and tones that stop it, file lists
// in one transmission, and the key collection without a prompt.
#include "cm_fixture.h"
#include "cmport.h"
#include "vpplay.h"

#include <algorithm>
#include <cstring>

namespace {

const std::string kHeader("ROCK \x02\0\0\0\0\x02\0\0\0\0\0", 16);

class Play : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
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
  void Append(const std::string& bytes) {
    std::memcpy(CM_buffer + CM_where, bytes.data(), bytes.size());
    CM_where = static_cast<SHORT>(CM_where + bytes.size());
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

// One scan over what the buffer holds, by event code.
TEST_F(Play, ScanTable) {
  struct Case {
    const char* what;
    std::string bytes;
    SHORT max;
    const char* mask;
    ULERROR rc;
    SHORT count;
    const char* buf;
    SHORT end;
  } cases[] = {
      {"digit", "\x10" "5", 1, "", 0, -1, "5", 0},
      {"two digits of four", "xx\x10" "1yy\x10" "2", 4, "", 0, 2, "12", 0},
      {"hash completes", "\x10" "1\x10" "2\x10#", 4, "", 0, -1, "12#", 0},
      {"star", "\x10" "1\x10*", 4, "", 0, -1, "*", 1},
      {"busy drops digits", "\x10" "1\x10" "2\x10" "b", 4, "", 0, -1, "b", 1},
      {"dial tone as busy", "\x10" "d", 4, "", 0, -1, "b", 1},
      {"fax tone", "\x10" "c", 4, "", VPERR_FAXTONE, 0, "", 0},
      {"data tone e", "\x10" "e", 4, "", VPERR_DATATONE, 0, "", 0},
      {"data tone D", "\x10" "D", 4, "", VPERR_DATATONE, 0, "", 0},
      {"handset", "\x10t", 4, "", VPERR_USERABORT, 0, "", 0},
      {"masked fax tone", "\x10" "c", 4, "ect", 0, 0, "", 0},
      {"masked handset", "\x10t\x10" "7", 4, "ect", 0, 0, "", 0},
      {"unknown code", "\x10u\x10q", 4, "", 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    VP_devdata.dtmfcount = 0;
    VP_devdata.dtmfend = 0;
    VP_devdata.dtmfmax = c.max;
    VP_dtmfcurrentpos = 0;
    std::snprintf(VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK, "%s", c.mask);
    Fill(c.bytes);
    SHORT count = 99;
    EXPECT_EQ(RVP_devgettouchtone(ctx_, &count), c.rc) << c.what;
    if (c.rc) continue;
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_STREQ(VP_devdata.dtmfbuf, c.buf) << c.what;
    EXPECT_EQ(VP_devdata.dtmfend, c.end) << c.what;
  }
}

TEST_F(Play, FirstKeyOfAScanCancelsThePlayOnce) {
  VP_devdata.dtmfmax = 4;
  Fill("\x10" "1\x10" "2");
  SHORT count = 0;
  ASSERT_EQ(RVP_devgettouchtone(ctx_, &count), 0);
  EXPECT_TRUE(modem_.saw(std::string("\x00\x10\x18", 3)));
  std::string raw = modem_.raw();
  EXPECT_EQ(raw.find(std::string("\x00\x10\x18", 3)), raw.rfind(std::string("\x00\x10\x18", 3)));
}

TEST_F(Play, DleAtTheEndOfAReadWaitsForItsCode) {
  VP_devdata.dtmfmax = 2;
  Fill("abc\x10");
  SHORT count = 0;
  ASSERT_EQ(RVP_devgettouchtone(ctx_, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(VP_dtmfcurrentpos, 3);
  Append("7");
  ASSERT_EQ(RVP_devgettouchtone(ctx_, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(VP_devdata.dtmfbuf, "7");
}

// Far more keys than the buffer holds: it keeps 79 and its NUL.
TEST_F(Play, TwoHundredKeysKeepTheBufferBounded) {
  VP_devdata.dtmfmax = 0;
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += std::string("\x10") + static_cast<char>('0' + i % 10);
  Fill(keys);
  SHORT count = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(RVP_devgettouchtone(ctx_, &count), 0);
  EXPECT_EQ(VP_devdata.dtmfcount, VP_DTMFBUFLEN - 1);
  EXPECT_EQ(std::strlen(VP_devdata.dtmfbuf), static_cast<size_t>(VP_DTMFBUFLEN - 1));
  char digits[VP_DTMFBUFLEN] = {};
  VP_handoverdigits(200, digits);
  EXPECT_EQ(std::strlen(digits), static_cast<size_t>(VP_DTMFBUFLEN - 1));
}

TEST_F(Play, SecretKeysNeverReachTheTrace) {
  VP_devdata.dtmfmax = 4;
  VP_dtmfsecret = 1;
  OM_global.DEBUG = 2;
  OM_commsettings();
  Fill("\x10" "4\x10" "7\x10" "1\x10" "9");
  SHORT count = 0;
  ASSERT_EQ(RVP_devgettouchtone(ctx_, &count), 0);
  EXPECT_STREQ(VP_devdata.dtmfbuf, "4719");
  std::string trace = Trace();
  EXPECT_EQ(trace.find("4719"), std::string::npos);
  EXPECT_EQ(trace.find("DLE = 4"), std::string::npos);
  EXPECT_NE(trace.find("DLE = *"), std::string::npos);
  VP_dtmfsecret = 0;
  Fill("\x10" "5");
  VP_devdata.dtmfcount = 0;
  RVP_devgettouchtone(ctx_, &count);
  EXPECT_NE(Trace().find("DLE = 5"), std::string::npos);  // menu keys stay traced
}

TEST_F(Play, GreetingStreamsWithDleDoubledAndEndBytes) {
  std::string body = Body(1500, std::string("\x10\x10\x01", 3), 700);
  Voice("c/V/GREET.VOX", body);
  char digits[8] = "x";
  ASSERT_EQ(RVP_devspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, 0, 1, digits), 0);
  EXPECT_STREQ(digits, "");
  std::string stuffed;
  for (char c : body) {
    stuffed += c;
    if (c == 0x10) stuffed += c;
  }
  std::string raw = modem_.raw();
  size_t at = raw.find(stuffed + std::string("\x00\x10\x03", 3));
  EXPECT_NE(at, std::string::npos);
  EXPECT_TRUE(modem_.received("AT#VBS=2"));
  EXPECT_TRUE(modem_.received("AT#BDR=0"));  // the stop action after the play
}

TEST_F(Play, KeyDuringTheGreetingStopsItAndIsHandedOver) {
  Voice("c/V/GREET.VOX", Body(100000, "KEYS", 600));
  modem_.onRaw("KEYS", "\x10" "5\x10" "6");
  char digits[8] = {};
  ASSERT_EQ(RVP_devspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, 0, 1, digits), 0);
  EXPECT_STREQ(digits, "5");
  EXPECT_TRUE(modem_.saw(std::string("\x00\x10\x18", 3)));
  EXPECT_EQ(modem_.raw().find(std::string("\x00\x10\x03", 3)), std::string::npos);
}

TEST_F(Play, CallingToneMidGreetingEndsThePlay) {
  Voice("c/V/GREET.VOX", Body(100000, "FAXC", 600));
  modem_.onRaw("FAXC", "\x10" "c");
  char digits[8] = {};
  EXPECT_EQ(RVP_devspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, 0, 1, digits), VPERR_FAXTONE);
  EXPECT_NE(Trace().find("detect = "), std::string::npos);
  EXPECT_TRUE(modem_.received("AT#BDR=0"));
}

TEST_F(Play, WaitAfterThePlayTakesLateKeys) {
  Voice("c/V/MENU.VOX", Body(100));
  modem_.onRaw(std::string("\x00\x10\x03", 3), "VCON\r\n\x10" "4");
  char digits[8] = {};
  ASSERT_EQ(RVP_devspeakfile(ctx_, "C:\\V\\MENU.VOX", 5, 1, 1, digits), 0);
  EXPECT_STREQ(digits, "4");
}

TEST_F(Play, Failures) {
  Voice("c/V/GREET.VOX", Body(100));
  WriteFile("c/V/SIERRA.VOX", std::string("SIERR\x02\0\0\0\0\x01\0\0\0\0\0body", 20));
  char digits[8] = {};
  // Another family's voice file.
  EXPECT_EQ(RVP_devspeakfile(ctx_, "C:\\V\\SIERRA.VOX", 0, 0, 1, digits), 13104);
  // No CONNECT.
  modem_.on("AT#VTX", "ERROR\r\n");
  EXPECT_EQ(RVP_devspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, 0, 1, digits), VPERR_NOCONNECT);
  // A modem that never leaves transmit mode: bounded.
  modem_.on("AT#VTX", "CONNECT\r\n");
  modem_.clear();
  modem_.mute(true);
  DWORD ms = cmtest::Elapsed([&] { EXPECT_NE(RVP_devspeakfile(ctx_, "C:\\V\\GREET.VOX", 0, 0, 1, digits), 0); });
  EXPECT_LE(ms, 60000u);
}

TEST_F(Play, Family9ListPlaysInOneTransmissionUntilAKey) {
  PP_devinitdata(ctx_);
  WriteFile("c/V/A.VOX", kHeader + Body(700));
  WriteFile("c/V/B.VOX", kHeader + Body(100000, "KEYB", 1200));
  WriteFile("c/V/C.VOX", kHeader + Body(700, "CCCC", 10));
  modem_.onRaw("KEYB", "\x10" "3");
  char names[3][80] = {"C:\\V\\A.VOX", "C:\\V\\B.VOX", "C:\\V\\C.VOX"};
  char digits[8] = {};
  ASSERT_EQ(PP_devspeakfiles(ctx_, names, 3, 0, 1, 0, digits), 0);
  EXPECT_STREQ(digits, "3");
  auto commands = modem_.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT#VTX"), 1);
  EXPECT_EQ(modem_.raw().find("CCCC"), std::string::npos);
  EXPECT_TRUE(modem_.received("AT#VBS=4")) << ::testing::PrintToString(commands);
}

TEST_F(Play, Family3ListPlaysFileByFileAndStopsAtAKey) {
  WriteFile("c/V/A.VOX", kHeader + Body(700));
  WriteFile("c/V/B.VOX", kHeader + Body(100000, "KEYB", 1200));
  WriteFile("c/V/C.VOX", kHeader + Body(700, "CCCC", 10));
  modem_.onRaw("KEYB", "\x10" "8");
  char names[3][80] = {"C:\\V\\A.VOX", "C:\\V\\B.VOX", "C:\\V\\C.VOX"};
  char digits[8] = {};
  ASSERT_EQ(RVP_devspeakfiles(ctx_, names, 3, 0, 1, 0, digits), 0);
  EXPECT_STREQ(digits, "8");
  auto commands = modem_.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT#VTX"), 2);
  EXPECT_EQ(modem_.raw().find("CCCC"), std::string::npos);
  // Count 0 plays nothing.
  modem_.clear();
  EXPECT_EQ(RVP_devspeakfiles(ctx_, names, 0, 0, 1, 0, digits), 0);
  EXPECT_FALSE(modem_.received("AT#VTX"));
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

}  // namespace
