// The window manager: messages (order, send against post, re-entrancy),
// timers on the virtual clock, classes, longs and superclassing, geometry,
// painting and message boxes.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_log;

std::string name_of(UINT m) {
  switch (m) {
    case WM_NCCREATE: return "NCCREATE";
    case WM_CREATE: return "CREATE";
    case WM_SIZE: return "SIZE";
    case WM_MOVE: return "MOVE";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_PARENTNOTIFY: return "PARENTNOTIFY";
    default: return m >= WM_USER ? "U" + std::to_string(m - WM_USER) : "";
  }
}

LRESULT log_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  std::string n = name_of(m);
  if (!n.empty()) {
    char tag[64];
    GetWindowTextA(h, tag, sizeof tag);
    g_log.push_back(std::string(tag) + ":" + n + (m >= WM_USER ? "(" + std::to_string(wp) + ")" : ""));
  }
  if (m == WM_USER + 1) {
    // Re-entrancy: a message handled inside another one completes first.
    SendMessageA(h, WM_USER + 2, wp * 10, 0);
    PostMessageA(h, WM_USER + 3, wp * 100, 0);
    return 11;
  }
  if (m == WM_USER + 2) return 22;
  if (m == WM_USER + 9) return static_cast<LRESULT>(wp + 1);
  return DefWindowProcA(h, m, wp, lp);
}

class Win : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  void SetUp() override {
    g_log.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = log_proc;
    wc.cbWndExtra = 8;
    wc.cbClsExtra = 4;
    wc.lpszClassName = "LOGWIN";
    RegisterClassA(&wc);  // once per process; later calls fail harmlessly
  }
  void pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
};

TEST_F(Win, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND top = CreateWindowA("LOGWIN", "top", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, 0, 0, 0, nullptr);
  ASSERT_TRUE(top);
  HWND kid = CreateWindowA("LOGWIN", "kid", WS_CHILD | WS_VISIBLE, 5, 5, 50, 40, top, static_cast<HMENU>(7), 0, nullptr);
  ASSERT_TRUE(kid);
  EXPECT_EQ(GetDlgItem(top, 7), kid);
  EXPECT_EQ(GetDlgCtrlID(kid), 7);
  EXPECT_EQ(GetParent(kid), top);
  g_log.erase(g_log.begin(), g_log.begin() + 4);  // the top window's own creation
  std::vector<std::string> create = {"kid:NCCREATE", "kid:CREATE", "kid:SIZE", "kid:MOVE", "top:PARENTNOTIFY"};
  EXPECT_EQ(g_log, create);
  g_log.clear();
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<std::string> destroy = {"top:DESTROY", "kid:DESTROY", "kid:NCDESTROY", "top:NCDESTROY"};
  EXPECT_EQ(g_log, destroy);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(kid));
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

LRESULT refuse_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) return -1;
  return DefWindowProcA(h, m, wp, lp);
}

TEST_F(Win, OwnedPopupsAreTopLevelWindows) {
  HWND owner = CreateWindowA("LOGWIN", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  HWND popup = CreateWindowA("LOGWIN", "popup", WS_POPUP, 300, 10, 50, 40, owner, 0, 0, nullptr);
  ASSERT_NE(popup, 0u);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_FALSE(IsChild(owner, popup));
  // Its own place on the screen, outside its owner, and listed among the top-level windows.
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 300);
  std::vector<HWND> tops;
  EnumWindows([](HWND h, LPARAM lp) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&tops));
  EXPECT_NE(std::find(tops.begin(), tops.end(), popup), tops.end());
  DestroyWindow(owner);  // takes the owned popup with it
  EXPECT_FALSE(IsWindow(popup));
}

bool g_stay_icon = false;  // the answer of "refuser" windows to WM_QUERYOPEN: stay an icon

LRESULT refuser_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_QUERYOPEN && g_stay_icon) return FALSE;
  return DefWindowProcA(h, m, wp, lp);
}

