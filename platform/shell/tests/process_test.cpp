// Starting programs: WinExec's codes, and CreateProcessA with its wait, exit
// code, current folder and the failures of a program that is not there.
#include "win32.h"
#include "kovtestfix.h"
#include "kovcommand.h"
#include "shell/shell_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// No display while it lives (ShellExecuteA then starts WIN.INI's program).
class NoDisplay {
 public:
  NoDisplay() {
    const char* display = std::getenv("DISPLAY");
    saved_ = display ? display : "";
    unsetenv("DISPLAY");
  }
  ~NoDisplay() {
    if (!saved_.empty()) setenv("DISPLAY", saved_.c_str(), 1);
  }
  NoDisplay(const NoDisplay&) = delete;
  NoDisplay& operator=(const NoDisplay&) = delete;

 private:
  std::string saved_;
};

class Programs : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "kovproc.XXXXXX").string();
    dir = mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Programs, CreateProcessWaitsAndReadsTheExitCode) {
  std::string line = "/bin/sh -c \"exit 7\"";
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                             &si, &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
}

TEST_F(Programs, CreateProcessRunsInTheGivenFolder) {
  std::string line = "/bin/sh -c \"pwd > where.txt\"";
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  std::ifstream f(dir / "where.txt");
  std::string got;
  std::getline(f, got);
  EXPECT_EQ(fs::path(got), fs::canonical(dir));
}

// A bare program name is looked for as WinExec looks: [programs] of
// platform.ini, the running program's folder, $KOV_BIN_DIR; a name without
// an extension is also a program file with ".EXE" (an installation's).
TEST_F(Programs, ABareNameIsLookedForLikeWinExec) {
  kovtest::TempRoot root;
  const fs::path prog = dir / "kovbare";
  std::ofstream(prog) << "#!/bin/sh\nexit 5\n";
  fs::permissions(prog, fs::perms::owner_all);
  std::ofstream(dir / "KOVEXT.EXE") << "#!/bin/sh\nexit 6\n";
  fs::permissions(dir / "KOVEXT.EXE", fs::perms::owner_all);
  // The exit code of the program a command line names, found through
  // KOV_BIN_DIR = the test's folder.
  auto exit_code = [&](std::string line) {
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    PROCESS_INFORMATION pi{};
    std::string old = std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "";
    setenv("KOV_BIN_DIR", dir.c_str(), 1);
    const bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    setenv("KOV_BIN_DIR", old.c_str(), 1);
    if (!started) return -1L;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return long(code);
  };
  root.write("platform.ini", "[programs]\nKOVBARE=" + prog.string() + "\n");
  EXPECT_EQ(exit_code("KOVBARE one two"), 5);
  root.write("platform.ini", "");
  EXPECT_EQ(exit_code("kovbare one two"), 5);
  EXPECT_EQ(exit_code("KOVEXT one"), 6);
  EXPECT_EQ(exit_code("KOVNOSUCHPROGRAM"), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Programs, AMissingProgramFailsTheCall) {
  struct Case {
    std::string line;
    const char* folder;
    DWORD error;
  } cases[] = {
      {(dir / "nothing-here").string(), nullptr, ERROR_FILE_NOT_FOUND},
      {(dir / "no" / "such" / "prog").string(), nullptr, ERROR_FILE_NOT_FOUND},
      {"/bin/true", "/no/such/folder/at/all", ERROR_FILE_NOT_FOUND},
      {"", nullptr, ERROR_INVALID_PARAMETER},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    EXPECT_FALSE(CreateProcessA(nullptr, c.line.data(), nullptr, nullptr, FALSE, 0, nullptr, c.folder, &si, &pi));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Programs, ARunningProgramIsSeenAsRunningAndOutlivesItsHandle) {
  fs::path mark = dir / "done";
  std::string line = "/bin/sh -c \"sleep 0.3; touch " + mark.string() + "\"";
  PROCESS_INFORMATION pi{};
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(kovtest::wait_until([&] { return fs::exists(mark); }, 5000, 10));
}

TEST_F(Programs, WinExecCodes) {
  EXPECT_GT(WinExec("/bin/true", SW_SHOWNORMAL), 31u);
  EXPECT_EQ(WinExec((dir / "missing").c_str(), SW_SHOWNORMAL), 2u);
  EXPECT_EQ(WinExec("", SW_SHOWNORMAL), 2u);
}

// A bare name is looked up in platform.ini [programs], the running
// program's folder, then $KOV_BIN_DIR.
TEST_F(Programs, WinExecFindsABareName) {
  setenv("KOV_ROOT", dir.c_str(), 1);
  fs::create_directories(dir / "bin");
  const fs::path tool = dir / "bin" / "kovtool";
  std::ofstream(tool) << "#!/bin/sh\ntouch \"$1\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  EXPECT_EQ(WinExec(("KOVTOOL " + (dir / "a").string()).c_str(), SW_HIDE), 2u);
  setenv("KOV_BIN_DIR", (dir / "bin").c_str(), 1);
  EXPECT_GT(WinExec(("KOVTOOL.EXE " + (dir / "b").string()).c_str(), SW_HIDE), 31u);
  std::ofstream(dir / "platform.ini") << "[programs]\nNOTEPAD=" << tool.string() << "\n";
  // (Not "c": that is drive C's folder, which the host program's touch
  // would make a file before the drive's folders are made below.)
  EXPECT_GT(WinExec(("NOTEPAD " + (dir / "n").string()).c_str(), SW_HIDE), 31u);
  // A Windows path as the argument reaches the host program as a host path.
  fs::create_directories(dir / "c/DATA");
  EXPECT_GT(WinExec("NOTEPAD C:\\DATA\\D.TXT", SW_HIDE), 31u);
  for (const char* mark : {"b", "n", "c/DATA/D.TXT"}) {
    EXPECT_TRUE(kovtest::wait_until([&] { return fs::exists(dir / mark); }, 5000, 10)) << mark;
  }
  unsetenv("KOV_BIN_DIR");
  unsetenv("KOV_ROOT");
}

// The help program and Write by name: help goes to the platform's help
// stand-in; Write needs a display (headless it is not there), [programs]
// may name a Write of its own.
TEST_F(Programs, HelpAndWriteByName) {
  setenv("KOV_ROOT", dir.c_str(), 1);
  kovplat::ui_clear_prompts();
  size_t before = kovplat::help_calls().size();
  EXPECT_EQ(WinExec("winhelp C:\\ORMENTEL\\PROGRAM\\OMDESK.HLP", SW_SHOWNORMAL), 33u);
  ASSERT_EQ(kovplat::help_calls().size(), before + 1);
  EXPECT_EQ(kovplat::help_calls().back().file, "C:\\ORMENTEL\\PROGRAM\\OMDESK.HLP");
  EXPECT_EQ(kovplat::help_calls().back().command, UINT(HELP_CONTENTS));
  setenv("KOV_HEADLESS", "1", 1);
  EXPECT_EQ(WinExec("Write D:\\ADDPRINT.WRI", SW_SHOWNORMAL), 2u);
  const fs::path tool = dir / "mywrite";
  std::ofstream(tool) << "#!/bin/sh\ntouch \"$1\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  std::ofstream(dir / "platform.ini") << "[programs]\nWrite=" << tool.string() << "\n";
  EXPECT_GT(WinExec(("Write " + (dir / "w").string()).c_str(), SW_HIDE), 31u);
  EXPECT_TRUE(kovtest::wait_until([&] { return fs::exists(dir / "w"); }, 5000, 10));
  unsetenv("KOV_ROOT");
}

// RunDLL32's Add Printer adds the fax queue with lpadmin (here a stand-in
// that keeps its arguments): the queue Fax on the port file FAX of the
// system folder, with the fax printer's PPD (beside the program, else in
// $KOV_BIN_DIR). An lpadmin that is not there is not found.
TEST_F(Programs, AddPrinterAddsTheFaxQueue) {
  kovtest::TempRoot root;
  const fs::path tool = dir / "mylpadmin";
  std::ofstream(tool) << "#!/bin/sh\necho \"$@\" > \"" << (dir / "args.tmp").string() << "\"\nmv \""
                      << (dir / "args.tmp").string() << "\" \"" << (dir / "args").string() << "\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  const char* line = "RunDLL32 Shell32,SHHelpShortcuts_RunDLL AddPrinter";
  root.write("platform.ini", "[programs]\nlpadmin=" + (dir / "none").string() + "\n");
  EXPECT_EQ(WinExec(line, SW_SHOWNORMAL), UINT(ERROR_FILE_NOT_FOUND));
  root.write("platform.ini", "[programs]\nlpadmin=" + tool.string() + "\n");
  fs::path ppd = fs::read_symlink("/proc/self/exe").parent_path() / "kovfax.ppd";
  const std::string old = std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "";
  if (!fs::exists(ppd)) {
    ppd = dir / "kovfax.ppd";
    std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n";
    setenv("KOV_BIN_DIR", dir.c_str(), 1);
  }
  EXPECT_GT(WinExec(line, SW_SHOWNORMAL), 31u);
  setenv("KOV_BIN_DIR", old.c_str(), 1);
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(dir / "args"); }, 10000, 10));
  EXPECT_EQ(kovtest::slurp((dir / "args").string()),
            "-p Fax -E -v kovfax:" + root.host("c/WINDOWS/SYSTEM") + "/FAX -P " + ppd.string() + "\n");
  EXPECT_EQ(WinExec("RunDLL32 Shell32,Other", SW_SHOWNORMAL), UINT(ERROR_FILE_NOT_FOUND));
}

