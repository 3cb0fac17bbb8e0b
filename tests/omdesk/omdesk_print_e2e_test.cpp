// The fax printer from end to end: a PDF printed with lp to a CUPS queue of
// the fax printer (a private cupsd with the queue's PPD, kovfaxdrv as its
// filter and kovfax as its backend) becomes a port file that the print
// service KOVPMON, started with kovsvc, turns into fax pages and hands to
// OMDESK, which the service started itself. The pages must equal
// ghostscript's rendering of the PDF below the top margin and right of the x
// offset, at both resolutions. A job printed while the service is paused
// waits for continue; at stop the service closes OMDESK; a stop in the middle
// of a conversion keeps the job for the next start. A printed document sent
// from the Send Fax dialog that the hand-over opens reaches the far end. A
// document OMDESK cannot take waits, its job too, until OMDESK runs (also
// when OMDESK is to start with the service); a cancelled job is never
// faxed; a job CUPS runs again after its restart says why it waits.
#include "kovlib2.h"
#include "omdesk_process.h"
#include "pbm.h"
#include "private_cupsd.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

using namespace omtest;
using kovpbm::Pbm;

const char* const kService = "Quorvane Comm. Fax Server";

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string bin(const char* name) { return std::string(std::getenv("KOV_BIN_DIR")) + "/" + name; }

