// Speed of the ADPCM build's coder against spandsp's G.726 32 kbit/s coder,
// per second of 8000-sample audio, measured in the same run.
#include "kovsb95.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <spandsp.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Makes the samples once, so building them stays out of the loops and each coder gets the same
// input.
const std::vector<int16_t>& one_second() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> v(8000);
    uint32_t r = 1;
    for (int i = 0; i < 8000; i++) {
      // The unsigned arithmetic wraps at 32 bits, so the noise is the same on every run.
      r = r * 1664525u + 1013904223u;
      // Two tones, 440 and 1250 Hz, with noise from -512 to 511. The sum stays within about 9512
      // either way, so the cast to 16 bits can't overflow.
      double s = 6000 * std::sin(2 * M_PI * 440 * i / 8000.0) +
                 3000 * std::sin(2 * M_PI * 1250 * i / 8000.0) + ((r >> 20) & 0x3FF) - 512;
      v[i] = static_cast<int16_t>(s);
    }
    return v;
  }();
  return pcm;
}

// Codes one second and gives the time it took. The setup is inside the timing, as it is for
// spandsp, so each call starts afresh.
double ours_once(std::vector<BYTE>& out) {
  const auto& pcm = one_second();
  DWORD n = 0;
  auto t0 = std::chrono::steady_clock::now();
  SB_initcompress(0, 4, 0);
  // The length is in bytes, two per sample: 16000 for 8000 samples.
  SB_compress(0, pcm.data(), static_cast<DWORD>(pcm.size() * 2), out.data(), &n);
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One spandsp state, allocated once and re-initialised for each second.
g726_state_t* spandsp_state() {
  // g726_init allocates when it is given a null state. Doing it once keeps the allocation out of
  // the repeated timings.
  static g726_state_t* st = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
  return st;
}

double spandsp_once(std::vector<BYTE>& out) {
  const auto& pcm = one_second();
  g726_state_t* st = spandsp_state();
  auto t0 = std::chrono::steady_clock::now();
  // The coder adapts to what it has coded, so without this each second would start from the state
  // the last one left.
  g726_init(st, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
  g726_encode(st, out.data(), pcm.data(), static_cast<int>(pcm.size()));
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One call codes one second of audio, so iterations per second is also audio seconds per second:
// 1000 iterations in 0.5 s give 2000.
void BM_OursCompress(benchmark::State& state) {
  std::vector<BYTE> out(8000);
  for (auto _ : state) ours_once(out);
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SpandspG726Encode(benchmark::State& state) {
  std::vector<BYTE> out(8000);
  for (auto _ : state) spandsp_once(out);
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OursDecompress(benchmark::State& state) {
  // 8000 samples at 4 bits each fill exactly 4000 bytes.
  std::vector<BYTE> codes(4000);
  ours_once(codes);
  std::vector<int16_t> pcm(8000);
  for (auto _ : state) {
    DWORD n = 0;
    // The decoder is set up again for each pass, because the codes were made from a fresh coder.
    SB_initdecompress(0, 4, 0);
    SB_decompress(0, codes.data(), 4000, pcm.data(), &n);
    benchmark::DoNotOptimize(pcm.data());
  }
}

void BM_SpandspG726Decode(benchmark::State& state) {
  std::vector<BYTE> codes(4000);
  // Each decoder is fed the stream of its own coder, so neither has to read the other's format.
  spandsp_once(codes);
  std::vector<int16_t> pcm(8000);
  for (auto _ : state) {
    g726_state_t* st = spandsp_state();
    g726_init(st, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    g726_decode(st, pcm.data(), codes.data(), 4000);
    benchmark::DoNotOptimize(pcm.data());
  }
}

// Both coders, alternately, in one loop: the ratio of their best times (the
// least disturbed second of each, so a busy machine hurts neither side), for
// coding and for decoding.
void BM_Ratio(benchmark::State& state) {
  // The timed coding writes to out, which leaves the two saved streams unchanged for the decoders.
  std::vector<BYTE> out(8000), ourcodes(4000), theircodes(4000);
  std::vector<int16_t> pcm(8000);
  ours_once(ourcodes);
  spandsp_once(theircodes);
  double ours = 1e30, theirs = 1e30, oursd = 1e30, theirsd = 1e30;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    ours = std::min(ours, ours_once(out));
    theirs = std::min(theirs, spandsp_once(out));
    auto t0 = Clock::now();
    DWORD n = 0;
    SB_initdecompress(0, 4, 0);
    SB_decompress(0, ourcodes.data(), 4000, pcm.data(), &n);
    benchmark::DoNotOptimize(pcm.data());
    // t1 ends our decoding and starts spandsp's, whose setup is therefore timed like ours.
    auto t1 = Clock::now();
    g726_state_t* st = spandsp_state();
    g726_init(st, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    g726_decode(st, pcm.data(), theircodes.data(), 4000);
    benchmark::DoNotOptimize(pcm.data());
    auto t2 = Clock::now();
    oursd = std::min(oursd, std::chrono::duration<double>(t1 - t0).count());
    theirsd = std::min(theirsd, std::chrono::duration<double>(t2 - t1).count());
  }
  // Theirs over ours, so above 1 means ours is faster: 30 us against 20 us gives 1.5.
  state.counters["speed_ratio"] = theirs / ours;
  state.counters["decode_speed_ratio"] = theirsd / oursd;
  state.counters["ours_us_per_audio_s"] = ours * 1e6;
  state.counters["spandsp_us_per_audio_s"] = theirs * 1e6;
}

BENCHMARK(BM_OursCompress);
BENCHMARK(BM_SpandspG726Encode);
BENCHMARK(BM_OursDecompress);
BENCHMARK(BM_SpandspG726Decode);
BENCHMARK(BM_Ratio);

}  // namespace
