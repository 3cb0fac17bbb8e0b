// Services on Linux: a record per service in <root>/.kovsvc (written whole
// and renamed into place, changed under a lock file), the service's process
// started detached (own process group, child of no caller), and its controls
// sent through a Unix socket in <root>/.kovrun that the process's dispatcher
// answers once the handler has run.
#include "svc.h"

#include "../base/waits.h"
#include "../fs/fs.h"
#include "../ipc/ipc.h"
#include "../shell/shell_internal.h"

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

struct SC_HANDLE__ {
  bool manager = false;
  std::string name;  // the service's name as recorded
};

namespace kovplat::svcimpl {
namespace {

constexpr int kWaitMs = 30000;

// ---- records ---------------------------------------------------------------
struct Rec {
  std::string name, display, binary;
  DWORD type = SERVICE_WIN32_OWN_PROCESS, start = SERVICE_DEMAND_START;
  SERVICE_STATUS st{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
  long pid = 0;                  // the service's process while it runs
  unsigned long long since = 0;  // its start time (so a reused pid is not taken for it)
  int ready = 0;                 // its dispatcher took over
  int deleted = 0;
  std::string note;              // the service's words on its last status (why it stopped)
};

std::string records_dir() {
  std::string dir = install_root() + "/.kovsvc";
  ::mkdir(install_root().c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// A file name for a service name: lower case, other characters as '_'.
std::string key_of(const std::string& name) {
  std::string k;
  for (unsigned char c : name) k += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
  return k;
}

std::string record_path(const std::string& name) { return records_dir() + "/" + key_of(name) + ".svc"; }

std::string socket_path(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : key_of(name)) h = (h ^ c) * 16777619u;
  char buf[32];
  std::snprintf(buf, sizeof buf, "/svc-%08x.sock", h);
  return ipc_runtime_dir() + buf;
}

// Held while a record is read and written back.
class Lock {
 public:
  Lock() {
    fd_ = ::open((records_dir() + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      kovplat::flock_waiting(fd_, LOCK_EX);
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  int fd_ = -1;
};

bool read_rec(const std::string& name, Rec* r) {
  std::ifstream f(record_path(name));
  if (!f) return false;
  std::map<std::string, std::string> v;
  for (std::string line; std::getline(f, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (v["name"].empty()) return false;
  auto num = [&](const char* k) { return std::strtoull(v[k].c_str(), nullptr, 10); };
  *r = Rec{};
  r->name = v["name"];
  r->display = v["display"];
  r->binary = v["binary"];
  r->type = static_cast<DWORD>(num("type"));
  r->start = static_cast<DWORD>(num("start"));
  r->st.dwServiceType = r->type;
  r->st.dwCurrentState = v["state"].empty() ? SERVICE_STOPPED : static_cast<DWORD>(num("state"));
  r->st.dwControlsAccepted = static_cast<DWORD>(num("controls"));
  r->st.dwWin32ExitCode = static_cast<DWORD>(num("exit"));
  r->st.dwServiceSpecificExitCode = static_cast<DWORD>(num("specific"));
  r->st.dwCheckPoint = static_cast<DWORD>(num("checkpoint"));
  r->st.dwWaitHint = static_cast<DWORD>(num("wait"));
  r->pid = static_cast<long>(num("pid"));
  r->since = num("since");
  r->ready = static_cast<int>(num("ready"));
  r->deleted = static_cast<int>(num("deleted"));
  r->note = v["note"];
  return true;
}

bool write_rec(const Rec& r) {
  std::string path = record_path(r.name), tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::trunc);
    if (!f) return false;
    f << "name=" << r.name << "\ndisplay=" << r.display << "\nbinary=" << r.binary << "\ntype=" << r.type
      << "\nstart=" << r.start << "\nstate=" << r.st.dwCurrentState << "\ncontrols=" << r.st.dwControlsAccepted
      << "\nexit=" << r.st.dwWin32ExitCode << "\nspecific=" << r.st.dwServiceSpecificExitCode
      << "\ncheckpoint=" << r.st.dwCheckPoint << "\nwait=" << r.st.dwWaitHint << "\npid=" << r.pid
      << "\nsince=" << r.since << "\nready=" << r.ready << "\ndeleted=" << r.deleted << "\nnote=" << r.note
      << "\n";
    if (!f.flush()) {
      ::unlink(tmp.c_str());
      return false;
    }
  }
  ::chmod(tmp.c_str(), 0600);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// The start time of a process (field 22 of /proc/<pid>/stat); 0 when it is
// gone or a zombie.
unsigned long long started_at(long pid) {
  if (pid <= 0) return 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  char state = 0;
  in >> state;
  if (state == 'Z' || state == 'X') return 0;
  for (int i = 4; i <= 22 && in >> field; ++i)
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

bool alive(const Rec& r) { return r.pid > 0 && started_at(r.pid) == r.since && r.since != 0; }

// A record whose process ended without reporting so reads stopped (1067);
// a deleted one goes once stopped. Called under the lock; false when gone.
bool settle(Rec* r) {
  if (r->st.dwCurrentState != SERVICE_STOPPED && !alive(*r)) {
    r->st = SERVICE_STATUS{r->type, SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED, 0, 0, 0};
    r->pid = 0;
    r->ready = 0;
    write_rec(*r);
  }
  if (r->deleted && r->st.dwCurrentState == SERVICE_STOPPED) {
    ::unlink(record_path(r->name).c_str());
    return false;
  }
  return true;
}

// A service's process that reported stopped is let finish first (at most
// 30 s): it still holds the record until it has ended, and the service is
// stopped for every caller meanwhile. 0, or the error that ends the wait.
DWORD let_stopped_process_end(const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
    {
      Lock lock;
      Rec r;
      if (!read_rec(name, &r) || !settle(&r)) return ERROR_SERVICE_DOES_NOT_EXIST;
      if (r.st.dwCurrentState != SERVICE_STOPPED || !alive(r)) return 0;
    }
    if (std::chrono::steady_clock::now() > until) return ERROR_SERVICE_ALREADY_RUNNING;
    std::this_thread::sleep_for(pause);
  }
}

BOOL fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}
SC_HANDLE fail_h(DWORD e) {
  SetLastError(e);
  return nullptr;
}

// ---- the control socket ----------------------------------------------------
struct Reply {
  std::uint32_t error;
  SERVICE_STATUS st;
};

bool fill_addr(const std::string& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size());
  return true;
}

bool io_all(int fd, void* buf, size_t n, bool writing, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd pf{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    int r = ::poll(&pf, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t k = writing ? ::send(fd, p, n, MSG_NOSIGNAL) : ::recv(fd, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// ---- the dispatcher (in the service's process) -----------------------------
struct Hosted {
  std::mutex mu;
  std::string name;
  LPHANDLER_FUNCTION handler = nullptr;
  SERVICE_STATUS st{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
  bool active = false;
};
Hosted& hosted() {
  static Hosted h;
  return h;
}

int g_signal_pipe[2] = {-1, -1};
extern "C" void on_stop_signal(int) {
  const char c = 1;
  ssize_t ignored = ::write(g_signal_pipe[1], &c, 1);
  (void)ignored;
}

// Runs one control on the dispatcher's thread; the answer is the status after it.
Reply run_control(DWORD control) {
  Hosted& h = hosted();
  LPHANDLER_FUNCTION handler;
  SERVICE_STATUS now;
  {
    std::lock_guard<std::mutex> g(h.mu);
    handler = h.handler;
    now = h.st;
  }
  DWORD need = control == SERVICE_CONTROL_STOP                                                   ? SERVICE_ACCEPT_STOP
               : control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE ? SERVICE_ACCEPT_PAUSE_CONTINUE
               : control == SERVICE_CONTROL_SHUTDOWN                                          ? SERVICE_ACCEPT_SHUTDOWN
                                                                                              : 0;
  if (control < SERVICE_CONTROL_STOP || control > SERVICE_CONTROL_SHUTDOWN) return Reply{ERROR_INVALID_SERVICE_CONTROL, now};
  if (!handler || now.dwCurrentState == SERVICE_STOPPED) return Reply{ERROR_SERVICE_NOT_ACTIVE, now};
  if (need && !(now.dwControlsAccepted & need))
    return Reply{now.dwCurrentState == SERVICE_START_PENDING || now.dwCurrentState == SERVICE_STOP_PENDING
                     ? ERROR_SERVICE_CANNOT_ACCEPT_CTRL
                     : ERROR_INVALID_SERVICE_CONTROL,
                 now};
  handler(control);
  std::lock_guard<std::mutex> g(h.mu);
  return Reply{0, h.st};
}

void serve_one(int listener) {
  int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  std::uint32_t control = 0;
  if (io_all(c, &control, sizeof control, false, 2000)) {
    Reply r = run_control(control);
    io_all(c, &r, sizeof r, true, 2000);
  }
  ::close(c);
}

}  // namespace
}  // namespace kovplat::svcimpl

using namespace kovplat::svcimpl;

KOV_EXPORT SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD) {
  if ((machine && *machine) || (database && *database)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  records_dir();
  auto* h = new SC_HANDLE__;
  h->manager = true;
  return h;
}

namespace {
SC_HANDLE create_service(SC_HANDLE scm, LPCSTR name, LPCSTR display, DWORD type, DWORD start, LPCSTR binary,
                         LPCSTR group, LPDWORD tag, LPCSTR dependencies, LPCSTR account, LPCSTR password) {
  if (!scm || !scm->manager) return fail_h(ERROR_INVALID_HANDLE);
  if (!name || !*name || std::strlen(name) > 256 || std::strchr(name, '\n') || std::strchr(name, '/') ||
      std::strchr(name, '\\') || !binary || !*binary || std::strchr(binary, '\n') ||
      (display && std::strchr(display, '\n')))
    return fail_h(ERROR_INVALID_NAME);
  if ((group && *group) || tag || (dependencies && *dependencies) || (account && *account) || password)
    return fail_h(ERROR_NOT_SUPPORTED);
  Lock lock;
  Rec r;
  if (read_rec(name, &r) && settle(&r)) return fail_h(r.deleted ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
  r = Rec{};
  r.name = name;
  r.display = display && *display ? display : name;
  r.binary = binary;
  r.type = type;
  r.start = start;
  r.st.dwServiceType = type;
  if (!write_rec(r)) return fail_h(ERROR_ACCESS_DENIED);
  auto* h = new SC_HANDLE__;
  h->name = name;
  return h;
}

BOOL delete_service(SC_HANDLE service) {
  if (!service || service->manager) return fail(ERROR_INVALID_HANDLE);
  Lock lock;
  Rec r;
  if (!read_rec(service->name, &r) || !settle(&r)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (r.deleted) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  r.deleted = 1;
  if (!write_rec(r)) return fail(ERROR_ACCESS_DENIED);
  settle(&r);
  return TRUE;
}
}  // namespace

// Creating or deleting a service that starts automatically changes what the
// session's start has to do (outside the records' lock, which the look at
// every record takes again).
KOV_EXPORT SC_HANDLE CreateServiceA(SC_HANDLE scm, LPCSTR name, LPCSTR display, DWORD, DWORD type, DWORD start,
                                    DWORD, LPCSTR binary, LPCSTR group, LPDWORD tag, LPCSTR dependencies,
                                    LPCSTR account, LPCSTR password) {
  SC_HANDLE h = create_service(scm, name, display, type, start, binary, group, tag, dependencies, account, password);
  if (h && start == SERVICE_AUTO_START) {
    DWORD e = GetLastError();
    kovplat::svc::boot_unit_refresh();
    SetLastError(e);
  }
  return h;
}

KOV_EXPORT BOOL DeleteService(SC_HANDLE service) {
  if (!delete_service(service)) return FALSE;
  kovplat::svc::boot_unit_refresh();
  return TRUE;
}

KOV_EXPORT SC_HANDLE OpenServiceA(SC_HANDLE scm, LPCSTR name, DWORD) {
  if (!scm || !scm->manager) return fail_h(ERROR_INVALID_HANDLE);
  if (!name || !*name) return fail_h(ERROR_INVALID_NAME);
  Lock lock;
  Rec r;
  if (!read_rec(name, &r) || !settle(&r)) return fail_h(ERROR_SERVICE_DOES_NOT_EXIST);
  auto* h = new SC_HANDLE__;
  h->name = r.name;
  return h;
}

KOV_EXPORT BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle) return fail(ERROR_INVALID_HANDLE);
  delete handle;
  return TRUE;
}

KOV_EXPORT BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  if (!service || service->manager || !status) return fail(ERROR_INVALID_HANDLE);
  Lock lock;
  Rec r;
  if (!read_rec(service->name, &r)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  settle(&r);  // a deleted one that stopped is gone now, but reads stopped this once
  *status = r.st;
  return TRUE;
}

KOV_EXPORT BOOL StartServiceA(SC_HANDLE service, DWORD, LPCSTR*) {
  if (!service || service->manager) return fail(ERROR_INVALID_HANDLE);
  Rec r;
  std::string program;
  std::vector<std::string> words;
  if (DWORD e = kovplat::svcimpl::let_stopped_process_end(service->name)) return fail(e);
  {
    Lock lock;
    if (!read_rec(service->name, &r) || !settle(&r)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
    if (r.deleted) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (r.st.dwCurrentState != SERVICE_STOPPED || alive(r)) return fail(ERROR_SERVICE_ALREADY_RUNNING);
    words = kovplat::split_command(r.binary);
    UINT error = ERROR_FILE_NOT_FOUND;
    if (!words.empty()) program = kovplat::program_host_path(words[0], &error);
    if (program.empty()) return fail(error);
    if (::access(program.c_str(), X_OK) != 0) return fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    r.st = SERVICE_STATUS{r.type, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
    r.pid = 0;
    r.since = 0;
    r.ready = 0;
    r.note.clear();
    write_rec(r);
  }
  // Everything the child needs is made before the fork.
  words[0] = program;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string name_env = std::string(kovplat::svc::kServiceEnv) + "=" + r.name;
  std::vector<char*> envp;
  // A service's windows are on a desktop of their own that no one sees
  // (their progress, their boxes): it does not show them on the starter's
  // display, unless it is an interactive service.
  const bool interactive = (r.type & SERVICE_INTERACTIVE_PROCESS) != 0;
  static char headless[] = "KOV_HEADLESS=1";
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "KOVSVC_NAME=", 12) != 0 && std::strncmp(*e, "KOV_READY_FD=", 13) != 0 &&
        (interactive || std::strncmp(*e, "KOV_HEADLESS=", 13) != 0))
      envp.push_back(*e);
  if (!interactive) envp.push_back(headless);
  envp.push_back(name_env.data());
  envp.push_back(nullptr);
  std::string log = socket_path(r.name);
  log.replace(log.size() - 5, 5, ".log");
  int pids[2];
  if (::pipe2(pids, O_CLOEXEC) != 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
  for (int& fd : pids) fd = kovplat::off_standard(fd);
  // Its output and error: the log, wherever it landed (on 2 when this
  // process had 0-2 closed); /dev/null when it cannot be opened.
  const int out = kovplat::open_log(log);
  const int into = out >= 0 ? out : kovplat::kNullDescriptor;
  // Detached: a grandchild, so no one waits for it, in a process group of
  // its own, so the terminal's job control (Ctrl-C, a hang-up of the
  // session's foreground) does not reach it. It stays in the starter's
  // session: with the kernel's autogroups a new session is a scheduling
  // group of its own, and beside a group whose many threads wake every
  // millisecond or so (a simulated line, a busy desktop) such a group was
  // seen to wait tens of seconds for a processor, far past the 30 s the
  // starter gives it to reach its dispatcher.
  pid_t child = ::fork();
  if (child == 0) {
    pid_t grand = ::fork();
    if (grand == 0) {
      ::setpgid(0, 0);
      // A service begins as any program does: not with the signals its
      // starter blocks or ignores (a program's signal thread blocks SIGTERM).
      kovplat::reset_signals_for_exec();
      kovplat::set_standard_descriptors(kovplat::kNullDescriptor, into, into);
      // Nothing of the starter's but the three standard descriptors: a pipe
      // it was given (a shell's `| cat`) would otherwise stay open as long
      // as the service runs.
      kovplat::close_other_descriptors_on_exec();
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    std::int64_t g = grand;
    ssize_t ignored = ::write(pids[1], &g, sizeof g);
    (void)ignored;
    ::_exit(0);
  }
  ::close(pids[1]);
  if (out >= 0) ::close(out);
  std::int64_t grand = -1;
  // A signal that cuts a wait short is no failure: each is taken again.
  if (child > 0) {
    kovplat::wait_for_child(child, nullptr);
    if (kovplat::read_retrying(pids[0], &grand, sizeof grand) != static_cast<long>(sizeof grand)) grand = -1;
  }
  ::close(pids[0]);
  if (grand <= 0) {
    Lock lock;
    if (read_rec(service->name, &r)) {
      r.st.dwCurrentState = SERVICE_STOPPED;
      write_rec(r);
    }
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  unsigned long long since = 0;
  for (int i = 0; i < 100 && !since; ++i) {
    since = started_at(static_cast<long>(grand));
    if (!since) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    Lock lock;
    if (read_rec(service->name, &r) && !r.ready) {
      r.pid = static_cast<long>(grand);
      r.since = since;
      write_rec(r);
    }
  }
  // Until the dispatcher took over, the process ended, or the time is up.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
    {
      Lock lock;
      if (!read_rec(service->name, &r)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
      if (r.ready) return TRUE;
      if (!alive(r)) {
        settle(&r);
        return fail(ERROR_PROCESS_ABORTED);
      }
    }
    if (std::chrono::steady_clock::now() > until) {
      ::kill(static_cast<pid_t>(grand), SIGKILL);
      return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
    }
    std::this_thread::sleep_for(pause);
  }
}

KOV_EXPORT BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  if (!service || service->manager) return fail(ERROR_INVALID_HANDLE);
  Rec r;
  {
    Lock lock;
    if (!read_rec(service->name, &r)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
    settle(&r);
    if (status) *status = r.st;
    if (r.st.dwCurrentState == SERVICE_STOPPED) return fail(ERROR_SERVICE_NOT_ACTIVE);
    if (!r.ready) return fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  }
  sockaddr_un a;
  if (!fill_addr(socket_path(r.name), &a)) return fail(ERROR_FILENAME_EXCED_RANGE);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
  if (kovplat::connect_waiting(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return fail(ERROR_SERVICE_NOT_ACTIVE);
  }
  std::uint32_t c = control;
  Reply reply{};
  bool ok = io_all(fd, &c, sizeof c, true, kWaitMs) && io_all(fd, &reply, sizeof reply, false, kWaitMs);
  ::close(fd);
  if (!ok) return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  if (status) *status = reply.st;
  if (reply.error) return fail(reply.error);
  return TRUE;
}

KOV_EXPORT SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR, LPHANDLER_FUNCTION handler) {
  Hosted& h = hosted();
  std::lock_guard<std::mutex> g(h.mu);
  if (!h.active) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return 0;
  }
  h.handler = handler;
  return 1;
}

KOV_EXPORT BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
  Hosted& h = hosted();
  std::string name;
  {
    std::lock_guard<std::mutex> g(h.mu);
    if (handle != 1 || !h.active || !status) return fail(ERROR_INVALID_HANDLE);
    h.st = *status;
    name = h.name;
  }
  Lock lock;
  Rec r;
  if (!read_rec(name, &r)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (r.pid != ::getpid()) return fail(ERROR_INVALID_HANDLE);  // the record is another process's now
  r.st = *status;
  return write_rec(r) ? TRUE : fail(ERROR_ACCESS_DENIED);
}

KOV_EXPORT BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table) {
  const char* env = std::getenv(kovplat::svc::kServiceEnv);
  if (!table || !table[0].lpServiceProc) return fail(ERROR_INVALID_PARAMETER);
  Rec r;
  if (!env || !*env) return fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  std::string name = env;
  Hosted& h = hosted();
  // The control socket: a stale one of an ended process is replaced.
  std::string path = socket_path(name);
  sockaddr_un a;
  if (!fill_addr(path, &a)) return fail(ERROR_FILENAME_EXCED_RANGE);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
  {
    Lock lock;
    if (!read_rec(name, &r)) {
      ::close(listener);
      return fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    }
    // Run in the foreground (not by StartService): this process is the service's.
    if (r.pid != ::getpid()) {
      if (alive(r)) {
        ::close(listener);
        return fail(ERROR_SERVICE_ALREADY_RUNNING);
      }
      r.pid = ::getpid();
      r.since = started_at(r.pid);
    }
    ::unlink(path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 8) != 0) {
      ::close(listener);
      return fail(ERROR_ACCESS_DENIED);
    }
    ::chmod(path.c_str(), 0600);
    r.st = SERVICE_STATUS{r.type, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
    r.ready = 1;
    r.note.clear();
    write_rec(r);
    std::lock_guard<std::mutex> g(h.mu);
    h.name = r.name;
    h.st = r.st;
    h.active = true;
  }
  if (g_signal_pipe[0] < 0 && ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_signal_pipe[0] = -1;
  struct sigaction sa {}, old_term{}, old_int{};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, &old_term);
  ::sigaction(SIGINT, &sa, &old_int);

  std::atomic<bool> done{false};
  std::string arg0 = r.name;
  std::thread main_thread([&] {
    char* argv[2] = {arg0.data(), nullptr};
    table[0].lpServiceProc(1, argv);
    done = true;
  });
  bool stop_wanted = false;
  while (!done.load()) {
    pollfd p[2] = {{listener, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    int n = ::poll(p, 2, 100);
    if (n > 0 && (p[1].revents & POLLIN)) {
      char buf[16];
      while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
      }
      stop_wanted = true;
    }
    if (n > 0 && (p[0].revents & POLLIN)) serve_one(listener);
    // A stop signal waits until the service takes stops.
    if (stop_wanted) {
      SERVICE_STATUS now;
      {
        std::lock_guard<std::mutex> g(h.mu);
        now = h.st;
      }
      if (now.dwCurrentState == SERVICE_STOPPED || now.dwCurrentState == SERVICE_STOP_PENDING) {
        stop_wanted = false;
      } else if (now.dwControlsAccepted & SERVICE_ACCEPT_STOP) {
        stop_wanted = false;
        run_control(SERVICE_CONTROL_STOP);
      }
    }
  }
  main_thread.join();
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::close(listener);
  ::unlink(path.c_str());
  SERVICE_STATUS last;
  {
    std::lock_guard<std::mutex> g(h.mu);
    last = h.st;
    h.active = false;
    h.handler = nullptr;
  }
  Lock lock;
  if (read_rec(name, &r) && r.pid == ::getpid()) {
    r.st = last;
    // A service main that ended without reporting stopped ended abnormally.
    if (r.st.dwCurrentState != SERVICE_STOPPED)
      r.st = SERVICE_STATUS{r.type, SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED, 0, 0, 0};
    r.st.dwControlsAccepted = 0;
    r.pid = 0;
    r.since = 0;
    r.ready = 0;
    write_rec(r);
    settle(&r);
  }
  return TRUE;
}

namespace kovplat::svc {

bool find_record(const std::string& name, Record* out) {
  Lock lock;
  Rec r;
  if (!read_rec(name, &r) || !settle(&r)) return false;
  if (out) *out = Record{r.name, r.display, r.binary, r.start, r.deleted != 0, r.note};
  return true;
}

std::vector<Record> list_records() {
  std::vector<std::string> keys;
  if (DIR* d = ::opendir(records_dir().c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".svc") == 0) keys.push_back(n.substr(0, n.size() - 4));
    }
    ::closedir(d);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Record> out;
  Lock lock;
  for (const auto& k : keys) {
    Rec r;
    if (read_rec(k, &r) && settle(&r) && !r.deleted) out.push_back(Record{r.name, r.display, r.binary, r.start, false, r.note});
  }
  return out;
}

bool set_status_note(const std::string& text) {
  std::string name;
  {
    Hosted& h = hosted();
    std::lock_guard<std::mutex> g(h.mu);
    if (!h.active) return false;
    name = h.name;
  }
  Lock lock;
  Rec r;
  if (!read_rec(name, &r) || r.pid != ::getpid()) return false;
  // One line in the record.
  r.note.clear();
  for (char c : text) r.note += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  return write_rec(r);
}

DWORD exec_in_foreground(const std::string& name) {
  Rec r;
  if (DWORD e = kovplat::svcimpl::let_stopped_process_end(name)) return e;
  {
    Lock lock;
    if (!read_rec(name, &r) || !settle(&r)) return ERROR_SERVICE_DOES_NOT_EXIST;
    if (r.deleted) return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (r.st.dwCurrentState != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
  }
  std::vector<std::string> words = split_command(r.binary);
  UINT error = ERROR_FILE_NOT_FOUND;
  std::string program = words.empty() ? std::string() : program_host_path(words[0], &error);
  if (program.empty()) return error;
  words[0] = program;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::setenv(kServiceEnv, r.name.c_str(), 1);
  ::unsetenv("KOV_READY_FD");
  // As when the manager starts it: no windows on the display.
  if (!(r.type & SERVICE_INTERACTIVE_PROCESS)) ::setenv("KOV_HEADLESS", "1", 1);
  ::execv(argv[0], argv.data());
  return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
}

}  // namespace kovplat::svc
