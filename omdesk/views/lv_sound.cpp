// The sound card: WAVE files played through the wave mapper and recorded
// from it, the microphone's record volume, and the 8-bit players of the
// ringing sound. Two blocks are always queued to the device, so the sound
// neither pauses between blocks nor loses what comes while one is saved.
#include "lvmedia.h"

#include "kovvq.h"

#include <cstring>
#include <string>
#include <vector>

// Samples per second for sound card recordings. LV_checkwavesupport may replace it, so that call
// has to come before the first recording.
LONG LV_soundrate = 11025;
LONG LV_lastplayrate = 0;
// The target of the posted media messages and, when set, of the recording device's notices. The
// record dialog stores its handle here.
HWND LV_mediawindow = 0;

namespace {

// At 11025 samples of 16 bits, 22050 bytes a second, a block lasts about 4.6 seconds; at 7200
// samples of 8 bits about 14. The waiting limits must stay above the longest block in use.
constexpr DWORD kBlock = 102400;
constexpr DWORD kLowBlock = 51200;
// The longest a block may take before the device counts as stopped.
constexpr DWORD kPlayBlockWait = 30000;
constexpr DWORD kRecordBlockWait = 50000;
constexpr DWORD kLowBlockWait = 50000;
constexpr WORD kMicProduct = 403;
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

// WAVE headers store the low byte first. Building the numbers byte by byte avoids any need for
// alignment: the bytes 11 2B hex give 2B11, which is 11025.
WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

HWAVEOUT mapper() { return static_cast<HWAVEOUT>(WAVE_MAPPER); }

// A WAVE file opened for playing: its format and what is left of "data".
struct PlayFile {
  // The destructor closes the file, so the many early returns in open_play and its callers need no
  // cleanup of their own.
  HMMIO h = 0;
  WAVEFORMATEX fmt{};
  DWORD left = 0;
  ~PlayFile() {
    if (h) mmioClose(h, 0);
  }
  LONG read(char* buf, DWORD max) {
    // Reading is limited to what the "data" chunk has left, so chunks that follow it are never
    // played as sound. Both the end and a read error come back as 0.
    const LONG want = static_cast<LONG>(std::min(left, max));
    if (want <= 0) return 0;
    const LONG got = mmioRead(h, buf, want);
    if (got <= 0) return 0;
    left -= static_cast<DWORD>(got);
    return got;
  }
};

// Returns rc unchanged, so a caller can log, report and return in one statement.
ULERROR fail(HULINFO ctx, const char* where, const char* why, ULERROR rc) {
  if (why) UL_errdebug(ctx, why);
  UL_errmsg(ctx, where, rc);
  return rc;
}

// Opens and checks a WAVE file: RIFF/WAVE, "fmt " of 16 bytes or more,
// "data". notmono is the error of a file that is not PCM mono.
ULERROR open_play(HULINFO ctx, const char* name, PlayFile* f, ULERROR cannotopen, ULERROR notmono,
                  const char* where) {
  // On success the file stands at the first sample. On failure the caller's PlayFile still owns
  // the handle and closes it.
  f->h = mmioOpen(const_cast<LPSTR>(name), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!f->h) return fail(ctx, where, nullptr, cannotopen);
  MMCKINFO riff{}, ck{};
  mmioSeek(f->h, 0, 0);
  if (mmioDescend(f->h, &riff, nullptr, 0) || riff.ckid != FOURCC_RIFF)
    return fail(ctx, where, "error in RIFF chunk", LVERR_WAVREAD);
  if (riff.fccType != kWave) return fail(ctx, where, "error in WAVE type", LVERR_WAVREAD);
  ck.ckid = kFmt;
  if (mmioDescend(f->h, &ck, &riff, MMIO_FINDCHUNK)) return fail(ctx, where, "error in fmt chunk", LVERR_WAVREAD);
  if (ck.cksize < 16) return fail(ctx, where, "error in fmt size", LVERR_WAVREAD);
  BYTE b[16];
  if (mmioRead(f->h, reinterpret_cast<HPSTR>(b), 16) != 16)
    return fail(ctx, where, "error in reading fmt chunk", LVERR_WAVREAD);
  // Ascending skips whatever a longer "fmt " chunk holds beyond the 16 bytes read, so the search
  // for "data" starts at a chunk boundary.
  if (mmioAscend(f->h, &ck, 0)) return fail(ctx, where, "error in out fmt chunk", LVERR_WAVREAD);
  f->fmt = WAVEFORMATEX{get16(b), get16(b + 2), get32(b + 4), get32(b + 8), get16(b + 12), get16(b + 14), 0};
  if (f->fmt.wFormatTag != WAVE_FORMAT_PCM || f->fmt.nChannels != 1) return fail(ctx, where, nullptr, notmono);
  MMCKINFO data{};
  data.ckid = kData;
  if (mmioDescend(f->h, &data, &riff, MMIO_FINDCHUNK)) return fail(ctx, where, "error in data chunk", LVERR_WAVREAD);
  MMIOINFO info{};
  if (mmioGetInfo(f->h, &info, 0) || mmioSetInfo(f->h, &info, 0))
    return fail(ctx, where, "error in get info", LVERR_WAVREAD);
  f->left = data.cksize;
  return 0;
}

// Two blocks and their headers for a device.
struct Blocks {
  // The headers point into these buffers, so a Blocks must not be copied and its vectors must not
  // be resized while the device is using them.
  std::vector<char> buf[2];
  WAVEHDR hdr[2]{};
  explicit Blocks(DWORD size) {
    for (int i = 0; i < 2; ++i) {
      buf[i].resize(size);
      hdr[i].lpData = buf[i].data();
      hdr[i].dwBufferLength = size;
    }
  }
};

// A header that is not in the device's queue counts as done as well, so a wait cannot hang on a
// block the device no longer holds.
bool done(const WAVEHDR& h) { return (h.dwFlags & WHDR_DONE) != 0 || (h.dwFlags & WHDR_INQUEUE) == 0; }

}  // namespace

