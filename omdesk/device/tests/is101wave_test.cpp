// Family 11's sound through the wave devices (the platform's file device,
// in real time) while the scripted modem reports keys and events: the play
// of a prompt's WAVE twin whole and in order, stopped by a key; the formats
// and devices it refuses; recordings ended by a key, a tone or the time
// limit, each leaving a WAVE file with true sizes. Then local voice: the
// switches and beeps of the families 7, 10 and 11, family 11's local play
// and recording, and the recordings of all three under XON/XOFF.
#include "device_bench.h"
#include "kovtestfix.h"
#include "vpinternal.h"
#include "vpis101.h"
#include "vpvoice.h"

#include "ul_wave.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

std::string u32(DWORD v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string u16(WORD v) { return std::string{char(v), char(v >> 8)}; }

std::string wave(WORD bits, DWORD rate, const std::string& data) {
  return "RIFF" + u32(static_cast<DWORD>(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
         u32(rate * bits / 8) + u16(static_cast<WORD>(bits / 8)) + u16(bits) + "data" +
         u32(static_cast<DWORD>(data.size())) + data;
}

// n 16-bit samples of a rising and falling ramp.
std::string ramp(size_t n) {
  std::string d;
  for (size_t i = 0; i < n; ++i) {
    const auto v = static_cast<int16_t>((i % 2000) * 16 - 16000);
    d += u16(static_cast<WORD>(v));
  }
  return d;
}

class Is101Wave : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    kovplat::clock_use_real();  // the scripted modem and the wave devices run in real time
    Open();
    VP_devtype = 11;
    XA_devinitdata(ctx_);
    VP_dtmfcurrentpos = 0;
    VP_dtmfsecret = 0;
    std::memset(VP_voiceparm.DETECTPLAYMASK, 0, sizeof VP_voiceparm.DETECTPLAYMASK);
    OM_global.MAXRECORDTIME = 60;
    OM_global.WAVESAMPLINGRATE = 0;
    modem_.otherwise("OK\r\n");
    Devices("[MM]\nWaveOut1=file:out\nWaveOut1Name=Modem Wave Driver #1\nWaveIn1=file:in\n");
    WriteFile("out/.keep", "");
    WriteFile("in/.keep", "");
  }
  void TearDown() override {
    if (sender_.joinable()) sender_.join();
    VP_devtype = 3;
    OM_global.MAXRECORDTIME = 0;
    DeviceBench::TearDown();
  }
  void Devices(const std::string& mm) { WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n" + mm); }
  // The modem reports bytes once the condition holds (bounded).
  void SendWhen(std::function<bool()> cond, const std::string& bytes) {
    sender_ = std::thread([this, cond, bytes] {
      if (kovtest::wait_until(cond, 10000)) modem_.send(bytes);
    });
  }
  std::thread sender_;
};

TEST_F(Is101Wave, PlaysTheWaveTwinWholeAndInOrder) {
  // More than two device blocks, so the blocks follow each other.
  const std::string data = ramp(70000);
  WriteFile("c/ORMENTEL/DATA/GREET.WAV", wave(16, 44100, data));
  char keys[VP_DTMFBUFLEN] = {};
  const long before = kovtest::voluntary_switches();
  ASSERT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, 0, 1, keys), 0);
  // The play sleeps until a block is done or the modem sends: 1.6 s of sound
  // looked at every millisecond would have slept some 1,600 times.
  EXPECT_LE(kovtest::voluntary_switches() - before, 100);
  EXPECT_STREQ(keys, "");
  const std::string out = Read("out/OUT1.WAV");
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(out.substr(44), data);
  EXPECT_EQ(out.substr(24, 4), u32(44100));
}

