// kovprogman: the Program Manager of the installation root. It answers DDE
// conversations with application and topic PROGMAN and carries out the
// commands CreateGroup(name), AddItem(command line, title, icon) and
// DeleteGroup(name); any other command is acknowledged negatively. A group
// is a folder of .desktop files under $XDG_DATA_HOME/applications (else
// ~/.local/share/applications), named "kov-<group>"; an item is one
// .desktop file that starts the program in this root. Several roots share
// that folder when their groups have one name: each root's entries carry
// the root's tag (a short hash of its path) in their names, and DeleteGroup
// takes only this root's entries (the folder goes once it is empty).
//
//   kovprogman        serve until closed (WM_CLOSE) or SIGTERM
#include "../win32.h"
#include "shell_internal.h"

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The arguments of a command, at the commas outside quotes and parentheses,
// without the blanks around them. An argument wholly in double quotes loses
// them, but for the command line of AddItem (`keep_first`): its quotes keep
// a program's name with blanks one word ("C:\My Fax\OMDESK.EXE" with no
// argument after it), and the split of the line takes them off.
std::vector<std::string> split_args(const std::string& s, bool keep_first) {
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
  for (size_t i = 0; i < out.size(); ++i) {
    std::string& a = out[i];
    while (!a.empty() && a.front() == ' ') a.erase(a.begin());
    while (!a.empty() && a.back() == ' ') a.pop_back();
    if ((i > 0 || !keep_first) && a.size() >= 2 && a.front() == '"' && a.back() == '"') a = a.substr(1, a.size() - 2);
  }
  return out;
}

// The root's tag in its entries' names: FNV-1a of the root's path made
// absolute, without links, "." or "..", or a trailing slash; eight hex digits.
std::string root_tag() {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::absolute(kovplat::install_root(), ec), ec);
  std::string r = root.string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : r) h = (h ^ c) * 1099511628211ull;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08llx", (h ^ (h >> 32)) & 0xFFFFFFFFull);
  return hex;
}

// The Exec line's start that an entry of this root had when entries were
// written before they carried the tag (they are known by it).
std::string exec_prefix() {
  const std::string root = kovplat::desktop_exec_quote("KOV_ROOT=" + kovplat::install_root());
  return "Exec=" + kovplat::desktop_entry_value("env " + root + " ");
}

// Whether a desktop entry of the group folder is this root's.
bool ours(const fs::path& entry) {
  const std::string n = entry.filename().string(), tail = "-" + root_tag() + ".desktop";
  if (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) return true;
  if (entry.extension() != ".desktop") return false;
  std::ifstream in(entry);
  const std::string want = exec_prefix();
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Exec=", 0) == 0) return line.rfind(want, 0) == 0;
  return false;
}

std::string g_group;  // the group the last CreateGroup named
volatile sig_atomic_t g_stop = 0;

// Each command returns what kept it from being done, in words ("" when done).
std::string create_group(const std::vector<std::string>& a) {
  if (a.empty() || a[0].empty()) return "no group name given";
  std::error_code ec;
  const std::string dir = group_dir(a[0]);
  fs::create_directories(dir, ec);
  if (ec) return "the folder " + dir + " cannot be made: " + ec.message();
  g_group = a[0];
  return "";
}

// Only this root's entries go; the folder goes when nothing else is left in
// it. A group this root has no entry in is not there to delete.
std::string delete_group(const std::vector<std::string>& a) {
  if (a.empty() || a[0].empty()) return "no group name given";
  const std::string dir = group_dir(a[0]);
  std::error_code ec;
  std::vector<fs::path> mine;
  if (fs::is_directory(dir, ec))
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (ours(e.path())) mine.push_back(e.path());
  if (mine.empty()) return "this installation has no group " + a[0] + " (nothing to delete)";
  for (const auto& p : mine)
    if (!fs::remove(p, ec) && ec) return p.string() + " cannot be removed: " + ec.message();
  fs::remove(dir, ec);  // fails while another root's entries are in it
  if (g_group == a[0]) g_group.clear();
  return "";
}

