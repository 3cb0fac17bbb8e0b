// sndPlaySoundA: a PCM wave file played on the sound card ([MM] Card of
// <root>/platform.ini, "default"), at once or in the background; a machine
// without a sound device plays nothing and answers FALSE.
#include "mm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../fs/fs.h"
#include "../profile/profile.h"

namespace {

struct Wave {
  WAVEFORMATEX format{};
  std::vector<char> data;
};

constexpr LONG kMaxData = 16 * 1024 * 1024;  // a ring or a short notice, never more

// The "fmt " and "data" chunks of a PCM wave file; false when it is none.
bool load(const char* name, Wave* w) {
  HMMIO h = mmioOpen(const_cast<LPSTR>(name), nullptr, MMIO_READ);
  if (!h) return false;
  MMCKINFO riff{}, ck{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  bool ok = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == 0;
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ok = ok && mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) == 0 && ck.cksize >= 16;
  BYTE fmt[16] = {};
  ok = ok && mmioRead(h, reinterpret_cast<HPSTR>(fmt), 16) == 16 && mmioAscend(h, &ck, 0) == 0;
  if (ok) {
    w->format.wFormatTag = static_cast<WORD>(fmt[0] | fmt[1] << 8);
    w->format.nChannels = static_cast<WORD>(fmt[2] | fmt[3] << 8);
    w->format.nSamplesPerSec = static_cast<DWORD>(fmt[4] | fmt[5] << 8 | fmt[6] << 16 | fmt[7] << 24);
    w->format.wBitsPerSample = static_cast<WORD>(fmt[14] | fmt[15] << 8);
    ok = w->format.wFormatTag == WAVE_FORMAT_PCM && w->format.nChannels >= 1 && w->format.nChannels <= 2 &&
         (w->format.wBitsPerSample == 8 || w->format.wBitsPerSample == 16) && w->format.nSamplesPerSec > 0;
  }
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ok = ok && mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) == 0 && static_cast<LONG>(data.cksize) >= 0 &&
       static_cast<LONG>(data.cksize) <= kMaxData;
  if (ok) {
    w->data.resize(data.cksize);
    ok = data.cksize == 0 || mmioRead(h, w->data.data(), static_cast<LONG>(data.cksize)) == static_cast<LONG>(data.cksize);
  }
  mmioClose(h, 0);
  return ok;
}

// The sound of "SystemDefault" when WIN.INI names none: a fifth of a second
// of 880 Hz, 8-bit mono at 8000 Hz.
void tone(Wave* w) {
  w->format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
  w->data.resize(1600);
  for (size_t i = 0; i < w->data.size(); ++i)
    w->data[i] = static_cast<char>(128 + static_cast<int>(60 * std::sin(2 * 3.14159265358979 * 880 * i / 8000.0)));
}

void quiet(const char*, int, const char*, int, const char*, ...) {}

std::string card() {
  char buf[260];
  const std::string ini = kovplat::install_root() + "/platform.ini";
  GetPrivateProfileString("MM", "Card", "default", buf, sizeof buf, ini.c_str());
  return buf;
}

// The one sound of the process: a new one or a stop ends the one before.
class Player {
 public:
  ~Player() { stop(); }
  void stop() {
    std::lock_guard<std::mutex> lock(mu_);
    halt();
  }
  bool play(Wave w, bool async, bool loop) {
    std::lock_guard<std::mutex> lock(mu_);
    halt();
    snd_lib_error_set_handler(quiet);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, card().c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    const snd_pcm_format_t f = w.format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, f, SND_PCM_ACCESS_RW_INTERLEAVED, w.format.nChannels, w.format.nSamplesPerSec, 1,
                           200000) < 0) {
      snd_pcm_close(pcm);
      return false;
    }
    stopping_ = false;
    if (!async) {
      run(pcm, std::move(w), false);
      return true;
    }
    worker_ = std::thread([this, pcm, loop, w = std::move(w)]() mutable { run(pcm, std::move(w), loop); });
    return true;
  }

 private:
  void halt() {
    stopping_ = true;
    if (worker_.joinable()) worker_.join();
  }
  void run(snd_pcm_t* pcm, Wave w, bool loop) {
    const size_t frame = static_cast<size_t>(w.format.nChannels) * (w.format.wBitsPerSample / 8);
    size_t at = 0;
    while (!stopping_) {
      if (at + frame > w.data.size()) {
        if (!loop || w.data.size() < frame) break;
        at = 0;  // once more from the start, until a stop
      }
      const snd_pcm_uframes_t n = std::min<size_t>((w.data.size() - at) / frame, 1024);
      snd_pcm_sframes_t done = snd_pcm_writei(pcm, w.data.data() + at, n);
      if (done < 0) done = snd_pcm_recover(pcm, static_cast<int>(done), 1) < 0 ? -1 : 0;
      if (done < 0) break;
      at += static_cast<size_t>(done) * frame;
    }
    if (stopping_) snd_pcm_drop(pcm); else snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
  }
  std::mutex mu_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

Player& player() {
  static Player p;
  return p;
}

}  // namespace

KOV_EXPORT BOOL sndPlaySoundA(LPCSTR name, UINT flags) {
  if (name == nullptr) {
    player().stop();
    return TRUE;
  }
  Wave w;
  if (std::strcmp(name, "SystemDefault") == 0) {
    char file[260] = {};
    GetProfileString("sounds", "SystemDefault", "", file, sizeof file);
    if (char* comma = std::strchr(file, ',')) *comma = 0;
    if (!file[0] || !load(file, &w)) tone(&w);
  } else if (!load(name, &w)) {
    return FALSE;
  }
  const bool async = (flags & SND_ASYNC) != 0;
  return player().play(std::move(w), async, async && (flags & SND_LOOP)) ? TRUE : FALSE;
}