// A PDF of bars, every edge on the 200x100 dpi grid (7.2 pt), one page of
// upright bars and one of lying bars.
std::string bars_pdf() {
  std::string up, lying;
  for (int i = 0; i < 5; ++i) up += std::to_string(36 + 108 * i) + " 72 36 648 re f\n";
  for (int i = 0; i < 5; ++i) lying += "72 " + std::to_string(72 + 144 * i) + " 468 36 re f\n";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
      "<< /Length " + std::to_string(up.size()) + " >>\nstream\n" + up + "endstream",
      "<< /Length " + std::to_string(lying.size()) + " >>\nstream\n" + lying + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> at;
  for (size_t i = 0; i < objs.size(); ++i) {
    at.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t a : at) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", a);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string lpstat(const std::string& args) {
  FILE* p = popen(("lpstat " + args + " 2>&1").c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

class PrintE2e : public FaxLineProcess {
 protected:
  void SetUp() override {
    for (const char* t : {"/usr/sbin/cupsd", "/usr/lib/cups/filter/pdftoraster", "/usr/lib/cups/filter/pdftopdf"})
      if (!fs::exists(t)) GTEST_SKIP() << t << " not installed";
    for (const char* t : {"lp", "lpadmin", "gs", "tifftopnm"})
      if (!have(t)) GTEST_SKIP() << t << " not installed";
    OmdeskProcess::SetUp();
    if (HasFatalFailure()) return;
    work = root / "work";
    fs::create_directories(work);
    // The service starts OMDESK and closes it again; the manager is this build's.
    std::ofstream(Data("OMDESK.INI"), std::ios::app)
        << "\r\n[KOVPMON]\r\nStart Manager on Startup=1\r\nStop Manager on Exit=1\r\n";
    fs::create_symlink(bin("omdesk"), root / "c/ORMENTEL/PROGRAM/OMDESK.EXE");
    fs::create_directories(root / "c/ORMENTEL/SPOOL");
    // The port folder: the backend runs as the user of the private cupsd.
    sysdir = root / "c/WINDOWS/SYSTEM";
    fs::create_directories(sysdir);
    // cupsd and its filters reach their folder and the port folder through the root.
    for (fs::path p = sysdir; p != root.parent_path(); p = p.parent_path())
      fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    cups = std::make_unique<kovcups::PrivateCupsd>(root.string() + "/cups");
    fs::create_directories(root / "cups");
    cups->add_program("filter", bin("kovfaxdrv"));
    cups->add_program("backend", bin("kovfax"));
    ASSERT_TRUE(cups->start()) << kovcups::slurp(root.string() + "/cups/log/error_log");
    (void)!chown(sysdir.c_str(), cups->filter_uid(), cups->filter_gid());
    ASSERT_TRUE(cups->add_queue("Fax", "kovfax:" + sysdir.string() + "/FAX", bin("kovfax.ppd")))
        << kovcups::slurp(root.string() + "/cups/log/error_log");
    write_file(work / "bars.pdf", bars_pdf());
  }
  void TearDown() override {
    if (!IsSkipped()) {
      sh(tool("stop") + " >/dev/null 2>&1");
      // Whatever still runs detached of this root goes with it (service and
      // manager); the test's own children end with their fixtures.
      for (pid_t pid : detached()) kill(pid, SIGKILL);
      cups.reset();
    }
    OmdeskProcess::TearDown();
  }
  int sh(const std::string& cmd) {
    return std::system(("cd " + work.string() + " && " + cmd + " 2>>" + work.string() + "/err.txt").c_str());
  }
  std::string tool(const std::string& verb) { return bin("kovsvc") + " " + verb + " '" + kService + "'"; }
  std::string query() {
    FILE* p = popen(tool("query").c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
  }
  std::string trace() { return slurp(Data("OMDESK.DEB")); }
  std::string service_trace() { return slurp(Data("KOVPMON.DEB")); }
  std::string listing(const fs::path& dir) {
    std::string out;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir, ec)) out += e.path().string() + "\n";
    return out;
  }
  std::string logs() {
    sh("lpstat -W all -o > jobs.txt 2>&1");
    std::string svc_out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(root / ".kovrun", ec))
      if (e.path().extension() == ".log") svc_out += slurp(e.path());
    return "\n--- jobs\n" + slurp(work / "jobs.txt") + "\n--- files\n" + listing(sysdir) +
           listing(root / "c/ORMENTEL/SPOOL") + listing(root / "c/ORMENTEL/TEMP") + "\n--- service output\n" + svc_out +
           "\n--- kovpmon\n" + service_trace() + "\n--- OMDESK\n" + trace() + "\n--- cups\n" +
           kovcups::slurp(root.string() + "/cups/log/error_log") + "\n--- test\n" + slurp(work / "err.txt");
  }

  // The pages of a document equal ghostscript's rendering of the PDF at the
  // document's resolution (lines per inch: 100 normal, 200 fine).
  void check_pages(const std::string& stem, int pages, int yres = 100) {
    ASSERT_EQ(sh("gs -q -dNOPAUSE -dBATCH -dSAFER -r200x" + std::to_string(yres) +
                 " -sDEVICE=pbmraw -sOutputFile=gs%d.pbm bars.pdf"),
              0);
    const int top = 36, xoff = 7, keep = 8 * (216 - xoff);
    for (int n = 1; n <= pages; ++n) {
      SCOPED_TRACE("page " + std::to_string(n));
      char ext[8];
      std::snprintf(ext, sizeof ext, ".%03d", n);
      fs::path page = root / "c/ORMENTEL/TEMP" / (stem + ext);
      ASSERT_TRUE(fs::exists(page)) << page;
      ASSERT_EQ(sh("tifftopnm '" + page.string() + "' > page.pbm"), 0) << slurp(work / "err.txt");
      Pbm got, src;
      ASSERT_TRUE(kovpbm::read_pbm((work / "page.pbm").string(), &got));
      ASSERT_TRUE(kovpbm::read_pbm((work / ("gs" + std::to_string(n) + ".pbm")).string(), &src));
      ASSERT_EQ(got.w, 1728);
      int bad = 0, inked = 0;
      for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x) {
          const int sx = x - 8 * xoff, sy = y - top;
          const bool want = sx >= 0 && sx < keep && sy >= 0 && sx < src.w && sy < src.h && src.black(sx, sy);
          inked += want;
          if (got.black(x, y) != want && bad++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
      EXPECT_EQ(bad, 0);
      EXPECT_GT(inked, 10000);
    }
  }

  // Installs and starts the service, which starts the manager.
  void start_service(bool install = true) {
    if (install) {
      ASSERT_EQ(sh(bin("kovsvc") + " install '" + kService + "' " + bin("kovpmon") + " '" + kService + "' >/dev/null"), 0);
    }
    ASSERT_EQ(sh(tool("start") + " >/dev/null"), 0) << logs();
    ASSERT_TRUE(kovtest::wait_until([&] { return query().find("RUNNING") != std::string::npos; }, 60000, 20))
        << query() << logs();
    ASSERT_TRUE(kovtest::wait_until([&] { return MainWindow(1) != 0 && IsWindow(MainWindow(1)); }, 60000, 20)) << logs();
  }
  // The processes of this root that are not this test's children (the
  // service and the manager it started).
  std::vector<pid_t> detached() {
    std::vector<pid_t> found;
    for (auto& e : fs::directory_iterator("/proc")) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
      if (pid <= 0 || pid == getpid()) continue;
      std::string env = slurp(e.path() / "environ"), stat = slurp(e.path() / "stat");
      size_t close = stat.rfind(')');
      long ppid = 0;
      if (close != std::string::npos) std::istringstream(stat.substr(close + 4)) >> ppid;
      if (ppid != getpid() && env.find("KOV_ROOT=" + root.string() + '\0') != std::string::npos) found.push_back(pid);
    }
    return found;
  }
  // The service's own process (kovpmon), 0 if none.
  pid_t service_pid() {
    for (pid_t pid : detached())
      if (slurp("/proc/" + std::to_string(pid) + "/comm") == "kovpmon\n") return pid;
    return 0;
  }
  // The managers of this root that the service started, still running
  // (their window may be gone while they end).
  std::vector<pid_t> manager_pids() {
    std::vector<pid_t> found;
    std::error_code ec;
    const fs::path omdesk = fs::canonical(bin("omdesk"), ec);
    for (pid_t pid : detached())
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == omdesk) found.push_back(pid);
    return found;
  }
  // True once the process waits for an answer (poll), false after ms.
  static bool waits_in_poll(pid_t pid, int ms) {
    const std::string proc = "/proc/" + std::to_string(pid);
    return kovtest::wait_until(
        [&] {
          const std::string call = slurp(proc + "/syscall"), chan = slurp(proc + "/wchan");
          return chan.find("poll") != std::string::npos || call.rfind("7 ", 0) == 0 || call.rfind("271 ", 0) == 0;
        },
        ms, 5);
  }
  // The page files of a document in the work folder.
  int page_files(const std::string& stem) {
    int n = 0;
    for (auto& e : fs::directory_iterator(root / "c/ORMENTEL/TEMP"))
      n += e.path().stem() == stem;
    return n;
  }

  // The service installed and running, OMDESK's program gone (it cannot be
  // started); the service starts a manager at its own start or not. The
  // program's name is returned, for OMDESK to come back under.
  fs::path start_without_omdesk(bool start_manager) {
    std::string ini = slurp(Data("OMDESK.INI"));
    if (!start_manager) ini.replace(ini.find("Start Manager on Startup=1"), 26, "Start Manager on Startup=0");
    write_file(Data("OMDESK.INI"), ini);
    const fs::path program = root / "c/ORMENTEL/PROGRAM/OMDESK.EXE";
    fs::remove(program);
    [&] {
      ASSERT_EQ(sh(bin("kovsvc") + " install '" + kService + "' " + bin("kovpmon") + " '" + kService + "' >/dev/null"), 0);
      ASSERT_EQ(sh(tool("start") + " >/dev/null"), 0) << logs();
      ASSERT_TRUE(kovtest::wait_until([&] { return query().find("RUNNING") != std::string::npos; }, 60000, 20))
          << query() << logs();
    }();
    return program;
  }
  int spooled() {
    int n = 0;
    for (auto& e : fs::directory_iterator(root / "c/ORMENTEL/SPOOL")) n += e.path().extension() == ".SPL";
    return n;
  }
  // The requests of cancelled jobs beside the port file.
  int cancel_requests() {
    int n = 0;
    for (auto& e : fs::directory_iterator(sysdir)) n += e.path().filename().string().rfind("KOVCANCEL.", 0) == 0;
    return n;
  }
  // The fax printer's filters running for this test's queue.
  std::vector<pid_t> filter_pids() {
    std::vector<pid_t> found;
    const std::string uri = "DEVICE_URI=kovfax:" + sysdir.string() + "/FAX";
    for (auto& e : fs::directory_iterator("/proc")) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
      if (pid <= 0 || slurp(e.path() / "comm") != "kovfaxdrv\n") continue;
      const std::string env = slurp(e.path() / "environ");
      if (env.find(uri + '\0') != std::string::npos) found.push_back(pid);
    }
    return found;
  }
  // A document OMDESK cannot take waits, and goes to OMDESK once it runs.
  void waits_until_omdesk_runs(bool start_manager) {
    const fs::path program = start_without_omdesk(start_manager);
    if (HasFatalFailure()) return;
    ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi -o PageSize=Letter bars.pdf >/dev/null"), 0) << logs();
    const std::string why = "Status: kovfax: the fax waits in the fax print service for OMDESK, which did not take it "
                            "(OMDESK cannot be started: there is no program C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE (" +
                            program.string() + ")); it goes to OMDESK as soon as OMDESK runs";
    ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find(why) != std::string::npos; }, 60000, 50))
        << lpstat("-l -o Fax") << logs();
    EXPECT_EQ(lpstat("-W completed -o Fax"), "") << "the job reads completed";
    EXPECT_EQ(spooled(), 1) << logs();

    // OMDESK back, started by its user: the waiting document goes to it.
    fs::create_symlink(bin("omdesk"), program);
    ASSERT_EQ(sh("(" + program.string() + " >/dev/null 2>&1 &)"), 0);
    ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W", 60000)) << logs();
    EXPECT_TRUE(kovtest::wait_until([&] { return lpstat("-W completed -o Fax") != ""; }, 60000, 50))
        << lpstat("-l -o Fax") << logs();
    EXPECT_EQ(spooled(), 0) << logs();
    EXPECT_FALSE(fs::exists(sysdir / "KOVPMON.WAIT")) << logs();
  }

  fs::path work, sysdir;
  std::unique_ptr<kovcups::PrivateCupsd> cups;
};

