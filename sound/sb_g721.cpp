// G.721 ADPCM: quantiser, inverse quantiser, adaptive predictor and
// scale-factor adaptation, in the recommendation's fixed-point arithmetic.
#include "sb_g721.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
constexpr int quan_pow2(int val) {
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

inline void predict_scalar(const G721STATE* s, int* sezi, int* pole) {
  int z = fmult(s->b[0] >> 2, s->dq[0]);
  for (int i = 1; i < 6; i++) z += fmult(s->b[i] >> 2, s->dq[i]);
  *sezi = z;
  *pole = fmult(s->a[1] >> 2, s->sr[1]) + fmult(s->a[0] >> 2, s->sr[0]);
}

static_assert(offsetof(G721STATE, a) == offsetof(G721STATE, b) + 6 * sizeof(int16_t));
static_assert(offsetof(G721STATE, sr) == offsetof(G721STATE, dq) + 6 * sizeof(int16_t));

#if defined(__x86_64__)
// fmult of the eight coefficient/signal pairs in the eight 32-bit lanes of
// one vector, step for step as above. The bit length comes from the
// exponent of the magnitude converted to float (exact below 2^24).
__attribute__((target("avx2"))) void predict_avx2(const G721STATE* s, int* sezi, int* pole) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i an = _mm256_srai_epi32(
      _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->b))), 2);
  __m256i srn = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->dq)));
  __m256i negmag = _mm256_and_si256(_mm256_sub_epi32(zero, an), _mm256_set1_epi32(0x1FFF));
  __m256i anmag = _mm256_blendv_epi8(negmag, an, _mm256_cmpgt_epi32(an, zero));
  __m256i iszero = _mm256_cmpeq_epi32(anmag, zero);
  __m256i expo = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(anmag)), 23);
  __m256i bw = _mm256_andnot_si256(iszero, _mm256_sub_epi32(expo, _mm256_set1_epi32(126)));
  __m256i anmant = _mm256_srlv_epi32(_mm256_slli_epi32(anmag, 6), bw);
  anmant = _mm256_blendv_epi8(anmant, _mm256_set1_epi32(32), iszero);
  // wanexp - 19 + ... : the right shift of (wanmant << 19) is 19 - wanexp.
  __m256i wanexp = _mm256_add_epi32(_mm256_sub_epi32(bw, _mm256_set1_epi32(19)),
                                    _mm256_and_si256(_mm256_srai_epi32(srn, 6), _mm256_set1_epi32(0xF)));
  // Both factors are below 64, so the 16-bit multiply (shorter than the
  // 32-bit one) gives the whole product; the upper halves are 0 x 0.
  __m256i wanmant = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_mullo_epi16(anmant, _mm256_and_si256(srn, _mm256_set1_epi32(077))),
                       _mm256_set1_epi32(0x30)),
      4);
  __m256i ret = _mm256_and_si256(
      _mm256_srlv_epi32(_mm256_slli_epi32(wanmant, 19), _mm256_sub_epi32(_mm256_set1_epi32(19), wanexp)),
      _mm256_set1_epi32(0x7FFF));
  __m256i neg = _mm256_srai_epi32(_mm256_xor_si256(an, srn), 31);
  ret = _mm256_sub_epi32(_mm256_xor_si256(ret, neg), neg);
  alignas(32) int lane[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane), ret);
  *sezi = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + (lane[4] + lane[5]);
  *pole = lane[6] + lane[7];
}

// Asked once at load; the processor's table may not be filled yet while
// shared libraries are initialised, so fill it first.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
const bool kHaveAvx2 = false;
#endif

inline void predict(const G721STATE* s, int* sezi, int* pole) {
#if defined(__x86_64__)
  if (kHaveAvx2) {
    predict_avx2(s, sezi, pole);
    return;
  }
#endif
  predict_scalar(s, sezi, pole);
}

inline int step_size(const G721STATE* s) {
  if (s->ap >= 256) return s->yu;
  int y = s->yl >> 6;
  int dif = s->yu - y;
  int al = s->ap >> 2;
  // A negative difference is rounded toward zero.
  y += (dif * al + (dif < 0 ? 0x3F : 0)) >> 6;
  return y;
}

// The code for a difference of log magnitude dln, for a positive and for a
// negative difference: i entries of the (ascending) threshold table are not
// above dln; a negative difference codes 15 - i (= i ^ 15), a positive one
// i, but 15 for 0. dl is at most 14 * 128 + 127 and y >> 2 at most 5120 / 4
// (y starts at 0 and never passes the largest step size), so dln lies in
// -1280 .. 1919: one table of both signs replaces the seven comparisons and
// the sign fold on the coder's path from one sample to the next.
constexpr int kDlnLow = -1280, kDlnHigh = 1919, kDlnSpan = kDlnHigh - kDlnLow + 1;

struct QuantTable {
  uint8_t code[2][kDlnSpan];
};

