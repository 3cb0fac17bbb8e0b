// Tests of the UI kit and its users: the suite's control classes come from
// KOVDLG when it can be loaded; otherwise plain stand-ins are registered
// under the same names (text and view on STATIC, buttons on BUTTON, a meter
// that keeps its range and position), so the language library's dialogs
// can be created and driven.
#pragma once

#include "win32.h"

namespace uxtest {

constexpr UINT kMeterSetRange = WM_USER, kMeterGetRange = WM_USER + 1, kMeterSetPos = WM_USER + 2,
               kMeterGetPos = WM_USER + 3;

inline WNDPROC& static_proc() {
  static WNDPROC p = nullptr;
  return p;
}

// Range in the high and position in the low half of the user data.
inline LRESULT meter_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LONG_PTR d = GetWindowLongPtrA(w, GWLP_USERDATA);
  switch (msg) {
    case kMeterSetRange: SetWindowLongPtrA(w, GWLP_USERDATA, (static_cast<LONG_PTR>(wp) << 16) | (d & 0xFFFF)); return 0;
    case kMeterGetRange: return (d >> 16) & 0xFFFF;
    case kMeterSetPos: SetWindowLongPtrA(w, GWLP_USERDATA, (d & ~0xFFFFLL) | (static_cast<LONG_PTR>(wp) & 0xFFFF)); return 0;
    case kMeterGetPos: return d & 0xFFFF;
    default: return CallWindowProcA(static_proc(), w, msg, wp, lp);
  }
}

inline void standin(const char* base, const char* name, WNDPROC proc) {
  WNDCLASSA c{};
  if (GetClassInfoA(0, name, &c)) return;
  GetClassInfoA(0, base, &c);
  if (proc) {
    static_proc() = c.lpfnWndProc;
    c.lpfnWndProc = proc;
  }
  c.style |= CS_GLOBALCLASS;
  c.lpszClassName = name;
  RegisterClassA(&c);
}

// True when the real controls of KOVDLG are there.
inline bool controls() {
  static const bool real = [] {
    if (LoadLibrary("KOVDLG.DLL")) return true;
    standin("STATIC", "KOVTEXT", nullptr);
    standin("STATIC", "KOVVIEW", nullptr);
    standin("BUTTON", "ICONBUTTON", nullptr);
    standin("STATIC", "KOVLED", nullptr);
    standin("STATIC", "KOVMETER", meter_proc);
    return false;
  }();
  return real;
}

}  // namespace uxtest
