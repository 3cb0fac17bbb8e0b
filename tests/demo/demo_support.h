// What the demonstrations on the built-in simulated line share: the results
// folder, files and fax pages of the suite, and the simulated modem as a
// process with its control socket.
#pragma once

#include "demo_options.h"
#include "kovce.h"
#include "kovul.h"
#include "kovvq.h"
#include "modemsim/control_client.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace demo {

namespace fs = std::filesystem;

// The children a demonstration started (its programs and simulated modems),
// by process id, for the stop on a signal.
inline std::mutex& children_mu() {
  static std::mutex m;
  return m;
}
inline std::vector<pid_t>& children() {
  static std::vector<pid_t> v;
  return v;
}
inline void add_child(pid_t pid) {
  if (pid <= 0) return;
  std::lock_guard<std::mutex> g(children_mu());
  children().push_back(pid);
}
inline void drop_child(pid_t pid) {
  std::lock_guard<std::mutex> g(children_mu());
  auto& v = children();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == pid) {
      v.erase(v.begin() + static_cast<long>(i));
      break;
    }
}
// In a forked child before exec: the demo's blocked signals are open again,
// the terminal's Ctrl-C reaches only the demo (which stops the child by its
// id), and the child ends with the demo should the demo be killed.
inline void child_setup() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// SIGINT or SIGTERM on a demonstration: every child is asked to end
// (SIGTERM, then SIGKILL after 40 s or on a second signal), the results
// folder is removed when it was to be removed, and the demo ends with
// 128 + the signal. Made first thing in main: the signals are taken by a
// thread of its own.
class SignalStop {
 public:
  explicit SignalStop(std::string tool) : tool_(std::move(tool)) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this] { watch(); });
  }
  ~SignalStop() {
    done_ = true;
    thread_.join();
  }
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;
  // The folder a signal removes (empty: none).
  void remove_on_signal(const fs::path& folder) {
    std::lock_guard<std::mutex> g(mu_);
    folder_ = folder;
  }

 private:
  void watch() {
    while (!done_) {
      timespec wait{0, 200 * 1000 * 1000};
      int sig = sigtimedwait(&set_, nullptr, &wait);
      if (sig > 0) stop(sig);
    }
  }
  [[noreturn]] void stop(int sig) {
    std::printf("%s: %s: stopping the programs and simulated modems\n", tool_.c_str(), sig == SIGINT ? "SIGINT" : "SIGTERM");
    std::fflush(stdout);
    // What the demo's steps still say while their programs go away is noise:
    // only this thread speaks from here on.
    const int out = dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    std::vector<pid_t> kids;
    {
      std::lock_guard<std::mutex> g(children_mu());
      kids = children();
    }
    for (pid_t pid : kids) kill(pid, SIGTERM);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!kids.empty() && std::chrono::steady_clock::now() < end) {
      for (size_t i = 0; i < kids.size();) {
        pid_t r = waitpid(kids[i], nullptr, WNOHANG);
        if (r == kids[i] || (r < 0 && errno == ECHILD)) kids.erase(kids.begin() + static_cast<long>(i));
        else ++i;
      }
      timespec wait{0, 50 * 1000 * 1000};
      if (!kids.empty() && sigtimedwait(&set_, nullptr, &wait) > 0) break;  // a second signal: at once
    }
    for (pid_t pid : kids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::path folder;
    {
      std::lock_guard<std::mutex> g(mu_);
      folder = folder_;
    }
    if (!folder.empty()) {
      std::error_code ec;
      fs::remove_all(folder, ec);
      dprintf(out, "%s: removed %s\n", tool_.c_str(), folder.c_str());
    }
    dprintf(out, "%s: stopped\n", tool_.c_str());
    _exit(128 + sig);
  }

  std::string tool_;
  sigset_t set_;
  std::atomic<bool> done_{false};
  std::mutex mu_;
  fs::path folder_;
  std::thread thread_;
};

