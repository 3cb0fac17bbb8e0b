// KOVDLG's controls on a real X server (Xvfb, no window manager): xdotool
// clicks icon buttons and check boxes, holds the spinner and drags the
// slider; the screen shows what the headless render holds, pixel for pixel.
#include "kd_internal.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "x11/x11.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kovtest::pump_until;

std::vector<std::pair<int, int>> g_commands;  // control id, notification code

INT_PTR dialog_proc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND) {
    g_commands.emplace_back(LOWORD(static_cast<DWORD>(wp)), HIWORD(static_cast<DWORD>(wp)));
    return TRUE;
  }
  return FALSE;
}

// Runs xdotool while the message loop keeps going, then lets the last
// events arrive.
bool xdo(const std::string& args) {
  bool ok = kovtest::run_pumping("xdotool " + args);
  pump_until([] { return false; }, 150);
  return ok;
}

// "x y" of a point of a control on the screen.
std::string at(HWND control, int dx, int dy) {
  RECT r;
  GetWindowRect(control, &r);
  return std::to_string(r.left + dx) + " " + std::to_string(r.top + dy);
}

bool notified(int id) {
  for (auto& c : g_commands)
    if (c.first == id) return true;
  return false;
}

TEST(KovdlgX11, ADialogWithEveryControlAnswersTheMouse) {
  kovtest::Xvfb xvfb;
  if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool missing";
  kovtest::TempRoot root;
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  unsetenv("KOV_HEADLESS");
  HMODULE lib = LoadLibrary("KOVDLG.DLL");
  ASSERT_NE(lib, 0u);
  HWND dlg = CreateDialogParam(0, MAKEINTRESOURCE(100), 0, dialog_proc, 0);
  ASSERT_NE(dlg, 0u);
  SetWindowPos(dlg, 0, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(dlg) != 0; })) << "no X window";
  SendDlgItemMessage(dlg, 40, KOVSPIN_SETRANGE, 0, MAKELONG(0, 50));
  SendDlgItemMessage(dlg, 103, KOVMETER_SETPOS, 60, 0);
  SendDlgItemMessage(dlg, 104, KOVMETER_SETPOS, 35, 0);
  SendDlgItemMessage(dlg, 41, BM_SETCHECK, 7, 0);
  g_commands.clear();

  // A click on the check box checks it; a click on OK is BN_CLICKED from 1.
  HWND check = GetDlgItem(dlg, 11), ok = GetDlgItem(dlg, 1);
  ASSERT_TRUE(xdo("mousemove --sync " + at(check, 8, 8) + " click 1"));
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 1);
  EXPECT_TRUE(notified(11));
  ASSERT_TRUE(xdo("mousemove --sync " + at(ok, 20, 20) + " click 1"));
  EXPECT_TRUE(notified(1));

  // The spinner steps while its upper half is held.
  HWND spin = GetDlgItem(dlg, 40);
  ASSERT_TRUE(xdo("mousemove --sync " + at(spin, 6, 4) + " mousedown 1 sleep 1.2 mouseup 1"));
  LRESULT value = SendMessage(spin, KOVSPIN_GETVALUE, 0, 0);
  EXPECT_GE(value, 3);
  EXPECT_LE(value, 10);

  // Dragging the thumb to the track's right end moves the slider there and notifies.
  HWND slide = GetDlgItem(dlg, 50);
  int start = static_cast<int>(KD_get(slide, KD_OWNSLOT, 4)), end = static_cast<int>(KD_get(slide, KD_OWNSLOT, 5)),
      mid = static_cast<int>(KD_get(slide, KD_OWNSLOT, 6));
  g_commands.clear();
  ASSERT_TRUE(xdo("mousemove --sync " + at(slide, start, mid) + " mousedown 1 mousemove --sync " +
                  at(slide, start + 40, mid) + " mousemove --sync " + at(slide, end, mid) + " mouseup 1"));
  EXPECT_EQ(SendMessage(slide, KOVSLIDE_GETPOS, 0, 0), 100);
  EXPECT_TRUE(notified(50));

  EXPECT_EQ(SendDlgItemMessage(dlg, 41, BM_GETCHECK, 0, 0), 7);

  // The screen equals the render.
  pump_until([] { return false; }, 300);
  std::string shot = root.host("controls.ppm");
  EXPECT_EQ(kovtest::screen_differs(dlg, xvfb.display(), shot), 0);
  if (const char* keep = std::getenv("KOV_X11_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  DestroyWindow(dlg);
  FreeLibrary(lib);
}

}  // namespace
