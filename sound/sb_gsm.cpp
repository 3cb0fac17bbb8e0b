// GSM build of KOVSB95: one GSM 06.10 full-rate frame (160 samples, 33
// bytes) per call through libgsm, raw or framed as B6 B6 <frame> 00 A5 A5.
#include "kovsb95.h"

#include <gsm.h>

#include <cstring>

namespace {

// GSMFRAME: one GSM 06.10 frame of 33 bytes for 160 linear 16-bit samples,
// raw (the 33 bytes alone) or framed (38 bytes: B6 B6, the frame, 00 A5 A5).
struct GSMFRAME {
  static constexpr DWORD samples = 160;
  static constexpr DWORD bytes = 33;
  static constexpr BYTE head[2] = {0xB6, 0xB6};
  static constexpr BYTE tail[3] = {0x00, 0xA5, 0xA5};
  static constexpr DWORD framed = sizeof head + bytes + sizeof tail;
};

// One coder state per process, shared by compression and decompression;
// released when the library is unloaded.
struct Coder {
  gsm state = nullptr;
  bool raw = false;
  ~Coder() {
    if (state) gsm_destroy(state);
  }
};
Coder g_coder;

WORD reset_coder(SHORT flag) {
  // A fresh libgsm state is all zero with nrp = 40: exactly what a stream
  // starts from.
  if (g_coder.state) gsm_destroy(g_coder.state);
  g_coder.state = gsm_create();
  g_coder.raw = flag != 0;
  return g_coder.state ? 0 : SB_ERR_FRAME;
}

}  // namespace

KOV_EXPORT WORD SB_initcompress(HANDLE ctx, SHORT width, SHORT flag) { return reset_coder(flag); }

KOV_EXPORT WORD SB_initdecompress(HANDLE ctx, SHORT width, SHORT flag) { return reset_coder(flag); }

KOV_EXPORT WORD SB_compress(HANDLE ctx, const SHORT* samples, DWORD length, BYTE* out,
                            DWORD* outcount) {
  if (outcount) *outcount = 0;
  // Exactly one frame is encoded; a shorter input is refused rather than
  // read past its end.
  if (length < GSMFRAME::samples * 2 || !samples || !out) return SB_ERR_FRAME;
  if (!g_coder.state && reset_coder(g_coder.raw ? 1 : 0) != 0) return SB_ERR_FRAME;
  gsm_signal pcm[GSMFRAME::samples];
  std::memcpy(pcm, samples, sizeof pcm);
  if (g_coder.raw) {
    gsm_encode(g_coder.state, pcm, out);
    if (outcount) *outcount = GSMFRAME::bytes;
  } else {
    std::memcpy(out, GSMFRAME::head, sizeof GSMFRAME::head);
    gsm_encode(g_coder.state, pcm, out + sizeof GSMFRAME::head);
    std::memcpy(out + sizeof GSMFRAME::head + GSMFRAME::bytes, GSMFRAME::tail, sizeof GSMFRAME::tail);
    if (outcount) *outcount = GSMFRAME::framed;
  }
  return 0;
}

KOV_EXPORT WORD SB_decompress(HANDLE ctx, const BYTE* codes, DWORD count, SHORT* out,
                              DWORD* outcount) {
  if (outcount) *outcount = 0;
  DWORD skip = g_coder.raw ? 0 : sizeof GSMFRAME::head;  // the marker bytes are not examined
  if (!codes || !out || count < skip + GSMFRAME::bytes) return SB_ERR_FRAME;
  if (!g_coder.state && reset_coder(g_coder.raw ? 1 : 0) != 0) return SB_ERR_FRAME;
  gsm_byte frame[GSMFRAME::bytes];
  std::memcpy(frame, codes + skip, GSMFRAME::bytes);
  gsm_signal pcm[GSMFRAME::samples];
  if (gsm_decode(g_coder.state, frame, pcm) < 0) return SB_ERR_FRAME;
  std::memcpy(out, pcm, sizeof pcm);
  if (outcount) *outcount = GSMFRAME::samples * 2;
  return 0;
}

// The voice layer links these by ordinal.
KOV_ORDINAL(2, SB_initcompress);
KOV_ORDINAL(3, SB_initdecompress);
KOV_ORDINAL(4, SB_compress);
KOV_ORDINAL(5, SB_decompress);
