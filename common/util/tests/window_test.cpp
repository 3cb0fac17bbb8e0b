// KOVUL on the window layer: trace lines drawn in the debug window, the
// message pump of long loops, cursors, and boxes shown by MessageBox.
#include "ul_fixture.h"

namespace {

using Window = ultest::Root;

// Global because a window procedure is a plain function and cannot reach the fixture. A test that
// counts must reset it first.
int g_user_messages = 0;

LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 5) ++g_user_messages;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND MakeWindow(int cx, int cy) {
  // A class name can be registered once per process, so the static runs the registration on the
  // first call and later windows share it.
  static ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = "KOVULTEST";
    return RegisterClassA(&wc);
  }();
  EXPECT_NE(atom, 0);
  // A bare popup has no caption or border, so the client area gets the full size asked for; the
  // scrolling test depends on that.
  return CreateWindowExA(0, "KOVULTEST", "debug", WS_POPUP, 0, 0, cx, cy, 0, 0, 0, nullptr);
}

TEST_F(Window, TraceLinesMoveDownThenScroll) {
  Setenv();
  HWND w = MakeWindow(300, 120);
  ASSERT_NE(w, 0u);
  RECT rc{};
  ASSERT_TRUE(GetClientRect(w, &rc));
  ASSERT_EQ(rc.bottom - rc.top, 120);
  ASSERT_EQ(UL_sethandle(ctx_, w, ULSLOT_DEBUGWND), 0);
  // Level 0 draws nothing.
  ASSERT_EQ(UL_errdebug(ctx_, "not drawn"), 0);
  // The drawing position doubles as proof that nothing was drawn.
  EXPECT_EQ(Info()->debugy, 0);
  SHORT level = 1;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_DEBUGLEVEL, &level), 0);
  std::vector<int> ys;
  for (int i = 0; i < 6; ++i) {
    // The letter changes from line to line, and even 200 characters move the position by a single
    // step.
    ASSERT_EQ(UL_errdebug(ctx_, std::string(200, 'a' + i).c_str()), 0);
    ys.push_back(Info()->debugy);
  }
  // Steps of 20 down to 80 in a window 120 high; from the fifth line on the position stays and the
  // contents move up instead.
  EXPECT_EQ(ys, (std::vector<int>{20, 40, 60, 80, 80, 80}));
  DestroyWindow(w);
}

TEST_F(Window, PumpCursorsAndBoxes) {
  Setenv();
  HWND w = MakeWindow(100, 100);
  ASSERT_NE(w, 0u);
  g_user_messages = 0;
  // Posting just queues the message, so the counter stays 0 until UL_keyabort dispatches it.
  PostMessageA(w, WM_USER + 5, 0, 0);
  PostMessageA(w, WM_USER + 5, 0, 0);
  ASSERT_EQ(UL_keyabort(ctx_), 0);
  EXPECT_EQ(g_user_messages, 1);  // one message per call
  ASSERT_EQ(UL_keyabortsleep(ctx_), 0);
  EXPECT_EQ(g_user_messages, 2);
  ASSERT_EQ(UL_keyabort(ctx_), 0);  // nothing pending
  EXPECT_EQ(g_user_messages, 2);

  EXPECT_EQ(UL_showhourglass(ctx_, -1), 0);
  EXPECT_EQ(UL_showhourglass(ctx_, 1), 0);
  EXPECT_EQ(UL_showhourglass(ctx_, 0), 0);

  // No hook: the window layer's MessageBox shows the question.
  ASSERT_EQ(UL_sethandle(ctx_, w, ULSLOT_MAINWND), 0);
  kovplat::ui_clear_prompts();
  // Queued before the box opens, because the call returns only once it has an answer.
  kovplat::ui_push_answer(IDYES);
  SHORT answer = 9;
  ASSERT_EQ(UL_messagebox(ctx_, "", 100, &answer), 0);
  // The result is the button's index, not its id: Yes is 0 and No is 1. The starting 9 is neither,
  // so it shows that the call wrote a value.
  EXPECT_EQ(answer, 0);
  kovplat::ui_push_answer(IDNO);
  ASSERT_EQ(UL_messagebox(ctx_, "", 100, &answer), 0);
  EXPECT_EQ(answer, 1);
  const auto& prompts = kovplat::ui_prompts();
  ASSERT_EQ(prompts.size(), 2u);
  // The caption is the TITLE from the fixture's FAX.ini, which Setenv() has loaded.
  EXPECT_EQ(prompts[0].caption, "Ormentel Desk");
  EXPECT_EQ(prompts[0].text, "Welcome to Ormentel Desk, and @@ again");
  EXPECT_EQ(prompts[0].type & MB_TYPEMASK, MB_YESNO);
  EXPECT_EQ(prompts[0].type & MB_DEFMASK, MB_DEFBUTTON2);
  DestroyWindow(w);
}

// No hook: UL_ask shows KOVUL's dialog 1300; help goes to WinHelp, which
// says that no help is available here.
TEST_F(Window, InputDialogAndHelpOnTheWindowLayer) {
  Setenv();
  HWND w = MakeWindow(100, 100);
  ASSERT_EQ(UL_sethandle(ctx_, w, ULSLOT_MAINWND), 0);
  std::string prompt, caption;
  // Plays the user while the dialog is up: reads the prompt from control 101, types into 102 and
  // presses OK.
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    char buf[80];
    GetDlgItemTextA(p.dialog, 101, buf, sizeof buf);
    prompt = buf;
    GetWindowTextA(p.dialog, buf, sizeof buf);
    caption = buf;
    SetDlgItemTextA(p.dialog, 102, "typed");
    return IDOK;
  });
  char text[79] = "old";
  SHORT cancelled = 9;
  ASSERT_EQ(UL_ask(ctx_, "Enter name", text, &cancelled), 0);
  // The hook holds references to this test's locals, so it must be removed before they go away.
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(prompt, "Enter name");
  EXPECT_EQ(caption, "Get Input From User");
  EXPECT_EQ(cancelled, 0);
  EXPECT_STREQ(text, "typed");
  // Headless and unanswered: cancelled, the text kept.
  ASSERT_EQ(UL_ask(ctx_, "Enter name", text, &cancelled), 0);
  // Cancelling is not an error: the call still returns 0, and this flag alone tells the two
  // outcomes apart.
  EXPECT_EQ(cancelled, 1);
  EXPECT_STREQ(text, "typed");

  // Compared with a count taken beforehand, so help calls recorded earlier do not matter.
  size_t before = kovplat::help_calls().size();
  EXPECT_EQ(UL_help(ctx_, w, 606), 0);
  ASSERT_EQ(kovplat::help_calls().size(), before + 1);
  EXPECT_EQ(kovplat::help_calls().back().command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(kovplat::help_calls().back().data, 606u);
  EXPECT_NE(kovplat::ui_prompts().back().text.find("Help is not available on this system"), std::string::npos);
  DestroyWindow(w);
}

}  // namespace
