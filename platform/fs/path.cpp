// Windows paths on the installation root.
#include "path_internal.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kovplat {
namespace fsi {
namespace {

// Guards g_cwd and g_cwd_set. It is not recursive, and parse takes it, so parse must not be called
// with it held.
std::mutex g_cwd_mu;
bool g_cwd_set = false;
WinPath g_cwd;

bool is_sep(char c) { return c == '\\' || c == '/'; }

// platform.ini [DRIVES]: "D=<host folder>" puts a drive on a host folder
// instead of <root>/d. Read again whenever the file changes.
struct Drives {
  // The root is part of the cache key, because install_root reads the environment anew on each
  // call.
  std::string root;
  struct timespec mtime {};
  off_t size = -1;
  std::array<std::string, 26> folder;
};

// Gives one host folder per letter, empty where the drive has none of its own. The result is a
// copy, so callers use it without the lock.
std::array<std::string, 26> drive_folders() {
  static std::mutex mu;
  static Drives cache;
  std::string root = install_root();
  std::string ini = root + "/platform.ini";
  struct stat st {};
  bool there = ::stat(ini.c_str(), &st) == 0;
  std::lock_guard<std::mutex> g(mu);
  if (cache.root == root && there && cache.size == st.st_size && cache.mtime.tv_sec == st.st_mtim.tv_sec &&
      cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return cache.folder;
  // Reset first, so that drives taken out of the file, or the whole file gone, leave no old
  // folders behind.
  cache = Drives{};
  cache.root = root;
  if (!there) return cache.folder;
  cache.mtime = st.st_mtim;
  cache.size = st.st_size;
  std::ifstream f(ini);
  bool in = false;
  for (std::string line; std::getline(f, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] == '[') {
      std::string sec = line;
      for (auto& c : sec) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      in = sec == "[DRIVES]";
      continue;
    }
    // A drive line is one letter, then "=", then at least one character; a longer key such as COM1
    // fails the test of line[1].
    if (!in || line.size() < 3 || line[1] != '=' || !std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    std::string dir = line.substr(2);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty() || dir[0] != '/') continue;  // a host folder by its full name only
    // The letter picks the slot in either case: "d" becomes "D", slot 3. A later line for the same
    // drive wins.
    cache.folder[static_cast<size_t>(std::toupper(static_cast<unsigned char>(line[0])) - 'A')] = dir;
  }
  return cache.folder;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool bad_char(char c, bool wild) {
  auto u = static_cast<unsigned char>(c);
  if (u < 32) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '|': return true;
    case '*': case '?': return !wild;
    default: return false;
  }
}

// Split "a\b/c" into components and apply them onto parts; `..` never climbs
// above the drive root.
bool apply(std::string_view rest, std::vector<std::string>& parts, bool wild_last, bool clamp) {
  std::vector<std::string_view> comps;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_sep(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !is_sep(rest[j])) ++j;
    if (j > i) comps.push_back(rest.substr(i, j - i));
    i = j;
  }
  for (size_t k = 0; k < comps.size(); ++k) {
    std::string_view c = comps[k];
    if (c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      else if (!clamp) parts.push_back("..");
      continue;
    }
    // Windows drops trailing dots and blanks of a name (not of a search
    // pattern, where "*." means "no extension").
    bool wild = wild_last && k + 1 == comps.size();
    std::string name(c);
    if (!wild || name.find_first_of("*?") == std::string::npos)
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    // A name of dots and blanks alone, such as "...", is empty after the trimming and counts as no
    // component.
    if (name.empty()) continue;
    if (name.size() > 255) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    for (char ch : name) {
      if (bad_char(ch, wild)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
    }
    parts.push_back(std::move(name));
  }
  return true;
}

// The caller holds g_cwd_mu. Until SetCurrentDirectory has run, the folder comes from the process;
// after that the stored one counts, and the process itself is not moved.
WinPath current_dir_locked() {
  if (g_cwd_set) return g_cwd;
  WinPath p;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) {
    p.parts.clear();
    return p;
  }
  std::string win = to_win_path(buf);
  // to_win_path gives a drive path for a folder on a drive and otherwise the host name unchanged,
  // which makes the current folder a host path.
  if (win.size() >= 2 && win[1] == ':') {
    p.drive = win[0];
    apply(std::string_view(win).substr(2), p.parts, false, true);
  } else {
    p.host = true;
    p.host_path = buf;
  }
  return p;
}

// Join a host directory with a relative Windows name, lexically.
std::string host_join(const std::string& base, std::string_view rel, bool wild_last) {
  std::string out = base;
  std::vector<std::string> parts;
  // An empty result means a bad name, with the error already set by apply.
  if (!apply(rel, parts, wild_last, false)) return {};
  for (auto& c : parts) {
    if (c == "..") {
      auto pos = out.find_last_of('/');
      // Going up from "/home" or from "/" ends at "/", so the result stays absolute.
      out = pos == 0 || pos == std::string::npos ? "/" : out.substr(0, pos);
      continue;
    }
    if (out.empty() || out.back() != '/') out += '/';
    out += c;
  }
  return out;
}

}  // namespace

