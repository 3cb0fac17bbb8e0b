// The second program of the shared-block test: a suite main window (class
// value 10000h, program id 4711) that answers through KOVUL's functions.
#include "kovul.h"

#include <cctype>
#include <cstring>

namespace {

HULINFO g_ctx = 0;
void* g_block = nullptr;
HANDLE g_map = 0;
ATOM g_atom = 0;

LRESULT peer_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_USER + 10: {  // broadcast: lParam names the main program's block
      void* p = nullptr;
      HANDLE map = 0;
      ULERROR rc = UL_getsharepointer(g_ctx, static_cast<ATOM>(lp), &p, &map);
      if (rc == 0) {
        char* s = static_cast<char*>(p);
        for (int i = 0; i < 100 && s[i]; ++i) s[128 + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        UL_freesharepointer(map, p);
      }
      UL_postwindowmsg(g_ctx, 1001, WM_USER + 11, rc, 0);
      return 0;
    }
    case WM_USER + 12: {  // hand a block of our own to the sender
      if (UL_mallocshare(g_ctx, &g_block, 64, &g_atom, &g_map)) return 0;
      std::strcpy(static_cast<char*>(g_block), "from peer");
      return g_atom;
    }
    case WM_USER + 13:
      UL_freeshare(g_map, g_block, g_atom);
      g_map = 0, g_block = nullptr, g_atom = 0;
      return 1;
    case WM_USER + 14:  // class messages are counted in window long 4
      SetWindowLongA(h, 4, GetWindowLongA(h, 4) + static_cast<LONG>(wp));
      return 0;
    case WM_USER + 15: return 1;  // a round trip: every earlier post is handled
    case WM_TIMER: DestroyWindow(h); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

}  // namespace

int main() {
  SetCurrentDirectory("C:\\WINDOWS\\TEMP");
  if (UL_open(&g_ctx)) return 2;
  WNDCLASSA wc{};
  wc.lpfnWndProc = peer_proc;
  wc.cbClsExtra = 4;
  wc.cbWndExtra = 8;
  wc.lpszClassName = "KOVSHAREPEER";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("KOVSHAREPEER", "peer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
  if (!w) return 3;
  SetClassLongA(w, 0, UL_SUITECLASS);
  UL_sethandle(g_ctx, w, ULSLOT_MAINWND);
  UL_programset(g_ctx, 4711);
  SetTimer(w, 1, 20000, nullptr);
  MSG m;
  while (GetMessageA(&m, 0, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  UL_close(g_ctx);
  return 0;
}
