// The ADPCM build's stream pinned by digest, in a process of its own.
#include "kovsb95.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The coded stream of five seconds of a loud, busy signal, and its decoding,
// pinned by digest: the coder's arithmetic may be rearranged for speed, but
// no byte of the stream and no sample of its decoding may change.
TEST(AdpcmStream, LongSignalDigestsStayTheSame) {
  std::vector<int16_t> pcm(40000);
  uint32_t r = 12345;
  for (size_t i = 0; i < pcm.size(); i++) {
    r = r * 1664525u + 1013904223u;
    double t = static_cast<double>(i) / 8000.0;
    double s = 7000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * (300 + 400 * t) * t) +
               static_cast<double>(static_cast<int>((r >> 16) & 0x1FFF) - 4096);
    if ((i / 4000) % 3 == 2) s *= 4;  // bursts past full scale
    pcm[i] = static_cast<int16_t>(std::clamp(s, -32768.0, 32767.0));
  }
  auto fnv = [](auto begin, auto end) {
    uint64_t h = 1469598103934665603ull;
    for (auto it = begin; it != end; ++it) {
      h ^= static_cast<uint16_t>(*it);
      h *= 1099511628211ull;
    }
    return h;
  };
  struct Case { int width; size_t bytes; uint64_t codes, samples; };
  // (Pinned again when the coder took its input, and gave its output, at the
  // modem's level: four times the coder's 14-bit values.)
  const Case cases[] = {{4, 20000, 0x44d07b0c561ce8bdull, 0x42eb5825982edf62ull},
                        {2, 10000, 0x03b1e42a6caf3751ull, 0x89de715d0ec1806dull}};
  // The filter's history carries across streams, so this test has a process
  // of its own: the filter starts from rest, the 2-bit stream follows the
  // 4-bit one.
  for (const Case& c : cases) {
    SB_initcompress(0, static_cast<SHORT>(c.width), 0);
    std::vector<BYTE> codes(pcm.size() + 8);
    DWORD n = 0;
    ASSERT_EQ(SB_compress(0, pcm.data(), static_cast<DWORD>(pcm.size() * 2), codes.data(), &n), 0);
    codes.resize(n);
    ASSERT_EQ(codes.size(), c.bytes) << c.width;
    EXPECT_EQ(fnv(codes.begin(), codes.end()), c.codes) << c.width;
    SB_initdecompress(0, static_cast<SHORT>(c.width), 0);
    std::vector<int16_t> back(codes.size() * static_cast<size_t>(8 / c.width));
    DWORD m = 0;
    ASSERT_EQ(SB_decompress(0, codes.data(), n, back.data(), &m), 0);
    back.resize(m / 2);
    ASSERT_GE(back.size(), pcm.size());
    EXPECT_EQ(fnv(back.begin(), back.begin() + static_cast<long>(pcm.size())), c.samples) << c.width;
  }
}

}  // namespace
