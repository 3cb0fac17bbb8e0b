// The other process of the two-process tests: a top-level window of class
// KOVPEER with class long 0 = 0x10000 and window long 0 = 1234 that answers a
// few private messages, holds the named mutex Kov.Peer.Mutex, and ends on
// WM_CLOSE (or on its own after 20 s without a DDE message); it takes its
// time over WM_SHOWWINDOW. It is also a small DDE server for the
// application PEER: it accepts EXECUTE texts that begin with "[ok", answers
// REQUEST with the last EXECUTE text, and answers TERMINATE.
// Started as "platform_ipc_peer client" it is a DDE client instead: it posts
// five EXECUTEs to the window of class DDESERVER and waits to be killed; as
// "platform_ipc_peer flood" it posts 300 and ends with 5 after the first
// refused post (the number posted is in its window's title).
#include "win32.h"

#include <chrono>
#include <cstring>
#include <strings.h>
#include <string>
#include <thread>

namespace {

std::string g_last;

LRESULT dde_server(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  HWND client = static_cast<HWND>(wp);
  SetTimer(h, 1, 20000, nullptr);  // a conversation keeps the peer alive
  switch (m) {
    case WM_DDE_INITIATE: {
      char app[256] = "";
      ATOM a = LOWORD(lp), t = HIWORD(lp);
      if (a && (!GlobalGetAtomNameA(a, app, sizeof app) || strcasecmp(app, "PEER") != 0)) return 0;
      // The answer carries atoms of our own: the client deletes them.
      char topic[256] = "";
      if (t) GlobalGetAtomNameA(t, topic, sizeof topic);
      ATOM ra = GlobalAddAtomA("PEER"), rt = t ? GlobalAddAtomA(topic) : 0;
      SendMessageA(client, WM_DDE_ACK, h, MAKELONG(ra, rt));
      return 0;
    }
    case WM_DDE_EXECUTE: {
      UINT_PTR lo = 0, hi = 0;
      UnpackDDElParam(m, lp, &lo, &hi);
      auto block = static_cast<HGLOBAL>(hi);
      const char* text = static_cast<const char*>(GlobalLock(block));
      WORD status = 0;
      if (text) {
        g_last.assign(text, strnlen(text, GlobalSize(block)));
        GlobalUnlock(block);
        if (g_last.rfind("[ok", 0) == 0) status = 0x8000;
      }
      PostMessageA(client, WM_DDE_ACK, h, PackDDElParam(WM_DDE_ACK, status, hi));
      return 0;
    }
    case WM_DDE_REQUEST: {
      HGLOBAL d = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(DDEDATA) + g_last.size() + 1);
      auto* data = static_cast<DDEDATA*>(GlobalLock(d));
      data->fResponse = 1;
      data->fRelease = 1;
      data->cfFormat = 1;
      std::memcpy(data->Value, g_last.c_str(), g_last.size() + 1);
      GlobalUnlock(d);
      if (!PostMessageA(client, WM_DDE_DATA, h, PackDDElParam(WM_DDE_DATA, d, HIWORD(lp)))) GlobalFree(d);
      return 0;
    }
    case WM_DDE_TERMINATE: PostMessageA(client, WM_DDE_TERMINATE, h, 0); return 0;
    default: return 0;
  }
}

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
    case WM_USER + 6: return static_cast<LRESULT>(kovplat::global_blocks_in_use());
    case WM_SHOWWINDOW:
      // Slow to be shown: another process that reads the window meanwhile
      // sees it as it was, never half changed.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return DefWindowProcA(h, m, wp, lp);
    case WM_TIMER: DestroyWindow(h); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default:
      if (m >= WM_DDE_FIRST && m <= WM_DDE_LAST) return dde_server(h, m, wp, lp);
      return DefWindowProcA(h, m, wp, lp);
  }
}

int client(int count) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "KOVPEERCLIENT";
  RegisterClassA(&wc);
  HWND me = CreateWindowA("KOVPEERCLIENT", "client", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  HWND server = 0;
  for (int i = 0; i < 2000 && !(server = FindWindowA("DDESERVER", nullptr)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!server) return 4;
  for (int i = 0; i < count; ++i) {
    SetWindowTextA(me, std::to_string(i).c_str());
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 16);
    std::strcpy(static_cast<char*>(GlobalLock(b)), "[ok]");
    GlobalUnlock(b);
    if (!PostMessageA(server, WM_DDE_EXECUTE, me, PackDDElParam(WM_DDE_EXECUTE, 0, b))) return 5;
  }
  MSG msg;
  while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "client") == 0) return client(5);
  if (argc > 1 && std::strcmp(argv[1], "flood") == 0) return client(300);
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
