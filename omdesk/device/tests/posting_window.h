// A hidden window whose message posts itself again each time the program
// under test looks at its messages (the loops' command polls pump them), so
// that a test acts at a point of the program's own flow: step() runs on each
// look until it returns true.
#pragma once

#include "kovul.h"

namespace vpline {

class PostingWindow {
 public:
  PostingWindow(const char* name, bool (*step)()) {
    Step() = step;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    window_ = CreateWindowA(name, name, WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    PostMessage(window_, WM_USER, 0, 0);
  }
  ~PostingWindow() {
    DestroyWindow(window_);
    MSG msg{};
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    }
    Step() = nullptr;
  }
  PostingWindow(const PostingWindow&) = delete;
  PostingWindow& operator=(const PostingWindow&) = delete;
  bool ok() const { return window_ != HWND{}; }

 private:
  static bool (*&Step())() {
    static bool (*step)() = nullptr;
    return step;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_USER) return DefWindowProc(w, m, wp, lp);
    if (Step() && !Step()()) PostMessage(w, WM_USER, 0, 0);
    return 0;
  }
  HWND window_ = 0;
};

}  // namespace vpline
