// The maintenance dialog with a template that has every control it serves:
// the groups of the shown name, the group list and its commands, printing
// through the print-order dialog, and Select enabled in mode 1.
#include "pd_dlgfixture.h"

namespace {

using pdtest::entry;

constexpr int kName = 171, kGroups = 178, kNameGroups = 181, kData = 193, kDone = 6, kAdd = 201, kPrint = 13,
              kMembers = 195, kToGroup = 229, kFromGroup = 230, kDeleteGroup = 232, kSelect = 238;

class FullDialog : public pdtest::Dialogs {
 protected:
  void SetUp() override {
    pdtest::Dialogs::SetUp();
    // The templates come from this program's own resources; the texts
    // still from the language library.
    DWORD own = 0;
    ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &own), 0);
  }
  static std::string item(HWND d, int id, int i, bool combo) { return PD_listtext(d, id, i, combo); }
};

TEST_F(FullDialog, TypedOverEntryKeepsItsGroups) {
  ASSERT_EQ(add(entry("Bob", "1")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Bob", "G"), 0);
  ASSERT_EQ(PD_addmember(ctx, "Bob", "H"), 0);
  scripts[2070] = [](HWND d) {
    EXPECT_EQ(items(d, kNameGroups, true), 2);
    EXPECT_TRUE(enabled(d, kNameGroups));
    set(d, kName, "Carl");
    set(d, kData, "555 9");
    cmd(d, kAdd);
    cmd(d, kDone);
  };
  ASSERT_EQ(PD_phonemain(ctx, nullptr, 0), 0);
  EXPECT_EQ(groups_of("Carl"), (std::vector<std::string>{" ", "G", "H"}));
  EXPECT_EQ(field("Carl", offsetof(PDENTRY, data)), "555 9");
}

TEST_F(FullDialog, GroupCommands) {
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(add(entry("Bob", "2")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "G"), 0);
  ASSERT_EQ(PD_addmember(ctx, "", "H"), 0);
  write("DATA/REPORT.INI", "[PHONE BOOK BY GROUP]\r\nFILE=C:\\ORMENTEL\\DATA\\LIST.TXT\r\nPRINT LINES=1\r\n"
                           "NO BLANK FILL=1\r\nNO FORM FEED=1\r\n(BODY)\r\n<2  > <1  >\r\n");
  replies = {IDYES};  // deleting group H
  scripts[2072] = [](HWND d) { cmd(d, 192); cmd(d, IDOK); };
  scripts[2073] = [](HWND d) {
    EXPECT_EQ(text(d, 195), "2");
    cmd(d, 11);  // the first member (Ann) leaves G
    cmd(d, IDOK);
  };
  scripts[2070] = [](HWND d) {
    // Fresh: Ann (in G) is shown, G is selected; Ann is in G already.
    EXPECT_EQ(items(d, kGroups, false), 2);
    EXPECT_EQ(item(d, kNameGroups, 0, true), "G");
    EXPECT_FALSE(enabled(d, kToGroup));
    EXPECT_TRUE(enabled(d, kMembers));
    EXPECT_TRUE(enabled(d, kDeleteGroup));
    EXPECT_TRUE(enabled(d, kPrint));
    EXPECT_FALSE(enabled(d, kSelect));
    // Bob has no groups: he may join the selected one.
    choose(d, "Bob");
    EXPECT_EQ(items(d, kNameGroups, true), 0);
    EXPECT_TRUE(enabled(d, kToGroup));
    cmd(d, kToGroup);
    EXPECT_EQ(item(d, kNameGroups, 0, true), "G");
    EXPECT_EQ(SendDlgItemMessageA(d, kGroups, LB_GETCURSEL, 0, 0), 1);  // the next group
    EXPECT_FALSE(enabled(d, kToGroup));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kDone));
    cmd(d, kDeleteGroup);  // H, selected now
    EXPECT_EQ(items(d, kGroups, false), 1);
    cmd(d, kPrint);        // by group, chosen in the print-order dialog
    SendDlgItemMessageA(d, kGroups, LB_SETCURSEL, 0, 0);
    cmd(d, kMembers);      // Ann leaves G there; Bob's groups are read again
    EXPECT_EQ(items(d, kNameGroups, true), 1);
    cmd(d, kFromGroup);    // Bob leaves G
    EXPECT_EQ(items(d, kNameGroups, true), 0);
    EXPECT_FALSE(enabled(d, kNameGroups));
    cmd(d, kDone);
  };
  ASSERT_EQ(PD_phonemain(ctx, nullptr, 0), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Do you really want to delete entry?"});
  EXPECT_EQ(read("DATA/LIST.TXT"), "G     Ann  \r\nG     Bob  \r\n");
  EXPECT_EQ(members_of("G"), std::vector<std::string>{});
  EXPECT_EQ(groups_of("Bob"), std::vector<std::string>{" "});
  char g[31];
  SHORT found = 0;
  EXPECT_EQ(PD_getfirstgroup(ctx, g, &found), 0);
  EXPECT_EQ(found, 0);  // G lost its last member; H was deleted
  PD_epilog(ctx);
}

TEST_F(FullDialog, SelectInModeOne) {
  ASSERT_EQ(add(entry("Ann", "1", "555 0100")), 0);
  PDENTRY buffer{};
  scripts[2070] = [](HWND d) {
    EXPECT_TRUE(enabled(d, kSelect));
    cmd(d, kSelect);
  };
  ASSERT_EQ(PD_phonemain(ctx, &buffer, 1), 0);
  EXPECT_STREQ(buffer.name, "Ann");
  EXPECT_STREQ(buffer.voice, "555 0100");
}

TEST_F(FullDialog, EnterWalksTheFields) {
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(add(entry("Bob", "2")), 0);
  scripts[2070] = [](HWND d) {
    cmd(d, IDOK);  // before any field sent a command: Done
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kDone));
    choose(d, "Bob");  // a name chosen: the company is next
    cmd(d, IDOK);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 172));
    SendMessageA(d, WM_COMMAND, MAKELONG(173, EN_SETFOCUS), static_cast<LPARAM>(GetDlgItem(d, 173)));
    cmd(d, IDOK);  // after the voice number: the data number
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kData));
    SendMessageA(d, WM_COMMAND, MAKELONG(177, EN_SETFOCUS), static_cast<LPARAM>(GetDlgItem(d, 177)));
    cmd(d, IDOK);  // after the remark: round to the name
    EXPECT_TRUE(GetFocus() == GetDlgItem(d, kName) || GetParent(GetFocus()) == GetDlgItem(d, kName));
    cmd(d, kDone);
  };
  ASSERT_EQ(PD_phonemain(ctx, nullptr, 0), 0);
}

}  // namespace
