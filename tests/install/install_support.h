// What the installation e2e tests share: programs run as processes with extra
// environment settings and their output in a log, and the tree of a root.
#pragma once

#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace insttest {

namespace fs = std::filesystem;

// A program started with extra environment settings, its output (and its
// children's) in a log of its own; killed and reaped when still running at
// the end.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    static int serial = 0;
    log_ = fs::temp_directory_path() / ("kovins-run-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".log");
    pid_ = fork();
    if (pid_ == 0) {
      for (const auto& e : env) putenv(strdup(e.c_str()));
      int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Process() {
    if (!done_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove(log_);
  }
  // Its exit code within the bound, else -1 (it is killed).
  int wait(int ms) {
    if (done_) return code_;
    int status = 0;
    done_ = e2e::wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms, 20);
    if (!done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      done_ = true;
      return -1;
    }
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }
  // Ended by itself (reaped; its code kept).
  bool ended() {
    if (done_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    done_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  int code() const { return code_; }
  std::string output() const { return e2e::SimLine::slurp(log_); }

 private:
  pid_t pid_ = -1;
  std::string log_;
  bool done_ = false;
  int code_ = -1;
};

// Runs a program to its end: its exit code, or -1 when it did not end within
// the bound.
inline int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int ms,
               std::string* out = nullptr) {
  Process p(argv, env);
  int rc = p.wait(ms);
  if (out) *out = p.output();
  return rc;
}

// The drive C: and the desktop entries of a root (not the platform's records).
inline std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> names;
  for (const char* top : {"c", "xdg"}) {
    if (!fs::exists(root / top)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / top)) names.insert(fs::relative(e.path(), root).string());
  }
  return names;
}

// The processes running a program file (by its host path).
inline std::vector<pid_t> running(const fs::path& program) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
    fs::path exe = fs::read_symlink(e.path() / "exe", ec);
    if (!ec && exe == program) pids.push_back(pid_t(std::stol(n)));
  }
  return pids;
}

}  // namespace insttest
