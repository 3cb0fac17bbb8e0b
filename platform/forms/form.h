// A form: a top-level window built in code. Its constructor makes the
// controls and binds each control event to a member function; Load makes
// the window and runs Form_Load, Show shows it (loading it first) and
// activates it, Hide hides it, Unload runs Form_Unload and destroys the
// window (the form may be loaded again). Menus are built in code as well.
#pragma once

#include "app.h"
#include "control.h"
#include "menus.h"

#include <memory>
#include <string>
#include <vector>

namespace forms {

// A menu or menu item of a form: an item of the kit's menu bar whose
// choice runs Click.
class MenuItem {
 public:
  explicit MenuItem(TMenuItem* item);
  MenuItem& Add(const std::string& caption);
  const std::string& Caption() const { return item_->Caption(); }
  UINT Id() const { return item_->Command(); }
  Event Click;

 private:
  TMenuItem* item_;  // the form's menu bar owns it
  std::vector<std::unique_ptr<MenuItem>> items_;
};

constexpr int vbNormal = 0, vbMinimized = 1, vbMaximized = 2;

class Form : public TForm {
 public:
  Form();
  ~Form() override;

  void Load();
  void Show();
  void Hide();
  void Unload();
  bool IsLoaded() const { return loaded_; }
  bool Visible() const;

  std::string CaptionText() const { return Caption; }
  void SetCaption(const std::string& c);
  // Size and place in twips (the outer size of the window).
  int WidthTwips() const { return PixelsToTwips(Width()); }
  int HeightTwips() const { return PixelsToTwips(Height()); }
  void SetWidthTwips(int twips);
  void SetHeightTwips(int twips);
  int WindowState() const;
  void SetWindowState(int state);
  // With key preview (the kit's KeyPreview) the form sees every typed
  // character before its controls (Form_KeyPress).

  MenuItem& AddMenu(const std::string& caption);

  // For a message loop: the kit's share of a message (key preview, menu
  // shortcuts); true when it was used up (a Form_KeyPress set the key to 0).
  static bool PreviewKey(MSG& m);
  static int LoadedCount();
  static HWND ActiveHandle();

 protected:
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Unload() {}
  virtual void Form_KeyPress(int& key_ascii) {}
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Activated();
  bool loaded_ = false;
  TMainMenu* bar_ = nullptr;  // owned by the form
  std::vector<std::unique_ptr<MenuItem>> menus_;
};

}  // namespace forms
