// The Zyxel family 5 against a scripted modem on the virtual clock: the
// command sequences of both models, S40 from what is on, the header of a
// 3-bit recording, the transfer, touch-tones, durations and formats, the
// local recording's time limit per model, the bounded local reset and the
// 3-bit code without a coder. (The key reader, plays, recordings and the
// hardware reset are rows of streams_test.cpp.)
#include "device_bench.h"
#include "posting_window.h"
#include "cmport.h"
#include "vpinternal.h"
#include "vpvoicefile.h"
#include "vpzyxel.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

class Zyxel : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    Open();
    Model(51);
    ClearKeys();
    VP_phoneoffhook = 0;
    OM_global.MAXRECORDTIME = 60;
    OM_global.BITSPERSAMPLE = 4;
    OM_global.CALLERIDENABLE = 0;
    OM_global.DRINGENABLE = 0;
    OM_global.CALLSCREENING = 0;
    OM_global.TIMEHOOKFLASHDELAY = 0;
    modem_.otherwise("OK\r\n");
    modem_.on("AT+FCLASS=?", "0,1,2,8\r\nOK\r\n");
    modem_.on("AT+VLS=2", "VCON\r\n");
    modem_.on("AT+VTX", "CONNECT\r\n");
  }
  void TearDown() override {
    VP_devtype = 3;
    VP_timer = VP_TIMERSTART;
    DeviceBench::TearDown();
  }
  void Model(SHORT vendor) {
    VP_devtype = 5;
    OM_global.VENDOR = vendor;
    ZVP_devinitdata(ctx_);
    // Streams end with VCON (model 52: OK) after their end or cancel bytes.
    const std::string end = vendor == 52 ? "OK\r\n" : "VCON\r\n";
    modem_.onRaw("\x10\x03\x10\x03", end);
    modem_.onRaw(std::string("\x00\x10\x14", 3), end);
    // (model 51's stop, a bare "A", cannot be told from a command here: the
    // tests' streams end by themselves)
    if (vendor == 52) modem_.onRaw("\x10!", "\x10\x03\r\n" + end);
  }
  static std::string Header(BYTE bits) { return vptest::Header("ZyXEL", bits); }
};

// A play whose data the modem stops taking (XOFF after the first bytes, and
// no XON): the write fails after the stall limit, and the cancel reaches the
// modem (the output let go first) before the caller's next command, which
// the modem in transmit mode would play as sound.
TEST_F(Zyxel, AFailedPlayIsCancelledBeforeTheNextCommand) {
  WriteFile("c/ORMENTEL/DATA/LONG.VOX", Header(4) + std::string(40000, 'b'));
  CM_flowmode = CM_FLOWXONXOFF;
  modem_.onRaw(std::string(64, 'b'), "\x13");
  char keys[VP_DTMFBUFLEN] = {};
  const ULERROR rc = ZVP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, 0, 1, keys);
  EXPECT_TRUE(rc == CMERR_WRITE || rc == ZVPERR_TIMEOUT) << rc;
  EXPECT_EQ(CM_sendcommandok(ctx_, "ATH"), 0);
  CM_flowmode = CM_FLOWNONE;
  const std::string raw = modem_.raw();
  const size_t start = raw.find("AT+VTX\r");
  ASSERT_NE(start, std::string::npos) << raw.substr(0, 200);
  const size_t cancelled = raw.find(std::string("\x00\x10\x14", 3), start);
  const size_t next = raw.find("ATH\r", start);
  ASSERT_NE(cancelled, std::string::npos);
  ASSERT_NE(next, std::string::npos);
  EXPECT_LT(cancelled, next);
}

