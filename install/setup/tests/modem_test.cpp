/*
 * Checks how INS_modem identifies a modem from its replies to AT commands, and how it and
 * INS_checkport report ports that cannot be used. A PtyModem with scripted replies plays the
 * modem, and platform.ini in a temporary root maps a COM name to its terminal. Each test writes
 * that mapping before it calls INS_open, sets comport to the mapped port, runs the detection and
 * reads the results from the same SetupState. INS_close releases the context at the end of a run.
 */
#include "modem.h"

#include "kovptymodem.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace inst;

const std::string OK = "\r\nOK\r\n";
const std::string ERR = "\r\nERROR\r\n";

// One detection case: replies, whichprogram, preset and ati3pattern are the input; vendor, kind
// and variant are what INS_modem must leave in SetupState. preset goes into vendor beforehand, and
// a nonzero one must survive, as the row with 11 shows.
struct Row {
  const char* what;
  std::map<std::string, std::string> replies;  // everything else: ERROR
  int whichprogram, preset;
  int vendor, kind, variant;
  std::string ati3pattern = "";
};

TEST(SetupModem, DetectionByReplies) {
  // Some vendors take two replies to tell apart: once ATI2 has answered ZyXEL, an ATI reply of
  // 2864 gives 52 and one of 1496 gives 51.
  const Row rows[] = {
      {"PhoneBlaster", {{"ATI4", "\r\nPhoneBlaster 28.8\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 3, 3, 0},
      {"Modem Blaster Plus", {{"ATI4", "\r\nModem Blaster Plus\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 18, 3, 0},
      {"Modem Blaster", {{"ATI4", "\r\nModemBlaster\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 8, 3, 0},
      {"Hayes", {{"ATI7", "\r\nHayes Accura\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 9, 3, 0},
      {"UMC", {{"ATI4", "\r\nUMC 9624\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 6, 3, 0},
      {"PCtel", {{"ATI4", "\r\nPCtel HSP\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 7, 3, 0},
      {"ACF", {{"ATI3", "\r\nACF V1.1\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 5, 3, 0},
      {"VBS=8", {{"AT#CLS=8", OK}, {"AT#VBS=8", OK}}, 5, 0, 5, 3, 0},
      {"Zoom", {{"ATI3", "\r\nVFX14V\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 4, 3, 0},
      {"ZyXEL 2864",
       {{"AT#CLS=8", OK}, {"ATI2", "\r\nZyXEL U-1496\r\n" + OK}, {"ATI", "\r\n2864\r\n" + OK}}, 5, 0, 52, 3, 0},
      {"ZyXEL", {{"AT#CLS=8", OK}, {"ATI2", "\r\nZyXEL U-1496\r\n" + OK}, {"ATI", "\r\n1496\r\n" + OK}}, 5, 0, 51, 3, 0},
      {"VLS=6", {{"AT#CLS=8", OK}, {"AT#VLS=6", OK}, {"AT#VLS=0", OK}}, 5, 0, 8, 3, 0},
      {"Rockwell plain", {{"AT#CLS=8", OK}}, 5, 0, 0, 3, 0},
      {"Cirrus with caller id", {{"AT#VCL=1", OK}, {"AT#VCID=1", OK}}, 5, 0, 12, 1, 0},
      {"Cirrus", {{"AT#VCL=1", OK}}, 5, 0, 11, 1, 0},
      {"IS-101 CL1", {{"AT+FCLASS=8", OK}, {"AT+VSM=?", "\r\n128,\"CL1\",8,0\r\n" + OK}}, 5, 0, 13, 1, 0},
      {"IS-101 other", {{"AT+FCLASS=8", OK}, {"AT+VSM=?", "\r\n0,\"SIGNED PCM\"\r\n" + OK}}, 5, 0, 41, 1, 0},
      {"Sierra parallel V34", {{"ATI4", "\r\nPARALLEL V34\r\n" + OK}}, 5, 0, 21, 1, 0},
      {"Sierra parallel V32", {{"ATI4", "\r\nPARALLEL V32\r\n" + OK}}, 5, 0, 22, 1, 0},
      {"Sierra VS1", {{"AT#VS1", OK}}, 5, 0, 21, 1, 0},
      {"fax only", {{"AT+FCLASS=?", "\r\n0,1,2\r\n" + OK}}, 5, 0, 98, 2, 0},
      {"fax only, edition 1 becomes 0", {{"AT+FCLASS=?", OK}}, 1, 0, 98, 2, 0},
      {"accepts nothing", {}, 5, 0, 98, 1, 0},
      {"edition 0", {{"AT#CLS=8", OK}}, 0, 0, 98, 2, 0},
      {"preset vendor 11", {{"AT#CLS=8", OK}}, 5, 11, 11, 1, 0},
      {"variant 3 of INSTALL.INI's ATI3", {{"ATI3", "\r\nSPECIAL-7\r\n" + OK}, {"AT#CLS=8", OK}}, 5, 0, 0, 3, 3,
       "SPECIAL"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    kovtest::TempRoot root;
    kovtest::PtyModem modem;
    ASSERT_TRUE(modem.ok());
    root.write("platform.ini", "[COMM]\nCOM2=" + modem.slave() + "\n");
    kovtest::VirtualClock clock;
    modem.on("AT", OK);
    for (const auto& [cmd, reply] : r.replies) modem.on(cmd, reply);
    // These three queries get a neutral text unless the row scripts its own; the count check keeps
    // the row's reply from being overwritten.
    for (const char* i : {"ATI3", "ATI4", "ATI7"}) {
      if (!r.replies.count(i)) modem.on(i, "\r\nGeneric\r\n" + OK);
    }
    SetupState s;
    ASSERT_EQ(INS_open(&s.ctx), 0);
    s.comport = 2;
    s.whichprogram = r.whichprogram;
    s.vendor = r.preset;
    s.ati3 = r.ati3pattern;
    EXPECT_EQ(INS_modem(&s), 0);
    EXPECT_EQ(s.vendor, r.vendor);
    EXPECT_EQ(s.modemkind, r.kind);
    EXPECT_EQ(s.variant, r.variant);
    if (r.preset || r.whichprogram == 0) {
      // No probe after ATI7.
      auto cmds = modem.commands();
      EXPECT_EQ(cmds.back(), "ATI7");
    }
    if (std::string(r.what) == "fax only, edition 1 becomes 0") {
      EXPECT_EQ(s.whichprogram, 0);
    }
    INS_close(s.ctx);
  }
}

// AT#CLS=8 alone gives vendor 0 in the table above; here AT#VSR=? also lists 7200 and 8000, and
// the result is 31. The first two bytes after CONNECT then set usrflag: B6 B6 gives 0, 01 02 gives
// 1.
TEST(SetupModem, Vendor31ProbesTheFirmware) {
  for (bool newer : {true, false}) {
    SCOPED_TRACE(newer);
    kovtest::TempRoot root;
    kovtest::PtyModem modem;
    root.write("platform.ini", "[COMM]\nCOM1=" + modem.slave() + "\n");
    kovtest::VirtualClock clock;
    modem.otherwise(ERR);
    modem.on("AT", OK);
    modem.on("AT#CLS=8", OK);
    modem.on("AT#VSR=?", "\r\n7200,8000\r\n" + OK);
    std::string stream = newer ? std::string("\xB6\xB6", 2) : std::string("\x01\x02", 2);
    // DLE ETX (10 03) ends voice data on a voice modem, so the stream closes properly after its 20
    // filler bytes.
    modem.on("AT#VRX", "\r\nCONNECT\r\n" + stream + std::string(20, 'v') + "\x10\x03");
    SetupState s;
    ASSERT_EQ(INS_open(&s.ctx), 0);
    s.comport = 1;
    s.whichprogram = 5;
    EXPECT_EQ(INS_modem(&s), 0);
    EXPECT_EQ(s.vendor, 31);
    EXPECT_EQ(s.usrflag, newer ? 0 : 1);
    INS_close(s.ctx);
  }
}

TEST(SetupModem, AbsentHeldAndSilentPorts) {
  kovtest::TempRoot root;
  kovtest::PtyModem silent, held;
  root.write("platform.ini", "[COMM]\nCOM1=" + root.host("no-such-tty") + "\nCOM2=" + silent.slave() +
                                 "\nCOM3=" + held.slave() + "\n");
  kovtest::VirtualClock clock;
  silent.otherwise("");
  held.on("AT", OK);
  SetupState s;
  ASSERT_EQ(INS_open(&s.ctx), 0);
  s.comport = 1;
  EXPECT_EQ(INS_modem(&s), SETERR_NOPORT);
  // The two calls name an absent port differently, SETERR_NOPORT and MDMERR_OPEN, but agree on
  // SETERR_NOMODEM for one that opens and stays silent.
  EXPECT_EQ(INS_checkport(&s, 1), MDMERR_OPEN);
  s.comport = 2;
  EXPECT_EQ(INS_modem(&s), SETERR_NOMODEM);
  EXPECT_EQ(INS_checkport(&s, 2), SETERR_NOMODEM);
  EXPECT_EQ(INS_checkport(&s, 3), 0);
  // Another program holds COM3.
  HANDLE other = CreateFile("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  s.comport = 3;
  // The other handle was opened with share mode 0, so the port is reported like an absent one
  // until CloseHandle.
  EXPECT_EQ(INS_modem(&s), SETERR_NOPORT);
  CloseHandle(other);
  EXPECT_EQ(INS_modem(&s), 0);
  INS_close(s.ctx);
}

}  // namespace
