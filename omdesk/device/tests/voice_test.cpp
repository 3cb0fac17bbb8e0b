// Voice dialling, touch-tone strings, the record engine, the local record
// gain and the conversion through KOVSB95 of the AT# families against a
// scripted modem. (Local play and recording are rows of streams_test.cpp.)
#include "cm_fixture.h"
#include "cmport.h"
#include "vpvoice.h"

#include <fstream>
#include <iterator>

namespace {

// The port is opened before the device data is set up. The 2-bit width set here decides byte 10 of
// the header and the silence trim that later tests expect.
class Voice : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
    RVP_devinitdata(ctx_);
    OM_global.BITSPERSAMPLE = 2;
    OM_global.MAXRECORDTIME = 60;
  }
  // A path such as C:\ORMENTEL\DATA lies under root_ as c/ORMENTEL/DATA. Binary mode keeps the
  // recorded bytes as they are, and a file that does not exist reads as an empty string.
  std::string Read(const std::string& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Voice, DialRepliesInTableOrder) {
  // The order of arrival does not decide: BUSY followed by VCON in one reply is still a success,
  // while BUSY alone is 8117.
  struct Case { const char* reply; ULERROR rc; } cases[] = {
      {"VCON\r\n", 0},
      {"NO DIALTONE\r\n", 8116},
      {"CONNECT 9600\r\n", 8115},
      {"BUSY\r\nVCON\r\n", 0},
      {"BUSY\r\n", 8117},
      {"NO CARRIER\r\n", 8114},
      {"ERROR\r\n", 8119},
  };
  for (const Case& c : cases) {
    modem_.on("ATDT5551234", c.reply);
    EXPECT_EQ(RVP_devdial(ctx_, 1, "5551234"), c.rc) << c.reply;
  }
  // The second argument picks the dial command: 1 gave ATDT above, 0 gives ATDP for pulse
  // dialling.
  modem_.on("ATDP123", "VCON\r\n");
  EXPECT_EQ(UP_devdial(ctx_, 0, "123"), 0);
  EXPECT_TRUE(modem_.received("ATDP123"));
}

TEST_F(Voice, DialStringsHoldDialCharactersOnly) {
  std::string longnumber(80, '5');
  // A carriage return would end the command line early, and characters such as ; or & could start
  // further commands (H0 hangs up), so they may not reach the modem inside a number. The 80 digits
  // are all valid, but there are too many of them.
  for (const char* bad : {"123\r", "12;H0", "1&F", "+49 30", longnumber.c_str()}) {
    EXPECT_EQ(RVP_devdial(ctx_, 1, bad), VPERR_BADINPUT) << bad;
    EXPECT_EQ(PP_devbeepdtmf(ctx_, bad), VPERR_BADINPUT) << bad;
  }
  // The check comes before any output: not even a part of a refused string was sent.
  EXPECT_TRUE(modem_.commands().empty());
  EXPECT_EQ(RVP_devteldialnumber(ctx_, "12\r"), VPERR_BADINPUT);
  EXPECT_EQ(RVP_devteldialdigit(ctx_, ';'), VPERR_BADINPUT);
}

TEST_F(Voice, TouchTonesWithPauses) {
  ASSERT_EQ(RVP_devbeepdtmf(ctx_, "12,3"), 0);
  auto c = modem_.commands();
  // Each digit is its own command and the comma sends none, so the four characters of "12,3" make
  // three commands.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "AT#VTS={1,1}");
  EXPECT_EQ(c[2], "AT#VTS={3,1}");
  modem_.clear();
  EXPECT_EQ(UP_devbeepdtmf(ctx_, ""), 0);
  EXPECT_TRUE(modem_.commands().empty());
  EXPECT_EQ(RVP_devsetsilencedetect(ctx_, 2), 0);
  EXPECT_TRUE(modem_.received("AT#VRA=50"));
}

// A telephone dial that fails does not mark the phone off hook.
TEST_F(Voice, FailedDialLeavesTheHookState) {
  OM_global.VENDOR = 5;
  VP_phoneoffhook = 0;
  // The caller passes 777 and the driver adds the semicolon, which returns a modem to command
  // state after dialling. The scripted command has to carry it to match.
  modem_.on("ATDT777;", "BUSY\r\n");
  EXPECT_EQ(RVP_devteldialnumber(ctx_, "777"), CMERR_BUSY);
  EXPECT_EQ(VP_phoneoffhook, 0);
}

