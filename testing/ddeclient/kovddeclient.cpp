// kovddeclient: a small DDE client for scripts and tests. It opens a
// conversation with a server by application and topic name, sends each
// argument as an EXECUTE command text ("request" asks for the server's
// result instead, "terminate" ends the conversation), and prints what came
// back:
//
//   kovddeclient [-a app] [-t topic] [-w ms] command...
//
// Exit status: 0 every EXECUTE was accepted, 1 one was rejected or not
// answered, 2 no server answered the INITIATE, 64 bad arguments.
#include "win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Got {
  UINT msg;
  HWND from;
  LPARAM lp;
};
std::vector<Got> g_got;
HWND g_server = 0;
bool g_initiating = false;

LRESULT client_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m < WM_DDE_FIRST || m > WM_DDE_LAST) return DefWindowProcA(h, m, wp, lp);
  if (m == WM_DDE_ACK && g_initiating) {
    // The first server that answers is ours; the atoms it sent are ours to delete.
    if (!g_server) g_server = static_cast<HWND>(wp);
    else PostMessageA(static_cast<HWND>(wp), WM_DDE_TERMINATE, h, 0);
    GlobalDeleteAtom(LOWORD(lp));
    if (HIWORD(lp)) GlobalDeleteAtom(HIWORD(lp));
    return 0;
  }
  g_got.push_back(Got{m, static_cast<HWND>(wp), lp});
  return 0;
}

// Waits for a message from the server, at most ms; false on time-out.
bool wait_for(UINT msg, int ms, Got* out) {
  DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  for (;;) {
    for (size_t i = 0; i < g_got.size(); ++i) {
      if (g_got[i].msg == msg && g_got[i].from == g_server) {
        *out = g_got[i];
        g_got.erase(g_got.begin() + static_cast<long>(i));
        return true;
      }
    }
    if (static_cast<LONG>(GetTickCount() - end) >= 0) return false;
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(5);
  }
}

int usage() {
  std::fprintf(stderr, "usage: kovddeclient [-a app] [-t topic] [-w ms] command|request|terminate...\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string app = "OMDESK", topic = "System";
  int wait_ms = 10000;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] && !argv[i][2]; i += 2) {
    if (i + 1 >= argc) return usage();
    if (argv[i][1] == 'a') app = argv[i + 1];
    else if (argv[i][1] == 't') topic = argv[i + 1];
    else if (argv[i][1] == 'w') wait_ms = std::atoi(argv[i + 1]);
    else return usage();
  }
  if (i >= argc || wait_ms <= 0) return usage();

  WNDCLASSA wc{};
  wc.lpfnWndProc = client_proc;
  wc.lpszClassName = "KOVDDECLIENT";
  RegisterClassA(&wc);
  HWND me = CreateWindowA("KOVDDECLIENT", "kovddeclient", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  if (!me) return 2;

  ATOM a = GlobalAddAtomA(app.c_str()), t = GlobalAddAtomA(topic.c_str());
  g_initiating = true;
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, me, MAKELONG(a, t));
  g_initiating = false;
  GlobalDeleteAtom(a);
  GlobalDeleteAtom(t);
  if (!g_server) {
    std::printf("INITIATE %s|%s: no server answered\n", app.c_str(), topic.c_str());
    return 2;
  }
  std::printf("INITIATE %s|%s: answered\n", app.c_str(), topic.c_str());
  std::fflush(stdout);

  int status = 0;
  bool open = true;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    Got got{};
    if (arg == "terminate") {
      PostMessageA(g_server, WM_DDE_TERMINATE, me, 0);
      open = false;
      std::printf("TERMINATE: %s\n", wait_for(WM_DDE_TERMINATE, wait_ms, &got) ? "answered" : "no answer");
    } else if (arg == "request") {
      ATOM item = GlobalAddAtomA("Result");
      if (!PostMessageA(g_server, WM_DDE_REQUEST, me, PackDDElParam(WM_DDE_REQUEST, 1, item))) {
        std::printf("REQUEST: the server is gone\n");
        status = 1;
      } else if (!wait_for(WM_DDE_DATA, wait_ms, &got)) {
        std::printf("REQUEST: no DATA within %d ms\n", wait_ms);
        status = 1;
      } else {
        UINT_PTR h = 0, it = 0;
        UnpackDDElParam(WM_DDE_DATA, got.lp, &h, &it);
        auto block = static_cast<HGLOBAL>(h);
        auto* data = static_cast<const DDEDATA*>(GlobalLock(block));
        std::string text;
        if (data && GlobalSize(block) > 4)
          text.assign(reinterpret_cast<const char*>(data->Value), strnlen(reinterpret_cast<const char*>(data->Value), GlobalSize(block) - 4));
        bool release = data && data->fRelease;
        if (data) GlobalUnlock(block);
        if (release) GlobalFree(block);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::printf("REQUEST: %s\n", text.c_str());
      }
      GlobalDeleteAtom(item);
    } else {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, arg.size() + 1);
      std::memcpy(GlobalLock(block), arg.c_str(), arg.size() + 1);
      GlobalUnlock(block);
      if (!PostMessageA(g_server, WM_DDE_EXECUTE, me, PackDDElParam(WM_DDE_EXECUTE, 0, block))) {
        std::printf("EXECUTE %s: the server is gone\n", arg.c_str());
        status = 1;
      } else if (!wait_for(WM_DDE_ACK, wait_ms, &got)) {
        std::printf("EXECUTE %s: no ACK within %d ms\n", arg.c_str(), wait_ms);
        status = 1;
      } else {
        UINT_PTR word = 0, handle = 0;
        UnpackDDElParam(WM_DDE_ACK, got.lp, &word, &handle);
        bool accepted = (word & 0x8000) != 0;
        std::printf("EXECUTE %s: %s\n", arg.c_str(), accepted ? "accepted" : "rejected");
        if (!accepted) status = 1;
        block = static_cast<HGLOBAL>(handle);
      }
      GlobalFree(block);  // the client frees its command block
    }
    std::fflush(stdout);
  }
  if (open) {
    PostMessageA(g_server, WM_DDE_TERMINATE, me, 0);
    Got got{};
    wait_for(WM_DDE_TERMINATE, 2000, &got);
  }
  DestroyWindow(me);
  return status;
}
