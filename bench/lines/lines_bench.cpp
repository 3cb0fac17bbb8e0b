// lines: N OMDESKs (1, 2, 5, 10, 32) on N simulated data/fax modems of one
// installation sending at least 50 fax jobs of 1-3 pages that another
// process queued, at line speed 8 (50 rounded up to a whole number of jobs
// a line, so that every line has the same share and the run does not end
// on a few lines' second job). Reported per N: jobs per minute and its ratio to
// one line (goal: at least 0.8 x N), each OMDESK's CPU while idle and while
// sending (per cent of a core; goal idle: under 0.5), resident memory per
// line, and an idle line's wake-ups a second. A voice line at real-time
// speed reports its wake-ups a second while idle and while it plays its
// greeting to a caller (voluntary context switches of all its threads).
#include "lines_fixture.h"

#include "kovtestfix.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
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

// Voluntary context switches of every thread of a process: how often it
// went to sleep, so how often it woke.
long wakeups(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& t : std::filesystem::directory_iterator(tasks)) {
    std::ifstream f(t.path() / "status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atol(line.c_str() + 24);
  }
  return total;
}

long total_wakeups(Installation& in) {
  long n = 0;
  for (int line = 1; line <= in.lines(); ++line) n += wakeups(in.program(line)->pid());
  return n;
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
    const long woke0 = total_wakeups(in);
    const auto idle_start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - idle_start < std::chrono::seconds(kIdleSeconds)) {
      in.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double idle_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - idle_start).count();
    const double idle_cpu = (total_cpu(in) - idle0) / idle_wall / n * 100.0;
    const double idle_wakeups = static_cast<double>(total_wakeups(in) - woke0) / idle_wall / n;

    const double send0 = total_cpu(in);
    const int jobs = (kJobs + n - 1) / n * n;
    const auto start = std::chrono::steady_clock::now();
    if (!in.queue_jobs("B", jobs)) {
      state.SkipWithError("the jobs could not be queued");
      break;
    }
    const bool done = kovtest::wait_until(
        [&] {
          in.pump();
          return in.sent("B", jobs) == jobs;
        },
        1800 * 1000, 250);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
      state.SkipWithError("not every job was sent");
      break;
    }
    state.SetIterationTime(wall);
    const double rate = jobs / wall * 60.0;
    if (n == 1) g_one_line_rate = rate;
    long rss = 0;
    for (int line = 1; line <= n; ++line) rss += rss_kb(in.program(line)->pid());
    state.counters["jobs_per_min"] = rate;
    state.counters["ratio_to_one_line"] = g_one_line_rate > 0 ? rate / g_one_line_rate : 0;
    state.counters["idle_cpu_pct_per_line"] = idle_cpu;
    state.counters["idle_wakeups_per_s_per_line"] = idle_wakeups;
    state.counters["send_cpu_pct_per_line"] = (total_cpu(in) - send0) / wall / n * 100.0;
    state.counters["rss_kb_per_line"] = static_cast<double>(rss) / n;
  }
}
BENCHMARK(BM_Lines)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One voice line at real-time speed: wake-ups a second while it waits for
// calls, and while it plays its greeting to a caller who stays silent.
void BM_VoiceLineWakeups(benchmark::State& state) {
  constexpr int kWindow = 10;
  for (auto _ : state) {
    kovtest::TempDir dir("linesbench");
    Installation in(dir.path(), 1, 1, "1");
    if (!in.ok() || !in.start_all(120000)) {
      state.SkipWithError("the line did not come up");
      break;
    }
    const pid_t pid = in.program(1)->pid();
    auto rate = [&](auto&& during) {
      const long w0 = wakeups(pid);
      const double c0 = cpu_seconds(pid);
      const auto t0 = std::chrono::steady_clock::now();
      during();
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      return std::make_pair(static_cast<double>(wakeups(pid) - w0) / wall, (cpu_seconds(pid) - c0) / wall * 100.0);
    };
    auto wait_window = [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kWindow);
      while (std::chrono::steady_clock::now() < until) {
        in.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    };
    const auto idle = rate(wait_window);
    in.modem(1).request("SCRIPT wait 60000; hangup");
    in.modem(1).request("RING 5550100 CALLER");
    const bool answered = kovtest::wait_until(
        [&] {
          in.pump();
          return modemsim::ControlClient::field(in.modem(1).request("STATUS"), "hook") == "off";
        },
        60000, 100);
    if (!answered) {
      state.SkipWithError("the call was not answered");
      break;
    }
    const auto playing = rate(wait_window);
    state.SetIterationTime(2.0 * kWindow);
    state.counters["idle_wakeups_per_s"] = idle.first;
    state.counters["idle_cpu_pct"] = idle.second;
    state.counters["greeting_wakeups_per_s"] = playing.first;
    state.counters["greeting_cpu_pct"] = playing.second;
  }
}
BENCHMARK(BM_VoiceLineWakeups)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
