// The handle-to-control table through which containers reach the control
// that sent a notification, and the standard-control wrapper.
#include "stdcontrol.h"

#include <algorithm>
#include <map>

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
  if ((msg != WM_COMMAND && msg != WM_HSCROLL && msg != WM_VSCROLL && !color) || lp == 0) return false;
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

StdControl::StdControl(TWinControl* parent, const char* cls, DWORD style, int left, int top, int width, int height,
                       const std::string& text)
    : Widget<TWinControl>(nullptr), cls_(cls), style_(style), text_(text) {
  SetBounds(left, top, width, height);
  // Joined to the parent once the class and style are known: a parent that
  // has its window makes the control's at once.
  SetParent(parent);
}

void StdControl::CreateParams(TCreateParams& p) {
  Widget<TWinControl>::CreateParams(p);
  p.WinClassName = cls_;
  p.Style |= style_;
  p.Caption = text_;
}

void StdControl::CreateWnd() {
  Widget<TWinControl>::CreateWnd();
  if (HandleAllocated()) SendMessageA(Handle(), WM_SETFONT, static_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
}

std::string StdControl::Text() const {
  auto* self = const_cast<StdControl*>(this);
  if (!self->HandleAllocated()) return text_;
  int n = GetWindowTextLengthA(self->Handle());
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(self->Handle(), s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

void StdControl::SetText(const std::string& text) {
  text_ = text;
  if (HandleAllocated()) SetWindowTextA(Handle(), text.c_str());
}
