// The button bar as a window: clicks and their commands, the view group's
// latch, the cell sizes and gaps, and the main window's minimum height.
#include "mainwindow_fixture.h"
#include "ormbar.h"

#include <vector>

namespace {

std::vector<WPARAM> g_commands;

LPARAM point(int x, int y) { return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)); }

LRESULT recorder(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_commands.push_back(wp);
  return DefWindowProc(hwnd, msg, wp, lp);
}

constexpr SHORT kVoice = 0, kFax = 1, kData = 2, kSetup = 7;

class ButtonBar : public MainWindow {
 protected:
  HWND bar = 0, shell = 0;

  void SetUp() override {
    MainWindow::SetUp();
    ORM.hInstance = GetModuleHandle(nullptr);
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc = {};
      wc.lpfnWndProc = recorder;
      wc.lpszClassName = "OMBARRECORDER";
      ASSERT_TRUE(RegisterClass(&wc));
      registered = true;
    }
    g_commands.clear();
  }
  void TearDown() override {
    if (bar && IsWindow(bar)) DestroyWindow(bar);
    if (ORM.hWndMain != shell && shell) DestroyWindow(ORM.hWndMain);
    ORM.hWndMain = shell;
    MainWindow::TearDown();
  }
  void Open() {
    shell = ORM.hWndMain;
    bar = CreateWindow("OMDESK:ACTION", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 70, shell, 0, ORM.hInstance, nullptr);
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(ORM.hWndAction, bar);
    // Commands go to a window that only records them.
    ORM.hWndMain = CreateWindow("OMBARRECORDER", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  }
  LPARAM At(SHORT index) {
    const ORMBUTTON* b = ORM_barbutton(index);
    return point(b->x + 3, b->y + 3);
  }
  SHORT State(SHORT index) { return ORM_barbutton(index)->state; }
};

TEST_F(ButtonBar, ClickSendsTheCommandOnlyWhenReleasedOnTheButton) {
  Open();
  for (SHORT i = 0; i < ORM_BUTTONS; ++i) EXPECT_EQ(State(i), 1) << i;
  EXPECT_STREQ(ORM_barbutton(kSetup)->label, "SetUp");
  // Down on Setup, away, back, away again and released: nothing is sent.
  SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(kSetup));
  EXPECT_EQ(State(kSetup), 2);
  EXPECT_EQ(ORM.status, 1213);
  LPARAM away = point(590, 2);
  SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, away);
  SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, At(kSetup));
  SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, away);
  SendMessage(bar, WM_LBUTTONUP, 0, away);
  EXPECT_TRUE(g_commands.empty());
  // The button does not stay pressed.
  EXPECT_EQ(State(kSetup), 1);
  // A click on it sends its command once.
  SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(kSetup));
  SendMessage(bar, WM_LBUTTONUP, 0, At(kSetup));
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], 1213u);
  EXPECT_EQ(State(kSetup), 1);
  // Between the buttons, or while an outside program holds the line, no click starts.
  SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, point(590, 2));
  SendMessage(bar, WM_LBUTTONUP, 0, point(590, 2));
  OM_busy = 1;
  SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(kSetup));
  SendMessage(bar, WM_LBUTTONUP, 0, At(kSetup));
  OM_busy = 0;
  EXPECT_EQ(g_commands.size(), 1u);
}

TEST_F(ButtonBar, ViewButtonsLatchAsAGroup) {
  Open();
  SendMessage(bar, WM_USER, kVoice, 0);
  EXPECT_EQ(State(kVoice), 3);
  // Opening the fax view latches FaxMsg and releases VoiceMsg.
  SendMessage(bar, WM_USER, kFax, 0);
  EXPECT_EQ(State(kFax), 3);
  EXPECT_EQ(State(kVoice), 1);
  // A latched button takes no click.
  SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(kFax));
  SendMessage(bar, WM_LBUTTONUP, 0, At(kFax));
  EXPECT_TRUE(g_commands.empty());
  // Release only; a button outside the group has no latch.
  SendMessage(bar, WM_USER, kFax, 1);
  SendMessage(bar, WM_USER, kSetup, 0);
  for (SHORT i : {kVoice, kFax, kData, kSetup}) EXPECT_EQ(State(i), 1) << i;
  // A rebuild keeps the states; the bar's end leaves the program running.
  SendMessage(bar, WM_USER, kData, 0);
  SendMessage(bar, WM_COMMAND, ORM_ABRESET, 1);
  EXPECT_EQ(State(kData), 3);
  DestroyWindow(bar);
  EXPECT_EQ(ORM.hWndAction, 0u);
  EXPECT_EQ(barH, 0);
  EXPECT_FALSE(Posted(WM_QUIT));
}

