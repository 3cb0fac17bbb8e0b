// Shared pieces of the simulator's end-to-end tests: a running simulator in a
// temporary folder, a fax page fixture, running efax with a bound, and reading pages
// back with libtiff.
#pragma once

#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <termios.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "modemsim/control_client.h"

namespace e2e {

inline std::string bin_dir() {
  const char* b = std::getenv("KOV_BIN_DIR");
  return b ? b : ".";
}

inline bool have_program(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

// Looks at done() every every_ms of real time until it holds (true) or ms have
// passed (false): a bounded wait on a condition (the simulator's tests link
// nothing of the suite, so not kovtest's).
template <class Done>
bool wait_until(Done done, int ms, int every_ms = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(every_ms));
  }
  return true;
}

// A simulator on a line in a fresh temporary folder; killed and cleaned up at the end.
class SimLine {
 public:
  // With `shared_clock` the simulator writes the line time into dir()/clock
  // (line_clock() reads it) and its line waits for a DTE that is behind.
  explicit SimLine(double speed = 4, const std::string& personality = "fax", int model = 0,
                   bool shared_clock = false)
      : speed_(speed), personality_(personality), model_(model), shared_clock_(shared_clock) {
    // Under $TMPDIR when it is set.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kovms.XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    link_ = dir_ + "/modem";
    start();
  }
  // The line time in ms (with shared_clock; it stays readable, standing
  // still, once the simulator has ended, as long as this object lives).
  int64_t line_clock() const { return clock_ ? *clock_ : 0; }
  ~SimLine() {
    if (clock_) munmap(const_cast<int64_t*>(clock_), sizeof(int64_t));
    ctl_.close();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 2000, 20)) pid_ = -1;
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    // a sanitizer build of the simulator reports its faults in its log
    std::string l = log();
    if (l.find("Sanitizer") != std::string::npos || l.find("runtime error") != std::string::npos)
      ADD_FAILURE() << "simulator fault:\n" << l.substr(0, 4000);
    if (!std::getenv("MODEMSIM_KEEP")) std::system(("rm -rf " + dir_).c_str());
  }
  // The simulator has ended (it stays to be reaped).
  bool exited() const {
    siginfo_t si{};
    return pid_ <= 0 || (waitid(P_PID, static_cast<id_t>(pid_), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid_);
  }
  bool alive() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
  }
  // The modem lost at once (as a pulled cable or a dead USB adapter): the
  // simulator is killed and its end of the pty goes away.
  void kill_now() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  // The modem back after kill_now (a USB modem plugged in again, a serial
  // device after its reset): a fresh simulator on the same link and control
  // socket, on a new pty; false when it did not come up. With a
  // personality, another modem comes in its place.
  bool restart(const std::string& personality = "") {
    if (!personality.empty()) personality_ = personality;
    ctl_.close();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (clock_) munmap(const_cast<int64_t*>(clock_), sizeof(int64_t));
    clock_ = nullptr;
    start();
    return ctl_.connected();
  }
  const std::string& dir() const { return dir_; }
  const std::string& link() const { return link_; }
  modemsim::ControlClient& ctl() { return ctl_; }
  std::string log() const { return slurp(dir_ + "/sim.log"); }

  static std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  // Starts the simulator on link_ (its log sim.log, appended to across
  // restarts) and connects to its control socket.
  void start() {
    pid_ = fork();
    if (pid_ == 0) {
      std::string out = dir_ + "/sim.log";
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      std::string exe = bin_dir() + "/kovmodemsim";
      std::string sp = std::to_string(speed_);
      const char* log = std::getenv("MODEMSIM_LOG") ? "--log" : nullptr;
      std::string mo = std::to_string(model_);
      std::string clock = dir_ + "/clock";
      const char* clock_opt = shared_clock_ ? "--clock" : log;
      const char* clock_arg = shared_clock_ ? clock.c_str() : nullptr;
      execl(exe.c_str(), exe.c_str(), "--link", link_.c_str(), "--speed", sp.c_str(), "--personality",
            personality_.c_str(), "--model", mo.c_str(), clock_opt, clock_arg, log, static_cast<char*>(nullptr));
      _exit(127);
    }
    // Starting the simulator (exec, its libraries, pty and socket) takes
    // seconds on a loaded machine: wait for its socket while it lives.
    wait_until([&] { return ctl_.connect(link_ + ".ctl") || exited(); }, 60000, 20);
    if (shared_clock_ && ctl_.connected()) {
      const int fd = ::open((dir_ + "/clock").c_str(), O_RDONLY | O_CLOEXEC);
      void* m = fd >= 0 ? mmap(nullptr, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
      if (fd >= 0) ::close(fd);
      if (m != MAP_FAILED) clock_ = static_cast<const volatile int64_t*>(m);
    }
  }

  double speed_;
  std::string personality_;
  int model_;
  bool shared_clock_;
  std::string dir_, link_;
  pid_t pid_ = -1;
  modemsim::ControlClient ctl_;
  const volatile int64_t* clock_ = nullptr;
};