// Folds A to Z only; other bytes, accented letters among them, must be equal as they are.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

namespace {
// Matches with one point of return, the last "*". For "a*b" on "acab" the star first takes
// nothing, then "c", then "ca", and the final "b" matches. An earlier star need not be tried
// again, since the last one can take up whatever follows.
bool glob(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}
}  // namespace

bool wild_match(std::string_view pattern, std::string_view name) {
  // "*.*" stands for all names, also those without a dot, which glob alone would refuse.
  if (pattern == "*.*" || pattern == "*") return true;
  // "*." and "NAME." ask for names without an extension.
  if (!pattern.empty() && pattern.back() == '.') {
    if (name.find('.') != std::string_view::npos && name != "." && name != "..") return false;
    // The dot itself is dropped before matching: "*." becomes "*", so README fits while a.b.c was
    // turned away above.
    return glob(pattern.substr(0, pattern.size() - 1), name);
  }
  // "X.*" also matches "X" with no extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      glob(pattern.substr(0, pattern.size() - 2), name))
    return true;
  return glob(pattern, name);
}

bool parse(std::string_view win, WinPath& out, bool wild_last) {
  // Cleared first, so nothing of an earlier parse remains in out, also on failure.
  out = WinPath{};
  if (win.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // A leading "/" marks a host path. It is taken as it stands, without cleaning of dots or a check
  // of characters, and has a wider length limit than a Windows name.
  if (win[0] == '/' ) {
    if (win.size() >= 4096) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    out.host = true;
    out.host_path = std::string(win);
    return true;
  }
  // Checks the name as given, before it is joined to the current folder; the limit per component
  // is in apply.
  if (win.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (win.size() >= 2 && is_sep(win[0]) && is_sep(win[1])) {
    // Network names (\\server\share) and device names (\\.\COM1) have no
    // place on the root.
    SetLastError(ERROR_BAD_NETPATH);
    return false;
  }
  bool has_drive = win.size() >= 2 && win[1] == ':' &&
                   ((win[0] >= 'a' && win[0] <= 'z') || (win[0] >= 'A' && win[0] <= 'Z'));
  WinPath cwd;
  {
    // Held just for the copy. Calls below work on cwd, so another thread may change the folder
    // meanwhile without harm to this parse.
    std::lock_guard<std::mutex> lock(g_cwd_mu);
    cwd = current_dir_locked();
  }
  std::string_view rest = win;
  if (has_drive) {
    // Clearing bit 0x20 makes the letter upper case: "c" is 0x63 and becomes 0x43, "C". This holds
    // for letters only, which has_drive has made sure of.
    out.drive = static_cast<char>(win[0] & ~0x20);
    rest = win.substr(2);
    if (rest.empty() || !is_sep(rest[0])) {
      // "C:NAME" is relative to the current folder when it is on that drive.
      if (!cwd.host && cwd.drive == out.drive) out.parts = cwd.parts;
    }
  } else if (is_sep(rest[0])) {
    // A rooted name without a drive goes to the current drive, or to C when the current folder is
    // a host path.
    out.drive = cwd.host ? 'C' : cwd.drive;
  } else if (cwd.host) {
    out.host = true;
    out.host_path = host_join(cwd.host_path, rest, wild_last);
    if (out.host_path.empty()) return false;
    return true;
  } else {
    out.drive = cwd.drive;
    out.parts = cwd.parts;
  }
  // Clamping is on: "C:\..\..\X" ends as "C:\X".
  return apply(rest, out.parts, wild_last, true);
}

std::string win_string(const WinPath& p) {
  if (p.host) return p.host_path;
  std::string s;
  s += p.drive;
  s += ":\\";
  // Separators go between components only, so a drive root stays "C:\" and a folder gets none at
  // its end.
  for (size_t i = 0; i < p.parts.size(); ++i) {
    if (i) s += '\\';
    s += p.parts[i];
  }
  return s;
}

std::string host_string(const WinPath& p) {
  if (p.host) return p.host_path;
  std::string s;
  const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(p.drive)));
  if (d >= 'A' && d <= 'Z') s = drive_folders()[static_cast<size_t>(d - 'A')];
  // A drive without a folder of its own lives in the root under its small letter, so D is
  // <root>/d.
  if (s.empty()) {
    s = install_root();
    s += '/';
    s += lower(p.drive);
  }
  // Turns false at the first component not found in any case. The rest is then appended without
  // touching the disk, which lets a caller name a file yet to be made.
  bool exists = true;
  for (const auto& c : p.parts) {
    std::string cand = s + '/' + c;
    struct stat st;
    // The exact spelling is tried first, which saves the listing. lstat counts a link as present
    // even when its target is gone.
    if (exists && lstat(cand.c_str(), &st) != 0) {
      exists = false;
      if (DIR* d = opendir(s.c_str())) {
        std::string best;
        while (dirent* e = readdir(d)) {
          // Two names may differ only in case on the host. The lowest in byte order wins, "DATA"
          // before "data", so the choice does not hang on the order of the listing.
          if (iequal(e->d_name, c) && (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0)) best = e->d_name;
        }
        closedir(d);
        if (!best.empty()) {
          cand = s + '/' + best;
          exists = true;
        }
      }
    }
    s = std::move(cand);
  }
  return s;
}