// A play that did not end as it should is cancelled once, and only where
// the modem has it open: a play that never started (no file, no CONNECT)
// gets no cancel, and one the modem closed on the first cancel no second:
// cancel bytes reach a modem in command mode as noise before the next
// command, and their wait for the end reply runs out.
TEST_F(Zyxel, OnlyAnOpenPlayIsCancelledOnce) {
  struct Case {
    const char* what;
    const char* file;     // the file played (C:\ORMENTEL\DATA\...)
    const char* connect;  // the modem's answer to AT+VTX
    bool abort;           // the user's abort 2 s into a play the modem holds with XOFF
    int cancels;
  } cases[] = {
      {"no such file", "NONE.VOX", "CONNECT\r\n", false, 0},
      {"no CONNECT", "LONG.VOX", "ERROR\r\n", false, 0},
      {"the user's abort", "LONG.VOX", "CONNECT\r\n", true, 1},
  };
  WriteFile("c/ORMENTEL/DATA/LONG.VOX", Header(4) + std::string(40000, 'b'));
  CM_flowmode = CM_FLOWXONXOFF;
  modem_.onRaw(std::string(64, 'b'), "\x13");
  const vptest::AbortAt user_abort;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modem_.on("AT+VTX", c.connect);
    modem_.clear();
    char keys[VP_DTMFBUFLEN] = {};
    const std::string file = std::string("C:\\ORMENTEL\\DATA\\") + c.file;
    const DWORD ms = cmtest::Elapsed([&] {
      vptest::AbortAt::In(c.abort ? 2000 : 0);
      EXPECT_NE(ZVP_devspeakfile(ctx_, file.c_str(), 0, 0, 1, keys), 0);
    });
    EXPECT_LT(ms, 10000u);
    EXPECT_EQ(CM_sendcommandok(ctx_, "ATH"), 0);
    const std::string raw = modem_.raw();
    int cancels = 0;
    for (size_t at = raw.find(std::string("\x00\x10\x14", 3)); at != std::string::npos;
         at = raw.find(std::string("\x00\x10\x14", 3), at + 3))
      ++cancels;
    EXPECT_EQ(cancels, c.cancels) << Trace();
    if (cancels) {
      EXPECT_LT(raw.find(std::string("\x00\x10\x14", 3)), raw.find("ATH\r"));
    }
  }
  CM_flowmode = CM_FLOWNONE;
}

// A local play the modem holds with XOFF, cut off by the user's abort (a
// second signal): the play is let go and cancelled before the next command,
// which would otherwise wait out the stall limit on the held output and
// reach a modem still in transmit mode.
TEST_F(Zyxel, AHeldLocalPlayIsCancelledBeforeTheNextCommand) {
  WriteFile("c/ORMENTEL/DATA/LONG.VOX", Header(4) + std::string(40000, 'b'));
  CM_flowmode = CM_FLOWXONXOFF;
  modem_.onRaw(std::string(64, 'b'), "\x13");
  const vptest::AbortAt user_abort;
  vptest::AbortAt::In(2000);
  WORD command = 0;
  const DWORD ms = cmtest::Elapsed([&] {
    EXPECT_EQ(ZVP_devlocalspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, &command), ULERR_USERABORT);
    EXPECT_EQ(CM_sendcommandok(ctx_, "ATH"), 0);
  });
  CM_flowmode = CM_FLOWNONE;
  EXPECT_LT(ms, 15000u) << Trace();
  const std::string raw = modem_.raw();
  const size_t cancelled = raw.find(std::string("\x00\x10\x14", 3), raw.find("AT+VTX\r"));
  ASSERT_NE(cancelled, std::string::npos);
  EXPECT_LT(cancelled, raw.find("ATH\r"));
}

// S40 is built from what is on, whatever the switched feature was before.
TEST_F(Zyxel, S40FromWhatIsOn) {
  struct Case {
    bool cid_setting, dring_setting;
    bool callerid;  // the operation: caller ID (else distinctive ring)
    SHORT on;
    const char* command;
  } cases[] = {
      {false, false, true, 1, "ATS40=4"},   {false, true, true, 1, "ATS40=124"}, {false, true, true, 0, "ATS40=120"},
      {false, false, false, 1, "ATS40=120"}, {true, false, false, 1, "ATS40=124"}, {true, true, false, 0, "ATS40=4"},
      {false, false, true, 0, "ATS40=0"},
  };
  for (const Case& c : cases) {
    OM_global.CALLERIDENABLE = c.cid_setting;
    OM_global.DRINGENABLE = c.dring_setting;
    modem_.clear();
    ASSERT_EQ(c.callerid ? ZVP_devenablecallerid(ctx_, c.on) : ZVP_devenabledring(ctx_, c.on), 0);
    EXPECT_EQ(modem_.commands().back(), c.command);
  }
}

// The header names the compression recorded with: BITSPERSAMPLE 3 gives code 3.
TEST_F(Zyxel, RecordingHeaderNamesItsCompression) {
  OM_global.BITSPERSAMPLE = 3;
  modem_.on("AT+VRX", "CONNECT\r\nzz\x10#\x10\x03\r\nVCON\r\n");
  char key[2] = {};
  ASSERT_EQ(ZVP_devrecordfile(ctx_, "C:\\M.VOX", key), 0);
  EXPECT_EQ(Read("c/M.VOX"), Header(3) + "zz");
  EXPECT_TRUE(modem_.received("AT+VSM=3"));
}

