// KOVDLG's controls on a real X server (Xvfb, no window manager): xdotool
// clicks icon buttons and check boxes, holds the spinner and drags the
// slider; the screen shows what the headless render holds, pixel for pixel.
#include "kd_internal.h"
#include "kovtestfix.h"
#include "x11/x11.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Xvfb {
 public:
  bool start() {
    if (!fs::exists("/usr/bin/Xvfb") || std::system("command -v xdotool >/dev/null") != 0) return false;
    int p[2];
    if (pipe(p) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(p[0]);
      std::string fd = std::to_string(p[1]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 2);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(p[1]);
    pollfd pf{p[0], POLLIN, 0};
    std::string num;
    while (poll(&pf, 1, 10000) > 0) {
      char c;
      if (read(p[0], &c, 1) != 1 || c == '\n') break;
      num += c;
    }
    close(p[0]);
    if (num.empty()) return false;
    display_ = ":" + num;
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

std::vector<std::pair<int, int>> g_commands;  // control id, notification code

INT_PTR dialog_proc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND) {
    g_commands.emplace_back(LOWORD(static_cast<DWORD>(wp)), HIWORD(static_cast<DWORD>(wp)));
    return TRUE;
  }
  return FALSE;
}

bool pump_until(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG m;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Runs xdotool in the background while the message loop keeps going.
bool xdo(const std::string& args) {
  int rc = -1;
  bool finished = false;
  std::thread t([&] {
    rc = std::system(("xdotool " + args).c_str());
    finished = true;
  });
  bool ok = pump_until([&] { return finished; }, 20000);
  t.join();
  pump_until([] { return false; }, 150);  // let the last events arrive
  return ok && rc == 0;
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

std::vector<std::uint32_t> window_pixels(HWND h, int* w, int* hh) {
  RECT r;
  GetWindowRect(h, &r);
  *w = r.right - r.left;
  *hh = r.bottom - r.top;
  HDC wdc = GetWindowDC(h);
  HBITMAP b = CreateCompatibleBitmap(wdc, *w, *hh);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(mem, 0, 0, *w, *hh, wdc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(h, wdc);
  std::vector<std::uint32_t> px(static_cast<size_t>(*w) * static_cast<size_t>(*hh));
  GetBitmapBits(b, static_cast<LONG>(px.size() * 4), px.data());
  DeleteObject(b);
  return px;
}

long screen_differences(const std::string& display, const std::string& shot, HWND h) {
  if (std::system(("xwd -root -silent -display " + display + " | xwdtopnm > '" + shot + "' 2>/dev/null").c_str()) != 0)
    return -1;
  std::ifstream f(shot, std::ios::binary);
  std::string magic;
  int sw = 0, sh = 0, maxv = 0;
  f >> magic >> sw >> sh >> maxv;
  f.get();
  std::vector<unsigned char> rgb(static_cast<size_t>(sw) * static_cast<size_t>(sh) * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  int w = 0, hh = 0;
  auto px = window_pixels(h, &w, &hh);
  RECT r;
  GetWindowRect(h, &r);
  long diffs = 0;
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* s = &rgb[(static_cast<size_t>(r.top + y) * static_cast<size_t>(sw) + static_cast<size_t>(r.left + x)) * 3];
      std::uint32_t got = (static_cast<std::uint32_t>(s[0]) << 16) | (static_cast<std::uint32_t>(s[1]) << 8) | s[2];
      diffs += got != (px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF);
    }
  return diffs;
}

TEST(KovdlgX11, ADialogWithEveryControlAnswersTheMouse) {
  Xvfb xvfb;
  if (!xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool missing";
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
  EXPECT_EQ(screen_differences(xvfb.display(), shot, dlg), 0);
  if (const char* keep = std::getenv("KOV_X11_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  DestroyWindow(dlg);
  FreeLibrary(lib);
}

}  // namespace
