// The main window without a modem: the command table, the accelerator of
// Manual Receive, and closing or ending the session while work runs.
#include "mainwindow_fixture.h"

#include "kovbd.h"
#include "kovsf.h"
#include "kovvq.h"
#include "omabout.h"
#include "omshell.h"
#include "omtask.h"
#include "vpfax.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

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

// The links behind the view and task links own only their own ids: an id
// they do not own is left unhandled, with nothing run.
TEST_F(MainWindow, VoiceAndFaxLinksOwnTheirIds) {
  const struct {
    ULERROR (*link)(HULINFO, WORD, LPARAM, SHORT*);
    WORD id;
  } foreign[] = {{ORM_faxcommand, 1052}, {ORM_faxcommand, 710},  {ORM_voicecommand1, 588},
                 {ORM_voicecommand1, 606}, {ORM_voicecommand2, 1052}, {ORM_voicecommand2, 588}};
  for (const auto& c : foreign) {
    SHORT handled = 9;
    EXPECT_EQ(c.link(ctx, c.id, 0, &handled), 0) << c.id;
    EXPECT_EQ(handled, 0) << c.id;
  }
  EXPECT_TRUE(kovplat::ui_prompts().empty());
  // The first voice link hands the second's ids on: Setup while busy beeps.
  FX_busy = 1;
  SHORT handled = 0;
  EXPECT_EQ(ORM_voicecommand1(ctx, 1213, 0, &handled), 0);
  EXPECT_EQ(handled, 1);
  FX_busy = 0;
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
  SetCursor(0);
  EXPECT_EQ(ORM_starttask(ctx, 0, SW_SHOWNORMAL, 1), ORMERR_NOPROGRAM);
  EXPECT_EQ(GetCursor(), LoadCursorA(0, IDC_ARROW));  // the wait is over
  EXPECT_EQ(ORM_starttask(ctx, 1, SW_SHOWNORMAL, 0), ORMERR_NOPROGRAM);
  // The message names the program looked for.
  char text[256] = "";
  UL_xgeterrormessage(ctx, ORMERR_NOPROGRAM, text);
  EXPECT_NE(std::string(text).find(" - "), std::string::npos) << text;
  EXPECT_NE(std::string(text).find(".EXE"), std::string::npos) << text;
  EXPECT_EQ(ORM_startviewer(ctx, 0), ORMERR_NOPROGRAM);
  EXPECT_EQ(ORM_suspendtask(ctx, 0), 0);
  EXPECT_EQ(ORM_resumetask(ctx, 0), 0);
  EXPECT_EQ(ORM_endtask(ctx, 0), 0);
  UL_close(ctx);
}

