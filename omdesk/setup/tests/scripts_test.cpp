// How a line answers: Select Script and the receiving option, the older
// selection by kind, the single-block script on a template of its
// controls, the advanced script's keys, and the test run's restoring.
#include "setup_fixture.h"

#include "kovvq.h"
#include "omviews.h"
#include "vpdevice.h"

namespace {

using setuptest::Dialogs;

class Scripts : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    Ini("[VOICE]\r\nSCRIPT=1\r\n");
    ASSERT_EQ(VQ_open(ctx_), 0);
    // The hooks are global, so they are saved before the change and put back in TearDown. The stub
    // reports success without recording anything.
    before_ = OM_viewhooks;
    OM_viewhooks.recordfile = [](HULINFO, HWND, const char*) -> ULERROR { return 0; };
  }
  void TearDown() override {
    OM_viewhooks = before_;
    VQ_close(ctx_);
    Dialogs::TearDown();
  }
  std::string Voice(const std::string& key) {
    char v[UL_INIVALUESIZE] = "";
    GetPrivateProfileString("VOICE", key.c_str(), "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
    return v;
  }
  static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  // With nothing selected, CB_GETCURSEL gives -1 and the result is an empty string.
  static std::string Chosen(HWND d, int id) {
    char t[128] = "";
    const LRESULT at = SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0);
    if (at >= 0) SendDlgItemMessage(d, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
    return t;
  }
  // Searching from -1 covers the whole list. A name that is not there gives -1 again, which clears
  // the selection. CB_SETCURSEL sends no change notice, so the dialog sees the choice when it
  // reads the box.
  static void Choose(HWND d, int id, const char* name) {
    SendDlgItemMessage(d, id, CB_SETCURSEL,
                       static_cast<WPARAM>(SendDlgItemMessage(d, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                              reinterpret_cast<LPARAM>(name))),
                       0);
  }
  OMVIEWHOOKS before_{};
};

// Modes 19 and 30 both open with button 104 checked, and Done without a click must keep whichever
// it was. In the fourth row 26 opens on 101, a click on 106 follows, and Done leaves 32.
TEST_F(Scripts, SelectScriptChecksTheModeAndStoresTheChoice) {
  const struct {
    SHORT mode;
    int radio;   // checked on opening
    int click;   // then clicked (0: none)
    SHORT done;  // SCRIPTFUNCTION after Done
  } cases[] = {{19, 104, 0, 19}, {30, 104, 0, 30}, {32, 106, 0, 32}, {26, 101, 106, 32}, {32, 106, 101, 26}};
  for (const auto& c : cases) {
    OM_global.SCRIPTFUNCTION = c.mode;
    bool opened = false;
    scripts[4842] = [&](HWND d) {
      opened = Checked(d, c.radio);
      if (c.click) cmd(d, c.click);
      cmd(d, 1);
      return kovplat::kUiNoAnswer;
    };
    ASSERT_EQ(LB_wndselectscript(ctx_, 0), 0);
    EXPECT_TRUE(opened) << c.mode;
    EXPECT_EQ(OM_global.SCRIPTFUNCTION, c.done) << c.mode;
  }
  // Receive Data/Fax takes the remembered receiving option (30 from the
  // opening above); Cancel puts the answer mode back after the clicks.
  OM_global.SCRIPTFUNCTION = 26;
  scripts[4842] = [&](HWND d) {
    cmd(d, 104);
    // A click changes the global at once, not at Done, which is why Cancel has the old mode to
    // restore.
    EXPECT_EQ(OM_global.SCRIPTFUNCTION, LB_receivingoption());
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndselectscript(ctx_, 0), 0);
  EXPECT_EQ(OM_global.SCRIPTFUNCTION, 26);
}

