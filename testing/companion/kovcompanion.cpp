// The companion fax program and the fax viewer as tests need them: a window
// found by program id, and the state in KOVBD item 5207 that OMDESK waits
// for, moved by the shell's stop, start and close messages.
#include "kovbd.h"
#include "kovul.h"
#include "ormmsg.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr WORD kStateItem = 5207;

struct Role {
  const char* file;
  LONG programId;
  LONG key;  // the line under which the state is reported
};
const Role kRoles[] = {{"KOVFAX.EXE", 1011, 1}, {"QVIEWER.EXE", 1021, 11}};

HULINFO g_ctx = 0;
const Role* g_role = nullptr;

void report(WORD state, const char* what) {
  BD_writeitem(g_ctx, kStateItem, g_role->key, &state);
  std::printf("%s %s\n", g_role->file, what);
  std::fflush(stdout);
}

LRESULT companion_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case ORM_TASKSTOP: report(3, "stopped"); return 0;
    case ORM_TASKSTART: report(1, "running"); return 0;
    case WM_USER:
      if (wp == 750) std::printf("%s activated\n", g_role->file), std::fflush(stdout);
      return 0;
    case WM_CLOSE:
      report(0, "closed");
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

const Role* role_of(const char* argv0) {
  std::string name = argv0;
  size_t cut = name.find_last_of('/');
  if (cut != std::string::npos) name = name.substr(cut + 1);
  for (const Role& r : kRoles)
    if (name == r.file) return &r;
  return nullptr;
}

}  // namespace

int main(int, char** argv) {
  g_role = role_of(argv[0]);
  if (!g_role) {
    std::fprintf(stderr, "kovcompanion: run me as KOVFAX.EXE or QVIEWER.EXE\n");
    return 2;
  }
  if (UL_open(&g_ctx) != 0 || UL_setenvpath(g_ctx) != 0) return 1;
  WNDCLASSA wc{};
  wc.lpfnWndProc = companion_proc;
  wc.lpszClassName = "KovCompanion";
  wc.cbWndExtra = 8;
  wc.cbClsExtra = 4;
  RegisterClassA(&wc);
  HWND w = CreateWindowA("KovCompanion", g_role->file, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  if (!w) return 1;
  // The suite's fax programs share class value 0x1000, by which the local
  // voice code reaches them.
  SetClassLongA(w, 0, 0x1000);
  UL_sethandle(g_ctx, w, ULSLOT_MAINWND);
  UL_programset(g_ctx, g_role->programId);
  report(1, "running");
  MSG msg;
  while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
  UL_close(g_ctx);
  return 0;
}
