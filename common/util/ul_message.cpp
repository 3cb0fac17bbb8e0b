// KOVUL strings and boxes: strings of the suite's resource libraries with the
// "@@" title placeholder, message boxes, the input dialog, help, the wait
// cursor, and the message pump that keeps long loops responsive.
#include <dlfcn.h>

#include <atomic>
#include <string>

#include "ul_internal.h"

namespace {

// Loads numbered strings from the resource libraries and shows them, or asks for input, through
// the window layer. Every string goes through UL_xloadmessage; the two message box functions then
// fetch the title and end in show_box. Apart from the input dialog, window functions are looked up
// by name at run time, so a program without a window layer still runs and gets a fallback result.
// A hook set with UL_setuihook takes the place of both the boxes and the input dialog.
std::atomic<UL_UIHOOK> g_uihook{nullptr};

// Ids and flags of the window layer used here (Win32 values).
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6;
constexpr UINT kMbYesNo = 0x4, kMbIconQuestion = 0x20, kMbDefButton2 = 0x100, kMbTaskModal = 0x2000,
               kMbSetForeground = 0x10000;
constexpr UINT kPmRemove = 0x0001;
constexpr UINT kHelpContext = 0x0001;
constexpr UINT_PTR kIdcArrow = 32512, kIdcWait = 32514;

// Prompt and text of the open input dialog: one per process at a time.
char g_askprompt[80];
// Carries text both ways: UL_ask fills it, ask_proc or the hook replaces it, and UL_ask copies it
// back to the caller.
char g_asktext[80];

HWND last_popup(HWND w) {
  using Fn = HWND (*)(HWND);
  // The box is owned by the popup last active over the main window, so it does not open behind a
  // dialog. Without the window layer the window itself is used.
  auto fn = reinterpret_cast<Fn>(kovul::window_function("GetLastActivePopup"));
  return (w != 0 && fn) ? fn(w) : w;
}

std::string program_file(ULINFO* u, std::string_view library) {
  // No separator is added after path, so it must already end in one.
  return std::string(u->path) + "PROGRAM\\" + std::string(library);
}

// Dialog 1300: the prompt in 101, the text in 102 (at most 78 characters);
// OK keeps what was typed.
INT_PTR ask_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemTextA(dlg, 101, g_askprompt);
    SetDlgItemTextA(dlg, 102, g_asktext);
    SendDlgItemMessageA(dlg, 102, EM_LIMITTEXT, 78, 0);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  if (LOWORD(wp) == kIdOk) {
    // The size 79 counts the final zero, which matches the limit of 78 typed characters set at the
    // start.
    GetDlgItemTextA(dlg, 102, g_asktext, 79);
    EndDialog(dlg, kIdOk);
  } else if (LOWORD(wp) == kIdCancel) {
    EndDialog(dlg, kIdCancel);
  }
  return TRUE;
}

int ask_dialog(HWND owner) {
  // Blocks until ask_proc calls EndDialog and returns the button id given there, or -1 when the
  // dialog can't be created.
  return static_cast<int>(DialogBoxParamA(KOV_THIS_INSTANCE(), MAKEINTRESOURCE(1300), owner, ask_proc, 0));
}

}  // namespace

namespace kovul {

// Finds only symbols already loaded in the process, under their exact exported name. Callers must
// test for null and cast to the function's true type.
void* window_function(const char* name) { return dlsym(RTLD_DEFAULT, name); }

int show_box(HWND owner, const char* text, const char* caption, UINT style) {
  // The hook takes the caption before the text, while MessageBoxA takes the text first.
  if (UL_UIHOOK hook = g_uihook.load()) return hook(ULUI_MESSAGEBOX, owner, caption, text, style, nullptr, 0);
  using Fn = int (*)(HWND, LPCSTR, LPCSTR, UINT);
  auto fn = reinterpret_cast<Fn>(window_function("MessageBoxA"));
  return fn ? fn(owner, text, caption, style) : 0;
}

std::string system_error_text(DWORD err) {
  using Fn = DWORD (*)(DWORD, LPCVOID, DWORD, DWORD, LPSTR, DWORD, void*);
  if (auto fn = reinterpret_cast<Fn>(window_function("FormatMessageA"))) {
    char buf[256] = {};
    // Inserts are ignored because system texts may hold placeholders such as %1 and no arguments
    // are passed for them.
    if (fn(0x00001000 /* FROM_SYSTEM */ | 0x00000200 /* IGNORE_INSERTS */, nullptr, err, 0, buf, sizeof buf,
           nullptr) != 0)
      return buf;
  }
  // Reached when the lookup or the formatting fails; a number not listed, say 1234, gives "System
  // error 1234".
  switch (err) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    default: return "System error " + std::to_string(err);
  }
}

}  // namespace kovul