TEST_F(Scripts, ReceivingOptionThroughSelectAndTheFeatureCheck) {
  OM_global.SCRIPTFUNCTION = 26;
  OM_global.AUTODETECTDATAFAX = -1;  // no automatic data/fax detection
  bool auto_unchecked = false;
  // Counts the runs of the inner dialog: its checks sit in a script, and they would pass unnoticed
  // if that script never ran.
  int option_runs = 0;
  scripts[4859] = [&](HWND d) {
    ++option_runs;
    EXPECT_TRUE(Checked(d, 101));  // started from 26: fax only
    cmd(d, 103);                   // the modem cannot tell data from fax
    // The refused choice must fall back to the button checked before it, 101, rather than leave
    // none checked.
    auto_unchecked = !Checked(d, 103) && Checked(d, 101);
    if (option_runs == 1) {
      cmd(d, 102);
      cmd(d, 1);  // data only
    } else {
      cmd(d, 2);
    }
    return kovplat::kUiNoAnswer;
  };
  scripts[4842] = [&](HWND d) {
    cmd(d, 104);
    // The click on 104 has just put a receiving option into the mode. Setting 26 again makes the
    // inner dialog open on fax only, as its script expects; the second run needs the same, since
    // the first left 19.
    OM_global.SCRIPTFUNCTION = 26;
    cmd(d, 701);  // Select: the receiving option's dialog, from 26
    EXPECT_EQ(OM_global.SCRIPTFUNCTION, 19);
    OM_global.SCRIPTFUNCTION = 26;
    cmd(d, 701);  // again, cancelled: the option stays data only
    EXPECT_EQ(LB_receivingoption(), 19);
    // Done keeps the option from the first inner run, so the mode ends as 19 although 26 was set
    // by hand before the second.
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndselectscript(ctx_, 0), 0);
  EXPECT_EQ(option_runs, 2);
  EXPECT_TRUE(auto_unchecked);
  EXPECT_TRUE(Boxed("Your modem does not support this feature"));
  EXPECT_EQ(OM_global.SCRIPTFUNCTION, 19);
}

TEST_F(Scripts, OlderSelectionByKind) {
  // A click on 101 writes 0, on 104 writes 3 and on 106 writes 5. A stored -2 opens like 0,
  // without the error.
  const struct {
    const char* stored;
    int radio;       // checked on opening, 0 none
    bool error;      // 13001 shown
    int click;
    const char* written;
  } cases[] = {{"0", 101, false, 106, "5"}, {"5", 106, false, 0, "5"}, {"-2", 101, false, 104, "3"},
               {"3", 0, true, 101, "0"}};
  for (const auto& c : cases) {
    // This dialog shares template 4842 with LB_wndselectscript but works on MULTIBLOCK in the INI,
    // so each row writes a new file and clears the boxes of the row before.
    Ini(std::string("[VOICE]\r\nSCRIPT=1\r\nMULTIBLOCK=") + c.stored + "\r\n");
    boxes.clear();
    bool opened = false;
    scripts[4842] = [&](HWND d) {
      // With no button expected, all three must be unchecked.
      opened = c.radio ? Checked(d, c.radio) : !Checked(d, 101) && !Checked(d, 104) && !Checked(d, 106);
      if (c.click) cmd(d, c.click);
      cmd(d, 1);
      return kovplat::kUiNoAnswer;
    };
    ASSERT_EQ(LV_wndselectscript(ctx_, 0), 0);
    EXPECT_TRUE(opened) << c.stored;
    EXPECT_EQ(Boxed("Option out of range"), c.error) << c.stored;
    EXPECT_EQ(Voice("MULTIBLOCK"), c.written) << c.stored;
  }
}

