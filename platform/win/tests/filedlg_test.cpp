// The Open and Save dialogs: scripted names, the checks of a chosen path,
// results in the caller's record, several files, the hook with a child
// template and CDM_GETFILEPATH, and the extended errors.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the Open and Save dialogs without a user, against a small folder tree in a temporary root.
// A test either queues a path and button answers before the call, or installs an answer hook that
// works the live dialog's controls. It then checks the return value, the caller's OPENFILENAMEA
// record and the extended error. The dialog's own hook procedure reports through this log, which
// SetUp empties.
std::vector<std::string> g_hook_log;

// Serves as lpfnHook. It gets the handle of the child made from the template, not of the file
// dialog, and returns 0 throughout so that default handling goes on and CDN_FILEOK lets the chosen
// file through.
UINT_PTR preview_hook(HWND child, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) g_hook_log.push_back("init");
  if (msg != WM_NOTIFY) return 0;
  auto* n = reinterpret_cast<OFNOTIFYA*>(lp);
  if (n->hdr.code == CDN_INITDONE) g_hook_log.push_back("initdone");
  if (n->hdr.code == CDN_FILEOK) {
    char path[81];
    // The file dialog is the child's parent, and it is the window that answers CDM_GETFILEPATH;
    // wParam carries the buffer size.
    SendMessageA(GetParent(child), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
    g_hook_log.push_back(std::string("fileok ") + path);
    SetDlgItemTextA(child, 111, path);
  }
  return 0;
}

// Gives each test a fresh record whose lpstrFile points into the fixture's own buffer, so a result
// is read straight from file. The answer hook and queued answers are global and outlive a test, so
// SetUp resets them.
class FileDialogs : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  char file[260] = "";
  OPENFILENAMEA ofn{};
  void SetUp() override {
    root.write("c/DATA/A.TIF", "x");
    root.write("c/DATA/B.TIF", "x");
    root.write("c/DATA/NOTE.TXT", "x");
    root.write("c/DATA/SUB/C.TIF", "x");
    kovplat::ui_set_answer_hook(nullptr);
    kovplat::ui_clear_answers();
    g_hook_log.clear();
    ofn.lStructSize = sizeof ofn;
    // Pairs of label and patterns, each ended by a null; the literal's own terminator adds the
    // second null that closes the list. Index 1, counted from one, picks the first pair.
    ofn.lpstrFilter = "Fax pages\0*.TIF;*.001\0Text\0*.TXT\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "C:\\DATA";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  }
  // Hooks here capture test locals by reference, so one left installed would refer to dead
  // variables.
  void TearDown() override { kovplat::ui_set_answer_hook(nullptr); }
};