// A complete entry stops the play at once: the keys wanted, the end key,
// a stop key.
TEST_F(Is101Wave, ACompleteEntryStopsThePlay) {
  struct Case {
    const char* what;
    SHORT max;
    const char* bytes;
    const char* keys;
  } cases[] = {
      {"the keys wanted", 1, "\x10" "5", "5"},
      {"the end key", 3, "\x10" "5\x10#", "5#"},
      {"a stop key", 3, "\x10" "5\x10*", "*"},
  };
  WriteFile("c/ORMENTEL/DATA/LONG.WAV", wave(16, 8000, ramp(8000 * 20)));
  for (const Case& c : cases) {
    std::filesystem::remove(root_ / "out/OUT1.WAV");
    SendWhen([&] { return Exists("out/OUT1.WAV"); }, c.bytes);
    char keys[VP_DTMFBUFLEN] = {};
    const DWORD ms = cmtest::Elapsed([&] {
      ASSERT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, 0, c.max, keys), 0) << c.what;
    });
    sender_.join();
    EXPECT_STREQ(keys, c.keys) << c.what;
    EXPECT_LT(ms, 15000u) << c.what;  // not the 20 s of the file
    const std::string out = Read("out/OUT1.WAV");
    EXPECT_LT(out.size(), 44u + 8000 * 2 * 15) << c.what;
  }
}

// A password of four keys whose first key falls into the prompt: the prompt
// plays on, the rest of the entry is waited for (whether it comes during
// the prompt or after it) and the four keys are handed over together. None
// of them reaches the trace, not even when the caller types on into the
// prompt that follows (as "not valid" follows a refused password, with the
// keys no longer secret).
TEST_F(Is101Wave, AnEntryBegunDuringThePromptIsTakenWhole) {
  struct Case {
    const char* what;
    size_t samples;     // the prompt's length
    const char* after;  // the trace line after which the rest is typed
  } cases[] = {
      {"the rest during the prompt", 8000 * 20, "maxdigit="},
      {"the rest after the prompt", 800, "waiting for timeout"},
  };
  WriteFile("c/ORMENTEL/DATA/INVALID.WAV", wave(16, 8000, ramp(8000)));
  for (const Case& c : cases) {
    WriteFile("c/ORMENTEL/DATA/PASS.WAV", wave(16, 8000, ramp(c.samples)));
    for (const char* out : {"out/OUT1.WAV", "out/OUT2.WAV"}) std::filesystem::remove(root_ / out);
    const size_t from = Trace().size();
    // The first key once the prompt sounds, the other three once the trace
    // shows the point of the case or the next prompt sounds.
    sender_ = std::thread([&] {
      if (!kovtest::wait_until([&] { return Exists("out/OUT1.WAV"); }, 10000)) return;
      modem_.send("\x10" "1");
      if (kovtest::wait_until(
              [&] { return Trace().find(c.after, from) != std::string::npos || Exists("out/OUT2.WAV"); }, 10000))
        modem_.send("\x10" "2\x10" "3\x10" "4");
    });
    VP_dtmfsecret = 1;
    char keys[VP_DTMFBUFLEN] = {};
    const DWORD ms = cmtest::Elapsed([&] {
      EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\PASS.VOX", 30, 1, 4, keys), 0) << c.what;
    });
    VP_dtmfsecret = 0;
    char more[VP_DTMFBUFLEN] = {};
    EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\INVALID.VOX", 0, 0, 0, more), 0) << c.what;
    sender_.join();
    EXPECT_STREQ(keys, "1234") << c.what;
    EXPECT_LT(ms, 15000u) << c.what;  // neither the whole prompt nor the time-out
    const std::string t = Trace().substr(from);
    for (const char* key : {"DLE = 1", "DLE = 2", "DLE = 3", "DLE = 4"})
      EXPECT_TRUE(t.find(key) == std::string::npos) << c.what << ": " << key;
    EXPECT_NE(t.find("DLE = *"), std::string::npos) << c.what;
  }
}

