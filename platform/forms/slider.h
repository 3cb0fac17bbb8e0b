// The slider, on the platform's trackbar. Value set in code moves the thumb
// without events; a move by the user runs Scroll while the thumb is dragged,
// then Change (when the value changed) and Click once the move ends.
#pragma once

#include "control.h"

namespace forms {

class Slider : public Widget<TWinControl> {
 public:
  Slider(TWinControl* parent, int left, int top, int width, int height, int min = 0, int max = 10);
  int Value() const;
  void SetValue(int v);
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  int LargeChange = 5, SmallChange = 1;
  Event Change, Click, Scroll;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void Notify(UINT msg, WORD code) override;

 private:
  int min_, max_, value_ = 0, reported_ = 0;
};

}  // namespace forms
