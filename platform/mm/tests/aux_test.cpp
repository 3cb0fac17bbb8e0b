// The auxiliary-audio calls: devices from platform.ini [MM] that the mixer
// has, volumes scaled between 0-FFFFh and the element's range, and (only on
// a machine with a card) the card's own mixer.
#include "win32.h"
#include "kovtestfix.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <string>

using kovtest::TempRoot;

namespace {

void UseFile(const TempRoot& root, const std::string& mm, const std::string& mixer) {
  root.write("mixer.txt", mixer);
  root.write("platform.ini", "[MM]\nMixerFile=" + root.host("mixer.txt") + "\n" + mm);
}

TEST(Aux, DefaultLinesThatTheMixerHasInConfiguredOrder) {
  TempRoot root;
  UseFile(root, "", "Master 0 31 31 15\nMic 0 100 50 50\nPCM 0 255 0 0\n");
  ASSERT_EQ(auxGetNumDevs(), 2u);  // Mic and Master; no Line, PCM not named
  AUXCAPSA caps{};
  ASSERT_EQ(auxGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wPid, 403);
  EXPECT_STREQ(caps.szPname, "Mic");
  ASSERT_EQ(auxGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wPid, 405);
  EXPECT_EQ(caps.wTechnology, AUXCAPS_AUXIN);
  EXPECT_EQ(auxGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(auxGetDevCapsA(0, &caps, 10), MMSYSERR_INVALPARAM);
}

TEST(Aux, ConfiguredElementsAndProductIds) {
  TempRoot root;
  UseFile(root, "Aux1=Capture,403\nAux2=Speaker,405\n", "Master 0 31 0 0\nSpeaker 0 31 0 0\nCapture 0 63 0 0\n");
  ASSERT_EQ(auxGetNumDevs(), 2u);
  AUXCAPSA caps{};
  auxGetDevCapsA(0, &caps, sizeof caps);
  EXPECT_STREQ(caps.szPname, "Capture");
  auxGetDevCapsA(1, &caps, sizeof caps);
  EXPECT_EQ(caps.wPid, 405);
}

TEST(Aux, VolumesScaleToTheElementRangePerChannel) {
  TempRoot root;
  UseFile(root, "", "Master 0 31 31 0\n");
  DWORD v = 0;
  ASSERT_EQ(auxGetVolume(0, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x0000FFFFu);  // left full, right off
  ASSERT_EQ(auxSetVolume(0, 0x8000FFFFu), MMSYSERR_NOERROR);
  EXPECT_EQ(root.read("mixer.txt"), "Master 0 31 31 16\n");
  ASSERT_EQ(auxSetVolume(0, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(root.read("mixer.txt"), "Master 0 31 0 0\n");
  ASSERT_EQ(auxSetVolume(0, 0xFFFFFFFFu), MMSYSERR_NOERROR);
  auxGetVolume(0, &v);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(auxSetVolume(1, 0), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(auxGetVolume(0, nullptr), MMSYSERR_INVALPARAM);
}

TEST(Aux, NoCardNoDevices) {
  TempRoot root;
  root.write("platform.ini", "[MM]\nCard=hw:99\n");
  EXPECT_EQ(auxGetNumDevs(), 0u);
  DWORD v = 7;
  EXPECT_EQ(auxGetVolume(0, &v), MMSYSERR_BADDEVICEID);
}

// The card's own mixer: a volume set on a configured element reads back.
TEST(Aux, AlsaCardRoundTrip) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, "default", 0) < 0) GTEST_SKIP() << "no sound card";
  snd_ctl_close(ctl);
  TempRoot root;
  root.write("platform.ini", "[MM]\n");
  UINT n = auxGetNumDevs();
  if (n == 0) GTEST_SKIP() << "the card has none of the default elements";
  DWORD before = 0, after = 0;
  ASSERT_EQ(auxGetVolume(0, &before), MMSYSERR_NOERROR);
  ASSERT_EQ(auxSetVolume(0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(auxGetVolume(0, &after), MMSYSERR_NOERROR);
  EXPECT_EQ(after, 0u);
  auxSetVolume(0, before);
}

}  // namespace