TEST_F(PrintE2e, APrintedPdfBecomesPagesInOmdesk) {
  // Started by hand, the service program says why it cannot run and how it
  // is started, and fails.
  EXPECT_EQ(sh("(env -u KOVSVC_NAME -u DISPLAY " + bin("kovpmon") + " > byhand.txt 2>&1; echo $? > byhand.rc)"), 0);
  const std::string byhand = slurp(work / "byhand.txt");
  EXPECT_EQ(slurp(work / "byhand.rc"), "1\n") << byhand;
  for (const char* words : {"Cannot start service error=1063", "it runs under the service manager, not by hand",
                            "kovsvc start \"Quorvane Comm. Fax Server\""})
    EXPECT_NE(byhand.find(words), std::string::npos) << words << "\n" << byhand;
  start_service();
  if (HasFatalFailure()) return;
  HWND manager = MainWindow(1);

  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi -o PageSize=Letter bars.pdf >/dev/null"), 0) << logs();
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W0000001.001", 60000)) << logs();
  check_pages("W0000001", 2);
  // The working folder, shared by every program: seen from this process it
  // holds the two pages handed over, one entry each, the first current (the
  // send dialog OMDESK opened for them ended at once, headless).
  ASSERT_EQ(L2_start(ctx), 0);
  auto folder = [&] {
    SHORT count = -1;
    char name[80] = "";
    EXPECT_EQ(L2_getvalue(ctx, &count), 0);
    EXPECT_EQ(L2_currentname(ctx, name), 0);
    return std::to_string(count) + " " + name;
  };
  EXPECT_EQ(folder(), "2 C:\\ORMENTEL\\TEMP\\W0000001.001");

  // Paused, the service leaves the port file alone; continued, it takes it.
  ASSERT_EQ(sh(tool("pause") + " >/dev/null"), 0);
  EXPECT_NE(query().find("PAUSED"), std::string::npos);
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0);
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(sysdir / "FAX"); }, 60000, 20)) << logs();
  EXPECT_TRUE(fs::is_empty(root / "c/ORMENTEL/SPOOL") || !fs::exists(root / "c/ORMENTEL/SPOOL/S0000002.SPL"));
  EXPECT_EQ(trace().find("W0000002"), std::string::npos);
  ASSERT_EQ(sh(tool("continue") + " >/dev/null"), 0);
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W0000002.001", 60000)) << logs();
  check_pages("W0000002", 2);
  EXPECT_EQ(folder(), "4 C:\\ORMENTEL\\TEMP\\W0000002.001");
  L2_shutdown();

  // Stopped, the service closes the manager it started and reads stopped.
  ASSERT_EQ(sh(tool("stop") + " >/dev/null"), 0) << logs();
  EXPECT_NE(query().find("STOPPED"), std::string::npos) << query();
  EXPECT_EQ(query().find("exit code"), std::string::npos) << query();
  EXPECT_TRUE(kovtest::wait_until([&] { return !IsWindow(manager); }, 30000, 20)) << logs();
}