INT_PTR CALLBACK plain_dialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Windows and their owners: the windows a window owns leave the screen when
// it is minimised from there and come back when it is restored (those hidden
// on purpose stay hidden); a window restored by SC_RESTORE asks WM_QUERYOPEN
// first and stays an icon when refused; every owner up the chain keeps the
// last active popup; a centred dialog of a minimised owner is centred on the
// screen.
TEST_F(Win, OwnedWindowsFollowTheirOwner) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = refuser_proc;
  wc.lpszClassName = "REFUSER";
  RegisterClassA(&wc);
  HWND owner = CreateWindowA("REFUSER", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, 0, 0, 0, nullptr);
  HWND panel = CreateWindowA("LOGWIN", "panel", WS_POPUP | WS_VISIBLE, 50, 50, 100, 80, owner, 0, 0, nullptr);
  HWND hidden = CreateWindowA("LOGWIN", "hidden", WS_POPUP, 60, 60, 100, 80, owner, 0, 0, nullptr);
  ShowWindow(owner, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(panel));
  ShowWindow(owner, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(panel));
  EXPECT_FALSE(IsWindowVisible(hidden));
  ShowWindow(owner, SW_MINIMIZE);
  ShowWindow(panel, SW_HIDE);  // hidden on purpose meanwhile
  ShowWindow(owner, SW_RESTORE);
  EXPECT_FALSE(IsWindowVisible(panel));

  g_stay_icon = true;
  ShowWindow(owner, SW_MINIMIZE);
  SendMessageA(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsIconic(owner));
  g_stay_icon = false;
  SendMessageA(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(owner));

  ShowWindow(panel, SW_SHOW);
  HWND box = CreateWindowA("LOGWIN", "box", WS_POPUP | WS_VISIBLE, 70, 70, 50, 40, panel, 0, 0, nullptr);
  SetActiveWindow(box);
  EXPECT_EQ(GetLastActivePopup(owner), box);
  EXPECT_EQ(GetLastActivePopup(panel), box);
  // The owner activated after its popup is the last active of its own
  // windows (a box asked from it belongs to it, not to the panel); the
  // panel's last active is still the box. A disabled owner a program
  // activates keeps the popup that holds it.
  SetActiveWindow(owner);
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  EXPECT_EQ(GetLastActivePopup(panel), box);
  SetActiveWindow(box);
  EnableWindow(owner, FALSE);
  SetActiveWindow(owner);
  EXPECT_EQ(GetLastActivePopup(owner), box);
  EnableWindow(owner, TRUE);
  SetActiveWindow(box);

  struct {
    DLGTEMPLATE t;
    WORD menu = 0, cls = 0, title = 0, pad = 0;
  } tmpl{{WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 0, 0, 80, 40}};
  ShowWindow(owner, SW_MINIMIZE);
  HWND dlg = CreateDialogIndirectParamA(0, &tmpl.t, owner, plain_dialog, 0);
  ASSERT_NE(dlg, 0u);
  RECT r{};
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
  DestroyWindow(owner);
}

TEST_F(Win, CreateFailsForUnknownClassOrRefusedCreate) {
  EXPECT_EQ(CreateWindowA("NOSUCHCLASS", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  WNDCLASSA wc{};
  wc.lpfnWndProc = refuse_proc;
  wc.lpszClassName = "REFUSE";
  ASSERT_TRUE(RegisterClassA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindowA("REFUSE", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0u);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST_F(Win, SendRunsAtOncePostWaitsForTheLoopAndNestedWorkCompletesFirst) {
  HWND w = CreateWindowA("LOGWIN", "w", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  g_log.clear();
  PostMessageA(w, WM_USER + 5, 1, 0);
  PostMessageA(w, WM_USER + 5, 2, 0);
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 3, 0), 11);
  // The send ran at once, with its nested send inside it; its post queued
  // behind the earlier posts.
  EXPECT_EQ(g_log, (std::vector<std::string>{"w:U1(3)", "w:U2(30)"}));
  pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"w:U1(3)", "w:U2(30)", "w:U5(1)", "w:U5(2)", "w:U3(300)"}));
  // PM_NOREMOVE leaves the message; a range filter skips others.
  PostMessageA(w, WM_USER + 7, 0, 0);
  PostMessageA(w, WM_USER + 8, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, WM_USER + 8, WM_USER + 8, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 8);
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 7);
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 8);
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(0x7FFFFFF0u, WM_USER, 0, 0));
  DestroyWindow(w);
}

