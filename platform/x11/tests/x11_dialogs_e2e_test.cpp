// Dialogs, menus, a message box and the Open dialog on a real X server
// (Xvfb, no window manager), used only through xdotool: the menu bar opens by
// a click and its items by their mnemonics, the Open dialog takes a typed
// name, the box is answered by a key, the dialog's edit and check box by
// keys. Each screenshot equals the window's headless render.
#include "win32.h"
#include "kovtestfix.h"
#include "kovxvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Seen {
  std::string file;
  int answer = 0;
  std::string name;
  LRESULT keep = -1;
  int done = 0;
};
Seen g_seen;

INT_PTR settings_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    char text[64] = "";
    GetDlgItemTextA(dlg, 10, text, sizeof text);
    g_seen.name = text;
    g_seen.keep = SendDlgItemMessageA(dlg, 11, BM_GETCHECK, 0, 0);
    EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

void open_file(HWND w) {
  char file[MAX_PATH] = "";
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = w;
  o.lpstrFilter = "Text\0*.TXT\0";
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.lpstrInitialDir = "C:\\DATA";
  o.Flags = OFN_FILEMUSTEXIST;
  if (GetOpenFileNameA(&o)) g_seen.file = file;
}

LRESULT main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    switch (LOWORD(wp)) {
      case 100: open_file(w); break;
      case 101: g_seen.answer = MessageBoxA(w, "Keep the note?", "Question", MB_YESNO | MB_ICONQUESTION); break;
      case 103: DialogBoxParamA(0, MAKEINTRESOURCE(200), w, settings_proc, 0); break;
      default: return 0;
    }
    g_seen.done++;
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// Waits until the window with this caption is shown and has the keyboard;
// the keys that follow go to it through the server's own input (XTEST).
std::string focus(const std::string& caption) {
  return "search --sync --onlyvisible --name '^" + caption + "$' windowfocus --sync %1";
}
std::string gone(const std::string& caption) { return "GONE ^" + caption + "$"; }

TEST(X11Dialogs, MenusBoxesAndDialogsByMouseAndKeys) {
  kovtest::Xvfb xvfb;
  if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool missing";
  kovtest::TempRoot root;
  root.write("c/DATA/NOTE.TXT", "note\r\n");
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  unsetenv("KOV_HEADLESS");
  WNDCLASSA c{};
  c.lpfnWndProc = main_proc;
  c.lpszClassName = "DialogsE2E";
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  ASSERT_TRUE(RegisterClassA(&c));
  HMENU menu = LoadMenuA(0, MAKEINTRESOURCE(300));
  ASSERT_NE(menu, 0u);
  HWND w = CreateWindowExA(0, "DialogsE2E", "Dialogs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 420, 300, 0, menu, 0,
                           nullptr);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(kovtest::pump_until([&] { return kovtest::run_pumping("xdotool search --sync --name '^Dialogs$' >/dev/null"); }));
  // The menu bar lies just above the client area.
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  RECT bar{origin.x, origin.y - GetSystemMetrics(SM_CYMENU), origin.x + 40, origin.y};
  // (From elsewhere each time: a --sync move to where the pointer is waits for
  // nothing.) The item's key follows the click in the same input stream, so
  // the menu the click opens takes it.
  auto file_menu = [&](const char* item) {
    return "mousemove 5 5 mousemove --sync " + kovtest::screen_point(bar, 12, GetSystemMetrics(SM_CYMENU) / 2) +
           " click 1 key " + item;
  };
  kovtest::ModalDriver driver(xvfb.display(), root.host("dialogs.ppm"));
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    driver.set_shot_window(p.dialog);
    return kovplat::kUiRunLoop;
  });
  driver.start({file_menu("o"), focus("Open"), "key alt+n", "type 'NOTE.TXT'", "key Return", gone("Open"),
                file_menu("a"), focus("Question"), "SHOT", "key n", gone("Question"),
                file_menu("d"), focus("Settings"), "key alt+n", "type 'Ada'", "key alt+k", "SHOT", "key Return"},
               w);
  // Every step waits on a window's state and is bounded: a failed one ends
  // the dialog that is up and this wait at once.
  EXPECT_TRUE(kovtest::pump_until([&] { return g_seen.done == 3 || driver.failed(); }, 60000));
  EXPECT_EQ(driver.finish(), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(g_seen.file, "C:\\DATA\\NOTE.TXT");
  EXPECT_EQ(g_seen.answer, IDNO);
  EXPECT_EQ(g_seen.name, "Ada");
  EXPECT_EQ(g_seen.keep, BST_CHECKED);
  EXPECT_EQ(driver.diffs, (std::vector<long>{0, 0}));
  // The main window with its menu bar, as rendered.
  kovtest::pump_until([] { return false; }, 300);
  EXPECT_EQ(kovtest::screen_differs(w, xvfb.display(), root.host("main.ppm")), 0);
  DestroyWindow(w);
  setenv("KOV_HEADLESS", "1", 1);
}

}  // namespace
