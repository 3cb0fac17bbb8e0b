// Profiles (INI files) with the Windows rules: sections and keys matched
// without regard to case, the first match wins, values trimmed (and one pair
// of enclosing quotes removed), results cut to the caller's buffer. A name
// without a folder lives in the Windows directory; WIN.INI is the profile of
// GetProfileString. Every write replaces the whole file at once (a
// temporary file renamed over it), so a crash never leaves half a file.
#pragma once

#include "../base/base.h"

KOV_EXPORT DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file);
KOV_EXPORT UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file);
KOV_EXPORT BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
KOV_EXPORT DWORD GetPrivateProfileSection(LPCSTR section, LPSTR out, DWORD size, LPCSTR file);
KOV_EXPORT DWORD GetPrivateProfileSectionNames(LPSTR out, DWORD size, LPCSTR file);

KOV_EXPORT DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size);
KOV_EXPORT UINT GetProfileInt(LPCSTR section, LPCSTR key, INT def);
KOV_EXPORT BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

#include <functional>

namespace kovplat {
// Called before GetProfileString reads WIN.INI, with the section asked for:
// the spooler brings [devices] and [windows] Device up to date there.
using WinIniReadHook = std::function<void(LPCSTR section)>;
void set_win_ini_read_hook(WinIniReadHook hook);

// What a profile file is on disk now (file named as for the calls above), so
// a caller that keeps values read from it can tell cheaply whether they
// still hold: equal stamps of a settled file mean the same contents. A file
// written within the last two seconds is not settled (file times are coarse:
// a second write within the same tick may leave size and time unchanged;
// the change time in the stamp still tells such a rewrite).
struct ProfileStamp {
  bool exists = false;
  unsigned long long device = 0, inode = 0, size = 0;
  long long mtime_ns = 0, ctime_ns = 0;
  bool operator==(const ProfileStamp&) const = default;
};
bool profile_stamp(LPCSTR file, ProfileStamp* out, bool* settled);
}  // namespace kovplat
