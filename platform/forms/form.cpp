// Forms: their window, life cycle (load, show, activate, hide, unload),
// menus, key preview and the notifications of their controls.
#include "form.h"

#include <algorithm>
#include <map>

namespace forms {

namespace {

// Takes a form from load to unload on top of TForm: Load makes the window and runs Form_Load, Show
// adds activation, and Unload destroys the window so that Load can start again. loaded_, the
// shared count of loaded forms and g_active change together along the way, because Unload posts
// the quit message when the count reaches zero and ActiveHandle answers from g_active. WndProc
// leads window messages into the same methods.
const char kFormClass[] = "FormsForm";
Form* g_active = nullptr;

std::map<HWND, Form*>& forms_by_handle() {
  static std::map<HWND, Form*> m;
  return m;
}

int& loaded_count() {
  static int n = 0;
  return n;
}

}  // namespace

MenuItem::MenuItem(TMenuItem* item) : item_(item) {
  // Capturing this is sound while the lists grow, because each MenuItem sits in its own unique_ptr
  // and keeps its address.
  item_->OnClick = [this](TComponent*) {
    if (Click) Click();
  };
}

MenuItem& MenuItem::Add(const std::string& caption) {
  items_.push_back(std::make_unique<MenuItem>(item_->Add(caption)));
  return *items_.back();
}

Form::Form() : TForm(nullptr) {
  OnKeyPress = [this](TComponent*, char& c) {
    // Through unsigned char, codes above 127 stay positive even where char is signed: 0xE9 arrives
    // as 233, not -23.
    int k = static_cast<unsigned char>(c);
    Form_KeyPress(k);
    c = static_cast<char>(k);
  };
}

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
  if (HandleAllocated()) forms_by_handle()[Handle()] = this;
}

MenuItem& Form::AddMenu(const std::string& caption) {
  if (!bar_) {
    bar_ = new TMainMenu(this);
    SetMenu(bar_);
  }
  menus_.push_back(std::make_unique<MenuItem>(bar_->Items()->Add(caption)));
  return *menus_.back();
}

void Form::Load() {
  if (loaded_) return;
  // Set before Form_Load runs, so a Load or Show called from there does not load the form a second
  // time.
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
  // Show can get here twice, through WM_ACTIVATE from SetActiveWindow and by its own call; this
  // test lets Form_Activate run once per change of form.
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
  // Cleared only after Form_Unload, which still has its window, and before DestroyHandle, so a
  // late WM_ACTIVATE cannot make this form active again.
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

// The division drops part pixels: 4820 twips become 321 pixels, which WidthTwips reports as 4815.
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
  switch (msg) {
    case WM_CHAR: {
      int k = static_cast<int>(wp);
      Form_KeyPress(k);
      return 0;
    }
    case WM_ACTIVATE:
      // Only the low word tells activation from deactivation; the high word holds the minimized
      // state. A window not yet shown does not count as activated.
      if (LOWORD(static_cast<DWORD>(wp)) != WA_INACTIVE && loaded_ && IsWindowVisible(Handle())) Activated();
      break;
    case WM_CLOSE: Unload(); return 0;
    default: break;
  }
  return TForm::WndProc(msg, wp, lp);
}

bool Form::PreviewKey(MSG& m) { return KitPreviewMessage(m); }

int Form::LoadedCount() { return loaded_count(); }

HWND Form::ActiveHandle() { return g_active && g_active->HandleAllocated() ? g_active->Handle() : 0; }

}  // namespace forms
