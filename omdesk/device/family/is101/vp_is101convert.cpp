// Sample conversion of the IS-101 families between the modem's voice data
// and 16-bit linear samples, block by block: family 7's companded 8-bit
// code (sign, 3-bit segment, 4-bit step, the low seven bits inverted),
// family 10's 8-bit unsigned linear samples (what its WAVE files hold) and
// family 11's 16-bit samples, which are copied as they are.
#include "vpis101.h"
#include "vpdevice.h"

#include <cstring>

namespace {

// The first block a family decodes in a run traces its step values.
bool g_firstblock7 = true;
bool g_firstblock10 = true;

constexpr WORD kReadModem = 18;  // modem bytes per block
constexpr WORD kReadWave = 72;   // bytes of 16-bit samples per block

BYTE invert_low(BYTE b) { return static_cast<BYTE>((b & 0x80) | (0x7F - (b & 0x7F))); }

ULERROR init(WORD* rate, WORD* blocklen, WORD read) {
  *rate = static_cast<WORD>(VP_devdata.samplerate);
  *blocklen = read;
  return 0;
}

SHORT read16(const BYTE* p) { return static_cast<SHORT>(p[0] | (p[1] << 8)); }

void write16(BYTE* p, SHORT v) {
  p[0] = static_cast<BYTE>(v & 0xFF);
  p[1] = static_cast<BYTE>((static_cast<WORD>(v) >> 8) & 0xFF);
}

}  // namespace

// The code's values run to 8064 (14 bits), and the modem plays them as
// G.711 does, as 16-bit samples four times those: a sample is four times the
// code's value, and the code takes a quarter of the sample, so a WAVE file
// keeps its level through the code and on the line.
SHORT AVP_decodesample(BYTE b) {
  const BYTE c = invert_low(b);
  const int step = c & 0x0F;
  const int segment = (c >> 4) & 7;
  const int magnitude = 4 * ((2 * step + 33) << segment);
  return static_cast<SHORT>((b & 0x80) ? -magnitude : magnitude);
}

BYTE AVP_encodesample(SHORT s, bool* over) {
  const int m = (s < 0 ? -static_cast<int>(s) : s) / 4;
  BYTE code = 0;
  *over = false;
  if (m < 32) {
    code = 0;
  } else if (m > 8191) {
    *over = true;
    code = 0x7F;
  } else {
    int h = 12;
    while (!(m & (1 << h))) --h;
    code = static_cast<BYTE>(((h - 5) << 4) | ((m >> (h - 4)) & 0x0F));
  }
  if (s < 0) code = static_cast<BYTE>(code | 0x80);
  // A positive sample of segment 1, step 0 is coded one step lower.
  if (code == 0x10) code = 0x0F;
  return invert_low(code);
}

namespace {

ULERROR decode_companded(HULINFO ctx, bool* first, const BYTE* modem, SHORT count, BYTE* samples,
                         WORD* samplebytes) {
  const SHORT n = count > 0 ? count : 0;
  for (SHORT i = 0; i < n; ++i) {
    if (*first) {
      const BYTE c = invert_low(modem[i]);
      UL_errdebugintx(ctx, "newsample=", 2 * (c & 0x0F) + 33);
    }
    write16(samples + 2 * i, AVP_decodesample(modem[i]));
  }
  *samplebytes = static_cast<WORD>(2 * n);
  *first = false;
  return 0;
}

ULERROR encode_companded(HULINFO ctx, bool* first, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  const SHORT n = count > 0 ? static_cast<SHORT>(count / 2) : 0;
  for (SHORT i = 0; i < n; ++i) {
    bool over = false;
    modem[i] = AVP_encodesample(read16(samples + 2 * i), &over);
    if (over) UL_errdebug(ctx, "over");
  }
  *modembytes = static_cast<WORD>(n);
  *first = false;
  return 0;
}

}  // namespace

ULERROR AVP_devmodemtowaveinit(HULINFO, SHORT, WORD* rate, WORD* blocklen) { return init(rate, blocklen, kReadModem); }
ULERROR XP_devmodemtowaveinit(HULINFO, SHORT, WORD* rate, WORD* blocklen) { return init(rate, blocklen, kReadModem); }
ULERROR XA_devmodemtowaveinit(HULINFO, SHORT, WORD* rate, WORD* blocklen) { return init(rate, blocklen, kReadModem); }
ULERROR AVP_devwavetomodeminit(HULINFO, SHORT, WORD* rate, WORD* blocklen) { return init(rate, blocklen, kReadWave); }
ULERROR XP_devwavetomodeminit(HULINFO, SHORT, WORD* rate, WORD* blocklen) { return init(rate, blocklen, kReadWave); }
ULERROR XA_devwavetomodeminit(HULINFO, SHORT, WORD* rate, WORD* blocklen) { return init(rate, blocklen, kReadWave); }

ULERROR AVP_devmodemtowave(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes) {
  return decode_companded(ctx, &g_firstblock7, modem, count, samples, samplebytes);
}

ULERROR AVP_devwavetomodem(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  return encode_companded(ctx, &g_firstblock7, samples, count, modem, modembytes);
}

// Family 10: unsigned 8-bit samples (128 is silence).
ULERROR XP_devmodemtowave(HULINFO, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes) {
  const SHORT n = count > 0 ? count : 0;
  for (SHORT i = 0; i < n; ++i) write16(samples + 2 * i, static_cast<SHORT>((modem[i] - 128) * 256));
  *samplebytes = static_cast<WORD>(2 * n);
  g_firstblock10 = false;
  return 0;
}

ULERROR XP_devwavetomodem(HULINFO, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  const SHORT n = count > 0 ? static_cast<SHORT>(count / 2) : 0;
  for (SHORT i = 0; i < n; ++i) modem[i] = static_cast<BYTE>((read16(samples + 2 * i) >> 8) + 128);
  *modembytes = static_cast<WORD>(n);
  g_firstblock10 = false;
  return 0;
}

// Family 11: its data are 16-bit samples already.
ULERROR XA_devmodemtowave(HULINFO, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes) {
  const SHORT n = count > 0 ? count : 0;
  std::memcpy(samples, modem, static_cast<size_t>(n));
  *samplebytes = static_cast<WORD>(n);
  return 0;
}

ULERROR XA_devwavetomodem(HULINFO, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  const SHORT n = count > 0 ? count : 0;
  std::memcpy(modem, samples, static_cast<size_t>(n));
  *modembytes = static_cast<WORD>(n);
  return 0;
}
