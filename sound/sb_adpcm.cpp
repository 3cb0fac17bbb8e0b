// ADPCM build of KOVSB95: pre-filter, G.721 coder with 4-bit or 2-bit codes,
// least-significant-bit-first packing. The modem treats the byte 10h as a
// control byte, so the compressor never emits it (10h goes out as 11h).
#include "kovsb95.h"
#include "sb_g721.h"
#include "sb_prefilter.h"

namespace {

// ADPCMSTREAM: the modem's side, a byte stream of 4-bit or 2-bit codes
// packed least significant bit first (4-bit: sample 2k in the low nibble of
// byte k, 2k+1 in the high one; 2-bit: four codes from bits 0-1 up to bits
// 6-7). One end of it: the bits held between bytes and their count.
struct ADPCMSTREAM {
  unsigned acc = 0;
  int bits = 0;

  // The packer never emits 10h: a finished byte 10h goes out as 11h.
  static BYTE modem_byte(unsigned v) {
    BYTE b = static_cast<BYTE>(v & 0xFF);
    return b == 0x10 ? 0x11 : b;
  }
  // Adds a code above the bits held; a finished byte is written at out[n++].
  void put(unsigned code, int width, BYTE* out, DWORD& n) {
    acc |= code << bits;
    bits += width;
    if (bits >= 8) {
      out[n++] = modem_byte(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
  // Completes the last byte with zero bits.
  void flush(BYTE* out, DWORD& n) {
    if (bits > 0) {
      out[n++] = modem_byte(acc);
      acc = 0;
      bits = 0;
    }
  }
  // The next code, reading codes[next++] when fewer bits than one code are
  // held; false when the input has ended.
  bool take(int width, const BYTE* codes, DWORD count, DWORD& next, unsigned* code) {
    if (bits < width) {
      if (next >= count) return false;
      acc |= static_cast<unsigned>(codes[next++]) << bits;
      bits += 8;
    }
    *code = acc & ((1u << width) - 1);
    acc >>= width;
    bits -= width;
    return true;
  }
};

// One stream per process, shared by compression and decompression.
struct SBSTATE {
  G721STATE g721;
  int width = 4;        // code width in bits, 2 or 4
  int mask = 0xFFFF;    // code mask applied before the state update
  int shift = 0;        // 0 for 4-bit codes, 2 for 2-bit codes
  ADPCMSTREAM pack;     // the compressor's output
  ADPCMSTREAM unpack;   // the decompressor's input
  SBFILTER filter{};    // zero at load; kept across streams
};

SBSTATE g_sb;

void reset_stream(SHORT width) {
  g721_reset(&g_sb.g721);
  g_sb.width = width == 2 ? 2 : 4;
  g_sb.pack = ADPCMSTREAM{};
  g_sb.unpack = ADPCMSTREAM{};
}

}  // namespace

KOV_EXPORT WORD SB_initcompress(HANDLE ctx, SHORT width, SHORT flag) {
  reset_stream(width);
  g_sb.mask = g_sb.width == 2 ? 0xFFFC : 0xFFFF;
  g_sb.shift = g_sb.width == 2 ? 2 : 0;
  return 0;
}

KOV_EXPORT WORD SB_initdecompress(HANDLE ctx, SHORT width, SHORT flag) {
  reset_stream(width);
  return 0;
}

KOV_EXPORT WORD SB_compress(HANDLE ctx, const SHORT* samples, DWORD length, BYTE* out,
                            DWORD* outcount) {
  DWORD n = 0;
  DWORD count = length / 2;  // an odd last byte is ignored
  const int width = g_sb.width;
  // The filter runs one sample ahead of the coder: the two are separate
  // chains of arithmetic, and written side by side the processor works on
  // both at once.
  int next = count ? sb_coderinput(sb_prefilter(&g_sb.filter, static_cast<float>(samples[0]) / 32768.0f)) : 0;
  for (DWORD k = 0; k < count; k++) {
    int sl = next;
    if (k + 1 < count)
      next = sb_coderinput(sb_prefilter(&g_sb.filter, static_cast<float>(samples[k + 1]) / 32768.0f));
    int code = g721_encode(&g_sb.g721, sl, g_sb.mask) >> g_sb.shift;
    g_sb.pack.put(static_cast<unsigned>(code), width, out, n);
  }
  // End every call on a byte boundary so pieces can be concatenated.
  g_sb.pack.flush(out, n);
  if (outcount) *outcount = n;
  return 0;
}

KOV_EXPORT WORD SB_decompress(HANDLE ctx, const BYTE* codes, DWORD count, SHORT* out,
                              DWORD* outcount) {
  const int width = g_sb.width;
  const int up = width == 2 ? 2 : 0;
  DWORD n = 0;
  DWORD next = 0;
  unsigned code = 0;
  // The coder's 14-bit values become 16-bit samples as the modem makes them
  // (four times the value), so a file plays on the sound card, and converts
  // to WAVE, at the level the modem gives it on the line.
  while (g_sb.unpack.take(width, codes, count, next, &code)) {
    const int sr = 4 * g721_decode(&g_sb.g721, static_cast<int>(code) << up);
    out[n++] = static_cast<SHORT>(sr > 32767 ? 32767 : sr < -32768 ? -32768 : sr);
  }
  if (outcount) *outcount = n * 2;
  return 0;
}

// The voice layer links these by ordinal.
KOV_ORDINAL(2, SB_initcompress);
KOV_ORDINAL(3, SB_initdecompress);
KOV_ORDINAL(4, SB_compress);
KOV_ORDINAL(5, SB_decompress);
