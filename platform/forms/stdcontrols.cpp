// The standard-control wrappers: their window class and style, text kept
// across unloads, and their notifications turned into events.
#include "stdcontrols.h"

namespace forms {

CommandButton::CommandButton(TWinControl* parent, int left, int top, int width, int height, const std::string& caption)
    : StdControl(parent, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, left, top, width, height, caption) {}

// BM_CLICK makes the button send BN_CLICKED, which comes back through Notify and runs Click there.
// Without a window nothing happens.
void CommandButton::Press() {
  if (HandleAllocated()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void CommandButton::Notify(UINT msg, WORD code) {
  if (msg == WM_COMMAND && code == BN_CLICKED && Click) Click();
}

OptionButton::OptionButton(TWinControl* parent, int left, int top, int width, int height, const std::string& caption)
    : StdControl(parent, "BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, left, top, width, height, caption) {}

bool OptionButton::Value() const {
  auto* self = const_cast<OptionButton*>(this);
  // While the window exists its check mark is the truth; value_ stands in when there is no window.
  return self->HandleAllocated() ? SendMessageA(self->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED : value_;
}

void OptionButton::SetValue(bool on) {
  value_ = on;
  if (HandleAllocated()) {
    SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    // Chosen in code, it clears the other option buttons of its container,
    // as a click does.
    for (HWND h = on ? GetWindow(GetParent(Handle()), GW_CHILD) : 0; h; h = GetWindow(h, GW_HWNDNEXT)) {
      // Siblings that are not option buttons come out null here and are left alone.
      auto* other = dynamic_cast<OptionButton*>(NotifyTarget::FromHandle(h));
      if (!other || other == this) continue;
      // The field is cleared with the check mark, or CreateWnd would check this button again after
      // a reload. BM_SETCHECK sends no BN_CLICKED, so the sibling's Click does not run.
      other->value_ = false;
      SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
  // Runs also when the button was on already; switching it off runs nothing.
  if (on && Click) Click();
}

void OptionButton::Press() {
  if (HandleAllocated()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void OptionButton::CreateWnd() {
  StdControl::CreateWnd();
  if (HandleAllocated() && value_) SendMessageA(Handle(), BM_SETCHECK, BST_CHECKED, 0);
}

void OptionButton::Notify(UINT msg, WORD code) {
  if (msg != WM_COMMAND || code != BN_CLICKED) return;
  // An automatic button has changed its check before BN_CLICKED arrives, so this reads the new
  // state and keeps it for when the window is gone.
  value_ = Value();
  if (Click) Click();
}

CheckBox::CheckBox(TWinControl* parent, int left, int top, int width, int height, const std::string& caption)
    : StdControl(parent, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, left, top, width, height, caption) {}

int CheckBox::Value() const {
  auto* self = const_cast<CheckBox*>(this);
  return self->HandleAllocated() ? static_cast<int>(SendMessageA(self->Handle(), BM_GETCHECK, 0, 0)) : value_;
}

void CheckBox::SetValue(int v) {
  // Must be read before the check is set, since Value() asks the window and would then return v.
  // Setting the value it already has runs no Click.
  const bool changed = v != Value();
  value_ = v;
  if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(v), 0);
  if (changed && Click) Click();
}

void CheckBox::Press() {
  if (HandleAllocated()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void CheckBox::CreateWnd() {
  StdControl::CreateWnd();
  // A new BUTTON window starts unchecked, so the kept value is put back.
  if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(value_), 0);
}

void CheckBox::Notify(UINT msg, WORD code) {
  if (msg != WM_COMMAND || code != BN_CLICKED) return;
  value_ = Value();
  if (Click) Click();
}

TextBox::TextBox(TWinControl* parent, int left, int top, int width, int height, const std::string& text)
    : StdControl(parent, "EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, left, top, width, height, text) {}

void TextBox::Notify(UINT msg, WORD code) {
  if (msg == WM_COMMAND && code == EN_CHANGE && Change) Change();
}

// SS_NOPREFIX shows an ampersand in the caption as it is, instead of underlining the next letter.
Label::Label(TWinControl* parent, int left, int top, int width, int height, const std::string& caption, DWORD align)
    : StdControl(parent, "STATIC", align | SS_NOPREFIX, left, top, width, height, caption) {}

void Label::SetForeColor(COLORREF c) {
  fore_ = c;
  // The colour is applied in CtlColor while painting, so the label must be repainted to show it.
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

// The text background and the brush share one colour, so no band shows behind the letters. The
// brush belongs to the system and must not be deleted.
HBRUSH Label::CtlColor(HDC dc) {
  SetTextColor(dc, fore_);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace forms
