// The dialog manager: dialogs from compiled templates, the focus rule,
// failures, modal runs through the answer seam and on the virtual clock,
// keyboard navigation, message boxes, help, version and icons.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;
LPARAM g_init_param = 0;
INT_PTR g_init_result = TRUE;
std::string g_ok_name;
bool g_end = true;  // OK and Cancel end the dialog

INT_PTR form_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      g_init_param = lp;
      g_log.push_back("init focus=" + std::to_string(GetDlgCtrlID(static_cast<HWND>(wp))));
      return g_init_result;
    case WM_COMMAND:
      g_log.push_back("command " + std::to_string(LOWORD(wp)) + "," + std::to_string(HIWORD(wp)));
      if (!g_end) return TRUE;
      if (LOWORD(wp) == IDOK) {
        char buf[64];
        GetDlgItemTextA(dlg, 102, buf, sizeof buf);
        g_ok_name = buf;
        EndDialog(dlg, IDOK);
      } else if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
      }
      return TRUE;
    case WM_TIMER:
      KillTimer(dlg, wp);
      EndDialog(dlg, 77);
      return TRUE;
    default: return FALSE;
  }
}

int g_idle = 0;
LRESULT owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE && wp == MSGF_DIALOGBOX) ++g_idle;
  return DefWindowProcA(h, msg, wp, lp);
}

void pump(HWND dlg) {
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
}

void key(HWND dlg, UINT vk) {
  PostMessageA(GetFocus(), WM_KEYDOWN, vk, 0);
  pump(dlg);
}

class Dialogs : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HWND owner = 0;
  void SetUp() override {
    g_log.clear();
    g_idle = 0;
    g_init_result = TRUE;
    g_end = true;
    kovplat::ui_set_answer_hook(nullptr);
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
    WNDCLASSA wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "DLGOWNER";
    RegisterClassA(&wc);
    owner = CreateWindowA("DLGOWNER", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    kovplat::input_set_key(VK_SHIFT, false);
    DestroyWindow(owner);
  }
};

TEST_F(Dialogs, ModelessDialogFromTemplate) {
  HWND dlg = CreateDialogParamA(0, MAKEINTRESOURCE(100), owner, form_proc, 42);
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(g_init_param, 42);
  // WM_INITDIALOG names the first tab stop; TRUE puts the focus there.
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log[0], "init focus=102");
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 102));
  char buf[64];
  GetWindowTextA(dlg, buf, sizeof buf);
  EXPECT_STREQ(buf, "Test dialog");
  GetClassNameA(dlg, buf, sizeof buf);
  EXPECT_STREQ(buf, "#32770");
  EXPECT_TRUE(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  struct Ctl {
    int id;
    const char* cls;
    const char* text;
  } ctls[] = {{101, "STATIC", "&Name:"}, {102, "EDIT", ""},       {103, "BUTTON", "&Check"},
              {106, "LISTBOX", ""},      {107, "COMBOBOX", ""},   {IDOK, "BUTTON", "OK"}};
  for (const auto& c : ctls) {
    HWND h = GetDlgItem(dlg, c.id);
    ASSERT_NE(h, 0u) << c.id;
    GetClassNameA(h, buf, sizeof buf);
    EXPECT_STREQ(buf, c.cls) << c.id;
    GetWindowTextA(h, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.id;
  }
  // Controls sit where the template's dialog units say, in the template font's units.
  RECT du{50, 5, 150, 17};
  ASSERT_TRUE(MapDialogRect(dlg, &du));
  RECT r;
  GetWindowRect(GetDlgItem(dlg, 102), &r);
  POINT o{0, 0};
  ClientToScreen(dlg, &o);
  EXPECT_EQ(r.left - o.x, du.left);
  EXPECT_EQ(r.top - o.y, du.top);
  EXPECT_EQ(r.right - r.left, du.right - du.left);
  EXPECT_GT(du.right - du.left, 100);  // a dialog unit is more than a pixel across
  // A FALSE answer leaves the focus where the procedure put it (nowhere here).
  DestroyWindow(dlg);
  g_init_result = FALSE;
  SetFocus(owner);
  dlg = CreateDialogParamA(0, MAKEINTRESOURCE(100), owner, form_proc, 0);
  EXPECT_EQ(GetFocus(), owner);
  DestroyWindow(dlg);
}

TEST_F(Dialogs, MissingTemplatesClassesAndControls) {
  SetLastError(0);
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCE(999), owner, form_proc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(CreateDialogParamA(0, "NOSUCH", owner, form_proc, 0), 0u);
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCE(200), owner, form_proc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_TRUE(IsWindowEnabled(owner));  // a failed dialog leaves the owner alone
  // Controls a template does not have read empty.
  HWND dlg = CreateDialogParamA(0, MAKEINTRESOURCE(100), owner, form_proc, 0);
  char buf[8] = "junk";
  EXPECT_EQ(GetDlgItemTextA(dlg, 555, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(IsDlgButtonChecked(dlg, 555), 0u);
  BOOL ok = TRUE;
  EXPECT_EQ(GetDlgItemInt(dlg, 555, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
  SetDlgItemInt(dlg, 102, static_cast<UINT>(-25), TRUE);
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, 102, &ok, TRUE)), -25);
  EXPECT_TRUE(ok);
  DestroyWindow(dlg);
}

// The answer seam: a hook drives the live dialog; scripted answers press a
// button; headless with no answer the dialog ends with IDCANCEL at once.
TEST_F(Dialogs, ModalRunsThroughTheSeam) {
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    EXPECT_EQ(p.kind, kovplat::UiPrompt::Dialog);
    EXPECT_EQ(p.type, 100u);
    EXPECT_EQ(p.caption, "Test dialog");
    EXPECT_FALSE(IsWindowEnabled(owner));  // the owner is disabled while the dialog runs
    SetDlgItemTextA(p.dialog, 102, "Alice");
    SendDlgItemMessageA(p.dialog, IDOK, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCE(100), owner, form_proc, 0), IDOK);
  EXPECT_EQ(g_ok_name, "Alice");
  EXPECT_TRUE(IsWindowEnabled(owner));
  kovplat::ui_set_answer_hook(nullptr);
  g_ok_name.clear();
  kovplat::ui_push_answer(IDOK);  // a scripted press goes through the procedure
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCE(100), owner, form_proc, 0), IDOK);
  EXPECT_EQ(g_ok_name, "");
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCE(100), owner, form_proc, 0), IDCANCEL);
  EXPECT_EQ(g_log.back(), "command 2,0");
}

