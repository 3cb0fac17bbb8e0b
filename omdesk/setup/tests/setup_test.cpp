// The Setup hub, the owner's password and the modem feature check, driven
// through the dialog hook on the scripted modem.
#include "setup_fixture.h"

#include "kovvq.h"
#include "omviews.h"
#include "vpdevice.h"

namespace {

using setuptest::Dialogs;

// ---- The feature check -------------------------------------------------------

struct FeatureCase {
  const char* what;
  // Features are asked for by number: 1 speaker phone, 2 data/fax detection, 3 caller id, 4
  // distinctive ring. The last two rows ask for 0 and 5, which lie outside that range and must
  // answer 0.
  SHORT feature;
  // A speakerphone, autodetect or dring of -1 switches the feature off even on vendor 6 or family
  // 8; with 0 the answer comes from the model, the family or the modem.
  SHORT speakerphone, vendor, autodetect, dring;
  const char* callerid;  // [HARDWARE] CALLERID, or null for a missing key
  SHORT devtype;
  const char* refused;   // the probe the modem answers ERROR, or null
  SHORT answer;
  const char* asked;     // a command the modem must have seen, or null
  const char* notasked;  // one it must not have seen, or null
};

class Feature : public Dialogs {};

TEST_F(Feature, AnswersFromSettingsHardwareKeyAndModem) {
  // Feature 1 on family 3 depends on a series of probes: if AT#VLS=6 gets ERROR the answer is 0
  // and AT#VLS=0 must not follow. Vendor 6 answers 1 without AT#CLS=8 being sent at all.
  const FeatureCase cases[] = {
      {"speaker phone off", 1, -1, 0, 0, 0, "0", 3, nullptr, 0, nullptr, "AT#CLS=8"},
      {"model 6 has one without asking", 1, 0, 6, 0, 0, "0", 3, nullptr, 1, nullptr, "AT#CLS=8"},
      {"family 3 asks the modem", 1, 0, 0, 0, 0, "0", 3, nullptr, 1, "AT#VLS=0", nullptr},
      {"family 3 modem refuses", 1, 0, 0, 0, 0, "0", 3, "AT#VLS=6", 0, "AT#VLS=6", "AT#VLS=0"},
      {"model 6 but switched off", 1, -1, 6, 0, 0, "0", 3, nullptr, 0, nullptr, nullptr},
      {"data/fax detection off", 2, 0, 0, -1, 0, "0", 8, nullptr, 0, nullptr, nullptr},
      {"data/fax detection family 8", 2, 0, 0, 0, 0, "0", 8, nullptr, 1, nullptr, nullptr},
      {"caller id 0 asks nothing", 3, 0, 0, 0, 0, "0", 3, nullptr, 0, nullptr, "AT#CID"},
      {"caller id negative asks nothing", 3, 0, 0, 0, 0, "-1", 3, nullptr, 0, nullptr, "AT#CID"},
      {"caller id missing reads as 0", 3, 0, 0, 0, 0, nullptr, 3, nullptr, 0, nullptr, "AT#CID"},
      {"caller id 2 and the modem has it", 3, 0, 0, 0, 0, "2", 3, nullptr, 2, "AT#CID=?", nullptr},
      {"caller id 1 but the modem has none", 3, 0, 0, 0, 0, "1", 3, "AT#CID=?", 0, "AT#CID=?", nullptr},
      {"distinctive ring off", 4, 0, 0, 0, -1, "0", 8, nullptr, 0, nullptr, nullptr},
      {"distinctive ring family 8", 4, 0, 0, 0, 0, "0", 8, nullptr, 1, nullptr, nullptr},
      {"feature 0", 0, 0, 0, 0, 0, "0", 8, nullptr, 0, nullptr, nullptr},
      {"feature 5", 5, 0, 0, 0, 0, "0", 8, nullptr, 0, nullptr, nullptr},
  };
  // A member inherited from the bench, not setuptest::Open(HWND), which the dialog tests call with
  // its namespace to ask whether a window is still open.
  Open();
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Row 3 expects AT#VLS=0 and row 4 expects its absence, so the record of commands has to start
    // empty for every row.
    modem_.clear();
    modem_.otherwise("OK\r\n");
    if (c.refused) modem_.on(c.refused, "ERROR\r\n");
    // For a null callerid the [HARDWARE] section is still written, with another key in it, so that
    // it is the key that is missing and not the section.
    Ini(c.callerid ? std::string("[HARDWARE]\r\nCALLERID=") + c.callerid + "\r\n" : "[HARDWARE]\r\nVERSION=1\r\n");
    OM_global.SPEAKERPHONE = c.speakerphone;
    OM_global.VENDOR = c.vendor;
    OM_global.AUTODETECTDATAFAX = c.autodetect;
    OM_global.DRINGENABLE = c.dring;
    VP_devtype = c.devtype;
    // 77 is none of the expected answers, so a call that returns 0 without writing its answer
    // fails the row.
    SHORT answer = 77;
    EXPECT_EQ(LV_checkfeature(ctx_, c.feature, &answer), 0);
    EXPECT_EQ(answer, c.answer);
    if (c.asked) {
      EXPECT_TRUE(modem_.received(c.asked)) << modem_.raw();
    }
    if (c.notasked) {
      EXPECT_EQ(modem_.raw().find(c.notasked), std::string::npos) << modem_.raw();
    }
    // The refusal belongs to this row; later rows expect the same probe to be answered with OK.
    if (c.refused) modem_.on(c.refused, "OK\r\n");
  }
}

