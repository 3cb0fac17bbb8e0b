// The calling-card setup driven headless: the placements the dialog allows,
// what OK stores, the refused OK and what Cancel gives back.
#include "pd_dlgfixture.h"

#include <cstring>

namespace {

constexpr int kAccess = 101, kAccessBefore = 102, kAccessAfter = 103, kAccount = 104, kAccountBefore = 105,
              kAccountAfter = 106, kHelp = 4;
constexpr UINT kTemplate = 2076;

class CallingCard : public pdtest::Dialogs {
 protected:
  void SetUp() override {
    pdtest::Dialogs::SetUp();
    // This hook notes the caption of each message box and then hands the prompt to the fixture's
    // answer(), which still does the rest.
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::MessageBox) captions.push_back(p.caption);
      return answer(p);
    });
  }
  // Fills the shared settings directly, before the dialog opens, so each test states its whole
  // starting record. Texts longer than a field are cut.
  void settings(const char* access, const char* account, LONG accessbefore, LONG accountbefore) {
    PDSETTINGS* s = PD_settings();
    std::snprintf(s->accesscode, sizeof s->accesscode, "%s", access);
    std::snprintf(s->account, sizeof s->account, "%s", account);
    s->accessbefore = accessbefore;
    s->accountbefore = accountbefore;
  }
  static bool on(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  // The four placement buttons as "xx xx" (access code, account number):
  // B or A checked, '-' not checked, 'x' not checked and disabled, '!'
  // checked but disabled.
  static std::string placements(HWND d) {
    // With access code before and account number before the result is "Bx B-": Before checked,
    // After disabled, then Before checked, After free. A '!' would mean a checked button the user
    // can't reach, which no case expects.
    std::string out;
    const struct { int id; char c; } b[] = {{kAccessBefore, 'B'}, {kAccessAfter, 'A'}, {kAccountBefore, 'B'}, {kAccountAfter, 'A'}};
    for (int i = 0; i < 4; i++) {
      if (i == 2) out += ' ';
      bool en = enabled(d, b[i].id);
      out += on(d, b[i].id) ? (en ? b[i].c : '!') : (en ? '-' : 'x');
    }
    return out;
  }
  std::vector<std::string> captions;
};

// The cases turn on one rule: an account number placed before needs an access code placed before.
// Of the four combinations, 0 with 1 is the one the dialog doesn't keep; it opens as 0 with 0.
struct PlacementCase {
  const char* what;
  LONG accessbefore, accountbefore;
  const char* opened;         // placements(d) after the start
  std::vector<int> clicks;
  const char* clicked;        // placements(d) after the clicks
  LONG storedaccess, storedaccount;
};

TEST_F(CallingCard, Placements) {
  const PlacementCase cases[] = {
      {"both after: After for both, the account's Before disabled", 0, 0, "-A xA", {}, "-A xA", 0, 0},
      {"both before: the access code's After disabled", 1, 1, "Bx B-", {}, "Bx B-", 1, 1},
      {"access code before, account number after", 1, 0, "B- -A", {}, "B- -A", 1, 0},
      {"a stored access after with account before opens as both after", 0, 1, "-A xA", {}, "-A xA", 0, 0},
      {"After for the access code forces the account number after", 1, 1, "Bx B-", {kAccountAfter, kAccessAfter},
       "-A xA", 0, 0},
      {"Before for the account number forces the access code before", 0, 0, "-A xA", {kAccessBefore, kAccountBefore},
       "Bx B-", 1, 1},
      {"account number back to After enables the access code's After", 1, 1, "Bx B-", {kAccountAfter}, "B- -A", 1, 0},
      {"access code to Before enables the account number's Before", 0, 0, "-A xA", {kAccessBefore}, "B- -A", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The account number is filled in because OK refuses an empty one.
    settings("", "77", c.accessbefore, c.accountbefore);
    std::string opened, clicked;
    scripts[kTemplate] = [&](HWND d) {
      opened = placements(d);
      // The clicks go through the dialog's own handling one after another, so a button must have
      // been enabled by an earlier step. From "Bx B-", After for the account number gives "B- -A",
      // and After for the access code then gives "-A xA".
      for (int id : c.clicks) cmd(d, id);
      clicked = placements(d);
      cmd(d, IDOK);
    };
    EXPECT_EQ(PD_setupccard(ctx, 0), 0);
    EXPECT_EQ(opened, std::string(c.opened));
    EXPECT_EQ(clicked, std::string(c.clicked));
    EXPECT_EQ(PD_settings()->accessbefore, c.storedaccess);
    EXPECT_EQ(PD_settings()->accountbefore, c.storedaccount);
  }
}

TEST_F(CallingCard, OkStoresTheTextsAccessAsTypedAccountStripped) {
  settings("old", "1111", 1, 0);
  scripts[kTemplate] = [](HWND d) {
    EXPECT_EQ(text(d, kAccess), "old");
    EXPECT_EQ(text(d, kAccount), "1111");
    set(d, kAccess, " 10 288 ");
    set(d, kAccount, "  4455 6677  ");
    cmd(d, IDOK);
  };
  EXPECT_EQ(PD_setupccard(ctx, 0), 0);
  // The access code keeps its blanks exactly as typed, while the account number loses those at its
  // ends and keeps the inner one.
  EXPECT_STREQ(PD_settings()->accesscode, " 10 288 ");
  EXPECT_STREQ(PD_settings()->account, "4455 6677");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CallingCard, TextsLongerThanTheFieldsAreCut) {
  settings("", "", 0, 0);
  scripts[kTemplate] = [](HWND d) {
    set(d, kAccess, "123456789012345678901234567890");
    set(d, kAccount, "   abcdefghijklmnopqrstuvwxyz");  // 25 read, then stripped
    cmd(d, IDOK);
  };
  EXPECT_EQ(PD_setupccard(ctx, 0), 0);
  // Of the 30 digits the first 25 are kept.
  EXPECT_STREQ(PD_settings()->accesscode, "1234567890123456789012345");
  // The cut comes before the stripping: 25 characters are 3 blanks and 22 letters, a to v.
  // Stripping first would have kept 25 letters.
  EXPECT_STREQ(PD_settings()->account, "abcdefghijklmnopqrstuv");
}

TEST_F(CallingCard, AnEmptyAccountNumberKeepsTheDialogOpen) {
  settings("9", "5000", 0, 0);
  int rounds = 0;
  scripts[kTemplate] = [&](HWND d) {
    set(d, kAccount, "    ");
    cmd(d, kAccessBefore);
    // The field holds nothing but blanks, which counts as empty. The message box is answered
    // within this call, so the script goes on with the same dialog.
    cmd(d, IDOK);
    ++rounds;
    EXPECT_TRUE(IsWindow(d));
    EXPECT_EQ(PD_settings()->accessbefore, 0);  // placements wait for an accepted OK
    set(d, kAccount, " 42 ");
    cmd(d, IDOK);
  };
  EXPECT_EQ(PD_setupccard(ctx, 0), 0);
  // One round shows that the same dialog stayed open and wasn't started a second time.
  EXPECT_EQ(rounds, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"No Calling Card number"});
  EXPECT_EQ(captions, std::vector<std::string>{"Send Fax"});
  EXPECT_STREQ(PD_settings()->account, "42");
  // The placement chosen before the refused OK is still set in the dialog and is stored by the
  // second one.
  EXPECT_EQ(PD_settings()->accessbefore, 1);
}

