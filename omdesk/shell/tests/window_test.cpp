// The main window without a modem: the command table, the accelerator of
// Manual Receive, and closing or ending the session while work runs.
#include "mainwindow_fixture.h"

#include "omabout.h"
#include "omtask.h"
#include "vpfax.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>


namespace {

TEST_F(MainWindow, HoldTransmissionCycles) {
  const struct { SHORT from, to; } cases[] = {{0, 2}, {2, 0}, {1, 3}, {3, 1}, {7, 1}};
  for (const auto& c : cases) {
    OM_global.SENDRECVOPTION = c.from;
    SHORT handled = 0;
    EXPECT_EQ(ORM_command(ctx, 583, 0, &handled), 0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(OM_global.SENDRECVOPTION, c.to) << c.from;
  }
}

TEST_F(MainWindow, CommandTable) {
  SHORT handled = 9;
  // Ctrl+R of the old table sent 604, which no link takes.
  EXPECT_EQ(ORM_command(ctx, 604, 0, &handled), ORMERR_UNKNOWNCMD);
  EXPECT_EQ(handled, 0);
  // 710 through the chain only says the queue changed.
  EXPECT_EQ(ORM_command(ctx, 710, 0, &handled), 0);
  EXPECT_TRUE(Posted(ORM_QUEUECHANGED));
  // Setup while a fax session runs only beeps.
  FX_busy = 1;
  EXPECT_EQ(ORM_command(ctx, 1213, 0, &handled), 0);
  EXPECT_TRUE(kovplat::ui_prompts().empty());
  FX_busy = 0;
  // A command whose subsystem is not built says so and fails.
  EXPECT_EQ(ORM_command(ctx, 1052, 0, &handled), ULERR_NOTBUILT);
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(kovplat::ui_prompts().size(), 1u);
  EXPECT_NE(kovplat::ui_prompts()[0].text.find("not available in this version"), std::string::npos);
  // Exit closes the window.
  EXPECT_EQ(ORM_command(ctx, 61536, 0, &handled), 0);
  EXPECT_TRUE(Posted(WM_CLOSE));
  EXPECT_EQ(ORM_buttonindex(1052), 3);
  EXPECT_EQ(ORM_buttonindex(583), -1);
}

TEST_F(MainWindow, CtrlRIsManualReceive) {
  HACCEL accel = LoadAccelerators(OM_global.langinst, "OMDESK");
  ASSERT_NE(accel, 0u);
  kovplat::input_set_key(VK_CONTROL, true);
  MSG key{ORM.hWndMain, WM_KEYDOWN, 'R', 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateAccelerator(ORM.hWndMain, accel, &key));
  kovplat::input_set_key(VK_CONTROL, false);
  // The command ran through the chain: Manual Receive's placeholder answered.
  ASSERT_FALSE(kovplat::ui_prompts().empty());
  EXPECT_NE(kovplat::ui_prompts().back().text.find("not available"), std::string::npos);
}

TEST_F(MainWindow, CloseWhileBusy) {
  // A tick or an outside program holds the line: only a beep.
  FX_busy = 1;
  SendMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(ORM.hWndMain));
  EXPECT_EQ(ORM.openState, 1);
  FX_busy = 0;
  // Work for the user runs: refused, and the program keeps taking commands.
  ORM_setbusy(1);
  EXPECT_EQ(GetWindowLong(ORM.hWndMain, 4), 1);
  SendMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(ORM.hWndMain));
  EXPECT_EQ(ORM.openState, 1);
  ORM_setbusy(0);
  EXPECT_EQ(GetWindowLong(ORM.hWndMain, 4), 0);
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_USER, 10, 0), 0);  // not refused as closing
  // A close asked from outside during a call is asked again after the tick.
  FX_busy = 1;
  ORM_requestclose();
  Posted(WM_CLOSE);
  SendMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(ORM.hWndMain));
  FX_busy = 0;
  SendMessage(ORM.hWndMain, WM_TIMER, ORM_LINETIMER, 0);
  EXPECT_TRUE(Posted(WM_CLOSE));
  // Idle: the window goes.
  SendMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(ORM.hWndMain));
  EXPECT_TRUE(Posted(WM_QUIT));
}

TEST_F(MainWindow, SessionEndWaitsForTheLine) {
  ShowWindow(ORM.hWndMain, SW_SHOWMINIMIZED);
  FX_busy = 1;  // a call or fax runs
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_QUERYENDSESSION, 0, 0), 0);
  FX_busy = 0;
  ORM_setbusy(1);
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_QUERYENDSESSION, 0, 0), 0);
  ORM_setbusy(0);
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(ORM.openState, 2);
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_USER, 10, 0), 1);  // closing: refused
}

