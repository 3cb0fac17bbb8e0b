// Re-configure Modem and Information about modem on scripted modems: a
// missing port, a held one, a silent modem and modems on COM2 and COM4; a
// modem gone before OK; the modem's own replies.
#include "setup_fixture.h"

#include "cmport.h"
#include "kovvq.h"

namespace {

using setuptest::Dialogs;

class Modem : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    // The fallback answer is OK for any command on COM2 and COM4, while COM3 can be opened but
    // returns nothing. That separates an available port from one with a modem attached.
    for (kovtest::PtyModem* m : {&com2_, &com4_}) m->otherwise("OK\r\n");
    silent_.otherwise("");
    WriteFile("platform.ini", "[COMM]\nCOM1=" + (root_ / "no-such-tty").string() + "\nCOM2=" + com2_.slave() +
                                  "\nCOM3=" + silent_.slave() + "\nCOM4=" + com4_.slave() + "\n");
    Ini("[KOVFAX]\r\nCOMPORT=1\r\n");
  }
  // Reads KOVFAX1, whereas SetUp seeds KOVFAX. "<missing>" therefore shows that the dialog has
  // written no port.
  std::string Comport() {
    char v[UL_INIVALUESIZE] = "";
    GetPrivateProfileString("KOVFAX1", "COMPORT", "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
    return v;
  }
  kovtest::PtyModem com2_, silent_, com4_;
};

TEST_F(Modem, PortsAreProbedAndTheLastModemIsPreselected) {
  std::vector<std::string> available, attached;
  std::vector<bool> usable;
  scripts[570] = [&](HWND d) {
    // Port n has its availability in 210+n, its modem state in 220+n and its radio button in
    // 100+n. COM3 gives 213 "Yes", 223 "No" and a disabled 103.
    for (int n = 1; n <= 4; ++n) {
      available.push_back(text(d, 210 + n));
      attached.push_back(text(d, 220 + n));
      usable.push_back(enabled(d, 100 + n));
    }
    // COM4 is the last port that answered, so it is preselected although the INI names port 1.
    EXPECT_EQ(SendDlgItemMessage(d, 104, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(enabled(d, 1));
    cmd(d, 102);  // the owner takes COM2
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  // OM_configure sets 0 after OK and 1 when no modem was chosen; 9 is neither, so a result left
  // unset would show.
  SHORT result = 9;
  ASSERT_EQ(OM_configure(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(available, (std::vector<std::string>{"No", "Yes", "Yes", "Yes"}));
  EXPECT_EQ(attached, (std::vector<std::string>{"No", "Yes", "No", "Yes"}));
  EXPECT_EQ(usable, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(OM_global.COMPORT, 2);
  EXPECT_EQ(Comport(), "2");
  EXPECT_EQ(CM_status.CM_noabortcheck, OM_global.FOREGROUND);
}

TEST_F(Modem, AHeldPortIsNotAvailable) {
  // Share mode 0 makes the open exclusive, so the probe finds the port busy. The handle must stay
  // open until the dialog has been checked too.
  HANDLE held = CreateFile("COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SHORT code = 0;
  // The call itself succeeds; the state of the port comes back in code.
  ASSERT_EQ(CM_devcheckport(ctx_, 2, &code), 0);
  EXPECT_EQ(code, CMERR_PORTBUSY);
  scripts[570] = [&](HWND d) {
    EXPECT_EQ(text(d, 212), "No");
    EXPECT_FALSE(enabled(d, 102));
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  SHORT result = 9;
  ASSERT_EQ(OM_configure(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Comport(), "<missing>");
  CloseHandle(held);
}

TEST_F(Modem, AModemGoneBeforeOkKeepsTheDialogAndNoModemLeavesOnlyCancel) {
  bool stayed = false;
  scripts[570] = [&](HWND d) {
    // The modem is muted only after the dialog has probed and preselected it, so OK has to ask it
    // again.
    com4_.mute(true);
    cmd(d, 1);
    stayed = setuptest::Open(d);
    if (stayed) cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  SHORT result = 9;
  ASSERT_EQ(OM_configure(ctx_, 0, &result), 0);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(Boxed("There is no response from the modem"));
  EXPECT_EQ(result, 1);
  // COM4 is still mute from the first half, so with COM2 silenced too no port answers.
  com2_.mute(true);
  scripts[570] = [&](HWND d) {
    EXPECT_FALSE(enabled(d, 1));
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(OM_configure(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 1);
}

TEST_F(Modem, TapiShowsNothing) {
  OM_global.TAPI = 1;
  SHORT result = 9;
  ASSERT_EQ(OM_configure(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 1);
  // No template was requested, so the result of 1 came without a dialog.
  EXPECT_TRUE(templates.empty());
}

TEST_F(Modem, AboutModemShowsItsReplies) {
  com2_.on("AT+FCLASS=?", "\r\n0,1,2\r\n\r\nOK\r\n");
  com2_.on("ATI", "\r\nKOVSIM 33600\r\n\r\nOK\r\n");
  com2_.on("ATI3", "\r\nSimulated voice modem\r\n\r\nOK\r\n");
  // Replaces the port map from SetUp: COM1 is now the modem with the scripted replies.
  WriteFile("platform.ini", "[COMM]\nCOM1=" + com2_.slave() + "\n");
  Open();
  OM_global.VENDOR = 13;
  for (int type : {3, 2}) {
    VP_devtype = static_cast<DEVTYPE>(type);
    std::map<std::string, std::string> rows;
    scripts[571] = [&](HWND d) {
      // Labels sit at even ids and values at the next odd id, from 200/201 to 218/219. Keying by
      // label makes the checks independent of row order.
      for (int i = 0; i < 10; ++i) rows[text(d, 200 + 2 * i)] = text(d, 201 + 2 * i);
      cmd(d, 1);
      return kovplat::kUiNoAnswer;
    };
    ASSERT_EQ(OM_aboutmodem(ctx_, 0), 0);
    EXPECT_EQ(rows["Supports Voice : "], type == 2 ? "No" : "Yes");
    EXPECT_EQ(rows["Supports Fax : "], "Yes");
    EXPECT_EQ(rows["Modem Model : "], "13");
    EXPECT_EQ(rows["Fax Class : "], "0,1,2");
    EXPECT_EQ(rows["Information (ATI) : "], "KOVSIM 33600");
    EXPECT_EQ(rows["Information (ATI3) : "], "Simulated voice modem");
  }
}

}  // namespace
