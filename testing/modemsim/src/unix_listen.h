// A listening Unix stream socket (non-blocking) at a path, for the control socket
// and family 11's sound-card socket.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace modemsim {

// The socket, or -1 with *error saying why (`what` names it: "control", "wave").
inline int unix_listen(const std::string& path, int backlog, const char* what, std::string* error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    *error = std::string(what) + " socket path too long";
    return -1;
  }
  std::strcpy(addr.sun_path, path.c_str());
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    *error = std::string("cannot open the ") + what + " socket " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

}  // namespace modemsim
