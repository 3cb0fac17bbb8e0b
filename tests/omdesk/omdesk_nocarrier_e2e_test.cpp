// The far end hangs up in each phase of a fax call, Class 1 and Class 2,
// sending and receiving. The modem says so at once (NO CARRIER, ERROR to
// the next frame command, +FHNG): OMDESK takes that as the end of the call
// without asking the modem for another frame and without waiting out a
// protocol timer; the job or the receive log keeps the error, and the line
// is ready again. The simulated modem raises the fault at the protocol
// phase (a T.30 frame sent or taken), wherever the line clock stands then.
#include "omdesk_process.h"

#include <chrono>
#include <regex>
#include <sstream>

namespace {

using namespace omtest;

struct Phase {
  const char* name;
  const char* personality;
  int faxclass;
  bool send;          // OMDESK sends (else the far end calls and sends)
  const char* frame;  // the T.30 frame the fault waits for
  int ms;             // line time after it
};

// The simulator keeps its log: its events and the DTE's commands with line time.
class LoggedFaxLine : public FaxLineProcess {
 protected:
  void SetUp() override {
    setenv("MODEMSIM_LOG", "1", 1);
    FaxLineProcess::SetUp();
  }
  void TearDown() override {
    FaxLineProcess::TearDown();
    unsetenv("MODEMSIM_LOG");
  }
};

class NoCarrier : public LoggedFaxLine, public ::testing::WithParamInterface<Phase> {
 protected:
  // What the DTE sent after the fault, from the simulator's log: each
  // command with the line time it came at, in ms after the fault.
  struct Sent {
    std::string command;
    long after_ms;
  };
  std::vector<Sent> SentAfterFault() {
    std::vector<Sent> sent;
    std::istringstream log(sim1->log());
    std::string line;
    long fault = -1;
    std::smatch m;
    static const std::regex kFault(R"(modemsim: fault HANGUP at (\d+) ms)"), kCommand(R"(modemsim: (\d+) ms -> (.*))");
    while (std::getline(log, line)) {
      if (std::regex_search(line, m, kFault)) fault = std::stol(m[1]);
      else if (fault >= 0 && std::regex_search(line, m, kCommand)) sent.push_back({m[2], std::stol(m[1]) - fault});
    }
    return sent;
  }
  static int Speed(const Phase& p) { return p.faxclass == 1 ? 4 : 8; }
  bool FaultCame() {
    return kovtest::wait_until([&] { return sim1->log().find("modemsim: fault HANGUP at") != std::string::npos; },
                               120000, 50);
  }
};

TEST_P(NoCarrier, EndsTheCallAtOnce) {
  const Phase& p = GetParam();
  ASSERT_NO_FATAL_FAILURE(UseFaxModem(p.personality, p.faxclass, Speed(p)));
  ASSERT_TRUE(sim1->ctl().ok(std::string("FAULT hangup at ") + p.frame + " " + std::to_string(p.ms)));
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_EQ(FQ_open(ctx), 0);
  LONG logs = 0;
  if (p.send) {
    ASSERT_NO_FATAL_FAILURE(QueuePage(MainWindow(1), 600));
  } else {
    FQ_rloggetnumber(ctx, 0, 0, &logs);
    std::string page = sim1->dir() + "/caller.tif";
    ASSERT_TRUE(e2e::write_fax_tiff({e2e::make_page(600, 3), e2e::make_page(300, 4)}, page));
    ASSERT_TRUE(sim1->ctl().ok("FAXSEND " + page));
    ASSERT_TRUE(sim1->ctl().ok("RING 5559876 CALLER"));
  }
  ASSERT_TRUE(FaultCame()) << sim1->log() << slurp(Data("OMDESK.DEB"));
  // The job or the receive log ends with the error.
  if (p.send) {
    EXPECT_TRUE(kovtest::wait_until([&] { return JobStatus() != VQ_TRANSMITTING && JobStatus() != VQ_QUEUED; },
                                    30000, 50))
        << slurp(Data("OMDESK.DEB"));
    QUEUEREC rec = Job();
    EXPECT_NE(rec.status, VQ_SENT);
    EXPECT_NE(rec.condcode, 0);
  } else {
    LONG count = 0;
    ASSERT_TRUE(kovtest::wait_until([&] { return FQ_rloggetnumber(ctx, 0, 0, &count), count > logs; }, 30000, 50))
        << slurp(Data("OMDESK.DEB"));
    RLOGREC log{};
    FQ_rlogsearchbypos(ctx, 0, count - 1, &log);
    EXPECT_NE(log.status, 'R');
    EXPECT_NE(log.result, 0);
  }
  EXPECT_TRUE(kovtest::wait_until([&] { return LineState(1) == ORM_LINEIDLE; }, 30000, 50));
  // After the modem's word no frame, page or training command went out (but
  // one that crossed the fault on the line, sent before the word came), and
  // the DTE hung up (or reset the modem) on the modem's word: no DCN went to a
  // call that is gone and no wait ran its time out. Counted in steps where
  // the DTE's debug file tells (Class 1: only a wait that runs out says
  // "cannot get"), else against a bound well under the shortest wait for a
  // reply that a lost call used to sit out (10 s), so that a busy machine
  // answers the same. (With the call gone the line's clock runs at its speed
  // against real time.)
  std::vector<Sent> sent = SentAfterFault();
  std::string list;
  long hangup = -1;
  int frames = 0;
  for (const Sent& c : sent) {
    list += std::to_string(c.after_ms) + " ms " + c.command + "; ";
    if (hangup < 0 && std::regex_search(c.command, std::regex("^AT[HZ]"))) hangup = c.after_ms;
    if (std::regex_search(c.command, std::regex(R"(\+F(TH|RH|TM|RM|TS|RS|DT|DR|ET)\b)"))) {
      ++frames;
      EXPECT_LT(hangup, 0) << "a frame command after the hang-up: " << list;
    }
  }
  EXPECT_LE(frames, 1) << "asked for more of a call that is gone: " << list;
  EXPECT_GE(hangup, 0) << list;
  const std::string deb = slurp(Data("OMDESK.DEB"));
  EXPECT_LE(hangup, 8000 * Speed(p)) << list << "\n" << deb;
  if (p.faxclass == 1) {
    EXPECT_EQ(deb.find("annot get"), std::string::npos) << "a wait for the modem ran out: " << list << "\n" << deb;
  }
  FQ_close(ctx);
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(30000), 0) << desk.output();
}