// Asked to run, the modal loop waits on the platform clock: a 30-second
// timer of the dialog ends it, and the owner hears WM_ENTERIDLE meanwhile.
TEST_F(Dialogs, ModalLoopRunsOnTheVirtualClock) {
  kovtest::VirtualClock clock;
  INT_PTR (*proc)(HWND, UINT, WPARAM, LPARAM) = [](HWND dlg, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
    if (msg == WM_INITDIALOG) SetTimer(dlg, 1009, 30000, nullptr);
    return form_proc(dlg, msg, wp, lp);
  };
  kovplat::ui_push_answer(kovplat::kUiRunLoop);
  DWORD start = GetTickCount();
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCE(100), owner, proc, 0), 77);
  EXPECT_GE(GetTickCount() - start, 30000u);
  EXPECT_GE(g_idle, 1);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, KeyboardNavigation) {
  g_end = false;
  HWND dlg = CreateDialogParamA(0, MAKEINTRESOURCE(100), owner, form_proc, 0);
  ASSERT_NE(dlg, 0u);
  // Tab walks the tab stops in template order and wraps; Shift+Tab goes back.
  std::vector<int> order;
  for (int i = 0; i < 7; ++i) {
    key(dlg, VK_TAB);
    order.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(order, (std::vector<int>{103, 104, 106, 107, IDOK, IDCANCEL, 102}));
  kovplat::input_set_key(VK_SHIFT, true);
  key(dlg, VK_TAB);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
  kovplat::input_set_key(VK_SHIFT, false);
  // Arrows move within the radio group and check the button they reach.
  SetFocus(GetDlgItem(dlg, 104));
  key(dlg, VK_DOWN);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 105);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 105), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 104), BST_UNCHECKED);
  key(dlg, VK_DOWN);  // the group wraps
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 104);
  // Mnemonics: Alt+C clicks the check box; a static's mnemonic focuses the next control.
  PostMessageA(GetFocus(), WM_SYSCHAR, 'c', 0);
  pump(dlg);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 103), BST_CHECKED);
  PostMessageA(GetFocus(), WM_SYSCHAR, 'n', 0);
  pump(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 102);
  // A character an edit wants is typed, not a mnemonic.
  PostMessageA(GetFocus(), WM_CHAR, 'c', 0);
  pump(dlg);
  char buf[16];
  GetDlgItemTextA(dlg, 102, buf, sizeof buf);
  EXPECT_STREQ(buf, "c");
  // Enter presses the default button; Escape presses Cancel.
  g_log.clear();
  key(dlg, VK_RETURN);
  key(dlg, VK_ESCAPE);
  EXPECT_EQ(g_log, (std::vector<std::string>{"command 1,0", "command 2,0"}));
  // A focused push button takes Enter itself.
  SetFocus(GetDlgItem(dlg, IDCANCEL));
  g_log.clear();
  key(dlg, VK_RETURN);
  EXPECT_EQ(g_log, (std::vector<std::string>{"command 2,0"}));
  DestroyWindow(dlg);

  // Hidden default and cancel buttons still answer Enter and Escape.
  dlg = CreateDialogParamA(0, MAKEINTRESOURCE(300), owner, form_proc, 0);
  ASSERT_NE(dlg, 0u);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDOK)));
  g_log.clear();
  key(dlg, VK_RETURN);
  EXPECT_EQ(g_log, (std::vector<std::string>{"command 1,0"}));
  DestroyWindow(dlg);
}

