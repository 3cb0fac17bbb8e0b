// Conversions between modem voice files and WAVE files: the family's coder
// (through the device dispatch) does the samples, this module the rates,
// the amplitude factors and the files. A conversion writes a new file beside
// its target, which takes the target's place only when it succeeded: a
// failure leaves the file that was there as it was, and no half-written file
// is taken for a good one later.
#include "lvmedia.h"
#include "lvdialog.h"

#include "kovux.h"
#include "omsupport.h"
#include "vpcirrus.h"
#include "vpdispatch.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Turns modem voice files into mono 16-bit WAVE files and back, thins 8-bit WAVE files to a lower
// rate, and recodes one voice family as another. The conversions that write files hand a worker to
// LV_convertinto, which gives it a temporary path and renames the result over the target only on a
// zero return. A worker checks headers and rates first, then loops: read a block, decode or unpack
// it, change the rate, encode or write. Ratios are integers per hundred, so 150 stands for 3:2.
// Three workers share g_conv and reset it before their sample loops, so no two may run at once.
constexpr FOURCC kConvertWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kConvertFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kConvertData = mmioFOURCC('d', 'a', 't', 'a');

WORD convert_get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
// The top byte is widened to DWORD before its shift: as an int, a byte of 0x80 or more would be
// shifted into the sign bit.
DWORD convert_get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}


// A WAVE file being written: RIFF, a 16-byte "fmt ", "data".
struct WaveOut {
  HMMIO h = 0;
  MMCKINFO riff{}, data{};
  DWORD written = 0;
  bool open(const char* name, const BYTE fmt[16]) {
    h = mmioOpen(const_cast<LPSTR>(name), nullptr, MMIO_CREATE | MMIO_WRITE);
    if (!h) return false;
    // When chunks() fails, h stays set. The callers use that to tell a file that could not be
    // created (h is 0) from one whose header could not be written.
    return chunks(fmt);
  }
  bool chunks(const BYTE fmt[16]) {
    riff.fccType = kConvertWave;
    if (mmioCreateChunk(h, &riff, MMIO_CREATERIFF)) return false;
    MMCKINFO f{};
    f.ckid = kConvertFmt;
    // This size is known beforehand; those of "RIFF" and "data" are not, and are filled in when
    // close() ascends out of them.
    f.cksize = 16;
    if (mmioCreateChunk(h, &f, 0) || mmioWrite(h, reinterpret_cast<const char*>(fmt), 16) != 16 ||
        mmioAscend(h, &f, 0))
      return false;
    data.ckid = kConvertData;
    return mmioCreateChunk(h, &data, 0) == 0;
  }
  bool write(const void* p, LONG n) {
    // An empty block counts as success: LV_upsample can yield no samples, and the data pointer of
    // an empty vector need not be valid.
    if (n <= 0) return true;
    if (mmioWrite(h, static_cast<const char*>(p), n) != n) return false;
    written += static_cast<DWORD>(n);
    return true;
  }
  // Fixes both sizes; false when they could not be written.
  bool close() {
    if (!h) return true;
    // The inner chunk is ascended first, since the size of "RIFF" includes it. Ascending also adds
    // the pad byte after an odd number of data bytes, which 8-bit output can have.
    bool ok = mmioAscend(h, &data, 0) == 0 && mmioAscend(h, &riff, 0) == 0;
    mmioClose(h, 0);
    h = 0;
    return ok;
  }
};

// Fills a mono PCM format block. Bytes per second and block size follow from the sample width: 16
// bits at 8000 Hz give 16000 and 2.
void fmt16(BYTE* f, WORD bits, DWORD rate) {
  put16(f, WAVE_FORMAT_PCM);
  put16(f + 2, 1);
  put32(f + 4, rate);
  put32(f + 8, rate * (bits / 8));
  put16(f + 12, static_cast<WORD>(bits / 8));
  put16(f + 14, bits);
}

// A WAVE file being read: the "fmt " block and the "data" chunk.
struct WaveIn {
  HMMIO h = 0;
  MMCKINFO riff{}, data{};
  BYTE fmt[16] = {};
  ~WaveIn() {
    if (h) mmioClose(h, 0);
  }
  WORD tag() const { return convert_get16(fmt); }
  WORD channels() const { return convert_get16(fmt + 2); }
  DWORD rate() const { return convert_get32(fmt + 4); }
  WORD bits() const { return convert_get16(fmt + 14); }
};

