// Family 6's code against sox's mu-law: every code with its bits inverted is
// the mu-law byte whose value, as sox decodes it, is sign x (|v| + 132) / 4
// of ours; and samples coded by us decode through sox to the same shape.
#include "vpsierra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool HaveSox() { return std::system("command -v sox > /dev/null 2>&1") == 0; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Dir {
  std::filesystem::path path;
  Dir() {
    char t[] = "/tmp/sierra_soxXXXXXX";
    path = mkdtemp(t);
  }
  ~Dir() { std::filesystem::remove_all(path); }
};

// sox's 16-bit samples of mu-law bytes.
std::string SoxDecode(const Dir& d, const std::string& ulaw) {
  const std::string in = (d.path / "in.ul").string(), out = (d.path / "out.raw").string();
  std::ofstream(in, std::ios::binary) << ulaw;
  const std::string cmd = "sox -t ul -r 8000 -c 1 " + in + " -t raw -e signed-integer -b 16 " + out;
  if (std::system(cmd.c_str()) != 0) return "";
  return Slurp(out);
}

int16_t At(const std::string& pcm, size_t i) {
  int16_t v;
  std::memcpy(&v, pcm.data() + 2 * i, 2);
  return v;
}

TEST(SierraSox, EveryCodeIsInvertedMuLaw) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  Dir d;
  BYTE codes[256];
  std::string ulaw;
  for (int i = 0; i < 256; ++i) {
    codes[i] = static_cast<BYTE>(i);
    ulaw += static_cast<char>(~i & 0xFF);
  }
  BYTE ours[512];
  WORD n = 0;
  ASSERT_EQ(SVP_devmodemtowave(0, codes, 256, ours, &n), 0);
  ASSERT_EQ(n, 512);
  const std::string theirs = SoxDecode(d, ulaw);
  ASSERT_EQ(theirs.size(), 512u);
  for (int i = 0; i < 256; ++i) {
    int16_t v;
    std::memcpy(&v, ours + 2 * i, 2);
    const int mu = std::abs(At(theirs, size_t(i)));
    const int want = (i & 0x80 ? -1 : 1) * (mu + 132);  // mu-law's level, without its bias
    EXPECT_EQ(v, want) << "code " << i;
  }
}

// The coder's table (negative full scale is loud, not silence) and a tone
// coded by us and decoded by sox.
TEST(SierraSox, CoderTableAndTone) {
  struct Case {
    int sample;
    BYTE code;
  } cases[] = {{0, 0x00},       {4 * 31, 0x00},  {4 * 40, 0x04},   {4 * 100, 0x19},  {4 * 1000, 0x4F}, {4 * 64, 0x0F},
               {4 * 67, 0x0F},  {-4 * 64, 0x90}, {4 * 8191, 0x7F}, {32767, 0x7F},    {-32768, 0xFF},   {-4 * 8191, 0xFF},
               {3, 0x00}};  // a quarter of the sample is coded
  for (const Case& c : cases) {
    const int16_t s = static_cast<int16_t>(c.sample);
    BYTE in[2];
    std::memcpy(in, &s, 2);
    BYTE out = 0xAA;
    WORD n = 0;
    ASSERT_EQ(SVP_devwavetomodem(0, in, 2, &out, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out, c.code) << c.sample;
  }
  WORD rate = 0, block = 0;
  SVP_devwavetomodeminit(0, 8, &rate, &block);
  EXPECT_EQ(block, 72);
  SVP_devmodemtowaveinit(0, 8, &rate, &block);
  EXPECT_EQ(block, 18);

  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  Dir d;
  const int count = 8000;
  std::string pcm(size_t(count) * 2, '\0');
  for (int i = 0; i < count; ++i) {
    const int16_t s = static_cast<int16_t>(24000 * std::sin(2 * M_PI * 440 * i / 8000.0));  // 6000 in the code
    std::memcpy(&pcm[size_t(i) * 2], &s, 2);
  }
  std::string codes(size_t(count), '\0');
  WORD n = 0;
  ASSERT_EQ(SVP_devwavetomodem(0, reinterpret_cast<const BYTE*>(pcm.data()), static_cast<SHORT>(pcm.size()),
                               reinterpret_cast<BYTE*>(&codes[0]), &n),
            0);
  ASSERT_EQ(n, count);
  EXPECT_EQ(codes.find('\x10'), std::string::npos);
  std::string ulaw;
  for (char c : codes) ulaw += static_cast<char>(~c);
  const std::string back = SoxDecode(d, ulaw);
  ASSERT_EQ(back.size(), pcm.size());
  double err = 0, sig = 0;
  for (int i = 0; i < count; ++i) {
    const double a = At(pcm, size_t(i)), b = At(back, size_t(i));
    err += (a - b) * (a - b);
    sig += a * a;
  }
  // mu-law's own error: about 38 dB below the signal at this level
  EXPECT_GT(10 * std::log10(sig / err), 30.0);
}

}  // namespace
