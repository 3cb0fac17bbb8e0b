// The fax jobs against scripted fax sessions: what a queued job leaves in
// its queue record (sent, retried by the policy, failed), what a received
// fax leaves in the receive log and the receive folder, and the manual send
// on a connected call. The AT dialogue around the sessions goes to a
// scripted modem; time is virtual.
#include "cm_fixture.h"

#include "c1hdlc.h"
#include "cmhooks.h"
#include "fxjobs.h"
#include "fxmanual.h"
#include "kovce.h"
#include "kovbd.h"
#include "omwork.h"
#include "ormshell.h"
#include "vpcall.h"
#include "vpfax.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What the scripted send session does on each call, in order.
struct SendStep {
  ULERROR rc;
  LONG elapsed;
  const char* remote;
  bool confirmed = false;  // the far end confirmed the last page before the session ended with rc
  bool unplugged = false;  // the modem goes away during the session
};
// The scripted modem of the running test, for a session that unplugs it.
kovtest::PtyModem* g_modem = nullptr;
std::deque<SendStep> g_sends;
int g_sendcalls = 0;
SHORT g_sendpages = 0;
// The stored record as the confirmation left it (status 0: no confirmation),
// and the time of the confirmation.
QUEUEREC g_atconfirm;
TMSTRUCT g_confirmedat;

// The page files the last session was given, and whether each was there.
std::vector<std::pair<std::string, bool>> g_sentfiles;

// Whether the line's note of rendered pages was there during the session.
SHORT g_notethere = 0;

ULERROR scripted_send(HULINFO ctx, BATCHINFO* job) {
  ++g_sendcalls;
  UL_checkfileexist("C:\\ORMENTEL\\TEMP\\RENDER1.LST", &g_notethere);
  g_sendpages = job->totalpages;
  g_sentfiles.clear();
  for (SHORT i = 0; i < job->count; ++i) {
    SHORT exists = 0;
    UL_checkfileexist(job->entries[i].filename, &exists);
    g_sentfiles.emplace_back(job->entries[i].filename, exists != 0);
  }
  if (g_sends.empty()) return ULERR_SYSTEM;
  SendStep s = g_sends.front();
  g_sends.pop_front();
  std::strcpy(CM_session.CM_remoteid, s.remote);
  if (s.confirmed) {
    // The confirmation comes that many seconds into the send, before the
    // session has counted its time.
    kovplat::clock_advance_ms(static_cast<std::int64_t>(s.elapsed) * 1000);
    UL_tmgetstruct(&g_confirmedat);
    CM_sendconfirmed(ctx);
    FQ_queuesearchbypos(ctx, OM_queuerec.recordnum, &g_atconfirm);
  }
  if (s.unplugged) {
    g_modem->unplug();
    // The session's next port call meets the loss.
    const ULERROR rc = CM_devpurge(ctx);
    if (s.rc == 0) return rc;
  }
  CM_status.CM_elapsed = s.elapsed;
  return s.rc;
}

// A fax page file with a little page data: white lines, and the tail the
// senders do not read, so that the page passes the page check.
void page_file(HULINFO ctx, const std::string& name, SHORT width = 1728) {
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.width = width;
  ti.stripbytes = 64;
  TIFFFILE tf{};
  ASSERT_EQ(UL_addnormalIFD(ctx, &ti, &tf, name.c_str()), 0) << name;
  std::vector<BYTE> data(64, 0);
  for (size_t at = 0; at + 4 <= data.size() - 9; at += 4) std::memcpy(&data[at], CE_blankline(), 4);
  ASSERT_EQ(UL_writetiffdata(ctx, &tf, data.data(), 64), 0);
  ASSERT_EQ(UL_resettiffheader(ctx, &ti, &tf), 0);
  UL_closetiff(ctx, &tf);
}

// Whether this build has the text renderer the job reader looks up.
bool have_renderer() {
  HMODULE ce = LoadLibrary("KOVCE.DLL");
  const bool renderer = ce && GetProcAddress(ce, "CE_texttoimage");
  if (ce) FreeLibrary(ce);
  return renderer;
}

// Makes a page file of the suite's say black is zero in its PHOTOMETRIC
// entry, as another program's page may (without the mark of the suite's
// own block, entry 14).
void black_is_zero(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string entry("\x06\x01\x03\x00\x01\x00\x00\x00", 8);
  const size_t at = bytes.find(entry);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = 1;
  bytes[8 + 2 + 14 * 12] = bytes[8 + 2 + 14 * 12 + 1] = '\xff';
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The scripted receive session: writes `g_recvfiles` page files (the last
// of them cut off when it fails), reports `g_recvpages` and ends with rc.
ULERROR g_recvrc = 0;
SHORT g_recvfiles = 0;
SHORT g_recvpages = 0;
std::string g_recvname;

ULERROR scripted_recv(HULINFO ctx, const char* name, SHORT* pages) {
  g_recvname = name;
  for (SHORT p = 1; p <= g_recvfiles; ++p) {
    char file[UL_PATHSIZE];
    UL_getpageext(ctx, file, name, p);
    page_file(ctx, file);
  }
  std::strcpy(CM_session.CM_remoteid, "REMOTE 12");
  *pages = g_recvpages;
  return g_recvrc;
}

class FaxJobs : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    Settings("XONXOFF=1\r\nFAXCLASS=0\r\nDIALRETRY=3\r\n");
    WriteFile("c/ORMENTEL/SEND/.keep", "");
    WriteFile("c/ORMENTEL/RECEIVE/.keep", "");
    ASSERT_EQ(FQ_open(ctx_), 0);
    SHORT line = 1;
    UL_setparm(ctx_, ULPARM_LINE, &line);
    Open();
    OM_global.DIALRETRY = 3;
    OM_global.DIALRETRYDELAY = 5;
    OM_queuerec = QUEUEREC{};
    OM_callwork = OMCALLWORK{};
    VP_timer = VP_TIMERSTART;
    g_sends.clear();
    g_sendcalls = 0;
    g_modem = &modem_;
    FX_setsendsession(scripted_send);
    FX_setrecvsession(scripted_recv);
    page_file(ctx_, "C:\\ORMENTEL\\SEND\\PAGE.001");
    page_file(ctx_, "C:\\ORMENTEL\\SEND\\PAGE.002");
    WriteFile("c/ORMENTEL/SEND/JOB.BCH", "DIAL 5550100\r\nSENDIMAGES C:\\ORMENTEL\\SEND\\PAGE 2\r\nDONE\r\n");
  }
  void TearDown() override {
    FX_setsendsession(nullptr);
    FX_setrecvsession(nullptr);
    cmtest::Bench::TearDown();
  }

  // Submits the job file now, with the given maximum of retries.
  LONG Submit(SHORT maxretries, const char* jobfile = "C:\\ORMENTEL\\SEND\\JOB.BCH") {
    BATCHREC b;
    std::memset(&b, 0, sizeof b);
    std::strcpy(b.userreqid, "U1");
    std::strcpy(b.jobfile, jobfile);
    std::strcpy(b.subject, "Quarterly figures");
    b.status = VQ_QUEUED;
    b.maxretries = maxretries;
    UL_tmgetstruct(&b.schedtime);
    LONG n = -1;
    EXPECT_EQ(FQ_submitrecord(ctx_, &b, &n), 0);
    return n;
  }
  QUEUEREC Stored(LONG n) {
    QUEUEREC r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(FQ_queuesearchbypos(ctx_, n, &r), 0);
    return r;
  }
  // One run of the queue step; the record it worked on.
  ULERROR Step(QUEUEREC* out = nullptr) {
    QUEUEREC rec{};
    ULERROR rc = VP_processbatch(ctx_, &OM_queuerec);
    if (out) *out = OM_queuerec;
    (void)rec;
    return rc;
  }
  void AdvanceMinutes(int m) { kovplat::clock_advance_ms(static_cast<std::int64_t>(m) * 60000); }
};

