// Windows on a real X server (Xvfb, no window manager): xdotool clicks,
// double-clicks, types and drags; xwd screenshots equal the headless
// render pixel for pixel; a lost server leaves the program running headless.
#include "win32.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "kovwm.h"
#include "x11/x11.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <iterator>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib last: its macros (None, Bool ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <X11/keysym.h>

namespace {

// Binds keysym to a key that has none (a keyboard with one key more).
bool bind_spare_key(KeySym keysym) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(d, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  bool done = false;
  for (int kc = hi; kc >= lo && !done && map; --kc) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(kc - lo) * per + i] == NoSymbol;
    if (!empty) continue;
    KeySym one[1] = {keysym};
    XChangeKeyboardMapping(d, kc, 1, one, 1);
    done = true;
  }
  if (map) XFree(map);
  XSync(d, False);
  XCloseDisplay(d);
  return done;
}

namespace fs = std::filesystem;
using kovtest::pump_until;
using kovtest::read_ppm;
using kovtest::run_pumping;
using kovtest::window_pixels;
using Ppm = kovtest::Ppm;

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK test_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_CHAR: case WM_KEYDOWN: case WM_CLOSE:
      g_seen.push_back(Seen{msg, wp, lp});
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      HBRUSH b = CreateSolidBrush(RGB(40, 120, 200));
      FillRect(dc, &r, b);
      DeleteObject(b);
      Rectangle(dc, 10, 10, 90, 60);
      SetBkMode(dc, TRANSPARENT);
      TextOutA(dc, 20, 80, "Hello, X", 8);
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

// Starts a command that keeps running (xclip serving a selection); the test
// reaps it once the server is gone.
std::vector<pid_t> g_kids;
void spawn(const std::string& cmd) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) g_kids.push_back(pid);
}

class X11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.start()) GTEST_SKIP() << "Xvfb could not start";
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    unsetenv("KOV_HEADLESS");
  }
  std::string x(const std::string& args) { return "xdotool " + args; }
  kovtest::TempRoot root_;
  kovtest::Xvfb xvfb_;
};

