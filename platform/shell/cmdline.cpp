// The split of a command line into the program and its arguments, and the
// signals and descriptors a started program begins with.
#include "shell_internal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kovplat {

// Only blanks separate words, and a quote counts only at the start of one: "C:\My Fax\A.EXE" /x
// gives two words, while /f"a b" splits at its blank. An empty pair of quotes gives an empty word.
std::vector<std::string> split_command(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      // A quote that is never closed takes the rest of the line.
      w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      size_t end = line.find(' ', i);
      w = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? line.size() : end;
    }
    words.push_back(w);
  }
  return words;
}

// Ignored signals and the blocked mask both survive exec, so without this the new program would
// inherit them.
void reset_signals_for_exec() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // SIGKILL, SIGSTOP and the C library's own signals refuse; nothing else does.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Marks the descriptors instead of closing them: they stay usable until exec succeeds.
void close_other_descriptors_on_exec() {
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel without close_range: each descriptor up to the limit.
  rlimit lim{};
  // The cap keeps the loop short under a huge limit; with no limit, or none readable, it stops at
  // 65536.
  const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                          ? std::min<rlim_t>(lim.rlim_cur, 1 << 20)
                          : 1 << 16;
  for (int fd = 3; static_cast<rlim_t>(fd) < last; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// A source of -1 keeps the standard descriptor as it is, kNullDescriptor asks for /dev/null. With
// in = 1 and out = 0, copying directly would overwrite 0 before it was used as output, hence the
// move above 2 first.
void set_standard_descriptors(int in, int out, int err) {
  const int given[3] = {in, out, err};
  int from[3] = {in, out, err};
  // Sources on 0-2 first go above them (one source given twice moves once).
  for (int i = 0; i < 3; ++i) {
    if (given[i] < 0 || given[i] > 2) continue;
    // Stays in place if the move fails, and the target then gets /dev/null.
    from[i] = kNullDescriptor;
    for (int j = 0; j < i; ++j)
      if (given[j] == given[i]) from[i] = from[j];
    if (from[i] == kNullDescriptor) {
      const int moved = ::fcntl(given[i], F_DUPFD_CLOEXEC, 3);
      if (moved >= 0) from[i] = moved;
    }
  }
  for (int target = 0; target < 3; ++target) {
    const int source = from[target];
    if (source >= 0) {
      // Above 2 here: the copy on the standard number stays open across exec.
      if (::dup2(source, target) == target) continue;
    } else if (source == -1) {
      // A descriptor that is closed, or would close at exec, cannot be kept and is replaced by
      // /dev/null.
      const int flags = ::fcntl(target, F_GETFD);
      if (flags >= 0 && !(flags & FD_CLOEXEC)) continue;
    }
    const int null = ::open("/dev/null", O_RDWR);
    // If the target was closed, open may return that very number; closing it then would undo the
    // work.
    if (null >= 0 && null != target) {
      ::dup2(null, target);
      ::close(null);
    }
  }
}

int open_log(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a reader. It is cleared once the file
  // is known to be a regular one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The old number is closed after a move, so the caller must go on with the returned one. If no
// copy can be made, fd comes back still open.
int off_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return fd;
  ::close(fd);
  return moved;
}

// True only when this child was reaped; otherwise *status is left alone. It receives the raw wait
// status, to be read with WIFEXITED and the like.
bool wait_for_child(int pid, int* status) {
  int st = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
  }
  if (r != pid) return false;
  if (status) *status = st;
  return true;
}

// exec also reports ENOENT when the file exists but its interpreter does not; ENOEXEC tells that
// apart from a missing program.
int exec_failure(const char* path, int e) { return e == ENOENT && ::access(path, F_OK) == 0 ? ENOEXEC : e; }

// Retries only interrupted reads: the result may be short, 0 at the end, or -1 with errno set.
long read_retrying(int fd, void* buf, unsigned long n) {
  ssize_t got;
  while ((got = ::read(fd, buf, n)) < 0 && errno == EINTR) {
  }
  return got;
}

}  // namespace kovplat
