// The window table between processes: window handles unique in the
// installation root, and the top-level windows of the other processes, for
// the window manager.
#pragma once

#include "../win/winshare.h"

namespace kovplat::ipc {

// A window handle unique among the processes of the installation root.
HWND allocate_hwnd();
// Make this process's top-level windows reachable (starts the listener once).
void publish_process();

// Top-level windows of the other processes of the root.
std::vector<win::WindowSnapshot> remote_list();
bool remote_query(HWND hwnd, win::WindowSnapshot* out);
bool remote_post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// How a send to another process ended.
enum class SendEnd { answered, gone, timed_out };
SendEnd remote_send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT timeout_ms, LRESULT* result);

}  // namespace kovplat::ipc
