// omdesk_start: from exec to the idle line ("Ready", timer running) of the
// omdesk program, headless on the simulated voice modem, against the device
// layer's start-up alone in this process (port, modem check, voice init) on
// the same line in the same run. The goal is a ratio of at most 1.3.
#include "demo_support.h"

#include "cmport.h"
#include "omsettings.h"
#include "vpcall.h"
#include "vpdevice.h"

#include <benchmark/benchmark.h>

using namespace demo;

namespace {

struct Line {
  fs::path root;
  std::unique_ptr<Simulator> sim;
  HULINFO ctx = 0;

  Line() {
    char tmpl[] = "/tmp/omdeskbench.XXXXXX";
    root = mkdtemp(tmpl);
    sim = std::make_unique<Simulator>(root, "4", "family3");
    for (const char* d : {"c/ORMENTEL/PROGRAM", "c/ORMENTEL/SEND", "c/ORMENTEL/RECEIVE", "c/ORMENTEL/TEMP"})
      fs::create_directories(root / d);
    write_file(root / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    std::ifstream ini(KOV_OMDESK_INI_PATH, std::ios::binary);
    write_file(root / "c/ORMENTEL/DATA/OMDESK.INI",
               std::string(std::istreambuf_iterator<char>(ini), std::istreambuf_iterator<char>()));
    write_file(root / "platform.ini", "[COMM]\nCOM1=" + sim->link() + "\nCOM1CONTROL=" + sim->link() + ".ctl\n");
    setenv("KOV_ROOT", root.c_str(), 1);
    UL_open(&ctx);
    UL_setenvpath(ctx);
  }
  ~Line() {
    OM_globalclose(ctx);
    UL_close(ctx);
    sim.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Line& line() {
  static Line l;
  return l;
}

void BM_OmdeskExecToReady(benchmark::State& state) {
  Line& l = line();
  for (auto _ : state) {
    Program p("");
    if (!p.WaitFor("line 1 ready", 30000)) {
      state.SkipWithError("omdesk did not reach the idle line");
      break;
    }
    state.PauseTiming();
    kill(p.pid(), SIGTERM);
    p.WaitExit(30000);
    state.ResumeTiming();
  }
  (void)l;
}

void BM_DeviceStartupAlone(benchmark::State& state) {
  Line& l = line();
  VP_registercall();
  if (OM_globalopen(l.ctx) != 0) {
    state.SkipWithError("settings");
    return;
  }
  for (auto _ : state) {
    CM_portnum = 1;
    ULERROR rc = CM_devopen(l.ctx);
    if (!rc) rc = VP_devstartup(l.ctx);
    if (!rc) rc = VP_openvoice(l.ctx);
    state.PauseTiming();
    VP_closevoice(l.ctx);
    CM_devclose(l.ctx);
    state.ResumeTiming();
    if (rc) {
      state.SkipWithError("device start-up failed");
      break;
    }
  }
}

BENCHMARK(BM_OmdeskExecToReady)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DeviceStartupAlone)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