TEST_F(FaxJobs, ASentJobIsRecordedWithPagesDurationAndRemote) {
  LONG n = Submit(-1);
  g_sends.push_back({0, 42, "FAR END 1234567890123456"});
  EXPECT_EQ(Step(), 0) << Trace();
  EXPECT_EQ(g_sendcalls, 1);
  EXPECT_EQ(g_sendpages, 2);
  QUEUEREC r = Stored(n);
  EXPECT_EQ(r.status, VQ_SENT);
  EXPECT_EQ(r.condcode, 0);
  EXPECT_EQ(r.pagessent, 2);
  EXPECT_EQ(r.duration, 42);
  EXPECT_EQ(r.board, 1);
  EXPECT_EQ(r.retries, 0);
  EXPECT_STREQ(r.remoteid, "FAR END 123456789012");  // 20 characters are stored
  EXPECT_STREQ(OM_callwork.subject, "Quarterly figures");
  // After the job the modem is asked whether it still answers.
  EXPECT_TRUE(modem_.received("AT"));
  // A sent job is not due again.
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_sendcalls, 1);
}

// The far end confirmed the last page: the record says so at once, while the
// line still holds the job, and whatever fails after that (the end of the
// call, an abort) the job is sent, not tried again.
struct ConfirmedCase {
  const char* what;
  ULERROR rc;  // what the session ends with after the confirmation
};

TEST_F(FaxJobs, AJobConfirmedWholeIsSentWhateverEndsTheCall) {
  const ConfirmedCase cases[] = {
      {"a call that ends well", 0},
      {"no answer to the DCN", CMERR_NOCONFIRM},
      {"the remote hangs up first", CMERR_HANGUP},
      {"the user aborts", ULERR_USERABORT},
  };
  for (const ConfirmedCase& k : cases) {
    SCOPED_TRACE(k.what);
    LONG n = Submit(-1);
    g_sendcalls = 0;
    g_atconfirm = QUEUEREC{};
    g_sends.push_back({k.rc, 30, "FAR END 7", true});
    EXPECT_EQ(Step(), k.rc);
    EXPECT_EQ(g_atconfirm.status, VQ_TRANSMITTING);
    EXPECT_EQ(g_atconfirm.pagessent, 2);
    EXPECT_EQ(g_atconfirm.board, 1);
    EXPECT_STREQ(g_atconfirm.remoteid, "FAR END 7");
    // What a job recovered as sent after its line died shows: when the far
    // end confirmed it and how long the send took until then.
    EXPECT_EQ(std::memcmp(&g_atconfirm.schedtime, &g_confirmedat, sizeof g_confirmedat), 0);
    EXPECT_EQ(g_atconfirm.duration, 30);
    QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, VQ_SENT);
    EXPECT_EQ(r.condcode, 0);
    EXPECT_EQ(r.pagessent, 2);
    EXPECT_EQ(r.duration, 30);
    AdvanceMinutes(60);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(g_sendcalls, 1);  // never sent again
  }
  // Without the confirmation a failure is retried as ever, and the send of
  // the next job does not report to the previous one's record.
  LONG n = Submit(-1);
  g_atconfirm = QUEUEREC{};
  g_sends.push_back({CMERR_NOCONFIRM, 30, "FAR END 7"});
  EXPECT_EQ(Step(), CMERR_NOCONFIRM);
  EXPECT_EQ(g_atconfirm.status, 0);
  EXPECT_EQ(Stored(n).status, VQ_RETRY);
  EXPECT_EQ(Stored(n).pagessent, 0);
  // Outside a queued job the confirmation goes nowhere.
  CM_sendconfirmed(ctx_);
  EXPECT_EQ(Stored(n).status, VQ_RETRY);
}

struct RetryCase {
  const char* what;
  SHORT dialretry;
  SHORT maxretries;          // as submitted (-1: the DIALRETRY setting)
  std::vector<ULERROR> results;
  std::string statuses;      // status after each try
};

