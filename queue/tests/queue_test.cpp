// The fax queue: submission, the choice of a line's next job (also by two
// processes at once), rewrites, compaction, damaged records and hand-off.
#include "vq_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vqtest::Install;
using vqtest::tm;

class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FQ_open(in.ctx), 0);
    in.write("SEND/A.TXT", "text\n");
    in.write("SEND/JOB.BCH", "DIAL 555\nSENDTEXT SEND\\A.TXT\nDONE\n");
  }

  // Appends a record straight to the queue (no job file read).
  LONG add(char status, SHORT board, TMSTRUCT when, const char* reqid = "", LONG user = 0) {
    QUEUEREC r;
    std::memset(&r, 0, sizeof r);
    r.status = status;
    r.board = board;
    r.schedtime = when;
    r.userid = user;
    std::strcpy(r.reqid, reqid);
    std::strcpy(r.jobfile, "SEND\\NOJOB.BCH");
    EXPECT_EQ(FQ_adduserqueuerecord(in.ctx, 0, &r), 0);
    return r.recordnum;
  }

  QUEUEREC at(LONG n) {
    QUEUEREC r;
    EXPECT_EQ(FQ_queuesearchbypos(in.ctx, n, &r), 0);
    return r;
  }

  kovtest::VirtualClock clock{2026, 1, 5, 9, 0, 0};
  Install in;
  TMSTRUCT past = tm(2026, 1, 5, 8, 0, 0);
};

