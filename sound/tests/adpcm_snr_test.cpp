// Round trips through the ADPCM build on a speech-like signal, measured by
// SNR and compared with spandsp's G.726 32 kbit/s decoder and coder.
#include "kovsb95.h"
#include "sb_prefilter.h"
#include "sb_signal.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct RoundTrip {
  std::vector<int> ref;          // what the coder was given (filtered), as 16-bit samples
  std::vector<BYTE> codes;
  std::vector<int16_t> decoded;
};

RoundTrip round_trip(const std::vector<int16_t>& pcm, int width) {
  RoundTrip rt;
  // A long silence first: the library's filter history then matches a
  // fresh filter, so the reference below lines up sample for sample.
  std::vector<BYTE> scratch(8000);
  std::vector<int16_t> silence(16000, 0);
  DWORD n = 0;
  SB_initcompress(0, static_cast<SHORT>(width), 0);
  SB_compress(0, silence.data(), 32000, scratch.data(), &n);

  SBFILTER f{};
  for (auto s : pcm) rt.ref.push_back(sb_coderinput(sb_prefilter(&f, s / 32768.0f)) * 4);

  SB_initcompress(0, static_cast<SHORT>(width), 0);
  rt.codes.resize(pcm.size());
  EXPECT_EQ(SB_compress(0, pcm.data(), static_cast<DWORD>(pcm.size() * 2), rt.codes.data(),
                        &n), 0);
  rt.codes.resize(n);
  SB_initdecompress(0, static_cast<SHORT>(width), 0);
  rt.decoded.resize(rt.codes.size() * (8 / width));
  EXPECT_EQ(SB_decompress(0, rt.codes.data(), n, rt.decoded.data(), &n), 0);
  rt.decoded.resize(n / 2);
  return rt;
}

std::vector<int16_t> spandsp_decode4(const std::vector<BYTE>& codes) {
  g726_state_t* s = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
  std::vector<uint8_t> unpacked;
  for (BYTE b : codes) {
    unpacked.push_back(b & 15);
    unpacked.push_back(b >> 4);
  }
  std::vector<int16_t> out(unpacked.size());
  int got = g726_decode(s, out.data(), unpacked.data(), static_cast<int>(unpacked.size()));
  g726_free(s);
  out.resize(got);
  return out;
}

TEST(AdpcmSnr, SpeechRoundTripAgainstG726Reference) {
  auto speech = sbtest::speechlike(40000);  // 5 seconds
  const size_t settle = 800;                // 0.1 s for both coders to adapt

  auto rt4 = round_trip(speech, 4);
  ASSERT_EQ(rt4.decoded.size(), speech.size());
  double snr4 = sbtest::snr_db(rt4.ref, rt4.decoded, settle);

  // The reference decoder on our stream (it starts from the recommendation's
  // initial state; ours from zero, so they agree once both have adapted).
  // Both give 16-bit samples, four times the coder's 14-bit values.
  auto theirs = spandsp_decode4(rt4.codes);
  ASSERT_EQ(theirs.size(), rt4.decoded.size());
  std::vector<int> ours4(rt4.decoded.begin(), rt4.decoded.end());
  double agree = sbtest::snr_db(theirs, ours4, settle);
  size_t same = 0;
  for (size_t i = settle; i < theirs.size(); i++) same += theirs[i] == ours4[i];

  // The reference coder's own round trip of the same coder input.
  g726_state_t* enc = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
  g726_state_t* dec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
  std::vector<int16_t> in16;
  for (int v : rt4.ref) in16.push_back(static_cast<int16_t>(v));
  std::vector<uint8_t> gc(in16.size());
  int nc = g726_encode(enc, gc.data(), in16.data(), static_cast<int>(in16.size()));
  std::vector<int16_t> gback(nc);
  g726_decode(dec, gback.data(), gc.data(), nc);
  g726_free(enc);
  g726_free(dec);
  double snr_ref = sbtest::snr_db(in16, gback, settle);

  auto rt2 = round_trip(speech, 2);
  double snr2 = sbtest::snr_db(rt2.ref, rt2.decoded, settle);
  double corr2 = sbtest::correlation(rt2.ref, rt2.decoded, settle);

  std::printf("speech-like 5 s: 4-bit SNR %.1f dB, G.726-32 reference %.1f dB, "
              "2-bit SNR %.1f dB (correlation %.2f)\n", snr4, snr_ref, snr2, corr2);
  std::printf("reference decoder on our 4-bit stream: SNR against ours %.1f dB, %zu of %zu samples equal\n",
              agree, same, theirs.size() - settle);

  EXPECT_GT(snr4, 15.0);
  EXPECT_GT(snr4, snr_ref - 3.0);  // as good as the recommendation's coder
  // The 2-bit form keeps only the sign and one magnitude bit of each 4-bit
  // code, which leaves an uneven two-level quantiser: it follows the
  // waveform coarsely (positive correlation) rather than closely.
  EXPECT_GT(corr2, 0.3);
  EXPECT_GT(agree, 30.0);
  EXPECT_GT(same, (theirs.size() - settle) * 99 / 100);
}


// The level a coded stream keeps, 4-bit: what the modem plays of it (the
// reference decoder) and what this library decodes of it are within 1 dB of
// what the coder was given (the signal within the telephone band, which is
// what the pre-filter keeps), and a 1 kHz tone comes back at the level it
// went in.
TEST(AdpcmSnr, CodedSpeechKeepsItsLevel) {
  const size_t settle = 800;
  auto rms = [&](const auto& v) {
    double sum = 0;
    for (size_t i = settle; i < v.size(); i++) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(v.size() - settle));
  };
  auto db = [](double a, double b) { return 20 * std::log10(a / b); };
  // Three tones inside the band over speech-like sound, a busy signal of
  // telephone level.
  std::vector<int16_t> busy = sbtest::speechlike(40000, 6000);
  for (double hz : {520.0, 1330.0, 2710.0}) {
    const auto t = sbtest::tone(hz, 5000, 40000);
    for (size_t i = 0; i < busy.size(); i++) busy[i] = static_cast<int16_t>(busy[i] + t[i]);
  }
  const auto rt = round_trip(busy, 4);
  SBFILTER f{};
  std::vector<double> band;
  for (auto v : busy) band.push_back(sb_prefilter(&f, v / 32768.0f) * 32768.0);
  const double given = rms(band);
  std::printf("levels (rms): given %.0f, decoded %.0f, reference decoder %.0f\n", given, rms(rt.decoded),
              rms(spandsp_decode4(rt.codes)));
  EXPECT_GT(given, 1000.0);
  EXPECT_NEAR(db(rms(rt.decoded), given), 0.0, 1.0) << "this library's decoding";
  EXPECT_NEAR(db(rms(spandsp_decode4(rt.codes)), given), 0.0, 1.0) << "the modem's decoding";
  const auto tone = sbtest::tone(1000, 20000, 8000);
  EXPECT_NEAR(db(rms(round_trip(tone, 4).decoded), rms(tone)), 0.0, 1.0) << "a 1 kHz tone";
}

}  // namespace
