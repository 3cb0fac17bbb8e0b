// Services: records, a detached service's life through its controls, the
// failures a caller meets, a service that dies, and kovsvc hosting one in
// the foreground as a systemd unit would.
#include "kovtestfix.h"
#include "win32.h"
#include "profile/registry.h"
#include "svc/svc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class Svc : public ::testing::Test {
 protected:
  void SetUp() override { scm_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }
  void TearDown() override {
    // Whatever still runs goes with the root.
    for (pid_t pid : recorded_pids()) kill(pid, SIGKILL);
    for (SC_HANDLE h : handles_) CloseServiceHandle(h);
    if (scm_) CloseServiceHandle(scm_);
  }
  // The processes the service records name (pid=), running or not.
  std::vector<pid_t> recorded_pids() {
    std::vector<pid_t> pids;
    for (auto& e : std::filesystem::directory_iterator(root_.host(".kovsvc"))) {
      std::ifstream f(e.path());
      for (std::string line; std::getline(f, line);)
        if (line.rfind("pid=", 0) == 0 && std::stol(line.substr(4)) > 0) pids.push_back(static_cast<pid_t>(std::stol(line.substr(4))));
    }
    return pids;
  }
  SC_HANDLE create(const std::string& name, const std::string& mode) {
    std::string bin = std::string("\"") + KOV_SVC_PEER + "\" " + mode;
    SC_HANDLE h = CreateServiceA(scm_, name.c_str(), ("Display " + name).c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, bin.c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    if (h) handles_.push_back(h);
    return h;
  }
  DWORD state(SC_HANDLE h) {
    SERVICE_STATUS st{};
    return QueryServiceStatus(h, &st) ? st.dwCurrentState : 0;
  }
  bool reaches(SC_HANDLE h, DWORD s) {
    return kovtest::wait_until([&] { return state(h) == s; }, 20000, 5);
  }

  kovtest::TempRoot root_{"kovsvc"};
  SC_HANDLE scm_ = nullptr;
  std::vector<SC_HANDLE> handles_;
};

TEST_F(Svc, StartPauseContinueStopAndStartAgain) {
  SC_HANDLE h = create("Fax Server", "normal");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(state(h), SERVICE_STOPPED);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(StartServiceA(h, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
    if (round == 0) {
      // Detached: not our child, out of our process group (job control),
      // but in our session, so in our scheduling group.
      const std::vector<pid_t> pids = recorded_pids();
      ASSERT_EQ(pids.size(), 1u);
      const pid_t pid = pids[0];
      EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
      EXPECT_EQ(getpgid(pid), pid);
      EXPECT_EQ(getsid(pid), getsid(0));
    }
    SERVICE_STATUS st{};
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_PAUSE, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_PAUSED);
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_CONTINUE, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_INTERROGATE, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
    ASSERT_TRUE(QueryServiceStatus(h, &st));
    EXPECT_EQ(st.dwWin32ExitCode, 0u);
  }
  // Opened by name, case ignored.
  SC_HANDLE again = OpenServiceA(scm_, "FAX SERVER", SERVICE_ALL_ACCESS);
  ASSERT_NE(again, nullptr);
  handles_.push_back(again);
}

// The signal state of a process as /proc shows it: the mask line's value.
unsigned long long proc_mask(pid_t pid, const std::string& line_name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(line_name + ":", 0) == 0) return std::stoull(line.substr(line_name.size() + 1), nullptr, 16);
  return ~0ull;
}

// A service starts with the signals every program starts with, not with
// what its starter blocks or ignores (OMDESK's signal thread blocks SIGTERM).
TEST_F(Svc, AServiceBeginsWithDefaultSignals) {
  SC_HANDLE h = create("signals", "normal");
  ASSERT_NE(h, nullptr);
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigaddset(&term, SIGINT);
  pthread_sigmask(SIG_BLOCK, &term, &before);
  struct sigaction ignore {}, old_hup {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old_hup);
  const BOOL started = StartServiceA(h, 0, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(started) << GetLastError();
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  const std::vector<pid_t> pids = recorded_pids();
  ASSERT_EQ(pids.size(), 1u);
  const unsigned long long bit = [](int sig) { return 1ull << (sig - 1); }(SIGHUP);
  EXPECT_EQ(proc_mask(pids[0], "SigIgn") & bit, 0u) << "SIGHUP ignored as its starter ignores it";
  EXPECT_EQ(proc_mask(pids[0], "SigBlk") & ((1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1))), 0u)
      << "the main thread blocks what its starter blocks";
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
}

