// WinExec on fork and exec: the program is started in a grandchild (so no
// zombie is left behind), and a close-on-exec pipe tells the caller whether
// the fork and the exec worked, so a missing program gives the system's code
// and a start that failed is never reported as started. A program built on
// this platform gets a second pipe (KOV_READY_FD), the one descriptor it
// inherits beside the standard three: its first look for a message closes
// it, and WinExec returns then, when the program ends, or after 30 seconds.
// The program keeps it from whatever it starts itself.
#include "winexec.h"

#include "../fs/fs.h"
#include "../ipc/ipc.h"
#include "shell_internal.h"
#include "../win/win.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../profile/profile.h"

extern char** environ;

namespace {

constexpr UINT kStarted = 33, kBadFormat = 11, kNoMemory = 0;
constexpr int kReadyFd = 200;          // the ready pipe's number in the program
constexpr int kReadyWaitMs = 30000;

bool is_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string self_folder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return folder_of(buf);
}

// A bare program name (no folder): [programs] of platform.ini, the folder of
// the running program, then $KOV_BIN_DIR; the name as given, in lower case,
// and without ".EXE", or, for a name without an extension, also with ".EXE"
// (an installation's program files, "KOVWAVE" for KOVWAVE.EXE). Empty when
// none has it.
std::string find_bare(const std::string& name) {
  char buf[600] = {};
  const std::string ini = kovplat::install_root() + "/platform.ini";
  GetPrivateProfileString("programs", name.c_str(), "", buf, sizeof buf, ini.c_str());
  if (buf[0]) {
    std::string p = buf;
    return p[0] == '/' ? p : kovplat::to_host_path(p);
  }
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<std::string> names = {name, lower};
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0) names.push_back(lower.substr(0, lower.size() - 4));
  if (name.find('.') == std::string::npos) names.insert(names.end(), {name + ".EXE", lower + ".exe"});
  std::vector<std::string> folders = {self_folder()};
  if (const char* bin = std::getenv("KOV_BIN_DIR")) folders.push_back(bin);
  for (const std::string& folder : folders)
    for (const std::string& n : names)
      if (!folder.empty() && is_file(folder + "/" + n)) return folder + "/" + n;
  return {};
}

// Until the program looked for its first message or ended (EOF), at most
// 30 seconds.
void wait_ready(int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (r < 0 && errno == EINTR) continue;
    if (r != 0) return;  // a byte, EOF or an error: done waiting
  }
}

UINT code_of_errno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENOMEM:
    case EAGAIN: return kNoMemory;
    default: return kBadFormat;
  }
}

// A failure's errno goes up the report pipe.
void report(int report_fd, int e) {
  ssize_t ignored = write(report_fd, &e, sizeof e);
  (void)ignored;
}

// In the grandchild: exec the program; on failure its errno goes up the pipe.
// Only async-signal-safe calls here: the argument list was built before fork.
// The readiness pipe goes to its number in the program, which the report
// pipe may hold (any descriptor may be open when WinExec is called): the
// report pipe moves out of its way first. A readiness pipe already on its
// number only stays open across exec.
[[noreturn]] void exec_program(char* const* argv, char* const* envp, int report_fd, int ready_fd,
                               const int (&standard)[3]) {
  kovplat::reset_signals_for_exec();
  kovplat::set_standard_descriptors(standard[0], standard[1], standard[2]);
  kovplat::close_other_descriptors_on_exec();
  if (ready_fd >= 0 && report_fd == kReadyFd) {
    const int moved = fcntl(report_fd, F_DUPFD_CLOEXEC, kReadyFd + 1);
    if (moved >= 0) report_fd = moved;
    else ready_fd = -1;  // the report comes first: the program goes without the readiness pipe
  }
  if (ready_fd == kReadyFd) fcntl(kReadyFd, F_SETFD, 0);
  else if (ready_fd >= 0) dup2(ready_fd, kReadyFd);  // the copy stays open across exec
  execve(argv[0], argv, envp);
  report(report_fd, kovplat::exec_failure(argv[0], errno));
  _exit(127);
}

// The system's Add Printer wizard (RunDLL32 Shell32,SHHelpShortcuts_RunDLL
// AddPrinter) adds the suite's fax queue to CUPS: the queue "Fax" on the
// kovfax: device writing the port file FAX in the Windows system folder,
// with the fax printer's PPD (kovfax.ppd beside the running program or in
// $KOV_BIN_DIR). The words of the lpadmin run; empty when lpadmin or the
// PPD is missing.
std::vector<std::string> add_printer_command() {
  std::string lpadmin = find_bare("lpadmin");
  if (lpadmin.empty() && is_file("/usr/sbin/lpadmin")) lpadmin = "/usr/sbin/lpadmin";
  std::string ppd;
  for (std::string folder : {self_folder(), std::string(std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "")})
    if (ppd.empty() && !folder.empty() && is_file(folder + "/kovfax.ppd")) ppd = folder + "/kovfax.ppd";
  const std::string sys = kovplat::to_host_path("C:\\WINDOWS\\SYSTEM");
  if (lpadmin.empty() || ppd.empty() || sys.empty()) return {};
  return {lpadmin, "-p", "Fax", "-E", "-v", "kovfax:" + sys + "/FAX", "-P", ppd};
}

}  // namespace

std::string kovplat::program_host_path(const std::string& word, UINT* error) {
  std::string host;
  if (word.find_first_of("\\/:") == std::string::npos) {
    host = find_bare(word);
    if (host.empty() && error) *error = ERROR_FILE_NOT_FOUND;
  } else {
    host = kovplat::to_host_path(word);
    if (host.empty() && error) *error = ERROR_PATH_NOT_FOUND;
  }
  return host;
}

