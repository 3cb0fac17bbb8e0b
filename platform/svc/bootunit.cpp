// The installation's start: services set to start automatically and moves
// kept for the next start are carried out by `kovsvc boot`. Where the user
// has a systemd instance, a user unit runs it; it is written when the first
// such service or move appears and removed with the last, one unit per
// installation root. The user's lingering (loginctl enable-linger) makes
// that unit start with the machine rather than with the user's first log-in;
// it is asked for with the first unit and given back with the last one, when
// it was asked for here.
#include "svc.h"

#include "../fs/fs.h"
#include "../profile/registry.h"
#include "../shell/shell_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace kovplat::svc {
namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The user's systemd instance answers on its private socket in the runtime folder.
bool user_systemd_running() {
  std::string run = env_or("XDG_RUNTIME_DIR", "/run/user/" + std::to_string(::getuid()));
  return exists(run + "/systemd/private");
}

std::string user_unit_dir() {
  std::string home = env_or("HOME", "");
  std::string config = env_or("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
  return config.empty() ? std::string() : config + "/systemd/user";
}

// The tool beside the programs: the suite's program folder, else this
// program's; by the absolute path of its folder (systemd runs the unit in
// the home folder, and a relative program is refused there).
std::string tool_path() {
  std::string bin = env_or("KOV_BIN_DIR", "");
  if (!bin.empty() && executable(bin + "/kovsvc")) {
    char* real = ::realpath(bin.c_str(), nullptr);
    if (!real) return {};
    std::string dir = real;
    std::free(real);
    return (dir == "/" ? std::string() : dir) + "/kovsvc";
  }
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = 0;
  std::string dir(self);
  dir.erase(dir.find_last_of('/') + 1);
  return executable(dir + "kovsvc") ? dir + "kovsvc" : std::string();
}

bool wanted() {
  for (const auto& r : list_records())
    if (r.start == SERVICE_AUTO_START) return true;
  return kovplat::pending_renames_count() > 0;
}

// Writes path whole when its text differs (a new file renamed into place).
bool write_whole(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream old;
  if (in) old << in.rdbuf();
  if (in && old.str() == text) return true;
  std::string tmp = path + ".new";
  {
    // Written whole or not at all: a unit left empty would read as masked.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush()) {
      ::unlink(tmp.c_str());
      return false;
    }
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool make_dirs(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (::mkdir(part.c_str(), 0755) != 0 && !exists(part)) return false;
    }
  return true;
}

// ---- lingering --------------------------------------------------------------

// Runs loginctl (KOV_LOGINCTL names another program, as the tests do) with
// the words given; its exit status, its output in *out.
int loginctl(const std::vector<std::string>& words, std::string* out) {
  std::vector<std::string> all = {env_or("KOV_LOGINCTL", "loginctl")};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& w : all) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  for (int& fd : fds) fd = kovplat::off_standard(fd);
  pid_t pid = ::fork();
  if (pid == 0) {
    // It starts as any program started from a shell: default signals, no
    // mask, and no descriptor but the three standard ones, its output and
    // error on the pipe whatever this process had closed.
    kovplat::reset_signals_for_exec();
    kovplat::set_standard_descriptors(kovplat::kNullDescriptor, fds[1], fds[1]);
    kovplat::close_other_descriptors_on_exec();
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "%s: cannot be run\n", argv[0]);
    ::_exit(127);
  }
  ::close(fds[1]);
  out->clear();
  char buf[512];
  for (long n; pid > 0 && (n = kovplat::read_retrying(fds[0], buf, sizeof buf)) > 0;)
    out->append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || !kovplat::wait_for_child(pid, &status)) return -1;
  while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the user lingers, as loginctl says; unknown when it cannot say
// (its words, or its exit status, in *said).
enum class Linger { yes, no, unknown };
Linger lingering(std::string* said) {
  std::string out;
  const int rc = loginctl({"show-user", std::to_string(::getuid()), "--property=Linger", "--value"}, &out);
  if (rc == 0 && (out == "yes" || out == "no")) return out == "yes" ? Linger::yes : Linger::no;
  if (said) *said = out.empty() ? "exit status " + std::to_string(rc) : out;
  return Linger::unknown;
}

// Marks that the lingering was asked for here (and so is given back here).
std::string linger_mark(const std::string& dir) { return dir + "/kovsvc-linger"; }

bool any_boot_unit(const std::string& dir) {
  bool found = false;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.rfind("kovsvc-boot-", 0) == 0 && n.size() > 8 && n.compare(n.size() - 8, 8, ".service") == 0) found = true;
    }
    ::closedir(d);
  }
  return found;
}

std::mutex g_note_mu;
BootStart g_start = BootStart::not_needed;
std::string g_note;

void set_note(BootStart start, const std::string& note) {
  std::lock_guard<std::mutex> g(g_note_mu);
  g_start = start;
  g_note = note;
}

const char* const kStartByHand =
    "The services that start automatically are started only by hand (kovsvc boot in the installation) after "
    "each start of the machine: ";

