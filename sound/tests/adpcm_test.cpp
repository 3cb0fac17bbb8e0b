// ADPCM build of the compression library: golden vectors worked out by hand
// from the G.721 arithmetic, stream layout, packing and the pre-filter.
#include "kovsb95.h"
#include "sb_g721.h"
#include "sb_prefilter.h"
#include "sb_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

std::vector<BYTE> compress(const std::vector<int16_t>& pcm, size_t bytes_override = SIZE_MAX) {
  std::vector<BYTE> out(pcm.size() + 8, 0xEE);
  DWORD n = 0;
  DWORD len = bytes_override == SIZE_MAX ? static_cast<DWORD>(pcm.size() * 2)
                                         : static_cast<DWORD>(bytes_override);
  EXPECT_EQ(SB_compress(0, pcm.data(), len, out.data(), &n), 0);
  out.resize(n);
  return out;
}

std::vector<int16_t> decompress(const std::vector<BYTE>& codes, int width) {
  std::vector<int16_t> out(codes.size() * (8 / width) + 4);
  DWORD n = 0;
  EXPECT_EQ(SB_decompress(0, codes.data(), static_cast<DWORD>(codes.size()), out.data(), &n),
            0);
  out.resize(n / 2);
  return out;
}

// The first sample decoded from the all-zero state for each code: from
// reconstruct() with y = 0, i.e. the antilog of the code's table entry, as
// the 16-bit sample the modem makes of it (four times the coder's value).
TEST(AdpcmGolden, FirstSampleOfEachCodeFromZeroState) {
  struct Case { int width; BYTE byte; int16_t first; };
  const Case cases[] = {
      {4, 0x00, 0},  {4, 0x01, 1},   {4, 0x02, 2},   {4, 0x03, 3},   {4, 0x04, 4},
      {4, 0x05, 6},  {4, 0x06, 7},   {4, 0x07, 10},  {4, 0x08, -10}, {4, 0x09, -7},
      {4, 0x0A, -6}, {4, 0x0B, -4},  {4, 0x0C, -3},  {4, 0x0D, -2},  {4, 0x0E, -1},
      {4, 0x0F, 0},
      // 2-bit codes c decode as the 4-bit code c << 2.
      {2, 0x00, 0},  {2, 0x01, 4},   {2, 0x02, -10}, {2, 0x03, -3},
  };
  for (const Case& c : cases) {
    SB_initdecompress(0, static_cast<SHORT>(c.width), 0);
    auto pcm = decompress({c.byte}, c.width);
    ASSERT_EQ(pcm.size(), static_cast<size_t>(8 / c.width));
    EXPECT_EQ(pcm[0], 4 * c.first) << "width " << c.width << " byte " << int(c.byte);
  }
}

// Two steps worked through by hand: code 7 gives sr = 10 and leaves
// yu = 1122, yl = 1122, ap = 32, a1 = 192, a2 = 128, b = 128; the next
// code 7 then meets y = 155 and gives 12 (the predictor adds nothing yet).
TEST(AdpcmGolden, TwoStepsOfCodeSeven) {
  SB_initdecompress(0, 4, 0);
  EXPECT_EQ(decompress({0x77}, 4), (std::vector<int16_t>{40, 48}));  // 10 and 12, as 16-bit samples

  G721STATE s;
  g721_reset(&s);
  EXPECT_EQ(g721_decode(&s, 7), 10);
  EXPECT_EQ(s.yu, 1122);
  EXPECT_EQ(s.yl, 1122);
  EXPECT_EQ(s.ap, 32);
  EXPECT_EQ(s.a[0], 192);
  EXPECT_EQ(s.a[1], 128);
  EXPECT_EQ(s.b[5], 128);
  EXPECT_EQ(s.dq[0], 296);  // 10 in float form: exponent 4, mantissa 40
  EXPECT_EQ(s.sr[0], 296);
  EXPECT_EQ(s.dms, 112);
  EXPECT_EQ(s.dml, 112);
  EXPECT_EQ(g721_decode(&s, 7), 12);
}

