// Fax services end to end: the omdesk program on a simulated voice modem
// (family 3), the caller scripted over the simulator's control socket and
// the caller's fax machine played by the simulator's far end: fax on demand
// sent on the same call, fax back queued for later and sent by the dial-out
// queue with its cover page, and the remote retrieval of a mailbox's received
// fax on the same call. Each is a test of its own (own line, installation and
// program run), so that they run side by side. After each call the line is
// on hook and no queue record stays in progress.
#include "voiceline.h"

#include <signal.h>

#include <cstring>
#include <map>
#include <memory>

namespace cmtest {
void WriteRowsPage(HULINFO ctx, const std::string& winpath, const std::vector<std::string>& rows, SHORT yres);
}

namespace {

using namespace voiceline;

class FaxServices : public VoiceLine {
 protected:
  void SetUp() override {
    speed = 8;
    VoiceLine::SetUp();
  }
  void TearDown() override {
    desk_.reset();  // a program a failed test left running ends before its line
    VoiceLine::TearDown();
  }
  void Configure(std::string& ini) override {
    SetKey(ini, "KOVFAX1", "DEBUG", "1");
    // The main menu: 2 fax on demand (mailbox 0), 3 fax back, '#' remote
    // maintenance.
    SetKey(ini, "VOICE", "SCRIPTFUNCTION", "32");
    SetKey(ini, "VOICE", "FUNCTIONARRAY2", "21");
    SetKey(ini, "VOICE", "FUNCTIONARRAY3", "11");
    SetKey(ini, "VOICE", "TIMEOUT", "5");
    SetKey(ini, "VOICE", "MAXERRORLOOP", "3");
    SetKey(ini, "VOICE", "FODOPTION", "0");
    SetKey(ini, "VOICE", "FAXBACKPASSWORD", "0");
    SetKey(ini, "VOICE", "MINDIGITS", "7");
    SetKey(ini, "VOICE", "MAXDIGITS", "11");
    SetKey(ini, "VOICE", "SEARCHPREFIX", "1408");
    SetKey(ini, "VOICE", "ADDPREFIX", "9");
    SetKey(ini, "VOICE", "FAXFWDCOVERSHEET", "1");
    SetKey(ini, "VOICE", "FAXFWDTONAME", "Requestor");
    SetKey(ini, "VOICE", "FAXBACK1", "C:\\ORMENTEL\\FAXBACK\\PRICES");
    SetKey(ini, "GENERAL", "COMPANYNAME", "Ormentel Test");
    SetKey(ini, "GENERAL", "PHONENUMBER", "555 0199");
    SetKey(ini, "GENERAL", "ADDRESS1", "1 Main Street");
    SetKey(ini, "GENERAL", "ADDRESS2", "Springfield");
  }

