// The media control interface on the file wave device and the virtual
// clock: a CD image of three tones made by sox (CUE/BIN) counts its tracks
// and plays from a track to the end of the disc, then notifies; a stop cuts
// the sound where the clock stands; a WAVE file plays through "waveaudio";
// damaged and missing media give their MCI errors.
#include "win32.h"
#include "kovtestfix.h"
#include "../cuesheet.h"
#include "nrgimage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kovtest::TempRoot;
using kovtest::VirtualClock;

// (A namespace of its own: the tests are compiled together.)
namespace mcitest {
namespace {

constexpr int kTrackFrames = 30;                 // 0.4 s a track
constexpr int kTrackBytes = kTrackFrames * 2352;
const int kPitch[3] = {440, 1000, 500};

std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// Three tones of 0.4 s as the tracks of disc.cue/disc.bin in the root's cd folder.
void MakeDisc(const TempRoot& root) {
  const std::string dir = root.host("cd");
  root.write("cd/.keep", "");
  std::string bin;
  for (int t = 0; t < 3; ++t) {
    const std::string raw = dir + "/t" + std::to_string(t) + ".raw";
    const std::string cmd = "sox -n -r 44100 -c 2 -b 16 -e signed-integer -L -t raw " + raw + " synth " +
                            std::to_string(kTrackFrames / 75.0) + " sine " + std::to_string(kPitch[t]);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string pcm = kovtest::slurp(raw);
    ASSERT_EQ(pcm.size(), static_cast<size_t>(kTrackBytes));
    bin += pcm;
  }
  root.write("cd/disc.bin", bin);
  root.write("cd/disc.cue",
             "FILE \"disc.bin\" BINARY\n"
             "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
             "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n"
             "  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n");
}

void Config(const TempRoot& root, const std::string& cd) {
  root.write("out/.keep", "");
  root.write("platform.ini", "[MM]\nWaveOut1=file:out\n" + (cd.empty() ? std::string() : "CDAUDIO=" + cd + "\n"));
}

// A window that keeps the MCI notices.
class Notices {
 public:
  Notices() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MCITESTNOTICES";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowA("MCITESTNOTICES", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  }
  ~Notices() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  // The next notice (wParam, lParam), the clock moved on by step ms between
  // looks when a virtual clock runs; {0, 0} when none comes.
  std::pair<WPARAM, LPARAM> Next(VirtualClock* clock, int step = 50) {
    MSG m{};
    bool got = false;
    kovtest::wait_until(
        [&] {
          if (PeekMessageA(&m, hwnd_, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) return got = true;
          if (clock) clock->advance_ms(step);
          return false;
        },
        20000, 2);
    return got ? std::make_pair(m.wParam, m.lParam) : std::make_pair(WPARAM(0), LPARAM(0));
  }
  bool None() {
    MSG m{};
    return !PeekMessageA(&m, hwnd_, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE);
  }

 private:
  HWND hwnd_ = 0;
};

MCIERROR Open(const char* type, const char* element, MCIDEVICEID* id) {
  MCI_OPEN_PARMSA p{};
  p.lpstrDeviceType = type;
  p.lpstrElementName = element;
  const MCIERROR rc = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | (element ? MCI_OPEN_ELEMENT : 0),
                                      reinterpret_cast<DWORD_PTR>(&p));
  *id = p.wDeviceID;
  return rc;
}

MCIERROR SetFormat(MCIDEVICEID id, DWORD format) {
  MCI_SET_PARMS p{0, format, 0};
  return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&p));
}

MCIERROR PlayTrack(MCIDEVICEID id, BYTE track, HWND notify) {
  MCI_PLAY_PARMS p{notify, MCI_MAKE_TMSF(track, 0, 0, 0), 0};
  return mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&p));
}

DWORD Tracks(MCIDEVICEID id, MCIERROR* rc) {
  MCI_STATUS_PARMS p{0, 0, MCI_STATUS_NUMBER_OF_TRACKS, 0};
  *rc = mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&p));
  return static_cast<DWORD>(p.dwReturn);
}

// The samples of a wave file's data chunk (first channel of 16-bit frames).
std::vector<int16_t> Samples(const std::string& wav, int channels) {
  std::vector<int16_t> out;
  const size_t data = wav.find("data");
  if (data == std::string::npos) return out;
  for (size_t at = data + 8; at + 2 * channels <= wav.size(); at += 2 * channels)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8));
  return out;
}

// The pitch of samples (rate 44100) from their rising zero crossings.
double Pitch(const std::vector<int16_t>& s, size_t from, size_t n) {
  int rises = 0;
  for (size_t i = from + 1; i < from + n && i < s.size(); ++i)
    if (s[i - 1] < 0 && s[i] >= 0) ++rises;
  return rises * 44100.0 / n;
}

// The threads of this process: a play's thread must end with its play.
size_t Threads() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

class Mci : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    MakeDisc(root_);
  }
  // The disc image opened, set to tracks and played from track, its notice
  // to n's window.
  MCIDEVICEID PlayDisc(const Notices& n, BYTE track) {
    Config(root_, "cd/disc.cue");
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open("cdaudio", nullptr, &id), 0u);
    EXPECT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
    EXPECT_EQ(PlayTrack(id, track, n.hwnd()), 0u);
    return id;
  }
  // The image opens with the test disc's three tracks, and its third plays
  // whole into out/OUT<output>.WAV, then notifies.
  void ThirdTrackPlays(const char* image, int output) {
    SCOPED_TRACE(image);
    VirtualClock clock;
    Notices notices;
    Config(root_, image);
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open("cdaudio", nullptr, &id), 0u);
    MCIERROR rc = 0;
    EXPECT_EQ(Tracks(id, &rc), 3u);
    ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
    ASSERT_EQ(PlayTrack(id, 3, notices.hwnd()), 0u);
    EXPECT_EQ(notices.Next(&clock).first, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
    const std::vector<int16_t> s = Samples(root_.read("out/OUT" + std::to_string(output) + ".WAV"), 2);
    ASSERT_EQ(s.size(), static_cast<size_t>(kTrackBytes / 4));
    EXPECT_NEAR(Pitch(s, 0, s.size()), kPitch[2], 30);
  }
  TempRoot root_;
};

