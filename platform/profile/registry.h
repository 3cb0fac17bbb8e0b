// The registry stand-in: keys and typed values kept in two INI files of the
// installation root, one per user (HKEY_CURRENT_USER) and one for the machine
// (HKEY_LOCAL_MACHINE). Each write replaces the file at once (temporary file
// renamed over it), as every profile write does.
#pragma once

#include "../base/base.h"

using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_CREATE_SUB_KEY = 0x0004,
                 KEY_ENUMERATE_SUB_KEYS = 0x0008, KEY_NOTIFY = 0x0010, KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2;

KOV_EXPORT LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub, DWORD options, REGSAM sam, PHKEY out);
KOV_EXPORT LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub, DWORD reserved, LPSTR cls, DWORD options, REGSAM sam,
                                   void* security, PHKEY out, LPDWORD disposition);
KOV_EXPORT LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size);
KOV_EXPORT LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
KOV_EXPORT LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
KOV_EXPORT LSTATUS RegCloseKey(HKEY key);

#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKeyEx RegCreateKeyExA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
#define RegDeleteValue RegDeleteValueA

#include <string>
#include <utility>
#include <vector>

namespace kovplat {
// The files behind the two hives.
std::string registry_user_file();
std::string registry_machine_file();
// Whether this process may write the machine-wide keys (an administrator's
// rights). Off by default, as for an ordinary user; installers and tests
// turn it on. Opening a machine-wide key for writing without it fails with
// ERROR_ACCESS_DENIED.
void registry_set_machine_writable(bool on);
// Moves and deletions (an empty target) kept for the next start of the
// system (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT), in the machine hive;
// they need the machine-wide write rights. pending_renames_take returns them
// in their order and forgets them (`kovsvc boot` carries them out).
DWORD pending_rename_add(const std::string& from, const std::string& to);
std::vector<std::pair<std::string, std::string>> pending_renames_take();
// Forgets the kept deletions of `path` and of whatever lies in it (a file
// written anew there must not go at the next start); moves stay. Each is
// emptied in its place (the others are not written again, so a process
// killed on the way loses none). Returns how many were forgotten.
DWORD pending_deletions_withdraw(const std::string& path);
// How many are kept, and who is told when that changes (the services' area
// keeps the session's start in step; one listener).
DWORD pending_renames_count();
void pending_renames_on_change(void (*listener)());
}  // namespace kovplat
