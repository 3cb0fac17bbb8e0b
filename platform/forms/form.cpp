// Forms: their window, life cycle (load, show, activate, hide, unload),
// menus, key preview and the notifications of their controls.
#include "form.h"

#include <algorithm>
#include <map>

namespace forms {

namespace {

const char kFormClass[] = "FormsForm";
UINT g_next_menu_id = 1000;
Form* g_active = nullptr;

std::map<HWND, Form*>& forms_by_handle() {
  static std::map<HWND, Form*> m;
  return m;
}

Form* form_of(HWND h) {
  while (h) {
    auto it = forms_by_handle().find(h);
    if (it != forms_by_handle().end()) return it->second;
    h = GetParent(h);
  }
  return nullptr;
}

int& loaded_count() {
  static int n = 0;
  return n;
}

void append_items(HMENU into, const std::vector<std::unique_ptr<MenuItem>>& items);

}  // namespace

MenuItem& MenuItem::Add(const std::string& caption) {
  items_.push_back(std::make_unique<MenuItem>(caption, g_next_menu_id++));
  return *items_.back();
}

namespace {
void append_items(HMENU into, const std::vector<std::unique_ptr<MenuItem>>& items) {
  for (const auto& it : items) {
    if (it->Caption() == "-") {
      AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(into, MF_STRING, it->Id(), it->Caption().c_str());
    }
  }
}
}  // namespace

Form::Form() : TForm(nullptr) {}

Form::~Form() {
  if (g_active == this) g_active = nullptr;
  if (loaded_) --loaded_count();
  for (auto it = forms_by_handle().begin(); it != forms_by_handle().end();) {
    it = it->second == this ? forms_by_handle().erase(it) : std::next(it);
  }
}

void Form::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  RegisterKitClass(kFormClass, GetSysColorBrush(COLOR_BTNFACE));
  params.WinClassName = kFormClass;
  params.Caption = Caption;
  params.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // a fixed single border
}

void Form::CreateWnd() {
  TForm::CreateWnd();
  if (!HandleAllocated()) return;
  forms_by_handle()[Handle()] = this;
  BuildMenu();
}

void Form::BuildMenu() {
  if (menus_.empty()) return;
  HMENU bar = CreateMenu();
  for (const auto& top : menus_) {
    HMENU pop = CreatePopupMenu();
    append_items(pop, top->items_);
    AppendMenuA(bar, MF_POPUP, static_cast<UINT_PTR>(pop), top->Caption().c_str());
  }
  ::SetMenu(Handle(), bar);
}

MenuItem& Form::AddMenu(const std::string& caption) {
  menus_.push_back(std::make_unique<MenuItem>(caption, g_next_menu_id++));
  return *menus_.back();
}

MenuItem* Form::FindMenu(UINT id) {
  for (const auto& top : menus_)
    for (const auto& it : top->items_)
      if (it->Id() == id) return it.get();
  return nullptr;
}

void Form::Load() {
  if (loaded_) return;
  loaded_ = true;
  ++loaded_count();
  Handle();
  Form_Load();
}

bool Form::Visible() const { return loaded_ && IsWindowVisible(const_cast<Form*>(this)->Handle()); }

void Form::Show() {
  Load();
  if (!loaded_) return;  // Form_Load unloaded it
  ShowWindow(Handle(), SW_SHOW);
  SetActiveWindow(Handle());
  Activated();
}

void Form::Activated() {
  if (g_active == this) return;
  g_active = this;
  Form_Activate();
}

void Form::Hide() {
  if (!loaded_) return;
  ShowWindow(Handle(), SW_HIDE);
  if (g_active == this) g_active = nullptr;
}

void Form::Unload() {
  if (!loaded_) return;
  Form_Unload();
  loaded_ = false;
  --loaded_count();
  if (g_active == this) g_active = nullptr;
  forms_by_handle().erase(Handle());
  DestroyHandle();
  if (loaded_count() == 0) PostQuitMessage(0);
}

void Form::SetCaption(const std::string& c) {
  Caption = c;
  if (HandleAllocated()) SetWindowTextA(Handle(), c.c_str());
}

void Form::SetWidthTwips(int twips) { SetBounds(Left(), Top(), TwipsToPixels(twips), Height()); }
void Form::SetHeightTwips(int twips) { SetBounds(Left(), Top(), Width(), TwipsToPixels(twips)); }

int Form::WindowState() const {
  if (!loaded_) return vbNormal;
  HWND h = const_cast<Form*>(this)->Handle();
  return IsIconic(h) ? vbMinimized : IsZoomed(h) ? vbMaximized : vbNormal;
}

void Form::SetWindowState(int state) {
  if (!loaded_) return;
  ShowWindow(Handle(), state == vbMinimized ? SW_MINIMIZE : state == vbMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

LRESULT Form::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r; PassToControl(msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_COMMAND:
      if (lp == 0) {
        if (MenuItem* it = FindMenu(LOWORD(static_cast<DWORD>(wp))); it && it->Click) it->Click();
        return 0;
      }
      break;
    case WM_CHAR: {
      int k = static_cast<int>(wp);
      Form_KeyPress(k);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(static_cast<DWORD>(wp)) != WA_INACTIVE && loaded_ && IsWindowVisible(Handle())) Activated();
      break;
    case WM_CLOSE: Unload(); return 0;
    default: break;
  }
  return TForm::WndProc(msg, wp, lp);
}

bool Form::PreviewKey(MSG& m) {
  if (m.message != WM_CHAR) return false;
  Form* f = form_of(m.hwnd);
  if (!f || !f->KeyPreview || !f->HandleAllocated() || m.hwnd == f->Handle()) return false;
  int k = static_cast<int>(m.wParam);
  f->Form_KeyPress(k);
  if (k == 0) return true;
  m.wParam = static_cast<WPARAM>(k);
  return false;
}

int Form::LoadedCount() { return loaded_count(); }

HWND Form::ActiveHandle() { return g_active && g_active->HandleAllocated() ? g_active->Handle() : 0; }

}  // namespace forms
