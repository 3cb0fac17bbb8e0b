// Local voice of the AT# families on the simulated modem, with no call on the
// line: a greeting played on the handset reaches the handset's earpiece, and a
// phrase spoken into the handset is recorded and decodes to speech. Families 3,
// 9 and 5 end the recording at the handset's '#', family 8 (which ends only at
// the modem's own end of data) and families 6 and 4 at the recording time
// limit. A lifted handset is refused.
#include "voice_line.h"

namespace {

using namespace vpline;

class LocalLine : public VoiceLine {};

TEST_P(LocalLine, PlayOnTheHandsetThenRecordFromIt) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  const Family& f = GetParam();
  Start();
  Greeting("C:\\ORMENTEL\\DATA\\GREET");
  OM_global.playspeaker = 0;
  ASSERT_EQ(Request("LOCALHEARD " + dir_ + "/earpiece.wav").rfind("OK", 0), 0u);
  WORD command = 9;
  ASSERT_EQ(f.localspeak(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, &command), 0) << install_.Trace();
  EXPECT_EQ(command, 0);
  // The greeting (about two seconds of speech) reached the earpiece.
  ASSERT_NO_FATAL_FAILURE(HeardSpeech(true, 2 * 8000));
  EXPECT_EQ(Status("hook"), "on");

  ASSERT_FALSE(Speech(dir_, "memo", "Remember to call the printer about the invoice.", 8000).empty());
  const std::string say = Request("LOCALSAY " + dir_ + "/memo.wav");
  ASSERT_EQ(say.rfind("OK", 0), 0u) << say;
  ASSERT_EQ(Request("HANDSET keys #").rfind("OK", 0), 0u);
  OM_global.LOCALINPUT = 0;
  OM_global.LOCALBITSPERSAMPLE = f.bits;
  // Families 3 and 9 set the record gain, which the simulated chip checks
  // (family 9 needs its OK, so a value out of its range fails the recording).
  const std::string personality = f.personality;
  const bool gain = personality == "family3" || personality == "family9";
  OM_global.RECORDVOLUMESUPPORT = gain ? 1 : 0;
  OM_global.RECORDVOLUME = 50;
  // The families whose recording the limit ends (below) get a short one; the
  // others stop on the handset's '#', which comes after the memo in line time:
  // their limit (real time) stays clear of a line the machine slows down.
  const bool limit_ends = f.vendor == 31 || f.sierra() || f.devtype == 4;
  OM_global.LOCALRECORDTIMEOUT = limit_ends ? 4 : 30;
  command = 9;
  ASSERT_EQ(f.localrec(ctx_, "C:\\ORMENTEL\\DATA\\MEMO", &command), 0);
  EXPECT_EQ(command, 0);
  std::string pcm = Decode(VoiceFile(f, install_.root.string() + "/c/ORMENTEL/DATA/MEMO"));
  ASSERT_GT(pcm.size(), static_cast<size_t>(2 * f.rate));  // more than a second
  EXPECT_GT(Rms(pcm), 300.0);
  std::string trace = install_.Trace();
  OM_global.RECORDVOLUMESUPPORT = 0;
  if (gain) {
    EXPECT_NE(trace.find(personality == "family3" ? "AT#RG=4000" : "AT#RG=3fff"), std::string::npos) << trace;
  }
  if (f.vendor == 31) {
    EXPECT_NE(trace.find("message too long"), std::string::npos);
  } else if (f.sierra() || f.devtype == 4) {
    // family 6's local recording ends on its time limit only; family 4's chip
    // reports the handset's '#' as F, which a local recording does not stop on
    EXPECT_NE(trace.find("try to stop after timeout"), std::string::npos);
  } else {
    EXPECT_NE(trace.find("DLE = #"), std::string::npos);
  }

  // A handset left lifted cannot be selected: the play gives up (after asking
  // to put it down, where the family asks) and nothing is sent to it. (Family
  // 8 takes ERROR for no answer and waits out each try: not repeated here.)
  if (f.vendor == 31) return;
  ASSERT_EQ(Request("HANDSET lift").rfind("OK", 0), 0u);
  static int boxes = 0;
  boxes = 0;
  UL_setuihook([](int, HWND, const char*, const char*, UINT, char*, int) { return ++boxes, 1; });
  int streams = std::stoi(Status("streams"));
  EXPECT_NE(f.localspeak(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, &command), 0);
  UL_setuihook(nullptr);
  EXPECT_EQ(std::stoi(Status("streams")), streams);
  if (f.vendor == 7) {
    EXPECT_GE(boxes, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, LocalLine, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
