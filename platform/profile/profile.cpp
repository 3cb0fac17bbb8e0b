// INI files. The file is read whole for every call (the suite reads a setting
// at a time and other programs change the files between calls), parsed into
// lines, and written back whole through a temporary file.
#include "profile.h"
#include "profile_stamp.h"
#include "../fs/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

char profile_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool profile_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (profile_lower(a[i]) != profile_lower(b[i])) return false;
  return true;
}

std::string_view profile_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// One line of the file as it stands, and what it means.
struct ProfileLine {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string text;  // the line without its end
  std::string name;  // section or key name, trimmed
  std::string value;  // key value, trimmed, quotes kept
};

struct Ini {
  std::vector<ProfileLine> lines;
  bool exists = false;
  bool crlf = true;
};

ProfileLine parse_line(std::string text) {
  ProfileLine l;
  std::string_view t = profile_trim(text);
  if (!t.empty() && t.front() == '[') {
    // "[name]" with anything after the bracket ignored; a line without the
    // closing bracket still names a section, as Windows reads it.
    auto close = t.find(']');
    l.kind = ProfileLine::kSection;
    l.name = std::string(profile_trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
  } else if (!t.empty() && t.front() != ';') {
    auto eq = t.find('=');
    if (eq != std::string_view::npos) {
      l.kind = ProfileLine::kKey;
      l.name = std::string(profile_trim(t.substr(0, eq)));
      l.value = std::string(profile_trim(t.substr(eq + 1)));
    }
  }
  l.text = std::move(text);
  return l;
}

std::string profile_host_of(LPCSTR file) {
  std::string name = file ? file : "";
  if (name.find_first_of("\\/:") == std::string::npos) name = "C:\\WINDOWS\\" + name;
  return kovplat::to_host_path(name);
}

bool profile_load(const std::string& host, Ini& ini) {
  ini = Ini{};
  FILE* f = std::fopen(host.c_str(), "rbe");
  if (!f) return false;
  std::string data;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  ini.exists = true;
  ini.crlf = data.find("\r\n") != std::string::npos || data.find('\n') == std::string::npos;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    std::string text = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    ini.lines.push_back(parse_line(std::move(text)));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return true;
}

// Index of the first section line of that name, or -1.
long find_section(const Ini& ini, std::string_view section) {
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (ini.lines[i].kind == ProfileLine::kSection && profile_iequal(ini.lines[i].name, section)) return static_cast<long>(i);
  return -1;
}

// Range [begin, end) of the body of the section whose header is at s.
size_t section_end(const Ini& ini, long s) {
  size_t i = static_cast<size_t>(s) + 1;
  while (i < ini.lines.size() && ini.lines[i].kind != ProfileLine::kSection) ++i;
  return i;
}

long find_key(const Ini& ini, long s, std::string_view key) {
  size_t end = section_end(ini, s);
  for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i)
    if (ini.lines[i].kind == ProfileLine::kKey && profile_iequal(ini.lines[i].name, key)) return static_cast<long>(i);
  return -1;
}

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

