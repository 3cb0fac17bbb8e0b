// The optional telephone features and the sound card: the template by the
// settings, Done and Cancel, the caller-ID command on the modem, the
// distinctive-ring answer modes, and the sound card's options.
#include "setup_fixture.h"

#include "kovdlg.h"
#include "vpdevice.h"

namespace {

using setuptest::Dialogs;

class Features : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    devdata_ = VP_devdata;
  }
  void TearDown() override {
    VP_devdata = devdata_;
    Dialogs::TearDown();
  }
  static LRESULT Line(HWND d, int id) { return SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0); }
  DEVDATA devdata_{};
};

TEST_F(Features, SpeakerPhoneOrDialerPanelAtStart) {
  for (SHORT phone : {SHORT{1}, SHORT{0}}) {
    OM_global.SPEAKERPHONE = phone;
    OM_global.DISPLAYMSG = 1;
    templates.clear();
    scripts[4857] = scripts[4876] = [&](HWND d) {
      EXPECT_EQ(IsDlgButtonChecked(d, 103), 1u);
      cmd(d, 103);
      cmd(d, 2);  // Cancel: kept
      return kovplat::kUiNoAnswer;
    };
    ASSERT_EQ(LV_wndsetspeakerphone(ctx_, 0), 0);
    EXPECT_EQ(templates.back(), phone ? 4857u : 4876u);
    EXPECT_EQ(OM_global.DISPLAYMSG, 1);
    scripts[4857] = scripts[4876] = [&](HWND d) {
      cmd(d, 103);
      cmd(d, 1);
      return kovplat::kUiNoAnswer;
    };
    ASSERT_EQ(LV_wndsetspeakerphone(ctx_, 0), 0);
    EXPECT_EQ(OM_global.DISPLAYMSG, 0);
  }
}

TEST_F(Features, CallerIdSwitchesTheModemOnlyAfterDone) {
  Open();
  VP_devtype = static_cast<DEVTYPE>(3);
  OM_global.CALLERIDENABLE = 0;
  // A modem without caller ID (no method configured): only the notice.
  Ini("[HARDWARE]\r\nCALLERID=0\r\n");
  ASSERT_EQ(LV_wndsetcallerid(ctx_, 0), 0);
  EXPECT_TRUE(Boxed("This feature is not available for your modem"));
  EXPECT_TRUE(templates.empty());
  Ini("[HARDWARE]\r\nCALLERID=2\r\n");
  OM_global.CALLERID = 2;
  scripts[4856] = [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 101), 0u);
    cmd(d, 101);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  modem_.clear();
  ASSERT_EQ(LV_wndsetcallerid(ctx_, 0), 0);
  EXPECT_EQ(OM_global.CALLERIDENABLE, 0);
  EXPECT_FALSE(modem_.received("AT#CID=2"));
  scripts[4856] = [&](HWND d) {
    cmd(d, 101);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndsetcallerid(ctx_, 0), 0);
  EXPECT_EQ(OM_global.CALLERIDENABLE, 2);
  EXPECT_TRUE(modem_.received("AT#CID=2")) << modem_.raw();
}

TEST_F(Features, DistinctiveRingAnswerModesPerPattern) {
  VP_devtype = static_cast<DEVTYPE>(8);  // offers distinctive ring
  OM_global.DRINGENABLE = 1;
  OM_global.DRING1 = 19;
  OM_global.DRING2 = 30;  // not one of the modes: shown as the voice system's
  OM_global.DRING3 = 0;
  std::string fourth;
  scripts[4822] = [&](HWND d) {
    EXPECT_EQ(Line(d, 105), 1);
    EXPECT_EQ(Line(d, 106), 3);
    EXPECT_EQ(Line(d, 107), 0);
    char t[64] = "";
    SendDlgItemMessage(d, 106, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(t));
    fourth = t;
    cmd(d, 102);  // off: the lists grey but keep their lines
    EXPECT_FALSE(enabled(d, 105));
    SendDlgItemMessage(d, 107, CB_SETCURSEL, 2, 0);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndsetdring(ctx_, 0), 0);
  EXPECT_EQ(fourth, "Ormentel Desk");
  EXPECT_EQ(OM_global.DRINGENABLE, 0);
  EXPECT_EQ(OM_global.DRING1, 19);
  EXPECT_EQ(OM_global.DRING2, -1);
  EXPECT_EQ(OM_global.DRING3, 25);
  OM_global.DRINGENABLE = -1;  // switched off for good: not offered
  templates.clear();
  ASSERT_EQ(LV_wndsetdring(ctx_, 0), 0);
  EXPECT_TRUE(templates.empty());
}