TEST_F(Win, QuitEndsTheLoopAfterThePostedMessages) {
  HWND w = CreateWindowA("LOGWIN", "q", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  PostMessageA(w, WM_USER + 5, 1, 0);
  PostQuitMessage(42);
  MSG m;
  int n = 0;
  while (GetMessageA(&m, 0, 0, 0)) {
    DispatchMessageA(&m);
    ++n;
  }
  EXPECT_EQ(n, 1);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 42u);
  DestroyWindow(w);
}

// Starts t: it makes a window of class cls and runs its message loop until
// WM_QUIT, then destroys the window. Returns the window once it exists.
HWND start_window_thread(std::thread& t, const char* cls, const char* title) {
  std::atomic<HWND> made{0};
  t = std::thread([&made, cls, title] {
    HWND w = CreateWindowA(cls, title, WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    made.store(w);
    MSG m;
    while (GetMessageA(&m, 0, 0, 0)) DispatchMessageA(&m);
    DestroyWindow(w);
  });
  // A window that never comes fails the caller's checks on a null window.
  if (!kovtest::wait_until([&made] { return made.load() != 0; })) ADD_FAILURE() << "the window thread made no window";
  return made.load();
}

// Ends the loop of a thread started by start_window_thread and joins it.
void stop_window_thread(std::thread& t, HWND w) {
  PostThreadMessageA(GetWindowThreadProcessId(w, nullptr), WM_QUIT, 0, 0);
  t.join();
}

TEST_F(Win, SendToAnotherThreadWaitsForItsLoopAndAnswersSendsBack) {
  HWND mine = CreateWindowA("LOGWIN", "main", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  std::thread t;
  HWND theirs = start_window_thread(t, "LOGWIN", "other");
  EXPECT_EQ(SendMessageA(theirs, WM_USER + 9, 41, 0), 42);
  DWORD_PTR r = 0;
  EXPECT_TRUE(SendMessageTimeoutA(theirs, WM_USER + 9, 1, 0, SMTO_NORMAL, 1000, &r));
  EXPECT_EQ(r, 2u);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(theirs, &pid), GetWindowThreadProcessId(mine, nullptr));
  stop_window_thread(t, theirs);
  DestroyWindow(mine);
}

// A window on another thread sends back to the window whose send it is
// handling.
HWND g_back = 0;
LRESULT bounce_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 30) return SendMessageA(g_back, WM_USER + 9, wp, 0) * 2;
  return DefWindowProcA(h, m, wp, lp);
}

TEST_F(Win, CrossThreadSendReentersTheWaitingSender) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = bounce_proc;
  wc.lpszClassName = "BOUNCE";
  RegisterClassA(&wc);
  g_back = CreateWindowA("LOGWIN", "back", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  std::thread t;
  HWND other = start_window_thread(t, "BOUNCE", "b");
  EXPECT_EQ(SendMessageA(other, WM_USER + 30, 4, 0), 10);  // (4 + 1) * 2
  stop_window_thread(t, other);
  DestroyWindow(g_back);
}

