// kovdemo: the fax road of one line on the built-in simulated modem. An
// installation in a results folder that stays for the user to look at, the
// simulator on a pty as COM1, one fax job sent by the queue step, then a fax
// from the far end received and logged. Any failed step fails the run.
#include "c1recv.h"
#include "c1send.h"
#include "cmmodem.h"
#include "cmsession.h"
#include "fxmanual.h"
#include "kovce.h"
#include "omshell.h"
#include "omwork.h"
#include "vpcall.h"
#include "vpdevice.h"
#include "vpfax.h"

#include "demo_support.h"
#include "fs/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using namespace demo;

namespace {

void say(const std::string& text) { std::printf("kovdemo: %s\n", text.c_str()); std::fflush(stdout); }

std::string status_text(char status) {
  switch (status) {
    case 'S': return "S (sent)";
    case 'X': return "X (waiting for a retry)";
    case 'E': return "E (failed)";
    case 'I': return "I (transmitting)";
    case 'Q': return "Q (queued)";
    default: return std::string(1, status);
  }
}

// Makes the installation: the folders, FAX.ini and the line's settings.
void make_installation(const fs::path& root) {
  for (const char* d : {"c/WINDOWS", "c/ORMENTEL/DATA", "c/ORMENTEL/TEMP", "c/ORMENTEL/PROGRAM", "c/ORMENTEL/SEND",
                        "c/ORMENTEL/RECEIVE"})
    fs::create_directories(root / d);
  setenv("KOV_ROOT", root.c_str(), 1);
  write_file(root / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  write_file(root / "c/ORMENTEL/DATA/OMDESK.INI", "[KOVFAX1]\r\nXONXOFF=1\r\nFAXCLASS=1\r\nDIALRETRY=2\r\n");
}

// Opens the utility context with its trace file and sets the line up.
bool open_line(HULINFO* ctx) {
  if (UL_open(ctx) || UL_setenvpath(*ctx)) {
    say("cannot open the utility context");
    return false;
  }
  SHORT line = 1, on = 1;
  UL_setparm(*ctx, ULPARM_LINE, &line);
  UL_setparm(*ctx, ULPARM_TRACEFLAG, &on);
  OM_global.TOUCHTONE = 1;
  CM_settings.XONXOFF = 1;
  OM_global.DIALRETRY = 2;
  OM_global.DIALRETRYDELAY = 0;
  std::strcpy(OM_global.INITSTRING, "AT&F");
  std::strcpy(OM_global.FAXNUMBER, "+1 555 0100");
  std::strcpy(OM_global.USERNAME, "Ormentel Demo");
  // The simulated line is a data/fax modem: the device layer takes it as one.
  OM_global.VENDOR = 98;
  // The program's layers register their hooks; the modem layer takes its
  // settings from the record just filled.
  VP_registercall();
  int rc = FQ_open(*ctx);
  if (!rc) rc = CM_devopen(*ctx);
  if (!rc) rc = VP_devstartup(*ctx);
  if (!rc) rc = CM_initmodem(*ctx);
  if (!rc) rc = VP_statopen(*ctx, 0);
  if (rc) {
    say("the modem could not be set up: error " + std::to_string(rc));
    return false;
  }
  say("modem ready, device type " + std::to_string(VP_devtype) + ", fax class " + std::to_string(CM_session.CM_class));
  return true;
}

// Submits a job of one page, due now, and runs the queue step until it is
// sent or failed. True when it was sent.
bool send_job(HULINFO ctx, const fs::path& root) {
  if (ULERROR rc = write_page(ctx, "C:\\ORMENTEL\\SEND\\DEMO.001", 400, 3)) {
    say("cannot write the page to send: error " + std::to_string(rc));
    return false;
  }
  write_file(root / "c/ORMENTEL/SEND/DEMO.BCH", "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\DEMO.001\r\nDONE\r\n");
  LONG recnum = 0;
  if (ULERROR rc = submit_job(ctx, "DEMO", "C:\\ORMENTEL\\SEND\\DEMO.BCH", "Demonstration", &recnum)) {
    say("the job could not be submitted: error " + std::to_string(rc));
    return false;
  }
  say("job submitted to SEND\\KOVFAX.QUE as record " + std::to_string(recnum));
  QUEUEREC rec{};
  for (int step = 1; step <= 3; ++step) {
    ULERROR r = VP_processbatch(ctx, &OM_queuerec);
    FQ_queuesearchbypos(ctx, recnum, &rec);
    say("queue step " + std::to_string(step) + ": result " + std::to_string(r) + ", job status " +
        status_text(static_cast<char>(rec.status)));
    if (rec.status == VQ_SENT || rec.status == VQ_FAILED) break;
  }
  if (rec.status != VQ_SENT) {
    say("the job was not sent");
    return false;
  }
  say("sent " + std::to_string(rec.pagessent) + " page(s) in " + std::to_string(rec.duration) + " s to \"" +
      rec.remoteid + "\"");
  return true;
}

// Waits for the far end's side of the send. True when it took the page.
bool far_end_took_it(Simulator& sim) {
  std::string st = sim.request("WAIT farend 20000", 22000);
  using modemsim::ControlClient;
  std::string status = ControlClient::field(st, "farstatus"), pages = ControlClient::field(st, "farpages");
  if (status != "0" || pages != "1") {
    say("the far end did not take the page (status " + status + ", " + pages + " page(s))");
    return false;
  }
  say("the far end took " + pages + " page at " + ControlClient::field(st, "farrate") + " bit/s");
  return true;
}

// The far end calls with a page of its own; answers and receives it. The
// host path of the first received page goes to `page`.
bool receive_call(HULINFO ctx, Simulator& sim, const fs::path& root, std::string* page) {
  if (ULERROR rc = write_page(ctx, "C:\\ORMENTEL\\TEMP\\FAR.001", 300, 1)) {
    say("cannot write the far end's page: error " + std::to_string(rc));
    return false;
  }
  sim.request("FARCLEAR");
  sim.request("IDENT DEMO CALLER");
  sim.request("FAXSEND " + (root / "c/ORMENTEL/TEMP/FAR.001").string());
  sim.request("RING 5559876");
  SHORT found = 0;
  CM_devpurge(ctx);
  CM_match(ctx, "RING", 15, &found);
  if (!found) {
    say("no RING came");
    return false;
  }
  say("the far end calls: RING, answering as fax");
  CM_sendcommand(ctx, "ATA");
  ULERROR r = FX_manualrecv(ctx, 1, 0);
  RLOGREC log{};
  LONG count = 0;
  FQ_rloggetnumber(ctx, 0, 0, &count);
  if (count > 0) FQ_rlogsearchbypos(ctx, 0, count - 1, &log);
  char status = static_cast<char>(log.status ? log.status : '-');
  say("receive result " + std::to_string(r) + "; FAX.LOG record " + std::to_string(log.recordnum) + ": status " +
      std::string(1, status) + ", " + std::to_string(log.pages) + " page(s) from \"" + log.remoteid + "\"");
  if (r || status != 'R' || log.pages < 1) {
    say("the fax was not received");
    return false;
  }
  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx, 0, 0, folder);
  *page = kovplat::to_host_path(std::string(folder) + log.filename + ".001");
  return true;
}

// Where the user finds what the run left.
void show_results(HULINFO ctx, const fs::path& root, const std::string& received) {
  char trace[UL_PATHSIZE] = {};
  UL_getparm(ctx, ULPARM_DEBUGFILE, trace);
  auto show = [](const std::string& what, const std::string& path) {
    if (!path.empty() && fs::exists(path)) say("  " + what + ": " + path);
  };
  say("results in " + root.string());
  show("page sent", kovplat::to_host_path("C:\\ORMENTEL\\SEND\\DEMO.001"));
  show("that page as the far end received it", (root / "far-received.tif").string());
  show("page received from the far end", received);
  show("fax receive log", kovplat::to_host_path("C:\\ORMENTEL\\RECEIVE\\FAX.LOG"));
  show("trace of the line", kovplat::to_host_path(trace));
  show("simulated modem's log", (root / "sim.log").string());
}

int run(const fs::path& root, const std::string& speed) {
  say("results go to " + root.string());
  make_installation(root);
  Simulator sim(root, speed);
  if (!sim.up()) {
    say("the simulated modem did not start (see " + (root / "sim.log").string() + ")");
    return 1;
  }
  say("simulated modem on " + sim.link());
  write_file(root / "platform.ini", "[COMM]\nCOM1=" + sim.link() + "\nCOM1CONTROL=" + sim.link() + ".ctl\n");
  sim.request("IDENT DEMO FAR END");
  sim.request("FAXRECV " + (root / "far-received.tif").string());

  HULINFO ctx = 0;
  bool ok = open_line(&ctx);
  std::string received;
  if (ok) ok = send_job(ctx, root);
  if (ok) ok = far_end_took_it(sim);
  if (ok) ok = receive_call(ctx, sim, root, &received);
  if (ctx) {
    VP_statdone(ctx);
    CM_close(ctx);
    show_results(ctx, root, received);
    UL_close(ctx);
  }
  say(ok ? "done" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse_options(argc, argv, false, &o, &error) || o.help) {
    if (!o.help) std::fprintf(stderr, "kovdemo: %s\n", error.c_str());
    std::fprintf(o.help ? stdout : stderr,
                 "usage: kovdemo [--speed N] [--out FOLDER]\n"
                 "  --speed N      the line's time factor, 0.1 to 64 (default 4: four times real time)\n"
                 "  --out FOLDER   the results folder (default: a new folder under $TMPDIR, kept)\n");
    return o.help ? 0 : 2;
  }
  SignalStop signals("kovdemo");
  fs::path root;
  if (!results_folder(o.out, "kovdemo", &root)) return 1;
  // A run cut short by a signal leaves no temporary folder behind.
  if (o.out.empty()) signals.remove_on_signal(root);
  return run(root, o.speed);
}
