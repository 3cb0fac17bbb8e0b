// Set Communications Parameters: the ring rules with and without the toll
// saver, the country's limits, retries, letters in number fields, Default
// and Cancel, and the dial prefix written at once.
#include "setup_fixture.h"

#include <cstring>

namespace {

using setuptest::Dialogs;

// The tests start from the same known settings, held in OM_global and partly in the INI file. They
// drive the dialog through Run and then compare OM_global with what they typed, so a changed start
// value in SetUp also changes what the tests expect.
class Comm : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    OMGLOBAL& g = OM_global;
    std::strcpy(g.DIALPREFIX, "9,");
    std::strcpy(g.DIALSUFFIX, "");
    std::strcpy(g.INITSTRING, "ATZ");
    g.MAXFAXSENDRATE = 6;
    g.MAXFAXRECVRATE = 4;
    g.SENDRECVOPTION = 3;
    g.ANSWERRING = 3;
    g.TOLLSAVER = 0;
    g.TOLLANSWERRINGNO = 4;
    g.TOLLANSWERRINGYES = 2;
    g.DIALRETRY = 2;
    g.DIALRETRYDELAY = 5;
    g.TOUCHTONE = 1;
    g.SPEAKER = 1;
    g.VOLUME = 2;
    g.FOREGROUND = 1;
    // The prefix and suffix stand in the INI file with the same values as in OM_global, so a
    // different value found there later was written by the dialog.
    Ini("[GENERAL]\r\nDIALPREFIX=9,\r\nDIALSUFFIX=\r\n");
  }
  // Runs the dialog with fn driving it; returns whether it was still open
  // after fn (then it is cancelled).
  bool Run(const std::function<void(HWND)>& fn) {
    bool open = false;
    // The script holds open and fn by reference, so it is good only until Run returns. Run puts a
    // new one in its place before it opens the dialog again.
    scripts[4835] = [&](HWND d) {
      fn(d);
      open = setuptest::Open(d);
      // A refused OK leaves the dialog up, and this Cancel ends it. Values checked after a refusal
      // have therefore passed through both the refusal and the Cancel.
      if (open) cmd(d, 2);
      return kovplat::kUiNoAnswer;
    };
    EXPECT_EQ(FQ_wndsetparm(ctx_, 0), 0);
    return open;
  }
  // CB_SETCURSEL sends no CBN_SELCHANGE to the dialog, so a line chosen here counts only when the
  // dialog reads the list itself.
  static void choose(HWND d, int id, int line) { SendDlgItemMessage(d, id, CB_SETCURSEL, static_cast<WPARAM>(line), 0); }
  // The default "<missing>" tells an absent key from an empty one: a check against "" passes only
  // while the key is still in the file.
  std::string General(const std::string& key) {
    char v[UL_INIVALUESIZE] = "";
    GetPrivateProfileString("GENERAL", key.c_str(), "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
    return v;
  }
};

