// The other process of the two-process tests: a top-level window of class
// KOVPEER with class long 0 = 0x10000 and window long 0 = 1234 that answers a
// few private messages, holds the named mutex Kov.Peer.Mutex, and ends on
// WM_CLOSE (or after 20 s on its own).
#include "win32.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

LRESULT peer_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_USER + 1: return static_cast<LRESULT>(wp + 1);
    case WM_USER + 2:
      // Posted messages: the latest wParam goes to window long 4, the number
      // of them to window long 8 (bytes 8..11 of the class's 12).
      SetWindowLongA(h, 4, static_cast<LONG>(wp));
      SetWindowLongA(h, 8, GetWindowLongA(h, 8) + 1);
      return 0;
    case WM_USER + 3: {
      // lParam: a global atom naming a file mapping; double its first word
      // into its second and answer with the first.
      char name[256];
      if (!GlobalGetAtomNameA(static_cast<ATOM>(lp), name, sizeof name)) return -1;
      HANDLE map = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
      if (!map) return -2;
      auto* p = static_cast<DWORD*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
      if (!p) return -3;
      DWORD v = p[0];
      p[1] = v * 2;
      UnmapViewOfFile(p);
      CloseHandle(map);
      return static_cast<LRESULT>(v);
    }
    case WM_USER + 4:  // a window that does not answer in time
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return 5;
    case WM_USER + 5:  // send back to the waiting sender
      return SendMessageA(static_cast<HWND>(wp), WM_USER + 9, 5, 0) * 10;
    case WM_TIMER: DestroyWindow(h); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = peer_proc;
  wc.cbClsExtra = 4;
  wc.cbWndExtra = 12;
  wc.lpszClassName = "KOVPEER";
  if (!RegisterClassA(&wc)) return 2;
  HWND w = CreateWindowA("KOVPEER", "peer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
  if (!w) return 3;
  SetClassLongA(w, 0, 0x10000);
  SetWindowLongA(w, 0, 1234);
  SetTimer(w, 1, 20000, nullptr);
  // A named mutex held for the program's life (freed when it ends).
  CreateMutexA(nullptr, TRUE, "Kov.Peer.Mutex");
  MSG m;
  while (GetMessageA(&m, 0, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