// A modem that holds XOFF in the middle of a Class 1 page, alive otherwise:
// the page waits a bounded while, then the job ends with an error, the call
// is hung up (the hold ends with it) and the line is ready again; a SIGTERM
// that came during the hold ends the program once the job is over, and a
// second one cancels the job at once.
class HeldXoff : public LoggedFaxLine {
 protected:
  // The job queued, the hold begun; the program's process.
  void Held(std::unique_ptr<demo::Program>* desk) {
    ASSERT_NO_FATAL_FAILURE(UseFaxModem("class1", 1, 4));
    ASSERT_TRUE(sim1->ctl().ok("FAULT xoff at CFR 500"));
    *desk = std::make_unique<demo::Program>("");
    ASSERT_TRUE((*desk)->WaitFor("line 1 ready", 60000)) << (*desk)->output();
    ASSERT_NO_FATAL_FAILURE(QueuePage(MainWindow(1), 600));
    ASSERT_TRUE(kovtest::wait_until([&] { return sim1->log().find("fault XOFF at") != std::string::npos; }, 120000, 50))
        << sim1->log();
  }
};

TEST_F(HeldXoff, TheJobEndsAndTheSignalEndsTheProgram) {
  std::unique_ptr<demo::Program> desk;
  ASSERT_NO_FATAL_FAILURE(Held(&desk));
  kill(desk->pid(), SIGTERM);
  // The held write fails after 30 s without headway; the DCN's wait and the
  // resets after the failure come on top (about 55 s in all when the hold
  // meets the training), so the wait leaves room for a busy machine.
  EXPECT_TRUE(kovtest::wait_until([&] { return JobStatus() != VQ_TRANSMITTING && JobStatus() != VQ_QUEUED; }, 120000,
                                  50))
      << slurp(Data("OMDESK.DEB"));
  QUEUEREC rec = Job();
  EXPECT_NE(rec.status, VQ_SENT);
  EXPECT_NE(rec.condcode, 0);
  EXPECT_EQ(desk->WaitExit(30000), 0) << desk->output();
  EXPECT_NE(sim1->log().find("XOFF let go"), std::string::npos) << sim1->log();
  FQ_close(ctx);
}

