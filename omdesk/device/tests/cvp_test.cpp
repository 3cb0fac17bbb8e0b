// The Cirrus family 4 against a scripted modem on the virtual clock: the
// command sequences of both models, the line switch and emulation, the
// user's cancel of a play, file lists under one play, the transfer's watch,
// dialling and touch-tones, durations and formats, the pick-up check, the
// 8-bit conversion and the line timer's speaker-phone button. (The key
// reader, plays, recordings and resets that every family goes through are
// rows of streams_test.cpp.)
#include "device_bench.h"
#include "cmport.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "vpvoicefile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const std::string kCancel("\x00\x10\x41\x10\x03\x10\x03", 7);

class Cirrus : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    Open();
    Model(11);
    ClearKeys();
    VP_phoneoffhook = 0;
    CVP_emulation = 0;
    OM_global.MAXRECORDTIME = 60;
    OM_global.PLAYVOLUME = 50;
    OM_global.NUMHOOKFLASH = 0;
    OM_global.CALLSCREENING = 0;
    modem_.otherwise("OK\r\n");
    // A play ends on its end bytes or its cancel; a recording on DLE SUB.
    modem_.onRaw(std::string("\x00\x10\x03", 3), "OK\r\n");
    modem_.onRaw(kCancel, "OK\r\n");
    modem_.onRaw("\x10\x1A", "\x10\x03\r\nOK\r\n");
    modem_.on("AT#VPY", "CONNECT\r\n");
  }
  void TearDown() override {
    VP_devtype = 3;
    VP_timer = VP_TIMERSTART;
    VP_callhooks = VP_CALLHOOKSNONE;
    VP_phoneoffhook = 0;
    CVP_emulation = 0;
    DeviceBench::TearDown();
  }
  void Model(SHORT vendor) {
    VP_devtype = 4;
    OM_global.VENDOR = vendor;
    CVP_devinitdata(ctx_);
  }
  static std::string Header(BYTE bits) { return vptest::Header("CIRRU", bits); }
};

TEST_F(Cirrus, DeviceDataByModel) {
  Model(12);
  EXPECT_EQ(VP_devdata.samplerate, 8000u);
  EXPECT_EQ(VP_devdata.voicehdr[10], 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(VP_devdata.voicehdr), 5), "CIRRU");
  Model(11);
  EXPECT_EQ(VP_devdata.samplerate, 4800u);
  EXPECT_EQ(VP_devdata.voicehdr[10], 8);
  EXPECT_STREQ(VP_devdata.cidtag, "NMBR:");
  EXPECT_EQ(VP_devdata.voicespeed, 57600u);
}

// Receiving data or fax, the family takes fax (it tells no data from fax).
TEST_F(Cirrus, ReceiveDataOrFaxTakesFax) {
  WORD kind = 9;
  EXPECT_EQ(CVP_devsetrecvdatafax(ctx_, &kind), 0);
  EXPECT_EQ(kind, 0);
}

TEST_F(Cirrus, LineSwitchBySelector) {
  struct Case {
    SHORT selector;
    SHORT screening;
    const char* command;
    SHORT busy;
  } cases[] = {{0, 0, "AT#VLN=1", 0}, {0, 1, "AT#VLN=17", 0}, {1, 0, "AT#VLN=2", 1},
               {3, 0, "AT#VLN=2", 1}, {5, 0, "AT#VLN=0", 0}, {49, 0, "AT#VLN=49", 0}};
  for (const Case& c : cases) {
    OM_global.CALLSCREENING = c.screening;
    VP_timer.VP_disable = 1 - c.busy;
    modem_.clear();
    ASSERT_EQ(CVP_devswitch(ctx_, c.selector), 0) << c.selector;
    EXPECT_EQ(modem_.commands().back(), c.command) << c.selector;
    EXPECT_EQ(VP_timer.VP_disable, c.busy) << c.selector;
  }
  // The local switch takes the line without call screening; no OK is 48151.
  OM_global.CALLSCREENING = 1;
  ASSERT_EQ(CVP_devlocalswitch(ctx_, 0), 0);
  EXPECT_EQ(modem_.commands().back(), "AT#VLN=1");
  modem_.on("AT#VLN=2", "ERROR\r\n");
  EXPECT_EQ(CVP_devswitch(ctx_, 1), CVPERR_SWITCH);
  EXPECT_EQ(CVP_devlocalswitch(ctx_, 1), CVPERR_LOCAL);
}

