// The settings changed in every setup dialog reach the program INI file:
// OK in each, then the end of the program (the settings' save and the
// preferences' save); the file equals a checked-in one, crudini reads it,
// the .BCK holds the file as it was before the preferences were written,
// and a new start reads every value back. Cancel changes nothing, and the
// debug levels never reach the file.
#include "setup_fixture.h"

#include "omsettings.h"
#include "vpdevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using setuptest::Dialogs;
namespace fs = std::filesystem;

std::string Crudini(const fs::path& file, const std::string& section, const std::string& key) {
  std::string cmd = "crudini --get '" + file.string() + "' '" + section + "' '" + key + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "<no crudini>";
  char buf[256] = {};
  std::string out;
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0) return "<missing>";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class Golden : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    fixtures_ = std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/";
    ini_ = root_ / "c/ORMENTEL/DATA/OMDESK.INI";
    WriteFile("c/ORMENTEL/DATA/OMDESK.INI", kovtest::slurp(fixtures_ + "OMDESK.INI"));
    WriteFile("c/ORMENTEL/DATA/COUNTRY.INI", kovtest::slurp(fixtures_ + "COUNTRY.INI"));
    devdata_ = VP_devdata;
    VP_devdata.nbits = 2;
    VP_devdata.bitschoice[0] = 2;
    VP_devdata.bitschoice[1] = 4;
    VP_devdata.defbits = 4;
    ASSERT_EQ(OM_globalopen(ctx_), 0);
    OM_global.langinst = lang_;
    OM_saveanswer = -1;
  }
  void TearDown() override {
    OM_globalclose(ctx_);
    VP_devdata = devdata_;
    Dialogs::TearDown();
  }
  // Runs every dialog that edits the settings, driven by fn per template
  // (the fn presses OK or Cancel itself).
  void RunAll(const std::function<void(UINT, HWND)>& fn) {
    for (UINT id : {4835u, 4818u, 4806u, 4839u, 4842u})
      scripts[id] = [&fn, id](HWND d) {
        fn(id, d);
        if (setuptest::Open(d)) cmd(d, 2);
        return kovplat::kUiNoAnswer;
      };
    EXPECT_EQ(FQ_wndsetparm(ctx_, 0), 0);
    EXPECT_EQ(LV_setgenparm(ctx_, 0), 0);
    EXPECT_EQ(LV_wndsetparm(ctx_, 0), 0);
    EXPECT_EQ(LV_wndsetfaxforward(ctx_, 0), 0);
    EXPECT_EQ(LB_wndselectscript(ctx_, 0), 0);
  }
  // The end of the program: the settings, then the preferences.
  void Exit() {
    kovplat::ui_push_answer(IDYES);
    ASSERT_EQ(OM_globalsave(ctx_), 0);
    before_prefs_ = kovtest::slurp(ini_);
    PARMBLOCK block{};
    ORM.pollPeriod = 29;
    ASSERT_EQ(ORM_saveparm(ctx_, &block), 0);
  }
  std::string fixtures_;
  fs::path ini_;
  std::string before_prefs_;
  DEVDATA devdata_{};
};

void Edit(UINT id, HWND d) {
  auto type = [d](int field, const char* s) { SetDlgItemText(d, field, s); };
  auto press = [d](int button) {
    SendMessage(d, WM_COMMAND, MAKELONG(button, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(d, button)));
  };
  switch (id) {
    case 4835:  // communications
      type(270, "9,");
      type(271, "#");
      type(273, "ATZ&F");
      type(280, "5");
      type(294, "3");
      type(297, "2");
      SendDlgItemMessage(d, 190, CB_SETCURSEL, 3, 0);
      SendDlgItemMessage(d, 183, CB_SETCURSEL, 1, 0);
      SendDlgItemMessage(d, 281, CB_SETCURSEL, 2, 0);
      break;
    case 4818:  // system information
      type(101, "Night Desk");
      type(102, "Kov Works");
      type(103, "1 Long Road");
      type(104, "Springfield 12345");
      type(105, "desk@example.org");
      type(106, "+1 555 0199");
      type(107, "+1 555 0123");
      break;
    case 4806:  // voice parameters
      type(102, "8");
      type(103, "120");
      type(106, "90");
      type(109, "25");
      type(110, "4");
      SendDlgItemMessage(d, 112, CB_SETCURSEL, 0, 0);
      break;
    case 4839:  // fax forward
      type(120, "4321");
      type(121, "212");
      type(123, "1");
      type(124, "7");
      type(125, "11");
      break;
    case 4842:  // the answer mode: the advanced script
      press(106);
      break;
    default: return;
  }
  press(1);
}

