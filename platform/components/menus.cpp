// Code-built menus on the platform's menus.
#include "menus.h"

#include <algorithm>

namespace {

// One counter serves all menus, so a command number identifies an item across the whole process.
// Numbers are not given out again when an item is deleted.
UINT g_next_command = 0x7000;  // above the command numbers of dialogs and resources

std::string key_name(int vk) {
  // The virtual key codes of letters and digits equal their character codes.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
  if (vk >= static_cast<int>(VK_F1) && vk <= static_cast<int>(VK_F1) + 11)
    return "F" + std::to_string(vk - static_cast<int>(VK_F1) + 1);
  switch (vk) {
    case VK_DELETE: return "Del";
    case VK_INSERT: return "Ins";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    default: return "#" + std::to_string(vk);
  }
}

}  // namespace

// The low byte is the key and the bits above it are modifiers: 'S' with scCtrl gives "Ctrl+S".
std::string ShortCutToText(TShortCut s) {
  if (!s) return "";
  std::string t;
  if (s & scShift) t += "Shift+";
  if (s & scCtrl) t += "Ctrl+";
  if (s & scAlt) t += "Alt+";
  return t + key_name(s & 0xFF);
}

TMenuItem::TMenuItem(TComponent* owner, const std::string& caption)
    : TComponent(owner), caption_(caption), command_(g_next_command++) {}

TMenuItem::~TMenuItem() {
  // The item leaves its parent's list first, so the parent keeps no dangling pointer. Its children
  // are cut loose before deletion, or their own destructors would erase from the list being walked
  // here. A child with an owner is left for that owner to delete.
  if (parent_) std::erase(parent_->items_, this);
  for (TMenuItem* i : items_) {
    i->parent_ = nullptr;
    if (!i->Owner()) delete i;
  }
}

void TMenuItem::Changed() {
  if (menu_) menu_->Invalidate();
}

void TMenuItem::SetCaption(const std::string& c) {
  caption_ = c;
  Changed();
}
void TMenuItem::SetShortCut(TShortCut s) {
  shortcut_ = s;
  Changed();
}
void TMenuItem::SetChecked(bool on) {
  checked_ = on;
  Changed();
}
void TMenuItem::SetEnabled(bool on) {
  // An unchanged state returns early, since Changed throws the platform menu away and may rebuild
  // the bar.
  if (on == enabled_) return;
  enabled_ = on;
  Changed();
}
void TMenuItem::SetVisible(bool on) {
  visible_ = on;
  Changed();
}

TMenuItem* TMenuItem::Add(TMenuItem* item) {
  item->parent_ = this;
  items_.push_back(item);
  // The whole subtree gets the menu pointer, because sub-items may have been added before this
  // item was part of a menu. Without it their later changes would not reach Invalidate.
  std::vector<TMenuItem*> walk{item};
  while (!walk.empty()) {
    TMenuItem* i = walk.back();
    walk.pop_back();
    i->menu_ = menu_;
    walk.insert(walk.end(), i->items_.begin(), i->items_.end());
  }
  Changed();
  return item;
}

TMenuItem* TMenuItem::Add(const std::string& caption, TNotifyEvent click, const std::string& hint,
                          TShortCut shortcut) {
  // The new item shares this one's owner; if there is none, the destructor of its parent deletes
  // it.
  auto* item = new TMenuItem(Owner(), caption);
  item->OnClick = std::move(click);
  item->Hint = hint;
  item->shortcut_ = shortcut;
  return Add(item);
}

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

TMenuItem* TMenuItem::Find(UINT command) {
  if (command_ == command) return this;
  for (TMenuItem* i : items_)
    if (TMenuItem* f = i->Find(command)) return f;
  return nullptr;
}

// The root item is only a holder for the top-level items: it has no owner, so the menu deletes it,
// and Build starts from its children.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }

TMenu::~TMenu() {
  delete items_;
  if (handle_) DestroyMenu(handle_);
}

void TMenu::Build(HMENU into, TMenuItem* item) {
  for (TMenuItem* i : item->items_) {
    if (!i->visible_) continue;
    if (i->IsLine()) {
      AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::string text = i->caption_;
    if (i->shortcut_) text += "\t" + ShortCutToText(i->shortcut_);
    UINT flags = MF_STRING | (i->enabled_ ? 0 : MF_GRAYED) | (i->checked_ ? MF_CHECKED : 0);
    if (!i->items_.empty()) {
      // Once appended, the submenu belongs to the menu above it, and DestroyMenu on the top handle
      // takes it along.
      HMENU sub = CreatePopupMenu();
      Build(sub, i);
      AppendMenuA(into, flags | MF_POPUP, static_cast<UINT_PTR>(sub), text.c_str());
    } else {
      AppendMenuA(into, flags, i->command_, text.c_str());
    }
  }
}

HMENU TMenu::Handle() {
  if (!handle_) {
    handle_ = IsBar() ? CreateMenu() : CreatePopupMenu();
    Build(handle_, items_);
  }
  return handle_;
}

void TMenu::Invalidate() {
  if (!handle_) return;
  // The handle is cleared before Rebuilt so that Handle() builds a new menu there. The old one is
  // destroyed last, when the window already shows its replacement.
  HMENU old = handle_;
  handle_ = 0;
  Rebuilt();
  DestroyMenu(old);
}

bool TMenu::DispatchCommand(UINT command) {
  TMenuItem* i = items_->Find(command);
  // The root has a command number too, but it is not a choice of the user.
  if (!i || i == items_) return false;
  i->Click();
  return true;
}

TMenuItem* TMenu::FindShortCut(TShortCut s) {
  // The stack takes the last sibling first, so of two siblings with the same shortcut the later
  // one is found. A disabled item is found as well, though its Click does nothing.
  std::vector<TMenuItem*> walk{items_};
  while (!walk.empty()) {
    TMenuItem* i = walk.back();
    walk.pop_back();
    if (i != items_ && i->shortcut_ == s && i->visible_) return i;
    walk.insert(walk.end(), i->items_.begin(), i->items_.end());
  }
  return nullptr;
}

void TMainMenu::Rebuilt() {
  if (Window && IsWindow(Window)) {
    SetMenu(Window, Handle());
    DrawMenuBar(Window);
  }
}

void TPopupMenu::Popup(int x, int y, HWND owner) {
  // The handler runs before Handle(), so items it changes appear in the menu about to be shown.
  if (OnPopup) OnPopup(this);
  // The choice comes back as WM_COMMAND to the owner, whose form passes
  // it on; here it is taken straight from the call.
  const UINT cmd = static_cast<UINT>(TrackPopupMenu(Handle(), TPM_RETURNCMD, x, y, 0, owner, nullptr));
  // Zero means the menu was closed without a choice.
  if (cmd) DispatchCommand(cmd);
}