TEST_F(Cirrus, EmulationEntersAndLeavesOnce) {
  modem_.on("AT#VRD", "CONNECT\r\n");
  modem_.on("AT#VPH", "CONNECT\r\n");
  modem_.onRaw("\x10\x03", "OK\r\n");
  ASSERT_EQ(CVP_deventeremulation(ctx_, 1), 0);
  EXPECT_EQ(CommandsFrom("AT#VLN=49"), (std::vector<std::string>{"AT#VLN=49", "AT#VRD", "AT#VPH"}));
  EXPECT_NE(modem_.raw().find("\x10\x1A"), std::string::npos);
  modem_.clear();
  ASSERT_EQ(CVP_deventeremulation(ctx_, 1), 0);
  EXPECT_TRUE(modem_.commands().empty());
  ASSERT_EQ(CVP_devexitemulation(ctx_), 0);
  EXPECT_EQ(CVP_emulation, 0);
  modem_.clear();
  ASSERT_EQ(CVP_devexitemulation(ctx_), 0);
  EXPECT_TRUE(modem_.raw().empty());
  // Telephone operations do nothing while the telephone is on hook.
  EXPECT_EQ(CVP_devteldialdigit(ctx_, '5'), 0);
  EXPECT_EQ(CVP_devsetvolume(ctx_, 50, 0), 0);
  EXPECT_EQ(CVP_devmute(ctx_, 1), 0);
  EXPECT_EQ(CVP_devhookflash(ctx_), 0);
  EXPECT_TRUE(modem_.raw().empty());
  // No CONNECT after "AT#VPH": 902, the flag unchanged.
  modem_.on("AT#VPH", "ERROR\r\n");
  EXPECT_EQ(CVP_deventeremulation(ctx_, 0), CVPERR_EMUNOPHONE);
  EXPECT_EQ(CVP_emulation, 0);
}

// The user's Cancel in the status window stops a play; a modem that never
// answers the cancel: 47902, no hang.
TEST_F(Cirrus, UserCancelStopsAPlay) {
  std::string big(20000, 'b');
  WriteFile("c/ORMENTEL/DATA/LONG.VOX", Header(8) + big);
  char keys[VP_DTMFBUFLEN] = {};
  CancelAt(1);
  EXPECT_EQ(CVP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, 0, 1, keys), VPERR_USERABORT);
  VP_statdone(ctx_);
  modem_.mute(true);
  CM_devpurge(ctx_);
  EXPECT_EQ(CVP_sendplaycancel(ctx_), CVPERR_CANCELNOOK);
  modem_.mute(false);
}

// A play whose data the modem stops taking (XOFF after the first bytes, and
// no XON): the write fails after the stall limit, and the play is cancelled
// (the output let go) before the caller's next command, which the modem in
// play mode would play as sound.
TEST_F(Cirrus, AFailedPlayIsCancelledBeforeTheNextCommand) {
  WriteFile("c/ORMENTEL/DATA/LONG.VOX", Header(8) + std::string(40000, 'b'));
  CM_flowmode = CM_FLOWXONXOFF;
  modem_.onRaw(std::string(64, 'b'), "\x13");
  char keys[VP_DTMFBUFLEN] = {};
  const ULERROR rc = CVP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, 0, 1, keys);
  EXPECT_TRUE(rc == CMERR_WRITE || rc == VPERR_TXTIMEOUT) << rc;
  EXPECT_EQ(CM_sendcommandok(ctx_, "ATH"), 0);
  CM_flowmode = CM_FLOWNONE;
  const std::string raw = modem_.raw();
  const size_t start = raw.find("AT#VPY\r");
  ASSERT_NE(start, std::string::npos) << raw.substr(0, 200);
  const size_t cancelled = raw.find(kCancel, start);
  const size_t next = raw.find("ATH\r", start);
  ASSERT_NE(cancelled, std::string::npos);
  ASSERT_NE(next, std::string::npos);
  EXPECT_LT(cancelled, next);
}

