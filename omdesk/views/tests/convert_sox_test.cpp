// A spoken phrase (espeak-ng, brought to the sound-card rate by sox) made
// into a modem voice file and back, in the program itself (family 9) and
// through KOVWAVE (family 3, 2 and 4 bits): sox reads the WAVE files we
// write as 16-bit mono at the sound-card rate with the expected length, and
// the sound that comes back still follows the phrase.
#include "cm_fixture.h"
#include "kovux.h"
#include "lvmedia.h"
#include "omsupport.h"
#include "vpdispatch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

std::vector<double> Samples(const std::string& file) {
  std::vector<double> out;
  FILE* p = popen(("sox '" + file + "' -t raw -e signed -b 16 -c 1 -").c_str(), "r");
  if (!p) return out;
  short s;
  while (fread(&s, 2, 1, p) == 1) out.push_back(s);
  pclose(p);
  return out;
}

// The envelope of speech (mean absolute value over 10 ms), which a voice
// coder keeps while its waveform changes.
std::vector<double> Envelope(const std::vector<double>& s) {
  std::vector<double> out;
  for (size_t i = 0; i + 110 <= s.size(); i += 110) {
    double sum = 0;
    for (size_t j = i; j < i + 110; ++j) sum += std::fabs(s[j]);
    out.push_back(sum / 110);
  }
  return out;
}

// Best normalised correlation within a few steps of shift.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double best = -1;
  for (int lag = -3; lag <= 3; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const long j = static_cast<long>(i) + lag;
      if (j < 0 || j >= static_cast<long>(b.size())) continue;
      ab += a[i] * b[j];
      aa += a[i] * a[i];
      bb += b[j] * b[j];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

class ConvertSox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v sox").empty() || Shell("command -v espeak-ng").empty())
      GTEST_SKIP() << "sox or espeak-ng is not installed";
    install_.Make("[MM]\nCard=hw:KovNoSuchCard\n[Modules]\nKOVSB95=kovsb95_adpcm\n");
    dir_ = install_.root / "c/V";
    std::filesystem::create_directories(dir_);
    const std::string spoken = (dir_ / "spoken.wav").string();
    Shell("espeak-ng -w '" + spoken + "' 'Please leave your message after the tone' 2>/dev/null");
    Shell("sox '" + spoken + "' -r 11025 -b 16 -c 1 '" + (dir_ / "IN.WAV").string() + "'");
    ASSERT_TRUE(std::filesystem::exists(dir_ / "IN.WAV"));
    saved_ = OM_global;
    std::snprintf(LV_voiceext, sizeof LV_voiceext, ".VOX");
    LV_soundrate = 11025;
  }
  void TearDown() override {
    OM_global = saved_;
    VP_devdataloadimage(&VP_devdata);
    install_.Remove();
  }

  // IN.WAV to OUT.VOX and back to BACK.WAV; checks what sox sees.
  void RoundTrip(SHORT bits, double threshold) {
    ASSERT_EQ(LV_scaleratio(install_.ctx, "C:\\V\\IN.WAV", "C:\\V\\OUT.VOX", bits), 0);
    ASSERT_EQ(LV_modemtowave(install_.ctx, "C:\\V\\OUT.VOX", "C:\\V\\BACK.WAV"), 0);
    const std::string in = (dir_ / "IN.WAV").string(), back = (dir_ / "BACK.WAV").string();
    EXPECT_EQ(Shell("soxi -r '" + back + "'"), "11025\n");
    EXPECT_EQ(Shell("soxi -b '" + back + "'"), "16\n");
    EXPECT_EQ(Shell("soxi -c '" + back + "'"), "1\n");
    const double n_in = std::atof(Shell("soxi -s '" + in + "'").c_str());
    const double n_back = std::atof(Shell("soxi -s '" + back + "'").c_str());
    EXPECT_NEAR(n_back, n_in, n_in * 0.01 + 200) << bits;
    EXPECT_EQ(Shell("sox '" + back + "' -n stat 2>&1 | grep -ci 'warn'"), "0\n");
    const double c = Correlation(Envelope(Samples(in)), Envelope(Samples(back)));
    EXPECT_GT(c, threshold) << bits;
    std::printf("%d bits: envelope correlation %.3f\n", bits, c);
  }

  cmtest::Install install_;
  std::filesystem::path dir_;
  OMGLOBAL saved_{};
};

TEST_F(ConvertSox, InTheProgram) {
  VP_devtype = 9;
  PP_devinitdata(install_.ctx);
  RoundTrip(4, 0.85);
}

