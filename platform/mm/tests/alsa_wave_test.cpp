// The wave devices on ALSA without a sound card: ALSA's file plugin over its
// null device (through the plug layer) receives every sample played, and a
// ramp recorded from the plugin's input file arrives whole across buffers.
// A WAVE file played through MCI reaches the plugin whole. A process of its
// own: ALSA reads its configuration once.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using kovtest::TempRoot;

namespace {

// The header is taken by reference so that each look reads dwFlags afresh; the test's own code
// does not set WHDR_DONE.
bool wait_done(const WAVEHDR& h) {
  return kovtest::pump_until([&] { return (h.dwFlags & WHDR_DONE) != 0; }, 10000, 10);
}

TEST(AlsaWave, FilePluginOverNullGetsEverySampleAndGivesARamp) {
  TempRoot root;
  const std::string dir = root.host("");
  std::vector<int16_t> ramp(30000);
  // The values run from -15000 to 14999 without a repeat, so a lost, doubled or swapped block
  // shows up as a mismatch at its index.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i - 15000);
  std::ofstream(dir + "/in.raw", std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), ramp.size() * 2);
  // Playback goes kovout, kovfileout, kovnull and leaves its samples in out.raw; capture goes
  // kovin, kovfilein, kovnull and takes its samples from in.raw.
  std::ofstream(dir + "/alsa.conf") << "pcm.kovnull { type null }\n"
                                    << "pcm.kovfileout { type file slave.pcm \"kovnull\" file \"" << dir
                                    << "/out.raw\" format \"raw\" }\n"
                                    << "pcm.kovout { type plug slave.pcm \"kovfileout\" }\n"
                                    << "pcm.kovfilein { type file slave.pcm \"kovnull\" file \"/dev/null\" infile \""
                                    << dir << "/in.raw\" format \"raw\" }\n"
                                    << "pcm.kovin { type plug slave.pcm \"kovfilein\" }\n";
  // Has to come before the first wave call, or ALSA would not know the kov devices.
  setenv("ALSA_CONFIG_PATH", (dir + "/alsa.conf").c_str(), 1);
  root.write("platform.ini", "[MM]\nWaveOut1=kovout\nWaveIn1=kovin\n");
  if (waveOutGetNumDevs() != 1 || waveInGetNumDevs() != 1) GTEST_SKIP() << "ALSA's file and null plugins are not there";

  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  HWAVEOUT out = 0;
  ASSERT_EQ(waveOutOpen(&out, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  WAVEHDR h[2]{};
  for (int i = 0; i < 2; ++i) {
    // The offset counts samples and the length bytes: 5000 samples are 10000 bytes, so the two
    // headers cover samples 0 to 9999, the 20000 bytes expected below. They point into ramp
    // itself, which must stay in place until both are done.
    h[i] = WAVEHDR{reinterpret_cast<LPSTR>(ramp.data() + i * 5000), 10000, 0, 0, 0, 0, nullptr, 0};
    waveOutPrepareHeader(out, &h[i], sizeof h[i]);
    ASSERT_EQ(waveOutWrite(out, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
  }
  for (auto& hh : h) ASSERT_TRUE(wait_done(hh));
  for (auto& hh : h) waveOutUnprepareHeader(out, &hh, sizeof hh);
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  const std::string played = kovtest::slurp(dir + "/out.raw");
  ASSERT_EQ(played.size(), 20000u);
  EXPECT_EQ(played, std::string(reinterpret_cast<const char*>(ramp.data()), 20000));

  HWAVEIN in = 0;
  ASSERT_EQ(waveInOpen(&in, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<int16_t> buf[2] = {std::vector<int16_t>(2000), std::vector<int16_t>(2000)};
  for (int i = 0; i < 2; ++i) {
    // The headers are built anew because those of the playback still carry WHDR_DONE, which would
    // end the first wait before anything was recorded.
    h[i] = WAVEHDR{reinterpret_cast<LPSTR>(buf[i].data()), 4000, 0, 0, 0, 0, nullptr, 0};
    waveInPrepareHeader(in, &h[i], sizeof h[i]);
    waveInAddBuffer(in, &h[i], sizeof h[i]);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  std::vector<int16_t> got;
  // cur goes 0, 1, 0, 1, 0, the order in which the buffers were queued; five fills of 2000 samples
  // give the 10000 checked below.
  for (int n = 0, cur = 0; n < 5; ++n, cur ^= 1) {
    ASSERT_TRUE(wait_done(h[cur]));
    got.insert(got.end(), buf[cur].begin(), buf[cur].begin() + h[cur].dwBytesRecorded / 2);
    // Queued again only after its samples are copied out, since the device may then overwrite
    // them.
    waveInAddBuffer(in, &h[cur], sizeof h[cur]);
  }
  // Both buffers are queued again when the loop ends; the reset hands them back so that they can
  // be unprepared and the device closed.
  waveInReset(in);
  for (auto& hh : h) waveInUnprepareHeader(in, &hh, sizeof hh);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  ASSERT_EQ(got.size(), 10000u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], ramp[i]) << i;

  // A WAVE file played through MCI's "waveaudio" reaches the card whole
  // before the play's notice comes.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const std::string data(reinterpret_cast<const char*>(ramp.data()), 24000);
  // The 36 is "WAVE" (4), the fmt chunk (8 + 16) and the data chunk's header (8). The lengths
  // given to std::string keep the NUL bytes, at which a plain literal would end.
  root.write("c/RAMP.WAV", "RIFF" + u32(36 + 24000) + "WAVEfmt " + u32(16) + std::string("\x01\x00\x01\x00", 4) +
                               u32(8000) + u32(16000) + std::string("\x02\x00\x10\x00", 4) + "data" + u32(24000) + data);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ALSAMCINOTICE";
  RegisterClassA(&wc);
  HWND notices = CreateWindowA("ALSAMCINOTICE", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "waveaudio";
  open.lpstrElementName = "C:\\RAMP.WAV";
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
  MCI_PLAY_PARMS play{notices, 0, 0};
  ASSERT_EQ(mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
  MSG m{};
  ASSERT_TRUE(kovtest::wait_until([&] { return PeekMessageA(&m, notices, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE) != 0; },
                                  20000, 10));
  EXPECT_EQ(m.wParam, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0), 0u);
  DestroyWindow(notices);
  // An exact match also shows that this play began the file anew: the 20000 bytes of the first
  // playback are gone.
  EXPECT_EQ(kovtest::slurp(dir + "/out.raw"), data);
}

}  // namespace