int g_ticks = 0;
void CALLBACK tick_proc(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST_F(Win, TimersFollowTheVirtualClock) {
  kovtest::VirtualClock clock;
  HWND w = CreateWindowA("LOGWIN", "t", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  auto real0 = std::chrono::steady_clock::now();
  DWORD t0 = GetTickCount();
  ASSERT_EQ(SetTimer(w, 1008, 2000, nullptr), 1008u);
  ASSERT_EQ(SetTimer(w, 7, 3000, nullptr), 7u);
  std::vector<std::pair<UINT_PTR, DWORD>> seen;
  MSG m;
  while (seen.size() < 6 && GetMessageA(&m, 0, 0, 0)) {
    if (m.message == WM_TIMER) seen.emplace_back(m.wParam, GetTickCount() - t0);
    DispatchMessageA(&m);
  }
  std::vector<std::pair<UINT_PTR, DWORD>> want = {{1008, 2000}, {7, 3000}, {1008, 4000}, {1008, 6000}, {7, 6000}, {1008, 8000}};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(KillTimer(w, 1008));
  EXPECT_FALSE(KillTimer(w, 1008));
  ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));
  EXPECT_EQ(m.wParam, 7u);  // only the other timer is left
  EXPECT_EQ(GetTickCount() - t0, 9000u);
  // A timer without a window runs its procedure from DispatchMessage.
  KillTimer(w, 7);
  g_ticks = 0;
  UINT_PTR id = SetTimer(0, 0, 500, tick_proc);
  ASSERT_NE(id, 0u);
  while (g_ticks < 3 && GetMessageA(&m, 0, 0, 0)) DispatchMessageA(&m);
  EXPECT_EQ(GetTickCount() - t0, 10500u);
  KillTimer(0, id);
  // Peeking never waits: no time passes.
  DWORD t1 = GetTickCount();
  SetTimer(w, 3, 1000, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetTickCount(), t1);
  DestroyWindow(w);  // kills its timers
  EXPECT_FALSE(KillTimer(w, 3));
  EXPECT_LT(std::chrono::steady_clock::now() - real0, std::chrono::seconds(2));
}

TEST_F(Win, WindowAndClassLongsLiveInTheExtraBytes) {
  HWND a = CreateWindowA("LOGWIN", "a", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  HWND b = CreateWindowA("LOGWIN", "b", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  EXPECT_EQ(GetWindowLongA(a, 0), 0);
  EXPECT_EQ(SetWindowLongA(a, 0, 0x12345678), 0);
  EXPECT_EQ(SetWindowLongA(a, 4, -2), 0);
  EXPECT_EQ(GetWindowLongA(a, 0), 0x12345678);
  EXPECT_EQ(GetWindowLongA(a, 4), -2);
  EXPECT_EQ(GetWindowWord(a, 2), 0x1234);
  EXPECT_EQ(GetWindowLongA(b, 0), 0);  // window bytes are per window
  SetLastError(0);
  EXPECT_EQ(GetWindowLongA(a, 6), 0);  // 6..9 runs past the 8 bytes
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  // Class long 0 is shared by every window of the class.
  EXPECT_EQ(SetClassLongA(a, 0, 0x10000), 0u);
  EXPECT_EQ(GetClassLongA(b, 0), 0x10000u);
  EXPECT_EQ(GetClassLongA(a, GCL_CBWNDEXTRA), 8u);
  EXPECT_EQ(GetWindowLongA(a, GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
  SetWindowLongPtrA(a, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_USERDATA), 77);
  char cls[32];
  EXPECT_EQ(GetClassNameA(a, cls, sizeof cls), 6);
  EXPECT_STREQ(cls, "LOGWIN");
  SetClassLongA(a, 0, 0);
  DestroyWindow(a);
  DestroyWindow(b);
}

WNDPROC g_base_static = nullptr;
std::vector<UINT> g_super_seen;
LRESULT super_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 40) {
    g_super_seen.push_back(m);
    return 99;
  }
  if (m == WM_SETTEXT) g_super_seen.push_back(m);
  return CallWindowProcA(g_base_static, h, m, wp, lp);
}

WNDPROC g_before_subclass = nullptr;
LRESULT sub_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 40) return 1 + CallWindowProcA(g_before_subclass, h, m, wp, lp);
  return CallWindowProcA(g_before_subclass, h, m, wp, lp);
}