TEST_F(Mci, DiscPlaysFromTheTrackToItsEndThenNotifies) {
  VirtualClock clock;
  Notices notices;
  const size_t threads = Threads();
  const MCIDEVICEID id = PlayDisc(notices, 2);
  MCIERROR rc = 0;
  EXPECT_EQ(Tracks(id, &rc), 3u);
  EXPECT_EQ(rc, 0u);
  const auto note = notices.Next(&clock);
  EXPECT_EQ(note.first, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(note.second, static_cast<LPARAM>(id));
  // The notice follows the last block: the output is whole and closed.
  const std::string out = root_.read("out/OUT1.WAV");
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(out.size(), 44u + 2 * kTrackBytes);
  const std::vector<int16_t> s = Samples(out, 2);
  const size_t track = kTrackBytes / 4;
  EXPECT_NEAR(Pitch(s, 0, track), kPitch[1], 30);
  EXPECT_NEAR(Pitch(s, track, track), kPitch[2], 30);
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  EXPECT_TRUE(notices.None());
  EXPECT_EQ(Threads(), threads);
}

TEST_F(Mci, StopCutsThePlayWhereTheClockStands) {
  VirtualClock clock;
  Notices notices;
  const size_t threads = Threads();
  const MCIDEVICEID id = PlayDisc(notices, 2);
  EXPECT_EQ(Threads(), threads + 1);
  clock.advance_ms(250);
  MCI_GENERIC_PARMS stop{notices.hwnd()};
  ASSERT_EQ(mciSendCommandA(id, MCI_STOP, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&stop)), 0u);
  // The play's notice says it was cut; the stop's own that it was done.
  EXPECT_EQ(notices.Next(nullptr).first, MCI_NOTIFY_ABORTED);
  EXPECT_EQ(notices.Next(nullptr).first, MCI_NOTIFY_SUCCESSFUL);
  clock.advance_ms(2000);
  EXPECT_TRUE(notices.None());
  const std::string out = root_.read("out/OUT1.WAV");
  EXPECT_EQ(out.size(), 44u + 250 * 44100 / 1000 * 4);
  const std::vector<int16_t> s = Samples(out, 2);
  EXPECT_NEAR(Pitch(s, 0, s.size()), kPitch[1], 30);
  // A new play of the same device starts a new output; closing it aborts it.
  ASSERT_EQ(PlayTrack(id, 1, notices.hwnd()), 0u);
  ASSERT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  EXPECT_EQ(notices.Next(nullptr).first, MCI_NOTIFY_ABORTED);
  EXPECT_EQ(mciSendCommandA(id, MCI_STOP, 0, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_TRUE(root_.exists("out/OUT2.WAV"));
  EXPECT_EQ(Threads(), threads);
}

TEST_F(Mci, BadMediaGiveTheirErrors) {
  root_.write("cd/data.bin", std::string(kTrackBytes, '\0'));
  root_.write("cd/data.cue", "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  root_.write("cd/damaged.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:xx:00\n  garbage\n");
  root_.write("cd/short.bin", kovtest::slurp(root_.host("cd/disc.bin")).substr(0, kTrackBytes));
  root_.write("cd/short.cue",
              "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n");
  struct Case {
    const char* image;
    MCIERROR open;
  } opens[] = {
      {"cd/none.cue", MCIERR_DEVICE_NOT_READY},
      {"cd/damaged.cue", MCIERR_INVALID_FILE},
      {"cd/short.cue", MCIERR_INVALID_FILE},
  };
  for (const Case& c : opens) {
    Config(root_, c.image);
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open("cdaudio", nullptr, &id), c.open) << c.image;
  }

  // A disc of data: its track is counted but gives no music.
  Notices notices;
  Config(root_, "cd/data.cue");
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("cdaudio", nullptr, &id), 0u);
  MCIERROR rc = 0;
  EXPECT_EQ(Tracks(id, &rc), 1u);
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
  EXPECT_EQ(PlayTrack(id, 1, notices.hwnd()), MCIERR_HARDWARE);
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);

  // Tracks that are not on the disc, and what a CD does not take.
  Config(root_, "cd/disc.cue");
  ASSERT_EQ(Open("cdaudio", nullptr, &id), 0u);
  EXPECT_EQ(SetFormat(id, MCI_FORMAT_MILLISECONDS), MCIERR_BAD_TIME_FORMAT);
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
  for (BYTE track : {BYTE(0), BYTE(4), BYTE(99)}) EXPECT_EQ(PlayTrack(id, track, notices.hwnd()), MCIERR_OUTOFRANGE);
  EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, 0, 0), MCIERR_MISSING_PARAMETER);
  EXPECT_EQ(mciSendCommandA(id, 0x0899, 0, 0), MCIERR_UNRECOGNIZED_COMMAND);
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(Open("videodisc", nullptr, &id), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_TRUE(notices.None());

  // The disc cannot be read on half-way through track 2 (its image cut
  // while the device is open): what was read plays, then the play fails.
  {
    VirtualClock clock;
    ASSERT_EQ(Open("cdaudio", nullptr, &id), 0u);
    ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
    const std::string bin = kovtest::slurp(root_.host("cd/disc.bin"));
    root_.write("cd/disc.bin", bin.substr(0, kTrackBytes + kTrackBytes / 2));
    ASSERT_EQ(PlayTrack(id, 2, notices.hwnd()), 0u);
    EXPECT_EQ(notices.Next(&clock).first, MCI_NOTIFY_FAILURE);
    EXPECT_EQ(root_.read("out/OUT1.WAV").size(), 44u + kTrackBytes / 2);
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
    root_.write("cd/disc.bin", bin);
  }

  // No image named and no drive on the machine: no CD device at all.
  if (std::system("test -e /dev/cdrom || test -e /dev/sr0") != 0) {
    Config(root_, "");
    EXPECT_EQ(Open("cdaudio", nullptr, &id), MCIERR_DEVICE_NOT_INSTALLED);
  }
}