// Posting only places the message in the window's queue and returns at once, without waiting for
// it to be handled.
ULERROR LV_postmediamessage(HULINFO, WORD wparam, LONG lparam) {
  PostMessage(LV_mediawindow, WM_USER, wparam, lparam);
  return 0;
}

ULERROR LV_postmediaoffset(HULINFO, WORD offset, LONG lparam) {
  PostMessage(LV_mediawindow, WM_USER + offset, 0, lparam);
  return 0;
}


// Queues up to two blocks, waits for the older, refills it behind the other and changes over. A
// user command ends the play with 0; a device error or an overlong wait gives LVERR_SOUNDPLAY. The
// mode parameter is not used.
ULERROR LV_devplaywave(HULINFO ctx, SHORT mode, const char* name, SHORT volume, WORD* command) {
  static const char* kWhere = "LV_devplaywave";
  UL_errdebugstring(ctx, "LV_devplaywave ", name);
  VP_devdata.localbusy = 2;
  if (command) *command = 0;
  LV_spplaying(ctx, 1);
  PlayFile f;
  ULERROR rc = open_play(ctx, name, &f, LVERR_WAVOPEN, LVERR_NOTMONO, kWhere);
  if (rc) return LV_spplaying(ctx, 0), rc;
  LV_lastplayrate = static_cast<LONG>(f.fmt.nSamplesPerSec);
  HWAVEOUT out = 0;
  // The query opens nothing; it only asks whether the format can be played, which gives a refused
  // format its own debug text.
  if (waveOutOpen(nullptr, WAVE_MAPPER, &f.fmt, 0, 0, WAVE_FORMAT_QUERY))
    return LV_spplaying(ctx, 0), fail(ctx, kWhere, "error in waveout open query", LVERR_SOUNDPLAY);
  // The device sets the event as each block is done: the wait sleeps on it.
  vp::WaveEvent blockdone;
  if (waveOutOpen(&out, WAVE_MAPPER, &f.fmt, blockdone.callback(), 0, CALLBACK_EVENT))
    return LV_spplaying(ctx, 0), fail(ctx, kWhere, "error in waveout open", LVERR_SOUNDPLAY);
  // The volume holds for this play only.
  DWORD before = 0xFFFFFFFFu;
  waveOutGetVolume(mapper(), &before);
  const SHORT v100 = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  // The volume of 0 to 100 is scaled to 16 bits: 50 gives 32767 and 100 gives 65535. The low word
  // is the left channel and the high word the right, so both get the same value.
  const DWORD v = static_cast<DWORD>(v100) * 65535 / 100;
  if (waveOutSetVolume(out, v | (v << 16))) UL_errdebug(ctx, "error in set volume");

  Blocks b(kBlock);
  LONG len[2] = {f.read(b.buf[0].data(), kBlock), 0};
  int cur = 0;
  if (len[0] > 0) VP_devdata.localstart = GetTickCount();
  bool queued[2] = {false, false};
  // len[i] must be set before the call. The flags are cleared because the header is prepared
  // afresh for each use, and queued[i] is set only once the device has really taken the block.
  auto queue = [&](int i) -> ULERROR {
    b.hdr[i].dwBufferLength = static_cast<DWORD>(len[i]);
    b.hdr[i].dwFlags = 0;
    if (waveOutPrepareHeader(out, &b.hdr[i], sizeof(WAVEHDR))) return LVERR_SOUNDPLAY;
    LV_waveoutdone = 0;
    if (waveOutWrite(out, &b.hdr[i], sizeof(WAVEHDR))) return LVERR_SOUNDPLAY;
    queued[i] = true;
    return 0;
  };
  if (len[0] > 0) rc = queue(0);
  // A short first block is already the whole file, so the second is read only after a full one.
  if (!rc && len[0] == static_cast<LONG>(kBlock)) {
    len[1] = f.read(b.buf[1].data(), kBlock);
    if (len[1] > 0) rc = queue(1);
  }
  SHORT user = 0;
  // For 250000 bytes, blocks 0 and 1 take 102400 each; when 0 is done it is refilled with the last
  // 45200. After 1 is done, the other block is short, so nothing more is read, and the loop ends
  // once 0 has played.
  while (!rc && queued[cur]) {
    const DWORD start = GetTickCount();
    while (!done(b.hdr[cur])) {
      LV_getusercommand(ctx, &user);
      if (user) break;
      const DWORD spent = GetTickCount() - start;
      if (spent > kPlayBlockWait) {
        UL_errdebug(ctx, "error waiting");
        rc = LVERR_SOUNDPLAY;
        break;
      }
      // The time still allowed plus one is at least 1 ms, so the last wait ends just past the
      // limit and the test above then sees it.
      LV_waitusercommand(ctx, blockdone.h, 0, static_cast<LONG>(kPlayBlockWait + 1 - spent));
    }
    if (rc) break;
    if (user) {
      UL_errdebugint(ctx, "user hit = ", user);
      break;
    }
    // The header must be unprepared before its buffer is filled and prepared again.
    waveOutUnprepareHeader(out, &b.hdr[cur], sizeof(WAVEHDR));
    queued[cur] = false;
    // Refill this block behind the one that plays now.
    const int other = cur ^ 1;
    if (queued[other] && len[other] == static_cast<LONG>(kBlock)) {
      len[cur] = f.read(b.buf[cur].data(), kBlock);
      if (len[cur] > 0) rc = queue(cur);
    }
    cur = other;
  }
  // After a stop or an error the device may still hold blocks. The reset hands them back; without
  // it, unpreparing and closing would fail because they are still in use.
  waveOutReset(out);
  for (int i = 0; i < 2; ++i)
    if (queued[i]) waveOutUnprepareHeader(out, &b.hdr[i], sizeof(WAVEHDR));
  waveOutClose(out);
  waveOutSetVolume(mapper(), before);
  LV_spplaying(ctx, 0);
  if (rc) UL_errmsg(ctx, kWhere, rc);
  return rc;
}

