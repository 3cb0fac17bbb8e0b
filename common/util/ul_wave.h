// KOVUL: mono RIFF wave files (greetings, prompts, recorded messages):
// reading and writing through the multimedia file calls, 8-bit and 16-bit
// sample conversion, and the rate conversions between the sound card's 11025
// samples per second and the voice modem's 7200 or 8000.
#pragma once

#include "ul_context.h"

// Error numbers of the wave functions.
#define ULERR_WAVNOT8BIT 902      // export input is not 8-bit
#define ULERR_WAVOPEN 13011       // "Cannot open WAV file"
#define ULERR_WAVWRITE 13012      // "Cannot write to WAV file"
#define ULERR_WAVREAD 13013       // "Cannot read WAV file"
#define ULERR_WAVINVALID 13104    // "Invalid voice file"

// An open wave file, owned by the caller. For writing, the caller fills the
// first three fields.
typedef struct WAVEFILE {
  SHORT bitspersample;   // 8 (unsigned samples, 128 silence) or 16 (signed)
  SHORT formattag;       // WAVE_FORMAT_PCM for plain samples
  LONG samplespersec;
  HMMIO hmmio;           // 0 when closed
  MMCKINFO riff;         // the RIFF chunk
  MMCKINFO data;         // the "data" chunk
  DWORD datasize;        // bytes of samples
} WAVEFILE;

// Reading. name's extension becomes ".WAV"; on success the file is open at
// the first sample.
KOV_EXPORT ULERROR UL_wfreadopen(HULINFO ctx, const char* name, WAVEFILE* out);
KOV_EXPORT ULERROR UL_wfreadheader(HULINFO ctx, const char* name, WAVEFILE* out);
KOV_EXPORT ULERROR UL_wfreaddata(HULINFO ctx, WAVEFILE* wf, void* buffer, DWORD count,
                                 DWORD* read);
KOV_EXPORT ULERROR UL_wfreadclose(HULINFO ctx, WAVEFILE* wf);
// origin 2 from the current position, 3 from the end, else from the start
// of the file.
KOV_EXPORT ULERROR UL_wfchangefilepos(HULINFO ctx, WAVEFILE* wf, LONG offset, SHORT origin,
                                      LONG* position);

// Writing: the name is used as given.
KOV_EXPORT ULERROR UL_wfwriteopen(HULINFO ctx, const char* name, WAVEFILE* wf);
KOV_EXPORT ULERROR UL_wfwritedata(HULINFO ctx, WAVEFILE* wf, const void* data, DWORD count);
KOV_EXPORT ULERROR UL_wfwriteclose(HULINFO ctx, WAVEFILE* wf);

// Samples: count is in bytes of the input.
KOV_EXPORT ULERROR UL_wf16to8bit(HULINFO ctx, const SHORT* samples, DWORD count, BYTE* out);
KOV_EXPORT ULERROR UL_wf8to16bit(HULINFO ctx, const BYTE* bytes, DWORD count, SHORT* out);

// Rate conversion of whole files. Equal names convert a file onto itself.
KOV_EXPORT ULERROR UL_wfexport(HULINFO ctx, const char* input, const char* output, LONG rate,
                               SHORT unused);
KOV_EXPORT ULERROR UL_wfimport(HULINFO ctx, const char* input, const char* output, LONG rate,
                               SHORT bits);
