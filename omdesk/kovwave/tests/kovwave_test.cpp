// kovwave as a program: a WAVE file and a voice file named by host paths
// (relative ones too) and by the installation's Windows names convert both
// ways, a WAVE file imported and exported again keeps its level, and every
// failure says in words what was looked for, with exit status 1 (2 for a
// wrong command line).
#include "kovcommand.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

class KovWave : public ::testing::Test {
 protected:
  kovtest::TempRoot root_{"kovwave"};
  std::string work_;

  void SetUp() override {
    setenv("KOV_HEADLESS", "1", 1);
    root_.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    root_.write("c/ORMENTEL/TEMP/.keep", "");
    root_.write("c/ORMENTEL/DATA/.keep", "");
    root_.write("platform.ini", "[Modules]\nKOVSB95=kovsb95_adpcm\n");
    work_ = root_.make_sub("work");
    kovtest::write_file(work_ + "/tone.wav", Tone());
  }
  // Half a second of a 440 Hz tone, 16-bit mono PCM at 11025 Hz.
  static std::string Tone() {
    const uint32_t rate = 11025, n = rate / 2;
    std::string w = "RIFF";
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) { w += static_cast<char>(v & 0xFF), w += static_cast<char>(v >> 8); };
    u32(36 + 2 * n);
    w += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(rate), u32(2 * rate), u16(2), u16(16);
    w += "data";
    u32(2 * n);
    for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    return w;
  }
  Outcome Kovwave(const std::string& args) {
    const std::string out = work_ + "/out.txt", rc = work_ + "/rc.txt";
    std::system(("cd '" + work_ + "' && " + std::getenv("KOV_BIN_DIR") + "/kovwave " + args + " > '" + out +
                 "' 2>&1; echo $? > '" + rc + "'")
                    .c_str());
    return {std::atoi(kovtest::slurp(rc).c_str()), kovtest::slurp(out)};
  }
};