// A DDE INITIATE for PROGMAN sent to every window, with no Program Manager
// window there, starts the Program Manager first (the shell's hook, which
// the window manager calls before each broadcast); an INITIATE for another
// server, or [Shell] ProgMan=0, starts nothing. The stand-in program appends
// a line to a log for each start.
TEST_F(Programs, ABroadcastForProgmanStartsTheProgramManager) {
  setenv("KOV_ROOT", dir.c_str(), 1);
  const fs::path tool = dir / "progman.sh";
  const fs::path log = dir / "started.log";
  std::ofstream(tool) << "#!/bin/sh\necho started >> \"" << log.string() << "\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  struct Case {
    const char* app;
    const char* shell;  // the [Shell] section's line, if any
  } const cases[] = {{"PROGMAN", "ProgMan=0\n"}, {"OTHERAPP", ""}, {"PROGMAN", ""}};
  for (const Case& c : cases) {
    std::ofstream(dir / "platform.ini") << "[programs]\nkovprogman=" << tool.string() << "\n[Shell]\n" << c.shell;
    const ATOM app = GlobalAddAtomA(c.app), topic = GlobalAddAtomA("PROGMAN");
    SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, 0, MAKELONG(app, topic));
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
  }
  // Only the last case starts it; the others were sent (and would have
  // started theirs) before it.
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(log) && fs::file_size(log) >= 8; }, 30000, 10));
  std::ifstream in(log);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(lines, "started\n");
  unsetenv("KOV_ROOT");
}

// A program of this platform is waited for until it looks for its first
// message; another counts as ready once it runs.
TEST_F(Programs, WinExecWaitsUntilTheProgramIsIdle) {
  const std::string line = std::string(KOV_READY_PEER) + " " + dir.string();
  ASSERT_GT(WinExec(line.c_str(), SW_HIDE), 31u);
  EXPECT_TRUE(fs::exists(dir / "looking"));
  std::ofstream(dir / "quit") << "1";
  // One that ends without ever looking: WinExec returns at its end.
  ASSERT_GT(WinExec((std::string(KOV_READY_PEER)).c_str(), SW_HIDE), 31u);
  // Not of this platform: back while it still runs.
  ASSERT_GT(WinExec(("/bin/sh -c \"sleep 3; touch " + (dir / "late").string() + "\"").c_str(), SW_HIDE), 31u);
  EXPECT_FALSE(fs::exists(dir / "late"));
}

}  // namespace

namespace {

bool appears(const fs::path& p) {
  for (int i = 0; i < 1000 && !fs::exists(p); ++i) usleep(10000);
  return fs::exists(p);
}

}  // namespace

