// The media's dialogs on a real X server (Xvfb, no window manager), driven
// by xdotool: the play panel plays a file to the sound card (the file sound
// device) with Replay and stops it with Stop; the record dialog shows its
// settings; the bits question and the pick-up notice take the mouse and the
// keyboard. The screen shows what the headless render holds.
#include "lvmedia.h"
#include "om_x11_fixture.h"
#include "omsupport.h"
#include "ormshell.h"

#include <functional>
#include <memory>

namespace {

std::string u16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Seconds of a tone as a 16-bit mono WAVE file at 11025 Hz.
std::string tone(int seconds) {
  std::string d;
  for (int i = 0; i < 11025 * seconds; ++i) d += u16(static_cast<uint16_t>((i % 25) * 800 - 10000));
  const std::string fmt = u16(1) + u16(1) + u32(11025) + u32(22050) + u16(2) + u16(16);
  const std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(static_cast<uint32_t>(d.size())) + d;
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

bool g_seen = false;  // Stop enabled and Replay disabled during the play

class MediaX11 : public cmtest::OnX11 {
 protected:
  std::string PlatformIni() const override { return "[MM]\nCard=hw:KovNoSuchCard\nWaveOut1=file:snd\nWaveIn1=file:snd\n"; }
  void SetUp() override {
    OnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    install.WriteFile("snd/.keep", "");
    OM_global.WAVESUPPORT = 1;
    std::snprintf(LV_voiceext, sizeof LV_voiceext, ".WAV");
    OM_global.HANDSETSUPPORT = 1;
    OM_global.MODEMEXTSPEAKER = 1;
    OM_global.wavecard = 1;
    OM_global.LOCALOUTPUT = 1;
    OM_global.PLAYVOLUME = 100;
    OM_global.PLAYVOLUMESUPPORT = 1;
  }
  // The xdotool steps for the dialog of template id, given its window.
  void drive(UINT id, const std::function<std::vector<std::string>(HWND)>& script) {
    NewDriver("media.ppm");
    kovplat::ui_set_answer_hook([this, id, script](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::Dialog && p.type == id && !driver->running()) {
        SetWindowPos(p.dialog, 0, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        driver->start(script(p.dialog), p.dialog);
      }
      return kovplat::kUiRunLoop;
    });
  }
};

using cmtest::click;

TEST_F(MediaX11, ReplayAndStopOnTheSoundCard) {
  install.WriteFile("c/V/TONE.WAV", tone(20));
  drive(4801, [&](HWND d) {
    return std::vector<std::string>{"search --sync --name '^Playing File$' sleep 0.5", "SHOT", click(d, 236),
                                    "sleep 1.5", "SHOT", click(d, 237), "sleep 0.5", "SHOT", click(d, 2)};
  });
  // While the play runs, the panel's Stop is the one button enabled.
  const UINT_PTR probe = SetTimer(0, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    if (VP_devdata.localbusy && LV_mediawindow && IsWindowEnabled(GetDlgItem(LV_mediawindow, 237)) &&
        !IsWindowEnabled(GetDlgItem(LV_mediawindow, 236)))
      g_seen = true;
  });
  g_seen = false;
  ASSERT_EQ(LV_wndplayfile(install.ctx, 0, "C:\\V\\TONE.WAV"), 0);
  KillTimer(0, probe);
  EXPECT_EQ(driver->finish(), 0);
  EXPECT_TRUE(g_seen);
  EXPECT_EQ(driver->diffs, (std::vector<long>{0, 0, 0}));
  // Stop ended the play early; what was played is the file's start.
  const std::string out = kovtest::slurp((install.root / "snd/OUT1.WAV").string());
  const std::string in = kovtest::slurp((install.root / "c/V/TONE.WAV").string());
  ASSERT_GT(out.size(), 44u + 22050);
  EXPECT_LT(out.size(), in.size());
  EXPECT_EQ(out.substr(44, 22050), in.substr(44, 22050));
}

TEST_F(MediaX11, TheRecordDialogShowsItsSettings) {
  VP_devdata.nbits = 2;
  VP_devdata.bitschoice[0] = 2;
  VP_devdata.bitschoice[1] = 4;
  OM_global.WAVESUPPORT = 0;
  std::snprintf(LV_voiceext, sizeof LV_voiceext, ".VOX");
  OM_global.LOCALINPUT = 0;
  OM_global.LOCALBITSPERSAMPLE = 4;
  install.WriteFile("c/V/G.TXT", "Greeting\r\nThank you for calling.\r\n");
  drive(4804, [&](HWND d) {
    return std::vector<std::string>{"search --sync --name '^Record File - ' sleep 0.5", "SHOT", click(d, 5)};
  });
  ASSERT_EQ(LV_recordvoicefile(install.ctx, 0, "C:\\V\\G.VOX"), 0);
  EXPECT_EQ(driver->finish(), 0);
  EXPECT_EQ(driver->diffs, (std::vector<long>{0}));
}

TEST_F(MediaX11, BitsQuestionAndPickupNoticeByMouseAndKeys) {
  VP_devdata.nbits = 2;
  VP_devdata.bitschoice[0] = 2;
  VP_devdata.bitschoice[1] = 4;
  drive(4844, [&](HWND d) {
    // The first button has the focus: Space picks "2 Bits".
    const std::string name = "'^Select Bits Per Sample for Voice File$'";
    return std::vector<std::string>{"search --sync --name " + name + " sleep 0.5", "SHOT",
                                    "search --sync --name " + name + " windowfocus --sync %@ sleep 0.2 key space sleep 0.3",
                                    "SHOT", click(d, 1)};
  });
  SHORT bits = 0, cancelled = 9;
  ASSERT_EQ(LV_wndaskbps(install.ctx, 0, &bits, &cancelled), 0);
  EXPECT_EQ(driver->finish(), 0);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(bits, 2);
  EXPECT_EQ(driver->diffs, (std::vector<long>{0, 0}));

  // The notice waits 30 seconds unless Enter goes on at once.
  OM_global.ASKPICKUPTIME = 30;
  drive(4868, [&](HWND) {
    return std::vector<std::string>{
        "search --sync --name '^Play/Record voice file$' sleep 0.5", "SHOT",
        "search --sync --name '^Play/Record voice file$' windowfocus --sync %@ sleep 0.2 key Return sleep 0.3"};
  });
  const DWORD start = GetTickCount();
  ASSERT_EQ(LV_askhandset(install.ctx, 0, &cancelled), 0);
  EXPECT_EQ(driver->finish(), 0);
  EXPECT_EQ(cancelled, 0);
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_EQ(driver->diffs, (std::vector<long>{0}));
}

}  // namespace
