// The shell's small routines: the instance count in its shared block, the
// ask-end dialog, the yes/no question, the placement block.
#include "mainwindow_fixture.h"
#include "omshellhooks.h"

#include "kovbd.h"

#include <cstdio>
#include <cstring>

namespace {

TEST_F(MainWindow, InstanceCountGrowsInItsSharedBlock) {
  SHORT first = 0, second = 0;
  ASSERT_EQ(ORM_instancecount(&first), 0);
  ASSERT_EQ(ORM_instancecount(&second), 0);
  EXPECT_GE(first, 1);
  EXPECT_EQ(second, first + 1);
  // The block keeps the count at its start, then "info1" from the first.
  HANDLE map = OpenFileMapping(FILE_MAP_READ, FALSE, "KOVBDDATA");
  ASSERT_NE(map, HANDLE{});
  auto* view = static_cast<const BYTE*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0x52));
  ASSERT_NE(view, nullptr);
  SHORT stored = 0;
  std::memcpy(&stored, view, sizeof stored);
  EXPECT_EQ(stored, second);
  if (first == 1) {
    EXPECT_EQ(std::memcmp(view + 2, "info1", 5), 0);
  }
  UnmapViewOfFile(view);
  CloseHandle(map);
}

TEST_F(MainWindow, AskEndAnswersOkOrCancelAndKeepsTheSaveBox) {
  struct Case {
    SHORT changed, dirty;
    bool toggle;
    int button;
    SHORT answer, dirtyAfter;
    bool boxEnabled;
  } cases[] = {
      {0, 0, false, IDOK, 1, 0, false},     // nothing changed: the box is off and stays so
      {1, 1, false, IDOK, 1, 1, true},      // the box shows the dirty flag
      {1, 1, true, IDOK, 1, 0, true},       // unticked: no save
      {1, 0, true, IDCANCEL, 0, 0, true},   // Cancel keeps the flag as it was
  };
  OM_global.langinst = LoadLibrary("KOVLANG.DLL");
  LoadLibrary("KOVDLG.DLL");  // the suite's controls
  ASSERT_NE(OM_global.langinst, HINSTANCE{});
  for (const Case& c : cases) {
    settingsChanged = c.changed;
    ORM.settingsDirty = c.dirty;
    bool enabled = false;
    kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
      if (p.kind != kovplat::UiPrompt::Dialog || p.type != ORM_ASKENDDIALOG) return kovplat::kUiNoAnswer;
      enabled = IsWindowEnabled(GetDlgItem(p.dialog, 101)) != 0;
      EXPECT_EQ(IsDlgButtonChecked(p.dialog, 101) != 0, c.changed && c.dirty);
      if (c.toggle) SendMessage(p.dialog, WM_COMMAND, 101, 0);
      SendMessage(p.dialog, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
      return kovplat::kUiNoAnswer;
    });
    SHORT answer = 9;
    EXPECT_EQ(ORM_askend(ctx, &answer), 0);
    kovplat::ui_set_answer_hook(nullptr);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(ORM.settingsDirty, c.dirtyAfter);
    EXPECT_EQ(enabled, c.boxEnabled);
  }
  settingsChanged = 0;
}

TEST_F(MainWindow, AskYesNoAndThePlacementBlock) {
  for (int button : {IDYES, IDNO}) {
    kovplat::ui_push_answer(button);
    WORD answer = 9;
    EXPECT_EQ(ORM_askyesno(ctx, 5001, &answer), 0);
    EXPECT_EQ(answer, button == IDYES ? 0 : 1);
  }
  WORD answer = 9;
  EXPECT_NE(ORM_askyesno(ctx, 64999, &answer), 0);  // no such text: not asked
  EXPECT_EQ(answer, 2);
  PARMBLOCK in{0, 10, 20, 300, 200}, out{};
  ORM_setplacement(ctx, &in);
  ASSERT_EQ(ORM_getplacement(ctx, &out), 0);
  EXPECT_EQ(out.valid, 1);
  EXPECT_EQ(out.x, 10);
  EXPECT_EQ(out.height, 200);
}

}  // namespace

namespace {

// The minimised window's caption counts voice, fax and data messages; a
// window shown normally keeps its caption.
TEST_F(MainWindow, MinimisedCaptionCountsTheMessages) {
  const struct { WORD item; DWORD count; } counts[] = {{5217, 3}, {5216, 1}, {5224, 0}};
  for (const auto& c : counts) ASSERT_EQ(BD_writecount(ctx, c.item, 0, &c.count), 0);
  LONG user = 0;
  UL_setparm(ctx, ULPARM_USER, &user);
  SetWindowText(ORM.hWndMain, "Ormentel Desk");
  ORM_pollboard(ctx);  // shown normally: the caption stays
  char caption[80] = "";
  GetWindowText(ORM.hWndMain, caption, sizeof caption);
  EXPECT_STREQ(caption, "Ormentel Desk");
  ShowWindow(ORM.hWndMain, SW_MINIMIZE);
  ASSERT_EQ(ORM_seticontitle(ctx), 0);
  GetWindowText(ORM.hWndMain, caption, sizeof caption);
  EXPECT_STREQ(caption, "3,1,0  recv'd");
}

}  // namespace

namespace {

// The debugging rename moves the file the user names to the name the user
// gives, and never over a file there (a stored message under its default
// name): the move is refused and both files stay.
TEST_F(MainWindow, DebugRenameNeverReplacesAFile) {
  static const char* answers[2];
  static int asked;
  const UL_UIHOOK before = UL_setuihook([](int kind, HWND, const char*, const char*, UINT, char* inout, int size) {
    if (kind != ULUI_ASK || asked >= 2) return IDCANCEL;
    std::snprintf(inout, static_cast<size_t>(size), "%s", answers[asked++]);
    return IDOK;
  });
  for (bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "name taken" : "name free");
    Write("c/ORMENTEL/TEMP/R0000001.VOX", "ROCK take");
    std::filesystem::remove(root / "c/ORMENTEL/MBOX000/DRECV/R0000001.VOX");
    if (taken) Write("c/ORMENTEL/MBOX000/DRECV/R0000001.VOX", "ROCK stored");
    answers[0] = "C:\\ORMENTEL\\TEMP\\R0000001.VOX";
    answers[1] = "C:\\ORMENTEL\\MBOX000\\DRECV\\R0000001.VOX";
    asked = 0;
    EXPECT_EQ(ORM_debugrename(ctx) != 0, taken);
    EXPECT_EQ(kovtest::slurp((root / "c/ORMENTEL/MBOX000/DRECV/R0000001.VOX").string()), taken ? "ROCK stored" : "ROCK take");
    EXPECT_EQ(std::filesystem::exists(root / "c/ORMENTEL/TEMP/R0000001.VOX"), taken);
  }
  UL_setuihook(before);
}

}  // namespace
