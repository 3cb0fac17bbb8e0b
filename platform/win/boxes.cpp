// Message boxes as real dialogs (icon, text, buttons) answered through the
// test and presenter seam, the help stand-in (no help files exist on this
// system: WinHelp says so in a box), the version query, and the seams for
// scripted file names and the interactive presenter.
#include "dlg_internal.h"

#include "../fs/fs.h"
#include "../profile/profile.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace kovplat {
namespace {
std::mutex g_seam_mu;
std::deque<std::string> g_paths;
bool g_paths_env_read = false;
std::atomic<bool> g_interactive{false};
std::vector<HelpCall> g_help;
}  // namespace

void ui_push_path(const std::string& path) {
  std::lock_guard<std::mutex> g(g_seam_mu);
  g_paths.push_back(path);
}

bool ui_take_path(std::string* path) {
  std::lock_guard<std::mutex> g(g_seam_mu);
  if (!g_paths_env_read) {
    g_paths_env_read = true;
    if (const char* env = std::getenv("KOV_UI_PATHS")) {
      std::string all = env;
      for (size_t pos = 0; pos <= all.size();) {
        size_t bar = all.find('|', pos);
        if (bar == std::string::npos) bar = all.size();
        if (bar > pos) g_paths.push_back(all.substr(pos, bar - pos));
        pos = bar + 1;
      }
    }
  }
  if (g_paths.empty()) return false;
  *path = g_paths.front();
  g_paths.pop_front();
  return true;
}

void ui_set_interactive(bool on) { g_interactive = on; }
// A shown display (the X11 presenter) has a user in front of it: unanswered
// boxes and dialogs then wait for that user, as they do when a test asks.
bool ui_interactive() { return g_interactive || presenter() != nullptr; }
const std::vector<HelpCall>& help_calls() { return g_help; }

}  // namespace kovplat

namespace kovplat::win {
namespace {

struct BoxButtons {
  int ids[3];
  int count;
};

BoxButtons buttons_of(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, 2};
    default: return {{IDOK, 0, 0}, 1};
  }
}

const char* button_label(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
  }
}

LPCSTR icon_of(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

// The box's procedure: a button ends it; Escape (IDCANCEL) only where the
// box has Cancel, or is a plain OK box.
INT_PTR CALLBACK box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongA(dlg, DWL_USER, static_cast<LONG>(lp));
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto type = static_cast<UINT>(GetWindowLongA(dlg, DWL_USER));
  int id = LOWORD(wp);
  BoxButtons b = buttons_of(type);
  if (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OK) id = IDOK;
  for (int i = 0; i < b.count; ++i)
    if (b.ids[i] == id) {
      EndDialog(dlg, id);
      return TRUE;
    }
  return TRUE;
}

// Lays the box out in dialog units of the system font: icon, text wrapped
// at a fixed width, the buttons centred under them.
void build_box(TemplateBuilder& t, const std::string& text, UINT type, int text_w, int text_h) {
  BoxButtons b = buttons_of(type);
  bool icon = icon_of(type) != nullptr;
  int left = icon ? 32 : 8, width = std::max(left + text_w + 8, b.count * 48 + 16);
  int top = std::max(text_h, icon ? 20 : 0) + 14;
  (void)width;
  if (icon) t.item(WS_CHILD | WS_VISIBLE | SS_ICON, 8, 8, 0, 0, -1, "STATIC", "");
  t.item(WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_LEFT, left, 8, text_w, text_h, 0xFFFF, "STATIC", text);
  int def = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (def >= b.count) def = 0;
  int x = (width - (b.count * 48 - 6)) / 2;
  for (int i = 0; i < b.count; ++i, x += 48)
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0), x, top,
           42, 14, b.ids[i], "BUTTON", button_label(b.ids[i]));
}

}  // namespace
}  // namespace kovplat::win

using namespace kovplat::win;

