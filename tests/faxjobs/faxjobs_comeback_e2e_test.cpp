// A queued fax cut off by the modem going away: the program (OMDESK as a
// process on the simulated family-3 modem) sends a job of three pages that
// has no retries; the modem goes away under it (killed during the far end's
// training, or in the middle of the first page) and comes back. The job goes
// back to the queue as the job of a killed line does, retries untouched, and
// is sent once, whole, when the line is back. Every wait is for an event of
// the line or the program and bounded; the faults fall at points of the fax
// exchange, not at times. (A second SIGTERM during a fax: the signal tests of
// tests/omdesk.)
#include "voiceline.h"

#include <signal.h>

namespace {

using namespace voiceline;

constexpr int kPages = 3;

class FaxCutOff : public VoiceLine {
 public:
  FaxCutOff() { speed = 8; }

 protected:
  // The job: three short pages to 5551234, no retries (as Send Fax and DDE
  // queue them), for any line.
  void QueueJob() {
    std::string job = "DIAL 5551234\r\n";
    for (int p = 1; p <= kPages; ++p) {
      const std::string page = "C:\\ORMENTEL\\SEND\\CUT.00" + std::to_string(p);
      // The first page long enough that the modem's XOFF meets the program
      // still writing it, whatever the pty holds ahead of the line.
      ASSERT_EQ(demo::write_page(ctx, page.c_str(), p == 1 ? 2400 : 400, p), 0);
      job += "SENDIMAGE " + page + "\r\n";
    }
    WriteFile(kovplat::to_host_path("C:\\ORMENTEL\\SEND\\CUT.BCH"), job + "DONE\r\n");
    ASSERT_NO_FATAL_FAILURE(SubmitJob("CUT", "C:\\ORMENTEL\\SEND\\CUT.BCH", "Cut off", 0));
  }
  QUEUEREC Job() { return JobOf("CUT"); }
  // Waits until the job is no longer being sent; its record.
  QUEUEREC Settled(int ms) {
    QUEUEREC rec{};
    kovtest::wait_until([&] { return (rec = Job()).status != VQ_TRANSMITTING; }, ms, 50);
    return rec;
  }
  // The far end keeps what it is sent.
  void FarEndReceives() { ASSERT_TRUE(sim->ctl().ok("FAXRECV " + sim->dir() + "/far.tif")); }
  // Waits until the simulator's events tell of `event`.
  bool FaultMet(const std::string& event, int ms) {
    std::string seen;
    return kovtest::wait_until(
        [&] {
          seen += sim->ctl().request("EVENTS");
          return seen.find(event) != std::string::npos;
        },
        ms, 20);
  }
  // The job went back to the queue: queued, no retry used, no failure.
  void PutBack(const QUEUEREC& r) {
    EXPECT_EQ(r.status, VQ_QUEUED) << static_cast<char>(r.status) << " " << r.condcode << "\n" << Trace();
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(r.maxretries, 0);
  }
  // The job is sent, whole, on one call of the line that is back.
  void SentOnce() {
    ASSERT_TRUE(kovtest::wait_until([&] { return Job().status == VQ_SENT; }, 240000, 100))
        << static_cast<char>(Job().status) << " " << Job().condcode << "\n" << Trace();
    ASSERT_NO_FATAL_FAILURE(LineIsClear());
    const QUEUEREC s = Job();
    EXPECT_EQ(s.pagessent, kPages);
    EXPECT_EQ(s.retries, 0);
    const std::string st = sim->ctl().request("STATUS");
    EXPECT_EQ(modemsim::ControlClient::field(st, "calls"), "1") << st;
    EXPECT_EQ(modemsim::ControlClient::field(st, "farpagesall"), std::to_string(kPages)) << st;
  }
};

// Where the modem goes away: its XOFF holds the program back in the far
// end's training (from the first training byte after the DCS on), or in the
// middle of the first page (2 s of line time after the far end began its
// CFR, which the program has then read whole); the modem is killed while it
// holds.
struct LossRow {
  const char* name;
  const char* fault;
  bool inpage;  // the first page has begun
};

class ModemGoneUnderAFax : public FaxCutOff, public ::testing::WithParamInterface<LossRow> {};

TEST_P(ModemGoneUnderAFax, TheJobIsSentOnceTheModemIsBack) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_NO_FATAL_FAILURE(FarEndReceives());
  ASSERT_TRUE(sim->ctl().ok(std::string("FAULT ") + GetParam().fault));
  sim->ctl().request("EVENTS");
  ASSERT_NO_FATAL_FAILURE(QueueJob());
  ASSERT_TRUE(FaultMet("fault XOFF at ", 120000)) << Trace();
  ASSERT_EQ(Job().status, VQ_TRANSMITTING);
  // Where the program is held: the first page's coding chosen ("skip = ")
  // or not yet; the first page not ended either way.
  if (GetParam().inpage) {
    ASSERT_TRUE(TraceShows("skip = ", 60000)) << Trace();
  }
  const std::string before = Trace();
  EXPECT_EQ(before.find("skip = ") != std::string::npos, GetParam().inpage) << before;
  EXPECT_EQ(before.find("sendeop"), std::string::npos) << before;
  sim->kill_now();
  ASSERT_TRUE(TraceShows("port lost", 60000)) << Trace();
  PutBack(Settled(60000));
  ASSERT_TRUE(TraceShows("port lost - job queued again", 1000)) << Trace();
  // A new modem on the same link; its far end keeps what it is sent.
  ASSERT_TRUE(sim->restart()) << sim->log();
  ASSERT_NO_FATAL_FAILURE(FarEndReceives());
  ASSERT_TRUE(desk.WaitFor("the modem on COM1 is back", 120000)) << Trace() << desk.output();
  ASSERT_NO_FATAL_FAILURE(SentOnce());
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

INSTANTIATE_TEST_SUITE_P(Loss, ModemGoneUnderAFax,
                         ::testing::Values(LossRow{"DuringTraining", "xoff at DCS", false},
                                           LossRow{"MidPage", "xoff at CFR 2000", true}),
                         [](const ::testing::TestParamInfo<LossRow>& i) { return std::string(i.param.name); });

}  // namespace
