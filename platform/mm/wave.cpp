// Wave devices: playing and recording blocks of PCM samples, on an ALSA PCM
// (through the plug layer), on our file device, which plays into wave files
// and records from one, paced by the platform clock, or on a sound-card
// socket, which carries 16-bit mono samples to and from a device program
// (see mm.h and README.md).
#include "mm.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../base/clock.h"
#include "../base/handles.h"
#include "../base/sync.h"
#include "../base/waits.h"
#include "../fs/fs.h"
#include "../profile/profile.h"
#include "../win/win.h"

namespace {

constexpr const char* kFilePrefix = "file:";
constexpr const char* kSocketPrefix = "socket:";

struct DeviceSpec {
  std::string name;  // as configured
  std::string product;  // the name the device gives (WaveOut<n>Name=, else name)
  bool file = false;
  std::string folder;  // host folder of a file device
  bool socket = false;
  std::string path;  // a sound-card socket
};

std::string ini_path() { return kovplat::install_root() + "/platform.ini"; }

std::string ini_get(const char* key, const char* def) {
  char buf[600];
  const std::string ini = ini_path();
  GetPrivateProfileString("MM", key, def, buf, sizeof buf, ini.c_str());
  return buf;
}

DeviceSpec make_spec(const std::string& name) {
  DeviceSpec d;
  d.name = name;
  if (name.compare(0, std::strlen(kFilePrefix), kFilePrefix) == 0) {
    d.file = true;
    d.folder = name.substr(std::strlen(kFilePrefix));
    if (!d.folder.empty() && d.folder[0] != '/') d.folder = kovplat::install_root() + "/" + d.folder;
  } else if (name.compare(0, std::strlen(kSocketPrefix), kSocketPrefix) == 0) {
    d.socket = true;
    d.path = name.substr(std::strlen(kSocketPrefix));
    if (!d.path.empty() && d.path[0] != '/') d.path = kovplat::install_root() + "/" + d.path;
  }
  d.product = name;
  return d;
}

void wave_quiet(const char*, int, const char*, int, const char*, ...) {}

bool folder_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool opens(const DeviceSpec& d, bool in) {
  if (d.file) return folder_exists(d.folder);
  if (d.socket) {
    struct stat st {};
    return ::stat(d.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
  snd_lib_error_set_handler(wave_quiet);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, d.name.c_str(), in ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  snd_pcm_close(pcm);
  return true;
}

// The devices that open, in the order of WaveOut1=, WaveOut2=, ... (or
// WaveIn<n>); without any key the PCM of Card.
std::vector<DeviceSpec> wave_devices(bool in) {
  std::vector<DeviceSpec> out;
  bool any = false;
  for (int n = 1; n < 100; ++n) {
    const std::string key = std::string(in ? "WaveIn" : "WaveOut") + std::to_string(n);
    std::string v = ini_get(key.c_str(), "");
    if (v.empty()) break;
    any = true;
    DeviceSpec d = make_spec(v);
    d.product = ini_get((key + "Name").c_str(), v.c_str());
    if (opens(d, in)) out.push_back(d);
  }
  if (!any) {
    DeviceSpec d = make_spec(ini_get("Card", "default"));
    if (opens(d, in)) out.push_back(d);
  }
  return out;
}

bool format_ok(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels >= 1 && f->nChannels <= 2 &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 4000 &&
         f->nSamplesPerSec <= 48000;
}

DWORD frame_bytes(const WAVEFORMATEX& f) { return static_cast<DWORD>(f.nChannels) * (f.wBitsPerSample / 8); }
DWORD bytes_per_sec(const WAVEFORMATEX& f) { return frame_bytes(f) * f.nSamplesPerSec; }

// Playing time of n bytes, rounded up to the millisecond.
std::int64_t play_ms(const WAVEFORMATEX& f, DWORD n) {
  const std::int64_t bps = bytes_per_sec(f);
  return (static_cast<std::int64_t>(n) * 1000 + bps - 1) / bps;
}

// Samples scaled by a volume (0-FFFFh per channel) in place.
void apply_gain(const WAVEFORMATEX& f, DWORD volume, char* data, DWORD n) {
  if (volume == 0xFFFFFFFFu) return;
  const DWORD gain[2] = {volume & 0xFFFF, volume >> 16};
  const DWORD frame = frame_bytes(f);
  for (DWORD at = 0; at + frame <= n; at += frame) {
    for (WORD c = 0; c < f.nChannels; ++c) {
      const DWORD g = f.nChannels == 1 ? gain[0] : gain[c];
      if (f.wBitsPerSample == 8) {
        auto* p = reinterpret_cast<unsigned char*>(data + at + c);
        const int s = (static_cast<int>(*p) - 128) * static_cast<int>(g) / 0xFFFF;
        *p = static_cast<unsigned char>(s + 128);
      } else {
        auto* p = reinterpret_cast<unsigned char*>(data + at + 2 * c);
        const int v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        const int s = v * static_cast<int>(g) / 0xFFFF;
        p[0] = static_cast<unsigned char>(s & 0xFF);
        p[1] = static_cast<unsigned char>((s >> 8) & 0xFF);
      }
    }
  }
}

void put32(unsigned char* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
DWORD get32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
WORD get16(const unsigned char* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// The samples of a PCM wave file (8 or 16 bits), as 16-bit values of its
// first channel; false when it is none.
bool read_wave(const std::string& path, std::vector<int16_t>* samples, DWORD* rate) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return false;
  std::vector<unsigned char> b;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && b.size() < (64u << 20)) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  size_t at = 12;
  WORD channels = 0, bits = 0, tag = 0;
  *rate = 0;
  while (at + 8 <= b.size()) {
    const DWORD size = get32(&b[at + 4]);
    const size_t data = at + 8;
    const size_t avail = std::min<size_t>(size, b.size() - data);
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && avail >= 16) {
      tag = get16(&b[data]);
      channels = get16(&b[data + 2]);
      *rate = get32(&b[data + 4]);
      bits = get16(&b[data + 14]);
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      if (tag != WAVE_FORMAT_PCM || channels < 1 || (bits != 8 && bits != 16) || *rate == 0) return false;
      const size_t frame = static_cast<size_t>(channels) * bits / 8;
      for (size_t i = 0; i + frame <= avail; i += frame) {
        const unsigned char* p = &b[data + i];
        samples->push_back(bits == 8 ? static_cast<int16_t>((p[0] - 128) << 8) : static_cast<int16_t>(get16(p)));
      }
      return true;
    }
    at = data + size + (size & 1);
  }
  return false;
}

// One open wave device.
struct Stream {
  bool in = false;
  DeviceSpec spec;
  WAVEFORMATEX fmt{};
  HWND window = 0;
  HANDLE event = 0;  // CALLBACK_EVENT: set at each notice
  HANDLE self = 0;
  bool mapper = false;
  DWORD volume = 0xFFFFFFFFu;

  std::mutex mu;
  struct Block {
    WAVEHDR* hdr;
    std::int64_t due;  // file play: when it has been played
  };
  std::deque<Block> queue;

  // File device.
  std::FILE* out = nullptr;       // play: the wave file being written
  std::string out_path;
  DWORD out_bytes = 0;
  std::int64_t play_end = 0;      // play: when the last queued block ends
  std::vector<int16_t> input;     // record: the samples of IN.WAV
  DWORD input_rate = 0;
  bool started = false;
  std::int64_t start_ms = 0;      // record: clock at start
  std::uint64_t taken = 0;        // record: output bytes delivered or lost since start

  // Sound-card socket.
  int fd = -1;
  bool dead = false;           // the connection broke: no more blocks
  std::string pending;         // play: bytes of the blocks not yet sent
  size_t sent_blocks = 0;      // play: queued blocks handed to the socket whole
  std::uint64_t written = 0;   // play: samples sent
  std::uint64_t played = 0;    // play: samples the device reports played
  std::string replies;         // play: the device's report lines

  // ALSA device.
  snd_pcm_t* pcm = nullptr;
  std::thread worker;
  std::condition_variable cv;
  bool closing = false;
  bool abort_block = false;  // the block in hand ends now
  bool resetting = false;    // no new block is taken
  bool busy = false;         // the worker moves a block
};

struct Notice {
  HWND window;
  UINT msg;
  HANDLE h;
  WAVEHDR* hdr;
  HANDLE event = 0;
};

int stream_kind() {
  static const int kind = kovplat::handle_kind_new();
  return kind;
}

std::mutex g_list_mu;
std::vector<std::shared_ptr<Stream>> g_streams;  // the open file devices, for the poll
std::atomic<DWORD> g_mapper_volume{0xFFFFFFFFu};

void post(const std::vector<Notice>& notes) {
  for (const Notice& n : notes) {
    if (n.window) PostMessageA(n.window, n.msg, static_cast<WPARAM>(n.h), reinterpret_cast<LPARAM>(n.hdr));
    if (n.event) SetEvent(n.event);
  }
}

void finish(Stream& s, WAVEHDR* hdr, std::vector<Notice>* notes) {
  hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  notes->push_back({s.window, s.in ? MM_WIM_DATA : MM_WOM_DONE, s.self, hdr, s.event});
}

// Record: the output sample of index i, from the input by nearest position.
void fill_from_input(Stream& s, char* dst, DWORD n) {
  const DWORD frame = frame_bytes(s.fmt);
  for (DWORD at = 0; at + frame <= n; at += frame) {
    const std::uint64_t i = (s.taken + at) / frame;
    const std::uint64_t src = i * s.input_rate / s.fmt.nSamplesPerSec;
    const int16_t v = src < s.input.size() ? s.input[src] : 0;
    for (WORD c = 0; c < s.fmt.nChannels; ++c) {
      if (s.fmt.wBitsPerSample == 8) {
        dst[at + c] = static_cast<char>((v >> 8) + 128);
      } else {
        dst[at + 2 * c] = static_cast<char>(v & 0xFF);
        dst[at + 2 * c + 1] = static_cast<char>((v >> 8) & 0xFF);
      }
    }
  }
}

void write_play(Stream& s, WAVEHDR* hdr, DWORD n) {
  if (!s.out) return;
  std::vector<char> copy(hdr->lpData, hdr->lpData + std::min(n, hdr->dwBufferLength));
  apply_gain(s.fmt, s.volume, copy.data(), static_cast<DWORD>(copy.size()));
  if (!copy.empty()) s.out_bytes += static_cast<DWORD>(std::fwrite(copy.data(), 1, copy.size(), s.out));
}

// File device: the work the clock has made due. Caller holds s.mu.
void poll_file(Stream& s, std::vector<Notice>* notes) {
  const std::int64_t now = kovplat::clock_now_ms();
  if (!s.in) {
    while (!s.queue.empty() && s.queue.front().due <= now) {
      WAVEHDR* hdr = s.queue.front().hdr;
      s.queue.pop_front();
      write_play(s, hdr, hdr->dwBufferLength);
      finish(s, hdr, notes);
    }
    return;
  }
  if (!s.started) return;
  const DWORD frame = frame_bytes(s.fmt);
  const std::uint64_t avail =
      static_cast<std::uint64_t>(now - s.start_ms) * bytes_per_sec(s.fmt) / 1000 / frame * frame;
  while (!s.queue.empty()) {
    WAVEHDR* hdr = s.queue.front().hdr;
    const DWORD len = hdr->dwBufferLength / frame * frame;
    if (avail < s.taken + len) return;
    fill_from_input(s, hdr->lpData, len);
    s.taken += len;
    hdr->dwBytesRecorded = len;
    s.queue.pop_front();
    finish(s, hdr, notes);
  }
  // No buffer to take the sound: it is lost, as on a real card.
  if (avail > s.taken) s.taken = avail;
}

void poll_all() {
  std::vector<std::shared_ptr<Stream>> list;
  {
    std::lock_guard<std::mutex> g(g_list_mu);
    list = g_streams;
  }
  std::vector<Notice> notes;
  for (auto& s : list) {
    std::lock_guard<std::mutex> g(s->mu);
    poll_file(*s, &notes);
  }
  post(notes);
}

// The clock time at which a file device has its next block done, -1 when
// it has none in hand. Caller holds s.mu.
std::int64_t file_due(const Stream& s) {
  if (s.queue.empty()) return -1;
  if (!s.in) return s.queue.front().due;
  if (!s.started) return -1;
  const DWORD frame = frame_bytes(s.fmt);
  const std::uint64_t len = s.queue.front().hdr->dwBufferLength / frame * frame;
  const std::uint64_t bps = bytes_per_sec(s.fmt);
  return s.start_ms + static_cast<std::int64_t>(((s.taken + len) * 1000 + bps - 1) / bps);
}

// The device waits' look (see set_device_poll): what is due is done, and
// the time of the next block comes back.
std::int64_t poll_due() {
  poll_all();
  std::lock_guard<std::mutex> g(g_list_mu);
  std::int64_t next = -1;
  for (auto& s : g_streams) {
    std::lock_guard<std::mutex> sg(s->mu);
    const std::int64_t due = file_due(*s);
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  return next;
}

void poll_one(Stream& s) {
  if (!s.spec.file) return;
  std::vector<Notice> notes;
  {
    std::lock_guard<std::mutex> g(s.mu);
    poll_file(s, &notes);
  }
  post(notes);
}

// ALSA: one worker per stream moves the queued blocks in order.
void alsa_worker(Stream* s) {
  const DWORD frame = frame_bytes(s->fmt);
  std::vector<char> buf;
  for (;;) {
    WAVEHDR* hdr = nullptr;
    {
      std::unique_lock<std::mutex> lk(s->mu);
      s->cv.wait(lk, [&] { return s->closing || (!s->resetting && !s->queue.empty() && (!s->in || s->started)); });
      if (s->closing) return;
      hdr = s->queue.front().hdr;
      s->abort_block = false;
      s->busy = true;
      if (!s->in) {
        buf.assign(hdr->lpData, hdr->lpData + hdr->dwBufferLength);
        apply_gain(s->fmt, s->volume, buf.data(), static_cast<DWORD>(buf.size()));
      }
    }
    const DWORD len = hdr->dwBufferLength / frame * frame;
    DWORD at = 0;
    bool failed = false;
    while (at < len && !failed) {
      {
        std::lock_guard<std::mutex> g(s->mu);
        if (s->abort_block || s->closing) break;
      }
      const snd_pcm_uframes_t want = std::min<DWORD>((len - at) / frame, 1024);
      snd_pcm_sframes_t done = s->in ? snd_pcm_readi(s->pcm, hdr->lpData + at, want)
                                     : snd_pcm_writei(s->pcm, buf.data() + at, want);
      if (done == -EAGAIN) {
        snd_pcm_wait(s->pcm, 20);
        continue;
      }
      if (done < 0) done = snd_pcm_recover(s->pcm, static_cast<int>(done), 1) < 0 ? -1 : 0;
      if (done < 0) failed = true;
      else at += static_cast<DWORD>(done) * frame;
    }
    std::vector<Notice> notes;
    {
      std::lock_guard<std::mutex> g(s->mu);
      if (!s->queue.empty() && s->queue.front().hdr == hdr) {
        s->queue.pop_front();
        if (s->in) hdr->dwBytesRecorded = at;
        finish(*s, hdr, &notes);
      }
      s->busy = false;
      if (failed) s->resetting = true;  // a lost device takes no more blocks
    }
    s->cv.notify_all();
    post(notes);
  }
}


// Sound-card socket. The device takes "PLAY <rate>" or "RECORD <rate>" and
// answers "OK"; then 16-bit mono samples flow; a player hears "PLAYED <n>"
// as its samples reach the line and "DONE <n>" after it shut its side.
bool socket_line(int fd, std::string* line, int ms) {
  line->clear();
  // The device's own time, not the platform clock: a test's clock may stand still.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    if (n == 1) {
      if (c == '\n') return true;
      if (line->size() > 200) return false;
      *line += c;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 50)));
  }
}