TEST_F(X11, WindowsTakeInputAndLookAsRenderedHeadless) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = test_proc;
  wc.lpszClassName = "KovX11Test";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND h = CreateWindowExA(0, "KovX11Test", "X test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 320, 240, 0, 0, 0,
                           nullptr);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(h) != 0; })) << "no X window";
  std::string xid = std::to_string(kovplat::x11::window_of(h));

  // Click, double-click, type (a Latin-1 letter too).
  ASSERT_TRUE(run_pumping(x("mousemove --sync --window " + xid + " 60 70 click 1 sleep 0.6 click --repeat 2 --delay 60 1")));
  // Xvfb's keyboard has no key for the letter: xdotool would bind one for
  // the moment it types it, and a loaded machine may read the key only
  // after the binding is gone. A keyboard with the letter, as a user's.
  ASSERT_TRUE(bind_spare_key(XK_eacute));
  ASSERT_TRUE(run_pumping(x("type --delay 40 'Ab \xC3\xA9'")));
  pump_until([&] {
    int chars = 0;
    for (auto& s : g_seen) chars += s.msg == WM_CHAR;
    return chars >= 4;
  });
  POINT client{160, 150};
  ScreenToClient(h, &client);
  std::vector<UINT> clicks;
  std::string typed;
  for (auto& s : g_seen) {
    if (s.msg == WM_CHAR) typed += static_cast<char>(s.wp);
    if (s.msg == WM_LBUTTONDOWN || s.msg == WM_LBUTTONDBLCLK) {
      clicks.push_back(s.msg);
      EXPECT_EQ(static_cast<int>(LOWORD(s.lp)), client.x);
      EXPECT_EQ(static_cast<int>(HIWORD(s.lp)), client.y);
    }
  }
  EXPECT_EQ(clicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
  EXPECT_EQ(typed, "Ab \xE9");
  POINT cur{};
  GetCursorPos(&cur);
  EXPECT_EQ(cur.x, 160);
  EXPECT_EQ(cur.y, 150);

  // Key state follows at once.
  ASSERT_TRUE(run_pumping(x("keydown shift")));
  EXPECT_TRUE(pump_until([] { return GetAsyncKeyState(VK_SHIFT) < 0; }, 3000));
  ASSERT_TRUE(run_pumping(x("keyup shift")));
  EXPECT_TRUE(pump_until([] { return GetAsyncKeyState(VK_SHIFT) >= 0; }, 3000));

  // A caption drag moves the window; the lower right corner sizes it.
  ASSERT_TRUE(run_pumping(x("mousemove --sync --window " + xid + " 150 8 mousedown 1 mousemove --sync 290 118 mouseup 1")));
  RECT r{};
  EXPECT_TRUE(pump_until([&] {
    GetWindowRect(h, &r);
    return r.left == 140 && r.top == 110;
  }, 3000)) << r.left << "," << r.top;
  ASSERT_TRUE(run_pumping(x("mousemove --sync 458 348 mousedown 1 mousemove --sync 488 368 mouseup 1")));
  EXPECT_TRUE(pump_until([&] {
    GetWindowRect(h, &r);
    return r.right - r.left == 350 && r.bottom - r.top == 260;
  }, 3000)) << r.right - r.left << "x" << r.bottom - r.top;

  // A resize from outside is taken over.
  ASSERT_TRUE(run_pumping(x("windowsize " + xid + " 300 200")));
  EXPECT_TRUE(pump_until([&] {
    GetWindowRect(h, &r);
    return r.right - r.left == 300 && r.bottom - r.top == 200;
  }, 3000)) << r.right - r.left << "x" << r.bottom - r.top;

  // The screen shows exactly what was drawn.
  pump_until([] { return false; }, 300);
  std::string shot = root_.host("shot.ppm");
  EXPECT_EQ(kovtest::screen_differs(h, xvfb_.display(), shot), 0);
  if (const char* keep = std::getenv("KOV_X11_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  // Drawing outside WM_PAINT: only the damaged parts are put, and the screen
  // still shows exactly what was drawn (two small areas far apart, a pixel).
  HDC wdc = GetDC(h);
  PatBlt(wdc, 30, 20, 7, 5, DSTINVERT);
  PatBlt(wdc, 200, 110, 9, 3, BLACKNESS);
  SetPixel(wdc, 120, 40, RGB(255, 0, 0));
  ReleaseDC(h, wdc);
  pump_until([] { return false; }, 300);
  EXPECT_EQ(kovtest::screen_differs(h, xvfb_.display(), shot), 0);
  GetWindowRect(h, &r);

  // CF_TEXT and the X CLIPBOARD, both ways (xclip is the other program).
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 32);
  std::strcpy(static_cast<char*>(GlobalLock(text)), "Fax \xE9t\xE9");
  GlobalUnlock(text);
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, text);
  CloseClipboard();
  std::string pasted = root_.host("pasted.txt");
  EXPECT_TRUE(run_pumping("xclip -selection clipboard -o -target UTF8_STRING > '" + pasted + "'"));
  std::ifstream pf(pasted, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(pf)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "Fax \xC3\xA9t\xC3\xA9");
  root_.write("fromx.txt", "from X \xC3\xA9");
  spawn("xclip -selection clipboard -i -quiet '" + root_.host("fromx.txt") + "'");
  // xclip takes the clipboard when it is up, which on a busy machine may be
  // seconds later: until then the clipboard holds our own text. Waits until
  // the clipboard's text is no longer `ours` and gives it.
  auto text_from_x = [&](const std::string& ours) {
    std::string text;
    EXPECT_TRUE(pump_until(
        [&] {
          if (!OpenClipboard(h)) return false;
          HANDLE in = GetClipboardData(CF_TEXT);
          text = in ? static_cast<const char*>(GlobalLock(in)) : "";
          if (in) GlobalUnlock(in);
          CloseClipboard();
          return text != ours;
        },
        30000));
    return text;
  };
  EXPECT_EQ(text_from_x("Fax \xE9t\xE9"), "from X \xE9");

  // Texts larger than one request travel in INCR chunks, both ways.
  std::string big;
  for (int i = 0; big.size() < 700000; ++i) big += "line " + std::to_string(i) + "\r\n";
  HGLOBAL large = GlobalAlloc(GMEM_MOVEABLE, big.size() + 1);
  std::memcpy(GlobalLock(large), big.c_str(), big.size() + 1);
  GlobalUnlock(large);
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, large);
  CloseClipboard();
  EXPECT_TRUE(run_pumping("xclip -selection clipboard -o -target STRING > '" + pasted + "'"));
  std::ifstream lf(pasted, std::ios::binary);
  std::string out_big((std::istreambuf_iterator<char>(lf)), std::istreambuf_iterator<char>());
  EXPECT_EQ(out_big.size(), big.size());
  EXPECT_TRUE(out_big == big);
  std::string huge = big + big + big + big;  // past the extended request size too
  root_.write("huge.txt", huge);
  spawn("xclip -selection clipboard -i -quiet '" + root_.host("huge.txt") + "'");
  const std::string in_huge = text_from_x(big);
  EXPECT_EQ(in_huge.size(), huge.size());
  EXPECT_TRUE(in_huge == huge);

  // CF_BITMAP and image/bmp, both ways; netpbm reads and writes the files.
  const COLORREF colours[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                  {RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 64, 32)}};
  HDC screen = GetDC(0);
  HBITMAP pic = CreateCompatibleBitmap(screen, 3, 2);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, pic);
  for (int y = 0; y < 2; ++y)
    for (int xx = 0; xx < 3; ++xx) SetPixel(mem, xx, y, colours[y][xx]);
  SelectObject(mem, old);
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, pic);
  CloseClipboard();
  std::string bmp = root_.host("out.bmp"), outppm = root_.host("out.ppm");
  EXPECT_TRUE(run_pumping("xclip -selection clipboard -t image/bmp -o > '" + bmp + "'"));
  ASSERT_EQ(std::system(("bmptopnm '" + bmp + "' > '" + outppm + "' 2>/dev/null").c_str()), 0);
  Ppm small;
  ASSERT_TRUE(read_ppm(outppm, &small));
  ASSERT_EQ(small.w, 3);
  ASSERT_EQ(small.h, 2);
  for (int y = 0; y < 2; ++y)
    for (int xx = 0; xx < 3; ++xx) {
      const unsigned char* p = &small.rgb[static_cast<size_t>(y * 3 + xx) * 3];
      EXPECT_EQ(RGB(p[0], p[1], p[2]), colours[y][xx]) << xx << "," << y;
    }
  std::string inppm = root_.host("in.ppm"), inbmp = root_.host("in.bmp");
  {
    std::ofstream f(inppm, std::ios::binary);
    f << "P6\n3 2\n255\n";
    for (int y = 1; y >= 0; --y)  // the rows upside down, so the picture differs from ours
      for (int xx = 0; xx < 3; ++xx)
        f << static_cast<char>(GetRValue(colours[y][xx])) << static_cast<char>(GetGValue(colours[y][xx]))
          << static_cast<char>(GetBValue(colours[y][xx]));
  }
  ASSERT_EQ(std::system(("ppmtobmp -bpp 24 '" + inppm + "' > '" + inbmp + "' 2>/dev/null").c_str()), 0);
  spawn("xclip -selection clipboard -t image/bmp -i -quiet '" + inbmp + "'");
  // As above: until xclip is up the clipboard holds our own picture, whose
  // top left pixel differs from the one xclip offers.
  EXPECT_TRUE(pump_until(
      [&] {
        if (!OpenClipboard(h)) return false;
        HBITMAP now = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
        COLORREF first = colours[0][0];
        if (now) {
          HGDIOBJ was = SelectObject(mem, now);
          first = GetPixel(mem, 0, 0);
          SelectObject(mem, was);
        }
        CloseClipboard();
        return first != colours[0][0];
      },
      30000));
  ASSERT_TRUE(OpenClipboard(h));
  HBITMAP got_pic = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(got_pic, 0u);
  old = SelectObject(mem, got_pic);
  for (int y = 0; y < 2; ++y)
    for (int xx = 0; xx < 3; ++xx) EXPECT_EQ(GetPixel(mem, xx, y), colours[1 - y][xx]) << xx << "," << y;
  SelectObject(mem, old);
  CloseClipboard();
  DeleteDC(mem);
  ReleaseDC(0, screen);

  // Closing from outside (WM_DELETE_WINDOW) asks the window to close.
  {
    Display* d = XOpenDisplay(xvfb_.display().c_str());
    ASSERT_NE(d, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = kovplat::x11::window_of(h);
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, ev.xclient.window, False, NoEventMask, &ev);
    XCloseDisplay(d);
  }
  EXPECT_TRUE(pump_until([] {
    for (auto& s : g_seen)
      if (s.msg == WM_CLOSE) return true;
    return false;
  }, 3000));

  // The server goes away: the program goes on headless.
  xvfb_.stop();
  for (pid_t k : g_kids) waitpid(k, nullptr, 0);  // xclip ends with its server
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_TRUE(pump_until([] { return !kovplat::x11::connected(); }, 3000));
  UpdateWindow(h);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(DestroyWindow(h));
}

}  // namespace

