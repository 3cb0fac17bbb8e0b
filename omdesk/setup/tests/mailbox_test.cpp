// The upkeep of a mailbox on a form of its fields: folders, greeting
// copies, a new mailbox, and Update with its refusals.
#include "setup_fixture.h"

#include "kovvq.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using setuptest::Dialogs;

// Only WM_INITDIALOG returns TRUE, which lets the dialog manager set the first focus. Commands are
// left unhandled, so pressing a button on this form does nothing and the tests call the LV_
// functions themselves.
INT_PTR CALLBACK plain(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

class Mailbox : public Dialogs {
 protected:
  // The base comes first because ctx_ and root_ are used right after it, and the INI is written
  // before VQ_open. A failed ASSERT here makes gtest skip the test body, but TearDown still runs.
  void SetUp() override {
    Dialogs::SetUp();
    Ini("[VOICE]\r\nSCRIPT=1\r\n");
    ASSERT_EQ(VQ_open(ctx_), 0);
  }
  void TearDown() override {
    VQ_close(ctx_);
    Dialogs::TearDown();
  }
  // Mailbox 2 is read from section MB2. The default "<missing>" tells an absent key from one
  // stored empty.
  std::string Param(int n, const std::string& key) {
    char v[UL_INIVALUESIZE] = "";
    GetPrivateProfileString(("MB" + std::to_string(n)).c_str(), key.c_str(), "<missing>", v, sizeof v,
                            "C:\\ORMENTEL\\DATA\\OMDESK.INI");
    return v;
  }
  // Builds the form in memory, registers the steps under script 0 and runs the dialog with plain.
  // The script holds steps by reference, so it is valid only while Form is running.
  void Form(const std::function<void(HWND)>& steps) {
    // Each entry is a control id, a window class atom, a style and a text. The atoms are the
    // standard ones: 0x80 button, 0x81 edit, 0x85 combo box.
    const std::vector<WORD> t = setuptest::Template(
        "Mailbox", {{110, 0x85, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, ""},
                    {111, 0x81, WS_TABSTOP, ""},
                    {112, 0x81, WS_TABSTOP, ""},
                    {113, 0x81, WS_TABSTOP, ""},
                    {114, 0x81, WS_TABSTOP, ""},
                    {116, 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, "Pager"},
                    {117, 0x80, WS_TABSTOP, "Pager number"},
                    {118, 0x80, BS_AUTORADIOBUTTON, "Type 0"},
                    {119, 0x80, BS_AUTORADIOBUTTON, "Type 1"},
                    {183, 0x80, WS_TABSTOP, "Update"},
                    {201, 0x80, WS_TABSTOP, "Add"},
                    {203, 0x80, WS_TABSTOP, "Delete"},
                    {185, 0x80, WS_TABSTOP, "Greeting"}});
    scripts[0] = [&](HWND d) {
      steps(d);
      // Nothing on the form closes it, since plain ignores commands, so the script must end the
      // dialog after the steps.
      EndDialog(d, 0);
      return kovplat::kUiNoAnswer;
    };
    setuptest::RunTemplate(t, plain);
  }
};

TEST_F(Mailbox, FoldersAreCheckedMadeAndRemoved) {
  EXPECT_EQ(LV_checkdir(ctx_, 7), LBERR_SYSTEM);
  EXPECT_NE(Trace().find("MBOX007"), std::string::npos);
  ASSERT_EQ(LV_createmailboxdirs(ctx_, 7), 0);
  ASSERT_EQ(LV_createmailboxdirs(ctx_, 7), 0);  // there already: kept
  EXPECT_EQ(LV_checkdir(ctx_, 7), 0);
  for (const char* sub : {"DSEND", "DRECV", "FOD"}) EXPECT_TRUE(fs::is_directory(root_ / "c/ORMENTEL/MBOX007" / sub));
  // One file in a subfolder and one beside the subfolders mean the delete has to empty both levels
  // before MBOX007 itself can go.
  WriteFile("c/ORMENTEL/MBOX007/DRECV/R1.001", "page");
  WriteFile("c/ORMENTEL/MBOX007/NOTE.TXT", "x");
  ASSERT_EQ(LV_deletemailboxdirs(ctx_, 7), 0);
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/MBOX007"));
  // A plain file where a folder should be is no folder.
  WriteFile("c/ORMENTEL/MBOX008", "file");
  EXPECT_EQ(LV_createmailboxdirs(ctx_, 8), LBERR_SYSTEM);
}

TEST_F(Mailbox, GreetingCopiedForANewMailboxAndRemovedWithIt) {
  WriteFile("c/ORMENTEL/Script1/GREETMB.VOX", "voice");
  WriteFile("c/ORMENTEL/Script1/GREETMB.TXT", "Greeting\r\nPlease leave a message\r\n");
  // The mailbox gets a name first, so that the check further down can show that
  // LV_deletemailboxfiles clears the name as well as the files.
  ASSERT_EQ(VQ_updatepassword(ctx_, 7, "Seven", "", ""), 0);
  ASSERT_EQ(LV_addmailboxfiles(ctx_, 7), 0);
  // Binary mode keeps the CR LF pairs, so the copy is compared byte for byte.
  std::ifstream f(root_ / "c/ORMENTEL/Script1/GREET7.TXT", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()),
            "Greeting\r\nPlease leave a message\r\n");
  EXPECT_TRUE(fs::exists(root_ / ("c/ORMENTEL/Script1/GREET7" + std::string(LV_voiceext))));
  ASSERT_EQ(LV_deletemailboxfiles(ctx_, 7), 0);
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/Script1/GREET7.TXT"));
  // Starts at 1 so that the expected 0 must have been written by the call.
  SHORT named = 1;
  ASSERT_EQ(VQ_passmailboxcheck(ctx_, 7, &named), 0);
  EXPECT_EQ(named, 0);
  // Without the default greeting the copy fails.
  fs::remove(root_ / "c/ORMENTEL/Script1/GREETMB.TXT");
  EXPECT_NE(LV_addmailboxfiles(ctx_, 9), 0);
}

