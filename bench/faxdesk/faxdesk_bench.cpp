// A refresh of the fax queue window over 1000 records against a bare scan of
// the same queue file; the ratio of the two times is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "kovlib2.h"
#include "kovsf.h"
#include "kovtestfix.h"

namespace {

constexpr int kRecords = 1000;
constexpr UINT kQueueChanged = 0x6FF3;

double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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
  double ours = 0, bare = 0;
  long rounds = 0;
  for (auto _ : state) {
    ours += seconds([&] { SendMessageA(wnd, kQueueChanged, 0, 0); });
    bare += seconds([&] {
      QUEUEFIND f{};
      FQ_queuefindopen(ctx, &f);
      QUEUEREC r;
      SHORT found = 0;
      long n = 0;
      while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) ++n;
      FQ_queuefindclose(ctx, &f);
      benchmark::DoNotOptimize(n);
    });
    ++rounds;
  }
  state.counters["lines"] = static_cast<double>(SendDlgItemMessageA(wnd, 110, LB_GETCOUNT, 0, 0));
  state.counters["refresh_s"] = ours / static_cast<double>(rounds);
  state.counters["scan_s"] = bare / static_cast<double>(rounds);
  state.counters["refresh_over_scan"] = ours / bare;
  DestroyWindow(wnd);
  L2_shutdown();
  PD_close(ctx);
  UL_close(ctx);
  FreeLibrary(lang);
}
BENCHMARK(BM_QueueRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