KOV_EXPORT int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::string msg = text ? text : "", cap = caption ? caption : "Error";
  BoxButtons b = buttons_of(type);
  int def = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (def >= b.count) def = 0;
  // Measure the text in the system font to size the box.
  LONG units = GetDialogBaseUnits();
  int bx = LOWORD(static_cast<DWORD_PTR>(units)), by = HIWORD(static_cast<DWORD_PTR>(units));
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  RECT r{0, 0, 60 * bx, 0};
  DrawTextA(dc, msg.c_str(), static_cast<int>(msg.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  DeleteDC(dc);
  int text_w = mul_div(std::max<int>(r.right, bx), 4, bx) + 2, text_h = mul_div(std::max<int>(r.bottom, by), 8, by) + 1;
  bool icon = icon_of(type) != nullptr;
  int width = std::max((icon ? 32 : 8) + text_w + 8, b.count * 48 + 16);
  int height = std::max(text_h, icon ? 20 : 0) + 14 + 14 + 8;
  TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_NOIDLEMSG |
                        ((type & MB_SETFOREGROUND) ? DS_SETFOREGROUND : 0),
                    0, 0, width, height, cap);
  build_box(t, msg, type, text_w, text_h);
  HWND box = create_dialog_indirect(0, t.get(), owner, box_proc, static_cast<LPARAM>(type), true);
  if (!box) return 0;
  if (LPCSTR ic = icon_of(type)) SendDlgItemMessageA(box, -1, STM_SETICON, static_cast<WPARAM>(LoadIconA(0, ic)), 0);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SendMessageA(box, DM_SETDEFID, static_cast<WPARAM>(b.ids[def]), 0);
  SetFocus(GetDlgItem(box, b.ids[def]));
  kovplat::UiPrompt p{kovplat::UiPrompt::MessageBox, owner, cap, msg, type, box};
  return static_cast<int>(run_modal(box, modal_owner(owner), p, b.ids[def]));
}

// No help files exist on this system: asking for help shows a box that names
// the file and the topic and fails; closing the help always succeeds.
KOV_EXPORT BOOL WinHelpA(HWND hwnd, LPCSTR file, UINT command, ULONG_PTR data) {
  {
    std::lock_guard<std::mutex> g(kovplat::g_seam_mu);
    kovplat::g_help.push_back(kovplat::HelpCall{file ? file : "", command, data});
  }
  if (command == HELP_QUIT) return TRUE;
  std::string topic = command == HELP_CONTEXT ? "topic " + std::to_string(data)
                      : command == HELP_KEY && data ? std::string("topic \"") + reinterpret_cast<const char*>(data) + "\""
                                                    : std::string("contents");
  std::string text = "Help is not available on this system.\n\nFile: " + std::string(file ? file : "") + "\n" +
                     std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(topic[0])))) + topic.substr(1);
  MessageBoxA(hwnd, text.c_str(), "Help", MB_OK | MB_ICONINFORMATION);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

// NT 4.0 unless the installation's platform.ini [Version] says otherwise.
KOV_EXPORT BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::string ini = kovplat::install_root() + "/platform.ini";
  info->dwMajorVersion = GetPrivateProfileInt("Version", "Major", 4, ini.c_str());
  info->dwMinorVersion = GetPrivateProfileInt("Version", "Minor", 0, ini.c_str());
  info->dwBuildNumber = GetPrivateProfileInt("Version", "Build", 1381, ini.c_str());
  info->dwPlatformId = GetPrivateProfileInt("Version", "Platform", VER_PLATFORM_WIN32_NT, ini.c_str());
  GetPrivateProfileString("Version", "CSD", "Service Pack 6", info->szCSDVersion, sizeof info->szCSDVersion, ini.c_str());
  return TRUE;
}

// The packed form: major in the low byte, minor in the next, the build in the
// high word with its top bit set on the Windows 95 line.
KOV_EXPORT DWORD GetVersion() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  DWORD hi = (v.dwBuildNumber & 0x7FFF) | (v.dwPlatformId == VER_PLATFORM_WIN32_NT ? 0 : 0x8000);
  return (hi << 16) | ((v.dwMinorVersion & 0xFF) << 8) | (v.dwMajorVersion & 0xFF);
}