// The sound card's program ends mid-play: the play fails with the wave
// device's error at once, not after the file's length.
TEST_F(Is101Wave, ASoundCardThatDiesMidPlay) {
  const std::string path = (root_ / "card.wave").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // The card takes the request and a second of samples, then goes away.
  std::thread card([listener] {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return;
    char ch = 0;
    while (::recv(c, &ch, 1, 0) == 1 && ch != '\n') {
    }
    ::send(c, "OK\n", 3, MSG_NOSIGNAL);
    char b[4096];
    for (size_t got = 0; got < 16000;) {
      const ssize_t n = ::recv(c, b, sizeof b, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    ::close(c);
  });
  Devices("[MM]\nWaveOut1=socket:" + path + "\nWaveOut1Name=Modem Wave Driver #1\n");
  WriteFile("c/ORMENTEL/DATA/LONG.WAV", wave(16, 8000, ramp(8000 * 20)));
  char keys[VP_DTMFBUFLEN] = {};
  ULERROR rc = 0;
  const DWORD ms = cmtest::Elapsed([&] { rc = VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, 0, 1, keys); });
  card.join();
  ::close(listener);
  EXPECT_EQ(rc, VPERR_WAVEWRITE);
  EXPECT_LT(ms, 15000u);  // not the 20 s of the file
}

// Recordings: what ends them, what they return, and the file they leave.
TEST_F(Is101Wave, RecordingsEndWithTrueSizes) {
  struct Case {
    const char* what;
    const char* event;  // reported once the recording runs; "" none
    SHORT limit;
    ULERROR rc;
    const char* key;
  } cases[] = {
      {"a key", "\x10#", 60, 0, "#"},
      {"silence", "\x10s", 60, 0, "b"},
      {"a stop key", "\x10*", 60, 0, "*"},
      {"a fax tone", "\x10" "c", 60, VPERR_FAXTONE, ""},
      {"the handset", "\x10H", 60, VPERR_USERABORT, ""},
      {"the time limit", "", 1, VPERR_RECTOOLONG, ""},
  };
  WriteFile("in/IN.WAV", wave(16, 11025, ramp(11025 * 4)));
  for (const Case& c : cases) {
    std::filesystem::remove(root_ / "c/ORMENTEL/DATA/MSG.WAV");
    OM_global.MAXRECORDTIME = c.limit;
    if (c.event[0]) SendWhen([&] { return Exists("c/ORMENTEL/DATA/MSG.WAV"); }, c.event);
    char key[VP_DTMFBUFLEN] = {'x', 0};
    EXPECT_EQ(VP_devrecordfile(ctx_, "C:\\ORMENTEL\\DATA\\MSG.VOX", key), c.rc) << c.what;
    if (sender_.joinable()) sender_.join();
    EXPECT_STREQ(key, c.key) << c.what;
    const std::string file = Read("c/ORMENTEL/DATA/MSG.WAV");
    ASSERT_GE(file.size(), 44u) << c.what;
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(4, 4), u32(static_cast<DWORD>(file.size() - 8))) << c.what;
    const size_t data = file.find("data");
    ASSERT_NE(data, std::string::npos) << c.what;
    EXPECT_EQ(file.substr(data + 4, 4), u32(static_cast<DWORD>(file.size() - data - 8))) << c.what;
    WAVEFILE wf{};
    ASSERT_EQ(UL_wfreadheader(ctx_, "C:\\ORMENTEL\\DATA\\MSG.WAV", &wf), 0) << c.what;
    EXPECT_EQ(wf.bitspersample, 16);
    EXPECT_EQ(wf.samplespersec, 11025);
    if (c.limit == 1) {
      // the message is kept (how much of the second the device delivered
      // depends on how busy the machine is)
      EXPECT_GT(wf.datasize, 0u) << c.what;
      EXPECT_EQ(wf.datasize % 2, 0u) << c.what;
    }
  }
}

TEST_F(Is101Wave, RecordingWithoutAWaveInDevice) {
  Devices("[MM]\nWaveIn1=file:nowhere\n");
  char key[VP_DTMFBUFLEN] = {};
  EXPECT_EQ(VP_devrecordfile(ctx_, "C:\\ORMENTEL\\DATA\\MSG.VOX", key), VPERR_SOUNDREC);
  EXPECT_TRUE(modem_.saw("\x10!\x10!", 2000));
}

}  // namespace

// ---- local voice of the three families ------------------------------------