// Copy a value, cut to the buffer: the count of characters copied.
DWORD copy_value(std::string_view v, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(v.size(), size - 1);
  if (n) std::memcpy(out, v.data(), n);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

// Copy a list of names, each ended by a zero and the whole by a second zero;
// when it does not fit, the list is cut and the result is size - 2.
DWORD copy_list(const std::vector<std::string>& items, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  if (size == 1) {
    out[0] = 0;
    return 0;
  }
  size_t pos = 0;
  for (const auto& it : items) {
    if (pos + it.size() + 1 > size - 1) {
      // Cut inside this item; the buffer ends with two zeros. When the items
      // so far filled size - 1 bytes, the zero of the last one is the first
      // of the two and nothing of this item fits.
      if (pos < size - 2) std::memcpy(out + pos, it.data(), size - 2 - pos);
      out[size - 2] = 0;
      out[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(out + pos, it.c_str(), it.size() + 1);
    pos += it.size() + 1;
  }
  out[pos] = 0;
  if (pos == 0 && size >= 2) out[1] = 0;
  return static_cast<DWORD>(pos);
}

std::mutex g_write_mu;

struct WriteJob {
  std::string host;
  const char* section;
  const char* key;
  const char* value;
  BOOL ok = FALSE;
  DWORD err = 0;
};

bool save(const std::string& host, const Ini& ini, DWORD& err) {
  std::string data;
  const char* eol = ini.crlf ? "\r\n" : "\n";
  for (const auto& l : ini.lines) {
    data += l.text;
    data += eol;
  }
  auto slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  struct stat ds;
  if (stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
    err = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // A new settings file is private (it may come to hold passwords); an
  // existing one keeps the mode it has.
  mode_t mode = 0600;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (!(st.st_mode & S_IWUSR)) {
      err = ERROR_ACCESS_DENIED;
      return false;
    }
    mode = st.st_mode & 07777;
  }
  // Another program holding the file without write sharing keeps us out, as
  // it would on Windows.
  if (stat(host.c_str(), &st) == 0 && kovplat::share_conflict(host, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
    err = ERROR_SHARING_VIOLATION;
    return false;
  }
  std::string tmp = host + ".~" + std::to_string(getpid()) + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    err = errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(w);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    err = ERROR_WRITE_FAULT;
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), host.c_str()) != 0) {
    err = ERROR_ACCESS_DENIED;
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

void do_write(void* arg) {
  auto* job = static_cast<WriteJob*>(arg);
  Ini ini;
  profile_load(job->host, ini);
  long s = find_section(ini, job->section);
  if (!job->key) {
    // A null key removes the section (every section of that name).
    if (s < 0) {
      job->ok = TRUE;
      return;
    }
    while (s >= 0) {
      size_t end = section_end(ini, s);
      ini.lines.erase(ini.lines.begin() + s, ini.lines.begin() + static_cast<long>(end));
      s = find_section(ini, job->section);
    }
  } else if (!job->value) {
    // A null value removes the key.
    if (s < 0) {
      job->ok = TRUE;
      return;
    }
    long k = find_key(ini, s, job->key);
    if (k < 0) {
      job->ok = TRUE;
      return;
    }
    ini.lines.erase(ini.lines.begin() + k);
  } else {
    std::string key = std::string(profile_trim(job->key));
    if (s < 0) {
      if (!ini.lines.empty() && !profile_trim(ini.lines.back().text).empty()) ini.lines.push_back(parse_line(""));
      ini.lines.push_back(parse_line("[" + std::string(profile_trim(job->section)) + "]"));
      ini.lines.push_back(parse_line(key + "=" + job->value));
    } else {
      long k = find_key(ini, s, key);
      if (k >= 0) {
        ini.lines[static_cast<size_t>(k)] = parse_line(ini.lines[static_cast<size_t>(k)].name + "=" + job->value);
      } else {
        // After the last non-empty line of the section.
        size_t end = section_end(ini, s);
        while (end > static_cast<size_t>(s) + 1 && profile_trim(ini.lines[end - 1].text).empty()) --end;
        ini.lines.insert(ini.lines.begin() + static_cast<long>(end), parse_line(key + "=" + job->value));
      }
    }
  }
  DWORD err = 0;
  if (save(job->host, ini, err)) {
    job->ok = TRUE;
  } else {
    job->err = err;
  }
}

}  // namespace

KOV_EXPORT DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  std::string host = profile_host_of(file);
  Ini ini;
  if (!host.empty()) profile_load(host, ini);
  if (!section) {
    std::vector<std::string> names;
    for (const auto& l : ini.lines) {
      if (l.kind != ProfileLine::kSection) continue;
      bool dup = false;
      for (const auto& n : names) dup = dup || profile_iequal(n, l.name);
      if (!dup) names.push_back(l.name);
    }
    return copy_list(names, out, size);
  }
  long s = find_section(ini, section);
  if (!key) {
    std::vector<std::string> keys;
    if (s >= 0) {
      size_t end = section_end(ini, s);
      for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i) {
        if (ini.lines[i].kind != ProfileLine::kKey) continue;
        bool dup = false;
        for (const auto& n : keys) dup = dup || profile_iequal(n, ini.lines[i].name);
        if (!dup) keys.push_back(ini.lines[i].name);
      }
    }
    return copy_list(keys, out, size);
  }
  long k = s >= 0 ? find_key(ini, s, key) : -1;
  if (k >= 0) return copy_value(unquote(ini.lines[static_cast<size_t>(k)].value), out, size);
  // The default loses its trailing blanks, as on Windows.
  std::string_view d = def ? std::string_view(def) : std::string_view();
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return copy_value(d, out, size);
}

KOV_EXPORT UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
  char buf[256];
  // A marker no value can hold tells a missing key from an empty one.
  static const char kMissing[] = "\x01\x02missing";
  GetPrivateProfileString(section, key, kMissing, buf, sizeof buf, file);
  if (std::strcmp(buf, kMissing) == 0) return static_cast<UINT>(def);
  // Leading digits count; "12abc" is 12 and "abc" is 0. "0x" takes hex.
  const char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  unsigned long long v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    for (; *p; ++p) {
      int d = (*p >= '0' && *p <= '9') ? *p - '0' : (profile_lower(*p) >= 'a' && profile_lower(*p) <= 'f') ? profile_lower(*p) - 'a' + 10 : -1;
      if (d < 0) break;
      v = (v * 16 + static_cast<unsigned>(d)) & 0xFFFFFFFFull;
    }
  } else {
    for (; *p >= '0' && *p <= '9'; ++p) v = (v * 10 + static_cast<unsigned>(*p - '0')) & 0xFFFFFFFFull;
  }
  UINT r = static_cast<UINT>(v);
  return neg ? static_cast<UINT>(0u - r) : r;
}

