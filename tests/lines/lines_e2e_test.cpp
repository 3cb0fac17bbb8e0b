// Ten OMDESKs on ten simulated modems share one installation: a hundred fax
// jobs queued by another process go out once each, two voice lines take
// messages meanwhile, a line killed in the middle of a job sends it after
// its restart, and a clean-up run every few seconds by another process
// changes nothing of that.
#include "lines_fixture.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace {

using lines::Installation;
namespace fs = std::filesystem;

constexpr int kLines = 10;
constexpr int kVoiceLines = 2;
constexpr int kJobs = 100;
// Line time runs this many times faster than real time.
constexpr const char* kSpeed = "8";

// The far end of line n calls itself "FAR END n" and keeps what it gets.
void far_ends(Installation& in, const fs::path& dir) {
  for (int line = 1; line <= in.lines(); ++line) {
    ASSERT_EQ(in.modem(line).request("IDENT FAR END " + std::to_string(line)).rfind("OK", 0), 0u);
    in.modem(line).request("FAXRECV " + (dir / ("far" + std::to_string(line) + ".tif")).string());
  }
}

// Waits (bounded, reading the programs' output) until done().
bool wait_for(Installation& in, const std::function<bool()>& done, int seconds) {
  return kovtest::wait_until(
      [&] {
        in.pump();
        return done();
      },
      seconds * 1000, 250);
}

constexpr const char* kBatch = "J";
int pages_of(int job) { return Installation::pages_of(job); }
std::string id_of(int job) { return Installation::id_of(kBatch, job); }

// A station id as the queue keeps it, without the blanks and quotes around.
std::string trimmed(std::string id) {
  while (!id.empty() && (id.back() == ' ' || id.back() == '"')) id.pop_back();
  size_t from = id.find_first_not_of(" \"");
  return from == std::string::npos ? std::string() : id.substr(from);
}

// Every job sent exactly once, each far end given exactly the pages of the
// jobs its line sent.
void expect_sent_once(Installation& in) {
  const bool all = wait_for(in, [&] { return in.sent(kBatch, kJobs) == kJobs; }, 900);
  std::map<std::string, Installation::Records> seen = in.records();
  std::map<std::string, int> pages_to;
  for (int j = 1; j <= kJobs; ++j) {
    const Installation::Records& s = seen[id_of(j)];
    EXPECT_EQ(s.statuses, "S") << id_of(j);
    if (!s.remotes.empty()) pages_to[trimmed(s.remotes[0])] += pages_of(j);
  }
  std::string remotes;
  for (const auto& [remote, pages] : pages_to) remotes += "[" + remote + "] ";
  ASSERT_TRUE(all) << "not every job was sent";
  int total = 0;
  for (int line = 1; line <= in.lines(); ++line) {
    const int got = in.far_pages(line);
    total += got;
    EXPECT_EQ(got, pages_to["FAR END " + std::to_string(line)]) << "far end of line " << line << "; ids seen: " << remotes;
  }
  int want = 0;
  for (int j = 1; j <= kJobs; ++j) want += pages_of(j);
  EXPECT_EQ(total, want);  // no page twice: no job went out on two lines
}

class TenLines : public ::testing::Test {
 protected:
  void SetUp() override {
    in = std::make_unique<Installation>(dir.path(), kLines, kVoiceLines, kSpeed);
    ASSERT_TRUE(in->ok());
    far_ends(*in, dir.path());
    ASSERT_TRUE(in->start_all(120000)) << "not every line came up:\n" << in->outputs();
  }
  void TearDown() override { in.reset(); }

  kovtest::TempDir dir{"lines"};
  std::unique_ptr<Installation> in;
};

