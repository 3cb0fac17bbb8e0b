// KOVLIB2's folder viewer window (see lib2_viewer.cpp).
#pragma once

#include "kovlib2.h"

namespace lib2viewer {

// An entry point of a library found by name (null when it is not there).
template <typename F>
void find_entry(HMODULE lib, F& out, const char* name) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// Makes the viewer for the context (its slot 102 then names it); 13998 when
// KOVLIB1 is not there, L2ERR_NOVIEWER when the window cannot be made.
ULERROR open(HULINFO ctx);
// Destroys the viewer and clears slot 102 when it still names it.
void close();
// The viewer, or 0.
HWND window();
// Brings a hidden viewer into sight (without taking the focus).
void show();

}  // namespace lib2viewer
