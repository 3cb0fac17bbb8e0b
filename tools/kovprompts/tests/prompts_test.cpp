// The built prompts: every name the prompt scheme can ask for is there with
// its side file, each family's .VOX carries the family's header, and the
// coded audio decodes (through the family's KOVSB95 build) to speech that
// follows espeak-ng's own rendering of the text, resampled by sox.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kovprompts.h"
#include "kovtestfix.h"
#include "omshell.h"
#include "vpcirrus.h"
#include "vpdevice.h"
#include "vpis101.h"
#include "vpsierra.h"
#include "vpzyxel.h"
#include "vpvoice.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Have(const std::string& folder, const std::string& name) { return std::filesystem::exists(folder + "/" + name); }

TEST(Prompts, EveryNameOfTheSchemeIsBuilt) {
  for (int family : {3, 8, 9}) {
    const std::string dir = kovtest::prompt_folder(family);
    std::vector<std::string> names = {"NOANSWER", "GREETING", "OPERATOR", "INVALID2", "NOMORE",   "PRESSFAX",
                                      "LASTMSG",  "CHKMSG",   "LVMSG",    "PASSWORD", "NEXTMSG",  "A1",
                                      "CGREET",   "SYSTEM",   "MAINMENU", "INVALID",  "ASKPHONE", "FAXBACKG",
                                      "RECORDCG", "MAILBOX",  "ANNOUNCE", "MAILMENU", "YFAXNVOC", "NFAXYVOC",
                                      "YFAXYVOC", "EXIT",     "ASKMAIL",  "FAXBACKC", "TIMEAM",   "TIMEPM",
                                      "TIMEOH",   "TIMESIL",  "ASKSCRIP", "YOURNUM",  "ASKFAX",   "FAXFWDC",
                                      "FAXFWDEX", "TIMEOUT",  "RECORDC",  "GREETSA",  "GREETMA",  "GREETMB",  "ASKEXT",
                                      "FBYOUR",   "INVALID3", "FBNUMNOW", "FBNUMC",   "NEXTVOC",  "PAGERMSG",
                                      "PAGERSAY", "PAGERC",   "PAGEREX",  "VOICEREP", "MULTIPLE", "country"};
    for (int m = 1; m <= 12; ++m) names.push_back("MONTH" + std::to_string(m));
    for (int n = 0; n <= 11; ++n) names.push_back("NUMBER" + std::to_string(n));
    for (int n = 0; n <= 9; ++n) names.push_back("GREET" + std::to_string(n));
    for (int n = 0; n <= 9; ++n) names.push_back("FOD" + std::to_string(n));
    for (int n = 0; n <= 59; ++n) names.push_back("DIGIT" + std::to_string(n));
    for (int n = 1; n <= 31; ++n) names.push_back("DAY" + std::to_string(n));
    for (int n = 0; n <= 59; ++n) names.push_back("TIME" + std::to_string(n));
    for (const std::string& n : names) {
      EXPECT_TRUE(Have(dir, n + ".VOX")) << family << " " << n;
      // Title and text, each a line: both the spoken line.
      std::string text = Slurp(dir + "/" + n + ".TXT");
      const size_t cut = text.find("\r\n");
      ASSERT_NE(cut, std::string::npos) << family << " " << n;
      EXPECT_GT(cut, 0u) << family << " " << n;
      const std::string line = text.substr(cut + 2);
      ASSERT_GE(line.size(), 2u) << n;
      EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << n;
      EXPECT_EQ(text.substr(0, cut), line.substr(0, std::min<size_t>(79, line.size() - 2))) << n;
    }
    for (int i = 1; i <= 9; ++i) {
      EXPECT_TRUE(Have(dir, "SDTMF" + std::to_string(i))) << i;
      EXPECT_TRUE(Have(dir, "SDTMFC" + std::to_string(i))) << i;
    }
    EXPECT_EQ(Slurp(dir + "/PHONE.WAV").substr(0, 4), "RIFF");
    const std::string ring = Slurp(dir + "/RINGING.WAV");
    ASSERT_GT(ring.size(), 36u);
    EXPECT_EQ(ring.substr(0, 4), "RIFF");
    EXPECT_EQ(ring[34], 8);  // 8 bits per sample
  }
}