// The user's data program in a folder with a blank (an installation in
// C:\My Fax\ lists its own ORMCOMM.EXE) is started by its whole name.
TEST_F(MainWindow, ADataProgramInAFolderWithABlankIsStartedWhole) {
  namespace fs = std::filesystem;
  Write("c/My Fax/ORMCOMM.EXE", "#!/bin/sh\necho \"$0\" > '" + (root / "started").string() + "'\n");
  fs::permissions(root / "c/My Fax/ORMCOMM.EXE", fs::perms::owner_exec, fs::perm_options::add);
  ORM_setcommdialog([](HULINFO, HWND, char* path, SHORT* cancelled) -> ULERROR {
    std::strcpy(path, "C:\\My Fax\\ORMCOMM.EXE");
    *cancelled = 0;
    return 0;
  });
  EXPECT_EQ(ORM_runcommprogram(ctx), 0);
  ORM_setcommdialog(nullptr);
  EXPECT_EQ(kovtest::slurp((root / "started").string()), (root / "c/My Fax/ORMCOMM.EXE").string() + "\n");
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

// The classes' procedures (the state window's its own), and the icon they
// share: without a line on the command line the suite's icon named after
// the program (KOVICON has none for OMDESK), for line n the program's own
// KOVFAXn, whose badge has the line's colour; none for a line without one.
TEST_F(MainWindow, ClassesTheirProceduresAndTheLinesIcon) {
  WNDCLASS wc{};
  ASSERT_TRUE(GetClassInfo(0, "OMDESK:STATE", &wc));
  EXPECT_EQ(wc.lpfnWndProc, ORM_statewndproc);
  ASSERT_TRUE(GetClassInfo(0, "OMDESK:FAX", &wc));
  EXPECT_EQ(wc.lpfnWndProc, ORM_faxwndproc);
  DestroyWindow(ORM.hWndMain);
  ORM.hWndMain = 0;
  const char* classes[] = {KOVFAXMANAGER_CLASS, "OMDESK:WORK", "OMDESK:DEBUG", "OMDESK:STATE",
                           "OMDESK:FAX", "OMDESK:ACTION", "OMDESK:IMAGE"};
  struct Case {
    SHORT lineIcon;
    COLORREF badge;  // CLR_INVALID: no icon
  };
  const Case cases[] = {{2, RGB(0, 0, 255)}, {1, RGB(255, 0, 0)}, {10, CLR_INVALID}, {0, CLR_INVALID}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lineIcon);
    for (const char* c : classes) ASSERT_TRUE(UnregisterClass(c, 0)) << c;
    if (ORM.hIconClass) DestroyIcon(ORM.hIconClass);
    ORM.lineIcon = k.lineIcon;
    ASSERT_EQ(ORM_registerclasses(0), 0);
    for (const char* c : classes) {
      ASSERT_TRUE(GetClassInfo(0, c, &wc)) << c;
      EXPECT_EQ(wc.hIcon, ORM.hIconClass) << c;
    }
    if (k.badge == CLR_INVALID) {
      EXPECT_EQ(ORM.hIconClass, 0u);
      continue;
    }
    ASSERT_NE(ORM.hIconClass, 0u);
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bmp = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    DrawIcon(dc, 0, 0, ORM.hIconClass);
    EXPECT_EQ(GetPixel(dc, 16, 21), k.badge);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  if (ORM.hIconClass) DestroyIcon(ORM.hIconClass);
  ORM.hIconClass = 0;
  ORM.lineIcon = 0;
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
  menuOpen = 1;
  ORM_menuselect(ctx, static_cast<WPARAM>(0xFFFF0000u), 0);
  GetWindowTextA(ORM.hWndStatus, text, sizeof text);
  EXPECT_STREQ(text, "Ready");
  EXPECT_EQ(menuOpen, 0);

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
  EXPECT_EQ(settingsChanged, 1);
  // On the screen: left alone.
  OM_global.WINDOWX = 10;
  OM_global.WINDOWY = 10;
  ORM.settingsDirty = 0;
  ASSERT_EQ(ORM_checkwindowpos(ctx), 0);
  EXPECT_EQ(ORM.settingsDirty, 0);
}

namespace {

// A view closed while none was fitted (nothing remembered yet, as when a
// command closes the current view before it opens the fax queue) leaves the
// window at its size, also at the next close: an empty rectangle is not
// grown to the smallest size and taken for a remembered one.
TEST_F(MainWindow, AViewClosedBeforeAnyWasFittedKeepsTheWindowsSize) {
  ORMVIEWSTATE st{};
  ORM_viewstate(&st);
  ASSERT_TRUE(IsRectEmpty(&st.savedRect)) << "runs before any view was fitted";
  MoveWindow(ORM.hWndMain, 10, 20, 800, 600, TRUE);
  ORM_setmintrack(300, 200);
  for (int close = 0; close < 2; ++close) {
    ORM_viewplacement(1, 0);
    ASSERT_EQ(ORM_modelessstate(ctx, 2, 0), 0);
    RECT r{};
    GetWindowRect(ORM.hWndMain, &r);
    EXPECT_EQ(r.right - r.left, 800) << "close " << close;
    EXPECT_EQ(r.bottom - r.top, 600) << "close " << close;
  }
  ORM_viewstate(&st);
  EXPECT_TRUE(IsRectEmpty(&st.savedRect));
}

// A view in the work area: the main window fits around it and keeps its
// size while keepSize is set; closing the view puts the rectangle back as
// it was saved, and only then grows the saved rectangle to the smallest
// size, which a later restore uses.
TEST_F(MainWindow, AViewFitsTheWindowAndItsCloseRestoresThenGrows) {
  if (!ORM.hWndWork) {
    ORM.hWndWork = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 380, 120, ORM.hWndMain, 0, 0, nullptr);
  }
  MoveWindow(ORM.hWndMain, 10, 20, 400, 200, TRUE);
  MoveWindow(ORM.hWndWork, 0, 0, 380, 120, TRUE);
  ASSERT_EQ(ORM_layout(ctx), 0);  // as the window's WM_SIZE lays it out
  RECT before{}, work{};
  GetWindowRect(ORM.hWndMain, &before);
  GetWindowRect(ORM.hWndWork, &work);
  HWND view = CreateWindow("STATIC", "view", WS_POPUP | WS_VISIBLE, 0, 0, 500, 300, 0, 0, 0, nullptr);
  ORM_viewplacement(1, 0);
  ORM_setviewbutton(ctx, 1001);
  ORM_setmintrack(600, 400);
  ASSERT_EQ(ORM_modelessstate(ctx, 1, view), 0);
  RECT fitted{};
  GetWindowRect(ORM.hWndMain, &fitted);
  EXPECT_EQ(fitted.left, before.left);
  EXPECT_EQ(fitted.top, before.top);
  EXPECT_EQ(fitted.right - fitted.left, 500 - (work.right - work.left) + 400);
  EXPECT_EQ(fitted.bottom - fitted.top, 300 + 2 * GetSystemMetrics(SM_CYBORDER) - (work.bottom - work.top) + 200);
  ORMVIEWSTATE st{};
  ORM_viewstate(&st);
  EXPECT_EQ(st.pressedButton, 0);  // the voice view's button
  // The view's own open notice announces it again, once the work area was
  // laid out in the fitted window: the window stays as it is and the
  // rectangle before the fit stays remembered.
  ASSERT_EQ(ORM_layout(ctx), 0);
  ASSERT_EQ(ORM_modelessstate(ctx, 1, view), 0);
  RECT again{};
  GetWindowRect(ORM.hWndMain, &again);
  EXPECT_TRUE(EqualRect(&again, &fitted));
  ASSERT_EQ(ORM_modelessstate(ctx, 2, view), 0);
  RECT back{};
  GetWindowRect(ORM.hWndMain, &back);
  EXPECT_EQ(back.right - back.left, 400);  // as saved, not yet grown
  EXPECT_EQ(back.bottom - back.top, 200);
  ORM_viewstate(&st);
  EXPECT_EQ(st.keepSize, 1);
  EXPECT_EQ(st.pressedButton, -1);
  EXPECT_EQ(st.viewButton, -1);
  EXPECT_EQ(st.savedRect.right - st.savedRect.left, 600);
  EXPECT_EQ(st.savedRect.bottom - st.savedRect.top, 400);
  // keepSize: a view opened now leaves the size alone.
  ASSERT_EQ(ORM_modelessstate(ctx, 1, view), 0);
  GetWindowRect(ORM.hWndMain, &back);
  EXPECT_EQ(back.right - back.left, 400);
  // The next view closed without keepSize uses the grown rectangle.
  ORM_viewplacement(0, 0);
  ASSERT_EQ(ORM_modelessstate(ctx, 2, view), 0);
  GetWindowRect(ORM.hWndMain, &back);
  EXPECT_EQ(back.right - back.left, 600);
  EXPECT_EQ(back.bottom - back.top, 400);
  EXPECT_EQ(ORM_modelessstate(ctx, 3, view), 1);
  DestroyWindow(view);
}

// The view announced again after the layout gave the work area another
// size (the trace window's place with DEBUG set): the window is fitted
// anew, but the rectangle remembered is still the one before the first fit,
// which closing the view gives back.
TEST_F(MainWindow, AViewFittedTwiceGivesBackTheSizeBeforeTheFirstFit) {
  if (!ORM.hWndWork) {
    ORM.hWndWork = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 380, 120, ORM.hWndMain, 0, 0, nullptr);
  }
  MoveWindow(ORM.hWndMain, 10, 20, 900, 700, TRUE);
  MoveWindow(ORM.hWndWork, 0, 0, 880, 600, TRUE);
  HWND view = CreateWindow("STATIC", "view", WS_POPUP | WS_VISIBLE, 0, 0, 500, 300, 0, 0, 0, nullptr);
  ORM_viewplacement(1, 0);
  ORM_setmintrack(100, 100);
  ASSERT_EQ(ORM_modelessstate(ctx, 1, view), 0);
  RECT fitted{};
  GetWindowRect(ORM.hWndMain, &fitted);
  ASSERT_NE(fitted.right - fitted.left, 900);
  MoveWindow(ORM.hWndWork, 0, 0, 480, 290, TRUE);  // not quite the view's size
  ASSERT_EQ(ORM_modelessstate(ctx, 1, view), 0);
  RECT again{};
  GetWindowRect(ORM.hWndMain, &again);
  ASSERT_FALSE(EqualRect(&again, &fitted)) << "the second announcement fits anew";
  ASSERT_EQ(ORM_modelessstate(ctx, 2, view), 0);
  RECT back{};
  GetWindowRect(ORM.hWndMain, &back);
  EXPECT_EQ(back.right - back.left, 900);
  EXPECT_EQ(back.bottom - back.top, 700);
  DestroyWindow(view);
}