constexpr QuantTable make_quant_table() {
  QuantTable t{};
  for (int dln = kDlnLow; dln <= kDlnHigh; dln++) {
    int i = 0;
    for (int k = 0; k < 7; k++) i += dln >= qtab_721[k];
    t.code[0][dln - kDlnLow] = static_cast<uint8_t>(i == 0 ? 15 : i);
    t.code[1][dln - kDlnLow] = static_cast<uint8_t>(i ^ 15);
  }
  return t;
}
constexpr QuantTable kQuant = make_quant_table();

inline int quantize(int d, int y) {
  int16_t dqm = static_cast<int16_t>(std::abs(d));
  int exp = quan_pow2(dqm >> 1);
  int mant = ((dqm << 7) >> exp) & 0x7F;
  int16_t dl = static_cast<int16_t>((exp << 7) + mant);
  int dln = std::clamp(dl - (y >> 2), kDlnLow, kDlnHigh);
  return kQuant.code[d < 0][dln - kDlnLow];
}

constexpr int reconstruct(int sign, int dqln, int y) {
  int16_t dql = static_cast<int16_t>(dqln + (y >> 2));
  int keep = -static_cast<int>(dql >= 0);  // all ones unless dql < 0 (magnitude 0)
  int pos = dql & keep;
  int dex = (pos >> 7) & 15;
  int dqt = 128 + (pos & 127);
  int dq = ((dqt << 7) >> (14 - dex)) & keep;
  return dq - (sign ? 0x8000 : 0);
}

// 11-bit float form: 4-bit exponent, 6-bit mantissa, and -0x400 for a
// negative value; a zero magnitude is held as 0x20 (0xFC20 when negative).
constexpr int16_t float_form(int mag, bool negative) {
  int exp = quan_pow2(mag);
  int f = mag == 0 ? 0x20 : (exp << 6) + ((mag << 6) >> exp);
  return static_cast<int16_t>(negative ? f - 0x400 : f);
}

#if defined(__x86_64__)
// The zero-predictor coefficients with the two pole coefficients, and the
// six differences with the two signals, each made in one vector and stored
// whole: the next sample's predictor reads each group back in one load,
// which the processor then forwards from the store instead of waiting for
// eight small stores to reach the cache. The 16-bit lanes wrap exactly as
// the stores to int16_t below do.
inline void update_histories(G721STATE* s, int dq, int step, int a1, int a2, int16_t dqf,
                             int16_t srf) {
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->b));
  __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->dq));
  __m128i differ = _mm_srai_epi16(_mm_xor_si128(h, _mm_set1_epi16(static_cast<int16_t>(dq))), 15);
  __m128i inc = _mm_sub_epi16(_mm_xor_si128(_mm_set1_epi16(static_cast<int16_t>(step)), differ), differ);
  b = _mm_add_epi16(_mm_sub_epi16(b, _mm_srai_epi16(b, 8)), inc);
  b = _mm_insert_epi16(b, a1, 6);
  b = _mm_insert_epi16(b, a2, 7);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s->b), b);
  // Lanes move up one: dq[k] = dq[k-1], sr[1] = sr[0]; the new values go in.
  h = _mm_slli_si128(h, 2);
  h = _mm_insert_epi16(h, dqf, 0);
  h = _mm_insert_epi16(h, srf, 6);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s->dq), h);
}
#else
inline void update_histories(G721STATE* s, int dq, int step, int a1, int a2, int16_t dqf,
                             int16_t srf) {
  for (int cnt = 0; cnt < 6; cnt++) {
    int b = s->b[cnt] - (s->b[cnt] >> 8);
    int differ = (dq ^ s->dq[cnt]) >> 31;  // all ones when the signs differ
    b += (step ^ differ) - differ;
    s->b[cnt] = static_cast<int16_t>(b);
  }
  s->a[0] = static_cast<int16_t>(a1);
  s->a[1] = static_cast<int16_t>(a2);
  for (int cnt = 5; cnt > 0; cnt--) s->dq[cnt] = s->dq[cnt - 1];
  s->dq[0] = dqf;
  s->sr[1] = s->sr[0];
  s->sr[0] = srf;
}
#endif

