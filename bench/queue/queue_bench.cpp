// A record of the fax log (FAX.LOG) read by its position against a record of
// the send queue read by its position, each file of 2570 records; the ratio of
// the two times is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "kovtestfix.h"
#include "kovvq.h"

namespace {

constexpr LONG kRecords = 2570;
using Clock = std::chrono::steady_clock;

// An installation with both files full, KOVLANG loaded and named to the
// context as the programs do.
struct Install {
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HMODULE lang = 0;

  Install() {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* d : {"DATA", "SEND", "TEMP", "RECEIVE", "PROGRAM"})
      root.write(std::string("c/ORMENTEL/") + d + "/.keep", "");
    root.write("c/ORMENTEL/DATA/OMDESK.INI", "[KOVFAX1]\r\nDIALRETRY=4\r\n");
    UL_open(&ctx);
    UL_setenvpath(ctx);
    lang = LoadLibrary("KOVLANG.DLL");
    DWORD inst = lang;
    UL_setparm(ctx, ULPARM_LANGINST, &inst);
    FQ_open(ctx);
    for (LONG i = 0; i < kRecords; ++i) {
      RLOGREC r;
      FQ_defrlog(ctx, &r);
      std::snprintf(r.id, sizeof r.id, "R%06ld", static_cast<long>(i));
      std::snprintf(r.filename, sizeof r.filename, "C:\\ORMENTEL\\RECEIVE\\F%07ld", static_cast<long>(i));
      r.pages = 2;
      FQ_saverlog(ctx, 0, &r, 0);
      QUEUEREC q;
      std::memset(&q, 0, sizeof q);
      q.status = 'Q';
      std::snprintf(q.reqid, sizeof q.reqid, "S%06ld", static_cast<long>(i));
      std::strcpy(q.jobfile, "SEND\\NOJOB.BCH");
      FQ_adduserqueuerecord(ctx, 0, &q);
    }
  }
  ~Install() {
    UL_close(ctx);
    FreeLibrary(lang);
  }
};

Install& install() {
  static Install* in = new Install;
  return *in;
}

void BM_FaxLogRecordByPosition(benchmark::State& state) {
  Install& in = install();
  LONG n = 0;
  for (auto _ : state) {
    RLOGREC r;
    if (FQ_rlogsearchbypos(in.ctx, 0, n, &r) != 0) state.SkipWithError("no record");
    benchmark::DoNotOptimize(r);
    n = (n + 997) % kRecords;
  }
}
BENCHMARK(BM_FaxLogRecordByPosition)->Unit(benchmark::kMicrosecond);

void BM_QueueRecordByPosition(benchmark::State& state) {
  Install& in = install();
  LONG n = 0;
  for (auto _ : state) {
    QUEUEREC q;
    if (FQ_queuesearchbypos(in.ctx, n, &q) != 0) state.SkipWithError("no record");
    benchmark::DoNotOptimize(q);
    n = (n + 997) % kRecords;
  }
}
BENCHMARK(BM_QueueRecordByPosition)->Unit(benchmark::kMicrosecond);

// Both in one run, alternating, so a machine's load falls on both alike:
// fax_log_over_queue is the figure (at most 3).
void BM_FaxLogOverQueue(benchmark::State& state) {
  Install& in = install();
  double log_s = 0, queue_s = 0;
  LONG n = 0;
  for (auto _ : state) {
    RLOGREC r;
    QUEUEREC q;
    auto t0 = Clock::now();
    FQ_rlogsearchbypos(in.ctx, 0, n, &r);
    auto t1 = Clock::now();
    FQ_queuesearchbypos(in.ctx, n, &q);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(q);
    log_s += std::chrono::duration<double>(t1 - t0).count();
    queue_s += std::chrono::duration<double>(t2 - t1).count();
    n = (n + 997) % kRecords;
  }
  state.counters["log_us"] = log_s * 1e6 / static_cast<double>(state.iterations());
  state.counters["queue_us"] = queue_s * 1e6 / static_cast<double>(state.iterations());
  state.counters["fax_log_over_queue"] = log_s / queue_s;
}
BENCHMARK(BM_FaxLogOverQueue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