TEST_F(FaxJobs, RetryPolicy) {
  const std::vector<RetryCase> cases = {
      {"busy until the retries run out", 3, -1, {8117, 8117, 8117, 8117}, "XXXE"},
      {"no retries", 0, -1, {8117}, "E"},
      {"busy twice, then sent", 3, -1, {8117, 8117, 0}, "XXS"},
      {"user abort fails at once", 3, -1, {ULERR_USERABORT}, "E"},
      // The count of retries made starts at 0 whatever the maximum is.
      {"explicit maximum of 1", 3, 1, {8118, 8118}, "XE"},
      {"explicit maximum above the setting", 1, 2, {8117, 8117, 8117}, "XXE"},
  };
  // The open queue window is told of every outcome (sent, retry, failed).
  HWND view = CreateWindowExA(0, "STATIC", "queue", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(view, 0u);
  ORM.hDlgModeless = view;
  auto told = [&] {
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, view, ORM_QUEUECHANGED, ORM_QUEUECHANGED, PM_REMOVE)) ++n;
    return n;
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::remove((root_ / "c/ORMENTEL/SEND/KOVFAX.QUE").c_str());
    Settings("XONXOFF=1\r\nFAXCLASS=0\r\nDIALRETRY=" + std::to_string(k.dialretry) + "\r\n");
    OM_global.DIALRETRY = k.dialretry;
    LONG n = Submit(k.maxretries);
    g_sends.clear();
    g_sendcalls = 0;
    for (ULERROR rc : k.results) g_sends.push_back({rc, 0, ""});
    std::string seen;
    for (size_t i = 0; i < k.results.size(); ++i) {
      TMSTRUCT before;
      UL_tmgetstruct(&before);
      told();
      EXPECT_EQ(Step(), k.results[i]);
      EXPECT_GE(told(), 1) << "the queue window was not told";
      QUEUEREC r = Stored(n);
      seen += static_cast<char>(r.status);
      EXPECT_EQ(r.condcode, k.results[i]);
      if (r.status == VQ_RETRY) {
        EXPECT_EQ(r.retries, static_cast<SHORT>(i + 1));
        // Scheduled DIALRETRYDELAY minutes after the failure: not due a
        // minute before that, due at it.
        TMSTRUCT due = before;
        TMSTRUCT span{};
        span.minute = 5;
        UL_tmaddtm(&due, &span);
        EXPECT_EQ(std::memcmp(&r.schedtime, &due, sizeof due), 0);
        AdvanceMinutes(4);
        EXPECT_EQ(Step(), 0);
        EXPECT_EQ(Stored(n).status, VQ_RETRY);
        AdvanceMinutes(1);
      }
    }
    EXPECT_EQ(seen, k.statuses);
    EXPECT_EQ(g_sendcalls, static_cast<int>(k.results.size()));
    EXPECT_EQ(g_sends.size(), 0u);
  }
  ORM.hDlgModeless = 0;
  DestroyWindow(view);
}

TEST_F(FaxJobs, FailuresThatAreNotCallWarningsLeaveNoRecordTransmitting) {
  // An error of the suite itself (last two digits 70-99) in a job that was
  // read and checked is passing trouble (memory, a busy file, the status
  // window): the job goes back to the queue, no retry counted, and is not
  // taken again before a whole queue period has gone.
  LONG n = Submit(-1);
  for (ULERROR own : {ULERROR(ULERR_NOMEMORY), ULERROR(13071)}) {
    SCOPED_TRACE(own);
    g_sends.push_back({own, 0, ""});
    EXPECT_EQ(Step(), own);
    QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, VQ_QUEUED);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(VP_timer.tickcount, 0);
  }
  g_sends.push_back({0, 5, "R"});
  EXPECT_EQ(Step(), 0);
  QUEUEREC r = Stored(n);
  EXPECT_EQ(r.status, VQ_SENT);
  EXPECT_EQ(g_sendcalls, 3);

  // A job file that cannot be read fails with the reader's error; no call
  // is made.
  WriteFile("c/ORMENTEL/SEND/BAD.BCH", "DIAL 5550100\r\nSENDIMAGES C:\\ORMENTEL\\SEND\\PAGE 2\r\nDONE\r\n");
  LONG m = Submit(-1, "C:\\ORMENTEL\\SEND\\BAD.BCH");
  WriteFile("c/ORMENTEL/SEND/BAD.BCH", "DIAL 5550100\r\nDONE\r\n");
  g_sendcalls = 0;
  EXPECT_EQ(Step(), 52720);
  EXPECT_EQ(g_sendcalls, 0);
  r = Stored(m);
  EXPECT_EQ(r.status, VQ_FAILED);
  EXPECT_EQ(r.condcode, 52720);
}

// A job taken whose run stopped before the dial: the modem's or the line's
// trouble, or the suite's own passing trouble, puts it back to the queue
// untouched (due as it was, no retry counted); the user's cancel ends it
// with its error, as it ends a job that ran. It is never left taken.
TEST_F(FaxJobs, AJobTakenButNotRunIsNeverLeftTaken) {
  struct Case {
    ULERROR rc;
    char status;
    ULERROR condcode;
  } cases[] = {{CMERR_NORESPONSE, VQ_QUEUED, 0},
               {ULERR_SYSTEM, VQ_QUEUED, 0},
               {ULERR_USERABORT, VQ_FAILED, ULERR_USERABORT},
               {ULERR_NOMEMORY, VQ_QUEUED, 0},
               {ULERROR(13071), VQ_QUEUED, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    const LONG n = Submit(-1);
    const QUEUEREC queued = Stored(n);
    SHORT found = 0;
    ASSERT_EQ(VP_takenextjob(ctx_, &OM_queuerec, &found), 0);
    ASSERT_EQ(found, 1);
    ASSERT_EQ(OM_queuerec.recordnum, n);
    ASSERT_EQ(Stored(n).status, VQ_TRANSMITTING);
    EXPECT_EQ(FX_putbacknotrun(ctx_, c.rc), 0) << Trace();
    QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.condcode, c.condcode);
    EXPECT_EQ(r.retries, queued.retries);
    if (c.status == VQ_QUEUED) {
      EXPECT_EQ(std::memcmp(&r.schedtime, &queued.schedtime, sizeof r.schedtime), 0);
      // Out of the way of the next case's take.
      r.status = VQ_SENT;
      ASSERT_EQ(FQ_queuechangestatus(ctx_, &r), 0);
    }
  }
  EXPECT_EQ(g_sendcalls, 0);
}

