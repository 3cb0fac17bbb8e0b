// Voice files: open, read and close with the header check; create with the
// header, append and close; the extension rule and the header's bits code.
// A WAVE file's chunk sizes are set when it is closed, so outside players
// read it too.
#include "vpvoicefile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vpdevice.h"

namespace {

// Voice is kept in two file forms: a modem file with its own short header, handled through
// vf->file, and a WAVE file, handled through Windows multimedia I/O and vf->mmio. Opening stores
// the handle in the VOICEFILE, reads and writes choose their path by vf->wave, and closing
// releases whichever handle is set. The modem form is checked against, and created from, the
// header template in VP_devdata, so the family's device data must be in place before a file is
// opened.
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
// Low word first, whatever the processor's own order: 8000 (1F40h) becomes the bytes 40 1F 00 00.
void put32(BYTE* p, DWORD v) {
  put16(p, static_cast<WORD>(v));
  put16(p + 2, static_cast<WORD>(v >> 16));
}
WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
// The high word is widened before the shift; as a plain int, a value from 8000h up would run into
// the sign bit.
DWORD get32(const BYTE* p) { return get16(p) | static_cast<DWORD>(get16(p + 2)) << 16; }

ULERROR read_failure(HULINFO ctx, VOICEFILE* vf, const char* name, ULERROR code) {
  UL_errmsg(ctx, "LV_readfileopen", code);
  UL_errsavemsg(ctx, code, name);
  if (vf->file) UL_closefile(ctx, vf->file);
  vf->file = 0;
  return code;
}

// A file whose header could not be written is no voice file: it goes.
ULERROR create_failure(HULINFO ctx, VOICEFILE* vf, const char* file, ULERROR code) {
  // Both handles are closed before the delete, since Windows can refuse to delete a file that is
  // still open.
  if (vf->file) UL_closefile(ctx, vf->file);
  if (vf->mmio) mmioClose(vf->mmio, 0);
  vf->file = 0;
  vf->mmio = 0;
  DeleteFile(file);
  UL_errmsg(ctx, "LV_writefileopen", code);
  return code;
}

ULERROR create_wave(HULINFO ctx, VOICEFILE* vf, char* file) {
  vf->rate = VP_devdata.samplerate;
  vf->mmio = mmioOpen(file, nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
  // No handle means nothing was created here, so this path returns without create_failure and its
  // delete.
  if (!vf->mmio) {
    UL_errdebugstring(ctx, "voicefile=", file);
    UL_errmsg(ctx, "LV_writefileopen", ULERR_WAVOPEN);
    return ULERR_WAVOPEN;
  }
  // The RIFF and data descriptions stay in vf because LV_writefileclose needs them to put the
  // final sizes in.
  vf->riff = MMCKINFO{};
  vf->riff.fccType = kWave;
  if (mmioCreateChunk(vf->mmio, &vf->riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
    return create_failure(ctx, vf, file, ULERR_WAVWRITE);
  vf->chunk = MMCKINFO{};
  vf->chunk.ckid = kFmt;
  vf->chunk.cksize = 16;
  if (mmioCreateChunk(vf->mmio, &vf->chunk, 0) != MMSYSERR_NOERROR) return create_failure(ctx, vf, file, ULERR_WAVWRITE);
  const WORD bits = static_cast<WORD>(vf->bits);
  BYTE f[16];
  put16(f, bits >= 8 ? 1 : 2);      // format tag
  put16(f + 2, 1);                  // mono
  put32(f + 4, vf->rate);
  // Multiplying first keeps the small sample sizes right: 8000 at 4 bits gives 32000 / 8 = 4000,
  // while 4 / 8 alone would be 0.
  put32(f + 8, vf->rate * bits / 8);
  // Bytes per sample frame: 4 and 8 bits give 1, 16 bits give 2.
  put16(f + 12, static_cast<WORD>(bits / 16 + 1));
  put16(f + 14, bits);
  // The format chunk has to be left before the data chunk is created, or the data would be nested
  // inside it.
  if (mmioWrite(vf->mmio, reinterpret_cast<const char*>(f), 16) != 16 ||
      mmioAscend(vf->mmio, &vf->chunk, 0) != MMSYSERR_NOERROR)
    return create_failure(ctx, vf, file, ULERR_WAVWRITE);
  vf->chunk = MMCKINFO{};
  vf->chunk.ckid = kData;
  // This chunk is left open on purpose: LV_writefile appends to it until the close.
  if (mmioCreateChunk(vf->mmio, &vf->chunk, 0) != MMSYSERR_NOERROR) return create_failure(ctx, vf, file, ULERR_WAVWRITE);
  return 0;
}

// Needs an open vf->mmio. Clearing it after the close keeps a later LV_readfileclose from closing
// the same handle twice.
ULERROR wave_read_failure(HULINFO ctx, VOICEFILE* vf, const char* why) {
  UL_errdebug(ctx, why);
  mmioClose(vf->mmio, 0);
  vf->mmio = 0;
  UL_errmsg(ctx, "LV_readfileopenwave", ULERR_WAVREAD);
  return ULERR_WAVREAD;
}

}  // namespace

ULERROR LV_setvoiceext(SHORT wave, char* out, const char* name) {
  // A refusal leaves an empty string. This runs before name is read, so out and name must not be
  // the same buffer.
  out[0] = 0;
  char work[VP_FILENAMELEN];
  std::snprintf(work, sizeof work, "%s", name ? name : "");
  // Only the file name's own extension is replaced: a dot in a folder name
  // is part of the folder.
  char* base = work;
  for (char* p = work; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  if (char* dot = std::strrchr(base, '.')) *dot = 0;
  const char* ext = wave ? VP_WAVEXT : VP_VOXEXT;
  // The first test catches a name that the copy into work cut short, the second one that leaves no
  // room for the extension and the closing NUL.
  if (std::strlen(name ? name : "") >= VP_FILENAMELEN || std::strlen(work) + std::strlen(ext) > VP_FILENAMELEN - 1)
    return ULERR_OPTION;
  std::snprintf(out, VP_FILENAMELEN, "%s%s", work, ext);
  return 0;
}

ULERROR LV_headertobits(const BYTE* header, SHORT* bits) {
  switch (header[10]) {
    case 2: case 3: case 4: case 8: case 16:
      *bits = header[10];
      break;
    default:
      // An unknown code: the 8-bit families (AT&T, Cirrus, Sierra) made it
      // with 8 bits, the others with 2.
      *bits = (header[0] == 'A' || header[0] == 'C' || header[0] == 'S') ? 8 : 2;
      break;
  }
  return 0;
}

ULERROR LV_getvoicefileinfo(HULINFO ctx, const char* name, VOICEFILE* vf) {
  *vf = VOICEFILE{};
  // The modem form is tried first. Closing releases only the handles, so the bits and rate found
  // stay in vf for the caller.
  ULERROR rc = LV_readfileopen(ctx, name, vf);
  LV_readfileclose(ctx, vf);
  if (rc) {
    // A WAVE file of the families that play them.
    *vf = VOICEFILE{};
    rc = LV_readfileopenwave(ctx, name, vf);
    LV_readfileclose(ctx, vf);
    // LV_readfileopenwave does not set this flag itself.
    vf->wave = 1;
  }
  if (rc) *vf = VOICEFILE{};
  return rc ? ULERR_WAVINVALID : 0;
}

// Only byte 10 changes, and a size without a code is stored as 2: 5 becomes 2, 16 stays 16.
ULERROR LV_bitstoheader(SHORT bits, BYTE* header) {
  header[10] = static_cast<BYTE>(bits == 3 || bits == 4 || bits == 8 || bits == 16 ? bits : 2);
  return 0;
}

ULERROR LV_readheader(HULINFO ctx, HANDLE file, BYTE* header) {
  BYTE h[VP_HEADERLEN];
  if (UL_read(file, h, VP_HEADERLEN) != VP_HEADERLEN) return ULERR_WAVINVALID;
  // The magic must be that of the current family, so another family's file is refused even when it
  // is intact.
  if (std::memcmp(h, VP_devdata.voicehdr, 5) != 0) {
    UL_errdebugdump(ctx, h, 5);
    UL_errdebugdump(ctx, VP_devdata.voicehdr, 5);
    return ULERR_WAVINVALID;
  }
  // The caller's buffer is filled only after the check; the file now stands just behind the
  // header, at the first voice byte.
  std::memcpy(header, h, VP_HEADERLEN);
  return 0;
}

ULERROR LV_readfileopen(HULINFO ctx, const char* name, VOICEFILE* vf) {
  vf->wave = 0;
  vf->file = 0;
  ULERROR rc = UL_openreadfile(ctx, name, UL_OPEN_SHARED, &vf->file);
  if (rc) return read_failure(ctx, vf, name, rc);
  BYTE header[VP_HEADERLEN];
  if ((rc = LV_readheader(ctx, vf->file, header)) != 0) return read_failure(ctx, vf, name, rc);
  LV_headertobits(header, &vf->bits);
  vf->rate = VP_devdata.samplerate;
  return 0;
}

// Success with a count of 0 means the end of the voice data, so callers must look at the count as
// well as the result.
ULERROR LV_readfile(HULINFO ctx, VOICEFILE* vf, BYTE* buffer, WORD length, WORD* count) {
  *count = 0;
  if (vf->wave) {
    if (!vf->mmio) {
      UL_errdebug(ctx, "LV_readfile handle 0");
      return ULERR_SYSTEM;
    }
    // The samples end with the data chunk; a chunk of size 0 (the size was
    // never set) runs to the end of the file.
    LONG want = length;
    if (vf->chunk.cksize) {
      // The seek by 0 from the current position only asks where the file stands. With data at 44,
      // size 1000 and position 1000, 44 bytes are left, so a request for 512 reads 44 and later
      // chunks never come out as sound.
      LONG left = static_cast<LONG>(vf->chunk.dwDataOffset + vf->chunk.cksize) - mmioSeek(vf->mmio, 0, 1);
      want = left < want ? (left > 0 ? left : 0) : want;
    }
    LONG n = want ? mmioRead(vf->mmio, reinterpret_cast<HPSTR>(buffer), want) : 0;
    *count = n > 0 ? static_cast<WORD>(n) : 0;
    return 0;
  }
  if (!vf->file) {
    UL_errdebug(ctx, "LV_readfile fid 0");
    return ULERR_SYSTEM;
  }
  *count = UL_read(vf->file, buffer, length);  // a failed read ends the file
  return 0;
}

ULERROR LV_readfileclose(HULINFO ctx, VOICEFILE* vf) {
  if (vf->file) UL_closefile(ctx, vf->file);
  if (vf->mmio) mmioClose(vf->mmio, 0);
  vf->file = 0;
  vf->mmio = 0;
  return 0;
}

ULERROR LV_checkvoicefile(HULINFO ctx, const char* name, VOICEFILE* vf) {
  ULERROR rc = LV_readfileopen(ctx, name, vf);
  LV_readfileclose(ctx, vf);
  return rc;
}

ULERROR LV_readfileopenwave(HULINFO ctx, const char* name, VOICEFILE* vf) {
  // mmioOpen takes a writable string, hence the copy.
  std::string file = name ? name : "";
  vf->mmio = mmioOpen(file.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!vf->mmio) {
    UL_errdebugstring(ctx, "voicefile=", file.c_str());
    UL_errmsg(ctx, "LV_readfileopenwave", ULERR_WAVOPEN);
    return ULERR_WAVOPEN;
  }
  MMCKINFO riff{};
  // Without a search flag the descend takes whatever chunk starts the file; the next test decides
  // whether it is a WAVE.
  if (mmioSeek(vf->mmio, 0, 0) < 0 || mmioDescend(vf->mmio, &riff, nullptr, 0) != MMSYSERR_NOERROR)
    return wave_read_failure(ctx, vf, "err in chunk");
  if (riff.ckid != FOURCC_RIFF || riff.fccType != kWave) return wave_read_failure(ctx, vf, "err in type");
  MMCKINFO fmt{};
  fmt.ckid = kFmt;
  if (mmioDescend(vf->mmio, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return wave_read_failure(ctx, vf, "err in fmt");
  UL_errdebuglong(ctx, "datasize = ", static_cast<LONG>(fmt.cksize));
  // Longer format chunks are accepted: 16 bytes are read and the ascend skips the rest.
  if (fmt.cksize < 16) return wave_read_failure(ctx, vf, "err in fmt size");
  BYTE f[16];
  if (mmioRead(vf->mmio, reinterpret_cast<HPSTR>(f), 16) != 16) return wave_read_failure(ctx, vf, "err in read fmt");
  if (mmioAscend(vf->mmio, &fmt, 0) != MMSYSERR_NOERROR) return wave_read_failure(ctx, vf, "err in out fmt");
  // Format tag 1 is PCM, so this refuses compressed files as well as those with more than one
  // channel.
  if (get16(f) != 1 || get16(f + 2) != 1) return wave_read_failure(ctx, vf, "not mono file");
  UL_errdebuglong(ctx, "input sample = ", static_cast<LONG>(get32(f + 4)));
  MMCKINFO data{};
  data.ckid = kData;
  if (mmioDescend(vf->mmio, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return wave_read_failure(ctx, vf, "err in data");
  if (mmioSeek(vf->mmio, 0, 1) != static_cast<LONG>(data.dwDataOffset)) return wave_read_failure(ctx, vf, "err in info");
  // Filled only once every check has passed. The file stands at the first sample, ready for
  // LV_readfile, which also needs vf->wave set.
  vf->riff = riff;
  vf->chunk = data;
  vf->bits = static_cast<SHORT>(get16(f + 14));
  vf->rate = get32(f + 4);
  return 0;
}

// The caller sets vf->wave and vf->bits beforehand. The name's extension is replaced to suit the
// form, so the file created may differ from name.
ULERROR LV_writefileopen(HULINFO ctx, const char* name, VOICEFILE* vf) {
  char file[VP_FILENAMELEN];
  vf->file = 0;
  vf->mmio = 0;
  ULERROR rc = LV_setvoiceext(vf->wave, file, name);
  if (rc) {
    UL_errmsg(ctx, "LV_writefileopen", rc);
    return rc;
  }
  if (vf->wave) return create_wave(ctx, vf, file);
  if ((rc = UL_createfile(ctx, file, UL_OPEN_SHARED, &vf->file)) != 0) return rc;
  // This changes the shared template itself, so its bits code stays as set here until the next
  // change.
  LV_bitstoheader(vf->bits, VP_devdata.voicehdr);
  if (UL_write(vf->file, VP_devdata.voicehdr, VP_HEADERLEN) != VP_HEADERLEN)
    return create_failure(ctx, vf, file, ULERR_WRITE);
  return 0;
}

ULERROR LV_writefile(HULINFO ctx, VOICEFILE* vf, const BYTE* buffer, WORD length) {
  if (vf->wave) {
    if (!vf->mmio) return ULERR_SYSTEM;
    // A short write counts as a failure, as it does for modem files below.
    if (mmioWrite(vf->mmio, reinterpret_cast<const char*>(buffer), length) != length) {
      UL_errdebug(ctx, "cannot mmiowrite");
      return ULERR_WAVWRITE;
    }
    return 0;
  }
  if (!vf->file) return ULERR_SYSTEM;
  return UL_write(vf->file, buffer, length) == length ? 0 : ULERR_WRITE;
}

ULERROR LV_writefileclose(HULINFO ctx, VOICEFILE* vf) {
  if (vf->file) UL_closefile(ctx, vf->file);
  if (vf->mmio) {
    // Leaving the chunks writes their sizes: the data chunk covers every
    // block written, the RIFF chunk the whole file.
    if (mmioAscend(vf->mmio, &vf->chunk, 0) != MMSYSERR_NOERROR) UL_errdebug(ctx, "cannot ascend out of data");
    if (mmioAscend(vf->mmio, &vf->riff, 0) != MMSYSERR_NOERROR) UL_errdebug(ctx, "cannot ascend out of RIFF");
    mmioClose(vf->mmio, 0);
  }
  vf->file = 0;
  vf->mmio = 0;
  return 0;
}
