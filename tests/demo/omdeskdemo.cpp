// omdeskdemo: OMDESK itself on the built-in simulated line. In a temporary
// installation it starts the program headless on a voice modem (family 3),
// queues a fax that OMDESK sends, lets a voice caller in, then serves a
// second line on a data/fax modem where a caller with caller ID faxes, and
// ends both programs as a signal does. It prints what happens.
#include "demo_support.h"

#include "kovbd.h"
#include "kovvq.h"
#include "ormshell.h"

#include <cstdlib>
#include <cstring>

using namespace demo;

namespace {

void say(const std::string& text) {
  std::printf("omdeskdemo: %s\n", text.c_str());
  std::fflush(stdout);
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Waits until a file holds text (bounded).
bool file_shows(const fs::path& p, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (slurp(p).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The installation: both lines and the answering machine's prompts.
void make_installation(const fs::path& root, const std::string& ini, const Simulator& voice,
                       const Simulator& fax) {
  // A recording on the demo's line lasts at most 10 seconds, not a minute.
  std::string line1 = ini;
  if (auto at = line1.find("MAXRECORDTIME=60"); at != std::string::npos) line1.replace(at, 16, "MAXRECORDTIME=10");
  std::string line2 = ini;
  line2.replace(line2.find("VENDOR=3"), 8, "VENDOR=98");
  demo::make_installation(root, {{line1, &voice}, {line2, &fax}}, slurp(KOV_REPORT_INI_PATH));
  // The answering machine's prompts, coded for the voice line's family 3:
  // one folder, found whatever case a program names it in.
  std::error_code ec;
  fs::copy(KOV_PROMPTS_FAMILY3, root / "c/ORMENTEL/SCRIPT1", fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
  if (ec) say("the prompts could not be copied: " + ec.message());
}

HWND main_window(HULINFO ctx, SHORT line) {
  DWORD w = 0;
  BD_readcount(ctx, BD_LINEWINDOW, line, &w);
  return static_cast<HWND>(w);
}

bool start(Program& p, SHORT line) {
  std::string ready = "line " + std::to_string(line) + " ready";
  if (!p.WaitFor(ready, 60000)) {
    say("OMDESK for line " + std::to_string(line) + " did not reach the idle line:\n" + p.output());
    return false;
  }
  say("OMDESK serves line " + std::to_string(line) + ": \"Ready\", line state idle");
  return true;
}

// A fax job of one page, queued as another program queues it; OMDESK is
// told with 0x6FF3 and sends it at its next tick.
bool send_queued(HULINFO ctx, Simulator& sim) {
  if (write_page(ctx, "C:\\ORMENTEL\\SEND\\DEMO.001", 400, 3)) return false;
  write_file(kovplat::to_host_path("C:\\ORMENTEL\\SEND\\DEMO.BCH"),
             "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\DEMO.001\r\nDONE\r\n");
  LONG recnum = 0;
  if (submit_job(ctx, "DEMO", "C:\\ORMENTEL\\SEND\\DEMO.BCH", "Demonstration", &recnum)) return false;
  say("fax job queued as record " + std::to_string(recnum) + "; OMDESK told the queue changed (0x6FF3)");
  PostMessage(main_window(ctx, 1), ORM_QUEUECHANGED, 0, 0);
  std::string st = sim.request("WAIT farend 90000", 92000);
  QUEUEREC rec{};
  for (int i = 0; i < 100 && rec.status != VQ_SENT; ++i) {
    FQ_queuesearchbypos(ctx, recnum, &rec);
    if (rec.status != VQ_SENT) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string letter(1, static_cast<char>(rec.status ? rec.status : '-'));
  say("the far end took " + modemsim::ControlClient::field(st, "farpages") + " page(s); queue record status " +
      letter);
  return rec.status == VQ_SENT;
}

// The caller hears the greeting and, once the recording runs, leaves a
// spoken message (espeak-ng's voice at the line's 8000 Hz), then hangs up;
// the message is looked up in VOICE.LOG.
bool voice_caller(HULINFO ctx, Simulator& sim, const fs::path& root, std::string* message) {
  const fs::path spoken = root / "caller-22k.wav", voice = root / "caller.wav";
  const std::string cmd = "espeak-ng -w '" + spoken.string() +
                          "' 'Hello, this is the demonstration caller. Please call me back tomorrow.' && sox '" +
                          spoken.string() + "' -r 8000 -c 1 -b 16 '" + voice.string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    say("espeak-ng and sox could not make the caller's voice");
    return false;
  }
  sim.request("FARCLEAR");
  // After the fax job OMDESK sets the modem up again (caller ID reports
  // included) and then marks the line idle; a ring before that would come
  // without the caller's number.
  WORD state = 0;
  for (int i = 0; i < 600 && (BD_readitem(ctx, BD_LINESTATE, 1, &state) != 0 || state != 1); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (state != 1) {
    say("line 1 did not become idle after the fax job");
    return false;
  }
  sim.request("RING 5550111 VOICE CALLER");
  say("a voice caller rings (caller ID 5550111)");
  std::string st = sim.request("WAIT rx 180000", 182000);
  if (st.rfind("OK", 0) != 0) {
    say("the voice call was not answered or no recording started");
    return false;
  }
  say("answered: the greeting played; the caller speaks after the beep and hangs up");
  sim.request("SCRIPT say " + voice.string() + "; hangup");
  if (!file_shows(root / "c/ORMENTEL/DATA/OMDESK.DEB", "VP_process err = ", 180)) {
    say("the voice call did not end");
    return false;
  }
  LOGFIND find{};
  find.direction = 1;
  VLOGREC rec{};
  SHORT found = 0;
  if (VQ_vlogfindfirst(ctx, 0, &find, &rec, &found) != 0 || !found) {
    say("no message in VOICE.LOG");
    return false;
  }
  const std::string from = rec.callernumber[0] ? std::string(" from ") + rec.callernumber : std::string();
  say("VOICE.LOG: a message of " + std::to_string(rec.duration) + " s" + from + " in mailbox " +
      std::to_string(rec.mailbox) + ", file " + rec.voicefile);
  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx, 0, rec.mailbox, folder);
  *message = kovplat::to_host_path(std::string(folder) + rec.voicefile);
  return true;
}

bool fax_caller(HULINFO ctx, Simulator& sim, const fs::path& root, SHORT line, std::string* received) {
  if (write_page(ctx, "C:\\ORMENTEL\\TEMP\\FAR.001", 300, 1)) return false;
  sim.request("FARCLEAR");
  sim.request("IDENT DEMO CALLER");
  sim.request("FAXSEND " + (root / "c/ORMENTEL/TEMP/FAR.001").string());
  LONG before = 0, count = 0;
  FQ_rloggetnumber(ctx, 0, 0, &before);
  sim.request("RING 5559876 FAX CALLER");
  say("a caller with caller ID 5559876 faxes line " + std::to_string(line));
  for (int i = 0; i < 900 && count <= before; ++i) {
    FQ_rloggetnumber(ctx, 0, 0, &count);
    if (count <= before) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (count <= before) {
    say("no fax was received");
    return false;
  }
  RLOGREC log{};
  FQ_rlogsearchbypos(ctx, 0, count - 1, &log);
  say(std::string("FAX.LOG record: status ") + static_cast<char>(log.status) + ", " + std::to_string(log.pages) +
      " page(s) from \"" + log.remoteid + "\"");
  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx, 0, 0, folder);
  *received = kovplat::to_host_path(std::string(folder) + log.filename + ".001");
  return log.status == 'R' && log.pages >= 1;
}

bool stop(Program& p, SHORT line) {
  kill(p.pid(), SIGTERM);
  int rc = p.WaitExit(60000);
  say("OMDESK for line " + std::to_string(line) + " ended on SIGTERM with exit status " + std::to_string(rc));
  return rc == 0;
}

// kept: whether the results folder stays after the run (only then are its
// paths listed).
int run(const fs::path& root, const std::string& ini, const std::string& speed, bool kept) {
  Simulator voice(root, speed, "family3", "voicemodem"), faxmodem(root, speed, "family2", "faxmodem");
  if (!voice.up() || !faxmodem.up()) {
    say("the simulated modems did not start");
    return 1;
  }
  make_installation(root, ini, voice, faxmodem);
  setenv("KOV_ROOT", root.c_str(), 1);
  HULINFO ctx = 0;
  if (UL_open(&ctx) || UL_setenvpath(ctx) || FQ_open(ctx)) {
    say("cannot open the installation");
    return 1;
  }
  WORD lines = 2;
  BD_writeitem(ctx, BD_LINECOUNT, 1, &lines);
  voice.request("IDENT DEMO FAR END");
  voice.request("FAXRECV " + (root / "far-received.tif").string());
  say("line 1: a voice modem (family 3) on " + voice.link() + "; line 2: a data/fax modem on " + faxmodem.link());
  std::string received, message;
  bool ok = false;
  {
    Program one("1");
    // A fax caller on the voice line waits for call processing's voice
    // script, which tells it by its calling tone: it is served on line 2.
    ok = start(one, 1) && send_queued(ctx, voice) &&
         voice_caller(ctx, voice, root, &message);
    if (ok) {
      Program two("2");
      ok = start(two, 2) && fax_caller(ctx, faxmodem, root, 2, &received);
      ok = stop(two, 2) && ok;
    }
    ok = stop(one, 1) && ok;
  }
  if (kept) {
    say("results in " + root.string());
    for (const auto& [what, path] : std::vector<std::pair<std::string, std::string>>{
             {"page sent", kovplat::to_host_path("C:\\ORMENTEL\\SEND\\DEMO.001")},
             {"that page as the far end received it", (root / "far-received.tif").string()},
             {"page received on line 2", received},
             {"fax receive log", kovplat::to_host_path("C:\\ORMENTEL\\RECEIVE\\FAX.LOG")},
             {"voice message", message},
             {"voice message log", kovplat::to_host_path("C:\\ORMENTEL\\RECEIVE\\VOICE.LOG")},
             {"trace of line 1", (root / "c/ORMENTEL/DATA/OMDESK.DEB").string()},
             {"trace of line 2", (root / "c/ORMENTEL/DATA/OMDESK2.DEB").string()},
             {"simulated voice modem's log", (root / "voicemodem.log").string()},
             {"simulated fax modem's log", (root / "faxmodem.log").string()}})
      if (!path.empty() && fs::exists(path)) say("  " + what + ": " + path);
  }
  FQ_close(ctx);
  UL_close(ctx);
  say(ok ? "done" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse_options(argc, argv, true, &o, &error) || o.help) {
    if (!o.help) std::fprintf(stderr, "omdeskdemo: %s\n", error.c_str());
    std::fprintf(o.help ? stdout : stderr,
                 "usage: omdeskdemo [--speed N] [--out FOLDER] [--keep]\n"
                 "  --speed N      the line's time factor, 0.1 to 64 (default 4: four times real time)\n"
                 "  --out FOLDER   the results folder, kept (default: a temporary folder)\n"
                 "  --keep         keep the temporary folder\n");
    return o.help ? 0 : 2;
  }
  SignalStop signals("omdeskdemo");
  fs::path root;
  if (!results_folder(o.out, "omdeskdemo", &root)) return 1;
  const bool kept = !o.out.empty() || o.keep;
  if (!kept) signals.remove_on_signal(root);
  int rc = run(root, slurp(KOV_OMDESK_INI_PATH), o.speed, kept);
  if (!kept) {
    std::error_code ec;
    fs::remove_all(root, ec);
    say("removed " + root.string() + " (--keep keeps it)");
  }
  return rc;
}
