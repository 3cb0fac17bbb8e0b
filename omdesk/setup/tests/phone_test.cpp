// The speed dialer's dialog and the speaker phone's training dialog.
#include "setup_fixture.h"

#include "vpvoicesvc.h"

namespace {

using setuptest::Dialogs;

class Phone : public Dialogs {
 protected:
  // The key repeats the section name: k = 3 reads "DIALER MEMORY3".
  std::string Memory(int k) {
    char v[UL_INIVALUESIZE] = "";
    GetPrivateProfileString("DIALER MEMORY", ("DIALER MEMORY" + std::to_string(k)).c_str(), "<missing>", v, sizeof v,
                            "C:\\ORMENTEL\\DATA\\OMDESK.INI");
    return v;
  }
};

TEST_F(Phone, SpeedDialerEditsTheFirstFiveAndClearsTheCurrentPair) {
  // An entry is the number, a 0xFF byte and the name; entry 2 has no name and no separator. The
  // literal before "Desk" is split because a hex escape would also swallow the D and the e. Entry
  // 7 lies outside the dialog's five pairs.
  Ini("[DIALER MEMORY]\r\nDIALER MEMORY1=5550100\xFFHome\r\nDIALER MEMORY2=5550111\r\n"
      "DIALER MEMORY3=5550122\xFF" "Desk\r\nDIALER MEMORY7=5550177\xFFLate\r\n");
  const std::string before = kovtest::slurp((root_ / "c/ORMENTEL/DATA/OMDESK.INI").string());
  scripts[4852] = [&](HWND d) {
    // Pair k has its name in 700+k and its number in 710+k.
    EXPECT_EQ(text(d, 701), "Home");
    EXPECT_EQ(text(d, 712), "5550111");
    EXPECT_EQ(text(d, 702), "");
    type(d, 705, "x");
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(LV_wndspeeddial(ctx_, 0), ULERR_USERABORT);  // Cancel writes nothing
  EXPECT_EQ(kovtest::slurp((root_ / "c/ORMENTEL/DATA/OMDESK.INI").string()), before);
  scripts[4852] = [&](HWND d) {
    type(d, 704, "  Shop ");
    type(d, 714, " 5550144 ");
    // The focus notice is sent by hand, with the control id in the low word and the code in the
    // high word, because button 575 clears the pair that had the focus last.
    SendMessage(d, WM_COMMAND, MAKELONG(713, EN_SETFOCUS), 0);  // pair 3 is the current one
    cmd(d, 575);
    EXPECT_EQ(text(d, 703), "");
    EXPECT_EQ(text(d, 713), "");
    // The spaces stay in the field; they are trimmed only when OK stores the pair, as "5550144",
    // 0xFF, "Shop".
    EXPECT_EQ(text(d, 704), "  Shop ");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndspeeddial(ctx_, 0), 0);
  EXPECT_EQ(Memory(1), "5550100\xFFHome");
  EXPECT_EQ(Memory(2), "5550111");
  // A cleared pair is stored as an empty value, not removed, or "<missing>" would come back.
  EXPECT_EQ(Memory(3), "");
  EXPECT_EQ(Memory(4), "5550144\xFFShop");
  EXPECT_EQ(Memory(7), "5550177\xFFLate");  // beyond the five pairs: kept
}

TEST_F(Phone, TrainingOnAModemWithoutItSaysItFailedAndStaysOpen) {
  Ini("[GENERAL]\r\nDIALPREFIX=9,\r\n");
  VP_devtype = static_cast<DEVTYPE>(3);
  bool stayed = false;
  scripts[4869] = [&](HWND d) {
    EXPECT_EQ(text(d, 101), "9,");
    cmd(d, 219);
    stayed = setuptest::Open(d);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  // The failed training is reported in a message box only; the call still returns 0.
  ASSERT_EQ(LV_wndtrainspeakerphone(ctx_, 0), 0);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(Boxed("Speakerphone training failed."));
}

}  // namespace

namespace {

class Pager : public setuptest::Dialogs {
 protected:
  // The section is fixed to MB3, so a test must set OM_global.setupmailbox to 3 before it opens
  // the dialog.
  std::string Mb(const std::string& key) {
    char v[UL_INIVALUESIZE] = "";
    GetPrivateProfileString("MB3", key.c_str(), "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
    return v;
  }
};

TEST_F(Pager, TestPageFromTheFieldsAndDoneWritesTheMailbox) {
  Ini("[MBDEFAULT]\r\nPAGERNUMBER=5550199\r\nPAGERPREFIX=\r\nPAGERSUFFIX=\r\nPAGERSEPARATOR=,\r\n");
  OM_global.setupmailbox = 3;
  const std::string before = kovtest::slurp((root_ / "c/ORMENTEL/DATA/OMDESK.INI").string());
  scripts[4847] = [&](HWND d) {
    EXPECT_EQ(text(d, 100), "5550199");  // from MBDEFAULT
    type(d, 101, "*");
    type(d, 104, " # ");
    // The test page uses the fields as they stand and writes nothing to the INI. With prefix "*"
    // and separator " # ", trimmed, the groups 012, 34, 56 and 78 become *012#34#56#78.
    cmd(d, 305);
    type(d, 100, "   ");
    cmd(d, 305);  // refused: no number
    cmd(d, 1);    // refused too: nothing written
    // A refused Done leaves the dialog open, so Cancel is needed to end it.
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndpagerinfo(ctx_, 0), 0);
  EXPECT_NE(Trace().find("page=*012#34#56#78"), std::string::npos) << Trace();
  EXPECT_TRUE(Boxed("Invalid pager number"));
  EXPECT_EQ(kovtest::slurp((root_ / "c/ORMENTEL/DATA/OMDESK.INI").string()), before);
  scripts[4847] = [&](HWND d) {
    type(d, 100, " 5550123 ");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndpagerinfo(ctx_, 0), 0);
  EXPECT_EQ(Mb("PAGERNUMBER"), "5550123");  // the readers trim what was written as typed
  // The separator was not touched in the dialog: the default read from MBDEFAULT is written to the
  // mailbox along with the edited number.
  EXPECT_EQ(Mb("PAGERSEPARATOR"), ",");
}

}  // namespace
