// What the window manager publishes to the window table between processes
// (platform/ipc): a top-level window as another process may read it, and the
// answers and deliveries the table's listener asks of this process's windows.
#pragma once

#include "../base/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kovplat::win {

// What another process may read of a top-level window.
struct WindowSnapshot {
  HWND hwnd = 0;
  DWORD pid = 0, tid = 0;
  DWORD style = 0, exstyle = 0;
  HWND owner = 0;
  bool visible = false;
  std::string cls, title;
  std::vector<std::uint8_t> wnd_extra, cls_extra;
};

// ShowWindow (wParam: the show command) or BringWindowToTop (wParam: -1)
// asked by another process; posted to the window, done by DefWindowProc on
// the window's own thread.
constexpr UINT kWmRemoteShow = 0x0391;
constexpr WPARAM kRemoteToTop = static_cast<WPARAM>(-1);

// Answers for the ipc listener thread (any thread may call them).
std::vector<WindowSnapshot> local_top_levels();
bool local_snapshot(HWND hwnd, WindowSnapshot* out);
bool is_local(HWND hwnd);
// Deliver a message from another process to a window of this process.
bool post_local(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Wait (real time, bounded) for the owner thread to handle it.
bool send_from_outside(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT timeout_ms, LRESULT* result);

DWORD current_tid();
// Answers the messages sent to the calling thread, if it has a queue.
void process_incoming_sent();

}  // namespace kovplat::win
