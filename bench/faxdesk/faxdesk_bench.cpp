// A refresh of the fax queue window over 1000 records against a bare scan of
// the same queue file; the ratio of the two times is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>

#include "kovlib2.h"
#include "kovsf.h"
#include "kovtestfix.h"

namespace {

constexpr int kRecords = 1000;

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The wall time fn takes; its processor time (this thread's) is added to cpu.
double seconds(const std::function<void()>& fn, double* cpu) {
  const double c0 = cpu_now();
  auto t0 = std::chrono::steady_clock::now();
  fn();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *cpu += cpu_now() - c0;
  return wall;
}

// state.range(0): 0 the queue is unchanged between refreshes, 1 a record in
// its middle is held before one refresh and queued again before the next.
void BM_QueueRefresh(benchmark::State& state) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  for (const char* d : {"DATA", "TEMP", "PROGRAM", "SEND", "DOCS"}) root.write(std::string("c/ORMENTEL/") + d + "/.keep", "");
  root.write("c/ORMENTEL/DATA/OMDESK.INI", "[GENERAL]\r\nUSERNAME=Bench\r\n");
  root.write("c/ORMENTEL/DOCS/NOTE.TXT", "note\r\n");
  HULINFO ctx = 0;
  UL_open(&ctx);
  UL_setenvpath(ctx);
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  LoadLibrary("KOVDLG.DLL");
  DWORD inst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &inst);
  PD_open(ctx);
  L2_start(ctx);
  PDFILEENTRY e{};
  e.type = 2;
  std::snprintf(e.name, sizeof e.name, "C:\\ORMENTEL\\DOCS\\NOTE.TXT");
  PDSENDPARM parm{};
  for (int i = 0; i < kRecords; ++i) {
    std::snprintf(parm.recipient, sizeof parm.recipient, "Recipient %04d", i);
    PD_sendfax(ctx, &e, 1, "5550100", &parm);
  }
  HWND wnd = 0;
  PD_wndqueue(ctx, &wnd);
  double ours = 0, bare = 0, ours_cpu = 0, bare_cpu = 0;
  long rounds = 0;
  QUEUEREC changing{};
  {
    QUEUEFIND f{};
    FQ_queuefindopen(ctx, &f);
    SHORT found = 0;
    for (int i = 0; i < kRecords / 2 && FQ_queuefindnext(ctx, &f, &changing, &found) == 0 && found; ++i) {
    }
    FQ_queuefindclose(ctx, &f);
  }
  for (auto _ : state) {
    if (state.range(0)) {
      changing.status = changing.status == 'U' ? 'Q' : 'U';
      PD_updatequeuerec(ctx, &changing);
    }
    ours += seconds([&] { SendMessageA(wnd, ORM_QUEUECHANGED, 0, 0); }, &ours_cpu);
    bare += seconds([&] {
      QUEUEFIND f{};
      FQ_queuefindopen(ctx, &f);
      QUEUEREC r;
      SHORT found = 0;
      long n = 0;
      while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) ++n;
      FQ_queuefindclose(ctx, &f);
      benchmark::DoNotOptimize(n);
    }, &bare_cpu);
    ++rounds;
  }
  state.counters["lines"] = static_cast<double>(SendDlgItemMessageA(wnd, 110, LB_GETCOUNT, 0, 0));
  state.counters["refresh_s"] = ours / static_cast<double>(rounds);
  state.counters["scan_s"] = bare / static_cast<double>(rounds);
  state.counters["refresh_over_scan"] = ours / bare;
  // The same on processor time: steadier on a busy machine.
  state.counters["cpu_refresh_over_scan"] = ours_cpu / bare_cpu;
  DestroyWindow(wnd);
  L2_shutdown();
  PD_close(ctx);
  UL_close(ctx);
  FreeLibrary(lang);
}
BENCHMARK(BM_QueueRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
