// The media control interface: "waveaudio" plays a PCM WAVE file and
// "cdaudio" an audio CD (a drive or a CD image, read digitally with libcdio),
// both through the wave mapper's output. A play runs on a thread of its own
// that keeps a few blocks in the wave device and posts MM_MCINOTIFY when the
// last one has played; stop and close end it and wait for the thread, so no
// thread outlives its device.
#include "mm.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../fs/fs.h"
#include "../profile/profile.h"
#include "../win/win.h"
#include "cuesheet.h"

// (A namespace of its own: the platform's sources are compiled together.)
namespace kovmci {
namespace {

constexpr DWORD kSectorBytes = 2352;     // one CD-DA sector: 1/75 s of 16-bit stereo at 44100
constexpr DWORD kCdBlockSectors = 15;    // 200 ms a block
constexpr int kBlocks = 4;               // blocks kept in the wave device
constexpr lsn_t kLeadIn = 150;           // MSF positions count the two seconds before the first track
constexpr int kStallMs = 50000;          // a block not back by then ends the play as failed

// What a play reads from: bytes of the device's format, 0 at the end, -1
// when the medium cannot be read.
using Reader = std::function<LONG(char* buf, DWORD n)>;

struct Play {
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  bool ended = false;   // the play posted its own notice (or had none to post)
  HWND notify = 0;      // window of the play's notice, 0 for none
  std::thread worker;
};

struct Device {
  MCIDEVICEID id = 0;
  bool cd = false;
  DWORD time_format = MCI_FORMAT_MILLISECONDS;
  WAVEFORMATEX fmt{};
  // waveaudio: the file and where its samples lie.
  HMMIO file = 0;
  DWORD data_offset = 0, data_size = 0;
  // cdaudio: the disc and its table of contents.
  CdIo_t* disc = nullptr;
  track_t first = 0, tracks = 0;
  std::unique_ptr<kovplat::mm::DiscFiles> files;  // what libcdio was handed, while it reads
  std::unique_ptr<Play> play;
  // One command at a time on the device, held while it runs (never the
  // table's lock: a command that waits on libcdio holds up no other device).
  std::mutex mu;
  bool closed = false;  // closed by a command that ran first

