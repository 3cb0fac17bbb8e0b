// Jobs held by the line that runs them. A line that takes a queue record
// (status I) locks one byte, at the record's number, of the hold file beside
// the queue (KOVFAX.HLD) and keeps that lock until it writes the job's
// outcome. The lock is the system's: it dies with the process, so a record
// marked I without a lock belongs to a line that is gone, and one with a lock
// must neither be given to another line nor moved by a compaction.
#include "vq_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace vq {

namespace {

// This process's holds: (hold file, record number) -> the descriptor whose
// lock it is.
std::mutex g_mu;
std::map<std::pair<std::string, LONG>, int>& holds() {
  static std::map<std::pair<std::string, LONG>, int> m;
  return m;
}

int open_hold(const std::string& host) { return ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); }

// F_OFD_GETLK over [start, start + len): whether another description holds a
// lock there (0 len: to the end of every file).
bool locked_by_other(int fd, long long start, long long len) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace

std::string hold_file(const char* queue) {
  std::string host = kovplat::to_host_path(queue);
  if (host.empty()) return host;
  std::string::size_type slash = host.rfind('/'), dot = host.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) host.erase(dot);
  return host + ".HLD";
}

bool hold_take(const std::string& hold, LONG recordnum) {
  if (hold.empty() || recordnum < 0) return false;
  std::lock_guard<std::mutex> g(g_mu);
  if (holds().count({hold, recordnum})) return true;
  int fd = open_hold(hold);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = recordnum;
  fl.l_len = 1;
  int r;
  do r = ::fcntl(fd, F_OFD_SETLK, &fl);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return false;
  }
  holds()[{hold, recordnum}] = fd;
  return true;
}

void hold_release(const std::string& hold, LONG recordnum) {
  std::lock_guard<std::mutex> g(g_mu);
  auto it = holds().find({hold, recordnum});
  if (it == holds().end()) return;
  ::close(it->second);  // closing the description releases its lock
  holds().erase(it);
}

bool hold_live(const std::string& hold, LONG recordnum) {
  if (hold.empty()) return false;
  {
    std::lock_guard<std::mutex> g(g_mu);
    if (holds().count({hold, recordnum})) return true;
  }
  int fd = ::open(hold.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // no hold file: nobody ever held a job
  bool live = locked_by_other(fd, recordnum, 1);
  ::close(fd);
  return live;
}

bool any_hold_live(const std::string& hold) {
  if (hold.empty()) return false;
  {
    std::lock_guard<std::mutex> g(g_mu);
    auto it = holds().lower_bound({hold, LONG(-0x7FFFFFFF)});
    if (it != holds().end() && it->first.first == hold) return true;
  }
  int fd = ::open(hold.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool live = locked_by_other(fd, 0, 0);
  ::close(fd);
  return live;
}

}  // namespace vq