// A child's rectangle: a numerator over a denominator of 1 is pixels, 1
// over 2 half the base; kind 2 sits at the bottom, kind 4 at the right;
// a negative place takes the whole base.
TEST_F(MainWindow, ChildPlacementTable) {
  HWND parent = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 300, 200, 0, 0, 0, nullptr);
  RECT c{};
  GetClientRect(parent, &c);
  const int bw = c.right - 2 * ORM.borderX, bh = c.bottom - 2 * ORM.borderY;
  struct Case {
    SHORT kind, wn, wd, hn, hd, x0, y0;
    int x, y, w, h;
  };
  const Case cases[] = {
      {1, 120, 1, 0, 0, 9, 9, 0, 0, 120, bh},
      {3, 1, 2, 1, 2, 9, 9, 0, 0, bw / 2, bh / 2},
      {2, 0, 0, 30, 1, 9, 9, 0, c.bottom - 30, bw, 30},
      {4, 50, 1, 10, 1, 9, 9, c.right - 50, 0, 50, 10},
      {5, 50, 1, 10, 1, 7, 8, 7, 8, 50, 10},
      {5, 50, 1, 10, 1, -3, -4, 0, 0, bw, bh},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    SHORT x = k.x0, y = k.y0, w = 0, h = 0;
    ASSERT_EQ(ORM_childplacement(ctx, parent, k.kind, k.wn, k.wd, k.hn, k.hd, &x, &y, &w, &h), 0);
    EXPECT_EQ(x, k.x);
    EXPECT_EQ(y, k.y);
    EXPECT_EQ(w, k.w);
    EXPECT_EQ(h, k.h);
  }
  DestroyWindow(parent);
}

