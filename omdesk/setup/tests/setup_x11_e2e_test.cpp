// The Setup dialog on a real X server (Xvfb, no window manager), driven by
// xdotool: the hub opens Communications by a mouse click, a dial prefix is
// typed and OK pressed with Enter, the hub closes with Done. The screen
// shows what the headless render holds; the prefix is in [GENERAL].
// Re-configure Modem with simulated modems on COM2 and COM4: COM2 picked by
// a click and taken with OK.
#include "e2e_support.h"
#include "lbsetup.h"
#include "om_x11_fixture.h"
#include "omsupport.h"
#include "ormshell.h"
#include "vpdevice.h"

#include <memory>

namespace {

class SetupX11 : public cmtest::OnX11 {
 protected:
  void SetUp() override {
    OnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    install.WriteFile("c/ORMENTEL/DATA/OMDESK.INI", "[GENERAL]\r\nDIALPREFIX=\r\n");
    OM_global.SCRIPTFUNCTION = 26;
    OM_global.DIALPREFIX[0] = 0;
    OM_global.ANSWERRING = 3;
    OM_global.MAXFAXSENDRATE = OM_global.MAXFAXRECVRATE = 6;
  }
};

using cmtest::click;

TEST_F(SetupX11, CommunicationsFromTheHubByMouseAndKeyboard) {
  NewDriver("setup.ppm");
  HWND comm = 0;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiRunLoop;
    SetWindowPos(p.dialog, 0, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (p.type == 4841 && !driver->running()) {
      driver->start({"search --sync --name '^Setup Ormentel$' sleep 0.5", "SHOT", click(p.dialog, 214),
                     "search --sync --name '^Set Communications Parameters$' sleep 0.5", "SHOT",
                     "type --delay 60 '9,'", "sleep 0.3", "SHOT", "key Return", "sleep 0.5", click(p.dialog, 1)},
                    p.dialog);
    } else if (p.type == 4835) {
      comm = p.dialog;
      driver->set_shot_window(p.dialog);
    }
    return kovplat::kUiRunLoop;
  });
  ASSERT_EQ(LB_wndsetup(install.ctx), 0);
  EXPECT_EQ(driver->finish(), 0);
  EXPECT_NE(comm, static_cast<HWND>(0));
  EXPECT_EQ(driver->diffs, (std::vector<long>{0, 0, 0}));
  EXPECT_STREQ(OM_global.DIALPREFIX, "9,");
  char v[UL_INIVALUESIZE] = "";
  GetPrivateProfileString("GENERAL", "DIALPREFIX", "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
  EXPECT_STREQ(v, "9,");
}

}  // namespace

namespace {

TEST_F(SetupX11, ReconfigureModemPicksAPortByMouse) {
  e2e::SimLine com2(4, "family3"), com4(4, "family3");
  ASSERT_TRUE(com2.ctl().connected()) << com2.log();
  ASSERT_TRUE(com4.ctl().connected()) << com4.log();
  const std::string none = (install.root / "no-such-tty").string();
  install.WriteFile("platform.ini", "[COMM]\nCOM1=" + none + "\nCOM2=" + com2.link() + "\nCOM3=" + none +
                                        "\nCOM4=" + com4.link() + "\n");
  OM_global.COMPORT = 1;
  OM_global.FOREGROUND = 1;
  NewDriver("modem.ppm");
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiRunLoop;
    SetWindowPos(p.dialog, 0, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (p.type == 570 && !driver->running())
      driver->start({"search --sync --name '^Re-configure Modem$' sleep 0.5", "SHOT", click(p.dialog, 102), "SHOT",
                     click(p.dialog, 1)},
                    p.dialog);
    return kovplat::kUiRunLoop;
  });
  SHORT result = 9;
  ASSERT_EQ(OM_configure(install.ctx, 0, &result), 0);
  EXPECT_EQ(driver->finish(), 0);
  EXPECT_EQ(driver->diffs, (std::vector<long>{0, 0}));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(OM_global.COMPORT, 2);
  CM_devclose(install.ctx);
}

}  // namespace