// The program of a document comes from WIN.INI [extensions] (first word);
// it is started with the document's host path as its argument. Documents
// that are not there, and types without a program, give the system's codes.
TEST_F(Programs, DocumentsOpenWithTheirAssociatedProgram) {
  setenv("KOV_ROOT", dir.c_str(), 1);
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");  // no desktop opener to fall back on
  fs::create_directories(dir / "c" / "WINDOWS");
  fs::create_directories(dir / "c" / "DOCS");
  const fs::path viewer = dir / "viewer";
  std::ofstream(viewer) << "#!/bin/sh\ncp \"$1\" \"" << (dir / "seen").string() << "\"\n";
  fs::permissions(viewer, fs::perms::owner_all);
  std::ofstream(dir / "c" / "WINDOWS" / "WIN.INI") << "[extensions]\r\ntxt=" << viewer.string() << " ^.txt\r\n";
  std::ofstream(dir / "c" / "DOCS" / "NOTE.TXT") << "hello";
  std::ofstream(dir / "c" / "DOCS" / "PIC.XYZ") << "x";

  struct Case {
    const char* file;
    const char* folder;
    UINT code;  // 33 found
  };
  const Case cases[] = {
      {"C:\\DOCS\\NOTE.TXT", "", 33},  {"NOTE.TXT", "C:\\DOCS", 33},       {"C:\\DOCS\\PIC.XYZ", "", 31},
      {"C:\\DOCS\\GONE.TXT", "", 2},   {"C:\\NODIR\\GONE.TXT", "", 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    char program[MAX_PATH] = "x";
    EXPECT_EQ(FindExecutableA(k.file, k.folder, program), k.code);
    if (k.code == 33) EXPECT_EQ(std::string(program), viewer.string());
    else EXPECT_STREQ(program, "");
  }
  EXPECT_EQ(ShellExecuteA(0, "open", "C:\\DOCS\\PIC.XYZ", nullptr, "", SW_SHOWNORMAL), 31u);
  EXPECT_EQ(ShellExecuteA(0, "print", "C:\\DOCS\\NOTE.TXT", nullptr, "", SW_SHOWNORMAL), 31u);
  ASSERT_EQ(ShellExecuteA(0, "open", "C:\\DOCS\\NOTE.TXT", nullptr, "", SW_SHOWNORMAL), 33u);
  ASSERT_TRUE(appears(dir / "seen"));
  for (int i = 0; i < 1000 && fs::file_size(dir / "seen") < 5; ++i) usleep(10000);
  std::ifstream seen(dir / "seen");
  std::string text((std::istreambuf_iterator<char>(seen)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "hello");
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  unsetenv("KOV_ROOT");
}

namespace {

// The three ways a program of the tests is started.
enum class Starter { winexec, createprocess, shellexecute };
struct StarterCase {
  Starter how;
  const char* name;
};
constexpr StarterCase kStarters[] = {
    {Starter::winexec, "winexec"}, {Starter::createprocess, "createprocess"}, {Starter::shellexecute, "shellexecute"}};

// Whether a process has ended (gone, or a zombie not yet reaped).
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

// A program started through WinExec, CreateProcessA or ShellExecuteA starts
// with no signal blocked and every signal at its default, whatever the
// starter's thread blocks (OMDESK blocks SIGTERM and SIGINT for its signal
// thread) or the starter ignores: each ends on the signal it is sent.
TEST_F(Programs, AStartedProgramEndsOnTheSignalsTheStarterHolds) {
  kovtest::TempRoot root;
  NoDisplay no_display;
  // The program writes its pid to <its first argument>.pid and sleeps (a
  // shell would not do: it clears its signal mask itself).
  const std::string sleeper = KOV_SIGNAL_PEER;
  root.write("c/WINDOWS/WIN.INI", "[extensions]\r\nsig=" + sleeper + " ^.sig\r\n");
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGINT);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  struct sigaction ignore {}, hup_before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &hup_before);

  for (const StarterCase& c : kStarters) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + " signal " + std::to_string(sig));
      const std::string base = c.name + std::to_string(sig);
      const fs::path mark = root.host("c/" + base + ".sig");
      std::ofstream(mark) << "x";
      HANDLE process = 0;
      if (c.how == Starter::winexec) {
        ASSERT_GT(WinExec((sleeper + " " + mark.string()).c_str(), SW_HIDE), 31u);
      } else if (c.how == Starter::createprocess) {
        std::string line = sleeper + " " + mark.string();
        STARTUPINFOA si;
        GetStartupInfoA(&si);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        process = pi.hProcess;
      } else {
        ASSERT_EQ(ShellExecuteA(0, "open", ("C:\\" + base + ".SIG").c_str(), nullptr, "", SW_SHOWNORMAL), 33u);
      }
      const fs::path pidfile = mark.string() + ".pid";
      ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(pidfile); }, 10000, 10));
      const pid_t pid = static_cast<pid_t>(std::stol(kovtest::slurp(pidfile.string())));
      ASSERT_GT(pid, 0);
      kill(pid, sig);
      const bool ended = kovtest::wait_until([&] { return process_ended(pid); }, 5000, 5);
      EXPECT_TRUE(ended);
      if (!ended) kill(pid, SIGKILL);
      if (process) CloseHandle(process);
    }
  }
  sigaction(SIGHUP, &hup_before, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

namespace {

// The descriptors a peer listed, less the standard three.
std::set<int> listed_beyond_standard(const fs::path& list) {
  std::set<int> fds;
  std::istringstream in(kovtest::slurp(list.string()));
  for (int fd; in >> fd;)
    if (fd > 2) fds.insert(fd);
  return fds;
}

std::string shown(const std::set<int>& fds) {
  std::string s;
  for (int fd : fds) s += std::to_string(fd) + " ";
  return s;
}

}  // namespace

// A started program holds the standard three descriptors and nothing else of
// its starter's, whoever opened them (here one opened without close-on-exec,
// as a library's file or a C++ stream is, beside the platform's own). A
// program of this platform started by WinExec also holds its readiness pipe,
// and keeps it from what it starts before its first look for a message: a
// command that starts a program that stays is back as soon as it ends.
TEST_F(Programs, AStartedProgramInheritsOnlyWhatItIsGiven) {
  kovtest::TempRoot root;
  NoDisplay no_display;
  const std::string peer = KOV_FD_PEER;
  root.write("c/WINDOWS/WIN.INI", "[extensions]\r\nfdl=" + peer + " ^.fdl\r\n");
  const int opened_plainly = ::open("/dev/null", O_RDONLY);
  ASSERT_GT(opened_plainly, 2);
  ASSERT_GE(kovplat::thread_message_fd(), 0);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const std::set<int> none, ready_pipe{200};

  // WinExec: the program and what it starts.
  const fs::path base = dir / "winexec";
  const auto before = std::chrono::steady_clock::now();
  ASSERT_GT(WinExec((peer + " " + base.string() + " spawn").c_str(), SW_HIDE), 31u);
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(appears(fs::path(base.string() + ".grand.pid")));
  const pid_t grand = static_cast<pid_t>(std::stol(kovtest::slurp(base.string() + ".grand.pid")));
  EXPECT_LT(took, std::chrono::seconds(20)) << "WinExec waited for the program the started one left running";
  EXPECT_EQ(shown(listed_beyond_standard(base.string() + ".fds")), shown(ready_pipe));
  EXPECT_EQ(shown(listed_beyond_standard(base.string() + ".grand.fds")), shown(none));
  kill(grand, SIGKILL);

  // CreateProcessA.
  std::string line = peer + " " + (dir / "createprocess").string();
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(shown(listed_beyond_standard(dir / "createprocess.fds")), shown(none));

  // ShellExecuteA, through the document's program.
  const fs::path doc = root.host("c/doc.fdl");
  std::ofstream(doc) << "x";
  ASSERT_EQ(ShellExecuteA(0, "open", "C:\\DOC.FDL", nullptr, "", SW_SHOWNORMAL), 33u);
  ASSERT_TRUE(appears(fs::path(doc.string() + ".fds")));
  EXPECT_EQ(shown(listed_beyond_standard(doc.string() + ".fds")), shown(ready_pipe));

  CloseHandle(event);
  ::close(opened_plainly);
}

// WinExec reports a start that failed as a failure: here the fork of the
// program itself fails (its starter's first fork went through).
TEST_F(Programs, WinExecReportsAForkThatFailed) {
  const std::string out = kovtest::command_output(std::string(KOV_FORKFAIL_PEER) + " /bin/true");
  EXPECT_EQ(out, "0\n");
}

namespace {

// A shell line that writes its process id to `pidfile` (whole: through a
// rename) and then runs `then` as that same process.
std::string LineWritingItsPid(const std::string& pidfile, const std::string& then) {
  return "/bin/sh -c \"echo $$ > " + pidfile + ".part; mv " + pidfile + ".part " + pidfile + "; " + then + "\"";
}

// The process id a LineWritingItsPid wrote (0 when it does not come within
// 10 s); the file is removed for the next one.
DWORD TakePid(const std::string& pidfile) {
  DWORD pid = 0;
  if (kovtest::wait_until([&] { return fs::exists(pidfile); }, 10000, 5)) pid = std::stoul(kovtest::slurp(pidfile));
  fs::remove(pidfile);
  return pid;
}

// A process known only by its id (the owner of a window): OpenProcess holds
// it, TerminateProcess ends it and the handle is signalled then, whether it
// is a program WinExec started (not our child) or our own child; a process
// that has ended and was reaped cannot be opened.
TEST_F(Programs, AProcessOpenedByItsIdIsEndedAndWaitedFor) {
  const std::string pidfile = (dir / "pid").string();
  const std::string line = LineWritingItsPid(pidfile, "exec sleep 600");
  for (const bool child : {false, true}) {
    SCOPED_TRACE(child ? "a child" : "started by WinExec");
    PROCESS_INFORMATION pi{};
    if (child) {
      std::string l = line;
      STARTUPINFOA si;
      GetStartupInfoA(&si);
      ASSERT_TRUE(CreateProcessA(nullptr, l.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    } else {
      ASSERT_GE(WinExec(line.c_str(), SW_HIDE), 32u);
    }
    const DWORD pid = TakePid(pidfile);
    ASSERT_NE(pid, 0u);
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(h, HANDLE(0));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(h, 1));
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(TerminateProcess(h, 1));  // ended already
    EXPECT_TRUE(CloseHandle(h));
    if (child) {
      EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
      CloseHandle(pi.hProcess);
      EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, pid), HANDLE(0));
    }
  }
}

}  // namespace