ULERROR LV_setrecordvolume(HULINFO ctx, SHORT* device, DWORD* volume) {
  *device = -1;
  *volume = 0;
  // -1 means leave the device's level alone. The device then stays -1, which makes
  // LV_restorerecordvolume do nothing.
  if (OM_global.RECORDVOLUME == -1) return 0;
  // The lowest level set is 1, so a setting of 0 does not mute the input.
  const LONG value = OM_global.RECORDVOLUME < 1 ? 1 : OM_global.RECORDVOLUME > 100 ? 100 : OM_global.RECORDVOLUME;
  const DWORD v = static_cast<DWORD>(value) * 65535 / 100;
  const UINT n = auxGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    AUXCAPSA caps{};
    if (auxGetDevCapsA(i, &caps, sizeof caps)) continue;
    UL_errdebugint(ctx, "product id=", caps.wPid);
    UL_errdebugint(ctx, "tech id=", caps.wTechnology);
    UL_errdebuglong(ctx, "support id=", static_cast<LONG>(caps.dwSupport));
    UL_errdebugstring(ctx, "name=", caps.szPname);
    // Only the first device with this product id is changed. Its old level is read before the new
    // one is set, so the caller can put it back.
    if (caps.wPid != kMicProduct) continue;
    auxGetVolume(i, volume);
    auxSetVolume(i, v | (v << 16));
    *device = static_cast<SHORT>(i);
    UL_errdebuglong(ctx, "defaultmicvolume=", static_cast<LONG>(*volume));
    break;
  }
  return 0;
}