// Returns the hook that was set before, so a caller can put it back.
KOV_EXPORT UL_UIHOOK UL_setuihook(UL_UIHOOK hook) { return g_uihook.exchange(hook); }

KOV_EXPORT ULERROR UL_xloadmessage(HULINFO ctx, char* out, const char* library, UINT id, SHORT length) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  // With length 4 LoadString gets a size of 2, room for one character and the zero; less would
  // leave no room for text.
  if (out == nullptr || length < 4) return ULERR_OPTION;
  // From here on a failure leaves the caller with an empty string.
  out[0] = '\0';
  std::string_view lib = kovul::sv(library);
  HINSTANCE inst = u->strmodule;  // empty name: the program itself
  bool loaded = false;
  if (!lib.empty()) {
    std::string file = program_file(u, lib);
    inst = LoadLibrary(file.c_str());
    if (inst == 0) {
      UL_errdebugstring(ctx, "libname=", std::string(lib).c_str());
      UL_errdebuglong(ctx, "func = ", static_cast<LONG>(id));
      return 13797;
    }
    loaded = true;
  }
  std::string buf(static_cast<std::size_t>(length), '\0');
  // At most length - 3 characters of the string are read.
  int n = LoadString(inst, id, buf.data(), length - 2);
  // Released before the result is tested, so both outcomes free it. The program's own module was
  // not loaded here and stays.
  if (loaded) FreeLibrary(inst);
  // An empty string counts as missing too. 13796 means no such string, 13797 above that the
  // library did not load.
  if (n <= 0) {
    UL_errdebugstring(ctx, "libname=", std::string(lib).c_str());
    UL_errdebuglong(ctx, "func = ", static_cast<LONG>(id));
    return 13796;
  }
  std::string text(buf.c_str());
  // Only the first placeholder is replaced: with the title "Fax", "Quit @@?" becomes "Quit Fax?".
  std::size_t at = text.find("@@");
  if (at != std::string::npos) {
    std::string title;
    ULERROR rc = kovul::app_title(title);
    if (rc != 0) return rc;
    text.replace(at, 2, std::string(kovul::cut(title, 80)));
  }
  // The title may make the text longer than it was: it is cut to the buffer.
  kovul::copy(out, static_cast<std::size_t>(length), text);
  return 0;
}

KOV_EXPORT ULERROR UL_loadmessage(HULINFO ctx, char* out, const char* library, UINT id) {
  // The caller's buffer must hold 80 bytes. At most 77 characters come from the resource, and a
  // title put in can lengthen the text to 79.
  return UL_xloadmessage(ctx, out, library, id, 80);
}

KOV_EXPORT ULERROR UL_displaymessage(HULINFO ctx, const char* library, UINT id) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  char text[255];
  ULERROR rc = UL_xloadmessage(ctx, text, library, id, sizeof text);
  std::string title;
  if (rc == 0) rc = kovul::app_title(title);
  if (rc != 0) return rc;
  // The button is ignored, so 0 is returned even when no box could be shown.
  kovul::show_box(0, text, title.c_str(), 0 /* OK */ | kMbTaskModal | kMbSetForeground);
  return 0;
}

KOV_EXPORT ULERROR UL_messagebox(HULINFO ctx, const char* library, UINT id, SHORT* answer) {
  // Set first, so that an early error also reads as "no answer".
  if (answer) *answer = 2;
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  char text[80];
  ULERROR rc = UL_loadmessage(ctx, text, library, id);
  std::string title;
  if (rc == 0) rc = kovul::app_title(title);
  if (rc != 0) return rc;
  int r = kovul::show_box(last_popup(u->mainwnd), text, title.c_str(),
                          kMbYesNo | kMbIconQuestion | kMbDefButton2 | kMbSetForeground);
  // Yes (6) gives 0, another button gives 1, and 0 from show_box, meaning no box, gives 2. No is
  // the default button.
  if (answer) *answer = r == 0 ? 2 : (r == kIdYes ? 0 : 1);
  return 0;
}

