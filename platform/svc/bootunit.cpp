// The installation's start at the user's session: services set to start
// automatically and moves kept for the next start are carried out by
// `kovsvc boot`. Where the user has a systemd instance, a user unit runs it
// at each session's start; it is written when the first such service or move
// appears and removed with the last, one unit per installation root.
#include "svc.h"

#include "../fs/fs.h"
#include "../profile/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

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

// A word of a unit's command line or value: quoted, with systemd's escapes
// for quotes and backslashes and its specifier sign doubled.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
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

}  // namespace

std::string boot_unit_name(const std::string& root) {
  // FNV-1a of the root: one unit per installation, stable across runs.
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : root) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", h);
  return std::string("kovsvc-boot-") + hex + ".service";
}

std::string boot_unit_text(const std::string& root, const std::string& tool) {
  std::string text = "[Unit]\nDescription=Start of the Ormentel Desk installation in " + root +
                     "\n\n[Service]\nType=oneshot\nEnvironment=" + quoted("KOV_ROOT=" + root) +
                     "\nExecStart=" + quoted(tool) + " boot\n\n[Install]\nWantedBy=default.target\n";
  return text;
}

bool boot_unit_refresh() {
  if (!user_systemd_running()) return false;
  std::string dir = user_unit_dir();
  if (dir.empty()) return false;
  std::string root = install_root();
  std::string name = boot_unit_name(root);
  std::string unit = dir + "/" + name, link = dir + "/default.target.wants/" + name;
  if (!wanted()) {
    ::unlink(link.c_str());
    ::unlink(unit.c_str());
    return true;
  }
  std::string tool = tool_path();
  // A root or tool whose name would break the unit's lines gets none.
  if (tool.empty() || root.find('\n') != std::string::npos || tool.find('\n') != std::string::npos) return false;
  if (!make_dirs(dir + "/default.target.wants") || !write_whole(unit, boot_unit_text(root, tool))) return false;
  // Enabled as systemctl enables it: a link in the wanting target's folder.
  if (::symlink(unit.c_str(), link.c_str()) != 0 && errno != EEXIST) return false;
  return true;
}

namespace {
// A move kept for the next start wants the unit too.
const bool kRenamesWatched = (kovplat::pending_renames_on_change([] { boot_unit_refresh(); }), true);
}  // namespace

}  // namespace kovplat::svc