// ---- The Setup hub -----------------------------------------------------------

TEST_F(Dialogs, SetupHubGreysVoiceRowsForFaxOnlyAndEscapeIsDone) {
  // Mode 25 is the fax-only one: rows 205, 215 and 185 must be grey there and enabled in 26, while
  // 214 and 212 stay enabled in both.
  for (SHORT mode : {SHORT{25}, SHORT{26}}) {
    SCOPED_TRACE(mode);
    OM_global.SCRIPTFUNCTION = mode;
    // Set beforehand so that the 0 checked after the call shows that LB_wndsetup clears the flag.
    FX_busy = 1;
    bool ran = false;
    scripts[4841] = [&](HWND d) {
      ran = true;
      char caption[64] = "";
      GetWindowText(d, caption, sizeof caption);
      EXPECT_STREQ(caption, "Setup Ormentel");
      EXPECT_EQ(GetFocus(), GetDlgItem(d, 214));
      for (int id : {214, 212}) {
        EXPECT_TRUE(enabled(d, id)) << id;
        // A button's description is a separate control and has to be greyed along with it.
        EXPECT_TRUE(next_enabled(d, id)) << id;
      }
      for (int id : {205, 215, 185}) {
        EXPECT_EQ(enabled(d, id), mode != 25) << id;
        EXPECT_EQ(next_enabled(d, id), mode != 25) << id;
      }
      // Escape arrives as command 2 (IDCANCEL), yet LB_wndsetup must return 0, the same as for
      // Done.
      cmd(d, 2);
      return kovplat::kUiNoAnswer;
    };
    EXPECT_EQ(LB_wndsetup(ctx_), 0);
    // The checks inside the script run only if the dialog opens, so this one keeps a hub that
    // never appeared from passing.
    EXPECT_TRUE(ran);
    EXPECT_EQ(FX_busy, 0);
  }
}

