// DoEvents and the message loop (the kit's loop, with the forms' key
// preview), MsgBox, the mouse pointer (the kit's screen cursor).
#include "app.h"

#include "application.h"
#include "form.h"

namespace forms {

AppInfo& App() {
  static AppInfo app;
  return app;
}

namespace {
int g_pointer = vbDefault;
}  // namespace

int DoEvents() {
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    KitDispatchMessage(m);
  }
  return 0;
}

int RunMessageLoop() {
  MSG m;
  while (Form::LoadedCount() > 0 && GetMessageA(&m, 0, 0, 0)) KitDispatchMessage(m);
  return 0;
}

int MsgBox(const std::string& prompt, UINT buttons, const std::string& title) {
  HWND owner = Form::ActiveHandle();
  return MessageBoxA(owner, prompt.c_str(), (title.empty() ? App().Title : title).c_str(), buttons);
}

void SetMousePointer(int pointer) {
  g_pointer = pointer;
  Screen().SetCursor(pointer == vbHourglass ? crHourGlass : crDefault);
}

int MousePointer() { return g_pointer; }

}  // namespace forms
