// KOVUX file names and preferences: local temporary names drawn from the
// counter file KOVLOCAL.UNQ and their clean-up, page-file names, and string
// preferences in section GENERAL of the program INI file.
#include "ux_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UINT kFilesSectionGeneral = 2332;
// The default handed to GetPrivateProfileString, so a missing key can be told from one stored with
// empty text. A stored value equal to this string would also read as missing.
constexpr const char* kFilesMissing = "@#$%";
constexpr ULERROR kWriteFailed = 13076;

// The local temporary folder: TEMP, or the local DATA folder in NETPATH mode.
ULERROR temp_folder(HULINFO ctx, std::string* dir) {
  // Starts at 0, so TEMP is chosen unless the parameter call stores a nonzero value.
  SHORT net = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &net);
  char d[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, d, net ? ULPATH_LOCALDATA : ULPATH_TEMP);
  if (rc) return rc;
  *dir = d;
  // Callers append file names directly, so the folder must end in a backslash. An empty path stays
  // empty instead of turning into the root.
  if (!dir->empty() && dir->back() != '\\') *dir += '\\';
  return 0;
}

// The INI file, section and key of a preference.
ULERROR pref_place(HULINFO ctx, UINT id, char* ini, char* section, char* key) {
  ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI);
  if (!rc) rc = ux::lang_string(ctx, kFilesSectionGeneral, section);
  if (!rc) rc = ux::lang_string(ctx, id, key);
  return rc;
}

}  // namespace

KOV_EXPORT ULERROR UX_getlocaltempfile(HULINFO ctx, char* out, SHORT n) {
  if (!out) return ULERR_OPTION;
  std::string dir;
  ULERROR rc = temp_folder(ctx, &dir);
  if (rc) return rc;
  char ext[8] = ".tmp";
  // The remainder keeps the extension at three digits: n = 1 gives 1001 % 1000, so ".001", and n =
  // 1000 wraps to ".000". Zero or a negative n keeps ".tmp".
  if (n >= 1) std::snprintf(ext, sizeof ext, ".%03d", (n + 1000) % 1000);
  std::string counter = dir + "KOVLOCAL.UNQ", prefix = dir + "~";
  for (;;) {
    char name[UL_PATHSIZE];
    if ((rc = UL_gettempfilename(ctx, counter.c_str(), name, prefix.c_str())) != 0) return rc;
    std::string full = std::string(name) + ext;
    SHORT exists = 0;
    // The name is tested with its extension added, since that is the file the caller will create.
    // If it is taken, the loop draws another.
    UL_checkfileexist(full.c_str(), &exists);
    if (!exists) {
      // The caller's buffer must hold UL_PATHSIZE bytes.
      std::snprintf(out, UL_PATHSIZE, "%s", full.c_str());
      return 0;
    }
  }
}

KOV_EXPORT ULERROR UX_cleanuplocaltempfile(HULINFO ctx) {
  std::string dir;
  ULERROR rc = temp_folder(ctx, &dir);
  if (rc) return rc;
  WIN32_FIND_DATA fd;
  HANDLE f = FindFirstFile((dir + "~*.*").c_str(), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      // cFileName carries no path, so the folder goes in front. A file that cannot be deleted
      // stays, and the walk goes on.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFile((dir + fd.cFileName).c_str());
    } while (FindNextFile(f, &fd));
    FindClose(f);
  }
  // The counter file lacks the "~" prefix, so the pattern above does not reach it.
  DeleteFile((dir + "KOVLOCAL.UNQ").c_str());
  return 0;
}

KOV_EXPORT ULERROR UX_makefilename(HULINFO, char* name, SHORT page) {
  if (!name || page < 0) return 0;
  if (page >= 999) return ULERR_OPTION;  // no three-digit extension is left
  char ext[8];
  // Pages count from 0: page 0 gives 1001 % 1000, so ".001", and page 998 gives ".999".
  std::snprintf(ext, sizeof ext, ".%03d", (page + 1001) % 1000);
  char* dot = std::strrchr(name, '.');
  // Overwrites from the last dot, or appends when there is none: "REPORT.DAT" with page 4 becomes
  // "REPORT.005". When appending, the buffer needs four spare bytes.
  std::strcpy(dot ? dot : name + std::strlen(name), ext);
  return 0;
}

// ---- preferences --------------------------------------------------------------------------
KOV_EXPORT ULERROR UX_readpref(HULINFO ctx, UINT id, char* out) {
  if (!out) return ULERR_OPTION;
  out[0] = '\0';
  char ini[UL_PATHSIZE], section[80], key[80];
  ULERROR rc = pref_place(ctx, id, ini, section, key);
  if (rc) {
    UL_errmsg(ctx, "UX_getparmstring", rc);
    return rc;
  }
  // Size 81 means at most 80 characters and the terminator, so out must have room for 81 bytes.
  GetPrivateProfileString(section, key, kFilesMissing, out, 81, ini);
  if (std::strcmp(out, kFilesMissing) == 0) {
    out[0] = '\0';
    // Here 1 means that the key is absent; a key that is present but empty returns 0.
    return 1;
  }
  return 0;
}

KOV_EXPORT ULERROR UX_writepref(HULINFO ctx, UINT id, const char* text) {
  char ini[UL_PATHSIZE], section[80], key[80];
  ULERROR rc = pref_place(ctx, id, ini, section, key);
  // A null text is stored as an empty string, because a null value would make
  // WritePrivateProfileString delete the key.
  if (!rc && !WritePrivateProfileString(section, key, text ? text : "", ini)) rc = kWriteFailed;
  if (rc) UL_errmsg(ctx, "UX_writeparmstring", rc);
  return rc;
}

KOV_EXPORT ULERROR UX_checkpref(HULINFO ctx, SHORT* exists) {
  char file[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_DATFILE);
  if (rc) return rc;
  return UL_checkfileexist(file, exists);
}

KOV_EXPORT ULERROR UX_createpref(HULINFO) { return 0; }
KOV_EXPORT ULERROR UX_savequestion(HULINFO, HWND) { return 0; }