// The image played is the one the CUE sheet names on its FILE line (from
// the sheet's folder, in any case), not the one named after the sheet: a
// sheet whose own name has no image plays, and so does one beside a decoy
// of its name. A sheet whose image is not there is refused with words that
// name it; one that names no image, two, or half a name is a bad file.
TEST_F(Mci, TheImageIsTheOneTheSheetNames) {
  const std::string tmp = root_.make_sub("tmp");
  const std::string old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string disc = kovtest::slurp(root_.host("cd/disc.bin"));
  const std::string toc =
      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n"
      "  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n";
  root_.write("cd/music/Tones.BIN", disc);
  root_.write("cd/w.bin", std::string(disc.size(), '\0'));  // silence under the sheet's own name
  root_.write("cd/ok.cue", "FILE \"music/Tones.BIN\" BINARY\n" + toc);
  root_.write("cd/w.cue", "REM a decoy beside\r\nFILE music\\tones.bin BINARY\r\n" + toc);
  int output = 0;
  for (const char* sheet : {"cd/ok.cue", "cd/w.cue"}) {
    ThirdTrackPlays(sheet, ++output);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));  // the device's own folder went with it
  }

  root_.write("cd/m.bin", disc);
  root_.write("cd/m.cue", "FILE \"gone.bin\" BINARY\n" + toc);
  root_.write("cd/two.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "FILE \"w.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  root_.write("cd/nofile.cue", toc);
  root_.write("cd/half.cue", "FILE \"disc.bin BINARY\n" + toc);
  root_.write("cd/huge.cue", "FILE \"disc.bin\" BINARY\n" + toc + "REM " + std::string(300 * 1024, 'x') + "\n");
  const struct {
    const char* sheet;
    MCIERROR open;
  } bad[] = {{"cd/m.cue", MCIERR_FILE_NOT_FOUND}, {"cd/two.cue", MCIERR_INVALID_FILE},
             {"cd/nofile.cue", MCIERR_INVALID_FILE}, {"cd/half.cue", MCIERR_INVALID_FILE},
             {"cd/huge.cue", MCIERR_INVALID_FILE}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.sheet);
    Config(root_, c.sheet);
    MCIDEVICEID id = 0;
    const MCIERROR rc = Open("cdaudio", nullptr, &id);
    EXPECT_EQ(rc, c.open);
    char text[512] = "";
    EXPECT_TRUE(mciGetErrorStringA(rc, text, sizeof text));
    if (rc == MCIERR_FILE_NOT_FOUND) {
      EXPECT_NE(std::string(text).find("\"gone.bin\""), std::string::npos) << text;
      EXPECT_NE(std::string(text).find(root_.host("cd/gone.bin")), std::string::npos) << text;
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  setenv("TMPDIR", old_tmp.c_str(), 1);
  if (old_tmp.empty()) unsetenv("TMPDIR");
}

namespace {

// Bytes this process has read so far (read(2) and its kin).
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long v = 0;
  while (io >> key >> v)
    if (key == "rchar:") return v;
  return -1;
}

// A sheet of the test disc's three tracks padded to exactly `size` bytes:
// with REM lines of 200 characters, or with one long REM line.
std::string PaddedSheet(size_t size, bool one_line) {
  std::string text = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n";
  while (text.size() < size) {
    const size_t left = size - text.size();
    const size_t take = one_line || left < 300 ? left : 200;
    text += "REM " + std::string(take - 5, 'x') + "\n";
  }
  return text;
}

// Lets opens that wait on the `fifos` go: writers come and go on them
// until `done` (20 s at the most).
void WritersComeAndGo(const std::vector<std::string>& fifos, const std::function<bool()>& done) {
  kovtest::wait_until(
      [&] {
        for (const std::string& fifo : fifos) {
          const int w = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
          if (w >= 0) ::close(w);
        }
        return done();
      },
      20000, 10);
}

// What an open of the configured disc answered, and its words.
struct DiscOpened {
  MCIERROR rc = 0;
  std::string words;
};

// Opens the configured disc on a thread of its own while `wave_file` opens
// through "waveaudio" on another: neither may wait for the other or for a
// FIFO. When they are not both done in time the test fails, and writers
// come and go on `fifos` until they are, so that the threads end.
DiscOpened OpenDiscBesideWave(const std::string& wave_file, const std::vector<std::string>& fifos) {
  std::atomic<bool> cd_done{false}, wave_done{false};
  DiscOpened opened;
  std::thread disc([&] {
    MCIDEVICEID id = 0;
    opened.rc = Open("cdaudio", nullptr, &id);
    char text[512] = "";
    mciGetErrorStringA(opened.rc, text, sizeof text);
    opened.words = text;
    if (opened.rc == 0) mciSendCommandA(id, MCI_CLOSE, 0, 0);
    cd_done = true;
  });
  std::thread wave([&] {
    MCIDEVICEID id = 0;
    if (Open("waveaudio", wave_file.c_str(), &id) == 0) mciSendCommandA(id, MCI_CLOSE, 0, 0);
    wave_done = true;
  });
  const bool in_time = kovtest::wait_until([&] { return cd_done && wave_done; }, 20000, 5);
  EXPECT_TRUE(in_time) << "an open waited on a FIFO";
  if (!in_time) WritersComeAndGo(fifos, [&] { return cd_done && wave_done; });
  disc.join();
  wave.join();
  return opened;
}

}  // namespace