TEST_F(Queue, LocalSubmissionAppendsAndReadsTheJobFile) {
  BATCHREC b;
  std::memset(&b, 0, sizeof b);
  std::strcpy(b.userreqid, "MINE");
  std::strcpy(b.jobfile, "SEND\\JOB.BCH");
  std::strcpy(b.subject, "Subject");
  b.status = 'Q';
  b.maxretries = -1;
  b.schedtime = past;
  LONG n = -1;
  ASSERT_EQ(FQ_submitrecord(in.ctx, &b, &n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(FQ_submitrecord(in.ctx, &b, &n), 0);
  EXPECT_EQ(n, 1);
  QUEUEREC r = at(1);
  EXPECT_EQ(r.recordnum, 1);
  EXPECT_EQ(r.maxretries, 4);  // DIALRETRY of [KOVFAX1]
  EXPECT_STREQ(r.faxnumber, "555");
  EXPECT_EQ(r.totalpages, 1);
  EXPECT_STREQ(r.userreqid, "MINE");
  EXPECT_STREQ(r.reqid, "");
  EXPECT_EQ(r.status, 'Q');
  LONG count = 0;
  EXPECT_EQ(FQ_queuegetnumber(in.ctx, 0, &count), 0);
  EXPECT_EQ(count, 2);

  // A job-file error leaves the queue unchanged.
  std::strcpy(b.jobfile, "SEND\\MISSING.BCH");
  EXPECT_NE(FQ_submitrecord(in.ctx, &b, &n), 0);
  EXPECT_EQ(in.read("SEND/KOVFAX.QUE").size(), 960u);
}

TEST_F(Queue, NetworkSubmissionWritesARequestFile) {
  SHORT mode = 1;
  ASSERT_EQ(UL_setparm(in.ctx, ULPARM_NETMODE, &mode), 0);
  BATCHREC b;
  std::memset(&b, 0, sizeof b);
  std::strcpy(b.userreqid, "NET1");
  std::strcpy(b.jobfile, "SEND\\JOB.BCH");
  std::memset(b.from, 'F', 32);
  std::memset(b.to, 'T', 32);
  b.status = 'Q';
  b.maxretries = 2;
  b.schedtime = past;
  LONG n = -1;
  ASSERT_EQ(FQ_submitrecord(in.ctx, &b, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(in.exists("SEND/KOVFAX.QUE"));
  std::string req = in.read("SEND/S0000000.REQ");
  ASSERT_EQ(req.size(), 400u);

  mode = 0;
  UL_setparm(in.ctx, ULPARM_NETMODE, &mode);
  QUEUEREC r;
  ASSERT_EQ(FQ_readbatchrecord(in.ctx, "C:\\ORMENTEL\\SEND\\S0000000.REQ", &r), 0);
  EXPECT_STREQ(r.userreqid, "NET1");
  EXPECT_EQ(r.maxretries, 2);
  EXPECT_EQ(std::string(r.from), std::string(32, 'F'));
  EXPECT_EQ(std::string(r.to), std::string(32, 'T'));
  EXPECT_STREQ(at(0).faxnumber, "555");

  // A damaged request file is refused and adds nothing.
  in.write("SEND/BAD.REQ", std::string(400, 'x'));
  EXPECT_EQ(FQ_readbatchrecord(in.ctx, "C:\\ORMENTEL\\SEND\\BAD.REQ", &r), VQERR_QUEUECORRUPT);
  EXPECT_EQ(in.read("SEND/KOVFAX.QUE").size(), 480u);
}

TEST_F(Queue, NextDueJobOfALine) {
  add('Q', 2, past);                               // 0: another line's job
  add('S', 0, past);                               // 1: sent
  add('X', 1, tm(2026, 1, 5, 9, 0, 1));            // 2: retry, due in one second
  add('Q', 0, tm(2026, 1, 5, 8, 30, 0));           // 3: any line
  add('Q', 1, tm(2026, 1, 5, 7, 0, 0));            // 4: scheduled earlier, but later in the file
  QUEUEREC r;
  SHORT found = 0;
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(r.recordnum, 3);  // file order decides, not the scheduled time
  EXPECT_EQ(r.status, 'I');
  EXPECT_EQ(at(3).status, 'I');
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  EXPECT_EQ(r.recordnum, 4);
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  EXPECT_EQ(found, 0);  // the retry is not due yet, line 2's job is not ours
  clock.advance_ms(1000);
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(r.recordnum, 2);
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 2, 0, &found), 0);
  EXPECT_EQ(r.recordnum, 0);
  EXPECT_EQ(at(0).status, 'I');
}

TEST_F(Queue, NoQueueMeansNoJob) {
  QUEUEREC r;
  SHORT found = 1;
  EXPECT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(FQ_queuesearchbypos(in.ctx, 0, &r), VQERR_QUEUEMISSING);
  TMSTRUCT last{};
  SHORT changed = 1;
  EXPECT_EQ(FQ_queuecheckchange(in.ctx, &last, &changed), 0);
  EXPECT_EQ(changed, 0);
}

TEST_F(Queue, TwoProcessesNeverTakeTheSameJob) {
  const int kJobs = 60;
  for (int i = 0; i < kJobs; ++i) add('Q', 0, past);
  // Each line keeps running (and so holds its jobs) until both have found
  // the queue empty: a line that ended would leave its jobs to be sent again.
  kovtest::Gate go, finished, leave;
  auto claimer = [&](int line) {
    return [&, line]() {
      if (!go.wait()) return 3;
      std::ofstream out(in.root.host("claims" + std::to_string(line)));
      for (;;) {
        QUEUEREC r;
        SHORT found = 0;
        if (FQ_boardqueuegetnext(in.ctx, &r, static_cast<SHORT>(line), 0, &found) != 0) return 2;
        if (!found) break;
        out << r.recordnum << "\n";
        out.flush();
      }
      finished.signal();
      return leave.wait(60000) ? 0 : 4;
    };
  };
  kovtest::Child a(claimer(1)), b(claimer(2));
  go.signal();
  go.signal();
  EXPECT_TRUE(finished.wait(60000));
  EXPECT_TRUE(finished.wait(60000));
  leave.signal();
  leave.signal();
  EXPECT_EQ(a.wait(20000), 0);
  EXPECT_EQ(b.wait(20000), 0);
  std::multiset<LONG> taken;
  for (int line : {1, 2}) {
    std::istringstream s(in.root.read("claims" + std::to_string(line)));
    LONG n;
    while (s >> n) taken.insert(n);
  }
  EXPECT_EQ(taken.size(), static_cast<size_t>(kJobs));
  for (LONG n = 0; n < kJobs; ++n) EXPECT_EQ(taken.count(n), 1u) << n;
}

// Ten lines share the queue: a job another line is sending is neither given
// to a second line nor moved by a clean-up (the line writes its outcome at
// the number it took); a job whose line died with it goes out again.
TEST_F(Queue, AJobOfALiveLineStaysItsAndALostLinesJobGoesOutAgain) {
  add('Q', 0, past, "A");
  add('D', 0, past, "B");
  add('Q', 0, past, "C");
  kovtest::Gate taken, go_on;
  kovtest::Child line2([&]() {
    QUEUEREC r;
    SHORT found = 0;
    if (FQ_boardqueuegetnext(in.ctx, &r, 2, 0, &found) != 0 || !found || r.recordnum != 0) return 2;
    taken.signal();
    return go_on.wait() ? 0 : 3;  // then it ends without writing an outcome
  });
  ASSERT_TRUE(taken.wait());
  ASSERT_EQ(at(0).status, 'I');
  ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
  EXPECT_EQ(in.read("SEND/KOVFAX.QUE").size(), 3u * 480u);  // nothing moved
  EXPECT_EQ(at(0).status, 'I');
  EXPECT_EQ(at(1).status, 'D');
  QUEUEREC r;
  SHORT found = 0;
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(r.recordnum, 2);
  r.status = 'S';
  ASSERT_EQ(FQ_queuechangestatus(in.ctx, &r), 0);
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  EXPECT_EQ(found, 0);  // line 2 still sends record 0

  go_on.signal();
  ASSERT_EQ(line2.wait(), 0);
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  ASSERT_EQ(found, 1);  // its line is gone: the job goes out once more
  EXPECT_EQ(r.recordnum, 0);
  EXPECT_STREQ(r.reqid, "A");
  r.status = 'S';
  ASSERT_EQ(FQ_queuechangestatus(in.ctx, &r), 0);
  // Every line idle: the clean-up drops the done record and renumbers.
  ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
  EXPECT_EQ(in.read("SEND/KOVFAX.QUE").size(), 2u * 480u);
  EXPECT_STREQ(at(1).reqid, "C");

  // A line killed while sending: the clean-up of its next start queues the
  // job again.
  add('Q', 0, past, "E");
  kovtest::Child killed([&]() {
    QUEUEREC k;
    SHORT got = 0;
    if (FQ_boardqueuegetnext(in.ctx, &k, 3, 0, &got) != 0 || !got) return 2;
    raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(killed.wait(), 126);  // ended by a signal
  ASSERT_EQ(at(2).status, 'I');
  ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
  EXPECT_EQ(at(2).status, 'Q');
}

// A line killed after the far end confirmed the job's last page, before it
// wrote the outcome: the job is recorded sent, by the next line that looks
// for work or by the clean-up, and never goes out again. A job cut off before
// that goes out again, also one that was sent before and queued once more
// (its old count of pages sent does not pass for a confirmation).
struct GoneCase {
  const char* what;
  SHORT pagessent;   // stored before the line takes the job
  bool confirm;      // the line records the confirmation before it dies
  bool by_cleanup;   // recovered by the clean-up, else by a line's claim
  char status;       // the job's status after the recovery
};

TEST_F(Queue, AJobConfirmedWholeBeforeItsLineDiedIsRecordedSent) {
  const TMSTRUCT confirmedat = tm(2026, 1, 5, 9, 30, 12);
  const GoneCase cases[] = {
      {"confirmed, found by a line", 0, true, false, 'S'},
      {"confirmed, found by the clean-up", 0, true, true, 'S'},
      {"cut off, found by a line", 0, false, false, 'I'},
      {"cut off, found by the clean-up", 0, false, true, 'Q'},
      {"sent before and queued again, cut off", 3, false, false, 'I'},
      {"sent before and queued again, cut off, clean-up", 3, false, true, 'Q'},
  };
  for (const GoneCase& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(FQ_cleanqueue2(in.ctx), 0);
    QUEUEREC q;
    std::memset(&q, 0, sizeof q);
    q.status = 'Q';
    q.schedtime = past;
    q.totalpages = 3;
    q.pagessent = k.pagessent;
    std::strcpy(q.reqid, "J");
    std::strcpy(q.jobfile, "SEND\\NOJOB.BCH");
    ASSERT_EQ(FQ_adduserqueuerecord(in.ctx, 0, &q), 0);
    kovtest::Child line([&]() {
      QUEUEREC r;
      SHORT found = 0;
      if (FQ_boardqueuegetnext(in.ctx, &r, 3, 0, &found) != 0 || !found) return 2;
      if (r.pagessent != 0) return 3;  // no page of this run is confirmed yet
      std::strcpy(r.remoteid, "FAR END 1");
      r.board = 3;
      r.schedtime = confirmedat;
      r.duration = 41;
      if (k.confirm && FQ_queuesetconfirmed(in.ctx, &r) != 0) return 4;
      raise(SIGKILL);
      return 0;
    });
    ASSERT_EQ(line.wait(), 126);  // ended by the signal
    QUEUEREC r = at(0);
    ASSERT_EQ(r.status, 'I');
    EXPECT_EQ(r.pagessent, k.confirm ? 3 : 0);
    SHORT found = 0;
    QUEUEREC taken;
    if (k.by_cleanup) {
      ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
    } else {
      ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &taken, 1, 0, &found), 0);
      EXPECT_EQ(found, k.status == 'I' ? 1 : 0);
    }
    r = at(0);
    EXPECT_EQ(r.status, k.status);
    if (found) {
      EXPECT_EQ(taken.pagessent, 0);
      taken.status = 'E';  // this process lets the job go again
      ASSERT_EQ(FQ_queuechangestatus(in.ctx, &taken), 0);
    }
    if (k.status == 'S') {
      EXPECT_EQ(r.condcode, 0);
      EXPECT_EQ(r.pagessent, 3);
      EXPECT_EQ(r.board, 3);
      EXPECT_STREQ(r.remoteid, "FAR END 1");  // the far end that has the fax
      // When it was confirmed and how long the send took until then.
      EXPECT_EQ(std::memcmp(&r.schedtime, &confirmedat, sizeof confirmedat), 0);
      EXPECT_EQ(r.duration, 41);
      // Looked at again, the recorded job stays as it is.
      ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &taken, 1, 0, &found), 0);
      EXPECT_EQ(found, 0);
      EXPECT_EQ(at(0).status, 'S');
    }
  }
  // Only a job a line holds can be marked confirmed.
  QUEUEREC r = at(0);
  r.status = 'Q';
  EXPECT_EQ(FQ_queuesetconfirmed(in.ctx, &r), VQERR_BADQUEUEREC);
}

