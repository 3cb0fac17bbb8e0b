// Services: records, a detached service's life through its controls, the
// failures a caller meets, a service that dies, and kovsvc hosting one in
// the foreground as a systemd unit would.
#include "kovtestfix.h"
#include "win32.h"
#include "profile/registry.h"
#include "svc/svc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// loginctl as the unit's start sees it: a script that logs its words and
// keeps the user's lingering in a file; enable-linger is refused unless
// allowed.
class FakeLoginctl {
 public:
  FakeLoginctl(const kovtest::TempRoot& root, bool allowed, bool lingering = false)
      : dir_(root.make_sub("loginctl")), env_("KOV_LOGINCTL", dir_ + "/loginctl") {
    std::ofstream(dir_ + "/loginctl") << "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$*\" >> \"$d/log\"\n"
                                         "case \"$1\" in\n"
                                         "show-user) if [ -f \"$d/lingering\" ]; then echo yes; else echo no; fi ;;\n"
                                         "enable-linger) [ -f \"$d/allowed\" ] || { echo 'Access denied'; exit 1; }\n"
                                         "  touch \"$d/lingering\" ;;\n"
                                         "disable-linger) rm -f \"$d/lingering\" ;;\nesac\n";
    std::filesystem::permissions(dir_ + "/loginctl", std::filesystem::perms::owner_all);
    if (allowed) std::ofstream(dir_ + "/allowed").put('\n');
    if (lingering) std::ofstream(dir_ + "/lingering").put('\n');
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

  std::filesystem::create_directories(run + "/systemd");
  std::ofstream(run + "/systemd/private").put('\n');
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
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(KOV_SVC_TOOL, bin + "/kovsvc");
    // Its libraries beside it, as in the program folder.
    const std::string from = std::string(KOV_SVC_TOOL).substr(0, std::string(KOV_SVC_TOOL).find_last_of('/'));
    for (const auto& e : std::filesystem::directory_iterator(from))
      if (e.path().filename().string().find(".so") != std::string::npos)
        std::filesystem::create_symlink(e.path(), bin + "/" + e.path().filename().string());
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
  std::filesystem::create_directories(run + "/systemd");
  std::ofstream(run + "/systemd/private").put('\n');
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
  std::filesystem::create_directories(run + "/systemd");
  std::ofstream(run + "/systemd/private").put('\n');
  const std::string unit = config + "/systemd/user/" + kovplat::svc::boot_unit_name(root_.path());
  struct Case {
    const char* what;
    bool allowed, lingering;
    kovplat::svc::BootStart start;
    const char* changes;  // the loginctl calls that change something, over the unit's life
    const char* note;     // in the note, or "" for none
  } cases[] = {
      {"may be enabled", true, false, kovplat::svc::BootStart::with_machine, "enable-linger\ndisable-linger\n", ""},
      {"lingers already", false, true, kovplat::svc::BootStart::with_machine, "", ""},
      {"refused", false, false, kovplat::svc::BootStart::with_session, "enable-linger\n",
       "start when you log in, not with the machine: lingering could not be enabled for you (loginctl "
       "enable-linger: Access denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLoginctl linger(root_, c.allowed, c.lingering);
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
