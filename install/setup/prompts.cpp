// Setup's voice prompt conversion (see prompts.h).
#include "prompts.h"

#include "ul_wave.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace inst {

namespace {

// Indexed by the 4-bit code. Bit 3 is the sign, so both halves are equal: small differences lower
// the step index by one, large ones raise it by 2 to 8.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// Quantizer steps, each about a tenth larger than the one before. The decoder keeps its index
// within 0 to 88, the bounds of this table.
constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr const char* kConverterClass = "KOVWAVECONVERTER_CLASS";

using InitFn = WORD (*)(HANDLE, SHORT, SHORT);
using CompressFn = WORD (*)(HANDLE, const SHORT*, DWORD, BYTE*, DWORD*);

// Gives null both when the library is not loaded and when it lacks the function. Callers must test
// for it; they return 900.
template <class Fn>
Fn proc(HMODULE lib, const char* name) {
  FARPROC p = lib ? GetProcAddress(lib, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

// The caller must make sure that four bytes exist at this offset. The cast to uint8_t keeps a byte
// such as 80h from being sign-extended into the higher bits.
uint32_t le32(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
         uint32_t(uint8_t(d[at + 3])) << 24;
}
uint16_t le16(const std::string& d, size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); }

// Builds the 16 bytes that open a voice file: the tag in bytes 0 to 4, 2 in byte 5, the bits in
// byte 10, zeros elsewhere. Tags must have five characters, hence the blank in "ROCK ".
std::string header(const char* tag, int bits) {
  std::string h(16, '\0');
  std::memcpy(h.data(), tag, 5);
  h[5] = 2;
  h[10] = char(bits);
  return h;
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The names of SCRIPT1\<pattern> but RINGING.WAV and PHONE.WAV.
std::vector<std::string> prompt_names(SetupState* s, const char* pattern, WORD* err) {
  // The whole list is gathered before any work starts, so files that the conversion creates,
  // deletes or renames do not disturb the search. Sorting gives a fixed order.
  std::vector<std::string> names;
  std::string pat = s->path + "SCRIPT1\\" + pattern;
  INS_errdebugstring(s->ctx, "tmpfile=", pat.c_str());
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pat.c_str(), &fd);
  *err = 0;
  // No matching file is no error: the list is empty and *err stays 0.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string u = upper(fd.cFileName);
    if (u == "RINGING.WAV" || u == "PHONE.WAV") continue;
    // A nonzero poll ends the search with the names found so far; callers must look at *err before
    // they use them.
    if ((*err = s->poll()) != 0) break;
    names.push_back(fd.cFileName);
  } while (FindNextFile(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Chooses the tag, sample size, rate and block for a vendor. Vendors 11, 21, 22 and 41 are coded
// by this program itself, the others through the library in s->sblib. The block counts bytes of
// 16-bit input, so 48 means 24 samples. An unlisted vendor gets the default.
PromptFamily INS_promptfamily(int vendor, int usrflag) {
  switch (vendor) {
    case 4: return {"ROCK ", 4, true, 7200, 48, 1, false};
    case 6: return {"ROCK ", 4, false, 7200, 48, 0, false};
    case 7: return {"ROCK ", 4, false, 8000, 48, 0, false};
    case 11: return {"CIRRU", 8, false, 4800, 2048, 0, true};
    case 12: return {"CIRRU", 4, false, 8000, 2048, 0, false};
    case 21: case 22: return {"SIERR", 8, false, 8000, 2048, 0, true};
    case 31: return {"ROCK ", 2, false, 8000, 320, usrflag, false};
    case 41: return {"AT&T ", 8, false, 8000, 2048, 0, true};
    case 51: case 52: return {"ZyXEL", 4, false, 9600, 2040, 0, false};
    default: return {"ROCK ", 4, true, 7200, 48, 0, false};
  }
}

void INS_adpcmreset(AdpcmState* st) { *st = AdpcmState{}; }

// Each byte gives two samples, high half first, so out needs room for 2 * n. The state runs on
// from call to call and must be reset once per file, not per block. From predictor 0, index 0 and
// step 7, the byte 70h gives 11 (0 + 7 + 3 + 1, index to 8, step to 16) and then 13 (11 + 2).
void INS_adpcmdecode(AdpcmState* st, const BYTE* bytes, size_t n, SHORT* out) {
  for (size_t i = 0; i < 2 * n; ++i) {
    int c = (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
    int d = st->step >> 3;
    if (c & 4) d += st->step;
    if (c & 2) d += st->step >> 1;
    if (c & 1) d += st->step >> 2;
    st->predictor += (c & 8) ? -d : d;
    // Clamped before the cast to SHORT below, so a loud passage saturates instead of wrapping to
    // the opposite sign.
    st->predictor = std::clamp<int32_t>(st->predictor, -32768, 32767);
    st->index = std::clamp(st->index + kIndexTable[c], 0, 88);
    st->step = kStepTable[st->index];
    out[i] = SHORT(st->predictor);
  }
}

// Packs a sample into sign, 3-bit segment and 4-bit mantissa. Sample 1000 gives a = 250; five
// shifts bring its top bit to 1000h, so the segment is 2, the mantissa 15 and the code 2Fh. Sample
// -1000 gives AFh.
BYTE INS_encodesample(SHORT x, int vendor) {
  // -32768 is the loudest negative sample, coded as such. The code's values
  // run to 8064 (14 bits), and the modem plays them as 16-bit samples four
  // times those: the code takes a quarter of the sample.
  int a = (x == -32768 ? 32768 : std::abs(int(x))) / 4;
  int code;
  if (a < 32) {
    code = 0;
  } else if (a >= 8192) {
    // Only -32768 comes here, as 32768 / 4 is 8192; 32767 gives 8191 and takes the branch below.
    code = 0x7F;
  } else {
    // Here a lies between 32 and 8191, so its top bit reaches 1000h after 0 to 7 shifts. The loop
    // ends and the segment fits three bits.
    int k = 0;
    while (((a << k) & 0x1000) == 0) ++k;
    code = ((7 - k) << 4) | (((a << k) >> 8) & 0x0F);
  }
  if (x < 0) code |= 0x80;
  // Samples 256 to 271 would be coded 10h; they take 0Fh, the next quieter code. Negative ones
  // have the sign bit set and keep 90h.
  if (code == 0x10) code = 0x0F;
  if (vendor == 41) code ^= 0x7F;
  return BYTE(code);
}

// The size is in bytes, two per sample, and one code is written per sample: out needs bytes / 2 of
// room.
void INS_encodesamples(const SHORT* samples, size_t bytes, BYTE* out, size_t* count, int vendor) {
  size_t n = bytes / 2;
  for (size_t i = 0; i < n; ++i) out[i] = INS_encodesample(samples[i], vendor);
  *count = n;
}

// Picks samples without interpolating. ratio is the source rate in percent of the target rate, and
// want is the input number the next output comes from. At 153 the inputs 0, 1, 3, 4 and 6 are
// taken and 2 and 5 dropped; at 50 each input is taken twice.
void INS_scalesample(ScaleState* st, std::vector<SHORT>* block, SHORT sample) {
  // A ratio below 100 takes an input more than once, by the same rule.
  while (st->in == st->want) {
    block->push_back(sample);
    ++st->out;
    st->want = long((long long)st->out * st->ratio / 100);
    // With such a ratio want would stay at or below in, and at ratio 0 the loop would never end.
    if (st->ratio <= 0) break;
  }
  ++st->in;
}

// Rate and block are filled in before anything can fail. Families with their own code need no
// library; for the others it must be initialized here before INS_wavetomodem compresses the first
// block.
WORD INS_wavetomodeminit(SetupState* s, int bits, WORD* rate, WORD* block) {
  PromptFamily f = INS_promptfamily(s->vendor, s->usrflag);
  *rate = WORD(f.rate);
  *block = WORD(f.block);
  if (f.own_code) return 0;
  auto init = proc<InitFn>(s->sblib, "SB_initcompress");
  if (!init) return 900;
  return init(s->ctx, SHORT(bits), SHORT(f.flag));
}

WORD INS_wavetomodem(SetupState* s, const SHORT* samples, DWORD bytes, BYTE* codes, DWORD* count) {
  PromptFamily f = INS_promptfamily(s->vendor, s->usrflag);
  if (f.own_code) {
    size_t n = bytes / 2;
    // The high byte is moved from signed to unsigned range: -32768 becomes 0, 0 becomes 128 and
    // 32767 becomes 255.
    if (s->vendor == 11) {
      // 8-bit unsigned linear.
      for (size_t i = 0; i < n; ++i) codes[i] = BYTE((samples[i] >> 8) + 128);
    } else {
      INS_encodesamples(samples, bytes, codes, &n, s->vendor);
    }
    *count = DWORD(n);
    return 0;
  }
  auto compress = proc<CompressFn>(s->sblib, "SB_compress");
  if (!compress) return 900;
  return compress(s->ctx, samples, bytes, codes, count);
}

// Reads the whole wave, checks its chunks, brings the samples to the modem's rate and writes them
// in coded blocks behind a 16-byte header. Once the output is open there is no early return: err
// makes the later steps skip themselves, so that the one CloseHandle at the end is reached.
WORD LV_scaleratio(SetupState* s, const std::string& wave, const std::string& voice, int bits) {
  INS_errdebugstring(s->ctx, "wave=", wave.c_str());
  DWORD start = GetTickCount();
  std::string d;
  if (!INS_readwhole(wave, &d)) {
    INS_errdebugstring(s->ctx, "wavefile=", wave.c_str());
    return PRMERR_OPEN;
  }
  HANDLE out;
  WORD err = UL_createfile(s->ctx, voice.c_str(), 1, &out);
  if (err) return err;
  PromptFamily fam = INS_promptfamily(s->vendor, s->usrflag);
  std::string head = header(fam.tag, bits);
  err = UL_writedata(s->ctx, out, head.data(), 16);
  WORD rate = 0, blockbytes = 0;
  if (!err) err = INS_wavetomodeminit(s, bits, &rate, &blockbytes);
  INS_errdebugint(s->ctx, "bytesneeded=", blockbytes);
  // The chunks: RIFF of form WAVE, its "fmt " (16 bytes at least), "data".
  size_t data_at = 0, data_size = 0;
  long ratio = 100;
  if (!err) {
    if (d.size() < 8) {
      err = PRMERR_NOCHUNK;
    } else if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) {
      err = PRMERR_NOTWAVE;
    }
  }
  size_t fmt_at = 0;
  uint32_t fmt_size = 0;
  if (!err) {
    // The first chunk follows the 12 bytes of RIFF, size and WAVE.
    size_t at = 12;
    bool found = false;
    while (at + 8 <= d.size()) {
      uint32_t size = le32(d, at + 4);
      if (d.compare(at, 4, "fmt ") == 0) {
        found = true;
        fmt_at = at + 8;
        fmt_size = size;
        break;
      }
      // Chunks start at even offsets, so an odd size is followed by a pad byte: a chunk of 5 bytes
      // takes 8 + 5 + 1 = 14.
      at += 8 + size + (size & 1);
    }
    if (!found) err = PRMERR_NOFMT;
    else if (fmt_size < 16) err = PRMERR_SHORTFMT;
    else if (fmt_at + 16 > d.size()) err = PRMERR_DATA;
  }
  if (!err) {
    uint32_t srate = le32(d, fmt_at + 4);
    INS_errdebugint(s->ctx, "samples=", long(srate));
    // In whole percent, rounded down: 11025 Hz for a modem rate of 7200 gives 153. The product is
    // taken in 64 bits so that a large rate from the file does not overflow.
    ratio = long((unsigned long long)srate * 100 / (rate ? rate : 1));
    INS_errdebugint(s->ctx, "LV_scaleratio=", ratio);
    // Accepted are PCM (tag 1), one channel and 16 bits; the loop below reads the data as exactly
    // that.
    if (le16(d, fmt_at) != 1 || le16(d, fmt_at + 2) != 1 || le16(d, fmt_at + 14) != 16) err = PRMERR_FORMAT;
  }
  if (!err) {
    // Searched from the first chunk again, so the data may stand before or after the format.
    size_t at = 12;
    bool found = false;
    while (at + 8 <= d.size()) {
      uint32_t size = le32(d, at + 4);
      if (d.compare(at, 4, "data") == 0) {
        found = true;
        data_at = at + 8;
        data_size = size;
        break;
      }
      at += 8 + size + (size & 1);
    }
    if (!found) err = PRMERR_DATA;
    else INS_errdebugint(s->ctx, "cksize = ", long(data_size));
    // Sample data cut short by the file's end cannot be read.
    if (!err && data_at + data_size > d.size()) err = PRMERR_DATA;
  }
  // The division gives 0 when the source rate is under a hundredth of the modem's, such as 70 Hz
  // against 7200; no scaling can start from that.
  if (!err && ratio <= 0) err = PRMERR_FORMAT;
  std::vector<SHORT> block;
  std::vector<BYTE> codes(size_t(blockbytes) + 16);
  size_t per_block = blockbytes / 2;
  // Codes and writes what is in block, then empties it. Progress advances by input bytes, not by
  // the smaller number of codes written.
  auto flush = [&]() -> WORD {
    INS_keyabortstep();
    DWORD n = 0;
    WORD e = INS_wavetomodem(s, block.data(), DWORD(block.size() * 2), codes.data(), &n);
    if (!e) e = UL_writedata(s->ctx, out, codes.data(), n);
    block.clear();
    s->progress += blockbytes;
    return e;
  };
  if (!err && per_block > 0) {
    ScaleState st;
    st.ratio = ratio;
    // An odd last byte of the data is no whole sample and is left out.
    size_t n = data_size / 2;
    for (size_t i = 0; i < n && !err; ++i) {
      SHORT x = SHORT(le16(d, data_at + 2 * i));
      // Because of the rounding, rates slightly above the modem's also count as equal: 8079 Hz
      // against 8000 is still 100.
      if (ratio == 100) {
        block.push_back(x);
      } else {
        INS_scalesample(&st, &block, x);
      }
      // Below 100 one input can add several samples, even more than a block. Full blocks are
      // written and the rest is carried over in order.
      while (block.size() >= per_block && !err) {
        std::vector<SHORT> rest(block.begin() + long(per_block), block.end());
        block.resize(per_block);
        err = flush();
        block = rest;
      }
    }
    if (!err && !block.empty()) {
      // At the equal rate the last sample is repeated once; what is still
      // missing then is silence (the last block is written, not dropped).
      if (ratio == 100 && n > 0) block.push_back(SHORT(le16(d, data_at + 2 * (n - 1))));
      if (block.size() > per_block) block.resize(per_block);
      // With 24 samples to a block and 10 left at the equal rate, the repeat makes 11; 26 bytes
      // are logged as missing and 13 zero samples follow.
      INS_errdebugint(s->ctx, "left=", long((per_block - block.size()) * 2));
      block.resize(per_block, 0);
      err = flush();
    }
  }
  CloseHandle(out);
  INS_errdebugint(s->ctx, "wave to modem filesize = ", long(data_size));
  INS_errdebugint(s->ctx, "wave to modem time = ", long(GetTickCount() - start));
  return err;
}

HWND INS_findconverter(SetupState*) { return FindWindowA(kConverterClass, nullptr); }

// Waits for the converter's window to appear (until_exists nonzero) or to go away (0). The window
// is looked for before the time is tested, so even a timeout of 0 gets one look.
WORD INS_waitconverter(SetupState* s, DWORD timeout_ms, int until_exists) {
  DWORD start = GetTickCount();
  for (;;) {
    bool exists = INS_findconverter(s) != 0;
    if (exists == (until_exists != 0)) return 0;
    if (GetTickCount() - start >= timeout_ms) return INSERR_GENERAL;
    Sleep(200);
  }
}

// Asks the window to close every half second for about 5 s. The result is 0 even if the window
// remains, so a caller that gave up on the converter must set its own error.
WORD INS_stopconverter(SetupState* s) {
  HWND w = INS_findconverter(s);
  INS_errdebugint(s->ctx, "hwnd =", long(w));
  DWORD start = GetTickCount();
  while ((w = INS_findconverter(s)) != 0 && GetTickCount() - start <= 5000) {
    INS_errdebug(s->ctx, "Stopping wave converter");
    PostMessageA(w, WM_CLOSE, 0, 0);
    Sleep(500);
  }
  if (INS_findconverter(s)) INS_errdebug(s->ctx, "Cannot stop wave converter");
  return 0;
}

namespace {
HANDLE g_converter = 0;  // the converter this setup started (a process handle)
}

WORD INS_startconverter(SetupState* s, const std::string& cmd, HWND* window) {
  *window = INS_findconverter(s);
  if (*window) return 0;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable command line, so the constant string is copied first.
  std::string line = cmd;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    INS_errdebugint(s->ctx, "winexec error=", long(GetLastError()));
    return 900;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  // Kept open for LVWAVE_wavetomodem, which waits on it, reads the exit code and closes it. The
  // thread handle is not needed and is closed at once.
  g_converter = pi.hProcess;
  INS_errdebugint(s->ctx, "hwnd =", long(INS_findconverter(s)));
  return 0;
}

// Converts one prompt in a separate KOVWAVE process and returns when that has ended. Nothing is
// started while another converter's window is still there after 30 s; that one is told to close
// and this prompt fails.
WORD LVWAVE_wavetomodem(SetupState* s, const std::string& wave, const std::string& voice, int bits) {
  // Each path is one word of the command line, whatever blanks it holds.
  std::string cmd = "KOVWAVE 28673 " + INS_quoted(wave) + " " + INS_quoted(voice) + " " + std::to_string(bits);
  // A converter already at work is waited for; this prompt follows it.
  WORD err = 0;
  if (INS_findconverter(s)) {
    if (INS_waitconverter(s, 30000, 0) != 0) {
      INS_stopconverter(s);
      err = INSERR_GENERAL;
    }
  }
  HWND w = 0;
  if (!err) err = INS_startconverter(s, cmd, &w);
  if (!err) {
    // Done when the process we started has ended and no converter window is
    // left, within 30 s.
    DWORD start = GetTickCount();
    for (;;) {
      // A timeout of 0 only asks for the state, without waiting; the loop sleeps 200 ms between
      // looks.
      bool ended = !g_converter || WaitForSingleObject(g_converter, 0) == WAIT_OBJECT_0;
      if (ended && !INS_findconverter(s)) break;
      if (GetTickCount() - start >= 30000) {
        INS_stopconverter(s);
        err = INSERR_GENERAL;
        break;
      }
      Sleep(200);
    }
    if (!err && g_converter) {
      // The process has ended by now, so this is its final exit code; anything but 0 counts as a
      // failed prompt.
      DWORD code = 0;
      GetExitCodeProcess(g_converter, &code);
      if (code != 0) err = INSERR_GENERAL;
    }
  }
  // Done on success and failure alike, so that the next prompt does not wait on the handle of this
  // one.
  if (g_converter) {
    CloseHandle(g_converter);
    g_converter = 0;
  }
  if (err) INS_errdebugint(s->ctx, "LVWAVE_wavetomodem error=", err);
  return err;
}

// Recodes a .VOX file in place: its 16-byte header is replaced, the ADPCM data are decoded to
// 16-bit samples and coded anew for the modem. The work goes to a file named x, and the original
// is deleted only once that is complete.
WORD INS_voxtomodem(SetupState* s, const std::string& file) {
  const char* tag = s->vendor == 41 ? "AT&T " : "SIERR";
  HANDLE in;
  WORD err = UL_openreadfile(s->ctx, file.c_str(), 1, &in);
  if (err) return err;
  char skip[16];
  DWORD got = 0;
  if (!ReadFile(in, skip, 16, &got, nullptr) || got < 16) {
    CloseHandle(in);
    return INSERR_READ;
  }
  std::string tmp = s->path + "SCRIPT1\\x";
  HANDLE out;
  err = UL_createfile(s->ctx, tmp.c_str(), 1, &out);
  if (err) {
    CloseHandle(in);
    return err;
  }
  std::string head = header(tag, 8);
  err = UL_writedata(s->ctx, out, head.data(), 16);
  AdpcmState st;
  INS_adpcmreset(&st);
  // The sizes belong together: 1024 bytes read give 2048 samples and 2048 codes. A larger read
  // needs all three enlarged.
  std::vector<BYTE> buf(1024), codes(2048);
  std::vector<SHORT> samples(2048);
  while (!err) {
    if ((err = s->poll()) != 0) break;
    DWORD n = 0;
    if (!ReadFile(in, buf.data(), 1024, &n, nullptr)) {
      err = INSERR_READ;
      break;
    }
    if (n == 0) break;
    s->progress += n;
    INS_adpcmdecode(&st, buf.data(), n, samples.data());
    size_t count = 0;
    // Each ADPCM byte became two samples of two bytes, hence four times n.
    INS_encodesamples(samples.data(), 4 * size_t(n), codes.data(), &count, s->vendor);
    err = UL_writedata(s->ctx, out, codes.data(), DWORD(count));
    s->progress += count;
  }
  // Both files must be closed before the deleting and renaming below, which Windows may refuse
  // while they are open.
  CloseHandle(in);
  CloseHandle(out);
  if (err) {
    DeleteFile(tmp.c_str());
    return err;
  }
  // MoveFile does not replace an existing file, so the old one has to go first.
  DeleteFile(file.c_str());
  if (!MoveFile(tmp.c_str(), file.c_str())) return INSERR_CREATE;
  return 0;
}

// Decodes an ADPCM wave into a PCM wave of the same sample rate, with 8 or 16 bits. Source and
// destination may be the same file.
WORD INS_decodewave(SetupState* s, const std::string& source, const std::string& dest, int bits) {
  HULINFO ul = static_cast<HULINFO>(s->ctx);
  // The same name: written beside it as .XXX, which then replaces it.
  const bool same = upper(source) == upper(dest);
  std::string out = dest;
  if (same) {
    // A dot before the last separator belongs to a folder: C:\A.B\HELLO becomes C:\A.B\HELLO.XXX,
    // while HELLO.WAV becomes HELLO.XXX.
    const size_t dot = source.rfind('.');
    const size_t sep = source.find_last_of("\\/");
    out = (dot == std::string::npos || (sep != std::string::npos && dot < sep) ? source : source.substr(0, dot)) + ".XXX";
  }
  WAVEFILE in{};
  WORD err = UL_wfreadopen(ul, source.c_str(), &in);
  if (err) return err;
  INS_errdebugint(s->ctx, "bps=", in.bitspersample);
  INS_errdebugint(s->ctx, "format=", in.formattag);
  WAVEFILE wf{};
  wf.bitspersample = SHORT(bits);
  wf.formattag = 1;
  wf.samplespersec = in.samplespersec;
  err = UL_wfwriteopen(ul, out.c_str(), &wf);
  if (err) {
    UL_wfreadclose(ul, &in);
    return err;
  }
  AdpcmState st;
  INS_adpcmreset(&st);
  // 80 bytes decode to 160 samples, which are 320 bytes at 16 bits or 160 bytes at 8 bits.
  BYTE piece[80], narrow[160];
  SHORT samples[160];
  long outlen = 0;
  for (;;) {
    DWORD got = 0;
    if ((err = UL_wfreaddata(ul, &in, piece, sizeof piece, &got)) != 0) break;
    // A shorter last piece is not written.
    if (got < sizeof piece) break;
    INS_adpcmdecode(&st, piece, sizeof piece, samples);
    if (bits == 8) {
      UL_wf16to8bit(ul, samples, sizeof samples, narrow);
      err = UL_wfwritedata(ul, &wf, narrow, sizeof narrow);
      outlen += long(sizeof narrow);
    } else {
      err = UL_wfwritedata(ul, &wf, samples, sizeof samples);
      outlen += long(sizeof samples);
    }
    if (err) break;
  }
  INS_errdebugint(s->ctx, "outlen=", outlen);
  // Closing the output can fail too. That counts as an error unless an earlier one is already
  // held, and the source is then left in place.
  WORD closed = UL_wfwriteclose(ul, &wf);
  UL_wfreadclose(ul, &in);
  if (!err) err = closed;
  if (err) {
    DeleteFile(out.c_str());
    return err;
  }
  if (same) {
    DeleteFile(source.c_str());
    if (!MoveFile(out.c_str(), source.c_str())) return INSERR_CREATE;
  }
  return 0;
}

namespace {

// The progress box tells which prompt of how many is converted: the step
// takes a while, and each prompt adds little to the meter.
void say_prompt(SetupState* s, size_t at, size_t of) {
  std::string what, where;
  // The English texts stand in when the message cannot be loaded. Message 434 serves as the format
  // below, so it must take exactly two integers; at counts from 0 and is shown from 1.
  if (INS_loadmessage(s->ctx, &what, "", 433) != 0) what = "Converting the voice prompts.";
  if (INS_loadmessage(s->ctx, &where, "", 434) != 0) where = "Prompt %d of %d. Please wait.";
  char line[120];
  std::snprintf(line, sizeof line, where.c_str(), int(at + 1), int(of));
  s->say(what, line);
}

}  // namespace

// Brings each wave prompt to the given rate under its own name. A failed conversion is just
// logged, but a nonzero poll or a prompt that has gone since the listing ends the step.
WORD INS_convertto8000(SetupState* s, long rate) {
  DWORD start = GetTickCount();
  WORD err = 0;
  std::vector<std::string> names = prompt_names(s, "*.WAV", &err);
  if (err) return err;
  // Every prompt is converted, also beyond the 200 names a list of fixed
  // size would hold.
  INS_errdebugint(s->ctx, "numfiles=", long(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    say_prompt(s, i, names.size());
    if ((err = s->poll()) != 0) return err;
    const std::string file = s->path + "SCRIPT1\\" + n;
    INS_errdebugstring(s->ctx, "fromfile", file.c_str());
    // The search serves to get the file's size for the progress meter.
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFile(file.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return INSERR_OPEN;
    FindClose(h);
    s->progress += fd.nFileSizeLow;
    // A prompt that cannot be converted stays as it was.
    if (UL_wfimport(static_cast<HULINFO>(s->ctx), file.c_str(), file.c_str(), rate, 8) != 0)
      INS_errdebugstring(s->ctx, "cannot convert ", file.c_str());
  }
  INS_errdebugint(s->ctx, "time convert=", long(GetTickCount() - start));
  return 0;
}

// Mode 3 recodes .VOX files for the modem; modes 1 and 2 decode .WAV files to 8 bits. Unlike in
// INS_convertto8000, the first prompt that fails ends the step with its error.
WORD INS_convertvox2(SetupState* s) {
  INS_errdebugint(s->ctx, "vendor=", s->vendor);
  INS_errdebugint(s->ctx, "INS_convertvox2=", s->convertvox);
  DWORD start = GetTickCount();
  if (s->convertvox < 1 || s->convertvox > 3) {
    INS_errdebugint(s->ctx, "oem ofr=", s->convertvox);
    return INSERR_GENERAL;
  }
  WORD err = 0;
  std::vector<std::string> names = prompt_names(s, s->convertvox == 3 ? "*.VOX" : "*.WAV", &err);
  if (err) return err;
  INS_errdebugint(s->ctx, "numfile=", long(names.size()));
  if (names.size() >= 200) return INSERR_GENERAL;
  for (const auto& n : names) {
    if ((err = s->poll()) != 0) return err;
    const std::string file = s->path + "SCRIPT1\\" + n;
    err = s->convertvox == 3 ? INS_voxtomodem(s, file) : INS_decodewave(s, file, file, 8);
    if (err) return err;
  }
  INS_errdebugint(s->ctx, "time convert=", long(GetTickCount() - start));
  return 0;
}

namespace {

// Why one prompt was not converted, in words.
std::string conversion_failure(WORD error, bool through_converter) {
  // The PRMERR codes come from LV_scaleratio and have words of their own; any other code drops out
  // of the switch to the general texts below.
  switch (error) {
    case PRMERR_OPEN: return "the WAVE file cannot be read";
    case PRMERR_NOCHUNK: case PRMERR_NOTWAVE: return "it is no WAVE file";
    case PRMERR_NOFMT: case PRMERR_SHORTFMT: return "its format chunk is missing or short";
    case PRMERR_FORMAT: return "its format is not one the conversion takes";
    case PRMERR_DATA: return "its data are damaged";
  }
  if (through_converter) return "the wave converter KOVWAVE failed (error " + std::to_string(error) + "; it says why on standard error)";
  return "error " + std::to_string(error) + " of the conversion";
}

}  // namespace

// Picks one way of conversion: convertvox comes before the vendor when whichprogram is 1, 13 gets
// plain 8000 Hz waves, 14 is left alone, and the rest get a .VOX file for each wave.
WORD INS_convertprompts(SetupState* s) {
  WORD err = 0;
  if (s->whichprogram == 0) return 0;
  if (s->whichprogram == 1 && s->convertvox) {
    err = INS_convertvox2(s);
  } else if (s->vendor == 13) {
    err = INS_convertto8000(s, 8000);
  } else if (s->vendor != 14) {
    INS_winversion(s->ctx, &s->winversion);
    PromptFamily fam = INS_promptfamily(s->vendor, s->usrflag);
    // The separate process is used only if both the family and the Windows version call for it;
    // otherwise the prompt is converted in this process.
    bool through_converter = fam.rockwell_rule && s->winversion == 2;
    DWORD start = GetTickCount();
    std::vector<std::string> names = prompt_names(s, "*.WAV", &err);
    int converted = 0;
    for (size_t i = 0; i < names.size() && !err; ++i) {
      say_prompt(s, i, names.size());
      if ((err = s->poll()) != 0) break;
      const std::string& n = names[i];
      size_t dot = n.rfind('.');
      // Without a name before the dot no .VOX name can be formed. This ends the whole step, unlike
      // a prompt that merely fails to convert.
      if (dot == std::string::npos || dot == 0) {
        INS_errdebugstring(s->ctx, "wrong file=", n.c_str());
        err = INSERR_GENERAL;
        break;
      }
      std::string wave = s->path + "SCRIPT1\\" + n;
      std::string voice = s->path + "SCRIPT1\\" + n.substr(0, dot) + ".VOX";
      WIN32_FIND_DATA fd;
      HANDLE h = FindFirstFile(wave.c_str(), &fd);
      if (h == INVALID_HANDLE_VALUE) {
        err = INSERR_OPEN;
        break;
      }
      FindClose(h);
      s->progress += fd.nFileSizeLow;
      // Kept apart from err, which would end the loop: a failed prompt is recorded in
      // promptsfailed and the step can still return 0.
      WORD one;
      if (through_converter) {
        INS_errdebugstring(s->ctx, "wavefile=", wave.c_str());
        one = LVWAVE_wavetomodem(s, wave, voice, fam.bits);
      } else {
        one = LV_scaleratio(s, wave, voice, fam.bits);
      }
      if (one == 0) {
        // The wave goes only after its .VOX has been written without error. HELLO.WAV is then
        // replaced by HELLO.VOX.
        DeleteFile(wave.c_str());
        ++converted;
      } else {
        // One prompt the modem cannot play keeps its wave; the others are
        // converted and the installation is finished whole. Setup then says
        // which prompts failed and why.
        INS_errdebugstring(s->ctx, "cannot convert ", wave.c_str());
        if (!s->promptsfailed.empty()) s->promptsfailed += "; ";
        s->promptsfailed += INS_pathwords(wave) + " cannot be converted into " + n.substr(0, dot) + ".VOX: " +
                            conversion_failure(one, through_converter);
      }
    }
    INS_errdebugint(s->ctx, "numfiles=", converted);
    INS_errdebugint(s->ctx, "time convert=", long(GetTickCount() - start));
  }
  // Reached from each kind of conversion, also after an error. Clearing the handle makes proc()
  // return null afterwards instead of looking into a freed library.
  if (s->sblib) {
    FreeLibrary(s->sblib);
    s->sblib = 0;
  }
  return err;
}

}  // namespace inst
