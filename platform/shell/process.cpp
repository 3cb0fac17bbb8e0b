// CreateProcessA on fork and exec, with the started program as our child: a
// process handle holds its pid until the child is reaped. A close-on-exec
// pipe tells whether the exec itself worked, so a missing program fails the
// call instead of starting a child that dies at once. A process opened by its
// id is held by a process descriptor (pidfd), which names that process even
// when its id is taken again after its end.
#include "process.h"

#include "../base/handles.h"
#include "../fs/fs.h"
#include "shell_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The exit code of a process that did not end of itself (a signal ended
// it) or whose end cannot be read (it was not our child): it has not
// succeeded.
constexpr DWORD kNotSucceeded = 1;

struct Process {
  pid_t pid = 0;
  int pidfd = -1;  // a process opened by its id (not our child)
  // Read without the lock too (the kill of TerminateProcess marks every
  // handle of the process, while a thread may hold a closed handle's lock
  // in its wait to reap the child).
  std::atomic<bool> ended{false};
  DWORD code = kNotSucceeded;  // once ended
  // The code TerminateProcess was given (through any handle of this
  // process): the code of a process that its kill ended.
  std::atomic<bool> terminated{false};
  std::atomic<DWORD> terminate_code{0};
  std::mutex mu;
  ~Process() {
    if (pidfd >= 0) ::close(pidfd);
  }
};

// Every handle of this process's making to a process, by its id: the code
// TerminateProcess gives is the process's, read back through any of them.
std::mutex g_handles_mu;
std::multimap<pid_t, std::weak_ptr<Process>> g_handles;

void remember(const std::shared_ptr<Process>& p) {
  std::lock_guard<std::mutex> lock(g_handles_mu);
  for (auto it = g_handles.begin(); it != g_handles.end();) it = it->second.expired() ? g_handles.erase(it) : std::next(it);
  g_handles.emplace(p->pid, p);
}

// Whether a handle still names the running process of its id (an id is
// taken again only once its process has ended and been reaped).
bool names_running(Process& p) {
  if (p.ended) return false;
  if (p.pidfd < 0) return true;  // our child keeps its id until it is reaped
  pollfd f{p.pidfd, POLLIN, 0};
  int r;
  while ((r = ::poll(&f, 1, 0)) < 0 && errno == EINTR) {
  }
  return r == 0;
}

// The process of the id is ended by TerminateProcess with the code: every
// handle that names it reads the code once the kill has ended it.
void mark_terminated(pid_t pid, DWORD code) {
  std::lock_guard<std::mutex> lock(g_handles_mu);
  const auto range = g_handles.equal_range(pid);
  for (auto it = range.first; it != range.second; ++it) {
    const std::shared_ptr<Process> p = it->second.lock();
    if (!p || !names_running(*p)) continue;
    p->terminate_code = code;
    p->terminated = true;
  }
}

DWORD error_of_errno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    default: return ERROR_ACCESS_DENIED;
  }
}

DWORD code_of_status(int status) { return WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : kNotSucceeded; }

// The exit code of an ended process opened by its id: read (and left to be
// reaped by its parent) when it is our child, else not known.
DWORD code_of_opened(int pidfd) {
  siginfo_t info{};
  if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0)
    return kNotSucceeded;
  return info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status) : kNotSucceeded;
}

// Whether an ended process opened by its id was ended by SIGKILL, as far as
// can be read (its parent has not reaped it yet, or it is not our child).
bool killed_opened(int pidfd) {
  siginfo_t info{};
  if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0)
    return true;  // not ours to read: the kill sent through this handle ended it
  return info.si_code != CLD_EXITED && info.si_status == SIGKILL;
}

