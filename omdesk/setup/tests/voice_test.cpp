// Set Voice Parameters and Set Fax Forward Parameters: the template by
// device, the number rules, Call Screening, Default and Cancel, and the
// fax-forward password, digits and digit counts.
#include "setup_fixture.h"

#include "vpdevice.h"

#include <cstring>

namespace {

using setuptest::Dialogs;

class Voice : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    // The base fixture restores OM_global but not VP_devdata, so the device data is saved here,
    // before Bits() changes it, and put back in TearDown.
    devdata_ = VP_devdata;
    OMGLOBAL& g = OM_global;
    // The values differ from what the Default button sets (10 for TIMEOUT, 60 for MAXRECORDTIME),
    // so the tests can tell kept from reset.
    g.CALLSCREENING = 1;
    g.TIMEOUT = 7;
    g.MAXRECORDTIME = 90;
    g.LOCALRECORDTIMEOUT = 45;
    g.OPERATORTIMEOUT = 20;
    g.MAXERRORLOOP = 2;
    g.BITSPERSAMPLE = 4;
    g.CALLSCREENINGSUPPORT = 1;
    Bits({2, 4}, 4);
  }
  void TearDown() override {
    VP_devdata = devdata_;
    Dialogs::TearDown();
  }
  // Sets the sample sizes the device offers and its default. Entries of bitschoice beyond nbits
  // keep their old contents, so nbits alone decides how many count.
  static void Bits(std::initializer_list<SHORT> choices, SHORT def) {
    VP_devdata.nbits = static_cast<SHORT>(choices.size());
    int i = 0;
    for (SHORT c : choices) VP_devdata.bitschoice[i++] = c;
    VP_devdata.defbits = def;
  }
  // Runs the voice dialog; returns whether fn left it open.
  bool RunVoice(const std::function<void(HWND)>& fn) {
    bool open = false;
    auto script = [&](HWND d) {
      fn(d);
      open = setuptest::Open(d);
      if (open) cmd(d, 2);
      return kovplat::kUiNoAnswer;
    };
    // Which of the three templates opens depends on the device and on screening support, so the
    // same script is registered for all of them.
    for (UINT id : {4806u, 4872u, 4873u}) scripts[id] = script;
    EXPECT_EQ(LV_wndsetparm(ctx_, 0), 0);
    return open;
  }
  bool RunForward(const std::function<void(HWND)>& fn) {
    bool open = false;
    scripts[4839] = [&](HWND d) {
      fn(d);
      open = setuptest::Open(d);
      // An open dialog means that fn's input was refused; cancelling lets the modal call return.
      if (open) cmd(d, 2);
      return kovplat::kUiNoAnswer;
    };
    EXPECT_EQ(LV_wndsetfaxforward(ctx_, 0), 0);
    return open;
  }
  DEVDATA devdata_{};
};

TEST_F(Voice, TemplateByDeviceAndScreeningSupport) {
  const struct {
    int nbits;
    SHORT support;
    UINT want;
  } cases[] = {{1, 1, 4872}, {1, 0, 4872}, {2, 1, 4806}, {2, 0, 4873}};
  for (const auto& c : cases) {
    VP_devdata.nbits = static_cast<SHORT>(c.nbits);
    OM_global.CALLSCREENINGSUPPORT = c.support;
    templates.clear();
    RunVoice([](HWND d) { cmd(d, 2); });
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0], c.want);
  }
}