// A sheet libcdio's parser cannot take safely is refused before it sees it,
// with words that say why: more than 99 tracks (CUE or TOC; its heap broke at
// close), a line longer than its line buffer (also in a sheet of exactly
// 256 KiB, which our own bound lets pass), a NUL byte, a TOC sheet's track
// without a mode libcdio reads, a CUE sheet's first track numbered past its
// count of tracks, a FIFO as the sheet,
// as the image a sheet names or as an image of its own (libcdio waited on it
// for good, and every other MCI open with it). A sheet larger than 256 KiB
// is refused by its size, without being read. A sheet of exactly 256 KiB
// that libcdio can take plays. Folders of opened sheets whose owner process
// is gone are removed; what their links name stays.
TEST_F(Mci, SheetsTheParserCannotTakeAreRefusedBeforeItSeesThem) {
  const std::string tmp = root_.make_sub("tmp");
  const std::string old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string cd = root_.host("cd");
  std::string many = "FILE \"disc.bin\" BINARY\n", many_toc = "CD_DA\n";
  for (int i = 0; i < 101; ++i) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "  TRACK %02d AUDIO\n    INDEX 01 00:00:%02d\n", i % 99 + 1, i % 75);
    many += entry;
    std::snprintf(entry, sizeof entry, "TRACK AUDIO\nFILE \"%s\" 00:00:%02d 00:00:01\n", "disc.bin", i % 75);
    many_toc += entry;
  }
  const std::string ok = PaddedSheet(0, false);
  root_.write("cd/many.cue", many);
  root_.write("cd/hundred.cue", many.substr(0, many.rfind("  TRACK")));
  root_.write("cd/many.toc", many_toc);
  root_.write("cd/long.cue", ok + "REM " + std::string(4092, 'x') + "\n");
  root_.write("cd/exact.cue", PaddedSheet(256 * 1024, true));
  root_.write("cd/nul.cue", ok + std::string("REM \0x\n", 7));
  root_.write("cd/fifo.cue", "FILE \"pipe.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  root_.write("cd/fifo.toc", "CD_DA\nTRACK AUDIO\nFILE \"" + cd + "/pipe.bin\" 0 00:00:30\n");
  // libcdio takes a TOC sheet's file name up to a quote, tab or line end
  // (so without quotes too, and a second blank is a name of its own) and
  // reads a line of more than 511 characters as two: what it would open
  // is what is checked.
  root_.write("cd/tabbed.toc", "CD_DA\nTRACK AUDIO\nAUDIOFILE\t" + cd + "/pipe.bin\t0 00:00:30\n");
  root_.write("cd/blanks.toc", "CD_DA\nTRACK AUDIO\nFILE  \"" + cd + "/disc.bin\" 0 00:00:30\n");
  root_.write("cd/split.toc", "CD_DA\nTRACK AUDIO\n//" + std::string(509, 'x') + "FILE \"" + cd + "/pipe.bin\" 0\n");
  std::string split_tracks = "CD_DA\n";
  for (int i = 0; i < 101; ++i) split_tracks += "//" + std::string(509, 'x') + "TRACK AUDIO\n";
  root_.write("cd/split_tracks.toc", split_tracks);
  // A name that grows as it is handed on may not push a line over either.
  // (Its name is looked for from the current folder, the sheets' own here.)
  root_.write("cd/grown.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 00:00:30 //" + std::string(480, 'x') + "\n");
  // A track without its mode (none after TRACK, or only a comment) or of a
  // mode libcdio gives no sector size: it divided by 0 (SIGFPE) at the file
  // or silence after it.
  root_.write("cd/modeless.toc", "TRACK\nFILE \"disc.bin\"\n");
  root_.write("cd/remark.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 00:00:30\nTRACK\t// AUDIO\nSILENCE 00:00:02\n");
  root_.write("cd/form1.toc", "CD_ROM_XA\nTRACK MODE2_FORM1\nDATAFILE \"disc.bin\"\n");
  // A CUE sheet's first track numbered past its count of tracks: libcdio
  // wrote before its table of tracks (so far before it for 99 that valgrind
  // saw it). One that starts later but counts up to its number opens.
  root_.write("cd/late.cue", "FILE \"disc.bin\" BINARY\n  TRACK 99 AUDIO\n    INDEX 01 00:00:00\n");
  root_.write("cd/backwards.cue", "FILE \"disc.bin\" BINARY\n  TRACK 3x AUDIO\n    INDEX 01 00:00:00\n"
                                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:30\n");
  root_.write("cd/second.cue", "FILE \"disc.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                               "  TRACK 03 AUDIO\n    INDEX 01 00:00:30\n");
  for (const char* fifo : {"pipe.bin", "sheet.cue", "image.nrg"}) ASSERT_EQ(mkfifo((cd + "/" + fifo).c_str(), 0600), 0);
  root_.write("cd/tone.wav", "RIFF" + u32(36 + 1600) + "WAVEfmt " + u32(16) + std::string("\x01\x00\x01\x00", 4) +
                                 u32(8000) + u32(16000) + std::string("\x02\x00\x10\x00", 4) + "data" + u32(1600) +
                                 std::string(1600, '\0'));
  const struct {
    const char* sheet;
    std::string words;
  } bad[] = {
      {"cd/many.cue", "it has 101 tracks, more than a disc holds (99)"},
      {"cd/hundred.cue", "it has 100 tracks"},
      {"cd/many.toc", "it has 101 tracks"},
      {"cd/long.cue", "its line 8 is longer than 4095 characters"},
      {"cd/exact.cue", "its line 8 is longer than 4095 characters"},
      {"cd/nul.cue", "NUL byte"},
      {"cd/fifo.cue", "names \"pipe.bin\", which is not a regular file"},
      {"cd/fifo.toc", "which is not a regular file"},
      {"cd/tabbed.toc", "names \"" + cd + "/pipe.bin\", which is not a regular file"},
      {"cd/blanks.toc", "names \" \", which cannot be found"},
      {"cd/split.toc", "its line 3 is longer than 511 characters"},
      {"cd/split_tracks.toc", "its line 2 is longer than 511 characters"},
      {"cd/grown.toc", "its line 3 is longer than 511 characters"},
      {"cd/modeless.toc", "its line 1 starts a track without its mode"},
      {"cd/remark.toc", "its line 4 starts a track without its mode"},
      {"cd/form1.toc", "its line 2 starts a track of mode MODE2_FORM1, which cannot be read"},
      {"cd/late.cue", "its first track is numbered 99, and it has 1 track"},
      {"cd/backwards.cue", "its first track is numbered 3, and it has 2 tracks"},
      {"cd/sheet.cue", "it is not a regular file"},
      {"cd/image.nrg", "it is not a regular file"},
  };
  char* const old_cwd = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(cd.c_str()), 0);
  for (const auto& c : bad) {
    SCOPED_TRACE(c.sheet);
    Config(root_, c.sheet);
    const auto [rc, words] =
        OpenDiscBesideWave(root_.host("cd/tone.wav"), {cd + "/pipe.bin", cd + "/sheet.cue", cd + "/image.nrg"});
    EXPECT_EQ(rc, MCIERR_INVALID_FILE);
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    EXPECT_NE(words.find(root_.host(c.sheet)), std::string::npos) << words;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  EXPECT_EQ(::chdir(old_cwd), 0);
  std::free(old_cwd);

  // Larger than a sheet can be: refused by its size, not read.
  {
    const std::string sparse = root_.host("cd/sparse.cue");
    root_.write("cd/sparse.cue", ok);
    ASSERT_EQ(::truncate(sparse.c_str(), 64ll << 20), 0);
    Config(root_, "cd/sparse.cue");
    const long long before = BytesRead();
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open("cdaudio", nullptr, &id), MCIERR_INVALID_FILE);
    EXPECT_LT(BytesRead() - before, 1ll << 20);
    char text[512] = "";
    mciGetErrorStringA(MCIERR_INVALID_FILE, text, sizeof text);
    EXPECT_NE(std::string(text).find("larger than 256 KiB"), std::string::npos) << text;
  }

  // Exactly the bound, in lines libcdio takes: it plays; a byte more does not.
  // Meanwhile the folder of a sheet whose owner is gone goes.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string stale = tmp + "/kovcd." + std::to_string(gone) + ".abcdef";
  const std::string live = tmp + "/kovcd." + std::to_string(getppid()) + ".ghijkl";
  root_.write("cd/kept.bin", "kept");
  for (const std::string& folder : {stale, live}) {
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/disc.cue") << ok;
    std::filesystem::create_symlink(root_.host("cd/kept.bin"), folder + "/disc.bin");
  }
  root_.write("cd/full.cue", PaddedSheet(256 * 1024, false));
  root_.write("cd/over.cue", PaddedSheet(256 * 1024 + 1, false));
  Config(root_, "cd/full.cue");
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("cdaudio", nullptr, &id), 0u);
  MCIERROR rc = 0;
  EXPECT_EQ(Tracks(id, &rc), 3u);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live + "/disc.bin"));
  EXPECT_EQ(kovtest::slurp(root_.host("cd/kept.bin")), "kept");
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  std::filesystem::remove_all(live);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  Config(root_, "cd/over.cue");
  EXPECT_EQ(Open("cdaudio", nullptr, &id), MCIERR_INVALID_FILE);
  Config(root_, "cd/second.cue");
  ASSERT_EQ(Open("cdaudio", nullptr, &id), 0u);
  EXPECT_EQ(Tracks(id, &rc), 2u);
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  setenv("TMPDIR", old_tmp.c_str(), 1);
  if (old_tmp.empty()) unsetenv("TMPDIR");
}

