/*
 * Wraps the platform's edit, button, list box and combo box windows so that values can be set
 * before a window exists. Setters store the value in a field and also send it to a live window;
 * the CreateWnd overrides send stored values to a new one, after StdControl's version has made it.
 * User actions arrive in Notify, where the check box and the lists copy the window's state into
 * the field before the event runs. The radio group is only a frame and manages separate button
 * controls.
 */
#include "stdctrls.h"

#include <algorithm>

// ---- TEdit ----

TEdit::TEdit(TWinControl* parent, int left, int top, int width, int height)
    : StdControl(parent, "EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, left, top, width, height, "") {}

void TEdit::SetMaxLength(int n) {
  // A negative length counts as 0. The 0 is sent to a live window as well, because EM_LIMITTEXT
  // with 0 restores the platform's own maximum and so lifts an earlier limit.
  max_length_ = std::max(0, n);
  if (HandleAllocated()) SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
}

void TEdit::CreateWnd() {
  StdControl::CreateWnd();
  if (HandleAllocated() && max_length_) SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
}

void TEdit::Notify(UINT msg, WORD code) {
  if (msg == WM_COMMAND && code == EN_CHANGE && OnChange) OnChange(this);
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TWinControl* parent, const std::string& caption, int left, int top, int width, int height)
    : StdControl(parent, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, left, top, width, height, caption) {}

bool TCheckBox::Checked() const {
  auto* self = const_cast<TCheckBox*>(this);
  return self->HandleAllocated() ? SendMessageA(self->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED : checked_;
}

void TCheckBox::SetChecked(bool on) {
  // Compared before checked_ is overwritten: without a window Checked() returns that very field
  // and would always match. BM_SETCHECK sends no BN_CLICKED, so OnClick is run from here and does
  // not come a second time through Notify.
  const bool changed = on != Checked();
  checked_ = on;
  if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  if (changed && OnClick) OnClick(this);
}

void TCheckBox::CreateWnd() {
  StdControl::CreateWnd();
  if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Notify(UINT msg, WORD code) {
  if (msg != WM_COMMAND || code != BN_CLICKED) return;
  // BS_AUTOCHECKBOX has already flipped the mark when BN_CLICKED arrives, so this reads the new
  // state and keeps it for a window made again.
  checked_ = Checked();
  if (OnClick) OnClick(this);
}

// ---- lists ----

TListControl::TListControl(TWinControl* parent, const char* cls, DWORD style, int left, int top, int width,
                           int height)
    : StdControl(parent, cls, style, left, top, width, height, ""), combo_(std::string(cls) == "COMBOBOX") {}

void TListControl::SetItems(const std::vector<std::string>& items) {
  items_ = items;
  // The choice goes with the old texts, even if the same text is in the new list; a caller who
  // wants it kept sets it again afterwards.
  index_ = -1;
  if (HandleAllocated()) {
    SendMessageA(Handle(), combo_ ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (const auto& s : items_)
      SendMessageA(Handle(), combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
}

void TListControl::Add(const std::string& item) {
  items_.push_back(item);
  if (HandleAllocated())
    SendMessageA(Handle(), combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void TListControl::Clear() { SetItems({}); }

int TListControl::ItemIndex() const {
  auto* self = const_cast<TListControl*>(this);
  if (!self->HandleAllocated()) return index_;
  return static_cast<int>(SendMessageA(self->Handle(), combo_ ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

void TListControl::SetItemIndex(int i) {
  // An index outside items_ becomes -1, which clears the selection in the window. Items must
  // therefore be set before the choice: index 2 on an empty list is stored as -1. The message
  // causes no selection notification, so no event runs.
  index_ = (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1;
  if (HandleAllocated()) SendMessageA(Handle(), combo_ ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index_), 0);
}

void TListControl::CreateWnd() {
  StdControl::CreateWnd();
  if (!HandleAllocated()) return;
  // The strings go in before the selection, which can only name an entry that is already there.
  for (const auto& s : items_)
    SendMessageA(Handle(), combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  if (index_ >= 0) SendMessageA(Handle(), combo_ ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index_), 0);
}

// No CBS_SORT here: the window must keep the order of items_, because ItemText uses the window's
// index to look up the text in items_.
TComboBox::TComboBox(TWinControl* parent, int left, int top, int width, int height)
    : TListControl(parent, "COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, left, top, width, height) {}

std::string TComboBox::ItemText() const {
  int i = ItemIndex();
  return i >= 0 && i < static_cast<int>(Items().size()) ? Items()[static_cast<std::size_t>(i)] : std::string();
}

void TComboBox::Notify(UINT msg, WORD code) {
  if (msg != WM_COMMAND || code != CBN_SELCHANGE) return;
  index_ = ItemIndex();
  if (OnChange) OnChange(this);
}

TListBox::TListBox(TWinControl* parent, int left, int top, int width, int height)
    : TListControl(parent, "LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, left, top, width, height) {}

void TListBox::Notify(UINT msg, WORD code) {
  if (msg != WM_COMMAND) return;
  if (code == LBN_SELCHANGE) {
    index_ = ItemIndex();
    if (OnClick) OnClick(this);
  } else if (code == LBN_DBLCLK && OnDblClick) {
    OnDblClick(this);
  }
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(TWinControl* parent, const std::string& caption, int left, int top, int width, int height)
    : StdControl(parent, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, left, top, width, height, caption) {}

void TBitBtn::Click() {
  if (OnClick) OnClick(this);
  // Read after OnClick, so the handler can still change ModalResult, for instance to mrNone to
  // keep the form open.
  if (ModalResult == mrNone) return;
  for (TWinControl* p = Parent(); p; p = p->Parent()) {
    // Only the nearest form up the parent chain gets the result; panels in between are passed
    // over.
    if (auto* f = dynamic_cast<TForm*>(p)) {
      f->ModalResult = ModalResult;
      break;
    }
  }
}

void TBitBtn::Notify(UINT msg, WORD code) {
  if (msg == WM_COMMAND && code == BN_CLICKED) Click();
}

// ---- TRadioGroup ----

class TRadioGroup::Radio : public StdControl {
 public:
  // The button becomes a child of the group's parent, a sibling of the frame, so its clicks come
  // through that container. It reports them to the group by its index.
  Radio(TRadioGroup* group, int i, int left, int top, int width, int height)
      : StdControl(group->Parent(), "BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, left, top, width, height,
                   group->items_[static_cast<std::size_t>(i)]),
        group_(group),
        i_(i) {}

 protected:
  void Notify(UINT msg, WORD code) override {
    if (msg == WM_COMMAND && code == BN_CLICKED) group_->Picked(i_);
  }
  // An item chosen before the window was made shows as chosen. (The
  // group's frame lets the mouse through to the button.)
  void CreateWnd() override {
    StdControl::CreateWnd();
    if (!HandleAllocated()) return;
    if (group_->index_ == i_) SendMessageA(Handle(), BM_SETCHECK, BST_CHECKED, 0);
  }

 private:
  TRadioGroup* group_;
  int i_;
};

TRadioGroup::TRadioGroup(TWinControl* parent, const std::string& caption, int left, int top, int width, int height)
    : StdControl(parent, "BUTTON", BS_GROUPBOX, left, top, width, height, caption) {}

TRadioGroup::~TRadioGroup() {
  // The group holds the only list of these buttons, and each points back to it, so they must not
  // outlive it.
  for (StdControl* b : buttons_) delete b;
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  items_ = items;
  // The choice is kept by position, not by text: index 1 survives a new list of two, index 2
  // becomes -1.
  if (index_ >= static_cast<int>(items_.size())) index_ = -1;
  Rebuild();
}

void TRadioGroup::SetColumns(int n) {
  columns_ = std::max(1, n);
  Rebuild();
}

void TRadioGroup::Rebuild() {
  for (StdControl* b : buttons_) delete b;
  buttons_.clear();
  const int n = static_cast<int>(items_.size());
  if (n == 0) return;
  // Rounded up, and filled column by column. Five items in two columns give (5 + 2 - 1) / 2 = 3
  // rows, so item 4 lands in column 1, row 1. SetColumns keeps columns_ at 1 or more, so the
  // division holds.
  const int rows = (n + columns_ - 1) / columns_;
  const int col_w = (Width() - 16) / columns_;
  const int row_h = std::max(17, (Height() - 24) / std::max(1, rows));
  for (int i = 0; i < n; ++i) {
    const int col = i / rows, row = i % rows;
    buttons_.push_back(new Radio(this, i, Left() + 8 + col * col_w, Top() + 16 + row * row_h, col_w - 4, 17));
  }
  // Needed when the parent already has its window: the button's window is then made inside
  // StdControl's constructor, where Radio::CreateWnd is not yet in force, so the mark has to be
  // set here.
  SetItemIndex(index_);
}

void TRadioGroup::SetItemIndex(int i) {
  index_ = (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1;
  for (std::size_t k = 0; k < buttons_.size(); ++k) {
    StdControl* b = buttons_[k];
    if (b->HandleAllocated())
      SendMessageA(b->Handle(), BM_SETCHECK, static_cast<int>(k) == index_ ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void TRadioGroup::Picked(int i) {
  SetItemIndex(i);
  if (OnClick) OnClick(this);
}