// Cancel leaves the record as it was, also after an OK that was refused and
// had already taken the texts.
TEST_F(CallingCard, CancelGivesBackWhatTheDialogOpenedWith) {
  struct Case {
    const char* what;
    bool refusedfirst;
  } cases[] = {{"plain Cancel", false}, {"Cancel after a refused OK", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings(" 7 ", "3210", 1, 1);
    // Both cases share the fixture, so boxes from the first would spoil the count of the second.
    boxes.clear();
    scripts[kTemplate] = [&](HWND d) {
      set(d, kAccess, "999");
      set(d, kAccount, "");
      cmd(d, kAccountAfter);
      if (c.refusedfirst) {
        cmd(d, IDOK);
        // The refused OK has already written the access code into the settings, so Cancel has to
        // put the old record back and can't rely on nothing having changed.
        EXPECT_STREQ(PD_settings()->accesscode, "999");
      }
      cmd(d, IDCANCEL);
    };
    EXPECT_EQ(PD_setupccard(ctx, 0), PDERR_USERABORT);
    EXPECT_EQ(boxes.size(), c.refusedfirst ? 1u : 0u);
    // The old access code must return with its blanks, since stripping it would change the record
    // too.
    EXPECT_STREQ(PD_settings()->accesscode, " 7 ");
    EXPECT_STREQ(PD_settings()->account, "3210");
    EXPECT_EQ(PD_settings()->accessbefore, 1);
    EXPECT_EQ(PD_settings()->accountbefore, 1);
  }
}

TEST_F(CallingCard, HelpAsksForItsTopicAndTheDialogStays) {
  // An account number is given so that the closing OK brings no box of its own and the help
  // request remains the single one.
  settings("", "1", 0, 0);
  scripts[kTemplate] = [](HWND d) {
    cmd(d, kHelp);
    EXPECT_TRUE(IsWindow(d));
    cmd(d, IDOK);
  };
  EXPECT_EQ(PD_setupccard(ctx, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Topic 609"), std::string::npos) << boxes[0];
}

TEST_F(CallingCard, TheTemplateCarriesItsCaptionAndLimits) {
  settings("", "1", 0, 0);
  scripts[kTemplate] = [](HWND d) {
    EXPECT_EQ(title(d), "Setup Calling Card");
    // The limit matches the 25 characters OK reads. It holds for typing; text set by a program can
    // be longer, which is why the cut has its own test.
    EXPECT_EQ(SendDlgItemMessageA(d, kAccess, EM_GETLIMITTEXT, 0, 0), 25);
    EXPECT_EQ(SendDlgItemMessageA(d, kAccount, EM_GETLIMITTEXT, 0, 0), 25);
    cmd(d, IDOK);
  };
  EXPECT_EQ(PD_setupccard(ctx, 0), 0);
}

}  // namespace