TEST_F(Golden, EveryDialogsOkReachesTheIniAndComesBack) {
  const std::string old = kovtest::slurp(ini_);
  RunAll(Edit);
  OM_global.DEBUG = 3;  // as the trace window's menu would set them
  OM_global.SAVEDEBUG = 0;
  Exit();
  const std::string now = kovtest::slurp(ini_);
  const std::string golden = kovtest::slurp(std::string(std::getenv("KOV_SOURCE_DIR")) +
                                            "/omdesk/setup/tests/golden/OMDESK.INI");
  if (std::getenv("KOV_WRITE_GOLDEN")) kovtest::write_file(std::getenv("KOV_WRITE_GOLDEN"), now);
  EXPECT_EQ(now, golden);
  EXPECT_EQ(kovtest::slurp(root_ / "c/ORMENTEL/DATA/OMDESK.BCK"), before_prefs_);
  EXPECT_NE(before_prefs_, old);
  // A reader we did not write sees the values.
  EXPECT_EQ(Crudini(ini_, "GENERAL", "DIALPREFIX"), "9,");
  EXPECT_EQ(Crudini(ini_, "GENERAL", "COMPANYNAME"), "Kov Works");
  EXPECT_EQ(Crudini(ini_, "GENERAL", "USERNAME"), "Night Desk");
  EXPECT_EQ(Crudini(ini_, "KOVFAX1", "ANSWERRING"), "5");
  EXPECT_EQ(Crudini(ini_, "VOICE", "MAXRECORDTIME"), "120");
  EXPECT_EQ(Crudini(ini_, "VOICE", "FAXBACKPASSWORD"), "4321");
  EXPECT_EQ(Crudini(ini_, "KOVFAX1", "DEBUG"), "0");
  EXPECT_EQ(Crudini(ini_, "KOVFAX1", "SAVEDEBUG"), "1");
  // A new start reads each value back.
  OM_globalclose(ctx_);
  OM_global = OMGLOBAL{};
  ASSERT_EQ(OM_globalopen(ctx_), 0);
  const OMGLOBAL& g = OM_global;
  EXPECT_STREQ(g.DIALPREFIX, "9,");
  EXPECT_STREQ(g.DIALSUFFIX, "#");
  EXPECT_STREQ(g.INITSTRING, "ATZ&F");
  EXPECT_EQ(g.ANSWERRING, 5);
  EXPECT_EQ(g.DIALRETRY, 3);
  EXPECT_EQ(g.DIALRETRYDELAY, 2);
  EXPECT_EQ(g.MAXFAXSENDRATE, 4);
  EXPECT_EQ(g.SENDRECVOPTION, 1);
  EXPECT_EQ(g.SPEAKER, 2);
  EXPECT_STREQ(g.USERNAME, "Night Desk");
  EXPECT_STREQ(g.FAXNUMBER, "+1 555 0199");
  EXPECT_EQ(g.TIMEOUT, 8);
  EXPECT_EQ(g.MAXRECORDTIME, 120);
  EXPECT_EQ(g.LOCALRECORDTIMEOUT, 90);
  EXPECT_EQ(g.OPERATORTIMEOUT, 25);
  EXPECT_EQ(g.MAXERRORLOOP, 4);
  EXPECT_EQ(g.BITSPERSAMPLE, 2);
  EXPECT_EQ(g.FAXBACKPASSWORD, 4321);
  EXPECT_STREQ(g.SEARCHPREFIX, "212");
  EXPECT_EQ(g.MINDIGITS, 7);
  EXPECT_EQ(g.MAXDIGITS, 11);
  EXPECT_EQ(g.DEBUG, 0);
}

TEST_F(Golden, CancelLeavesTheIniByteForByte) {
  const std::string old = kovtest::slurp(ini_);
  RunAll([](UINT id, HWND d) {
    for (int field : {270, 101, 102, 102, 120}) SetDlgItemText(d, field, "1");
    if (id == 4835 || id == 4806) SendMessage(d, WM_COMMAND, 3, 0);  // Default first
    SendMessage(d, WM_COMMAND, 2, 0);
  });
  EXPECT_EQ(kovtest::slurp(ini_), old);
  // Nothing changed: the end of the program writes nothing either.
  ASSERT_EQ(OM_globalsave(ctx_), 0);
  EXPECT_EQ(kovtest::slurp(ini_), old);
}

}  // namespace