TEST_F(Win, SuperclassingKeepsTheSystemProcedure) {
  WNDCLASSA base{};
  ASSERT_TRUE(GetClassInfoA(0, "STATIC", &base));
  ASSERT_TRUE(base.lpfnWndProc);
  g_base_static = base.lpfnWndProc;
  WNDCLASSA sup = base;
  sup.lpfnWndProc = super_proc;
  sup.lpszClassName = "KOVTEXTX";
  sup.style |= CS_GLOBALCLASS;
  sup.cbWndExtra = base.cbWndExtra + 8;
  ASSERT_TRUE(RegisterClassA(&sup));
  HWND w = CreateWindowA("kovtextx", "hello", WS_POPUP, 0, 0, 40, 20, 0, 0, 0, nullptr);  // names ignore case
  ASSERT_TRUE(w);
  EXPECT_EQ(SendMessageA(w, WM_USER + 40, 0, 0), 99);
  SetWindowTextA(w, "changed");
  char buf[16];
  GetWindowTextA(w, buf, sizeof buf);
  EXPECT_STREQ(buf, "changed");  // the system procedure stored it
  EXPECT_EQ(g_super_seen, (std::vector<UINT>{WM_USER + 40, WM_SETTEXT}));
  g_before_subclass = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub_proc)));
  EXPECT_EQ(g_before_subclass, super_proc);
  EXPECT_EQ(SendMessageA(w, WM_USER + 40, 0, 0), 100);
  WNDCLASSA back{};
  ASSERT_TRUE(GetClassInfoA(0, "KOVTEXTX", &back));
  EXPECT_EQ(back.lpfnWndProc, super_proc);
  EXPECT_FALSE(UnregisterClassA("KOVTEXTX", 0));  // a window still uses it
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("KOVTEXTX", 0));
}

TEST_F(Win, GeometryOfFramesChildrenAndCoordinates) {
  RECT want{0, 0, 300, 200};
  ASSERT_TRUE(AdjustWindowRect(&want, WS_OVERLAPPEDWINDOW, FALSE));
  HWND top = CreateWindowA("LOGWIN", "geo", WS_OVERLAPPEDWINDOW, 100, 50, want.right - want.left,
                           want.bottom - want.top, 0, 0, 0, nullptr);
  RECT c;
  GetClientRect(top, &c);
  EXPECT_EQ(c.right, 300);
  EXPECT_EQ(c.bottom, 200);
  HWND kid = CreateWindowA("LOGWIN", "k", WS_CHILD | WS_BORDER, 10, 20, 50, 30, top, 0, 0, nullptr);
  RECT wr;
  GetWindowRect(kid, &wr);
  POINT org{0, 0};
  ClientToScreen(top, &org);
  EXPECT_EQ(wr.left, org.x + 10);
  EXPECT_EQ(wr.top, org.y + 20);
  GetClientRect(kid, &c);
  EXPECT_EQ(c.right, 48);  // one-pixel border on each side
  POINT p{0, 0};
  MapWindowPoints(kid, top, &p, 1);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 21);
  ScreenToClient(kid, &p);
  MoveWindow(kid, 30, 40, 60, 30, TRUE);
  GetWindowRect(kid, &wr);
  EXPECT_EQ(wr.left, org.x + 30);
  // z-order of siblings and the owner of a popup
  HWND kid2 = CreateWindowA("LOGWIN", "k2", WS_CHILD, 0, 0, 5, 5, top, 0, 0, nullptr);
  EXPECT_EQ(GetWindow(top, GW_CHILD), kid);
  EXPECT_EQ(GetWindow(kid, GW_HWNDNEXT), kid2);
  SetWindowPos(kid2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), kid2);
  HWND pop = CreateWindowA("LOGWIN", "pop", WS_POPUP, 0, 0, 5, 5, kid, 0, 0, nullptr);
  EXPECT_EQ(GetWindow(pop, GW_OWNER), top);
  ShowWindow(top, SW_SHOW);
  ShowWindow(pop, SW_SHOW);
  EXPECT_EQ(GetLastActivePopup(top), pop);
  EXPECT_EQ(GetActiveWindow(), pop);
  DestroyWindow(top);  // takes the owned popup along
  EXPECT_FALSE(IsWindow(pop));
}