// First codes from the zero state, by hand: with y = 0 the log of |d| is
// compared with the quantiser table directly (d = 10: log 416, above all
// seven entries, code 7; d = 0: log 0, above -124 only, code 1). In 2-bit
// mode the code keeps its sign and high magnitude bit (7 -> 4).
TEST(AdpcmGolden, FirstCodesFromZeroState) {
  struct Case { int sl; int mask; int code; int recon; };
  const Case cases[] = {
      {10, 0xFFFF, 7, 10},  {-10, 0xFFFF, 8, -10}, {0, 0xFFFF, 1, 1},
      {3, 0xFFFF, 3, 3},    {1000, 0xFFFF, 7, 10}, {10, 0xFFFC, 4, 4},
      {-10, 0xFFFC, 8, -10},
  };
  for (const Case& c : cases) {
    G721STATE s;
    g721_reset(&s);
    int recon = 0;
    EXPECT_EQ(g721_encode(&s, c.sl, c.mask, &recon), c.code) << c.sl << " " << c.mask;
    EXPECT_EQ(recon, c.recon) << c.sl << " " << c.mask;
  }
}

// The encoder must track its decoder exactly, in both widths: the decoder
// fed with the encoder's codes rebuilds the encoder's own signal.
TEST(AdpcmCoder, EncoderTracksDecoder) {
  auto sig = sbtest::speechlike(16000, 12000);
  for (int mask : {0xFFFF, 0xFFFC}) {
    G721STATE enc, dec;
    g721_reset(&enc);
    g721_reset(&dec);
    for (size_t k = 0; k < sig.size(); k++) {
      int recon = 0;
      int code = g721_encode(&enc, sig[k] / 8, mask, &recon);
      ASSERT_EQ(code & ~mask & 15, 0);
      ASSERT_EQ(g721_decode(&dec, code), recon) << "sample " << k << " mask " << mask;
    }
  }
}

// The predictor's eight products are formed in one vector where the
// processor has one; the sums must be those of the plain arithmetic for
// every coefficient and signal, the extremes included.
TEST(AdpcmCoder, VectorPredictorAgreesWithPlainArithmetic) {
  G721STATE s;
  g721_reset(&s);
  int z = 0, p = 0;
  if (!g721_predict_vector(&s, &z, &p)) GTEST_SKIP() << "no vector unit on this processor";
  uint32_t r = 7;
  auto next = [&] { return r = r * 1103515245u + 12345u; };
  const int16_t edges[] = {0, 1, -1, 3, -4, 0x7FFF, -0x8000, 0x1FFF, -0x2000, 12288, -12288, 0x20, -0x3E0};
  for (int round = 0; round < 200000; ++round) {
    for (int i = 0; i < 6; ++i) {
      s.b[i] = round % 5 ? static_cast<int16_t>(next() >> 16) : edges[next() % 13];
      s.dq[i] = round % 7 ? static_cast<int16_t>(next() >> 16) : edges[next() % 13];
    }
    for (int i = 0; i < 2; ++i) {
      s.a[i] = static_cast<int16_t>(next() >> 16);
      s.sr[i] = round % 3 ? static_cast<int16_t>(next() >> 16) : edges[next() % 13];
    }
    int zs = 0, ps = 0, zv = 0, pv = 0;
    g721_predict_scalar(&s, &zs, &ps);
    ASSERT_TRUE(g721_predict_vector(&s, &zv, &pv));
    ASSERT_EQ(zv, zs) << "round " << round;
    ASSERT_EQ(pv, ps) << "round " << round;
  }
}

TEST(AdpcmStream, LengthsOfSilenceAndOddCounts) {
  std::vector<int16_t> silence(160, 0);
  SB_initcompress(0, 4, 0);
  EXPECT_EQ(compress(silence).size(), 80u);
  SB_initcompress(0, 2, 0);
  EXPECT_EQ(compress(silence).size(), 40u);

  // An odd number of samples: one more byte, its high nibble 0.
  auto sig = sbtest::tone(1000, 8000, 161);
  SB_initcompress(0, 4, 0);
  auto out = compress(sig);
  ASSERT_EQ(out.size(), 81u);
  EXPECT_EQ(out[80] & 0xF0, 0);
  // An odd last byte of the input is ignored: 323 bytes are 161 samples.
  SB_initcompress(0, 4, 0);
  EXPECT_EQ(compress(sig, 323).size(), 81u);

  // Every code is decoded: 2 samples per byte with 4-bit codes, 4 with
  // 2-bit codes, 2 bytes per sample.
  std::vector<BYTE> codes(80, 0x5A);
  SB_initdecompress(0, 4, 0);
  EXPECT_EQ(decompress(codes, 4).size() * 2, 320u);
  SB_initdecompress(0, 2, 0);
  EXPECT_EQ(decompress(codes, 2).size() * 2, 640u);
}