// Reaps the child without blocking (or blocking, when asked); true once it
// has ended.
bool reap(Process& p, bool block) {
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.ended) return true;
  if (p.pidfd >= 0) {
    // Readable once the process has ended; its parent reaps it.
    pollfd f{p.pidfd, POLLIN, 0};
    int r;
    while ((r = ::poll(&f, 1, block ? -1 : 0)) < 0 && errno == EINTR) {
    }
    p.ended = r != 0;
    if (p.ended) p.code = p.terminated && killed_opened(p.pidfd) ? p.terminate_code.load() : code_of_opened(p.pidfd);
    return p.ended;
  }
  int st = 0;
  pid_t r;
  while ((r = waitpid(p.pid, &st, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == p.pid || (r < 0 && errno == ECHILD)) {
    p.ended = true;
    // Reaped elsewhere: how it ended is not known. Ended by the kill of
    // TerminateProcess: the code it was given.
    const bool killed = r == p.pid && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    p.code = p.terminated && (killed || r != p.pid) ? p.terminate_code.load() : r == p.pid ? code_of_status(st) : kNotSucceeded;
  }
  return p.ended;
}

// Closing the handle of a running child leaves the child running; a thread
// reaps it when it ends so no zombie stays behind.
BOOL close_process(HANDLE h) {
  auto p = std::static_pointer_cast<Process>(kovplat::handle_erase(h, kovplat::kHandleProcess));
  if (!p) return FALSE;
  if (p->pidfd < 0 && !reap(*p, false)) std::thread([p] { reap(*p, true); }).detach();
  return TRUE;
}

// The waits poll a process: it is signalled once it has ended.
bool process_ended(HANDLE h) {
  auto p = kovplat::handle_get<Process>(h, kovplat::kHandleProcess);
  return p && reap(*p, false);
}

[[noreturn]] void exec_child(char* const* argv, const std::string& dir, int report_fd) {
  kovplat::reset_signals_for_exec();
  kovplat::set_standard_descriptors(-1, -1, -1);
  kovplat::close_other_descriptors_on_exec();
  int e = 0;
  if (!dir.empty() && chdir(dir.c_str()) != 0) e = errno;
  if (e == 0) {
    execv(argv[0], argv);
    e = kovplat::exec_failure(argv[0], errno);
  }
  ssize_t ignored = write(report_fd, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

void register_process_kind() {
  static std::once_flag closer;
  std::call_once(closer, [] {
    kovplat::handle_register_closer(kovplat::kHandleProcess, close_process);
    kovplat::wait_register_kind(kovplat::kHandleProcess, kovplat::WaitKind{process_ended, nullptr, true});
  });
}

}  // namespace

KOV_EXPORT BOOL CreateProcessA(LPCSTR app, LPSTR cmdline, void*, void*, BOOL, DWORD, void*, LPCSTR curdir,
                               STARTUPINFOA*, PROCESS_INFORMATION* pi) {
  register_process_kind();
  std::vector<std::string> words = kovplat::split_command(cmdline ? cmdline : "");
  if (app && *app) words.insert(words.begin(), app);
  if (words.empty() || !pi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The command line's program by a bare name is looked for as WinExec looks
  // (the running program's folder first); a named application is taken as named.
  UINT missing = ERROR_PATH_NOT_FOUND;
  std::string host = app && *app ? kovplat::to_host_path(words[0]) : kovplat::program_host_path(words[0], &missing);
  std::string dir = curdir && *curdir ? kovplat::to_host_path(curdir) : std::string();
  if (host.empty() || (curdir && *curdir && dir.empty())) {
    SetLastError(host.empty() ? missing : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // A program cut short (a segment it loads lies past the file's end)
  // would start and die at once.
  if (kovplat::program_cut_short(host)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return FALSE;
  }
  words[0] = host;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  for (int& fd : fds) fd = kovplat::off_standard(fd);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    exec_child(argv.data(), dir, fds[1]);
  }
  close(fds[1]);
  int e = 0;
  // A signal that cuts the read short is no start: the report is read again.
  const long got = child > 0 ? kovplat::read_retrying(fds[0], &e, sizeof e) : 0;
  close(fds[0]);
  if (child < 0 || got == static_cast<long>(sizeof e)) {
    if (child > 0) kovplat::wait_for_child(child, nullptr);
    SetLastError(child < 0 ? ERROR_NOT_ENOUGH_MEMORY : error_of_errno(e));
    return FALSE;
  }
  auto p = std::make_shared<Process>();
  p->pid = child;
  remember(p);
  *pi = PROCESS_INFORMATION{};
  pi->hProcess = kovplat::handle_insert(kovplat::kHandleProcess, p);
  pi->dwProcessId = static_cast<DWORD>(child);
  return TRUE;
}

KOV_EXPORT void GetStartupInfoA(STARTUPINFOA* si) {
  if (!si) return;
  std::memset(si, 0, sizeof *si);
  si->cb = sizeof *si;
  // The show command the starter asked for (SW_SHOWMINIMIZED ...), when it
  // named one in the environment.
  if (const char* show = std::getenv("KOV_SHOWWINDOW"); show && *show) {
    char* end = nullptr;
    const long v = std::strtol(show, &end, 10);
    if (*end == 0 && v >= 0 && v <= 11) {
      si->dwFlags |= STARTF_USESHOWWINDOW;
      si->wShowWindow = static_cast<WORD>(v);
    }
  }
}

KOV_EXPORT BOOL GetExitCodeProcess(HANDLE h, DWORD* code) {
  auto p = kovplat::handle_get<Process>(h, kovplat::kHandleProcess);
  if (!p || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!reap(*p, false)) {
    *code = STILL_ACTIVE;
    return TRUE;
  }
  std::lock_guard<std::mutex> lock(p->mu);
  *code = p->code;
  return TRUE;
}

KOV_EXPORT HANDLE OpenProcess(DWORD, BOOL, DWORD pid) {
  register_process_kind();
  const int fd = pid == 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto p = std::make_shared<Process>();
  p->pid = static_cast<pid_t>(pid);
  p->pidfd = fd;
  remember(p);
  return kovplat::handle_insert(kovplat::kHandleProcess, p);
}

KOV_EXPORT DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

KOV_EXPORT BOOL TerminateProcess(HANDLE h, UINT code) {
  auto p = kovplat::handle_get<Process>(h, kovplat::kHandleProcess);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (reap(*p, false)) return TRUE;  // ended already
  mark_terminated(p->pid, code);
  // A child of ours keeps its id until it is reaped; another process is
  // signalled through its descriptor.
  const int r = p->pidfd >= 0 ? static_cast<int>(::syscall(SYS_pidfd_send_signal, p->pidfd, SIGKILL, nullptr, 0))
                              : ::kill(p->pid, SIGKILL);
  if (r != 0 && errno != ESRCH) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

namespace kovplat {

std::vector<FileHolder> programs_holding(const std::string& host_folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string folder = fs::weakly_canonical(host_folder, ec).string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  auto inside = [&](const std::string& p) {
    return p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0 && p[folder.size()] == '/';
  };
  auto link = [](const std::string& at) {
    char buf[4096];
    ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string target(buf, size_t(n));
    // A file deleted while held keeps its name with this mark.
    const std::string gone = " (deleted)";
    if (target.size() > gone.size() && target.compare(target.size() - gone.size(), gone.size(), gone) == 0)
      target.resize(target.size() - gone.size());
    return target;
  };
  std::vector<FileHolder> out;
  std::vector<DWORD> pids;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) pids.push_back(DWORD(std::stoul(n)));
  }
  std::sort(pids.begin(), pids.end());
  for (DWORD pid : pids) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string program = link(proc + "/exe");
    if (program.empty()) continue;  // not ours to read, or already gone
    if (inside(program)) out.push_back({pid, program, program});
    std::error_code fe;
    std::vector<std::string> files;
    for (const auto& fd : fs::directory_iterator(proc + "/fd", fe)) {
      const std::string file = link(fd.path().string());
      // A folder held open (a file manager's, a shell's working folder) is
      // no file that cannot be deleted.
      std::error_code de;
      if (inside(file) && file != program && !fs::is_directory(fd.path(), de)) files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const auto& file : files) out.push_back({pid, program, file});
  }
  return out;
}

}  // namespace kovplat