namespace {

// Bytes this process has read so far (read(2) and its kin).
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long v = 0;
  while (io >> key >> v)
    if (key == "rchar:") return v;
  return -1;
}

// A program file that is no program: a folder, a FIFO, a device without end
// and a large sparse file, as WinExec or the document's program. Each is
// answered as a file that cannot be run (11), at once, without reading it
// whole (a folder aborted the caller, a FIFO held it before any fork,
// /dev/zero ran it out of memory). Each call runs in a child with a bound
// on its time and memory, so the old faults fail the test instead of
// ending or holding it.
TEST_F(Programs, AProgramFileThatIsNoProgramIsLookedAtNotRead) {
  kovtest::TempRoot root;
  NoDisplay no_display;
  const fs::path folder = dir / "folder.exe", fifo = dir / "fifo.exe", sparse = dir / "sparse.exe";
  fs::create_directories(folder);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0700), 0);
  {
    std::ofstream(sparse) << "MZ";
  }
  fs::resize_file(sparse, 64ull << 20);
  fs::permissions(sparse, fs::perms::owner_all);
  root.write("c/WINDOWS/WIN.INI", "[extensions]\r\nfol=" + folder.string() + " ^.fol\r\nfif=" + fifo.string() +
                                      " ^.fif\r\nzer=/dev/zero ^.zer\r\nspa=" + sparse.string() + " ^.spa\r\n");
  for (const char* ext : {"fol", "fif", "zer", "spa"}) root.write(std::string("c/DOC.") + ext, "x");
  const struct {
    std::string program;
    const char* document;
  } cases[] = {{folder.string(), "C:\\DOC.FOL"}, {fifo.string(), "C:\\DOC.FIF"}, {"/dev/zero", "C:\\DOC.ZER"},
               {sparse.string(), "C:\\DOC.SPA"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    for (const bool shell : {false, true}) {
      SCOPED_TRACE(shell ? "ShellExecuteA" : "WinExec");
      const int rc = kovtest::run_in_child(
          [&] {
            const long long before = BytesReadSoFar();
            const UINT code = shell ? static_cast<UINT>(ShellExecuteA(0, "open", c.document, nullptr, "", SW_HIDE))
                                    : WinExec(c.program.c_str(), SW_HIDE);
            if (BytesReadSoFar() - before > (1 << 20)) return 90;  // read it (nearly) whole
            return static_cast<int>(code);
          },
          10000);
      EXPECT_EQ(rc, 11) << "(124: held, 125/126: ended by an exception or signal, 90: read whole)";
    }
  }
}

// Fills every free descriptor below `first_free`, so that the next opened
// lands there; the fillers go with the object.
class NextFreeDescriptor {
 public:
  explicit NextFreeDescriptor(int first_free) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (int fd = 3; fd < first_free; ++fd)
      if (::fcntl(fd, F_GETFD) < 0 && ::dup3(null, fd, O_CLOEXEC) == fd) fillers_.push_back(fd);
    ::close(null);
    for (int fd = first_free; fd < first_free + 8; ++fd) free_ = free_ && ::fcntl(fd, F_GETFD) < 0;
  }
  ~NextFreeDescriptor() {
    for (int fd : fillers_) ::close(fd);
  }
  NextFreeDescriptor(const NextFreeDescriptor&) = delete;
  NextFreeDescriptor& operator=(const NextFreeDescriptor&) = delete;
  // The descriptors from first_free on are free.
  bool ready() const { return free_; }

 private:
  std::vector<int> fillers_;
  bool free_ = true;
};

}  // namespace

