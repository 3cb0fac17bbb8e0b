// The common part of every control of a form: visibility, enabled state,
// index in a control array, and the notifications a container passes on
// (WM_COMMAND codes of buttons and edits, WM_HSCROLL codes of sliders); the
// component kit's Widget<Base> and pass-on, with the control arrays of forms.
#pragma once

#include "stdcontrol.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

using Event = std::function<void()>;

// The kit's notification pass-on and control wrapper under the runtime's names.
using ::NotifyTarget;
using ::PassToControl;
template <class Base>
using Widget = ::Widget<Base>;

// Controls of the same kind and name, told apart by their index; each event
// of an element reaches the array's procedure with the element's index.
template <class T>
class ControlArray {
 public:
  template <class... A>
  T& Add(A&&... args) {
    items_.push_back(std::make_unique<T>(std::forward<A>(args)...));
    items_.back()->Index = static_cast<int>(items_.size()) - 1;
    return *items_.back();
  }
  T& operator()(int i) { return *items_.at(static_cast<size_t>(i)); }
  int Count() const { return static_cast<int>(items_.size()); }
  int LBound() const { return 0; }
  int UBound() const { return Count() - 1; }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace forms
