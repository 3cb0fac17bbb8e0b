// ADPCM build of KOVSB95: pre-filter, G.721 coder with 4-bit or 2-bit codes,
// least-significant-bit-first packing. The modem treats the byte 10h as a
// control byte, so the compressor never emits it (10h goes out as 11h).
#include "kovsb95.h"
#include "sb_g721.h"
#include "sb_prefilter.h"

namespace {

// One stream per process, shared by compression and decompression.
struct SBSTATE {
  G721STATE g721;
  int width = 4;        // code width in bits, 2 or 4
  int mask = 0xFFFF;    // code mask applied before the state update
  int shift = 0;        // 0 for 4-bit codes, 2 for 2-bit codes
  unsigned packacc = 0; // packer accumulator and its bit count
  int packbits = 0;
  unsigned unpackacc = 0;  // unpacker accumulator and its bit count
  int unpackbits = 0;
  SBFILTER filter{};    // zero at load; kept across streams
};

SBSTATE g_sb;

void reset_stream(SHORT width) {
  g721_reset(&g_sb.g721);
  g_sb.width = width == 2 ? 2 : 4;
  g_sb.packacc = 0;
  g_sb.packbits = 0;
  g_sb.unpackacc = 0;
  g_sb.unpackbits = 0;
}

inline BYTE modem_byte(unsigned v) {
  BYTE b = static_cast<BYTE>(v & 0xFF);
  return b == 0x10 ? 0x11 : b;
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
  int next = count ? sb_coderinput(sb_prefilter(&g_sb.filter, static_cast<float>(samples[0]) / 32768.0f)) / 16 : 0;
  for (DWORD k = 0; k < count; k++) {
    int sl = next;
    if (k + 1 < count)
      next = sb_coderinput(sb_prefilter(&g_sb.filter, static_cast<float>(samples[k + 1]) / 32768.0f)) / 16;
    int code = g721_encode(&g_sb.g721, sl, g_sb.mask) >> g_sb.shift;
    g_sb.packacc |= static_cast<unsigned>(code) << g_sb.packbits;
    g_sb.packbits += width;
    if (g_sb.packbits >= 8) {
      out[n++] = modem_byte(g_sb.packacc);
      g_sb.packacc >>= 8;
      g_sb.packbits -= 8;
    }
  }
  // End every call on a byte boundary so pieces can be concatenated.
  if (g_sb.packbits > 0) {
    out[n++] = modem_byte(g_sb.packacc);
    g_sb.packacc = 0;
    g_sb.packbits = 0;
  }
  if (outcount) *outcount = n;
  return 0;
}

KOV_EXPORT WORD SB_decompress(HANDLE ctx, const BYTE* codes, DWORD count, SHORT* out,
                              DWORD* outcount) {
  const int width = g_sb.width;
  const unsigned codemask = (1u << width) - 1;
  const int up = width == 2 ? 2 : 0;
  DWORD n = 0;
  DWORD next = 0;
  for (;;) {
    if (g_sb.unpackbits < width) {
      if (next >= count) break;
      g_sb.unpackacc |= static_cast<unsigned>(codes[next++]) << g_sb.unpackbits;
      g_sb.unpackbits += 8;
    }
    int code = static_cast<int>(g_sb.unpackacc & codemask) << up;
    g_sb.unpackacc >>= width;
    g_sb.unpackbits -= width;
    out[n++] = static_cast<SHORT>(g721_decode(&g_sb.g721, code));
  }
  if (outcount) *outcount = n * 2;
  return 0;
}

// The voice layer links these by ordinal.
KOV_ORDINAL(2, SB_initcompress);
KOV_ORDINAL(3, SB_initdecompress);
KOV_ORDINAL(4, SB_compress);
KOV_ORDINAL(5, SB_decompress);