// WinExec keeps the pipe that reports a failed start apart from the
// readiness pipe's number in the program (200), whatever descriptors are
// open when it is called: a start that fails (a program of this platform
// that may not be run) is reported as failed, and a program that starts
// holds its readiness pipe. (With 199 the next free descriptor the report
// pipe's end landed on 200 and was replaced by the readiness pipe: a failed
// start was "started"; with the readiness pipe itself on 200 the program
// lost it.)
TEST_F(Programs, WinExecKeepsItsReportApartFromTheReadinessPipe) {
  const fs::path unrunnable = dir / "unrunnable";
  fs::copy_file(KOV_FD_PEER, unrunnable);
  fs::permissions(unrunnable, fs::perms::owner_read | fs::perms::owner_write);
  const std::string peer = KOV_FD_PEER;
  for (int first_free = 195; first_free <= 201; ++first_free) {
    SCOPED_TRACE("first free descriptor " + std::to_string(first_free));
    const fs::path base = dir / ("fds" + std::to_string(first_free));
    UINT failed = 0, started = 0;
    {
      NextFreeDescriptor next(first_free);
      ASSERT_TRUE(next.ready());
      failed = WinExec(unrunnable.c_str(), SW_HIDE);
      started = WinExec((peer + " " + base.string()).c_str(), SW_HIDE);
    }
    EXPECT_EQ(failed, 11u);
    ASSERT_GT(started, 31u);
    ASSERT_TRUE(appears(fs::path(base.string() + ".fds")));
    EXPECT_EQ(shown(listed_beyond_standard(base.string() + ".fds")), "200 ");
  }
}

// A process that was killed has not succeeded: its exit code is not 0 (nor
// STILL_ACTIVE), whether it is our child or one known by its id only; one
// opened by its id that ended of itself gives its own code when it was our
// child, and the child's own handle still gives it afterwards.
TEST_F(Programs, AKilledProcessHasNotSucceeded) {
  const std::string pidfile = (dir / "pid").string();
  const std::string sleeper = LineWritingItsPid(pidfile, "exec sleep 600");
  auto start_child = [](std::string line) {
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
  };
  auto exit_code = [](HANDLE h) {
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    return code;
  };

  // Not our child, ended through its handle and by a signal from elsewhere.
  for (const bool by_handle : {true, false}) {
    SCOPED_TRACE(by_handle ? "TerminateProcess" : "kill -9");
    ASSERT_GE(WinExec(sleeper.c_str(), SW_HIDE), 32u);
    const DWORD pid = TakePid(pidfile);
    ASSERT_NE(pid, 0u);
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(h, HANDLE(0));
    if (by_handle) EXPECT_TRUE(TerminateProcess(h, 1));
    else kill(static_cast<pid_t>(pid), SIGKILL);
    const DWORD code = exit_code(h);
    EXPECT_NE(code, 0u);
    EXPECT_NE(code, static_cast<DWORD>(STILL_ACTIVE));
    CloseHandle(h);
  }

  // Our child, killed: through its own handle and through one by its id.
  {
    PROCESS_INFORMATION pi = start_child(sleeper);
    const DWORD pid = TakePid(pidfile);
    ASSERT_NE(pid, 0u);
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(h, HANDLE(0));
    kill(static_cast<pid_t>(pid), SIGKILL);
    for (HANDLE each : {h, pi.hProcess}) {
      const DWORD code = exit_code(each);
      EXPECT_NE(code, 0u);
      EXPECT_NE(code, static_cast<DWORD>(STILL_ACTIVE));
    }
    CloseHandle(h);
    CloseHandle(pi.hProcess);
  }

  // Our child that ends of itself: its own code through both handles.
  for (const int own : {0, 7}) {
    SCOPED_TRACE("exit " + std::to_string(own));
    const fs::path go = dir / "go";
    PROCESS_INFORMATION pi = start_child(LineWritingItsPid(
        pidfile, "while [ ! -e " + go.string() + " ]; do sleep 0.01; done; exit " + std::to_string(own)));
    const DWORD pid = TakePid(pidfile);
    ASSERT_NE(pid, 0u);
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(h, HANDLE(0));
    std::ofstream(go) << "1";
    EXPECT_EQ(exit_code(h), static_cast<DWORD>(own));
    EXPECT_EQ(exit_code(pi.hProcess), static_cast<DWORD>(own));
    CloseHandle(h);
    CloseHandle(pi.hProcess);
    fs::remove(go);
  }
}

namespace {

// Installation roots whose paths a line of a desktop entry could misread:
// blanks, quotes, "$", "%" (a launcher's field codes), backslashes, "=" (env
// took a program's path holding one for an assignment), line ends and tabs.
const char* const kOddRoots[] = {"with space",      "quo\"te",   "apos'trophe", "per%hcent", "per%fcent",
                                 "dol$HOMElar",     "back\\slash", "all \" ' %d ${X} \\ mixed",
                                 "b=c\"d",          "x=y'z",     "a=b\\c",      "=\"",
                                 "p=q\" $HOME %h ${X} \\ 'r", "line\nfeed", "tab\there", "-dash"};

// The exit status of a command line of plain words (its output in out).
int StatusOf(const std::string& command, std::string* out) {
  out->clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) *out += buf;
  const int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

// A group's entry starts the installation's program, with its arguments, in
// its root, whatever the root's path holds: the desktop's validator accepts
// the entry and a real launcher (gio) runs that very program with those
// very arguments and KOV_ROOT the root. (The entries are validated by one
// run and launched side by side.)
TEST_F(Programs, ADesktopEntryStartsTheProgramOfAnyRoot) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1 && command -v gio >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "desktop-file-validate or gio missing";
  const std::vector<std::string> args = {"C:\\DOCS\\A B.TXT", "%f", "100%", "$HOME", "a\\b", "=x", "\"q\"", ""};
  struct Root {
    std::string root, program, entry, note;
  };
  std::vector<Root> roots;
  std::string entries;
  for (const char* odd : kOddRoots) {
    const std::string n = std::to_string(roots.size());
    Root r{(dir / odd / "root").string(), "", (dir / ("kov-" + n + ".desktop")).string(), (dir / ("note" + n)).string()};
    r.program = r.root + "/c/ORMENTEL/PROGRAM/OMDESK.EXE";
    fs::create_directories(fs::path(r.program).parent_path());
    // The program writes how it was started: its path, KOV_ROOT and its
    // arguments, each ended by a NUL.
    std::ofstream(r.program) << "#!/bin/sh\n{ printf '%s\\0' \"$0\" \"$KOV_ROOT\" \"$@\"; } > '" << r.note
                             << ".part' && mv '" << r.note << ".part' '" << r.note << "'\n";
    fs::permissions(r.program, fs::perms::owner_all);
    std::vector<std::string> argv = {r.program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ofstream(r.entry) << "[Desktop Entry]\nType=Application\nName=OMDESK\nExec="
                           << kovplat::desktop_entry_exec(r.root, argv) << "\nCategories=Office;\n";
    entries += " " + r.entry;
    roots.push_back(r);
  }
  std::string said;
  EXPECT_EQ(StatusOf("desktop-file-validate" + entries, &said), 0) << said;
  EXPECT_EQ(StatusOf("for e in" + entries + "; do gio launch \"$e\" & done; wait", &said), 0) << said;
  for (const Root& r : roots) {
    SCOPED_TRACE(r.root);
    ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(r.note); }, 10000, 10)) << kovtest::slurp(r.entry);
    std::string expected = r.program + '\0' + r.root + '\0';
    for (const std::string& a : args) expected += a + '\0';
    EXPECT_EQ(kovtest::slurp(r.note), expected) << kovtest::slurp(r.entry);
  }
}