  ~Device();
};

// libcdio is not safe from two threads at once (its log asserts that no
// two threads log together, its sheet parsers share their state): every call
// of it holds this lock, whatever device it is for. It is never the MCI
// table's, so a disc that takes its time to open holds up no other device.
// Never destroyed: a play may still read at exit.
std::mutex& cdio_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// What the tests run at each step of libcdio (kovplat::mm::set_cdio_hook).
std::function<void()>& cdio_hook() {
  static auto* hook = new std::function<void()>;
  return *hook;
}

// libcdio's lock, taken for a step of libcdio.
std::unique_lock<std::mutex> cdio_step() {
  std::unique_lock<std::mutex> lk(cdio_lock());
  if (const auto& hook = cdio_hook()) hook();
  return lk;
}

Device::~Device() {
  if (disc) {
    const auto step = cdio_step();
    cdio_destroy(disc);
  }
  if (file) mmioClose(file, 0);
}

// The open devices. Its lock is held only to find, add or remove one; a
// command holds its device's own (a device closed meanwhile lives on until
// the command that holds it ends).
struct Table {
  std::mutex mu;
  std::map<MCIDEVICEID, std::shared_ptr<Device>> devices;
  MCIDEVICEID next = 1;
};

// Never destroyed: a device may still be open when the program ends.
Table& table() {
  static Table* t = new Table;
  return *t;
}

void post(HWND window, WPARAM result, MCIDEVICEID id) {
  if (window) PostMessageA(window, MM_MCINOTIFY, result, static_cast<LPARAM>(id));
}

// The play thread: refills each block the device hands back until the
// reader has no more, then closes the device and posts the notice.
void run_play(Play* p, HWAVEOUT out, MCIDEVICEID id, Reader read, DWORD block, std::vector<char>* bufs,
              WAVEHDR* hdr, bool* queued, bool* at_end, bool* failed) {
  std::unique_lock<std::mutex> lk(p->mu);
  int cur = 0;
  auto progress = std::chrono::steady_clock::now();
  for (;;) {
    if (p->stop) break;
    // Blocks come back in the order they went.
    while (queued[cur] && waveOutUnprepareHeader(out, &hdr[cur], sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
      progress = std::chrono::steady_clock::now();
      queued[cur] = false;
      if (!*at_end) {
        const LONG n = read(bufs[cur].data(), block);
        if (n < 0) *failed = true;
        if (n <= 0) {
          *at_end = true;
        } else {
          hdr[cur] = WAVEHDR{bufs[cur].data(), static_cast<DWORD>(n), 0, 0, 0, 0, nullptr, 0};
          if (waveOutPrepareHeader(out, &hdr[cur], sizeof(WAVEHDR)) ||
              waveOutWrite(out, &hdr[cur], sizeof(WAVEHDR))) {
            *failed = *at_end = true;
          } else {
            queued[cur] = true;
          }
        }
      }
      cur = (cur + 1) % kBlocks;
    }
    if (std::none_of(queued, queued + kBlocks, [](bool q) { return q; })) break;
    // A device that hands no block back for so long has stopped playing.
    if (std::chrono::steady_clock::now() - progress > std::chrono::milliseconds(kStallMs)) {
      *failed = true;
      break;
    }
    // The device's blocks end by its own clock; look again soon.
    p->cv.wait_for(lk, std::chrono::milliseconds(5), [&] { return p->stop; });
  }
  waveOutReset(out);
  for (int i = 0; i < kBlocks; ++i)
    if (queued[i]) waveOutUnprepareHeader(out, &hdr[i], sizeof(WAVEHDR));
  waveOutClose(out);
  if (!p->stop) {
    post(p->notify, *failed ? MCI_NOTIFY_FAILURE : MCI_NOTIFY_SUCCESSFUL, id);
    p->ended = true;
  }
}

// Ends a play: its thread stops and closes the wave device; a notice still
// owed goes out as result.
void end_play(Device& d, WPARAM result) {
  if (!d.play) return;
  Play& p = *d.play;
  {
    std::lock_guard<std::mutex> g(p.mu);
    p.stop = true;
  }
  p.cv.notify_all();
  if (p.worker.joinable()) p.worker.join();
  if (!p.ended) post(p.notify, result, d.id);
  d.play.reset();
}

// At exit the plays still running end, while the wave devices they use are
// still there, so no thread is left behind.
void end_all_plays() {
  Table& t = table();
  std::vector<std::shared_ptr<Device>> open;
  {
    std::lock_guard<std::mutex> g(t.mu);
    for (auto& [id, d] : t.devices) open.push_back(d);
  }
  for (const auto& d : open) {
    std::lock_guard<std::mutex> g(d->mu);
    if (!d->play) continue;
    {
      std::lock_guard<std::mutex> p(d->play->mu);
      d->play->notify = 0;
    }
    end_play(*d, MCI_NOTIFY_ABORTED);
  }
}

// Starts a play of what read delivers; the first blocks are in the device
// when this returns.
MCIERROR start_play(Device& d, Reader read, DWORD block, HWND notify) {
  HWAVEOUT out = 0;
  if (waveOutOpen(&out, WAVE_MAPPER, &d.fmt, 0, 0, CALLBACK_NULL)) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  static const bool registered = (std::atexit(end_all_plays), true);
  (void)registered;
  auto p = std::make_unique<Play>();
  p->notify = notify;
  // The blocks live as long as the thread that moves them.
  struct State {
    std::vector<char> bufs[kBlocks];
    WAVEHDR hdr[kBlocks]{};
    bool queued[kBlocks] = {};
    bool at_end = false, failed = false;
  };
  auto st = std::make_shared<State>();
  for (int i = 0; i < kBlocks; ++i) {
    st->bufs[i].assign(block, 0);
    // Marked as played: the thread fills each at its first look.
    st->hdr[i] = WAVEHDR{st->bufs[i].data(), block, 0, 0, 0, 0, nullptr, 0};
  }
  // The first blocks go out here, so the play has begun when the command returns.
  for (int i = 0; i < kBlocks && !st->at_end; ++i) {
    const LONG n = read(st->bufs[i].data(), block);
    if (n < 0) st->failed = true;
    if (n <= 0) {
      st->at_end = true;
      break;
    }
    st->hdr[i].dwBufferLength = static_cast<DWORD>(n);
    if (waveOutPrepareHeader(out, &st->hdr[i], sizeof(WAVEHDR)) || waveOutWrite(out, &st->hdr[i], sizeof(WAVEHDR))) {
      st->failed = st->at_end = true;
      break;
    }
    st->queued[i] = true;
  }
  Play* raw = p.get();
  const MCIDEVICEID id = d.id;
  p->worker = std::thread([raw, out, id, read, block, st] {
    run_play(raw, out, id, read, block, st->bufs, st->hdr, st->queued, &st->at_end, &st->failed);
  });
  d.play = std::move(p);
  return 0;
}

// --- waveaudio ---

MCIERROR open_wave(Device& d, LPCSTR element) {
  if (!element || !*element) return MCIERR_FILENAME_REQUIRED;
  MMIOINFO info{};
  d.file = mmioOpen(const_cast<LPSTR>(element), &info, MMIO_READ | MMIO_DENYWRITE);
  if (!d.file) return info.wErrorRet == MMIOERR_FILENOTFOUND ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
  MMCKINFO riff{}, ck{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(d.file, &riff, nullptr, MMIO_FINDRIFF)) return MCIERR_INVALID_FILE;
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(d.file, &ck, &riff, MMIO_FINDCHUNK) || ck.cksize < 16) return MCIERR_INVALID_FILE;
  unsigned char f[16];
  if (mmioRead(d.file, reinterpret_cast<HPSTR>(f), 16) != 16 || mmioAscend(d.file, &ck, 0)) return MCIERR_INVALID_FILE;
  auto u16 = [&](int at) { return static_cast<WORD>(f[at] | f[at + 1] << 8); };
  auto u32 = [&](int at) { return static_cast<DWORD>(u16(at)) | static_cast<DWORD>(u16(at + 2)) << 16; };
  d.fmt = WAVEFORMATEX{u16(0), u16(2), u32(4), u32(8), u16(12), u16(14), 0};
  if (d.fmt.wFormatTag != WAVE_FORMAT_PCM || d.fmt.nChannels == 0 || d.fmt.nSamplesPerSec == 0 ||
      (d.fmt.wBitsPerSample != 8 && d.fmt.wBitsPerSample != 16))
    return MCIERR_INVALID_FILE;
  d.fmt.nBlockAlign = static_cast<WORD>(d.fmt.nChannels * d.fmt.wBitsPerSample / 8);
  d.fmt.nAvgBytesPerSec = d.fmt.nSamplesPerSec * d.fmt.nBlockAlign;
  ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(d.file, &ck, &riff, MMIO_FINDCHUNK)) return MCIERR_INVALID_FILE;
  d.data_offset = ck.dwDataOffset;
  // A data chunk that claims more than the file holds plays what is there.
  d.data_size = ck.cksize;
  return 0;
}

MCIERROR play_wave(Device& d, DWORD flags, HWND notify) {
  if (flags & MCI_FROM) return MCIERR_UNSUPPORTED_FUNCTION;
  // A format the output does not play (many channels, a rate out of range)
  // is refused before its blocks are measured.
  if (waveOutOpen(nullptr, WAVE_MAPPER, &d.fmt, 0, 0, WAVE_FORMAT_QUERY)) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  if (mmioSeek(d.file, static_cast<LONG>(d.data_offset), SEEK_SET) < 0) return MCIERR_INVALID_FILE;
  const DWORD block = std::max<DWORD>(d.fmt.nAvgBytesPerSec / 5 / d.fmt.nBlockAlign, 1) * d.fmt.nBlockAlign;
  auto left = std::make_shared<DWORD>(d.data_size);
  HMMIO file = d.file;
  const DWORD align = d.fmt.nBlockAlign;
  Reader read = [file, left, align](char* buf, DWORD n) -> LONG {
    const DWORD want = std::min(n, *left) / align * align;
    if (want == 0) return 0;
    const LONG got = mmioRead(file, buf, static_cast<LONG>(want));
    if (got <= 0) return got;
    *left -= static_cast<DWORD>(got);
    return got / static_cast<LONG>(align) * static_cast<LONG>(align);
  };
  return start_play(d, read, block, notify);
}

// --- cdaudio ---

// The words of the last error the calling thread got that has more to say
// than its number (what was looked for).
thread_local MCIERROR t_detail_code = 0;
thread_local std::string t_detail;

void set_detail(MCIERROR code, const std::string& text) {
  t_detail_code = code;
  t_detail = text;
}

void cdio_quiet(cdio_log_level_t, const char*) {}

// The drive or image of [MM] CDAUDIO= (relative to the installation root),
// else the system's default drive; "" when there is none.
std::string cd_source() {
  char buf[600];
  const std::string ini = kovplat::install_root() + "/platform.ini";
  GetPrivateProfileString("MM", "CDAUDIO", "", buf, sizeof buf, ini.c_str());
  std::string name = buf;
  if (!name.empty()) return name[0] == '/' ? name : kovplat::install_root() + "/" + name;
  const auto step = cdio_step();
  char* dev = cdio_get_default_device(nullptr);
  if (!dev) return "";
  name = dev;
  std::free(dev);
  return name;
}

MCIERROR refuse(MCIERROR code, const std::string& words) {
  set_detail(code, words);
  return code;
}

// An image file, checked, and what libcdio is to open for it in files: a
// CUE sheet (or the one beside an image named by its .bin) or a TOC sheet
// as a copy of its checked text, any other image as its held descriptor.
MCIERROR prepare_image(const std::string& source, kovplat::mm::DiscFiles& files, driver_id_t* driver) {
  namespace mm = kovplat::mm;
  if (mm::is_cue_sheet(source)) {
    // The image is the one the sheet names, not the one named after the sheet.
    const mm::CueImage image = mm::cue_image(source);
    if (image.missing)
      return refuse(MCIERR_FILE_NOT_FOUND, "The CD image \"" + image.named + "\" that the CUE sheet " + source +
                                               " names cannot be found (looked for " + image.image + ").");
    if (!image.ok) return refuse(MCIERR_INVALID_FILE, "The CUE sheet " + source + " cannot be used: " + image.fault + ".");
    *driver = DRIVER_BINCUE;
    return files.make_cue(image.text, image.image) ? 0 : MCIERR_DEVICE_NOT_READY;
  }
  std::string text, fault;
  if (const std::string sheet = mm::cue_beside(source); !sheet.empty()) {
    // libcdio reads the image through the sheet beside it.
    struct stat st {};
    if (::stat(sheet.c_str(), &st) != 0 && errno == ENOENT)
      return refuse(MCIERR_INVALID_FILE, "The CD image " + source +
                                             " cannot be used: there is no CUE sheet beside it (looked for " + sheet +
                                             ").");
    if (!mm::checked_sheet(sheet, false, &text, &fault))
      return refuse(MCIERR_INVALID_FILE, "The CUE sheet " + sheet + " beside the CD image " + source +
                                             " cannot be used: " + fault + ".");
    *driver = DRIVER_BINCUE;
    return files.make_cue(text, source) ? 0 : MCIERR_DEVICE_NOT_READY;
  }
  if (mm::is_toc_sheet(source)) {
    *driver = DRIVER_CDRDAO;
    if (mm::checked_sheet(source, true, &text, &fault) && files.make_toc(text, &fault)) return 0;
    if (fault.empty()) return MCIERR_DEVICE_NOT_READY;
    return refuse(MCIERR_INVALID_FILE, "The CD image " + source + " cannot be used: " + fault + ".");
  }
  *driver = DRIVER_NRG;
  if (!files.hold_image(source, &fault))
    return refuse(MCIERR_INVALID_FILE, "The CD image " + source + " cannot be used: " + fault + ".");
  return 0;
}

MCIERROR open_cd(Device& d) {
  const std::string source = cd_source();
  if (source.empty()) return MCIERR_DEVICE_NOT_INSTALLED;
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return MCIERR_DEVICE_NOT_READY;
  // Only a drive (a device) or an image (a regular file) is a disc: libcdio
  // would wait on a FIFO or a socket for good, and for a folder named as an
  // image or a sheet it reads the sheet or image beside it by name, unchecked.
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) {
    const char* kind = S_ISDIR(st.st_mode) ? "a folder" : S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISSOCK(st.st_mode) ? "a socket" : "neither";
    return refuse(MCIERR_INVALID_FILE, "The CD image " + source + " cannot be used: it is not a regular file, nor a drive (it is " + kind + ").");
  }
  // An image file that holds no disc is a bad file; a drive without one is not ready.
  const MCIERROR unreadable = S_ISREG(st.st_mode) ? MCIERR_INVALID_FILE : MCIERR_DEVICE_NOT_READY;
  std::string open_path = source;
  // A drive goes to libcdio's drive drivers only: its image parsers would
  // read by the drive's name whatever was put there since it was looked at.
  driver_id_t driver = DRIVER_DEVICE;
  if (S_ISREG(st.st_mode)) {
    d.files = std::make_unique<kovplat::mm::DiscFiles>();
    if (const MCIERROR rc = prepare_image(source, *d.files, &driver)) return rc;
    open_path = d.files->path();
  }
  const auto step = cdio_step();
  static std::once_flag quiet;
  std::call_once(quiet, [] { cdio_log_set_handler(cdio_quiet); });
  d.disc = cdio_open(open_path.c_str(), driver);
  if (!d.disc) return unreadable;
  d.first = cdio_get_first_track_num(d.disc);
  d.tracks = cdio_get_num_tracks(d.disc);
  if (d.first == CDIO_INVALID_TRACK || d.tracks == CDIO_INVALID_TRACK || d.tracks == 0) return unreadable;
  // Every track must start within the disc (an image whose data is shorter
  // than its table of contents says does not).
  const lsn_t leadout = cdio_get_track_lsn(d.disc, CDIO_CDROM_LEADOUT_TRACK);
  for (track_t t = d.first; t < d.first + d.tracks; ++t) {
    const lsn_t at = cdio_get_track_lsn(d.disc, t);
    if (at == CDIO_INVALID_LSN || at >= leadout) return unreadable;
  }
  d.fmt = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  d.time_format = MCI_FORMAT_MSF;
  return 0;
}