TEST_F(Queue, RewritesCheckTheStoredRecord) {
  add('Q', 0, past, "AB12");
  add('Q', 0, past, "CD34");
  QUEUEREC r = at(1);
  r.status = 'S';
  r.condcode = 7;
  std::strcpy(r.reqid, "CD");  // compared over the given length
  EXPECT_EQ(FQ_queuechangestatus(in.ctx, &r), 0);
  EXPECT_EQ(at(1).status, 'S');
  std::strcpy(r.reqid, "XX");
  EXPECT_EQ(FQ_queuechangestatus(in.ctx, &r), VQERR_BADQUEUEREC);
  r.reqid[0] = 0;  // an empty request id accepts any record
  r.status = 'E';
  EXPECT_EQ(FQ_queuechangestatus(in.ctx, &r), 0);
  EXPECT_EQ(at(1).status, 'E');

  // Mode 3: at the record number, request id compared without case.
  r = at(0);
  std::strcpy(r.reqid, "ab12");
  r.status = 'A';
  EXPECT_EQ(FQ_queueupdaterecord(in.ctx, &r, 3), 0);
  EXPECT_EQ(at(0).status, 'A');
  std::strcpy(r.reqid, "zz");
  EXPECT_EQ(FQ_queueupdaterecord(in.ctx, &r, 3), VQERR_QUEUECORRUPT);
  EXPECT_EQ(FQ_queueupdaterecord(in.ctx, &r, 4), ULERR_OPTION);
  EXPECT_EQ(FQ_queueupdaterecord(in.ctx, &r, 1), VQERR_QUEUECORRUPT2);

  // Mode 1 writes where the match was found, whatever number the record
  // carries: record 0 is left alone.
  add('Q', 0, past, "EF56");
  r = at(2);
  r.recordnum = 0;
  std::strcpy(r.reqid, "ef56");
  r.status = 'U';
  EXPECT_EQ(FQ_queueupdaterecord(in.ctx, &r, 1), 0);
  EXPECT_EQ(at(2).status, 'U');
  EXPECT_EQ(at(2).recordnum, 2);
  EXPECT_EQ(at(0).status, 'A');
  EXPECT_STREQ(at(0).reqid, "ab12");
}

