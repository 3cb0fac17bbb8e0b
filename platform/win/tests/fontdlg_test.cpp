// The font dialog: started from the caller's font, driven live as a user
// would (face, style, size, effects), the size checked before OK, the
// choice handed back; cancelled headless.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs ChooseFontA against a live dialog and checks both what the dialog shows and what it writes
// back. A test installs an answer hook, then calls ChooseFontA; the hook runs inside that call,
// gets the dialog's window and sends its controls the messages a user's actions would cause. The
// OK click made there settles the result, and the assertions after the call read the caller's
// LOGFONTA and CHOOSEFONTA. Hook, queued answers and recorded prompts are state shared beyond one
// test, so the fixture resets them before each test.
struct FontDialogTest : ::testing::Test {
  kovtest::TempRoot root;
  FontDialogTest() {
    kovplat::ui_set_answer_hook(nullptr);
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
  }
  // A hook may capture a test's locals by reference, as the one filling boxes does, so it must not
  // outlive the test.
  ~FontDialogTest() override { kovplat::ui_set_answer_hook(nullptr); }

  static std::string item(HWND dlg, int list, int i) {
    char text[64] = "";
    // LB_GETTEXT takes no buffer size, so the entry must fit in 64 bytes with its terminator. A
    // bad index leaves the text empty.
    SendDlgItemMessageA(dlg, list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
  }
  static int selected(HWND dlg, int list) { return static_cast<int>(SendDlgItemMessageA(dlg, list, LB_GETCURSEL, 0, 0)); }
  // Picks an entry of a list as a click does (the dialog hears of it).
  static void pick(HWND dlg, int list, const char* text) {
    // A start index of -1 searches the whole list from the top; the match is on the full string,
    // ignoring case.
    const LRESULT i = SendDlgItemMessageA(dlg, list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    // A failed assertion here leaves only pick, and the calling test goes on.
    ASSERT_GE(i, 0) << text;
    SendDlgItemMessageA(dlg, list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand; without it
    // the dialog would not react to the pick.
    SendMessageA(dlg, WM_COMMAND, MAKELONG(list, LBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(dlg, list)));
  }
  static std::string sample_face(HWND dlg) {
    auto f = static_cast<HFONT>(SendDlgItemMessageA(dlg, kFontSample, WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    GetObjectA(f, sizeof lf, &lf);
    return lf.lfFaceName;
  }
};

}  // namespace

TEST_F(FontDialogTest, StartsFromTheCallersFontAndHandsBackTheChoice) {
  LOGFONTA lf{};
  // Lower case on purpose: the list entry must still be found and shown as "Times New Roman".
  std::strcpy(lf.lfFaceName, "times new roman");
  lf.lfHeight = -16;  // 12 points at 96 pixels to the inch
  lf.lfWeight = FW_BOLD;
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiNoAnswer;
    EXPECT_EQ(p.type, kFontDialogTemplate);
    EXPECT_EQ(p.caption, "Font");
    HWND d = p.dialog;
    // The platform's faces: the stand-ins first.
    EXPECT_EQ(item(d, kFontFaceList, 0), "Arial");
    EXPECT_EQ(item(d, kFontFaceList, 1), "Courier New");
    EXPECT_EQ(item(d, kFontFaceList, 2), "Times New Roman");
    EXPECT_EQ(selected(d, kFontFaceList), 2);
    EXPECT_EQ(item(d, kFontStyleList, selected(d, kFontStyleList)), "Bold");
    char size[8] = "";
    GetDlgItemTextA(d, kFontSizeEdit, size, sizeof size);
    EXPECT_STREQ(size, "12");
    EXPECT_EQ(sample_face(d), "Times New Roman");
    pick(d, kFontFaceList, "Courier New");
    pick(d, kFontStyleList, "Italic");
    pick(d, kFontSizeList, "14");
    EXPECT_EQ(sample_face(d), "Courier New");  // the sample follows
    SendDlgItemMessageA(d, kFontUnderline, BM_CLICK, 0, 0);
    SendDlgItemMessageA(d, IDOK, BM_CLICK, 0, 0);
    // The OK click has already ended the dialog, so the hook has no answer of its own to give.
    return kovplat::kUiNoAnswer;
  });
  ASSERT_TRUE(ChooseFontA(&cf));
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  // Picking "Italic" replaces the "Bold" style as a whole, so the weight falls back to normal.
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 0);
  // 14 points at 96 pixels to the inch: 14 * 96 / 72 = 18.67, rounded to 19; negative means
  // character height.
  EXPECT_EQ(lf.lfHeight, -19);
  // Counted in tenths of a point: 14 * 10.
  EXPECT_EQ(cf.iPointSize, 140);
  EXPECT_EQ(cf.nFontType, REGULAR_FONTTYPE | ITALIC_FONTTYPE | SCREEN_FONTTYPE);
}

TEST_F(FontDialogTest, SizeIsCheckedBeforeOk) {
  LOGFONTA lf{};
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_LIMITSIZE;
  cf.nSizeMin = 8;
  cf.nSizeMax = 12;
  std::vector<std::string> boxes;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    // The refused OK raises its message box inside the BM_CLICK below, so this hook is entered
    // again while its dialog call is still running.
    if (p.kind == kovplat::UiPrompt::MessageBox) {
      boxes.push_back(p.text);
      return kovplat::kUiNoAnswer;
    }
    HWND d = p.dialog;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kFontUnderline)));  // no effects asked for
    EXPECT_EQ(item(d, kFontSizeList, 0), "8");                       // only sizes within the limits
    // Not a number, empty, and above the maximum of 12; the order matches the expected boxes.
    for (const char* bad : {"abc", "", "14"}) {
      SetDlgItemTextA(d, kFontSizeEdit, bad);
      SendDlgItemMessageA(d, IDOK, BM_CLICK, 0, 0);  // refused: a box says why
    }
    SetDlgItemTextA(d, kFontSizeEdit, "9");
    SendDlgItemMessageA(d, IDOK, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  ASSERT_TRUE(ChooseFontA(&cf));
  EXPECT_EQ(boxes, (std::vector<std::string>{"The size must be a whole number of points.",
                                             "The size must be a whole number of points.",
                                             "The size must be from 8 to 12 points."}));
  EXPECT_EQ(cf.iPointSize, 90);
  EXPECT_STREQ(lf.lfFaceName, "Arial");  // no face given: the first
}

TEST_F(FontDialogTest, CancelledOrMisusedGivesFalse) {
  LOGFONTA lf{};
  std::strcpy(lf.lfFaceName, "Arial");
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  EXPECT_FALSE(ChooseFontA(&cf));  // headless, nobody answers: cancelled
  // Zero tells a cancel from a failure, since both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  cf.lStructSize = 12;
  EXPECT_FALSE(ChooseFontA(&cf));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  // The size is made valid again so that the null font pointer is the only error left.
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = nullptr;
  EXPECT_FALSE(ChooseFontA(&cf));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}