// Whether track t of the disc holds music (libcdio's lock held).
bool audio_track(const Device& d, track_t t) {
  return t >= d.first && t < d.first + d.tracks && cdio_get_track_format(d.disc, t) == TRACK_FORMAT_AUDIO;
}

// The track that holds sector at, or CDIO_INVALID_TRACK (libcdio's lock held).
track_t track_at(const Device& d, lsn_t at) {
  for (track_t t = d.first; t < d.first + d.tracks; ++t)
    if (at >= cdio_get_track_lsn(d.disc, t) && at <= cdio_get_track_last_lsn(d.disc, t)) return t;
  return CDIO_INVALID_TRACK;
}

MCIERROR play_cd(Device& d, DWORD flags, const MCI_PLAY_PARMS* parms, HWND notify) {
  auto cdio = cdio_step();
  lsn_t from = 0;
  track_t track = d.first;
  if (flags & MCI_FROM) {
    const DWORD v = parms->dwFrom;
    const lsn_t m = (d.time_format == MCI_FORMAT_TMSF ? v >> 8 : v) & 0xFF;
    const lsn_t s = (d.time_format == MCI_FORMAT_TMSF ? v >> 16 : v >> 8) & 0xFF;
    const lsn_t f = (d.time_format == MCI_FORMAT_TMSF ? v >> 24 : v >> 16) & 0xFF;
    const lsn_t offset = (m * 60 + s) * 75 + f;
    if (d.time_format == MCI_FORMAT_TMSF) {
      track = static_cast<track_t>(v & 0xFF);
      if (track < d.first || track >= d.first + d.tracks) return MCIERR_OUTOFRANGE;
      from = cdio_get_track_lsn(d.disc, track) + offset;
    } else {
      from = offset - kLeadIn;
      track = track_at(d, from);
      if (track == CDIO_INVALID_TRACK) return MCIERR_OUTOFRANGE;
    }
    if (from > cdio_get_track_last_lsn(d.disc, track)) return MCIERR_OUTOFRANGE;
  } else {
    from = cdio_get_track_lsn(d.disc, track);
  }
  if (!audio_track(d, track)) return MCIERR_HARDWARE;
  // On to the end of the audio tracks that follow (a data track ends the music).
  track_t last = track;
  while (audio_track(d, static_cast<track_t>(last + 1))) ++last;
  const lsn_t end = cdio_get_track_last_lsn(d.disc, last) + 1;
  cdio.unlock();
  auto at = std::make_shared<lsn_t>(from);
  CdIo_t* disc = d.disc;
  Reader read = [disc, at, end](char* buf, DWORD n) -> LONG {
    const lsn_t want = std::min<lsn_t>(static_cast<lsn_t>(n / kSectorBytes), end - *at);
    if (want <= 0) return 0;
    const auto step = cdio_step();
    if (cdio_read_audio_sectors(disc, buf, *at, static_cast<uint32_t>(want)) == DRIVER_OP_SUCCESS) {
      *at += want;
      return static_cast<LONG>(want * kSectorBytes);
    }
    // What can still be read of the block plays; the play then ends as failed.
    lsn_t got = 0;
    while (got < want && cdio_read_audio_sectors(disc, buf + got * kSectorBytes, *at + got, 1) == DRIVER_OP_SUCCESS) ++got;
    *at = end;
    return got > 0 ? static_cast<LONG>(got * kSectorBytes) : -1;
  };
  return start_play(d, read, kCdBlockSectors * kSectorBytes, notify);
}