TEST_F(Dialogs, MessageBoxIsARealDialog) {
  std::vector<std::string> buttons;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    EXPECT_EQ(p.kind, kovplat::UiPrompt::MessageBox);
    EXPECT_TRUE(IsWindowVisible(p.dialog));
    for (int id : {IDYES, IDNO, IDCANCEL, IDOK})
      if (HWND b = GetDlgItem(p.dialog, id)) {
        char t[16];
        GetWindowTextA(b, t, sizeof t);
        buttons.push_back(t);
      }
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDNO);  // MB_DEFBUTTON2
    SendDlgItemMessageA(p.dialog, IDNO, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  EXPECT_EQ(MessageBoxA(owner, "Replace it?", "Title", MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
  kovplat::ui_set_answer_hook(nullptr);
  // Headless without an answer: the default button. Escape in a Yes/No box does nothing.
  EXPECT_EQ(MessageBoxA(owner, "Sure?", "T", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxA(owner, "Note", "T", MB_OK), IDOK);
  kovplat::ui_push_answer(kovplat::kUiRunLoop);
  kovplat::ui_set_interactive(false);
  HWND seen = 0;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    seen = p.dialog;
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);  // ignored: no Cancel
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);  // the default: Yes
    return kovplat::kUiRunLoop;
  });
  EXPECT_EQ(MessageBoxA(owner, "Go?", "T", MB_YESNO), IDYES);
  EXPECT_FALSE(IsWindow(seen));
}

TEST_F(Dialogs, HelpSaysItIsNotAvailable) {
  size_t before = kovplat::help_calls().size();
  EXPECT_FALSE(WinHelpA(owner, "C:\\ORMENTEL\\PROGRAM\\KOVFAX.HLP", HELP_CONTEXT, 13));
  ASSERT_FALSE(kovplat::ui_prompts().empty());
  const auto& p = kovplat::ui_prompts().back();
  EXPECT_NE(p.text.find("Help is not available on this system"), std::string::npos);
  EXPECT_NE(p.text.find("C:\\ORMENTEL\\PROGRAM\\KOVFAX.HLP"), std::string::npos);
  EXPECT_NE(p.text.find("Topic 13"), std::string::npos);
  size_t prompts = kovplat::ui_prompts().size();
  EXPECT_TRUE(WinHelpA(owner, "X.HLP", HELP_QUIT, 0));
  EXPECT_EQ(kovplat::ui_prompts().size(), prompts);  // closing the help shows nothing
  ASSERT_EQ(kovplat::help_calls().size(), before + 2);
  EXPECT_EQ(kovplat::help_calls()[before].data, 13u);
}

TEST_F(Dialogs, VersionIsNt4UnlessSettingsSayOtherwise) {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 4u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(GetVersion() & 0x8000FFFFu, 0x0004u);
  std::ofstream(root.path() + "/platform.ini") << "[Version]\nMajor=4\nMinor=10\nPlatform=1\nBuild=1998\n";
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMinorVersion, 10u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(GetVersion(), 0x87CE0A04u);
  v.dwOSVersionInfoSize = 8;
  EXPECT_FALSE(GetVersionExA(&v));
}

// An ICON from XPM art draws its pixels and leaves the clear ones; a BITMAP
// loads with the same colours; the stock icons draw too.
TEST_F(Dialogs, IconsAndBitmapsFromArt) {
  HICON ic = LoadIconA(0, MAKEINTRESOURCE(5));
  ASSERT_NE(ic, 0u);
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 8, 8);
  HBITMAP canvas = CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 8, 8};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(DrawIcon(dc, 1, 1, ic));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));  // clear
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 255));
  HICON q = LoadIconA(0, IDI_QUESTION);
  EXPECT_TRUE(DrawIcon(dc, 0, 0, q));
  EXPECT_EQ(LoadIconA(0, MAKEINTRESOURCE(77)), 0u);
  SelectObject(dc, old);
  HBITMAP art = LoadBitmapA(0, MAKEINTRESOURCE(6));
  ASSERT_NE(art, 0u);
  SelectObject(dc, art);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));  // a clear pixel of a bitmap is white
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255));
  SelectObject(dc, old);
  DeleteObject(art);
  DeleteObject(bmp);
  DeleteObject(canvas);
  DeleteDC(dc);
}

}  // namespace
