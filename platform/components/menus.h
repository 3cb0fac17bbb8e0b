// Menus built in code: TMenuItem (caption, shortcut, hint, checked, enabled,
// visible, tag, click, sub-items), the form's menu bar TMainMenu and the
// TPopupMenu shown at a point. A caption of "-" is a separator. The kit
// makes the platform's menus from the items and gives each item a command
// number of its own; the form hands WM_COMMAND of a menu to DispatchCommand.
#pragma once

#include "component.h"

#include "win32.h"

#include <string>
#include <vector>

// A shortcut: a virtual key with scModifier bits (0: none).
using TShortCut = int;
constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
constexpr TShortCut ShortCut(int key, int modifiers) { return key | modifiers; }
// "Ctrl+S" and the like, as the menu shows it.
std::string ShortCutToText(TShortCut s);

class TMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner = nullptr, const std::string& caption = "");
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& c);
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut s);
  std::string Hint;
  int Tag = 0;
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  TNotifyEvent OnClick;

  // Sub-items, in order; an item added belongs to this one.
  TMenuItem* Add(TMenuItem* item);
  TMenuItem* Add(const std::string& caption, TNotifyEvent click = {}, const std::string& hint = "",
                 TShortCut shortcut = 0);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const { return items_[static_cast<std::size_t>(i)]; }
  TMenuItem* ParentItem() const { return parent_; }
  UINT Command() const { return command_; }
  bool IsLine() const { return caption_ == "-"; }

  // What the user's choice does: runs OnClick when enabled.
  void Click();
  // The item of a command number among this one and its sub-items.
  TMenuItem* Find(UINT command);

 private:
  friend class TMenu;
  void Changed();
  std::string caption_;
  TShortCut shortcut_ = 0;
  bool checked_ = false, enabled_ = true, visible_ = true;
  UINT command_;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  TMenu* menu_ = nullptr;  // the menu whose platform menu shows this item
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner = nullptr);
  ~TMenu() override;
  TMenuItem* Items() const { return items_; }
  // The platform's menu of the items (made again after a change).
  HMENU Handle();
  // Runs the item of a WM_COMMAND's command number; false when none is this menu's.
  bool DispatchCommand(UINT command);
  // The item whose shortcut a key (with the modifier keys now down) is, or null.
  TMenuItem* FindShortCut(TShortCut s);
  TMenuItem* FindItem(UINT command) { return items_->Find(command); }

 protected:
  friend class TMenuItem;
  virtual bool IsBar() const = 0;
  virtual void Rebuilt() {}
  void Build(HMENU into, TMenuItem* item);
  void Invalidate();
  TMenuItem* items_;
  HMENU handle_ = 0;
};

// The menu bar of a form (TForm::SetMenu).
class TMainMenu : public TMenu {
 public:
  using TMenu::TMenu;
  // The window showing the bar (set by the form).
  HWND Window = 0;

 protected:
  bool IsBar() const override { return true; }
  void Rebuilt() override;
};

class TPopupMenu : public TMenu {
 public:
  using TMenu::TMenu;
  TNotifyEvent OnPopup;
  // Shows the menu at a screen point for the window; the chosen item's
  // OnClick runs before it returns.
  void Popup(int x, int y, HWND owner);

 protected:
  bool IsBar() const override { return false; }
};
