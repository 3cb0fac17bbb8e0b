// The media's tests: WAVE files made from bytes, and an installation with
// the file sound device ("snd/" under the root) on the virtual clock.
#pragma once

#include "cm_fixture.h"
#include "lvmedia.h"
#include "omsupport.h"
#include "omviews.h"
#include "ormshell.h"
#include "kovtestfix.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace lvtest {

// Low byte first, as RIFF wants whatever the host's byte order: 0x1234 gives 34 12. Bits above the
// low 16 are dropped.
inline std::string u16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
inline std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A RIFF WAVE file; fmt and data given as bytes.
inline std::string riff(const std::string& fmt, const std::string& data, uint32_t datasize) {
  // datasize is written as given and never checked against data, so a test can claim 4000 bytes
  // and supply 8. No pad byte follows data of odd length.
  std::string body = "WAVE" + std::string("fmt ") + u32(static_cast<uint32_t>(fmt.size())) + fmt + "data" +
                     u32(datasize) + data;
  // The RIFF size comes from the real body, so it stays true even when datasize lies.
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}
inline std::string fmt(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits) {
  // For mono 16-bit at 11025 Hz this gives 22050 bytes a second and 2 bytes a frame, 16 bytes in
  // all.
  return u16(tag) + u16(ch) + u32(rate) + u32(rate * ch * bits / 8) + u16(static_cast<uint16_t>(ch * bits / 8)) +
         u16(bits);
}
inline std::string pcm16(const std::vector<int16_t>& s) {
  std::string d;
  for (int16_t v : s) d += u16(static_cast<uint16_t>(v));
  return d;
}
inline std::string wave16(const std::vector<int16_t>& s, uint32_t rate) {
  std::string d = pcm16(s);
  return riff(fmt(1, 1, rate, 16), d, static_cast<uint32_t>(d.size()));
}
inline std::vector<int16_t> samples16(const std::string& file) {
  std::vector<int16_t> out;
  // Takes the first "data" found anywhere, then skips the tag and its 4-byte size. That size is
  // ignored: samples run to the end of the file, and an odd last byte is dropped.
  size_t at = file.find("data");
  if (at == std::string::npos) return out;
  for (size_t i = at + 8; i + 1 < file.size(); i += 2)
    out.push_back(static_cast<int16_t>(uint8_t(file[i]) | uint8_t(file[i + 1]) << 8));
  return out;
}

class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Make("[MM]\nCard=hw:KovNoSuchCard\nWaveOut1=file:snd\nWaveIn1=file:snd\n[Modules]\nKOVSB95=kovsb95_adpcm\n");
    // Tests put IN.WAV in this folder for recording and read OUT1.WAV, OUT2.WAV and so on back
    // after playing.
    install_.WriteFile("snd/.keep", "");
    ctx_ = install_.ctx;
    saved_ = OM_global;
    // Family 9 converts in the program itself (family 3 goes through KOVWAVE).
    VP_devtype = 9;
    PP_devinitdata(ctx_);
    LV_soundrate = 11025;
    LV_usercommand = 0;
    std::snprintf(LV_voiceext, sizeof LV_voiceext, ".VOX");
  }
  void TearDown() override {
    OM_global = saved_;
    VP_devdataloadimage(&VP_devdata);
    // A stop left set here would cut short the next play.
    LV_usercommand = 0;
    install_.Remove();
  }
  std::string Read(const std::string& rel) { return kovtest::slurp((install_.root / rel).string()); }
  bool Exists(const std::string& rel) { return std::filesystem::exists(install_.root / rel); }

  cmtest::Install install_;
  HULINFO ctx_ = 0;
  OMGLOBAL saved_{};
  kovtest::VirtualClock clock_;
};

}  // namespace lvtest