  // Waits until the next play of prompt `name` has begun (its file named in
  // the trace, then the stream connected), so that keys sent now reach it.
  bool Heard(const std::string& name, int ms = 60000) {
    const int want = ++plays_[name];
    return kovtest::wait_until(
        [&] {
          const std::string t = Trace();
          size_t at = 0;
          int n = 0;
          for (size_t p = t.find("devspeakfile="); p != std::string::npos; p = t.find("devspeakfile=", p + 1)) {
            const size_t eol = t.find('\n', p);
            const std::string line = t.substr(p, eol == std::string::npos ? std::string::npos : eol - p);
            if (line.find("\\" + name + ".VOX") != std::string::npos && ++n == want) at = p;
          }
          return n >= want && t.find("time=", at) != std::string::npos;
        },
        ms, 20);
  }
  bool Keys(const std::string& name, const std::string& keys) {
    if (!Heard(name)) {
      ADD_FAILURE() << sim->ctl().request("STATUS") << "\n" << sim->ctl().request("EVENTS");
      return false;
    }
    return sim->ctl().ok("TONES " + keys);
  }
  // The queue's records in order.
  std::vector<QUEUEREC> Queue() {
    std::vector<QUEUEREC> out;
    QUEUEFIND f{};
    if (FQ_queuefindopen(ctx, &f) != 0) return out;
    for (;;) {
      QUEUEREC r{};
      SHORT found = 0;
      if (FQ_queuefindnext(ctx, &f, &r, &found) != 0 || !found) break;
      out.push_back(r);
    }
    FQ_queuefindclose(ctx, &f);
    return out;
  }
  void WritePage(const std::string& winpath, const e2e::Page& page) {
    cmtest::WriteRowsPage(ctx, winpath, page.rows, 196);
  }
  // The far end's pages, each ending with the page sent (a header line may
  // stand above it).
  void ExpectPages(const std::string& tif, const std::vector<e2e::Page>& sent, size_t first = 0) {
    auto got = e2e::read_tiff(tif);
    ASSERT_EQ(got.size(), first + sent.size()) << tif;
    for (size_t i = 0; i < sent.size(); ++i) {
      const e2e::Page& g = got[first + i];
      const int header = static_cast<int>(g.rows.size()) - static_cast<int>(sent[i].rows.size());
      EXPECT_GE(header, 0) << "page " << i + 1;
      EXPECT_EQ(e2e::compare(sent[i], g, header < 0 ? 0 : header), "") << "page " << i + 1;
    }
  }
  RLOGREC LogRecord(LONG n) {
    RLOGREC r{};
    EXPECT_EQ(FQ_rlogsearchbypos(ctx, 0, n, &r), 0);
    return r;
  }
  // The program, started on the prepared installation; Stop ends it and
  // closes the queue.
  void Start() {
    desk_ = std::make_unique<demo::Program>("");
    ASSERT_TRUE(desk_->WaitFor("line 1 ready", 60000)) << desk_->output();
  }
  // The caller's fax machine takes what it is sent into rx; the call rings.
  void Ring(const std::string& rx, const std::string& caller) {
    ASSERT_TRUE(sim->ctl().ok("FAXRECV " + rx));
    ASSERT_TRUE(sim->ctl().ok("RING " + caller));
  }
  void Stop() {
    FQ_close(ctx);
    kill(desk_->pid(), SIGTERM);
    EXPECT_EQ(desk_->WaitExit(60000), 0) << desk_->output();
  }
  std::map<std::string, int> plays_;
  std::unique_ptr<demo::Program> desk_;
};

// Fax on demand of mailbox 0: three-digit numbers, document 007 of two pages.
TEST_F(FaxServices, OnDemandOnTheCall) {
  ASSERT_EQ(FQ_open(ctx), 0);
  const std::vector<e2e::Page> fod = {e2e::make_page(240, 71), e2e::make_page(200, 72)};
  WriteFile(root / "c/ORMENTEL/MBOX000/FOD/FODDIGIT.TXT", "3\r\n");
  WriteFile(root / "c/ORMENTEL/MBOX000/FOD/FODMDOC.TXT", "2\r\n");
  WritePage("C:\\ORMENTEL\\MBOX000\\FOD\\007.001", fod[0]);
  WritePage("C:\\ORMENTEL\\MBOX000\\FOD\\007.002", fod[1]);
  ASSERT_NO_FATAL_FAILURE(Start());

  const std::string rx = sim->dir() + "/fod.tif";
  ASSERT_NO_FATAL_FAILURE(Ring(rx, "5551234 CALLER"));
  ASSERT_TRUE(Keys("MAINMENU", "2")) << Trace();
  ASSERT_TRUE(Keys("FOD0", "007")) << Trace();
  ASSERT_TRUE(Keys("FBNUMC", "1")) << Trace();
  ASSERT_TRUE(Keys("FBNUMNOW", "1")) << Trace();
  ASSERT_TRUE(Keys("ASKFAX", "1")) << Trace();
  const std::string st = sim->ctl().request("WAIT farend 60000", 62000);
  EXPECT_EQ(modemsim::ControlClient::field(st, "farstatus"), "0") << st << Trace();
  EXPECT_EQ(modemsim::ControlClient::field(st, "farpages"), "2") << st;
  ASSERT_NO_FATAL_FAILURE(LineIsClear());
  ExpectPages(rx, fod);
  EXPECT_TRUE(TraceShows("VP_process err = 47103", 10000)) << Trace();
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// Fax back of document 1 (one page), later, with a cover page.
TEST_F(FaxServices, FaxBackLaterWithACoverPage) {
  ASSERT_EQ(FQ_open(ctx), 0);
  fs::create_directories(root / "c/ORMENTEL/FAXBACK");
  const std::vector<e2e::Page> prices = {e2e::make_page(220, 11)};
  WritePage("C:\\ORMENTEL\\FAXBACK\\PRICES.001", prices[0]);
  ASSERT_NO_FATAL_FAILURE(Start());

  const std::string rx = sim->dir() + "/faxback.tif";
  ASSERT_NO_FATAL_FAILURE(Ring(rx, "5551234 CALLER"));
  ASSERT_TRUE(Keys("MAINMENU", "3")) << Trace();
  ASSERT_TRUE(Keys("FAXBACKG", "1")) << Trace();
  ASSERT_TRUE(Keys("FAXBACKC", "#")) << Trace();
  ASSERT_TRUE(Keys("ASKFAX", "2")) << Trace();
  // Typed with the area prefix, which the dialling rule takes off.
  ASSERT_TRUE(Keys("ASKPHONE", "14085550123#")) << Trace();
  ASSERT_TRUE(Keys("FAXFWDC", "1")) << Trace();
  // Hung up; ten seconds later the job is queued, then sent by the queue.
  ASSERT_TRUE(TraceShows("VP_faxback2call = 1", 60000)) << Trace();
  std::vector<QUEUEREC> queue;
  kovtest::wait_until(
      [&] {
        queue = Queue();
        return !queue.empty() && queue[0].status == 'S';
      },
      90000, 100);
  ASSERT_EQ(queue.size(), 1u) << Trace();
  EXPECT_EQ(queue[0].status, 'S') << Trace();
  EXPECT_EQ(queue[0].jobtype, 0);
  EXPECT_STREQ(queue[0].faxnumber, "5550123");
  const std::string st = sim->ctl().request("WAIT farend 60000", 62000);
  EXPECT_EQ(modemsim::ControlClient::field(st, "farstatus"), "0") << st << Trace();
  EXPECT_EQ(modemsim::ControlClient::field(st, "dialled"), "5550123") << st;
  EXPECT_EQ(modemsim::ControlClient::field(st, "farpages"), "2") << st;
  ASSERT_NO_FATAL_FAILURE(LineIsClear());
  // The cover page first, then the document.
  ExpectPages(rx, prices, 1);
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// A fax received for mailbox 5 and not yet retrieved, fetched by its owner.
TEST_F(FaxServices, RemoteRetrievalOnTheCall) {
  ASSERT_EQ(FQ_open(ctx), 0);
  const std::vector<e2e::Page> received = {e2e::make_page(180, 51), e2e::make_page(160, 52)};
  fs::create_directories(root / "c/ORMENTEL/MBOX005/DRECV");
  WritePage("C:\\ORMENTEL\\MBOX005\\DRECV\\R0000042.001", received[0]);
  WritePage("C:\\ORMENTEL\\MBOX005\\DRECV\\R0000042.002", received[1]);
  RLOGREC in{};
  ASSERT_EQ(FQ_defrlog(ctx, &in), 0);
  std::strcpy(in.id, "R0000042");
  std::strcpy(in.filename, "R0000042");
  in.status = 'R';
  in.pages = 2;
  in.flag[0] = 'R';
  in.mailbox = 5;
  ASSERT_EQ(FQ_saverlog(ctx, 0, &in, 5), 0);
  LONG faxes = 0;
  ASSERT_EQ(FQ_rloggetnumber(ctx, 0, 0, &faxes), 0);
  const LONG waiting = faxes - 1;
  ASSERT_EQ(LogRecord(waiting).flag[0], 'R');
  ASSERT_NO_FATAL_FAILURE(Start());

  const std::string rx = sim->dir() + "/retrieved.tif";
  ASSERT_NO_FATAL_FAILURE(Ring(rx, "5559999 OWNER"));
  ASSERT_TRUE(Keys("MAINMENU", "#")) << Trace();
  ASSERT_TRUE(Keys("ASKMAIL", "5#")) << Trace();
  ASSERT_TRUE(Keys("PASSWORD", "4321")) << Trace();
  ASSERT_TRUE(Keys("SYSTEM", "2")) << Trace();
  ASSERT_TRUE(Keys("ASKFAX", "1")) << Trace();
  ASSERT_TRUE(Heard("PRESSFAX")) << Trace();
  // Not retrieved before the pages went out.
  EXPECT_EQ(LogRecord(waiting).flag[0], 'R');
  const std::string st = sim->ctl().request("WAIT farend 60000", 62000);
  EXPECT_EQ(modemsim::ControlClient::field(st, "farstatus"), "0") << st << Trace();
  EXPECT_EQ(modemsim::ControlClient::field(st, "farpages"), "2") << st;
  ASSERT_NO_FATAL_FAILURE(LineIsClear());
  ExpectPages(rx, received);
  EXPECT_EQ(LogRecord(waiting).flag[0], 'X');
  ASSERT_NO_FATAL_FAILURE(Stop());
}

}  // namespace