namespace {

using kovtest::IconKeeper;

std::string shell_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Registers a window class of the tests.
bool register_class(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

bool viewable(unsigned long xw) {
  return shell_output("xwininfo -id " + std::to_string(xw) + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

}  // namespace

// A window tells a window manager what it needs (xprop reads it): its
// program and class, its name in UTF-8, that it takes the keyboard, and a
// tool window that it has no place in a task bar (one without a caption is
// no window manager's at all). Without
// a window manager a minimised window only leaves the screen; with one it
// becomes an icon, and the window comes back when the window manager gives
// it back.
TEST_F(X11, MinimisedWindowsBecomeIconsAWindowManagerGivesBack) {
  if (std::system("command -v xprop >/dev/null && command -v xwininfo >/dev/null") != 0) GTEST_SKIP() << "xprop missing";
  ASSERT_TRUE(register_class("KovIconTest", test_proc));
  HWND h = CreateWindowExA(0, "KovIconTest", "Caf\xE9 window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 300, 200, 0, 0,
                           0, nullptr);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(h) != 0; })) << "no X window";
  const unsigned long xw = kovplat::x11::window_of(h);
  const std::string props = shell_output("xprop -id " + std::to_string(xw) + " WM_CLASS _NET_WM_NAME WM_HINTS");
  EXPECT_NE(props.find("\"KovIconTest\""), std::string::npos) << props;
  EXPECT_NE(props.find("platform_x11_e2e_test"), std::string::npos) << props;
  EXPECT_NE(props.find("\"Caf\xC3\xA9 window\""), std::string::npos) << props;
  EXPECT_NE(props.find("input or input focus: True"), std::string::npos) << props;
  EXPECT_EQ(shell_output("xprop -id " + std::to_string(xw) + " _NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);
  // A tool window (a menu, a dropped list) stays out of a task bar.
  HWND tool = CreateWindowExA(WS_EX_TOOLWINDOW, "KovIconTest", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 80, 80, 60, 40, h,
                              0, 0, nullptr);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(tool) != 0; })) << "no X window";
  const std::string tool_state = shell_output("xprop -id " + std::to_string(kovplat::x11::window_of(tool)) + " _NET_WM_STATE");
  EXPECT_NE(tool_state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << tool_state;
  // Without a caption (a menu, a dropped list) no window manager takes it:
  // a click there would give it the focus and the activation.
  EXPECT_NE(shell_output("xwininfo -id " + std::to_string(kovplat::x11::window_of(tool))).find("Override Redirect State: yes"),
            std::string::npos);
  EXPECT_NE(shell_output("xwininfo -id " + std::to_string(xw)).find("Override Redirect State: no"), std::string::npos);
  DestroyWindow(tool);

  // No window manager: off the screen and back.
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(pump_until([&] { return !viewable(xw); }, 10000, 20));
  ShowWindow(h, SW_RESTORE);
  EXPECT_TRUE(pump_until([&] { return viewable(xw); }, 10000, 20));

  IconKeeper keeper;
  ASSERT_TRUE(keeper.start());
  ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(pump_until([&] { return keeper.iconified > 0 && !viewable(xw); }, 10000, 20)) << "not made an icon";
  EXPECT_NE(shell_output("xprop -id " + std::to_string(xw) + " WM_HINTS").find("Iconic"), std::string::npos);
  EXPECT_TRUE(IsIconic(h));
  keeper.give_back(xw);
  EXPECT_TRUE(pump_until([&] { return !IsIconic(h) && IsWindowVisible(h); }, 10000, 20)) << "the window stayed minimised";
  EXPECT_TRUE(viewable(xw));
  DestroyWindow(h);
}

