// The Zyxel family 5 on the simulated voice modem, models 51 and 52: caller
// ID switched on through S40 comes with the ring, the call taken by the
// line switch hears an espeak-ng greeting coded at 4 bits through KOVSB95,
// the caller's key is collected, and the caller's phrase is recorded at 4
// bits and decodes to speech.
#include "vpinternal.h"
#include "vpzyxel.h"
#include "voice_line.h"
#include "posting_window.h"


namespace {

using namespace vpline;

class ZyxelCall : public CallLine, public ::testing::WithParamInterface<int> {
 protected:
  void Start() {
    const int model = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenModel(5, "family5", "[Modules]\nKOVSB95=kovsb95_adpcm\n", model));
    OM_global.BITSPERSAMPLE = 4;
    OM_global.CALLERIDENABLE = 1;
    OM_global.DRINGENABLE = 0;
    ZVP_devinitdata(ctx_);
    dir_ = sim_->dir();
    ASSERT_EQ(CM_sendcommandok(ctx_, "ATV1"), 0);
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT+FCLASS=8"), 0);
  }
  // The greeting at 4 bits, 9600 samples a second, coded through KOVSB95.
  void Greeting() {
    std::string pcm = Speech(dir_, "greet", "Hello. Please leave your message after the tone.", 9600);
    ASSERT_FALSE(pcm.empty());
    const Converted codes = Convert(ctx_, {ZVP_devwavetomodeminit, ZVP_devwavetomodem}, 4, pcm);
    ASSERT_EQ(codes.rc, 0);
    ASSERT_EQ(codes.rate, 9600);
    ASSERT_EQ(codes.refused, 0);
    VOICEFILE vf{};
    vf.bits = 4;
    ASSERT_EQ(LV_writefileopen(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", &vf), 0);
    WriteCodes(ctx_, &vf, codes.out);
    LV_writefileclose(ctx_, &vf);
  }
  // A 4-bit voice file's samples decoded through KOVSB95.
  std::string Decode(const std::string& rel) {
    std::string file = Slurp(install_.root.string() + "/" + rel);
    if (file.size() <= size_t(VP_HEADERLEN)) return "";
    EXPECT_EQ(file.substr(0, 5), "ZyXEL");
    EXPECT_EQ(file[10], 4);
    const Converted said = Convert(ctx_, {ZVP_devmodemtowaveinit, ZVP_devmodemtowave}, 4, file.substr(VP_HEADERLEN));
    EXPECT_EQ(said.rc, 0);
    return said.out;
  }
};

TEST_P(ZyxelCall, CallerIdGreetingKeyAndMessage) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string dir = dir_;
  ASSERT_EQ(ZVP_devenablecallerid(ctx_, 1), 0);
  ASSERT_NO_FATAL_FAILURE(Greeting());

  ASSERT_NO_FATAL_FAILURE(CallerKeysAndSpeaks("7"));
  ASSERT_NO_FATAL_FAILURE(Ring("NUMBER:"));
  // The call is taken as the line timer takes it.
  ASSERT_EQ(ZVP_devswitch(ctx_, 0), 0);

  ASSERT_NO_FATAL_FAILURE(GreetAndRecord(ZVP_devspeakfile, ZVP_devrecordfile));
  std::string said = Decode("c/ORMENTEL/DATA/MSG.VOX");
  ASSERT_GT(said.size(), 9600u * 2);  // more than a second
  EXPECT_GT(Rms(said), 300.0);
  // sox reads the decoded message.
  std::ofstream(dir + "/said.raw", std::ios::binary) << said;
  EXPECT_EQ(std::system(("sox -t raw -r 9600 -e signed -b 16 -c 1 " + dir + "/said.raw " + dir + "/said.wav").c_str()), 0);
  ASSERT_EQ(ZVP_devswitch(ctx_, 5), 0);
}

// Local voice with no call: the greeting played on the handset reaches its
// earpiece, and a phrase spoken into the handset is recorded at 4 bits
// until the recording time is up and decodes to speech.
TEST_P(ZyxelCall, LocalPlayAndRecordOnTheHandset) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Greeting());
  OM_global.playspeaker = 0;
  OM_global.LOCALINPUT = 0;
  OM_global.LOCALBITSPERSAMPLE = 4;
  OM_global.LOCALRECORDTIMEOUT = 5;
  ASSERT_NO_FATAL_FAILURE(LocalGreeting(ZVP_devlocalspeakfile));

  ASSERT_NO_FATAL_FAILURE(SayMemo());
  WORD command = 9;
  ASSERT_EQ(ZVP_devlocalrecfile(ctx_, "C:\\ORMENTEL\\DATA\\MEMO.VOX", &command), 0) << install_.Trace();
  EXPECT_EQ(command, 0);
  const std::string said = Decode("c/ORMENTEL/DATA/MEMO.VOX");
  ASSERT_GT(said.size(), 9600u * 2);  // more than a second
  EXPECT_GT(Rms(said), 300.0);
  ASSERT_EQ(ZVP_devlocalresetvoice(ctx_), 0);
}