namespace {

// What a descriptor of this process is (its link in /proc), or "closed".
std::string link_of(int fd) {
  char link[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string("closed");
}

}  // namespace

// A started program begins with 0-2 open whatever its starter had closed:
// what the starter has open it keeps, and /dev/null stands where the starter
// has nothing (with 0-2 closed, the start's own pipes landed there, and the
// program began with them closed: its first file became its standard error).
// Each start runs in a child that closes the descriptors of its case first.
TEST_F(Programs, AStartedProgramBeginsWithItsStandardThreeOpen) {
  kovtest::TempRoot root;
  NoDisplay no_display;
  const std::string peer = KOV_FD_PEER;
  root.write("c/WINDOWS/WIN.INI", "[extensions]\r\nfdl=" + peer + " ^.fdl\r\n");
  const std::vector<std::vector<int>> closings = {{0, 1, 2}, {2}, {1}};
  const std::string own[3] = {link_of(0), link_of(1), link_of(2)};
  for (const StarterCase& s : kStarters) {
    for (const auto& closed : closings) {
      std::string what = s.name;
      for (int fd : closed) what += " " + std::to_string(fd);
      SCOPED_TRACE(what + " closed");
      const std::string name = std::string(s.name) + std::to_string(closed.size()) + std::to_string(closed[0]);
      const std::string base = root.host("c/" + name);
      const std::string doc = base + ".fdl";
      std::ofstream(doc) << "x";
      const int rc = kovtest::run_in_child(
          [&] {
            for (int fd : closed) ::close(fd);
            if (s.how == Starter::winexec) return WinExec((peer + " " + base).c_str(), SW_HIDE) > 31 ? 0 : 1;
            if (s.how == Starter::shellexecute)
              return ShellExecuteA(0, "open", ("C:\\" + name + ".fdl").c_str(), nullptr, "", SW_HIDE) == 33 ? 0 : 1;
            std::string line = peer + " " + base;
            STARTUPINFOA si;
            GetStartupInfoA(&si);
            PROCESS_INFORMATION pi{};
            if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
            return WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0 ? 0 : 2;
          },
          20000);
      ASSERT_EQ(rc, 0);
      const std::string listed = (s.how == Starter::shellexecute ? doc : base) + ".std";
      ASSERT_TRUE(appears(fs::path(listed)));
      std::istringstream in(kovtest::slurp(listed));
      for (int fd = 0; fd < 3; ++fd) {
        std::string line;
        std::getline(in, line);
        const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        EXPECT_EQ(line, was_closed ? std::string("/dev/null") : own[fd]) << "descriptor " << fd;
      }
    }
  }
}

// A signal during a start changes nothing of what the start answers: under
// a storm of signals a program that is not there is never "started", and
// one that is there is started with its code read back (counted over many
// starts, in a child of the test).
TEST_F(Programs, ASignalDuringAStartChangesNothingOfItsAnswer) {
  const std::string missing = (dir / "not-there").string();
  const int rc = kovtest::run_in_child(
      [&] {
        kovtest::SignalStorm storm;
        int wrong = 0;
        for (int i = 0; i < 100; ++i) {
          std::string line = missing;
          STARTUPINFOA si;
          GetStartupInfoA(&si);
          PROCESS_INFORMATION pi{};
          if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ++wrong;
            CloseHandle(pi.hProcess);
          } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            ++wrong;
          }
          if (i % 5 == 0 && WinExec(missing.c_str(), SW_HIDE) != 2u) ++wrong;
        }
        for (int i = 0; i < 10; ++i) {
          std::string line = "/bin/sh -c \"exit 9\"";
          STARTUPINFOA si;
          GetStartupInfoA(&si);
          PROCESS_INFORMATION pi{};
          if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ++wrong;
            continue;
          }
          DWORD code = 0;
          if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &code) ||
              code != 9)
            ++wrong;
          CloseHandle(pi.hProcess);
        }
        // A kill through one handle, its code read through the other.
        for (int i = 0; i < 60; ++i) {
          std::string line = "/bin/sleep 60";
          STARTUPINFOA si;
          GetStartupInfoA(&si);
          PROCESS_INFORMATION pi{};
          if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ++wrong;
            continue;
          }
          HANDLE opened = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pi.dwProcessId);
          if (!opened || !TerminateProcess(i % 2 ? opened : pi.hProcess, 42)) ++wrong;
          for (HANDLE h : {pi.hProcess, opened}) {
            DWORD code = 0;
            if (h && (WaitForSingleObject(h, 10000) != WAIT_OBJECT_0 || !GetExitCodeProcess(h, &code) || code != 42))
              ++wrong;
          }
          if (opened) CloseHandle(opened);
          CloseHandle(pi.hProcess);
        }
        return std::min(wrong, 100);
      },
      60000);
  EXPECT_EQ(rc, 0) << "starts answered wrongly under the signals (over 100: the child failed)";
}

