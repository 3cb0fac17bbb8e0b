// Several lines of one installation: N OMDESKs (N up to 10) on N simulated
// modems sharing one root, one fax queue and one set of logs, as the
// demonstration sets up two. The first lines are voice modems (family 3,
// with the answering machine's prompts), the others data/fax modems
// (family 2). Each program is started and stopped by its process id.
#pragma once

#include "demo_support.h"

#include "kovbd.h"
#include "kovul.h"
#include "kovvq.h"
#include "ormshell.h"

#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lines {

namespace fs = std::filesystem;
using demo::Program;
using demo::Simulator;

// Line states of KOVBD item 5211 that the tests look for.
constexpr WORD kLineIdle = 1;
constexpr WORD kLineFaxDial = 6;

class Installation {
 public:
  // n lines in root, the first `voice` of them voice modems; speed is the
  // line time factor; data/fax lines send in fax class `faxclass`.
  Installation(const fs::path& root, int n, int voice, const std::string& speed, int faxclass = 2)
      : root_(root) {
    std::vector<demo::LineSetup> setups;
    const std::string ini = demo_slurp(KOV_OMDESK_INI_PATH);
    for (int line = 1; line <= n; ++line) {
      const bool is_voice = line <= voice;
      modems_.push_back(std::make_unique<Simulator>(root, speed, is_voice ? "family3" : "family2",
                                                    "modem" + std::to_string(line)));
      std::string text = ini;
      if (auto at = text.find("MAXRECORDTIME=60"); at != std::string::npos) text.replace(at, 16, "MAXRECORDTIME=10");
      if (!is_voice) {
        text.replace(text.find("VENDOR=3"), 8, "VENDOR=98");
        text.replace(text.find("FAXCLASS=1"), 10, "FAXCLASS=" + std::to_string(faxclass));
      }
      setups.push_back({text, modems_.back().get()});
    }
    programs_.resize(static_cast<size_t>(n));
    for (auto& m : modems_)
      if (!m->up()) return;
    demo::make_installation(root, setups, demo_slurp(KOV_REPORT_INI_PATH));
    std::error_code ec;
    fs::copy(KOV_PROMPTS_FAMILY3, root / "c/ORMENTEL/SCRIPT1",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
    // Not the first start: no Start Up dialog.
    demo::write_file(root / "c/ORMENTEL/DATA/SECOND.DES", "1\r\n");
    setenv("KOV_ROOT", root.c_str(), 1);
    if (ec || UL_open(&ctx_) || UL_setenvpath(ctx_) || FQ_open(ctx_)) return;
    WORD count = static_cast<WORD>(n);
    ok_ = BD_writeitem(ctx_, BD_LINECOUNT, 1, &count) == 0;
  }
  ~Installation() {
    stop_all();
    if (ctx_) {
      FQ_close(ctx_);
      UL_close(ctx_);
    }
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  bool ok() const { return ok_; }
  int lines() const { return static_cast<int>(modems_.size()); }
  HULINFO ctx() const { return ctx_; }
  const fs::path& root() const { return root_; }
  Simulator& modem(int line) { return *modems_[static_cast<size_t>(line - 1)]; }
  Program* program(int line) { return programs_[static_cast<size_t>(line - 1)].get(); }

  // Starts the line's OMDESK (not waiting for it).
  void launch(int line) {
    programs_[static_cast<size_t>(line - 1)] =
        std::make_unique<Program>(std::to_string(line), std::vector<std::string>{}, demo::comm_map(root_, line));
  }
  // Waits until the line's OMDESK has its line idle ("line <n> ready").
  bool ready(int line, int ms) {
    Program* p = program(line);
    return p && p->WaitFor("line " + std::to_string(line) + " ready", ms);
  }
  // Every line launched, then each waited for.
  bool start_all(int ms) {
    for (int line = 1; line <= lines(); ++line) launch(line);
    bool all = true;
    for (int line = 1; line <= lines(); ++line) all = ready(line, ms) && all;
    return all;
  }
  // SIGTERM and the program's exit status (-1: it did not end in a minute).
  int stop(int line) {
    Program* p = program(line);
    if (!p) return -1;
    kill(p->pid(), SIGTERM);
    int rc = p->WaitExit(60000);
    programs_[static_cast<size_t>(line - 1)].reset();
    return rc;
  }
  // Every running line asked to end at once (SIGTERM), then each waited
  // for: the lines close side by side, not one after another.
  void stop_all() {
    for (auto& p : programs_)
      if (p) kill(p->pid(), SIGTERM);
    for (auto& p : programs_)
      if (p) {
        p->WaitExit(60000);
        p.reset();
      }
  }
  // The line's OMDESK killed with SIGKILL, as a crash or the system would.
  void kill_line(int line) {
    Program* p = program(line);
    if (!p) return;
    kill(p->pid(), SIGKILL);
    p->WaitExit(10000);
    programs_[static_cast<size_t>(line - 1)].reset();
  }
  // What each running program has written, for a failure's message.
  std::string outputs() {
    std::string all;
    for (int line = 1; line <= lines(); ++line)
      if (Program* p = program(line)) all += "--- line " + std::to_string(line) + ":\n" + p->output() + "\n";
    return all;
  }
  // Reads what the programs wrote meanwhile.
  void pump() {
    for (auto& p : programs_)
      if (p) p->Pump();
  }

  WORD line_state(int line) {
    WORD state = 0;
    BD_readitem(ctx_, BD_LINESTATE, static_cast<SHORT>(line), &state);
    return state;
  }
  // Tells every running line that the queue changed.
  void queue_changed() {
    for (int line = 1; line <= lines(); ++line) {
      if (!program(line)) continue;
      DWORD w = 0;
      if (BD_readcount(ctx_, BD_LINEWINDOW, static_cast<SHORT>(line), &w) == 0 && w)
        PostMessage(static_cast<HWND>(w), ORM_QUEUECHANGED, 0, 0);
    }
  }
  // A fax job of `pages` pages to number, queued by this process as
  // another program of the suite queues it, for any line (board 0) or one;
  // id is its user request id (at most 9 characters).
  bool queue_job(const std::string& id, int pages, const std::string& number, SHORT board = 0) {
    std::string job = "DIAL " + number + "\r\n";
    for (int p = 1; p <= pages; ++p) {
      char page[UL_PATHSIZE];
      std::snprintf(page, sizeof page, "C:\\ORMENTEL\\SEND\\%s.%03d", id.c_str(), p);
      // Short pages: the line's time goes to calls, not to long pages.
      if (demo::write_page(ctx_, page, 120 + 10 * p, p)) return false;
      job += std::string("SENDIMAGE ") + page + "\r\n";
    }
    job += "DONE\r\n";
    const std::string jobfile = "C:\\ORMENTEL\\SEND\\" + id + ".BCH";
    demo::write_file(kovplat::to_host_path(jobfile), job);
    BATCHREC b;
    std::memset(&b, 0, sizeof b);
    std::snprintf(b.userreqid, sizeof b.userreqid, "%s", id.c_str());
    std::snprintf(b.jobfile, sizeof b.jobfile, "%s", jobfile.c_str());
    std::snprintf(b.subject, sizeof b.subject, "Job %s", id.c_str());
    b.status = VQ_QUEUED;
    b.board = board;
    b.maxretries = -1;
    UL_tmgetstruct(&b.schedtime);
    LONG recnum = 0;
    return FQ_submitrecord(ctx_, &b, &recnum) == 0;
  }
  // Jobs 1..count of a batch: "<prefix><nnn>" of 1 + n % 3 pages, the lines
  // told after every ten.
  static int pages_of(int n) { return 1 + n % 3; }
  static std::string id_of(const std::string& prefix, int n) {
    char id[16];
    std::snprintf(id, sizeof id, "%s%03d", prefix.c_str(), n);
    return id;
  }
  bool queue_jobs(const std::string& prefix, int count) {
    for (int n = 1; n <= count; ++n) {
      if (!queue_job(id_of(prefix, n), pages_of(n), "555" + std::to_string(1000 + n))) return false;
      if (n % 10 == 0 || n == count) queue_changed();
    }
    return true;
  }
  // Every record of the queue: user request id -> the records' status
  // letters and far ends, in file order.
  struct Records {
    std::string statuses;
    std::vector<std::string> remotes;
  };
  std::map<std::string, Records> records() {
    std::map<std::string, Records> out;
    QUEUEFIND find{};
    if (FQ_queuefindopen(ctx_, &find) != 0) return out;
    for (;;) {
      QUEUEREC r;
      SHORT found = 0;
      if (FQ_queuefindnext(ctx_, &find, &r, &found) != 0 || !found) break;
      Records& s = out[r.userreqid];
      s.statuses += static_cast<char>(r.status);
      s.remotes.push_back(r.remoteid);
    }
    FQ_queuefindclose(ctx_, &find);
    return out;
  }
  // How many of the batch's jobs have been sent.
  int sent(const std::string& prefix, int count) {
    std::map<std::string, Records> all = records();
    int n = 0;
    for (int j = 1; j <= count; ++j) n += all[id_of(prefix, j)].statuses == "S";
    return n;
  }
  // The pages the far end of a line has taken over all its calls.
  int far_pages(int line) {
    return std::atoi(modemsim::ControlClient::field(modem(line).request("STATUS"), "farpagesall").c_str());
  }
  // The queue record of a job by its user request id (status 0: none).
  QUEUEREC job(const std::string& id) {
    QUEUEREC rec{};
    SHORT found = 0;
    if (FQ_queuesearchbyuserreqid(ctx_, id.c_str(), &rec, &found) != 0 || !found) rec = QUEUEREC{};
    return rec;
  }

 private:
  static std::string demo_slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  fs::path root_;
  std::vector<std::unique_ptr<Simulator>> modems_;
  std::vector<std::unique_ptr<Program>> programs_;
  HULINFO ctx_ = 0;
  bool ok_ = false;
};

}  // namespace lines