TEST_F(TenLines, ShareOneQueueTakeMessagesAndLoseNoJobOfAKilledLine) {
  // The callers of the voice lines leave their messages while the jobs go.
  const fs::path spoken = fs::path(dir.path()) / "caller-22k.wav", voice = fs::path(dir.path()) / "caller.wav";
  ASSERT_EQ(std::system(("espeak-ng -w '" + spoken.string() + "' 'Please call me back about the invoices.' && sox '" +
                         spoken.string() + "' -r 8000 -c 1 -b 16 '" + voice.string() + "'")
                            .c_str()),
            0);
  for (int line = 1; line <= kVoiceLines; ++line) {
    ASSERT_EQ(in->modem(line).request("RING 555020" + std::to_string(line) + " CALLER").rfind("OK", 0), 0u);
  }
  for (int line = 1; line <= kVoiceLines; ++line) {
    ASSERT_EQ(in->modem(line).request("WAIT rx 180000", 182000).rfind("OK", 0), 0u) << "no recording on " << line;
    in->modem(line).request("SCRIPT say " + voice.string() + "; hangup");
  }
  ASSERT_TRUE(in->queue_jobs(kBatch, kJobs));
  expect_sent_once(*in);

  // One message per caller, each with its VOICE.LOG record and its file.
  std::set<std::string> files;
  ASSERT_TRUE(wait_for(
      *in,
      [&] {
        files.clear();
        LOGFIND find{};
        VLOGREC rec{};
        SHORT found = 0;
        for (ULERROR rc = VQ_vlogfindfirst(in->ctx(), 0, &find, &rec, &found); rc == 0 && found;
             rc = VQ_vlogfindnext(in->ctx(), 0, &find, &rec, &found)) {
          char folder[UL_PATHSIZE] = {};
          FQ_getrecvdir(in->ctx(), 0, rec.mailbox, folder);
          files.insert(kovplat::to_host_path(std::string(folder) + rec.voicefile));
        }
        return files.size() >= static_cast<size_t>(kVoiceLines);
      },
      120));
  EXPECT_EQ(files.size(), static_cast<size_t>(kVoiceLines));
  for (const std::string& f : files) EXPECT_TRUE(fs::exists(f)) << f;

  // A job for line 5 alone; the line is killed once its call is up.
  constexpr int kKilled = 5;
  const int before = in->far_pages(kKilled);
  ASSERT_TRUE(in->queue_job("K01", 3, "5559999", kKilled));
  in->queue_changed();
  ASSERT_EQ(in->modem(kKilled).request("WAIT call 120000", 122000).rfind("OK", 0), 0u);
  in->kill_line(kKilled);
  in->modem(kKilled).request("HANGUP");
  ASSERT_EQ(in->modem(kKilled).request("WAIT idle 60000", 62000).rfind("OK", 0), 0u);
  EXPECT_EQ(in->job("K01").status, VQ_TRANSMITTING);  // its line is gone
  const int partial = in->far_pages(kKilled) - before;
  in->launch(kKilled);
  ASSERT_TRUE(in->ready(kKilled, 120000));
  ASSERT_TRUE(wait_for(*in, [&] { return in->job("K01").status == VQ_SENT; }, 300));
  EXPECT_EQ(in->far_pages(kKilled) - before - partial, 3);  // sent once, whole, after the restart
  EXPECT_EQ(in->records()["K01"].statuses, "S");
}

