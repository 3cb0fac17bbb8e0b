// TWinControl and TForm: windows made from CreateParams and subclassed by
// the kit.
#include "controls.h"

#include "stdctrls.h"

#include <algorithm>

void RegisterKitClass(const char* name, HBRUSH background) {
  WNDCLASSA existing;
  if (GetClassInfoA(0, name, &existing)) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

namespace {
const char kFormClass[] = "KitForm";
}  // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

TWinControl::~TWinControl() {
  for (TWinControl* c : children_) c->parent_ = nullptr;
  SetParent(nullptr);
  DestroyHandle();
}

std::map<HWND, TWinControl*>& TWinControl::Controls() {
  static std::map<HWND, TWinControl*> m;
  return m;
}

LRESULT CALLBACK TWinControl::KitProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = Controls().find(hwnd);
  if (it == Controls().end()) return DefWindowProcA(hwnd, msg, wp, lp);
  return it->second->WndProc(msg, wp, lp);
}

void TWinControl::SetParent(TWinControl* p) {
  if (parent_) std::erase(parent_->children_, this);
  parent_ = p;
  if (!p) return;
  p->children_.push_back(this);
  if (wnd_) ::SetParent(wnd_, p->Handle());
  else if (p->HandleAllocated()) Handle();
}

void TWinControl::SetBounds(int l, int t, int w, int h) {
  left_ = l, top_ = t, width_ = w, height_ = h;
  if (wnd_) MoveWindow(wnd_, l, t, w, h, TRUE);
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Style = parent_ ? (WS_CHILD | WS_VISIBLE) : WS_OVERLAPPEDWINDOW;
  params.X = left_, params.Y = top_, params.Width = width_, params.Height = height_;
  params.WndParent = parent_ ? parent_->Handle() : 0;
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  HWND w = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                           p.Height, p.WndParent, 0, 0, p.Param);
  if (!w) return;
  wnd_ = w;
  Controls()[w] = this;
  forward_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KitProc)));
  // A parent's window brings its children's windows with it.
  for (TWinControl* c : children_) c->Handle();
}

HWND TWinControl::Handle() {
  if (!wnd_) CreateWnd();
  return wnd_;
}

void TWinControl::DestroyHandle() {
  if (!wnd_) return;
  // The children's windows go first, so no control keeps the handle of a
  // window that its parent's destruction took with it.
  for (TWinControl* c : children_) c->DestroyHandle();
  HWND w = wnd_;
  // The window's own procedure sees its destruction; the control no longer does.
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(forward_));
  Controls().erase(w);
  wnd_ = 0;
  DestroyWindow(w);
}

void TWinControl::RecreateWnd() {
  if (!wnd_) return;
  DestroyHandle();
  CreateWnd();
}

LRESULT TWinControl::Perform(UINT msg, WPARAM wp, LPARAM lp) { return WndProc(msg, wp, lp); }

LRESULT TWinControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) { return DefaultHandler(msg, wp, lp); }

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wp, LPARAM lp) {
  if (!wnd_) return 0;
  return forward_ ? CallWindowProcA(forward_, wnd_, msg, wp, lp) : DefWindowProcA(wnd_, msg, wp, lp);
}

TForm::TForm(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 640, 480); }

void TForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  RegisterKitClass(kFormClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  params.WinClassName = kFormClass;
  params.Caption = Caption;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r; PassToControl(msg, wp, lp, &r)) return r;
  if (msg == WM_CLOSE && modal_) {
    ModalResult = mrCancel;
    return 0;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

namespace {

TBitBtn* find_button(TWinControl* c, bool want_default) {
  for (int i = 0; i < c->ChildCount(); ++i) {
    TWinControl* k = c->Child(i);
    if (auto* b = dynamic_cast<TBitBtn*>(k); b && b->Enabled() && (want_default ? b->Default : b->Cancel)) return b;
    if (TBitBtn* b = find_button(k, want_default)) return b;
  }
  return nullptr;
}

}  // namespace

TForm::TWindowState TForm::WindowState() const {
  auto* self = const_cast<TForm*>(this);
  if (!self->HandleAllocated() || !IsWindowVisible(self->Handle())) return state_;
  return IsIconic(self->Handle()) ? wsMinimized : IsZoomed(self->Handle()) ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState s) {
  state_ = s;
  if (HandleAllocated() && IsWindowVisible(Handle()))
    ShowWindow(Handle(), s == wsMaximized ? SW_SHOWMAXIMIZED : s == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TForm::Show() {
  ShowWindow(Handle(), state_ == wsMaximized ? SW_SHOWMAXIMIZED : state_ == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOW);
}

int TForm::ShowModal() {
  ModalResult = mrNone;
  modal_ = true;
  HWND h = Handle();
  Show();
  MSG m;
  while (ModalResult == mrNone && IsWindow(h) && GetMessageA(&m, 0, 0, 0) > 0) {
    if (m.message == WM_KEYDOWN && (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE) &&
        (m.hwnd == h || IsChild(h, m.hwnd))) {
      if (TBitBtn* b = find_button(this, m.wParam == VK_RETURN)) {
        b->Click();
        continue;
      }
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  modal_ = false;
  if (IsWindow(h)) ShowWindow(h, SW_HIDE);
  return ModalResult;
}
