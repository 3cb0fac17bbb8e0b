// Modal boxes and input order on a real X server (Xvfb, no window manager),
// driven by xdotool: a box holds its owner disabled (no menu opens under it,
// keys go to the box), lies inside the screen, keeps the X focus and its
// owner open when a window manager focuses or closes the owner, and keys
// typed right after a click go to the clicked field. Screenshots equal the headless render. The
// tests share one server: the program's presenter stays on the display it
// first drew on.
#include "win32.h"
#include "kovtestfix.h"
#include "kovxvfb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Xlib last: its macros would break the headers above.
#include <X11/Xlib.h>

namespace {

// The server of every test here, stopped when the program ends.
kovtest::Xvfb& display() {
  static kovtest::Xvfb xvfb;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (std::system("command -v xdotool >/dev/null") == 0) xvfb.start();
  }
  return xvfb;
}

// A top-level window of a class of its own, shown on the server (xdotool
// finds it by its title); 0 when that failed.
HWND show(const char* cls, WNDPROC proc, int brush, const char* title, RECT at, HMENU menu) {
  WNDCLASSA c{};
  c.lpfnWndProc = proc;
  c.lpszClassName = cls;
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
  if (!RegisterClassA(&c)) return 0;
  HWND w = CreateWindowExA(0, cls, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, at.left, at.top, at.right, at.bottom, 0,
                           menu, 0, nullptr);
  const std::string find = "xdotool search --sync --name '^" + std::string(title) + "$' >/dev/null";
  return w && kovtest::pump_until([&] { return kovtest::run_pumping(find); }) ? w : 0;
}

// The program draws on the server for the test's length (headless again after it).
struct OnDisplay {
  explicit OnDisplay(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("KOV_HEADLESS");
  }
  ~OnDisplay() { setenv("KOV_HEADLESS", "1", 1); }
};

int g_answer = 0;
int g_done = 0;

// A box from a menu command holds its owner disabled: a click on the
// owner's menu bar opens no menu, keys go to the box (Enter answers it), and
// the box lies inside the screen although its owner stands at the top edge.
int g_menus_under_box = 0;
HWND g_box = 0;
RECT g_box_rect{};

LRESULT modal_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITMENUPOPUP && g_box) ++g_menus_under_box;
  if (msg == WM_COMMAND && LOWORD(wp) == 101) {
    g_answer = MessageBoxA(w, "A question asked by a window at the very top of the screen, long enough\n"
                                   "to need a few lines:\nsecond line\nthird line\nfourth line\nfifth line",
                                "Question", MB_YESNO | MB_ICONQUESTION);
    g_box = 0;
    g_done++;
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

TEST(X11Dialogs, ModalBoxDisablesItsOwner) {
  kovtest::Xvfb& xvfb = display();
  if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb or xdotool missing";
  kovtest::TempRoot root;
  OnDisplay on(xvfb.display());
  HMENU menu = LoadMenuA(0, MAKEINTRESOURCE(300));
  ASSERT_NE(menu, 0u);
  // A low window at the top edge: a box centred on it would start above the screen.
  HWND w = show("ModalE2E", modal_proc, WHITE_BRUSH, "Modal", RECT{40, 0, 420, 60}, menu);
  ASSERT_NE(w, 0u);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  RECT bar{origin.x, origin.y - GetSystemMetrics(SM_CYMENU), origin.x + 40, origin.y};
  std::string file_menu = "mousemove 5 5 mousemove --sync " + kovtest::screen_point(bar, 12, GetSystemMetrics(SM_CYMENU) / 2) +
                          " click 1 sleep 0.5";
  kovtest::ModalDriver driver(xvfb.display(), root.host("modal.ppm"));
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    g_box = p.dialog;
    GetWindowRect(p.dialog, &g_box_rect);
    EXPECT_FALSE(IsWindowEnabled(w));
    driver.set_shot_window(p.dialog);
    return kovplat::kUiRunLoop;
  });
  // The box from the menu; then the menu bar clicked under it, then Enter.
  driver.start({file_menu, "key a sleep 0.5", "search --sync --name '^Question$' sleep 0.3", file_menu, "SHOT",
                "key Return sleep 0.5"},
               w);
  EXPECT_TRUE(kovtest::pump_until([] { return g_done == 1; }, 60000));
  EXPECT_EQ(driver.finish(), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(g_answer, IDYES);
  EXPECT_EQ(g_menus_under_box, 0);
  EXPECT_TRUE(IsWindowEnabled(w));
  EXPECT_GE(g_box_rect.top, 0);
  EXPECT_GE(g_box_rect.left, 0);
  EXPECT_LE(g_box_rect.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(g_box_rect.bottom, GetSystemMetrics(SM_CYSCREEN));
  ASSERT_EQ(driver.diffs.size(), 1u);
  EXPECT_EQ(driver.diffs[0], 0);
  if (std::getenv("KOV_E2E_KEEP_SHOTS")) {
    EXPECT_EQ(std::system(("cp " + root.host("modal.ppm") + " /tmp/").c_str()), 0);
  }
  DestroyWindow(w);
}

// Keys typed right after a click on another field go to the clicked field:
// the click and the keys reach the server before the program reads any of
// them, and are still taken in their order.
TEST(X11Dialogs, KeysAfterAClickGoToTheClickedField) {
  kovtest::Xvfb& xvfb = display();
  if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb or xdotool missing";
  kovtest::TempRoot root;
  OnDisplay on(xvfb.display());
  HWND w = show("FieldsE2E", DefWindowProcA, LTGRAY_BRUSH, "Fields", RECT{60, 60, 300, 140}, 0);
  ASSERT_NE(w, 0u);
  HWND first = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, w,
                               static_cast<HMENU>(10), 0, nullptr);
  HWND second = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 50, 200, 24, w,
                                static_cast<HMENU>(11), 0, nullptr);
  ASSERT_TRUE(first && second);
  SetFocus(first);
  RECT r;
  GetWindowRect(second, &r);
  // xdotool runs to its end while the program reads nothing.
  std::string cmd = "xdotool mousemove --sync " + kovtest::screen_point(r, 20, 12) + " click 1 type --delay 0 4711";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  char text[32] = "";
  EXPECT_TRUE(kovtest::pump_until([&] {
    GetWindowTextA(second, text, sizeof text);
    return std::strlen(text) == 4;
  }));
  EXPECT_STREQ(text, "4711");
  GetWindowTextA(first, text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(GetFocus(), second);
  kovtest::pump_until([] { return false; }, 300);
  EXPECT_EQ(kovtest::screen_differs(w, xvfb.display(), root.host("fields.ppm")), 0);
  if (std::getenv("KOV_E2E_KEEP_SHOTS")) {
    EXPECT_EQ(std::system(("cp " + root.host("fields.ppm") + " /tmp/").c_str()), 0);
  }
  DestroyWindow(w);
}