// A text job's pages are rendered for each attempt; whatever ends the
// attempt (a retry, the modem gone from under it, the job sent), its pages
// go with it, and the text the job names stays for the next attempt.
TEST_F(FaxJobs, PagesRenderedForAnAttemptGoWhenItEnds) {
  if (!have_renderer()) GTEST_SKIP() << "no text renderer in this build";
  WriteFile("c/ORMENTEL/SEND/NOTE.TXT", "one\r\ntwo\r\n\fthree\r\n");
  WriteFile("c/ORMENTEL/SEND/TEXT.BCH", "DIAL 5550100\r\nSENDTEXT C:\\ORMENTEL\\SEND\\NOTE.TXT\r\nDONE\r\n");
  WriteFile("c/ORMENTEL/TEMP/.keep", "");
  auto temp = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_ / "c/ORMENTEL/TEMP"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = temp();
  const LONG n = Submit(-1, "C:\\ORMENTEL\\SEND\\TEXT.BCH");
  struct Attempt {
    SendStep step;
    char status;
  } attempts[] = {{{CMERR_BUSY, 0, ""}, VQ_RETRY}, {{CMERR_CLOSED, 5, "", false, true}, VQ_QUEUED}, {{0, 5, "R"}, VQ_SENT}};
  for (const Attempt& a : attempts) {
    SCOPED_TRACE(a.status);
    g_sends.push_back(a.step);
    Step();
    EXPECT_EQ(Stored(n).status, a.status) << Trace();
    ASSERT_EQ(g_sentfiles.size(), 2u);
    for (const auto& [file, there] : g_sentfiles) EXPECT_TRUE(there) << file;
    EXPECT_EQ(g_notethere, 1);
    EXPECT_EQ(temp(), before);
    EXPECT_TRUE(std::filesystem::exists(root_ / "c/ORMENTEL/SEND/NOTE.TXT"));
    AdvanceMinutes(6);
  }
  EXPECT_EQ(g_sendcalls, 3);
}

// A job file of another program goes through the page check when it is
// queued and again when it is sent: a page that was replaced meanwhile by
// one the line cannot carry ends the job E at once, with no call, and a
// page that says black is zero goes from a copy turned into the line's
// sense, which goes with the attempt.
TEST_F(FaxJobs, APageOfAJobFileIsCheckedAndTurnedBeforeTheLine) {
  WriteFile("c/ORMENTEL/TEMP/.keep", "");
  struct Case {
    SHORT width, photometric;
    ULERROR rc;
    char status;
  } cases[] = {{2432, 0, ULERROR(13100), VQ_FAILED}, {864, 0, ULERROR(13100), VQ_FAILED},
               {2048, 0, ULERROR(13100), VQ_FAILED}, {1728, 1, 0, VQ_SENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    page_file(ctx_, "C:\\ORMENTEL\\SEND\\IMAGE.001");
    WriteFile("c/ORMENTEL/SEND/IMG.BCH", "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\IMAGE.001\r\nDONE\r\n");
    const LONG n = Submit(-1, "C:\\ORMENTEL\\SEND\\IMG.BCH");
    page_file(ctx_, "C:\\ORMENTEL\\SEND\\IMAGE.001", c.width);
    if (c.photometric) black_is_zero(root_ / "c/ORMENTEL/SEND/IMAGE.001");
    // Queued now, the page is refused at once.
    BATCHREC b{};
    std::strcpy(b.jobfile, "C:\\ORMENTEL\\SEND\\IMG.BCH");
    b.status = VQ_QUEUED;
    UL_tmgetstruct(&b.schedtime);
    LONG m = -1;
    EXPECT_EQ(FQ_submitrecord(ctx_, &b, &m), c.rc);
    g_sendcalls = 0;
    g_sends.push_back({0, 5, "R"});
    EXPECT_EQ(Step(), c.rc);
    const QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.condcode, c.rc);
    EXPECT_EQ(g_sendcalls, c.rc ? 0 : 1);
    g_sends.clear();
    if (c.rc == 0) {
      ASSERT_EQ(g_sentfiles.size(), 1u);
      EXPECT_NE(g_sentfiles[0].first, "C:\\ORMENTEL\\SEND\\IMAGE.001");
      EXPECT_TRUE(g_sentfiles[0].second);
      SHORT there = 1;
      UL_checkfileexist(g_sentfiles[0].first.c_str(), &there);
      EXPECT_EQ(there, 0);
    }
  }
}

// A text's pages are counted as the renderer makes them: 121 lines are 2
// pages of 66 lines (3 of 60), and the record says 2 were sent.
TEST_F(FaxJobs, ATextJobRecordsThePagesTheRendererMade) {
  if (!have_renderer()) GTEST_SKIP() << "no text renderer in this build";
  std::string text;
  for (int i = 1; i <= 121; ++i) text += "line " + std::to_string(i) + "\r\n";
  WriteFile("c/ORMENTEL/SEND/LONG.TXT", text);
  WriteFile("c/ORMENTEL/TEMP/.keep", "");
  WriteFile("c/ORMENTEL/SEND/TEXT.BCH", "DIAL 5550100\r\nSENDTEXT C:\\ORMENTEL\\SEND\\LONG.TXT\r\nDONE\r\n");
  const LONG n = Submit(-1, "C:\\ORMENTEL\\SEND\\TEXT.BCH");
  g_sends.push_back({0, 5, "R"});
  ASSERT_EQ(Step(), 0);
  EXPECT_EQ(g_sentfiles.size(), 2u);
  const QUEUEREC r = Stored(n);
  EXPECT_EQ(r.status, VQ_SENT);
  EXPECT_EQ(r.pagessent, 2);
  EXPECT_EQ(r.totalpages, 2);
}