TEST_F(PrintE2e, FineResolutionThroughCups) {
  start_service();
  if (HasFatalFailure()) return;
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x200dpi -o PageSize=Letter bars.pdf >/dev/null"), 0) << logs();
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W0000001.001", 60000)) << logs();
  check_pages("W0000001", 2, 200);
}

// A document printed to the fax queue is faxed: the Send Fax dialog that the
// hand-over opens waits for its user, who picks the last number dialled and
// sends. The queued job names the page files in TEMP; emptying the working
// folder after the send (CLEAR FOLDER, on by default) leaves them to the job,
// and the far end receives both pages.
TEST_F(PrintE2e, APrintedPdfIsFaxed) {
  ASSERT_NO_FATAL_FAILURE(UseFaxModem("family2", 2));
  const std::string rx = sim1->dir() + "/far.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx));
  std::ofstream(Data("OMDESK.INI"), std::ios::app)
      << "\r\n[FAX OPERATION]\r\nLASTFAXNUMBER1=Far End;5551234\r\nCLEAR FOLDER=1\r\nUSE FINE MODE=0\r\n";
  // The first prompt of the service's programs runs its loop as in front of
  // a user: the send dialog of the hand-over.
  setenv("KOV_UI_ANSWERS", std::to_string(kovplat::kUiRunLoop).c_str(), 1);
  start_service();
  unsetenv("KOV_UI_ANSWERS");
  if (HasFatalFailure()) return;

  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi -o PageSize=Letter bars.pdf >/dev/null"), 0) << logs();
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W0000001.001", 60000)) << logs();
  HWND dlg = 0;
  ASSERT_TRUE(kovtest::wait_until([&] { return (dlg = FindWindow(nullptr, "Send Fax")) != 0; }, 60000, 50)) << logs();
  check_pages("W0000001", 2);
  std::vector<e2e::Page> want;
  for (const char* ext : {".001", ".002"}) {
    auto page = e2e::read_tiff((root / "c/ORMENTEL/TEMP" / (std::string("W0000001") + ext)).string());
    ASSERT_EQ(page.size(), 1u) << ext;
    want.push_back(page[0]);
  }
  // Redial 1 fills in the far end's number; Send queues the job.
  ASSERT_TRUE(PostMessage(dlg, WM_COMMAND, 161, 0));
  ASSERT_TRUE(PostMessage(dlg, WM_COMMAND, IDOK, 0));

  std::string st;
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        st = sim1->ctl().request("STATUS");
        return modemsim::ControlClient::field(st, "far") == "done" ||
               trace().find("Error in FX_processbatch") != std::string::npos;
      },
      180000, 200))
      << st << logs();
  ASSERT_EQ(modemsim::ControlClient::field(st, "farstatus"), "0") << st << logs();
  EXPECT_NE(modemsim::ControlClient::field(st, "dialled").find("5551234"), std::string::npos) << st;
  const std::vector<e2e::Page> got = e2e::read_tiff(rx);
  ASSERT_EQ(got.size(), want.size()) << st << logs();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const int header = static_cast<int>(got[i].rows.size()) - static_cast<int>(want[i].rows.size());
    EXPECT_GT(header, 0);
    EXPECT_EQ(e2e::compare(want[i], got[i], header), "") << got[i].rows.size() << " rows, sent " << want[i].rows.size();
  }
  EXPECT_EQ(trace().find("Cannot open file"), std::string::npos) << trace();
  // The queue's one record reads sent.
  auto status = [&] {
    std::string all;
    if (FQ_open(ctx) != 0) return all;
    QUEUEFIND f{};
    QUEUEREC r{};
    SHORT found = 0;
    if (FQ_queuefindopen(ctx, &f) == 0) {
      while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) all += static_cast<char>(r.status);
      FQ_queuefindclose(ctx, &f);
    }
    FQ_close(ctx);
    return all;
  };
  EXPECT_TRUE(kovtest::wait_until([&] { return status() == "S"; }, 30000, 50)) << status() << logs();
}

