// The Cirrus family 4 on the simulated voice modem, model 11 (8-bit unsigned
// samples at 4800 Hz) and model 12 (AD4 at 8000 Hz, with caller ID): a call
// taken by the line switch hears an espeak-ng greeting coded by the family,
// the caller's key is collected, the caller's phrase is recorded and decodes
// to speech (model 11's read by sox as 8-bit unsigned samples at 4800 Hz);
// the speaker-phone button takes a ringing call into telephone emulation;
// a greeting played locally reaches the handset and a phrase spoken into it
// is recorded.
#include "speaker_button.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "voice_line.h"

namespace {

using namespace vpline;

class CirrusLine : public CallLine {
 protected:
  void Start(int model = 11) {
    ASSERT_NO_FATAL_FAILURE(OpenModel(4, "family4", "[Modules]\nKOVSB95=kovsb95_adpcm\n", model));
    OM_global.PLAYVOLUME = 100;
    OM_global.CALLSCREENING = 0;
    CVP_emulation = 0;
    CVP_devinitdata(ctx_);
    ASSERT_EQ(CM_sendcommandok(ctx_, "ATV1"), 0);
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT#VCL=1"), 0);
    dir_ = sim_->dir();
  }
  void TearDown() override {
    CVP_emulation = 0;
    CallLine::TearDown();
  }
  // The greeting coded by the family's own conversion into a voice file.
  void Greeting(const std::string& rel) {
    const int rate_wanted = int(VP_devdata.samplerate);
    std::string pcm = Speech(dir_, "greet", "Hello. Please leave your message after the tone.", rate_wanted);
    ASSERT_FALSE(pcm.empty());
    const Converted codes = Convert(ctx_, kCoder, VP_devdata.defbits, pcm);
    ASSERT_EQ(codes.rc, 0);
    ASSERT_EQ(codes.rate, rate_wanted);
    ASSERT_EQ(codes.refused, 0);
    std::ofstream(install_.root / rel, std::ios::binary) << VoiceBytes(codes.out);
  }
  // A voice file's samples as sox reads them: 16-bit signed at 4800 Hz.
  std::string SoxSamples(const std::string& rel, const std::string& name) {
    std::string file = Slurp((install_.root / rel).string());
    if (file.size() <= size_t(VP_HEADERLEN)) return "";
    EXPECT_EQ(file.substr(0, 5), "CIRRU");
    EXPECT_EQ(file[10], 8);
    return vpline::SoxSamples(dir_, name, file.substr(VP_HEADERLEN), "-t raw -e unsigned -b 8 -r 4800 -c 1");
  }
  // A voice file's samples decoded by the family's own conversion.
  std::string Decode(const std::string& rel) {
    std::string codes = Slurp((install_.root / rel).string()).substr(VP_HEADERLEN);
    const Converted pcm = Convert(ctx_, kDecoder, VP_devdata.defbits, codes);
    EXPECT_EQ(pcm.rc, 0);
    EXPECT_EQ(pcm.refused, 0);
    return pcm.out;
  }
  static constexpr Coding kCoder{CVP_devwavetomodeminit, CVP_devwavetomodem};
  static constexpr Coding kDecoder{CVP_devmodemtowaveinit, CVP_devmodemtowave};
};

class CirrusCall : public CirrusLine, public ::testing::WithParamInterface<int> {};

TEST_P(CirrusCall, GreetingKeyAndMessage) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  const int model = GetParam();
  Start(model);
  if (model == 12) {
    OM_global.CALLERIDENABLE = 1;
    ASSERT_EQ(CVP_devenablecallerid(ctx_, 1), 0);
  }
  Greeting("c/ORMENTEL/DATA/GREET.VOX");
  ASSERT_NO_FATAL_FAILURE(CallerKeysAndSpeaks("7"));
  ASSERT_NO_FATAL_FAILURE(Ring());
  if (model == 12) {
    // Caller ID comes with the ring, in lines that follow it: a loaded
    // machine may read the ring before them.
    SHORT found = 0;
    ASSERT_EQ(CM_match(ctx_, "NMBR:", 10, &found), 0);
    EXPECT_TRUE(found);
  }
  // The call is taken as the line timer takes it: the line selected.
  ASSERT_EQ(CVP_devswitch(ctx_, 0), 0);
  EXPECT_EQ(Status("state"), "call");