std::string resolve(std::string_view win, bool wild_last) {
  WinPath p;
  if (!parse(win, p, wild_last)) return {};
  return host_string(p);
}

// dir_context picks the answer for ENOENT: a missing folder gives ERROR_PATH_NOT_FOUND, a missing
// file ERROR_FILE_NOT_FOUND. Errors not listed become ERROR_GEN_FAILURE.
DWORD set_errno_error(int err, bool dir_context) {
  DWORD e;
  switch (err) {
    case ENOENT: e = dir_context ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: e = ERROR_PATH_NOT_FOUND; break;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: e = ERROR_ACCESS_DENIED; break;
    case EEXIST: e = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: e = ERROR_DIR_NOT_EMPTY; break;
    case ENOSPC: case EDQUOT: e = ERROR_DISK_FULL; break;
    case ENAMETOOLONG: e = ERROR_FILENAME_EXCED_RANGE; break;
    case EMFILE: case ENFILE: e = ERROR_TOO_MANY_OPEN_FILES; break;
    case ENOMEM: e = ERROR_NOT_ENOUGH_MEMORY; break;
    case EXDEV: e = ERROR_NOT_SAME_DEVICE; break;
    case EINVAL: e = ERROR_INVALID_PARAMETER; break;
    case EBADF: e = ERROR_INVALID_HANDLE; break;
    case EIO: e = ERROR_GEN_FAILURE; break;
    default: e = ERROR_GEN_FAILURE; break;
  }
  SetLastError(e);
  return e;
}

// Seconds from the start of FILETIME in 1601 to the Unix epoch.
constexpr long long kEpochDiff = 11644473600LL;