bool open_socket(Stream& s) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (s.spec.path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.spec.path.c_str(), s.spec.path.size() + 1);
  s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return false;
  const std::string request = std::string(s.in ? "RECORD " : "PLAY ") + std::to_string(s.fmt.nSamplesPerSec) + "\n";
  std::string reply;
  // A card slow to accept is waited for through signals.
  if (kovplat::connect_waiting(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
      !socket_line(s.fd, &reply, 5000) || reply != "OK") {
    ::close(s.fd);
    s.fd = -1;
    return false;
  }
  ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
  return true;
}

// The block's samples as 16-bit mono (the first channel).
std::string to_mono16(const WAVEFORMATEX& f, const char* data, DWORD n) {
  std::string out;
  const DWORD frame = frame_bytes(f);
  for (DWORD at = 0; at + frame <= n; at += frame) {
    const auto* p = reinterpret_cast<const unsigned char*>(data + at);
    const int v = f.wBitsPerSample == 8 ? (p[0] - 128) * 256 : static_cast<int16_t>(get16(p));
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  return out;
}

// Recorded 16-bit mono bytes into the block's format at its fill position.
void from_mono16(const WAVEFORMATEX& f, const unsigned char* src, size_t samples, WAVEHDR* hdr) {
  const DWORD frame = frame_bytes(f);
  for (size_t i = 0; i < samples && hdr->dwBytesRecorded + frame <= hdr->dwBufferLength; ++i) {
    const int v = static_cast<int16_t>(get16(src + 2 * i));
    unsigned char* d = reinterpret_cast<unsigned char*>(hdr->lpData) + hdr->dwBytesRecorded;
    for (WORD c = 0; c < f.nChannels; ++c) {
      if (f.wBitsPerSample == 8) {
        d[c] = static_cast<unsigned char>((v >> 8) + 128);
      } else {
        d[2 * c] = static_cast<unsigned char>(v & 0xFF);
        d[2 * c + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
      }
    }
    hdr->dwBytesRecorded += frame;
  }
}

// The connection broke: the blocks come back, later ones are refused.
void socket_dead(Stream& s, std::vector<Notice>* notes) {
  s.dead = true;
  while (!s.queue.empty()) {
    finish(s, s.queue.front().hdr, notes);
    s.queue.pop_front();
  }
  s.pending.clear();
  s.sent_blocks = 0;
}

// One pass of a player: send what the socket takes, read the reports,
// hand back the blocks that have been played. Caller holds s.mu.
void socket_play_pass(Stream& s, std::vector<Notice>* notes) {
  while (s.pending.empty() && s.sent_blocks < s.queue.size()) {
    Stream::Block& b = s.queue[s.sent_blocks++];
    std::vector<char> copy(b.hdr->lpData, b.hdr->lpData + b.hdr->dwBufferLength);
    apply_gain(s.fmt, s.volume, copy.data(), static_cast<DWORD>(copy.size()));
    s.pending = to_mono16(s.fmt, copy.data(), static_cast<DWORD>(copy.size()));
    s.written += s.pending.size() / 2;
    b.due = static_cast<std::int64_t>(s.written);  // played once the device reports this many
  }
  while (!s.pending.empty()) {
    const ssize_t n = ::send(s.fd, s.pending.data(), s.pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      s.pending.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return socket_dead(s, notes);
    break;
  }
  char buf[512];
  ssize_t n;
  while ((n = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) s.replies.append(buf, static_cast<size_t>(n));
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return socket_dead(s, notes);
  for (size_t nl; (nl = s.replies.find('\n')) != std::string::npos; s.replies.erase(0, nl + 1)) {
    const std::string line = s.replies.substr(0, nl);
    if (line.compare(0, 7, "PLAYED ") == 0 || line.compare(0, 5, "DONE ") == 0)
      s.played = std::max<std::uint64_t>(s.played, std::strtoull(line.c_str() + line.find(' ') + 1, nullptr, 10));
  }
  while (s.sent_blocks > 0 && !s.queue.empty() && static_cast<std::uint64_t>(s.queue.front().due) <= s.played) {
    finish(s, s.queue.front().hdr, notes);
    s.queue.pop_front();
    --s.sent_blocks;
  }
}

// One pass of a recorder: the samples that came go into the first block
// while it is started, else they are lost. Caller holds s.mu.
void socket_record_pass(Stream& s, std::vector<Notice>* notes) {
  unsigned char buf[8192];
  ssize_t n;
  while ((n = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    s.pending.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    size_t at = 0;
    const size_t samples = s.pending.size() / 2;
    while (at < samples && s.started && !s.queue.empty()) {
      WAVEHDR* hdr = s.queue.front().hdr;
      const DWORD frame = frame_bytes(s.fmt);
      const size_t room = (hdr->dwBufferLength / frame * frame - hdr->dwBytesRecorded) / frame;
      const size_t take = std::min(room, samples - at);
      from_mono16(s.fmt, reinterpret_cast<const unsigned char*>(s.pending.data()) + 2 * at, take, hdr);
      at += take;
      if (hdr->dwBytesRecorded + frame > hdr->dwBufferLength) {
        s.queue.pop_front();
        finish(s, hdr, notes);
      }
    }
    s.pending.erase(0, samples * 2);  // no block to take them: lost, as on a card
  }
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) socket_dead(s, notes);
}

void socket_worker(Stream* s) {
  for (;;) {
    std::vector<Notice> notes;
    short events = POLLIN;
    {
      std::lock_guard<std::mutex> g(s->mu);
      if (s->closing) return;
      if (!s->dead) {
        if (s->in) socket_record_pass(*s, &notes);
        else socket_play_pass(*s, &notes);
      }
      if (!s->in && !s->pending.empty()) events |= POLLOUT;
    }
    post(notes);
    pollfd p{s->fd, events, 0};
    std::unique_lock<std::mutex> lk(s->mu);
    if (s->dead) {
      s->cv.wait(lk, [&] { return s->closing; });
      return;
    }
    lk.unlock();
    ::poll(&p, 1, 20);
  }
}

// Close of a player: its side shut, the device plays out what it holds
// (at most a second ahead), bounded.
void socket_close(Stream& s) {
  if (s.fd < 0) return;
  if (!s.in && !s.dead) {
    ::shutdown(s.fd, SHUT_WR);
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until && socket_line(s.fd, &line, 1000) &&
           line.compare(0, 5, "DONE ") != 0) {
    }
  }
  ::close(s.fd);
  s.fd = -1;
}

bool open_alsa(Stream& s) {
  snd_lib_error_set_handler(wave_quiet);
  if (snd_pcm_open(&s.pcm, s.spec.name.c_str(), s.in ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0)
    return false;
  const snd_pcm_format_t f = s.fmt.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  if (snd_pcm_set_params(s.pcm, f, SND_PCM_ACCESS_RW_INTERLEAVED, s.fmt.nChannels, s.fmt.nSamplesPerSec, 1, 200000) <
      0) {
    snd_pcm_close(s.pcm);
    s.pcm = nullptr;
    return false;
  }
  return true;
}

bool open_file(Stream& s) {
  if (s.in) {
    // A missing or unreadable input records silence.
    read_wave(s.spec.folder + "/IN.WAV", &s.input, &s.input_rate);
    if (s.input_rate == 0) s.input_rate = s.fmt.nSamplesPerSec;
    return true;
  }
  // The first free name, made exclusively: devices opened at once (threads
  // or processes) each get a file of their own.
  for (int n = 1; n < 10000; ++n) {
    std::string path = s.spec.folder + "/OUT" + std::to_string(n) + ".WAV";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    s.out = ::fdopen(fd, "w+b");
    if (!s.out) {
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    s.out_path = path;
    unsigned char head[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    head[20] = 1;
    head[22] = static_cast<unsigned char>(s.fmt.nChannels);
    put32(head + 24, s.fmt.nSamplesPerSec);
    put32(head + 28, bytes_per_sec(s.fmt));
    head[32] = static_cast<unsigned char>(frame_bytes(s.fmt));
    head[34] = static_cast<unsigned char>(s.fmt.wBitsPerSample);
    std::memcpy(head + 36, "data", 4);
    return std::fwrite(head, 1, sizeof head, s.out) == sizeof head;
  }
  return false;
}

// Fixes the sizes of the wave file written so far and closes it.
void close_file(Stream& s) {
  if (!s.out) return;
  unsigned char v[4];
  put32(v, 36 + s.out_bytes);
  std::fseek(s.out, 4, SEEK_SET);
  std::fwrite(v, 1, 4, s.out);
  put32(v, s.out_bytes);
  std::fseek(s.out, 40, SEEK_SET);
  std::fwrite(v, 1, 4, s.out);
  std::fclose(s.out);
  s.out = nullptr;
}

std::shared_ptr<Stream> wave_lookup(HANDLE h, bool in) {
  auto s = kovplat::handle_get<Stream>(h, stream_kind());
  return s && s->in == in ? s : nullptr;
}

MMRESULT open_stream(HANDLE* out, bool in, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD flags) {
  if (!format_ok(format)) return format ? WAVERR_BADFORMAT : MMSYSERR_INVALPARAM;
  std::vector<DeviceSpec> list = wave_devices(in);
  if (list.empty()) return MMSYSERR_NODRIVER;
  const bool mapper = device == WAVE_MAPPER;
  if (!mapper && device >= list.size()) return MMSYSERR_BADDEVICEID;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;  // every device takes every format above
  if (!out) return MMSYSERR_INVALPARAM;
  auto s = std::make_shared<Stream>();
  s->in = in;
  s->spec = list[mapper ? 0 : device];
  s->fmt = *format;
  s->fmt.nAvgBytesPerSec = bytes_per_sec(s->fmt);
  s->fmt.nBlockAlign = static_cast<WORD>(frame_bytes(s->fmt));
  s->mapper = mapper;
  s->volume = mapper ? g_mapper_volume.load() : 0xFFFFFFFFu;
  if ((flags & 0x00070000) == CALLBACK_WINDOW) s->window = static_cast<HWND>(callback);
  if ((flags & 0x00070000) == CALLBACK_EVENT) s->event = static_cast<HANDLE>(callback);
  if (!(s->spec.file ? open_file(*s) : s->spec.socket ? open_socket(*s) : open_alsa(*s))) return MMSYSERR_ALLOCATED;
  s->self = kovplat::handle_insert(stream_kind(), s);
  if (s->spec.file) {
    kovplat::set_message_poll_hook(poll_all);
    kovplat::set_device_poll(poll_due);
    std::lock_guard<std::mutex> g(g_list_mu);
    g_streams.push_back(s);
  } else if (s->spec.socket) {
    s->worker = std::thread(socket_worker, s.get());
  } else {
    s->worker = std::thread(alsa_worker, s.get());
  }
  *out = s->self;
  post({{s->window, in ? MM_WIM_OPEN : MM_WOM_OPEN, s->self, nullptr, s->event}});
  return MMSYSERR_NOERROR;
}

MMRESULT prepare(HANDLE h, bool in, LPWAVEHDR hdr, UINT size) {
  auto s = wave_lookup(h, in);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR) || !hdr->lpData) return MMSYSERR_INVALPARAM;
  hdr->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT unprepare(HANDLE h, bool in, LPWAVEHDR hdr, UINT size) {
  auto s = wave_lookup(h, in);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  poll_one(*s);
  if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  hdr->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT enqueue(HANDLE h, bool in, LPWAVEHDR hdr, UINT size) {
  auto s = wave_lookup(h, in);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  poll_one(*s);
  {
    std::lock_guard<std::mutex> g(s->mu);
    if (s->dead) return MMSYSERR_NODRIVER;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (in) hdr->dwBytesRecorded = 0;
    std::int64_t due = 0;
    if (!in && s->spec.file) {
      s->play_end = std::max(s->play_end, kovplat::clock_now_ms()) + play_ms(s->fmt, hdr->dwBufferLength);
      due = s->play_end;
    }
    s->queue.push_back({hdr, due});
  }
  s->cv.notify_all();
  poll_one(*s);
  return MMSYSERR_NOERROR;
}

// Ends the queued blocks: the first one of a recording keeps what it holds
// (partial), the rest come back empty; played ones end unplayed.
MMRESULT reset(HANDLE h, bool in, bool all) {
  auto s = wave_lookup(h, in);
  if (!s) return MMSYSERR_INVALHANDLE;
  poll_one(*s);
  std::vector<Notice> notes;
  {
    std::unique_lock<std::mutex> lk(s->mu);
    if (s->spec.file) {
      if (in && s->started && !s->queue.empty()) {
        const DWORD frame = frame_bytes(s->fmt);
        const std::uint64_t avail = static_cast<std::uint64_t>(kovplat::clock_now_ms() - s->start_ms) *
                                    bytes_per_sec(s->fmt) / 1000 / frame * frame;
        WAVEHDR* hdr = s->queue.front().hdr;
        const DWORD len = static_cast<DWORD>(std::min<std::uint64_t>(avail - s->taken, hdr->dwBufferLength / frame * frame));
        fill_from_input(*s, hdr->lpData, len);
        s->taken += len;
        hdr->dwBytesRecorded = len;
        s->queue.pop_front();
        finish(*s, hdr, &notes);
      }
      if (!in && !s->queue.empty()) {
        // The block that was playing: what the clock says was heard of it.
        WAVEHDR* hdr = s->queue.front().hdr;
        const DWORD frame = frame_bytes(s->fmt);
        const std::int64_t begun = s->queue.front().due - play_ms(s->fmt, hdr->dwBufferLength);
        const std::int64_t heard = std::max<std::int64_t>(0, kovplat::clock_now_ms() - begun);
        const std::uint64_t bytes = static_cast<std::uint64_t>(heard) * bytes_per_sec(s->fmt) / 1000 / frame * frame;
        write_play(*s, hdr, static_cast<DWORD>(std::min<std::uint64_t>(bytes, hdr->dwBufferLength)));
      }
      s->play_end = 0;
    } else if (s->spec.socket) {
      // What was sent plays out on the device; the rest is dropped. A
      // recording's first block keeps what it holds.
      if (in && s->started && !s->queue.empty() && !s->dead) {
        finish(*s, s->queue.front().hdr, &notes);
        s->queue.pop_front();
      }
      if (!in) {
        s->pending.clear();
        s->sent_blocks = 0;
      }
    } else {
      s->abort_block = true;
      s->resetting = true;
      if (s->pcm) snd_pcm_drop(s->pcm);
      // The worker hands back the block it moves (it ends within one
      // period of the device); then the rest go back here.
      s->cv.wait_for(lk, std::chrono::seconds(2), [&] { return !s->busy; });
      if (s->pcm) snd_pcm_prepare(s->pcm);
      s->resetting = false;
    }
    if (in) s->started = false;
    if (all || !in) {
      while (!s->queue.empty()) {
        finish(*s, s->queue.front().hdr, &notes);
        s->queue.pop_front();
      }
    }
  }
  post(notes);
  return MMSYSERR_NOERROR;
}

MMRESULT close_stream(HANDLE h, bool in) {
  auto s = wave_lookup(h, in);
  if (!s) return MMSYSERR_INVALHANDLE;
  poll_one(*s);
  {
    std::lock_guard<std::mutex> g(s->mu);
    if (!s->queue.empty()) return WAVERR_STILLPLAYING;
    s->closing = true;
  }
  s->cv.notify_all();
  if (s->worker.joinable()) s->worker.join();
  socket_close(*s);
  if (s->pcm) {
    if (!in) snd_pcm_drain(s->pcm);
    snd_pcm_close(s->pcm);
    s->pcm = nullptr;
  }
  close_file(*s);
  {
    std::lock_guard<std::mutex> g(g_list_mu);
    g_streams.erase(std::remove(g_streams.begin(), g_streams.end(), s), g_streams.end());
  }
  kovplat::handle_erase(h, stream_kind());
  post({{s->window, in ? MM_WIM_CLOSE : MM_WOM_CLOSE, h, nullptr, s->event}});
  return MMSYSERR_NOERROR;
}

template <class Caps>
MMRESULT caps(bool in, UINT_PTR device, Caps* out, UINT size) {
  if (!out || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  std::vector<DeviceSpec> list = wave_devices(in);
  if (device == WAVE_MAPPER && !list.empty()) device = 0;
  if (device >= list.size()) return MMSYSERR_BADDEVICEID;
  *out = Caps{};
  out->wMid = 1;
  out->wPid = static_cast<WORD>(device + 1);
  std::snprintf(out->szPname, sizeof out->szPname, "%s", list[device].product.c_str());
  out->dwFormats = 0xFFF;  // 11, 22 and 44 kHz; mono and stereo; 8 and 16 bits
  out->wChannels = 2;
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT waveOutGetNumDevs() { return static_cast<UINT>(wave_devices(false).size()); }
UINT waveInGetNumDevs() { return static_cast<UINT>(wave_devices(true).size()); }

MMRESULT waveOutGetDevCapsA(UINT_PTR device, WAVEOUTCAPSA* out, UINT size) {
  MMRESULT rc = caps(false, device, out, size);
  if (!rc) out->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return rc;
}
MMRESULT waveInGetDevCapsA(UINT_PTR device, WAVEINCAPSA* out, UINT size) { return caps(true, device, out, size); }

MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                     DWORD flags) {
  return open_stream(out, false, device, format, callback, flags);
}
MMRESULT waveInOpen(HWAVEIN* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                    DWORD flags) {
  return open_stream(out, true, device, format, callback, flags);
}
MMRESULT waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size) { return prepare(h, false, hdr, size); }
MMRESULT waveInPrepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT size) { return prepare(h, true, hdr, size); }
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size) { return unprepare(h, false, hdr, size); }
MMRESULT waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT size) { return unprepare(h, true, hdr, size); }
MMRESULT waveOutWrite(HWAVEOUT h, LPWAVEHDR hdr, UINT size) { return enqueue(h, false, hdr, size); }
MMRESULT waveInAddBuffer(HWAVEIN h, LPWAVEHDR hdr, UINT size) { return enqueue(h, true, hdr, size); }
MMRESULT waveOutReset(HWAVEOUT h) { return reset(h, false, true); }
MMRESULT waveInStop(HWAVEIN h) { return reset(h, true, false); }
MMRESULT waveInReset(HWAVEIN h) { return reset(h, true, true); }
MMRESULT waveOutClose(HWAVEOUT h) { return close_stream(h, false); }
MMRESULT waveInClose(HWAVEIN h) { return close_stream(h, true); }

MMRESULT waveInStart(HWAVEIN h) {
  auto s = wave_lookup(h, true);
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(s->mu);
    if (s->dead) return MMSYSERR_NODRIVER;
    if (!s->started) {
      s->started = true;
      s->start_ms = kovplat::clock_now_ms();
      s->taken = 0;
      if (s->pcm) snd_pcm_start(s->pcm);
    }
  }
  s->cv.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT h, DWORD volume) {
  if (h == static_cast<HWAVEOUT>(WAVE_MAPPER)) {
    g_mapper_volume = volume;
    return MMSYSERR_NOERROR;
  }
  auto s = wave_lookup(h, false);
  if (!s) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(s->mu);
  s->volume = volume;
  if (s->mapper) g_mapper_volume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT h, DWORD* volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  if (h == static_cast<HWAVEOUT>(WAVE_MAPPER)) {
    *volume = g_mapper_volume;
    return MMSYSERR_NOERROR;
  }
  auto s = wave_lookup(h, false);
  if (!s) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(s->mu);
  *volume = s->volume;
  return MMSYSERR_NOERROR;
}