TEST_F(FileDialogs, OpenTakesAScriptedNameAndListsTheFolder) {
  std::vector<std::string> listed;
  kovplat::ui_push_path("b.tif");
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\DATA\\b.tif");
  // Both offsets count from the start of the full path: "C:\DATA\" is 8 characters, so the name
  // starts at 8 and "tif", after "b.", at 10.
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_EQ(ofn.nFileExtension, 10);
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  // The live dialog lists the files of the filter, the folders and the drives.
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    EXPECT_EQ(p.kind, kovplat::UiPrompt::FileDialog);
    EXPECT_EQ(p.text, "C:\\DATA");
    char item[64];
    for (int id : {lst1, lst2})
      for (int i = 0; i < SendDlgItemMessageA(p.dialog, id, LB_GETCOUNT, 0, 0); ++i) {
        SendDlgItemMessageA(p.dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        listed.push_back(item);
      }
    SendDlgItemMessageA(p.dialog, cmb2, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    listed.push_back(item);
    // The Drives box shows the folder's drive.
    EXPECT_EQ(SendDlgItemMessageA(p.dialog, cmb2, CB_GETCURSEL, 0, 0), 0);
    GetDlgItemTextA(p.dialog, cmb2, item, sizeof item);
    EXPECT_STREQ(item, "[-c-]");
    // Open the sub-folder by name, then pick a file there.
    SetDlgItemTextA(p.dialog, edt1, "SUB");
    // OK on a folder name opens that folder and keeps the dialog running, which is why a second
    // name and click can follow.
    SendDlgItemMessageA(p.dialog, IDOK, BM_CLICK, 0, 0);
    SetDlgItemTextA(p.dialog, edt1, "C.TIF");
    SendDlgItemMessageA(p.dialog, IDOK, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  // NOTE.TXT is absent because the first filter has no pattern for it.
  EXPECT_EQ(listed, (std::vector<std::string>{"A.TIF", "B.TIF", "[..]", "[SUB]", "[-c-]"}));
  EXPECT_STREQ(file, "C:\\DATA\\SUB\\C.TIF");
}

// Without a starting folder, a program whose current folder is a host
// folder outside the installation (no drive has it) starts at C:\ with the
// drive's folders listed, not in a folder the lists cannot show.
TEST_F(FileDialogs, AHostCurrentFolderStartsOnTheDrive) {
  char before[MAX_PATH] = "";
  GetCurrentDirectory(sizeof before, before);
  ASSERT_TRUE(SetCurrentDirectory("/tmp"));  // a host folder outside the installation
  char cwd[MAX_PATH] = "";
  GetCurrentDirectory(sizeof cwd, cwd);
  // A path with a drive letter has a colon at index 1; its absence proves the current folder is on
  // no drive, the case under test.
  ASSERT_NE(cwd[1], ':') << cwd;
  ofn.lpstrInitialDir = nullptr;
  std::string folder;
  std::vector<std::string> folders;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    folder = p.text;
    char item[64];
    for (int i = 0; i < SendDlgItemMessageA(p.dialog, lst2, LB_GETCOUNT, 0, 0); ++i) {
      SendDlgItemMessageA(p.dialog, lst2, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      folders.push_back(item);
    }
    return IDCANCEL;
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  // The current folder belongs to the whole process, so it is put back for later tests.
  SetCurrentDirectory(before);
  EXPECT_TRUE(folder == "C:" || folder == "C:\\") << folder;
  EXPECT_NE(std::find(folders.begin(), folders.end(), "[DATA]"), folders.end());
}

TEST_F(FileDialogs, CancelMissingFilesAndSmallBuffers) {
  std::strcpy(file, "KEEP");
  EXPECT_FALSE(GetOpenFileNameA(&ofn));  // headless, nothing scripted: cancelled
  // Zero tells a cancelled dialog from one that failed, since both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file, "KEEP");
  // Empties the record of earlier prompts so that the count below covers this call alone.
  kovplat::ui_clear_prompts();
  kovplat::ui_push_path("MISSING.TIF");
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  ASSERT_EQ(kovplat::ui_prompts().size(), 1u);  // the box; the refused dialog then ends
  EXPECT_NE(kovplat::ui_prompts()[0].text.find("File not found"), std::string::npos);
  kovplat::ui_push_path("C:\\NOWHERE\\X.TIF");
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  char tiny[8];
  ofn.lpstrFile = tiny;
  ofn.nMaxFile = sizeof tiny;
  kovplat::ui_push_path("A.TIF");
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // "C:\DATA\A.TIF" is 13 characters plus the terminator, 14 in all. The size comes back in the
  // first two bytes of the buffer, low byte first, so this reads the low one.
  EXPECT_EQ(static_cast<unsigned char>(tiny[0]), 14u);  // the room it needs
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(FileDialogs, SaveAsksBeforeReplacingAndAddsTheExtension) {
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  ofn.lpstrDefExt = "TIF";
  // The path answers the file dialog and the queued button answers the replace question that
  // follows it.
  kovplat::ui_push_path("A.TIF");
  kovplat::ui_push_answer(IDNO);  // do not replace
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  kovplat::ui_push_path("A.TIF");
  kovplat::ui_push_answer(IDYES);
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\DATA\\A.TIF");
  // No button is queued here: with the extension added the name is NEW.TIF, which does not exist,
  // so there is nothing to ask about.
  kovplat::ui_push_path("NEW");
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\DATA\\NEW.TIF");
}

TEST_F(FileDialogs, SeveralFiles) {
  ofn.Flags |= OFN_ALLOWMULTISELECT;
  kovplat::ui_push_path("\"A.TIF\" \"B.TIF\"");
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  // With several files the buffer holds the folder, then each bare name, each ended by a null, and
  // one more null closes the list: 8 + 6 + 6 + 1 = 21 bytes. The 22nd is the literal's own
  // terminator, and the last four show that the zeroed rest of the buffer is untouched.
  EXPECT_EQ(std::string(file, 26), std::string("C:\\DATA\0A.TIF\0B.TIF\0\0", 22) + std::string(4, '\0'));
  // The offset points past the null after the folder, at the first name.
  EXPECT_EQ(ofn.nFileOffset, 8);
}

TEST_F(FileDialogs, HookWithChildTemplate) {
  ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
  ofn.lpfnHook = preview_hook;
  ofn.hInstance = 0;
  ofn.lpTemplateName = MAKEINTRESOURCE(500);
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    SetDlgItemTextA(p.dialog, edt1, "A.TIF");
    SendDlgItemMessageA(p.dialog, IDOK, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  // The order matters: the child is initialised before the dialog reports itself ready, and the
  // full path can already be read at CDN_FILEOK.
  EXPECT_EQ(g_hook_log, (std::vector<std::string>{"init", "initdone", "fileok C:\\DATA\\A.TIF"}));
  kovplat::ui_set_answer_hook(nullptr);
  // A child template that cannot be found makes the call fail with an extended error, unlike a
  // cancel.
  ofn.lpTemplateName = MAKEINTRESOURCE(501);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
}

}  // namespace