TEST_F(Queue, ScansSearchesAndTexts) {
  add('Q', 0, past, "R1", 7);
  add('Q', 0, past, "R2", 5);
  QUEUEFIND f{};
  f.userid = 5;
  ASSERT_EQ(FQ_queuefindopen(in.ctx, &f), 0);
  QUEUEREC r;
  SHORT found = 1;
  EXPECT_EQ(FQ_queuefindnext(in.ctx, &f, &r, &found), 0);
  EXPECT_EQ(found, 0);  // the first record belongs to user 7: consumed, not matched
  EXPECT_EQ(FQ_queuefindnext(in.ctx, &f, &r, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(r.reqid, "R2");
  FQ_queuefindclose(in.ctx, &f);
  EXPECT_EQ(f.file, 0u);
  EXPECT_EQ(FQ_queuesearchbyreqid(in.ctx, "r2", &r, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(r.recordnum, 1);
  EXPECT_EQ(FQ_queuesearchbyreqid(in.ctx, "R3", &r, &found), 0);
  EXPECT_EQ(found, 0);
  char text[21];
  struct Case { SHORT letter; const char* text; };
  for (Case c : {Case{'S', "Send OK"}, Case{'X', "W - Retry"}, Case{'E', "Send Failed"},
                 Case{'I', "Transmitting"}, Case{'N', "Not Found"}, Case{'Z', "W - Queue"}}) {
    FQ_queuegetstatusdesc(in.ctx, c.letter, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(Queue, CompactionKeepsRenumbersAndReleases) {
  in.write("SEND/DOC.TXT", "x\n");
  in.write("SEND/DEL.BCH", "DIAL 1\nDELETE 1\nSENDTEXT SEND\\DOC.TXT\nDONE\n");
  add('Q', 0, past, "A");
  LONG d = add('D', 0, past, "B");
  add('I', 0, past, "C");
  add('S', 0, past, "D");
  QUEUEREC r = at(d);
  std::strcpy(r.jobfile, "SEND\\DEL.BCH");
  r.reqid[0] = 0;
  ASSERT_EQ(FQ_queuechangestatus(in.ctx, &r), 0);
  ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
  EXPECT_EQ(in.read("SEND/KOVFAX.QUE").size(), 3u * 480u);
  const char* ids[] = {"A", "C", "D"};
  const SHORT status[] = {'Q', 'Q', 'S'};
  for (LONG n = 0; n < 3; ++n) {
    r = at(n);
    EXPECT_EQ(r.recordnum, n);
    EXPECT_STREQ(r.reqid, ids[n]);
    EXPECT_EQ(r.status, status[n]);
  }
  EXPECT_FALSE(in.exists("SEND/DEL.BCH"));
  EXPECT_FALSE(in.exists("SEND/DOC.TXT"));
  ASSERT_EQ(FQ_cleanqueue2(in.ctx), 0);
  EXPECT_EQ(in.read("SEND/KOVFAX.QUE").size(), 0u);
}

// A queue of n records written straight to the file: every third one done
// (dropped by a clean-up), every seventh being sent (queued again), the rest
// queued. want gets the request ids a clean-up keeps.
std::string big_queue(int n, std::set<std::string>& want, TMSTRUCT when) {
  std::string file;
  for (int i = 0; i < n; ++i) {
    QUEUEREC r;
    std::memset(&r, 0, sizeof r);
    r.recordnum = i;
    r.status = i % 3 == 0 ? 'D' : i % 7 == 0 ? 'I' : 'Q';
    r.schedtime = when;
    std::snprintf(r.reqid, sizeof r.reqid, "R%05d", i);
    std::strcpy(r.jobfile, "SEND\\NOJOB.BCH");
    if (r.status != 'D') want.insert(r.reqid);
    BYTE image[VQ_QUEUERECSIZE];
    FQ_encodequeue(&r, image);
    file.append(reinterpret_cast<const char*>(image), sizeof image);
  }
  return file;
}

// The request ids in a queue file with how often each is there; damaged
// records count under "?". Read from the file at once: a search by position
// per record opens the file each time, which under the sanitizers was a
// fifth of the test below.
std::map<std::string, int> queue_ids(const std::string& file) {
  std::map<std::string, int> ids;
  EXPECT_EQ(file.size() % VQ_QUEUERECSIZE, 0u);
  for (size_t at = 0; at + VQ_QUEUERECSIZE <= file.size(); at += VQ_QUEUERECSIZE) {
    const BYTE* image = reinterpret_cast<const BYTE*>(file.data() + at);
    if (!FQ_recordframeok(image, VQ_QUEUERECSIZE)) {
      ++ids["?"];
      continue;
    }
    QUEUEREC r;
    FQ_decodequeue(image, &r);
    ++ids[r.reqid];
  }
  return ids;
}

// Runs a clean-up in a child process and kills it after wait_us.
void killed_cleanup(HULINFO ctx, long long wait_us) {
  kovtest::Gate started;
  kovtest::Child cleaner([&]() {
    started.signal();
    return FQ_cleanqueue(ctx) == 0 ? 0 : 1;
  });
  ASSERT_TRUE(started.wait());
  usleep(static_cast<useconds_t>(wait_us));
  kill(cleaner.pid(), SIGKILL);
  cleaner.wait();
}

// After a complete clean-up every kept job is there once and nothing else.
void expect_each_once(const vqtest::Install& in, const std::set<std::string>& want, int run) {
  ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
  std::map<std::string, int> ids = queue_ids(in.read("SEND/KOVFAX.QUE"));
  ASSERT_EQ(ids.size(), want.size()) << "run " << run;
  for (const auto& [id, times] : ids) {
    ASSERT_TRUE(want.count(id)) << id << " run " << run;
    ASSERT_EQ(times, 1) << id << " run " << run;
  }
}

TEST_F(Queue, CleanupKilledAtAnyMomentLosesRepeatsAndHandsOutNothingTwice) {
  std::set<std::string> want;
  const std::string image = big_queue(500, want, past);
  in.write("SEND/KOVFAX.QUE", image);
  // One whole clean-up gives the span in which the next ones are killed.
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - t0).count();
  std::mt19937 rng(27);
  std::uniform_int_distribution<long long> when(0, span + span / 4);
  for (int run = 0; run < 25; ++run) {
    in.write("SEND/KOVFAX.QUE", image);
    killed_cleanup(in.ctx, when(rng));
    expect_each_once(in, want, run);
  }
  // Handing out every job (a scan from the start per job) on a smaller
  // queue: each job once.
  std::set<std::string> few;
  in.write("SEND/KOVFAX.QUE", big_queue(200, few, past));
  killed_cleanup(in.ctx, span / 10);
  expect_each_once(in, few, -1);
  std::set<std::string> out;
  for (;;) {
    QUEUEREC r;
    SHORT found = 0;
    ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
    if (!found) break;
    ASSERT_TRUE(out.insert(r.reqid).second) << r.reqid;
  }
  EXPECT_EQ(out, few);
}

TEST_F(Queue, DamagedRecordIsPassedOverAndKept) {
  add('Q', 0, past, "A");
  add('Q', 0, past, "B");
  add('Q', 0, past, "C");
  std::string q = in.read("SEND/KOVFAX.QUE");
  std::string bad = q;
  bad[480 + 77] = 'x';  // a broken line end in record 1
  bad[480 + 45] = 'Y';  // and a time that is no number
  in.write("SEND/KOVFAX.QUE", bad);
  LONG count = 0;
  EXPECT_EQ(FQ_queuegetnumber(in.ctx, 0, &count), 0);
  EXPECT_EQ(count, 2);
  QUEUEREC r;
  EXPECT_EQ(FQ_queuesearchbypos(in.ctx, 1, &r), VQERR_QUEUECORRUPT);
  SHORT found = 0;
  EXPECT_EQ(FQ_queuesearchbyreqid(in.ctx, "C", &r, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(r.recordnum, 2);
  r.reqid[0] = 0;
  r.recordnum = 1;
  EXPECT_EQ(FQ_queuechangestatus(in.ctx, &r), VQERR_QUEUECORRUPT);
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  EXPECT_STREQ(r.reqid, "A");
  ASSERT_EQ(FQ_boardqueuegetnext(in.ctx, &r, 1, 0, &found), 0);
  EXPECT_STREQ(r.reqid, "C");
  ASSERT_EQ(FQ_cleanqueue(in.ctx), 0);
  std::string after = in.read("SEND/KOVFAX.QUE");
  ASSERT_EQ(after.size(), 1440u);
  EXPECT_EQ(after.substr(480, 480), bad.substr(480, 480));  // kept as it stood
}

TEST_F(Queue, HandOffFileHoldsTheMemoryImage) {
  QUEUEREC r;
  std::memset(&r, 0, sizeof r);
  std::strcpy(r.reqid, "H1");
  r.status = 'Q';
  ASSERT_EQ(FQ_writequeue(in.ctx, 1, &r), 0);
  std::string img = in.read("TEMP/queue1");
  ASSERT_EQ(img.size(), 426u);
  EXPECT_EQ(img.substr(12, 3), std::string("H1\0", 3));
  EXPECT_EQ(FQ_writequeue(in.ctx, 10, &r), ULERR_OPTION);
  EXPECT_EQ(FQ_test(in.ctx), 0);  // no result file: nothing to do
}

TEST_F(Queue, HandOffPostsQueueChangedToTheMainWindows) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.cbClsExtra = 4;
  wc.lpszClassName = "VQTESTMAIN";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND main = CreateWindowExA(0, "VQTESTMAIN", "main", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(main, 0u);
  SetClassLongA(main, 0, 0x10000);
  QUEUEREC r;
  std::memset(&r, 0, sizeof r);
  ASSERT_EQ(FQ_writequeue(in.ctx, 2, &r), 0);
  MSG msg{};
  EXPECT_TRUE(PeekMessageA(&msg, main, 0x6FF3, 0x6FF3, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, 0);
  DestroyWindow(main);
  UnregisterClassA("VQTESTMAIN", 0);
}

TEST_F(Queue, ResultFileUpdatesTheTakenJob) {
  add('Q', 1, past, "");
  in.write("TEMP/result1", std::string("S 00001 00042  \n", 16));
  in.write("TEMP/queue1", std::string(426, '\0'));
  ASSERT_EQ(FQ_test(in.ctx), 0);
  QUEUEREC r = at(0);
  EXPECT_EQ(r.status, 'S');
  EXPECT_EQ(r.condcode, 42);
  EXPECT_FALSE(in.exists("TEMP/result1"));
  EXPECT_FALSE(in.exists("TEMP/queue1"));
}

TEST_F(Queue, DiskSpaceCheck) {
  EXPECT_EQ(FQ_checkdiskspace(in.ctx, 1024), 0);
}

TEST_F(Queue, ChangeTestFollowsTheFileTime) {
  add('Q', 0, past);
  TMSTRUCT last{};
  SHORT changed = 0;
  ASSERT_EQ(FQ_queuecheckchange(in.ctx, &last, &changed), 0);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(FQ_queuecheckchange(in.ctx, &last, &changed), 0);
  EXPECT_EQ(changed, 0);
}

}  // namespace