TEST_F(Scripts, SingleBlockScriptOnATemplateOfItsControls) {
  Ini("[VOICE]\r\nSCRIPT=1\r\nSBLOCKFUNCTION=10\r\n");
  SHORT result = 0;
  EXPECT_EQ(LV_wndsetscript(ctx_, 0, &result), LBERR_NODIALOG);  // the program holds no template
  // The dialog procedure is run directly on this template, whose ids are the ones it works with:
  // list 101 and check box 103.
  const std::vector<WORD> t = setuptest::Template(
      "Single", {{101, 0x83, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, ""},
                 {102, 0x80, WS_TABSTOP, "Greeting"},
                 {103, 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, "No greeting"},
                 {1, 0x80, WS_TABSTOP, "OK"},
                 {2, 0x80, WS_TABSTOP, "Cancel"}});
  std::string chosen;
  scripts[0] = [&](HWND d) {
    char name[80] = "";
    // The stored function 10 must open as "Manual Receive Fax". The entry at index 5, the last of
    // the six, is stored as 13, so the INI holds a function code and not the list position.
    SendDlgItemMessage(d, 101, LB_GETTEXT, static_cast<WPARAM>(SendDlgItemMessage(d, 101, LB_GETCURSEL, 0, 0)),
                       reinterpret_cast<LPARAM>(name));
    chosen = name;
    EXPECT_EQ(SendDlgItemMessage(d, 101, LB_GETCOUNT, 0, 0), 6);
    SendDlgItemMessage(d, 101, LB_SETCURSEL, 5, 0);
    CheckDlgButton(d, 103, BST_CHECKED);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(setuptest::RunTemplate(t, WN_lvsetscript), 0);
  EXPECT_EQ(chosen, "Manual Receive Fax");
  EXPECT_EQ(Voice("SBLOCKFUNCTION"), "13");
  EXPECT_EQ(Voice("SBLOCKDISABLEGREET"), "1");
}

TEST_F(Scripts, AdvancedScriptKeysAndTheOneKeyFunctions) {
  ASSERT_EQ(VQ_updatepassword(ctx_, 2, "Sales", "", ""), 0);
  // Mailbox 0 is "Manager". Key 4 names mailbox 5, which has no name: the
  // second choice is shown.
  Ini("[VOICE]\r\nSCRIPT=1\r\nFUNCTIONARRAY1=102\r\nFUNCTIONARRAY2=13\r\nFUNCTIONARRAY4=105\r\n");
  std::vector<std::string> opened;
  std::string noinput;
  scripts[4814] = [&](HWND d) {
    // Key k has its combo box at 120+k, so 125 and 126 below are keys 5 and 6.
    for (int k = 0; k <= 4; ++k) opened.push_back(Chosen(d, 120 + k));

    noinput = text(d, 150);
      Choose(d, 125, "Announcement");  // a second announcement
    cmd(d, 1);
    // Key 2 already holds Announcement, so OK is refused and the dialog must still be there for
    // the correction.
    EXPECT_TRUE(setuptest::Open(d));
    Choose(d, 125, "Leave Voice Message");
    Choose(d, 126, "Leave Voice Message");  // may stand on many keys
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  SHORT result = 9;
  ASSERT_EQ(LV_wndchangemenu(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(opened, (std::vector<std::string>{"Not Active", "MailBox for Sales", "Announcement", "Not Active",
                                              "MailBox for Sales"}));
  EXPECT_EQ(noinput, "No Input");
  EXPECT_TRUE(Boxed("Duplicate operation in menu"));
  EXPECT_EQ(Voice("FUNCTIONARRAY1"), "102");
  EXPECT_EQ(Voice("FUNCTIONARRAY2"), "13");
  EXPECT_EQ(Voice("FUNCTIONARRAY4"), "102");  // the second choice, stored back
  EXPECT_EQ(Voice("FUNCTIONARRAY5"), "9");
  EXPECT_EQ(Voice("FUNCTIONARRAY6"), "9");
  // This key was not in the INI; OK writes it with an explicit 0.
  EXPECT_EQ(Voice("FUNCTIONARRAY10"), "0");
}

TEST_F(Scripts, TestRunPutsTheMaskAndSpeakerPhoneBackAfterAFailure) {
  // Both globals get known values first, so the checks after the failed run show that
  // LB_testscript restores them on its error path too.
  std::snprintf(VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK, "%s", "0123456789*#ect");
  OM_global.SPEAKERPHONE = 1;
  // No modem is open: the handset cannot be switched.
  EXPECT_NE(LB_testscript(ctx_), 0);
  EXPECT_STREQ(VP_voiceparm.DETECTPLAYMASK, "0123456789*#ect");
  EXPECT_EQ(OM_global.SPEAKERPHONE, 1);
}

}  // namespace