// --- commands ---

bool same_type(LPCSTR a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != *b) return false;
  return *a == *b;
}

// The device is made without the table's lock (a disc may take its time to
// open, and other devices open and play meanwhile); it joins the table once
// it is open.
MCIERROR do_open(Table& t, DWORD flags, MCI_OPEN_PARMSA* parms) {
  if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!(flags & MCI_OPEN_TYPE) || !parms->lpstrDeviceType) return MCIERR_INVALID_DEVICE_NAME;
  auto d = std::make_shared<Device>();
  MCIERROR rc = 0;
  if (same_type(parms->lpstrDeviceType, "waveaudio")) {
    rc = open_wave(*d, flags & MCI_OPEN_ELEMENT ? parms->lpstrElementName : nullptr);
  } else if (same_type(parms->lpstrDeviceType, "cdaudio")) {
    d->cd = true;
    rc = open_cd(*d);
  } else {
    rc = MCIERR_INVALID_DEVICE_NAME;
  }
  if (rc) return rc;
  std::lock_guard<std::mutex> g(t.mu);
  d->id = t.next++;
  parms->wDeviceID = d->id;
  t.devices[d->id] = std::move(d);
  return 0;
}

MCIERROR do_set(Device& d, DWORD flags, const MCI_SET_PARMS* parms) {
  if (!(flags & MCI_SET_TIME_FORMAT)) return flags & ~MCI_NOTIFY ? MCIERR_UNSUPPORTED_FUNCTION : MCIERR_MISSING_PARAMETER;
  if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
  const DWORD f = parms->dwTimeFormat;
  const bool ok = d.cd ? f == MCI_FORMAT_MSF || f == MCI_FORMAT_TMSF : f == MCI_FORMAT_MILLISECONDS;
  if (!ok) return MCIERR_BAD_TIME_FORMAT;
  d.time_format = f;
  return 0;
}