// Restoring the iconic main window while another program that asked for it
// is open brings that program up; with DEBUG or during a hand-over the main
// window opens too, and its activation hands the focus back to the program.
TEST_F(MainWindow, RestoreGivesTheFocusBackToTheCallingProgram) {
  const struct {
    SHORT debug;
    LONG handover;
    LRESULT opens;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
  ORM.firstShowDone = 1;
  const SHORT debug = OM_global.DEBUG;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug * 10 + c.handover);
    HWND caller = CreateWindow("STATIC", "caller", WS_POPUP, 0, 0, 50, 20, 0, 0, 0, nullptr);
    EnableWindow(caller, FALSE);
    ORM.hDlgCaller = caller;
    OM_global.DEBUG = c.debug;
    handoverActive = c.handover;
    activateFocus = 0;
    EXPECT_EQ(SendMessage(ORM.hWndMain, WM_QUERYOPEN, 0, 0), c.opens);
    EXPECT_TRUE(IsWindowVisible(caller));
    EXPECT_TRUE(IsWindowEnabled(caller));
    EXPECT_EQ(activateFocus, c.opens);
    SetFocus(ORM.hWndMain);
    EXPECT_EQ(SendMessage(ORM.hWndMain, WM_ACTIVATE, WA_ACTIVE, 0), 0);
    if (c.opens) {
      EXPECT_EQ(GetFocus(), caller);
      EXPECT_EQ(ORM.hDlgCaller, 0u);
      EXPECT_EQ(activateFocus, 0);
    } else {
      EXPECT_EQ(ORM.hDlgCaller, caller);
    }
    DestroyWindow(caller);
  }
  // The program gone before the activation: forgotten, the flag stays.
  ORM.hDlgCaller = CreateWindow("STATIC", "caller", WS_POPUP, 0, 0, 50, 20, 0, 0, 0, nullptr);
  OM_global.DEBUG = 1;
  handoverActive = 0;
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_QUERYOPEN, 0, 0), 1);
  DestroyWindow(ORM.hDlgCaller);
  SendMessage(ORM.hWndMain, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(ORM.hDlgCaller, 0u);
  activateFocus = 0;
  OM_global.DEBUG = debug;
}