// 2 bits, which no coder here reads: what the program plays reaches the
// modem byte for byte (DLE among them), and a recording holds exactly the
// bytes the modem sent up to the caller's key (the simulator records a
// counting pattern in this coding).
TEST_P(ZyxelCall, TwoBitPlayAndRecordKeepTheBytes) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OM_global.BITSPERSAMPLE = 2;
  std::string data;
  for (int i = 0; i < 3600; ++i) data += char((i * 37 + 11) & 0xFF);  // 1.5 s at 2 bits
  VOICEFILE vf{};
  vf.bits = 2;
  ASSERT_EQ(LV_writefileopen(ctx_, "C:\\ORMENTEL\\DATA\\TWO.VOX", &vf), 0);
  LV_writefile(ctx_, &vf, reinterpret_cast<const BYTE*>(data.data()), WORD(data.size()));
  LV_writefileclose(ctx_, &vf);

  ASSERT_EQ(Request("RECORD " + dir_).rfind("OK", 0), 0u);
  ASSERT_EQ(Request("SCRIPT wait record; wait 1500; tones #").rfind("OK", 0), 0u);
  ASSERT_NO_FATAL_FAILURE(Ring());
  ASSERT_EQ(ZVP_devswitch(ctx_, 0), 0);
  char digits[VP_DTMFBUFLEN] = {};
  ASSERT_EQ(ZVP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\TWO.VOX", 5, 1, 1, digits), 0) << install_.Trace();
  ASSERT_EQ(Request("RECORD off").rfind("OK", 0), 0u);
  EXPECT_EQ(Status("bits"), "2");
  EXPECT_TRUE(Slurp(dir_ + "/tx1.raw") == data) << "the modem took other bytes than the file's";

  char key[2] = {};
  ASSERT_EQ(ZVP_devrecordfile(ctx_, "C:\\ORMENTEL\\DATA\\MSG.VOX", key), 0) << install_.Trace();
  EXPECT_STREQ(key, "#");
  const std::string file = Slurp(install_.root.string() + "/c/ORMENTEL/DATA/MSG.VOX");
  ASSERT_GT(file.size(), size_t(VP_HEADERLEN) + 2400);  // more than a second
  EXPECT_EQ(file[10], 2);
  const std::string got = file.substr(VP_HEADERLEN);
  size_t wrong = 0;
  while (wrong < got.size() && uint8_t(got[wrong]) == uint8_t(wrong)) ++wrong;
  EXPECT_EQ(wrong, got.size()) << "the recording parts from the modem's bytes at byte " << wrong;
}

// The play panel's "play again" during a local play: the greeting starts
// again from its first byte and plays to its end. The command comes through
// the window messages the play loop looks at, once the play has begun (the
// program writes a pty as fast as the modem's flow control lets it: the
// command must come while it still writes).
bool PlayAgainOncePlaying() {
  if (VP_devdata.localbusy != 2) return false;
  LV_usercommand = 101;
  return true;
}

TEST_P(ZyxelCall, LocalPlayAgainFromTheStart) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Greeting());
  const size_t greeting = Slurp(install_.root.string() + "/c/ORMENTEL/DATA/GREET.VOX").size() - VP_HEADERLEN;
  OM_global.playspeaker = 0;
  LV_usercommand = 0;
  const int streams = std::stoi(Status("streams"));
  WORD command = 9;
  VP_devdata.localbusy = 0;
  {
    PostingWindow panel("ZyxelPlayPanel", PlayAgainOncePlaying);
    ASSERT_TRUE(panel.ok());
    ASSERT_EQ(ZVP_devlocalspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, &command), 0) << install_.Trace();
  }
  EXPECT_EQ(command, 0);
  EXPECT_EQ(LV_usercommand, 0);
  const std::string status = Request("STATUS");
  EXPECT_EQ(std::stoi(modemsim::ControlClient::field(status, "streams")), streams + 2);
  // the second play carried the whole greeting
  EXPECT_EQ(modemsim::ControlClient::field(status, "fed"), std::to_string(greeting));
  EXPECT_NE(install_.Trace().find("replay 2"), std::string::npos);
  ASSERT_EQ(ZVP_devlocalresetvoice(ctx_), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, ZyxelCall, ::testing::Values(51, 52),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

}  // namespace
