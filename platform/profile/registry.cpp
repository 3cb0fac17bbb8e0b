// The registry stand-in on INI files: a key is a section named by its path
// (without the hive), a value a line "name=type:data" with the data's bytes
// escaped so that blanks, quotes and separators come back exactly.
#include "registry.h"

#include "profile.h"
#include "../base/handles.h"
#include "../fs/fs.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// What an open handle stands for: which hive, which path and the rights asked for at open. No file
// contents are held here, so each query or write goes back to the INI file. The path keeps the
// caller's spelling; comparisons disregard case.
struct RegKey {
  bool machine = false;
  std::string path;  // without the hive, components joined by '\'
  REGSAM sam = 0;
};

// Consulted by open_key alone. A handle opened with write rights while this was on keeps them
// after it goes off, since the value calls look only at the handle's sam.
std::atomic<bool> g_machine_writable{false};

// Insert, lookup and erase must all pass the same kind, so it is obtained once, at the first call,
// and kept for the process.
int key_kind() {
  static const int kind = kovplat::handle_kind_new();
  return kind;
}

// Any one of these bits makes an open of a machine key count as a write. KEY_READ holds none of
// them, so plain readers pass while the hive is closed to writing.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x10000 /*DELETE*/ |
                                0x40000 /*WRITE_DAC*/ | 0x80000 /*WRITE_OWNER*/;

std::string file_of(const RegKey& k) {
  return k.machine ? kovplat::registry_machine_file() : kovplat::registry_user_file();
}

// Drops leading, trailing and doubled separators so "A\\B\" names "A\B".
std::string clean_path(const std::string& base, const char* sub) {
  std::string joined = base;
  if (sub && *sub) joined += std::string("\\") + sub;
  std::string out;
  for (char c : joined) {
    // With an empty base the joined text starts with a separator, so "\Software" has to lose it
    // here to match the section name "Software".
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Copies the key out, so callers work on their own RegKey. The two hive roots are constants
// without a table entry: they get an empty path, and sam stays 0, which callers must allow for
// before testing rights.
bool resolve(HKEY key, RegKey* out) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    out->machine = key == HKEY_LOCAL_MACHINE;
    out->path.clear();
    return true;
  }
  auto k = kovplat::handle_get<RegKey>(key, key_kind());
  if (!k) return false;
  *out = *k;
  return true;
}

std::vector<std::string> section_names(const std::string& file) {
  std::vector<char> buf(1 << 16);
  DWORD n = GetPrivateProfileSectionNames(buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  std::vector<std::string> names;
  // Steps over each name and its zero: for "A\0B\0\0" n is 4 and i goes 0, 2, 4. An empty name
  // ends the walk too.
  for (DWORD i = 0; i < n && buf[i];) {
    std::string s(&buf[i]);
    i += static_cast<DWORD>(s.size()) + 1;
    names.push_back(s);
  }
  return names;
}

// A key exists when its section or a section below it is in the file.
bool key_exists(const RegKey& k) {
  // A hive's root exists even when its file does not.
  if (k.path.empty()) return true;
  for (const std::string& s : section_names(file_of(k))) {
    if (strcasecmp(s.c_str(), k.path.c_str()) == 0) return true;
    // The separator must stand right after the path, so "Soft" is found through "Soft\X" but not
    // through "Software\X". The length test comes first to keep the index in range.
    if (s.size() > k.path.size() && s[k.path.size()] == '\\' &&
        strncasecmp(s.c_str(), k.path.c_str(), k.path.size()) == 0)
      return true;
  }
  return false;
}

// '=' ends a name, so only names escape it.
bool plain_char(unsigned char c, bool name) {
  // A line feed would end the line, and a name starting with '[' or ';' would be read as a section
  // or a comment. '=' may stay in data because the profile parser splits at the first one.
  return c >= 0x20 && c < 0x7f && (c != '=' || !name) && c != ';' && c != '"' && c != '[' && c != ']' && c != '\\';
}

std::string escape(const std::string& in, bool name = false) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    // Unsigned, so that the shift below gives 0 to 15 for high bytes as well: 0xE9 becomes "\xe9".
    unsigned char c = static_cast<unsigned char>(in[i]);
    // The profile code trims both ends of names and values, so a blank there must be escaped;
    // inner blanks survive as they are. The name " a=b" becomes "\x20a\x3db", the same text as
    // data "\x20a=b".
    bool edge_blank = c == ' ' && (i == 0 || i + 1 == in.size());
    if (c == '\\') {
      out += "\\\\";
    } else if (plain_char(c, name) && !edge_blank) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Gives -1 for anything else, which unescape uses to recognise a malformed escape. Capitals are
// taken too, though escape writes small letters.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes escape in one pass from left to right. A backslash that starts neither form is kept as it
// stands.
std::string unescape(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    // The doubled backslash has to be consumed as a pair: the data \x41 is stored as \\x41 and
    // must come back as those four characters, not as "A".
    if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x' && hex_digit(in[i + 2]) >= 0 &&
               hex_digit(in[i + 3]) >= 0) {
      out += static_cast<char>(hex_digit(in[i + 2]) * 16 + hex_digit(in[i + 3]));
      i += 3;
    } else {
      out += in[i];
    }
  }
  return out;
}

