// The abort and progress dialog's states: a poll before any dialog, opening
// by string id (and a missing id), the meter capped at 100, appended and
// overlong texts, Cancel answered by every later poll, a new open closing a
// forgotten dialog, and a failing context.
#include "ux_fixture.h"

#include <string>

namespace {

using uxtest::Kit;

std::string item_text(HWND dlg, int id) {
  char buf[256] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

LRESULT meter(HWND dlg) { return SendDlgItemMessageA(dlg, 103, uxtest::kMeterGetPos, 0, 0); }

// Runs first in this program: no dialog has been opened yet.
TEST_F(Kit, AbortDialogStates) {
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), 0);
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_CLOSE), 0);

  // String n and n + 1 of the language library ("CUSTOM FONT", "GENERAL").
  ASSERT_EQ(UX_keyabort(ctx, 2331), 0);
  HWND dlg = abort_dialog();
  ASSERT_NE(dlg, 0u);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_EQ(item_text(dlg, 101), "CUSTOM FONT");
  EXPECT_EQ(item_text(dlg, 102), "GENERAL");
  EXPECT_EQ(SendDlgItemMessageA(dlg, 103, uxtest::kMeterGetRange, 0, 0), 100);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
  if (uxtest::controls()) {
    // Cancel, focused before the dialog was shown, is drawn whole: its
    // raised border lies on its edge (white top-left, black bottom-right).
    UpdateWindow(dlg);
    HWND cancel = GetDlgItem(dlg, IDCANCEL);
    RECT r{};
    GetClientRect(cancel, &r);
    HDC dc = GetDC(cancel);
    for (POINT p : {POINT{0, 0}, POINT{1, 1}}) EXPECT_EQ(GetPixel(dc, p.x, p.y) & 0xFFFFFF, 0xFFFFFFu);
    for (POINT p : {POINT{r.right - 1, r.bottom - 1}, POINT{r.right - 2, r.bottom - 2}})
      EXPECT_EQ(GetPixel(dc, p.x, p.y) & 0xFFFFFF, 0u);
    ReleaseDC(cancel, dc);
  }
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), 0);

  // Percent: 150 moves the meter to 100; a text update starts it at 0 again.
  struct Update {
    SHORT type;
    const char* text;
    SHORT append;
    const char* line1;
    const char* line2;
  } updates[] = {
      {1, "more", 1, "CUSTOM FONT more", "GENERAL"},
      {2, "page 1", 0, "CUSTOM FONT more", "page 1"},
      {0, "new title", 0, "CUSTOM FONT more", "page 1"},
  };
  SHORT percent = 150;
  ASSERT_EQ(UX_updatemessage(ctx, 3, &percent, 0), 0);
  EXPECT_EQ(meter(dlg), 100);
  for (const auto& u : updates) {
    ASSERT_EQ(UX_updatemessage(ctx, u.type, u.text, u.append), 0);
    EXPECT_EQ(item_text(dlg, 101), u.line1) << u.text;
    EXPECT_EQ(item_text(dlg, 102), u.line2) << u.text;
    EXPECT_EQ(meter(dlg), 0) << u.text;
  }
  char caption[80] = "";
  GetWindowTextA(dlg, caption, sizeof caption);
  EXPECT_STRNE(caption, "new title");  // a changed title is kept, not shown
  // Texts are cut to 79 characters, appended ones too.
  ASSERT_EQ(UX_updatemessage(ctx, 2, std::string(100, 'x').c_str(), 0), 0);
  EXPECT_EQ(item_text(dlg, 102), std::string(79, 'x'));
  ASSERT_EQ(UX_updatemessage(ctx, 2, "tail", 1), 0);
  EXPECT_EQ(item_text(dlg, 102), std::string(79, 'x'));

  // A new open while one is open closes the old one.
  ASSERT_EQ(UX_openkeyabort(ctx, "Second", "", 0), 0);
  EXPECT_FALSE(IsWindow(dlg));
  dlg = abort_dialog();
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(item_text(dlg, 101), "Second");
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), 0);

  // Cancel: the dialog goes; every poll answers 13000 until the next open.
  PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), ULERR_USERABORT);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), ULERR_USERABORT);
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_CLOSE), 0);
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), ULERR_USERABORT);
  ASSERT_EQ(UX_openkeyabort(ctx, "Third", "", 0), 0);
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), 0);
  // Closing counts as cancelled for a later poll.
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_CLOSE), 0);
  EXPECT_EQ(abort_dialog(), 0u);
  EXPECT_EQ(UX_keyabort(ctx, KEYABORT_POLL), ULERR_USERABORT);

  // A string the library lacks: its error, nothing shown.
  EXPECT_EQ(UX_keyabort(ctx, 9001), 13796);
  EXPECT_EQ(abort_dialog(), 0u);
  // A context that cannot be read destroys an open dialog and gives its error.
  ASSERT_EQ(UX_openkeyabort(ctx, "Fourth", "", 0), 0);
  dlg = abort_dialog();
  EXPECT_NE(UX_keyabort(0, KEYABORT_POLL), 0);
  EXPECT_FALSE(IsWindow(dlg));
}

}  // namespace