  ASSERT_NO_FATAL_FAILURE(GreetAndRecord(CVP_devspeakfile, CVP_devrecordfile));
  std::string ours = Decode("c/ORMENTEL/DATA/MSG.VOX");
  ASSERT_GT(ours.size(), size_t(VP_devdata.samplerate) * 2);  // more than a second
  EXPECT_GT(Rms(ours), 300.0);
  if (model == 11) {
    // sox reads the samples as the family's own conversion does.
    std::string sox = SoxSamples("c/ORMENTEL/DATA/MSG.VOX", "msg");
    EXPECT_EQ(ours, sox.substr(0, ours.size()));
  }
  ASSERT_EQ(CVP_devresetvoice(ctx_), 0);
  EXPECT_EQ(Status("state"), "idle");
}

INSTANTIATE_TEST_SUITE_P(Models, CirrusCall, ::testing::Values(11, 12),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

// The speaker-phone button while the line rings: the call is taken into
// telephone emulation, which DLE ETX leaves.
TEST_F(CirrusLine, SpeakerPhoneTakesTheRingingCall) {
  Start();
  OM_global.SPEAKERPHONE = 1;
  ASSERT_NO_FATAL_FAILURE(Ring());
  ASSERT_EQ(CVP_devphonepickup(ctx_, 1), 0);
  EXPECT_EQ(CVP_emulation, 1);
  EXPECT_EQ(Status("state"), "call");
  EXPECT_EQ(Status("voice"), "phone");
  ASSERT_EQ(CVP_devexitemulation(ctx_), 0);
  EXPECT_EQ(Status("voice"), "cmd");
  OM_global.SPEAKERPHONE = 0;
}

// The speaker-phone button of the ringing status window, through the line
// timer and call processing's ring handler: the call is taken into
// telephone emulation and the speaker-phone command reaches the main window.
TEST_F(CirrusLine, SpeakerPhoneButtonThroughTheLineTimer) {
  Start();
  SpeakerPhoneWindow main(ctx_);
  ASSERT_TRUE(main.ok());
  ASSERT_EQ(Request("RING 5550001").rfind("OK", 0), 0u);
  EXPECT_EQ(PressSpeakerPhoneWhileRinging(ctx_, [] { return CVP_emulation != 0; }), 0) << install_.Trace();
  EXPECT_EQ(CVP_emulation, 1);
  EXPECT_EQ(main.Commands(), 1);
  EXPECT_EQ(Status("state"), "call");
  EXPECT_EQ(Status("voice"), "phone");
  EXPECT_EQ(CVP_devexitemulation(ctx_), 0);
  EXPECT_EQ(Status("voice"), "cmd");
}

// Local voice with no call: the handset hears the greeting, and a phrase
// spoken into it is recorded until the recording time is up (the chip
// reports the handset's '#' as F, which a local recording does not stop on).
TEST_F(CirrusLine, LocalPlayAndRecordOnTheHandset) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  Start();
  Greeting("c/ORMENTEL/DATA/GREET.VOX");
  OM_global.LOCALOUTPUT = 0;
  OM_global.LOCALINPUT = 0;
  OM_global.SWITCHINGDEVICE = 0;
  ASSERT_NO_FATAL_FAILURE(LocalGreeting(CVP_devlocalspeakfile));

  ASSERT_NO_FATAL_FAILURE(SayMemo());
  OM_global.LOCALBITSPERSAMPLE = 8;
  OM_global.LOCALRECORDTIMEOUT = 5;
  WORD command = 9;
  ASSERT_EQ(CVP_devlocalrecfile(ctx_, "C:\\ORMENTEL\\DATA\\MEMO.VOX", &command), 0);
  EXPECT_EQ(command, 0);
  std::string sox = SoxSamples("c/ORMENTEL/DATA/MEMO.VOX", "memo");
  ASSERT_GT(sox.size(), 4800u * 2);
  EXPECT_GT(Rms(sox), 300.0);
  EXPECT_NE(install_.Trace().find("try to stop after timeout"), std::string::npos);
}

}  // namespace
