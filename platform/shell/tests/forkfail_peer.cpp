// A starter whose every fork but the first fails (as when the system runs
// out of processes between WinExec's two forks): it prints what WinExec
// answers for the program named by its first argument.
#include "win32.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {
int g_forks = 0;
}

// The platform's calls of fork come here (a program's own definition comes
// before the C library's); the count goes with the process into its child.
extern "C" pid_t fork() {
  if (++g_forks > 1) {
    errno = EAGAIN;
    return -1;
  }
  auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
  return real ? real() : -1;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::printf("%u\n", WinExec(argv[1], SW_HIDE));
  return 0;
}