TEST_F(ConvertSox, ThroughKovwave) {
  if (UX_getwindowversion() != UX_PLATFORM_NT) GTEST_SKIP() << "the converter is used on NT only";
  VP_devtype = 3;
  RVP_devinitdata(install_.ctx);
  RoundTrip(4, 0.85);
  RoundTrip(2, 0.8);
  EXPECT_EQ(std::string(Shell("head -c 5 '" + (dir_ / "OUT.VOX").string() + "'")), "ROCK ");
  // Host paths do as the installation's names do, a lower-case .wav too.
  const std::string host_in = (dir_ / "host in.wav").string(), host_out = (dir_ / "host out.vox").string();
  std::filesystem::copy_file(dir_ / "IN.WAV", host_in);
  std::filesystem::remove(dir_ / "IN.WAV");
  ASSERT_EQ(LV_scaleratio(install_.ctx, host_in.c_str(), host_out.c_str(), 4), 0);
  EXPECT_EQ(std::string(Shell("head -c 5 '" + host_out + "'")), "ROCK ");
  // A WAVE file that is not there is named, not taken for a bad voice file.
  const std::string missing = (dir_ / "missing.wav").string();
  EXPECT_EQ(LV_scaleratio(install_.ctx, missing.c_str(), host_out.c_str(), 4), ULERR_WAVOPEN);
  char text[256] = "";
  UL_xgeterrormessage(install_.ctx, ULERR_WAVOPEN, text);
  EXPECT_EQ(std::string(text), "Cannot open WAV file - " + missing);
  // A stereo WAVE file sox made is refused in words that say why, not as a
  // file that cannot be opened.
  const std::string stereo = (dir_ / "stereo.wav").string();
  Shell("sox -n -r 11025 -b 16 -c 2 '" + stereo + "' synth 0.3 sine 440");
  ASSERT_EQ(Shell("soxi -c '" + stereo + "'"), "2\n");
  EXPECT_EQ(LV_scaleratio(install_.ctx, stereo.c_str(), host_out.c_str(), 4), LVERR_WAVFORMAT);
  UL_xgeterrormessage(install_.ctx, LVERR_WAVFORMAT, text);
  // (The file's name is cut where the error's detail ends.)
  const std::string said = text, words = "Cannot read WAV voice file - not mono (2 channels): ";
  ASSERT_EQ(said.substr(0, words.size()), words);
  EXPECT_EQ(stereo.substr(0, said.size() - words.size()), said.substr(words.size()));
}

// The RMS level sox measures of what it reads with the given arguments.
double SoxRms(const std::string& input) {
  const std::string out = Shell("sox " + input + " -n stat 2>&1");
  const size_t at = out.find("RMS     amplitude:");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 18);
}