// A window manager gives the X focus to a window clicked, and closes the
// one its key or its task bar names. A window a modal box holds disabled
// gives the focus back to the box (the keyboard stays with it), and the
// window manager's close of it is refused while the box is up.
int g_owner_closes = 0;

LRESULT owner_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) ++g_owner_closes;
  if (msg == WM_COMMAND && LOWORD(wp) == 102) {
    g_answer = MessageBoxA(w, "The owner is held while this box is up.", "Owned Box", MB_OKCANCEL);
    g_done++;
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// The first line a shell command printed.
std::string first_line(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char line[256] = "";
    if (std::fgets(line, sizeof line, f)) out = line;
    pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The window manager's close of the X window of that name, as it sends it.
bool wm_close(const std::string& display, const std::string& name) {
  const unsigned long xw = std::strtoul(first_line("xdotool search --name '^" + name + "$' 2>/dev/null").c_str(), nullptr, 10);
  Display* d = xw ? XOpenDisplay(display.c_str()) : nullptr;
  if (!d) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = xw;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, xw, False, NoEventMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

TEST(X11Dialogs, TheBoxKeepsTheFocusAndItsOwnerWhenAWindowManagerActsOnTheOwner) {
  kovtest::Xvfb& xvfb = display();
  if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb or xdotool missing";
  kovtest::TempRoot root;
  OnDisplay on(xvfb.display());
  g_answer = 0;
  g_done = 0;
  g_owner_closes = 0;
  HWND w = show("OwnerE2E", owner_proc, WHITE_BRUSH, "Box Owner", RECT{100, 100, 400, 300}, 0);
  ASSERT_NE(w, 0u);
  kovtest::ModalDriver driver(xvfb.display(), root.host("owner.ppm"));
  bool owner_enabled = true;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    owner_enabled = IsWindowEnabled(w) != 0;
    driver.set_shot_window(p.dialog);
    return kovplat::kUiRunLoop;
  });
  auto box_focused = [] { return first_line("xdotool getwindowfocus getwindowname 2>/dev/null") == "Owned Box"; };
  const std::string display_name = xvfb.display();
  driver.set_checks({box_focused, [&] { return wm_close(display_name, "Box Owner"); }});
  // The box up with the focus; the owner closed from outside; the owner
  // focused from outside (a window manager's click to focus): the focus
  // comes back; then Enter answers the box.
  driver.start({"search --sync --name '^Owned Box$' sleep 0.2", "CHECK 0", "CHECK 1",
                "search --name '^Box Owner$' windowfocus %1 sleep 0.3", "CHECK 0", "key Return"},
               w);
  PostMessageA(w, WM_COMMAND, 102, 0);
  EXPECT_TRUE(kovtest::pump_until([] { return g_done == 1; }, 60000));
  EXPECT_EQ(driver.finish(), 0) << "failed check " << driver.failed_check();
  kovplat::ui_set_answer_hook(nullptr);
  // The close, read before the keys that answered the box, was refused.
  kovtest::pump_until([] { return false; }, 300);
  EXPECT_FALSE(owner_enabled);
  EXPECT_EQ(g_answer, IDOK);
  EXPECT_EQ(g_owner_closes, 0);
  EXPECT_TRUE(IsWindow(w));
  if (IsWindow(w)) DestroyWindow(w);
}

}  // namespace