// Errors of the header checks, in the order they are made.
struct WaveErrors {
  ULERROR open, first, riff, fmt, fmtsize, fmtread, data;
};

// On success the file is left open at the first data byte, ready for mmioRead, and w's destructor
// closes it. "fmt " is searched for before "data", each search going forward, so a file with the
// two in the other order is refused. Each check returns the caller's own code from e.
ULERROR open_wave(HULINFO ctx, const char* name, WaveIn* w, const WaveErrors& e) {
  w->h = mmioOpen(const_cast<LPSTR>(name), nullptr, MMIO_READ);
  if (!w->h) return e.open;
  if (mmioDescend(w->h, &w->riff, nullptr, 0)) return e.first;
  if (w->riff.ckid != FOURCC_RIFF || w->riff.fccType != kConvertWave) return e.riff;
  MMCKINFO f{};
  f.ckid = kConvertFmt;
  if (mmioDescend(w->h, &f, &w->riff, MMIO_FINDCHUNK)) return e.fmt;
  if (f.cksize < 16) return e.fmtsize;
  // Ascending skips whatever a format chunk longer than 16 bytes still holds, so that the search
  // for "data" starts at a chunk boundary.
  if (mmioRead(w->h, reinterpret_cast<HPSTR>(w->fmt), 16) != 16 || mmioAscend(w->h, &f, 0)) return e.fmtread;
  UL_errdebuglong(ctx, "samples=", static_cast<LONG>(w->rate()));
  w->data.ckid = kConvertData;
  if (mmioDescend(w->h, &w->data, &w->riff, MMIO_FINDCHUNK)) return e.data;
  return 0;
}

// The running conversion's state (one at a time).
LVCONVERT g_conv;

}  // namespace

// Raises the rate by moving a running value halfway towards each input sample, once per output
// sample. The first sample only primes that value. With a ratio of 200, inputs 0 and 100 give 50
// and 75. The state lives in c, so a stream may be fed in blocks of any length without a seam.
void LV_upsample(LVCONVERT* c, const SHORT* in, int n, SHORT num, SHORT den, std::vector<SHORT>* out) {
  // A zero den switches the scaling off, which keeps the division below from seeing it.
  const bool scale = num != 1 && den != 1 && den != 0;
  for (int i = 0; i < n; ++i) {
    const SHORT s = in[i];
    c->incount += 1;
    if (c->incount == 1) {
      c->running = s;
      continue;
    }
    // The output total due by now, computed from the start so that rounding does not add up. With
    // a ratio of 111, the tenth sample has target 9 and the eleventh 11, so the eleventh gives two
    // outputs.
    c->target = (c->incount - 1) * c->ratio / 100;
    // At least one output is made per input after the first, whatever the target, so this loop
    // cannot lower a rate; modemtowave therefore refuses ratios under 100.
    do {
      c->running = (c->running + s) / 2;
      const LONG v = scale ? static_cast<LONG>(num) * c->running / den : c->running;
      out->push_back(static_cast<SHORT>(v));
      c->outcount += 1;
    } while (c->outcount < c->target);
  }
}

// Tells whether the current input sample is kept; call it exactly once per sample, in order.
// incount is the index of this sample and target the index of the next one to keep. With a ratio
// of 150 the targets run 0, 1, 3, 4, 6, so two of three stay. A ratio under 100 would leave target
// behind incount, and nothing more would be kept, so callers must rule it out.
bool LV_downsample(LVCONVERT* c) {
  bool keep = false;
  if (c->incount == c->target) {
    keep = true;
    c->outcount += 1;
    c->target = c->outcount * c->ratio / 100;
  }
  c->incount += 1;
  return keep;
}