// The pages an attempt rendered are listed in its line's note while it
// sends; what a killed attempt listed goes at the next start, and nothing
// else: a name in the note that is not a rendered page's is left.
TEST_F(FaxJobs, PagesOfAKilledAttemptGoAtTheNextStart) {
  const char* listed[] = {"P0000042.001", "P0000042.002"};
  for (const char* leaf : listed) WriteFile(std::string("c/ORMENTEL/TEMP/") + leaf, "page");
  WriteFile("c/ORMENTEL/TEMP/P0000043.001", "another document");
  WriteFile("c/ORMENTEL/TEMP/RENDER2.LST", "P0000043.001\r\n");
  WriteFile("c/ORMENTEL/TEMP/RENDER1.LST",
            "P0000042.001\r\nP0000042.002\r\n..\\SEND\\PAGE.001\r\nC:\\ORMENTEL\\SEND\\PAGE.002\r\n");
  ASSERT_EQ(FX_removekilledpages(ctx_), 0);
  for (const char* leaf : listed) EXPECT_FALSE(std::filesystem::exists(root_ / "c/ORMENTEL/TEMP" / leaf)) << leaf;
  EXPECT_FALSE(std::filesystem::exists(root_ / "c/ORMENTEL/TEMP/RENDER1.LST"));
  // Another line's note and what it names, and the job's own pages, stay.
  EXPECT_TRUE(std::filesystem::exists(root_ / "c/ORMENTEL/TEMP/P0000043.001"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "c/ORMENTEL/TEMP/RENDER2.LST"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "c/ORMENTEL/SEND/PAGE.001"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "c/ORMENTEL/SEND/PAGE.002"));
  EXPECT_EQ(FX_removekilledpages(ctx_), 0);  // nothing noted: nothing to do

  // A program started without a line number serves line 1: its note is
  // line 1's, whichever way that line was started before.
  SHORT none = 0, one = 1;
  UL_setparm(ctx_, ULPARM_LINE, &none);
  WriteFile("c/ORMENTEL/TEMP/P0000044.001", "page");
  WriteFile("c/ORMENTEL/TEMP/RENDER1.LST", "P0000044.001\r\n");
  EXPECT_EQ(FX_removekilledpages(ctx_), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ / "c/ORMENTEL/TEMP/P0000044.001"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "c/ORMENTEL/TEMP/RENDER1.LST"));
  UL_setparm(ctx_, ULPARM_LINE, &one);
}

// A network install renders and turns in the mailbox's own TEMP: the note
// names those pages by their whole names, and they go at the next start
// with the documents noted (every page, also when the first is gone
// already). A name outside the suite's temporary folders, or not one of its
// temporary names, is left, whatever the note says.
TEST_F(FaxJobs, PagesOfAKilledAttemptGoFromEveryTemporaryFolder) {
  ASSERT_EQ(UL_setpathname(ctx_, "C:\\NET\\", 53), 0);
  const char* gone[] = {"c/NET/MBOX007/TEMP/P0000005.001", "c/NET/MBOX007/TEMP/P0000005.002",
                        "c/NET/MBOX007/TEMP/P0000006.001", "c/ORMENTEL/TEMP/P0000007.002",
                        "c/ORMENTEL/TEMP/P0000007.003"};
  const char* kept[] = {"c/NET/MBOX007/TEMP/P0000008.001", "c/ORMENTEL/SEND/P0000009.001",
                        "c/NET/MBOX07/TEMP/P0000010.001",  "c/NET/MBOX007/DATA/P0000011.001",
                        "c/ORMENTEL/TEMP/P0000012.001",    "c/ORMENTEL/TEMP/P0000005.001"};
  for (const char* f : gone) WriteFile(f, "page");
  for (const char* f : kept) WriteFile(f, "another's page");
  WriteFile("c/ORMENTEL/TEMP/RENDER1.LST",
            "C:\\NET\\MBOX007\\TEMP\\P0000005\r\n"
            "c:\\net\\mbox007\\temp\\p0000006.001\r\n"
            "C:\\ORMENTEL\\TEMP\\P0000007\r\n"
            "C:\\NET\\MBOX007\\TEMP\\..\\TEMP\\P0000008.001\r\n"
            "C:\\ORMENTEL\\SEND\\P0000009.001\r\n"
            "C:\\NET\\MBOX07\\TEMP\\P0000010.001\r\n"
            "C:\\NET\\MBOX007\\DATA\\P0000011\r\n"
            "C:\\ORMENTEL\\TEMP\\P000001\r\n"
            "C:\\ORMENTEL\\TEMP\\..\r\n");
  ASSERT_EQ(FX_removekilledpages(ctx_), 0);
  for (const char* f : gone) EXPECT_FALSE(std::filesystem::exists(root_ / f)) << f;
  for (const char* f : kept) EXPECT_TRUE(std::filesystem::exists(root_ / f)) << f;
  EXPECT_FALSE(std::filesystem::exists(root_ / "c/ORMENTEL/TEMP/RENDER1.LST"));
}

// A note that is not one an attempt writes never holds up a start nor
// takes another's page: a link to a device that never ends, a pipe, a
// folder, or a note far past what any job could list (not read at all).
TEST_F(FaxJobs, ANoteOfAnotherKindHoldsNothingUp) {
  const std::filesystem::path temp = root_ / "c/ORMENTEL/TEMP", note = temp / "RENDER1.LST";
  WriteFile("c/ORMENTEL/TEMP/P0000020.001", "another's page");
  const char* kinds[] = {"link to /dev/zero", "pipe", "folder", "huge"};
  for (const std::string kind : kinds) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(note);
    if (kind == "link to /dev/zero") std::filesystem::create_symlink("/dev/zero", note);
    if (kind == "pipe") {
      ASSERT_EQ(mkfifo(note.c_str(), 0600), 0);
    }
    if (kind == "folder") std::filesystem::create_directory(note);
    if (kind == "huge") {
      std::ofstream out(note, std::ios::binary);
      const std::string line = "P0000020.001\r\n";
      for (size_t n = 0; n <= (17u << 20) / line.size(); ++n) out << line;
    }
    EXPECT_EQ(FX_removekilledpages(ctx_), 0);
    EXPECT_TRUE(std::filesystem::exists(temp / "P0000020.001"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path("/dev/zero")));
    if (kind != "folder") {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(note)));
    }
  }
  std::filesystem::remove_all(note);
}

