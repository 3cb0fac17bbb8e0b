// G.721 4-bit ADPCM coder state and the per-sample encode and decode steps
// used by the ADPCM build. The arithmetic follows the CCITT recommendation
// in its 16-bit integer form, with the tone detector held at 0.
#pragma once

#include <cstdint>

struct G721STATE {
  int32_t yl;       // locked step-size scale factor
  int16_t yu;       // unlocked step-size scale factor
  int16_t dms;      // short-term energy estimate
  int16_t dml;      // long-term energy estimate
  int16_t ap;       // speed-control value
  // The eight predictor coefficients and, in the same order, the eight
  // signals they weigh: zero predictor b[i] with dq[i], pole predictor a[i]
  // with sr[i]. Kept side by side so the eight products are formed at once.
  int16_t b[6];     // zero predictor coefficients
  int16_t a[2];     // pole predictor coefficients
  int16_t dq[6];    // last six quantised differences, 11-bit float form
  int16_t sr[2];    // last two reconstructed signals, 11-bit float form
  int16_t pk[2];    // signs of the last two partial reconstructed signals
  int16_t td;       // tone detector (always 0 in this coder)
};

// Every field zero: the starting state of each stream.
void g721_reset(G721STATE* s);

// The two predictor sums (zero predictor, pole predictor) computed with or
// without the vector unit; both give the same numbers. Exposed for tests.
void g721_predict_scalar(const G721STATE* s, int* sezi, int* pole);
bool g721_predict_vector(const G721STATE* s, int* sezi, int* pole);  // false: no vector unit

// Encode one sample sl; mask limits the code (0xFFFF for 4-bit, 0xFFFC for
// 2-bit) before the state update, so the encoder tracks its decoder. Returns
// the masked 4-bit code; *recon (if given) receives the reconstructed signal.
int g721_encode(G721STATE* s, int sl, int mask, int* recon = nullptr);

// Decode one 4-bit code and return the reconstructed signal.
int g721_decode(G721STATE* s, int code);
