// Internal helpers of the fs area shared by its source files.
#pragma once

#include "fs.h"

#include <string>
#include <vector>

namespace kovplat::fsi {

// A parsed Windows path: either a drive and its components below the drive
// root, or a host path (absolute Linux path, or relative to a Linux current
// directory).
struct WinPath {
  bool host = false;         // host path, in `host_path`
  std::string host_path;
  char drive = 'C';          // upper-case drive letter
  std::vector<std::string> parts;  // below the drive root, `.` and `..` resolved
};

// Parse and normalise; false (with the error set) on a bad name. With
// wild_last, `*` and `?` are allowed in the last component.
bool parse(std::string_view win, WinPath& out, bool wild_last = false);
// Windows form of a parsed path ("C:\X\Y", or the host path).
std::string win_string(const WinPath& p);
// The host path: each existing component is looked up case-insensitively;
// the first missing one and everything after it keep their case.
std::string host_string(const WinPath& p);
// Resolve a Windows name straight to a host path ("" and the error on failure).
std::string resolve(std::string_view win, bool wild_last = false);

// Case-insensitive ANSI comparison and wildcard match (`*`, `?`, with the
// "*.*" and trailing-dot rules of the 8.3 world).
bool iequal(std::string_view a, std::string_view b);
bool wild_match(std::string_view pattern, std::string_view name);

// True when the host path names a folder.
bool is_dir(const std::string& host);

// Translate errno into the Win32 error number and set it.
DWORD set_errno_error(int err, bool dir_context = false);

FILETIME to_filetime(long sec, long nsec);
void from_filetime(const FILETIME& ft, long& sec, long& nsec);

}  // namespace kovplat::fsi