TEST_F(KovWave, HostPathsAndWindowsNamesConvertBothWays) {
  // Host paths, absolute and relative, with a lower-case .wav.
  Outcome r = Kovwave("28673 " + work_ + "/tone.wav tone.vox 4");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Kovwave("28674 tone.vox " + work_ + "/back.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string back = kovtest::slurp(work_ + "/back.wav");
  ASSERT_GT(back.size(), 44u);
  EXPECT_EQ(back.substr(0, 4), "RIFF");
  EXPECT_EQ(back.substr(8, 4), "WAVE");
  // The installation's names.
  root_.write("c/ORMENTEL/TEMP/T.WAV", Tone());
  r = Kovwave("28673 'C:\\ORMENTEL\\TEMP\\T.WAV' 'C:\\ORMENTEL\\TEMP\\T.VOX' 4");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(root_.read("c/ORMENTEL/TEMP/T.VOX"), kovtest::slurp(work_ + "/tone.vox"));
  // Names in a folder with a blank, still in the double quotes that kept
  // them one word on setup's command line.
  root_.write("c/My Fax/T.WAV", Tone());
  r = Kovwave("28673 '\"C:\\My Fax\\T.WAV\"' '\"C:\\My Fax\\T.VOX\"' 4");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(root_.read("c/My Fax/T.VOX"), kovtest::slurp(work_ + "/tone.vox"));
}

TEST_F(KovWave, FailuresInWords) {
  const std::string host_fax_ini = root_.path() + "/c/WINDOWS/FAX.ini";
  const struct {
    const char* cause;
    std::string args;
    int status;
    std::vector<std::string> says;
  } cases[] = {
      {"a voice file that is not there", "28674 none.vox x.wav", 1,
       {"kovwave: cannot read the voice file none.vox (" + work_ + "/none.vox)"}},
      {"a WAVE file given as the voice file", "28674 tone.wav x.wav", 1,
       {"tone.wav (" + work_ + "/tone.wav) is not a voice file of the default modem family"}},
      {"a voice file given as the WAVE file", "28673 none.vox x.vox 4", 1,
       {"kovwave: cannot read the WAVE file none.vox", "13011 Cannot open WAV file",
        "read under its name with the extension .WAV"}},
      {"an output folder that is not there", "28673 tone.wav /nonexistent/x.vox 4", 1,
       {"kovwave: cannot create the voice file /nonexistent/x.vox"}},
      {"an unknown conversion", "28675 a b", 2, {"kovwave: unknown conversion 28675"}},
      {"no command", "28674 a", 2, {"usage: KOVWAVE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    const Outcome r = Kovwave(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
  }
  EXPECT_FALSE(kovtest::slurp(work_ + "/x.wav").size());  // a failed conversion leaves nothing
  // Another family's coder named for KOVSB95 (an installation for another
  // chipset): the coder refuses, and the voice file is not blamed.
  root_.write("platform.ini", "[Modules]\nKOVSB95=kovsb95_gsm\n");
  const Outcome gsm = Kovwave("28673 tone.wav x.vox 4");
  EXPECT_EQ(gsm.status, 1);
  EXPECT_NE(gsm.err.find("kovwave: the voice coder cannot code 4-bit voice of the default modem family (the library "
                         "KOVSB95, named in [Modules] of platform.ini, is kovsb95_gsm)"),
            std::string::npos)
      << gsm.err;
  EXPECT_FALSE(kovtest::slurp(work_ + "/x.vox").size());
  root_.write("platform.ini", "[Modules]\nKOVSB95=kovsb95_adpcm\n");
  // No installation.
  std::remove(host_fax_ini.c_str());
  const Outcome r = Kovwave("28674 none.vox x.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kovwave: 13990 Cannot find FAX.ini"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("looked for the installation under " + root_.path() + " (KOV_ROOT)"), std::string::npos) << r.err;
}


// The RMS level of a WAVE file as sox measures it, after an optional effect.
double sox_rms(const std::string& wave, const std::string& effect = "") {
  const std::string out = kovtest::command_output("sox '" + wave + "' -n " + effect + " stat 2>&1");
  const size_t at = out.find("RMS     amplitude:");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 18);
}

// A WAVE file imported (28673) and exported again (28674) keeps its level
// within 1 dB: a loud 1 kHz tone, and a spoken phrase within the telephone
// band, which is what the coder's pre-filter keeps of it (400 Hz to 3.3 kHz).
TEST_F(KovWave, AnImportedWaveKeepsItsLevel) {
  if (kovtest::command_output("command -v sox").empty() || kovtest::command_output("command -v espeak-ng").empty())
    GTEST_SKIP() << "sox or espeak-ng is not installed";
  const std::string w = work_ + "/";
  kovtest::command_output("sox -n -r 11025 -b 16 -c 1 '" + w + "loud.wav' synth 1 sine 1000 vol 0.7 2>&1");
  kovtest::command_output("espeak-ng -w '" + w + "said.wav' 'Please leave your message after the tone' 2>&1");
  kovtest::command_output("sox '" + w + "said.wav' -r 11025 -b 16 -c 1 '" + w + "spoken.wav' norm -3 2>&1");
  const struct {
    const char* name;
    std::string effect;  // what of the WAVE file the line can carry
  } cases[] = {{"loud", ""}, {"spoken", "sinc 400-3300"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wave = w + c.name + ".wav", back = w + c.name + "_back.wav";
    const double in = sox_rms(wave, c.effect);
    ASSERT_GT(in, 0.01);
    Outcome r = Kovwave("28673 " + wave + " " + c.name + ".vox 4");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Kovwave("28674 " + std::string(c.name) + ".vox " + back);
    ASSERT_EQ(r.status, 0) << r.err;
    const double out = sox_rms(back);
    EXPECT_NEAR(20 * std::log10(out / in), 0.0, 1.0) << "RMS " << in << " went in, " << out << " came back";
  }
}

}  // namespace
