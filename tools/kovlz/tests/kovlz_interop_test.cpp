// kovlz against the outside tools: what kovlz packs, msexpand expands, and
// what mscompress packs, kovlz expands.
#include "lz/lz.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen() & 0xFF);
  return s;
}

int run(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()); }

bool found(const char* tool) { return tool[0] != '\0' && tool[0] != 'K'; }  // "KOV_...-NOTFOUND" when absent

TEST(KovlzInterop, BothWaysWithTheOutsideTools) {
  if (!found(MSCOMPRESS) || !found(MSEXPAND)) GTEST_SKIP() << "mscompress/msexpand are not installed";
  kovtest::TempDir dir("kovlz");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "The quick brown fox " + std::to_string(i % 13) + "\n";
  const std::pair<const char*, std::string> rows[] = {
      {"empty", ""},
      {"one byte", "z"},
      {"repetitive", std::string(100000, 'r')},
      {"text", text},
      {"random 1 MB", random_bytes(1 << 20, 11)},
  };
  for (const auto& [what, data] : rows) {
    SCOPED_TRACE(what);
    std::string plain = dir.path() + "/data.bin";
    kovtest::write_file(plain, data);
    // Ours to theirs.
    ASSERT_EQ(run(std::string(KOVLZ_TOOL) + " " + plain + " " + dir.path() + "/ours.bi_"), 0);
    ASSERT_EQ(run(std::string(MSEXPAND) + " < " + dir.path() + "/ours.bi_ > " + dir.path() + "/theirs.out"), 0);
    EXPECT_EQ(kovtest::slurp(dir.path() + "/theirs.out"), data);
    // Theirs to ours. mscompress writes <file>_ beside its input; for inputs
    // under 16 bytes it writes wrong data bytes (a fault of that tool, its
    // own msexpand gets them wrong too), so those rows go one way only.
    if (data.size() < 16) continue;
    std::remove((plain + "_").c_str());
    ASSERT_EQ(run(std::string(MSCOMPRESS) + " " + plain), 0);
    ASSERT_EQ(kovtest::slurp(plain + "_").substr(0, 4), "SZDD");
    ASSERT_EQ(run(std::string(KOVLZ_TOOL) + " -x " + plain + "_ " + dir.path() + "/ours.out"), 0);
    EXPECT_EQ(kovtest::slurp(dir.path() + "/ours.out"), data);
  }
}

TEST(KovlzInterop, DamagedFilesAreRefused) {
  kovtest::TempDir dir("kovlz");
  std::string packed = kovplat::lz_pack(std::string(5000, 'x') + "end");
  kovtest::write_file(dir.path() + "/cut.bi_", packed.substr(0, packed.size() - 3));
  EXPECT_NE(run(std::string(KOVLZ_TOOL) + " -x " + dir.path() + "/cut.bi_ " + dir.path() + "/out"), 0);
}

}  // namespace
