// The kit's wrapper of the platform's standard controls (BUTTON, EDIT,
// STATIC, LISTBOX, COMBOBOX) and the way their notifications reach them: a
// container passes a child's WM_COMMAND, WM_HSCROLL/WM_VSCROLL and
// WM_CTLCOLOR* to the control whose window sent it (NotifyTarget,
// PassToControl). Widget<Base> adds visibility, the enabled state and the
// notification target to a windowed control.
#pragma once

#include "controls.h"

#include <string>
#include <vector>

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
// WM_HSCROLL, WM_VSCROLL, WM_CTLCOLOR*): true when one came from a control
// and was passed on, with the answer in *result.
bool PassToControl(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

template <class Base>
class Widget : public Base, public NotifyTarget {
 public:
  explicit Widget(TWinControl* parent) : Base(nullptr) { this->SetParent(parent); }
  int Index = 0;  // the index in a control array (0 when alone)

  bool Visible() const { return visible_; }
  void SetVisible(bool v) {
    visible_ = v;
    if (this->HandleAllocated()) ShowWindow(this->Handle(), v ? SW_SHOW : SW_HIDE);
    if (this->Align() != alNone && this->Parent()) this->Parent()->Realign();
  }
  bool Showing() const override { return visible_; }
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

// A standard control of the platform: its window class and style, and its
// text kept across a window made again.
class StdControl : public Widget<TWinControl> {
 public:
  StdControl(TWinControl* parent, const char* cls, DWORD style, int left, int top, int width, int height,
             const std::string& text);
  std::string Text() const;
  void SetText(const std::string& text);

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

 private:
  std::string cls_;
  DWORD style_;
  std::string text_;  // kept for a window made again after an unload
};