namespace {

// The default family on NT converts through KOVWAVE.
bool by_converter() { return VP_devtype == 3 && UX_getwindowversion() == UX_PLATFORM_NT; }

// Declared ahead because the public functions below call these workers from inside their lambdas,
// before the definitions.
ULERROR modemtowave(HULINFO ctx, const char* voice, const char* wave);
ULERROR scaleratio(HULINFO ctx, const char* wave, const char* voice, SHORT bits);
ULERROR resamplewave(HULINFO ctx, const char* input, const char* output, LONG required, LONG rate, SHORT num,
                     SHORT den);
ULERROR rocktocirrus(HULINFO ctx, const char* input, const char* output);

// A target that is a symbolic link stands for the file it names (followed
// to the end of a chain of links): that file is renewed and the link stays.
std::string linked_file(const std::string& name) {
  const std::string host = kovplat::to_host_path(name);
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_symlink(host, ec)) return name;
  const std::filesystem::path file = std::filesystem::weakly_canonical(host, ec);
  return ec || file.empty() ? name : file.string();
}

}  // namespace

// Runs convert on a temporary path and moves the result to target. convert must have closed its
// output when it returns, and reports failure by a nonzero code, which is passed on unchanged
// after the temporary file is deleted.
ULERROR LV_convertinto(HULINFO ctx, const char* target, const std::function<ULERROR(const char*)>& convert) {
  const std::string name = linked_file(target ? target : "");
  const size_t cut = name.find_last_of("\\/");
  // The separator is kept so that a root folder stays valid: "C:\a.wav" gives "C:\", not "C:". A
  // bare name gives the current folder. Using the target's own folder keeps the rename within one
  // volume.
  const std::string folder = cut == std::string::npos ? std::string(".") : name.substr(0, cut + 1);
  char temp[MAX_PATH] = "";
  // With 0 as the unique number the call also creates the file, empty, so the workers open an
  // existing file and must truncate it.
  if (GetTempFileName(folder.c_str(), "KOV", 0, temp) == 0) {
    // Nothing could be written beside the target: the folder is named.
    UL_errdebuglong(ctx, "temp file error=", static_cast<LONG>(GetLastError()));
    UL_errsavemsg(ctx, ULERR_CREATE, folder.c_str());
    UL_errmsg(ctx, "LV_convertinto", ULERR_CREATE);
    return ULERR_CREATE;
  }
  ULERROR rc = convert(temp);
  if (!rc && UL_rename(temp, name.c_str()) != 0) {
    rc = ULERR_CREATE;
    UL_errsavemsg(ctx, rc, name.c_str());
    UL_errmsg(ctx, "LV_convertinto", rc);
  }
  if (rc) DeleteFile(temp);
  return rc;
}

ULERROR LV_modemtowave(HULINFO ctx, const char* voice, const char* wave) {
  return LV_convertinto(ctx, wave, [&](const char* into) {
    return by_converter() ? LVWAVE_modemtowave(ctx, voice, into) : modemtowave(ctx, voice, into);
  });
}

ULERROR LV_scaleratio(HULINFO ctx, const char* wave, const char* voice, SHORT bits) {
  return LV_convertinto(ctx, voice, [&](const char* into) {
    return by_converter() ? LVWAVE_wavetomodem(ctx, wave, into, bits) : scaleratio(ctx, wave, into, bits);
  });
}

