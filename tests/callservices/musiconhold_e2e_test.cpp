// Music on hold end to end: the omdesk program on a simulated voice modem of
// family 11 (its sound card is the simulator's socket), waiting option 3 and
// track 2 of a CD image made by sox (three tones of their own pitch, CUE/BIN,
// named in platform.ini). A caller who asks for the operator hears track 2
// while the microphone input is muted; the caller's '*' ends the wait, the
// CD stops and the microphone has its volume back.
#include "voiceline.h"

#include <signal.h>

#include <cmath>

namespace {

using namespace voiceline;

const int kPitch[3] = {440, 1000, 500};
const double kSeconds[3] = {1, 30, 1};  // track 2 plays on well past the caller's key

// The share of a window's energy at hz (rate 8000).
double Share(const std::vector<short>& s, size_t from, size_t n, double hz) {
  const double w = 2 * M_PI * hz / 8000, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (size_t i = from; i < from + n; ++i) {
    const double s0 = s[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
    energy += double(s[i]) * s[i];
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return energy > 0 ? 2 * power / (n * energy) : 0;
}

// The 100 ms windows of a heard recording that hz rules.
int Windows(const std::vector<short>& s, double hz) {
  int n = 0;
  for (size_t at = 0; at + 800 <= s.size(); at += 800)
    if (Share(s, at, 800, hz) > 0.6) ++n;
  return n;
}

class MusicOnHold : public VoiceLine {
 protected:
  MusicOnHold() {
    family = 11;
    speed = 4;
  }
  void Configure(std::string& ini) override {
    SetKey(ini, "HARDWARE", "VENDOR", "14");  // an IS-101 family 11 modem
    SetKey(ini, "KOVFAX1", "DEBUG", "2");
    // The main menu's key 2 rings the operator; the caller waits hearing the CD.
    SetKey(ini, "VOICE", "SCRIPTFUNCTION", "32");
    SetKey(ini, "VOICE", "FUNCTIONARRAY2", "7");
    SetKey(ini, "VOICE", "TIMEOUT", "5");
    SetKey(ini, "VOICE", "OPERATORTIMEOUT", "120");
    SetKey(ini, "VOICE", "SBOPERATOROPTION", "3");
    SetKey(ini, "VOICE", "SBCDTRACKNUM", "2");
  }
  void SetUp() override {
    VoiceLine::SetUp();
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const fs::path cd = root / "cd";
    fs::create_directories(cd);
    std::string bin, cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < 3; ++t) {
      const std::string raw = (cd / ("t" + std::to_string(t) + ".raw")).string();
      ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 -e signed-integer -L -t raw " + raw + " synth " +
                             std::to_string(kSeconds[t]) + " sine " + std::to_string(kPitch[t]) + " vol 0.5")
                                .c_str()),
                0);
      const int frames = static_cast<int>(bin.size() / 2352);
      char index[80];
      std::snprintf(index, sizeof index, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", t + 1, frames / 75 / 60,
                    frames / 75 % 60, frames % 75);
      cue += index;
      bin += Slurp(raw);
    }
    WriteFile(cd / "disc.bin", bin);
    WriteFile(cd / "disc.cue", cue);
    WriteFile(root / "mixer.txt", "Mic 0 100 40 40\nMaster 0 100 90 90\n");
    // Family 11's [MM] section ends platform.ini: the CD image and the mixer join it.
    std::ofstream(root / "platform.ini", std::ios::app)
        << "CDAUDIO=cd/disc.cue\nMixerFile=" << (root / "mixer.txt").string() << "\nAux1=Mic,403\nAux2=Master,405\n";
  }
  DWORD Mic() {
    DWORD v = 1;
    auxGetVolume(0, &v);
    return v;
  }
  long WavePlayed() {
    return std::atol(modemsim::ControlClient::field(sim->ctl().request("STATUS"), "waveplayed").c_str());
  }
};

TEST_F(MusicOnHold, CallerHearsTheTrackAndTheMicrophoneComesBack) {
  ASSERT_EQ(auxGetNumDevs(), 2u);
  const DWORD mic = Mic();
  ASSERT_NE(mic, 0u);
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_TRUE(sim->ctl().ok("HEARD " + sim->dir() + "/heard.wav"));
  ASSERT_TRUE(sim->ctl().ok("SCRIPT wait play; tones 2"));
  ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
  // The CD plays: the microphone is muted while the caller hears two
  // seconds of it (the simulator counts at 8000 a second).
  ASSERT_TRUE(TraceShows("playtrack=2", 60000)) << Trace();
  ASSERT_TRUE(kovtest::wait_until([&] { return Mic() == 0; }, 10000, 20)) << Trace();
  const long from = WavePlayed();
  ASSERT_TRUE(kovtest::wait_until([&] { return WavePlayed() >= from + 16000; }, 60000, 20)) << Trace();
  EXPECT_EQ(Trace().find("open cd ="), std::string::npos);
  ASSERT_TRUE(sim->ctl().ok("TONES *"));
  ASSERT_TRUE(TraceShows("LV_cdstop", 60000)) << Trace();
  EXPECT_EQ(Mic(), mic);
  ASSERT_TRUE(sim->ctl().ok("HANGUP"));
  ASSERT_TRUE(TraceShows("VP_process err = ", 60000)) << Trace();
  ASSERT_TRUE(sim->ctl().ok("HEARD off"));
  // What the caller heard: track 2's tone for those seconds, nothing of
  // track 1 (the play began at track 2) or track 3 (stopped before it).
  const std::string wav = Slurp(fs::path(sim->dir()) / "heard.wav");
  ASSERT_GT(wav.size(), 44u);
  std::vector<short> heard((wav.size() - 44) / 2);
  std::memcpy(heard.data(), wav.data() + 44, heard.size() * 2);
  EXPECT_GE(Windows(heard, kPitch[1]), 15);
  EXPECT_EQ(Windows(heard, kPitch[0]), 0);
  EXPECT_EQ(Windows(heard, kPitch[2]), 0);
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace
