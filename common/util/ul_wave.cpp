// Wave files: RIFF "WAVE" with an 18-byte "fmt " chunk and a "data" chunk,
// read and written through the mmio calls; sample width conversion; and the
// rate conversions between modem rates and 11025 samples per second by
// repeating (export) or dropping (import) samples piece by piece.
#include "ul_error.h"
#include "ul_wave.h"

#include <cstdint>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr LONG kCardRate = 11025;

WORD wave_get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD wave_get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
void wave_put16(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void wave_put32(BYTE* p, DWORD v) {
  wave_put16(p, v);
  wave_put16(p + 2, v >> 16);
}

// The name with its extension (from the last "." of the file name) replaced
// by ".WAV"; a name without an extension gets one. An extension that reads
// WAV already is kept as it is written: a host path is found by its exact
// case, so "tone.wav" must not become "tone.WAV".
std::string wav_name(const char* name) {
  std::string s = name ? name : "";
  size_t slash = s.find_last_of("\\/:");
  size_t dot = s.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (has_ext && strcasecmp(s.c_str() + dot, ".WAV") == 0) return s;
  if (has_ext) s.erase(dot);
  return s + ".WAV";
}

// The name with its extension replaced by ".XXX": the work file of a
// conversion of a file onto itself.
std::string work_name(const char* name) {
  std::string s = name ? name : "";
  size_t slash = s.find_last_of("\\/:");
  size_t dot = s.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
  return s + ".XXX";
}

ULERROR read_failure(HULINFO ctx, WAVEFILE* wf, const char* trace) {
  if (trace) UL_errdebug(ctx, trace);
  if (wf->hmmio) mmioClose(wf->hmmio, 0);
  wf->hmmio = 0;
  UL_errmsg(ctx, "UL_wfreadopen", ULERR_WAVREAD);
  return ULERR_WAVREAD;
}

// Closes a wave file at the end of a scope unless released.
class WaveGuard {
 public:
  WaveGuard(HULINFO ctx, WAVEFILE* wf, bool writing) : ctx_(ctx), wf_(wf), writing_(writing) {}
  ~WaveGuard() {
    if (wf_ && wf_->hmmio) {
      if (writing_)
        UL_wfwriteclose(ctx_, wf_);
      else
        UL_wfreadclose(ctx_, wf_);
    }
  }
  WaveGuard(const WaveGuard&) = delete;
  WaveGuard& operator=(const WaveGuard&) = delete;

 private:
  HULINFO ctx_;
  WAVEFILE* wf_;
  bool writing_;
};

// The output of a conversion: the output name, or the work file when the
// output is the input itself.
struct Target {
  std::string write_name;  // file written
  std::string final_name;  // name it takes at the end ("" when no rename)
};
Target conversion_target(const char* input, const char* output, const std::string& input_file) {
  if (input && output && strcasecmp(input, output) == 0) return {work_name(output), input_file};
  return {output ? output : "", ""};
}

// The work file takes the name of the input, which is removed.
ULERROR finish_target(HULINFO ctx, const Target& t, const char* function) {
  if (t.final_name.empty()) return 0;
  if (!DeleteFile(t.final_name.c_str()) || !MoveFile(t.write_name.c_str(), t.final_name.c_str())) {
    UL_errdebugstring(ctx, "voicefile=", t.final_name.c_str());
    UL_errmsg(ctx, function, ULERR_WAVWRITE);
    return ULERR_WAVWRITE;
  }
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR UL_wfreadopen(HULINFO ctx, const char* name, WAVEFILE* out) {
  if (!out) return ULERR_SYSTEM;
  out->hmmio = 0;
  std::string file = wav_name(name);
  HMMIO h = mmioOpen(file.data(), nullptr, MMIO_READ | MMIO_DENYWRITE);
  if (!h) {
    UL_errdebugstring(ctx, "voicefile=", file.c_str());
    UL_errmsg(ctx, "UL_wfreadopen", ULERR_WAVOPEN);
    return ULERR_WAVOPEN;
  }
  out->hmmio = h;

  MMCKINFO riff{};
  if (mmioDescend(h, &riff, nullptr, 0) != MMSYSERR_NOERROR) return read_failure(ctx, out, "err in chunk");
  if (riff.ckid != FOURCC_RIFF || riff.fccType != kWave) return read_failure(ctx, out, "err in type");

  MMCKINFO fmt{};
  fmt.ckid = kFmt;
  if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return read_failure(ctx, out, "err in fmt");
  UL_errdebuglong(ctx, "datasize = ", static_cast<LONG>(fmt.cksize));
  if (fmt.cksize < 16) return read_failure(ctx, out, "err in fmt size");
  BYTE f[16];
  if (mmioRead(h, reinterpret_cast<HPSTR>(f), 16) != 16) return read_failure(ctx, out, "err in read fmt");
  if (mmioAscend(h, &fmt, 0) != MMSYSERR_NOERROR) return read_failure(ctx, out, "err in out fmt");
  WORD tag = wave_get16(f);
  WORD channels = wave_get16(f + 2);
  DWORD rate = wave_get32(f + 4);
  WORD bits = wave_get16(f + 14);
  if (channels != 1) return read_failure(ctx, out, "not mono file 1");
  UL_errdebuglong(ctx, "samplepersec = ", static_cast<LONG>(rate));
  UL_errdebugint(ctx, "wformattag = ", tag);

  // The samples may stand before or after the format; look from the start
  // of the form.
  MMCKINFO data{};
  data.ckid = kData;
  if (mmioSeek(h, static_cast<LONG>(riff.dwDataOffset + 4), 0) < 0 ||
      mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
    return read_failure(ctx, out, "err in data");
  UL_errdebuglong(ctx, "cksize=", static_cast<LONG>(data.cksize));
  if (mmioSeek(h, 0, 1) != static_cast<LONG>(data.dwDataOffset)) return read_failure(ctx, out, "err in info");

  out->bitspersample = static_cast<SHORT>(bits);
  out->formattag = static_cast<SHORT>(tag);
  out->samplespersec = static_cast<LONG>(rate);
  out->riff = riff;
  out->data = data;
  out->datasize = data.cksize;
  return 0;
}

KOV_EXPORT ULERROR UL_wfreadheader(HULINFO ctx, const char* name, WAVEFILE* out) {
  ULERROR rc = UL_wfreadopen(ctx, name, out);
  if (rc == 0) UL_wfreadclose(ctx, out);
  return rc;
}

KOV_EXPORT ULERROR UL_wfreaddata(HULINFO ctx, WAVEFILE* wf, void* buffer, DWORD count, DWORD* read) {
  if (read) *read = 0;
  if (!wf || !wf->hmmio) {
    UL_errdebug(ctx, "UL_wfreaddata handle 0");
    return ULERR_SYSTEM;
  }
  // Only the data chunk holds samples: its pad byte and any chunk behind it
  // are not read as sound.
  LONG pos = mmioSeek(wf->hmmio, 0, 1);
  int64_t end = static_cast<int64_t>(wf->data.dwDataOffset) + wf->datasize;
  int64_t left = pos < 0 ? 0 : end - pos;
  if (left <= 0) return 0;
  if (count > left) count = static_cast<DWORD>(left);
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  LONG n = mmioRead(wf->hmmio, static_cast<HPSTR>(buffer), static_cast<LONG>(count));
  if (n < 0) {
    UL_errmsg(ctx, "UL_wfreaddata", ULERR_WAVREAD);
    return ULERR_WAVREAD;
  }
  if (read) *read = static_cast<DWORD>(n);
  return 0;
}

KOV_EXPORT ULERROR UL_wfreadclose(HULINFO ctx, WAVEFILE* wf) {
  if (wf && wf->hmmio) {
    mmioClose(wf->hmmio, 0);
    wf->hmmio = 0;
  }
  return 0;
}

KOV_EXPORT ULERROR UL_wfchangefilepos(HULINFO ctx, WAVEFILE* wf, LONG offset, SHORT origin, LONG* position) {
  if (!wf || !wf->hmmio) {
    UL_errmsg(ctx, "UL_wfchangefilepos", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  int how = origin == 2 ? 1 : origin == 3 ? 2 : 0;
  LONG pos = mmioSeek(wf->hmmio, offset, how);
  if (pos < 0) {
    UL_errmsg(ctx, "UL_wfchangefilepos", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  if (position) *position = pos;
  return 0;
}

KOV_EXPORT ULERROR UL_wfwriteopen(HULINFO ctx, const char* name, WAVEFILE* wf) {
  if (!wf) return ULERR_SYSTEM;
  wf->hmmio = 0;
  std::string file = name ? name : "";
  UL_errdebugint(ctx, "ul bps=", wf->bitspersample);
  UL_errdebugint(ctx, "ul format=", wf->formattag);
  HMMIO h = mmioOpen(file.data(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_EXCLUSIVE);
  if (!h) {
    UL_errdebugstring(ctx, "voicefile=", file.c_str());
    UL_errmsg(ctx, "UL_wfwriteopen", ULERR_WAVOPEN);
    return ULERR_WAVOPEN;
  }
  auto fail = [&]() {
    mmioClose(h, 0);
    wf->hmmio = 0;
    UL_errmsg(ctx, "UL_wfwriteopen", ULERR_WAVWRITE);
    return ULERR_WAVWRITE;
  };
  wf->riff = MMCKINFO{};
  wf->riff.fccType = kWave;
  if (mmioCreateChunk(h, &wf->riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR) return fail();

  MMCKINFO fmt{};
  fmt.ckid = kFmt;
  fmt.cksize = 18;
  if (mmioCreateChunk(h, &fmt, 0) != MMSYSERR_NOERROR) return fail();
  const DWORD bits = static_cast<WORD>(wf->bitspersample);
  const DWORD rate = static_cast<DWORD>(wf->samplespersec);
  BYTE f[18];
  wave_put16(f, static_cast<WORD>(wf->formattag));
  wave_put16(f + 2, 1);                      // mono
  wave_put32(f + 4, rate);
  wave_put32(f + 8, rate * bits / 8);        // average bytes per second
  wave_put16(f + 12, bits / 16 + 1);         // block alignment: 1 or 2
  wave_put16(f + 14, bits);
  wave_put16(f + 16, 0);                     // no extra format bytes
  if (mmioWrite(h, reinterpret_cast<const char*>(f), 18) != 18) return fail();
  if (mmioAscend(h, &fmt, 0) != MMSYSERR_NOERROR) return fail();

  wf->data = MMCKINFO{};
  wf->data.ckid = kData;
  if (mmioCreateChunk(h, &wf->data, 0) != MMSYSERR_NOERROR) return fail();
  wf->hmmio = h;
  wf->datasize = 0;
  return 0;
}

KOV_EXPORT ULERROR UL_wfwritedata(HULINFO ctx, WAVEFILE* wf, const void* data, DWORD count) {
  if (!wf || !wf->hmmio) {
    UL_errmsg(ctx, "UL_wfwritedata", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  if (count == 0) return 0;
  if (count > 0x7FFFFFFF ||
      mmioWrite(wf->hmmio, static_cast<const char*>(data), static_cast<LONG>(count)) != static_cast<LONG>(count)) {
    UL_errdebug(ctx, "cannot mmiowrite");
    UL_errmsg(ctx, "UL_wfwritedata", ULERR_WAVWRITE);
    return ULERR_WAVWRITE;
  }
  wf->datasize += count;
  return 0;
}

KOV_EXPORT ULERROR UL_wfwriteclose(HULINFO ctx, WAVEFILE* wf) {
  if (!wf || !wf->hmmio) return 0;
  ULERROR rc = 0;
  // Both sizes are fixed on the way out; a file whose sizes could not be
  // written is reported, not passed off as good.
  if (mmioAscend(wf->hmmio, &wf->data, 0) != MMSYSERR_NOERROR) {
    UL_errdebug(ctx, "cannot ascend out of data chunk");
    rc = ULERR_WAVWRITE;
  } else if (mmioAscend(wf->hmmio, &wf->riff, 0) != MMSYSERR_NOERROR) {
    UL_errdebug(ctx, "cannot ascend out of RIFF chunk");
    rc = ULERR_WAVWRITE;
  }
  if (rc == 0) wf->datasize = wf->data.cksize;
  mmioClose(wf->hmmio, 0);
  wf->hmmio = 0;
  if (rc) UL_errmsg(ctx, "UL_wfwriteclose", rc);
  return rc;
}

KOV_EXPORT ULERROR UL_wf16to8bit(HULINFO ctx, const SHORT* samples, DWORD count, BYTE* out) {
  for (DWORD i = 0; i < count / 2; i++) {
    int s = samples[i];
    // (s + 32767) / 256 truncates toward zero, so -32768 gives 0 as well.
    out[i] = static_cast<BYTE>((s + 32767) / 256);
  }
  return 0;
}

KOV_EXPORT ULERROR UL_wf8to16bit(HULINFO ctx, const BYTE* bytes, DWORD count, SHORT* out) {
  for (DWORD i = 0; i < count; i++) out[i] = static_cast<SHORT>((bytes[i] - 128) * 256);
  return 0;
}

namespace {

// Export: each sample once, and once more while the output lags the
// stretched count. The factor is 11000 (not 11025); stored files have it.
size_t stretch(const BYTE* in, size_t len, LONG rate, BYTE* out) {
  size_t written = 0;
  for (size_t i = 0; i < len; i++) {
    bool twice = static_cast<int64_t>(11000) * static_cast<int64_t>(i + 1) / rate >
                 static_cast<int64_t>(written) + 1;
    out[written++] = in[i];
    if (twice) out[written++] = in[i];
  }
  return written;
}

// Import: input sample j - 1 is kept while fewer than rate x j / 11025 are.
size_t thin(const BYTE* in, size_t len, LONG rate, BYTE* out) {
  size_t written = 0;
  for (size_t j = 1; j <= len; j++) {
    if (static_cast<int64_t>(written) < static_cast<int64_t>(rate) * static_cast<int64_t>(j) / kCardRate)
      out[written++] = in[j - 1];
  }
  return written;
}

}  // namespace

KOV_EXPORT ULERROR UL_wfexport(HULINFO ctx, const char* input, const char* output, LONG rate, SHORT unused) {
  if (rate <= 0) {
    UL_errmsg(ctx, "UL_wfexport", ULERR_OPTION);
    return ULERR_OPTION;
  }
  WAVEFILE in{};
  ULERROR rc = UL_wfreadopen(ctx, input, &in);
  if (rc) return rc;
  WaveGuard in_guard(ctx, &in, false);
  if (in.bitspersample != 8) {
    UL_errmsg(ctx, "UL_wfexport", ULERR_WAVNOT8BIT);
    return ULERR_WAVNOT8BIT;
  }
  const Target target = conversion_target(input, output, wav_name(input));

  WAVEFILE out{};
  out.bitspersample = in.bitspersample;
  out.formattag = in.formattag;
  out.samplespersec = kCardRate;
  rc = UL_wfwriteopen(ctx, target.write_name.c_str(), &out);
  if (rc) return rc;
  WaveGuard out_guard(ctx, &out, true);

  const size_t piece = rate == 7200 ? 720 : rate == 8000 ? 800 : rate == kCardRate ? 256 : 16;
  UL_errdebugint(ctx, "len=", static_cast<int>(piece));
  std::vector<BYTE> buf(piece), stretched(piece * 2 + 2);
  size_t outlen = 0;
  for (;;) {
    DWORD got = 0;
    rc = UL_wfreaddata(ctx, &in, buf.data(), static_cast<DWORD>(piece), &got);
    if (rc) return rc;
    if (got == 0) break;
    // A last piece shorter than the others is converted as well.
    outlen = stretch(buf.data(), got, rate, stretched.data());
    rc = UL_wfwritedata(ctx, &out, stretched.data(), static_cast<DWORD>(outlen));
    if (rc) return rc;
    if (got < piece) break;
  }
  UL_errdebuglong(ctx, "outlen=", static_cast<LONG>(outlen));
  UL_wfreadclose(ctx, &in);
  rc = UL_wfwriteclose(ctx, &out);
  if (rc) return rc;
  return finish_target(ctx, target, "UL_wfexport");
}

KOV_EXPORT ULERROR UL_wfimport(HULINFO ctx, const char* input, const char* output, LONG rate, SHORT bits) {
  if (rate <= 0) {
    UL_errmsg(ctx, "UL_wfimport", ULERR_OPTION);
    return ULERR_OPTION;
  }
  WAVEFILE in{};
  ULERROR rc = UL_wfreadopen(ctx, input, &in);
  if (rc) return rc;
  WaveGuard in_guard(ctx, &in, false);
  UL_errdebugint(ctx, "inbps=", in.bitspersample);
  if (in.samplespersec != kCardRate || (in.bitspersample != 8 && in.bitspersample != 16)) {
    UL_errmsg(ctx, "UL_wfimport", ULERR_WAVINVALID);
    return ULERR_WAVINVALID;
  }
  const Target target = conversion_target(input, output, wav_name(input));

  WAVEFILE out{};
  out.bitspersample = bits;
  out.formattag = in.formattag;
  out.samplespersec = rate;
  rc = UL_wfwriteopen(ctx, target.write_name.c_str(), &out);
  if (rc) return rc;
  WaveGuard out_guard(ctx, &out, true);

  // Pieces are counted in 8-bit samples; 16-bit input is read twice as long
  // and narrowed first.
  const size_t piece = rate == 7200 ? 1980 : rate == 8000 ? 1760 : rate == kCardRate ? 2048 : 900;
  const bool wide = in.bitspersample == 16;
  const size_t want = wide ? piece * 2 : piece;
  std::vector<BYTE> raw(want), narrow(piece), thinned(piece);
  size_t outlen = 0, total = 0;
  for (;;) {
    DWORD got = 0;
    rc = UL_wfreaddata(ctx, &in, raw.data(), static_cast<DWORD>(want), &got);
    if (rc) return rc;
    if (wide) got &= ~1u;
    if (got == 0) break;
    const BYTE* samples = raw.data();
    size_t len = got;
    if (wide) {
      // Aligned copy: the bytes of 16-bit samples as SHORTs.
      std::vector<SHORT> s(got / 2);
      std::memcpy(s.data(), raw.data(), got);
      UL_wf16to8bit(ctx, s.data(), got, narrow.data());
      samples = narrow.data();
      len = got / 2;
    }
    // A last piece shorter than the others is converted as well.
    outlen = thin(samples, len, rate, thinned.data());
    total += outlen;
    rc = UL_wfwritedata(ctx, &out, thinned.data(), static_cast<DWORD>(outlen));
    if (rc) return rc;
    if (got < want) break;
  }
  UL_errdebuglong(ctx, "outlen=", static_cast<LONG>(outlen));
  UL_errdebuglong(ctx, "totallen=", static_cast<LONG>(total));
  UL_errdebugint(ctx, "outbps=", out.bitspersample);
  UL_errdebuglong(ctx, "outrate=", out.samplespersec);
  UL_wfreadclose(ctx, &in);
  rc = UL_wfwriteclose(ctx, &out);
  if (rc) return rc;
  return finish_target(ctx, target, "UL_wfimport");
}