TEST_F(Dialogs, SetupHubIsOwnedByThePhonePanelWhenItIsOpen) {
  HWND main = CreateWindowA("STATIC", "main", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
  HWND panel = CreateWindowA("STATIC", "panel", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
  UL_sethandle(ctx_, static_cast<DWORD>(main), ORM_HANDLEMAIN);
  scripts[4841] = [&](HWND d) {
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndsetup(ctx_), 0);
  ORM.hDlgPhone = panel;
  // The second run differs from the first only in hDlgPhone. The fixture's answer() notes each
  // dialog's owner, so owners[0] belongs to the run without a panel and owners[1] to the run with
  // it.
  ASSERT_EQ(LB_wndsetup(ctx_), 0);
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners[0], main);
  EXPECT_EQ(owners[1], panel);
  // Cleared before the window is destroyed, so that ORM does not keep the handle of a dead window.
  ORM.hDlgPhone = 0;
  DestroyWindow(panel);
  DestroyWindow(main);
}

TEST_F(Dialogs, SetupHubRunsSubDialogsDisabledAndStaysOpenOnTheirErrors) {
  // The hooks are global and the fixture's TearDown restores only OM_global, so the test saves and
  // restores them itself.
  OMVIEWHOOKS before = OM_viewhooks;
  // The recorder fails: the greeting's row shows its error.
  OM_viewhooks.recordfile = [](HULINFO, HWND, const char*) -> ULERROR { return ULERR_NOTBUILT; };
  // Starts away from 0, so that finding 0 in the hub script shows the sub-dialogs' commands have
  // set it.
  OM_global.setupmailbox = 7;
  bool hub_was_disabled = false, stayed = false, greeting_ok = false, voiceover = false;
  scripts[4837] = [&](HWND d) {
    // For a popup GetParent gives the owner, here the hub, which must be disabled while its
    // sub-dialog runs.
    hub_was_disabled = !IsWindowEnabled(GetParent(d));
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  scripts[4826] = [&](HWND d) {
    voiceover = !IsWindowEnabled(GetParent(d));
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  // cmd() sends its message, so each sub-dialog runs to its end inside the call, through its own
  // script, before the next command starts.
  scripts[4841] = [&](HWND d) {
    cmd(d, 205);                  // the password dialog, cancelled
    cmd(d, 209);                  // Voice Over File
    cmd(d, 185);                  // the greeting, whose recorder fails
    greeting_ok = OM_global.setupmailbox == 0;
    // After the failed recording the hub must be both open and enabled again; a hub left disabled
    // could not be used any more.
    stayed = setuptest::Open(d) && IsWindowEnabled(d);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndsetup(ctx_), 0);
  OM_viewhooks = before;
  EXPECT_TRUE(hub_was_disabled);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(greeting_ok);
  EXPECT_TRUE(voiceover);
  EXPECT_TRUE(Boxed("not built"));
}

// The greeting is the answering machine's of the current script.
std::string g_recorded;
TEST_F(Dialogs, RecordGreetingRecordsGreetsaOfTheCurrentScript) {
  OMVIEWHOOKS before = OM_viewhooks;
  OM_viewhooks.recordfile = [](HULINFO, HWND, const char* name) -> ULERROR {
    // The stub captures nothing, so the name reaches the test through a global.
    g_recorded = name;
    return 0;
  };
  OM_global.SCRIPT = 3;
  EXPECT_EQ(LV_recordgreeting(ctx_, 0), 0);
  OM_viewhooks = before;
  // The script number goes into the folder name: SCRIPT 3 gives Script3, followed by GREETSA and
  // the voice extension.
  EXPECT_EQ(g_recorded, "C:\\ORMENTEL\\Script3\\GREETSA" + std::string(LV_voiceext));
}

// ---- The owner's password ----------------------------------------------------

TEST(Password, FourDigitsOrNoneAndNever0000) {
  // No password is the value 0, and 0000 would read as the same number, so it is refused with its
  // own code, 4440. Wrong length or a non-digit gives 4439.
  const struct {
    const char* typed;
    UINT refused;
    LONG value;
  } cases[] = {{"", 0, 0},          {"1234", 0, 1234}, {"0042", 0, 42},   {"9999", 0, 9999},
               {"123", 4439, 0},    {"12345", 4439, 0}, {"12a4", 4439, 0}, {" 123", 4439, 0},
               {"-123", 4439, 0},   {"0000", 4440, 0}};
  for (const auto& c : cases) {
    // Starts at -1 because a refused entry must still set the value to 0, as the table expects.
    LONG value = -1;
    EXPECT_EQ(LV_checkpassword(c.typed, &value), c.refused) << c.typed;
    EXPECT_EQ(value, c.value) << c.typed;
  }
}

// Opens the mailbox store for each test after the bench is up and closes it before the bench goes
// down.
class PasswordDialog : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    ASSERT_EQ(VQ_open(ctx_), 0);
  }
  void TearDown() override {
    VQ_close(ctx_);
    Dialogs::TearDown();
  }
  LONG Stored() {
    char name[VQ_MBOXRECSIZE] = "", extra[VQ_MBOXRECSIZE] = "";
    // -1 cannot be mistaken for a stored password or for 0, which means none.
    LONG password = -1;
    EXPECT_EQ(VQ_getuseridinfo(ctx_, 0, name, &password, extra), 0);
    return password;
  }
  // Types into the password field and presses Done (or Cancel); the
  // question is answered by yes (IDYES/IDNO). Returns the field as shown.
  std::string Run(const std::string& typed, int button, int yes, bool* stayed) {
    std::string shown;
    *stayed = false;
    scripts[4837] = [&](HWND d) {
      shown = text(d, 112);
      type(d, 112, typed);
      // The question is asked while cmd() below is still running, so its reply must be queued
      // first. With yes at 0 nothing is queued.
      if (yes) replies.push_back(yes);
      cmd(d, button);
      *stayed = setuptest::Open(d);
      // A refused entry leaves the dialog open; it is cancelled here so that the modal call can
      // return.
      if (*stayed) cmd(d, 2);
      return kovplat::kUiNoAnswer;
    };
    EXPECT_EQ(LB_wndsetmailbox(ctx_, 0), 0);
    return shown;
  }
};

TEST_F(PasswordDialog, StoresFourDigitsOrNoneAndRefusesTheRest) {
  bool stayed = false;
  Run("0042", 1, IDYES, &stayed);
  EXPECT_FALSE(stayed);

  EXPECT_EQ(Stored(), 42);
  // Shown back with its leading zeros.
  EXPECT_EQ(Run("", 2, 0, &stayed), "0042");
  EXPECT_EQ(Stored(), 42);
  for (const char* bad : {"12a4", "123", "0000"}) {
    // Emptied each round, so after the loop boxes holds just what the last entry, 0000, produced.
    boxes.clear();
    Run(bad, 1, 0, &stayed);
    EXPECT_TRUE(stayed) << bad;
    EXPECT_EQ(Stored(), 42) << bad;
  }
  EXPECT_TRUE(Boxed("0000 cannot be a password"));
  boxes.clear();
  Run("12a4", 1, 0, &stayed);
  EXPECT_TRUE(Boxed("Password must have 4 digits"));
  // No to the question stores nothing but ends the dialog.
  Run("5555", 1, IDNO, &stayed);
  EXPECT_FALSE(stayed);
  EXPECT_EQ(Stored(), 42);
  // Empty means no password.
  Run("", 1, IDYES, &stayed);
  EXPECT_EQ(Stored(), 0);
  // A stored 0 is shown as an empty field, not as 0000.
  EXPECT_EQ(Run("", 2, 0, &stayed), "");
  EXPECT_EQ(OM_global.setupmailbox, 0);
}

}  // namespace
