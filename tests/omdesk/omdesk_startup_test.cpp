// Why omdesk did not start, in words: every cause that ends the program
// before its main window prints "omdesk: <number> <text>" (KOVERR's, with the
// file it names, or the start's own words for a bad line number) and
// what it looked for on standard error and exits 1; --help exits 0 and a
// usage error 2.
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// The program with the arguments; its standard error (standard output goes
// with it) and exit status, bounded by 60 s.
Outcome omdesk(const std::vector<std::string>& args) {
  Outcome r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    std::string exe = std::string(std::getenv("KOV_BIN_DIR")) + "/omdesk";
    std::vector<const char*> argv{exe.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(exe.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[512];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      r.err.append(buf, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

class Startup : public ::testing::Test {
 protected:
  kovtest::TempRoot root_{"omstart"};
  void SetUp() override { setenv("KOV_HEADLESS", "1", 1); }
  // A whole installation of one line, its port mapped to device.
  void Install(const std::string& device) {
    root_.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* d : {"PROGRAM", "SEND", "RECEIVE", "TEMP"}) root_.write(std::string("c/ORMENTEL/") + d + "/.keep", "");
    std::string src = std::getenv("KOV_SOURCE_DIR");
    root_.write("c/ORMENTEL/DATA/OMDESK.INI", kovtest::slurp(src + "/testing/fixtures/omdesk/OMDESK.INI"));
    root_.write("c/ORMENTEL/DATA/REPORT.INI", kovtest::slurp(src + "/faxdesk/report/REPORT.INI"));
    root_.write("platform.ini", "[COMM]\nCOM1=" + device + "\n");
  }
};

TEST_F(Startup, ErrorsInWords) {
  const std::string r = root_.path();
  // A pty whose device another program holds.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string held = ttyname(slave);
  ASSERT_EQ(flock(slave, LOCK_EX | LOCK_NB), 0);
  struct Case {
    const char* cause;
    std::function<void()> make;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each on standard error
  };
  // An installation whose line's port setting reads value.
  auto comport = [&](const std::string& value) {
    return [&, value] {
      Install("/nonexistent/tty");
      std::string ini = kovtest::slurp(r + "/c/ORMENTEL/DATA/OMDESK.INI");
      ini.replace(ini.find("COMPORT=1"), 9, "COMPORT=" + value);
      root_.write("c/ORMENTEL/DATA/OMDESK.INI", ini);
    };
  };
  const std::vector<Case> cases = {
      {"no installation", [] {}, {},
       {"omdesk: 13990 Cannot find FAX.ini", "looked for C:\\WINDOWS\\FAX.ini (" + r + "/c/WINDOWS/FAX.ini)",
        "installation under " + r + " (KOV_ROOT)"}},
      {"no settings of the line",
       [&] {
         Install("/nonexistent/tty");
         std::remove((r + "/c/ORMENTEL/DATA/OMDESK.INI").c_str());
       },
       {},
       {"omdesk: 13002 General system error - C:\\ORMENTEL\\DATA\\OMDESK.INI is missing",
        "looked for the line's settings C:\\ORMENTEL\\DATA\\OMDESK.INI (" + r + "/c/ORMENTEL/DATA/OMDESK.INI)"}},
      {"a line the installation lacks", [&] { Install("/nonexistent/tty"); }, {"7"},
       {"omdesk: 900 Line 7 is not a line of this installation: give a line from 1 to 1",
        "looked for line 7 of the installation's 1 line(s)"}},
      {"a line that is not a number", [&] { Install("/nonexistent/tty"); }, {"x"},
       {"omdesk: 900 \"x\" is not a line number: give a line from 1 to 1"}},
      {"a missing port", [&] { Install("/nonexistent/tty"); }, {},
       {"omdesk: 8105 The communication port cannot be opened.",
        "looked for the modem on COM1 (COMPORT=1 in [KOVFAX1] of C:\\ORMENTEL\\DATA\\OMDESK.INI (" + r +
            "/c/ORMENTEL/DATA/OMDESK.INI)), device /nonexistent/tty (COM1= in section [COMM] of " + r +
            "/platform.ini)"}},
      // A port setting that is no port is said to be so; the device's
      // source is named as it is (the default mapping, with or without a file).
      {"a port setting above 4", comport("9"), {},
       {"looked for the modem on COM4 (COMPORT=9 in [KOVFAX1] of C:\\ORMENTEL\\DATA\\OMDESK.INI",
        "): not a port this program can use, which is 1 to 4; COM4 is taken), device /dev/ttyS3 (the default for "
        "COM4: section [COMM] of " + r + "/platform.ini has no COM4=)"}},
      {"a port setting that is no number and no platform.ini",
       [&] {
         comport("abc")();
         std::remove((r + "/platform.ini").c_str());
       },
       {},
       {"looked for the modem on COM1 (COMPORT=abc in [KOVFAX1]",
        "): not a number; COM1 is taken), device /dev/ttyS0 (the default for "
        "COM1: there is no " + r + "/platform.ini to map it)"}},
      // Each value that is no port is named, with the port taken for it,
      // also before the port is tried (a start that succeeds says it too).
      {"a port setting of 0", comport("0"), {},
       {"omdesk: line 1: COMPORT=0 in [KOVFAX1] of C:\\ORMENTEL\\DATA\\OMDESK.INI (" + r +
            "/c/ORMENTEL/DATA/OMDESK.INI): not a port this program can use, which is 1 to 4; COM1 is taken\n",
        "looked for the modem on COM1 (COMPORT=0 in [KOVFAX1]",
        "): not a port this program can use, which is 1 to 4; COM1 is taken)"}},
      {"a port setting of -1", comport("-1"), {},
       {"omdesk: line 1: COMPORT=-1 in [KOVFAX1]", "not a port this program can use, which is 1 to 4; COM1 is taken\n",
        "(COMPORT=-1 in [KOVFAX1]"}},
      {"a port setting past 16 bits", comport("65537"), {},
       {"omdesk: line 1: COMPORT=65537 in [KOVFAX1]",
        "not a port this program can use, which is 1 to 4; COM1 is taken\n", "(COMPORT=65537 in [KOVFAX1]"}},
      {"an empty port setting", comport(""), {},
       {"omdesk: line 1: COMPORT= in [KOVFAX1]", "OMDESK.INI): empty, not a number; COM1 is taken\n",
        "looked for the modem on COM1 (COMPORT= in [KOVFAX1]"}},
      {"a port setting with a letter after its digit", comport("1x"), {},
       {"omdesk: line 1: COMPORT=1x in [KOVFAX1]", "OMDESK.INI): not a number; COM1 is taken\n",
        "looked for the modem on COM1 (COMPORT=1x in [KOVFAX1]"}},
      {"a held port", [&] { Install(held); }, {"1"},
       {"omdesk: 8107 The communication port cannot be opened.", "looked for the modem on COM1 (COMPORT=1 in [KOVFAX1] of", "device " + held + " (COM1= in section [COMM]"}},
      // the line's own port is named, not the COM1 the program starts with
      {"the line's port is COM2",
       [&] {
         comport("2")();
         root_.write("platform.ini", "[COMM]\nCOM1=/nonexistent/tty\nCOM2=/nonexistent/tty2\n");
       },
       {},
       {"omdesk: 8105 The communication port cannot be opened.",
        "looked for the modem on COM2 (COMPORT=2 in [KOVFAX1] of", "device /nonexistent/tty2 (COM2= in section [COMM] of " + r + "/platform.ini)"}},

      // A leading zero spells the same port: no complaint.
      {"the line's port is COM2 spelled 02",
       [&] {
         comport("02")();
         root_.write("platform.ini", "[COMM]\nCOM1=/nonexistent/tty\nCOM2=/nonexistent/tty2\n");
       },
       {},
       {"omdesk: 8105 The communication port cannot be opened.",
        "looked for the modem on COM2 (COMPORT=02 in [KOVFAX1] of C:\\ORMENTEL\\DATA\\OMDESK.INI (" + r +
            "/c/ORMENTEL/DATA/OMDESK.INI)), device /nonexistent/tty2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    c.make();
    Outcome run = omdesk(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    for (const std::string& l : c.lines) EXPECT_NE(run.err.find(l), std::string::npos) << l << "\n" << run.err;
    // Never a number without words, nor the cancel of the modem's dialog
    // after the port's failure.
    for (const char* never : {"Undocumented", "User abort"})
      EXPECT_EQ(run.err.find(never), std::string::npos) << never << "\n" << run.err;
    if (std::string(c.cause).rfind("the line's port is COM2", 0) == 0) {
      EXPECT_EQ(run.err.find("COM1"), std::string::npos) << run.err;
      for (const char* never : {"not a port", "not a number"})
        EXPECT_EQ(run.err.find(never), std::string::npos) << never << "\n" << run.err;
    }
  }
  close(slave);
  close(master);
}

TEST_F(Startup, HelpAndUsage) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* shows;
  } cases[] = {{{"--help"}, 0, "usage: omdesk [LINE] [--show N]"},
               {{"-h"}, 0, "usage: omdesk"},
               {{"--show"}, 2, "--show wants a show command"},
               {{"--show", "x"}, 2, "--show wants a show command"},
               {{"--show", "12"}, 2, "--show wants a show command"},
               {{"--bogus"}, 2, "unknown option --bogus"},
               {{"1", "2"}, 2, "usage: omdesk"}};
  for (const auto& c : cases) {
    Outcome run = omdesk(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << "\n" << run.err;
    EXPECT_NE(run.err.find(c.shows), std::string::npos) << run.err;
  }
}

}  // namespace