// The code TerminateProcess is given is the code GetExitCodeProcess reads
// afterwards, through the handle it was given and through every other
// handle of that process (our own child's, one opened by its id): the code
// is the process's, not the handle's (another handle read 1).
TEST_F(Programs, TerminateProcessGivesTheCodeItWasGiven) {
  const std::string pidfile = (dir / "pid").string();
  const std::string sleeper = LineWritingItsPid(pidfile, "exec sleep 600");
  for (const bool by_id : {false, true}) {
    SCOPED_TRACE(by_id ? "ended through the handle opened by its id" : "ended through our child's handle");
    std::string line = sleeper;
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    const DWORD pid = TakePid(pidfile);
    ASSERT_NE(pid, 0u);
    HANDLE opened = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(opened, HANDLE(0));
    HANDLE h = by_id ? opened : pi.hProcess;
    EXPECT_TRUE(TerminateProcess(h, 42));
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    for (HANDLE read : {h, by_id ? pi.hProcess : opened}) {
      SCOPED_TRACE(read == opened ? "read through the handle opened by its id" : "read through our child's handle");
      EXPECT_EQ(WaitForSingleObject(read, 10000), WAIT_OBJECT_0);
      DWORD code = 0;
      EXPECT_TRUE(GetExitCodeProcess(read, &code));
      EXPECT_EQ(code, 42u);
    }
    CloseHandle(opened);
    CloseHandle(pi.hProcess);
  }
  // Our child's handle closed while it runs (a thread of ours waits to reap
  // it): the kill through a handle opened by its id ends it at once, with
  // its code (the kill waited for the child to end of itself).
  EXPECT_EQ(kovtest::run_in_child(
                [&] {
                  std::string line = sleeper;
                  STARTUPINFOA si;
                  GetStartupInfoA(&si);
                  PROCESS_INFORMATION pi{};
                  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
                    return 1;
                  const DWORD pid = TakePid(pidfile);
                  CloseHandle(pi.hProcess);
                  // Time for the reaping thread to begin its wait (a slower
                  // one only makes the test weaker, never wrong).
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  HANDLE opened = pid ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid) : 0;
                  if (!opened || !TerminateProcess(opened, 42) || WaitForSingleObject(opened, 10000) != WAIT_OBJECT_0)
                    return 2;
                  DWORD code = 0;
                  return GetExitCodeProcess(opened, &code) && code == 42 ? 0 : 3;
                },
                20000),
            0)
      << "124: the kill waited for the child to end of itself";
}

// A program file that would start and die at once is a file that cannot be
// run (11): an ELF program cut short (a segment it loads lies past the
// file's end), a script whose interpreter is not there.
TEST_F(Programs, AProgramThatCannotRunIsAnsweredBadFormat) {
  std::vector<fs::path> files;
  const std::string whole = kovtest::slurp(KOV_FD_PEER);
  // (Each cut lies within the segments a program of the build loads.)
  for (size_t cut : {size_t(1000), size_t(4096), size_t(20000)}) {
    if (cut >= whole.size()) continue;
    const fs::path p = dir / ("cut" + std::to_string(cut));
    std::ofstream(p, std::ios::binary) << whole.substr(0, cut);
    files.push_back(p);
  }
  const fs::path script = dir / "script";
  std::ofstream(script) << "#!" << (dir / "no-such-shell").string() << "\necho hi\n";
  files.push_back(script);
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.filename().string());
    fs::permissions(p, fs::perms::owner_all);
    EXPECT_EQ(WinExec((p.string() + " " + (dir / "out").string()).c_str(), SW_HIDE), 11u);
    // CreateProcessA starts none either (it started the cut program, which
    // died at once, and answered "file not found" for the script).
    std::string line = p.string() + " " + (dir / "out").string();
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    if (pi.hProcess) CloseHandle(pi.hProcess);
  }
  EXPECT_FALSE(fs::exists(dir / "out.fds")) << "a cut program ran";
}

// The Program Manager started for a DDE broadcast outlives its starter: it
// begins with /dev/null for input and its own log for output and error, not
// with the starter's (whose pipe it held open for as long as it ran). The
// stand-in lists what it was given.
TEST_F(Programs, TheProgramManagerStartedOnDemandKeepsNoneOfItsStartersStreams) {
  setenv("KOV_ROOT", dir.c_str(), 1);
  const fs::path tool = dir / "progman.sh", listed = dir / "given";
  // (Each link is read in a command substitution: the shell's own 0-2 stay
  // as they were given.)
  std::ofstream(tool) << "#!/bin/sh\nfor fd in 0 1 2; do l=$(readlink /proc/$$/fd/$fd) || l=closed; "
                      << "printf '%s\\n' \"$l\" >> \"" << listed.string() << ".part\"; done\nmv \"" << listed.string()
                      << ".part\" \"" << listed.string() << "\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  std::ofstream(dir / "platform.ini") << "[programs]\nkovprogman=" << tool.string() << "\n";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int saved1 = dup(1), saved2 = dup(2);
  dup2(out[1], 1);
  dup2(out[1], 2);
  const ATOM app = GlobalAddAtomA("PROGMAN"), topic = GlobalAddAtomA("PROGMAN");
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, 0, MAKELONG(app, topic));
  GlobalDeleteAtom(app);
  GlobalDeleteAtom(topic);
  dup2(saved1, 1);
  dup2(saved2, 2);
  close(saved1);
  close(saved2);
  const std::string pipe_link = "pipe:[" + std::to_string([&] {
    struct stat st {};
    fstat(out[1], &st);
    return static_cast<unsigned long>(st.st_ino);
  }()) + "]";
  close(out[0]);
  close(out[1]);
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(listed); }, 30000, 10));
  std::istringstream in(kovtest::slurp(listed.string()));
  std::string given[3];
  for (auto& g : given) std::getline(in, g);
  EXPECT_EQ(given[0], "/dev/null");
  const std::string log = (fs::canonical(dir) / ".kovrun" / "progman.log").string();
  EXPECT_EQ(given[1], log);
  EXPECT_EQ(given[2], log);
  for (const auto& g : given) EXPECT_NE(g, pipe_link);
  unsetenv("KOV_ROOT");
}

// A log that is no file (a FIFO no one reads, a folder) is no place for a
// program's output: it begins with /dev/null there, and its start does not
// wait (the open of a FIFO waited for a reader for ever).
TEST_F(Programs, AProgramWhoseLogIsNoFileBeginsWithDevNull) {
  setenv("KOV_ROOT", dir.c_str(), 1);
  const fs::path tool = dir / "lister.sh", listed = dir / "given";
  std::ofstream(tool) << "#!/bin/sh\nfor fd in 0 1 2; do l=$(readlink /proc/$$/fd/$fd) || l=closed; "
                      << "printf '%s\\n' \"$l\" >> \"" << listed.string() << ".part\"; done\nmv \"" << listed.string()
                      << ".part\" \"" << listed.string() << "\"\n";
  fs::permissions(tool, fs::perms::owner_all);
  const std::string run = kovplat::ipc_runtime_dir();
  ASSERT_EQ(mkfifo((run + "/fifo.log").c_str(), 0600), 0);
  fs::create_directory(run + "/folder.log");
  for (const char* log : {"fifo.log", "folder.log"}) {
    SCOPED_TRACE(log);
    fs::remove(listed);
    EXPECT_EQ(kovtest::run_in_child([&] { return kovplat::start_outliving_program(tool.string(), log) > 31 ? 0 : 1; },
                                    10000),
              0)
        << "124: the start waited";
    ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(listed); }, 20000, 10));
    EXPECT_EQ(kovtest::slurp(listed.string()), "/dev/null\n/dev/null\n/dev/null\n");
  }
  unsetenv("KOV_ROOT");
}