ULERROR LV_restorerecordvolume(HULINFO, SHORT device, DWORD volume) {
  if (device >= 0) auxSetVolume(static_cast<UINT>(device), volume);
  return 0;
}

ULERROR LV_soundrecordwave(HULINFO ctx, const char* name, WORD* command) {
  static const char* kWhere = "LV_soundrecordwave";
  UL_errdebugstring(ctx, "LV_soundrecordwave ", name);
  if (command) *command = 0;
  // SND_SYNC returns when the signal has ended, so it is over before the input device is opened.
  sndPlaySound("SystemDefault", SND_SYNC);
  LV_waveindata = 0;
  LV_spplaying(ctx, 1);
  WAVEFORMATEX fmt{};
  // One model gets 8-bit samples at its own rate, one byte each; the others get 16 bits at
  // LV_soundrate, so the bytes per second are twice the rate.
  if (OM_global.VENDOR == VPMODEL_IS101)
    fmt = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, VP_devdata.samplerate, VP_devdata.samplerate, 1, 8, 0};
  else
    fmt = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, static_cast<DWORD>(LV_soundrate), static_cast<DWORD>(LV_soundrate) * 2, 2,
                       16, 0};
  HMMIO h = mmioOpen(const_cast<LPSTR>(name), nullptr, MMIO_CREATE | MMIO_WRITE);
  if (!h) return LV_spplaying(ctx, 0), fail(ctx, kWhere, nullptr, LVERR_RECCREATE);
  MMCKINFO riff{}, f{}, data{};
  riff.fccType = kWave;
  f.ckid = kFmt;
  f.cksize = 16;
  data.ckid = kData;
  // The format chunk is laid out by hand, low byte first: tag 1 for PCM, one channel, rate, bytes
  // per second, block size and bits. The last two fit in one byte each, so their high bytes stay
  // zero.
  BYTE fb[16] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    fb[4 + i] = static_cast<BYTE>(fmt.nSamplesPerSec >> (8 * i));
    fb[8 + i] = static_cast<BYTE>(fmt.nAvgBytesPerSec >> (8 * i));
  }
  fb[12] = static_cast<BYTE>(fmt.nBlockAlign);
  fb[14] = static_cast<BYTE>(fmt.wBitsPerSample);
  ULERROR rc = 0;
  if (mmioCreateChunk(h, &riff, MMIO_CREATERIFF) || mmioCreateChunk(h, &f, 0) ||
      mmioWrite(h, reinterpret_cast<const char*>(fb), 16) != 16 || mmioAscend(h, &f, 0) ||
      mmioCreateChunk(h, &data, 0))
    rc = LVERR_WAVWRITE;
  HWAVEIN in = 0;
  // The notices go to the dialog window, whose message ends the wait; with
  // no window the device sets an event instead.
  vp::WaveEvent blockdone;
  // If the file header could not be written, the device is not opened at all; "in" then stays zero
  // and the cleanup passes over it.
  if (!rc && (waveInOpen(nullptr, WAVE_MAPPER, &fmt, 0, 0, WAVE_FORMAT_QUERY) ||
              waveInOpen(&in, WAVE_MAPPER, &fmt, LV_mediawindow ? static_cast<DWORD_PTR>(LV_mediawindow) : blockdone.callback(),
                         0, LV_mediawindow ? CALLBACK_WINDOW : CALLBACK_EVENT))) {
    rc = LVERR_SOUNDREC;
    in = 0;
  }
  SHORT micdevice = -1;
  DWORD micvolume = 0;
  Blocks b(kBlock);
  bool queued[2] = {false, false};
  int cur = 0;
  // Writes just the bytes the device reported, which may be less than the block after a stop. An
  // empty block writes nothing.
  auto save = [&](int i) -> ULERROR {
    const LONG n = static_cast<LONG>(b.hdr[i].dwBytesRecorded);
    if (n > 0 && mmioWrite(h, b.buf[i].data(), n) != n) return LVERR_SYSTEM;
    return 0;
  };
  if (!rc) {
    LV_setrecordvolume(ctx, &micdevice, &micvolume);
    VP_devdata.localstart = GetTickCount();
    // Both buffers are handed over before the start, so the second takes the sound while the first
    // is being saved.
    for (int i = 0; i < 2 && !rc; ++i) {
      b.hdr[i].dwFlags = 0;
      if (waveInPrepareHeader(in, &b.hdr[i], sizeof(WAVEHDR)) || waveInAddBuffer(in, &b.hdr[i], sizeof(WAVEHDR)))
        rc = LVERR_SOUNDREC;
      else
        queued[i] = true;
    }
    if (!rc && waveInStart(in)) rc = LVERR_SOUNDREC;
  }
  SHORT user = 0;
  while (!rc) {
    const DWORD since = GetTickCount();
    while (!done(b.hdr[cur])) {
      LV_getusercommand(ctx, &user);
      if (user) break;
      // No full buffer within 50 seconds: the device has stopped.
      const DWORD spent = GetTickCount() - since;
      if (spent > kRecordBlockWait) {
        UL_errdebug(ctx, "record timeout error");
        rc = LVERR_SOUNDREC;
        break;
      }
      LV_waitusercommand(ctx, blockdone.h, 0, static_cast<LONG>(kRecordBlockWait + 1 - spent));
    }
    if (rc || user) break;
    LV_waveindata = 0;
    rc = save(cur);
    // The count is cleared once the block has been saved. If handing it back fails, the cleanup
    // would otherwise write the same sound a second time.
    b.hdr[cur].dwBytesRecorded = 0;
    if (!rc && waveInAddBuffer(in, &b.hdr[cur], sizeof(WAVEHDR))) rc = LVERR_SOUNDREC;
    cur ^= 1;
  }
  // Stop (a user command, or an error): what the device holds is kept, in
  // order, and the file is closed with its true sizes.
  if (in) {
    // The reset returns both buffers with the count of bytes recorded so far, which is how the
    // last, partly filled block reaches the file.
    if (waveInReset(in) && !rc) rc = LVERR_SOUNDREC;
    for (int k = 0; k < 2; ++k) {
      // cur is the older block, so it is saved first. With cur at 1 the order is 1, then 0.
      const int i = cur ^ k;
      if (!queued[i]) continue;
      waveInUnprepareHeader(in, &b.hdr[i], sizeof(WAVEHDR));
      // A save error is kept only if there was none before, so the first cause is the one
      // reported.
      if (ULERROR s = save(i); s && !rc) rc = s;
    }
    waveInClose(in);
  }
  // Ascending writes the true chunk sizes, "data" before the RIFF around it. It is done after an
  // error too, but does not replace an earlier code.
  if ((mmioAscend(h, &data, 0) || mmioAscend(h, &riff, 0)) && !rc) rc = LVERR_WAVWRITE;
  mmioClose(h, 0);
  LV_restorerecordvolume(ctx, micdevice, micvolume);
  LV_spplaying(ctx, 0);
  if (rc) UL_errmsg(ctx, kWhere, rc);
  return rc;
}

