// sndPlaySoundA: no sound without a PCM wave file or without a device, and
// a stop that always succeeds.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <string>

using kovtest::TempRoot;

namespace {

// A RIFF WAVE of 8-bit mono samples at 8000 Hz.
std::string wave(size_t samples) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string fmt = std::string("fmt ") + u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(8000) +
                    std::string("\x01\x00\x08\x00", 4);
  std::string data = std::string("data") + u32(static_cast<uint32_t>(samples)) + std::string(samples, '\x80');
  return std::string("RIFF") + u32(static_cast<uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

TEST(Sound, NoFileNoWaveNoDeviceGiveFalse) {
  TempRoot root;
  root.write("c/ORM/SCRIPT1/PHONE.WAV", wave(800));
  root.write("c/ORM/SCRIPT1/NOTWAVE.WAV", "RIFX....");
  // A card name that no machine has stands for a machine without sound.
  root.write("platform.ini", "[MM]\nCard=hw:KovNoSuchCard\n");
  EXPECT_EQ(sndPlaySoundA("C:\\ORM\\SCRIPT1\\MISSING.WAV", SND_ASYNC), FALSE);
  EXPECT_EQ(sndPlaySoundA("C:\\ORM\\SCRIPT1\\NOTWAVE.WAV", SND_ASYNC), FALSE);
  EXPECT_EQ(sndPlaySoundA("C:\\ORM\\SCRIPT1\\PHONE.WAV", SND_ASYNC | SND_NODEFAULT), FALSE);
  EXPECT_EQ(sndPlaySoundA(nullptr, 0), TRUE);
}

}  // namespace
