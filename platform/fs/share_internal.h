// Share-mode locks of the fs area (see share.cpp).
#pragma once

#include "path_internal.h"

#include <mutex>

namespace kovplat::fsi {

constexpr DWORD kShareRead = 1, kShareWrite = 2, kShareDelete = 4;

// Holds the installation's guard (a thread mutex and a lock on the guard file);
// a thread may nest guards.
class ShareGuard {
 public:
  ShareGuard();
  ~ShareGuard();
  ShareGuard(const ShareGuard&) = delete;
  ShareGuard& operator=(const ShareGuard&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

// The sharing-relevant accesses (kShare*) of a desired-access mask.
DWORD access_bits(DWORD access);
// With the guard held: would an open with these accesses and sharing clash
// with the opens that others hold on the file behind fd?
bool conflicts(int fd, DWORD acc, DWORD share);
// With the guard held: record this open's accesses and refusals on fd.
bool take_share(int fd, DWORD acc, DWORD share);
// Open the host file briefly and test (guard taken by the caller).
bool probe(const std::string& host, DWORD acc, DWORD share);

}  // namespace kovplat::fsi
