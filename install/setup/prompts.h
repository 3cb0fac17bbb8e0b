// Setup's voice prompt conversion: WAVE prompts of SCRIPT1\ into voice files
// of the detected modem family (a 16-byte header and the family's codes), in
// process through the loaded compression library build or setup's own 8-bit
// codes, or through the outside converter KOVWAVE; the ADPCM decoder and the
// 8-bit modem code of the .VOX preparation.
#pragma once

#include "setup.h"

namespace inst {

constexpr WORD PRMERR_OPEN = 48520;
constexpr WORD PRMERR_NOCHUNK = 48521;
constexpr WORD PRMERR_NOTWAVE = 48522;
constexpr WORD PRMERR_NOFMT = 48523;
constexpr WORD PRMERR_SHORTFMT = 48524;
constexpr WORD PRMERR_FORMAT = 48526;
constexpr WORD PRMERR_DATA = 13013;

// One vendor's row: header tag, bits, how it is converted, the modem's rate,
// the block of 16-bit sample bytes the coder takes, the coder flag.
struct PromptFamily {
  const char* tag;
  int bits;
  bool rockwell_rule;  // through KOVWAVE on Windows NT
  int rate, block, flag;
  bool own_code;       // coded by setup itself (no build codes 8 bits)
};
PromptFamily INS_promptfamily(int vendor, int usrflag);

// The IMA ADPCM decoder of the .VOX preparation.
struct AdpcmState {
  int32_t predictor = 0;
  int index = 0, step = 7;
};
void INS_adpcmreset(AdpcmState* st);
// n bytes into 2n samples, the high nibble first.
void INS_adpcmdecode(AdpcmState* st, const BYTE* bytes, size_t n, SHORT* out);
// One 16-bit sample as the 8-bit modem code (vendor 41 inverts bits 0-6).
BYTE INS_encodesample(SHORT x, int vendor);
void INS_encodesamples(const SHORT* samples, size_t bytes, BYTE* out, size_t* count, int vendor);

// The rate selection: output sample k is input sample floor(k x R / 100).
struct ScaleState {
  long ratio = 100, in = 0, want = 0, out = 0;
};
// Feeds one input sample; appends to *block what it selects (once, or more
// often when R is below 100).
void INS_scalesample(ScaleState* st, std::vector<SHORT>* block, SHORT sample);

WORD INS_wavetomodeminit(SetupState* s, int bits, WORD* rate, WORD* block);
WORD INS_wavetomodem(SetupState* s, const SHORT* samples, DWORD bytes, BYTE* codes, DWORD* count);
// The in-process conversion of one WAVE prompt into a voice file.
WORD LV_scaleratio(SetupState* s, const std::string& wave, const std::string& voice, int bits);
// Through the outside converter.
WORD LVWAVE_wavetomodem(SetupState* s, const std::string& wave, const std::string& voice, int bits);
HWND INS_findconverter(SetupState* s);
WORD INS_startconverter(SetupState* s, const std::string& cmd, HWND* window);
WORD INS_waitconverter(SetupState* s, DWORD timeout_ms, int until_exists);
WORD INS_stopconverter(SetupState* s);
// The CONVERTVOX 3 preparation of one .VOX prompt (rewritten in place).
WORD INS_voxtomodem(SetupState* s, const std::string& file);
// CONVERTVOX 1 to 3: 1 and 2 decode the ADPCM wave prompts into 8-bit PCM
// wave files, 3 rewrites the .VOX prompts as 8-bit voice files.
WORD INS_convertvox2(SetupState* s);
// One ADPCM wave prompt into PCM of the given bits (the same name rewrites
// the file); a last piece shorter than 80 bytes is not written.
WORD INS_decodewave(SetupState* s, const std::string& source, const std::string& dest, int bits);
// Vendor 13: every prompt converted in place to the rate with 8 bits; one
// that cannot be converted stays as it was.
WORD INS_convertto8000(SetupState* s, long rate);
// The whole step: every SCRIPT1\*.WAV but RINGING.WAV and PHONE.WAV.
WORD INS_convertprompts(SetupState* s);

}  // namespace inst