// Mailboxes 0 and 1 are named, so the first free number is 2, which LV_newmailbox puts in field
// 111. Add is then enabled and Update is not, until a record exists.
TEST_F(Mailbox, NewMailboxThenUpdateWithItsRefusals) {
  ASSERT_EQ(VQ_updatepassword(ctx_, 0, "Owner", "", ""), 0);
  ASSERT_EQ(VQ_updatepassword(ctx_, 1, "Sales", "", ""), 0);
  ASSERT_EQ(LV_createmailboxdirs(ctx_, 2), 0);
  // A failed ASSERT in this lambda leaves only the lambda; the script in Form still ends the
  // dialog.
  Form([&](HWND d) {
    SendDlgItemMessage(d, 110, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Owner"));
    SendDlgItemMessage(d, 110, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Sales"));
    ASSERT_EQ(LV_newmailbox(ctx_, d), 0);
    EXPECT_EQ(text(d, 111), "2");
    EXPECT_TRUE(enabled(d, 201));
    EXPECT_FALSE(enabled(d, 183));
    // Each row breaks one rule: a name of blanks, three digits, four characters with a letter, the
    // reserved 0000, and "sales", which equals the stored "Sales" when case is ignored.
    const struct {
      const char* name;
      const char* password;
      const char* refusal;
    } refused[] = {{"   ", "1234", "Invalid mailbox name"},
                   {"Desk", "123", "Password must have 4 digits"},
                   {"Desk", "12a4", "Password must have 4 digits"},
                   {"Desk", "0000", "0000 cannot be a password"},
                   {"sales", "1234", "Duplicate mailbox name"}};
    for (const auto& r : refused) {
      // Two rows expect the same password text, so the boxes of the row before must not count.
      boxes.clear();
      type(d, 110, r.name);
      type(d, 112, r.password);
      replies.push_back(IDYES);  // the name changed
      // A refusal is not an error: the call returns 0 and reports it through done. The 9 shows
      // that done was really written.
      SHORT done = 9;
      ASSERT_EQ(LV_updatemailbox(ctx_, d, &done), 0);
      EXPECT_EQ(done, 0) << r.name << " " << r.password;
      EXPECT_TRUE(Boxed(r.refusal)) << r.name << " " << r.password;
      // Drops a reply the refusal left unused, which would otherwise answer a later question.
      replies.clear();
    }
    SHORT named = 1;
    ASSERT_EQ(VQ_passmailboxcheck(ctx_, 2, &named), 0);
    EXPECT_EQ(named, 0);  // nothing stored yet
    type(d, 110, " Desk ");
    type(d, 112, "1234");
    type(d, 113, "Front desk of the second floor, east wing");
    type(d, 114, "205");
    CheckDlgButton(d, 116, BST_CHECKED);
    CheckRadioButton(d, 118, 119, 119);
    replies.push_back(IDYES);
    SHORT done = 0;
    ASSERT_EQ(LV_updatemailbox(ctx_, d, &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(Boxed("Record has been updated"));
    ASSERT_EQ(LV_mailboxbuttons(ctx_, d), 0);
    EXPECT_TRUE(enabled(d, 183));
    EXPECT_FALSE(enabled(d, 201));
    EXPECT_TRUE(enabled(d, 117));
    // The same name in other letters asks nothing.
    boxes.clear();
    type(d, 110, "DESK");
    ASSERT_EQ(LV_updatemailbox(ctx_, d, &done), 0);
    EXPECT_EQ(done, 1);
  });
  char name[VQ_MBOXRECSIZE] = "", extra[VQ_MBOXRECSIZE] = "";
  LONG password = 0;
  ASSERT_EQ(VQ_getuseridinfo(ctx_, 2, name, &password, extra), 0);
  // The comparison ignores case, yet the new spelling is what gets stored.
  EXPECT_STREQ(name, "DESK");
  EXPECT_EQ(password, 1234);
  EXPECT_STREQ(extra, "Front desk of the second floo");  // 29 characters
  EXPECT_EQ(Param(2, "PBXEXTENSION"), "205");
  EXPECT_EQ(Param(2, "PAGERENABLE"), "1");
  EXPECT_EQ(Param(2, "MAILBOXTYPE"), "1");
  EXPECT_EQ(OM_global.setupmailbox, 2);
}

}  // namespace