KOV_EXPORT BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section) {
    // All null only asks to flush the (absent) cache.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = profile_host_of(file);
  if (host.empty()) return FALSE;
  WriteJob job{host, section, key, value};
  std::lock_guard<std::mutex> lock(g_write_mu);
  kovplat::with_share_guard(do_write, &job);
  if (!job.ok) SetLastError(job.err);
  return job.ok;
}

KOV_EXPORT DWORD GetPrivateProfileSection(LPCSTR section, LPSTR out, DWORD size, LPCSTR file) {
  if (!out || size == 0 || !section) return 0;
  Ini ini;
  std::string host = profile_host_of(file);
  if (!host.empty()) profile_load(host, ini);
  std::vector<std::string> lines;
  long s = find_section(ini, section);
  if (s >= 0) {
    size_t end = section_end(ini, s);
    for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i) {
      std::string_view t = profile_trim(ini.lines[i].text);
      if (ini.lines[i].kind == ProfileLine::kKey) lines.push_back(ini.lines[i].name + "=" + ini.lines[i].value);
      else if (!t.empty() && t.front() != ';') lines.emplace_back(t);
    }
  }
  return copy_list(lines, out, size);
}

KOV_EXPORT DWORD GetPrivateProfileSectionNames(LPSTR out, DWORD size, LPCSTR file) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, out, size, file);
}

namespace {
kovplat::WinIniReadHook& win_ini_hook() {
  static kovplat::WinIniReadHook hook;
  return hook;
}
}  // namespace

void kovplat::set_win_ini_read_hook(WinIniReadHook hook) { win_ini_hook() = std::move(hook); }

namespace {

long long nanos(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// The host path of a profile, resolved again only when the root changes or
// the file is missing and its folder changed since (resolving walks the
// folders, which costs far more than the stat the stamp needs).
struct StampPath {
  std::string file, root, host, folder;
  kovplat::ProfileStamp folder_seen;
};

bool stat_stamp(const std::string& host, kovplat::ProfileStamp* out) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  out->exists = true;
  out->device = static_cast<unsigned long long>(st.st_dev);
  out->inode = static_cast<unsigned long long>(st.st_ino);
  out->size = static_cast<unsigned long long>(st.st_size);
  out->mtime_ns = nanos(st.st_mtim);
  out->ctime_ns = nanos(st.st_ctim);
  return true;
}

}  // namespace

bool kovplat::profile_stamp(LPCSTR file, ProfileStamp* out, bool* settled) {
  *out = ProfileStamp{};
  *settled = false;
  static std::mutex mu;
  static StampPath kept;
  std::lock_guard<std::mutex> lock(mu);
  const std::string name = file ? file : "", root = install_root();
  if (kept.file != name || kept.root != root || kept.host.empty()) {
    kept = StampPath{name, root, profile_host_of(file), "", {}};
    if (kept.host.empty()) return false;
    size_t slash = kept.host.find_last_of('/');
    kept.folder = slash == std::string::npos ? "." : kept.host.substr(0, slash ? slash : 1);
    stat_stamp(kept.folder, &kept.folder_seen);
  }
  bool found = stat_stamp(kept.host, out);
  if (!found) {
    // Missing: the folder's stamp stands for it (making the file changes
    // the folder); a changed folder may hold it under another case.
    ProfileStamp folder;
    if (!stat_stamp(kept.folder, &folder)) return false;
    if (!(folder == kept.folder_seen)) {
      kept.host = profile_host_of(file);
      kept.folder_seen = folder;
      found = !kept.host.empty() && stat_stamp(kept.host, out);
    }
    if (!found) {
      *out = folder;
      out->exists = false;
    }
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr long long kSettle = 2000000000LL;
  *settled = nanos(now) - out->mtime_ns > kSettle;
  return true;
}

KOV_EXPORT DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size) {
  if (win_ini_hook()) win_ini_hook()(section);
  return GetPrivateProfileString(section, key, def, out, size, "WIN.INI");
}

KOV_EXPORT UINT GetProfileInt(LPCSTR section, LPCSTR key, INT def) {
  return GetPrivateProfileInt(section, key, def, "WIN.INI");
}

KOV_EXPORT BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileString(section, key, value, "WIN.INI");
}