KOV_EXPORT ULERROR UL_ask(HULINFO ctx, const char* prompt, char* text, SHORT* cancelled) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (text == nullptr || cancelled == nullptr) return ULERR_OPTION;
  kovul::copy(g_askprompt, kovul::sv(prompt));
  kovul::copy(g_asktext, 79, kovul::sv(text));
  int r = -1;
  if (UL_UIHOOK hook = g_uihook.load())
    r = hook(ULUI_ASK, u->mainwnd, "Get Input From User", g_askprompt, 0, g_asktext, 79);
  else
    r = ask_dialog(u->mainwnd);
  // Anything but OK or Cancel, a hook's 0 included, counts as a dialog that failed.
  if (r == -1 || (r != kIdOk && r != kIdCancel)) {
    UL_errmsg(ctx, "UL_ask", ULERR_NODIALOG);
    return ULERR_NODIALOG;
  }
  if (r == kIdOk) {
    g_asktext[78] = '\0';
    // text must hold 79 bytes. On Cancel it keeps what the caller passed in.
    kovul::copy(text, 79, g_asktext);
    *cancelled = 0;
  } else {
    *cancelled = 1;
  }
  return 0;
}

KOV_EXPORT ULERROR UL_help(HULINFO ctx, HWND window, DWORD context) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  char file[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_HELPFILE);
  if (rc != 0) return rc;
  using Fn = BOOL (*)(HWND, LPCSTR, UINT, ULONG_PTR);
  // Without the window layer nothing is shown and the result is still 0.
  if (auto fn = reinterpret_cast<Fn>(kovul::window_function("WinHelpA"))) fn(window, file, kHelpContext, context);
  return 0;
}

KOV_EXPORT ULERROR UL_winhelp(HULINFO ctx, HWND window, DWORD context) {
  UL_help(ctx, window, context);
  return 0;
}

KOV_EXPORT ULERROR UL_showhourglass(HULINFO ctx, SHORT mode) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  // -1 shows the wait cursor and 1 the arrow; other modes do nothing.
  if (mode != -1 && mode != 1) return 0;
  using LoadFn = HCURSOR (*)(HINSTANCE, LPCSTR);
  using SetFn = HCURSOR (*)(HCURSOR);
  auto load = reinterpret_cast<LoadFn>(kovul::window_function("LoadCursorA"));
  auto set = reinterpret_cast<SetFn>(kovul::window_function("SetCursor"));
  const UINT_PTR id = mode == -1 ? kIdcWait : kIdcArrow;
  // The system's own cursors are loaded with a null instance and a number in place of the name
  // pointer.
  HCURSOR c = load ? load(0, reinterpret_cast<LPCSTR>(id)) : 0;
  if (c == 0) return mode == -1 ? 13782 : 13783;
  if (set) set(c);
  return 0;
}

KOV_EXPORT ULERROR UL_keyabort(HULINFO ctx) {
  // The functions are called through pointers of exactly their declared
  // types: a call through another function type is undefined.
  MSG msg{};
  auto peek = reinterpret_cast<decltype(&PeekMessageA)>(kovul::window_function("PeekMessageA"));
  auto translate =
      reinterpret_cast<decltype(&TranslateMessage)>(kovul::window_function("TranslateMessage"));
  auto dispatch =
      reinterpret_cast<decltype(&DispatchMessageA)>(kovul::window_function("DispatchMessageA"));
  // Handles at most one waiting message and never blocks for one, so a long loop must call this
  // repeatedly. Dispatching runs window procedures inside this call, and they may change state the
  // loop relies on.
  if (peek && peek(&msg, 0, 0, 0, kPmRemove)) {
    if (translate) translate(&msg);
    if (dispatch) dispatch(&msg);
  }
  return 0;
}

KOV_EXPORT ULERROR UL_keyabortsleep(HULINFO ctx) {
  UL_keyabort(ctx);
  // Gives up the processor briefly, so that a loop that only waits does not spin.
  Sleep(1);
  return 0;
}