// The unit is there: it starts with the machine when the user lingers.
// Where the user's lingering cannot be learnt, it is left as it is: enabled
// here and marked, a lingering the user had would be given back with the
// last unit.
void start_with_machine(const std::string& dir) {
  std::string said;
  const Linger before = lingering(&said);
  if (before == Linger::yes) {
    set_note(BootStart::with_machine, "");
    return;
  }
  if (before == Linger::unknown) {
    set_note(BootStart::with_session,
             "The services that start automatically may start only when you log in, not with the machine: "
             "whether you linger could not be learnt (loginctl show-user: " +
                 said + "), so lingering was not asked for. An administrator can enable it: loginctl enable-linger " +
                 env_or("USER", std::to_string(::getuid())) + ".");
    return;
  }
  int rc = loginctl({"enable-linger"}, &said);
  if (rc == 0) std::ofstream(linger_mark(dir)).put('\n');
  if (rc == 0 && lingering(nullptr) == Linger::yes) {
    set_note(BootStart::with_machine, "");
    return;
  }
  set_note(BootStart::with_session,
           "The services that start automatically start when you log in, not with the machine: lingering could "
           "not be enabled for you (loginctl enable-linger: " +
               (said.empty() ? "exit status " + std::to_string(rc) : said) +
               "). An administrator can enable it: loginctl enable-linger " + env_or("USER", std::to_string(::getuid())) +
               ".");
}

// The last unit gone gives back the lingering asked for here.
void stop_with_machine(const std::string& dir) {
  if (any_boot_unit(dir) || !exists(linger_mark(dir))) return;
  std::string said;
  if (loginctl({"disable-linger"}, &said) == 0) ::unlink(linger_mark(dir).c_str());
}

// A unit masked by its user: linked to /dev/null where it is written, or for
// the running systemd (systemctl --user mask --runtime), or emptied (systemd
// reads a unit file of no bytes as masked).
bool masked_at(const std::string& path) {
  char target[64];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  if (n > 0) {
    target[n] = 0;
    if (std::string(target) == "/dev/null") return true;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}
bool masked(const std::string& dir, const std::string& name) {
  const std::string run = env_or("XDG_RUNTIME_DIR", "/run/user/" + std::to_string(::getuid()));
  return masked_at(dir + "/" + name) || masked_at(run + "/systemd/user/" + name);
}

// Marks that the user was told the unit is left as they set it (told once).
std::string left_mark(const std::string& dir, const std::string& name) {
  return dir + "/kovsvc-left-" + name.substr(std::string("kovsvc-boot-").size(), 16);
}

bool remove_unit(const std::string& dir, const std::string& root) {
  std::string name = boot_unit_name(root);
  // A mask is the user's, and stays. The unit goes before its link: cut
  // short between the two, what is left is never a unit without its link,
  // which reads as one its user disabled.
  bool removed = !masked_at(dir + "/" + name) && ::unlink((dir + "/" + name).c_str()) == 0;
  ::unlink((dir + "/default.target.wants/" + name).c_str());
  ::unlink(left_mark(dir, name).c_str());
  stop_with_machine(dir);
  return removed;
}

}  // namespace

namespace {
// The length of the UTF-8 character at s[i] as systemd reads it (shortest
// form, a code point of Unicode that is no surrogate and no noncharacter),
// or 0 when it reads none there.
size_t utf8_char(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  if (len != shortest || cp >= 0x110000 || (cp & 0xFFFFF800) == 0xD800 || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
      (cp & 0xFFFE) == 0xFFFE)
    return 0;
  return len;
}
}  // namespace

std::string unit_text_fault(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return "has a control character (a line end)";
    const size_t len = utf8_char(s, i);
    if (len == 0) return "is not UTF-8 text";
    i += len;
  }
  return {};
}

std::string unit_value(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  // A line that ends in a backslash goes on in the next one.
  if (!out.empty() && out.back() == '\\') out += '.';
  return out;
}

namespace {
// A quoted word with systemd's escapes and its specifier sign doubled; in
// an argument of a command "$" is doubled too (it names a variable there).
std::string quoted_word(const std::string& s, bool argument) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    if (c == '$' && argument) out += '$';
    out += c;
  }
  return out + "\"";
}
}  // namespace

std::string unit_environment(const std::string& name, const std::string& value) {
  return quoted_word(name + "=" + value, false);
}

std::string unit_command(const std::string& program, const std::vector<std::string>& args) {
  // systemd takes no quote, apostrophe or backslash in the program's own
  // name: such a program is started by the shell, as its $0, which is only
  // ever the program (env would take a name holding "=" for an assignment
  // and run the next word).
  std::string line = program.find_first_of("\"'\\") == std::string::npos
                         ? quoted_word(program, false)
                         : "/bin/sh -c " + quoted_word("exec \"$0\" \"$@\"", true) + " " + quoted_word(program, true);
  for (const auto& a : args) line += " " + quoted_word(a, true);
  return line;
}

