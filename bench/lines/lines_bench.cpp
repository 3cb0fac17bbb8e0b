// lines: N OMDESKs (1, 2, 5, 10) on N simulated data/fax modems of one
// installation sending 50 fax jobs of 1-3 pages that another process
// queued, at line speed 8. Reported per N: jobs per minute and its ratio to
// one line (goal: at least 0.8 x N), each OMDESK's CPU while idle and while
// sending (per cent of a core; goal idle: under 0.5), resident memory per
// line.
#include "lines_fixture.h"

#include "kovtestfix.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using lines::Installation;

constexpr int kJobs = 50;
constexpr int kIdleSeconds = 20;

// CPU seconds a process has used (user and system).
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(f, stat);
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

double total_cpu(Installation& in) {
  double s = 0;
  for (int line = 1; line <= in.lines(); ++line) s += cpu_seconds(in.program(line)->pid());
  return s;
}

double g_one_line_rate = 0;

void BM_Lines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    kovtest::TempDir dir("linesbench");
    Installation in(dir.path(), n, 0, "8");
    if (!in.ok() || !in.start_all(120000)) {
      state.SkipWithError("the lines did not come up");
      break;
    }
    for (int line = 1; line <= n; ++line) in.modem(line).request("IDENT BENCH FAR END");
    // Idle: every line waits for calls and looks into the queue.
    const double idle0 = total_cpu(in);
    const auto idle_start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - idle_start < std::chrono::seconds(kIdleSeconds)) {
      in.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double idle_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - idle_start).count();
    const double idle_cpu = (total_cpu(in) - idle0) / idle_wall / n * 100.0;

    const double send0 = total_cpu(in);
    const auto start = std::chrono::steady_clock::now();
    if (!in.queue_jobs("B", kJobs)) {
      state.SkipWithError("the jobs could not be queued");
      break;
    }
    const bool done = kovtest::wait_until(
        [&] {
          in.pump();
          return in.sent("B", kJobs) == kJobs;
        },
        1800 * 1000, 250);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
      state.SkipWithError("not every job was sent");
      break;
    }
    state.SetIterationTime(wall);
    const double rate = kJobs / wall * 60.0;
    if (n == 1) g_one_line_rate = rate;
    long rss = 0;
    for (int line = 1; line <= n; ++line) rss += rss_kb(in.program(line)->pid());
    state.counters["jobs_per_min"] = rate;
    state.counters["ratio_to_one_line"] = g_one_line_rate > 0 ? rate / g_one_line_rate : 0;
    state.counters["idle_cpu_pct_per_line"] = idle_cpu;
    state.counters["send_cpu_pct_per_line"] = (total_cpu(in) - send0) / wall / n * 100.0;
    state.counters["rss_kb_per_line"] = static_cast<double>(rss) / n;
  }
}
BENCHMARK(BM_Lines)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
