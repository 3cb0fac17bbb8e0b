// Test harness for KOVDLG: loads the library by name, gives a parent window
// that records its controls' notifications, and reads property fields.
#pragma once

#include "kd_internal.h"

#include <functional>
#include <vector>

namespace kdtest {

struct Note {
  WORD id, code;
  HWND from;
};

// The notifications the parent received; a hook runs on each one.
std::vector<Note>& notes();
void on_note(std::function<void(const Note&)> hook);

// A visible top-level parent for the controls of one test (destroyed with it).
class Parent {
 public:
  Parent();
  ~Parent();
  HWND hwnd() const { return hwnd_; }
  HWND add(const char* cls, DWORD style, int id, int x, int y, int w, int h, const char* text = "");

 private:
  HWND hwnd_ = 0;
};

// A 32-bit field of a control's property block (0 without a block).
DWORD field(HWND control, int index);

// Counts WM_PAINT and WM_ERASEBKGND reaching a control (subclassed).
struct PaintCounter {
  explicit PaintCounter(HWND h);
  ~PaintCounter();
  int paints() const;
  HWND hwnd;
  LONG_PTR old;
};

}  // namespace kdtest