// FILETIME counts steps of 100 ns, so the last two digits of nsec are lost: 0 s and 250 ns give
// 116444736000000002.
FILETIME to_filetime(long sec, long nsec) {
  unsigned long long v = static_cast<unsigned long long>(sec + kEpochDiff) * 10000000ULL +
                         static_cast<unsigned long long>(nsec / 100);
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

void from_filetime(const FILETIME& ft, long& sec, long& nsec) {
  unsigned long long v = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  sec = static_cast<long>(v / 10000000ULL) - kEpochDiff;
  nsec = static_cast<long>(v % 10000000ULL) * 100;
}

// stat follows links, so a link to a folder counts as one.
bool is_dir(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace fsi

std::string run_folder(const std::string& root) { return root + "/.kovrun"; }

// Tried in order: KOV_ROOT, XDG_DATA_HOME if it is a full name, HOME, and /tmp as the last resort.
// Slashes at the end of KOV_ROOT are cut, because callers append "/..." and compare prefixes.
std::string install_root() {
  if (const char* r = std::getenv("KOV_ROOT"); r && *r) {
    std::string s = r;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + "/ormentel";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/ormentel";
}

std::string to_host_path(std::string_view win_path) { return fsi::resolve(win_path, false); }

std::string to_win_path(std::string_view host_path) {
  // A drive on a folder of its own first ([DRIVES]).
  const auto drives = fsi::drive_folders();
  for (size_t i = 0; i < drives.size(); ++i) {
    const std::string& dir = drives[i];
    // The prefix must end at a component: /a/pkg covers /a/pkg and /a/pkg/X but not /a/pkgx.
    if (dir.empty() || host_path.substr(0, dir.size()) != dir ||
        (host_path.size() > dir.size() && host_path[dir.size()] != '/'))
      continue;
    std::string s(1, static_cast<char>('A' + i));
    s += ":\\";
    // Starts past the slash after the folder. For the folder itself the loop does not run and
    // "D:\" is left.
    for (size_t k = dir.size() + 1; k < host_path.size(); ++k) s += host_path[k] == '/' ? '\\' : host_path[k];
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
  }
  std::string root = install_root();
  if (host_path.size() >= root.size() + 2 && host_path.substr(0, root.size()) == root &&
      host_path[root.size()] == '/') {
    std::string_view rest = host_path.substr(root.size() + 1);
    char d = rest[0];
    // Only a folder of one small letter right below the root is a drive; <root>/cfg falls through
    // and stays a host path.
    if (d >= 'a' && d <= 'z' && (rest.size() == 1 || rest[1] == '/')) {
      std::string s;
      s += static_cast<char>(d - 'a' + 'A');
      s += ":\\";
      for (size_t i = 2; i < rest.size(); ++i) s += rest[i] == '/' ? '\\' : rest[i];
      while (s.size() > 3 && s.back() == '\\') s.pop_back();
      return s;
    }
  }
  return std::string(host_path);
}

}  // namespace kovplat

using namespace kovplat;

KOV_EXPORT DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR out, LPSTR* file_part) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  fsi::WinPath p;
  // Wildcards are let through in the last component, so a search pattern can be made full too.
  if (!fsi::parse(name, p, true)) return 0;
  std::string s = fsi::win_string(p);
  // A name ending in a separator keeps it ("C:\X\" stays a folder name).
  size_t n = std::strlen(name);
  if (!p.host && n && (name[n - 1] == '\\' || name[n - 1] == '/') && s.back() != '\\') s += '\\';
  // Too small a buffer gives the size needed with the ending zero, success the length without it.
  // "C:\A\B" needs 7 and returns 6.
  if (s.size() + 1 > size) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(out, s.c_str(), s.size() + 1);
  if (file_part) {
    auto pos = s.find_last_of(p.host ? '/' : '\\');
    *file_part = (pos == std::string::npos || pos + 1 == s.size()) ? nullptr : out + pos + 1;
  }
  return static_cast<DWORD>(s.size());
}

namespace {
// Same rule for the result as in GetFullPathName; a null buffer also asks for the size.
UINT copy_out(const std::string& s, LPSTR out, UINT size) {
  if (!out || s.size() + 1 > size) return static_cast<UINT>(s.size() + 1);
  std::memcpy(out, s.c_str(), s.size() + 1);
  return static_cast<UINT>(s.size());
}
}  // namespace

KOV_EXPORT UINT GetWindowsDirectory(LPSTR out, UINT size) { return copy_out("C:\\WINDOWS", out, size); }
KOV_EXPORT UINT GetSystemDirectory(LPSTR out, UINT size) { return copy_out("C:\\WINDOWS\\SYSTEM", out, size); }

KOV_EXPORT DWORD GetTempPath(DWORD size, LPSTR out) { return copy_out("C:\\WINDOWS\\TEMP\\", out, size); }

KOV_EXPORT DWORD GetCurrentDirectory(DWORD size, LPSTR out) {
  fsi::WinPath p;
  {
    std::lock_guard<std::mutex> lock(fsi::g_cwd_mu);
    p = fsi::current_dir_locked();
  }
  return copy_out(fsi::win_string(p), out, size);
}

KOV_EXPORT BOOL SetCurrentDirectory(LPCSTR name) {
  fsi::WinPath p;
  if (!name || !fsi::parse(name, p)) return FALSE;
  struct stat st;
  // Looked up on the host just for the check. What is stored is p, so the folder later reads back
  // in the caller's spelling.
  std::string host = fsi::host_string(p);
  if (stat(host.c_str(), &st) != 0) {
    fsi::set_errno_error(errno, true);
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  // Taken only now, since parse above locks the same mutex and would hang if it were already held.
  std::lock_guard<std::mutex> lock(fsi::g_cwd_mu);
  fsi::g_cwd = p;
  fsi::g_cwd_set = true;
  return TRUE;
}
