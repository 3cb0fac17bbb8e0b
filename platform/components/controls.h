// Windowed controls of the component kit: TWinControl owns a window of the
// platform, subclasses it so every message reaches the control first
// (WndProc), and passes what it does not handle to the window's own
// procedure. TForm is a top-level window.
#pragma once

#include "component.h"

#include "win32.h"

#include <functional>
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

// Where a control goes in its parent: at an edge (taking the parent's whole
// width or height there) or filling what the aligned others leave.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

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
  // The control of a window of the kit (null for another window).
  static TWinControl* FromHandle(HWND h);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  // Places the aligned children in the client area (in the order they
  // were added, edges first, then the client one).
  void Realign();
  // Shown in the application's hint when the mouse is over the control.
  std::string Hint;
  // Whether the control takes part in alignment (visible).
  virtual bool Showing() const { return true; }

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
  TAlign align_ = alNone;
};

class TMainMenu;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsSizeable, bsDialog, bsSingle };
// Where a form is put when it is shown: where its bounds say, or centred on
// the screen (each time it comes up from hidden).
enum TPosition { poDesigned, poScreenCenter };
// BorderIcons bits.
constexpr int biSystemMenu = 1, biMinimize = 2, biMaximize = 4;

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
  void Hide();
  bool Visible();
  void SetCaption(const std::string& c);

  // The colour of the client area.
  COLORREF Color = RGB(255, 255, 255);
  // Frame and place, used when the window is made.
  TFormBorderStyle BorderStyle = bsSizeable;
  int BorderIcons = biSystemMenu | biMinimize | biMaximize;
  bool StayOnTop = false;
  TPosition Position = poDesigned;
  // Controls with sunken three-dimensional edges: the only look the kit
  // draws, so the flag is carried (components hand it to their forms) and
  // changes nothing on the screen.
  bool Ctl3D = true;
  // The form's menu bar (owned by the caller, usually the form).
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* m);
  // The class name placements and centring go by ("TMainScreen").
  std::string ClassName = "TForm";

  // Asks OnCloseQuery, then OnClose decides what the close does: hide
  // (the default), free (the owner of the form deletes it after the close:
  // Released()), minimise or nothing. A modal form ends with mrCancel; it
  // is asked the same when any modal result ends it.
  void Close();
  bool Released() const { return released_; }
  std::function<void(TComponent*, bool&)> OnCloseQuery;
  std::function<void(TComponent*, TCloseAction&)> OnClose;
  // Each time the form becomes the active window.
  TNotifyEvent OnActivate;
  // The form sees a key before the focused control when KeyPreview is set;
  // a key set to 0 goes no further.
  bool KeyPreview = false;
  std::function<void(TComponent*, WORD&)> OnKeyDown;
  // With KeyPreview, each typed character of a control of the form (its
  // WM_CHAR) before the control; a character set to 0 goes no further.
  std::function<void(TComponent*, char&)> OnKeyPress;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  friend bool KitPreviewMessage(MSG& m);
  bool AskClose(TCloseAction& action);
  bool modal_ = false;
  bool released_ = false;
  TWindowState state_ = wsNormal;
  TMainMenu* menu_ = nullptr;
};

// The kit's share of every message before it is dispatched (the message
// loop of TApplication, modal forms and the forms runtime call it): the
// forms' key preview, menu shortcuts, and the hook below. True when the message was used up.
bool KitPreviewMessage(MSG& m);
// One message of a kit loop: the kit's share, then translated and dispatched.
void KitDispatchMessage(MSG& m);
// Tests: runs when a form starts its modal loop (shown and activated); it
// may drive the form, and a ModalResult it sets ends the loop at once.
void SetModalHook(std::function<void(TForm&)> hook);
// One more look at every message (TApplication's hints); null removes it.
void SetKitMessageHook(void (*hook)(const MSG&));
