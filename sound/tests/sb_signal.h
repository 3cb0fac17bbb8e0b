// Test signals and measures for the voice coders: a deterministic speech-like
// signal (voiced syllables with a gliding pitch and formants, unvoiced noise
// bursts, pauses) at 8000 samples per second, tones, and the SNR.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sbtest {

inline std::vector<int16_t> tone(double hz, double amplitude, int n, int rate = 8000) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; i++)
    v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// Speech-like: 4 syllables per second; each voiced part is a pulse train at
// 110-190 Hz shaped by two resonators (formants), each syllable starts with a
// short noise burst; a pause of 60 ms follows every syllable.
inline std::vector<int16_t> speechlike(int n, double peak = 9000, uint32_t seed = 12345) {
  std::vector<int16_t> out(n);
  uint32_t rnd = seed;
  auto noise = [&rnd]() {
    rnd = rnd * 1664525u + 1013904223u;
    return (static_cast<int>(rnd >> 16) & 0xFFFF) / 32768.0 - 1.0;
  };
  const double formants[4][2] = {{700, 1200}, {400, 2000}, {550, 1700}, {300, 2300}};
  double f1s[2] = {0, 0}, f2s[2] = {0, 0};
  double phase = 0;
  for (int i = 0; i < n; i++) {
    int syl = i / 2000;
    int pos = i % 2000;
    const double* fm = formants[syl % 4];
    double pitch = 110 + 80 * (0.5 + 0.5 * std::sin(2 * M_PI * i / 9000.0));
    double exc = 0;
    if (pos < 240) {
      exc = 0.3 * noise();  // fricative onset
    } else if (pos < 1520) {
      phase += pitch / 8000.0;
      if (phase >= 1) {
        phase -= 1;
        exc = 1.0;
      }
      exc += 0.02 * noise();
    }
    // Two second-order resonators in series give the vowel colour.
    double y = exc;
    double* states[2] = {f1s, f2s};
    for (int f = 0; f < 2; f++) {
      double r = 0.97, w = 2 * M_PI * fm[f] / 8000.0;
      double v = y + 2 * r * std::cos(w) * states[f][0] - r * r * states[f][1];
      states[f][1] = states[f][0];
      states[f][0] = v;
      y = v * (1 - r);
    }
    double env = pos < 1520 ? std::sin(M_PI * pos / 1520.0) : 0;
    out[i] = static_cast<int16_t>(std::lround(std::clamp(y * env * peak * 6, -32000.0, 32000.0)));
  }
  return out;
}

// 10 log10(signal energy / error energy) over [from, ref.size()).
template <typename A, typename B>
double snr_db(const std::vector<A>& ref, const std::vector<B>& test, size_t from = 0,
              double scale = 1.0) {
  double s = 0, e = 0;
  for (size_t i = from; i < ref.size() && i < test.size(); i++) {
    double r = ref[i], t = test[i] * scale;
    s += r * r;
    e += (r - t) * (r - t);
  }
  if (e == 0) return 200;
  return 10 * std::log10(s / e);
}

// Normalised correlation of test with ref over [from, ref.size()).
template <typename A, typename B>
double correlation(const std::vector<A>& ref, const std::vector<B>& test, size_t from = 0) {
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = from; i < ref.size() && i < test.size(); i++) {
    sxy += double(ref[i]) * test[i];
    sxx += double(ref[i]) * ref[i];
    syy += double(test[i]) * test[i];
  }
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

}  // namespace sbtest
