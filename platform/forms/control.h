// The common part of every control of a form: visibility, enabled state,
// index in a control array, and the notifications a container passes on
// (WM_COMMAND codes of buttons and edits, WM_HSCROLL codes of sliders).
// Widget<Base> adds this to a windowed control of the component kit.
#pragma once

#include "controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

using Event = std::function<void()>;

// What a container hands to the control whose window sent the notification.
class NotifyTarget {
 public:
  virtual ~NotifyTarget();
  virtual void Notify(UINT msg, WORD code) {}
  // The answer to the control's WM_CTLCOLOR* (0: the parent's default).
  virtual HBRUSH CtlColor(HDC dc) { return 0; }
  static NotifyTarget* FromHandle(HWND h);

 protected:
  void Register(HWND h);

 private:
  std::vector<HWND> handles_;
};

// A container's share of the messages from its children (WM_COMMAND,
// WM_HSCROLL, WM_CTLCOLOR*): true when one came from a control and was
// passed on, with the answer in *result.
bool PassToControl(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

template <class Base>
class Widget : public Base, public NotifyTarget {
 public:
  explicit Widget(TWinControl* parent) : Base(nullptr) { this->SetParent(parent); }
  int Index = 0;  // the index in its control array (0 when alone)

  bool Visible() const { return visible_; }
  void SetVisible(bool v) {
    visible_ = v;
    if (this->HandleAllocated()) ShowWindow(this->Handle(), v ? SW_SHOW : SW_HIDE);
  }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e) {
    enabled_ = e;
    if (this->HandleAllocated()) EnableWindow(this->Handle(), e);
  }
  void SetFocus() {
    if (this->HandleAllocated()) ::SetFocus(this->Handle());
  }

 protected:
  void CreateParams(TCreateParams& p) override {
    Base::CreateParams(p);
    if (!visible_) p.Style &= ~WS_VISIBLE;
    if (!enabled_) p.Style |= WS_DISABLED;
  }
  void CreateWnd() override {
    Base::CreateWnd();
    if (this->HandleAllocated()) Register(this->Handle());
  }

 private:
  bool visible_ = true, enabled_ = true;
};

// Controls of the same kind and name, told apart by their index; each event
// of an element reaches the array's procedure with the element's index.
template <class T>
class ControlArray {
 public:
  template <class... A>
  T& Add(A&&... args) {
    items_.push_back(std::make_unique<T>(std::forward<A>(args)...));
    items_.back()->Index = static_cast<int>(items_.size()) - 1;
    return *items_.back();
  }
  T& operator()(int i) { return *items_.at(static_cast<size_t>(i)); }
  int Count() const { return static_cast<int>(items_.size()); }
  int LBound() const { return 0; }
  int UBound() const { return Count() - 1; }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace forms
