// The uninstaller's program and its windows.
#include "uninstall_ui.h"

#include "ddec.h"

#include <cstdio>

namespace inst {

namespace {

// Runs the uninstaller as a small window program around UN_uninstall. UN_winmain prepares the
// context, resource library, texts and callbacks in an UninstallState, then posts message 1124 to
// its main window; the window procedure does the removal there, keeps the result and ends the
// message loop. The callbacks lead back here for the question, the closing message, the progress
// box and the program group. Window procedures get no state of their own, so they share g_un,
// which is filled before any window exists and cleared at the end.
struct Run {
  UninstallState* u = nullptr;
  HINSTANCE instance = 0;
  HWND mainwnd = 0;
  HWND box = 0;
  WORD cancelflag = 0;
  std::string caption;
  WORD result = 0;
};
Run g_un;

// A text that cannot be loaded is replaced by the fallback, so callers need no error path.
std::string text_of(HINSINFO ctx, WORD id, const char* fallback) {
  std::string t;
  if (INS_loadmessage(ctx, &t, "", id) != 0) return fallback;
  return t;
}

// The group's removal through the Program Manager. The Program Manager is
// the platform's stand-in, which the platform started for setup's group and
// which would stay with nothing left to serve: once the conversation has
// ended it is asked to close (the platform starts it again for the next
// program that asks for it).
WORD delete_group(const std::string& command) {
  UninstallState* u = g_un.u;
  WORD err = DDEC_initiate(u->ctx, g_un.instance, g_un.mainwnd, "PROGMAN", "PROGMAN");
  if (err) return err;
  err = DDEC_execute(u->ctx, command.c_str());
  if (!err) err = DDEC_waitack(u->ctx);
  // The conversation is ended after a failed command too; err keeps the first failure for the
  // caller.
  DDEC_terminate(u->ctx);
  if (HWND progman = FindWindow("Progman", nullptr)) PostMessage(progman, WM_CLOSE, 0, 0);
  return err;
}

LRESULT CALLBACK UN_wndprocmain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case 1124:
      // The result must be stored before DestroyWindow, which leads through WM_DESTROY to the end
      // of the loop in UN_winmain, where it is read.
      g_un.result = UN_uninstall(g_un.u);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

INT_PTR CALLBACK WN_unkeyabort(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      if (g_un.u) INS_centerwindow(g_un.u->ctx, dlg);
      SetWindowText(dlg, g_un.caption.c_str());
      SetFocus(GetDlgItem(dlg, 2));
      // FALSE tells the dialog manager to leave the focus on item 2, where it was just set.
      return FALSE;
    case WM_ACTIVATE:
      // 1 is activation by other means than a mouse click; a click keeps the focus it chooses.
      if (LOWORD(wp) == 1) SetFocus(GetDlgItem(dlg, 2));
      return FALSE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      for (int id = 20; id <= 26; ++id) {
        HWND item = GetDlgItem(dlg, id);
        if (!item) continue;
        RECT r;
        GetWindowRect(item, &r);
        // GetWindowRect gives screen coordinates, but the drawing needs those of the dialog; the
        // rectangle is converted as two points.
        MapWindowPoints(0, dlg, reinterpret_cast<POINT*>(&r), 2);
        INS_drawhiliterect(dlg, dc, r, 1, 0, 0);
      }
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_COMMAND:
      // Any button only closes the box; the removal goes on.
      g_un.cancelflag = 1;
      // The parent is enabled before the box goes, so that activation can return to it.
      if (GetParent(dlg)) EnableWindow(GetParent(dlg), TRUE);
      DestroyWindow(dlg);
      g_un.box = 0;
      return TRUE;
  }
  return FALSE;
}

WORD INS_openabortbox(UninstallState* u, const char* title, const char* msg1, const char* msg2) {
  INS_errdebugstring(u->ctx, "msg 1 = ", msg1);
  INS_errdebugstring(u->ctx, "msg 2 = ", msg2);
  INS_errdebugstring(u->ctx, "title = ", title);
  g_un.caption = title;
  InsInfo* p = INS_lock(u->ctx);
  HINSTANCE lib = p ? p->reslib : 0;
  if (p) GlobalUnlock(u->ctx);
  // The box is modeless: the call returns at once and the removal continues while it shows.
  g_un.box = CreateDialogParam(lib, MAKEINTRESOURCE(851), g_un.mainwnd, WN_unkeyabort, 0);
  if (!g_un.box) {
    INS_errdebug(u->ctx, "err=910");
    return UNERR_NOBOX;
  }
  ShowWindow(g_un.box, SW_SHOW);
  return 0;
}

void INS_closeabortbox(UninstallState*) {
  // The user has already closed the box, so there is no window left to destroy; the flag is used
  // up here so that it does not affect a later box.
  if (g_un.cancelflag) {
    g_un.cancelflag = 0;
    return;
  }
  if (g_un.box && IsWindow(g_un.box)) DestroyWindow(g_un.box);
  g_un.box = 0;
  INS_keyabortstep();
}

int UN_winmain(HINSTANCE instance, const char* cmdline) {
  UninstallState state;
  UninstallState* u = &state;
  g_un = Run{};
  g_un.u = u;
  g_un.instance = instance;
  // At most 79 characters count; whatever INS_stripstring leaves of them switches the trace on.
  std::string line = std::string(cmdline ? cmdline : "").substr(0, 79);
  INS_stripstring(&line, line);
  bool debug = !line.empty();
  char dir[MAX_PATH] = {};
  GetWindowsDirectory(dir, sizeof dir);
  u->windir = dir;
  if (u->windir.empty() || u->windir.back() != '\\') u->windir += '\\';
  // From here a failure only sets err, and later steps are skipped by testing it, so every path
  // reaches the message and the cleanup at the end.
  WORD err = 0;
  WNDCLASS wc{};
  wc.lpfnWndProc = UN_wndprocmain;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "window1";
  if (!RegisterClass(&wc)) err = 906;
  if (!err && DDEC_register(instance)) err = 907;
  HINSTANCE lib = 0;
  if (!err) {
    lib = LoadLibrary((u->windir + "KOVUNINS.DLL").c_str());
    if (!lib) {
      err = 904;
      u->lookedfor = INS_pathwords(u->windir + "KOVUNINS.DLL");
    }
  }
  // Opened even after a failure, because the error report below needs the context.
  INS_open(&u->ctx);
  if (lib) {
    InsInfo* p = INS_lock(u->ctx);
    p->reslib = lib;
    GlobalUnlock(u->ctx);
  }
  if (!err && debug) {
    InsInfo* p = INS_lock(u->ctx);
    p->debuglevel = 1;
    p->traceflag = 1;
    GlobalUnlock(u->ctx);
    HANDLE f;
    if (UL_createfile(u->ctx, (u->windir + "uninst.deb").c_str(), 1, &f) != 0) {
      err = 902;
      u->lookedfor = "the Windows directory, to write " + INS_pathwords(u->windir + "uninst.deb");
    } else {
      p = INS_lock(u->ctx);
      p->debugfile = f;
      GlobalUnlock(u->ctx);
    }
  }
  if (!err) err = UN_readfaxini(u);
  // The edition's title for "@@": the program's own strings 7104 + 10 x edition.
  if (!err) {
    char t[81] = {};
    // Edition 2, for example, takes string 7124.
    LoadString(instance, UINT(7104 + 10 * u->edition), t, sizeof t);
    InsInfo* p = INS_lock(u->ctx);
    std::snprintf(p->title, sizeof p->title, "%s", t);
    GlobalUnlock(u->ctx);
    u->question = text_of(u->ctx, 102, u->question.c_str());
    u->removed = text_of(u->ctx, 103, u->removed.c_str());
    u->ask = [](const std::string& text) {
      // No is the default button, so pressing Enter at once removes nothing.
      return MessageBox(g_un.mainwnd, text.c_str(), "Uninstall", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    };
    u->tell = [](const std::string& text) { MessageBox(g_un.mainwnd, text.c_str(), "Uninstall", MB_OK); };
    u->openbox = [u] { return INS_openabortbox(u, "Uninstall", "msg1", "msg2"); };
    u->closebox = [u] { INS_closeabortbox(u); };
    u->deletegroup = delete_group;
    g_un.mainwnd = CreateWindow("window1", text_of(u->ctx, 430, "Installation").c_str(),
                                WS_OVERLAPPEDWINDOW | (debug ? WS_VISIBLE : 0), 0, 0, 640, 480, 0, 0, instance, nullptr);
    if (!g_un.mainwnd) err = 905;
  }
  if (!err) {
    InsInfo* p = INS_lock(u->ctx);
    p->mainwnd = g_un.mainwnd;
    if (debug) p->debugwnd = g_un.mainwnd;
    GlobalUnlock(u->ctx);
    // Posted, not sent, so the removal starts inside the message loop below.
    PostMessage(g_un.mainwnd, 1124, 0, 0);
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    err = g_un.result;
  }
  // UNERR_QUIET is returned to the caller without any message.
  if (err && err != UNERR_QUIET) {
    // In words on standard error and in the box: what failed, what was
    // looked for, and what to do.
    INS_tellerror(u->ctx, "omuninst", "KOVUNINS", err, u->lookedfor, u->why);
    std::string caption = u->name + text_of(u->ctx, 473, "Title");
    MessageBox(0, INS_errorbox(u->ctx, "KOVUNINS", err, u->lookedfor, u->why).c_str(), caption.c_str(),
               MB_OK | MB_ICONEXCLAMATION);
  }
  UnregisterClass("window1", instance);
  INS_close(u->ctx);
  if (lib) FreeLibrary(lib);
  // g_un.u points to the local state, which ends with this function.
  g_un = Run{};
  return err;
}

}  // namespace inst
