// KOVUL settings by key number: the key name is string <key id> of KOVUL
// itself; values live in the program INI (path option 41). A read passes a
// default no real setting holds, and finding it back means "missing".
#include <string>

#include "ul_internal.h"
#include "ul_secret.h"

namespace {

// Reads and writes settings in the program INI through the Win32 private-profile calls. The
// functions that take a key number first turn it into a name with key_name, and the two "global"
// ones take the name as text. Both kinds then meet in read_value or write_value, which ask for the
// INI path anew on each call, so this code holds no state between calls. Each reader passes its
// own marker as the default and compares the result with it to notice a missing key.
constexpr char kMissingById[] = "YYYY";
constexpr char kMissingNumbered[] = "ZXZX";
constexpr char kMissingByName[] = "ZYZY";

// The line-1 section of the fax settings is also known by its short name.
std::string section_name(const char* section) {
  std::string s(kovul::sv(section));
  // Readers and writers both pass through here, so a value saved under either name is found under
  // the other.
  if (kovul::iequal(s, "KOVFAX")) return "KOVFAX1";
  return s;
}

ULERROR key_name(HULINFO ctx, INIKEYID key, std::string& name) {
  char buf[80];
  // UL_loadmessage writes at most 80 bytes with the final zero, which is the size of buf. name
  // changes only on success.
  ULERROR rc = UL_loadmessage(ctx, buf, "KOVUL", key);
  if (rc != 0) return rc;
  name = buf;
  return 0;
}

bool secret(const std::string& key) { return kovul::secret_key(key); }

ULERROR read_value(HULINFO ctx, const std::string& section, const std::string& key, const char* def,
                   char* value) {
  char file[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_INI);
  if (rc != 0) return rc;
  // Up to 79 characters and a zero are written, whatever the caller's buffer can hold, so value
  // must have UL_INIVALUESIZE bytes.
  DWORD n = GetPrivateProfileString(section.c_str(), key.c_str(), def, value, UL_INIVALUESIZE, file);
  ULINFO* u = kovul::info(ctx);
  if (u != nullptr && u->debuglevel > 1) {
    UL_errdebugstring(ctx, "appname = ", section.c_str());
    UL_errdebugstring(ctx, "keyname = ", key.c_str());
    UL_errdebugstring(ctx, "defvalue = ", def);
    UL_errdebugstring(ctx, "filename = ", file);
    UL_errdebuglong(ctx, "rc = ", static_cast<LONG>(n));
    // Passwords never go to the trace.
    UL_errdebugstring(ctx, "parm value = ", secret(key) ? "********" : value);
  }
  return 0;
}

ULERROR write_value(HULINFO ctx, const std::string& section, const char* key, const char* value) {
  char file[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_INI);
  if (rc != 0) return rc;
  // A null key removes the whole section and a null value removes the key, so callers must pass
  // null only when they mean to delete.
  if (!WritePrivateProfileString(section.c_str(), key, value, file)) {
    UL_errdebug(ctx, "errsys - can't write ini");
    return ULERR_SYSTEM;
  }
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR UL_getiniparm(HULINFO ctx, const char* section, INIKEYID key, char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (value == nullptr) return ULERR_OPTION;
  std::string name;
  ULERROR rc = key_name(ctx, key, name);
  if (rc != 0) return rc;
  rc = read_value(ctx, section_name(section), name, kMissingById, value);
  if (rc != 0) return rc;
  // The marker is still in the caller's buffer here, so value has a meaning only when 0 is
  // returned.
  if (std::strcmp(value, kMissingById) == 0) {
    UL_errsavemsg(ctx, ULERR_NOKEY, name.c_str());
    return ULERR_NOKEY;
  }
  return 0;
}

KOV_EXPORT ULERROR UL_saveiniparm(HULINFO ctx, const char* section, INIKEYID key, const char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  // Handled before the name lookup, since 0 asks for a deletion and names no key.
  if (key == 0) return write_value(ctx, section_name(section), nullptr, nullptr);
  std::string name;
  ULERROR rc = key_name(ctx, key, name);
  if (rc != 0) return rc;
  // A null value is stored as an empty one, because passing the null on would delete the key.
  return write_value(ctx, section_name(section), name.c_str(), value ? value : "");
}

KOV_EXPORT ULERROR UL_getiniparmwhich(HULINFO ctx, const char* section, INIKEYID key, SHORT number,
                                      char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (value == nullptr) return ULERR_OPTION;
  std::string name;
  ULERROR rc = key_name(ctx, key, name);
  if (rc != 0) return rc;
  // The number follows the name with no separator: name "PORT" and number 3 give "PORT3".
  // UL_saveiniparmwhich must build the same name.
  name += std::to_string(number);
  rc = read_value(ctx, section_name(section), name, kMissingNumbered, value);
  if (rc != 0) return rc;
  // Unlike UL_getiniparm, a missing numbered key is no error: the caller gets an empty string and
  // 0.
  if (std::strcmp(value, kMissingNumbered) == 0) value[0] = '\0';
  return 0;
}

KOV_EXPORT ULERROR UL_saveiniparmwhich(HULINFO ctx, const char* section, INIKEYID key, SHORT number,
                                       const char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  std::string name;
  ULERROR rc = key_name(ctx, key, name);
  if (rc != 0) return rc;
  name += std::to_string(number);
  return write_value(ctx, section_name(section), name.c_str(), value ? value : "");
}

KOV_EXPORT ULERROR UL_globalgetiniparm(HULINFO ctx, const char* section, const char* key, char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (value == nullptr || key == nullptr) return ULERR_OPTION;
  ULERROR rc = read_value(ctx, section_name(section), key, kMissingByName, value);
  if (rc != 0) return rc;
  if (std::strcmp(value, kMissingByName) == 0) {
    UL_errsavemsg(ctx, ULERR_NOKEY, key);
    return ULERR_NOKEY;
  }
  return 0;
}

KOV_EXPORT ULERROR UL_globalsaveiniparm(HULINFO ctx, const char* section, const char* key, const char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  // A null key would make write_value remove the whole section.
  if (key == nullptr) return ULERR_OPTION;
  return write_value(ctx, section_name(section), key, value ? value : "");
}
