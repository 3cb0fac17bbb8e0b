// GSM build of the compression library: frame forms, refusals, reset, and
// the round-trip quality on a speech-like signal.
#include "kovsb95.h"
#include "sb_signal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<BYTE> encode_frame(const int16_t* pcm, DWORD length = 320) {
  std::vector<BYTE> out(40, 0xEE);
  DWORD n = 99;
  EXPECT_EQ(SB_compress(0, pcm, length, out.data(), &n), 0);
  out.resize(n);
  return out;
}

TEST(GsmFrames, FramedAndRawLayout) {
  auto sig = sbtest::speechlike(1600);
  SB_initcompress(0, 4, 0);
  for (int f = 0; f < 10; f++) {
    auto out = encode_frame(sig.data() + f * 160);
    ASSERT_EQ(out.size(), 38u);
    EXPECT_EQ(out[0], 0xB6);
    EXPECT_EQ(out[1], 0xB6);
    EXPECT_EQ(out[2] >> 4, 0xD);  // the GSM frame signature
    EXPECT_EQ(out[35], 0x00);
    EXPECT_EQ(out[36], 0xA5);
    EXPECT_EQ(out[37], 0xA5);
  }
  // The raw form is the same frame without the five framing bytes.
  SB_initcompress(0, 4, 0);
  auto framed = encode_frame(sig.data());
  SB_initcompress(0, 4, 1);
  auto raw = encode_frame(sig.data());
  ASSERT_EQ(raw.size(), 33u);
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), framed.begin() + 2));
  // A longer input still gives one frame from the first 160 samples.
  SB_initcompress(0, 4, 1);
  EXPECT_EQ(encode_frame(sig.data(), 1000), raw);
}

TEST(GsmFrames, ReinitialisingResetsTheCoder) {
  auto sig = sbtest::speechlike(3200, 9000, 77);
  std::vector<BYTE> first, second;
  for (auto* dst : {&first, &second}) {
    SB_initcompress(0, 4, 1);
    for (int f = 0; f < 20; f++) {
      auto o = encode_frame(sig.data() + f * 160);
      dst->insert(dst->end(), o.begin(), o.end());
    }
  }
  EXPECT_EQ(first, second);
}

TEST(GsmFrames, RefusesShortAndForeignInput) {
  std::vector<int16_t> pcm(160, 100);
  BYTE out[40];
  DWORD n = 77;
  SB_initcompress(0, 4, 1);
  EXPECT_EQ(SB_compress(0, pcm.data(), 318, out, &n), SB_ERR_FRAME);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SB_compress(0, pcm.data(), 0, out, &n), SB_ERR_FRAME);

  int16_t samples[160];
  std::fill(std::begin(samples), std::end(samples), int16_t{0x5555});
  // Raw: a first byte whose high nibble is not Dh is not a GSM frame.
  SB_initdecompress(0, 4, 1);
  BYTE bad[33] = {0x12};
  n = 77;
  EXPECT_EQ(SB_decompress(0, bad, 33, samples, &n), SB_ERR_FRAME);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(samples[0], 0x5555);  // nothing written
  BYTE good[38] = {0xB6, 0xB6, 0xD0};
  EXPECT_EQ(SB_decompress(0, good + 2, 32, samples, &n), SB_ERR_FRAME);  // short
  EXPECT_EQ(SB_decompress(0, good + 2, 33, samples, &n), 0);
  EXPECT_EQ(n, 320u);
  // Framed: the two bytes before the frame are skipped unexamined.
  SB_initdecompress(0, 4, 0);
  BYTE framed[38] = {0x00, 0x00, 0xD0};
  EXPECT_EQ(SB_decompress(0, framed, 38, samples, &n), 0);
  EXPECT_EQ(SB_decompress(0, framed, 34, samples, &n), SB_ERR_FRAME);
  framed[2] = 0x20;
  EXPECT_EQ(SB_decompress(0, framed, 38, samples, &n), SB_ERR_FRAME);
}

TEST(GsmFrames, SpeechRoundTrip) {
  auto speech = sbtest::speechlike(40000);
  for (SHORT flag : {SHORT{0}, SHORT{1}}) {
    std::vector<BYTE> stream;
    SB_initcompress(0, 4, flag);
    for (size_t at = 0; at + 160 <= speech.size(); at += 160) {
      auto o = encode_frame(speech.data() + at);
      stream.insert(stream.end(), o.begin(), o.end());
    }
    const size_t fb = flag ? 33 : 38;
    ASSERT_EQ(stream.size(), speech.size() / 160 * fb);
    SB_initdecompress(0, 4, flag);
    std::vector<int16_t> back;
    for (size_t at = 0; at < stream.size(); at += fb) {
      int16_t pcm[160];
      DWORD n = 0;
      ASSERT_EQ(SB_decompress(0, stream.data() + at, static_cast<DWORD>(fb), pcm, &n), 0);
      ASSERT_EQ(n, 320u);
      back.insert(back.end(), pcm, pcm + 160);
    }
    double snr = sbtest::snr_db(speech, back, 800);
    double corr = sbtest::correlation(speech, back, 800);
    std::printf("GSM 06.10 %s, speech-like 5 s: SNR %.1f dB (correlation %.2f)\n",
                flag ? "raw" : "framed", snr, corr);
    // GSM 06.10 keeps the spectrum rather than the exact waveform, so its
    // SNR is modest; the waveform must still follow the input closely.
    EXPECT_GT(snr, 3.0);
    EXPECT_GT(corr, 0.8);
  }
}

}  // namespace
