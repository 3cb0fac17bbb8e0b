// 20th-order IIR band-pass: numerator g (1 - z^-2)^10, denominator given by
// its 20 coefficients. The sums run in a wider precision than the histories,
// which are kept in single precision, as the stream's sound depends on that
// rounding. The coder runs in the voice path, so the sums are split over
// four partial accumulators in double.
#include "sb_prefilter.h"

#include <cmath>

namespace {

constexpr long double kGain = 0.027228722L;

// Numerator taps at the even delays 0, 2, ..., 20 (times kGain).
constexpr long double kBinom[11] = {1, -10, 45, -120, 210, -252, 210, -120, 45, -10, 1};

constexpr long double kA[SB_FILTER_ORDER] = {
    -1.8534818L, -1.4931983L, 3.5448663L,  3.3426242L,  -6.2169795L,
    -2.8672132L, 5.1228271L,  3.4100618L,  -4.3051591L, -1.5250971L,
    1.5244952L,  1.2571938L,  -0.8852015L, -0.1285383L, -0.0417856L,
    0.1982988L,  -0.0658688L, 0.0384827L,  -0.0537634L, 0.0228010L};

// Numerator taps for x[n-2], x[n-4], ..., x[n-20] (the odd delays have
// none) and the negated denominator for y[n-1] .. y[n-20], in double.
struct Taps {
  double b[SB_FILTER_ORDER / 2];
  double a[SB_FILTER_ORDER];
};
constexpr Taps make_taps() {
  Taps t{};
  for (int m = 1; m <= SB_FILTER_ORDER / 2; m++)
    t.b[m - 1] = static_cast<double>(kGain * kBinom[m]);
  for (int k = 1; k <= SB_FILTER_ORDER; k++) t.a[k - 1] = static_cast<double>(-kA[k - 1]);
  return t;
}
constexpr Taps kTaps = make_taps();

inline void push(SBFILTER* f, float x, float y) {
  // Step back one place in the ring and store each value in both halves.
  f->pos = f->pos == 0 ? SB_FILTER_ORDER - 1 : f->pos - 1;
  f->x[f->pos] = f->x[f->pos + SB_FILTER_ORDER] = x;
  f->y[f->pos] = f->y[f->pos + SB_FILTER_ORDER] = y;
}

}  // namespace

float sb_prefilter(SBFILTER* f, float x) {
  const double* xh = f->x + f->pos;
  const double* yh = f->y + f->pos;
  double acc[4] = {static_cast<double>(kGain) * x, 0, 0, 0};
  for (int m = 0; m < SB_FILTER_ORDER / 2; m += 2) {
    acc[2] += kTaps.b[m] * xh[2 * m + 1];
    acc[3] += kTaps.b[m + 1] * xh[2 * m + 3];
  }
  for (int k = 0; k < SB_FILTER_ORDER; k += 4)
    for (int j = 0; j < 4; j++) acc[j] += kTaps.a[k + j] * yh[k + j];
  float y = static_cast<float>((acc[0] + acc[1]) + (acc[2] + acc[3]));
  push(f, x, y);
  return y;
}

float sb_prefilter_reference(SBFILTER* f, float x) {
  const double* xh = f->x + f->pos;
  const double* yh = f->y + f->pos;
  long double acc = kGain * x;
  for (int m = 1; m <= 10; m++) acc += kGain * kBinom[m] * xh[2 * m - 1];
  for (int k = 0; k < SB_FILTER_ORDER; k++) acc -= kA[k] * yh[k];
  float y = static_cast<float>(acc);
  push(f, x, y);
  return y;
}

int16_t sb_coderinput(float y) {
  // Truncated toward zero and held to 16 bits: the limits are tested on the
  // value before truncation, so the conversion itself is the processor's
  // truncating one, with no call into the maths library.
  double v = static_cast<double>(y) * 32768.0;
  const int s = v >= 32767.0 ? 32767 : v <= -32768.0 ? -32768 : static_cast<int>(v);
  return static_cast<int16_t>(s / 4);
}