namespace {

bool g_refuse_open = false;  // the main window's answer to WM_QUERYOPEN: stay an icon

LRESULT CALLBACK owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_QUERYOPEN && g_refuse_open) return FALSE;
  return test_proc(h, msg, wp, lp);
}

std::string transient_of(unsigned long xw) {
  return shell_output("xprop -id " + std::to_string(xw) + " WM_TRANSIENT_FOR");
}

}  // namespace

// Under a window manager: an owned window is its owner's transient, leaves
// the screen when its owner becomes an icon and comes back when the window
// manager gives the owner back. An owner that answers WM_QUERYOPEN with
// FALSE stays an icon: its X window becomes an icon again.
TEST_F(X11, OwnedWindowsFollowTheirOwnerUnderAWindowManager) {
  if (std::system("command -v xprop >/dev/null && command -v xwininfo >/dev/null") != 0) GTEST_SKIP() << "xprop missing";
  ASSERT_TRUE(register_class("KovOwnerTest", owner_proc));
  IconKeeper keeper;
  ASSERT_TRUE(keeper.start());
  HWND owner = CreateWindowExA(0, "KovOwnerTest", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 300, 200, 0, 0, 0,
                               nullptr);
  HWND owned = CreateWindowExA(0, "KovOwnerTest", "Owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 90, 160, 100,
                               owner, 0, 0, nullptr);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(owner) && kovplat::x11::window_of(owned); }));
  const unsigned long oxw = kovplat::x11::window_of(owner), wxw = kovplat::x11::window_of(owned);
  std::string hint;
  EXPECT_TRUE(pump_until(
      [&] {
        hint = transient_of(wxw);
        return hint.find(std::to_string(oxw)) != std::string::npos || hint.find("0x") != std::string::npos;
      },
      10000, 20))
      << hint;
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", oxw);
  EXPECT_NE(hint.find(hex), std::string::npos) << hint;

  // The owner becomes an icon: the owned window goes with it.
  ShowWindow(owner, SW_MINIMIZE);
  ASSERT_TRUE(pump_until([&] { return keeper.iconified > 0 && !viewable(oxw) && !viewable(wxw); }, 10000, 20))
      << "owned window left on the screen";
  EXPECT_FALSE(IsWindowVisible(owned));
  // Given back: both come back.
  keeper.give_back(oxw);
  EXPECT_TRUE(pump_until([&] { return !IsIconic(owner) && IsWindowVisible(owned) && viewable(wxw); }, 10000, 20))
      << "the owned window stayed away";

  // An owner that refuses to open stays an icon, on the screen too.
  g_refuse_open = true;
  ShowWindow(owner, SW_MINIMIZE);
  ASSERT_TRUE(pump_until([&] { return keeper.iconified > 1 && !viewable(oxw); }, 10000, 20));
  keeper.give_back(oxw);
  EXPECT_TRUE(pump_until([&] { return keeper.iconified > 2 && !viewable(oxw); }, 10000, 20))
      << "the refused window stayed on the screen";
  EXPECT_TRUE(IsIconic(owner));
  g_refuse_open = false;
  DestroyWindow(owned);
  DestroyWindow(owner);
}

