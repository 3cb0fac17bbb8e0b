// The editor's toolbar: font name and size boxes (the screen's fonts, sizes
// from 8), normal, bold, italic, underline, four alignments, copy, cut,
// paste and spell, and buttons the form adds.
#pragma once

#include "extctrls.h"
#include "richedit.h"
#include "stdctrls.h"

#include <memory>
#include <vector>

namespace richtext {

class TRichToolBar : public TPanel {
 public:
  TRichToolBar(TWinControl* parent, TRichText* editor);
  ~TRichToolBar() override;
  TRichText* Editor() const { return editor_; }
  // A button of the form's own after the standard ones.
  TExplorerButton* AddButton(const std::string& caption, const std::string& hint);
  // Shows the attributes at the editor's caret.
  void Update();

  TComboBox* FontName() { return fontName_; }
  TComboBox* FontSize() { return fontSize_; }
  // The standard buttons by caption ("B", "I", "U", "Left", ...).
  TExplorerButton* Button(const std::string& caption);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // Puts the buttons in rows as wide as the toolbar, the boxes and the
  // first buttons on the first; the toolbar grows by a row for each row
  // more, so that no button is left off where the user cannot see it.
  void Flow(int width);
  TExplorerButton* Make(const std::string& caption, const std::string& hint, int width, TNotifyEvent click);
  void Apply(const std::function<void(TCharAttr&)>& change);
  void Align(TAlign a);
  TRichText* editor_;
  TComboBox* fontName_ = nullptr;
  TComboBox* fontSize_ = nullptr;
  std::vector<TExplorerButton*> buttons_;
  std::vector<int> places_;  // where each button stands in one long row
  // The boxes and buttons, freed with the toolbar (its children).
  std::vector<std::unique_ptr<TWinControl>> owned_;
  template <class T>
  T* Own(T* c) {
    owned_.emplace_back(c);
    return c;
  }
  int next_ = 0;
  bool updating_ = false;
};

}  // namespace richtext