TEST_F(Voice, VolumeCommands) {
  OM_global.VENDOR = 3;
  OM_global.SPEAKERPHONE = 1;
  // Selector 0 fills the second field on a scale that runs backwards: 100 gives 0, 0 gives 15, and
  // 50 gives (100 - 50) * 15 / 100 = 7.5, cut to 7. A level below zero counts as 0. Selector 1
  // fills the third field, where a higher level gives a higher number. The field that is not being
  // set stays empty.
  struct Case { SHORT level, which; const char* command; } cases[] = {
      {100, 0, "AT#SPK=1,0,,"}, {0, 0, "AT#SPK=1,15,,"}, {-20, 0, "AT#SPK=1,15,,"}, {50, 0, "AT#SPK=1,7,,"},
      {100, 1, "AT#SPK=1,,3"},  {60, 1, "AT#SPK=1,,2"}};
  for (const Case& c : cases) {
    modem_.clear();
    ASSERT_EQ(RVP_devsetvolume(ctx_, c.level, c.which), 0);
    EXPECT_TRUE(modem_.received(c.command)) << c.command;
  }
  modem_.clear();
  ASSERT_EQ(UP_devsetvolume(ctx_, 50, 0), 0);
  ASSERT_EQ(UP_devsetvolume(ctx_, 50, 1), 0);
  EXPECT_TRUE(modem_.received("AT#VGR=127"));
  EXPECT_TRUE(modem_.received("AT#VGT=127"));
  // Without a speaker phone nothing is sent.
  OM_global.SPEAKERPHONE = 0;
  modem_.clear();
  EXPECT_EQ(RVP_devsetvolume(ctx_, 50, 0), 0);
  EXPECT_TRUE(modem_.commands().empty());
}

