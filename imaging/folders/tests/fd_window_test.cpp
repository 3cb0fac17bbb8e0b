// The folder window and the two folder dialogs, headless, driven live by the
// dialog hook: Add through the Open dialog, Move Up and Down, Remove with No
// and with Yes, OK and Cancel; the document choice; Save Folder and the
// folder dialog that lists what was saved.
#include "fd_testbed.h"

#include "ux_standins.h"

#include <deque>
#include <functional>

using namespace fdtest;

namespace {

WPARAM command(int id, WORD code) { return static_cast<WPARAM>((static_cast<DWORD>(code) << 16) | static_cast<WORD>(id)); }

class FdWindow : public Bed {
 protected:
  HMODULE lang = 0;
  std::deque<int> box_answers;
  std::vector<std::string> boxes;
  std::function<void(HWND)> script;  // what the test does in the live dialog
  UINT script_for = 345;

  void SetUp() override {
    Bed::SetUp();
    uxtest::controls();
    lang = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang, 0u);
    DWORD inst = lang;
    UL_setparm(ctx, ULPARM_LANGINST, &inst);
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::MessageBox) {
        boxes.push_back(p.text);
        int a = box_answers.empty() ? IDCANCEL : box_answers.front();
        if (!box_answers.empty()) box_answers.pop_front();
        return a;
      }
      if (p.kind == kovplat::UiPrompt::Dialog && p.type == script_for && script) {
        auto run = script;
        script = nullptr;  // once
        run(p.dialog);
      }
      return kovplat::kUiNoAnswer;
    });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    Bed::TearDown();
    if (lang) FreeLibrary(lang);
  }

  static void press(HWND dlg, int id) { SendMessageA(dlg, WM_COMMAND, command(id, BN_CLICKED), 0); }
  static void choose(HWND dlg, int index) {
    SendDlgItemMessageA(dlg, 112, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dlg, WM_COMMAND, command(112, LBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(dlg, 112)));
  }
  static std::vector<std::string> listed(HWND dlg) {
    std::vector<std::string> out;
    int n = static_cast<int>(SendDlgItemMessageA(dlg, 112, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = "";
      SendDlgItemMessageA(dlg, 112, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  static int selected(HWND dlg) { return static_cast<int>(SendDlgItemMessageA(dlg, 112, LB_GETCURSEL, 0, 0)); }
  static std::string field(HWND dlg, int id) {
    char text[256] = "";
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
  }
  static bool enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
};

const std::string kNote = "C:\\ORMENTEL\\DATA\\NOTE.TXT";

TEST_F(FdWindow, EditsAWorkingCopyUntilOK) {
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 2, 0), 0);
  bool ran = false;
  script = [&](HWND dlg) {
    ran = true;
    EXPECT_EQ(listed(dlg), (std::vector<std::string>{doc(1), doc(2)}));
    EXPECT_EQ(selected(dlg), 1);  // the current document
    EXPECT_EQ(field(dlg, 191), doc(2));
    EXPECT_EQ(field(dlg, 192), "Group 3 Fax Image");
    EXPECT_EQ(field(dlg, 193), std::to_string(fd::entries(ctx)[1].info.filesize));
    EXPECT_FALSE(enabled(dlg, 244));  // the last one cannot move down
    // Add two through the Open dialog (several names), then one already listed.
    kovplat::ui_push_path("\"DOC.003\" \"NOTE.TXT\"");
    press(dlg, 240);
    kovplat::ui_push_path("DOC.001");
    press(dlg, 240);
    EXPECT_EQ(listed(dlg), (std::vector<std::string>{doc(1), doc(2), doc(3), kNote}));
    EXPECT_EQ(current().count, 2);  // the folder itself waits for OK
    choose(dlg, 3);
    EXPECT_EQ(field(dlg, 192), "Text");
    // Move Up and Move Down keep the entry selected; the first cannot go up.
    choose(dlg, 2);
    press(dlg, 243);
    EXPECT_EQ(listed(dlg), (std::vector<std::string>{doc(1), doc(3), doc(2), kNote}));
    EXPECT_EQ(selected(dlg), 1);
    press(dlg, 244);
    EXPECT_EQ(listed(dlg), (std::vector<std::string>{doc(1), doc(2), doc(3), kNote}));
    EXPECT_EQ(selected(dlg), 2);
    choose(dlg, 0);
    EXPECT_FALSE(enabled(dlg, 243));
    press(dlg, 243);
    EXPECT_EQ(listed(dlg)[0], doc(1));
    // Remove with No: the entry goes, the file stays; the one before is selected.
    choose(dlg, 1);
    box_answers = {IDNO};
    press(dlg, 241);
    EXPECT_EQ(listed(dlg), (std::vector<std::string>{doc(1), doc(3), kNote}));
    EXPECT_TRUE(root.exists("c/ORMENTEL/DATA/DOC.002"));
    EXPECT_EQ(selected(dlg), 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Do you want to remove " + doc(2) + " PERMANENTLY also");
    // Remove with Yes and Yes deletes the file too; Cancel does nothing.
    choose(dlg, 2);
    box_answers = {IDCANCEL};
    press(dlg, 241);
    EXPECT_EQ(listed(dlg).size(), 3u);
    box_answers = {IDYES, IDYES};
    press(dlg, 241);
    EXPECT_EQ(boxes.back(), "Going to delete " + kNote + ". OK to proceed?");
    EXPECT_FALSE(root.exists("c/ORMENTEL/DATA/NOTE.TXT"));
    EXPECT_EQ(listed(dlg), (std::vector<std::string>{doc(1), doc(3)}));
    EXPECT_EQ(selected(dlg), 1);
    press(dlg, IDOK);
  };
  ASSERT_EQ(FD_folder(ctx, viewer), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(1), doc(3)}));
  EXPECT_EQ(current().position, 2);
  EXPECT_EQ(calls().shown.back(), doc(3));  // the viewer shows the current one
}

