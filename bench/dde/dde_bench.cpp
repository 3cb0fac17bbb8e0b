// DDE between processes: an EXECUTE and its ACK (the command block copied
// to the server, the ACK back with the client's own handle) against a bare
// SendMessage round trip to the same window of another process. The server
// is the DDE server of the platform's two-process test peer.
#include "kovtestfix.h"
#include "peer_process.h"
#include "win32.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

struct Server {
  kovtest::TempRoot root;
  peertest::Peer peer{"platform_ipc_peer"};
  HWND window = 0, me = 0;
  Server() {
    kovtest::wait_until([&] { return (window = FindWindowA("KOVPEER", nullptr)) != 0; }, 10000, 10);
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "DDEBENCH";
    RegisterClassA(&wc);
    me = CreateWindowA("DDEBENCH", "bench", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  }
  ~Server() {
    PostMessageA(window, WM_CLOSE, 0, 0);
    peer.wait(10000);
    DestroyWindow(me);
  }
  static inline LPARAM acked = 0;
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DDE_ACK) {
      acked = lp;
      return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
  }
};

Server& server() {
  static auto* s = new Server;
  return *s;
}

void BM_SendMessage(benchmark::State& state) {
  Server& s = server();
  if (!s.window) state.SkipWithError("no peer window");
  WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(s.window, WM_USER + 1, ++i, 0));
}
BENCHMARK(BM_SendMessage)->UseRealTime();

void BM_ExecuteAck(benchmark::State& state) {
  Server& s = server();
  if (!s.window) state.SkipWithError("no peer window");
  for (auto _ : state) {
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 32);
    std::strcpy(static_cast<char*>(GlobalLock(b)), "[ok(1)]");
    GlobalUnlock(b);
    Server::acked = 0;
    PostMessageA(s.window, WM_DDE_EXECUTE, s.me, PackDDElParam(WM_DDE_EXECUTE, 0, b));
    MSG m;
    while (!Server::acked && GetMessageA(&m, 0, 0, 0) > 0) DispatchMessageA(&m);
    UINT_PTR status = 0, handle = 0;
    UnpackDDElParam(WM_DDE_ACK, Server::acked, &status, &handle);
    if (handle != b) state.SkipWithError("the ACK named another block");
    GlobalFree(b);
  }
}
BENCHMARK(BM_ExecuteAck)->UseRealTime();

}  // namespace