// An attempt killed while the renderer writes its text's pages, or in the
// call after its text was rendered and its page turned: the pages it wrote
// go at the next start (the note names each before its first page is
// written), and the text, the page and another queued job's page in TEMP
// stay.
std::filesystem::path g_incall;  // made when the call begins

ULERROR hanging_send(HULINFO, BATCHINFO*) {
  std::ofstream(g_incall) << "in the call";
  for (;;) pause();
}

TEST_F(FaxJobs, PagesOfAnAttemptKilledWhileRenderingGoAtTheNextStart) {
  if (!have_renderer()) GTEST_SKIP() << "no text renderer in this build";
  std::string text;
  for (int i = 0; i < 150 * 66; ++i) text += "a line of the long text\r\n";
  WriteFile("c/ORMENTEL/SEND/LONG.TXT", text);
  WriteFile("c/ORMENTEL/SEND/NOTE.TXT", "one\r\n\ftwo\r\n");
  page_file(ctx_, "C:\\ORMENTEL\\SEND\\NEG.001");
  black_is_zero(root_ / "c/ORMENTEL/SEND/NEG.001");
  page_file(ctx_, "C:\\ORMENTEL\\TEMP\\P0000100.001");
  // Another job, queued for tomorrow, whose page is in TEMP.
  WriteFile("c/ORMENTEL/SEND/OTHER.BCH", "DIAL 5550199\r\nSENDIMAGE C:\\ORMENTEL\\TEMP\\P0000100.001\r\nDONE\r\n");
  BATCHREC other{};
  std::strcpy(other.jobfile, "C:\\ORMENTEL\\SEND\\OTHER.BCH");
  other.status = VQ_QUEUED;
  UL_tmgetstruct(&other.schedtime);
  TMSTRUCT day{};
  day.day = 1;
  UL_tmaddtm(&other.schedtime, &day);
  LONG m = -1;
  ASSERT_EQ(FQ_submitrecord(ctx_, &other, &m), 0);
  const std::filesystem::path temp = root_ / "c/ORMENTEL/TEMP";
  g_incall = root_ / "c/ORMENTEL/SEND/INCALL";
  auto pages = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp)) {
      const std::string leaf = e.path().filename().string();
      n += leaf.size() == 12 && leaf[0] == 'P' && leaf[8] == '.' && leaf != "P0000100.001";
    }
    return n;
  };
  struct Case {
    const char* what;
    const char* job;
    std::filesystem::path killed_at;  // the file whose coming kills the attempt
    int left;                         // pages at least that it left
  } cases[] = {
      {"rendering", "SENDTEXT C:\\ORMENTEL\\SEND\\LONG.TXT", temp / "P0000000.003", 2},
      {"in the call", "SENDTEXT C:\\ORMENTEL\\SEND\\NOTE.TXT\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\NEG.001",
       g_incall, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("c/ORMENTEL/SEND/TEXT.BCH", std::string("DIAL 5550100\r\n") + c.job + "\r\nDONE\r\n");
    const LONG n = Submit(-1, "C:\\ORMENTEL\\SEND\\TEXT.BCH");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (std::string(c.what) == "in the call") FX_setsendsession(hanging_send);
      g_sends.push_back({0, 5, "R"});
      Step();
      _exit(0);
    }
    int status = 0;
    bool ended = false;
    while (!std::filesystem::exists(c.killed_at) && !ended) ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    ASSERT_FALSE(ended) << "the attempt ended before it was killed";
    EXPECT_GE(pages(), c.left);
    ASSERT_EQ(FX_removekilledpages(ctx_), 0);
    EXPECT_EQ(pages(), 0);
    EXPECT_FALSE(std::filesystem::exists(temp / "RENDER1.LST"));
    for (const char* kept : {"SEND/LONG.TXT", "SEND/NOTE.TXT", "SEND/NEG.001", "TEMP/P0000100.001"})
      EXPECT_TRUE(std::filesystem::exists(root_ / "c/ORMENTEL" / kept)) << kept;
    // The killed attempt's job is done with here: the next row's attempt
    // takes its own.
    QUEUEREC done = Stored(n);
    done.status = VQ_FAILED;
    ASSERT_EQ(FQ_queuechangestatus(ctx_, &done), 0);
  }
}

// A full disc under TEMP while an attempt renders its text or turns its
// page is the suite's own passing trouble: the job goes back to the queue
// (no retry counted), nothing it wrote stays, and it is sent once there is
// room. The attempt runs in a child with a full drive of its own on TEMP (a
// mount namespace of that child alone, gone with it).
TEST_F(FaxJobs, AFullDiscUnderAnAttemptQueuesTheJobAgain) {
  std::string text;
  for (int i = 0; i < 3 * 66; ++i) text += "a line of the text\r\n";
  WriteFile("c/ORMENTEL/SEND/NOTE.TXT", text);
  page_file(ctx_, "C:\\ORMENTEL\\SEND\\NEG.001");
  black_is_zero(root_ / "c/ORMENTEL/SEND/NEG.001");
  WriteFile("c/ORMENTEL/TEMP/.keep", "");
  struct Case {
    const char* document;
    bool text;
  } cases[] = {{"SENDTEXT C:\\ORMENTEL\\SEND\\NOTE.TXT", true}, {"SENDIMAGE C:\\ORMENTEL\\SEND\\NEG.001", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    if (c.text && !have_renderer()) continue;
    WriteFile("c/ORMENTEL/SEND/JOB.BCH", std::string("DIAL 5550100\r\n") + c.document + "\r\nDONE\r\n");
    const LONG n = Submit(-1);
    const std::string temp = (root_ / "c/ORMENTEL/TEMP").string();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", temp.c_str(), "tmpfs", 0, "size=64k") != 0)
        _exit(3);
      {
        std::ofstream fill(temp + "/FILL", std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), block.size())) fill.flush();
      }
      g_sends.push_back({0, 5, "R"});
      Step();
      std::filesystem::remove(temp + "/FILL");
      // Whatever the attempt wrote is seen before the drive goes.
      _exit(std::filesystem::is_empty(temp) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no drive of its own can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the attempt left files in TEMP";
    QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, VQ_QUEUED);
    EXPECT_EQ(r.retries, 0);
    OM_queuerec = r;
    g_sendcalls = 0;
    g_sends.push_back({0, 5, "R"});
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Stored(n).status, VQ_SENT);
    EXPECT_EQ(g_sendcalls, 1);
  }
}

