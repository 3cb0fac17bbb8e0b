// The handle-to-control table through which containers reach the control
// that sent a notification.
#include "control.h"

#include <algorithm>
#include <map>

namespace forms {

namespace {
std::map<HWND, NotifyTarget*>& targets() {
  static std::map<HWND, NotifyTarget*> m;
  return m;
}
}  // namespace

NotifyTarget::~NotifyTarget() {
  for (HWND h : handles_) {
    auto it = targets().find(h);
    if (it != targets().end() && it->second == this) targets().erase(it);
  }
}

void NotifyTarget::Register(HWND h) {
  targets()[h] = this;
  // A control that was unloaded and loaded again has a new window; the old
  // handle stays listed (handles are not reused) and is dropped at the end.
  if (std::find(handles_.begin(), handles_.end(), h) == handles_.end()) handles_.push_back(h);
}

NotifyTarget* NotifyTarget::FromHandle(HWND h) {
  auto it = targets().find(h);
  return it == targets().end() ? nullptr : it->second;
}

bool PassToControl(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  *result = 0;
  const bool color = msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORBTN;
  if ((msg != WM_COMMAND && msg != WM_HSCROLL && !color) || lp == 0) return false;
  NotifyTarget* t = NotifyTarget::FromHandle(static_cast<HWND>(lp));
  if (!t) return false;
  if (color) {
    *result = static_cast<LRESULT>(t->CtlColor(static_cast<HDC>(wp)));
    return *result != 0;
  }
  WORD code = msg == WM_COMMAND ? HIWORD(static_cast<DWORD>(wp)) : LOWORD(static_cast<DWORD>(wp));
  t->Notify(msg, code);
  return true;
}

}  // namespace forms