// Focus given to a window of another top-level window activates that
// top-level window (keys typed next go there), unless it is hidden, disabled
// (a modal box holds it) or an icon: then only the focus moves.
TEST_F(Win, SetFocusActivatesTheWindowsTopLevelWindow) {
  HWND first = CreateWindowA("LOGWIN", "first", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
  HWND second = CreateWindowA("LOGWIN", "second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 100, 100, 0, 0, 0, nullptr);
  HWND field = CreateWindowA("LOGWIN", "field", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, first, 0, 0, nullptr);
  ASSERT_EQ(GetActiveWindow(), second);
  SetFocus(field);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetFocus(), field);
  SetFocus(second);  // a top-level window itself
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(GetFocus(), second);
  struct Case {
    const char* what;
    std::function<void()> make, undo;
  } cases[] = {
      {"disabled", [&] { EnableWindow(first, FALSE); }, [&] { EnableWindow(first, TRUE); }},
      {"hidden", [&] { ShowWindow(first, SW_HIDE); }, [&] { ShowWindow(first, SW_SHOWNOACTIVATE); }},
      {"minimised", [&] { ShowWindow(first, SW_SHOWMINNOACTIVE); }, [&] { ShowWindow(first, SW_SHOWNOACTIVATE); }},
  };
  for (const Case& c : cases) {
    SetActiveWindow(second);
    c.make();
    ASSERT_EQ(GetActiveWindow(), second) << c.what;
    SetFocus(field);
    EXPECT_EQ(GetActiveWindow(), second) << c.what;
    c.undo();
  }
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST_F(Win, FocusEnableShowAndCapture) {
  HWND top = CreateWindowA("LOGWIN", "f", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
  HWND a = CreateWindowA("LOGWIN", "a", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, top, 0, 0, nullptr);
  EXPECT_FALSE(IsWindowVisible(a));  // the parent is hidden
  ShowWindow(top, SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_EQ(GetFocus(), top);  // activation gives the focus
  SetFocus(a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_FALSE(EnableWindow(a, FALSE));
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_TRUE(EnableWindow(a, TRUE));
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), 0u);
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsIconic(top));
  EXPECT_EQ(FindWindowA("logwin", "F"), top);
  EXPECT_EQ(FindWindowA("LOGWIN", "no such title"), 0u);
  DestroyWindow(top);
}

std::vector<RECT> g_painted;
LRESULT paint_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    g_painted.push_back(ps.rcPaint);
    RECT r{2, 2, 6, 5};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

TEST_F(Win, PaintingComesFromTheLoopAndDrawsIntoTheWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = paint_proc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "PAINTER";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("PAINTER", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 10, 0, 0, 0, nullptr);
  g_painted.clear();
  pump();
  ASSERT_EQ(g_painted.size(), 1u);
  EXPECT_EQ(g_painted[0].right, 20);
  HDC dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));  // erased with the class brush
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 6, 2), RGB(255, 255, 255));
  ReleaseDC(w, dc);
  RECT part{10, 0, 15, 5};
  InvalidateRect(w, &part, FALSE);
  InvalidateRect(w, &part, FALSE);  // both requests make one paint
  pump();
  ASSERT_EQ(g_painted.size(), 2u);
  EXPECT_TRUE(EqualRect(&g_painted[1], &part));
  pump();
  EXPECT_EQ(g_painted.size(), 2u);
  // Scrolling moves the pixels and asks for the uncovered strip.
  ScrollWindow(w, 4, 0, nullptr, nullptr);
  dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 6, 2), RGB(0, 0, 0));
  ReleaseDC(w, dc);
  RECT upd;
  ASSERT_TRUE(GetUpdateRect(w, &upd, FALSE));
  EXPECT_EQ(upd.right, 4);
  std::string png = root.path() + "/w.png";
  EXPECT_TRUE(kovplat::dump_window_png(w, png));
  DestroyWindow(w);
}

// A child that paints itself at once (a button showing its focus) while its
// parent, without WS_CLIPCHILDREN, still waits to paint: the parent's
// background goes over the child, which then paints again on top.
LRESULT CALLBACK grey_parent_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND) {
    RECT c;
    GetClientRect(h, &c);
    FillRect(static_cast<HDC>(wp), &c, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    return 1;
  }
  return DefWindowProcA(h, m, wp, lp);
}

LRESULT CALLBACK black_child_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

