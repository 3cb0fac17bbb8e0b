// G.721 ADPCM: quantiser, inverse quantiser, adaptive predictor and
// scale-factor adaptation, in the recommendation's fixed-point arithmetic.
#include "sb_g721.h"

#include <bit>
#include <cstdlib>

namespace {

constexpr int16_t qtab_721[7] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int16_t dqlntab[16] = {-2048, 4, 135, 213, 273, 323, 373, 425,
                                 425,   373, 323, 273, 213, 135, 4, -2048};
constexpr int16_t witab[16] = {-12, 18, 41, 64, 112, 198, 355, 1122,
                               1122, 355, 198, 112, 64, 41, 18, -12};
constexpr int16_t fitab[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00,
                               0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};

// Number of powers of two 1, 2, 4, ... 0x4000 that are not above val: the
// bit length of val, held to 15.
inline int quan_pow2(int val) {
  if (val <= 0) return 0;
  int n = std::bit_width(static_cast<unsigned>(val));
  return n > 15 ? 15 : n;
}

// Multiply a predictor coefficient by a signal held in 11-bit float form.
// The coefficients here are at most 13 bits in magnitude; the mantissa is
// normalised to 6 bits and the result scaled in one shift, without branches,
// since this runs eight times per sample.
inline int fmult(int an, int srn) {
  int anmag = an > 0 ? an : ((-an) & 0x1FFF);
  int bw = std::bit_width(static_cast<unsigned>(anmag));
  int anexp = bw - 6;
  int anmant = anmag == 0 ? 32 : (anmag << 6) >> bw;
  int wanexp = anexp + ((srn >> 6) & 0xF) - 13;  // -19 .. 9
  uint64_t wanmant = static_cast<uint64_t>((anmant * (srn & 077) + 0x30) >> 4);
  int retval = static_cast<int>(((wanmant << 19) >> (19 - wanexp)) & 0x7FFF);
  int neg = (an ^ srn) >> 31;  // all ones when the signs differ
  return (retval ^ neg) - neg;
}

inline int predictor_zero(const G721STATE* s) {
  int sezi = fmult(s->b[0] >> 2, s->dq[0]);
  for (int i = 1; i < 6; i++) sezi += fmult(s->b[i] >> 2, s->dq[i]);
  return sezi;
}

inline int predictor_pole(const G721STATE* s) {
  return fmult(s->a[1] >> 2, s->sr[1]) + fmult(s->a[0] >> 2, s->sr[0]);
}

inline int step_size(const G721STATE* s) {
  if (s->ap >= 256) return s->yu;
  int y = s->yl >> 6;
  int dif = s->yu - y;
  int al = s->ap >> 2;
  if (dif > 0)
    y += (dif * al) >> 6;
  else if (dif < 0)
    y += (dif * al + 0x3F) >> 6;
  return y;
}

inline int quantize(int d, int y) {
  int16_t dqm = static_cast<int16_t>(std::abs(d));
  int exp = quan_pow2(dqm >> 1);
  int mant = ((dqm << 7) >> exp) & 0x7F;
  int16_t dl = static_cast<int16_t>((exp << 7) + mant);
  int16_t dln = static_cast<int16_t>(dl - (y >> 2));
  int i = 0;  // entries of the (ascending) table not above dln
  for (int k = 0; k < 7; k++) i += dln >= qtab_721[k];
  if (d < 0) return 15 - i;
  if (i == 0) return 15;
  return i;
}

inline int reconstruct(int sign, int dqln, int y) {
  int16_t dql = static_cast<int16_t>(dqln + (y >> 2));
  if (dql < 0) return sign ? -0x8000 : 0;
  int dex = (dql >> 7) & 15;
  int dqt = 128 + (dql & 127);
  int dq = (dqt << 7) >> (14 - dex);
  return sign ? dq - 0x8000 : dq;
}

// 11-bit float form: 4-bit exponent, 6-bit mantissa, and -0x400 for a
// negative value; a zero magnitude is held as 0x20 (0xFC20 when negative).
inline int16_t float_form(int mag, bool negative) {
  int exp = quan_pow2(mag);
  int f = mag == 0 ? 0x20 : (exp << 6) + ((mag << 6) >> exp);
  return static_cast<int16_t>(negative ? f - 0x400 : f);
}

void update(G721STATE* s, int y, int wi, int fi, int dq, int sr, int dqsez) {
  int16_t pk0 = dqsez < 0 ? 1 : 0;
  int16_t mag = static_cast<int16_t>(dq & 0x7FFF);

  // Scale factor adaptation.
  int yu = y + ((wi - y) >> 5);
  if (yu < 544)
    yu = 544;
  else if (yu > 5120)
    yu = 5120;
  s->yu = static_cast<int16_t>(yu);
  s->yl += s->yu + ((-s->yl) >> 6);

  // Predictor coefficients. The tone detector is never set, so the
  // coefficients are always adapted and never reset.
  int16_t pks1 = pk0 ^ s->pk[0];
  int a2p = s->a[1] - (s->a[1] >> 7);
  if (dqsez != 0) {
    int fa1 = pks1 ? s->a[0] : -s->a[0];
    if (fa1 < -8191)
      a2p -= 0x100;
    else if (fa1 > 8191)
      a2p += 0xFF;
    else
      a2p += fa1 >> 5;
    if (pk0 ^ s->pk[1]) {
      if (a2p <= -12160)
        a2p = -12288;
      else if (a2p >= 12416)
        a2p = 12288;
      else
        a2p -= 0x80;
    } else if (a2p <= -12416) {
      a2p = -12288;
    } else if (a2p >= 12160) {
      a2p = 12288;
    } else {
      a2p += 0x80;
    }
  }
  s->a[1] = static_cast<int16_t>(a2p);

  int a1 = s->a[0] - (s->a[0] >> 8);
  if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
  int a1ul = 15360 - static_cast<int16_t>(a2p);
  if (a1 < -a1ul)
    a1 = -a1ul;
  else if (a1 > a1ul)
    a1 = a1ul;
  s->a[0] = static_cast<int16_t>(a1);

  const int step = (dq & 0x7FFF) ? 128 : 0;
  for (int cnt = 0; cnt < 6; cnt++) {
    int b = s->b[cnt] - (s->b[cnt] >> 8);
    int differ = (dq ^ s->dq[cnt]) >> 31;  // all ones when the signs differ
    b += (step ^ differ) - differ;
    s->b[cnt] = static_cast<int16_t>(b);
  }

  for (int cnt = 5; cnt > 0; cnt--) s->dq[cnt] = s->dq[cnt - 1];
  s->dq[0] = float_form(mag, static_cast<int16_t>(dq) < 0);

  s->sr[1] = s->sr[0];
  // -32768 has no magnitude in 15 bits and is held as a negative zero.
  int16_t sr16 = static_cast<int16_t>(sr);
  s->sr[0] = float_form(std::abs(static_cast<int>(sr16)) & 0x7FFF, sr16 < 0);

  s->pk[1] = s->pk[0];
  s->pk[0] = pk0;

  // Adaptation speed control, without the tone and transition shortcuts.
  s->dms = static_cast<int16_t>(s->dms + ((fi - s->dms) >> 5));
  s->dml = static_cast<int16_t>(s->dml + (((fi << 2) - s->dml) >> 7));
  bool fast = y < 1536 || std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3);
  int target = fast ? 0x200 : 0;
  s->ap = static_cast<int16_t>(s->ap + ((target - s->ap) >> 4));
}