// A plain text printed to the fax queue (CUPS's texttopdf in front of the
// fax printer's filter) becomes a page in OMDESK: each line of the text is a
// band of ink, in the order of the text, and nothing else is inked.
TEST_F(PrintE2e, APrintedTextBecomesAPage) {
  if (!fs::exists("/usr/lib/cups/filter/texttopdf")) GTEST_SKIP() << "texttopdf (cups-filters) not installed";
  start_service();
  if (HasFatalFailure()) return;
  const std::vector<std::string> lines = {"Fax from the printer", "", "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH",
                                          "second paragraph", "last line"};
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  write_file(work / "notes.txt", text);
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x200dpi notes.txt >/dev/null"), 0) << logs();
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W0000001.001", 60000)) << logs();
  EXPECT_EQ(page_files("W0000001"), 1) << logs();
  ASSERT_EQ(sh("tifftopnm '" + (root / "c/ORMENTEL/TEMP/W0000001.001").string() + "' > text.pbm"), 0);
  Pbm page;
  ASSERT_TRUE(kovpbm::read_pbm((work / "text.pbm").string(), &page));
  EXPECT_EQ(page.w, 1728);
  // The bands of inked rows, with their widths (inked columns).
  std::vector<std::pair<int, int>> bands;  // first row, widest run of ink
  bool in_band = false;
  for (int y = 0; y < page.h; ++y) {
    int left = page.w, right = -1;
    for (int x = 0; x < page.w; ++x)
      if (page.black(x, y)) left = std::min(left, x), right = std::max(right, x);
    if (right >= 0 && !in_band) bands.push_back({y, 0});
    if (right >= 0) bands.back().second = std::max(bands.back().second, right - left + 1);
    in_band = right >= 0;
  }
  ASSERT_EQ(bands.size(), 4u) << "one band per line of text that is not empty";
  for (size_t i = 1; i < bands.size(); ++i) EXPECT_GT(bands[i].first, bands[i - 1].first);
  // The empty line leaves a gap twice as high as the others.
  EXPECT_GT(bands[1].first - bands[0].first, bands[2].first - bands[1].first + 20);
  // The line of forty H is the widest, twice the width of "last line" and more.
  EXPECT_GT(bands[1].second, 2 * bands[3].second);
}