// Support here means that at least one input device exists. Without one, the rate is taken from
// the setting but not compared with the modem's.
ULERROR LV_checkwavesupport(HULINFO ctx, SHORT* present) {
  *present = 0;
  if (OM_global.WAVESAMPLINGRATE) LV_soundrate = OM_global.WAVESAMPLINGRATE;
  if (waveInGetNumDevs() == 0) return 0;
  *present = 1;
  const LONG devrate = static_cast<LONG>(VP_devdata.samplerate);
  // The rate is raised to the modem's if the sound card accepts that in 8-bit mono: 11025 against
  // 22050 becomes 22050, or 11025 if refused. A rate already high enough is not tested.
  if (LV_soundrate < devrate) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, static_cast<DWORD>(devrate), static_cast<DWORD>(devrate), 1, 8, 0};
    if (waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) == 0) {
      LV_soundrate = devrate;
    } else {
      UL_errdebuglong(ctx, "Cannot support sampling rate=", devrate);
      LV_soundrate = 11025;
    }
  }
  return 0;
}

namespace {

// The 8-bit players: one block at a time to the mapper, its notices to the
// main window. wait() polls while the block plays (non-zero ends the play
// with that code); after() is asked after each full block.
template <class Wait, class After>
ULERROR play8(HULINFO ctx, const char* name, const char* where, Wait wait, After after) {
  // A file that is not PCM mono is reported as a read error here, unlike in LV_devplaywave, and
  // one that is not 8-bit is refused as well.
  PlayFile f;
  ULERROR rc = open_play(ctx, name, &f, LVERR_OPENFILE, LVERR_WAVREAD, where);
  if (rc) return rc;
  if (f.fmt.wBitsPerSample != 8) return fail(ctx, where, "must be 8 bit mono", LVERR_WAVREAD);
  DWORD main = 0;
  UL_gethandle(ctx, &main, 101);
  HWAVEOUT out = 0;
  // The notices go to the main window, whose message ends the wait; with no
  // window the device sets an event instead.
  vp::WaveEvent blockdone;
  if (waveOutOpen(&out, WAVE_MAPPER, &f.fmt, main ? main : blockdone.callback(), 0, main ? CALLBACK_WINDOW : CALLBACK_EVENT))
    return fail(ctx, where, nullptr, LVERR_WAVWRITE);
  std::vector<char> buf(kLowBlock);
  WAVEHDR hdr{};
  for (;;) {
    // One buffer serves for all blocks, so the next part is read only after the device has
    // finished with the last.
    const LONG n = f.read(buf.data(), kLowBlock);
    if (n <= 0) break;
    hdr = WAVEHDR{buf.data(), static_cast<DWORD>(n), 0, 0, 0, 0, nullptr, 0};
    LV_waveoutdone = 0;
    if (waveOutPrepareHeader(out, &hdr, sizeof hdr) || waveOutWrite(out, &hdr, sizeof hdr)) {
      rc = LVERR_WAVWRITE;
      break;
    }
    const DWORD start = GetTickCount();
    while (!done(hdr)) {
      if ((rc = wait()) != 0) break;
      const DWORD spent = GetTickCount() - start;
      if (spent > kLowBlockWait) {
        UL_errdebug(ctx, "error waiting");
        rc = LVERR_WAVWRITE;
        break;
      }
      LV_waitusercommand(ctx, blockdone.h, 0, static_cast<LONG>(kLowBlockWait + 1 - spent));
    }
    if (rc) break;
    waveOutUnprepareHeader(out, &hdr, sizeof hdr);
    // A short block is the end of the file. If the size is an exact multiple of 51200, one more
    // read returns 0 and ends the loop above.
    if (n < static_cast<LONG>(kLowBlock) || after()) break;
  }
  waveOutReset(out);
  waveOutUnprepareHeader(out, &hdr, sizeof hdr);
  waveOutClose(out);
  if (rc) UL_errmsg(ctx, where, rc);
  return rc;
}

}  // namespace