// A null and an empty name both mean the key's default value, stored under "@".
std::string value_key(LPCSTR name) { return name && *name ? escape(name, true) : "@"; }

// Reads a value: its type and its bytes (a string without its ending zero).
bool read_value(const RegKey& k, LPCSTR name, DWORD* type, std::string* data) {
  if (k.path.empty()) return false;
  std::vector<char> buf(1 << 16);
  // Stands for a missing line. escape never leaves a raw control byte in stored data, so no value
  // written here can equal it.
  const char* kMissing = "\x01";
  GetPrivateProfileString(k.path.c_str(), value_key(name).c_str(), kMissing, buf.data(),
                          static_cast<DWORD>(buf.size()), file_of(k).c_str());
  std::string line(buf.data());
  // The first colon ends the type; later ones belong to the data. "1:C:\\Temp" gives type 1 and
  // C:\Temp.
  size_t colon = line.find(':');
  if (line == kMissing || colon == std::string::npos) return false;
  *type = static_cast<DWORD>(std::strtoul(line.substr(0, colon).c_str(), nullptr, 10));
  *data = unescape(line.substr(colon + 1));
  return true;
}

// Shared by open and create. Creating writes nothing to the file: the section appears with the
// first value set, and until then a plain open still reports the key as not found.
LSTATUS open_key(HKEY key, LPCSTR sub, REGSAM sam, bool create, PHKEY out, LPDWORD disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = 0;
  RegKey base;
  if (!resolve(key, &base)) return ERROR_INVALID_HANDLE;
  auto k = std::make_shared<RegKey>();
  k->machine = base.machine;
  k->path = clean_path(base.path, sub);
  // The rights are those asked for now; the base key lends only its hive and path.
  k->sam = sam;
  // Tested before existence, so a write open of a missing machine key reports denied access, not a
  // missing key.
  if (k->machine && (sam & kWriteRights) && !g_machine_writable) return ERROR_ACCESS_DENIED;
  bool exists = key_exists(*k);
  if (!exists && !create) return ERROR_FILE_NOT_FOUND;
  if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *out = kovplat::handle_insert(key_kind(), k);
  return ERROR_SUCCESS;
}

}  // namespace

KOV_EXPORT LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub, DWORD options, REGSAM sam, PHKEY out) {
  return open_key(key, sub, sam, false, out, nullptr);
}

// reserved, cls, options and security have no effect.
KOV_EXPORT LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub, DWORD reserved, LPSTR cls, DWORD options, REGSAM sam,
                                   void* security, PHKEY out, LPDWORD disposition) {
  return open_key(key, sub, sam, true, out, disposition);
}