TEST_F(HeldXoff, ASecondSignalCancelsAtOnce) {
  std::unique_ptr<demo::Program> desk;
  ASSERT_NO_FATAL_FAILURE(Held(&desk));
  kill(desk->pid(), SIGTERM);
  ASSERT_TRUE(kovtest::wait_until([&] { return slurp(Data("OMDESK.DEB")).find("Got WM_CLOSE") != std::string::npos; },
                                  10000, 20));
  const auto start = std::chrono::steady_clock::now();
  kill(desk->pid(), SIGTERM);
  EXPECT_EQ(desk->WaitExit(30000), 0) << desk->output();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_NE(JobStatus(), VQ_TRANSMITTING);
  FQ_close(ctx);
}

// One row per phase: what the program does when the call goes.
INSTANTIATE_TEST_SUITE_P(
    Phases, NoCarrier,
    ::testing::Values(
        // Class 1, sending: waiting for the DIS, training after the DCS, waiting
        // for the CFR, waiting for the MCF after the EOP, while the MCF comes, and
        // a second into the page.
        Phase{"Class1SendDis", "class1", 1, true, "DIS", 0}, Phase{"Class1SendDcs", "class1", 1, true, "DCS", 0},
        Phase{"Class1SendCfr", "class1", 1, true, "CFR", 0}, Phase{"Class1SendEop", "class1", 1, true, "EOP", 0},
        Phase{"Class1SendMcf", "class1", 1, true, "MCF", 0}, Phase{"Class1SendPage", "class1", 1, true, "CFR", 3000},
        // Class 1, receiving: after the DIS, the training, the page, the post-page
        // message, after the MCF.
        Phase{"Class1RecvDis", "class1", 1, false, "DIS", 0}, Phase{"Class1RecvDcs", "class1", 1, false, "DCS", 0},
        Phase{"Class1RecvCfr", "class1", 1, false, "CFR", 0}, Phase{"Class1RecvPage", "class1", 1, false, "CFR", 3000},
        Phase{"Class1RecvMps", "class1", 1, false, "MPS", 0}, Phase{"Class1RecvMcf", "class1", 1, false, "MCF", 0},
        // Class 2, sending: after the DIS (+FDIS), training (+FDT), page data,
        // the post-page message (+FET).
        Phase{"Class2SendDis", "class2", 2, true, "DIS", 0}, Phase{"Class2SendDcs", "class2", 2, true, "DCS", 0},
        Phase{"Class2SendPage", "class2", 2, true, "CFR", 1000}, Phase{"Class2SendEop", "class2", 2, true, "EOP", 0},
        // Class 2, receiving: after +FDCS, the page, the post-page report, the
        // next page's +FDR.
        Phase{"Class2RecvDcs", "class2", 2, false, "DCS", 0}, Phase{"Class2RecvPage", "class2", 2, false, "CFR", 1000},
        Phase{"Class2RecvMps", "class2", 2, false, "MPS", 0}, Phase{"Class2RecvMcf", "class2", 2, false, "MCF", 0}),
    [](const ::testing::TestParamInfo<Phase>& i) { return std::string(i.param.name); });

}  // namespace
