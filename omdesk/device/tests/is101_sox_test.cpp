// Family 7's sample code against sox: the code with bit 7 flipped is
// G.711 mu-law, and every one of the 256 codes decodes to sox's value
// without mu-law's bias: sign x (|sox| + 132) with mu-law's sign (the same
// 16-bit level the modem plays).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kovtestfix.h"
#include "vpis101.h"

namespace {

TEST(Is101Sox, Family7CodeIsMuLawWithBit7Flipped) {
  if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  kovtest::TempDir dir("is101sox");
  const std::string ul = dir.path() + "/codes.ul", raw = dir.path() + "/codes.raw";
  {
    std::ofstream out(ul, std::ios::binary);
    for (int b = 0; b < 256; ++b) out.put(char(b ^ 0x80));
  }
  ASSERT_EQ(std::system(("sox -t ul -r 8000 -c 1 " + ul + " -t raw -e signed -b 16 " + raw).c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  std::string pcm((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(pcm.size(), 512u);
  for (int b = 0; b < 256; ++b) {
    const int sox = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * b]) | static_cast<uint8_t>(pcm[2 * b + 1]) << 8);
    // The sign is mu-law's (bit 7 clear: negative), so that its two zeros keep theirs.
    const int magnitude = (sox < 0 ? -sox : sox) + 132;
    const int expected = ((b ^ 0x80) & 0x80) ? magnitude : -magnitude;
    EXPECT_EQ(AVP_decodesample(static_cast<BYTE>(b)), expected) << b;
  }
}

}  // namespace