// The rebuild of the bar's image traces the cell and the icon's offset in
// it (the drawn buttons are 2 smaller than their cells).
TEST_F(ButtonBar, RebuildTracesTheIconOffsets) {
  SHORT on = 1;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_TRACEFLAG, &on), 0);
  Open();
  char deb[UL_PATHSIZE] = "";
  ASSERT_EQ(UL_getpathname(ctx, deb, ULPATH_DEBUGFILE), 0);
  const std::string trace = kovtest::slurp(kovplat::to_host_path(deb));
  for (const char* line : {" buttondx=", " buttondy=", " icon x=1", " icon y=1"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

TEST_F(ButtonBar, CellSizesGapsAndMinimumSize) {
  EXPECT_NE(LoadIcon(ORM.hInstance, "VoiceMsg"), 0u);
  EXPECT_NE(LoadIcon(ORM.hInstance, "xHelp"), 0u);
  // Without a bar window the main window has no bar row.
  barH = 0;
  SHORT without = ORM_getminheight(ctx);
  SHORT gaps[10];
  ORM_gaptable(96, gaps);
  EXPECT_EQ(std::vector<SHORT>(gaps, gaps + 10), (std::vector<SHORT>{2, 0, 0, 2, 0, 2, 2, 2, 2, 2}));
  ORM_gaptable(120, gaps);
  EXPECT_EQ(std::vector<SHORT>(gaps, gaps + 10), (std::vector<SHORT>{2, 1, 1, 3, 1, 3, 3, 3, 3, 2}));
  // 60 x 56 cells (the system font is not wider than 8), 56 + 5 high bar.
  SHORT w = 60, h = 56;
  ASSERT_EQ(ORM_getbuttonsize(ctx, &w, &h), 0);
  EXPECT_EQ(w, 62);
  EXPECT_EQ(h, 56);
  int frame = GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXFRAME);
  EXPECT_EQ(ORM_getbarwidth(ctx), 2 + 12 + 9 * 61 + 2 * frame);
  EXPECT_EQ(ORM_getminwidth(ctx), ORM_getbarwidth(ctx) + 2 * frame);
  Open();
  EXPECT_EQ(barH, 61);
  EXPECT_EQ(ORM_getminheight(ctx), without + 61);
  EXPECT_EQ(ORM_barbutton(1)->x, 2 + 0 + 60 + 1);
  DestroyWindow(bar);
  // NO ICON TEXT: 36 high cells and no labels drawn.
  ORM_prefs.noIconText = 1;
  Open();
  ORM_prefs.noIconText = 0;
  EXPECT_EQ(barH, 41);
  EXPECT_EQ(ORM_barbutton(0)->cy, 34);
}

// The layout gives the bar the client's full width at the top left and
// puts the work area below it.
TEST_F(ButtonBar, LayoutPutsTheBarAboveTheWorkArea) {
  Open();
  HWND recorder = ORM.hWndMain;
  ORM.hWndMain = shell;
  ORM.hWndWork = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 10, 10, shell, 0, 0, nullptr);
  SetWindowPos(bar, 0, 0, 0, 50, 20, SWP_NOZORDER);
  ASSERT_EQ(ORM_layout(ctx), 0);
  RECT client{}, b{}, work{};
  GetClientRect(shell, &client);
  GetClientRect(bar, &b);
  GetClientRect(ORM.hWndWork, &work);
  EXPECT_EQ(barW, client.right);
  EXPECT_EQ(b.right, client.right);
  EXPECT_EQ(b.bottom, barH);
  EXPECT_EQ(work.bottom, client.bottom - faxHeight - barH);
  POINT origin{0, 0};
  ClientToScreen(ORM.hWndWork, &origin);
  ScreenToClient(shell, &origin);
  EXPECT_EQ(origin.y, barY + barH);
  ORM.hWndMain = recorder;
}

TEST_F(ButtonBar, ButtonSizeFromTheProgramSettings) {
  char ini[MAX_PATH] = {}, section[UL_INIVALUESIZE] = {};
  ASSERT_EQ(UL_getpathname(ctx, ini, ULPATH_INI), 0);
  ASSERT_EQ(UL_getpathname(ctx, section, ULPATH_MODULE), 0);
  WritePrivateProfileString(section, "TOOLBAR BUTTON WIDTH", "70", ini);
  WritePrivateProfileString(section, "TOOLBAR BUTTON HEIGHT", "40", ini);
  SHORT w = 60, h = 56;
  ASSERT_EQ(ORM_getbuttonsize(ctx, &w, &h), 0);
  EXPECT_EQ(w, 70);
  EXPECT_EQ(h, 40);
}

}  // namespace
