// Menus by calls and from templates, the window menu, the keyboard menu loop
// with its notifications, and accelerator tables.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_menu_log;

LRESULT menu_owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITMENU: g_menu_log.push_back("initmenu"); break;
    case WM_INITMENUPOPUP: g_menu_log.push_back("popup " + std::to_string(LOWORD(lp))); break;
    case WM_MENUSELECT:
      if (HIWORD(wp) != 0xFFFF) g_menu_log.push_back("select " + std::to_string(LOWORD(wp)));
      break;
    case WM_COMMAND: g_menu_log.push_back("command " + std::to_string(LOWORD(wp)) + "," + std::to_string(HIWORD(wp))); return 0;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) {
        g_menu_log.push_back("syscommand close");
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

class Menus : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HWND wnd = 0;
  void SetUp() override {
    g_menu_log.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = menu_owner_proc;
    wc.lpszClassName = "MENUOWNER";
    RegisterClassA(&wc);
    wnd = CreateWindowA("MENUOWNER", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0,
                        LoadMenuA(0, "MAIN"), 0, nullptr);
  }
  void TearDown() override { DestroyWindow(wnd); }
  void pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
};

TEST_F(Menus, FromTemplateAndByCalls) {
  HMENU bar = GetMenu(wnd);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, 0u);
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(file, 0), 10u);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(file, 11, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(GetMenuState(bar, 20, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);  // found through the submenu
  char buf[32];
  EXPECT_EQ(GetMenuStringA(bar, 12, buf, sizeof buf, MF_BYCOMMAND), 5);
  EXPECT_STREQ(buf, "E&xit");
  EXPECT_EQ(EnableMenuItem(bar, 11, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(CheckMenuItem(bar, 20, MF_UNCHECKED), MF_CHECKED);
  EXPECT_TRUE(InsertMenuA(file, 12, MF_BYCOMMAND | MF_STRING, 13, "&Save"));
  EXPECT_EQ(GetMenuItemID(file, 3), 13u);
  EXPECT_TRUE(ModifyMenuA(file, 13, MF_BYCOMMAND | MF_STRING, 14, "Save &As"));
  EXPECT_TRUE(DeleteMenu(file, 14, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(file, 14, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(LoadMenuA(0, "NOSUCH"), 0u);
  // The window menu: a copy per window that may be edited, and reverted.
  HMENU sys = GetSystemMenu(wnd, FALSE);
  ASSERT_NE(sys, 0u);
  EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_TRUE(DeleteMenu(sys, SC_MINIMIZE, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(sys, SC_MINIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(GetSystemMenu(wnd, FALSE), sys);
  GetSystemMenu(wnd, TRUE);
  EXPECT_NE(GetMenuState(GetSystemMenu(wnd, FALSE), SC_MINIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
  // A menu bar takes room from the client area.
  RECT c;
  GetClientRect(wnd, &c);
  SetMenu(wnd, 0);
  RECT c2;
  GetClientRect(wnd, &c2);
  EXPECT_EQ(c2.bottom - c.bottom, GetSystemMetrics(SM_CYMENU));
}

// Alt+F opens File; Down walks over the separator and the grayed item
// (selectable, not choosable) to Exit; Enter chooses it.
TEST_F(Menus, KeyboardMenuLoop) {
  PostMessageA(wnd, WM_SYSKEYDOWN, 'F', 1 << 29);
  PostMessageA(wnd, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_RETURN, 0);  // the grayed Print: only a beep
  PostMessageA(wnd, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_RETURN, 0);
  pump();
  EXPECT_EQ(g_menu_log, (std::vector<std::string>{"initmenu", "select 0", "popup 0", "select 10", "select 11", "select 12",
                                                  "command 12,0"}));
  // Escape leaves without a command; the arrows walk the bar.
  g_menu_log.clear();
  PostMessageA(wnd, WM_SYSKEYDOWN, VK_F10, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_RIGHT, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
  pump();
  EXPECT_EQ(g_menu_log, (std::vector<std::string>{"initmenu", "select 0", "select 1", "popup 1", "select 20"}));
  // Alt+Space opens the window menu; its commands come as WM_SYSCOMMAND.
  g_menu_log.clear();
  PostMessageA(wnd, WM_SYSKEYDOWN, VK_SPACE, 1 << 29);
  PostMessageA(wnd, WM_CHAR, 'c', 0);
  pump();
  ASSERT_FALSE(g_menu_log.empty());
  EXPECT_EQ(g_menu_log.back(), "syscommand close");
}

TEST_F(Menus, PopupMenuReturnsTheCommand) {
  HMENU p = CreatePopupMenu();
  AppendMenuA(p, MF_STRING, 31, "&One");
  AppendMenuA(p, MF_STRING, 32, "&Two");
  PostMessageA(wnd, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(wnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 10, 10, 0, wnd, nullptr), 32);
  // The Enter that chose the item (and an Escape that leaves) stops there:
  // no character of it is left for the focused control.
  MSG left;
  EXPECT_FALSE(PeekMessageA(&left, 0, WM_CHAR, WM_CHAR, PM_NOREMOVE));
  PostMessageA(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 10, 10, 0, wnd, nullptr), 0);
  EXPECT_FALSE(PeekMessageA(&left, 0, WM_CHAR, WM_CHAR, PM_NOREMOVE));
  // A letter's key alone (as a keyboard gives it) picks the item by its mnemonic.
  PostMessageA(wnd, WM_KEYDOWN, 'T', 1);
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 10, 10, 0, wnd, nullptr), 32);
  // Headless with no input the menu closes at once.
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 10, 10, 0, wnd, nullptr), 0);
  DestroyMenu(p);
  EXPECT_FALSE(IsMenu(p));
}

TEST_F(Menus, Accelerators) {
  HACCEL a = LoadAcceleratorsA(0, "KEYS");
  ASSERT_NE(a, 0u);
  struct Case {
    UINT msg;
    WPARAM key;
    bool ctrl;
    int handled;
  } cases[] = {
      {WM_KEYDOWN, VK_F1, false, 1}, {WM_KEYDOWN, 'O', true, 1}, {WM_KEYDOWN, 'O', false, 0},
      {WM_CHAR, 'O', false, 0},      {WM_KEYDOWN, VK_F2, false, 1}, {WM_KEYUP, VK_F1, false, 0},
  };
  for (const auto& c : cases) {
    kovplat::input_set_key(VK_CONTROL, c.ctrl);
    MSG m{wnd, c.msg, c.key, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(wnd, a, &m), c.handled) << c.key;
  }
  kovplat::input_set_key(VK_CONTROL, false);
  // F2 names the grayed Print: taken, but no command is sent.
  EXPECT_EQ(g_menu_log, (std::vector<std::string>{"initmenu", "command 20,1", "initmenu", "command 10,1", "initmenu"}));
  EXPECT_TRUE(DestroyAcceleratorTable(a));
  MSG m{wnd, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAcceleratorA(wnd, a, &m), 0);
}

}  // namespace