// With no program waiting for it, the iconic main window opens when the
// user restores it, and the windows it owns (the phone panel) come back with
// it: nothing the program shows is lost behind an icon that will not open.
TEST_F(MainWindow, RestoreWithoutACallerOpensTheMainWindow) {
  ORM.firstShowDone = 1;
  ORM.hDlgCaller = 0;
  const SHORT debug = OM_global.DEBUG;
  OM_global.DEBUG = 0;
  ShowWindow(ORM.hWndMain, SW_SHOW);
  HWND panel = CreateWindow("STATIC", "panel", WS_POPUP, 0, 0, 50, 20, ORM.hWndMain, 0, 0, nullptr);
  ShowWindow(panel, SW_SHOW);
  ShowWindow(ORM.hWndMain, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(ORM.hWndMain));
  EXPECT_EQ(SendMessage(ORM.hWndMain, WM_QUERYOPEN, 0, 0), 1);
  SendMessage(ORM.hWndMain, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(ORM.hWndMain));
  EXPECT_TRUE(IsWindowVisible(panel));
  DestroyWindow(panel);
  OM_global.DEBUG = debug;
}

// Items 600 and 590 follow the counts of the last fax-log check, Send Log
// the queue's total.
TEST_F(MainWindow, FaxCountsEnableTheirMenuItems) {
  HMENU menu = CreatePopupMenu();
  for (UINT id : {590u, 597u, 600u}) AppendMenuA(menu, MF_STRING, id, "item");
  const struct {
    SHORT fresh, aux, total;
  } cases[] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fresh * 100 + c.aux * 10 + c.total);
    faxNew = c.fresh;
    faxAux = c.aux;
    totalCount = c.total;
    ASSERT_EQ(ORM_setmenustates(ctx, menu), 0);
    EXPECT_EQ((GetMenuState(menu, 600, MF_BYCOMMAND) & MF_GRAYED) == 0, c.fresh != 0);
    EXPECT_EQ((GetMenuState(menu, 590, MF_BYCOMMAND) & MF_GRAYED) == 0, c.aux != 0);
    EXPECT_EQ((GetMenuState(menu, 597, MF_BYCOMMAND) & MF_GRAYED) == 0, c.total != 0);
  }
  faxNew = faxAux = totalCount = 0;
  DestroyMenu(menu);
}

// The status area's counts follow every queue check that saw the queue
// change, not only the next resize of the main window.
TEST_F(MainWindow, QueueCheckShowsTheNewCounts) {
  ORM.hWndFax = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 150, 400, 20, ORM.hWndMain, 0, 0, nullptr);
  for (HWND* w : {&ORM.hWndStatus, &ORM.hWndCount, &ORM.hWndRecv})
    *w = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 20, ORM.hWndFax, 0, 0, nullptr);
  std::filesystem::create_directories(root / "c/ORMENTEL/SEND");
  std::filesystem::create_directories(root / "c/ORMENTEL/TEMP");
  ASSERT_EQ(FQ_open(ctx), 0);
  ASSERT_EQ(PD_open(ctx), 0);
  const auto queue = root / "c/ORMENTEL/SEND/KOVFAX.QUE";
  auto count_text = [&] {
    char text[200] = "";
    GetWindowText(ORM.hWndCount, text, sizeof text);
    return std::string(text);
  };
  const SHORT statuses[] = {'S', 'Q', 'S', 'E'};
  const char* shown[] = {"1 out of 1 sent", "1 out of 2 sent", "2 out of 3 sent", "2 out of 4 sent"};
  for (int i = 0; i < 4; ++i) {
    QUEUEREC r{};
    r.status = statuses[i];
    r.jobtype = 1;
    UL_tmgetstruct(&r.schedtime);
    ASSERT_EQ(FQ_adduserqueuerecord(ctx, 0, &r), 0);
    // Each change gets a time of its own, as a change a second later has.
    std::filesystem::last_write_time(queue, std::filesystem::file_time_type::clock::now() + std::chrono::minutes(i + 1));
    ASSERT_EQ(ORM_checksendstatus(ctx, 1), 0);
    EXPECT_EQ(totalCount, i + 1);
    EXPECT_EQ(count_text().find(shown[i]), 0u) << count_text();
  }
  PD_close(ctx);
  FQ_close(ctx);
  sendCount = totalCount = 0;
  DestroyWindow(ORM.hWndFax);
  ORM.hWndFax = ORM.hWndStatus = ORM.hWndCount = ORM.hWndRecv = 0;
}

