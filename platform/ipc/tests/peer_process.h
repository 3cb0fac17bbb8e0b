// A peer program for the two-process tests: started from the tests' bin
// folder (KOV_BIN_DIR, else the folder of the running test program), waited
// for with a bound, and killed if it still runs when the test ends.
#pragma once

#include "kovtestfix.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace peertest {

inline std::string peer_path(const char* name) {
  if (const char* d = std::getenv("KOV_BIN_DIR")) return std::string(d) + "/" + name;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string s(self, n > 0 ? static_cast<size_t>(n) : 0);
  return s.substr(0, s.rfind('/')) + "/" + name;
}

struct Peer {
  pid_t pid = -1;
  explicit Peer(const char* name, const char* arg = nullptr) {
    std::string path = peer_path(name);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(arg), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
  }
  // The peer's exit code, 128 when a signal ended it, -1 when it is still
  // running after ms milliseconds.
  int wait(int ms) {
    int st = 0;
    if (!kovtest::wait_until([&] { return ::waitpid(pid, &st, WNOHANG) == pid; }, ms, 5)) return -1;
    pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  }
  ~Peer() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
};

}  // namespace peertest