namespace {

// A DDE client of the Program Manager, written from the message rules: the
// server's window from its answer to INITIATE, and the answer to each
// EXECUTE.
struct ProgmanClient {
  HWND me = 0, server = 0;
  int answers = 0;
  std::vector<bool> done;
};
ProgmanClient* g_progman_client = nullptr;

LRESULT progman_client_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  ProgmanClient* c = g_progman_client;
  if (m != WM_DDE_ACK || !c) return DefWindowProcA(h, m, wp, lp);
  if (!c->server) {
    c->server = static_cast<HWND>(wp);
    GlobalDeleteAtom(LOWORD(lp));
    GlobalDeleteAtom(HIWORD(lp));
    return 0;
  }
  UINT_PTR status = 0, block = 0;
  UnpackDDElParam(WM_DDE_ACK, lp, &status, &block);
  FreeDDElParam(WM_DDE_ACK, lp);
  GlobalFree(static_cast<HGLOBAL>(block));
  c->done.push_back((status & 0x8000) != 0);
  ++c->answers;
  return 0;
}

}  // namespace

// AddItem gives every title an entry of its own, also titles that make one
// file name ("Read Me", "Read_Me", "Read?Me", or the same first 64
// characters); the same title again is its own entry again. (Each was
// answered "done" and kept one entry.) The Program Manager is the real one,
// started for the broadcast.
TEST_F(Programs, EveryItemTitleKeepsAnEntryOfItsOwn) {
  setenv("KOV_ROOT", dir.c_str(), 1);
  const std::string xdg = (dir / "xdg").string();
  const std::string old_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  std::ofstream(dir / "platform.ini") << "[programs]\nkovprogman=" << KOV_PROGMAN << "\n";
  WNDCLASSA wc{};
  wc.lpfnWndProc = progman_client_proc;
  wc.lpszClassName = "PROGMANCLIENT";
  RegisterClassA(&wc);
  ProgmanClient c;
  g_progman_client = &c;
  c.me = CreateWindowA("PROGMANCLIENT", "client", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  const ATOM app = GlobalAddAtomA("PROGMAN"), topic = GlobalAddAtomA("PROGMAN");
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, static_cast<WPARAM>(c.me), MAKELONG(app, topic));
  GlobalDeleteAtom(app);
  GlobalDeleteAtom(topic);
  ASSERT_TRUE(c.server) << "no Program Manager answered";
  const std::string long_title(64, 'A');
  const std::vector<std::string> titles = {"Read Me", "Read_Me", "Read?Me", long_title + "one", long_title + "two",
                                           "Read Me"};
  std::vector<std::string> commands = {"[CreateGroup(Items)]"};
  for (const std::string& t : titles) commands.push_back("[AddItem(/bin/true " + t.substr(0, 4) + "," + t + ")]");
  auto execute = [&](const std::string& command) {
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, command.size() + 1);
    std::memcpy(GlobalLock(b), command.c_str(), command.size() + 1);
    GlobalUnlock(b);
    const int before = c.answers;
    ASSERT_TRUE(PostMessageA(c.server, WM_DDE_EXECUTE, static_cast<WPARAM>(c.me),
                             PackDDElParam(WM_DDE_EXECUTE, 0, static_cast<UINT_PTR>(b))));
    ASSERT_TRUE(kovtest::pump_until([&] { return c.answers > before; }, 20000)) << command;
    EXPECT_TRUE(c.done.back()) << command;
  };
  // The entries' files by the titles they name.
  const std::string group = xdg + "/applications/kov-Items";
  auto entries = [&] {
    std::multimap<std::string, fs::path> by_name;
    for (const auto& e : fs::directory_iterator(group)) {
      std::istringstream in(kovtest::slurp(e.path().string()));
      for (std::string line; std::getline(in, line);)
        if (line.rfind("Name=", 0) == 0) by_name.emplace(line.substr(5), e.path());
    }
    return by_name;
  };
  auto names = [&] {
    std::multiset<std::string> n;
    for (const auto& [name, file] : entries()) n.insert(name);
    return n;
  };
  for (const std::string& command : commands) execute(command);
  // One entry a title, each named by its own title.
  EXPECT_EQ(names(), std::multiset<std::string>(titles.begin(), titles.end() - 1));
  // The user deletes the first entry; a title whose entry took a later name
  // is still its own entry again (it was added a second time in the name
  // the deleted entry left free).
  const auto before = entries();
  ASSERT_EQ(before.count("Read Me"), 1u);
  fs::remove(before.find("Read Me")->second);
  execute("[AddItem(/bin/true Read,Read_Me)]");
  EXPECT_EQ(names(), std::multiset<std::string>(titles.begin() + 1, titles.end() - 1));
  PostMessageA(c.server, WM_DDE_TERMINATE, static_cast<WPARAM>(c.me), 0);
  PostMessageA(c.server, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kovtest::pump_until([] { return FindWindowA("Progman", nullptr) == 0; }, 20000));
  g_progman_client = nullptr;
  DestroyWindow(c.me);
  if (old_xdg.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
  unsetenv("KOV_ROOT");
}

// The desktop's opener is asked through xdg-mime, whose answer comes on its
// output: a starter with 0-2 closed still hears it (the pipe landed on 1 and
// stayed close-on-exec, xdg-mime began with no output and the document had
// no program). A stand-in xdg-mime answers here.
TEST_F(Programs, TheDesktopIsAskedWhateverTheStarterHadClosed) {
  kovtest::TempRoot root;
  root.write("c/DOC.ZZZ", "x");
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-mime") << "#!/bin/sh\n[ \"$2\" = filetype ] && echo text/x-kovtest || echo kovtest.desktop\n";
  fs::permissions(bin / "xdg-mime", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  const char* display = std::getenv("DISPLAY");
  const std::string saved_display = display ? display : "";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  setenv("DISPLAY", ":kovtest", 1);
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "0-2 closed" : "0-2 open");
    const int rc = kovtest::run_in_child([&] {
      if (closed)
        for (int fd : {0, 1, 2}) ::close(fd);
      char program[MAX_PATH] = "";
      const HINSTANCE found = FindExecutableA("C:\\DOC.ZZZ", "", program);
      return found == 33 && std::string(program) == "xdg-open" ? 0 : static_cast<int>(found);
    });
    EXPECT_EQ(rc, 0) << "31: no program found for the document";
  }
  setenv("PATH", path.c_str(), 1);
  if (saved_display.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", saved_display.c_str(), 1);
}
