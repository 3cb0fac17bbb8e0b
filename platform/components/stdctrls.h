// The kit's standard controls on StdControl: TEdit, TCheckBox, TComboBox
// (drop-down list), TListBox, TBitBtn and TRadioGroup. Their events run on
// the notifications their container passes on; values set in code do not
// run the events except where the kit always did (a check box's OnClick).
#pragma once

#include "stdcontrol.h"

#include <string>
#include <vector>

// Modal results of buttons and forms.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

class TEdit : public StdControl {
 public:
  explicit TEdit(TWinControl* parent, int left = 0, int top = 0, int width = 121, int height = 21);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int n);  // 0: no limit
  TNotifyEvent OnChange;

 protected:
  void CreateWnd() override;
  void Notify(UINT msg, WORD code) override;

 private:
  int max_length_ = 0;
};

class TCheckBox : public StdControl {
 public:
  TCheckBox(TWinControl* parent, const std::string& caption, int left = 0, int top = 0, int width = 97,
            int height = 17);
  bool Checked() const;
  void SetChecked(bool on);  // runs OnClick when the state changes
  TNotifyEvent OnClick;

 protected:
  void CreateWnd() override;
  void Notify(UINT msg, WORD code) override;

 private:
  bool checked_ = false;
};

// A list of texts with one chosen (ItemIndex -1: none).
class TListControl : public StdControl {
 public:
  TListControl(TWinControl* parent, const char* cls, DWORD style, int left, int top, int width, int height);
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(const std::vector<std::string>& items);
  void Add(const std::string& item);
  void Clear();
  int ItemIndex() const;
  void SetItemIndex(int i);

 protected:
  void CreateWnd() override;
  int index_ = -1;

 private:
  bool combo_;
  std::vector<std::string> items_;
};

class TComboBox : public TListControl {
 public:
  explicit TComboBox(TWinControl* parent, int left = 0, int top = 0, int width = 145, int height = 120);
  std::string ItemText() const;  // the chosen item's text ("" when none)
  TNotifyEvent OnChange;

 protected:
  void Notify(UINT msg, WORD code) override;
};

class TListBox : public TListControl {
 public:
  explicit TListBox(TWinControl* parent, int left = 0, int top = 0, int width = 121, int height = 97);
  TNotifyEvent OnClick, OnDblClick;

 protected:
  void Notify(UINT msg, WORD code) override;
};

class TBitBtn : public StdControl {
 public:
  TBitBtn(TWinControl* parent, const std::string& caption, int left = 0, int top = 0, int width = 75,
          int height = 25);
  // Enter in a modal form presses the Default button, Escape the Cancel one.
  bool Default = false, Cancel = false;
  // Given to the form when clicked (mrNone: the form stays).
  int ModalResult = mrNone;
  void Click();  // what a click of the user does
  TNotifyEvent OnClick;

 protected:
  void Notify(UINT msg, WORD code) override;
};

// A group box with a radio button per item, laid out in Columns.
class TRadioGroup : public StdControl {
 public:
  TRadioGroup(TWinControl* parent, const std::string& caption, int left, int top, int width, int height);
  ~TRadioGroup() override;
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(const std::vector<std::string>& items);
  int Columns() const { return columns_; }
  void SetColumns(int n);
  int ItemIndex() const { return index_; }
  void SetItemIndex(int i);
  // The radio button of an item (for tests and the user's click).
  StdControl* Button(int i) const { return buttons_.at(static_cast<std::size_t>(i)); }
  TNotifyEvent OnClick;

 private:
  class Radio;
  void Rebuild();
  void Picked(int i);
  std::vector<std::string> items_;
  std::vector<StdControl*> buttons_;
  int columns_ = 1;
  int index_ = -1;
};