TEST_F(Win, AChildPaintedBeforeItsParentIsPaintedAgainOverIt) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = grey_parent_proc;
  wc.lpszClassName = "GREYPARENT";
  RegisterClassA(&wc);
  wc.lpfnWndProc = black_child_proc;
  wc.lpszClassName = "BLACKCHILD";
  RegisterClassA(&wc);
  HWND parent = CreateWindowA("GREYPARENT", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, 0, 0, 0, nullptr);
  HWND child = CreateWindowA("BLACKCHILD", "", WS_CHILD | WS_VISIBLE, 10, 10, 10, 10, parent, 0, 0, nullptr);
  pump();
  // The window is made invalid whole (as when it is restored), and the
  // child paints itself before the loop gets to the parent.
  InvalidateRect(parent, nullptr, TRUE);
  UpdateWindow(child);
  pump();
  HDC dc = GetDC(parent);
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 0)) << "the child is not drawn";
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(128, 128, 128));
  ReleaseDC(parent, dc);
  DestroyWindow(parent);
}

TEST_F(Win, ScrollBarsShowAndHideWithTheirRange) {
  HWND w = CreateWindowA("LOGWIN", "s", WS_POPUP, 0, 0, 100, 80, 0, 0, 0, nullptr);
  int lo = -1, hi = -1;
  GetScrollRange(w, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  SetScrollRange(w, SB_VERT, 0, 50, TRUE);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 70, TRUE), 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);  // kept inside the range
  SetScrollRange(w, SB_VERT, 0, 0, TRUE);
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 100);
  DestroyWindow(w);
}

TEST_F(Win, MessageBoxesAreAnsweredByScript) {
  kovplat::ui_clear_prompts();
  EXPECT_EQ(MessageBoxA(0, "Save?", "Q", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);  // the default button
  kovplat::ui_push_answer(IDCANCEL);
  EXPECT_EQ(MessageBoxA(0, "Again?", "Q", MB_YESNOCANCEL), IDCANCEL);
  kovplat::ui_set_answer_hook([](const kovplat::UiPrompt& p) { return p.text == "Retry?" ? IDRETRY : IDCANCEL; });
  EXPECT_EQ(MessageBoxA(0, "Retry?", "Q", MB_RETRYCANCEL), IDRETRY);
  kovplat::ui_set_answer_hook(nullptr);
  ASSERT_EQ(kovplat::ui_prompts().size(), 3u);
  EXPECT_EQ(kovplat::ui_prompts()[1].text, "Again?");
  EXPECT_EQ(kovplat::ui_prompts()[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_DEFBUTTON2));
}

TEST_F(Win, DialogKeysMoveTheFocusAndCommand) {
  HWND dlg = CreateWindowA("LOGWIN", "dlg", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
  HWND a = CreateWindowA("LOGWIN", "a", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 5, 5, dlg, static_cast<HMENU>(1), 0, nullptr);
  HWND b = CreateWindowA("LOGWIN", "b", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 5, 5, dlg, static_cast<HMENU>(2), 0, nullptr);
  SetFocus(a);
  MSG m{a, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(dlg, &m));
  EXPECT_EQ(GetFocus(), b);
  m.hwnd = b;
  EXPECT_TRUE(IsDialogMessageA(dlg, &m));
  EXPECT_EQ(GetFocus(), a);
  HWND other = CreateWindowA("LOGWIN", "o", WS_POPUP, 0, 0, 5, 5, 0, 0, 0, nullptr);
  m.hwnd = other;
  EXPECT_FALSE(IsDialogMessageA(dlg, &m));
  DestroyWindow(other);
  DestroyWindow(dlg);
}

// The descriptors the process holds open.
size_t open_descriptors() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// A thread's message queue and its wake-up descriptor (made when the thread
// first sleeps on a device, as a port wait does) end with the thread: a
// thousand short-lived threads leave the descriptor count where it was.
TEST_F(Win, AThreadsQueueAndItsDescriptorEndWithTheThread) {
  auto one_thread = [] {
    EXPECT_GE(kovplat::thread_message_fd(), 0);
    EXPECT_TRUE(PostMessageA(0, WM_USER + 5, 0, 0));
    EXPECT_TRUE(kovplat::thread_message_came());
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  };
  std::thread(one_thread).join();  // whatever the first one makes for good
  const size_t before = open_descriptors();
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 50; ++i) threads.emplace_back(one_thread);
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(open_descriptors(), before);
}

// The windows of a thread go when it ends, with their children; a child
// that it made in another thread's window leaves that window.
TEST_F(Win, AThreadsWindowsEndWithTheThread) {
  HWND mine = CreateWindowA("LOGWIN", "stays", WS_POPUP, 0, 0, 50, 50, 0, 0, 0, nullptr);
  HWND top = 0, kid = 0, lent = 0;
  DWORD tid = 0;
  std::thread([&] {
    top = CreateWindowA("LOGWIN", "kovgoes", WS_POPUP, 0, 0, 50, 50, 0, 0, 0, nullptr);
    kid = CreateWindowA("LOGWIN", "kid", WS_CHILD, 0, 0, 5, 5, top, 0, 0, nullptr);
    // (no notice to the parent: its thread waits in the join)
    lent = CreateWindowExA(WS_EX_NOPARENTNOTIFY, "LOGWIN", "lent", WS_CHILD, 0, 0, 5, 5, mine, 0, 0, nullptr);
    tid = GetWindowThreadProcessId(top, nullptr);
    EXPECT_TRUE(IsWindow(top) && IsWindow(kid) && IsWindow(lent));
  }).join();
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(kid));
  EXPECT_FALSE(IsWindow(lent));
  EXPECT_EQ(FindWindowA("LOGWIN", "kovgoes"), HWND(0));
  EXPECT_EQ(GetWindow(mine, GW_CHILD), HWND(0));
  EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0));
  EXPECT_TRUE(IsWindow(mine));
  DestroyWindow(mine);
}