// The status area's receive text follows the board's message counts on the
// poll that sees them change (as the phone panel's LEDs do), not only the
// next queue change or resize; a poll while a call runs leaves it.
TEST_F(MainWindow, BoardPollShowsTheNewMessageCounts) {
  ORM.hWndFax = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 150, 400, 20, ORM.hWndMain, 0, 0, nullptr);
  for (HWND* w : {&ORM.hWndStatus, &ORM.hWndCount, &ORM.hWndRecv})
    *w = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 20, ORM.hWndFax, 0, 0, nullptr);
  LONG user = 0;
  UL_setparm(ctx, ULPARM_USER, &user);
  const SHORT edition = OM_global.edition;
  OM_global.edition = 1;
  auto recv_text = [&] {
    char text[200] = "";
    GetWindowText(ORM.hWndRecv, text, sizeof text);
    return std::string(text);
  };
  const struct {
    const char* what;
    DWORD voice, fax;
    WORD line;  // KOVBD line state: 2 while a call runs
    const char* shown;
  } cases[] = {
      {"one of each", 1, 1, 0, "1 voice 1 fax 0 data"},
      {"a second fax", 1, 2, 0, "1 voice 2 fax 0 data"},
      {"a second voice message", 2, 2, 0, "2 voice 2 fax 0 data"},
      {"a call runs: the poll waits", 3, 2, 2, "2 voice 2 fax 0 data"},
      {"the call ended", 3, 2, 0, "3 voice 2 fax 0 data"},
  };
  // A poll of counts unlike the first case's: whatever polls ran before,
  // the first case is a change.
  const DWORD nine = 9;
  ASSERT_EQ(BD_writecount(ctx, 5217, 0, &nine), 0);
  ASSERT_EQ(BD_writecount(ctx, 5216, 0, &nine), 0);
  ASSERT_EQ(ORM_pollboard(ctx), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(BD_writecount(ctx, 5217, 0, &c.voice), 0);
    ASSERT_EQ(BD_writecount(ctx, 5216, 0, &c.fax), 0);
    ASSERT_EQ(BD_writeitem(ctx, BD_LINESTATE, ORM.lineArg, &c.line), 0);
    ASSERT_EQ(ORM_pollboard(ctx), 0);
    EXPECT_EQ(recv_text().find(c.shown), 0u) << recv_text();
  }
  const WORD idle = 0;
  BD_writeitem(ctx, BD_LINESTATE, ORM.lineArg, &idle);
  OM_global.edition = edition;
  DestroyWindow(ORM.hWndFax);
  ORM.hWndFax = ORM.hWndStatus = ORM.hWndCount = ORM.hWndRecv = 0;
}