// One bilevel page, rows of packed bits (1 = black), as PBM stores them.
struct Page {
  int width = 1728;
  std::vector<std::string> rows;
};

// A page with bars, blocks and scattered dots: long enough that efax needs more than a
// second to send it at the sped-up line (it divides by the elapsed seconds).
inline Page make_page(int height = 1100, unsigned seed = 7) {
  Page p;
  for (int y = 0; y < height; ++y) {
    std::string row(size_t(p.width / 8), '\0');
    for (int x0 = 0; x0 < p.width; x0 += 96)
      if (((x0 / 96) + (y / 24) + int(seed)) % 3 == 0)
        for (int x = x0; x < x0 + 48; ++x) row[size_t(x / 8)] |= char(0x80 >> (x % 8));
    if (y % 40 < 3)
      for (auto& c : row) c = char(0xff);
    for (int k = 0; k < 6; ++k) {
      seed = seed * 1103515245u + 12345u;
      int x = int((seed >> 8) % unsigned(p.width));
      row[size_t(x / 8)] |= char(0x80 >> (x % 8));
    }
    p.rows.push_back(row);
  }
  return p;
}

inline void write_pbm(const Page& p, const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  f << "P4\n" << p.width << " " << p.rows.size() << "\n";
  for (auto& r : p.rows) f << r;
}

// The pages as a Group 3 TIFF (made with efix, as a user of efax would; tiffcp joins pages).
inline bool write_fax_tiff(const std::vector<Page>& pages, const std::string& path) {
  std::string files;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string base = path + "." + std::to_string(i);
    write_pbm(pages[i], base + ".pbm");
    std::string cmd = "efix -i pbm -o tiffg3 " + base + ".pbm > " + base + ".tif 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    files += " " + base + ".tif";
  }
  return std::system(("tiffcp" + files + " " + path + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool write_fax_tiff(const Page& p, const std::string& path) { return write_fax_tiff(std::vector<Page>{p}, path); }

// Every page of a TIFF file, decoded by libtiff.
inline std::vector<Page> read_tiff(const std::string& path) {
  std::vector<Page> pages;
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return pages;
  do {
    uint32_t w = 0, h = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    Page p;
    p.width = int(w);
    std::string line(size_t(TIFFScanlineSize(t)), '\0');
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(t, line.data(), y, 0) < 0) break;
      std::string row = line.substr(0, size_t((w + 7) / 8));
      if (photometric == PHOTOMETRIC_MINISBLACK)
        for (auto& c : row) c = char(~c);
      p.rows.push_back(row);
    }
    pages.push_back(p);
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}

// The sent page must reappear pixel for pixel; `header` rows in front of it may be
// the sending program's own header line (efax puts one on every page it sends).
inline std::string compare(const Page& sent, const Page& got, int header = 0) {
  if (got.width != sent.width) return "width " + std::to_string(got.width);
  if (got.rows.size() != sent.rows.size() + size_t(header))
    return "height " + std::to_string(got.rows.size()) + " want " + std::to_string(sent.rows.size() + size_t(header));
  for (size_t y = 0; y < sent.rows.size(); ++y)
    if (got.rows[y + size_t(header)] != sent.rows[y]) return "row " + std::to_string(y) + " differs";
  return "";
}

// Runs a command line with a hard time limit; its output goes to `log`.
inline int run_bounded(const std::string& cmd, int seconds, const std::string& log) {
  std::string full = "timeout -k 2 " + std::to_string(seconds) + " " + cmd + " > " + log + " 2>&1";
  int rc = std::system(full.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// One field of the simulator's STATUS reply.
inline std::string status_of(SimLine& line, const std::string& key) {
  return modemsim::ControlClient::field(line.ctl().request("STATUS"), key);
}

// The DTE end of the simulated line, as a fax program would open it.
class Dte {
 public:
  explicit Dte(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) {
      termios t{};
      tcgetattr(fd_, &t);
      cfmakeraw(&t);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Dte() { close(); }
  Dte(const Dte&) = delete;
  Dte& operator=(const Dte&) = delete;
  bool ok() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Writes all of s unless the line stays blocked for `ms`; returns the bytes written.
  size_t write(const std::string& s, int ms = 2000) {
    size_t off = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (off < s.size() && std::chrono::steady_clock::now() < end) {
      ssize_t n = ::write(fd_, s.data() + off, s.size() - off);
      if (n > 0) {
        off += size_t(n);
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 10);
      }
    }
    return off;
  }
  // Reads until `want` shows up in what came since the last clear(), or `ms` pass.
  bool expect(const std::string& want, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (buf_.find(want) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) continue;
      char tmp[4096];
      ssize_t n = ::read(fd_, tmp, sizeof tmp);
      if (n > 0) buf_.append(tmp, size_t(n));
    }
    return true;
  }
  void clear() { buf_.clear(); }
  const std::string& got() const { return buf_; }
  // Sends one command line and waits for a reply text.
  bool command(const std::string& cmd, const std::string& want, int ms = 3000) {
    clear();
    write(cmd + "\r");
    return expect(want, ms);
  }

 private:
  int fd_ = -1;
  std::string buf_;
};

}  // namespace e2e