namespace {

void Family(HULINFO ctx, SHORT type) {
  VP_devtype = type;
  if (type == 7) AVP_devinitdata(ctx);
  if (type == 10) XP_devinitdata(ctx);
  if (type == 11) XA_devinitdata(ctx);
}

std::vector<std::string> From(const std::vector<std::string>& all, const std::string& first) {
  auto it = std::find(all.begin(), all.end(), first);
  return std::vector<std::string>(it, all.end());
}

TEST_F(Is101Wave, LocalSwitchAndBeep) {
  struct Case {
    const char* what;
    SHORT type;
    std::function<ULERROR(HULINFO)> op;
    std::vector<std::string> commands;
    SHORT busy;
  } cases[] = {
      {"7 line ignores screening", 7, [](HULINFO c) { return LV_devswitch(c, 0); }, {"AT+FCLASS=8", "AT+VLS=1"}, 1},
      {"10 speaker", 10, [](HULINFO c) { return LV_devswitch(c, 2); }, {"AT+VLS=4"}, 1},
      {"10 release", 10, [](HULINFO c) { return LV_devswitch(c, 5); }, {"AT+VLS=0", "AT+FCLASS=0"}, 0},
      {"11 release", 11, [](HULINFO c) { return LV_devswitch(c, 5); }, {"AT+VLS=0"}, 0},
      {"10 beep, microphone", 10, [](HULINFO c) { return LV_devbeep(c); }, {"AT+VTS=[800,800,10]", "AT+VLS=6"}, 1},
      {"11 beep", 11, [](HULINFO c) { return LV_devbeep(c); }, {"AT+VTS=[800,800,50]"}, 0},
  };
  OM_global.CALLSCREENING = 1;
  OM_global.micrec = 1;
  for (const Case& c : cases) {
    Family(ctx_, c.type);
    VP_timer.VP_disable = 0;
    modem_.clear();
    ASSERT_EQ(c.op(ctx_), 0) << c.what;
    EXPECT_EQ(modem_.commands(), c.commands) << c.what;
    EXPECT_EQ(VP_timer.VP_disable, c.busy) << c.what;
  }
  OM_global.CALLSCREENING = 0;
  OM_global.micrec = 0;
  VP_timer.VP_disable = 0;
}

// Family 11's local play selects the device and plays the WAVE twin on the
// sound card; the dialog's command stops it.
TEST_F(Is101Wave, LocalPlayFamily11StopsOnTheCommand) {
  WriteFile("c/ORMENTEL/DATA/LONG.WAV", wave(16, 8000, ramp(8000 * 20)));
  OM_global.playspeaker = 1;
  OM_global.PLAYVOLUME = 0;
  LV_usercommand = 0;
  sender_ = std::thread([this] {
    if (kovtest::wait_until([&] { return Exists("out/OUT1.WAV"); }, 10000)) LV_usercommand = 3;
  });
  WORD command = 0;
  const DWORD ms = cmtest::Elapsed([&] {
    ASSERT_EQ(VP_devlocalspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, &command), 0);
  });
  LV_usercommand = 0;
  EXPECT_EQ(command, 3);
  EXPECT_LT(ms, 15000u);
  EXPECT_EQ(From(modem_.commands(), "AT+FCLASS=8"),
            (std::vector<std::string>{"AT+FCLASS=8", "AT+VLS=4", "AT+VGT=121", "AT+VSD=128,0", "AT+FLO=2",
                                      "AT+VSM=129,11025"}));
}

// Family 11's local recording: a DLE DLE pair is one byte, the handset's
// '#' ends it, the modem's data up to its DLE ETX is kept, in a 16-bit WAVE
// file at 11025 per second of the same samples.
TEST_F(Is101Wave, LocalRecordingFamily11) {
  std::string audio;
  for (int i = 0; i < 13000; ++i) audio += static_cast<char>(0x20 + i % 64);
  audio[5000] = 0x10;
  const std::string stream = audio.substr(0, 5000) + "\x10\x10" + audio.substr(5001);
  Family(ctx_, 11);
  OM_global.LOCALRECORDTIMEOUT = 60;
  modem_.clear();
  modem_.on("AT+VRX", "CONNECT\r\n" + stream + "\x10#");
  modem_.onRaw("\x10!\x10!", "ab\x10\x03OK\r\n");
  WORD command = 9;
  ASSERT_EQ(VP_devlocalrecfile(ctx_, "C:\\ORMENTEL\\DATA\\MEMO.VOX", &command), 0);
  EXPECT_EQ(command, 0);
  WAVEFILE wf{};
  const std::string want = audio + "ab";
  const std::string got = WaveData("C:\\ORMENTEL\\DATA\\MEMO.WAV", &wf);
  EXPECT_EQ(wf.bitspersample, 16);
  EXPECT_EQ(wf.samplespersec, 11025);
  ASSERT_EQ(got.size(), want.size() * 2);
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(got[2 * i + 1]), static_cast<unsigned char>(want[i] - 128)) << i;
  EXPECT_TRUE(modem_.received("AT+FCLASS=0"));
}

