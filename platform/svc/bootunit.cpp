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

// The tool beside the programs: the suite's program folder, else this program's.
std::string tool_path() {
  std::string bin = env_or("KOV_BIN_DIR", "");
  if (!bin.empty() && executable(bin + "/kovsvc")) return bin + "/kovsvc";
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
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!(out << text)) return false;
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
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "%s: cannot be run\n", argv[0]);
    ::_exit(127);
  }
  ::close(fds[1]);
  out->clear();
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (pid < 0) return -1;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool lingering() {
  std::string out;
  return loginctl({"show-user", std::to_string(::getuid()), "--property=Linger", "--value"}, &out) == 0 &&
         out == "yes";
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
void start_with_machine(const std::string& dir) {
  if (lingering()) {
    set_note(BootStart::with_machine, "");
    return;
  }
  std::string said;
  int rc = loginctl({"enable-linger"}, &said);
  if (rc == 0 && lingering()) {
    std::ofstream(linger_mark(dir)).put('\n');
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

bool remove_unit(const std::string& dir, const std::string& root) {
  std::string name = boot_unit_name(root);
  ::unlink((dir + "/default.target.wants/" + name).c_str());
  bool removed = ::unlink((dir + "/" + name).c_str()) == 0;
  stop_with_machine(dir);
  return removed;
}

}  // namespace

bool unit_text_safe(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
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
  // name: such a program is started by env, as its argument.
  std::string line = program.find_first_of("\"'\\") == std::string::npos ? quoted_word(program, false)
                                                                          : "/usr/bin/env " + quoted_word(program, true);
  for (const auto& a : args) line += " " + quoted_word(a, true);
  return line;
}

std::string absolute_root() {
  std::string root = install_root();
  if (!root.empty() && root[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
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
    set_note(wanted() ? BootStart::by_hand : BootStart::not_needed,
             wanted() ? std::string(kStartByHand) + "you have no systemd instance of your own." : std::string());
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
  // A root or tool whose name would break the unit's lines gets none, and says so.
  if (!unit_text_safe(root) || !unit_text_safe(tool)) {
    set_note(BootStart::by_hand, std::string(kStartByHand) + "the folder " +
                                     (unit_text_safe(root) ? "of kovsvc" : "of the installation") +
                                     " has a control character (a line end) in its name, which a systemd unit "
                                     "cannot hold.");
    std::fprintf(stderr, "kovsvc: no systemd unit for the installation's start: the folder %s has a control "
                         "character in its name\n",
                 unit_text_safe(root) ? "of kovsvc" : "of the installation");
    return false;
  }
  if (!make_dirs(dir + "/default.target.wants") || !write_whole(unit, boot_unit_text(root, tool))) {
    set_note(BootStart::by_hand, std::string(kStartByHand) + "the unit " + unit + " cannot be written.");
    return false;
  }
  // Enabled as systemctl enables it: a link in the wanting target's folder.
  if (::symlink(unit.c_str(), link.c_str()) != 0 && errno != EEXIST) {
    set_note(BootStart::by_hand, std::string(kStartByHand) + "the unit " + unit + " cannot be enabled.");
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
