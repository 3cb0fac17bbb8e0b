// A private cupsd for tests: its own ServerRoot and Unix socket, a raw
// "Pass" queue whose file: device writes the job to out()/job.pdf, run as
// nobody when the test runs as root. CUPS_SERVER points at it once started.
// Filters and backends of a test are added beside the system's (its own
// ServerBin of links) before the start; further queues after it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "kovtestfix.h"

namespace kovcups {

namespace fs = std::filesystem;

inline int run(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A private cupsd: its own ServerRoot and Unix socket, files written by a
// file: device, run as nobody when the test runs as root. The queue passes
// the PDF through untouched (CUPS's own gziptoany filter): this CUPS writes
// nothing to a file: device for a queue without any filter.
class PrivateCupsd {
 public:
  explicit PrivateCupsd(const std::string& dir) : dir_(dir) {}
  ~PrivateCupsd() { stop(); }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  std::string socket() const { return dir_ + "/cups.sock"; }
  std::string out() const { return dir_ + "/out"; }
  // A program of the test as filter or backend (kind "filter" or "backend"),
  // under its own file name: copied there, as an administrator installs one
  // (a program that finds its libraries only beside itself fails as in CUPS's
  // own folder). Before start().
  void add_program(const std::string& kind, const std::string& path) { extra_.push_back({kind, path}); }
  bool start();
  // A queue with the PPD and device URI (after start()).
  bool add_queue(const std::string& name, const std::string& uri, const std::string& ppd) {
    return run("lpadmin -p '" + name + "' -E -v '" + uri + "' -P '" + ppd + "' 2>/dev/null") == 0;
  }
  // The user the filters and backends run as.
  uid_t filter_uid() const { return uid_; }
  gid_t filter_gid() const { return gid_; }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  void write_config(const std::string& user, const std::string& group) const;
  void write_server_bin() const;
  std::string dir_;
  pid_t pid_ = -1;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::vector<std::pair<std::string, std::string>> extra_;
};

inline void PrivateCupsd::write_config(const std::string& user, const std::string& group) const {
  for (const char* d : {"etc", "spool", "cache", "state", "log", "tmp", "out"}) fs::create_directories(dir_ + "/" + d);
  std::ofstream(dir_ + "/etc/cups-files.conf")
      << "ServerRoot " << dir_ << "/etc\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
      << "/cache\nStateDir " << dir_ << "/state\nTempDir " << dir_ << "/tmp\nAccessLog " << dir_
      << "/log/access_log\nErrorLog " << dir_ << "/log/error_log\nPageLog " << dir_
      << "/log/page_log\nFileDevice Yes\nUser " << user << "\nGroup " << group << "\n"
      << (extra_.empty() ? std::string() : "ServerBin " + dir_ + "/bin\n");
  if (!extra_.empty()) write_server_bin();
  std::ofstream(dir_ + "/etc/cupsd.conf") << "Listen " << socket()
                                          << "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
  std::ofstream(dir_ + "/pass.ppd")
      << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PASS.PPD\"\n*Manufacturer: \"kov\"\n*Product: \"(pass)\"\n"
         "*ModelName: \"pass\"\n*ShortNickName: \"pass\"\n*NickName: \"pass\"\n*PSVersion: \"(3010.000) 0\"\n"
         "*cupsFilter: \"application/pdf 0 gziptoany\"\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: Letter\n"
         "*PageSize Letter: \"\"\n*CloseUI: *PageSize\n*DefaultImageableArea: Letter\n"
         "*ImageableArea Letter: \"0 0 612 792\"\n*DefaultPaperDimension: Letter\n*PaperDimension Letter: \"612 792\"\n";
}

// The system's ServerBin as links, with the test's programs in filter/ and
// backend/.
inline void PrivateCupsd::write_server_bin() const {
  const fs::path sys = "/usr/lib/cups", bin = dir_ + "/bin";
  fs::create_directories(bin);
  for (auto& e : fs::directory_iterator(sys)) {
    const std::string name = e.path().filename().string();
    if (name != "filter" && name != "backend") {
      fs::create_symlink(e.path(), bin / name);
      continue;
    }
    fs::create_directories(bin / name);
    for (auto& f : fs::directory_iterator(e.path())) fs::create_symlink(f.path(), bin / name / f.path().filename());
  }
  for (const auto& [kind, path] : extra_) {
    fs::create_directories(bin / kind);
    const fs::path to = bin / kind / fs::path(path).filename();
    fs::copy_file(path, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  }
}

inline bool PrivateCupsd::start() {
  if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/lib/cups/filter/gziptoany")) return false;
  bool root = geteuid() == 0;
  struct passwd* pw = getpwnam(root ? "nobody" : "");
  if (!root) pw = getpwuid(geteuid());
  if (!pw) return false;
  uid_ = pw->pw_uid;
  gid_ = pw->pw_gid;
  struct group* gr = getgrgid(pw->pw_gid);
  write_config(pw->pw_name, gr ? gr->gr_name : std::to_string(pw->pw_gid));
  if (root) {
    // lchown: the links of the ServerBin must not hand system files over.
    for (auto& e : fs::recursive_directory_iterator(dir_)) (void)!lchown(e.path().c_str(), pw->pw_uid, pw->pw_gid);
    (void)!chown(dir_.c_str(), pw->pw_uid, pw->pw_gid);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  std::string conf = dir_ + "/etc/cupsd.conf", files = dir_ + "/etc/cups-files.conf";
  std::string uid = std::to_string(pw->pw_uid), gid = std::to_string(pw->pw_gid);
  pid_ = fork();
  if (pid_ == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    if (root)
      execl("/usr/bin/setpriv", "setpriv", ("--reuid=" + uid).c_str(), ("--regid=" + gid).c_str(), "--clear-groups",
            "/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    else
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until its socket is there, or it ended.
  bool ended = false;
  kovtest::wait_until(
      [&] {
        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
        return ended || fs::exists(socket());
      },
      10000, 50);
  if (ended) {
    pid_ = -1;
    return false;
  }
  if (!fs::exists(socket())) return false;
  setenv("CUPS_SERVER", socket().c_str(), 1);
  std::string lpadmin = "lpadmin -p Pass -E -v 'file://" + out() + "/job.pdf' -P '" + dir_ + "/pass.ppd' 2>/dev/null";
  return run(lpadmin) == 0;
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace kovcups