TEST_F(Voice, NumbersMustReadAndPassTheirRule) {
  const struct {
    const char* what;
    int field;
    const char* typed;
    bool accepted;
  } cases[] = {
      {"response 0 is fine", 102, "0", true},     {"incoming 0 refused", 103, "0", false},
      {"system 0 refused", 106, "0", false},      {"response -5 refused", 102, "-5", false},
      {"empty refused", 109, "", false},          {"letters refused", 110, "2x", false},
      {"mailbox wait 0 is fine", 109, "0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An accepted row stores its numbers, so the settings are put back before the next row.
    OM_global.TIMEOUT = 7;
    OM_global.MAXRECORDTIME = 90;
    OM_global.CALLSCREENING = 1;
    boxes.clear();
    const bool stayed = RunVoice([&](HWND d) {
      EXPECT_EQ(text(d, 102), "7");
      type(d, c.field, c.typed);
      // Field 103 gets 120 unless it is the one under test, so MAXRECORDTIME tells the outcome:
      // 120 after an accepted entry, still 90 after a refused one.
      type(d, 103, c.field == 103 ? c.typed : "120");
      cmd(d, 1);
    });
    EXPECT_EQ(stayed, !c.accepted);
    EXPECT_EQ(Boxed("Input field must be greater than 0"), !c.accepted);
    EXPECT_EQ(OM_global.MAXRECORDTIME, c.accepted ? 120 : 90);  // a refusal stores nothing
    EXPECT_EQ(OM_global.CALLSCREENING, 1);  // 4806 has no box: kept
  }
}

TEST_F(Voice, OneBitsChoiceGetsTheScreeningBoxAndStoresThatChoice) {
  // The current setting is 4, which this device does not offer. There is no list to choose from,
  // and OK must store 2.
  Bits({2}, 2);
  RunVoice([&](HWND d) {
    EXPECT_EQ(GetDlgItem(d, 112), HWND{0});
    EXPECT_EQ(IsDlgButtonChecked(d, 113), 1u);
    // CALLSCREENING starts at 1, so the box is checked and this click clears it.
    cmd(d, 113);
    cmd(d, 1);
  });
  EXPECT_EQ(OM_global.BITSPERSAMPLE, 2);
  EXPECT_EQ(OM_global.CALLSCREENING, 0);
}

TEST_F(Voice, BitsListAndDefaultThenCancelPutsItAllBack) {
  Bits({2, 4, 8}, 8);
  RunVoice([&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 112, CB_GETCOUNT, 0, 0), 3);
    // The list follows bitschoice: with 2, 4, 8 the setting 4 is at index 1 and the default 8 at
    // index 2.
    EXPECT_EQ(SendDlgItemMessage(d, 112, CB_GETCURSEL, 0, 0), 1);  // 4
    cmd(d, 3);
    EXPECT_EQ(text(d, 102), "10");
    EXPECT_EQ(text(d, 103), "60");
    EXPECT_EQ(SendDlgItemMessage(d, 112, CB_GETCURSEL, 0, 0), 2);  // the default, 8
    // Default has changed the fields but not the settings, so Cancel must leave 7, 90, 20 and 4 in
    // place.
    cmd(d, 2);
  });
  EXPECT_EQ(OM_global.TIMEOUT, 7);
  EXPECT_EQ(OM_global.MAXRECORDTIME, 90);
  EXPECT_EQ(OM_global.OPERATORTIMEOUT, 20);
  EXPECT_EQ(OM_global.BITSPERSAMPLE, 4);
  RunVoice([&](HWND d) {
    // Index 2 is the third choice, 8, which OK stores.
    SendDlgItemMessage(d, 112, CB_SETCURSEL, 2, 0);
    cmd(d, 1);
  });
  EXPECT_EQ(OM_global.BITSPERSAMPLE, 8);
}

TEST_F(Voice, FaxForwardChecksEveryFieldBeforeStoring) {
  OMGLOBAL& g = OM_global;
  g.FAXBACKPASSWORD = 42;
  std::strcpy(g.SEARCHPREFIX, "212");
  std::strcpy(g.ADDPREFIX, "1");
  g.MINDIGITS = 7;
  g.MAXDIGITS = 10;
  const struct {
    const char* what;
    const char *password, *search, *add, *min, *max;
    const char* box;  // null: accepted
  } cases[] = {
      {"three digits", "123", "212", "1", "7", "10", "Password must contains 4 digits"},
      {"letters in the password", "12a4", "212", "1", "7", "10", "Password must contains 4 digits"},
      {"0000", "0000", "212", "1", "7", "10", "0000 cannot be a password"},
      {"letters in the area code", "1234", "21x", "1", "7", "10", "Field must be all digits"},
      {"min over max", "1234", "212", "1", "5", "3", "Maximum value must be greater"},
      {"empty max", "1234", "212", "1", "5", "", "Field must be all digits"},
  };
  // Each row breaks one rule. In the last two rows the password 1234 and the minimum 5 are good
  // and differ from the stored 42 and 7, so storing fields one at a time as they pass would show.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    const bool stayed = RunForward([&](HWND d) {
      // The number 42 is shown padded to four digits.
      EXPECT_EQ(text(d, 120), "0042");
      type(d, 120, c.password);
      type(d, 121, c.search);
      type(d, 123, c.add);
      type(d, 124, c.min);
      type(d, 125, c.max);
      cmd(d, 1);
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(Boxed(c.box));
    EXPECT_EQ(g.FAXBACKPASSWORD, 42);
    EXPECT_STREQ(g.SEARCHPREFIX, "212");
    EXPECT_EQ(g.MINDIGITS, 7);
  }
  EXPECT_FALSE(RunForward([&](HWND d) {
    // A blank password counts as none and stores 0; the spaces around 0161 are dropped, but its
    // leading zero stays because the prefix is text.
    type(d, 120, " ");
    type(d, 121, " 0161 ");
    type(d, 124, "3");
    type(d, 125, "12");
    cmd(d, 1);
  }));
  EXPECT_EQ(g.FAXBACKPASSWORD, 0);
  EXPECT_STREQ(g.SEARCHPREFIX, "0161");
  EXPECT_EQ(g.MINDIGITS, 3);
  EXPECT_EQ(g.MAXDIGITS, 12);
  RunForward([&](HWND d) {
    EXPECT_EQ(text(d, 120), "");
    // Ten digits are typed and nine remain.
    type(d, 121, "1234567890");  // the field keeps what the setting holds
    EXPECT_EQ(text(d, 121), "123456789");
  });
}

}  // namespace