TEST_F(Zyxel, TransferOutcomes) {
  struct Case {
    const char* events;
    WORD status;
    const char* last;
  } cases[] = {{"\x10#", PBX_ACCEPTED, "AT+FCLASS=8"}, {"\x10*", PBX_REFUSED, "ATDT!;"}, {"\x10" "b", PBX_BUSY, "ATDT!;"}};
  Model(52);  // its stop (DLE '!') can be told from a command: the modem ends the stream on it
  for (const Case& c : cases) {
    modem_.clear();
    modem_.on("AT+VRX", std::string("CONNECT\r\n") + c.events);
    WORD status = 0;
    ASSERT_EQ(ZVP_devcallpbx(ctx_, "42", 20, &status), 0) << c.events;
    EXPECT_EQ(status, c.status);
    auto cmds = modem_.commands();
    EXPECT_EQ(cmds.front(), "ATX0");
    EXPECT_EQ(cmds[1], "ATDT!,42;");
    EXPECT_EQ(cmds.back(), c.last);
  }
  // The compression's reply is not judged: after an ERROR the watch runs
  // all the same.
  modem_.clear();
  modem_.on("AT+VSM=2", "ERROR\r\n");
  modem_.on("AT+VRX", "CONNECT\r\n\x10#");
  WORD accepted = 0;
  ASSERT_EQ(ZVP_devcallpbx(ctx_, "42", 20, &accepted), 0);
  EXPECT_EQ(accepted, PBX_ACCEPTED);
  modem_.on("AT+VSM=2", "OK\r\n");
  // A busy dial reply ends the transfer with 8117, the line taken back.
  modem_.clear();
  modem_.on("ATDT!,43;", "BUSY\r\n");
  WORD status = 0;
  EXPECT_EQ(ZVP_devcallpbx(ctx_, "43", 20, &status), CMERR_BUSY);
  EXPECT_EQ(modem_.commands().back(), "AT+VLS=2");
  EXPECT_EQ(ZVP_devcallpbx(ctx_, "4;ATZ", 20, &status), VPERR_BADINPUT);
}

