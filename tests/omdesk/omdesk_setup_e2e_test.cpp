// The modem dialogs on simulated modems: Re-configure Modem probes COM1-COM4
// (a missing port, a held one, a silent one, simulators on COM2 and COM4,
// the last preselected), a simulator gone before OK keeps the dialog open,
// and About Modem shows what the simulator says about itself.
#include "e2e_support.h"

#include "cmport.h"
#include "kovptymodem.h"
#include "kovtestfix.h"
#include "kovul.h"
#include "lbsetup.h"
#include "ormshell.h"
#include "vpdevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture builds a throwaway installation whose four ports each stand for one case, and drives
// the modem dialogs without a user. A test stores a script in scripts_ under a dialog's number and
// then calls the OM_ function; the answer hook set in SetUp runs that script on the open dialog
// before the call returns. Dialogs with no script are taken as error dialogs, and their texts
// collect in shown_ for Shown to search.
class ModemDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "omsetup.XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    setenv("KOV_ROOT", root_.c_str(), 1);
    for (const char* d : {"c/ORMENTEL/DATA", "c/ORMENTEL/TEMP", "c/ORMENTEL/PROGRAM"}) fs::create_directories(root_ / d);
    kovtest::write_file(root_ / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    kovtest::write_file(root_ / "c/ORMENTEL/DATA/OMDESK.INI", "[KOVFAX1]\r\nCOMPORT=1\r\nXONXOFF=1\r\nFAXCLASS=0\r\n");
    silent_.otherwise("");
    // COM1 names a path that is never created under the fresh root, so that port is missing; COM3
    // is a pty with no simulator behind it.
    kovtest::write_file(root_ / "platform.ini", "[COMM]\nCOM1=" + (root_ / "no-such-tty").string() +
                                                    "\nCOM2=" + com2_.link() + "\nCOM3=" + silent_.slave() +
                                                    "\nCOM4=" + com4_.link() + "\n");
    ASSERT_TRUE(com2_.ctl().connected()) << com2_.log();
    ASSERT_TRUE(com4_.ctl().connected()) << com4_.log();
    ASSERT_EQ(UL_open(&ctx_), 0);
    ASSERT_EQ(UL_setenvpath(ctx_), 0);
    lang_ = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang_, HINSTANCE{});
    LoadLibrary("KOVDLG.DLL");
    // OM_global outlives a single test, so it is cleared here to keep one test's COMPORT out of
    // the next.
    OM_global = OMGLOBAL{};
    OM_global.langinst = lang_;
    OM_global.FOREGROUND = 1;
    DWORD inst = lang_;
    UL_setparm(ctx_, ULPARM_LANGINST, &inst);
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) {
      if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiNoAnswer;
      auto it = scripts_.find(p.type);
      if (it != scripts_.end()) return it->second(p.dialog);
      std::string all;  // the error dialog: its texts
      for (HWND c = GetWindow(p.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[256] = "";
        GetWindowText(c, t, sizeof t);
        all += std::string(t) + "\n";
      }
      shown_.push_back(all);
      return kovplat::kUiNoAnswer;
    });
  }
  void TearDown() override {
    // The hook captures this, so it must be gone before the fixture is destroyed.
    kovplat::ui_set_answer_hook(nullptr);
    CM_devclose(ctx_);
    UL_close(ctx_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static void Cmd(HWND d, int id) {
    // SendMessage returns only after the dialog has handled the click, so a script can check the
    // outcome on its next line.
    SendMessage(d, WM_COMMAND, MAKELONG(id, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(d, id)));
  }
  static std::string Text(HWND d, int id) {
    char t[256] = "";
    GetDlgItemText(d, id, t, sizeof t);
    return t;
  }
  bool Shown(const std::string& part) const {
    for (const std::string& s : shown_)
      if (s.find(part) != std::string::npos) return true;
    return false;
  }

  fs::path root_;
  // As members, the simulators exist before SetUp runs, which needs their links for platform.ini.
  e2e::SimLine com2_{4, "family3"}, com4_{4, "family3"};
  kovtest::PtyModem silent_;
  HULINFO ctx_ = 0;
  HINSTANCE lang_ = 0;
  std::map<UINT, std::function<int(HWND)>> scripts_;
  std::vector<std::string> shown_;
};

TEST_F(ModemDialogs, PortsProbedHeldPortAndASimulatorGoneBeforeOk) {
  // COM3 held by another program: not available.
  HANDLE held = CreateFile("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::vector<std::string> available, attached;
  scripts_[570] = [&](HWND d) {
    // Port n has its "available" text in control 210 + n and its "attached" text in 220 + n, so
    // COM4 is read from 214 and 224.
    for (int n = 1; n <= 4; ++n) {
      available.push_back(Text(d, 210 + n));
      attached.push_back(Text(d, 220 + n));
    }
    EXPECT_EQ(SendDlgItemMessage(d, 104, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 103)));
    Cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  // Starts at a value neither outcome gives: OK leaves 0, Cancel 1.
  SHORT result = 9;
  ASSERT_EQ(OM_configure(ctx_, 0, &result), 0);
  // COM3 must be free again for the second run, which expects it available but without a modem.
  CloseHandle(held);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(available, (std::vector<std::string>{"No", "Yes", "No", "Yes"}));
  EXPECT_EQ(attached, (std::vector<std::string>{"No", "Yes", "No", "Yes"}));
  EXPECT_EQ(OM_global.COMPORT, 4);
  // A silent modem: the port is there, no modem answers.
  scripts_[570] = [&](HWND d) {
    EXPECT_EQ(Text(d, 213), "Yes");
    EXPECT_EQ(Text(d, 223), "No");
    // The simulator on COM4 quits before OK: the dialog stays.
    com4_.kill_now();
    // The failed OK raises its error dialog inside this call, and the hook records it in shown_.
    // The Cancel after it is what ends the dialog, hence the result 1.
    Cmd(d, 1);
    Cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(OM_configure(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 1);
  // Either text will do, as the lost simulator may show as a dead port or as a missing reply.
  EXPECT_TRUE(Shown("There is no response from the modem") || Shown("The comm port is not available"))
      << (shown_.empty() ? "" : shown_.back());
  EXPECT_EQ(OM_global.COMPORT, 4);  // Cancel stores nothing
}

TEST_F(ModemDialogs, AboutModemShowsTheSimulatorsReplies) {
  CM_portnum = 2;
  ASSERT_EQ(CM_devopen(ctx_), 0);
  VP_devtype = static_cast<DEVTYPE>(3);
  std::map<std::string, std::string> rows;
  scripts_[571] = [&](HWND d) {
    // Labels have even numbers and their values the next odd one: i = 3 pairs 206 with 207. Keying
    // by label frees the checks from the row order.
    for (int i = 0; i < 10; ++i) rows[Text(d, 200 + 2 * i)] = Text(d, 201 + 2 * i);
    Cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(OM_aboutmodem(ctx_, 0), 0);
  EXPECT_EQ(rows["Supports Voice : "], "Yes");
  // A label missing from the dialog makes operator[] add an empty value, so this check fails then
  // too.
  EXPECT_FALSE(rows["Fax Class : "].empty());
  EXPECT_FALSE(rows["Information (ATI) : "].empty()) << com2_.log();
  for (const auto& r : rows) EXPECT_EQ(r.second.find("ERROR"), std::string::npos) << r.first;
}

}  // namespace
