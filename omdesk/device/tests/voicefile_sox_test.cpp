// Voice files in WAVE form as an outside tool reads them: soxi sees the
// rate, the width and every sample that was written.
#include "cm_fixture.h"
#include "vpdevice.h"
#include "vpvoicefile.h"

#include <cstdio>
#include <string>

namespace {

// Gives back what the command printed. The exit status is dropped, so a failed start and a command
// that prints nothing look alike: an empty string.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST(VoiceFileSox, SoxiReadsOurWaveFiles) {
  if (Shell("command -v soxi").empty()) GTEST_SKIP() << "soxi is not installed";
  cmtest::Install install;
  install.Make("");
  std::filesystem::create_directories(install.root / "c/V");
  XP_devinitdata(install.ctx);
  for (SHORT bits : {8, 16}) {
    VOICEFILE vf{};
    vf.wave = 1;
    vf.bits = bits;
    ASSERT_EQ(LV_writefileopen(install.ctx, "C:\\V\\S.WAV", &vf), 0);
    std::string block(800, '\x40');
    for (int i = 0; i < 5; ++i) ASSERT_EQ(LV_writefile(install.ctx, &vf, reinterpret_cast<const BYTE*>(block.data()), 800), 0);
    LV_writefileclose(install.ctx, &vf);
    std::string file = (install.root / "c/V/S.WAV").string();
    EXPECT_EQ(Shell("soxi -r '" + file + "'"), "8000\n");
    EXPECT_EQ(Shell("soxi -b '" + file + "'"), std::to_string(bits) + "\n");
    // Five blocks of 800 bytes are 4000 bytes: 4000 samples at 8 bits, 2000 at 16.
    EXPECT_EQ(Shell("soxi -s '" + file + "'"), std::to_string(4000 * 8 / bits) + "\n");
  }
  // VP_devdata is global and was changed by XP_devinitdata, so it is loaded again for the tests
  // that follow.
  VP_devdataloadimage(&VP_devdata);
  install.Remove();
}

}  // namespace
