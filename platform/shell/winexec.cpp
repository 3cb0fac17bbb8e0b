// WinExec on fork and exec: the program is started in a grandchild (so no
// zombie is left behind), and a close-on-exec pipe tells the caller whether
// the exec itself worked, so a missing program gives the system's code.
#include "winexec.h"

#include "../fs/fs.h"
#include "shell_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr UINT kStarted = 33, kBadFormat = 11, kNoMemory = 0;

UINT code_of_errno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENOMEM: return kNoMemory;
    default: return kBadFormat;
  }
}

// In the grandchild: exec the program; on failure its errno goes up the pipe.
// Only async-signal-safe calls here: the argument list was built before fork.
[[noreturn]] void exec_program(char* const* argv, int report_fd) {
  execv(argv[0], argv);
  int e = errno;
  ssize_t ignored = write(report_fd, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

}  // namespace

KOV_EXPORT UINT WinExec(LPCSTR cmdline, UINT show) {
  std::vector<std::string> words = kovplat::split_command(cmdline ? cmdline : "");
  if (words.empty()) return ERROR_FILE_NOT_FOUND;
  std::string host = kovplat::to_host_path(words[0]);
  if (host.empty()) return ERROR_PATH_NOT_FOUND;
  words[0] = host;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return kNoMemory;
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return kNoMemory;
  }
  if (child == 0) {
    close(fds[0]);
    if (fork() == 0) exec_program(argv.data(), fds[1]);
    _exit(0);
  }
  close(fds[1]);
  waitpid(child, nullptr, 0);
  int e = 0;
  ssize_t got = read(fds[0], &e, sizeof e);
  close(fds[0]);
  return got == static_cast<ssize_t>(sizeof e) ? code_of_errno(e) : kStarted;
}