std::string absolute_root() {
  std::string root = install_root();
  if (!root.empty() && root[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  // One installation, one name, however the root is spelled: the folder's
  // own path while it is there, else the spelling without "//", "." and "..".
  if (char* real = ::realpath(root.c_str(), nullptr)) {
    root = real;
    std::free(real);
    return root;
  }
  std::vector<std::string> parts;
  for (size_t at = 0; at < root.size();) {
    size_t end = root.find('/', at);
    if (end == std::string::npos) end = root.size();
    const std::string part = root.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string boot_unit_name(const std::string& root) {
  // FNV-1a of the root: one unit per installation, stable across runs.
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : root) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", h);
  return std::string("kovsvc-boot-") + hex + ".service";
}

std::string boot_unit_text(const std::string& root, const std::string& tool) {
  return "[Unit]\nDescription=Start of the Ormentel Desk installation in " + unit_value(root) +
         "\n\n[Service]\nType=oneshot\nEnvironment=" + unit_environment("KOV_ROOT", root) +
         "\nExecStart=" + unit_command(tool, {"boot"}) + "\n\n[Install]\nWantedBy=default.target\n";
}

bool boot_unit_refresh() {
  if (!user_systemd_running()) {
    // A unit no longer wanted goes whether or not systemd is seen from here
    // (a service deleted under su, ssh or cron).
    const bool want = wanted();
    if (const std::string dir = user_unit_dir(); !want && !dir.empty()) remove_unit(dir, absolute_root());
    set_note(want ? BootStart::by_hand : BootStart::not_needed,
             want ? std::string(kStartByHand) + "you have no systemd instance of your own." : std::string());
    return false;
  }
  std::string dir = user_unit_dir();
  if (dir.empty()) {
    set_note(BootStart::by_hand, std::string(kStartByHand) + "there is no home folder for a systemd unit.");
    return false;
  }
  std::string root = absolute_root();
  std::string name = boot_unit_name(root);
  std::string unit = dir + "/" + name, link = dir + "/default.target.wants/" + name;
  if (!wanted()) {
    remove_unit(dir, root);
    set_note(BootStart::not_needed, "");
    return true;
  }
  std::string tool = tool_path();
  if (tool.empty()) {
    set_note(BootStart::by_hand, std::string(kStartByHand) + "the program kovsvc was not found beside the programs.");
    return false;
  }
  // A root or tool whose name systemd cannot read gets no unit, and says so.
  const std::string root_fault = unit_text_fault(root), fault = root_fault.empty() ? unit_text_fault(tool) : root_fault;
  if (!fault.empty()) {
    const std::string what = std::string("the folder ") + (root_fault.empty() ? "of kovsvc" : "of the installation") +
                             " " + fault +
                             " in its name, which a systemd unit cannot hold";
    set_note(BootStart::by_hand, std::string(kStartByHand) + what + ".");
    std::fprintf(stderr, "kovsvc: no systemd unit for the installation's start: %s\n", what.c_str());
    return false;
  }
  // The user's say over the unit stands: masked, it is not touched;
  // disabled (there, without its link), it is kept up to date and not
  // enabled again. The user is told once.
  struct stat st;
  const bool is_masked = masked(dir, name);
  const bool disabled = !is_masked && ::lstat(unit.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                        ::lstat(link.c_str(), &st) != 0 && errno == ENOENT;
  if (is_masked || disabled) {
    if (disabled) write_whole(unit, boot_unit_text(root, tool));
    const std::string what =
        is_masked ? "you masked their systemd unit " + name + ", and it is left so (after systemctl --user unmask " +
                        name + ", kovsvc boot in the installation writes it again)"
                  : "you disabled their systemd unit " + name + ", and it is left so (systemctl --user enable " + name +
                        " starts them again)";
    set_note(BootStart::by_hand, std::string(kStartByHand) + what + ".");
    if (!exists(left_mark(dir, name))) {
      std::fprintf(stderr, "kovsvc: the services that start automatically are started only by hand: %s\n",
                   what.c_str());
      std::ofstream(left_mark(dir, name)).put('\n');
    }
    return true;
  }
  ::unlink(left_mark(dir, name).c_str());
  // Enabled as systemctl enables it: a link in the wanting target's folder.
  // The link comes before the unit: a unit there without its link is one
  // its user disabled, never one whose enabling failed or was cut short.
  if (!make_dirs(dir + "/default.target.wants") ||
      (::symlink(unit.c_str(), link.c_str()) != 0 && errno != EEXIST)) {
    set_note(BootStart::by_hand, std::string(kStartByHand) + "the unit " + unit + " cannot be enabled.");
    return false;
  }
  if (!write_whole(unit, boot_unit_text(root, tool))) {
    set_note(BootStart::by_hand, std::string(kStartByHand) + "the unit " + unit + " cannot be written.");
    return false;
  }
  start_with_machine(dir);
  return true;
}

bool boot_unit_remove(const std::string& root) {
  std::string dir = user_unit_dir();
  return !dir.empty() && remove_unit(dir, root);
}

BootStart boot_start(std::string* note) {
  std::lock_guard<std::mutex> g(g_note_mu);
  if (note) *note = g_note;
  return g_start;
}

namespace {
// A move kept for the next start wants the unit too.
const bool kRenamesWatched = (kovplat::pending_renames_on_change([] { boot_unit_refresh(); }), true);
}  // namespace

}  // namespace kovplat::svc