KOV_EXPORT LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size) {
  RegKey k;
  if (!resolve(key, &k)) return ERROR_INVALID_HANDLE;
  // Roots carry no rights and are let through; read_value then finds nothing in them, so the
  // answer is "not found".
  if (key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE && !(k.sam & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  DWORD t = 0;
  std::string bytes;
  if (!read_value(k, name, &t, &bytes)) return ERROR_FILE_NOT_FOUND;
  // The ending zero dropped on writing is put back and counted: "abc" reports 4 bytes.
  if (t == REG_SZ || t == REG_EXPAND_SZ) bytes.push_back('\0');
  if (type) *type = t;
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // Saved first, because *size is about to receive the full length. The caller learns that length
  // with null data or a short buffer, and a short buffer gets no partial copy.
  const DWORD room = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

KOV_EXPORT LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  RegKey k;
  if (!resolve(key, &k)) return ERROR_INVALID_HANDLE;
  // Must precede the rights test, as a root's sam of 0 would turn this into denied access.
  if (k.path.empty()) return ERROR_INVALID_PARAMETER;  // values live below the hive's root
  if (!(k.sam & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (size && !data) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // A string is kept without its ending zero (and cut at the first zero).
  if (type == REG_SZ || type == REG_EXPAND_SZ) bytes = bytes.substr(0, bytes.find('\0'));
  // A REG_DWORD of 5 is stored as "4:\x05\x00\x00\x00".
  std::string line = std::to_string(type) + ":" + escape(bytes);
  if (!WritePrivateProfileString(k.path.c_str(), value_key(name).c_str(), line.c_str(), file_of(k).c_str()))
    return ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

KOV_EXPORT LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) {
  RegKey k;
  if (!resolve(key, &k)) return ERROR_INVALID_HANDLE;
  if (!(k.sam & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  DWORD t;
  std::string bytes;
  // The profile write succeeds for a missing key as well, so only this read can tell the caller
  // that there was no such value.
  if (!read_value(k, name, &t, &bytes)) return ERROR_FILE_NOT_FOUND;
  // A null value removes just the line. The section header stays, so the key still exists after
  // its last value goes.
  WritePrivateProfileString(k.path.c_str(), value_key(name).c_str(), nullptr, file_of(k).c_str());
  return ERROR_SUCCESS;
}

KOV_EXPORT LSTATUS RegCloseKey(HKEY key) {
  // Roots were never inserted in the handle table, so closing them does nothing and succeeds.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return kovplat::handle_erase(key, key_kind()) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace kovplat {

// Built anew on each call, so both files follow the current install root.
std::string registry_user_file() { return install_root() + "/registry-user.ini"; }
std::string registry_machine_file() { return install_root() + "/registry-machine.ini"; }
void registry_set_machine_writable(bool on) { g_machine_writable = on; }

}  // namespace kovplat

namespace kovplat {

namespace {
// Holds "Count" and values named "1" up to that number, each "from|to". An empty part after the
// bar means a deletion.
constexpr const char* kPendingKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\PendingFileRenames";
void (*g_pending_listener)() = nullptr;
void pending_changed() {
  if (g_pending_listener) g_pending_listener();
}
}  // namespace

// Keeps a single listener: a new one replaces the last, and null turns the calls off.
void pending_renames_on_change(void (*listener)()) { g_pending_listener = listener; }

namespace {
// MoveFileEx (platform/fs) keeps its moves for the next start here.
struct PendingKeeper {
  // Runs while globals are initialised, so no start-up code has to connect the two modules.
  PendingKeeper() { fs_register_pending_rename(&pending_rename_add); }
} g_pending_keeper;
}  // namespace

DWORD pending_renames_count() {
  HKEY k = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
  // Count is the highest place used, not the number of moves still kept.
  DWORD count = 0, size = sizeof count, type = 0;
  if (RegQueryValueExA(k, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS) count = 0;
  // A place emptied by a withdrawal keeps nothing.
  DWORD kept = 0;
  for (DWORD i = 1; i <= count; ++i) {
    char buf[1024] = {};
    // One byte less than the zeroed buffer, so the text is terminated whatever was read.
    DWORD n = sizeof buf - 1;
    if (RegQueryValueExA(k, std::to_string(i).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &n) == ERROR_SUCCESS &&
        std::strchr(buf, '|'))
      ++kept;
  }
  RegCloseKey(k);
  return kept;
}

// Needs the machine hive open for writing; otherwise the error from the open comes back and
// nothing is kept.
DWORD pending_rename_add(const std::string& from, const std::string& to) {
  HKEY k = 0;
  LSTATUS e = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (e != ERROR_SUCCESS) return DWORD(e);
  DWORD count = 0, size = sizeof count, type = 0;
  if (RegQueryValueExA(k, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS) count = 0;
  ++count;
  std::string entry = from + "|" + to;
  // The entry goes before the count. With Count at 2, place "3" is filled and then Count becomes
  // 3; a stop in between leaves a stray "3" that readers skip and the next add overwrites.
  e = RegSetValueExA(k, std::to_string(count).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.c_str()),
                     DWORD(entry.size() + 1));
  if (e == ERROR_SUCCESS)
    e = RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
  RegCloseKey(k);
  if (e == ERROR_SUCCESS) pending_changed();
  return DWORD(e);
}

// Cancels the deletions of path and of what lies below it, and returns how many. Renames are left
// alone. Both sides are compared as host paths, so different spellings of one place can meet.
DWORD pending_deletions_withdraw(const std::string& path) {
  std::string top = to_host_path(path);
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  if (top.empty()) return 0;
  HKEY k = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 0;
  DWORD count = 0, size = sizeof count, type = 0;
  if (RegQueryValueExA(k, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS) count = 0;
  // Each withdrawn entry is emptied in its place, one write each, and the
  // others are never written: a process killed part way loses none of them.
  DWORD withdrawn = 0, left = 0;
  for (DWORD i = 1; i <= count; ++i) {
    char buf[1024] = {};
    DWORD n = sizeof buf - 1;
    if (RegQueryValueExA(k, std::to_string(i).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &n) != ERROR_SUCCESS)
      continue;
    const std::string entry = buf;
    const size_t bar = entry.find('|');
    const std::string from = bar == std::string::npos ? std::string() : to_host_path(entry.substr(0, bar));
    // The bar is the last character for a deletion: "C:\A|" is one, "C:\A|C:\B" is a rename.
    const bool deletion = bar != std::string::npos && bar + 1 == entry.size();
    // The added slash keeps the match to whole components: "/d/app" covers "/d/app/x" but not
    // "/d/app2".
    if (deletion && !from.empty() && (from == top || from.rfind(top + "/", 0) == 0)) {
      // Size 1 is the ending zero alone. The stored text has no bar, which is how the other
      // functions know an emptied place.
      if (RegSetValueExA(k, std::to_string(i).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1) == ERROR_SUCCESS)
        ++withdrawn;
    } else if (bar != std::string::npos) {
      ++left;
    }
  }
  // While any entry is left the numbering must stand: with places 1 to 3 and 2 withdrawn, Count
  // stays 3 so that 3 is still reached.
  if (withdrawn && !left) {
    // Nothing is kept any more: the emptied places go, the count last.
    for (DWORD i = 1; i <= count; ++i) RegDeleteValueA(k, std::to_string(i).c_str());
    RegDeleteValueA(k, "Count");
  }
  RegCloseKey(k);
  if (withdrawn) pending_changed();
  return withdrawn;
}

// Hands over the kept moves in the order they were added and clears them all, so the caller holds
// the only record afterwards. A deletion comes with an empty second string.
std::vector<std::pair<std::string, std::string>> pending_renames_take() {
  std::vector<std::pair<std::string, std::string>> out;
  HKEY k = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return out;
  DWORD count = 0, size = sizeof count, type = 0;
  if (RegQueryValueExA(k, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS) count = 0;
  for (DWORD i = 1; i <= count; ++i) {
    char buf[1024] = {};
    DWORD n = sizeof buf - 1;
    std::string name = std::to_string(i);
    if (RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &n) == ERROR_SUCCESS) {
      std::string entry = buf;
      size_t bar = entry.find('|');
      if (bar != std::string::npos) out.emplace_back(entry.substr(0, bar), entry.substr(bar + 1));
    }
    // Removed whether or not it gave a pair, so emptied places go as well.
    RegDeleteValueA(k, name.c_str());
  }
  RegDeleteValueA(k, "Count");
  RegCloseKey(k);
  // Called after the key is closed, and even when the list came out empty.
  pending_changed();
  return out;
}

}  // namespace kovplat
