// kovprogman: the Program Manager of the installation root. It answers DDE
// conversations with application and topic PROGMAN and carries out the
// commands CreateGroup(name), AddItem(command line, title, icon) and
// DeleteGroup(name); any other command is acknowledged negatively. A group
// is a folder of .desktop files under $XDG_DATA_HOME/applications (else
// ~/.local/share/applications), named "kov-<group>"; an item is one
// .desktop file that starts the program in this root.
//
//   kovprogman        serve until closed (WM_CLOSE) or SIGTERM
#include "../win32.h"
#include "shell_internal.h"

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string applications_dir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + "/applications";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/applications";
}

// A name from a command made safe for one file name: letters, digits, '-',
// '_' and '.' stay, everything else (separators too) becomes '_'.
std::string safe_name(const std::string& n) {
  std::string out;
  for (unsigned char c : n) out += (std::isalnum(c) || c == '-' || c == '_' || c == '.') ? char(c) : '_';
  while (!out.empty() && out[0] == '.') out[0] = '_';
  return out.substr(0, 64);
}

std::string group_dir(const std::string& group) { return applications_dir() + "/kov-" + safe_name(group); }

// One argument of an Exec line, quoted when it needs it.
std::string exec_quote(const std::string& a) {
  bool plain = !a.empty();
  for (char c : a)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string("/._-=+,:").find(c) == std::string::npos) plain = false;
  if (plain) return a;
  std::string q = "\"";
  for (char c : a) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// A desktop entry's string value: backslashes, line breaks escaped; in the
// Exec key the quoting's own backslashes are doubled as the format wants.
std::string entry_value(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

std::vector<std::string> split_args(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')') --depth;
    if (!quoted && depth == 0 && c == ',') {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  for (auto& a : out) {
    while (!a.empty() && a.front() == ' ') a.erase(a.begin());
    while (!a.empty() && a.back() == ' ') a.pop_back();
    if (a.size() >= 2 && a.front() == '"' && a.back() == '"') a = a.substr(1, a.size() - 2);
  }
  return out;
}

std::string g_group;  // the group the last CreateGroup named
volatile sig_atomic_t g_stop = 0;

bool create_group(const std::vector<std::string>& a) {
  if (a.empty() || a[0].empty()) return false;
  std::error_code ec;
  fs::create_directories(group_dir(a[0]), ec);
  if (ec) return false;
  g_group = a[0];
  return true;
}

bool delete_group(const std::vector<std::string>& a) {
  if (a.empty() || a[0].empty()) return false;
  std::string dir = group_dir(a[0]);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  // Only the entries this program wrote go; the folder goes when empty.
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".desktop") fs::remove(e.path(), ec);
  fs::remove(dir, ec);
  if (g_group == a[0]) g_group.clear();
  return true;
}

bool add_item(const std::vector<std::string>& a) {
  if (g_group.empty() || a.empty() || a[0].empty()) return false;
  std::vector<std::string> words = kovplat::split_command(a[0]);
  if (words.empty()) return false;
  UINT err = 0;
  std::string program = kovplat::program_host_path(words[0], &err);
  if (program.empty()) program = kovplat::to_host_path(words[0]);
  if (program.empty()) return false;
  std::string title = a.size() > 1 && !a[1].empty() ? a[1] : words[0];
  std::string exec = "env " + exec_quote("KOV_ROOT=" + kovplat::install_root()) + " " + exec_quote(program);
  for (size_t i = 1; i < words.size(); ++i) {
    std::string w = words[i];
    if (w.size() >= 3 && w[1] == ':' && (w[2] == '\\' || w[2] == '/')) {
      std::string h = kovplat::to_host_path(w);
      if (!h.empty()) w = h;
    }
    exec += " " + exec_quote(w);
  }
  std::string file = group_dir(g_group) + "/" + safe_name(title) + ".desktop";
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f << "[Desktop Entry]\n"
    << "Type=Application\n"
    << "Name=" << entry_value(title) << "\n"
    << "Exec=" << entry_value(exec) << "\n"
    << "Categories=Office;\n";
  if (a.size() > 2 && !a[2].empty()) {
    std::string icon = kovplat::to_host_path(a[2]);
    if (!icon.empty() && icon[0] == '/') f << "Icon=" << entry_value(icon) << "\n";
  }
  f.close();
  return bool(f);
}

// Carries out every "[Command(arguments)]" of an EXECUTE; false at the first
// that fails or is unknown.
bool execute(const std::string& text) {
  size_t at = 0;
  bool any = false;
  while ((at = text.find('[', at)) != std::string::npos) {
    size_t end = text.find(']', at);
    if (end == std::string::npos) return false;
    std::string cmd = text.substr(at + 1, end - at - 1);
    size_t open = cmd.find('(');
    std::string name = cmd.substr(0, open);
    std::vector<std::string> args;
    if (open != std::string::npos) {
      if (cmd.back() != ')') return false;
      args = split_args(cmd.substr(open + 1, cmd.size() - open - 2));
    }
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool ok = false;
    if (name == "creategroup") ok = create_group(args);
    else if (name == "additem") ok = add_item(args);
    else if (name == "deletegroup") ok = delete_group(args);
    std::fprintf(stderr, "kovprogman: [%s] %s\n", cmd.c_str(), ok ? "done" : "refused");
    if (!ok) return false;
    any = true;
    at = end + 1;
  }
  return any;
}

bool same(ATOM atom, const char* name) {
  char buf[64] = {};
  if (!atom || !GlobalGetAtomNameA(atom, buf, sizeof buf)) return false;
  std::string a = buf;
  for (auto& c : a) c = char(std::toupper(static_cast<unsigned char>(c)));
  return a == name;
}

LRESULT CALLBACK progman(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DDE_INITIATE:
      if (same(LOWORD(lp), "PROGMAN") && same(HIWORD(lp), "PROGMAN"))
        SendMessageA(HWND(wp), WM_DDE_ACK, WPARAM(hwnd), MAKELONG(GlobalAddAtomA("PROGMAN"), GlobalAddAtomA("PROGMAN")));
      return 0;
    case WM_DDE_EXECUTE: {
      UINT_PTR lo = 0, h = 0;
      UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &h);
      std::string text;
      if (const char* p = static_cast<const char*>(GlobalLock(HGLOBAL(h)))) {
        text = p;
        GlobalUnlock(HGLOBAL(h));
      }
      bool ok = execute(text);
      PostMessageA(HWND(wp), WM_DDE_ACK, WPARAM(hwnd), PackDDElParam(WM_DDE_ACK, ok ? 0x8000 : 0, h));
      return 0;
    }
    case WM_DDE_TERMINATE:
      PostMessageA(HWND(wp), WM_DDE_TERMINATE, WPARAM(hwnd), 0);
      return 0;
    case WM_TIMER:
      if (g_stop) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

void on_term(int) { g_stop = 1; }

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = progman;
  wc.lpszClassName = "Progman";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "Progman", "Program Manager", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
  if (!window) {
    std::fprintf(stderr, "kovprogman: cannot create its window\n");
    return 1;
  }
  signal(SIGTERM, on_term);
  SetTimer(window, 1, 200, nullptr);
  MSG m;
  while (GetMessageA(&m, 0, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