namespace {

// $TMPDIR set to a folder of the test while it lives (the disc's private
// folders are made there), the old value back afterwards.
class TempFolderEnv {
 public:
  explicit TempFolderEnv(const std::string& folder) {
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    old_ = old ? old : "";
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempFolderEnv() {
    if (had_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  TempFolderEnv(const TempFolderEnv&) = delete;
  TempFolderEnv& operator=(const TempFolderEnv&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// The times a file was opened while it was watched (inotify tells each
// open of its inode, whoever opens it and by whatever name; its closes are
// watched too, since two opens told one after the other are told as one).
class OpenCount {
 public:
  explicit OpenCount(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) wd_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCount() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenCount(const OpenCount&) = delete;
  OpenCount& operator=(const OpenCount&) = delete;
  bool watching() const { return wd_ >= 0; }
  // The opens seen since the last call.
  int Take() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got <= 0) return n;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_OPEN) ++n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  int fd_ = -1, wd_ = -1;
};

// A WAVE file of a tenth of a second of silence.
std::string ToneWave() {
  return "RIFF" + u32(36 + 1600) + "WAVEfmt " + u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(16000) +
         std::string("\x02\x00\x10\x00", 4) + "data" + u32(1600) + std::string(1600, '\0');
}

// The test disc as a TOC sheet naming its image by its absolute path.
std::string TocOf(const std::string& bin) {
  std::string toc = "CD_DA\n";
  for (int t = 0; t < 3; ++t) {
    char at[16];
    std::snprintf(at, sizeof at, "00:00:%02d", t * kTrackFrames);
    toc += "TRACK AUDIO\nFILE \"" + bin + "\" " + at + " 00:00:30\n";
  }
  return toc;
}

}  // namespace

// libcdio is not safe from two threads at once (its logging asserted and
// aborted the program, its parsers took good sheets for bad ones): discs
// opened on several threads at once each open whole, whatever the others
// open meanwhile (CUE and TOC sheets, a sheet beside its image), and a disc
// that plays meanwhile goes on reading.
TEST_F(Mci, DiscsOpenOnSeveralThreadsAtOnce) {
  TempFolderEnv tmp(root_.make_sub("tmp"));
  root_.write("cd/disc.toc", TocOf(root_.host("cd/disc.bin")));
  Config(root_, "cd/disc.cue");
  Notices notices;
  VirtualClock clock;
  MCIDEVICEID playing = 0;
  ASSERT_EQ(Open("cdaudio", nullptr, &playing), 0u);
  ASSERT_EQ(SetFormat(playing, MCI_FORMAT_TMSF), 0u);
  ASSERT_EQ(PlayTrack(playing, 1, notices.hwnd()), 0u);
  const char* const sources[] = {"cd/disc.cue", "cd/disc.toc", "cd/disc.bin"};
  constexpr int kThreads = 4, kRounds = 60;
  std::barrier together(kThreads);
  std::atomic<int> opened{0};
  std::vector<std::string> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        together.arrive_and_wait();
        if (t == 0) {
          Config(root_, sources[r % 3]);
          clock.advance_ms(50);  // the play reads on
        }
        together.arrive_and_wait();
        MCIDEVICEID id = 0;
        const MCIERROR rc = Open("cdaudio", nullptr, &id);
        MCIERROR status = 0;
        const DWORD tracks = rc == 0 ? Tracks(id, &status) : 0;
        if (rc == 0) mciSendCommandA(id, MCI_CLOSE, 0, 0);
        if (rc == 0 && status == 0 && tracks == 3) {
          ++opened;
        } else if (faults[t].empty()) {
          char text[512] = "";
          mciGetErrorStringA(rc, text, sizeof text);
          faults[t] = std::string(sources[r % 3]) + ": open " + std::to_string(rc) + " (" + text + "), tracks " +
                      std::to_string(tracks);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(opened.load(), kThreads * kRounds);
  for (const std::string& f : faults) EXPECT_EQ(f, "");
  EXPECT_EQ(notices.Next(&clock).first, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(mciSendCommandA(playing, MCI_CLOSE, 0, 0), 0u);
}

// libcdio opens an image named by its .bin through the CUE sheet beside it
// (disc.bin: disc.cue; DISC.BIN: DISC.CUE), so that sheet passes the checks
// of a sheet named itself: a FIFO there is refused (the open waited for it
// for good, and every other MCI open with it), so are 150 tracks there
// (refused when the same sheet is named itself), and an image with no sheet
// beside it says so. A folder named as an image or a sheet is no disc
// (libcdio read the sheet or image beside it by name: a sheet of 150
// tracks broke it, a FIFO held it for good). The user's sheet is read
// once, by the check: libcdio reads the copy that was checked (a TOC sheet
// was read again by its path, so a FIFO put there meanwhile held the open
// for good).
TEST_F(Mci, LibcdioIsHandedWhatWasChecked) {
  const std::string tmp = root_.make_sub("tmp");
  TempFolderEnv env(tmp);
  const std::string disc = kovtest::slurp(root_.host("cd/disc.bin"));
  const std::string cue = kovtest::slurp(root_.host("cd/disc.cue"));
  std::string many = "FILE \"many.bin\" BINARY\n";
  for (int i = 0; i < 150; ++i) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "  TRACK %02d AUDIO\n    INDEX 01 00:00:%02d\n", i % 99 + 1, i % 75);
    many += entry;
  }
  root_.write("cd/UP.BIN", disc);
  root_.write("cd/UP.CUE", cue);
  root_.write("cd/many.bin", disc);
  root_.write("cd/many.cue", many);
  root_.write("cd/piped.bin", disc);
  ASSERT_EQ(mkfifo(root_.host("cd/piped.cue").c_str(), 0600), 0);
  root_.write("cd/lone.bin", disc);
  // Folders named as an image or a sheet, beside what libcdio would read by
  // their name (a sheet it broke on, FIFOs it waited on for good).
  std::filesystem::create_directory(root_.host("cd/shelf.bin"));
  root_.write("cd/shelf.cue", many);
  std::filesystem::create_directory(root_.host("cd/box.cue"));
  ASSERT_EQ(mkfifo(root_.host("cd/box.bin").c_str(), 0600), 0);
  std::filesystem::create_directory(root_.host("cd/crate.bin"));
  ASSERT_EQ(mkfifo(root_.host("cd/crate.cue").c_str(), 0600), 0);
  root_.write("cd/disc.toc", TocOf(root_.host("cd/disc.bin")));
  // A TOC sheet's names as libcdio takes them too: without quotes, up to a tab.
  std::string plain = TocOf(root_.host("cd/disc.bin"));
  for (size_t at; (at = plain.find("FILE \"")) != std::string::npos;) plain.replace(at, 6, "AUDIOFILE\t");
  for (size_t at; (at = plain.find("\" ")) != std::string::npos;) plain.replace(at, 2, "\t");
  root_.write("cd/plain.toc", plain);
  root_.write("cd/tone.wav", ToneWave());

  // What opens: three tracks, the user's sheet read once.
  for (const char* image : {"cd/disc.bin", "cd/UP.BIN", "cd/disc.cue", "cd/disc.toc", "cd/plain.toc"}) {
    SCOPED_TRACE(image);
    const std::string name = image;
    const bool sheet = name.ends_with(".cue") || name.ends_with(".toc");
    const std::string beside = name.ends_with(".bin") ? "cd/disc.cue" : name.ends_with(".BIN") ? "cd/UP.CUE" : "";
    OpenCount reads(root_.host(sheet ? name : beside));
    ASSERT_TRUE(reads.watching());
    Config(root_, image);
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open("cdaudio", nullptr, &id), 0u);
    MCIERROR rc = 0;
    EXPECT_EQ(Tracks(id, &rc), 3u);
    EXPECT_EQ(reads.Take(), 1) << "the sheet was read again after its check";
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }

  // What does not, in words; an open beside them is not held up.
  const struct {
    const char* image;
    const char* words;
  } bad[] = {
      {"cd/many.bin", "it has 150 tracks"},
      {"cd/piped.bin", "it is not a regular file"},
      {"cd/lone.bin", "no CUE sheet"},
      {"cd/shelf.bin", "it is not a regular file, nor a drive (it is a folder)"},
      {"cd/box.cue", "it is a folder"},
      {"cd/crate.bin", "it is a folder"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.image);
    Config(root_, c.image);
    const auto [rc, words] = OpenDiscBesideWave(
        root_.host("cd/tone.wav"), {root_.host("cd/piped.cue"), root_.host("cd/box.bin"), root_.host("cd/crate.cue")});
    EXPECT_EQ(rc, MCIERR_INVALID_FILE);
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    EXPECT_NE(words.find(root_.host(c.image)), std::string::npos) << words;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
}

// libcdio reads the file a CUE sheet names on a CDTEXTFILE line (from the
// folder of the sheet it opens, the private one): the MCI plays no CD-TEXT,
// so the copy it is handed leaves such lines out. A FIFO named there held
// the open for good; a sheet with its CD-TEXT beside it would not open.
TEST_F(Mci, ASheetsCdTextFileIsNotOpened) {
  TempFolderEnv env(root_.make_sub("tmp"));
  const std::string cue = kovtest::slurp(root_.host("cd/disc.cue"));
  ASSERT_EQ(mkfifo(root_.host("cd/text.fifo").c_str(), 0600), 0);
  root_.write("cd/disc.cdt", std::string(64, '\x80'));
  root_.write("cd/piped.cue", "CDTEXTFILE \"" + root_.host("cd/text.fifo") + "\"\n" + cue);
  root_.write("cd/beside.bin", kovtest::slurp(root_.host("cd/disc.bin")));
  root_.write("cd/beside.cue", "CDTEXTFILE\t" + root_.host("cd/text.fifo") + "\n" + cue);
  root_.write("cd/texted.cue", "CDTEXTFILE \"disc.cdt\"\n" + cue);
  for (const char* image : {"cd/piped.cue", "cd/beside.bin", "cd/texted.cue"}) {
    SCOPED_TRACE(image);
    Config(root_, image);
    std::atomic<bool> done{false};
    MCIERROR rc = 0, status = 0;
    DWORD tracks = 0;
    std::thread opener([&] {
      MCIDEVICEID id = 0;
      rc = Open("cdaudio", nullptr, &id);
      if (rc == 0) tracks = Tracks(id, &status);
      if (rc == 0) mciSendCommandA(id, MCI_CLOSE, 0, 0);
      done = true;
    });
    const bool in_time = kovtest::wait_until([&] { return done.load(); }, 20000, 5);
    EXPECT_TRUE(in_time) << "the open waited on a FIFO";
    if (!in_time) WritersComeAndGo({root_.host("cd/text.fifo")}, [&] { return done.load(); });
    opener.join();
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(tracks, 3u);
  }
}

// libcdio reads any other image as an NRG image, trusting the table of
// contents its trailer points to: a chunk length that points back looped for
// ever (holding libcdio's lock, so every later disc waited too), one past
// the table or a list longer than its entries read off the buffer (SIGSEGV),
// more than 99 tracks wrote past its table of them, CD-TEXT it could not
// read it freed twice. What it reads is checked
// first and refused in words; images it can take (either trailer, chunks it
// steps over) open and play.
TEST_F(Mci, NrgImagesAreCheckedBeforeLibcdioReadsThem) {
  using kovnrg::AudioTracks, kovnrg::be32, kovnrg::be64, kovnrg::Chunk, kovnrg::Nrg;
  TempFolderEnv env(root_.make_sub("tmp"));
  const std::string disc = kovtest::slurp(root_.host("cd/disc.bin"));
  const std::string end = Chunk("END!", "");
  root_.write("cd/tone.wav", ToneWave());
  root_.write("cd/disc.nrg", Nrg(disc, AudioTracks(3, kTrackFrames) + end));
  root_.write("cd/older.nrg", Nrg(disc, Chunk("MTYP", be32(1)) + AudioTracks(3, kTrackFrames, true) +
                                            Chunk("SINF", be32(1)) + Chunk("ZZZZ", "steps over") + end,
                                        true));
  ThirdTrackPlays("cd/disc.nrg", 1);
  ThirdTrackPlays("cd/older.nrg", 2);

  const std::string nul8(8, '\0');
  const std::string one = AudioTracks(1, 1);
  const struct {
    const char* name;
    std::string bytes;
    const char* words;
  } bad[] = {
      // A length that points back to its own chunk: libcdio looped for ever.
      {"back.nrg", std::string("MTYP\377\377\377\370", 8) + nul8 + "END!" + std::string(4, '\0') + "NER5" + nul8,
       "its chunk \"MTYP\" runs past the end of its table of contents"},
      // A list of 2^29 entries in 44 bytes: libcdio read off its buffer.
      {"huge.nrg", std::string("CUEX\377\377\377\360", 8) + std::string(16, '\0') + "END!" + std::string(4, '\0') + "NER5" + nul8,
       "its chunk \"CUEX\" runs past the end"},
      {"many.nrg", Nrg(std::string(101 * 2352, '\0'), AudioTracks(101, 1) + end), "it has 101 tracks, more than a disc holds (99)"},
      {"noend.nrg", Nrg(disc, AudioTracks(3, kTrackFrames)), "ends before its END! chunk"},
      {"empty.nrg", Nrg(disc, Chunk("CUES", "") + end), "its track list \"CUES\" is empty"},
      {"odd.nrg", Nrg(disc, Chunk("CUEX", nul8.substr(4) + be32(static_cast<uint32_t>(-150)) + std::string(16, '\1')) + end),
       "its track list \"CUEX\" has no whole pairs of entries"},
      {"twice.nrg", Nrg(disc, one + AudioTracks(1, 1, true) + end), "it lists its tracks twice"},
      {"parts.nrg", Nrg(disc, Chunk("ETNF", be32(0) + be32(1000) + be32(7) + be32(0) + be32(0)) + end),
       "has a track that is not whole sectors"},
      {"dao.nrg", Nrg(disc, AudioTracks(3, kTrackFrames) + Chunk("DAOX", std::string(22 + 2 * 42, '\0')) + end),
       "its chunk \"DAOX\" is shorter than its tracks' entries"},
      {"mtyp.nrg", Nrg(disc, Chunk("MTYP", "") + one + end), "its chunk \"MTYP\" is not 4 bytes long"},
      {"notracks.nrg", Nrg(disc, end), "it lists no track"},
      // CD-TEXT libcdio cannot read it freed twice ("double free or corruption").
      {"cdtext.nrg", Nrg(disc, AudioTracks(3, kTrackFrames) + Chunk("CDTX", std::string(36, '\x80')) + end),
       "it holds CD-TEXT"},
      {"past.nrg", disc + "NER5" + be64(disc.size() + 100), "its table of contents starts past its end"},
      {"long.nrg", Nrg("", std::string(4096, 'x') + one + end), "its table of contents is longer than 4096 bytes"},
      {"text.nrg", "This is not a disc image at all.", "no NRG trailer at its end"},
      {"tiny.nrg", "NER5", "it is too short to be a disc image (4 bytes)"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    const std::string image = std::string("cd/") + c.name;
    root_.write(image, c.bytes);
    Config(root_, image);
    const auto [rc, words] = OpenDiscBesideWave(root_.host("cd/tone.wav"), {});
    EXPECT_EQ(rc, MCIERR_INVALID_FILE);
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    EXPECT_NE(words.find(root_.host(image)), std::string::npos) << words;
  }
}

// A drive is handed to libcdio's drive drivers only, never to its image
// parsers: a drive's name that is put in place of an image after it was
// looked at (a link moved between the look and libcdio's open) was read as
// an NRG image that no check had seen.
TEST_F(Mci, ADriveNameSwappedForAnImageIsNotReadAsOne) {
  using kovnrg::AudioTracks, kovnrg::Chunk, kovnrg::Nrg;
  TempFolderEnv env(root_.make_sub("tmp"));
  // A table of contents over 4 KiB: refused by the check, opened by libcdio.
  root_.write("cd/unchecked.nrg", Nrg(kovtest::slurp(root_.host("cd/disc.bin")),
                                      Chunk("ZZZZ", std::string(4096, 'z')) + AudioTracks(3, kTrackFrames) + Chunk("END!", "")));
  const std::string drive = root_.host("cd/drive"), swap = root_.host("cd/swap");
  ASSERT_EQ(symlink("/dev/null", drive.c_str()), 0);
  ASSERT_EQ(symlink(root_.host("cd/unchecked.nrg").c_str(), swap.c_str()), 0);
  Config(root_, "cd/unchecked.nrg");
  MCIDEVICEID id = 0;
  EXPECT_EQ(Open("cdaudio", nullptr, &id), MCIERR_INVALID_FILE);
  Config(root_, "cd/drive");
  bool swapped = false;
  kovplat::mm::set_cdio_hook([&] {
    if (!swapped) swapped = std::rename(swap.c_str(), drive.c_str()) == 0;
  });
  const MCIERROR rc = Open("cdaudio", nullptr, &id);
  kovplat::mm::set_cdio_hook({});
  EXPECT_TRUE(swapped);
  EXPECT_EQ(rc, MCIERR_DEVICE_NOT_READY);
  if (rc == 0) {
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  }
}

// libcdio's calls hold a lock of their own, never the MCI table's: while a
// disc's open, play or close waits in libcdio (held there by the test's gate
// on libcdio's steps), a waveaudio device answers. (Its commands waited for
// the disc's PLAY and CLOSE: for good behind an image libcdio looped on.)
TEST_F(Mci, ADiscWaitingOnLibcdioHoldsUpNoOtherDevice) {
  TempFolderEnv env(root_.make_sub("tmp"));
  root_.write("cd/tone.wav", ToneWave());
  Config(root_, "cd/disc.cue");
  VirtualClock clock;
  Notices notices;
  MCIDEVICEID wave = 0;
  ASSERT_EQ(Open("waveaudio", root_.host("cd/tone.wav").c_str(), &wave), 0u);
  // The gate: while it is shut, each step of libcdio waits at it.
  std::mutex mu;
  std::condition_variable cv;
  bool shut = false;
  int waiting = 0;
  kovplat::mm::set_cdio_hook([&] {
    std::unique_lock<std::mutex> lk(mu);
    if (!shut) return;
    ++waiting;
    cv.notify_all();
    cv.wait(lk, [&] { return !shut; });
    --waiting;
  });
  auto gate = [&](bool close) {
    std::lock_guard<std::mutex> g(mu);
    shut = close;
    cv.notify_all();
  };
  for (const char* step : {"open", "play", "close"}) {
    SCOPED_TRACE(step);
    const std::string s = step;
    MCIDEVICEID disc = 0;
    if (s != "open") {
      ASSERT_EQ(Open("cdaudio", nullptr, &disc), 0u);
      ASSERT_EQ(SetFormat(disc, MCI_FORMAT_TMSF), 0u);
    }
    gate(true);
    MCIERROR rc = 1;
    std::thread cd([&] {
      if (s == "open") rc = Open("cdaudio", nullptr, &disc);
      if (s == "play") rc = PlayTrack(disc, 1, notices.hwnd());
      if (s == "close") rc = mciSendCommandA(disc, MCI_CLOSE, 0, 0);
    });
    const bool held = kovtest::wait_until([&] {
      std::lock_guard<std::mutex> g(mu);
      return waiting > 0;
    }, 20000, 2);
    EXPECT_TRUE(held) << "the disc's command never reached libcdio";
    std::atomic<bool> answered{false};
    MCIERROR status = 1;
    std::thread other([&] {
      Tracks(wave, &status);
      answered = true;
    });
    EXPECT_TRUE(kovtest::wait_until([&] { return answered.load(); }, 20000, 2))
        << "the waveaudio device waited for the disc's libcdio";
    gate(false);
    other.join();
    cd.join();
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(rc, 0u);
    if (s != "close") {
      EXPECT_EQ(mciSendCommandA(disc, MCI_CLOSE, 0, 0), 0u);
    }
  }
  kovplat::mm::set_cdio_hook({});
  EXPECT_EQ(mciSendCommandA(wave, MCI_CLOSE, 0, 0), 0u);
}

TEST(MciWave, FilePlaysThroughTheWaveOutput) {
  TempRoot root;
  VirtualClock clock;
  Config(root, "");
  std::vector<int16_t> tone;
  for (int i = 0; i < 8000; ++i) tone.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 700 * i / 8000.0)));
  std::string data;
  for (int16_t v : tone) data += std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
  auto make_wave = [&](uint16_t bits, uint16_t channels = 1) {
    return "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + u32(16) + std::string("\x01\x00", 2) +
           std::string{char(channels & 0xFF), char(channels >> 8)} + u32(8000) + u32(16000) +
           std::string("\x02\x00", 2) + std::string{char(bits), 0} + "data" + u32(static_cast<uint32_t>(data.size())) +
           data;
  };
  root.write("c/SND/TONE.WAV", make_wave(16));
  root.write("c/SND/WIDE.WAV", make_wave(24));
  root.write("c/SND/MANY.WAV", make_wave(16, 3));
  root.write("c/SND/HUGE.WAV", make_wave(16, 32768));  // its frames would measure 0 bytes in 16 bits
  root.write("c/SND/TEXT.WAV", "This is not a wave file at all.");
  root.write("c/SND/EMPTY.WAV", "");
  Notices notices;
  struct Case {
    const char* element;
    MCIERROR open;
  } bad[] = {
      {"C:\\SND\\NONE.WAV", MCIERR_FILE_NOT_FOUND}, {"C:\\SND\\TEXT.WAV", MCIERR_INVALID_FILE},
      {"C:\\SND\\EMPTY.WAV", MCIERR_INVALID_FILE},   {"C:\\SND\\WIDE.WAV", MCIERR_INVALID_FILE},
      {nullptr, MCIERR_FILENAME_REQUIRED},
  };
  MCIDEVICEID id = 0;
  for (const Case& c : bad) EXPECT_EQ(Open("waveaudio", c.element, &id), c.open) << (c.element ? c.element : "none");
  // A WAVE file of more channels than the output plays opens but does not play.
  MCI_PLAY_PARMS refused{notices.hwnd(), 0, 0};
  for (const char* element : {"C:\\SND\\MANY.WAV", "C:\\SND\\HUGE.WAV"}) {
    ASSERT_EQ(Open("waveaudio", element, &id), 0u) << element;
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&refused)),
              MCIERR_WAVE_OUTPUTSUNSUITABLE);
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
  }
  EXPECT_TRUE(notices.None());
  ASSERT_EQ(Open("WaveAudio", "C:\\SND\\TONE.WAV", &id), 0u);
  MCIERROR rc = 0;
  EXPECT_EQ(Tracks(id, &rc), 1u);
  EXPECT_EQ(SetFormat(id, MCI_FORMAT_TMSF), MCIERR_BAD_TIME_FORMAT);
  MCI_PLAY_PARMS play{notices.hwnd(), 0, 0};
  ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
  const auto note = notices.Next(&clock);
  EXPECT_EQ(note.first, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(note.second, static_cast<LPARAM>(id));
  EXPECT_EQ(Samples(root.read("out/OUT1.WAV"), 1), tone);
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
}

}  // namespace
}  // namespace mcitest
