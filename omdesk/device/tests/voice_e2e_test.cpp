// The voice families' play, touch-tone and record engines on the simulated
// voice modems (the AT# families 3, 8, 9, 6, 4 and 5 and the IS-101 families 7
// and 10): an espeak-ng greeting coded through the family's build reaches the
// caller, the caller's key is collected, the caller's phrase is recorded and
// decodes to speech; a calling tone
// during the greeting gives 47106; a voice dial's touch-tones reach the far end.
#include "voice_line.h"

namespace {

using namespace vpline;

TEST_P(VoiceLine, GreetingKeyAndMessage) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  Start();
  const Family& f = GetParam();
  Greeting("C:\\ORMENTEL\\DATA\\GREET");
  ASSERT_NO_FATAL_FAILURE(CallerKeysAndSpeaks("7"));
  ASSERT_NO_FATAL_FAILURE(Ring());
  ASSERT_EQ(f.answer(ctx_), 0);

  ASSERT_NO_FATAL_FAILURE(GreetAndRecord(f.speak, f.record, "7", "C:\\ORMENTEL\\DATA\\MSG"));
  std::string pcm = Decode(VoiceFile(f, install_.root.string() + "/c/ORMENTEL/DATA/MSG"));
  ASSERT_GT(pcm.size(), static_cast<size_t>(f.rate));  // more than half a second
  EXPECT_GT(Rms(pcm), 300.0);
  // sox reads the decoded message.
  std::ofstream(dir_ + "/msg.pcm", std::ios::binary) << pcm;
  std::string cmd = "sox -t raw -r " + std::to_string(f.rate) + " -e signed -b 16 -c 1 " + dir_ + "/msg.pcm " + dir_ +
                    "/msg_out.wav";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_P(VoiceLine, CallingToneDuringTheGreeting) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  Start();
  const Family& f = GetParam();
  Greeting("C:\\ORMENTEL\\DATA\\GREET");
  ASSERT_NO_FATAL_FAILURE(Ring());
  ASSERT_EQ(f.answer(ctx_), 0);
  ASSERT_EQ(Request("EVENT c at=1500").rfind("OK", 0), 0u);
  char digits[8] = {};
  EXPECT_EQ(f.speak(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 5, 1, 1, digits), VPERR_FAXTONE);
}

// A voice call placed by the program: the far end hears the digits sent.
TEST_P(VoiceLine, VoiceDialAndTouchTones) {
  const Family& f = GetParam();
  // The IS-101 dial listens until the far end speaks or 30 s have passed and
  // ends with 0 whatever it heard: Is101Line.VoiceDialAndTouchTones gives
  // the far end its speech.
  if (f.devtype == 7 || f.devtype == 10) GTEST_SKIP() << "the IS-101 dial is judged by listening";
  Start();
  ASSERT_EQ(Request("DIAL answer").rfind("OK", 0), 0u);
  // Family 4 records the call after dialling until the called side keys.
  if (f.listens()) {
    ASSERT_EQ(Request("SCRIPT wait record; wait 500; tones #").rfind("OK", 0), 0u);
  }
  // Family 6 listens to the call after dialling until the line is quiet.
  const SHORT silence = VP_voiceparm.SILENCEDURATION;
  if (f.sierra()) VP_voiceparm.SILENCEDURATION = 20;
  ASSERT_EQ(f.dial(ctx_, 1, "5550123"), 0);
  VP_voiceparm.SILENCEDURATION = silence;
  if (f.sierra()) {
    // Family 6's tones go to a caller on a call that is up, and the call
    // stays up after them.
    EXPECT_EQ(Status("dialled"), "5550123;");
    CM_sendcommandok(ctx_, "ATH");
    ASSERT_EQ(Request("SCRIPT wait 20000").rfind("OK", 0), 0u);
    ASSERT_NO_FATAL_FAILURE(Ring());
    ASSERT_EQ(f.answer(ctx_), 0);
  }
  // (family 5 leaves the call to the far end in command mode: it picks up after a ring)
  ASSERT_TRUE(e2e::wait_until(
      [&] { return Status("state") == "call"; }, 15000, 50));
  ASSERT_EQ(f.beepdtmf(ctx_, "42#"), 0) << install_.Trace();
  // The modem answers OK once the tones have been sent.
  EXPECT_EQ(Status("heard"), "42#");
  if (f.sierra()) {
    EXPECT_EQ(Status("hook"), "off");
    Request("HANGUP");
  }
  // A busy number: the dial's error, nothing heard (families 4, 5 and 6 wait
  // for the dial's OK: BUSY is no answer).
  CM_sendcommandok(ctx_, "ATH");
  ASSERT_EQ(Request("DIAL busy").rfind("OK", 0), 0u);
  EXPECT_EQ(f.dial(ctx_, 1, "5550124"), f.sierra() || f.devtype == 4 || f.devtype == 5 ? CMERR_NORESPONSE : CMERR_BUSY) << install_.Trace();
}

INSTANTIATE_TEST_SUITE_P(Families, VoiceLine, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