TEST_F(Features, SoundCardOptionsRateAndTheStoredTrack) {
  VP_devdata.samplerate = 8000;
  OMGLOBAL& g = OM_global;
  g.VENDOR = 3;
  g.WAVESAMPLINGRATE = 11025;
  g.CONVERTTOWAVE = 0;
  g.SBSPEAKERPHONEOPTION = 4;  // not a hold option: shown as Play CD
  g.SBOPERATOROPTION = 4;
  g.SBCDTRACKNUM = 12;
  scripts[4833] = [&](HWND d) {
    EXPECT_EQ(text(d, 113), "11025");
    EXPECT_EQ(Line(d, 120), 3);
    EXPECT_EQ(Line(d, 121), 0);  // System Beep
    EXPECT_EQ(text(d, 130), "12");  // no CD here: the stored track stays
    type(d, 113, "8000");
    cmd(d, 110);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndsetsound(ctx_, 0), 0);
  EXPECT_EQ(g.WAVESAMPLINGRATE, 0);  // the device's own rate
  EXPECT_EQ(g.CONVERTTOWAVE, 1);
  EXPECT_EQ(g.SBSPEAKERPHONEOPTION, 3);
  EXPECT_EQ(g.SBOPERATOROPTION, 4);
  EXPECT_EQ(g.SBCDTRACKNUM, 12);
  // Cancel after changes puts everything back.
  scripts[4833] = [&](HWND d) {
    EXPECT_EQ(text(d, 113), "8000");
    cmd(d, 110);
    SendDlgItemMessage(d, 121, CB_SETCURSEL, 1, 0);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndsetsound(ctx_, 0), 0);
  EXPECT_EQ(g.CONVERTTOWAVE, 1);
  EXPECT_EQ(g.SBOPERATOROPTION, 4);
  // Another model: only the wave file; operator option 3 shows unticked.
  g.VENDOR = 13;
  g.SBOPERATOROPTION = 3;
  scripts[4834] = [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 111), 0u);
    type(d, 113, "abc");  // not a number: the device's rate
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndsetsound(ctx_, 0), 0);
  EXPECT_EQ(g.SBOPERATOROPTION, 0);
  EXPECT_EQ(g.WAVESAMPLINGRATE, 0);
}

// A CD image of three tracks named in platform.ini: the spin runs from 1 to
// 3, a stored track beyond the disc shows as its last and Done stores it.
TEST_F(Features, SoundCardCountsTheTracksOfTheDisc) {
  WriteFile("cd/disc.bin", std::string(3 * 30 * 2352, '\0'));
  WriteFile("cd/disc.cue",
            "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n");
  WriteFile("platform.ini", kovtest::slurp((root_ / "platform.ini").string()) + "\n[MM]\nCDAUDIO=cd/disc.cue\n");
  OMGLOBAL& g = OM_global;
  g.VENDOR = 3;
  g.SBOPERATOROPTION = 3;
  g.SBCDTRACKNUM = 12;
  LRESULT range = 0;
  scripts[4833] = [&](HWND d) {
    range = SendDlgItemMessage(d, 131, KOVSPIN_GETRANGE, 0, 0);
    EXPECT_EQ(text(d, 130), "3");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndsetsound(ctx_, 0), 0);
  EXPECT_EQ(range, MAKELONG(1, 3));
  EXPECT_EQ(g.SBCDTRACKNUM, 3);
  EXPECT_EQ(Trace().find("cderr="), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Features, AdditionalFeaturesRowsByCallerIdAndSpeakerPhone) {
  Open();
  VP_devtype = static_cast<DEVTYPE>(3);
  const struct {
    const char* callerid;
    SHORT phone;
    UINT want;
  } cases[] = {{"2", 1, 4871}, {"2", 0, 4874}, {"0", 1, 4855}, {"-1", 0, 4875}};
  for (const auto& c : cases) {
    Ini(std::string("[HARDWARE]\r\nCALLERID=") + c.callerid + "\r\n");
    OM_global.SPEAKERPHONE = c.phone;
    templates.clear();
    bool caller_rows = false;
    auto script = [&](HWND d) {
      caller_rows = GetDlgItem(d, 221) != 0 && GetDlgItem(d, 222) != 0;
      cmd(d, 2);  // Escape ends it like Done
      return kovplat::kUiNoAnswer;
    };
    for (UINT id : {4871u, 4874u, 4855u, 4875u}) scripts[id] = script;
    EXPECT_EQ(LV_wndmodem(ctx_, 0), 0);
    ASSERT_FALSE(templates.empty());
    EXPECT_EQ(templates[0], c.want);
    EXPECT_EQ(caller_rows, c.want == 4871 || c.want == 4874);
  }
  // A row opens its dialog with the hub disabled.
  OM_global.SPEAKERPHONE = 1;
  bool disabled = false;
  scripts[4857] = [&](HWND d) {
    disabled = !IsWindowEnabled(GetParent(d));
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  scripts[4855] = [&](HWND d) {
    cmd(d, 223);
    EXPECT_TRUE(IsWindowEnabled(d));
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(LV_wndmodem(ctx_, 0), 0);
  EXPECT_TRUE(disabled);
}

}  // namespace
