// OMDESK as a process on the simulated line: it reaches the idle line, takes
// the suite's private messages from another process, refuses a second
// OMDESK on its line while one for another line runs, and ends cleanly on
// SIGTERM with its port free and no child left. Every wait is for an event
// (a line of its output, a trace line, its exit), bounded.
#include "demo_support.h"
#include "e2e_support.h"

#include "kovbd.h"
#include "kovvq.h"
#include "kovul.h"
#include "ormshell.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Children of a process (scanned from /proc).
int ChildCount(pid_t parent) {
  int n = 0;
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) continue;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) ++n;
  }
  if (d) closedir(d);
  return n;
}

class OmdeskProcess : public ::testing::Test {
 protected:
  fs::path root;
  std::unique_ptr<e2e::SimLine> sim1, sim2;
  HULINFO ctx = 0;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "omdesk.XXXXXX").string();
    root = mkdtemp(tmpl.data());
    setenv("KOV_ROOT", root.c_str(), 1);
    for (const char* d : {"c/ORMENTEL/PROGRAM", "c/ORMENTEL/SEND", "c/ORMENTEL/RECEIVE", "c/ORMENTEL/TEMP"})
      fs::create_directories(root / d);
    WriteFile(root / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    std::string ini = Slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/OMDESK.INI");
    WriteFile(Data("OMDESK.INI"), ini);
    std::string ini2 = ini;
    ini2.replace(ini2.find("COMPORT=1"), 9, "COMPORT=2");
    WriteFile(Data("OMDESK2.INI"), ini2);
    sim1 = std::make_unique<e2e::SimLine>(4, "family3");
    ASSERT_TRUE(sim1->ctl().connected()) << sim1->log();
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    Platform();
  }
  void TearDown() override {
    UL_close(ctx);
    sim1.reset();
    sim2.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Data(const std::string& name) { return root / "c/ORMENTEL/DATA" / name; }
  void Platform() {
    std::string p = "[COMM]\nCOM1=" + sim1->link() + "\nCOM1CONTROL=" + sim1->link() + ".ctl\n";
    if (sim2) p += "COM2=" + sim2->link() + "\nCOM2CONTROL=" + sim2->link() + ".ctl\n";
    WriteFile(root / "platform.ini", p);
  }
  WORD LineState(SHORT line) {
    WORD v = 99;
    BD_readitem(ctx, BD_LINESTATE, line, &v);
    return v;
  }
  HWND MainWindow(SHORT line) {
    DWORD w = 0;
    BD_readcount(ctx, BD_LINEWINDOW, line, &w);
    return static_cast<HWND>(w);
  }
  // Waits until the line's trace holds text.
  bool TraceShows(const std::string& file, const std::string& text, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Slurp(Data(file)).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(OmdeskProcess, ReadyTakesPrivateMessagesAndEndsCleanly) {
  demo::Program first("");
  ASSERT_TRUE(first.WaitFor("line 1 ready", 30000)) << first.output() << Slurp(Data("OMDESK.DEB"));
  EXPECT_EQ(LineState(1), ORM_LINEIDLE);
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(GetClassLong(main, 0), ORM_CLASSVALUE);
  EXPECT_EQ(GetWindowLong(main, 4), 0);  // the manager is idle: the print server may hand over

  // The queue changed (as the fax desk library posts it).
  ASSERT_TRUE(PostMessage(main, ORM_QUEUECHANGED, 0, 0));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "queue changed, message=28659"));
  // A document of the print server: its base name by global atom.
  ASSERT_TRUE(e2e::write_fax_tiff({e2e::make_page(400)}, (root / "c/ORMENTEL/SEND/PRINTED.001").string()));
  ATOM atom = GlobalAddAtom("C:\\ORMENTEL\\SEND\\PRINTED");
  ASSERT_NE(atom, 0);
  ASSERT_TRUE(PostMessage(main, ORM_SPOOLDOC, 1, atom));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\SEND\\PRINTED.001"));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "not built: PD_sendfolder"));
  // An atom that names nothing (deleted) is refused with its error, and the
  // program goes on.
  ATOM gone = GlobalAddAtom("C:\\ORMENTEL\\SEND\\GONE");
  GlobalDeleteAtom(gone);
  ASSERT_TRUE(PostMessage(main, ORM_SPOOLDOC, 1, gone));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "ORM_procdrvmsg = 5511")) << Slurp(Data("OMDESK.DEB"));
  GlobalDeleteAtom(atom);

  // A second OMDESK for the same line is refused; the first goes on.
  demo::Program second("");
  EXPECT_EQ(second.WaitExit(20000), 0);
  EXPECT_NE(second.output().find("served by another OMDESK"), std::string::npos) << second.output();
  EXPECT_TRUE(IsWindow(main));

  EXPECT_EQ(ChildCount(first.pid()), 0);
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.WaitExit(20000), 0) << first.output();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(LineState(1), 0);
  EXPECT_EQ(MainWindow(1), 0u);
  std::string trace = Slurp(Data("OMDESK.DEB"));
  EXPECT_NE(trace.find("Got WM_CLOSE"), std::string::npos);

  // The port is free again: a new OMDESK takes the line.
  demo::Program again("1");
  ASSERT_TRUE(again.WaitFor("line 1 ready", 30000)) << again.output();
  kill(again.pid(), SIGINT);
  EXPECT_EQ(again.WaitExit(20000), 0);
}