// A window manager that carries out a resize late: its notice of the first
// size, read after the window was given a second, is no resize from outside,
// and the window keeps the second size (on the screen too).
TEST_F(X11, QuickResizesKeepTheLastSize) {
  if (std::system("command -v xwininfo >/dev/null") != 0) GTEST_SKIP() << "xwininfo missing";
  ASSERT_TRUE(register_class("KovResizeTest", test_proc));
  IconKeeper keeper;
  ASSERT_TRUE(keeper.start());
  HWND h = CreateWindowExA(0, "KovResizeTest", "Resize", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, 0, 0, 0,
                           nullptr);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(h) != 0; }));
  const unsigned long xw = kovplat::x11::window_of(h);
  ASSERT_TRUE(pump_until([&] { return viewable(xw); }, 10000, 20));
  auto x_size = [&] {
    const std::string info = shell_output("xwininfo -id " + std::to_string(xw));
    auto value = [&](const char* key) {
      const size_t at = info.find(key);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(key));
    };
    return std::pair<int, int>{value("Width: "), value("Height: ")};
  };
  keeper.hold = true;
  const int asked = keeper.configure_requests;
  SetWindowPos(h, 0, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(pump_until([&] { return keeper.configure_requests > asked; }, 10000, 20));
  // The window manager sizes it now; its notice waits in the queue while
  // the window is given the next size.
  keeper.release();
  ASSERT_TRUE(kovtest::wait_until([&] { return x_size() == std::pair<int, int>{500, 400}; }, 10000, 20));
  SetWindowPos(h, 0, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(pump_until([&] { return x_size() == std::pair<int, int>{250, 150}; }, 5000, 20));
  pump_until([] { return false; }, 300);
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 150);
  EXPECT_EQ(x_size(), (std::pair<int, int>{250, 150}));
  DestroyWindow(h);
}

