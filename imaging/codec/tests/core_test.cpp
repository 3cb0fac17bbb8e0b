// The pure T.4 coder: code words, line layout, EOL search, decoders and the
// line operations, checked against hand-packed bit strings and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ce_core.h"

using namespace kovce;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Packs T.4 code words (written first bit first) least significant bit first.
Bytes pack(const std::vector<std::string>& codes) {
  Bytes out;
  int bit = 0;
  for (const auto& c : codes)
    for (char ch : c) {
      if (bit % 8 == 0) out.push_back(0);
      if (ch == '1') out.back() |= static_cast<std::uint8_t>(1 << (bit % 8));
      ++bit;
    }
  return out;
}

Bytes encode(const Bytes& raw, int width) {
  Bytes out(static_cast<size_t>(maxCodedBytes(width)));
  out.resize(static_cast<size_t>(encodeLine(raw.data(), width, out.data())));
  return out;
}

Bytes lineOf(int width, std::initializer_list<std::pair<int, int>> blackSpans) {
  Bytes raw(static_cast<size_t>(width / 8), 0);
  for (auto [a, b] : blackSpans) fillBlack(raw.data(), a, b);
  return raw;
}

const std::string kEol = "000000000001";

}  // namespace

TEST(CoreEncode, GoldenLines) {
  struct Case {
    const char* what;
    Bytes raw;
    Bytes expected;
  };
  const Case cases[] = {
      {"all white 1728", lineOf(1728, {}), {0x00, 0x28, 0x9B, 0x15}},
      {"all black 1728", lineOf(1728, {{0, 1728}}),
       pack({kEol, "00110101", "0000001100101", "0000110111"})},
      // white 0, black 1, white 1727 = makeup 1664 + 63
      {"first pixel black", lineOf(1728, {{0, 1}}),
       pack({kEol, "00110101", "010", "011000", "00110100"})},
      // white 1700 = 1664 + 36, black 28; no closing white run
      {"ends in black", lineOf(1728, {{1700, 1728}}),
       pack({kEol, "011000", "00010101", "000011001100"})},
      // a run above 2623 takes the 2560 makeup more than once if needed
      {"wide run", lineOf(2624, {}), pack({kEol, "000000011111", "11011", "00110101"})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encode(c.raw, static_cast<int>(c.raw.size() * 8)), c.expected) << c.what;
  // A first black pixel puts white 0 (0xAC) at bit 4 of byte 1.
  Bytes b = encode(lineOf(1728, {{0, 1}}), 1728);
  EXPECT_EQ(b[1], 0xC8);
  EXPECT_EQ(b[2] & 0x0F, 0x0A);
}

TEST(CoreEncode, EveryRunLengthRoundTrips) {
  // Each run length of both colours, placed between runs of the other
  // colour, decodes back to the same pixels: the tables are consistent.
  for (int run = 0; run <= 2700; ++run) {
    for (int black = 0; black < 2; ++black) {
      int width = ((run + 20 + 7) / 8) * 8;
      Bytes raw(static_cast<size_t>(width / 8), black ? 0 : 0xFF);
      if (black) fillBlack(raw.data(), 10, 10 + run);
      else for (int x = 10; x < 10 + run; ++x) raw[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
      Bytes coded = encode(raw, width);
      Bytes back(raw.size());
      ASSERT_EQ(decodeLine(coded.data(), coded.size(), 12, width, back.data()), LineEnd::Complete)
          << "run " << run << " black " << black;
      ASSERT_EQ(back, raw) << "run " << run << " black " << black;
    }
  }
}

TEST(CoreEncode, RandomLinesRoundTripAndStayWithinBound) {
  std::mt19937 rng(7);
  for (int width : {8, 216, 1728, 2048, 2432, 4096}) {
    for (int t = 0; t < 300; ++t) {
      Bytes raw(static_cast<size_t>(width / 8));
      int style = t % 3;
      for (auto& b : raw)
        b = style == 0 ? static_cast<std::uint8_t>(rng())
            : style == 1 ? (rng() % 8 ? 0x00 : static_cast<std::uint8_t>(rng()))
                         : (rng() % 2 ? 0xAA : 0x55);
      Bytes coded = encode(raw, width);
      ASSERT_LE(static_cast<int>(coded.size()), maxCodedBytes(width));
      Bytes back(raw.size());
      ASSERT_EQ(decodeLine(coded.data(), coded.size(), 12, width, back.data()), LineEnd::Complete);
      ASSERT_EQ(back, raw);
    }
  }
  // The densest 1728-pixel lines: 974 bytes when they start white, one
  // more when they start black (the white 0 code comes first).
  EXPECT_EQ(encode(Bytes(216, 0x55), 1728).size(), 974u);
  EXPECT_EQ(encode(Bytes(216, 0xAA), 1728).size(), 975u);
}

TEST(CoreEncode, ConsecutiveLinesStartOnFreshBytesAndEolsAreFound) {
  Bytes page;
  std::vector<size_t> starts;
  for (int k = 0; k < 5; ++k) {
    starts.push_back(page.size());
    Bytes l = encode(lineOf(1728, {{k * 7, k * 7 + 3 + k}}), 1728);
    page.insert(page.end(), l.begin(), l.end());
  }
  size_t from = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    EXPECT_EQ(page[starts[k]], 0x00);
    EXPECT_EQ(page[starts[k] + 1] & 0x0F, 0x08);
    size_t one = 0, resume = 0;
    int bit = 0;
    ASSERT_TRUE(findEol(page.data(), from, page.size(), one, bit, resume));
    EXPECT_EQ(one, starts[k] + 1);
    EXPECT_EQ(bit, 3);
    from = one;
  }
}

TEST(CoreEol, SearchCases) {
  struct Case {
    const char* what;
    Bytes data;
    bool found;
    size_t oneByte;
    int oneBit;
  };
  const Case cases[] = {
      // 4 top zeros of 0x0F, 8 of 0x00, 1 at bit 0 of 0x01: 12 zeros.
      {"spans three bytes", {0x0F, 0x00, 0x01}, true, 2, 0},
      // 3 + 8 zeros, the 1 at bit 0: exactly 11.
      {"exactly eleven", {0x1F, 0x00, 0x01}, true, 2, 0},
      // 2 + 8 zeros and a 1: ten zeros are no EOL.
      {"ten zeros", {0x3F, 0x00, 0x01, 0xFF}, false, 0, 0},
      {"encoder EOL", {0x00, 0x08}, true, 1, 3},
      {"RTC second EOL", {0x08, 0x80}, true, 1, 7},
      {"no one bit yet", {0x00, 0x00}, false, 0, 0},
  };
  for (const auto& c : cases) {
    size_t one = 99, resume = 0;
    int bit = -1;
    bool f = findEol(c.data.data(), 0, c.data.size(), one, bit, resume);
    EXPECT_EQ(f, c.found) << c.what;
    if (f && c.found) {
      EXPECT_EQ(one, c.oneByte) << c.what;
      EXPECT_EQ(bit, c.oneBit) << c.what;
    }
  }
}

TEST(CoreDecode, BadAndShortInput) {
  Bytes good = encode(lineOf(1728, {{100, 300}, {900, 901}}), 1728);
  Bytes line(216);
  // Cut short: the codes run out.
  for (size_t n = 2; n < good.size(); ++n)
    EXPECT_NE(decodeLine(good.data(), n, 12, 1728, line.data()), LineEnd::Complete) << n;
  // Eight zero bits begin no white code.
  Bytes bad = {0x00, 0x08, 0x00, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(decodeLine(bad.data(), bad.size(), 12, 1728, line.data()), LineEnd::BadCode);
  // Runs that pass the width: the white run is cut, the black one too.
  Bytes wide = encode(lineOf(2048, {}), 2048);
  EXPECT_EQ(decodeLine(wide.data(), wide.size(), 12, 1728, line.data()), LineEnd::WhitePast);
  EXPECT_EQ(line, Bytes(216, 0));
  Bytes wideBlack = encode(lineOf(2048, {{0, 2048}}), 2048);
  EXPECT_EQ(decodeLine(wideBlack.data(), wideBlack.size(), 12, 1728, line.data()), LineEnd::BlackPast);
  EXPECT_EQ(line, Bytes(216, 0xFF));
  // A start past the data.
  EXPECT_EQ(decodeLine(good.data(), good.size(), good.size() * 8 + 3, 1728, line.data()),
            LineEnd::OutOfData);
}

// The line decoder takes short runs a group at a time; whatever the input,
// its outcome and pixels must be those of the plain run decoder.
TEST(CoreDecode, LineDecoderAgreesWithTheRunDecoder) {
  std::mt19937 rng(11);
  auto reference = [](const Bytes& data, size_t n, size_t start, int width, Bytes& line) {
    std::fill(line.begin(), line.end(), 0);
    int x = 0;
    return decodeRuns(data.data(), n, start, width, [&](bool black, int run) {
      if (black) fillBlack(line.data(), x, x + run);
      x += run;
    });
  };
  for (int round = 0; round < 4000; ++round) {
    const int width = (round % 3 == 0) ? 1728 : 8 * static_cast<int>(1 + rng() % 300);
    Bytes raw(static_cast<size_t>(width / 8));
    // Short dithered runs, long runs, or both across the line.
    for (int x = 0; x < width;) {
      int run = static_cast<int>(rng() % 8 == 0 ? rng() % 900 : rng() % 5) + 1;
      if (rng() % 2) fillBlack(raw.data(), x, std::min(width, x + run));
      x += run;
    }
    Bytes coded = encode(raw, width);
    switch (round % 4) {
      case 1:  // cut short anywhere
        coded.resize(2 + rng() % (coded.size() - 1));
        break;
      case 2:  // bits damaged
        for (int k = 0; k < 3; ++k) coded[2 + rng() % (coded.size() - 2)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      default:  // 0: as coded; 3: decoded against another width
        break;
    }
    const int decodeWidth = round % 4 == 3 ? 8 * static_cast<int>(1 + rng() % 300) : width;
    Bytes a(static_cast<size_t>(decodeWidth / 8)), b(a.size());
    LineEnd got = decodeLine(coded.data(), coded.size(), 12, decodeWidth, a.data());
    LineEnd want = reference(coded, coded.size(), 12, decodeWidth, b);
    ASSERT_EQ(got, want) << "round " << round;
    ASSERT_EQ(a, b) << "round " << round;
    if (round % 4 == 0) {
      ASSERT_EQ(a, raw) << "round " << round;
    }
  }
}

TEST(CoreScale, ScaledDecodingAndRawScaling) {
  // 16 pixels: black 0-3, white 4-11, black 12-15.
  Bytes raw = {0xF0, 0x0F};
  Bytes coded = encode(raw, 16);
  struct Case {
    int num, den, outBytes;
    Bytes want;
  };
  const Case cases[] = {
      {1, 1, 2, {0xF0, 0x0F}},
      {1, 2, 1, {0xC3}},        // half: 2 black, 4 white, 2 black
      {2, 1, 4, {0xFF, 0x00, 0x00, 0xFF}},
      {3, 4, 2, {0xE0, 0x70}},  // 3 black, 6 white, 3 black
  };
  for (const auto& c : cases) {
    Bytes out(static_cast<size_t>(c.outBytes), 0x55);
    decodeScaled(coded.data(), coded.size(), 12, 16, c.num, c.den, out.data(), c.outBytes);
    EXPECT_EQ(out, c.want) << c.num << "/" << c.den;
    Bytes out2(static_cast<size_t>(c.outBytes), 0x55);
    scaleRaw(raw.data(), 16, c.num, c.den, out2.data(), c.outBytes);
    EXPECT_EQ(out2, c.want) << "raw " << c.num << "/" << c.den;
  }
  // A single black pixel at half scale ends on the nearest pixel: kept.
  Bytes dot = {0x40, 0x00};
  Bytes half(1);
  scaleRaw(dot.data(), 16, 1, 2, half.data(), 1);
  EXPECT_EQ(half[0], 0x80);
}

TEST(CoreLineOps, ShrinkAndMirror) {
  Bytes in = {0x80, 0x01, 0x30, 0x00};  // pixels 0, 15, 18, 19 black
  Bytes out(2);
  shrinkLine(in.data(), out.data(), 2, false);
  EXPECT_EQ(out, (Bytes{0x81, 0x40}));
  shrinkLine(in.data(), out.data(), 2, true);
  EXPECT_EQ(out, (Bytes{0x02, 0x81}));
  Bytes m(4);
  mirrorLine(in.data(), m.data(), 4);
  EXPECT_EQ(m, (Bytes{0x00, 0x0C, 0x80, 0x01}));
  Bytes same = in;
  mirrorLine(same.data(), same.data(), 4);
  EXPECT_EQ(same, m);
  Bytes odd = {0x01, 0x02, 0x03};
  mirrorLine(odd.data(), odd.data(), 3);
  EXPECT_EQ(odd, (Bytes{0xC0, 0x40, 0x80}));
}

TEST(CoreEol, AgreesWithABitByBitSearch) {
  // Reference: the first run of 11 or more 0 bits (counted from the start
  // byte on, least significant bit first) that ends in a 1.
  auto reference = [](const Bytes& d, size_t from, size_t& oneByte, int& oneBit) {
    int zeros = 0;
    for (size_t bit = from * 8; bit < d.size() * 8; ++bit) {
      if (d[bit / 8] & (1 << (bit % 8))) {
        if (zeros >= 11) {
          oneByte = bit / 8;
          oneBit = static_cast<int>(bit % 8);
          return true;
        }
        zeros = 0;
      } else {
        ++zeros;
      }
    }
    return false;
  };
  std::mt19937 rng(12);
  for (int t = 0; t < 20000; ++t) {
    Bytes d(static_cast<size_t>(1 + rng() % 40));
    for (auto& b : d) {
      unsigned r = rng() % 10;
      b = r < 4 ? 0 : r < 6 ? static_cast<std::uint8_t>(1u << (rng() % 8)) : static_cast<std::uint8_t>(rng());
    }
    size_t from = rng() % d.size();
    size_t a = 0, r = 0, resume = 0;
    int ab = 0, rb = 0;
    bool fa = findEol(d.data(), from, d.size(), a, ab, resume);
    bool fr = reference(d, from, r, rb);
    ASSERT_EQ(fa, fr) << t;
    if (fa) {
      ASSERT_EQ(a, r) << t;
      ASSERT_EQ(ab, rb) << t;
    }
  }
}
