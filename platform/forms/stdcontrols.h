// The controls that wrap the platform's standard controls (the kit's
// StdControl): command button, option button, check box (BUTTON), text box
// (EDIT) and label (STATIC).
// Setting an option button's or check box's value in code runs its Click,
// as a click would; a text box's Change runs on every change of its text.
#pragma once

#include "control.h"

namespace forms {

using ::StdControl;

class CommandButton : public StdControl {
 public:
  CommandButton(TWinControl* parent, int left, int top, int width, int height, const std::string& caption);
  // What a click of the user does (the button is pressed and released).
  void Press();
  Event Click;

 protected:
  void Notify(UINT msg, WORD code) override;
};

class OptionButton : public StdControl {
 public:
  OptionButton(TWinControl* parent, int left, int top, int width, int height, const std::string& caption);
  bool Value() const;
  void SetValue(bool on);
  void Press();
  Event Click;

 protected:
  void Notify(UINT msg, WORD code) override;
  void CreateWnd() override;

 private:
  bool value_ = false;
};

constexpr int vbUnchecked = 0, vbChecked = 1;

class CheckBox : public StdControl {
 public:
  CheckBox(TWinControl* parent, int left, int top, int width, int height, const std::string& caption);
  int Value() const;
  void SetValue(int v);
  void Press();
  Event Click;

 protected:
  void Notify(UINT msg, WORD code) override;
  void CreateWnd() override;

 private:
  int value_ = vbUnchecked;
};

class TextBox : public StdControl {
 public:
  TextBox(TWinControl* parent, int left, int top, int width, int height, const std::string& text = "");
  Event Change;

 protected:
  void Notify(UINT msg, WORD code) override;
};

class Label : public StdControl {
 public:
  Label(TWinControl* parent, int left, int top, int width, int height, const std::string& caption,
        DWORD align = SS_LEFT);
  COLORREF ForeColor() const { return fore_; }
  void SetForeColor(COLORREF c);

 protected:
  HBRUSH CtlColor(HDC dc) override;

 private:
  COLORREF fore_ = RGB(0, 0, 0);
};

}  // namespace forms
