// The X11 presenter: with a DISPLAY (and KOV_HEADLESS not 1) every visible
// top-level window is an undecorated X window showing its surface, and the
// mouse and keyboard there become the window messages. A lost server leaves
// the process headless; X errors are ignored, never fatal.
#pragma once

#include "../win/win.h"

namespace kovplat::x11 {

// The X window that shows a top-level window, 0 while it is not shown (or
// headless). For tests and tools.
unsigned long window_of(HWND hwnd);
// TRUE while an X server is in use.
bool connected();

}  // namespace kovplat::x11
