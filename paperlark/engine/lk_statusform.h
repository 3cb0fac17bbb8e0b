// What the status components (the fax status window and the print status
// window) share: the Position, Ctl3D and Visible of the form that shows
// them, taken from the form when it is made and passed on when they change.
#pragma once

#include "component.h"
#include "controls.h"

namespace lark {

class TLarkStatusFormComponent : public TComponent {
 public:
  using TComponent::TComponent;
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) {
    if (p == position_) return;
    position_ = p;
    if (form_) form_->Position = p;
  }
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool on) {
    if (on == ctl3d_) return;
    ctl3d_ = on;
    if (form_) form_->Ctl3D = on;
  }
  bool Visible() const { return visible_; }
  void SetVisible(bool on) {
    // The form's own state counts too: its close box hides it.
    if (on == visible_ && (!form_ || form_->Visible() == on)) return;
    visible_ = on;
    if (!form_) return;
    if (on) form_->Show();
    else form_->Hide();
  }

 protected:
  // The form is made: its values become the component's.
  void TakeFormProperties(TForm* form) {
    form_ = form;
    if (!form) return;
    position_ = form->Position;
    ctl3d_ = form->Ctl3D;
    visible_ = form->Visible();
  }
  TForm* form_ = nullptr;

 private:
  TPosition position_ = poDesigned;
  bool ctl3d_ = true;
  bool visible_ = false;
};

}  // namespace lark