TEST_F(MainWindow, HandOverWhileBusyRunsWhenIdle) {
  ATOM atom = GlobalAddAtom("C:\\ORMENTEL\\SEND\\LATER");
  ORM_setbusy(1);
  SendMessage(ORM.hWndMain, ORM_DOCHANDOVER, 1, atom);
  ORM_setbusy(0);
  char trace[UL_PATHSIZE] = {};
  SHORT on = 1;
  UL_setparm(ctx, ULPARM_TRACEFLAG, &on);
  UL_getparm(ctx, ULPARM_DEBUGFILE, trace);
  SendMessage(ORM.hWndMain, WM_TIMER, ORM_LINETIMER, 0);
  std::ifstream f(kovplat::to_host_path(trace), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_NE(s.str().find("hand-over of C:\\ORMENTEL\\SEND\\LATER.001"), std::string::npos) << s.str();
  GlobalDeleteAtom(atom);
}

}  // namespace

// Companion programs outside the suite are not there, so starting them fails
// with the missing-program code; a task number out of range is refused, and
// pausing a program with no window sends nothing.
TEST(CompanionTask, OnlyExistingProgramsStart) {
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  EXPECT_EQ(ORM_starttask(ctx, 2, SW_SHOWNORMAL, 0), ORMERR_UNKNOWNCMD);
  EXPECT_EQ(ORM_endtask(ctx, -1), ORMERR_UNKNOWNCMD);
  EXPECT_EQ(ORM_starttask(ctx, 0, SW_SHOWNORMAL, 1), ORMERR_NOPROGRAM);
  EXPECT_EQ(ORM_starttask(ctx, 1, SW_SHOWNORMAL, 0), ORMERR_NOPROGRAM);
  EXPECT_EQ(ORM_startviewer(ctx, 0), ORMERR_NOPROGRAM);
  EXPECT_EQ(ORM_suspendtask(ctx, 0), 0);
  EXPECT_EQ(ORM_resumetask(ctx, 0), 0);
  EXPECT_EQ(ORM_endtask(ctx, 0), 0);
  UL_close(ctx);
}

// The about box: product and version texts, the folded splash with its OK
// button disabled, and the modal box answered by the user.
TEST_F(MainWindow, AboutBoxAndSplash) {
  HMODULE kovdlg = LoadLibrary("KOVDLG.DLL");  // the OK button's class
  ASSERT_NE(kovdlg, 0u);
  ORM_aboutfold(1);
  ASSERT_EQ(ORM_about(ctx, ORM.hWndMain, 0), 0);
  HWND box = ORM.hDlgAbout;
  ASSERT_TRUE(IsWindow(box));
  char text[100] = "";
  GetDlgItemTextA(box, 201, text, sizeof text);
  EXPECT_STREQ(text, "Ormentel Desk Voice, Fax and Data");
  GetDlgItemTextA(box, 101, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string("Version ") + ORM_versiontext(OM_global.edition));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, 1)));
  RECT folded;
  GetWindowRect(box, &folded);
  // Commands wait while the splash is up.
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_COMMAND, 583, 0), 0);
  SendMessage(box, WM_CLOSE, 0, 0);
  EXPECT_EQ(ORM.hDlgAbout, 0u);
  EXPECT_FALSE(IsWindow(box));

  // Unfolded: taller, OK enabled, and the user's OK ends it.
  ASSERT_EQ(ORM_about(ctx, ORM.hWndMain, 0), 0);
  RECT full;
  GetWindowRect(ORM.hDlgAbout, &full);
  EXPECT_GT(full.bottom - full.top, folded.bottom - folded.top);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ORM.hDlgAbout, 1)));
  SendMessage(ORM.hDlgAbout, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(ORM.hDlgAbout, 0u);
  kovplat::ui_push_answer(IDOK);
  SHORT handled = 0;
  EXPECT_EQ(ORM_command(ctx, 665, 0, &handled), 0);
  EXPECT_EQ(handled, 1);
  FreeLibrary(kovdlg);
}