TEST_F(Voice, RecordsUntilTheKeyAndTheEndOfData) {
  // In the stream DLE (\x10) starts an escape: DLE DLE is one data byte 0x10, DLE # is the
  // caller's key, and DLE ETX (\x03) ends the data. The literal is split before "def" because d, e
  // and f are hex digits and would be read as part of \x10.
  modem_.on("AT#VRX", std::string("CONNECT\r\nabc\x10\x10" "def\x10#ghi\x10\x03VCON\r\n"));
  // Starting with 'x' shows that the call really stores the key.
  char event[2] = {'x', 0};
  ASSERT_EQ(RVP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\MSG", event), 0);
  EXPECT_STREQ(event, "#");
  // The length 16 is given because the header holds zero bytes. The doubled DLE is stored once,
  // and "ghi", which came after the key, is kept as well: data is taken until DLE ETX.
  EXPECT_EQ(Read("c/ORMENTEL/DATA/MSG.VOX"), std::string("ROCK \x02\0\0\0\0\x02\0\0\0\0\0", 16) + "abc\x10" "defghi");
  EXPECT_TRUE(modem_.received("ATT"));
  EXPECT_FALSE(modem_.received("AT#VBS=4"));
  EXPECT_TRUE(modem_.saw("A"));
}

TEST_F(Voice, SilenceLosesItsTailButNotTheHeader) {
  std::string audio(10000, 'v');
  modem_.on("AT#VRX", "CONNECT\r\n" + audio + "\x10q\x10\x03VCON\r\n");
  char event[2] = {};
  ASSERT_EQ(PP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\SIL", event), 0);
  EXPECT_STREQ(event, "q");
  // 2 bits x 7200 samples x 5 s / 8.
  EXPECT_EQ(Read("c/ORMENTEL/DATA/SIL.VOX").size(), 16u + 10000 - 9000);
  // Five bytes are fewer than the 9000 that the trim takes off, so the cut must stop at the end of
  // the 16-byte header. DLE s trims just as DLE q does.
  modem_.on("AT#VRX", "CONNECT\r\nshort\x10s\x10\x03VCON\r\n");
  ASSERT_EQ(RVP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\SIL2", event), 0);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/SIL2.VOX").size(), 16u);
}

TEST_F(Voice, RecordEventsAndFailures) {
  char event[2] = {};
  modem_.on("AT#VRX", "CONNECT\r\nab\x10" "d\x10\x03VCON\r\n");
  ASSERT_EQ(PP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\D9", event), 0);
  EXPECT_STREQ(event, "d");
  // The script is unchanged, yet this family reports the same DLE d as "b".
  ASSERT_EQ(UP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\D8", event), 0);
  EXPECT_STREQ(event, "b");
  // The stream has neither DLE ETX nor VCON after the fax tone. The call still returns, and the
  // two bytes before the tone are not left in the file.
  modem_.on("AT#VRX", "CONNECT\r\nab\x10" "c");
  EXPECT_EQ(RVP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\FAX", event), VPERR_FAXTONE);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/FAX.VOX").size(), 16u);  // kept on disk
  modem_.on("AT#VRX", "ERROR\r\n");
  EXPECT_EQ(RVP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\NO", event), VPERR_RECNOCONNECT);
}

// A recording whose end the modem does not confirm fails with the receive
// buffer in the trace, and the port purged.
TEST_F(Voice, AFailureAtTheEndTracesTheReceiveBuffer) {
  // DLE ETX ends the data properly, but WHAT stands where VCON is due.
  modem_.on("AT#VRX", "CONNECT\r\nab\x10\x03WHAT\r\n");
  char event[2] = {};
  // Only the trace written from here on is searched, so that text from the setup cannot match.
  const size_t before = Trace().size();
  EXPECT_EQ(RVP_devrecfile(ctx_, "C:\\ORMENTEL\\DATA\\END", event), VPERR_RECNOVCON);
  const std::string trace = Trace().substr(before);
  const size_t dump = trace.find("CM_buffer = ");
  ASSERT_NE(dump, std::string::npos) << trace;
  EXPECT_NE(trace.find("WHAT", dump), std::string::npos) << trace;
  // Before the bit rate is put back.
  EXPECT_LT(dump, trace.find("AT#VBS=2")) << trace;
  EXPECT_EQ(Read("c/ORMENTEL/DATA/END.VOX").size(), 16u + 2);  // kept on disk
}

// The installation chooses the build behind the one library name.
TEST_F(Voice, ConversionThroughTheChosenBuild) {
  WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n[Modules]\nKOVSB95=kovsb95_adpcm\n");
  WORD rate = 0, block = 0;
  ASSERT_EQ(RVP_devmodemtowaveinit(ctx_, 4, &rate, &block), 0);
  EXPECT_EQ(rate, 7200);
  EXPECT_EQ(block, 12);
  BYTE codes[12] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44};
  BYTE samples[64] = {};
  WORD n = 0;
  ASSERT_EQ(RVP_devmodemtowave(ctx_, codes, 12, samples, &n), 0);
  // Each code byte holds two 4-bit samples and each sample becomes 16 bits: 12 * 2 * 2 = 48 bytes.
  EXPECT_EQ(n, 48);
  ASSERT_EQ(PP_devwavetomodeminit(ctx_, 4, &rate, &block), 0);
  EXPECT_EQ(rate, 8000);
  // The block is what the caller must feed in, here PCM: 48 bytes are 24 samples, which code to 12
  // bytes.
  EXPECT_EQ(block, 48);

  WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n[Modules]\nKOVSB95=kovsb95_gsm\n");
  for (SHORT version : {1, 0}) {
    OM_global.VERSION = version;
    ASSERT_EQ(UP_devwavetomodeminit(ctx_, 4, &rate, &block), 0);
    EXPECT_EQ(block, 320);
    SHORT pcm[160] = {};
    // A sawtooth of 20 samples per period, running from -3000 to 2700.
    for (int i = 0; i < 160; ++i) pcm[i] = static_cast<SHORT>((i % 20) * 300 - 3000);
    BYTE frame[64] = {};
    ASSERT_EQ(UP_devwavetomodem(ctx_, reinterpret_cast<BYTE*>(pcm), 320, frame, &n), 0);
    // 160 samples (320 bytes) make one coded frame, whose size depends on OM_global.VERSION: 33
    // bytes for 1, 38 for 0.
    EXPECT_EQ(n, version == 1 ? 33 : 38);
    ASSERT_EQ(UP_devmodemtowaveinit(ctx_, 4, &rate, &block), 0);
    EXPECT_EQ(block, version == 1 ? 33 : 38);
  }
  // A name no build answers to.
  WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n[Modules]\nKOVSB95=kovsb95_none\n");
  EXPECT_NE(RVP_devmodemtowaveinit(ctx_, 4, &rate, &block), 0);
}

}  // namespace

namespace {

// Adds nothing to Voice; it gives the local tests a suite name of their own on the same bench.
class Local : public Voice {};

// The record gain of a local recording: family 3 probes it over its range,
// family 9 needs its OK; the country words narrow the range.
TEST_F(Local, RecordGainOfFamilies3And9) {
  struct Case {
    // parm37 is the low end of the range and parm38 the high end, with 0 for not set. The gain is
    // sent in hex: volume 0 counts as 1, so family 3 sends 4096 + 24576 * 1 / 100 = 4341, which is
    // 10f5.
    SHORT family, support, volume, parm37, parm38;
    const char* reply;
    const char* command;  // nullptr: none sent
    bool fails;
  } cases[] = {
      {3, 1, 50, 0, 0, "OK\r\n", "AT#RG=4000", false},      // 4096 + 24576 * 50 / 100
      {3, 1, 100, 2048, 20000, "OK\r\n", "AT#RG=4e20", false},  // 2048 + 17952
      {3, 1, 0, 0, 0, "ERROR\r\n", "AT#RG=10f5", false},    // clamped to 1; a refusal is a probe's answer
      {3, 1, 50, 8000, 0, "OK\r\n", "AT#RG=4000", false},   // PARM37 above 4096 keeps 4096
      {3, 0, 50, 0, 0, "OK\r\n", nullptr, false},
      {9, 1, 50, 0, 0, "OK\r\n", "AT#RG=3fff", false},      // 32767 * 50 / 100
      {9, 1, 100, 3000, 16000, "OK\r\n", "AT#RG=3e80", false},  // PARM37 leaves the low end at 0
      {9, 1, 50, 0, 0, "ERROR\r\n", "AT#RG=3fff", true},
      {9, 0, 50, 0, 0, "OK\r\n", nullptr, false},
  };
  OM_global.LOCALINPUT = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " volume " << c.volume);
    OM_global.RECORDVOLUMESUPPORT = c.support;
    OM_global.RECORDVOLUME = c.volume;
    OM_global.COUNTRYPARM[37] = c.parm37;
    OM_global.COUNTRYPARM[38] = c.parm38;
    modem_.clear();
    // The device select succeeds in every pass, which leaves the reply to the gain command to
    // decide the result.
    modem_.on("AT#VLS=3", "VCON\r\n");
    if (c.command) modem_.on(c.command, c.reply);
    ULERROR rc = c.family == 3 ? RVP_lvsetuprecord(ctx_) : PP_lvsetuprecord(ctx_);
    EXPECT_EQ(rc != 0, c.fails) << rc;
    bool sent = false;
    // Matching the prefix alone catches a gain command with any value, which the rows without a
    // command need.
    for (const auto& cmd : modem_.commands()) sent = sent || cmd.rfind("AT#RG", 0) == 0;
    if (c.command) EXPECT_TRUE(modem_.received(c.command));
    else EXPECT_FALSE(sent);
  }
  OM_global.COUNTRYPARM[37] = OM_global.COUNTRYPARM[38] = 0;
}

// A handset that stays off hook is asked for a few times, then the play gives up.
TEST_F(Local, HandsetThatNeverComesIsBounded) {
  OM_global.playspeaker = 0;
  OM_global.VENDOR = 5;
  modem_.on("AT#VLS=1", "ERROR\r\n");
  int boxes = 0;
  // The hook is a plain function pointer, so its lambda cannot capture boxes; a static pointer can
  // be used without a capture.
  static int* counter = nullptr;
  counter = &boxes;
  // Every box is answered with 1, so the user never ends the asking. The call returns only if the
  // driver limits its own tries.
  UL_setuihook([](int, HWND, const char*, const char*, UINT, char*, int) { return ++*counter, 1; });
  WORD command = 0;
  EXPECT_NE(RVP_devlocalspeakfile(ctx_, "C:\\V\\NONE.VOX", 0, &command), 0);
  // The hook must go before boxes leaves scope, or a later box would count through a dangling
  // pointer.
  UL_setuihook(nullptr);
  EXPECT_GE(boxes, 1);
  EXPECT_FALSE(modem_.received("AT#VTX"));
}

}  // namespace