// Families 7 and 10 in their own forms: family 7's companded code behind
// its "AT&T " header, family 10's 8-bit mono WAVE files at 8000 per second;
// both carry speech.
TEST(Prompts, Is101FamiliesInTheirOwnForm) {
  const std::string vox = Slurp(kovtest::prompt_folder(7) + "/GREETING.VOX");
  ASSERT_GT(vox.size(), 16u + 8000);
  EXPECT_EQ(vox.substr(0, 5), "AT&T ");
  double sum = 0;
  for (size_t i = 16; i < vox.size(); ++i) {
    const double v = AVP_decodesample(static_cast<BYTE>(vox[i]));
    sum += v * v;
  }
  EXPECT_GT(std::sqrt(sum / double(vox.size() - 16)), 100.0);  // of at most 8064
  const std::string dir10 = kovtest::prompt_folder(10);
  const std::string wav = Slurp(dir10 + "/GREETING.WAV");
  ASSERT_GT(wav.size(), 44u + 8000);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav[22], 1);   // mono
  EXPECT_EQ(static_cast<unsigned char>(wav[24]) | static_cast<unsigned char>(wav[25]) << 8, 8000);
  EXPECT_EQ(wav[34], 8);   // 8 bits per sample
  EXPECT_TRUE(Have(dir10, "GREETING.TXT"));
  EXPECT_TRUE(Have(dir10, "SDTMF1"));  // a bare entry, by its name alone
}

// Family 11's prompts are 16-bit mono WAVE files, which its sound card plays.
TEST(Prompts, Family11InSixteenBits) {
  const std::string wav = Slurp(kovtest::prompt_folder(11) + "/GREETING.WAV");
  ASSERT_GT(wav.size(), 44u + 16000);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav[22], 1);   // mono
  EXPECT_EQ(wav[34], 16);  // 16 bits per sample
  double sum = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    const double v = static_cast<int16_t>(static_cast<unsigned char>(wav[i]) | static_cast<unsigned char>(wav[i + 1]) << 8);
    sum += v * v;
  }
  EXPECT_GT(std::sqrt(sum / double((wav.size() - 44) / 2)), 300.0);
}

TEST(Prompts, FixtureInstallsAFamily) {
  kovtest::TempRoot root;
  ASSERT_TRUE(kovtest::install_prompts(root.path(), 8));
  EXPECT_TRUE(root.exists("c/ORMENTEL/SCRIPT1/MAINMENU.VOX"));
  EXPECT_TRUE(root.exists("c/ORMENTEL/SCRIPT1/MAINMENU.TXT"));
  EXPECT_TRUE(root.exists("c/ORMENTEL/SCRIPT1/PHONE.WAV"));
  // One folder, which the script's name "Script1" finds too.
  EXPECT_FALSE(root.exists("c/ORMENTEL/Script1"));
  EXPECT_EQ(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\MAINMENU.VOX"), root.host("c/ORMENTEL/SCRIPT1/MAINMENU.VOX"));
  EXPECT_FALSE(kovtest::install_prompts(root.path(), 4));  // family 4's are per model
  ASSERT_TRUE(kovtest::install_prompts(root.path(), 4, 11, "c/CIRRUS"));
  EXPECT_EQ(Slurp(root.host("c/CIRRUS/SCRIPT1/MAINMENU.VOX")).substr(0, 5), "CIRRU");
}

struct Family {
  int number;
  const char* build;
  SHORT vendor;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*decodeinit)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*decode)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  int model = 0;   // family 4: the model the prompts are for
  SHORT bits = 4;  // bits per sample of the prompts
  std::string folder() const {
    return model ? kovtest::prompt_folder(number, model) : kovtest::prompt_folder(number);
  }
};

