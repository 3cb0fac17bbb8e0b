// The window table between processes: window handles unique in the
// installation root, and the top-level windows of the other processes, for
// the window manager.
#pragma once

#include "../win/winshare.h"

#include <string>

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
enum class SendEnd { answered, gone, timed_out, refused };
SendEnd remote_send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT timeout_ms, LRESULT* result);

}  // namespace kovplat::ipc

namespace kovplat::ipc {

// A DDE message to another process: the copy of the block it names.
struct DdeCarry {
  bool block = false;
  std::string bytes;
  HGLOBAL local = 0;        // the sender's block
  bool free_local = false;  // freed once the copy is delivered
};
// Before a message leaves for a window of process target_pid (0 when that
// process is gone): translates the handles of ACK, notes the block to copy.
// False when the message may not leave (a block too large or not readable).
bool dde_outgoing(DWORD target_pid, HWND target, UINT msg, LPARAM* lp, DdeCarry* carry);
void dde_sent(const DdeCarry& carry, bool delivered);
// In the receiving process: the block's copy under a handle of this process,
// put into lParam. False when it could not be made or the sender floods.
bool dde_incoming(DWORD sender_pid, UINT msg, WPARAM wp, LPARAM* lp, const std::string& bytes);

}  // namespace kovplat::ipc