namespace {

// Decodes block by block to 16-bit samples and raises them to LV_soundrate. Every check on the
// voice file comes before the output is opened, so a refused file needs only its input closed.
ULERROR modemtowave(HULINFO ctx, const char* voice, const char* wave) {
  UL_errdebugint(ctx, "AMPFACTORDEN=", OM_global.AMPFACTORDEN);
  UL_errdebugint(ctx, "AMPFACTORNUM=", OM_global.AMPFACTORNUM);
  HANDLE in = 0;
  ULERROR rc = UL_openreadfile(ctx, voice, UL_OPEN_SHARED, &in);
  if (rc) return UL_errmsg(ctx, "LV_modemtowave", rc), rc;
  BYTE header[VP_HEADERLEN];
  WORD bits = 0, rate = 0, readsize = 0, flag = 0;
  DWORD filerate = 0;
  rc = LV_checkvoiceheader(ctx, in, header);
  if (!rc) rc = VP_devgetfileformat(ctx, header, &bits, &filerate, &flag);
  if (!rc) rc = LV_devmodemtowaveinit(ctx, static_cast<SHORT>(bits), &rate, &readsize);
  // The zero test on rate must stand before the division. A ratio under 100 means that the modem's
  // rate is above LV_soundrate, which LV_upsample cannot serve.
  if (!rc && (rate == 0 || readsize == 0 || LV_soundrate * 100 / rate < 100)) rc = LVERR_RANGE;
  if (rc) {
    UL_closefile(ctx, in);
    UL_errmsg(ctx, "LV_modemtowave", rc);
    return rc;
  }
  g_conv = LVCONVERT{};
  g_conv.ratio = LV_soundrate * 100 / rate;
  BYTE fmt[16];
  fmt16(fmt, 16, static_cast<DWORD>(LV_soundrate));
  WaveOut out;
  if (!out.open(wave, fmt)) {
    UL_errdebugstring(ctx, "pwavfile=", wave);
    rc = out.h ? LVERR_WAVWRITE : LVERR_WAVCREATE;
  }
  std::vector<BYTE> block(readsize), decoded;
  std::vector<SHORT> samples;
  while (!rc) {
    UL_keyabort(ctx);
    const WORD got = UL_read(in, block.data(), readsize);
    if (got == 0) break;
    // A short last block is decoded too when the coder takes it (a coder of
    // whole frames refuses a partial frame, which is then left out).
    decoded.assign(static_cast<size_t>(readsize) * 8 + 64, 0);
    WORD n = 0;
    ULERROR dec = LV_devmodemtowave(ctx, block.data(), static_cast<SHORT>(got), decoded.data(), &n);
    if (dec) {
      // A short block the coder refuses is the end of the file and no error, whereas a refused
      // full block fails the conversion.
      if (got < readsize) break;
      rc = dec;
      break;
    }
    samples.clear();
    // n counts bytes, hence the halving to 16-bit samples.
    LV_upsample(&g_conv, reinterpret_cast<const SHORT*>(decoded.data()), n / 2, OM_global.AMPFACTORNUM,
                OM_global.AMPFACTORDEN, &samples);
    if (!out.write(samples.data(), static_cast<LONG>(samples.size() * 2))) rc = LVERR_WAVWRITE;
    if (got < readsize) break;
  }
  UL_closefile(ctx, in);
  // close() stands first in the condition so that it runs even after an error; its own failure is
  // reported only when no earlier one is.
  if (!out.close() && !rc) rc = LVERR_WAVWRITE;
  if (rc) {
    UL_errmsg(ctx, "LV_modemtowave", rc);
    return rc;
  }
  UL_errdebuglong(ctx, "output= ", static_cast<LONG>(out.written));
  return 0;
}

// The words of a WAVE header the conversion to the modem's form refuses.
std::string mismatch(const WaveIn& in) {
  if (in.channels() != 1) return "not mono (" + std::to_string(in.channels()) + " channels)";
  if (in.tag() != WAVE_FORMAT_PCM) return "not PCM (format " + std::to_string(in.tag()) + ")";
  if (in.bits() != 16) return "not 16-bit (" + std::to_string(in.bits()) + "-bit samples)";
  return "";
}

// The refused file's error names what is wrong with it, then the file.
void save_mismatch(HULINFO ctx, ULERROR rc, const std::string& wrong, const char* wave) {
  UL_errsavemsg(ctx, rc, (wrong + ": " + (wave ? wave : "")).c_str());
}

// Thins a mono 16-bit WAVE file to the modem's rate and codes it in fixed blocks behind a voice
// header. The input's rate must be at least the modem's: 8000 Hz against 7200 gives a ratio of
// 111, while 6000 gives 83 and is refused.
ULERROR scaleratio(HULINFO ctx, const char* wave, const char* voice, SHORT bits) {
  WaveIn in;
  const WaveErrors e{LVERR_WAVVOPEN, LVERR_WAVCHUNK, LVERR_WAVRIFF, LVERR_WAVFMT, LVERR_WAVFMTSIZE, LVERR_WAVREAD,
                     LVERR_WAVREAD};
  ULERROR rc = open_wave(ctx, wave, &in, e);
  if (rc == LVERR_WAVVOPEN) UL_errdebugstring(ctx, "wavefile=", wave);
  WORD rate = 0, block = 0;
  if (!rc) rc = LV_devwavetomodeminit(ctx, bits, &rate, &block);
  // block is in bytes and must hold at least one 16-bit sample; rate is the divisor of the ratio
  // below.
  if (!rc && (rate == 0 || block < 2 || block > 4096)) rc = LVERR_RANGE;
  if (!rc && (in.tag() != WAVE_FORMAT_PCM || in.channels() != 1 || in.bits() != 16)) {
    rc = LVERR_WAVFORMAT;
    save_mismatch(ctx, rc, mismatch(in), wave);
  }
  if (!rc) {
    g_conv = LVCONVERT{};
    g_conv.ratio = static_cast<LONG>(in.rate() * 100 / rate);
    UL_errdebuglong(ctx, "LV_scaleratio=", g_conv.ratio);
    if (g_conv.ratio < 100) rc = LVERR_RANGE;
  }
  if (rc) {
    UL_errmsg(ctx, "LV_scaleratio", rc);
    return rc;
  }
  UL_errdebuglong(ctx, "cksize = ", static_cast<LONG>(in.data.cksize));
  HANDLE out = CreateFile(voice, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (out == INVALID_HANDLE_VALUE) {
    UL_errmsg(ctx, "LV_scaleratio", LVERR_SYSTEM);
    return LVERR_SYSTEM;
  }
  BYTE header[VP_HEADERLEN];
  // The device's template header is copied first, and the chosen bits are then set in the copy,
  // leaving the shared template untouched.
  std::memcpy(header, VP_devdata.voicehdr, VP_HEADERLEN);
  LV_bitstoheader(bits, header);
  bool ok = UL_write(out, header, VP_HEADERLEN) == VP_HEADERLEN;
  std::vector<SHORT> collected;
  std::vector<BYTE> coded(static_cast<size_t>(block) + 256);
  // Codes the collected samples as one full block and appends the result. collected is emptied
  // even when the coder fails, and must hold exactly per_block samples on entry because the coder
  // is always told block bytes.
  auto encode = [&]() {
    WORD n = 0;
    UL_keyabort(ctx);
    ULERROR r = LV_devwavetomodem(ctx, reinterpret_cast<const BYTE*>(collected.data()), static_cast<SHORT>(block),
                                  coded.data(), &n);
    collected.clear();
    if (r) return r;
    return UL_write(out, coded.data(), n) == static_cast<int>(n) ? ULERROR(0) : ULERROR(LVERR_SYSTEM);
  };
  const size_t per_block = block / 2;
  // left counts whole samples, so an odd last byte of the data chunk is ignored. As buf has an
  // even size, no sample is split between two reads.
  DWORD left = in.data.cksize / 2;
  BYTE buf[4096];
  while (ok && !rc && left > 0) {
    const LONG want = static_cast<LONG>(std::min<DWORD>(left * 2, sizeof buf));
    const LONG got = mmioRead(in.h, reinterpret_cast<HPSTR>(buf), want);
    // Setting rc also keeps the loop below from using a partial read, or a negative count from a
    // failed one.
    if (got < want) rc = LVERR_WAVREAD;  // the file ends before its data chunk says
    for (LONG i = 0; i + 1 < got && !rc; i += 2) {
      const bool keep = g_conv.ratio == 100 || LV_downsample(&g_conv);
      if (keep) collected.push_back(static_cast<SHORT>(convert_get16(buf + i)));
      if (collected.size() == per_block) rc = encode();
    }
    left -= static_cast<DWORD>(got / 2);
  }
  // The coder takes whole blocks only, so the rest is filled up with silence. With a block of 240
  // bytes and 50 samples left, 70 zero samples are added and the trace shows 140 bytes.
  if (ok && !rc && !collected.empty()) {
    UL_errdebugint(ctx, "left=", static_cast<int>((per_block - collected.size()) * 2));
    collected.resize(per_block, 0);
    rc = encode();
  }
  // A failed close counts as a failed write, so that LV_convertinto does not put the file in
  // place.
  if (!CloseHandle(out)) ok = false;
  if (!ok && !rc) rc = LVERR_SYSTEM;
  if (rc) {
    UL_errmsg(ctx, "LV_scaleratio", rc);
    return rc;
  }
  return 0;
}

}  // namespace

ULERROR LV_resamplewave(HULINFO ctx, const char* input, const char* output, LONG required, LONG rate, SHORT num,
                        SHORT den) {
  return LV_convertinto(ctx, output,
                        [&](const char* into) { return resamplewave(ctx, input, into, required, rate, num, den); });
}

namespace {

// Thins an 8-bit mono WAVE file to rate and scales it by num/den. A required of 0 accepts any
// input rate. The selection follows the rule of LV_downsample, but with local counters, so g_conv
// is not touched.
ULERROR resamplewave(HULINFO ctx, const char* input, const char* output, LONG required, LONG rate, SHORT num,
                     SHORT den) {
  WaveIn in;
  const WaveErrors e{LVERR_RSOPEN, LVERR_WAVREAD, LVERR_WAVREAD, LVERR_WAVREAD, LVERR_WAVREAD, LVERR_WAVREAD,
                     LVERR_WAVREAD};
  ULERROR rc = open_wave(ctx, input, &in, e);
  if (!rc && (in.tag() != WAVE_FORMAT_PCM || in.channels() != 1 || in.bits() != 8)) rc = LVERR_RSFORMAT;
  if (!rc && required && static_cast<LONG>(in.rate()) != required) rc = LVERR_RSRATE;
  // rate and den are tested here because both are divisors later, and the ratio must be at least
  // 100 for the index to meet its targets.
  if (!rc && (rate <= 0 || den == 0 || static_cast<LONG>(in.rate()) * 100 / rate < 100)) rc = LVERR_RANGE;
  if (rc) {
    UL_errmsg(ctx, "LV_resamplewave", rc);
    return rc;
  }
  const LONG ratio = static_cast<LONG>(in.rate()) * 100 / rate;
  UL_errdebuglong(ctx, "input  sample rate = ", static_cast<LONG>(in.rate()));
  UL_errdebuglong(ctx, "output sample rate = ", rate);
  UL_errdebuglong(ctx, "ratio per 100      = ", ratio);
  BYTE fmt[16];
  std::memcpy(fmt, in.fmt, 16);
  // The rest of the input's format block still holds. At one byte per sample, the bytes per second
  // equal the rate, hence the same value twice.
  put32(fmt + 4, static_cast<DWORD>(rate));
  put32(fmt + 8, static_cast<DWORD>(rate));
  WaveOut out;
  if (!out.open(output, fmt)) rc = out.h ? LVERR_WAVWRITE : LVERR_RSCREATE;
  LONG written = 0, target = 0, index = 0;
  DWORD left = in.data.cksize;
  BYTE buf[4096];
  while (!rc && left > 0) {
    const LONG want = static_cast<LONG>(std::min<DWORD>(left, sizeof buf));
    const LONG got = mmioRead(in.h, reinterpret_cast<HPSTR>(buf), want);
    if (got < want) rc = LVERR_WAVREAD;
    for (LONG i = 0; i < got && !rc; ++i, ++index) {
      if (index != target) continue;
      // 8-bit WAVE samples are unsigned around 128, so they are centred before scaling and clipped
      // after it. With num/den of 2/1, byte 200 becomes 72, then 144, is clipped to 127 and is
      // written as 255.
      LONG s = static_cast<LONG>(static_cast<SHORT>((static_cast<LONG>(buf[i]) - 128) * num / den));
      s = s < -128 ? -128 : s > 127 ? 127 : s;
      const BYTE b = static_cast<BYTE>(s + 128);
      if (!out.write(&b, 1)) rc = LVERR_WAVWRITE;
      ++written;
      target = ratio * written / 100;
    }
    left -= static_cast<DWORD>(std::max<LONG>(got, 0));
  }
  if (!out.close() && !rc) rc = LVERR_WAVWRITE;
  if (rc) {
    UL_errmsg(ctx, "LV_resamplewave", rc);
    return rc;
  }
  UL_errdebuglong(ctx, "input  file size = ", static_cast<LONG>(in.data.cksize));
  UL_errdebuglong(ctx, "output file size = ", written);
  return 0;
}

}  // namespace

// *notdone is 0 on return only when a .WAV is there to use. One that already exists is taken as it
// is, without comparing it with the voice file.
ULERROR LV_makewavefile(HULINFO ctx, HWND window, const char* voice, SHORT* notdone) {
  *notdone = 1;
  const std::string wave = LV_withext(voice, ".WAV");
  if (LV_exists(wave.c_str())) {
    *notdone = 0;
    return 0;
  }
  const std::string modem = LV_withext(voice, LV_voiceext);
  ULERROR rc = LV_waitcursor(ctx, window, [&] { return LV_modemtowave(ctx, modem.c_str(), wave.c_str()); });
  if (!rc) *notdone = 0;
  return rc;
}

ULERROR LV_wavetovoicefile(HULINFO ctx, HWND window, const char* name, SHORT* flag) {
  *flag = 1;
  const std::string wave = LV_withext(name, ".WAV");
  const std::string modem = LV_withext(name, LV_voiceext);
  // Takes the last entry of the device's list of sample widths, or the default width when the list
  // is empty.
  const SHORT bits = VP_devdata.nbits > 0 ? VP_devdata.bitschoice[VP_devdata.nbits - 1] : VP_devdata.defbits;
  ULERROR rc = LV_waitcursor(ctx, window, [&] { return LV_scaleratio(ctx, wave.c_str(), modem.c_str(), bits); });
  if (!rc) *flag = 0;
  return rc;
}

// A voice file of the default family ("ROCK ") made into a family-4 file of
// model 11's form: 8-bit samples at 4800 Hz behind a "CIRRU" header. The
// decoded samples (at the level the modem plays them, so not doubled, which
// would clip them) are thinned to the lower rate as LV_downsample thins, and
// coded by family 4's own step; the last block is padded with silence. The
// header names the 8 bits the file holds.
ULERROR LV_rocktocirrus(HULINFO ctx, const char* input, const char* output) {
  return LV_convertinto(ctx, output, [&](const char* into) { return rocktocirrus(ctx, input, into); });
}

namespace {

// Calls the two families' coders directly instead of the device dispatch, so the result does not
// depend on the device in use.
ULERROR rocktocirrus(HULINFO ctx, const char* input, const char* output) {
  constexpr WORD kCirrusRate = 4800;
  const DWORD started = GetTickCount();
  HANDLE in = 0;
  ULERROR rc = UL_openreadfile(ctx, input, UL_OPEN_SHARED, &in);
  if (rc) return UL_errmsg(ctx, "LV_rocktocirrus", rc), rc;
  BYTE header[VP_HEADERLEN];
  WORD bits = 0, rockrate = 0, readsize = 0, flag = 0, rate = 0, block = 0;
  DWORD filerate = 0;
  if (UL_read(in, header, VP_HEADERLEN) != VP_HEADERLEN) rc = LVERR_HEADERREAD;
  else if (std::memcmp(header, "ROCK ", 5) != 0) rc = LVERR_NOTVOICE;
  if (!rc) rc = RVP_devgetfileformat(ctx, header, &bits, &filerate, &flag);
  if (!rc) rc = RVP_devmodemtowaveinit(ctx, static_cast<SHORT>(bits), &rockrate, &readsize);
  if (!rc) rc = CVP_devwavetomodeminit(ctx, 8, &rate, &block);
  // A source rate of at least 4800 keeps the ratio at 100 or more, as LV_downsample needs. A
  // source at 7200 Hz gives 150, which keeps two samples of three.
  if (!rc && (readsize == 0 || block < 2 || rockrate < kCirrusRate)) rc = LVERR_RANGE;
  if (rc) {
    UL_closefile(ctx, in);
    UL_errmsg(ctx, "LV_rocktocirrus", rc);
    return rc;
  }
  g_conv = LVCONVERT{};
  g_conv.ratio = static_cast<LONG>(rockrate) * 100 / kCirrusRate;
  HANDLE out = CreateFile(output, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (out == INVALID_HANDLE_VALUE) {
    UL_closefile(ctx, in);
    UL_errmsg(ctx, "LV_rocktocirrus", LVERR_SYSTEM);
    return LVERR_SYSTEM;
  }
  // The bytes not named here are zero, and the whole header goes out before any coded block.
  BYTE cirrus[VP_HEADERLEN] = {'C', 'I', 'R', 'R', 'U', 2};
  cirrus[10] = 8;
  bool ok = UL_write(out, cirrus, VP_HEADERLEN) == VP_HEADERLEN;
  std::vector<BYTE> chunk(readsize), decoded, coded(static_cast<size_t>(block) + 64);
  std::vector<SHORT> collected;
  const size_t per_block = block / 2;
  auto encode = [&]() {
    WORD n = 0;
    ULERROR r = CVP_devwavetomodem(ctx, reinterpret_cast<const BYTE*>(collected.data()), static_cast<SHORT>(block),
                                   coded.data(), &n);
    collected.clear();
    if (r) return r;
    return UL_write(out, coded.data(), n) == static_cast<int>(n) ? ULERROR(0) : ULERROR(LVERR_SYSTEM);
  };
  while (ok && !rc) {
    UL_keyabort(ctx);
    const WORD got = UL_read(in, chunk.data(), readsize);
    if (got == 0) break;
    decoded.assign(static_cast<size_t>(readsize) * 8 + 64, 0);
    WORD n = 0;
    // A coder of whole frames refuses a short last block, which is left out.
    if (ULERROR dec = RVP_devmodemtowave(ctx, chunk.data(), static_cast<SHORT>(got), decoded.data(), &n)) {
      // Only a full block that fails is an error; after either kind the loop ends, and the samples
      // already collected are still padded and coded if rc is zero.
      if (got == readsize) rc = dec;
      break;
    }
    for (WORD i = 0; i + 1 < n && !rc; i += 2) {
      if (!LV_downsample(&g_conv)) continue;
      collected.push_back(static_cast<SHORT>(convert_get16(decoded.data() + i)));
      if (collected.size() == per_block) rc = encode();
    }
    if (got < readsize) break;
  }
  if (ok && !rc && !collected.empty()) {
    collected.resize(per_block, 0);
    rc = encode();
  }
  UL_closefile(ctx, in);
  if (!CloseHandle(out)) ok = false;
  if (!ok && !rc) rc = LVERR_SYSTEM;
  if (rc) {
    UL_errmsg(ctx, "LV_rocktocirrus", rc);
    return rc;
  }
  UL_errdebuglong(ctx, "rock to cirrus time = ", static_cast<LONG>((GetTickCount() - started) / 1000));
  return 0;
}

}  // namespace

// Gives the length in tenths of a second, worked out from the size of the whole file, header
// included. With 4 bits at 7200 samples a second, a second takes 3600 bytes, so 36000 bytes give
// 100. On an error *tenths stays 0.
ULERROR LV_fileduration(HULINFO ctx, const char* name, LONG* tenths) {
  *tenths = 0;
  SHORT bits = 0;
  if (OM_global.WAVESUPPORT == 0) {
    VOICEFILE vf{};
    if (ULERROR rc = LV_getvoicefileinfo(ctx, name, &vf)) return rc;
    bits = vf.bits;
  } else {
    WAVEFILE wf{};
    if (ULERROR rc = UL_wfreadheader(ctx, name, &wf)) return rc;
    bits = wf.bitspersample;
  }
  DWORD size = 0;
  if (ULERROR rc = UL_getfilesize(ctx, name, &size)) return rc;
  const LONG bytes = static_cast<LONG>(bits) * static_cast<LONG>(VP_devdata.samplerate) / 8;
  if (bytes <= 0) return 0;  // no rate or no bits: no duration
  *tenths = static_cast<LONG>(static_cast<long long>(size) * 10 / bytes);
  return 0;
}

// An empty result also covers a file that cannot be opened or has no readable header, so it does
// not prove that the file is usable.
std::string LV_wavemismatch(HULINFO ctx, const char* wave) {
  WaveIn in;
  const WaveErrors e{1, 1, 1, 1, 1, 1, 0};  // the samples need not be there to tell the header
  return open_wave(ctx, wave, &in, e) == 0 ? mismatch(in) : std::string();
}
