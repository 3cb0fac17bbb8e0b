// Family 11's sound through the wave devices (the platform's file device,
// in real time) while the scripted modem reports keys and events: the play
// of a prompt's WAVE twin whole and in order, stopped by a key; the formats
// and devices it refuses; recordings ended by a key, a tone or the time
// limit, each leaving a WAVE file with true sizes.
#include "cm_fixture.h"
#include "kovtestfix.h"
#include "vpinternal.h"
#include "vpis101.h"
#include "vpvoice.h"

#include "ul_wave.h"

#include <cstring>
#include <fstream>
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

class Is101Wave : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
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
    Bench::TearDown();
  }
  void Devices(const std::string& mm) { WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n" + mm); }
  std::string Read(const std::string& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The modem reports bytes once the condition holds (bounded).
  void SendWhen(std::function<bool()> cond, const std::string& bytes) {
    sender_ = std::thread([this, cond, bytes] {
      if (kovtest::wait_until(cond, 10000)) modem_.send(bytes);
    });
  }
  bool Exists(const std::string& rel) { return std::filesystem::exists(root_ / rel); }
  std::thread sender_;
};

TEST_F(Is101Wave, PlaysTheWaveTwinWholeAndInOrder) {
  // More than two device blocks, so the blocks follow each other.
  const std::string data = ramp(70000);
  WriteFile("c/ORMENTEL/DATA/GREET.WAV", wave(16, 44100, data));
  char keys[VP_DTMFBUFLEN] = {};
  ASSERT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, 0, 1, keys), 0);
  EXPECT_STREQ(keys, "");
  const std::string out = Read("out/OUT1.WAV");
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(out.substr(44), data);
  EXPECT_EQ(out.substr(24, 4), u32(44100));
}

TEST_F(Is101Wave, AKeyStopsThePlay) {
  WriteFile("c/ORMENTEL/DATA/LONG.WAV", wave(16, 8000, ramp(8000 * 20)));
  SendWhen([&] { return Exists("out/OUT1.WAV"); }, "\x10" "5");
  char keys[VP_DTMFBUFLEN] = {};
  const DWORD ms = cmtest::Elapsed([&] {
    ASSERT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", 0, 0, 3, keys), 0);
  });
  EXPECT_STREQ(keys, "5");
  EXPECT_LT(ms, 15000u);  // not the 20 s of the file
  const std::string out = Read("out/OUT1.WAV");
  EXPECT_LT(out.size(), 44u + 8000 * 2 * 15);
}

TEST_F(Is101Wave, RefusedFormsAndMissingDevices) {
  WriteFile("c/ORMENTEL/DATA/NARROW.WAV", wave(8, 8000, std::string(800, '\x80')));
  WriteFile("c/ORMENTEL/DATA/OK.WAV", wave(16, 8000, ramp(80)));
  char keys[VP_DTMFBUFLEN] = {};
  EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\NARROW.VOX", 0, 0, 1, keys), VPERR_WAVEFORM);
  EXPECT_FALSE(Exists("out/OUT1.WAV"));  // refused before the device opened
  EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\NONE.VOX", 0, 0, 1, keys), VPERR_OPENFILE);
  Devices("[MM]\nWaveOut1=file:out\n");
  EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\OK.VOX", 0, 0, 1, keys), VPERR_NOWAVEDEVICE);
  Devices("[MM]\nWaveOut1=file:nowhere\n");
  EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\OK.VOX", 0, 0, 1, keys), VPERR_NOWAVEOUT);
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
      EXPECT_GE(wf.datasize, 11025u * 2) << c.what;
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
