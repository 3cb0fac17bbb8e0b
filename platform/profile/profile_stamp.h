// Whether values read from a profile file still hold, told cheaply (see
// profile.h for the files).
#pragma once

#include "profile.h"

namespace kovplat {
// What a profile file is on disk now (named as for the profile calls), so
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
