// The painted controls of the forms runtime, on the component kit's
// TKitControl: frames and 3-D panels (containers with a caption), ribbon
// buttons (toggles that stay down, one of a group at a time) and picture
// boxes showing one of the runtime's own small pictures.
#pragma once

#include "control.h"
#include "kitcontrols.h"

namespace forms {

// A container: passes its children's notifications on, as a form does.
class KitContainer : public Widget<TKitControl> {
 public:
  KitContainer(TWinControl* parent, int left, int top, int width, int height, const std::string& caption);
  Event Click;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
};

class Frame : public KitContainer {
 public:
  using KitContainer::KitContainer;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

// A 3-D panel: raised or inset bevel, caption centred (or at the top with
// children below it when AlignTop).
class Panel3D : public KitContainer {
 public:
  using KitContainer::KitContainer;
  bool Inset = true;
  bool CaptionTop = false;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

// A toggle button that stays down; pressing one of a group raises the others.
class RibbonButton : public Widget<TKitControl> {
 public:
  RibbonButton(TWinControl* parent, int left, int top, int width, int height, const std::string& caption);
  bool Value() const { return down_; }
  void SetValue(bool down);
  void Press();  // what a click of the user does
  Event Click;
  std::vector<RibbonButton*>* Group = nullptr;

 protected:
  void Paint(HDC dc, const RECT& client) override;

 private:
  bool down_ = false;
};

enum class Picture { None, PowerOff, PowerOn, OnHook, OffHook };

class PictureBox : public Widget<TKitControl> {
 public:
  PictureBox(TWinControl* parent, int left, int top, int width, int height, Picture picture = Picture::None);
  Picture Image() const { return picture_; }
  void SetImage(Picture p);
  Event Click;

 protected:
  void Paint(HDC dc, const RECT& client) override;

 private:
  Picture picture_;
};

}  // namespace forms
