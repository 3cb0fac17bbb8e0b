// TWinControl and TForm: windows made from CreateParams and subclassed by
// the kit.
#include "controls.h"

#include "application.h"
#include "menus.h"
#include "stdctrls.h"

#include <algorithm>

// Gives each control object a platform window and brings that window's messages back to the
// object. CreateParams collects style and place; CreateWnd makes the window, enters it in a shared
// map from handle to control and puts KitProc in front of the window's own procedure. A message
// then runs from KitProc to the virtual WndProc, and what is left over goes through DefaultHandler
// to the saved procedure. Forms add closing, menus and a modal loop; KitPreviewMessage must see a
// message before it is translated, or previewed keys and shortcuts come too late.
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
  // The children only lose their pointer to this parent; children_ still lists them, so
  // DestroyHandle below can take down their windows first. The handle must go with the object, or
  // KitProc would call a dead control.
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
  LRESULT r = it->second->WndProc(msg, wp, lp);
  // The handler may have destroyed the window or the control, so the map is asked again instead of
  // reusing the iterator. Aligning comes last, once the control has reacted to its new size.
  if (msg == WM_SIZE)
    if (auto again = Controls().find(hwnd); again != Controls().end()) again->second->Realign();
  return r;
}

TWinControl* TWinControl::FromHandle(HWND h) {
  auto it = Controls().find(h);
  return it == Controls().end() ? nullptr : it->second;
}

void TWinControl::SetAlign(TAlign a) {
  align_ = a;
  if (parent_) parent_->Realign();
}

// Each placed child cuts its share off r, so later passes see only what is left. In a client area
// of 200 by 100, a top child 20 high leaves 80 below it; a left child 50 wide then gets (0, 20)
// sized 50 by 80, and a client child gets (50, 20) sized 150 by 80.
void TWinControl::Realign() {
  if (!wnd_) return;
  RECT r;
  GetClientRect(wnd_, &r);
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TWinControl* c : children_) {
      if (c->align_ != pass || !c->Showing()) continue;
      const int w = r.right - r.left, h = r.bottom - r.top;
      switch (pass) {
        case alTop: c->SetBounds(r.left, r.top, w, c->height_), r.top += c->height_; break;
        case alBottom: c->SetBounds(r.left, r.bottom - c->height_, w, c->height_), r.bottom -= c->height_; break;
        case alLeft: c->SetBounds(r.left, r.top, c->width_, h), r.left += c->width_; break;
        case alRight: c->SetBounds(r.right - c->width_, r.top, c->width_, h), r.right -= c->width_; break;
        default: c->SetBounds(r.left, r.top, std::max(0, w), std::max(0, h)); break;
      }
    }
  }
}

// While neither side has a window none is made; the parent's CreateWnd does it later. Setting the
// same parent again moves the control to the end of the child list, and so of the alignment order.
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
  if (wnd_) return;
  TCreateParams p;
  CreateParams(p);
  HWND w = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                           p.Height, p.WndParent, 0, 0, p.Param);
  if (!w) return;
  // wnd_ is set before the children are asked for their windows: a child's CreateParams calls
  // Handle() on this control, which would otherwise start a second creation.
  wnd_ = w;
  Controls()[w] = this;
  // Messages sent during CreateWindowExA went to the class's own procedure, not to WndProc. A
  // WM_SIZE among them aligned nothing, so Realign is called by hand at the end.
  forward_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KitProc)));
  // A parent's window brings its children's windows with it.
  for (TWinControl* c : children_) c->Handle();
  Realign();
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
  // The map entry and wnd_ are cleared before DestroyWindow, so code that runs during the
  // destruction sees a control without a window.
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
  // Without a parent the base style is WS_OVERLAPPEDWINDOW, with sizing frame and both boxes. The
  // other border styles replace it outright: a bsDialog form with every BorderIcons bit set gets a
  // caption and system menu, but no boxes.
  if (BorderStyle != bsSizeable) {
    params.Style = WS_OVERLAPPED | WS_CAPTION;
    if (BorderStyle == bsDialog) params.ExStyle |= WS_EX_DLGMODALFRAME;
  }
  if (BorderIcons & biSystemMenu) params.Style |= WS_SYSMENU;
  if (!(BorderIcons & biMinimize)) params.Style &= ~WS_MINIMIZEBOX;
  if (!(BorderIcons & biMaximize)) params.Style &= ~WS_MAXIMIZEBOX;
  if (BorderStyle == bsSizeable && (BorderIcons & biMinimize)) params.Style |= WS_MINIMIZEBOX;
  if (StayOnTop) params.ExStyle |= WS_EX_TOPMOST;
}

void TForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (menu_ && HandleAllocated()) {
    menu_->Window = Handle();
    ::SetMenu(Handle(), menu_->Handle());
  }
}

void TForm::SetMenu(TMainMenu* m) {
  menu_ = m;
  if (!HandleAllocated()) return;
  if (m) m->Window = Handle();
  ::SetMenu(Handle(), m ? m->Handle() : 0);
}

void TForm::SetCaption(const std::string& c) {
  Caption = c;
  if (HandleAllocated()) SetWindowTextA(Handle(), c.c_str());
}

void TForm::Hide() {
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

bool TForm::Visible() { return HandleAllocated() && IsWindowVisible(Handle()); }

// Asks the form whether it may close and what its close does; false when
// it stays up.
bool TForm::AskClose(TCloseAction& action) {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  if (!can_close) return false;
  action = caHide;
  if (OnClose) OnClose(this, action);
  return action != caNone;
}

void TForm::Close() {
  // A modal form is asked by its loop, as for every modal result.
  if (modal_) {
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return;
  }
  TCloseAction action = caHide;
  if (!AskClose(action)) return;
  if (action == caMinimize) {
    SetWindowState(wsMinimized);
    return;
  }
  Hide();
  // Only a flag is raised: Close may be running inside this form's own WndProc, and deleting the
  // object here would pull it from under its callers.
  if (action == caFree) released_ = true;
  if (Application().MainForm == this) Application().Terminate();
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r; PassToControl(msg, wp, lp, &r)) return r;
  switch (msg) {
    // Returning 0 keeps the default procedure from destroying the window; Close decides what
    // becomes of it.
    case WM_CLOSE: Close(); return 0;
    case WM_COMMAND:
      if (lp == 0 && menu_ && menu_->DispatchCommand(LOWORD(static_cast<DWORD>(wp)))) return 0;
      break;
    case WM_MENUSELECT:
      if (menu_) {
        TMenuItem* i = menu_->FindItem(LOWORD(static_cast<DWORD>(wp)));
        Application().SetHint(i ? i->Hint : "");
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(static_cast<DWORD>(wp)) != WA_INACTIVE && OnActivate) OnActivate(this);
      break;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(Handle(), &r);
      HBRUSH b = CreateSolidBrush(Color);
      FillRect(static_cast<HDC>(wp), &r, b);
      DeleteObject(b);
      return 1;
    }
    default: break;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

namespace {
void (*g_message_hook)(const MSG&) = nullptr;
std::function<void(TForm&)>& modal_hook() {
  static std::function<void(TForm&)> hook;
  return hook;
}

// The climb starts at the window itself and passes over windows that are no kit controls, so a
// foreign window inside a form still leads to that form.
TForm* form_of(HWND h) {
  for (; h; h = GetParent(h))
    if (auto* f = dynamic_cast<TForm*>(TWinControl::FromHandle(h))) return f;
  return nullptr;
}
}  // namespace

void SetKitMessageHook(void (*hook)(const MSG&)) { g_message_hook = hook; }
void SetModalHook(std::function<void(TForm&)> hook) { modal_hook() = std::move(hook); }

// The modifier keys as the messages taken so far say (the state of the
// keyboard may be ahead of the queue: Ctrl can be up again before its X is
// taken).
namespace {
bool g_modifier_down[3] = {false, false, false};  // Ctrl, Shift, Alt
bool modifier(int i, int vk) { return g_modifier_down[i] || GetKeyState(vk) < 0; }
}  // namespace

bool KitPreviewMessage(MSG& m) {
  if (g_message_hook) g_message_hook(m);
  if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP) {
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const WPARAM vks[3] = {VK_CONTROL, VK_SHIFT, VK_MENU};
    for (int i = 0; i < 3; ++i)
      if (m.wParam == vks[i]) g_modifier_down[i] = down;
  }
  if (m.message == WM_CHAR && m.hwnd) {
    TForm* f = form_of(m.hwnd);
    if (!f || !f->KeyPreview || !f->OnKeyPress || m.hwnd == f->Handle()) return false;
    char c = static_cast<char>(m.wParam);
    f->OnKeyPress(f, c);
    if (c == 0) return true;
    // The cast goes through unsigned char because char may be signed: 0xE9 would be -23 and widen
    // to a huge wParam.
    m.wParam = static_cast<unsigned char>(c);
    return false;
  }
  if (m.message != WM_KEYDOWN || !m.hwnd) return false;
  TForm* f = form_of(m.hwnd);
  if (!f) return false;
  if (f->KeyPreview && f->OnKeyDown) {
    WORD key = static_cast<WORD>(m.wParam);
    f->OnKeyDown(f, key);
    // Returning true also makes the caller skip TranslateMessage, so a swallowed key yields no
    // WM_CHAR.
    if (key == 0) return true;
    m.wParam = key;
  }
  if (f->menu_) {
    // The lookup uses the key as OnKeyDown left it. Ctrl+Shift+S becomes 0x53 with scCtrl and
    // scShift added; with no modifier held there is no lookup, and the key goes on to the control.
    const int mods = (modifier(0, VK_CONTROL) ? scCtrl : 0) | (modifier(1, VK_SHIFT) ? scShift : 0) |
                     (modifier(2, VK_MENU) ? scAlt : 0);
    if (mods)
      if (TMenuItem* i = f->menu_->FindShortCut(static_cast<int>(m.wParam & 0xFF) | mods)) {
        i->Click();
        return true;
      }
  }
  return false;
}

