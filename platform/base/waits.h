// Waits of the system that a signal's handler cuts short (EINTR): a handler
// installed without SA_RESTART (the service dispatcher installs its stop
// handlers so) ends a blocking flock or connect early. Each is taken again,
// so a signal never turns a wait into a failure or a lock never held.
#pragma once

#include <cerrno>
#include <sys/file.h>
#include <sys/socket.h>

namespace kovplat {

// flock(2) taken again while a signal cuts it short.
inline int flock_waiting(int fd, int operation) {
  int r;
  while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return r;
}

// connect(2) of a blocking socket, taken again while a signal cuts it short;
// a try that got through before the signal came is connected.
inline int connect_waiting(int fd, const sockaddr* address, socklen_t length) {
  int r;
  while ((r = ::connect(fd, address, length)) != 0 && errno == EINTR) {
  }
  return r != 0 && errno == EISCONN ? 0 : r;
}

}  // namespace kovplat