// A line killed after the far end confirmed the last page and before the
// line wrote the outcome (the modem holds the line's first command after that
// confirmation, so the kill falls there whatever the machine's speed): the
// job is recorded sent, to that far end, and no line sends it again, neither
// another one nor the killed one once it is back. The restarted line keeps
// the trace of the run that died. A job for any line (that line's fax class
// by chance), then one for a voice line (Class 1) and one for a fax line
// (Class 2).
TEST_F(TenLines, ShareOneQueueNeverResendAJobConfirmedBeforeItsLineWasKilled) {
  const fs::path data = fs::path(dir.path()) / "c/ORMENTEL/DATA";
  const SHORT boards[] = {0, 1, static_cast<SHORT>(kLines)};
  for (SHORT board : boards) {
    const std::string id = "K1" + std::to_string(board);
    SCOPED_TRACE(id);
    for (int line = 1; line <= in->lines(); ++line)
      ASSERT_EQ(in->modem(line).request("FAULT hold at MCF 3").rfind("OK", 0), 0u);
    std::map<int, int> before;
    for (int line = 1; line <= in->lines(); ++line) before[line] = in->far_pages(line);
    ASSERT_TRUE(in->queue_job(id, 3, "5559998", board));
    in->queue_changed();
    // The line that took the job is the one whose modem holds a command.
    int held = 0;
    ASSERT_TRUE(wait_for(
        *in,
        [&] {
          for (int line = 1; line <= in->lines() && !held; ++line)
            if (in->modem(line).request("WAIT held 20", 5000).rfind("OK", 0) == 0) held = line;
          return held != 0;
        },
        300))
        << in->outputs();
    if (board) {
      EXPECT_EQ(held, board);
    }
    for (int line = 1; line <= in->lines(); ++line)
      if (line != held) in->modem(line).request("RELEASE");
    EXPECT_EQ(in->job(id).status, VQ_TRANSMITTING);
    EXPECT_EQ(in->far_pages(held) - before[held], 3);  // the far end has the fax
    in->kill_line(held);
    ASSERT_EQ(in->modem(held).request("RELEASE").rfind("OK", 0), 0u);
    in->modem(held).request("HANGUP");  // a Class 1 call waits for the DCN that will not come
    ASSERT_EQ(in->modem(held).request("WAIT idle 60000", 62000).rfind("OK", 0), 0u);

    // The killed line comes back and the lines look at the queue: the job
    // is found sent, to the far end of the line that died.
    in->launch(held);
    ASSERT_TRUE(in->ready(held, 120000)) << in->outputs();
    in->queue_changed();
    ASSERT_TRUE(wait_for(*in, [&] { return in->job(id).status != VQ_TRANSMITTING; }, 300)) << in->outputs();
    // A line that sends it again is busy with it until the far end has it.
    ASSERT_TRUE(wait_for(
        *in,
        [&] {
          for (int line = 1; line <= in->lines(); ++line)
            if (in->line_state(line) != lines::kLineIdle) return false;
          return true;
        },
        300));
    const QUEUEREC k = in->job(id);
    EXPECT_EQ(k.status, VQ_SENT);
    EXPECT_EQ(k.pagessent, 3);
    EXPECT_EQ(trimmed(k.remoteid), "FAR END " + std::to_string(held));
    EXPECT_EQ(in->records()[id].statuses, "S");
    // Nothing went out twice: every far end has what it had, but the one
    // that got the fax, which has it once.
    for (int line = 1; line <= in->lines(); ++line)
      EXPECT_EQ(in->far_pages(line) - before[line], line == held ? 3 : 0) << "far end of line " << line;

    // The trace of the run that died.
    const std::string name = held > 1 ? "OMDESK" + std::to_string(held) : std::string("OMDESK");
    std::ifstream old(data / (name + ".OLD"), std::ios::binary);
    const std::string dead((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_NE(dead.find("Before FQ_batchinforead"), std::string::npos) << name << ".OLD:\n" << dead;
  }
}

TEST_F(TenLines, ShareOneQueueWhileAnotherProcessCleansItUp) {
  kovtest::Gate stop;
  kovtest::Child cleaner([&]() {
    HULINFO ctx = 0;
    if (UL_open(&ctx) || UL_setenvpath(ctx) || FQ_open(ctx)) return 2;
    int rc = 0;
    // Every two seconds until told to stop.
    while (!stop.wait(2000))
      if (FQ_cleanqueue(ctx) != 0) rc = 3;
    UL_close(ctx);
    return rc;
  });
  ASSERT_TRUE(in->queue_jobs(kBatch, kJobs));
  expect_sent_once(*in);
  stop.signal();
  EXPECT_EQ(cleaner.wait(30000), 0);
}

}  // namespace
