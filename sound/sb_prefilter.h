// The band-pass pre-filter ahead of the ADPCM coder (about 400 Hz to 3.3 kHz
// at 8000 samples per second) and the scaling of its output to coder input.
#pragma once

#include <cstdint>

constexpr int SB_FILTER_ORDER = 20;

// The last 20 inputs and outputs. Their values are single precision (each
// output is rounded to float as it is made); they are kept in doubles only
// so the sums need no conversion. Each history is held twice over in a
// ring, so the last 20 values are always contiguous: x[pos .. pos+19], most
// recent first.
struct SBFILTER {
  double x[2 * SB_FILTER_ORDER];
  double y[2 * SB_FILTER_ORDER];
  int pos;
};

// One sample through the filter: x in [-1, 1), returns the filter output.
float sb_prefilter(SBFILTER* f, float x);

// The same filter computed term by term in long double: the yardstick the
// tests hold the fast form against.
float sb_prefilter_reference(SBFILTER* f, float x);

// Filter output to the coder's input. The coder works on 14-bit samples as
// the modem's own coder does, whose 16-bit samples are four times the
// coder's values: the 16-bit sample is the integer part of y x 32768 (the
// filter passes its band at unity gain), held to the 16-bit range (loud
// input saturates rather than wrapping), and the coder takes a quarter of
// it, truncated toward zero (-8192 to 8191).
int16_t sb_coderinput(float y);
