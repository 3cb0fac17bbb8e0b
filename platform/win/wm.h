// The window manager's state: classes, windows, thread queues and timers.
#pragma once

#include "win.h"
#include "winshare.h"
#include "../ipc/window_table.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace kovplat::gdi {
struct Surface;
}

namespace kovplat::win {

struct WndClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cbClsExtra = 0, cbWndExtra = 0;
  HINSTANCE inst = 0;
  HICON icon = 0, icon_small = 0;
  HCURSOR cursor = 0;
  HBRUSH bg = 0;
  std::string menu_name;
  WORD menu_id = 0;
  std::vector<std::uint8_t> extra;
  ATOM atom = 0;
  bool system = false;
};

struct ScrollState {
  int min = 0, max = 0, page = 0, pos = 0;
  bool shown = false;
};

struct SentItem {
  HWND hwnd = 0;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  LRESULT result = 0;
  bool done = false;
  bool abandoned = false;  // the sender stopped waiting
};

struct Timer {
  HWND hwnd = 0;
  UINT_PTR id = 0;
  UINT period = 0;
  std::int64_t due = 0;
  TIMERPROC proc = nullptr;
};

struct ThreadQueue {
  DWORD tid = 0;
  std::mutex mu;
  std::condition_variable cv;
  // The queue's wake-up descriptor (an eventfd, made when the thread first
  // asks for it): readable once a message was posted or sent to the thread
  // since it last looked into its queue, so that a thread asleep in poll(2)
  // on something else wakes for its messages too.
  std::atomic<int> wake_fd{-1};
  std::atomic<bool> wake_pending{false};
  ~ThreadQueue();
  // A message came: wake the thread if it sleeps on wake_fd.
  void signal();
  // The thread looks at its queue: true when a message came since it last
  // looked; the descriptor reads empty again.
  bool take_signal();
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  DWORD last_time = 0;
  int in_send = 0;
  // The thread ended (under mu): nothing is added to the queue any more, so
  // a sender never waits on a queue that nobody reads.
  bool ended = false;
};

struct Window {
  HWND hwnd = 0;
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, exstyle = 0;
  HWND parent = 0, owner = 0, last_popup = 0;
  std::vector<HWND> children;  // z-order, top first
  RECT rect{0, 0, 0, 0};       // in the parent's client area (screen for top-level windows)
  std::string text;
  std::vector<std::uint8_t> extra;
  LONG_PTR userdata = 0, id = 0;
  HINSTANCE inst = 0;
  HMENU menu = 0;
  bool has_menu = false;
  bool visible = false, enabled = true, minimized = false, maximized = false;
  // Hidden because its owner was minimised: shown again when the owner is
  // restored.
  bool hidden_with_owner = false;
  bool dying = false, destroyed = false;
  std::shared_ptr<ThreadQueue> tq;
  // painting
  bool invalid = false, erase = false, nc_dirty = false;
  RECT update{0, 0, 0, 0};  // client coordinates
  ScrollState hscroll, vscroll;
  std::shared_ptr<gdi::Surface> surface;  // top-level windows only

  RECT client_in_window() const;
};

struct WmState {
  std::map<std::string, std::shared_ptr<WndClass>> classes;  // by lower-case name
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> top_levels;  // z-order, top first
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::set<HWND> blocks;  // handle blocks this process took
  HWND focus = 0, active = 0, capture = 0;
  ATOM next_atom = 0xC000;
  bool system_done = false;
  UINT_PTR next_timer_id = 0x7F00;
  bool handed_out(HWND h) const { return blocks.count(h & ~0xFFFu) != 0; }
};

std::recursive_mutex& wm_lock();
WmState& wm();
// Topmost windows first, owned windows above their owners (under the lock).
void keep_top_level_order(WmState& st);
// The deepest visible window of a top-level window under a screen point
// (the window itself when no child is there).
HWND window_from_point_in(HWND top, POINT pt);
std::string lower(const char* s);
std::shared_ptr<Window> find(HWND h);
std::shared_ptr<WndClass> find_class(LPCSTR name);
std::shared_ptr<Window> top_level_of(std::shared_ptr<Window> w);
RECT nc_insets(DWORD style, DWORD exstyle, bool menu);
POINT client_origin_screen(const Window& w);
POINT window_origin_screen(const Window& w);
bool really_visible(const Window& w);
void register_system_classes();
LRESULT call_proc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp);
void notify_size(const std::shared_ptr<Window>& w);
std::shared_ptr<ThreadQueue> current_queue();
// The windows of a thread that ends leave the tables, children with them.
void forget_thread_windows(const ThreadQueue* q);
void kill_window_timers(HWND hwnd);
void paint_nc(HWND hwnd);
// 32, or 1 for a monochrome screen (platform.ini [Display] Colors=2).
int screen_bits();

}  // namespace kovplat::win
