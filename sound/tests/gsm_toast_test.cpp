// The GSM build against libgsm's own command-line coder `toast`: the same
// input gives the same frames, and `toast -d` decodes our frames exactly as
// the library does.
#include "kovsb95.h"
#include "kovtestfix.h"
#include "sb_signal.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void write_file(const std::string& path, const void* data, size_t n) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

std::vector<BYTE> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

bool have_toast() { return std::system("command -v toast >/dev/null 2>&1") == 0; }

TEST(GsmToast, FramesBitExactBothWays) {
  if (!have_toast()) GTEST_SKIP() << "toast (libgsm-tools) is not installed";
  kovtest::TempDir tmp("kovsb95_toast");  // removed also when the test fails
  const std::string& dir = tmp.path();
  auto speech = sbtest::speechlike(16000, 14000, 321);  // 100 frames
  std::string in = dir + "/in.raw";
  write_file(in, speech.data(), speech.size() * 2);  // 16-bit, host order

  std::string cmd = "toast -l -c '" + in + "' > '" + dir + "/toast.gsm'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto theirs = read_file(dir + "/toast.gsm");

  std::vector<BYTE> ours;
  SB_initcompress(0, 4, 1);
  for (size_t at = 0; at + 160 <= speech.size(); at += 160) {
    BYTE frame[40];
    DWORD n = 0;
    ASSERT_EQ(SB_compress(0, speech.data() + at, 320, frame, &n), 0);
    ours.insert(ours.end(), frame, frame + n);
  }
  ASSERT_EQ(ours.size(), 100u * 33);
  EXPECT_EQ(ours, theirs);

  // Our frames decoded by toast and by us give the same samples.
  write_file(dir + "/ours.gsm", ours.data(), ours.size());
  cmd = "toast -d -l -c '" + dir + "/ours.gsm' > '" + dir + "/back.raw'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto back = read_file(dir + "/back.raw");
  std::vector<BYTE> mine;
  SB_initdecompress(0, 4, 1);
  for (size_t at = 0; at < ours.size(); at += 33) {
    int16_t pcm[160];
    DWORD n = 0;
    ASSERT_EQ(SB_decompress(0, ours.data() + at, 33, pcm, &n), 0);
    auto* p = reinterpret_cast<const BYTE*>(pcm);
    mine.insert(mine.end(), p, p + n);
  }
  EXPECT_EQ(mine, back);
}

}  // namespace