TEST_F(OmdeskProcess, LineTwoRunsBesideLineOne) {
  sim2 = std::make_unique<e2e::SimLine>(4, "family3");
  ASSERT_TRUE(sim2->ctl().connected());
  Platform();
  WORD lines = 2;
  ASSERT_EQ(BD_writeitem(ctx, BD_LINECOUNT, 1, &lines), 0);
  demo::Program one("1");
  ASSERT_TRUE(one.WaitFor("line 1 ready", 30000)) << one.output();
  demo::Program two("2");
  ASSERT_TRUE(two.WaitFor("line 2 ready", 30000)) << two.output();
  EXPECT_EQ(LineState(1), ORM_LINEIDLE);
  EXPECT_EQ(LineState(2), ORM_LINEIDLE);
  EXPECT_NE(MainWindow(1), MainWindow(2));
  // A line that does not exist is refused.
  demo::Program bad("900");
  EXPECT_EQ(bad.WaitExit(20000), 1);
  EXPECT_NE(bad.output().find("error 900"), std::string::npos) << bad.output();
  kill(two.pid(), SIGTERM);
  kill(one.pid(), SIGTERM);
  EXPECT_EQ(two.WaitExit(20000), 0);
  EXPECT_EQ(one.WaitExit(20000), 0);
}

// The line at work on the data/fax modem (until call processing tells a
// fax caller on a voice line): a job queued by another program is sent at
// the next tick after 0x6FF3, and a caller with caller ID who faxes is
// answered and received into FAX.LOG.
TEST_F(OmdeskProcess, SendsAQueuedJobAndReceivesAFax) {
  sim1 = std::make_unique<e2e::SimLine>(4, "family2");
  ASSERT_TRUE(sim1->ctl().connected());
  Platform();
  std::string ini = Slurp(Data("OMDESK.INI"));
  ini.replace(ini.find("VENDOR=3"), 8, "VENDOR=98");
  WriteFile(Data("OMDESK.INI"), ini);
  std::string farrx = sim1->dir() + "/far-received.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + farrx));
  ASSERT_TRUE(sim1->ctl().ok("IDENT FAR END 42"));
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 30000)) << desk.output();
  HWND main = MainWindow(1);

  ASSERT_EQ(FQ_open(ctx), 0);
  WriteFile(root / "c/ORMENTEL/SEND/LETTER.TXT", "Dear reader,\r\n\r\nthis page came through the queue.\r\n");
  WriteFile(root / "c/ORMENTEL/SEND/JOB.BCH", "DIAL 5551234\r\nSENDTEXT C:\\ORMENTEL\\SEND\\LETTER.TXT\r\nDONE\r\n");
  LONG recnum = -1;
  ASSERT_EQ(demo::submit_job(ctx, "E2E", "C:\\ORMENTEL\\SEND\\JOB.BCH", "Through OMDESK", &recnum), 0);
  ASSERT_TRUE(PostMessage(main, ORM_QUEUECHANGED, 0, 0));
  std::string far = sim1->ctl().request("WAIT farend 90000", 92000);
  EXPECT_EQ(modemsim::ControlClient::field(far, "farpages"), "1") << far << Slurp(Data("OMDESK.DEB"));
  QUEUEREC rec{};
  for (int i = 0; i < 200 && rec.status != VQ_SENT; ++i) {
    FQ_queuesearchbypos(ctx, recnum, &rec);
    if (rec.status != VQ_SENT) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(rec.status, VQ_SENT);

  // The far end calls with a page of its own.
  std::string page = sim1->dir() + "/caller.tif";
  ASSERT_TRUE(e2e::write_fax_tiff({e2e::make_page(500, 3)}, page));
  ASSERT_TRUE(sim1->ctl().ok("FARCLEAR"));
  ASSERT_TRUE(sim1->ctl().ok("IDENT CALLER 77"));
  ASSERT_TRUE(sim1->ctl().ok("FAXSEND " + page));
  ASSERT_TRUE(sim1->ctl().ok("RING 5559876 CALLER"));
  RLOGREC log{};
  LONG count = 0;
  for (int i = 0; i < 900 && count == 0; ++i) {
    FQ_rloggetnumber(ctx, 0, 0, &count);
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GT(count, 0) << Slurp(Data("OMDESK.DEB"));
  FQ_rlogsearchbypos(ctx, 0, count - 1, &log);
  EXPECT_EQ(log.status, 'R');
  EXPECT_GE(log.pages, 1);
  FQ_close(ctx);

  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
  EXPECT_EQ(LineState(1), 0);
}

}  // namespace
