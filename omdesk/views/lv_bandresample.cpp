// Band-limited resampling for the converter program: a windowed sinc cut
// below the lower Nyquist rate, through a table of the kernel at 512
// sub-sample phases.
#include "lvmedia.h"

#include <algorithm>
#include <cmath>

std::vector<short> LV_bandresample(const std::vector<short>& in, int from, int to) {
  constexpr int kTaps = 16, kPhases = 512, kWidth = 2 * kTaps + 1;
  const double step = double(from) / to;
  const double cutoff = 0.45 * std::min(1.0, double(to) / from);  // cycles per input sample
  std::vector<double> kernel(kPhases * kWidth);
  for (int ph = 0; ph < kPhases; ++ph) {
    for (int j = 0; j < kWidth; ++j) {
      const double x = double(ph) / kPhases + kTaps - j;  // distance from the output point
      const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * x) / (M_PI * x);
      kernel[ph * kWidth + j] = sinc * (0.5 + 0.5 * std::cos(M_PI * x / (kTaps + 1)));
    }
  }
  std::vector<short> out(static_cast<size_t>(in.size() / step));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = i * step;
    const long centre = static_cast<long>(t);
    const double* k = &kernel[static_cast<int>((t - centre) * kPhases) * kWidth];
    double sum = 0;
    for (int j = 0; j < kWidth; ++j) {
      const long at = centre - kTaps + j;
      if (at >= 0 && at < static_cast<long>(in.size())) sum += in[at] * k[j];
    }
    out[i] = static_cast<short>(std::lround(std::clamp(sum, -32768.0, 32767.0)));
  }
  return out;
}