MCIERROR do_status(const Device& d, DWORD flags, MCI_STATUS_PARMS* parms) {
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
  if (parms->dwItem != MCI_STATUS_NUMBER_OF_TRACKS) return MCIERR_UNSUPPORTED_FUNCTION;
  parms->dwReturn = d.cd ? d.tracks : 1;
  return 0;
}

MCIERROR send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  set_detail(0, "");
  Table& t = table();
  const DWORD f = static_cast<DWORD>(flags);
  if (message == MCI_OPEN) return do_open(t, f, reinterpret_cast<MCI_OPEN_PARMSA*>(params));
  std::shared_ptr<Device> held;  // (released after the device's lock, below)
  {
    std::lock_guard<std::mutex> g(t.mu);
    auto it = t.devices.find(device);
    if (it == t.devices.end()) return MCIERR_INVALID_DEVICE_ID;
    held = it->second;
    // A closed device's id is gone at once; the device itself goes once
    // its last command has run, without the table's lock.
    if (message == MCI_CLOSE) t.devices.erase(it);
  }
  Device& d = *held;
  std::lock_guard<std::mutex> g(d.mu);
  if (d.closed) return MCIERR_INVALID_DEVICE_ID;
  // Every command's parameters start with the window of its notice.
  const auto* generic = reinterpret_cast<const MCI_GENERIC_PARMS*>(params);
  const HWND notify = (f & MCI_NOTIFY) && generic ? static_cast<HWND>(generic->dwCallback) : 0;
  MCIERROR rc = 0;
  switch (message) {
    case MCI_PLAY: {
      if (f & (MCI_TO | MCI_WAIT)) return MCIERR_UNSUPPORTED_FUNCTION;
      if ((f & MCI_FROM) && !params) return MCIERR_NULL_PARAMETER_BLOCK;
      end_play(d, MCI_NOTIFY_SUPERSEDED);
      const auto* play = reinterpret_cast<const MCI_PLAY_PARMS*>(params);
      return d.cd ? play_cd(d, f, play, notify) : play_wave(d, f, notify);
    }
    case MCI_STOP: end_play(d, MCI_NOTIFY_ABORTED); break;
    case MCI_CLOSE:
      end_play(d, MCI_NOTIFY_ABORTED);
      d.closed = true;
      break;
    case MCI_SET: rc = do_set(d, f, reinterpret_cast<const MCI_SET_PARMS*>(params)); break;
    case MCI_STATUS: rc = do_status(d, f, reinterpret_cast<MCI_STATUS_PARMS*>(params)); break;
    default: return MCIERR_UNRECOGNIZED_COMMAND;
  }
  if (!rc) post(notify, MCI_NOTIFY_SUCCESSFUL, device);
  return rc;
}

