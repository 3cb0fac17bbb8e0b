// Profiles (INI files) with the Windows rules: sections and keys matched
// without regard to case, the first match wins, values trimmed (and one pair
// of enclosing quotes removed), results cut to the caller's buffer. A name
// without a folder lives in the Windows directory; WIN.INI is the profile of
// GetProfileString. Every write replaces the whole file at once (a
// temporary file renamed over it), so a crash never leaves half a file.
#pragma once

#include "../base/base.h"

KOV_EXPORT DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file);
KOV_EXPORT UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file);
#define GetPrivateProfileInt GetPrivateProfileIntA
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
}  // namespace kovplat