TEST_F(Zyxel, FeaturesDurationsAndFormats) {
  ASSERT_EQ(ZVP_devbeepdtmf(ctx_, "12,3"), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT+VTS=1", "AT+VTS=2", "AT+VTS=3"}));
  // Model 51 reports on hook without asking.
  modem_.clear();
  WORD state = 0;
  ASSERT_EQ(ZVP_devcheckoffhook(ctx_, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(modem_.raw().empty());
  // size / 1200 / bits, by the header's bits.
  OM_global.BITSPERSAMPLE = 2;
  WriteFile("c/D.VOX", Header(4) + std::string(48000 - 16, 'x'));
  LONG seconds = 0;
  ASSERT_EQ(ZVP_devfileduration(ctx_, "C:\\D.VOX", &seconds), 0);
  EXPECT_EQ(seconds, 10);
  WORD rate = 0, block = 0;
  EXPECT_EQ(ZVP_devmodemtowaveinit(ctx_, 3, &rate, &block), VPERR_BADINPUT);
  EXPECT_EQ(ZVP_devwavetomodeminit(ctx_, 3, &rate, &block), VPERR_BADINPUT);
}

// Each time the program looks at its messages the virtual clock moves on a
// second: the recording's look at the user's command, after its start, lets
// the time limit pass.
bool SecondPerLook() {
  kovplat::clock_advance_ms(1000);
  return false;
}

// A local recording that reaches its time limit is ended by the program with
// each model's own stop (model 52 records on through "AT") and kept, 0.
TEST_F(Zyxel, LocalRecordingTimeLimitStopsPerModel) {
  vpline::PostingWindow clock("ZyxelSecondPerLook", SecondPerLook);
  struct Case {
    SHORT vendor;
    const char* after;  // what the modem sends once the stream has ended
    const char* stop;
  } cases[] = {{51, "\x10\x03\r\nVCON\r\n", "AT"}, {52, "", "\x10!"}};
  OM_global.LOCALINPUT = 0;
  OM_global.LOCALBITSPERSAMPLE = 4;
  OM_global.LOCALRECORDTIMEOUT = 0;
  for (const Case& c : cases) {
    Model(c.vendor);
    modem_.on("AT+VLS=1", "VCON\r\n");
    modem_.on("AT+VRX", "CONNECT\r\n" + std::string(600, 'v') + c.after);
    modem_.clear();
    WORD command = 9;
    EXPECT_EQ(ZVP_devlocalrecfile(ctx_, "C:\\MEMO.VOX", &command), 0) << c.vendor << Trace();
    EXPECT_EQ(command, 0);
    const std::string raw = modem_.raw();
    EXPECT_EQ(raw.substr(raw.find("AT+VRX\r") + 7), c.stop) << c.vendor;
    EXPECT_GE(Read("c/MEMO.VOX").size(), size_t(16 + 512)) << c.vendor;
  }
}

// A shielded DLE in a memo is the data byte DLE: it stays in the file.
TEST_F(Zyxel, LocalRecordingKeepsAShieldedDle) {
  OM_global.LOCALINPUT = 0;
  OM_global.LOCALBITSPERSAMPLE = 4;
  OM_global.LOCALRECORDTIMEOUT = 60;
  Model(51);
  modem_.on("AT+VLS=1", "VCON\r\n");
  modem_.on("AT+VRX", "CONNECT\r\nab\x10\x10" "c\x10\x10\x10" "d\x10\x03\r\nVCON\r\n");
  modem_.clear();
  WORD command = 9;
  ASSERT_EQ(ZVP_devlocalrecfile(ctx_, "C:\\MEMO.VOX", &command), 0) << Trace();
  EXPECT_EQ(Read("c/MEMO.VOX").substr(16), "ab\x10" "c\x10");
}

// A modem that never answers: the local reset gives up with the error.
TEST_F(Zyxel, LocalResetGivesUp) {
  modem_.mute(true);
  EXPECT_NE(ZVP_devlocalresetvoice(ctx_), 0);
  modem_.mute(false);
  EXPECT_NE(Trace().find("Error in LV_devresetvoice"), std::string::npos);
}

TEST_F(Zyxel, LineSwitchAndLocalDevices) {
  OM_global.CALLSCREENING = 1;
  ASSERT_EQ(ZVP_devswitch(ctx_, 0), 0);
  EXPECT_EQ(CommandsFrom("AT+VLS=2"), (std::vector<std::string>{"AT+VLS=2", "ATL6M2"}));
  modem_.on("AT+VLS=2", "NO CARRIER\r\n");
  EXPECT_EQ(ZVP_devswitch(ctx_, 0), 0);
  modem_.on("AT+VLS=2", "ERROR\r\n");
  EXPECT_EQ(ZVP_devswitch(ctx_, 0), ZVPERR_SWITCH);
  struct Case {
    SHORT vendor, position;
    const char* command;
    SHORT busy;
  } cases[] = {{51, 1, "AT+VLS=2", 1}, {52, 1, "AT+VLS=1", 1}, {51, 2, "AT+VLS=16", 0}, {52, 3, "AT+VLS=8", 1}};
  for (const Case& c : cases) {
    Model(c.vendor);
    modem_.on(c.command, "VCON\r\n");
    modem_.clear();
    ASSERT_EQ(ZVP_devlocalswitch(ctx_, c.position), 0) << c.command;
    EXPECT_EQ(modem_.commands().back(), c.command);
    EXPECT_EQ(VP_timer.VP_disable, c.busy) << c.command;
  }
}

// The routines nothing calls: their commands, replies and header codes.
TEST_F(Zyxel, RoutinesNothingCalls) {
  ASSERT_EQ(ZVP_initvoicemode(ctx_), 0);
  EXPECT_EQ(CommandsFrom("ATV1E0S0=0"), (std::vector<std::string>{"ATV1E0S0=0", "ATS39=1", "AT+FCLASS=8"}));
  modem_.clear();
  ASSERT_EQ(ZLV_initport(ctx_), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATV1E0", "AT+FCLASS=8", "AT+VSM=2"}));
  ASSERT_EQ(ZVP_setcompression(ctx_, 4, CM_FLOWXONXOFF), 0);
  EXPECT_TRUE(modem_.received("AT+VSM=4"));
  modem_.on("AT+VSM=3", "ERROR\r\n");
  EXPECT_EQ(ZVP_setcompression(ctx_, 3, CM_FLOWXONXOFF), ZVPERR_NOPBXOK);
  modem_.on("ATA", "VCON\r\n");
  EXPECT_EQ(ZVP_answervoice(ctx_), 0);
  modem_.on("ATA", "NO CARRIER\r\n");
  EXPECT_EQ(ZVP_answervoice(ctx_), VPERR_NOCONNECT);
  modem_.clear();
  EXPECT_EQ(ZVP_dtmfanswer(ctx_, "12"), VPERR_RECNOCONNECT);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT+VTS=1", "AT+VTS=2", "AT+FCLASS=8", "ATA"}));
  struct Case {
    SHORT bits;
    BYTE code;
    WORD four;
  } cases[] = {{4, 4, 1}, {2, 2, 0}, {3, 2, 0}};
  for (const Case& c : cases) {
    BYTE header[VP_HEADERLEN] = {};
    WORD four = 9;
    ASSERT_EQ(ZVP_setfileformat(ctx_, c.bits, 0, header, &four), 0);
    EXPECT_EQ(header[10], c.code) << c.bits;
    EXPECT_EQ(four, c.four) << c.bits;
  }
  WORD flag = 9;
  EXPECT_EQ(ZVP_devrecordaswave(ctx_, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(ZVP_devprivateonoff(ctx_), 0);
  EXPECT_EQ(ZVP_devspeakerphoneon(ctx_), 0);
}

}  // namespace