// A key is looked for while a block plays, but the wait never ends the play itself. The check
// after each full block does that, and the result is then 0.
ULERROR VP_lowplaywave(HULINFO ctx, const char* name) {
  return play8(
      ctx, name, "VP_lowplaywave",
      [&] {
        UL_keyabort(ctx);
        return ULERROR(0);
      },
      [&] { return CM_keyabortcheck(ctx, 0) != 0; });
}

// A user command ends the play within the block and comes back as 900, so the caller can tell it
// from a play that reached its end.
ULERROR XP_localplaywave(HULINFO ctx, const char* name, SHORT) {
  return play8(
      ctx, name, "XP_localplaywave",
      [&] {
        SHORT user = 0;
        LV_getusercommand(ctx, &user);
        return user ? ULERROR(900) : ULERROR(0);
      },
      [] { return false; });
}

ULERROR VP_playwave(HULINFO ctx) {
  UL_errdebug(ctx, "VP_playwave");
  char base[UL_PATHSIZE] = "", script[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE)) return rc;
  if (ULERROR rc = VQ_getscriptname(ctx, script, static_cast<SHORT>(OM_global.curscript))) return rc;
  // No separator is put between base and script, so the base path has to bring its own.
  const std::string name = std::string(base) + script + "\\RINGING.WAV";
  if (ULERROR rc = VP_lowplaywave(ctx, name.c_str())) return rc;
  UL_errdebug(ctx, "start wait");
  const DWORD start = GetTickCount();
  // After the sound comes a pause of one second, during which the abort check runs at each wake-up
  // and may end it early. The loop test keeps the remaining time above zero.
  for (DWORD spent = 0; spent < 1000; spent = GetTickCount() - start) {
    if (ULERROR rc = CM_keyabortcheck(ctx, 0)) return rc;
    LV_waitusercommand(ctx, 0, 0, static_cast<LONG>(1000 - spent));
  }
  UL_errdebug(ctx, "end wait");
  return 0;
}