// Families 6 and 7 code companded 8-bit samples, which the modem plays as
// G.711 mu-law (family 6 with every bit inverted, family 7 with bit 7): a
// loud WAVE file made into a voice file and back keeps its level within
// 1 dB, and what the modem plays of it (sox's mu-law) is at the WAVE
// file's level, not clipped. (A low tone: the way back to the sound card's
// rate averages neighbouring samples, which takes its own share of a
// higher one.)
TEST_F(ConvertSox, CompandedFamiliesKeepTheLevel) {
  const std::string loud = (dir_ / "LOUD.WAV").string(), back = (dir_ / "BACK.WAV").string();
  Shell("sox -n -r 8000 -b 16 -c 1 '" + loud + "' synth 1 sine 250 vol 0.7");
  const double given = SoxRms("'" + loud + "'");
  ASSERT_GT(given, 0.4);
  const struct {
    SHORT family;
    ULERROR (*init)(HULINFO);
    int mask;  // what turns the family's code into mu-law
  } cases[] = {{6, SVP_devinitdata, 0xFF}, {7, AVP_devinitdata, 0x80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    VP_devtype = c.family;
    c.init(install_.ctx);
    ASSERT_EQ(LV_scaleratio(install_.ctx, "C:\\V\\LOUD.WAV", "C:\\V\\LOUD.VOX", 8), 0);
    ASSERT_EQ(LV_modemtowave(install_.ctx, "C:\\V\\LOUD.VOX", "C:\\V\\BACK.WAV"), 0);
    std::string vox;
    {
      std::ifstream f(dir_ / "LOUD.VOX", std::ios::binary);
      vox.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_GT(vox.size(), 16u + 4000);
    std::string ulaw;
    for (size_t i = 16; i < vox.size(); ++i) ulaw += static_cast<char>(vox[i] ^ c.mask);
    std::ofstream(dir_ / "heard.ul", std::ios::binary) << ulaw;
    const double returned = SoxRms("'" + back + "'");
    const double heard = SoxRms("-t ul -r 8000 -c 1 '" + (dir_ / "heard.ul").string() + "'");
    EXPECT_NEAR(20 * std::log10(returned / given), 0.0, 1.0) << "RMS " << given << " went in, " << returned << " came back";
    EXPECT_NEAR(20 * std::log10(heard / given), 0.0, 1.0) << "RMS " << given << " went in, the modem plays " << heard;
  }
}

// A default-family voice file (4-bit, 7200 Hz) made into a family-4 file:
// sox reads its samples as 8-bit unsigned at 4800 Hz and hears the phrase;
// a file of another family is refused and leaves no output.
TEST_F(ConvertSox, RockToCirrus) {
  VP_devtype = 3;
  RVP_devinitdata(install_.ctx);
  const std::string raw = (dir_ / "in7200.raw").string();
  Shell("sox '" + (dir_ / "IN.WAV").string() + "' -r 7200 -t raw -e signed -b 16 -c 1 '" + raw + "'");
  std::string pcm;
  {
    std::ifstream f(raw, std::ios::binary);
    pcm.assign(std::istreambuf_iterator<char>(f), {});
  }
  ASSERT_GT(pcm.size(), 7200u);
  WORD rate = 0, block = 0;
  ASSERT_EQ(RVP_devwavetomodeminit(install_.ctx, 4, &rate, &block), 0);
  ASSERT_EQ(rate, 7200);
  std::string rock = std::string("ROCK \x02\0\0\0\0\x04\0\0\0\0\0", 16);
  BYTE out[256];
  for (size_t at = 0; at + block <= pcm.size(); at += block) {
    WORD n = 0;
    ASSERT_EQ(RVP_devwavetomodem(install_.ctx, reinterpret_cast<const BYTE*>(pcm.data() + at), SHORT(block), out, &n),
              0);
    rock.append(reinterpret_cast<char*>(out), n);
  }
  std::ofstream(dir_ / "ROCK.VOX", std::ios::binary) << rock;

  ASSERT_EQ(LV_rocktocirrus(install_.ctx, "C:\\V\\ROCK.VOX", "C:\\V\\CIRRUS.VOX"), 0);
  std::string cirrus;
  {
    std::ifstream f(dir_ / "CIRRUS.VOX", std::ios::binary);
    cirrus.assign(std::istreambuf_iterator<char>(f), {});
  }
  ASSERT_GT(cirrus.size(), 16u);
  EXPECT_EQ(cirrus.substr(0, 6), std::string("CIRRU\x02"));
  EXPECT_EQ(cirrus[10], 8);
  // Every third of the 7200 Hz samples is left out, in blocks of 24.
  const size_t decoded = (rock.size() - 16) * 2;
  const size_t kept = (decoded * 2 + 2) / 3;
  EXPECT_EQ(cirrus.size() - 16, (kept + 23) / 24 * 24);
  std::ofstream(dir_ / "cirrus.u8", std::ios::binary) << cirrus.substr(16);
  const std::string got = (dir_ / "got.wav").string(), want = (dir_ / "want.wav").string();
  Shell("sox -t raw -e unsigned -b 8 -r 4800 -c 1 '" + (dir_ / "cirrus.u8").string() + "' '" + got + "'");
  Shell("sox -t raw -e signed -b 16 -r 7200 -c 1 '" + raw + "' '" + want + "' rate 4800");
  const double c = Correlation(Envelope(Samples(want)), Envelope(Samples(got)));
  EXPECT_GT(c, 0.8);
  std::printf("rock to cirrus: envelope correlation %.3f\n", c);
  // At the level the default family's file plays at, neither doubled nor clipped.
  const double level = 20 * std::log10(SoxRms("'" + got + "'") / SoxRms("'" + want + "'"));
  EXPECT_NEAR(level, 0.0, 1.0) << "dB against the phrase";

  // Not a default-family file: refused, no output.
  std::ofstream(dir_ / "ZYX.VOX", std::ios::binary) << std::string("ZyXEL\x02\0\0\0\0\x04\0\0\0\0\0", 16) + "abcd";
  EXPECT_EQ(LV_rocktocirrus(install_.ctx, "C:\\V\\ZYX.VOX", "C:\\V\\NONE.VOX"), LVERR_NOTVOICE);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NONE.VOX"));
  EXPECT_NE(LV_rocktocirrus(install_.ctx, "C:\\V\\MISSING.VOX", "C:\\V\\NONE.VOX"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NONE.VOX"));
}

}  // namespace