// The file of the item titled so: "<title made safe>-<tag>.desktop" unless
// another title's entry has that name (titles that differ only in what
// cannot stand in a file name, or past its first 64 characters), then
// "<title made safe>-2-<tag>.desktop", "-3", ...; the same title's entry is
// its own file again, wherever it is (a name before it may have been freed
// since: its entry deleted). Empty when none of the names is free.
std::string entry_file(const std::string& dir, const std::string& title) {
  const std::string name_line = "Name=" + kovplat::desktop_entry_value(title);
  const std::string stem = dir + "/" + safe_name(title), tail = "-" + root_tag() + ".desktop";
  std::string free;
  for (int n = 1; n < 1000; ++n) {
    const std::string file = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + tail;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) {
      if (free.empty()) free = file;
      continue;
    }
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Name=", 0) == 0) {
        if (line == name_line) return file;
        break;
      }
  }
  return free;
}

std::string add_item(const std::vector<std::string>& a) {
  if (g_group.empty()) return "no group was created before it";
  if (a.empty() || a[0].empty()) return "no command line given";
  std::vector<std::string> words = kovplat::split_command(a[0]);
  if (words.empty()) return "no command line given";
  UINT err = 0;
  std::string program = kovplat::program_host_path(words[0], &err);
  if (program.empty()) program = kovplat::to_host_path(words[0]);
  if (program.empty()) return "the program " + words[0] + " is no name of a file";
  std::string title = a.size() > 1 && !a[1].empty() ? a[1] : words[0];
  std::vector<std::string> argv = {program};
  for (size_t i = 1; i < words.size(); ++i) {
    std::string w = words[i];
    if (w.size() >= 3 && w[1] == ':' && (w[2] == '\\' || w[2] == '/')) {
      std::string h = kovplat::to_host_path(w);
      if (!h.empty()) w = h;
    }
    argv.push_back(w);
  }
  const std::string file = entry_file(group_dir(g_group), title);
  if (file.empty()) return "the group has no free file name left for the item " + title;
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) return file + " cannot be written: " + std::strerror(errno);
  f << "[Desktop Entry]\n"
    << "Type=Application\n"
    << "Name=" << kovplat::desktop_entry_value(title) << "\n"
    << "Exec=" << kovplat::desktop_entry_exec(kovplat::install_root(), argv) << "\n"
    << "Categories=Office;\n";
  if (a.size() > 2 && !a[2].empty()) {
    std::string icon = kovplat::to_host_path(a[2]);
    if (!icon.empty() && icon[0] == '/') f << "Icon=" << kovplat::desktop_entry_value(icon) << "\n";
  }
  f.close();
  return f ? "" : file + " cannot be written";
}

// Carries out every "[Command(arguments)]" of an EXECUTE; false at the first
// that fails or is unknown. Each is told on standard error, with what kept
// it from being done.
bool execute(const std::string& text) {
  size_t at = 0;
  bool any = false;
  while ((at = text.find('[', at)) != std::string::npos) {
    // The command ends at the first ']' outside double quotes (a quoted
    // path may hold one).
    size_t end = at + 1;
    for (bool quoted = false; end < text.size() && (quoted || text[end] != ']'); ++end)
      if (text[end] == '"') quoted = !quoted;
    if (end >= text.size()) return false;
    std::string cmd = text.substr(at + 1, end - at - 1);
    size_t open = cmd.find('(');
    std::string name = cmd.substr(0, open);
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> args;
    if (open != std::string::npos) {
      if (cmd.back() != ')') return false;
      args = split_args(cmd.substr(open + 1, cmd.size() - open - 2), name == "additem");
    }
    std::string why = "no command of the Program Manager";
    if (name == "creategroup") why = create_group(args);
    else if (name == "additem") why = add_item(args);
    else if (name == "deletegroup") why = delete_group(args);
    if (why.empty()) std::fprintf(stderr, "kovprogman: [%s] done\n", cmd.c_str());
    else std::fprintf(stderr, "kovprogman: [%s] not done: %s\n", cmd.c_str(), why.c_str());
    if (!why.empty()) return false;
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