TEST(AdpcmStream, NeverEmitsTen) {
  // Noise makes every byte value likely; 10h must show up as 11h.
  std::vector<int16_t> noise(40000);
  uint32_t r = 7;
  for (auto& v : noise) {
    r = r * 1103515245u + 12345u;
    v = static_cast<int16_t>((r >> 8) & 0xFFFF) / 2;
  }
  for (int width : {4, 2}) {
    SB_initcompress(0, static_cast<SHORT>(width), 0);
    auto out = compress(noise);
    EXPECT_EQ(std::count(out.begin(), out.end(), BYTE{0x10}), 0) << "width " << width;
    EXPECT_GT(std::count(out.begin(), out.end(), BYTE{0x11}), 0) << "width " << width;
  }
}

// Packing is least significant bit first, and codes match the coder core.
TEST(AdpcmStream, PackingOrderMatchesCore) {
  auto sig = sbtest::speechlike(4000, 9000, 99);
  for (int width : {4, 2}) {
    SBFILTER f{};
    // Bring the library's filter to the same (zero-like) history: a long
    // silence lets the filter's memory die out completely.
    SB_initcompress(0, static_cast<SHORT>(width), 0);
    compress(std::vector<int16_t>(8000, 0));
    SB_initcompress(0, static_cast<SHORT>(width), 0);
    auto out = compress(sig);

    G721STATE g;
    g721_reset(&g);
    int mask = width == 2 ? 0xFFFC : 0xFFFF;
    int per = 8 / width;
    ASSERT_EQ(out.size(), sig.size() / per);
    for (size_t k = 0; k < sig.size(); k++) {
      int sl = sb_coderinput(sb_prefilter(&f, sig[k] / 32768.0f));
      int code = g721_encode(&g, sl, mask) >> (width == 2 ? 2 : 0);
      int got = (out[k / per] >> ((k % per) * width)) & ((1 << width) - 1);
      int b = out[k / per];
      if (b == 0x11) continue;  // may stand for 10h
      ASSERT_EQ(got, code) << "width " << width << " sample " << k;
    }
  }
}

// Pieces end on byte boundaries, so compressing in pieces gives the same
// stream as in one call; decompression in pieces likewise.
TEST(AdpcmStream, PiecesConcatenate) {
  auto sig = sbtest::speechlike(8000, 9000, 5);
  for (int width : {4, 2}) {
    SB_initcompress(0, static_cast<SHORT>(width), 0);
    compress(std::vector<int16_t>(8000, 0));
    SB_initcompress(0, static_cast<SHORT>(width), 0);
    auto whole = compress(sig);
    SB_initcompress(0, static_cast<SHORT>(width), 0);
    compress(std::vector<int16_t>(8000, 0));
    SB_initcompress(0, static_cast<SHORT>(width), 0);
    std::vector<BYTE> pieces;
    for (size_t at = 0; at < sig.size(); at += 200) {
      std::vector<int16_t> p(sig.begin() + at, sig.begin() + std::min(sig.size(), at + 200));
      auto o = compress(p);
      pieces.insert(pieces.end(), o.begin(), o.end());
    }
    EXPECT_EQ(whole, pieces) << "width " << width;

    SB_initdecompress(0, static_cast<SHORT>(width), 0);
    auto dwhole = decompress(whole, width);
    SB_initdecompress(0, static_cast<SHORT>(width), 0);
    std::vector<int16_t> dpieces;
    for (size_t at = 0; at < whole.size(); at += 37) {
      std::vector<BYTE> p(whole.begin() + at, whole.begin() + std::min(whole.size(), at + 37));
      auto o = decompress(p, width);
      dpieces.insert(dpieces.end(), o.begin(), o.end());
    }
    EXPECT_EQ(dwhole, dpieces) << "width " << width;
  }
}

// Initialisation resets the coder but not the pre-filter: a second stream
// starts with the filter history the first one left.
TEST(AdpcmStream, FilterHistoryCarriesAcrossStreams) {
  auto loud = sbtest::tone(1000, 20000, 400);
  auto piece = sbtest::tone(600, 4000, 64);
  SB_initcompress(0, 4, 0);
  compress(loud);
  SB_initcompress(0, 4, 0);
  auto after_loud = compress(piece);
  SB_initcompress(0, 4, 0);
  compress(std::vector<int16_t>(8000, 0));
  SB_initcompress(0, 4, 0);
  auto after_quiet = compress(piece);
  EXPECT_NE(after_loud, after_quiet);
}

