// The demonstrations stop cleanly on a signal: SIGINT or SIGTERM in the
// middle of a run ends the demo with 128 + the signal, its temporary folder
// is gone and no program or simulated modem it started is left. The test
// takes in the demo's orphans (a child subreaper), so a process the demo
// left behind would be seen here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kovtestfix.h"

namespace fs = std::filesystem;

namespace {

struct Stop {
  const char* name;
  const char* program;
  const char* running;  // a line of its output once its programs and modems run
  int signal;
};

class DemoSignal : public ::testing::TestWithParam<Stop> {
 protected:
  // Processes the demo left behind (ours as the subreaper) are ended, so
  // the next row starts clean, also after a failure.
  void TearDown() override {
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string stat = kovtest::slurp(e.path().string() + "/stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 4 >= stat.size()) continue;
      long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
      if (ppid == getpid()) kill(static_cast<pid_t>(std::strtol(e.path().filename().c_str(), nullptr, 10)), SIGKILL);
    }
    kovtest::wait_until([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 5000, 20);
  }
};

TEST_P(DemoSignal, EndsChildrenAndRemovesTheFolder) {
  const Stop& s = GetParam();
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  kovtest::TempDir base("demosignal");
  const std::string tmp = base.make_sub("tmp");  // the demo's $TMPDIR
  const std::string out = base.path() + "/out.txt";
  const char* bin = std::getenv("KOV_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "run me through ctest";
  const std::string exe = std::string(bin) + "/" + s.program;
  pid_t demo = fork();
  if (demo == 0) {
    setenv("TMPDIR", tmp.c_str(), 1);
    FILE* f = std::freopen(out.c_str(), "w", stdout);
    if (!f) _exit(127);
    dup2(1, 2);
    execl(exe.c_str(), exe.c_str(), "--speed", "8", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(demo, 0);
  bool running = kovtest::wait_until([&] { return kovtest::slurp(out).find(s.running) != std::string::npos; },
                                     60000, 50);
  EXPECT_TRUE(running) << kovtest::slurp(out);
  EXPECT_FALSE(fs::is_empty(tmp)) << "the demo's temporary folder";
  kill(demo, s.signal);
  int status = -1;
  bool ended = kovtest::wait_until([&] { return waitpid(demo, &status, WNOHANG) == demo; }, 60000, 20);
  if (!ended) {
    kill(demo, SIGKILL);
    waitpid(demo, &status, 0);
  }
  ASSERT_TRUE(ended) << kovtest::slurp(out);
  ASSERT_TRUE(WIFEXITED(status)) << kovtest::slurp(out);
  EXPECT_EQ(WEXITSTATUS(status), 128 + s.signal) << kovtest::slurp(out);
  EXPECT_NE(kovtest::slurp(out).find(s.signal == SIGINT ? "SIGINT: stopping" : "SIGTERM: stopping"),
            std::string::npos)
      << kovtest::slurp(out);
  EXPECT_TRUE(fs::is_empty(tmp)) << "left: " << (fs::is_empty(tmp) ? "" : fs::directory_iterator(tmp)->path().string());
  // Nothing the demo started is left: its orphans would be ours now.
  bool none = kovtest::wait_until(
      [] {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
      },
      5000, 20);
  EXPECT_TRUE(none) << "a program or simulated modem of the demo is still running";
}

INSTANTIATE_TEST_SUITE_P(
    Stops, DemoSignal,
    ::testing::Values(Stop{"OmdeskdemoSigint", "omdeskdemo", "OMDESK serves line 1", SIGINT},
                      Stop{"OmdeskdemoSigterm", "omdeskdemo", "OMDESK serves line 2", SIGTERM},
                      Stop{"KovdemoSigterm", "kovdemo", "modem ready", SIGTERM}),
    [](const ::testing::TestParamInfo<Stop>& i) { return std::string(i.param.name); });

}  // namespace
