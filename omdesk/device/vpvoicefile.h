// Voice files of the device layer: the modem's own voice data behind the
// 16-byte voice header (".VOX"), or a RIFF WAVE file (".WAV") for the
// families that record 8 or 16 bits per sample.
#pragma once

#include "kovul.h"
#include "mm/mm.h"

#define VP_VOXEXT ".VOX"
#define VP_WAVEXT ".WAV"
#define VP_FILENAMELEN 80  // names with their extension fit in 79 characters

// One open voice file; the caller clears it to zero before opening.
typedef struct VOICEFILE {
  HANDLE file;        // the open plain voice file, 0 when none
  SHORT wave;         // 0: plain voice file; else WAVE form
  SHORT bits;         // bits per sample
  DWORD rate;         // samples per second
  HMMIO mmio;         // the open WAVE file, 0 when none
  MMCKINFO riff;      // its RIFF chunk
  MMCKINFO chunk;     // "fmt " while the header is written, then "data"
} VOICEFILE;

ULERROR LV_readfileopen(HULINFO ctx, const char* name, VOICEFILE* vf);
ULERROR LV_readfile(HULINFO ctx, VOICEFILE* vf, BYTE* buffer, WORD length, WORD* count);
ULERROR LV_readfileclose(HULINFO ctx, VOICEFILE* vf);
// 0 when the file is a voice file of the current family.
ULERROR LV_checkvoicefile(HULINFO ctx, const char* name, VOICEFILE* vf);
ULERROR LV_readheader(HULINFO ctx, HANDLE file, BYTE* header);
ULERROR LV_readfileopenwave(HULINFO ctx, const char* name, VOICEFILE* vf);
// The caller sets the WAVE flag and the bits; the name gets the extension
// of its form.
ULERROR LV_writefileopen(HULINFO ctx, const char* name, VOICEFILE* vf);
ULERROR LV_writefile(HULINFO ctx, VOICEFILE* vf, const BYTE* buffer, WORD length);
ULERROR LV_writefileclose(HULINFO ctx, VOICEFILE* vf);
// out (VP_FILENAMELEN bytes): the name with ".WAV" or ".VOX" in place of
// the file name's extension; 13001 when it would not fit.
ULERROR LV_setvoiceext(SHORT wave, char* out, const char* name);
// Opens the voice file (header checked), takes its form and bits per sample
// into vf and closes it again; 13104 when it is no voice file.
ULERROR LV_getvoicefileinfo(HULINFO ctx, const char* name, VOICEFILE* vf);
ULERROR LV_headertobits(const BYTE* header, SHORT* bits);
ULERROR LV_bitstoheader(SHORT bits, BYTE* header);