// What lpstat says (its arguments given), standard error included.

// A document CUPS has no filter for reaches the fax printer's filter
// unconverted, which fails it: the job stops with the reason as its status,
// no port file is written, and the queue goes on with the next document.
TEST_F(PrintE2e, ADocumentThatCannotBeFaxedStopsItsJobWithTheReason) {
  std::string garbage;
  for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  garbage[0] = 0;
  write_file(work / "garbage.bin", garbage);
  ASSERT_EQ(sh("lp -d Fax garbage.bin >/dev/null"), 0) << logs();
  const std::string why = "Status: kovfaxdrv: the document cannot be turned into fax pages: it came unconverted, as "
                          "CUPS has no filter for its type (application/octet-stream)";
  ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find(why) != std::string::npos; }, 60000, 50))
      << lpstat("-l -o Fax") << logs();
  EXPECT_EQ(lpstat("-W completed -o Fax"), "") << "the job reads completed";
  EXPECT_FALSE(fs::exists(sysdir / "FAX")) << logs();
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0) << logs();
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(sysdir / "FAX"); }, 60000, 20)) << logs();
  EXPECT_EQ(slurp(sysdir / "FAX").substr(0, 2), "\x1b@");
}

// The port folder out of the backend's reach: the job waits with the
// backend's words as its status, which name the folder that does not let
// the backend's user pass; let through, the next job prints.
TEST_F(PrintE2e, APortFolderOutOfTheBackendsReachIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "the backend runs as this user, who reaches the folder";
  const fs::path windows = root / "c/WINDOWS";
  fs::permissions(windows, fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0) << logs();
  const struct passwd* pw = getpwuid(cups->filter_uid());
  ASSERT_NE(pw, nullptr);
  const std::string why = "kovfax: the folder " + sysdir.string() + " cannot be reached by user " + pw->pw_name +
                          ", which CUPS runs this backend as: " + windows.string() +
                          " (owner root, mode 0700) does not let that user pass";
  ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find(why) != std::string::npos; }, 60000, 50))
      << lpstat("-l -o Fax") << logs();
  EXPECT_FALSE(fs::exists(sysdir / "FAX"));
  fs::permissions(windows, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  ASSERT_EQ(sh("cancel -a Fax && cupsenable Fax && lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0)
      << logs();
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(sysdir / "FAX"); }, 60000, 20)) << logs();
  EXPECT_EQ(slurp(sysdir / "FAX").substr(0, 2), "\x1b@");
}

// A document OMDESK cannot take (it cannot be started) waits in the service's
// spool, and its CUPS job waits with the reason as its status; once its user
// starts OMDESK, the service hands the document over without a new print,
// and the job completes. So also when the service is to start OMDESK at its
// own start and cannot: it runs all the same.
TEST_F(PrintE2e, ADocumentOmdeskCannotTakeWaitsUntilOmdeskRuns) { waits_until_omdesk_runs(false); }
TEST_F(PrintE2e, AManagerThatCannotStartWithTheServiceIsWaitedFor) { waits_until_omdesk_runs(true); }

