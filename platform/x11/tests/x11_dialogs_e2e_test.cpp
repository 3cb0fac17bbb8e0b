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
  HWND active_at_ask = 0;  // the active window when Ask's command came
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
      case 101:
        g_seen.active_at_ask = GetActiveWindow();
        g_seen.answer = MessageBoxA(w, "Keep the note?", "Question", MB_YESNO | MB_ICONQUESTION);
        break;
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
  // The same menu, an item taken by a click on it: rows of the menu font's
  // line and 4 pixels, under a one-pixel border, the menu at the bar's
  // bottom left. A click on a menu leaves the main window active.
  auto file_menu_click = [&](int row) {
    HDC dc = GetDC(w);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(w, dc);
    const int line = tm.tmHeight + 4;
    return "mousemove 5 5 mousemove --sync " + kovtest::screen_point(bar, 12, GetSystemMetrics(SM_CYMENU) / 2) +
           " click 1 sleep 0.5 mousemove --sync " +
           kovtest::screen_point(bar, 30, GetSystemMetrics(SM_CYMENU) + 1 + row * line + line / 2) + " click 1";
  };
  kovtest::ModalDriver driver(xvfb.display(), root.host("dialogs.ppm"));
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    driver.set_shot_window(p.dialog);
    return kovplat::kUiRunLoop;
  });
  driver.start({file_menu("o"), focus("Open"), "key alt+n", "type 'NOTE.TXT'", "key Return", gone("Open"),
                file_menu_click(1), focus("Question"), "SHOT", "key n", gone("Question"),
                file_menu("d"), focus("Settings"), "key alt+n", "type 'Ada'", "key alt+k", "SHOT", "key Return"},
               w);
  // Every step waits on a window's state and is bounded: a failed one ends
  // the dialog that is up and this wait at once.
  EXPECT_TRUE(kovtest::pump_until([&] { return g_seen.done == 3 || driver.failed(); }, 60000));
  EXPECT_EQ(driver.finish(), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(g_seen.file, "C:\\DATA\\NOTE.TXT");
  EXPECT_EQ(g_seen.answer, IDNO);
  EXPECT_EQ(g_seen.active_at_ask, w) << "the menu clicked took the activation";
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

namespace {

// The shown drop-down list of a combo box (a pop-up of its own), 0 none.
HWND shown_drop_list() {
  HWND found = 0;
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        char cls[32] = "";
        GetClassNameA(w, cls, sizeof cls);
        if (IsWindowVisible(w) && std::strcmp(cls, "COMBOLBOX") == 0) *reinterpret_cast<HWND*>(lp) = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string control_text(HWND dlg, int id) {
  char text[MAX_PATH] = "";
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

// The Open dialog's Drives box under the mouse: a click opens its list on
// the screen under the box, a click on another drive chooses it and closes
// the list, and the folder list follows the drive; the dialog keeps the
// activation and the box the keyboard. Then a click opens the list again
// and a click beside it closes it with nothing chosen; Escape then ends the
// dialog. Each state is checked on the screen against the windows' renders.
// Run in a process of its own (its own CTest entry): the presenter talks to
// the first X server the process met.
TEST(X11Dialogs, OpenDialogDrivesListByMouse) {
  kovtest::Xvfb xvfb;
  if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool missing";
  kovtest::TempRoot root;
  root.write("c/DATA/NOTE.TXT", "note\r\n");
  root.write("d/DOCS/LETTER.TXT", "letter\r\n");
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  unsetenv("KOV_HEADLESS");
  kovtest::ModalDriver driver(xvfb.display(), root.host("drives.ppm"));
  HWND dlg = 0;
  auto same_on_screen = [&](HWND w, const char* shot) {
    const long diffs = kovtest::screen_differs(w, xvfb.display(), root.host(shot));
    if (const char* keep = std::getenv("KOV_X11_SHOT"))
      std::filesystem::copy_file(root.host(shot), std::string(keep) + shot, std::filesystem::copy_options::overwrite_existing);
    return diffs == 0;
  };
  const int kDrives = 0x0471, kFolders = 0x0461, kFolder = 0x0440;
  // The dialog stays active with the Drives box holding the keyboard.
  auto has_keyboard = [&] { return GetActiveWindow() == dlg && GetFocus() == GetDlgItem(dlg, kDrives); };
  // 0: the dialog shows drive c; 1: the list is down, on the screen as
  // rendered; 2: d chosen, the list gone, the folders of D:\ listed; 3: the
  // list down again; 4: closed by the click beside it, d still chosen.
  driver.set_checks({
      [&] { return control_text(dlg, kDrives) == "[-c-]" && same_on_screen(dlg, "closed.ppm"); },
      [&] {
        HWND list = shown_drop_list();
        return SendDlgItemMessageA(dlg, kDrives, CB_GETDROPPEDSTATE, 0, 0) && list && same_on_screen(list, "dropped.ppm");
      },
      [&] {
        return !SendDlgItemMessageA(dlg, kDrives, CB_GETDROPPEDSTATE, 0, 0) && !shown_drop_list() && has_keyboard() &&
               control_text(dlg, kDrives) == "[-d-]" && control_text(dlg, kFolder) == "D:" &&
               SendDlgItemMessageA(dlg, kFolders, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>("[DOCS]")) >= 0 &&
               same_on_screen(dlg, "chosen.ppm");
      },
      [&] { return SendDlgItemMessageA(dlg, kDrives, CB_GETDROPPEDSTATE, 0, 0) && shown_drop_list(); },
      [&] {
        return !SendDlgItemMessageA(dlg, kDrives, CB_GETDROPPEDSTATE, 0, 0) && !shown_drop_list() && has_keyboard() &&
               control_text(dlg, kDrives) == "[-d-]" && same_on_screen(dlg, "beside.ppm");
      },
  });
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::FileDialog || driver.running()) return kovplat::kUiRunLoop;
    dlg = p.dialog;
    // The list drops under the box; drive d's row in it.
    RECT box;
    GetWindowRect(GetDlgItem(dlg, kDrives), &box);
    const int row = static_cast<int>(SendDlgItemMessageA(dlg, kDrives, CB_GETITEMHEIGHT, 0, 0));
    const int d = static_cast<int>(
        SendDlgItemMessageA(dlg, kDrives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("[-d-]")));
    const std::string on_box = "mousemove 5 5 mousemove --sync " + kovtest::screen_point(box, 20, 6) + " click 1";
    const std::string on_d =
        "mousemove --sync " + std::to_string(box.left + 20) + " " + std::to_string(box.bottom + 1 + d * row + row / 2) + " click 1";
    const std::string beside = "mousemove --sync " + kovtest::screen_point(box, -60, -40) + " click 1";
    driver.start({"search --sync --onlyvisible --name '^Open$'", "CHECK 0", on_box, "CHECK 1", on_d, "CHECK 2",
                  "mousemove 5 5 " + on_box.substr(std::strlen("mousemove 5 5 ")), "CHECK 3", beside, "CHECK 4",
                  "key Escape"},
                 0);
    return kovplat::kUiRunLoop;
  });
  // A failed step ends the dialog whatever window is active.
  static kovtest::ModalDriver* watched;
  static HWND* watched_dlg;
  watched = &driver;
  watched_dlg = &dlg;
  const UINT_PTR watch = SetTimer(0, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
    if (watched->failed() && *watched_dlg && IsWindow(*watched_dlg)) EndDialog(*watched_dlg, IDCANCEL);
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.lpstrFilter = "Text\0*.TXT\0";
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.lpstrInitialDir = "C:\\DATA";
  EXPECT_FALSE(GetOpenFileNameA(&o));
  KillTimer(0, watch);
  EXPECT_EQ(driver.finish(), 0) << "check " << driver.failed_check();
  kovplat::ui_set_answer_hook(nullptr);
  setenv("KOV_HEADLESS", "1", 1);
}

}  // namespace
