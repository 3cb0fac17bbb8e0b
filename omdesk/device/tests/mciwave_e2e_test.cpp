// Family 11's play through the MCI "waveaudio" device on the simulated
// modem: the WAVE file goes to the simulator's sound-card socket and the
// caller hears it whole; a key the caller presses ends it early; a file that
// is no WAVE file is refused with 900.
#include "vpinternal.h"
#include "vpis101.h"
#include "voice_line.h"

#include "kovtestfix.h"

#include <algorithm>
#include <vector>

namespace {

using namespace vpline;

std::string U16(WORD v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(DWORD v) { return U16(WORD(v & 0xFFFF)) + U16(WORD(v >> 16)); }

// The stretch of a heard recording (16-bit, 8000 per second) from its first
// to its last sample louder than a whisper: its length in seconds and its
// pitch from the rising zero crossings.
struct Sound {
  double seconds = 0, pitch = 0;
};
Sound Measure(const std::string& pcm) {
  std::vector<int16_t> s(pcm.size() / 2);
  std::memcpy(s.data(), pcm.data(), s.size() * 2);
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] > 1000 || s[i] < -1000) {
      first = std::min(first, i);
      last = i;
    }
  Sound out;
  if (first >= last) return out;
  int rises = 0;
  for (size_t i = first + 1; i <= last; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) ++rises;
  out.seconds = (last - first + 1) / 8000.0;
  out.pitch = rises / out.seconds;
  return out;
}

class MciWaveLine : public cmtest::SimLineTest {
 protected:
  void SetUp() override {
    StartLine(2, "family11");
    const std::string card = "socket:" + sim_->link() + ".wave";
    install_.WriteFile("platform.ini", "[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() +
                                           ".ctl\n[MM]\nWaveOut1=" + card +
                                           "\nWaveOut1Name=Modem Wave Driver #1\nWaveIn1=" + card + "\n");
    ASSERT_EQ(CM_devopen(ctx_), 0);
    VP_devtype = 11;
    OM_global.VENDOR = 14;
    XA_devinitdata(ctx_);
    ASSERT_EQ(CM_sendcommandok(ctx_, "ATV1"), 0);
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT+FCLASS=8"), 0);
    dir_ = sim_->dir();
    ASSERT_EQ(Request("RING 5551234").rfind("OK", 0), 0u);
    SHORT found = 0;
    ASSERT_EQ(CM_match(ctx_, "\x10R", 10, &found), 0);
    ASSERT_TRUE(found);
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT+FCLASS=8"), 0);
    ASSERT_EQ(XA_devswitch(ctx_, 0), 0);
  }
  void TearDown() override {
    VP_devtype = 3;
    VP_timer = VP_TIMERSTART;
    VP_callhooks = VP_CALLHOOKSNONE;
    SimLineTest::TearDown();
  }
  // A 16-bit mono WAVE file of a tone at 8000 per second.
  void Tone(const std::string& rel, int hz, double seconds) {
    std::string pcm;
    for (int i = 0; i < int(seconds * 8000); ++i) pcm += U16(WORD(int16_t(9000 * std::sin(2 * M_PI * hz * i / 8000.0))));
    install_.WriteFile(rel, "RIFF" + U32(DWORD(36 + pcm.size())) + "WAVEfmt " + U32(16) + U16(1) + U16(1) + U32(8000) +
                                U32(16000) + U16(2) + U16(16) + "data" + U32(DWORD(pcm.size())) + pcm);
  }
  std::string Heard() {
    EXPECT_EQ(Request("HEARD off").rfind("OK", 0), 0u);
    const std::string wav = Slurp(dir_ + "/heard.wav");
    return wav.size() > 44 ? wav.substr(44) : "";
  }
  std::string dir_;
};

TEST_F(MciWaveLine, FileIsHeardWholeAndAKeyEndsIt) {
  Tone("c/ORMENTEL/DATA/TONE.WAV", 800, 1.5);
  ASSERT_EQ(Request("HEARD " + dir_ + "/heard.wav").rfind("OK", 0), 0u);
  ASSERT_EQ(XA_mciplaywave(ctx_, "C:\\ORMENTEL\\DATA\\TONE.WAV"), 0) << install_.Trace();
  Sound heard = Measure(Heard());
  EXPECT_NEAR(heard.seconds, 1.5, 0.1);
  EXPECT_NEAR(heard.pitch, 800, 20);

  // A long file: the caller's key stops it once it is heard.
  Tone("c/ORMENTEL/DATA/LONG.WAV", 600, 20);
  ASSERT_EQ(Request("HEARD " + dir_ + "/heard.wav").rfind("OK", 0), 0u);
  ASSERT_EQ(Request("SCRIPT wait play; wait 1000; tones 5").rfind("OK", 0), 0u);
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  ASSERT_EQ(XA_mciplaywave(ctx_, "C:\\ORMENTEL\\DATA\\LONG.WAV"), 0) << install_.Trace();
  heard = Measure(Heard());
  EXPECT_GT(heard.seconds, 0.5);
  EXPECT_LT(heard.seconds, 10);
  EXPECT_NEAR(heard.pitch, 600, 20);
  EXPECT_EQ(std::string(VP_devdata.dtmfbuf, VP_devdata.dtmfcount), "5");

  // Not a WAVE file: MCI refuses the element.
  install_.WriteFile("c/ORMENTEL/DATA/TEXT.WAV", "no sound in here");
  EXPECT_EQ(XA_mciplaywave(ctx_, "C:\\ORMENTEL\\DATA\\TEXT.WAV"), VPERR_MCI);
  EXPECT_NE(install_.Trace().find("mciopen=128"), std::string::npos);
}

}  // namespace
