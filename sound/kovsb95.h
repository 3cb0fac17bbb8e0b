// KOVSB95: voice compression between 16-bit linear samples and the modem's
// compressed stream. Two builds share this export list: the ADPCM build
// (kovsb95_adpcm) and the GSM 06.10 build (kovsb95_gsm). Callers link them by
// name; the ordinals 2-5 the voice layer uses are given beside each export.
#pragma once

#include "win32.h"

// Result codes of the GSM build (the ADPCM build always gives 0).
constexpr WORD SB_ERR_FRAME = 900;  // frame rejected, or input shorter than a frame

// Ordinal 2. ctx: the caller's utility context (HULINFO, not used). width: 2 or 4
// (ADPCM code width; ignored by the GSM build). flag: ignored by the ADPCM
// build; the GSM build takes 0 for framed and any other value for raw frames.
KOV_EXPORT WORD SB_initcompress(HANDLE ctx, SHORT width, SHORT flag);
// Ordinal 3. Same arguments as SB_initcompress.
KOV_EXPORT WORD SB_initdecompress(HANDLE ctx, SHORT width, SHORT flag);
// Ordinal 4. samples: 16-bit linear samples, length in bytes; out receives the
// compressed bytes and *outcount their number.
KOV_EXPORT WORD SB_compress(HANDLE ctx, const SHORT* samples, DWORD length, BYTE* out,
                            DWORD* outcount);
// Ordinal 5. codes: compressed bytes, count of them; out receives 16-bit
// samples and *outcount the number of bytes written.
KOV_EXPORT WORD SB_decompress(HANDLE ctx, const BYTE* codes, DWORD count, SHORT* out,
                              DWORD* outcount);
