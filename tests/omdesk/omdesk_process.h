// OMDESK as a process on the simulated line: the temporary installation,
// the simulated modem of line 1 (and 2), and what the tests read of the
// running program (KOVBD items, its trace, its children).
#pragma once

#include "demo_support.h"
#include "e2e_support.h"
#include "kovtestfix.h"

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

namespace omtest {

using kovtest::slurp;
using kovtest::write_file;

// Children of a process (scanned from /proc).
inline int ChildCount(pid_t parent) {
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
    write_file(root / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    std::string ini = slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/OMDESK.INI");
    write_file(Data("OMDESK.INI"), ini);
    std::string ini2 = ini;
    ini2.replace(ini2.find("COMPORT=1"), 9, "COMPORT=2");
    write_file(Data("OMDESK2.INI"), ini2);
    // The fax desk's report definitions (listings, cover sheet, fax queue).
    write_file(Data("REPORT.INI"), slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/faxdesk/report/REPORT.INI"));
    // Not the first start: the Start Up dialog was suppressed.
    write_file(Data("SECOND.DES"), "1\r\n");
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
    write_file(root / "platform.ini", p);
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
    return kovtest::wait_until([&] { return slurp(Data(file)).find(text) != std::string::npos; }, ms, 50);
  }
};

// OMDESK on a data/fax modem in a fax class, with a job of its own.
class FaxLineProcess : public OmdeskProcess {
 protected:
  LONG recnum = -1;

  // The data/fax modem of the personality in the fax class, answering as
  // a fax machine that takes what comes.
  void UseFaxModem(const char* personality, int faxclass, double speed = 4) {
    sim1 = std::make_unique<e2e::SimLine>(speed, personality);
    ASSERT_TRUE(sim1->ctl().connected());
    Platform();
    std::string ini = slurp(Data("OMDESK.INI"));
    ini.replace(ini.find("VENDOR=3"), 8, "VENDOR=98");
    ini.replace(ini.find("FAXCLASS=1"), 10, "FAXCLASS=" + std::to_string(faxclass));
    write_file(Data("OMDESK.INI"), ini);
    ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + sim1->dir() + "/far-received.tif"));
  }
  // A job of one page of rows (dense when many), queued as another program
  // queues it.
  void QueuePage(HWND main, int rows) {
    ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\SEND\\PAGE.001", rows, 1), 0);
    write_file(root / "c/ORMENTEL/SEND/PAGE.BCH", "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\PAGE.001\r\nDONE\r\n");
    ASSERT_EQ(FQ_open(ctx), 0);
    ASSERT_EQ(demo::submit_job(ctx, "E2E", "C:\\ORMENTEL\\SEND\\PAGE.BCH", "One page", &recnum), 0);
    ASSERT_TRUE(PostMessage(main, ORM_QUEUECHANGED, 0, 0));
  }
  QUEUEREC Job() {
    QUEUEREC rec{};
    FQ_queuesearchbypos(ctx, recnum, &rec);
    return rec;
  }
  char JobStatus() { return static_cast<char>(Job().status); }
};
}  // namespace omtest
