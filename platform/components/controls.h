// Windowed controls of the component kit: TWinControl owns a window of the
// platform, subclasses it so every message reaches the control first
// (WndProc), and passes what it does not handle to the window's own
// procedure. TForm is a top-level window.
#pragma once

#include "component.h"

#include "win32.h"

#include <map>

struct TCreateParams {
  std::string Caption;
  DWORD Style = 0, ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = 0;
  void* Param = nullptr;
  std::string WinClassName;
};

// Registers a window class of the kit once (DefWindowProc, arrow cursor).
void RegisterKitClass(const char* name, HBRUSH background);

class TWinControl : public TComponent {
 public:
  explicit TWinControl(TComponent* owner = nullptr);
  ~TWinControl() override;

  HWND Handle();  // created on first use
  bool HandleAllocated() const { return wnd_ != 0; }
  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* p);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int l, int t, int w, int h);
  // Destroys the window (it is made again on next use).
  void DestroyHandle();
  void RecreateWnd();
  LRESULT Perform(UINT msg, WPARAM wp, LPARAM lp);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TWinControl* Child(int i) const { return children_[static_cast<size_t>(i)]; }

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  // Every message of the window; the default passes it on (DefaultHandler).
  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultHandler(UINT msg, WPARAM wp, LPARAM lp);

 private:
  static LRESULT CALLBACK KitProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static std::map<HWND, TWinControl*>& Controls();
  HWND wnd_ = 0;
  WNDPROC forward_ = nullptr;
  TWinControl* parent_ = nullptr;
  std::vector<TWinControl*> children_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// A top-level window of the kit.
// Its children's notifications are passed on to them (PassToControl).
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner = nullptr);
  std::string Caption;
  // Shows the form and runs messages until ModalResult is set (a button's
  // ModalResult, Enter on the Default button, Escape on the Cancel one, or
  // closing the window: mrCancel); the form is hidden again.
  int ShowModal();
  int ModalResult = 0;
  // Shown normal or maximised (kept for a window not shown yet).
  enum TWindowState { wsNormal, wsMinimized, wsMaximized };
  TWindowState WindowState() const;
  void SetWindowState(TWindowState s);
  void Show();

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool modal_ = false;
  TWindowState state_ = wsNormal;
};