TEST_F(FaxJobs, AModemThatStopsAnsweringAfterASentJobIsReported) {
  LONG n = Submit(-1);
  g_sends.push_back({0, 10, "X"});
  modem_.mute(true);
  EXPECT_EQ(Step(), CMERR_NORESPONSE);
  modem_.mute(false);
  EXPECT_EQ(Stored(n).status, VQ_SENT);  // the job itself went out
}

// The modem gone under a job is not the far end's failure: the job goes
// back to the queue as it was (no retry used, its pages kept), whether the
// modem went during the send, with no retry left, or between the job's
// taking and its run; a job the far end had confirmed stays sent.
struct LostCase {
  const char* name;
  SendStep send;
  bool beforerun;  // the modem already gone when the queue step takes the job
  char status;
};

class LostModemJobs : public FaxJobs, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostModemJobs, AJobCutOffByALostModemIsQueuedAgain) {
  const LostCase& k = GetParam();
  const LONG n = Submit(0);
  if (k.beforerun) {
    modem_.unplug();
    VP_timer.tickcount = VP_timer.queueperiod;
    EXPECT_NE(VP_processboardqueue(ctx_), 0);
    EXPECT_EQ(g_sendcalls, 0);
    // The line that is back looks into the queue at its first tick.
    EXPECT_EQ(VP_timer.tickcount, VP_timer.queueperiod);
  } else {
    g_sends.push_back(k.send);
    EXPECT_NE(Step(), 0);
    EXPECT_EQ(g_sendcalls, 1);
  }
  EXPECT_EQ(CM_devlost(), 1);
  const QUEUEREC r = Stored(n);
  EXPECT_EQ(r.status, k.status) << static_cast<char>(r.status) << " " << r.condcode << Trace();
  EXPECT_EQ(r.retries, 0);
  EXPECT_EQ(r.board, k.status == VQ_QUEUED ? 0 : 1);  // still a job for any line
  if (k.status == VQ_QUEUED) {
    EXPECT_EQ(r.condcode, 0);
    EXPECT_NE(Trace().find("port lost - job queued again"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::exists(root_ / "c/ORMENTEL/SEND/PAGE.001"));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, LostModemJobs,
    ::testing::Values(LostCase{"GoneDuringTheSend", {CMERR_CLOSED, 5, "", false, true}, false, VQ_QUEUED},
                      LostCase{"GoneDuringTheSendWithTheSessionsOwnError", {CMERR_FAXCOMM, 5, "", false, true},
                               false, VQ_QUEUED},
                      LostCase{"GoneAfterTheFarEndConfirmed", {CMERR_CLOSED, 5, "FAR", true, true}, false, VQ_SENT},
                      LostCase{"GoneBeforeTheJobRan", {0, 0, ""}, true, VQ_QUEUED}),
    [](const ::testing::TestParamInfo<LostCase>& i) { return std::string(i.param.name); });

TEST_F(FaxJobs, TriggerMakesTheNextTickLookAtTheQueue) {
  VP_timer.tickcount = 3;
  EXPECT_EQ(FX_triggerqueue(), 0);
  EXPECT_EQ(VP_timer.tickcount, VP_timer.queueperiod);
}

struct RecvCase {
  const char* what;
  ULERROR rc;
  SHORT files;     // page files the session wrote
  SHORT pages;     // pages it reported
  char status;
  SHORT logged;    // pages in the log
  bool announced;
};

TEST_F(FaxJobs, ReceivedFaxesAreLoggedAndAnnounced) {
  const RecvCase cases[] = {
      {"received", 0, 2, 2, 'R', 2, true},
      {"partial: the cut-off page is not kept", 8125, 3, 2, 'P', 2, true},
      {"abort wins over partial", ULERR_USERABORT, 1, 1, 'X', 1, false},
      {"no page", 8125, 0, 0, 'E', 0, false},
      {"a page counted but not stored is not logged", 0, 1, 2, 'R', 1, true},
  };
  LONG expected_records = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    g_recvrc = k.rc;
    g_recvfiles = k.files;
    g_recvpages = k.pages;
    DWORD zero = 0;
    BD_writecount(ctx_, BD_NEWFAX, 7, &zero);
    VP_timer.tickcount = 5;
    const size_t before = Trace().size();
    EXPECT_EQ(FX_manualrecv(ctx_, 1, 7), k.rc);
    ++expected_records;
    // One log record per received fax, naming the pages on disk.
    LONG count = 0;
    SHORT one = 0;
    EXPECT_EQ(FQ_rloggetnumber(ctx_, 0, one, &count), 0);
    EXPECT_EQ(count, expected_records);
    RLOGREC r{};
    ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, count - 1, &r), 0);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.pages, k.logged);
    EXPECT_EQ(r.result, k.rc);
    EXPECT_EQ(r.mailbox, 7);
    EXPECT_EQ(r.line, 1);
    EXPECT_STREQ(r.remoteid, "REMOTE 12");
    EXPECT_EQ(g_recvname.rfind("C:\\ORMENTEL\\MBOX007\\DRECV\\R", 0), 0u) << g_recvname;
    EXPECT_EQ(std::string(r.filename), g_recvname.substr(g_recvname.rfind('\\') + 1));
    SHORT stored = 0;
    UL_getfilepages(ctx_, g_recvname.c_str(), &stored);
    EXPECT_EQ(stored, k.logged);
    DWORD flag = 0;
    BD_readcount(ctx_, BD_NEWFAX, 7, &flag);
    EXPECT_EQ(flag, k.announced ? 1u : 0u);
    const bool notified = Trace().find("notify message = ", before) != std::string::npos;
    EXPECT_EQ(notified, k.announced);
    // The call timer looks at the queue next after a good receive and
    // starts counting again after a failed one.
    EXPECT_EQ(VP_timer.tickcount, k.rc == 0 ? VP_timer.queueperiod : 0);
    EXPECT_EQ(OM_statwin.loaded, 0);  // the status window was closed
  }
}