// A job cancelled while its document waits is never faxed: cancelled before
// the service took the port file (the service paused), or while the
// document waits in the service for OMDESK; OMDESK, once it runs, takes only
// the next document.
TEST_F(PrintE2e, ACancelledJobIsNeverFaxed) {
  const fs::path program = start_without_omdesk(false);
  if (HasFatalFailure()) return;
  const std::string waits_for_service = "Status: kovfax: the fax waits for the fax print service";
  ASSERT_EQ(sh(tool("pause") + " >/dev/null"), 0) << logs();
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0) << logs();
  ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find(waits_for_service) != std::string::npos; },
                                  60000, 50))
      << lpstat("-l -o Fax") << logs();
  // A FIFO another user put where a request might be written first holds
  // nothing up.
  for (const char* id : {"1", "2", "3"})
    ASSERT_EQ(mkfifo((sysdir / (std::string(".kovfax.cancel.") + id)).c_str(), 0666), 0);
  ASSERT_EQ(sh("cancel -a Fax"), 0);
  ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-o Fax").empty(); }, 30000, 50)) << lpstat("-l -o Fax");
  ASSERT_TRUE(fs::exists(sysdir / "FAX")) << logs();
  ASSERT_EQ(sh(tool("continue") + " >/dev/null"), 0) << logs();
  EXPECT_TRUE(kovtest::wait_until([&] { return !fs::exists(sysdir / "FAX") && cancel_requests() == 0; }, 30000, 20))
      << logs();
  EXPECT_EQ(spooled(), 0) << logs();

  // Taken, waiting for OMDESK, then cancelled: it leaves the spool.
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0) << logs();
  ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find("did not take it") != std::string::npos; },
                                  60000, 50))
      << lpstat("-l -o Fax") << logs();
  EXPECT_EQ(spooled(), 1) << logs();
  ASSERT_EQ(sh("cancel -a Fax"), 0);
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return spooled() == 0 && !fs::exists(sysdir / "KOVPMON.WAIT") && cancel_requests() == 0; }, 30000, 20))
      << logs();

  // OMDESK runs: the next document is the one it gets, and the only one.
  fs::create_symlink(bin("omdesk"), program);
  ASSERT_EQ(sh("(" + program.string() + " >/dev/null 2>&1 &)"), 0);
  ASSERT_TRUE(kovtest::wait_until([&] { return MainWindow(1) != 0 && IsWindow(MainWindow(1)); }, 60000, 20)) << logs();
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0) << logs();
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W", 60000)) << logs();
  EXPECT_TRUE(kovtest::wait_until([&] { return lpstat("-o Fax").empty(); }, 60000, 50)) << lpstat("-l -o Fax");
  const std::string t = trace();
  EXPECT_EQ(t.find("hand-over of"), t.rfind("hand-over of")) << "more than one document reached OMDESK" << logs();
}

// CUPS restarted while a job waits runs the job again: its filters finish
// (the backend takes their output and drops it, the document being with the
// service already), and the status says why the job waits, not the
// filters' last word; OMDESK, once it runs, gets the document once.
TEST_F(PrintE2e, AJobRunAgainAfterACupsRestartSaysWhyItWaits) {
  const fs::path program = start_without_omdesk(false);
  if (HasFatalFailure()) return;
  ASSERT_EQ(sh("lp -d Fax -o Resolution=200x100dpi bars.pdf >/dev/null"), 0) << logs();
  const std::string why = "Status: kovfax: the fax waits in the fax print service for OMDESK, which did not take it";
  ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find(why) != std::string::npos; }, 60000, 50))
      << lpstat("-l -o Fax") << logs();
  // CUPS stops and starts again, its jobs kept.
  cups->stop();
  fs::remove_all(root / "cups/bin");
  fs::remove(root / "cups/cups.sock");
  ASSERT_TRUE(cups->start()) << kovcups::slurp(root.string() + "/cups/log/error_log");
  ASSERT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find("Fax-1") != std::string::npos; }, 30000, 50))
      << lpstat("-l -o Fax") << logs();
  // The job runs again; its filter does not stay in a write to the backend.
  EXPECT_TRUE(kovtest::wait_until([&] { return filter_pids().empty(); }, 60000, 100))
      << "kovfaxdrv still runs" << lpstat("-l -o Fax") << logs();
  EXPECT_TRUE(kovtest::wait_until([&] { return lpstat("-l -o Fax").find(why) != std::string::npos; }, 20000, 50))
      << lpstat("-l -o Fax") << logs();
  EXPECT_EQ(spooled(), 1) << logs();

  fs::create_symlink(bin("omdesk"), program);
  ASSERT_EQ(sh("(" + program.string() + " >/dev/null 2>&1 &)"), 0);
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W", 60000)) << logs();
  EXPECT_TRUE(kovtest::wait_until([&] { return lpstat("-o Fax").empty(); }, 60000, 50)) << lpstat("-l -o Fax");
  const std::string t = trace();
  EXPECT_EQ(t.find("hand-over of"), t.rfind("hand-over of")) << "the document reached OMDESK twice" << logs();
}