void KitDispatchMessage(MSG& m) {
  if (KitPreviewMessage(m)) return;
  TranslateMessage(&m);
  DispatchMessageA(&m);
}

namespace {

// Searches depth first in child order; the first enabled match wins, and null means that no button
// answers the key.
TBitBtn* find_button(TWinControl* c, bool want_default) {
  for (int i = 0; i < c->ChildCount(); ++i) {
    TWinControl* k = c->Child(i);
    if (auto* b = dynamic_cast<TBitBtn*>(k); b && b->Enabled() && (want_default ? b->Default : b->Cancel)) return b;
    if (TBitBtn* b = find_button(k, want_default)) return b;
  }
  return nullptr;
}

}  // namespace

// A hidden form answers with the stored state, a visible one with what its window shows, since the
// user may have changed it. Handle() is called only when a window exists, so asking creates none.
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
  // Centring is skipped while the form is visible, so one the user has moved stays put. On a 1920
  // by 1080 screen a 640 by 480 form goes to (640, 300).
  if (Position == poScreenCenter && !Visible())
    SetBounds((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2, (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2, Width(),
              Height());
  ShowWindow(Handle(), state_ == wsMaximized ? SW_SHOWMAXIMIZED : state_ == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOW);
}

int TForm::ShowModal() {
  ModalResult = mrNone;
  modal_ = true;
  HWND h = Handle();
  // The window that was active stays disabled while the form is up.
  HWND before = GetActiveWindow();
  // A window that is already disabled is left out: an outer modal form may be holding it, and
  // enabling it on the way out would release it too early.
  if (before == h || (before && !IsWindowEnabled(before))) before = 0;
  if (before) EnableWindow(before, FALSE);
  // While it is up the form is owned by the window it holds disabled: it
  // stays above that window (a window manager too keeps it there).
  const LONG_PTR owner_was = GetWindowLongPtrA(h, GWL_HWNDPARENT);
  if (before) SetWindowLongPtrA(h, GWL_HWNDPARENT, static_cast<LONG_PTR>(before));
  Show();
  if (modal_hook()) modal_hook()(*this);
  MSG m;
  for (;;) {
    // A modal result closes the form as its close box would: the form may
    // say no (it stays up), and what it does on closing (keeping its place)
    // is done.
    if (ModalResult != mrNone) {
      TCloseAction action = caHide;
      // h is tested instead of calling Handle(), which would make a new window after a handler had
      // destroyed this one.
      if (!IsWindow(h) || AskClose(action)) break;
      ModalResult = mrNone;
    }
    if (!IsWindow(h) || GetMessageA(&m, 0, 0, 0) <= 0) break;
    if (KitPreviewMessage(m)) continue;
    // This follows the preview, so the form can swallow or change Enter and Escape first. With no
    // matching button the key goes on to the focused control.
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
  // The window is enabled before the form is hidden; with the owner still disabled, Windows would
  // activate some other window instead.
  if (before) EnableWindow(before, TRUE);
  if (IsWindow(h)) ShowWindow(h, SW_HIDE);
  if (before && IsWindow(h)) SetWindowLongPtrA(h, GWL_HWNDPARENT, owner_was);
  if (before && IsWindow(before)) {
    SetActiveWindow(before);
    ::SetFocus(before);
  }
  return ModalResult;
}
