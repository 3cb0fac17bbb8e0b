// Cost of the GSM build of KOVSB95 over calling libgsm directly, per second
// of 8000-sample audio: the same frames, coded both ways in the same run.
#include "kovsb95.h"

#include <benchmark/benchmark.h>
#include <gsm.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

// 50 frames of 160 samples are 8000 samples, 20 ms to a frame.
constexpr int kFrames = 50;  // one second
// libgsm codes fixed frames of 160 samples, so the buffers must hold whole frames.
constexpr int kFrameSamples = 160;

const std::vector<int16_t>& one_second() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> v(kFrames * kFrameSamples);
    uint32_t r = 1;
    for (size_t i = 0; i < v.size(); i++) {
      r = r * 1664525u + 1013904223u;
      // The peak is about 9512, well inside 16 bits, so the cast below can't overflow.
      double s = 6000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 8000.0) +
                 3000 * std::sin(2 * M_PI * 1250 * static_cast<double>(i) / 8000.0) + ((r >> 20) & 0x3FF) - 512;
      v[i] = static_cast<int16_t>(s);
    }
    return v;
  }();
  return pcm;
}

using Clock = std::chrono::steady_clock;

double ours_encode(std::vector<BYTE>& out) {
  const auto& pcm = one_second();
  auto t0 = Clock::now();
  // The setup is timed here because bare_encode times gsm_create and gsm_destroy.
  SB_initcompress(0, 0, 0);
  for (int f = 0; f < kFrames; f++) {
    DWORD n = 0;
    // Each call takes one frame of 320 bytes and writes to its own 38-byte slot: frame 2 starts at
    // byte 76.
    SB_compress(0, pcm.data() + f * kFrameSamples, kFrameSamples * 2, out.data() + f * 38, &n);
  }
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Writes libgsm's 33-byte frames at the same 38-byte spacing, two bytes into each slot, so both
// ways touch memory alike.
double bare_encode(std::vector<BYTE>& out) {
  const auto& pcm = one_second();
  auto t0 = Clock::now();
  gsm g = gsm_create();
  for (int f = 0; f < kFrames; f++) {
    // libgsm takes the samples where they are.
    gsm_encode(g, const_cast<gsm_signal*>(pcm.data() + f * kFrameSamples), out.data() + f * 38 + 2);
  }
  gsm_destroy(g);
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double ours_decode(const std::vector<BYTE>& in, std::vector<int16_t>& pcm) {
  auto t0 = Clock::now();
  SB_initdecompress(0, 0, 0);
  for (int f = 0; f < kFrames; f++) {
    DWORD n = 0;
    SB_decompress(0, in.data() + f * 38, 38, pcm.data() + f * kFrameSamples, &n);
  }
  benchmark::DoNotOptimize(pcm.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double bare_decode(const std::vector<BYTE>& in, std::vector<int16_t>& pcm) {
  auto t0 = Clock::now();
  gsm g = gsm_create();
  for (int f = 0; f < kFrames; f++) {
    // The libgsm frame lies two bytes into the slot, which is how a stream from ours_encode can be
    // read here. The cast is needed because gsm_decode takes a pointer to non-const bytes.
    gsm_decode(g, const_cast<gsm_byte*>(in.data() + f * 38 + 2), pcm.data() + f * kFrameSamples);
  }
  gsm_destroy(g);
  benchmark::DoNotOptimize(pcm.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Both ways alternately in one loop: the overhead of ours in per cent.
void BM_Overhead(benchmark::State& state) {
  std::vector<BYTE> coded(kFrames * 38);
  std::vector<int16_t> pcm(kFrames * kFrameSamples);
  // One stream, coded before the loop, feeds both decoders, so they do the same work.
  ours_encode(coded);
  double oe = 0, be = 0, od = 0, bd = 0;
  for (auto _ : state) {
    std::vector<BYTE> scratch(kFrames * 38);
    // The times are summed over the iterations, not reduced to the best one; scratch keeps the
    // coding away from the stream being decoded.
    oe += ours_encode(scratch);
    be += bare_encode(scratch);
    od += ours_decode(coded, pcm);
    bd += bare_decode(coded, pcm);
  }
  // 105 ms against 100 ms gives 5; a negative figure means ours took less time.
  state.counters["encode_overhead_pct"] = be > 0 ? (oe / be - 1) * 100 : 0;
  state.counters["decode_overhead_pct"] = bd > 0 ? (od / bd - 1) * 100 : 0;
  state.counters["libgsm_encode_us_per_audio_s"] = be * 1e6 / static_cast<double>(state.iterations());
}

// At least two seconds of running evens out the noise in a small difference.
BENCHMARK(BM_Overhead)->MinTime(2.0);

}  // namespace
