// A one-page Class 1 send by Paperlark and by OMDESK's Class 1 sender over
// the same simulated line (spandsp's far end held to V.29 by FARCAPS), the
// same page, at line speed 1 and 2. Each benchmark times both senders in the
// same run and reports their times and the ratio Paperlark/OMDESK (target:
// at most 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "c1send.h"
#include "cm_fixture.h"
#include "e2e_support.h"
#include "engine_fixture.h"
#include "kovtestfix.h"
#include "lark_exceptions.h"
#include "lk_faxcomp.h"
#include "win/win.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kFarCaps = "FARCAPS v29";

const e2e::Page& ThePage() {
  static const e2e::Page page = e2e::make_page(400, 11);
  return page;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// OMDESK: the device layer opens and initialises the modem in Class 1, then
// C1_sendfax sends the page file; timed from the dial to the far end's end.
double OmdeskSend(double speed) {
  e2e::SimLine sim(speed, "class1");
  cmtest::Install install;
  install.Make("[COMM]\nCOM1=" + sim.link() + "\nCOM1CONTROL=" + sim.link() + ".ctl\n");
  HULINFO ctx = install.ctx;
  kovplat::clock_use_real();
  cmtest::ResetModemLayer(ctx);
  install.Settings("XONXOFF=1\r\nFAXCLASS=1\r\n");
  std::strcpy(OM_global.INITSTRING, "AT&F");
  std::strcpy(OM_global.FAXNUMBER, "+1 555 0100");
  std::strcpy(OM_global.USERNAME, "Kovacs Office");
  double took = -1;
  if (CM_devopen(ctx) == 0 && CM_initmodem(ctx) == 0 && VP_statopen(ctx, 0) == 0) {
    const std::string win = "C:\\ORMENTEL\\TEMP\\PAGE.001";
    cmtest::WriteRowsPage(ctx, win, ThePage().rows, 200);
    BATCHENTRY entry{};
    std::strcpy(entry.filename, win.c_str());
    entry.format = 1;
    entry.fine = 1;
    BATCHINFO job{};
    job.count = job.totalpages = 1;
    job.fine = 1;
    job.entries = &entry;
    std::strcpy(job.number, "5551234");
    sim.ctl().ok("FAXRECV " + sim.dir() + "/far.tif");
    sim.ctl().ok(kFarCaps);
    auto t0 = Clock::now();
    int rc = C1_sendfax(ctx, &job, 1);
    std::string st = sim.ctl().request("WAIT farend 60000", 62000);
    if (rc == 0 && modemsim::ControlClient::field(st, "farstatus") == "0") took = Seconds(t0);
  }
  VP_statdone(ctx);
  CM_close(ctx);
  install.Remove();
  return took;
}

// Paperlark: TLarkSendFax on the same line; the UI thread pumps messages
// until OnFaxFinish; timed from BeginSending to the far end's end.
double PaperlarkSend(double speed) {
  e2e::SimLine sim(speed, "class1");
  kovtest::TempRoot root;
  root.write("platform.ini", "[COMM]\nCOM1=" + sim.link() + "\nCOM1CONTROL=" + sim.link() + ".ctl\n");
  root.write("c/OUT/keep", "");
  larktest::Lines lines;
  for (const auto& r : ThePage().rows) lines.emplace_back(r.begin(), r.end());
  larktest::WriteLkf("C:\\OUT\\PAGE.LKF", {lines}, true);
  sim.ctl().ok("FAXRECV " + sim.dir() + "/far.tif");
  sim.ctl().ok(kFarCaps);
  sim.ctl().ok("DIAL answer");
  auto form = std::make_unique<TComponent>();
  auto* port = new TLarkComPort(form.get());
  port->ComNumber = 1;
  auto* fax = new lark::TLarkSendFax(form.get());
  int finishes = 0, code = 1;
  fax->OnFaxFinish = [&](lark::TLarkCustomAbstractFax*, int c) {
    ++finishes;
    code = c;
  };
  fax->SetFaxClass(lark::fcClass1);
  fax->SetPhoneNumber("5551234");
  fax->SetFaxFile("C:\\OUT\\PAGE.LKF");
  fax->SetHeaderSender("Lark");
  fax->SetHeaderLine("Page $P of $N");
  auto t0 = Clock::now();
  try {
    fax->BeginSending();
  } catch (const ELarkException& e) {
    std::fprintf(stderr, "Paperlark could not start: %d %s (%s, root %s)\n", e.ErrorCode(), e.what(),
                 sim.link().c_str(), root.path().c_str());
    return -1;
  }
  auto end = t0 + std::chrono::seconds(300);
  while (finishes == 0 && Clock::now() < end) {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::string st = sim.ctl().request("WAIT farend 60000", 62000);
  double took = finishes && code == 0 && modemsim::ControlClient::field(st, "farstatus") == "0" ? Seconds(t0) : -1;
  form.reset();
  return took;
}

void BM_Class1OnePage(benchmark::State& state) {
  double speed = static_cast<double>(state.range(0));
  double lark = 0, om = 0;
  for (auto _ : state) {
    lark = PaperlarkSend(speed);
    om = OmdeskSend(speed);
    if (om <= 0 || lark <= 0) {
      state.SkipWithError("a send failed");
      return;
    }
    state.SetIterationTime(lark);
  }
  state.counters["paperlark_s"] = lark;
  state.counters["omdesk_s"] = om;
  state.counters["ratio"] = lark / om;
}
BENCHMARK(BM_Class1OnePage)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