// A command key (Ctrl+X opens the fax list) checks its menu item as a menu
// does, with WM_INITMENU, yet opens no menu: the board poll of the next tick
// shows the counts all the same. An open menu holds the poll until it closes.
TEST_F(MainWindow, BoardPollGoesOnAfterACommandKey) {
  ORM.hWndFax = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 150, 400, 20, ORM.hWndMain, 0, 0, nullptr);
  for (HWND* w : {&ORM.hWndStatus, &ORM.hWndCount, &ORM.hWndRecv})
    *w = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 20, ORM.hWndFax, 0, 0, nullptr);
  LONG user = 0;
  UL_setparm(ctx, ULPARM_USER, &user);
  HMENU bar = GetMenu(ORM.hWndMain);
  if (!bar) SetMenu(ORM.hWndMain, bar = CreateMenu());
  auto fax_shown_after_tick = [&](DWORD fax) {
    EXPECT_EQ(BD_writecount(ctx, 5216, 0, &fax), 0);
    SendMessage(ORM.hWndMain, WM_TIMER, ORM_LINETIMER, 0);
    char text[200] = "";
    GetWindowText(ORM.hWndRecv, text, sizeof text);
    return std::string(text);
  };
  EXPECT_NE(fax_shown_after_tick(7).find("7 fax"), std::string::npos);
  HACCEL accel = LoadAccelerators(OM_global.langinst, "OMDESK");
  ASSERT_NE(accel, 0u);
  kovplat::input_set_key(VK_CONTROL, true);
  MSG key{ORM.hWndMain, WM_KEYDOWN, 'R', 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateAccelerator(ORM.hWndMain, accel, &key));
  kovplat::input_set_key(VK_CONTROL, false);
  EXPECT_NE(fax_shown_after_tick(8).find("8 fax"), std::string::npos);
  // A menu opened: the poll waits; closed: the next tick polls.
  SendMessage(ORM.hWndMain, WM_ENTERMENULOOP, 0, 0);
  SendMessage(ORM.hWndMain, WM_INITMENU, static_cast<WPARAM>(bar), 0);
  EXPECT_NE(fax_shown_after_tick(9).find("8 fax"), std::string::npos);
  SendMessage(ORM.hWndMain, WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0);
  SendMessage(ORM.hWndMain, WM_EXITMENULOOP, 0, 0);
  EXPECT_NE(fax_shown_after_tick(9).find("9 fax"), std::string::npos);
  DestroyWindow(ORM.hWndFax);
  ORM.hWndFax = ORM.hWndStatus = ORM.hWndCount = ORM.hWndRecv = 0;
}

// The media notices reach the main window too; the waits clear the flags.
TEST_F(MainWindow, MediaNoticesSetTheirFlags) {
  const struct {
    UINT msg;
    SHORT* flag;
  } cases[] = {{MM_MCINOTIFY, &mciDone}, {MM_WOM_DONE, &waveOutDone}, {MM_WIM_DATA, &waveInData}};
  for (const auto& c : cases) {
    mciDone = waveOutDone = waveInData = 0;
    EXPECT_EQ(SendMessage(ORM.hWndMain, c.msg, 0, 0), 0);
    EXPECT_EQ(mciDone + waveOutDone + waveInData, 1) << c.msg;
    EXPECT_EQ(*c.flag, 1) << c.msg;
  }
  mciDone = waveOutDone = waveInData = 0;
  // The status area's gap is the system font's average character width.
  HDC dc = GetDC(ORM.hWndMain);
  TEXTMETRIC tm = {};
  GetTextMetrics(dc, &tm);
  ReleaseDC(ORM.hWndMain, dc);
  EXPECT_EQ(charWidth, tm.tmAveCharWidth);
}

// The fax desk's send dialog is open with sendFolderActive set, from the send
// command and from a document handed over; the flag is clear afterwards,
// also when the dialog ends without a recipient.
TEST_F(MainWindow, SendDialogRunsWithSendFolderActive) {
  OM_global.langinst = LoadLibrary("KOVLANG.DLL");
  LoadLibrary("KOVDLG.DLL");
  ASSERT_NE(OM_global.langinst, HINSTANCE{});
  std::vector<SHORT> seen;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::Dialog) seen.push_back(sendFolderActive);
    return kovplat::kUiNoAnswer;
  });
  SHORT handled = 0;
  ORM_command(ctx, 588, 0, &handled);
  EXPECT_EQ(handled, 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 1);
  EXPECT_EQ(sendFolderActive, 0);
  seen.clear();
  Write("c/ORMENTEL/SEND/HANDED.001", "page");
  ATOM atom = GlobalAddAtom("C:\\ORMENTEL\\SEND\\HANDED");
  ORM_procdrvmsg(ctx, 1, atom, 5);
  GlobalDeleteAtom(atom);
  kovplat::ui_set_answer_hook(nullptr);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 1);
  EXPECT_EQ(sendFolderActive, 0);
}

}  // namespace