TEST_F(Comm, OpensWithTheSettings) {
  Run([&](HWND d) {
    EXPECT_EQ(text(d, 270), "9,");
    EXPECT_EQ(text(d, 273), "ATZ");
    EXPECT_EQ(text(d, 280), "3");
    EXPECT_EQ(text(d, 294), "2");
    EXPECT_EQ(SendDlgItemMessage(d, 190, CB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(SendDlgItemMessage(d, 299, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendDlgItemMessage(d, 190, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(SendDlgItemMessage(d, 183, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(IsDlgButtonChecked(d, 274), 0u);  // FOREGROUND 1: not in the background
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 302)));
    EXPECT_EQ(text(d, 304), "Answer on ring #");
    // The click also changes what field 280 holds: first ANSWERRING (3), then TOLLANSWERRINGNO
    // (4), while 302 shows TOLLANSWERRINGYES (2).
    cmd(d, 272);  // toll saver on: the second ring field shows
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 302)));
    EXPECT_EQ(text(d, 280), "4");
    EXPECT_EQ(text(d, 302), "2");
    EXPECT_EQ(text(d, 307), "with message");
  });
}

TEST_F(Comm, RingRulesWithTheTollSaverAndTheCountryLimits) {
  // A null ringyes leaves the second field alone, and a null box means that no message may appear.
  // Refused rows expect the start values 3, 4 and 2. A number outside the limits is moved to the
  // nearest one, not refused: with 2 to 12, 15 is stored as 12 and 1 as 2.
  const struct {
    const char* what;
    bool toll;
    SHORT least, greatest;
    const char *ring, *ringyes;
    bool accepted;
    SHORT answer, no, yes;
    const char* box;
  } cases[] = {
      {"toll 4 and 2", true, 0, 0, "4", "2", true, 3, 4, 2, nullptr},
      {"toll 2 and 2 refused", true, 0, 0, "2", "2", false, 3, 4, 2, "rings without a message must be more"},
      {"toll 2 and 5 refused", true, 0, 0, "2", "5", false, 3, 4, 2, "rings without a message must be more"},
      {"no toll 0 is 1", false, 0, 0, "0", nullptr, true, 1, 4, 2, nullptr},
      {"limits 15 is 12", false, 2, 12, "15", nullptr, true, 12, 4, 2, nullptr},
      {"limits 1 is 2", false, 2, 12, "1", nullptr, true, 2, 4, 2, nullptr},
      {"letters refused", false, 0, 0, "x", nullptr, false, 3, 4, 2, "Field must be a number"},
      {"empty refused", false, 0, 0, "", nullptr, false, 3, 4, 2, "Field must be a number"},
      {"toll letters refused", true, 0, 0, "5", "a", false, 3, 4, 2, "Field must be a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An accepted row leaves its values behind. The first one ends with TOLLSAVER at 1, and
    // without this reset the next row's click on 272 would switch the toll saver off instead of
    // on.
    OM_global.ANSWERRING = 3;
    OM_global.TOLLSAVER = 0;
    OM_global.TOLLANSWERRINGNO = 4;
    OM_global.TOLLANSWERRINGYES = 2;
    OM_global.COUNTRYPARM[12] = c.least;
    OM_global.COUNTRYPARM[13] = c.greatest;
    // Messages of earlier rows must go, or Boxed could find an old one and the check for no
    // message would fail.
    boxes.clear();
    const bool stayed = Run([&](HWND d) {
      if (c.toll) cmd(d, 272);
      type(d, 280, c.ring);
      if (c.ringyes) type(d, 302, c.ringyes);
      cmd(d, 1);
    });
    EXPECT_EQ(stayed, !c.accepted);
    EXPECT_EQ(OM_global.ANSWERRING, c.answer);
    EXPECT_EQ(OM_global.TOLLANSWERRINGNO, c.no);
    EXPECT_EQ(OM_global.TOLLANSWERRINGYES, c.yes);
    EXPECT_EQ(OM_global.TOLLSAVER, c.accepted && c.toll ? 1 : 0);
    if (c.box) {
      EXPECT_TRUE(Boxed(c.box));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(Comm, OkStoresTheListsRetriesAndTexts) {
  Run([&](HWND d) {
    type(d, 270, "0w");
    type(d, 273, "AT&F");
    // More retries than the dialog allows are cut, not refused: 12 is stored as 9.
    type(d, 294, "12");
    type(d, 297, "7");
    choose(d, 190, 2);
    choose(d, 299, 0);
    choose(d, 183, 1);
    choose(d, 194, 0);
    choose(d, 281, 3);
    choose(d, 275, 0);
    // FOREGROUND starts at 1, which shows the box unticked, so one click ticks it and OK stores 0.
    cmd(d, 274);  // into the background
    cmd(d, 1);
  });
  const OMGLOBAL& g = OM_global;
  EXPECT_STREQ(g.DIALPREFIX, "0w");
  EXPECT_STREQ(g.INITSTRING, "AT&F");
  EXPECT_EQ(g.DIALRETRY, 9);
  EXPECT_EQ(g.DIALRETRYDELAY, 7);
  EXPECT_EQ(g.MAXFAXSENDRATE, 3);
  EXPECT_EQ(g.MAXFAXRECVRATE, 1);
  EXPECT_EQ(g.SENDRECVOPTION, 1);
  EXPECT_EQ(g.TOUCHTONE, 0);
  EXPECT_EQ(g.SPEAKER, 3);
  EXPECT_EQ(g.VOLUME, 0);
  EXPECT_EQ(g.FOREGROUND, 0);
  // The prefix is in the INI file at once, the suffix did not change.
  EXPECT_EQ(General("DIALPREFIX"), "0w");
  EXPECT_EQ(General("DIALSUFFIX"), "");
}

TEST_F(Comm, BlanksAroundThePrefixWriteNothing) {
  // The file differs on purpose from the "9," in OM_global. The typed text equals that setting
  // once its blanks are off, so "kept" survives only if OK writes no prefix.
  Ini("[GENERAL]\r\nDIALPREFIX=kept\r\n");
  Run([&](HWND d) {
    type(d, 270, " 9, ");
    cmd(d, 1);
  });
  EXPECT_EQ(General("DIALPREFIX"), "kept");
}

TEST_F(Comm, CancelPutsEveryValueBackAlsoAfterDefaultAndTheSendOption) {
  // The copy is taken before the next two lines change ANSWERRING and DIALRETRY, so those two are
  // checked against 6 and 4 and the others against the copy.
  const OMGLOBAL before = OM_global;
  OM_global.ANSWERRING = 6;
  OM_global.DIALRETRY = 4;
  Run([&](HWND d) {
    cmd(d, 3);  // Default: 3 rings, no retries, 5 minutes, shown at once
    EXPECT_EQ(text(d, 280), "3");
    EXPECT_EQ(text(d, 294), "0");
    choose(d, 183, 0);
    cmd(d, 272);
    // Equal ring counts make OK fail after Default has already changed the fields, so Cancel has
    // to undo the state left by both.
    type(d, 280, "2");
    type(d, 302, "2");
    cmd(d, 1);  // refused: 2 and 2
    EXPECT_TRUE(Boxed("rings without a message"));
    cmd(d, 2);
  });
  EXPECT_EQ(OM_global.ANSWERRING, 6);
  EXPECT_EQ(OM_global.DIALRETRY, 4);
  EXPECT_EQ(OM_global.DIALRETRYDELAY, before.DIALRETRYDELAY);
  EXPECT_EQ(OM_global.SENDRECVOPTION, before.SENDRECVOPTION);
  EXPECT_EQ(OM_global.TOLLSAVER, 0);
}

}  // namespace