namespace {

// WinExec's start; a log (for a program that outlives its starter) gives
// the program /dev/null as its input and the log as its output and error.
UINT start_program(LPCSTR cmdline, const std::string* log) {
  std::vector<std::string> words = kovplat::split_command(cmdline ? cmdline : "");
  if (words.empty()) return ERROR_FILE_NOT_FOUND;
  UINT error = 0;
  std::string host = kovplat::program_host_path(words[0], &error);
  if (host.empty()) {
    // Programs of the system by name, unless [programs] names others: the
    // help program is the platform's help stand-in, RunDLL32's Add Printer
    // adds the fax queue, the word processor Write opens its document with
    // the desktop's own program (none without a display).
    std::string first = words[0];
    std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::tolower(c); });
    if (first.size() > 4 && first.compare(first.size() - 4, 4, ".exe") == 0) first.resize(first.size() - 4);
    if (first == "winhelp" || first == "winhlp32") {
      WinHelpA(0, words.size() > 1 ? words[1].c_str() : "", HELP_CONTENTS, 0);
      return kStarted;
    }
    if (first == "rundll32") {
      std::string args;
      for (size_t i = 1; i < words.size(); ++i) args += words[i] + " ";
      std::transform(args.begin(), args.end(), args.begin(), [](unsigned char c) { return std::tolower(c); });
      if (args != "shell32,shhelpshortcuts_rundll addprinter ") return error;
      std::vector<std::string> add = add_printer_command();
      if (add.empty()) return ERROR_FILE_NOT_FOUND;
      words = add;
      host = words[0];
    }
    const char* display = std::getenv("DISPLAY");
    const char* headless = std::getenv("KOV_HEADLESS");
    if (host.empty() && (first != "write" || !display || !*display ||
                         (headless && *headless && std::string(headless) != "0") || !is_file("/usr/bin/xdg-open")))
      return error;
    if (host.empty()) host = "/usr/bin/xdg-open";
  }
  words[0] = host;
  // A program cut short (a segment it loads lies past the file's end) would
  // start and die at once.
  if (kovplat::program_cut_short(host)) return kBadFormat;
  // Arguments that are Windows paths ("C:\\DATA\\X.TXT") reach a host
  // program as host paths.
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() >= 3 && std::isalpha(static_cast<unsigned char>(w[0])) && w[1] == ':' && (w[2] == '\\' || w[2] == '/')) {
      std::string h = kovplat::to_host_path(w);
      if (!h.empty()) words[i] = h;
    }
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The environment is made before the fork: only async-signal-safe calls
  // after it.
  const bool ours = kovplat::is_platform_program(host);
  std::string ready_env = "KOV_READY_FD=" + std::to_string(kReadyFd);
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e)
    if (std::string(*e).compare(0, 13, "KOV_READY_FD=") != 0) envp.push_back(*e);
  if (ours) envp.push_back(ready_env.data());
  envp.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return kNoMemory;
  int ready[2] = {-1, -1};
  if (ours && pipe2(ready, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    return kNoMemory;
  }
  // The pipes stay off the program's standard three.
  for (int* fd : {&fds[0], &fds[1], &ready[0], &ready[1]}) *fd = kovplat::off_standard(*fd);
  int standard[3] = {-1, -1, -1};
  const int out = log ? kovplat::open_log(*log) : -1;
  if (log) {
    standard[0] = kovplat::kNullDescriptor;
    standard[1] = standard[2] = out >= 0 ? out : kovplat::kNullDescriptor;
  }
  pid_t child = fork();
  if (child < 0) {
    for (int fd : {fds[0], fds[1], ready[0], ready[1], out})
      if (fd >= 0) close(fd);
    return kNoMemory;
  }
  if (child == 0) {
    close(fds[0]);
    if (ready[0] >= 0) close(ready[0]);
    const pid_t grandchild = fork();
    if (grandchild == 0) exec_program(argv.data(), envp.data(), fds[1], ready[1], standard);
    if (grandchild < 0) {
      report(fds[1], errno);
      _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  if (ready[1] >= 0) close(ready[1]);
  if (out >= 0) close(out);
  int status = 0;
  kovplat::wait_for_child(child, &status);
  int e = 0;
  const long got = kovplat::read_retrying(fds[0], &e, sizeof e);
  close(fds[0]);
  // Started: the program's exec reported no failure, after a child that
  // forked it and ended as it should (one killed before it forked started
  // nothing).
  const bool reported = got == static_cast<long>(sizeof e);
  const bool started = !reported && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!started && !reported) e = EAGAIN;
  if (ready[0] >= 0) {
    if (started) wait_ready(ready[0]);
    close(ready[0]);
  }
  return started ? kStarted : code_of_errno(e);
}

}  // namespace

KOV_EXPORT UINT WinExec(LPCSTR cmdline, UINT) { return start_program(cmdline, nullptr); }

UINT kovplat::start_outliving_program(const std::string& cmdline, const std::string& log_name) {
  std::string name = log_name;
  if (name.empty()) {
    // The program's own name: its file's, without folder or extension, in
    // lower case, of letters, digits, '-' and '_' only.
    const std::vector<std::string> words = kovplat::split_command(cmdline);
    std::string file = words.empty() ? std::string() : words[0];
    const size_t slash = file.find_last_of("\\/");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    file = file.substr(0, file.find('.'));
    for (const unsigned char c : file)
      if (std::isalnum(c) || c == '-' || c == '_') name += static_cast<char>(std::tolower(c));
    name = (name.empty() ? std::string("program") : name) + ".log";
  }
  const std::string log = kovplat::ipc_runtime_dir() + "/" + name;
  return start_program(cmdline.c_str(), &log);
}