TEST_F(Svc, FailuresNameTheirCause) {
  SC_HANDLE h = create("peer", "stoponly");
  ASSERT_NE(h, nullptr);
  SERVICE_STATUS st{};
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  };
  const Case before[] = {
      {"second record", [&] { return create("PEER", "normal") != nullptr; }, ERROR_SERVICE_EXISTS},
      {"unknown name", [&] { return OpenServiceA(scm_, "nobody", SERVICE_ALL_ACCESS) != nullptr; },
       ERROR_SERVICE_DOES_NOT_EXIST},
      {"control while stopped", [&] { return ControlService(h, SERVICE_CONTROL_STOP, &st); }, ERROR_SERVICE_NOT_ACTIVE},
      {"no program", [&] {
         SC_HANDLE m = CreateServiceA(scm_, "missing", nullptr, 0, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 0,
                                      "/nonexistent/kovprogram", nullptr, nullptr, nullptr, nullptr, nullptr);
         if (m) handles_.push_back(m);
         return m && StartServiceA(m, 0, nullptr);
       }, ERROR_FILE_NOT_FOUND},
      {"another machine", [&] { return OpenSCManagerA("far", nullptr, 0) != nullptr; }, ERROR_INVALID_NAME},
  };
  for (const Case& c : before) {
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  ASSERT_TRUE(StartServiceA(h, 0, nullptr));
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  const Case running[] = {
      {"second start", [&] { return StartServiceA(h, 0, nullptr); }, ERROR_SERVICE_ALREADY_RUNNING},
      {"pause not taken", [&] { return ControlService(h, SERVICE_CONTROL_PAUSE, &st); }, ERROR_INVALID_SERVICE_CONTROL},
      {"control out of range", [&] { return ControlService(h, 99, &st); }, ERROR_INVALID_SERVICE_CONTROL},
  };
  for (const Case& c : running) {
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(state(h), SERVICE_RUNNING);
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  EXPECT_TRUE(reaches(h, SERVICE_STOPPED));
}

TEST_F(Svc, ExitCodesOfAServiceThatDiesOrStopsWithItsOwnCode) {
  SC_HANDLE dies = create("dies", "die");
  ASSERT_TRUE(StartServiceA(dies, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(reaches(dies, SERVICE_STOPPED));
  SERVICE_STATUS st{};
  ASSERT_TRUE(QueryServiceStatus(dies, &st));
  EXPECT_EQ(st.dwWin32ExitCode, ERROR_PROCESS_ABORTED);

  SC_HANDLE own = create("own code", "specific");
  ASSERT_TRUE(StartServiceA(own, 0, nullptr));
  ASSERT_TRUE(reaches(own, SERVICE_RUNNING));
  ASSERT_TRUE(ControlService(own, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(reaches(own, SERVICE_STOPPED));
  ASSERT_TRUE(QueryServiceStatus(own, &st));
  EXPECT_EQ(st.dwWin32ExitCode, ERROR_SERVICE_SPECIFIC_ERROR);
  EXPECT_EQ(st.dwServiceSpecificExitCode, 77u);

  // kovsvc query gives the words of each: the service's own, else the code's.
  for (const auto& [name, shown] : {std::pair<std::string, std::string>{
                                        "dies", "dies: STOPPED (exit code 1067: the service's program ended unexpectedly)\n"},
                                    {"own code", "own code: STOPPED (exit code 1066, service code 77: the peer's own "
                                                 "words on why)\n"}}) {
    FILE* p = popen(("\"" + std::string(KOV_SVC_TOOL) + "\" query '" + name + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    EXPECT_EQ(out, shown);
  }
  // A new start forgets them.
  ASSERT_TRUE(StartServiceA(own, 0, nullptr));
  kovplat::svc::Record r;
  ASSERT_TRUE(kovplat::svc::find_record("own code", &r));
  EXPECT_EQ(r.note, "");
}

// A service started from a program on a display does not show its windows
// there: it runs headless, as on its own unseen desktop.
TEST_F(Svc, AServiceShowsNoWindowsOnTheStartersDisplay) {
  const char* before = std::getenv("KOV_HEADLESS");
  const std::string saved = before ? before : "";
  setenv("KOV_HEADLESS", "0", 1);
  SC_HANDLE h = create("windows", "display");
  const BOOL started = StartServiceA(h, 0, nullptr);
  if (before) setenv("KOV_HEADLESS", saved.c_str(), 1);
  else unsetenv("KOV_HEADLESS");
  ASSERT_TRUE(started) << GetLastError();
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING)) << "the service would show its windows";
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
}

TEST_F(Svc, ADeletedServiceGoesWhenItStops) {
  SC_HANDLE h = create("going", "normal");
  ASSERT_TRUE(StartServiceA(h, 0, nullptr));
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  ASSERT_TRUE(DeleteService(h));
  EXPECT_EQ(state(h), SERVICE_RUNNING);
  EXPECT_EQ(create("going", "normal"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  EXPECT_TRUE(kovtest::wait_until(
      [&] {
        SC_HANDLE still = OpenServiceA(scm_, "going", 0);
        if (still) handles_.push_back(still);
        return still == nullptr;
      },
      20000, 5));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  // A stopped one goes at once.
  SC_HANDLE idle = create("idle", "normal");
  ASSERT_TRUE(DeleteService(idle));
  SC_HANDLE gone = OpenServiceA(scm_, "idle", 0);
  if (gone) handles_.push_back(gone);
  EXPECT_EQ(gone, nullptr);
}

TEST_F(Svc, ByHandTheDispatcherRefuses) {
  std::string out;
  FILE* p = popen((std::string("env -u KOVSVC_NAME \"") + KOV_SVC_PEER + "\" normal").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[128];
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_NE(pclose(p), 0);
  EXPECT_EQ(out, "dispatcher error 1063\n");
}

TEST_F(Svc, KovsvcHostsItInTheForegroundAndSigtermStopsIt) {
  std::string tool = KOV_SVC_TOOL;
  std::string cmd = "\"" + tool + "\" install 'Fax Server' '\"" + std::string(KOV_SVC_PEER) + "\" normal' 'The fax server'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  FILE* p = popen(("\"" + tool + "\" unit 'Fax Server'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string unit;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) unit += buf;
  pclose(p);
  EXPECT_NE(unit.find("Description=The fax server\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("ExecStart=\"" + tool + "\" \"run\" \"Fax Server\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Environment=\"KOV_ROOT=" + root_.path() + "\""), std::string::npos) << unit;

  pid_t child = fork();
  if (child == 0) {
    execl(tool.c_str(), "kovsvc", "run", "Fax Server", static_cast<char*>(nullptr));
    _exit(127);
  }
  SC_HANDLE h = OpenServiceA(scm_, "Fax Server", SERVICE_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  handles_.push_back(h);
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  // A second host of the same service is refused.
  EXPECT_NE(std::system(("\"" + tool + "\" run 'Fax Server' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("\"" + tool + "\" pause 'Fax Server' >/dev/null").c_str()), 0);
  EXPECT_EQ(state(h), SERVICE_PAUSED);
  kill(child, SIGTERM);
  int status = -1;
  ASSERT_TRUE(kovtest::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000, 5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(state(h), SERVICE_STOPPED);
}

// A service whose process still ends after it reported stopped (it holds
// its record until then) reads stopped, and `kovsvc run` right after the
// stop hosts it once that process is gone rather than refusing it as
// already running.
TEST_F(Svc, ARunRightAfterAStopHostsTheService) {
  const std::string tool = KOV_SVC_TOOL, gate = root_.path() + "/gate";
  const std::string cmd = "\"" + tool + "\" install 'Fax Server' '\"" + std::string(KOV_SVC_PEER) + "\" linger \"" + gate +
                          "\"' 'The fax server'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  SC_HANDLE h = OpenServiceA(scm_, "Fax Server", SERVICE_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  handles_.push_back(h);
  ASSERT_TRUE(StartServiceA(h, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  ASSERT_EQ(std::system(("\"" + tool + "\" stop 'Fax Server' >/dev/null").c_str()), 0);
  EXPECT_EQ(state(h), SERVICE_STOPPED);
  const std::vector<pid_t> old = recorded_pids();
  ASSERT_EQ(old.size(), 1u) << "the stopped service's process still ends";
  pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(tool.c_str(), "kovsvc", "run", "Fax Server", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  // Refused, it would end at once (1056).
  EXPECT_FALSE(kovtest::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 1000, 5))
      << "kovsvc run ended with " << status;
  // The old process gone, the run hosts the service.
  std::ofstream(gate).put('\n');
  EXPECT_TRUE(reaches(h, SERVICE_RUNNING));
  kill(child, SIGTERM);
  if (status == -1) {
    ASSERT_TRUE(kovtest::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000, 5));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A service keeps nothing of its starter's descriptors but the standard
// three: a pipe its starter was given ends when the starter ends, not when
// the service stops.
TEST_F(Svc, AServiceKeepsNoneOfItsStartersDescriptors) {
  const std::string tool = KOV_SVC_TOOL;
  const std::string cmd = "\"" + tool + "\" install Peer '\"" + std::string(KOV_SVC_PEER) + "\" normal'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The shell's pipe ends once kovsvc and cat have: 124 when the time-out cut it.
  const int rc = std::system(("timeout 20 sh -c '{ \"" + tool + "\" start Peer 4>&1 >/dev/null; } | cat >/dev/null'").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
  SC_HANDLE h = OpenServiceA(scm_, "Peer", SERVICE_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  handles_.push_back(h);
  EXPECT_EQ(state(h), SERVICE_RUNNING);
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
}

// A service started by a starter with 0-2 closed begins with its standard
// output and error on its log and its input on /dev/null: its warnings go
// to the log, never into the next file it opens (a log that landed on 2 was
// closed at exec, and the service's data file became its standard error).
TEST_F(Svc, AServiceStartedWithTheStandardThreeClosedWritesItsWarningsToItsLog) {
  const std::string data = root_.path() + "/records.dat";
  SC_HANDLE h = create("records", "records " + data);
  ASSERT_NE(h, nullptr);
  const int rc = kovtest::run_in_child([&] {
    for (int fd : {0, 1, 2}) ::close(fd);
    return StartServiceA(h, 0, nullptr) ? 0 : 1;
  });
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  // The warning is written before the second record.
  ASSERT_TRUE(kovtest::wait_until([&] { return kovtest::slurp(data).find("RECORD 2") != std::string::npos; }, 20000, 5))
      << kovtest::slurp(data);
  EXPECT_EQ(kovtest::slurp(data), "RECORD 1\nRECORD 2\n");
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(root_.host(".kovrun")))
    if (e.path().extension() == ".log") log += kovtest::slurp(e.path().string());
  EXPECT_NE(log.find("svc_peer: a warning\n"), std::string::npos) << log;
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
}

// A service's log that is no file (a FIFO no one reads) does not hold its
// start: the service begins with /dev/null there (the start waited for a
// reader for ever).
TEST_F(Svc, AServiceWhoseLogIsAFifoStartsAtOnce) {
  SC_HANDLE h = create("fifolog", "normal");
  ASSERT_NE(h, nullptr);
  // The service's log, as its first start leaves it.
  ASSERT_TRUE(StartServiceA(h, 0, nullptr));
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
  std::vector<std::string> logs;
  for (const auto& e : std::filesystem::directory_iterator(root_.host(".kovrun")))
    if (e.path().extension() == ".log") logs.push_back(e.path().string());
  ASSERT_EQ(logs.size(), 1u);
  std::filesystem::remove(logs[0]);
  ASSERT_EQ(mkfifo(logs[0].c_str(), 0600), 0);
  EXPECT_EQ(kovtest::run_in_child([&] { return StartServiceA(h, 0, nullptr) ? 0 : 1; }, 10000), 0)
      << "124: the start waited";
  EXPECT_TRUE(reaches(h, SERVICE_RUNNING));
  ControlService(h, SERVICE_CONTROL_STOP, &st);
  EXPECT_TRUE(reaches(h, SERVICE_STOPPED));
}

// A signal during a start changes nothing of what it answers: starts and
// stops under SIGALRM every 200 µs (a handler without SA_RESTART, as the
// dispatcher installs its own) each succeed and leave the service as they
// say, counted in a child of the test.
TEST_F(Svc, ASignalDuringAStartChangesNothingOfItsAnswer) {
  SC_HANDLE h = create("storm", "normal");
  ASSERT_NE(h, nullptr);
  const int rc = kovtest::run_in_child(
      [&] {
        kovtest::SignalStorm storm;
        int wrong = 0;
        for (int i = 0; i < 8; ++i) {
          if (!StartServiceA(h, 0, nullptr)) {
            ++wrong;
            continue;
          }
          if (!reaches(h, SERVICE_RUNNING)) ++wrong;
          SERVICE_STATUS st{};
          if (!ControlService(h, SERVICE_CONTROL_STOP, &st) || !reaches(h, SERVICE_STOPPED)) ++wrong;
        }
        return std::min(wrong, 100);
      },
      120000);
  EXPECT_EQ(rc, 0) << "starts or stops answered wrongly under the signals (over 100: the child failed)";
}

}  // namespace

namespace {

// Sets an environment variable for one test and gives the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// The systemd instance of a test: the private socket it answers on.
void pretend_user_systemd(const std::string& run) {
  std::filesystem::create_directories(run + "/systemd");
  std::ofstream(run + "/systemd/private").put('\n');
}

// A folder of kovsvc: a copy, its libraries beside it as in the program folder.
void copy_tool(const std::string& bin) {
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(KOV_SVC_TOOL, bin + "/kovsvc");
  const std::string from = std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/'));
  for (const auto& e : std::filesystem::directory_iterator(from))
    if (e.path().filename().string().find(".so") != std::string::npos)
      std::filesystem::create_symlink(e.path(), bin + "/" + e.path().filename().string());
}

// loginctl as the unit's start sees it: a script that logs its words and
// keeps the user's lingering in a file; enable-linger is refused unless
// allowed, and the first show-user fails when asked to. Each run also notes
// how it began: its signal lines of /proc, read by the shell itself before it
// starts any command (while the shell starts one it blocks every signal, and
// a command reading the shell's lines may see that), and its descriptors,
// listed by a child in the background (for a command in front the shell
// keeps copies of what it redirects) with the shell's own hold of the script
// among them.
class FakeLoginctl {
 public:
  FakeLoginctl(const kovtest::TempRoot& root, bool allowed, bool lingering = false, bool first_check_fails = false)
      : dir_(root.make_sub("loginctl")), env_("KOV_LOGINCTL", dir_ + "/loginctl") {
    std::ofstream(dir_ + "/loginctl") << "#!/bin/sh\nd=${0%/*}\n"
                                         "while IFS= read -r l; do case $l in SigBlk:*|SigIgn:*) "
                                         "printf '%s\\n' \"$l\" >> \"$d/began\" ;; esac; done < /proc/$$/status\n"
                                         "echo \"$*\" >> \"$d/log\"\n"
                                         "ls -l /proc/$$/fd >> \"$d/began\" & wait\n"
                                         "if [ \"$1\" = show-user ] && [ -f \"$d/fail-check\" ]; then rm -f \"$d/fail-check\"; "
                                         "echo 'Failed to connect to bus: No medium found'; exit 1; fi\n"
                                         "case \"$1\" in\n"
                                         "show-user) if [ -f \"$d/lingering\" ]; then echo yes; else echo no; fi ;;\n"
                                         "enable-linger) [ -f \"$d/allowed\" ] || { echo 'Access denied'; exit 1; }\n"
                                         "  touch \"$d/lingering\" ;;\n"
                                         "disable-linger) rm -f \"$d/lingering\" ;;\nesac\n";
    std::filesystem::permissions(dir_ + "/loginctl", std::filesystem::perms::owner_all);
    if (allowed) std::ofstream(dir_ + "/allowed").put('\n');
    if (lingering) std::ofstream(dir_ + "/lingering").put('\n');
    if (first_check_fails) std::ofstream(dir_ + "/fail-check").put('\n');
  }
  // How its runs began, a line each for the signal lines and descriptors.
  std::string began() const {
    std::ifstream f(dir_ + "/began");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // The calls that changed something, one a line.
  std::string changes() const {
    std::ifstream f(dir_ + "/log");
    std::string out;
    for (std::string line; std::getline(f, line);)
      if (line.rfind("show-user", 0) != 0) out += line + "\n";
    return out;
  }
  bool lingering() const { return std::filesystem::exists(dir_ + "/lingering"); }
  std::string script() const { return dir_ + "/loginctl"; }

 private:
  std::string dir_;
  EnvVar env_;
};

TEST_F(Svc, TheSessionStartUnitComesWithTheFirstAutoStartServiceOrKeptMoveAndGoesWithTheLast) {
  const std::string tool = KOV_SVC_TOOL;
  const std::string bin = tool.substr(0, tool.find_last_of('/'));
  const std::string run = root_.make_sub("run"), config = root_.make_sub("config");
  EnvVar e1("XDG_RUNTIME_DIR", run), e2("XDG_CONFIG_HOME", config), e3("KOV_BIN_DIR", bin);
  FakeLoginctl linger(root_, true);
  const std::string name = kovplat::svc::boot_unit_name(root_.path());
  const std::string unit = config + "/systemd/user/" + name;
  const std::string link = config + "/systemd/user/default.target.wants/" + name;
  auto auto_start = [&](const char* svc) {
    SC_HANDLE h = CreateServiceA(scm_, svc, svc, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                 SERVICE_ERROR_NORMAL, KOV_SVC_PEER, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (h) handles_.push_back(h);
    return h;
  };

  // Without a systemd instance of the user nothing is written.
  SC_HANDLE first = auto_start("Fax Server");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(std::filesystem::exists(unit));
  ASSERT_TRUE(DeleteService(first));

  pretend_user_systemd(run);
  ASSERT_NE(create("On demand", "normal"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(unit)) << "a service started on demand needs no session start";
  first = auto_start("Fax Server 2");
  SC_HANDLE second = auto_start("Fax Server 3");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::ifstream f(unit);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, kovplat::svc::boot_unit_text(root_.path(), tool));
  EXPECT_NE(text.find("ExecStart=\"" + tool + "\" \"boot\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Environment=\"KOV_ROOT=" + root_.path() + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WantedBy=default.target\n"), std::string::npos) << text;
  EXPECT_EQ(std::filesystem::read_symlink(link), unit);
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
    std::string verify = "systemd-analyze verify --man=no '" + unit + "' 2>&1";
    FILE* p = popen(verify.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) said += buf;
    // It warns about what it cannot parse and still exits 0.
    EXPECT_EQ(pclose(p), 0) << said;
    EXPECT_EQ(said, "");
  }
  ASSERT_TRUE(DeleteService(first));
  EXPECT_TRUE(std::filesystem::exists(unit)) << "another service still starts automatically";
  ASSERT_TRUE(DeleteService(second));
  EXPECT_FALSE(std::filesystem::exists(unit));
  EXPECT_FALSE(std::filesystem::is_symlink(link));

  // A deletion kept for the next start wants the unit until the start took it.
  kovplat::registry_set_machine_writable(true);
  root_.write("c/WINDOWS/OLD.DLL", "x");
  ASSERT_TRUE(MoveFileEx("C:\\WINDOWS\\OLD.DLL", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) << GetLastError();
  EXPECT_TRUE(std::filesystem::exists(unit));
  EXPECT_EQ(kovplat::pending_renames_take().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(unit));
  kovplat::registry_set_machine_writable(false);
}

}  // namespace

namespace {

// A program run with KOV_ROOT set for it alone: its exit status and output.
struct Ran {
  int status = -1;
  std::string out;
};
Ran run_with_root(const std::string& root, const std::vector<std::string>& words) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    setenv("KOV_ROOT", root.c_str(), 1);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    std::vector<char*> argv;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  Ran r;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// What systemd-analyze verify says of a unit file (nothing when it is sound).
std::string verify(const std::string& unit) {
  std::string cmd = "cd / && systemd-analyze verify --man=no '" + unit + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string said;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) said += buf;
  const int rc = p ? pclose(p) : -1;
  return rc == 0 ? said : said + "(exit " + std::to_string(rc) + ")";
}

// A name no path can hold in a unit's lines without systemd's quoting.
const char* const kAwkwardNames[] = {"with space",  "quo\"te",   "apos'trophe", "per%hcent",
                                     "dol$HOMElar", "back\\slash", "all \" ' %d ${X} \\ mixed"};

TEST_F(Svc, UnitsHoldRootsAndProgramFoldersOfAnyPrintableName) {
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "systemd-analyze missing";
  for (const char* awkward : kAwkwardNames) {
    SCOPED_TRACE(awkward);
    const std::string base = root_.make_sub("u"), root = base + "/" + awkward + "/root",
                      bin = base + "/" + awkward + "/bin";
    std::filesystem::create_directories(root);
    copy_tool(bin);
    const std::string tool = bin + "/kovsvc";
    std::ofstream(base + "/boot.service") << kovplat::svc::boot_unit_text(root, tool);
    EXPECT_EQ(verify(base + "/boot.service"), "");
    // kovsvc unit, run from that folder on that root.
    // The service's name too (a name holds no backslash).
    std::string name = std::string("Fax ") + awkward;
    std::erase(name, '\\');
    Ran in = run_with_root(root, {tool, "install", name, KOV_SVC_PEER, std::string("Disp ") + awkward});
    ASSERT_EQ(in.status, 0) << in.out;
    Ran unit = run_with_root(root, {tool, "unit", name});
    ASSERT_EQ(unit.status, 0) << unit.out;
    std::ofstream(base + "/svc.service") << unit.out;
    EXPECT_EQ(verify(base + "/svc.service"), "") << unit.out;
    EXPECT_NE(unit.out.find("KOV_ROOT="), std::string::npos) << unit.out;
  }
}

TEST_F(Svc, UnitsRefuseLineEndsAndHoldTheAbsoluteRoot) {
  const std::string tool = KOV_SVC_TOOL;
  const std::string run = root_.make_sub("run"), config = root_.make_sub("config");
  EnvVar e1("XDG_RUNTIME_DIR", run), e2("XDG_CONFIG_HOME", config),
      e3("KOV_BIN_DIR", tool.substr(0, tool.find_last_of('/')));
  FakeLoginctl linger(root_, true);
  pretend_user_systemd(run);
  const std::string base = root_.make_sub("r");
  for (const char* end : {"\r", "\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "carriage return" : "line feed");
    const std::string root = base + "/x" + end + "ExecStartPre=/bin/false" + end;
    std::filesystem::create_directories(root);
    EnvVar r("KOV_ROOT", root);
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE h = CreateServiceA(scm, "Fax Server", "Fax Server", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, KOV_SVC_PEER, nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    std::string note;
    EXPECT_EQ(kovplat::svc::boot_start(&note), kovplat::svc::BootStart::by_hand);
    EXPECT_NE(note.find("control character"), std::string::npos) << note;
    EXPECT_FALSE(std::filesystem::exists(config + "/systemd/user/" + kovplat::svc::boot_unit_name(root)));
    Ran unit = run_with_root(root, {tool, "unit", "Fax Server"});
    EXPECT_EQ(unit.status, 1);
    EXPECT_NE(unit.out.find("the installation's folder has a control character"), std::string::npos) << unit.out;
    EXPECT_EQ(unit.out.find("[Service]"), std::string::npos) << unit.out;
    DeleteService(h);
    CloseServiceHandle(h);
    CloseServiceHandle(scm);
  }
  // A relative root is written as the absolute folder it names here.
  std::filesystem::create_directories(base + "/rel");
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(base);
  {
    EnvVar r("KOV_ROOT", "rel");
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE h = CreateServiceA(scm, "Fax Server", "Fax Server", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, KOV_SVC_PEER, nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    std::ifstream f(config + "/systemd/user/" + kovplat::svc::boot_unit_name(base + "/rel"));
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Environment=\"KOV_ROOT=" + base + "/rel\"\n"), std::string::npos) << text;
    DeleteService(h);
    CloseServiceHandle(h);
    CloseServiceHandle(scm);
  }
  std::filesystem::current_path(cwd);
}

// The boot of a unit whose installation was removed makes nothing and
// removes the unit.
TEST_F(Svc, BootOfARemovedInstallationDoesNothingAndRemovesItsUnit) {
  const std::string config = root_.make_sub("config"), gone = root_.path() + "/gone";
  EnvVar e("XDG_CONFIG_HOME", config);
  FakeLoginctl linger(root_, true);
  const std::string dir = config + "/systemd/user", name = kovplat::svc::boot_unit_name(gone);
  std::filesystem::create_directories(dir + "/default.target.wants");
  std::ofstream(dir + "/" + name) << kovplat::svc::boot_unit_text(gone, KOV_SVC_TOOL);
  std::filesystem::create_symlink(dir + "/" + name, dir + "/default.target.wants/" + name);
  Ran boot = run_with_root(gone, {KOV_SVC_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0) << boot.out;
  EXPECT_NE(boot.out.find("kovsvc: boot: the installation " + gone + " no longer exists: nothing done"),
            std::string::npos)
      << boot.out;
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_FALSE(std::filesystem::exists(dir + "/" + name));
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/default.target.wants/" + name));
}

// With the unit the user's lingering is asked for, so that the unit starts
// with the machine; the last unit gone gives back only what was asked for
// here. Refused, the session's start stays and the user is told why.
TEST_F(Svc, TheUnitStartsWithTheMachineWhereLingeringMayBeEnabled) {
  const std::string tool = KOV_SVC_TOOL;
  const std::string run = root_.make_sub("run"), config = root_.make_sub("config");
  EnvVar e1("XDG_RUNTIME_DIR", run), e2("XDG_CONFIG_HOME", config),
      e3("KOV_BIN_DIR", tool.substr(0, tool.find_last_of('/')));
  pretend_user_systemd(run);
  const std::string unit = config + "/systemd/user/" + kovplat::svc::boot_unit_name(root_.path());
  struct Case {
    const char* what;
    bool allowed, lingering, first_check_fails;
    kovplat::svc::BootStart start;
    const char* changes;  // the loginctl calls that change something, over the unit's life
    const char* note;     // in the note, or "" for none
  } cases[] = {
      {"may be enabled", true, false, false, kovplat::svc::BootStart::with_machine, "enable-linger\ndisable-linger\n",
       ""},
      {"lingers already", false, true, false, kovplat::svc::BootStart::with_machine, "", ""},
      {"refused", false, false, false, kovplat::svc::BootStart::with_session, "enable-linger\n",
       "start when you log in, not with the machine: lingering could not be enabled for you (loginctl "
       "enable-linger: Access denied)"},
      // What cannot be learnt is left alone: the user's own lingering is
      // neither asked for again nor marked as asked for here.
      {"the check fails", true, true, true, kovplat::svc::BootStart::with_session, "",
       "whether you linger could not be learnt (loginctl show-user: Failed to connect to bus: No medium found), so "
       "lingering was not asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLoginctl linger(root_, c.allowed, c.lingering, c.first_check_fails);
    SC_HANDLE h = CreateServiceA(scm_, "Fax Server", "Fax Server", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, KOV_SVC_PEER, nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(std::filesystem::exists(unit));
    std::string note;
    EXPECT_EQ(kovplat::svc::boot_start(&note), c.start);
    if (*c.note) EXPECT_NE(note.find(c.note), std::string::npos) << note;
    else EXPECT_EQ(note, "");
    EXPECT_EQ(linger.lingering(), c.allowed || c.lingering);
    ASSERT_TRUE(DeleteService(h));
    CloseServiceHandle(h);
    EXPECT_FALSE(std::filesystem::exists(unit));
    EXPECT_EQ(linger.changes(), c.changes);
    EXPECT_EQ(linger.lingering(), c.lingering) << "what the user had stays";
  }
}

}  // namespace

namespace {


// The start units in a unit folder.
std::vector<std::string> boot_units(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind("kovsvc-boot-", 0) == 0) found.push_back(e.path().string());
  return found;
}

SC_HANDLE auto_start_service(const char* name) {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE h = scm ? CreateServiceA(scm, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, KOV_SVC_PEER, nullptr, nullptr, nullptr,
                                     nullptr, nullptr)
                    : nullptr;
  if (scm) CloseServiceHandle(scm);
  return h;
}

bool delete_service(const char* name) {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE h = scm ? OpenServiceA(scm, name, SERVICE_ALL_ACCESS) : nullptr;
  const bool ok = h && DeleteService(h);
  if (h) CloseServiceHandle(h);
  if (scm) CloseServiceHandle(scm);
  return ok;
}

// The user's systemd instance as the unit writers see it, for one test:
// its runtime folder with the private socket, the unit folder's home, and
// a loginctl that may enable lingering.
struct UserSystemd {
  explicit UserSystemd(const kovtest::TempRoot& root)
      : run(root.make_sub("run")), config(root.make_sub("config")), e1("XDG_RUNTIME_DIR", run),
        e2("XDG_CONFIG_HOME", config), linger(root, true) {
    pretend_user_systemd(run);
  }
  std::string run, config;
  EnvVar e1, e2;
  FakeLoginctl linger;
};

// Names systemd reads and names it does not: UTF-8 only, in shortest form,
// no surrogate, no noncharacter, nothing past U+10FFFF. A unit is written
// for the first kind and refused, with the reason, for the second.
TEST_F(Svc, UnitsAreWrittenOnlyForNamesSystemdReads) {
  const bool analyze = std::system("command -v systemd-analyze >/dev/null 2>&1") == 0;
  UserSystemd systemd(root_);
  const std::string config = systemd.config, base = root_.make_sub("n");
  struct Case {
    const char* what;
    std::string name;
    bool read;
  } cases[] = {
      {"UTF-8 accent", "caf\xc3\xa9", true},
      {"UTF-8 of three and four bytes", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa0", true},
      {"Latin-1 accent", "caf\xe9", false},
      {"cut short", "caf\xc3", false},
      {"overlong slash", "a\xc0\xaf" "b", false},
      {"surrogate", "a\xed\xa0\x80" "b", false},
      {"noncharacter U+FDD0", "a\xef\xb7\x90" "b", false},
      {"noncharacter U+FFFE", "a\xef\xbf\xbe" "b", false},
      {"past U+10FFFF", "a\xf4\x90\x80\x80" "b", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kovplat::svc::unit_text_fault(c.name), c.read ? "" : "is not UTF-8 text");
    // What systemd says of a unit holding the name, written without the check.
    if (analyze) {
      const std::string file = base + "/t" + std::to_string(n) + ".service";
      std::ofstream(file) << kovplat::svc::boot_unit_text("/srv/" + c.name, KOV_SVC_TOOL);
      EXPECT_EQ(verify(file).empty(), c.read) << verify(file);
    }
    // The installation in a folder of that name, and kovsvc in another.
    for (const bool in_tool : {false, true}) {
      SCOPED_TRACE(in_tool ? "kovsvc's folder" : "the installation's folder");
      const std::string dir = base + "/" + std::to_string(n) + c.name, clean = base + "/" + std::to_string(n++);
      const std::string root = in_tool ? clean + "-root" : dir, bin = in_tool ? dir : clean + "-bin";
      std::filesystem::create_directories(root);
      copy_tool(bin);
      EnvVar r("KOV_ROOT", root), b("KOV_BIN_DIR", bin);
      SC_HANDLE h = auto_start_service("Fax Server");
      ASSERT_NE(h, nullptr);
      std::string note;
      const std::string unit = config + "/systemd/user/" + kovplat::svc::boot_unit_name(root);
      if (c.read) {
        EXPECT_EQ(kovplat::svc::boot_start(&note), kovplat::svc::BootStart::with_machine) << note;
        ASSERT_TRUE(std::filesystem::exists(unit));
        if (analyze) {
          EXPECT_EQ(verify(unit), "");
        }
      } else {
        EXPECT_EQ(kovplat::svc::boot_start(&note), kovplat::svc::BootStart::by_hand);
        EXPECT_NE(note.find(std::string("the folder ") + (in_tool ? "of kovsvc" : "of the installation") +
                            " is not UTF-8 text in its name, which a systemd unit cannot hold"),
                  std::string::npos)
            << note;
        EXPECT_FALSE(std::filesystem::exists(unit));
      }
      Ran printed = run_with_root(root, {bin + "/kovsvc", "unit", "Fax Server"});
      EXPECT_EQ(printed.status, c.read ? 0 : 1) << printed.out;
      if (!c.read) {
        EXPECT_NE(printed.out.find(std::string(in_tool ? "the folder of kovsvc" : "the installation's folder") +
                                   " is not UTF-8 text, which a systemd unit cannot hold"),
                  std::string::npos)
            << printed.out;
      }
      ASSERT_TRUE(DeleteService(h));
      CloseServiceHandle(h);
      EXPECT_FALSE(std::filesystem::exists(unit));
    }
  }
}

// The words of an ExecStart= or Environment= line as systemd takes them
// apart: words in double quotes with "\" escapes, "%%" a "%", and in a
// command's arguments "$$" a "$" (the only forms the writers use).
std::vector<std::string> unit_words(const std::string& line, bool command) {
  std::vector<std::string> words;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string w;
    const bool quoted = line[i] == '"';
    if (quoted) ++i;
    for (; i < line.size() && (quoted ? line[i] != '"' : line[i] != ' '); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      else if ((line[i] == '%' || (line[i] == '$' && command && !words.empty())) && i + 1 < line.size() &&
               line[i + 1] == line[i])
        ++i;
      w += line[i];
    }
    if (quoted) ++i;
    words.push_back(w);
  }
  return words;
}

// The value of a unit's key (the first such line).
std::string unit_key(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 2;
  return text.substr(from, text.find('\n', from) - from);
}

// A stand-in for kovsvc that notes how it was started.
void recorder(const std::string& path, const std::string& note) {
  std::filesystem::create_directories(path.substr(0, path.find_last_of('/')));
  std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$0\" \"$*\" \"$KOV_ROOT\" >> '" << note << "'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Program folders a word of a command line could be misread in.
const char* const kMisreadNames[] = {"b=c\"d", "x=y'z", "a=b\\c", "=\"", "p=q\" $HOME %h ${X} \\ 'r"};

// The unit names kovsvc by its absolute path, however KOV_BIN_DIR is given,
// and its ExecStart runs that program with the word "boot" and nothing
// else: a folder holding "=" and a quote is not taken for an assignment (as
// env took it, running a "boot" found in PATH).
TEST_F(Svc, TheUnitRunsKovsvcByItsAbsolutePathAndNoOtherProgram) {
  const bool analyze = std::system("command -v systemd-analyze >/dev/null 2>&1") == 0;
  UserSystemd systemd(root_);
  const std::string config = systemd.config, base = root_.make_sub("p");
  const std::string unit = config + "/systemd/user/" + kovplat::svc::boot_unit_name(root_.path());
  // A relative program folder.
  copy_tool(base + "/relbin");
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(base);
  {
    EnvVar b("KOV_BIN_DIR", "relbin");
    SC_HANDLE h = auto_start_service("Fax Server");
    ASSERT_NE(h, nullptr);
    std::ifstream f(unit);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(unit_key(text, "ExecStart"), "\"" + base + "/relbin/kovsvc\" \"boot\"") << text;
    if (analyze) {
      EXPECT_EQ(verify(unit), "");
    }
    ASSERT_TRUE(DeleteService(h));
    CloseServiceHandle(h);
  }
  std::filesystem::current_path(cwd);

  // A "boot" in PATH that must never run.
  const std::string planted = root_.make_sub("planted"), note = base + "/ran";
  std::ofstream(planted + "/boot") << "#!/bin/sh\necho planted >> '" << note << "'\n";
  std::filesystem::permissions(planted + "/boot", std::filesystem::perms::owner_all);
  for (const char* name : kMisreadNames) {
    SCOPED_TRACE(name);
    std::filesystem::remove(note);
    const std::string tool = base + "/" + name + "/kovsvc";
    recorder(tool, note);
    const std::string text = kovplat::svc::boot_unit_text(root_.path(), tool);
    std::ofstream(base + "/boot.service") << text;
    if (analyze) {
      EXPECT_EQ(verify(base + "/boot.service"), "");
    }
    const std::vector<std::string> argv = unit_words(unit_key(text, "ExecStart"), true);
    const std::vector<std::string> env = unit_words(unit_key(text, "Environment"), false);
    ASSERT_EQ(env.size(), 1u);
    ASSERT_FALSE(argv.empty());
    ASSERT_EQ(argv[0][0], '/');
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("PATH", (planted + ":/usr/bin:/bin").c_str(), 1);
      putenv(const_cast<char*>(env[0].c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    std::ifstream f(note);
    const std::string ran((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ran, tool + "|boot|" + root_.path() + "\n") << unit_key(text, "ExecStart");
  }
}

// The same, started by a systemd of its own (a user instance in a mount
// namespace that makes it believe the machine booted with systemd), where
// this machine lets a test make one.
TEST_F(Svc, TheUnitRunsKovsvcUnderSystemdItself) {
  if (geteuid() != 0 || !std::filesystem::exists("/lib/systemd/systemd") ||
      std::system("command -v unshare >/dev/null 2>&1 && command -v systemctl >/dev/null 2>&1 && "
                  "unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no systemd user instance can be started here (needs root, unshare and systemd)";
  const std::string run = root_.make_sub("sdrun"), config = root_.make_sub("sdconfig"), base = root_.make_sub("sd");
  const std::string units = config + "/systemd/user", note = base + "/ran";
  std::filesystem::create_directories(units);
  std::string names;
  int n = 0;
  for (const char* name : kMisreadNames) {
    const std::string tool = base + "/" + name + "/kovsvc", unit = "t" + std::to_string(n++) + ".service";
    recorder(tool, note);
    std::ofstream(units + "/" + unit) << kovplat::svc::boot_unit_text(root_.path(), tool);
    names += " " + unit;
  }
  const std::string script = base + "/sd.sh";
  std::ofstream(script) << "mount -t tmpfs none /run/systemd 2>/dev/null || mount -t tmpfs none /run || exit 3\n"
                           "mkdir -p /run/systemd/system\n"
                           "export XDG_RUNTIME_DIR='" << run << "' XDG_CONFIG_HOME='" << config << "'\n"
                           "/lib/systemd/systemd --user >'" << base << "/sd.log' 2>&1 & pid=$!\n"
                           "i=0; while [ ! -S \"$XDG_RUNTIME_DIR/systemd/private\" ] && [ $i -lt 600 ]; do "
                           "sleep 0.1; i=$((i+1)); done\n"
                           "rc=0; for u in" << names << "; do timeout 60 systemctl --user start $u || rc=1; done\n"
                           "timeout 60 systemctl --user exit || kill -9 $pid; wait $pid; exit $rc\n";
  const int rc = std::system(("unshare -m sh '" + script + "' >'" + base + "/out' 2>&1").c_str());
  std::ifstream f(note), o(base + "/out");
  const std::string ran((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string out((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << out;
  std::string want;
  for (const char* name : kMisreadNames) want += base + "/" + name + "/kovsvc|boot|" + root_.path() + "\n";
  EXPECT_EQ(ran, want) << out;
}

// One installation has one unit however its root is spelled, and the unit
// goes with the last service whichever spelling deletes it.
TEST_F(Svc, OneRootSpelledTwoWaysHasOneUnit) {
  const std::string run = root_.make_sub("run"), config = root_.make_sub("config"), base = root_.make_sub("s");
  EnvVar e1("XDG_RUNTIME_DIR", run), e2("XDG_CONFIG_HOME", config),
      e3("KOV_BIN_DIR", std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/')));
  FakeLoginctl linger(root_, true);
  pretend_user_systemd(run);
  std::filesystem::create_directories(base + "/sub");
  std::filesystem::create_directories(base + "/root");
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(base);
  const char* const services[] = {"Fax A", "Fax B", "Fax C", "Fax D"};
  const std::string spellings[] = {base + "/sub/../root", "/" + base + "//root/", "sub/../root", "./root/."};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(spellings[i]);
    EnvVar r("KOV_ROOT", spellings[i]);
    EXPECT_EQ(kovplat::svc::absolute_root(), base + "/root");
    SC_HANDLE h = auto_start_service(services[i]);
    ASSERT_NE(h, nullptr);
    CloseServiceHandle(h);
    EXPECT_EQ(boot_units(config + "/systemd/user").size(), 1u);
  }
  for (size_t i = 0; i < 4; ++i) {
    EnvVar r("KOV_ROOT", spellings[3 - i]);
    ASSERT_TRUE(delete_service(services[i]));
  }
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(boot_units(config + "/systemd/user").empty());
  EXPECT_FALSE(linger.lingering());
  // A root that is gone: its spelling made plain.
  EnvVar r("KOV_ROOT", "/" + base + "//gone/./x/../");
  EXPECT_EQ(kovplat::svc::absolute_root(), base + "/gone");
}

// Deleted where the user's systemd is not seen (su, ssh, cron), the last
// service still takes its unit and the lingering asked for with it; and a
// unit left so is removed by the next kovsvc boot, which no longer wants it.
TEST_F(Svc, AUnitNoLongerWantedGoesWhereSystemdIsNotSeen) {
  const std::string run = root_.make_sub("run"), config = root_.make_sub("config");
  const std::string dir = config + "/systemd/user", name = kovplat::svc::boot_unit_name(root_.path());
  EnvVar e1("XDG_RUNTIME_DIR", run), e2("XDG_CONFIG_HOME", config),
      e3("KOV_BIN_DIR", std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/')));
  FakeLoginctl linger(root_, true);
  pretend_user_systemd(run);
  SC_HANDLE h = auto_start_service("Fax Server");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(std::filesystem::exists(dir + "/" + name));
  ASSERT_TRUE(linger.lingering());
  std::filesystem::remove(run + "/systemd/private");
  ASSERT_TRUE(DeleteService(h));
  CloseServiceHandle(h);
  EXPECT_FALSE(std::filesystem::exists(dir + "/" + name));
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/default.target.wants/" + name));
  EXPECT_FALSE(std::filesystem::exists(dir + "/kovsvc-linger"));
  EXPECT_FALSE(linger.lingering());
  EXPECT_EQ(linger.changes(), "enable-linger\ndisable-linger\n");

  // As an earlier kovsvc left it: the unit, its link, the marker and the
  // lingering, with nothing left to start.
  std::filesystem::create_directories(dir + "/default.target.wants");
  std::ofstream(dir + "/" + name) << kovplat::svc::boot_unit_text(root_.path(), KOV_SVC_TOOL);
  std::filesystem::create_symlink(dir + "/" + name, dir + "/default.target.wants/" + name);
  std::ofstream(dir + "/kovsvc-linger").put('\n');
  FakeLoginctl again(root_, true, true);
  Ran boot = run_with_root(root_.path(), {KOV_SVC_TOOL, "boot"});
  EXPECT_EQ(boot.status, 0) << boot.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/" + name));
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/default.target.wants/" + name));
  EXPECT_FALSE(again.lingering());
}

// loginctl starts as a program started from a shell does: every signal at
// its default, none blocked, and no descriptor but 0-2, whatever its starter
// blocks, ignores or holds open.
TEST_F(Svc, LoginctlBeginsCleanOfItsStartersSignalsAndDescriptors) {
  const std::string run = root_.make_sub("run"), config = root_.make_sub("config");
  EnvVar e1("XDG_RUNTIME_DIR", run), e2("XDG_CONFIG_HOME", config),
      e3("KOV_BIN_DIR", std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/')));
  FakeLoginctl linger(root_, true);
  pretend_user_systemd(run);
  const int held = open((root_.path() + "/held").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(held, 3);
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &before);
  struct sigaction ignore {}, old_hup {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old_hup);
  SC_HANDLE h = auto_start_service("Fax Server");
  sigaction(SIGHUP, &old_hup, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(held);
  ASSERT_NE(h, nullptr);
  const std::string began = linger.began();
  ASSERT_NE(began.find(" 0 -> /dev/null"), std::string::npos) << began;
  std::istringstream lines(began);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Sig", 0) == 0) {
      EXPECT_EQ(std::stoull(line.substr(7), nullptr, 16) & ((1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1))), 0u)
          << line;
    } else if (const size_t arrow = line.find(" -> "); arrow != std::string::npos &&
                                                       line.substr(arrow + 4) != linger.script()) {
      const int fd = std::stoi(line.substr(line.rfind(' ', arrow - 1) + 1));
      EXPECT_LE(fd, 2) << line;
    }
  }
  ASSERT_TRUE(DeleteService(h));
  CloseServiceHandle(h);
}

}  // namespace

namespace {

// loginctl run by a starter with 0-2 closed still answers through its own
// output (its pipe landed on 1 and stayed close-on-exec: loginctl began
// with no output, and its lingering was taken for unknown).
TEST_F(Svc, LoginctlIsHeardWhateverItsStarterHadClosed) {
  UserSystemd systemd(root_);
  EnvVar e3("KOV_BIN_DIR", std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/')));
  const int rc = kovtest::run_in_child([&] {
    for (int fd : {0, 1, 2}) ::close(fd);
    SC_HANDLE h = auto_start_service("Fax Server");
    if (!h) return 90;
    CloseServiceHandle(h);
    return static_cast<int>(kovplat::svc::boot_start(nullptr));
  });
  EXPECT_EQ(rc, static_cast<int>(kovplat::svc::BootStart::with_machine));
  EXPECT_TRUE(systemd.linger.lingering());
  EXPECT_TRUE(delete_service("Fax Server"));
}

// A unit its user disabled or masked is left so by every refresh after (a
// service set to start automatically created or deleted, kovsvc boot), and
// the user is told once; enabled again by the user, it is kept up again.
TEST_F(Svc, AUnitTheUserDisabledOrMaskedIsLeftSo) {
  UserSystemd systemd(root_);
  EnvVar e3("KOV_BIN_DIR", std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/')));
  const std::string dir = systemd.config + "/systemd/user", name = kovplat::svc::boot_unit_name(root_.path());
  const std::string unit = dir + "/" + name, link = dir + "/default.target.wants/" + name;
  const std::string runtime_mask = systemd.run + "/systemd/user/" + name;
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void()> set;  // what the user did to the unit
    const char* told;
    std::function<bool()> left;  // the user's setting is still there
  } cases[] = {
      {"disabled", [&] { fs::remove(link); }, "you disabled their systemd unit ",
       [&] { return fs::is_regular_file(unit) && !fs::is_symlink(link); }},
      {"masked", [&] { fs::remove(unit), fs::create_symlink("/dev/null", unit); }, "you masked their systemd unit ",
       [&] { return fs::is_symlink(unit) && fs::read_symlink(unit) == "/dev/null"; }},
      // systemd reads an empty unit as masked too.
      {"masked by emptying it", [&] { std::ofstream(unit, std::ios::trunc); }, "you masked their systemd unit ",
       [&] { return fs::is_regular_file(unit) && fs::file_size(unit) == 0; }},
      {"masked for this run of systemd",
       [&] { fs::create_directories(systemd.run + "/systemd/user"), fs::create_symlink("/dev/null", runtime_mask); },
       "you masked their systemd unit ", [&] { return fs::is_symlink(runtime_mask); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SC_HANDLE first = auto_start_service("Fax A");
    ASSERT_NE(first, nullptr);
    CloseServiceHandle(first);
    ASSERT_TRUE(fs::is_symlink(link));
    c.set();
    std::string said;
    for (const char* service : {"Fax B", "Fax C"}) {
      testing::internal::CaptureStderr();
      SC_HANDLE h = auto_start_service(service);
      said += testing::internal::GetCapturedStderr();
      ASSERT_NE(h, nullptr);
      CloseServiceHandle(h);
      EXPECT_TRUE(c.left()) << service;
      std::string note;
      EXPECT_EQ(kovplat::svc::boot_start(&note), kovplat::svc::BootStart::by_hand);
      EXPECT_NE(note.find(c.told + name + ", and it is left so"), std::string::npos) << note;
    }
    EXPECT_EQ(said.find(c.told), said.rfind(c.told)) << "told once:\n" << said;
    EXPECT_NE(said.find(c.told), std::string::npos) << said;
    for (const char* service : {"Fax A", "Fax B", "Fax C"}) ASSERT_TRUE(delete_service(service));
    const bool emptied = std::string(c.what) == "masked by emptying it";
    if (emptied) {
      EXPECT_TRUE(c.left()) << "the user's empty unit stays";
    } else {
      EXPECT_FALSE(fs::is_regular_file(unit));
    }
    EXPECT_FALSE(fs::is_symlink(link));
    // A mask stays the user's; the next case begins without it.
    std::error_code ec;
    if (fs::is_symlink(unit)) {
      EXPECT_EQ(fs::read_symlink(unit), "/dev/null");
    }
    fs::remove(unit, ec);
    fs::remove(runtime_mask, ec);
  }
  // Enabled again by the user, a refresh keeps it enabled and says nothing.
  SC_HANDLE h = auto_start_service("Fax A");
  ASSERT_NE(h, nullptr);
  CloseServiceHandle(h);
  fs::remove(link);
  h = auto_start_service("Fax B");
  CloseServiceHandle(h);
  fs::create_symlink(unit, link);
  testing::internal::CaptureStderr();
  h = auto_start_service("Fax C");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  CloseServiceHandle(h);
  EXPECT_TRUE(fs::is_symlink(link));
  std::string note;
  EXPECT_EQ(kovplat::svc::boot_start(&note), kovplat::svc::BootStart::with_machine) << note;
  for (const char* service : {"Fax A", "Fax B", "Fax C"}) ASSERT_TRUE(delete_service(service));
}

}  // namespace

namespace {

// A unit whose enabling did not come about (its link could not be made, or
// kovsvc was cut short between the two) is not taken for one its user
// disabled: the next refresh enables it.
TEST_F(Svc, AUnitNeverEnabledIsNotTakenForOneTheUserDisabled) {
  UserSystemd systemd(root_);
  EnvVar e3("KOV_BIN_DIR", std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/')));
  namespace fs = std::filesystem;
  const std::string dir = systemd.config + "/systemd/user", name = kovplat::svc::boot_unit_name(root_.path());
  const std::string wants = dir + "/default.target.wants", link = wants + "/" + name;
  // A file where the folder of the links belongs: the link cannot be made.
  fs::create_directories(dir);
  std::ofstream(wants).put('\n');
  SC_HANDLE h = auto_start_service("Fax A");
  ASSERT_NE(h, nullptr);
  CloseServiceHandle(h);
  std::string note;
  EXPECT_EQ(kovplat::svc::boot_start(&note), kovplat::svc::BootStart::by_hand) << note;
  fs::remove(wants);
  testing::internal::CaptureStderr();
  h = auto_start_service("Fax B");
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(h, nullptr);
  CloseServiceHandle(h);
  EXPECT_TRUE(fs::is_symlink(link)) << said;
  EXPECT_EQ(said.find("you disabled"), std::string::npos) << said;
  EXPECT_EQ(kovplat::svc::boot_start(&note), kovplat::svc::BootStart::with_machine) << note;
  for (const char* service : {"Fax A", "Fax B"}) ASSERT_TRUE(delete_service(service));
}

}  // namespace