inline void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A page of bars and blocks as a fax page file of the suite.
inline ULERROR write_page(HULINFO ctx, const char* name, int rows, int seed) {
  std::vector<BYTE> data;
  BYTE row[216], out[CE_MAXCODEDLINE + 16];
  for (int y = 0; y < rows; ++y) {
    std::memset(row, 0, sizeof row);
    for (int x = 0; x < 1728; x += 96)
      if (((x / 96) + (y / 24) + seed) % 3 == 0)
        for (int k = x; k < x + 48; ++k) row[k / 8] |= static_cast<BYTE>(0x80 >> (k % 8));
    if (y % 40 < 3) std::memset(row, 0xFF, sizeof row);
    SHORT n = 0;
    ULERROR rc = CE_compress(ctx, row, 1728, out, &n);
    if (rc) return rc;
    data.insert(data.end(), out, out + n);
  }
  data.insert(data.end(), CE_rtc(), CE_rtc() + CE_RTCSIZE);
  TIFFINFO info;
  UL_deftiff(&info);
  info.length = static_cast<SHORT>(rows);
  info.yres = 200;
  info.stripbytes = static_cast<LONG>(data.size());
  TIFFFILE tf{};
  ULERROR rc = UL_addnormalIFD(ctx, &info, &tf, name);
  if (!rc) rc = UL_writetiffdata(ctx, &tf, data.data(), static_cast<DWORD>(data.size()));
  if (!rc) rc = UL_resettiffheader(ctx, &info, &tf);
  UL_closetiff(ctx, &tf);
  return rc;
}

// Queues a job file (Windows path) due now with the line's retries, as
// another program of the suite queues it; its record number goes to recnum.
inline ULERROR submit_job(HULINFO ctx, const char* userreqid, const char* jobfile, const char* subject,
                          LONG* recnum) {
  BATCHREC b;
  std::memset(&b, 0, sizeof b);
  std::snprintf(b.userreqid, sizeof b.userreqid, "%s", userreqid);
  std::snprintf(b.jobfile, sizeof b.jobfile, "%s", jobfile);
  std::snprintf(b.subject, sizeof b.subject, "%s", subject);
  b.status = VQ_QUEUED;
  b.maxretries = -1;
  UL_tmgetstruct(&b.schedtime);
  return FQ_submitrecord(ctx, &b, recnum);
}

class Simulator {
 public:
  // The modem of the personality on the pty link dir/name, its log in
  // dir/name.log ("modem" keeps the log as sim.log).
  Simulator(const fs::path& dir, const std::string& speed, const std::string& personality = "class1",
            const std::string& name = "modem")
      : link_((dir / name).string()) {
    std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "kovmodemsim").string();
    pid_ = fork();
    if (pid_ == 0) {
      child_setup();
      fs::path log = dir / (name == "modem" ? std::string("sim.log") : name + ".log");
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      // --log: the modem's log says what passed on the line (commands, results, calls).
      execl(exe.c_str(), exe.c_str(), "--link", link_.c_str(), "--speed", speed.c_str(), "--personality", personality.c_str(),
            "--log", static_cast<char*>(nullptr));
      _exit(127);
    }
    add_child(pid_);
    // A busy machine may take seconds to start it: wait while it lives, up
    // to a minute, for its control socket.
    for (int i = 0; i < 3000 && !ctl_.connected() && !exited(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ctl_.connect(link_ + ".ctl");
    }
  }
  ~Simulator() {
    ctl_.close();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, WNOHANG);
      drop_child(pid_);
    }
  }
  bool up() const { return ctl_.connected(); }
  // The simulator has ended (it stays to be reaped).
  bool exited() const {
    siginfo_t si{};
    return pid_ <= 0 || (waitid(P_PID, static_cast<id_t>(pid_), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid_);
  }
  const std::string& link() const { return link_; }
  std::string request(const std::string& r, int ms = 5000) { return ctl_.request(r, ms); }

 private:
  std::string link_;
  pid_t pid_ = -1;
  modemsim::ControlClient ctl_;
};

// The results folder: the one given, emptied when an earlier run made it,
// else a new one under $TMPDIR.
inline bool results_folder(const std::string& given, const std::string& tool, fs::path* root) {
  if (given.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tool + ".XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    *root = tmpl;
    return true;
  }
  std::error_code ec;
  *root = fs::absolute(given, ec);
  if (fs::exists(*root / ("." + tool))) fs::remove_all(*root, ec);
  else if (fs::exists(*root) && !fs::is_empty(*root, ec)) {
    std::printf("%s: %s exists and was not made by %s; give an empty or new folder\n", tool.c_str(),
                root->string().c_str(), tool.c_str());
    return false;
  }
  fs::create_directories(*root, ec);
  write_file(*root / ("." + tool), "made by " + tool + "; the next run empties it\n");
  return !ec;
}

