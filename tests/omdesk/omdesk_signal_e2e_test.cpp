// OMDESK ends on a signal whatever its line does. A close asked during a fax
// waits for the fax; a modem lost in the middle of a page (killed: its end of
// the pty is gone) ends the job at once, so the close that waited runs and
// the program exits 0. A second SIGTERM during a long fax cancels it. Either
// way the job goes back to the queue, no retry used. Every wait is bounded
// and waits on an event.
#include "omdesk_process.h"
#include "kovprompts.h"
#include "kovxvfb.h"

namespace {

using namespace omtest;

struct LostModem {
  const char* name;
  const char* personality;
  int faxclass;
};

class FaxLine : public FaxLineProcess {
 protected:
  // A job of one long, dense page, queued as another program queues it.
  void QueueLongPage(HWND main) { QueuePage(main, 3000); }
  // The page data is on its way (the page's coding was chosen).
  bool MidPage() { return TraceShows("OMDESK.DEB", "skip = ", 60000); }
  // The program sends a long page; in the middle of it SIGTERM asks the
  // close, which waits for the fax.
  void CloseMidFax(demo::Program& desk) {
    ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
    ASSERT_NO_FATAL_FAILURE(QueueLongPage(MainWindow(1)));
    ASSERT_TRUE(MidPage()) << slurp(Data("OMDESK.DEB"));
    kill(desk.pid(), SIGTERM);
    ASSERT_TRUE(TraceShows("OMDESK.DEB", "Got WM_CLOSE")) << slurp(Data("OMDESK.DEB"));
  }
};

class LostModemTest : public FaxLine, public ::testing::WithParamInterface<LostModem> {};

TEST_P(LostModemTest, EndsTheFaxAndThePendingClose) {
  const LostModem& p = GetParam();
  ASSERT_NO_FATAL_FAILURE(UseFaxModem(p.personality, p.faxclass));
  demo::Program desk("");
  ASSERT_NO_FATAL_FAILURE(CloseMidFax(desk));
  // The modem goes away under the fax.
  sim1->kill_now();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(desk.WaitExit(35000), 0) << desk.output() << slurp(Data("OMDESK.DEB"));
  auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(took, 35);
  // The job is not left "in progress", nor failed: the modem's loss is not
  // the far end's doing, so it is queued again as it was.
  const QUEUEREC job = Job();
  EXPECT_EQ(job.status, VQ_QUEUED) << static_cast<char>(job.status) << " " << job.condcode;
  EXPECT_EQ(job.retries, 0);
  EXPECT_NE(slurp(Data("OMDESK.DEB")).find("port lost - job queued again"), std::string::npos);
  FQ_close(ctx);
  EXPECT_EQ(LineState(1), 0);
}

INSTANTIATE_TEST_SUITE_P(Fax, LostModemTest,
                         ::testing::Values(LostModem{"Class1", "class1", 1}, LostModem{"Class2", "class2", 2}),
                         [](const ::testing::TestParamInfo<LostModem>& i) { return std::string(i.param.name); });

// Two signals during a long fax: the first is a close that waits, the second
// cancels the fax; the job goes back to the queue for the program's next run
// (neither failed nor a retry used) and the program exits 0.
TEST_F(FaxLine, SecondSignalAbortsTheFax) {
  ASSERT_NO_FATAL_FAILURE(UseFaxModem("class1", 1));
  demo::Program desk("");
  ASSERT_NO_FATAL_FAILURE(CloseMidFax(desk));
  EXPECT_TRUE(sim1->alive());
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(30000), 0) << desk.output() << slurp(Data("OMDESK.DEB"));
  EXPECT_NE(slurp(Data("OMDESK.DEB")).find("= 13000"), std::string::npos);
  std::string st = sim1->ctl().request("STATUS", 5000);
  EXPECT_EQ(modemsim::ControlClient::field(st, "farpages"), "0") << st;
  const QUEUEREC job = Job();
  EXPECT_EQ(job.status, VQ_QUEUED) << static_cast<char>(job.status) << " " << job.condcode;
  EXPECT_EQ(job.retries, 0);
  FQ_close(ctx);
}

// The voice modem (family 3) lost while it records a caller's message, a
// close pending: the call ends with its error and the program exits 0.
TEST_F(OmdeskProcess, LostVoiceModemMidRecording) {
  ASSERT_TRUE(kovtest::install_prompts(root.string(), 3));
  write_file(root / "platform.ini", "[COMM]\nCOM1=" + sim1->link() + "\nCOM1CONTROL=" + sim1->link() +
                                        ".ctl\n[Modules]\nKOVSB95=kovsb95_adpcm\n");
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_TRUE(sim1->ctl().ok("RING 5550111 VOICE CALLER"));
  // The greeting played, the recording runs.
  std::string st = sim1->ctl().request("WAIT rx 120000", 122000);
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st << slurp(Data("OMDESK.DEB"));
  kill(desk.pid(), SIGTERM);
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "Got WM_CLOSE")) << slurp(Data("OMDESK.DEB"));
  sim1->kill_now();
  EXPECT_EQ(desk.WaitExit(35000), 0) << desk.output() << slurp(Data("OMDESK.DEB"));
  EXPECT_NE(slurp(Data("OMDESK.DEB")).find("port lost"), std::string::npos);
  EXPECT_EQ(LineState(1), 0);
}