TEST_F(FdWindow, CancelLeavesTheFolderAsItWas) {
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 3, 0), 0);
  ASSERT_EQ(FD_lowgoto(ctx, 2), 0);
  std::vector<BYTE> before = raw_block();
  script = [&](HWND dlg) {
    choose(dlg, 0);
    press(dlg, 244);
    box_answers = {IDNO};
    press(dlg, 241);
    press(dlg, 242);  // Clear
    EXPECT_TRUE(listed(dlg).empty());
    EXPECT_TRUE(enabled(dlg, IDOK));  // changed: OK may empty the folder
    press(dlg, IDCANCEL);
  };
  EXPECT_EQ(FD_folder(ctx, viewer), ULERR_USERABORT);
  EXPECT_EQ(raw_block(), before);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(1), doc(2), doc(3)}));
  // OK on an emptied window clears the folder.
  script = [&](HWND dlg) {
    press(dlg, 242);
    press(dlg, IDOK);
  };
  ASSERT_EQ(FD_folder(ctx, viewer), 0);
  EXPECT_EQ(current().count, 0);
}

TEST_F(FdWindow, AnEmptyFolderStartsWithAdd) {
  bool checked = false;
  script = [&](HWND dlg) {
    kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\NOSUCH\\X.001");  // refused: the Open dialog ends as Cancel
    pump();  // the window posted itself Add
    EXPECT_TRUE(listed(dlg).empty());
    EXPECT_FALSE(enabled(dlg, IDOK));
    EXPECT_FALSE(enabled(dlg, 241));
    checked = true;
    press(dlg, IDCANCEL);
  };
  EXPECT_EQ(FD_folder(ctx, viewer), ULERR_USERABORT);
  EXPECT_TRUE(checked);
  // Without the language library there is no window.
  DWORD none = 0;
  UL_setparm(ctx, ULPARM_LANGINST, &none);
  EXPECT_EQ(FD_folder(ctx, viewer), ULERR_NODIALOG);
}

TEST_F(FdWindow, TheDocumentChoiceGoesToTheChosenDocument) {
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 3, 0), 0);
  script_for = 341;
  script = [&](HWND dlg) {
    EXPECT_EQ(SendDlgItemMessageA(dlg, 113, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 113, CB_GETCURSEL, 0, 0), 2);
    SendDlgItemMessageA(dlg, 113, CB_SETCURSEL, 0, 0);
    press(dlg, IDOK);
  };
  ASSERT_EQ(FD_goto(ctx, viewer), 0);
  EXPECT_EQ(current().position, 1);
  EXPECT_EQ(calls().shown.back(), doc(1));
  script = [&](HWND dlg) { press(dlg, IDCANCEL); };
  EXPECT_EQ(FD_goto(ctx, viewer), 0);
  EXPECT_EQ(current().position, 1);
}

TEST_F(FdWindow, SaveFolderWritesAFolderFileTheFolderDialogLists) {
  FD_setparm(ctx, 1000, "1");
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 2, 0), 0);
  // Open mode with no folder file yet: 34401 at once.
  char name[9] = "", description[81] = "";
  EXPECT_EQ(FD_openfolder(ctx, name, description, nullptr, 1), FDERR_NOFOLDER);
  script_for = 344;
  script = [&](HWND dlg) {
    char caption[128] = "";
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Folder - Save Folder");
    EXPECT_FALSE(enabled(dlg, IDOK));  // no name yet
    SetDlgItemTextA(dlg, 110, "WEEK");
    SendMessageA(dlg, WM_COMMAND, command(110, EN_CHANGE), 0);
    EXPECT_TRUE(enabled(dlg, IDOK));
    SetDlgItemTextA(dlg, 111, "This week's faxes");
    press(dlg, IDOK);
  };
  ASSERT_EQ(FD_wndsavefolder(ctx, viewer), 0);
  EXPECT_TRUE(root.exists("c/ORMENTEL/DATA/WEEK.FLD"));
  // The folder dialog lists it and shows its description when chosen.
  script = [&](HWND dlg) {
    EXPECT_EQ(listed(dlg), (std::vector<std::string>{"WEEK"}));
    EXPECT_EQ(selected(dlg), 0);
    EXPECT_EQ(field(dlg, 111), "This week's faxes");
    press(dlg, IDOK);
  };
  std::strcpy(name, "");
  ASSERT_EQ(FD_openfolder(ctx, name, description, nullptr, 1), 0);
  EXPECT_STREQ(name, "WEEK");
  EXPECT_STREQ(description, "This week's faxes");
  // A damaged folder file is reported when chosen; the edits keep their text.
  root.write("c/ORMENTEL/DATA/BROKEN.FLD", std::string(60, '\0'));
  script = [&](HWND dlg) {
    choose(dlg, 0);  // BROKEN sorts first
    EXPECT_EQ(field(dlg, 110), "WEEK");
    press(dlg, IDCANCEL);
  };
  std::strcpy(name, "WEEK");
  EXPECT_EQ(FD_openfolder(ctx, name, description, "Pick", 1), ULERR_USERABORT);
  FD_setparm(ctx, 1000, "0");
}

}  // namespace