// dqf: dq in 11-bit float form.
void update(G721STATE* s, int y, int wi, int fi, int dq, int16_t dqf, int sr, int dqsez) {
  int16_t pk0 = dqsez < 0 ? 1 : 0;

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
    // The signs here change from sample to sample at random: limits by
    // min/max instead of branches. fa1 / 32 held to -256 .. 255 is the
    // recommendation's three cases; so is a step of 128 towards or away
    // from zero held to +-12288.
    int fa1 = pks1 ? s->a[0] : -s->a[0];
    a2p += std::clamp(fa1 >> 5, -0x100, 0xFF);
    a2p = std::clamp(a2p + ((pk0 ^ s->pk[1]) ? -0x80 : 0x80), -12288, 12288);
  }
  int a1 = s->a[0] - (s->a[0] >> 8);
  if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
  int a1ul = 15360 - static_cast<int16_t>(a2p);
  if (a1 < -a1ul)
    a1 = -a1ul;
  else if (a1 > a1ul)
    a1 = a1ul;

  const int step = (dq & 0x7FFF) ? 128 : 0;
  // -32768 has no magnitude in 15 bits and is held as a negative zero.
  const int16_t sr16 = static_cast<int16_t>(sr);
  const int16_t srf = float_form(std::abs(static_cast<int>(sr16)) & 0x7FFF, sr16 < 0);
  update_histories(s, dq, step, a1, a2p, dqf, srf);

  s->pk[1] = s->pk[0];
  s->pk[0] = pk0;

  // Adaptation speed control, without the tone and transition shortcuts.
  s->dms = static_cast<int16_t>(s->dms + ((fi - s->dms) >> 5));
  s->dml = static_cast<int16_t>(s->dml + (((fi << 2) - s->dml) >> 7));
  bool fast = y < 1536 || std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3);
  int target = fast ? 0x200 : 0;
  s->ap = static_cast<int16_t>(s->ap + ((target - s->ap) >> 4));
}

// The reconstructed magnitude of each of the eight code magnitudes, and
// that magnitude in 11-bit float form, for every y >> 2 (0 .. 1280: y starts
// at 0 and never passes the largest step size, 5120). In the encoder the
// code is known only at the end of the quantiser, while y is known from the
// previous sample: the table takes the inverse quantiser and one float
// conversion off the path from one sample to the next. y changes slowly, so
// the few rows in use stay in the cache.
constexpr int kYRows = 5120 / 4 + 1;

// By code: codes i and 15 - i have the same magnitude; i & 8 is the sign,
// which makes dq negative (its magnitude is below 0x8000) and its float form
// 0x400 lower. Held per code, the path from the code to dq is one load.
struct ReconRow {
  int16_t dq[16];
  int16_t dqf[16];
};

struct ReconTable {
  ReconRow row[kYRows];
};

constexpr ReconTable make_recon_table() {
  ReconTable t{};
  for (int q = 0; q < kYRows; q++)
    for (int i = 0; i < 16; i++) {
      const int k = i < 8 ? i : 15 - i;
      const bool neg = i >= 8;
      int mag = reconstruct(0, dqlntab[k], q << 2);
      t.row[q].dq[i] = static_cast<int16_t>(mag - (neg ? 0x8000 : 0));
      t.row[q].dqf[i] = static_cast<int16_t>(float_form(mag, false) - (neg ? 0x400 : 0));
    }
  return t;
}
constexpr ReconTable kRecon = make_recon_table();

// The common tail of encoder and decoder: reconstruct, update, return sr.
inline int decode_step(G721STATE* s, int i, int se, int sez, int y) {
  const ReconRow& row = kRecon.row[std::min(y >> 2, kYRows - 1)];
  int16_t dq = row.dq[i];
  int16_t dqf = row.dqf[i];
  int16_t sr = static_cast<int16_t>(se + (dq < 0 ? -(dq & 0x3FFF) : dq));
  int16_t dqsez = static_cast<int16_t>(sr + sez - se);
  update(s, y, witab[i] << 5, fitab[i], dq, dqf, sr, dqsez);
  return sr;
}

}  // namespace

void g721_reset(G721STATE* s) { *s = G721STATE{}; }

void g721_predict_scalar(const G721STATE* s, int* sezi, int* pole) { predict_scalar(s, sezi, pole); }

bool g721_predict_vector(const G721STATE* s, int* sezi, int* pole) {
#if defined(__x86_64__)
  if (kHaveAvx2) {
    predict_avx2(s, sezi, pole);
    return true;
  }
#endif
  return false;
}

int g721_encode(G721STATE* s, int sl, int mask, int* recon) {
  int zero = 0, pole = 0;
  predict(s, &zero, &pole);
  int16_t sezi = static_cast<int16_t>(zero);
  int16_t sez = sezi >> 1;
  int16_t se = static_cast<int16_t>((sezi + pole) >> 1);
  int16_t d = static_cast<int16_t>(sl - se);
  int y = step_size(s);
  int i = quantize(d, y) & mask & 15;
  int sr = decode_step(s, i, se, sez, y);
  if (recon) *recon = sr;
  return i;
}

int g721_decode(G721STATE* s, int code) {
  int i = code & 15;
  int zero = 0, pole = 0;
  predict(s, &zero, &pole);
  int16_t sezi = static_cast<int16_t>(zero);
  int16_t sez = sezi >> 1;
  int16_t se = static_cast<int16_t>((sezi + pole) >> 1);
  int y = step_size(s);
  return decode_step(s, i, se, sez, y);
}
