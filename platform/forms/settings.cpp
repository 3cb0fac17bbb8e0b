// GetSetting and SaveSetting on the per-user hive of the registry stand-in.
#include "settings.h"

#include "win32.h"

#include <vector>

namespace forms {

namespace {
// Both functions build their key path here, so a value is read from the same key it was saved
// under.
std::string key_path(const std::string& app, const std::string& section) {
  return "Software\\Forms Program Settings\\" + app + "\\" + section;
}
}  // namespace

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& def) {
  HKEY k = 0;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path(app, section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return def;
  DWORD type = 0, size = 0;
  std::string value = def;
  // This first query asks just for type and size; a value that is absent or not REG_SZ leaves the
  // default in place.
  if (RegQueryValueExA(k, key.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // The extra zero byte ends the text even when it was stored without a terminator: 3 stored
    // bytes get a 4-byte buffer.
    std::vector<char> buf(size + 1, '\0');
    if (RegQueryValueExA(k, key.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size) ==
        ERROR_SUCCESS)
      value = buf.data();
  }
  RegCloseKey(k);
  return value;
}

bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value) {
  HKEY k = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key_path(app, section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The size counts the terminating null, as REG_SZ data should: "abc" is stored as 4 bytes.
  LSTATUS r = RegSetValueExA(k, key.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

}  // namespace forms