LRESULT plain_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 9) return static_cast<LRESULT>(wp + 1);
  return DefWindowProcA(h, m, wp, lp);
}

// A message sent to a window whose thread is ending never waits on a queue
// nobody reads: thousands of threads each make a window and
// end at once while several senders aim at the newest window. A sender stuck
// for good fails the test (the child that runs it is ended after a limit far
// beyond what the work takes) instead of hanging it.
TEST_F(Win, ASendToAWindowWhoseThreadEndsReturns) {
  const int status = kovtest::run_in_child(
      [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = plain_proc;
        wc.lpszClassName = "KOVENDING";
        RegisterClassA(&wc);
        std::atomic<HWND> newest{0};
        std::atomic<bool> stop{false};
        std::atomic<long> sends{0}, answered{0}, bad{0};
        std::vector<std::thread> senders;
        for (int s = 0; s < 4; ++s)
          senders.emplace_back([&] {
            HWND last = 0;
            while (!stop.load()) {
              HWND h = newest.load();
              if (!h || h == last) {
                std::this_thread::yield();
                continue;
              }
              const LRESULT r = SendMessageA(h, WM_USER + 9, 41, 0);
              ++sends;
              if (r == 42) ++answered;
              else if (r != 0) ++bad;
              else last = h;  // gone: wait for the next one
            }
          });
        for (int round = 0; round < 250; ++round) {
          std::vector<std::thread> makers;
          for (int i = 0; i < 8; ++i)
            makers.emplace_back([&] {
              HWND h = CreateWindowA("KOVENDING", "", WS_POPUP, 0, 0, 5, 5, 0, 0, 0, nullptr);
              newest.store(h);
              MSG m;
              PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE);  // answers what came so far
            });
          for (auto& t : makers) t.join();
        }
        stop.store(true);
        for (auto& t : senders) t.join();
        std::printf("%ld sends, %ld answered\n", sends.load(), answered.load());
        std::fflush(stdout);
        return bad.load() == 0 && sends.load() > 0 ? 0 : 1;
      },
      120000);
  EXPECT_EQ(status, 0) << "124: a sender was still waiting after two minutes";
}

}  // namespace

namespace {

TEST(Clipboard, HoldsABitmapUntilEmptied) {
  HBITMAP b = CreateBitmap(4, 4, 1, 1, nullptr);
  EXPECT_FALSE(EmptyClipboard());  // not open
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_FALSE(OpenClipboard(0));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_BITMAP, b), b);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), b);
  EXPECT_TRUE(EmptyClipboard());  // the clipboard's bitmap goes with it
  EXPECT_EQ(GetObjectType(b), 0u);
  EXPECT_TRUE(CloseClipboard());
}

}  // namespace
