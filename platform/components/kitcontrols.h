// The kit's painted controls: label, group box, button and meter, each a
// small window of the kit's own class that paints itself with platform/gdi.
#pragma once

#include "controls.h"

// Drawing of the painted controls: fills, frames, text in the GUI font, a
// one-pixel bevel (raised or lowered).
namespace kit {
constexpr COLORREF kFace = RGB(192, 192, 192), kShadow = RGB(128, 128, 128), kFill = RGB(0, 0, 128);
void Fill(HDC dc, const RECT& r, COLORREF c);
void Frame(HDC dc, const RECT& r, COLORREF c);
void Text(HDC dc, const std::string& s, RECT r, UINT format, COLORREF color = RGB(0, 0, 0));
void Bevel(HDC dc, const RECT& r, bool raised);
}  // namespace kit

// Base of the painted controls: a child window whose WM_PAINT calls Paint.
class TKitControl : public TWinControl {
 public:
  explicit TKitControl(TComponent* owner = nullptr) : TWinControl(owner) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& c);
  TNotifyEvent OnClick;

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  virtual void Paint(HDC dc, const RECT& client) = 0;

 public:
  void Repaint();

 protected:

 private:
  std::string caption_;
};

class TLabel : public TKitControl {
 public:
  using TKitControl::TKitControl;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

class TGroupBox : public TKitControl {
 public:
  using TKitControl::TKitControl;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

class TButton : public TKitControl {
 public:
  using TKitControl::TKitControl;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

// A progress bar: Progress of Max filled from the left.
class TMeter : public TKitControl {
 public:
  using TKitControl::TKitControl;
  int Progress() const { return progress_; }
  void SetProgress(int p);
  int Max() const { return max_; }
  void SetMax(int m);
  // What StepIt adds to the progress (it stops at the maximum).
  int Step = 10;
  void StepIt() { SetProgress(progress_ + Step); }

 protected:
  void Paint(HDC dc, const RECT& client) override;

 private:
  int progress_ = 0, max_ = 100;
};