// A caller's sound full of the bytes 11h and 13h, recorded with the port's
// XON/XOFF on: every family stores the message byte for byte (the port
// takes none of them as flow control while the message streams in), and
// the port has its XON/XOFF back afterwards, for the modem to pace a play.
TEST_F(Is101Wave, RecordingsUnderXonXoffKeepEveryByte) {
  static const char kPattern[] = {'\x11', '\x7e', '\x13', '\x11', '\x80', '\x13', '\x13', '\x11'};
  std::string audio;  // 5 s of the modem's 8-bit sound
  for (size_t i = 0; i < 5 * 8000; ++i) audio += kPattern[i % sizeof kPattern];
  std::string samples;  // the sound card's 16-bit samples at 44100 per second
  for (size_t i = 0; i < 5 * 44100; ++i) samples += u16(static_cast<WORD>(0x1311 + (i % 3) * 0x0202));
  WriteFile("in/IN.WAV", wave(16, 44100, samples));
  OM_global.WAVESAMPLINGRATE = 44100;
  CM_flowmode = CM_FLOWXONXOFF;
  const std::string msg = "c/ORMENTEL/DATA/MSG.WAV";
  for (SHORT type : {SHORT{7}, SHORT{10}, SHORT{11}}) {
    Family(ctx_, type);
    ASSERT_EQ(vp::port(ctx_, 19200, CM_FLOWXONXOFF), 0);
    const std::string name = type == 7 ? "c/ORMENTEL/DATA/MSG.VOX" : msg;
    std::filesystem::remove(root_ / name);
    modem_.clear();
    modem_.on("AT+VRX", "CONNECT\r\n" + audio + "\x10\x03OK\r\n");
    // Family 11's message ends on the caller's '#' once a block of the
    // sound card's samples is in the file.
    if (type == 11)
      SendWhen([&] { return Exists(msg) && std::filesystem::file_size(root_ / msg) > 44 + 102400; }, "\x10#");
    char key[VP_DTMFBUFLEN] = {};
    ASSERT_EQ(VP_devrecordfile(ctx_, "C:\\ORMENTEL\\DATA\\MSG.VOX", key), 0) << type;
    if (sender_.joinable()) sender_.join();
    const std::string file = Read(name);
    if (type == 7) {
      ASSERT_GE(file.size(), size_t{VP_HEADERLEN}) << type;
      EXPECT_TRUE(file.substr(VP_HEADERLEN) == audio) << type << ": " << file.size() - VP_HEADERLEN << " bytes";
    } else {
      const size_t at = file.find("data");
      ASSERT_NE(at, std::string::npos) << type;
      const std::string data = file.substr(at + 8);
      const std::string& want = type == 10 ? audio : samples;
      if (type == 10) {
        EXPECT_TRUE(data == want) << type << ": " << data.size() << " bytes";
      } else {
        EXPECT_GT(data.size(), 102400u);
      }
      EXPECT_TRUE(data == want.substr(0, data.size())) << type;
    }
    LONG speed = 0;
    SHORT flow = 0;
    ASSERT_EQ(CM_devgetcommparm(ctx_, &speed, &flow), 0);
    EXPECT_EQ(flow, CM_FLOWXONXOFF) << type;
    if (type == 7) {
      EXPECT_EQ(speed, 19200);
    }
  }
  CM_flowmode = CM_FLOWNONE;
}

}  // namespace