// Normalised cross-correlation of two signals, best over lags up to maxlag.
double BestCorrelation(const std::vector<double>& a, const std::vector<double>& b, int maxlag) {
  double best = 0;
  for (int lag = -maxlag; lag <= maxlag; ++lag) {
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

// The envelope of speech (mean absolute value over 10 ms), which a coder
// with a pre-filter keeps even where the wave form differs in phase.
std::vector<double> Envelope(const std::vector<short>& pcm, int rate) {
  const size_t win = static_cast<size_t>(rate / 100);
  std::vector<double> env;
  for (size_t at = 0; at + win <= pcm.size(); at += win) {
    double sum = 0;
    for (size_t i = at; i < at + win; ++i) sum += std::abs(pcm[i]);
    env.push_back(sum / win);
  }
  return env;
}

std::vector<short> Samples(const std::string& bytes) {
  std::vector<short> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

class PromptAudio : public ::testing::TestWithParam<Family> {};

TEST_P(PromptAudio, DecodesToTheSpokenText) {
  if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0) GTEST_SKIP();
  const Family& f = GetParam();
  kovtest::TempRoot root;
  root.write("platform.ini", std::string("[Modules]\nKOVSB95=") + f.build + "\n");
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  OM_global.VENDOR = f.vendor;
  OM_global.WAVESUPPORT = 0;
  f.initdata(ctx);

  const std::string vox = Slurp(f.folder() + "/EXIT.VOX");
  ASSERT_GT(vox.size(), 16u);
  EXPECT_EQ(0, std::memcmp(vox.data(), VP_devdata.voicehdr, 5));
  EXPECT_EQ(vox[10], f.bits);
  WORD rate = 0, block = 0;
  ASSERT_EQ(f.decodeinit(ctx, f.bits, &rate, &block), 0);
  std::string decoded;
  BYTE out[4096];
  for (size_t at = 16; at + block <= vox.size(); at += block) {
    WORD n = 0;
    ASSERT_EQ(f.decode(ctx, reinterpret_cast<const BYTE*>(vox.data() + at), static_cast<SHORT>(block), out, &n), 0);
    decoded.append(reinterpret_cast<char*>(out), n);
  }
  UL_close(ctx);

  // espeak-ng's own rendering of the table's text, brought to the rate by sox.
  const std::string side = Slurp(f.folder() + "/EXIT.TXT");
  const std::string text = side.substr(side.find("\r\n") + 2);
  const std::string wav = root.host("ref.wav"), raw = root.host("ref.raw");
  const std::string cmd = "espeak-ng -w " + wav + " '" + text.substr(0, text.size() - 2) + "' && sox " + wav +
                          " -r " + std::to_string(rate) + " -c 1 -b 16 -e signed-integer -t raw " + raw;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<short> ref = Samples(Slurp(raw)), got = Samples(decoded);
  ASSERT_GT(ref.size(), static_cast<size_t>(rate));
  // The same speech: the program's rendering ends with less trailing
  // silence, so it is at most as long, and the envelopes follow each other.
  EXPECT_LE(got.size(), ref.size());
  EXPECT_GT(got.size(), ref.size() * 3 / 4);
  const double c = BestCorrelation(Envelope(got, rate), Envelope(ref, rate), 20);
  EXPECT_GT(c, 0.9) << "family " << f.number;
  std::printf("family %d: envelope correlation %.3f\n", f.number, c);
}

const Family kFamilies[] = {
    {3, "kovsb95_adpcm", 3, RVP_devinitdata, RVP_devmodemtowaveinit, RVP_devmodemtowave},
    {8, "kovsb95_gsm", 31, UP_devinitdata, UP_devmodemtowaveinit, UP_devmodemtowave},
    {9, "kovsb95_adpcm", 7, PP_devinitdata, PP_devmodemtowaveinit, PP_devmodemtowave},
    {4, "kovsb95_adpcm", 11, CVP_devinitdata, CVP_devmodemtowaveinit, CVP_devmodemtowave, 11, 8},
    {4, "kovsb95_adpcm", 12, CVP_devinitdata, CVP_devmodemtowaveinit, CVP_devmodemtowave, 12, 4},
    {5, "kovsb95_adpcm", 51, ZVP_devinitdata, ZVP_devmodemtowaveinit, ZVP_devmodemtowave, 0, 4},
    {6, "kovsb95_adpcm", 21, SVP_devinitdata, SVP_devmodemtowaveinit, SVP_devmodemtowave, 0, 8},
};

INSTANTIATE_TEST_SUITE_P(Families, PromptAudio, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) {
                           return "family" + std::to_string(info.param.number) +
                                  (info.param.model ? "_" + std::to_string(info.param.model) : "");
                         });

}  // namespace