namespace {

// The window that holds the X input focus, asked on a connection of its own.
unsigned long x_focus() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  ::Window w = 0;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  XCloseDisplay(d);
  return w;
}

constexpr UINT kOpenPopup = WM_USER + 1;
HWND g_popup = 0;

// Opens a popup as soon as the X focus request for the owner went out: the
// message is handled between two rounds of the presenter, before the round
// that reads the server's answer. (Waiting here reads no X events; after a
// round that sent no request yet it waits in vain and asks again.)
LRESULT CALLBACK opener_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) PostMessageA(h, kOpenPopup, 0, 0);
  if (msg != kOpenPopup) return test_proc(h, msg, wp, lp);
  const unsigned long xw = kovplat::x11::window_of(h);
  static int tries = 0;
  if (!kovtest::wait_until([&] { return x_focus() == xw; }, 200, 5) && ++tries < 50) {
    PostMessageA(h, kOpenPopup, 0, 0);
    return 0;
  }
  g_popup = CreateWindowExA(0, "KovFocusTest", "Popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 160, 100, h, 0, 0,
                            nullptr);
  return 0;
}

}  // namespace

// A popup activated while the server's answer to its owner's focus request
// is still on its way keeps the activation: that answer is no focus change
// from outside.
TEST_F(X11, APopupActivatedJustAfterItsOwnerKeepsTheActivation) {
  ASSERT_TRUE(register_class("KovFocusTest", test_proc));
  ASSERT_TRUE(register_class("KovOpenerTest", opener_proc));
  HWND owner = CreateWindowExA(0, "KovOpenerTest", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, 0, 0, 0,
                               nullptr);
  ASSERT_TRUE(pump_until([&] { return g_popup != 0; })) << "the owner never took the focus";
  ASSERT_EQ(GetActiveWindow(), g_popup);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(g_popup) != 0; }));
  const unsigned long pxw = kovplat::x11::window_of(g_popup);
  EXPECT_TRUE(pump_until([&] { return x_focus() == pxw; }, 10000, 20)) << "the popup never took the focus";
  pump_until([] { return false; }, 200);
  EXPECT_EQ(GetActiveWindow(), g_popup);
  EXPECT_EQ(x_focus(), pxw);
  DestroyWindow(g_popup);
  DestroyWindow(owner);
}

// Windows come up asking a window manager not to focus them
// (_NET_WM_USER_TIME 0): a splash window passed by the first run's setup
// dialog must not take the focus back when the window manager maps it late.
// The window activated last takes the X focus from this process.
TEST_F(X11, AWindowPassedInItsFirstRoundAsksNotToBeFocused) {
  if (std::system("command -v xprop >/dev/null") != 0) GTEST_SKIP() << "xprop missing";
  ASSERT_TRUE(register_class("KovSplashTest", test_proc));
  HWND splash = CreateWindowExA(0, "KovSplashTest", "Splash", WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 150, 300, 180, 0,
                                0, 0, nullptr);
  HWND setup = CreateWindowExA(0, "KovSplashTest", "Setup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 250, 0, 0,
                               0, nullptr);
  ASSERT_EQ(GetActiveWindow(), setup);
  ASSERT_TRUE(pump_until([&] { return kovplat::x11::window_of(splash) != 0 && kovplat::x11::window_of(setup) != 0; }));
  const std::string splash_time = shell_output("xprop -id " + std::to_string(kovplat::x11::window_of(splash)) + " _NET_WM_USER_TIME");
  const std::string setup_time = shell_output("xprop -id " + std::to_string(kovplat::x11::window_of(setup)) + " _NET_WM_USER_TIME");
  EXPECT_NE(splash_time.find("= 0"), std::string::npos) << splash_time;
  EXPECT_NE(setup_time.find("= 0"), std::string::npos) << setup_time;
  const unsigned long sxw = kovplat::x11::window_of(setup);
  EXPECT_TRUE(pump_until([&] { return x_focus() == sxw; }, 10000, 20)) << "the setup window never took the focus";
  EXPECT_EQ(GetActiveWindow(), setup);
  DestroyWindow(setup);
  DestroyWindow(splash);
}