TEST_F(MainWindow, LogoIsDrawnWholeOrScaledDown) {
  struct Case {
    int w, h;
    RECT frame, want;
  } cases[] = {
      {300, 100, {0, 0, 150, 100}, {0, 25, 150, 75}},   // width-bound, centred vertically
      {100, 300, {0, 0, 150, 100}, {58, 0, 91, 100}},   // height-bound
      {100, 50, {10, 10, 160, 110}, {35, 35, 135, 85}},  // fits: 1:1, centred
  };
  for (const Case& c : cases) {
    RECT d;
    ORM_logoplace(c.w, c.h, &c.frame, &d);
    EXPECT_EQ(d.left, c.want.left) << c.w << "x" << c.h;
    EXPECT_EQ(d.top, c.want.top) << c.w << "x" << c.h;
    EXPECT_EQ(d.right, c.want.right) << c.w << "x" << c.h;
    EXPECT_EQ(d.bottom, c.want.bottom) << c.w << "x" << c.h;
  }
  // The real logo painted into a frame: its black border lands where the
  // placement says, grey around it.
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 300, 200);
  SelectObject(dc, target);
  RECT frame{0, 0, 300, 200};
  ASSERT_EQ(ORM_paintlogo(ctx, 0, dc, &frame), 0);
  EXPECT_EQ(GetPixel(dc, 50, 50) & 0xFFFFFF, 0u);     // the logo's corner (200 x 100 at 50,50)
  EXPECT_EQ(GetPixel(dc, 10, 10) & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(ORM_displaylogo(ctx, ORM.hWndMain), 0);
  DeleteDC(dc);
  DeleteObject(target);
  ReleaseDC(0, screen);
}

TEST_F(MainWindow, StatusLineAndMenuTexts) {
  ASSERT_TRUE(ORM.hWndStatus == 0 || IsWindow(ORM.hWndStatus));
  ORM.hWndStatus = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 100, 10, ORM.hWndMain, 0, 0, nullptr);
  char text[100] = "";
  ORM_setstatus(ctx, static_cast<SHORT>(61536 - 65536));
  GetWindowTextA(ORM.hWndStatus, text, sizeof text);
  EXPECT_STREQ(text, "Terminating program");
  EXPECT_EQ(ORM_getstatus(ctx), 709);

  HMENU bar = CreateMenu(), fax = CreatePopupMenu(), voice = CreatePopupMenu();
  AppendMenuA(fax, MF_STRING, 583, "&Hold");
  AppendMenuA(bar, MF_POPUP, static_cast<UINT_PTR>(fax), "&Fax");
  AppendMenuA(bar, MF_POPUP, static_cast<UINT_PTR>(voice), "&Voice");
  SetMenu(ORM.hWndMain, bar);
  ASSERT_EQ(ORM_loadmenus(ctx, ORM.hWndMain), 0);
  ORM_menuselect(ctx, static_cast<WPARAM>(1 | (MF_POPUP << 16)), bar);
  GetWindowTextA(ORM.hWndStatus, text, sizeof text);
  EXPECT_STREQ(text, "Plays and records voice files");
  ORM_menuselect(ctx, static_cast<WPARAM>(583), fax);
  GetWindowTextA(ORM.hWndStatus, text, sizeof text);
  EXPECT_STREQ(text, "Hold/Resume fax transmission");
  g_menuOpen = 1;
  ORM_menuselect(ctx, static_cast<WPARAM>(0xFFFF0000u), 0);
  GetWindowTextA(ORM.hWndStatus, text, sizeof text);
  EXPECT_STREQ(text, "Ready");
  EXPECT_EQ(g_menuOpen, 0);

  // A filter list: every separator, the last one too, becomes a NUL.
  char filter[100] = "";
  ASSERT_EQ(ORM_loadfilter(ctx, filter, 4828), 0);
  EXPECT_STREQ(filter, "Text Files(*.TXT)");
  EXPECT_STREQ(filter + 18, "*.TXT");
  EXPECT_EQ(filter[23], 0);
}

TEST_F(MainWindow, WindowOffTheScreenComesBack) {
  OM_global.WINDOWX = 30000;
  OM_global.WINDOWY = 30000;
  OM_global.windowcx = 400;
  OM_global.windowcy = 200;
  ORM.settingsDirty = 0;
  ASSERT_EQ(ORM_checkwindowpos(ctx), 0);
  RECT r;
  GetWindowRect(ORM.hWndMain, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, ORM_getminwidth(ctx));
  EXPECT_EQ(ORM.settingsDirty, 1);
  EXPECT_EQ(ORM_settingsChanged, 1);
  // On the screen: left alone.
  OM_global.WINDOWX = 10;
  OM_global.WINDOWY = 10;
  ORM.settingsDirty = 0;
  ASSERT_EQ(ORM_checkwindowpos(ctx), 0);
  EXPECT_EQ(ORM.settingsDirty, 0);
}