// A received fax never lands on the pages of another: with the request
// counter started again (its file removed), the name it gives next is
// held by an earlier fax's pages, and the new fax is drawn the next name.
TEST_F(FaxJobs, AReceivedFaxNeverReplacesEarlierPages) {
  g_recvrc = 0;
  g_recvfiles = 2;
  g_recvpages = 2;
  std::filesystem::remove(root_ / "c/ORMENTEL/DATA/FAXRREQ.UNQ");
  ASSERT_EQ(FX_manualrecv(ctx_, 1, 7), 0);
  const std::string first = g_recvname.substr(g_recvname.rfind('\\') + 1);
  const std::filesystem::path drecv = root_ / "c/ORMENTEL/MBOX007/DRECV";
  for (const char* page : {".001", ".002"}) {
    std::ofstream(drecv / (first + page), std::ios::binary | std::ios::trunc) << "earlier fax page";
  }
  std::filesystem::remove(root_ / "c/ORMENTEL/DATA/FAXRREQ.UNQ");
  ASSERT_EQ(first, "R0000000");
  ASSERT_EQ(FX_manualrecv(ctx_, 1, 7), 0);
  const std::string second = g_recvname.substr(g_recvname.rfind('\\') + 1);
  EXPECT_NE(second, first);
  for (const char* page : {".001", ".002"}) {
    std::ifstream in(drecv / (first + page), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier fax page") << page;
    EXPECT_TRUE(std::filesystem::exists(drecv / (second + page))) << page;
  }
  RLOGREC r{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, 1, &r), 0);
  EXPECT_EQ(std::string(r.filename), second);
  EXPECT_EQ(std::string(r.id), second);
}

TEST_F(FaxJobs, ManualSendOnAClass2Call) {
  CM_session.CM_class = 2;
  VP_devtype = 3;
  // No page count: nothing is sent, the modem goes back to voice.
  EXPECT_EQ(OM_ManualSendFax(ctx_, "C:\\ORMENTEL\\SEND\\PAGE", 0), ULERR_SYSTEM);
  EXPECT_FALSE(modem_.received("ATD"));
  EXPECT_TRUE(modem_.received("AT#CLS=2"));
  EXPECT_TRUE(modem_.received("AT#CLS=8"));
  // Two pages: the fine-resolution parameters and the on-call ATD go out.
  modem_.clear();
  OM_ManualSendFax(ctx_, "C:\\ORMENTEL\\SEND\\PAGE", 2);
  EXPECT_TRUE(modem_.received("AT+FDCC=1,5,0,2,0,0,0,0")) << Trace();
  EXPECT_TRUE(modem_.received("ATD"));
  EXPECT_TRUE(modem_.received("AT#CLS=8"));
  EXPECT_EQ(OM_statwin.loaded, 0);
}

TEST_F(FaxJobs, ManualSendOnAClass1CallOfVendor31ExpectsError) {
  CM_session.CM_class = 1;
  VP_devtype = 0;
  OM_global.VENDOR = 31;
  modem_.on("ATA", "ERROR\r\n");
  OM_ManualSendFax(ctx_, "C:\\ORMENTEL\\SEND\\PAGE", 1);
  EXPECT_TRUE(modem_.received("ATA"));
  EXPECT_FALSE(modem_.received("ATD"));
  EXPECT_NE(Trace().find("Got ERROR"), std::string::npos) << Trace();
}



// The voice-side job types run their own processors and never reach the
// fax send: the empty types 20 and 80 are sent at once with their job file
// gone, and a fax job file given to a pager, voice-forward or dial-out job
// is refused (13001) before anything is dialled.
TEST_F(FaxJobs, VoiceSideJobsNeverReachTheFaxSend) {
  struct Case {
    SHORT type;
    ULERROR rc;
    char status;
    bool filekept;
  } cases[] = {{10, ULERR_OPTION, VQ_FAILED, false}, {20, 0, VQ_SENT, false}, {40, ULERR_OPTION, VQ_FAILED, true},
               {60, ULERR_OPTION, VQ_FAILED, true},  {80, 0, VQ_SENT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    WriteFile("c/ORMENTEL/SEND/JOB.BCH", "DIAL 5550100\r\nSENDIMAGES C:\\ORMENTEL\\SEND\\PAGE 2\r\nDONE\r\n");
    BATCHREC b;
    std::memset(&b, 0, sizeof b);
    std::strcpy(b.userreqid, "P1");
    std::strcpy(b.jobfile, "C:\\ORMENTEL\\SEND\\JOB.BCH");
    b.status = VQ_QUEUED;
    b.jobtype = c.type;
    b.maxretries = -1;
    UL_tmgetstruct(&b.schedtime);
    LONG n = -1;
    ASSERT_EQ(FQ_submitrecord(ctx_, &b, &n), 0);
    EXPECT_EQ(Step(), c.rc) << Trace();
    QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.condcode, c.rc);
    EXPECT_EQ(std::filesystem::exists(root_ / "c/ORMENTEL/SEND/JOB.BCH"), c.filekept);
    EXPECT_EQ(g_sendcalls, 0);
    EXPECT_FALSE(modem_.received("ATDT5550100"));
  }
}

}  // namespace