// A local play that never started (no such file, no CONNECT) sends the
// modem no cancel: it would reach a modem in command mode as noise, and its
// wait for the OK would run out.
TEST_F(Cirrus, ALocalPlayThatNeverStartedIsNotCancelled) {
  WriteFile("c/L.VOX", Header(2) + std::string(4000, 'x'));
  struct Case {
    const char* what;
    const char* file;
    const char* connect;
  } cases[] = {{"no such file", "C:\\NONE.VOX", "CONNECT\r\n"}, {"no CONNECT", "C:\\L.VOX", "ERROR\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modem_.on("AT#VPY", c.connect);
    modem_.clear();
    WORD command = 0;
    EXPECT_NE(CVP_devlocalspeakfile(ctx_, c.file, 0, &command), 0);
    EXPECT_EQ(modem_.raw().find(kCancel), std::string::npos) << Trace();
  }
}

TEST_F(Cirrus, ListPlaysFilesUnderOnePlay) {
  WriteFile("c/A.VOX", Header(8) + std::string(700, 'x'));
  WriteFile("c/B.VOX", Header(8) + std::string(300, 'y'));
  const char names[2][VP_LISTNAMELEN] = {"C:\\A.VOX", "C:\\B.VOX"};
  char keys[VP_DTMFBUFLEN] = {};
  ASSERT_EQ(CVP_devspeakfiles(ctx_, names, 2, 0, 1, 0, keys), 0);
  auto c = modem_.commands();
  EXPECT_EQ(std::count(c.begin(), c.end(), "AT#VPY"), 1);
  EXPECT_NE(modem_.raw().find(std::string(700, 'x') + std::string(300, 'y') + std::string("\x00\x10\x03", 3)),
            std::string::npos);
}

// The watch's gaps at their edges: exactly 400 and 2500 ms are short and
// not long; short gaps must add up to more than 5000 ms.
TEST_F(Cirrus, WatchGaps) {
  struct Case {
    const char* what;
    std::vector<DWORD> gaps;
    SHORT verdict;
  } cases[] = {
      {"2500 is no answer yet", {2500}, 0},
      {"2501 answered", {2501}, PBX_ANSWERED},
      {"400 is short", {400}, 0},
      {"401 starts phase 2", {401}, 0},
      {"short gaps to 5000", {400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 200}, 0},
      {"short gaps past 5000", {400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 201}, PBX_NODIALTONE},
      {"after a long gap", {401, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 201}, PBX_SILENT},
  };
  for (const Case& c : cases) {
    CVPWATCH w{};
    DWORD now = 1000;
    w.last = now;
    EXPECT_EQ(CVP_watchreport(&w, now), 0) << c.what;  // the first report starts the clock
    SHORT verdict = 0;
    for (DWORD g : c.gaps) verdict = CVP_watchreport(&w, now += g);
    EXPECT_EQ(verdict, c.verdict) << c.what;
  }
}

TEST_F(Cirrus, TransferOutcomes) {
  struct Case {
    const char* what;
    const char* events;
    SHORT flashes;
    WORD status;
    const char* after;
  } cases[] = {
      {"hash completes", "\x10" "F", 0, PBX_ACCEPTED, "ATH"},
      {"star takes back", "\x10" "E", 0, PBX_REFUSED, "ATDT!;"},
      {"busy, two flashes", "\x10" "b", 1, PBX_BUSY, "ATDT!,!;"},
      // the chip's own letter for the busy tone
      {"chip's busy", "\x10" "e", 0, PBX_BUSY, "ATDT!;"},
  };
  for (const Case& c : cases) {
    OM_global.NUMHOOKFLASH = c.flashes;
    modem_.clear();
    modem_.on("AT#VRD", std::string("CONNECT\r\n") + c.events);
    WORD status = 0;
    ASSERT_EQ(CVP_devcallpbx(ctx_, "123", 20, &status), 0) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    auto cmds = CommandsFrom("AT#VCL=1");
    std::vector<std::string> want = {"AT#VCL=1", "AT#VSST=10", "AT#VSQT=10", "ATDT!,123;", "AT#VRD"};
    if (std::string(c.after) != "ATH") want.push_back("AT");
    want.insert(want.end(), {c.after, "AT#VSST=60", "AT#VSQT=60"});
    EXPECT_EQ(cmds, want) << c.what;
  }
  // An extension that would extend the command is refused unsent.
  modem_.clear();
  WORD status = 0;
  EXPECT_EQ(CVP_devcallpbx(ctx_, "12;ATZ", 20, &status), VPERR_BADINPUT);
  EXPECT_FALSE(modem_.received("ATDT!,12;ATZ;"));
}

TEST_F(Cirrus, DialRecordsIntoTempAndRemovesIt) {
  modem_.on("AT#VRD", "CONNECT\r\nhello\x10q");
  ASSERT_EQ(CVP_devdial(ctx_, 1, "5551234"), 0);
  EXPECT_TRUE(modem_.received("ATDT5551234;"));
  // The scratch file lay in the temporary folder and is gone.
  EXPECT_NE(Trace().find("TEMP\\x.vox"), std::string::npos);
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
    EXPECT_NE(e.path().filename(), "x.vox") << e.path();
  EXPECT_FALSE(std::filesystem::exists("x.vox"));
}

TEST_F(Cirrus, TouchTonesPerModel) {
  ASSERT_EQ(CVP_devbeepdtmf(ctx_, "12,3"), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATDT1;", "ATDT2;", "ATDT3;"}));
  EXPECT_EQ(CVP_devbeepdtmf(ctx_, "1\r2"), VPERR_BADINPUT);
  Model(12);
  modem_.clear();
  modem_.on("AT#VPH", "CONNECT\r\n");
  modem_.onRaw("\x10\x03", "OK\r\n");
  ASSERT_EQ(CVP_devbeepdtmf(ctx_, "9"), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT#VPH", "ATDT9;"}));
}

TEST_F(Cirrus, FeaturesAndDurationsByModel) {
  // Model 11: no distinctive ring or caller ID, and no modem traffic for them.
  modem_.clear();
  WORD yes = 9;
  EXPECT_EQ(CVP_devenabledring(ctx_, 1), VPERR_DRING);
  EXPECT_EQ(CVP_devenablecallerid(ctx_, 1), VPERR_CALLERID);
  EXPECT_EQ(CVP_devcheckcallerid(ctx_, &yes), 0);
  EXPECT_EQ(yes, 0);
  EXPECT_TRUE(modem_.raw().empty());
  Model(12);
  OM_global.CALLERIDENABLE = 1;
  EXPECT_EQ(CVP_devenablecallerid(ctx_, 1), 0);
  EXPECT_EQ(CVP_devenablecallerid(ctx_, 0), 0);
  EXPECT_EQ(CVP_devenabledring(ctx_, 0), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT#VCID=1", "AT#VCID=0", "AT#VDR=1,1"}));
  EXPECT_EQ(CVP_devcheckdring(ctx_, &yes), 0);
  EXPECT_EQ(yes, 1);

  // 32016 bytes at 8000 Hz of 4-bit samples: 8 s, whatever BITSPERSAMPLE says.
  OM_global.BITSPERSAMPLE = 8;
  WriteFile("c/D4.VOX", Header(4) + std::string(32000, 'x'));
  LONG seconds = 0;
  ASSERT_EQ(CVP_devfileduration(ctx_, "C:\\D4.VOX", &seconds), 0);
  EXPECT_EQ(seconds, 8);
  Model(11);
  WriteFile("c/D8.VOX", Header(8) + std::string(48000, 'x'));
  ASSERT_EQ(CVP_devfileduration(ctx_, "C:\\D8.VOX", &seconds), 0);
  EXPECT_EQ(seconds, 10);
}

TEST_F(Cirrus, PickupCheckReadsTheChipsCodes) {
  WORD state = 0;
  ASSERT_EQ(CVP_devcheckpickup(ctx_, 1, &state), 0);
  struct Case {
    std::string bytes;
    WORD state;
  } cases[] = {{"\x10t", 2}, {"\x10" "E", 3}, {"\x10*", 3}, {"\x10" "b", 4}, {"\x10" "e", 4}, {"\x10x", 1}};
  for (const Case& c : cases) {
    VP_pickuppos = 0;
    Fill(c.bytes);
    ASSERT_EQ(CVP_devcheckpickup(ctx_, 0, &state), 0);
    EXPECT_EQ(state, c.state) << c.bytes;
  }
}

// Model 11's own conversion: 8-bit unsigned samples both ways.
TEST_F(Cirrus, EightBitConversion) {
  WORD rate = 0, block = 0;
  ASSERT_EQ(CVP_devwavetomodeminit(ctx_, 8, &rate, &block), 0);
  EXPECT_EQ(rate, 4800);
  EXPECT_EQ(block, 48);
  const SHORT in[4] = {0, -32768, 32767, 383};
  BYTE out[4] = {};
  WORD n = 0;
  ASSERT_EQ(CVP_devwavetomodem(ctx_, reinterpret_cast<const BYTE*>(in), 8, out, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 129);
  ASSERT_EQ(CVP_devmodemtowaveinit(ctx_, 8, &rate, &block), 0);
  EXPECT_EQ(block, 6);
  SHORT back[4] = {};
  ASSERT_EQ(CVP_devmodemtowave(ctx_, out, 4, reinterpret_cast<BYTE*>(back), &n), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], -32768);
  EXPECT_EQ(back[2], 32512);
}

// The speaker-phone button while the line rings: emulation with the
// speaker; the tick ends without the queue step.
TEST_F(Cirrus, SpeakerPhoneButtonWhileRinging) {
  OM_global.SENDRECVOPTION = 3;
  OM_global.SPEAKERPHONE = 1;
  VP_timer.tickcount = 0;
  VP_callhooks.phoneringing = [](HULINFO, WORD*) -> ULERROR { return OMERR_SECONDBUTTON; };
  modem_.on("AT#VRD", "CONNECT\r\n");
  modem_.on("AT#VPH", "CONNECT\r\n");
  ASSERT_EQ(CVP_devtimer(ctx_), 0);
  EXPECT_EQ(CVP_emulation, 1);
  EXPECT_EQ(CommandsFrom("AT#VLN=49"), (std::vector<std::string>{"AT#VLN=49", "AT#VRD", "AT#VPH"}));
  EXPECT_EQ(VP_timer.tickcount, 0);
  // Without a speaker phone the button is ignored.
  CVP_emulation = 0;
  OM_global.SPEAKERPHONE = 0;
  modem_.clear();
  ASSERT_EQ(CVP_devtimer(ctx_), 0);
  EXPECT_TRUE(modem_.commands().empty());
  OM_global.SENDRECVOPTION = 0;
}

// The dispatch reaches the family for device type 4.
TEST_F(Cirrus, DispatchRow) {
  EXPECT_EQ(VP_devcheckfamily(ctx_), 0);
  WORD yes = 9;
  ASSERT_EQ(VP_devcheckcallerid(ctx_, &yes), 0);
  EXPECT_EQ(yes, 0);
  ASSERT_EQ(VP_devbeep(ctx_), 0);
  EXPECT_EQ(modem_.commands().back(), "AT#VBP");
}

// The dial's reply, which nothing waits for through this routine: each
// reply word's error, the line taken again after a failure.
TEST_F(Cirrus, DialResultByReply) {
  struct Case {
    const char* reply;
    ULERROR rc;
  } cases[] = {{"OK", 0},          {"BUSY", CMERR_BUSY},       {"NOANSWER", CMERR_NOANSWER},
               {"2400", CMERR_DIALNOTFAX}, {"DIALTONE", CMERR_DIALTONE}, {"NO CARRIER", CMERR_DIALNOCARRIER}};
  for (const Case& c : cases) {
    modem_.clear();
    ASSERT_EQ(CM_devpurge(ctx_), 0);
    modem_.send(std::string(c.reply) + "\r\n");
    EXPECT_EQ(CVP_devdialresult(ctx_), c.rc) << c.reply;
    EXPECT_EQ(modem_.received("ATH"), c.rc != 0) << c.reply;
    EXPECT_EQ(modem_.received("AT#VLN=1"), c.rc != 0) << c.reply;
  }
}

}  // namespace