// SIGTERM the moment the program is loaded, while its libraries' own
// start-up code runs (a preloaded library stops it there): the signal is
// already held, waits for the program's watcher and ends the start as a
// close does, exit 0, the line's window unregistered.
TEST_F(OmdeskProcess, SignalWhileTheProgramLoads) {
  demo::Program desk("", {}, {{"LD_PRELOAD", OMDESK_STOPATLOAD}});
  auto state = [&] {
    std::string stat = slurp("/proc/" + std::to_string(desk.pid()) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
  };
  ASSERT_TRUE(kovtest::wait_until([&] { return state() == 'T'; }, 30000, 5)) << desk.output();
  // What the program holds at that moment.
  std::string status = slurp("/proc/" + std::to_string(desk.pid()) + "/status");
  const size_t at = status.find("SigBlk:");
  ASSERT_NE(at, std::string::npos) << status;
  const unsigned long long blocked = std::stoull(status.substr(at + 7), nullptr, 16);
  EXPECT_TRUE(blocked & (1ull << (SIGTERM - 1))) << status.substr(at, 30);
  EXPECT_TRUE(blocked & (1ull << (SIGINT - 1))) << status.substr(at, 30);
  kill(desk.pid(), SIGTERM);
  kill(desk.pid(), SIGCONT);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output() << slurp(Data("OMDESK.DEB"));
  EXPECT_EQ(MainWindow(1), 0u);
}

// SIGTERM while a box waits for its user (the boxes run their loop, as in
// front of a user): the box ends as its Cancel and the close is carried out.
TEST_F(OmdeskProcess, SignalWithABoxOpen) {
  setenv("KOV_UI_ANSWERS", std::to_string(kovplat::kUiRunLoop).c_str(), 1);
  demo::Program desk("");
  unsetenv("KOV_UI_ANSWERS");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  // Manual Receive: its dialog waits for the user's choice.
  ASSERT_TRUE(PostMessage(MainWindow(1), WM_COMMAND, 1052, 0));
  ASSERT_TRUE(kovtest::wait_until([] { return FindWindow(nullptr, "Manual Fax/Data Operation") != 0; }, 20000, 50))
      << slurp(Data("OMDESK.DEB"));
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(30000), 0) << desk.output() << slurp(Data("OMDESK.DEB"));
  EXPECT_EQ(LineState(1), 0);
  EXPECT_EQ(MainWindow(1), 0u);
  // Its Cancel received nothing.
  EXPECT_EQ(slurp(Data("OMDESK.DEB")).find("manual recv"), std::string::npos);
}

// On a display (Xvfb), with a setting changed (Auto Print, command 667),
// SIGTERM ends the program and the changed setting is saved, as a close by
// signal does: also while the question "Do you want to save the changes
// ...?" of a close from the program waits for its user, and without showing
// that question when the signal asks the close.
TEST_F(OmdeskProcess, SignalSavesTheChangedSettingsWhateverBoxIsOpen) {
  kovtest::Xvfb xvfb;
  if (!xvfb.start()) GTEST_SKIP() << "Xvfb missing";
  for (const bool question : {true, false}) {
    SCOPED_TRACE(question ? "the save question open" : "the close asked by the signal");
    write_file(Data("OMDESK.INI"), slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/OMDESK.INI"));
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("KOV_HEADLESS");
    demo::Program desk("");
    unsetenv("DISPLAY");
    setenv("KOV_HEADLESS", "1", 1);
    ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
    ASSERT_EQ(slurp(Data("OMDESK.INI")).find("AUTOPRINT=1"), std::string::npos);
    HWND main = MainWindow(1);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(PostMessage(main, WM_COMMAND, 667, 0));
    auto box = [] {
      HWND w = FindWindow(nullptr, "Ormentel Desk");
      return w != 0 && IsWindowVisible(w);
    };
    if (question) {
      ASSERT_TRUE(PostMessage(main, WM_CLOSE, 0, 0));
      ASSERT_TRUE(kovtest::wait_until(box, 30000, 50)) << slurp(Data("OMDESK.DEB"));
    } else {
      // The command has run once a message sent after it is answered.
      SendMessage(main, WM_NULL, 0, 0);
    }
    kill(desk.pid(), SIGTERM);
    EXPECT_EQ(desk.WaitExit(30000), 0) << desk.output() << slurp(Data("OMDESK.DEB"));
    EXPECT_NE(slurp(Data("OMDESK.INI")).find("AUTOPRINT=1"), std::string::npos) << slurp(Data("OMDESK.INI"));
    EXPECT_EQ(LineState(1), 0);
  }
}

}  // namespace