// One line of an installation: the text of its settings file and its
// simulated modem.
struct LineSetup {
  std::string ini;
  const Simulator* modem;
};

// The installation in root: its folders, FAX.ini, REPORT.INI, each line's
// settings (line 1 in OMDESK.INI, line n in OMDESK<n>.INI, on port n) and
// the platform's serial ports. A program names at most COM4: a fifth and
// later line gets port 4 and a device map of its own, comm<n>.ini, that
// the line's process is given in KOV_COMM_INI (comm_map).
inline void make_installation(const fs::path& root, const std::vector<LineSetup>& lines, const std::string& report_ini) {
  // The folders of a user's installation (setup's), and the Windows system
  // folder, where the fax printer's backend writes its port files.
  for (const char* d : {"c/ORMENTEL/PROGRAM", "c/ORMENTEL/SEND", "c/ORMENTEL/RECEIVE", "c/ORMENTEL/TEMP",
                        "c/ORMENTEL/DATA", "c/ORMENTEL/SCRIPT1", "c/ORMENTEL/MBOX000/DSEND", "c/ORMENTEL/MBOX000/DRECV",
                        "c/ORMENTEL/MBOX000/FOD", "c/WINDOWS/SYSTEM"})
    fs::create_directories(root / d);
  write_file(root / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  write_file(root / "c/ORMENTEL/DATA/REPORT.INI", report_ini);
  std::string ports = "[COMM]\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1, port = n < 4 ? n : 4;
    std::string ini = lines[i].ini;
    if (auto at = ini.find("COMPORT=1"); at != std::string::npos) ini.replace(at, 9, "COMPORT=" + std::to_string(port));
    write_file(root / "c/ORMENTEL/DATA" / (n == 1 ? std::string("OMDESK.INI") : "OMDESK" + std::to_string(n) + ".INI"), ini);
    const std::string link = lines[i].modem->link(), map = "COM" + std::to_string(port) + "=" + link + "\nCOM" +
                                                          std::to_string(port) + "CONTROL=" + link + ".ctl\n";
    if (n <= 4) ports += map;
    else write_file(root / ("comm" + std::to_string(n) + ".ini"), "[COMM]\n" + map);
  }
  write_file(root / "platform.ini", ports + "[Modules]\nKOVSB95=kovsb95_adpcm\n");
}

// The environment of line n's process: its own device map past line 4.
inline std::vector<std::pair<std::string, std::string>> comm_map(const fs::path& root, int line) {
  if (line <= 4) return {};
  return {{"KOV_COMM_INI", (root / ("comm" + std::to_string(line) + ".ini")).string()}};
}

// The omdesk program as a process (line as its argument, none when empty),
// its output read through a pipe.
class Program {
 public:
  // extra: further arguments after the line ("--show", "1"); env: variables
  // set for it alone.
  explicit Program(const std::string& line, const std::vector<std::string>& extra = {},
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      child_setup();
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      const char* bin = std::getenv("KOV_BIN_DIR");
      std::string exe = bin ? std::string(bin) + "/omdesk" : (fs::read_symlink("/proc/self/exe").parent_path() / "omdesk").string();
      std::vector<const char*> argv{exe.c_str()};
      if (!line.empty()) argv.push_back(line.c_str());
      for (const std::string& a : extra) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      execv(exe.c_str(), const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    add_child(pid_);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    drop_child(pid_);
    if (fd_ >= 0) close(fd_);
  }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return out_; }

  // Reads its output until text shows (true) or it ends or ms pass.
  bool WaitFor(const std::string& text, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out_.find(text) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0 || !Read(left)) return out_.find(text) != std::string::npos;
    }
    return true;
  }
  // Takes what it wrote meanwhile (waiting at most ms), so that a program
  // that talks never fills its pipe.
  void Pump(int ms = 0) { Read(ms); }
  // Its exit status (-1 when it did not end within ms).
  int WaitExit(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (Read(50)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      Read(50);
    }
    return -1;
  }

 private:
  bool Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[512];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, static_cast<size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  bool exited_ = false;
  std::string out_;
};

}  // namespace demo
