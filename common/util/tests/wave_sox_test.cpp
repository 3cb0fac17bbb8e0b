// Wave files against sox: files we write are read by soxi/sox with the right
// header, rate, width and length, and files sox writes are read by us.
#include "kovul.h"
#include "kovtestfix.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool have_sox() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

class WaveSox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_sox()) GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(UL_open(&ctx_), 0);
    root_.write("c/VOICE/.keep", "");
  }
  void TearDown() override {
    if (ctx_) UL_close(ctx_);
  }
  std::string host(const char* rel) { return "'" + root_.host(rel) + "'"; }
  std::string soxi(const char* opt, const char* rel) { return run(std::string("soxi ") + opt + " " + host(rel)); }
  // The samples of a file as sox decodes them, in the file's own width.
  std::string sox_raw(const char* rel) { return run("sox " + host(rel) + " -t raw -"); }

  std::string read_samples(const char* name, WAVEFILE* wf) {
    return wavetest::read_samples(ctx_, name, wf, 1024);
  }

  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
};

TEST_F(WaveSox, SoxReadsWhatWeWrite) {
  struct Case { SHORT bits; LONG rate; size_t bytes; const char* encoding; };
  const Case cases[] = {
      {8, 7200, 7201, "Unsigned Integer PCM"},  // odd: the data chunk is padded
      {16, 11025, 22050, "Signed Integer PCM"},
  };
  for (const Case& c : cases) {
    std::string samples(c.bytes, '\0');
    for (size_t i = 0; i < samples.size(); i++) samples[i] = char((i * 37) & 0xFF);
    WAVEFILE wf{};
    wf.bitspersample = c.bits;
    wf.formattag = WAVE_FORMAT_PCM;
    wf.samplespersec = c.rate;
    ASSERT_EQ(UL_wfwriteopen(ctx_, "C:\\VOICE\\OURS.WAV", &wf), 0);
    // In pieces, as the voice layer writes.
    for (size_t at = 0; at < samples.size(); at += 1000)
      ASSERT_EQ(UL_wfwritedata(ctx_, &wf, samples.data() + at, DWORD(std::min<size_t>(1000, samples.size() - at))), 0);
    ASSERT_EQ(UL_wfwriteclose(ctx_, &wf), 0);

    EXPECT_EQ(soxi("-t", "c/VOICE/OURS.WAV"), "wav");
    EXPECT_EQ(soxi("-r", "c/VOICE/OURS.WAV"), std::to_string(c.rate));
    EXPECT_EQ(soxi("-b", "c/VOICE/OURS.WAV"), std::to_string(c.bits));
    EXPECT_EQ(soxi("-c", "c/VOICE/OURS.WAV"), "1");
    EXPECT_EQ(soxi("-e", "c/VOICE/OURS.WAV"), c.encoding);
    EXPECT_EQ(soxi("-s", "c/VOICE/OURS.WAV"), std::to_string(c.bytes / (c.bits / 8)));
    std::string decoded = sox_raw("c/VOICE/OURS.WAV");
    EXPECT_EQ(decoded, samples.substr(0, c.bytes / (c.bits / 8) * (c.bits / 8)));
  }
}

TEST_F(WaveSox, WeReadWhatSoxWrites) {
  struct Case { const char* opts; SHORT bits; LONG rate; };
  const Case cases[] = {
      {"-r 11025 -b 16 -e signed-integer", 16, 11025},
      {"-r 11025 -b 8 -e unsigned-integer", 8, 11025},
      {"-r 8000 -b 8 -e unsigned-integer", 8, 8000},
  };
  for (const Case& c : cases) {
    std::string cmd = std::string("sox -n ") + c.opts + " -c 1 " + host("c/VOICE/SOX.WAV") +
                      " synth 0.5 sine 440 vol 0.5";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    WAVEFILE wf{};
    std::string ours = read_samples("C:\\VOICE\\SOX", &wf);
    EXPECT_EQ(wf.bitspersample, c.bits) << c.opts;
    EXPECT_EQ(wf.samplespersec, c.rate) << c.opts;
    EXPECT_EQ(wf.formattag, 1) << c.opts;
    EXPECT_EQ(std::to_string(wf.datasize / (c.bits / 8)), soxi("-s", "c/VOICE/SOX.WAV")) << c.opts;
    EXPECT_EQ(ours, sox_raw("c/VOICE/SOX.WAV")) << c.opts;
  }
  // A stereo file is refused.
  std::string cmd = "sox -n -r 8000 -b 8 -c 2 " + host("c/VOICE/ST.WAV") + " synth 0.1 sine 440";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  WAVEFILE wf{};
  EXPECT_EQ(UL_wfreadopen(ctx_, "C:\\VOICE\\ST.WAV", &wf), ULERR_WAVREAD);
}

TEST_F(WaveSox, ConvertedFilesHaveTheRightHeaders) {
  // A sound-card recording imported to the modem rate, and back.
  std::string cmd = "sox -n -r 11025 -b 16 -c 1 " + host("c/VOICE/CARD.WAV") + " synth 1 sine 600 vol 0.5";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(UL_wfimport(ctx_, "C:\\VOICE\\CARD", "C:\\VOICE\\MODEM.WAV", 8000, 8), 0);
  EXPECT_EQ(soxi("-r", "c/VOICE/MODEM.WAV"), "8000");
  EXPECT_EQ(soxi("-b", "c/VOICE/MODEM.WAV"), "8");
  // 11025 samples: six pieces of 1760 give 1277 each, the last 465 give 337.
  EXPECT_EQ(soxi("-s", "c/VOICE/MODEM.WAV"), std::to_string(6 * 1277 + 337));  // 7999

  ASSERT_EQ(UL_wfexport(ctx_, "C:\\VOICE\\MODEM", "C:\\VOICE\\BACK.WAV", 8000, 0), 0);
  EXPECT_EQ(soxi("-r", "c/VOICE/BACK.WAV"), "11025");
  EXPECT_EQ(soxi("-b", "c/VOICE/BACK.WAV"), "8");
  // 7999 samples: nine pieces of 800 stretched to 1100 each, and 799 more.
  EXPECT_EQ(soxi("-s", "c/VOICE/BACK.WAV"), "10998");
  // Still a 600 Hz tone (a little higher: the export stretches by 11000/8000
  // and plays at 11025): the strongest frequency between 300 and 1000 Hz.
  WAVEFILE wf{};
  std::string back = read_samples("C:\\VOICE\\BACK.WAV", &wf);
  ASSERT_EQ(back.size(), 10998u);
  double best = 0, best_hz = 0;
  for (double hz = 300; hz <= 1000; hz += 2) {
    double w = 2 * M_PI * hz / 11025, s1 = 0, s2 = 0;
    for (unsigned char b : back) {
      double s0 = (b - 128.0) + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    if (power > best) best = power, best_hz = hz;
  }
  EXPECT_NEAR(best_hz, 600 * 11025.0 / 11000, 4);
}

}  // namespace
