// Share modes between processes and threads. Each open that reads, writes or
// deletes holds shared open-file-description locks on marker bytes far past
// any data: one byte per access it holds and one per sharing it refuses. A
// new open tests the opposite bytes for locks held by other opens; the test
// and the taking of the locks run under one guard of the installation, so two
// opens never both pass. The locks go away with the descriptor, also when a
// process dies.
#include "fs.h"
#include "share_internal.h"
#include "../base/waits.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovplat {
namespace fsi {
namespace {

constexpr off_t kBase = 0x7FFFFFFF00000000LL;
enum Marker { kHasRead = 0, kHasWrite, kHasDelete, kDenyRead, kDenyWrite, kDenyDelete };

std::recursive_mutex g_guard_mu;
thread_local int t_guard_depth = 0;  // nested guards (a move that copies) lock once

// The guard is the installation's, in its run folder (where its programs'
// windows and services meet too): programs of other installations (tests
// side by side) never wait on each other's opens, and a busy program holds up
// only its own installation. Before the installation's folder exists it is
// the user's.
int open_guard(const std::string& root, bool* own) {
  *own = false;
  if (is_dir(root)) {
    std::string dir = run_folder(root);
    ::mkdir(dir.c_str(), 0700);
    int fd = open((dir + "/share.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      *own = true;
      return fd;
    }
  }
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::string path = (run && *run == '/') ? std::string(run) : std::string("/tmp");
  path += "/kovplat-share-" + std::to_string(getuid()) + ".lock";
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Under g_guard_mu: the descriptor, the installation it is for (a test may
// name another installation between opens) and whether it is that
// installation's own.
int g_guard_fd = -1;
int g_locked_fd = -1;  // the descriptor the outermost guard locked
std::string g_guard_root;
bool g_guard_own = false;
std::once_flag g_guard_once;

// A forked child must not share the parent's guard descriptor: flock is per
// open file description, so it would not exclude the parent.
void reopen_in_child() {
  if (g_guard_fd >= 0) close(g_guard_fd);
  g_guard_fd = g_guard_root.empty() ? -1 : open_guard(g_guard_root, &g_guard_own);
  if (g_locked_fd >= 0) g_locked_fd = g_guard_fd;  // the parent's lock is not the child's
}

int guard_fd() {
  std::call_once(g_guard_once, [] { pthread_atfork(nullptr, nullptr, reopen_in_child); });
  std::string root = install_root();
  if (g_guard_fd >= 0 && root == g_guard_root && (g_guard_own || !is_dir(root))) return g_guard_fd;
  if (g_guard_fd >= 0) close(g_guard_fd);
  g_guard_root = root;
  g_guard_fd = open_guard(root, &g_guard_own);
  return g_guard_fd;
}

// The one-byte lock range of marker m, for a lock of the given type.
struct flock marker_range(short type, Marker m) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kBase + m;
  fl.l_len = 1;
  return fl;
}

bool locked_by_other(int fd, Marker m) {
  struct flock fl = marker_range(F_WRLCK, m);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool take(int fd, Marker m) {
  struct flock fl = marker_range(F_RDLCK, m);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

ShareGuard::ShareGuard() : lock_(g_guard_mu) {
  if (t_guard_depth++ > 0) return;
  int fd = guard_fd();
  if (fd >= 0) {
    kovplat::flock_waiting(fd, LOCK_EX);
  }
  g_locked_fd = fd;
}

ShareGuard::~ShareGuard() {
  if (--t_guard_depth > 0) return;
  if (g_locked_fd >= 0) flock(g_locked_fd, LOCK_UN);
  g_locked_fd = -1;
}

DWORD access_bits(DWORD access) {
  DWORD a = 0;
  if (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA)) a |= kShareRead;
  if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) a |= kShareWrite;
  if (access & (DELETE | GENERIC_ALL)) a |= kShareDelete;
  return a;
}

bool conflicts(int fd, DWORD acc, DWORD share) {
  if (acc == 0) return false;  // an open for attributes only takes part in no sharing
  if ((acc & kShareRead) && locked_by_other(fd, kDenyRead)) return true;
  if ((acc & kShareWrite) && locked_by_other(fd, kDenyWrite)) return true;
  if ((acc & kShareDelete) && locked_by_other(fd, kDenyDelete)) return true;
  if (!(share & FILE_SHARE_READ) && locked_by_other(fd, kHasRead)) return true;
  if (!(share & FILE_SHARE_WRITE) && locked_by_other(fd, kHasWrite)) return true;
  if (!(share & FILE_SHARE_DELETE) && locked_by_other(fd, kHasDelete)) return true;
  return false;
}

bool take_share(int fd, DWORD acc, DWORD share) {
  if (acc == 0) return true;
  bool ok = true;
  if (acc & kShareRead) ok &= take(fd, kHasRead);
  if (acc & kShareWrite) ok &= take(fd, kHasWrite);
  if (acc & kShareDelete) ok &= take(fd, kHasDelete);
  if (!(share & FILE_SHARE_READ)) ok &= take(fd, kDenyRead);
  if (!(share & FILE_SHARE_WRITE)) ok &= take(fd, kDenyWrite);
  if (!(share & FILE_SHARE_DELETE)) ok &= take(fd, kDenyDelete);
  return ok;
}

bool probe(const std::string& host, DWORD acc, DWORD share) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool c = conflicts(fd, acc, share);
  close(fd);
  return c;
}

}  // namespace fsi

bool share_conflict(const std::string& host_path, DWORD access, DWORD share) {
  return fsi::probe(host_path, fsi::access_bits(access), share);
}

void with_share_guard(void (*fn)(void* arg), void* arg) {
  fsi::ShareGuard g;
  fn(arg);
}

}  // namespace kovplat