// The common tail of encoder and decoder: reconstruct, update, return sr.
inline int decode_step(G721STATE* s, int i, int se, int sez, int y) {
  int16_t dq = static_cast<int16_t>(reconstruct(i & 8, dqlntab[i], y));
  int16_t sr = static_cast<int16_t>(se + (dq < 0 ? -(dq & 0x3FFF) : dq));
  int16_t dqsez = static_cast<int16_t>(sr + sez - se);
  update(s, y, witab[i] << 5, fitab[i], dq, sr, dqsez);
  return sr;
}

}  // namespace

void g721_reset(G721STATE* s) { *s = G721STATE{}; }

int g721_encode(G721STATE* s, int sl, int mask, int* recon) {
  int16_t sezi = static_cast<int16_t>(predictor_zero(s));
  int16_t sez = sezi >> 1;
  int16_t se = static_cast<int16_t>((sezi + predictor_pole(s)) >> 1);
  int16_t d = static_cast<int16_t>(sl - se);
  int y = step_size(s);
  int i = quantize(d, y) & mask & 15;
  int sr = decode_step(s, i, se, sez, y);
  if (recon) *recon = sr;
  return i;
}

int g721_decode(G721STATE* s, int code) {
  int i = code & 15;
  int16_t sezi = static_cast<int16_t>(predictor_zero(s));
  int16_t sez = sezi >> 1;
  int16_t se = static_cast<int16_t>((sezi + predictor_pole(s)) >> 1);
  int y = step_size(s);
  return decode_step(s, i, se, sez, y);
}
