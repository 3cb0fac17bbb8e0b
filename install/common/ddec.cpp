// The Program Manager DDE client (see ddec.h).
#include "ddec.h"

#include <cstring>

namespace inst {

namespace {

constexpr UINT kTimer = 1016;
constexpr DWORD kWait = 10000;
constexpr WORD kPendingExecute = 105;

// One conversation at a time: the window procedure and the DDEC_ calls share these globals, so a
// caller initiates, then executes and waits for each command in turn, then terminates.
HWND g_client = 0;
HWND g_server = 0;
bool g_initiating = false;
bool g_terminated = false;
WORD g_ack = 0;
WORD g_pending = 0;
HGLOBAL g_block = 0;

void pump_once() {
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace

WORD DDEC_ackstate() { return g_ack; }

WORD DDEC_register(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DDEC_main;
  wc.hInstance = instance;
  wc.lpszClassName = "KOV-DDE";
  // The class stays registered after a conversation, so finding it already there counts as
  // success.
  return RegisterClassA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? 0 : INSERR_MEMORY;
}

LRESULT CALLBACK DDEC_main(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Two kinds of answer share this message. While g_initiating is set, wp is the server window
    // and lp holds two atoms; afterwards lp is a packed status and block, which must be unpacked
    // before FreeDDElParam releases it.
    case WM_DDE_ACK: {
      KillTimer(hwnd, kTimer);
      if (g_initiating) {
        // Several servers may answer the broadcast; the first one keeps the conversation.
        if (!g_server) g_server = HWND(wp);
        // The atoms of the answer are the server's to free.
        GlobalDeleteAtom(LOWORD(lp));
        GlobalDeleteAtom(HIWORD(lp));
        return 0;
      }
      UINT_PTR status = 0, block = 0;
      UnpackDDElParam(WM_DDE_ACK, lp, &status, &block);
      FreeDDElParam(WM_DDE_ACK, lp);
      if (status & 0x8000) {
        g_ack = 0;
      } else if (g_pending) {
        g_ack = 1;
      }
      // Once the server has answered, the command block is the client's to free. Clearing g_block
      // keeps DDEC_waitack from freeing it a second time.
      if (g_pending == kPendingExecute && block) {
        GlobalFree(HGLOBAL(block));
        if (HGLOBAL(block) == g_block) g_block = 0;
      }
      g_pending = 0;
      return 0;
    }
    case WM_TIMER:
      if (wp == kTimer) {
        KillTimer(hwnd, kTimer);
        g_ack = 2;
      }
      return 0;
    case WM_DDE_TERMINATE:
      // Answers a termination that the server began. When DDEC_terminate began it, g_server is
      // already 0 and nothing is posted back.
      if (g_server) PostMessageA(g_server, WM_DDE_TERMINATE, WPARAM(hwnd), 0);
      g_server = 0;
      g_terminated = true;
      if (hwnd == g_client) g_client = 0;
      DestroyWindow(hwnd);
      return 0;
    case WM_DDE_DATA:
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

WORD DDEC_initiate(HINSINFO ctx, HINSTANCE instance, HWND parent, const char* application, const char* topic) {
  if (DDEC_register(instance)) return INSERR_MEMORY;
  g_server = 0;
  g_terminated = false;
  // A hidden popup owned by the parent: a server in another process answers
  // top-level windows only.
  g_client = CreateWindowExA(0, "KOV-DDE", "ClientDDE", WS_POPUP, 0, 0, 0, 0, parent, 0, instance, nullptr);
  if (!g_client) return INSERR_MEMORY;
  ATOM app = GlobalAddAtomA(application), top = GlobalAddAtomA(topic);
  // Set before the broadcast, because a server's answer can reach DDEC_main while SendMessageA is
  // still running.
  g_initiating = true;
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, WPARAM(g_client), MAKELONG(app, top));
  DWORD start = GetTickCount();
  // The unsigned difference stays right even when the tick count wraps past zero.
  while (!g_server && GetTickCount() - start < kWait) {
    pump_once();
    if (!g_server) Sleep(10);
  }
  g_initiating = false;
  GlobalDeleteAtom(app);
  GlobalDeleteAtom(top);
  if (!g_server) {
    INS_errdebugstring(ctx, "no DDE server for ", application);
    DestroyWindow(g_client);
    g_client = 0;
    return INSERR_MEMORY;
  }
  return 0;
}

WORD DDEC_execute(HINSINFO ctx, const char* command) {
  if (!g_server || !g_client) return INSERR_MEMORY;
  size_t n = std::strlen(command) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  if (!h) return INSERR_MEMORY;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return INSERR_MEMORY;
  }
  std::memcpy(p, command, n);
  GlobalUnlock(h);
  // The state is filled in before the post, so that DDEC_main finds g_pending and g_block when the
  // answer comes.
  g_ack = 9;
  g_pending = kPendingExecute;
  g_block = h;
  SetTimer(g_client, kTimer, kWait, nullptr);
  if (!PostMessageA(g_server, WM_DDE_EXECUTE, WPARAM(g_client), PackDDElParam(WM_DDE_EXECUTE, 0, h))) {
    KillTimer(g_client, kTimer);
    GlobalFree(h);
    g_block = 0;
    g_pending = 0;
    g_ack = 2;
    INS_errdebugstring(ctx, "the DDE server is gone: ", command);
    return INSERR_MEMORY;
  }
  return 0;
}

WORD DDEC_waitack(HINSINFO ctx) {
  DWORD start = GetTickCount();
  // Pumping is what lets DDEC_main run: an acknowledgement turns the 9 into 0 or 1, the timer
  // turns it into 2.
  while (g_ack == 9) {
    if (GetTickCount() - start > kWait) {
      INS_errdebugint(ctx, "timeout nackflag = ", g_ack);
      if (g_client) KillTimer(g_client, kTimer);
      return INSERR_MEMORY;
    }
    pump_once();
    if (g_ack == 9) Sleep(10);
  }
  INS_errdebugint(ctx, "nackflag = ", g_ack);
  // An EXECUTE that was never acknowledged keeps its block: freed here.
  if (g_block && g_ack == 2) {
    GlobalFree(g_block);
    g_block = 0;
  }
  return g_ack == 2 ? INSERR_MEMORY : 0;
}

void DDEC_terminate(HINSINFO) {
  if (g_server) {
    PostMessageA(g_server, WM_DDE_TERMINATE, WPARAM(g_client), 0);
    g_server = 0;
  }
  DWORD start = GetTickCount();
  // Ends early when the server's WM_DDE_TERMINATE reaches DDEC_main, which sets g_terminated,
  // clears g_client and destroys the window. The filter spans the DDE messages alone, so keyboard
  // and mouse input stays queued.
  while (!g_terminated && g_client && GetTickCount() - start < kWait) {
    MSG m;
    while (PeekMessageA(&m, 0, WM_DDE_INITIATE, WM_DDE_EXECUTE, PM_REMOVE)) DispatchMessageA(&m);
    if (!g_terminated) Sleep(10);
  }
  // Still set here means that no termination came back in time.
  if (g_client) {
    DestroyWindow(g_client);
    g_client = 0;
  }
}

}  // namespace inst
