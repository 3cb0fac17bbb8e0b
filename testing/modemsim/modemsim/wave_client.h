// Client side of family 11's sound-card socket (header only): connect with the
// request ("PLAY <rate>\n" or "RECORD <rate>\n") and read what the modem sent so
// far. The protocol is in testing/modemsim/README.md.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace modemsim {

// A blocking connection with its request sent, or -1.
inline int wave_connect(const std::string& path, const std::string& request) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::strcpy(addr.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::write(fd, request.data(), request.size()) != ssize_t(request.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whatever the modem has sent that is waiting now (no wait).
inline std::string wave_read(int fd) {
  std::string got;
  char b[8192];
  ssize_t n;
  while ((n = recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0) got.append(b, size_t(n));
  return got;
}

}  // namespace modemsim
