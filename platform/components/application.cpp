// TApplication, TScreen and the common dialogs.
#include "application.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs the program's message loop around a main form and a hidden, zero-sized popup window, and
// wraps the screen metrics and the common dialogs. Application() and Screen() each return one
// function-local static, so callers share its state. Handle() creates the window on first use and
// installs the mouse hook for hints; Run calls it before the loop, which then feeds
// KitDispatchMessage until terminated_ is set or GetMessageA reports the end. The window procedure
// leads back into Restore and Terminate when that hidden window is restored, activated or closed.
const char kAppClass[] = "TApplication";

// The hint of the control under the mouse: the nearest control (itself or a
// parent) with a hint, up to its form (never the form's owner).
void track_hint(const MSG& m) {
  if (m.message != WM_MOUSEMOVE) return;
  for (HWND h = m.hwnd; h; h = GetParent(h)) {
    TWinControl* c = TWinControl::FromHandle(h);
    const bool form = !(GetWindowLongA(h, GWL_STYLE) & WS_CHILD);
    if (!c && form) return;
    if (!c) continue;
    // An empty hint is still passed on at the form, which clears the old text once the mouse has
    // left a control with a hint.
    if (!c->Hint.empty() || form || !GetParent(h)) {
      Application().SetHint(c->Hint);
      return;
    }
  }
}

}  // namespace

TApplication& Application() {
  static TApplication app;
  return app;
}

LRESULT CALLBACK TApplication::WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      // Restored from minimised (also by another process): the main form
      // comes back.
      if (wp == SIZE_MINIMIZED) Application().iconic_ = true;
      // The flag limits this to a restore that follows a minimise. It is cleared first because
      // Restore calls ShowWindow, which can send further messages to this procedure.
      if (wp == SIZE_RESTORED && Application().iconic_) {
        Application().iconic_ = false;
        Application().Restore();
      }
      return 0;
    case WM_ACTIVATE:
      // Brought to the top from outside: the main form comes forward.
      if (LOWORD(static_cast<DWORD>(wp)) != WA_INACTIVE && !IsIconic(h)) Application().Restore();
      return 0;
    // Returning without DefWindowProcA keeps the window alive; only the message loop ends.
    case WM_CLOSE: Application().Terminate(); return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

HWND TApplication::Handle() {
  if (!wnd_) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = kAppClass;
    RegisterClassA(&wc);
    wnd_ = CreateWindowExA(WS_EX_TOOLWINDOW, kAppClass, title_.c_str(), WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
    SetKitMessageHook(track_hint);
  }
  return wnd_;
}

void TApplication::SetTitle(const std::string& t) {
  // Stored before Handle() is called, so a window created here already gets the new caption.
  title_ = t;
  SetWindowTextA(Handle(), t.c_str());
}

void TApplication::Run() {
  Handle();
  if (MainForm && !terminated_ && !MainForm->Visible() && MainForm->WindowState() != TForm::wsMinimized &&
      !IsIconic(wnd_))
    MainForm->Show();
  // GetMessageA gives 0 for WM_QUIT and -1 on failure, and both end the loop. terminated_ is
  // tested first, so a Terminate during a dispatch stops it without another fetch.
  MSG m;
  while (!terminated_ && GetMessageA(&m, 0, 0, 0) > 0) KitDispatchMessage(m);
}

void TApplication::ProcessMessages() {
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has taken WM_QUIT off the queue, so Run's GetMessageA will not see it; terminated_
    // carries the news to that loop.
    if (m.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    KitDispatchMessage(m);
  }
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) {
    TForm* f = forms_.back();
    // The list entry and MainForm are dropped before the delete, so code run by the form's
    // destructor does not find a dangling pointer in them.
    forms_.pop_back();
    if (f == MainForm) MainForm = nullptr;
    delete f;
  }
}

void TApplication::SetHint(const std::string& h) {
  if (h == hint_) return;
  hint_ = h;
  if (OnHint) OnHint(nullptr);
}

bool TApplication::HelpContext(int context) { return HelpCommand(HELP_CONTEXT, static_cast<ULONG_PTR>(context)); }

bool TApplication::HelpCommand(UINT command, ULONG_PTR data) {
  HWND owner = MainForm && MainForm->HandleAllocated() ? MainForm->Handle() : Handle();
  return WinHelpA(owner, HelpFile.c_str(), command, data) != FALSE;
}

void TApplication::Minimize() {
  if (MainForm && MainForm->HandleAllocated()) ShowWindow(MainForm->Handle(), SW_HIDE);
  // Minimising sends this window WM_SIZE with SIZE_MINIMIZED, which sets iconic_, the flag that a
  // later restore is recognised by.
  ShowWindow(Handle(), SW_MINIMIZE);
}

void TApplication::Restore() {
  // Restored before it is hidden: hiding alone would leave the window iconic, and Run and
  // WindowProc both test IsIconic.
  if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
  ShowWindow(Handle(), SW_HIDE);
  if (MainForm && MainForm->HandleAllocated()) {
    ShowWindow(MainForm->Handle(), SW_SHOW);
    BringWindowToTop(MainForm->Handle());
    SetActiveWindow(MainForm->Handle());
  }
}

TScreen& Screen() {
  static TScreen s;
  return s;
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

int TScreen::PixelsPerInch() const {
  HDC dc = GetDC(0);
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(0, dc);
  return ppi;
}

void TScreen::SetCursor(int c) {
  cursor_ = c;
  ::SetCursor(LoadCursorA(0, c == crHourGlass ? IDC_WAIT : IDC_ARROW));
}

namespace {
int CALLBACK add_family(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lp) {
  reinterpret_cast<std::vector<std::string>*>(lp)->push_back(lf->lfFaceName);
  return 1;
}
}  // namespace

std::vector<std::string> TScreen::Fonts() const {
  std::vector<std::string> names;
  HDC dc = GetDC(0);
  EnumFontFamiliesA(dc, nullptr, add_family, reinterpret_cast<LPARAM>(&names));
  ReleaseDC(0, dc);
  return names;
}

bool TOpenDialog::Execute() {
  // "Text|pattern|..." becomes the platform's pairs ended by a double zero.
  std::string filter = Filter;
  for (char& c : filter)
    if (c == '|') c = '\0';
  // "WAVE files|*.wav" is now "WAVE files", a zero, "*.wav" and two zeros: the first ends the
  // pattern, the second ends the list.
  filter.append(2, '\0');
  char file[MAX_PATH] = {};
  std::strncpy(file, FileName.c_str(), sizeof file - 1);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return false;
  FileName = file;
  return true;
}

bool TFontDialog::Execute() {
  LOGFONTA lf{};
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", FontName.c_str());
  // A negative height asks for character height without internal leading. Adding 36 rounds to the
  // nearest pixel: 10 points at 96 per inch give (960 + 36) / 72 = 13, so -13.
  lf.lfHeight = -((FontSize * Screen().PixelsPerInch() + 36) / 72);
  lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = Italic ? 1 : 0;
  lf.lfUnderline = Underline ? 1 : 0;
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = GetActiveWindow();
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFontA(&cf)) return false;
  FontName = lf.lfFaceName;
  // iPointSize counts tenths of a point, so 120 becomes 12.
  FontSize = cf.iPointSize / 10;
  Bold = lf.lfWeight >= FW_SEMIBOLD;
  Italic = lf.lfItalic != 0;
  Underline = lf.lfUnderline != 0;
  return true;
}
