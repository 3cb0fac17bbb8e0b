// A Program Manager window in the test's own process: answers PROGMAN|PROGMAN,
// keeps each EXECUTE's text, acknowledges it (negatively for a DeleteGroup
// of the group "Unknown"; not at all while silent) and answers TERMINATE.
// The class is named as the root's own Program Manager's, so the platform
// starts none beside it.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

namespace progman_stub {

inline std::vector<std::string>& commands() {
  static std::vector<std::string> c;
  return c;
}
inline bool& silent() {
  static bool s = false;
  return s;
}

inline LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DDE_INITIATE: {
      char app[64] = {}, topic[64] = {};
      GlobalGetAtomNameA(LOWORD(lp), app, sizeof app);
      GlobalGetAtomNameA(HIWORD(lp), topic, sizeof topic);
      if (std::string(app) == "PROGMAN" && std::string(topic) == "PROGMAN")
        SendMessageA(HWND(wp), WM_DDE_ACK, WPARAM(hwnd), MAKELONG(GlobalAddAtomA(app), GlobalAddAtomA(topic)));
      return 0;
    }
    case WM_DDE_EXECUTE: {
      UINT_PTR lo = 0, h = 0;
      UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &h);
      std::string cmd = static_cast<const char*>(GlobalLock(HGLOBAL(h)));
      GlobalUnlock(HGLOBAL(h));
      commands().push_back(cmd);
      if (silent()) return 0;
      bool ok = cmd.find("DeleteGroup(Unknown)") == std::string::npos;
      PostMessageA(HWND(wp), WM_DDE_ACK, WPARAM(hwnd), PackDDElParam(WM_DDE_ACK, ok ? 0x8000 : 0, h));
      return 0;
    }
    case WM_DDE_TERMINATE:
      PostMessageA(HWND(wp), WM_DDE_TERMINATE, WPARAM(hwnd), 0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Creates the window (its class registered once).
inline HWND create() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "Progman";
  RegisterClassA(&wc);
  commands().clear();
  silent() = false;
  return CreateWindowExA(0, "Progman", "Program Manager", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

}  // namespace progman_stub
