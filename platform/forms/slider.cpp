// The slider on the trackbar: range and position kept across unloads, and
// the trackbar's WM_HSCROLL codes turned into Scroll, Change and Click.
#include "slider.h"

#include <algorithm>

namespace forms {

Slider::Slider(TWinControl* parent, int left, int top, int width, int height, int min, int max)
    : Widget<TWinControl>(parent), min_(min), max_(max) {
  SetBounds(left, top, width, height);
}

void Slider::CreateParams(TCreateParams& p) {
  Widget<TWinControl>::CreateParams(p);
  p.WinClassName = TRACKBAR_CLASS;
  p.Style |= TBS_HORZ | WS_TABSTOP;
}

// Each new window starts with the trackbar's own defaults, so the kept state is sent again. The
// range goes before the position, because the trackbar limits a position to its current range.
void Slider::CreateWnd() {
  Widget<TWinControl>::CreateWnd();
  if (!HandleAllocated()) return;
  SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min_);
  SendMessageA(Handle(), TBM_SETRANGEMAX, FALSE, max_);
  SendMessageA(Handle(), TBM_SETPAGESIZE, 0, LargeChange);
  SendMessageA(Handle(), TBM_SETLINESIZE, 0, SmallChange);
  SendMessageA(Handle(), TBM_SETPOS, TRUE, value_);
}

int Slider::Value() const {
  auto* self = const_cast<Slider*>(this);
  return self->HandleAllocated() ? static_cast<int>(SendMessageA(self->Handle(), TBM_GETPOS, 0, 0)) : value_;
}

void Slider::SetValue(int v) {
  // reported_ moves along with value_, so a later TB_ENDTRACK sees no difference and runs no
  // Change for a move made in code.
  value_ = reported_ = std::clamp(v, min_, max_);
  if (HandleAllocated()) SendMessageA(Handle(), TBM_SETPOS, TRUE, value_);
}

void Slider::SetRange(int min, int max) {
  min_ = min;
  // std::clamp needs ordered bounds, so a reversed range collapses: SetRange(5, 2) gives 5 to 5.
  max_ = std::max(min, max);
  if (HandleAllocated()) {
    SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min_);
    SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max_);
  }
  // Puts the position back inside the new range: 8 becomes 5 when the range shrinks to 0..5.
  SetValue(value_);
}

void Slider::Notify(UINT msg, WORD code) {
  if (msg != WM_HSCROLL) return;
  value_ = Value();
  if (code == TB_THUMBTRACK) {
    if (Scroll) Scroll();
    return;
  }
  // Codes other than the end of a move just refresh value_, so a long drag gives one Change at
  // most.
  if (code != TB_ENDTRACK) return;
  if (value_ != reported_) {
    reported_ = value_;
    if (Change) Change();
  }
  if (Click) Click();
}

}  // namespace forms
