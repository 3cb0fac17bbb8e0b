// Wave devices on the file device and the virtual clock: which devices count,
// format questions, blocks that finish when their playing time has passed,
// gain, recordings that lose nothing while two buffers are queued, and the
// buffer-information calls of the RIFF files.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

using kovtest::TempRoot;
using kovtest::VirtualClock;

namespace {

std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A RIFF WAVE file of 16-bit mono samples.
std::string wave16(const std::vector<int16_t>& s, uint32_t rate) {
  std::string fmt = std::string("fmt ") + u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(rate) + u32(rate * 2) +
                    std::string("\x02\x00\x10\x00", 4);
  std::string data = std::string("data") + u32(static_cast<uint32_t>(s.size() * 2));
  for (int16_t v : s) data += std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
  return std::string("RIFF") + u32(static_cast<uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

WAVEFORMATEX pcm(WORD bits, DWORD rate, WORD channels = 1) {
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8,
                      static_cast<WORD>(channels * bits / 8), bits, 0};
}

// Looks at the messages once, as the program's polls do.
void pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

TEST(Wave, DevicesThatDoNotOpenAreNotCounted) {
  TempRoot root;
  root.write("out/.keep", "");
  root.write("platform.ini", "[MM]\nCard=hw:KovNoSuchCard\n");
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  WAVEFORMATEX f = pcm(16, 11025);
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NODRIVER);

  root.write("platform.ini", "[MM]\nWaveOut1=file:nowhere\nWaveOut2=file:out\nWaveIn1=file:out\n");
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  WAVEOUTCAPSA caps{};
  ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "file:out");
  EXPECT_EQ(waveOutGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

TEST(Wave, FormatQuery) {
  TempRoot root;
  root.write("out/.keep", "");
  root.write("platform.ini", "[MM]\nWaveOut1=file:out\n");
  struct Case {
    WAVEFORMATEX f;
    MMRESULT want;
  } cases[] = {
      {pcm(16, 11025), MMSYSERR_NOERROR}, {pcm(8, 7200), MMSYSERR_NOERROR},
      {pcm(16, 8000, 2), MMSYSERR_NOERROR}, {pcm(24, 11025), WAVERR_BADFORMAT},
      {pcm(16, 0), WAVERR_BADFORMAT},     {pcm(16, 8000, 3), WAVERR_BADFORMAT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.f, 0, 0, WAVE_FORMAT_QUERY), c.want) << c.f.wBitsPerSample;
  WAVEFORMATEX adpcm = pcm(16, 8000);
  adpcm.wFormatTag = 2;
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &adpcm, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
}

TEST(Wave, PlayFinishesOnTheClockAndWritesTheSamplesWithGain) {
  TempRoot root;
  VirtualClock clock;
  root.write("out/.keep", "");
  root.write("platform.ini", "[MM]\nWaveOut1=file:out\n");
  WAVEFORMATEX f = pcm(16, 8000);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutSetVolume(h, 0x80008000u), MMSYSERR_NOERROR);
  // Two blocks of 100 ms each, queued back to back.
  std::vector<int16_t> a(800, 1000), b(800, -2000);
  WAVEHDR ha{reinterpret_cast<LPSTR>(a.data()), 1600, 0, 0, 0, 0, nullptr, 0};
  WAVEHDR hb{reinterpret_cast<LPSTR>(b.data()), 1600, 0, 0, 0, 0, nullptr, 0};
  EXPECT_EQ(waveOutWrite(h, &ha, sizeof ha), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(h, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(h, &hb, sizeof hb), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hb, sizeof hb), MMSYSERR_NOERROR);
  pump();
  EXPECT_FALSE(ha.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutUnprepareHeader(h, &ha, sizeof ha), WAVERR_STILLPLAYING);
  clock.advance_ms(99);
  pump();
  EXPECT_FALSE(ha.dwFlags & WHDR_DONE);
  clock.advance_ms(1);
  pump();
  EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
  EXPECT_FALSE(hb.dwFlags & WHDR_DONE);  // the second follows without a pause
  clock.advance_ms(100);
  pump();
  EXPECT_TRUE(hb.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutUnprepareHeader(h, &ha, sizeof ha), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hb, sizeof hb), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

  std::string out = root.read("out/OUT1.WAV");
  ASSERT_EQ(out.size(), 44u + 3200u);
  EXPECT_EQ(out.substr(0, 4), "RIFF");
  EXPECT_EQ(out.substr(4, 4), u32(36 + 3200));
  EXPECT_EQ(out.substr(40, 4), u32(3200));
  auto sample = [&](size_t i) { return static_cast<int16_t>(uint8_t(out[44 + 2 * i]) | uint8_t(out[45 + 2 * i]) << 8); };
  EXPECT_EQ(sample(0), 500);  // half the volume
  EXPECT_EQ(sample(799), 500);
  EXPECT_EQ(sample(800), -1000);
  // The mapper keeps the volume for the next open.
  DWORD v = 0;
  EXPECT_EQ(waveOutGetVolume(static_cast<HWAVEOUT>(WAVE_MAPPER), &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x80008000u);
  waveOutSetVolume(static_cast<HWAVEOUT>(WAVE_MAPPER), 0xFFFFFFFFu);
}

TEST(Wave, ResetEndsPlayAndCloseWaitsForIt) {
  TempRoot root;
  VirtualClock clock;
  root.write("out/.keep", "");
  root.write("platform.ini", "[MM]\nWaveOut1=file:out\n");
  WAVEFORMATEX f = pcm(8, 8000);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<char> a(8000, 'x');
  WAVEHDR ha{a.data(), 8000, 0, 0, 0, 0, nullptr, 0};
  waveOutPrepareHeader(h, &ha, sizeof ha);
  waveOutWrite(h, &ha, sizeof ha);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
  waveOutUnprepareHeader(h, &ha, sizeof ha);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(root.read("out/OUT1.WAV").size(), 44u);  // nothing was played

  // A reset a quarter into a second's block keeps the quarter heard.
  ASSERT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ha = WAVEHDR{a.data(), 8000, 0, 0, 0, 0, nullptr, 0};
  waveOutPrepareHeader(h, &ha, sizeof ha);
  waveOutWrite(h, &ha, sizeof ha);
  clock.advance_ms(250);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  waveOutUnprepareHeader(h, &ha, sizeof ha);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(root.read("out/OUT2.WAV"), root.read("out/OUT2.WAV").substr(0, 44) + std::string(2000, 'x'));
}

LRESULT CALLBACK note_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  static int* counter = nullptr;
  if (msg == WM_USER) counter = reinterpret_cast<int*>(lp);
  if (msg == MM_WIM_DATA && counter) ++*counter;
  return DefWindowProc(hwnd, msg, wp, lp);
}

TEST(Wave, RecordingWithTwoBuffersQueuedMissesNothing) {
  TempRoot root;
  VirtualClock clock;
  std::vector<int16_t> ramp(20000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i - 10000);
  root.write("rec/IN.WAV", wave16(ramp, 8000));
  root.write("platform.ini", "[MM]\nWaveIn1=file:rec\n");

  WNDCLASSA wc{};
  wc.lpfnWndProc = note_proc;
  wc.lpszClassName = "KovWaveTestNotes";
  RegisterClassA(&wc);
  HWND win = CreateWindowA("KovWaveTestNotes", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_TRUE(win);
  int notices = 0;
  SendMessage(win, WM_USER, 0, reinterpret_cast<LPARAM>(&notices));

  WAVEFORMATEX f = pcm(16, 8000);
  HWAVEIN h = 0;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(win), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  std::vector<int16_t> buf[2] = {std::vector<int16_t>(1000), std::vector<int16_t>(1000)};
  WAVEHDR hdr[2];
  for (int i = 0; i < 2; ++i) {
    hdr[i] = WAVEHDR{reinterpret_cast<LPSTR>(buf[i].data()), 2000, 0, 0, 0, 0, nullptr, 0};
    waveInPrepareHeader(h, &hdr[i], sizeof hdr[i]);
    ASSERT_EQ(waveInAddBuffer(h, &hdr[i], sizeof hdr[i]), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  std::vector<int16_t> got;
  int cur = 0;
  // Six full buffers, each taken and queued again while the other fills.
  for (int n = 0; n < 6; ++n) {
    for (int polls = 0; !(hdr[cur].dwFlags & WHDR_DONE) && polls < 10000; ++polls) {
      pump();
      Sleep(1);
    }
    ASSERT_TRUE(hdr[cur].dwFlags & WHDR_DONE);
    ASSERT_EQ(hdr[cur].dwBytesRecorded, 2000u);
    got.insert(got.end(), buf[cur].begin(), buf[cur].end());
    ASSERT_EQ(waveInAddBuffer(h, &hdr[cur], sizeof hdr[cur]), MMSYSERR_NOERROR);
    cur ^= 1;
  }
  // Stop a third of the way into the next buffer: it comes back partial.
  clock.advance_ms(1000 * 333 / 8000 + 1 - 0);
  pump();
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  ASSERT_TRUE(hdr[cur].dwFlags & WHDR_DONE);
  EXPECT_GT(hdr[cur].dwBytesRecorded, 0u);
  EXPECT_LT(hdr[cur].dwBytesRecorded, 2000u);
  got.insert(got.end(), buf[cur].begin(), buf[cur].begin() + hdr[cur].dwBytesRecorded / 2);
  EXPECT_TRUE(hdr[cur ^ 1].dwFlags & WHDR_DONE);
  EXPECT_EQ(hdr[cur ^ 1].dwBytesRecorded, 0u);
  for (auto& hh : hdr) EXPECT_EQ(waveInUnprepareHeader(h, &hh, sizeof hh), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  pump();
  EXPECT_GE(notices, 7);

  ASSERT_GT(got.size(), 6000u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], ramp[i]) << i;
  DestroyWindow(win);
}

TEST(Wave, RecordingWithoutABufferLosesTheSound) {
  TempRoot root;
  VirtualClock clock;
  std::vector<int16_t> ramp(8000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  root.write("rec/IN.WAV", wave16(ramp, 8000));
  root.write("platform.ini", "[MM]\nWaveIn1=file:rec\n");
  WAVEFORMATEX f = pcm(16, 8000);
  HWAVEIN h = 0;
  ASSERT_EQ(waveInOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<int16_t> buf(100);
  WAVEHDR hdr{reinterpret_cast<LPSTR>(buf.data()), 200, 0, 0, 0, 0, nullptr, 0};
  waveInPrepareHeader(h, &hdr, sizeof hdr);
  waveInAddBuffer(h, &hdr, sizeof hdr);
  waveInStart(h);
  clock.advance_ms(100);  // 800 samples: the first 100 fill the buffer, the rest has nowhere to go
  pump();
  ASSERT_TRUE(hdr.dwFlags & WHDR_DONE);
  EXPECT_EQ(buf[99], 99);
  waveInAddBuffer(h, &hdr, sizeof hdr);
  clock.advance_ms(13);  // 104 samples more
  pump();
  ASSERT_TRUE(hdr.dwFlags & WHDR_DONE);
  EXPECT_EQ(buf[0], 800);
  waveInReset(h);
  waveInUnprepareHeader(h, &hdr, sizeof hdr);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// A device opened with CALLBACK_EVENT sets the event as it opens, as each
// block is done and as it closes, and a device wait with no port sleeps on
// it: on the real clock it wakes when the file device's block is due, having
// slept rather than looked every millisecond; on the virtual clock each look
// moves the clock a millisecond, so the block is done at its playing time.
TEST(Wave, ADoneBlockSetsTheEventThatADeviceWaitSleepsOn) {
  TempRoot root;
  root.write("out/.keep", "");
  root.write("platform.ini", "[MM]\nWaveOut1=file:out\nWaveIn1=file:out\n");
  const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  kovplat::CommWaitFor what;
  what.event = event;
  const WAVEFORMATEX f = pcm(16, 8000);
  std::vector<char> data(8000 * 2 * 3 / 10, 1);  // 300 ms
  for (bool in : {false, true}) {
    SCOPED_TRACE(in ? "record" : "play");
    HANDLE h = 0;
    ASSERT_EQ(in ? waveInOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT)
                 : waveOutOpen(&h, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // the open's notice
    WAVEHDR hdr{data.data(), static_cast<DWORD>(data.size()), 0, 0, 0, 0, nullptr, 0};
    if (in) {
      ASSERT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    } else {
      ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
      ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    }
    const long before = kovtest::voluntary_switches();
    const DWORD t0 = GetTickCount();
    EXPECT_EQ(kovplat::comm_wait(0, what, 10000), kovplat::CommWaitEnd::signaled);
    const DWORD took = GetTickCount() - t0;
    EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
    EXPECT_GE(took, 290u);
    EXPECT_LT(took, 5000u);
    // A look every millisecond would have slept some 300 times.
    EXPECT_LE(kovtest::voluntary_switches() - before, 10);
    if (in) {
      EXPECT_EQ(hdr.dwBytesRecorded, data.size());
    }
    EXPECT_EQ(in ? waveInUnprepareHeader(h, &hdr, sizeof hdr) : waveOutUnprepareHeader(h, &hdr, sizeof hdr),
              MMSYSERR_NOERROR);
    ASSERT_EQ(in ? waveInClose(h) : waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // the close's notice
  }

  VirtualClock clock;
  HWAVEOUT out = 0;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, static_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  WaitForSingleObject(event, 0);
  WAVEHDR hdr{data.data(), static_cast<DWORD>(data.size()), 0, 0, 0, 0, nullptr, 0};
  ASSERT_EQ(waveOutPrepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  const DWORD t0 = GetTickCount();
  int looks = 0;
  while (kovplat::comm_wait(0, what, 1) != kovplat::CommWaitEnd::signaled) {
    ASSERT_LT(++looks, 10000);
  }
  EXPECT_EQ(GetTickCount() - t0, 300u);
  EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
  waveOutUnprepareHeader(out, &hdr, sizeof hdr);
  waveOutClose(out);
  CloseHandle(event);
}

// Opens n file devices at once (each on a thread of its own, all open before
// any closes), k times over; 0 when every open worked and each device file
// was close-on-exec while open.
int open_at_once(int n, int k) {
  std::atomic<int> failures{0};
  for (int round = 0; round < k; ++round) {
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([&] {
        WAVEFORMATEX f = pcm(8, 8000);
        HWAVEOUT h = 0;
        if (waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
          ++failures;
          ++opened;
          return;
        }
        ++opened;
        while (opened.load() < n) std::this_thread::yield();
        if (waveOutClose(h) != MMSYSERR_NOERROR) ++failures;
      });
    // While all are open: each device file is kept from started programs.
    while (opened.load() < n) std::this_thread::yield();
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
      if (target.find("/out/OUT") == std::string::npos) continue;
      const int flags = ::fcntl(std::stoi(e.path().filename().string()), F_GETFD);
      if (flags >= 0 && !(flags & FD_CLOEXEC)) ++failures;
    }
    for (auto& t : threads) t.join();
  }
  return failures.load();
}

size_t files_in(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().filename().string().rfind("OUT", 0) == 0;
  return n;
}

// Devices of the file device opened at once, by threads and by processes,
// each write a file of their own (none overwrites another's), and a device
// file is closed on exec.
TEST(Wave, OpensAtOnceEachWriteAFileOfTheirOwn) {
  TempRoot root;
  root.write("out/.keep", "");
  root.write("platform.ini", "[MM]\nWaveOut1=file:out\n");
  EXPECT_EQ(open_at_once(8, 10), 0);
  EXPECT_EQ(files_in(root.host("out")), 80u);

  kovtest::Gate go;
  std::vector<std::unique_ptr<kovtest::Child>> children;
  for (int c = 0; c < 4; ++c)
    children.push_back(std::make_unique<kovtest::Child>([&] { return go.wait() ? open_at_once(4, 1) : 99; }));
  for (int c = 0; c < 4; ++c) go.signal();
  for (auto& c : children) EXPECT_EQ(c->wait(30000), 0);
  EXPECT_EQ(files_in(root.host("out")), 96u);
}

TEST(Mmio, BufferInformationReadsAndWrites) {
  TempRoot root;
  root.write("c/ORM/A.BIN", "0123456789");
  HMMIO h = mmioOpen(const_cast<LPSTR>("C:\\ORM\\A.BIN"), nullptr, MMIO_READWRITE);
  ASSERT_TRUE(h);
  ASSERT_EQ(mmioSeek(h, 2, 0), 2);
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.pchNext, info.pchEndRead);
  EXPECT_EQ(info.lBufOffset, 2);
  ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
  ASSERT_EQ(info.pchEndRead - info.pchNext, 8);
  EXPECT_EQ(std::string(info.pchNext, 3), "234");
  info.pchNext += 3;
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
  char c = 0;
  ASSERT_EQ(mmioRead(h, &c, 1), 1);
  EXPECT_EQ(c, '5');
  // Writing: fill the buffer, mark it dirty, give it back.
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  std::memcpy(info.pchNext, "AB", 2);
  info.pchNext += 2;
  info.dwFlags |= MMIO_DIRTY;
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.lBufOffset, 8);
  ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
  EXPECT_EQ(info.pchEndRead - info.pchNext, 2);  // "89"; at the end nothing more
  info.pchNext = info.pchEndRead;
  ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
  EXPECT_EQ(info.pchEndRead, info.pchNext);
  mmioSetInfo(h, &info, 0);
  mmioClose(h, 0);
  EXPECT_EQ(root.read("c/ORM/A.BIN"), "012345AB89");
}

}  // namespace