// The pre-filter passes the voice band at unity gain and removes hum and
// the top of the band.
TEST(AdpcmFilter, BandPassResponse) {
  struct Case { double hz; double min_db, max_db; };
  const Case cases[] = {{100, -200, -20}, {1000, -1, 1}, {2000, -1, 1}, {3900, -200, -10}};
  for (const Case& c : cases) {
    SBFILTER f{};
    double in = 0, out = 0;
    const int n = 16000;
    for (int i = 0; i < n; i++) {
      float x = static_cast<float>(0.25 * std::sin(2 * M_PI * c.hz * i / 8000.0));
      float y = sb_prefilter(&f, x);
      if (i >= n / 2) {
        in += double(x) * x;
        out += double(y) * y;
      }
    }
    double db = 10 * std::log10(out / in);
    EXPECT_GE(db, c.min_db) << c.hz << " Hz";
    EXPECT_LE(db, c.max_db) << c.hz << " Hz";
  }
}

// The fast sums (double, four partial sums) against the filter computed term
// by term in long double: the same single-precision output to within a few
// units of its last place.
TEST(AdpcmFilter, FastFormMatchesExtendedPrecision) {
  auto sig = sbtest::speechlike(40000, 12000, 3);
  SBFILTER fast{}, ref{};
  double worst = 0;
  size_t equal = 0;
  for (auto s : sig) {
    float a = sb_prefilter(&fast, s / 32768.0f);
    float b = sb_prefilter_reference(&ref, s / 32768.0f);
    equal += a == b;
    worst = std::max(worst, std::fabs(double(a) - double(b)));
  }
  std::printf("pre-filter: %zu of %zu outputs equal to the long double form, worst %.3g\n", equal,
              sig.size(), worst);
  EXPECT_LT(worst, 1e-6);
  EXPECT_GT(equal, sig.size() * 9 / 10);
}

// Loud input saturates in the coder input instead of wrapping round: the
// 16-bit sample y x 32768 held to 16 bits, a quarter of it for the coder.
TEST(AdpcmFilter, CoderInputSaturates) {
  struct Case { float y; int16_t v; };
  const Case cases[] = {{0.0f, 0},          {0.25f, 2048},      {-0.25f, -2048},
                        {0.5f, 4096},       {0.99f, 8110},      {1.0f, 8191},
                        {1.2f, 8191},       {-1.0f, -8192},     {-1.2f, -8192},
                        {0.49999f, 4095}};
  for (const Case& c : cases) EXPECT_EQ(sb_coderinput(c.y), c.v) << c.y;
  // At the edges of the 16-bit range: truncation toward zero, then limits.
  for (double v = 32760.0; v <= 32770.0; v += 0.25)
    for (double sign : {1.0, -1.0}) {
      float y = static_cast<float>(sign * v / 32768.0);
      double t = std::trunc(static_cast<double>(y) * 32768.0);
      int want = t > 32767.0 ? 32767 : t < -32768.0 ? -32768 : static_cast<int>(t);
      EXPECT_EQ(sb_coderinput(y), want / 4) << y;
    }

  // A full-scale 1 kHz tone drives the filter's output to the ends of the
  // 16-bit range; decoded, it is still a clean (clipped) tone of the right
  // sign, at the level it went in.
  SB_initcompress(0, 4, 0);
  compress(std::vector<int16_t>(8000, 0));
  SB_initcompress(0, 4, 0);
  auto full = sbtest::tone(1000, 32767, 8000);
  auto codes = compress(full);
  SB_initdecompress(0, 4, 0);
  auto back = decompress(codes, 4);
  SBFILTER f{};
  std::vector<int> ref;
  bool beyond = false;
  for (auto s : full) {
    float y = sb_prefilter(&f, s / 32768.0f);
    if (std::fabs(y * 32768.0) >= 32767) beyond = true;
    ref.push_back(sb_coderinput(y) * 4);
  }
  EXPECT_TRUE(beyond);
  // A steady half-scale tone stays inside the 16-bit range (its onset may
  // overshoot for a few milliseconds).
  SBFILTER h{};
  auto half = sbtest::tone(1000, 16384, 8000);
  for (size_t i = 0; i < half.size(); i++) {
    double v = std::fabs(sb_prefilter(&h, half[i] / 32768.0f) * 32768.0);
    if (i >= 800) {
      ASSERT_LT(v, 32767.0) << i;
    }
  }
  double snr = sbtest::snr_db(ref, back, 800);
  std::printf("full-scale 1 kHz, 4-bit: SNR %.1f dB\n", snr);
  EXPECT_GT(snr, 15);
}

}  // namespace