const char* error_text(MCIERROR e) {
  switch (e) {
    case MCIERR_INVALID_DEVICE_ID: return "Invalid device ID. Use the ID given to the device when it was opened.";
    case MCIERR_UNRECOGNIZED_COMMAND: return "The driver cannot recognize the specified command.";
    case MCIERR_HARDWARE: return "The media device cannot play this part of the disc (it holds no audio).";
    case MCIERR_INVALID_DEVICE_NAME: return "The specified device is not open or is not recognized by MCI.";
    case MCIERR_MISSING_PARAMETER: return "The specified command requires a parameter. Please supply one.";
    case MCIERR_UNSUPPORTED_FUNCTION: return "The MCI device you are using does not support the specified command.";
    case MCIERR_FILE_NOT_FOUND: return "Cannot find the specified file. Make sure the path and filename are correct.";
    case MCIERR_DEVICE_NOT_READY: return "The device is not ready (no disc, or no such drive or image).";
    case MCIERR_OUTOFRANGE: return "The specified parameter is out of range for the specified command.";
    case MCIERR_BAD_TIME_FORMAT: return "The specified parameter value is out of range.";
    case MCIERR_INVALID_FILE: return "The specified file cannot be played on the specified MCI device. The file may be corrupt, or not in the correct format.";
    case MCIERR_NULL_PARAMETER_BLOCK: return "A null parameter block was passed to MCI.";
    case MCIERR_FILENAME_REQUIRED: return "A valid filename is required.";
    case MCIERR_DEVICE_NOT_INSTALLED: return "The specified device is not installed on the system.";
    case MCIERR_WAVE_OUTPUTSUNSUITABLE: return "No wave output that can play files in the current format is available.";
    default: return nullptr;
  }
}

}  // namespace
}  // namespace kovmci

void kovplat::mm::set_cdio_hook(std::function<void()> hook) {
  const std::lock_guard<std::mutex> g(kovmci::cdio_lock());
  kovmci::cdio_hook() = std::move(hook);
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size) {
  if (!text || size == 0) return FALSE;
  text[0] = 0;
  const char* words = error == kovmci::t_detail_code && !kovmci::t_detail.empty() ? kovmci::t_detail.c_str()
                                                                                  : kovmci::error_text(error);
  if (!words) return FALSE;
  std::snprintf(text, size, "%s", words);
  return TRUE;
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  return kovmci::send(device, message, flags, params);
}