// A print stream of many fine pages of stripes, written as the fax printer
// writes it (kovfaxdrv's own output is proven above): long enough to convert
// that a stop lands in its middle.
std::string stripes_stream(int pages) {
  std::string s("\x1b@\r\x1bt\x01\x1b\x36\x1bR\x00\x1bx\x01\x1bP\x1b\x32\x1b" "CB", 21);
  const int keep = 216 - 7;
  for (int p = 0; p < pages; ++p) {
    s += "\x1bP\r";
    s += std::string("\x1bZ\x00\x00", 4);  // a line without data opens the page
    for (int y = 0; y < 2000; ++y) {
      s += "\x1bZ";
      s += static_cast<char>(keep & 0xFF);
      s += static_cast<char>(keep >> 8);
      for (int x = 0; x < keep; ++x) s += static_cast<char>(((x + y / 8 + p) % 3) ? 0xCC : 0x3A);
    }
    s += '\f';
  }
  return s + "\x1b!\r";
}

TEST_F(PrintE2e, AStopInTheMiddleOfAConversionLosesNothing) {
  start_service();
  if (HasFatalFailure()) return;
  const int pages = 120;
  // The service's process is looked up before the job is given: the look
  // reads every process's entry in /proc, and on a loaded machine the service
  // can convert the rest of the job meanwhile. Only the look at the page files
  // comes between the second page and the hold.
  const pid_t service = service_pid();
  ASSERT_GT(service, 0) << logs();
  write_file(work / "FAX.tmp", stripes_stream(pages));
  fs::rename(work / "FAX.tmp", sysdir / "FAX");
  // The second page file is being written: the conversion is under way.
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(root / "c/ORMENTEL/TEMP/W0000001.002"); }, 60000, 1))
      << logs();
  // The service is held while the stop is asked, and goes on once the stop
  // waits in its control socket: the stop lands in the conversion's middle
  // however slowly this machine starts a process.
  ASSERT_EQ(kill(service, SIGSTOP), 0);
  const int held_at = page_files("W0000001");
  const pid_t stopper = fork();
  if (stopper == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const std::string svc = bin("kovsvc");
    execl(svc.c_str(), svc.c_str(), "stop", kService, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(stopper, 0);
  EXPECT_TRUE(waits_in_poll(stopper, 30000)) << "the stop never came to wait for the service's answer";
  kill(service, SIGCONT);
  int status = -1;
  ASSERT_EQ(waitpid(stopper, &status, 0), stopper);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << logs();
  EXPECT_NE(query().find("STOPPED"), std::string::npos) << query();
  ASSERT_EQ(trace().find("hand-over of"), std::string::npos)
      << "the conversion ended before the stop came (held at page " << held_at << ")" << logs();
  // Stopped: no page of the unfinished document is left, the job waits in
  // SPOOL\, none is set aside as failed.
  EXPECT_EQ(page_files("W0000001"), 0) << logs();
  int spooled = 0;
  for (auto& e : fs::directory_iterator(root / "c/ORMENTEL/SPOOL")) spooled += e.path().extension() == ".SPL";
  EXPECT_EQ(spooled, 1) << logs();
  EXPECT_FALSE(fs::exists(root / "c/ORMENTEL/SPOOL/FAILED") && !fs::is_empty(root / "c/ORMENTEL/SPOOL/FAILED"))
      << logs();

  // Started again, the service converts the whole job and hands it over.
  // The manager closed is gone, process and all, before the next one starts
  // (it holds its trace file until it has ended, and a second manager
  // started meanwhile cannot open it and ends).
  ASSERT_TRUE(kovtest::wait_until([&] { return MainWindow(1) == 0 || !IsWindow(MainWindow(1)); }, 30000, 20)) << logs();
  ASSERT_TRUE(kovtest::wait_until([&] { return manager_pids().empty(); }, 60000, 50)) << logs();
  start_service(false);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\TEMP\\W", 120000)) << logs();
  const std::string t = trace();
  const size_t at = t.find("hand-over of C:\\ORMENTEL\\TEMP\\") + std::strlen("hand-over of C:\\ORMENTEL\\TEMP\\");
  const std::string stem = t.substr(at, 8);
  EXPECT_EQ(page_files(stem), pages) << stem << logs();
  EXPECT_TRUE(kovtest::wait_until(
      [&] {
        for (auto& e : fs::directory_iterator(root / "c/ORMENTEL/SPOOL"))
          if (e.path().extension() == ".SPL") return false;
        return true;
      },
      30000, 20))
      << logs();
}

}  // namespace
