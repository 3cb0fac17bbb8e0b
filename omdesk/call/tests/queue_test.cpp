// The queue step of the idle line and the line lent to another program:
// when the next look into the queue comes, what a job leaves in its record,
// the line state and the status window after every step, and the timer
// stopped while the modem is away.
#include "cm_fixture.h"
#include "fxjobs.h"
#include "kovbd.h"
#include "kovvq.h"
#include "omshell.h"
#include "omwork.h"
#include "vpcall.h"
#include "vpfax.h"

#include <cstring>

namespace {

namespace fs = std::filesystem;

class QueueStep : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    VP_registercall();
    ASSERT_EQ(FQ_open(ctx_), 0);
    fs::create_directories(root_ / "c/ORMENTEL/SEND");
    SHORT line = 1;
    UL_setparm(ctx_, ULPARM_LINE, &line);
    saved_ = OM_global;
    OM_global.COUNTRYPARM[CM_PARMFREESPACE] = 0;  // the least free space: 2 x 102,400 bytes
    VP_timer = VP_TIMERSTART;
    OM_queuerec = QUEUEREC{};
  }
  void TearDown() override {
    OM_global = saved_;
    VP_devtype = 3;
    VP_timer = VP_TIMERSTART;
    cmtest::Bench::TearDown();
  }
  WORD LineState() {
    WORD v = 0;
    BD_readitem(ctx_, BD_LINESTATE, 1, &v);
    return v;
  }
  // A due record of this job type with the job file TEMP\T.JOB.
  LONG Queue(SHORT jobtype, const std::string& job) {
    WriteFile("c/ORMENTEL/TEMP/T.JOB", job);
    QUEUEREC r{};
    r.status = 'Q';
    r.jobtype = jobtype;
    UL_tmgetstruct(&r.schedtime);
    std::strcpy(r.jobfile, "TEMP\\T.JOB");
    EXPECT_EQ(FQ_adduserqueuerecord(ctx_, 0, &r), 0);
    return r.recordnum;
  }
  QUEUEREC Stored(LONG n) {
    QUEUEREC r{};
    EXPECT_EQ(FQ_queuesearchbypos(ctx_, n, &r), 0);
    return r;
  }
  OMGLOBAL saved_{};
};

// An empty look waits the whole period; after a job the next tick looks
// again. An empty job is sent at once with its file gone; a dial-out batch
// on a busy line fails without retry, hung up. Each step leaves the line
// idle and the status window closed.
TEST_F(QueueStep, JobsAndTheNextLook) {
  Open();
  VP_timer.tickcount = 30;
  EXPECT_EQ(VP_processboardqueue(ctx_), 0);
  EXPECT_EQ(VP_timer.tickcount, 0);
  EXPECT_EQ(LineState(), 1);

  struct Case {
    SHORT jobtype;
    const char* job;
    ULERROR rc;
    char status;
    bool filekept;
  } cases[] = {
      {20, "", 0, 'S', false},
      {60, "DIAL 123\r\nDIAL 456\r\nDONE\r\n", 8117, 'E', true},
  };
  modem_.on("ATDT456", "BUSY\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobtype);
    modem_.clear();
    const LONG n = Queue(c.jobtype, c.job);
    VP_timer.tickcount = 30;
    EXPECT_EQ(VP_processboardqueue(ctx_), c.rc) << Trace();
    const QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.condcode, c.rc);
    EXPECT_EQ(fs::exists(root_ / "c/ORMENTEL/TEMP/T.JOB"), c.filekept);
    EXPECT_EQ(VP_timer.tickcount, VP_timer.queueperiod);
    EXPECT_EQ(LineState(), 1);
    EXPECT_EQ(OM_statwin.loaded, 0);
    if (c.jobtype == 60) {
      EXPECT_TRUE(modem_.received("ATH"));
    }
  }
}

// A fax job taken from the queue whose run never began: the modem answered
// ERROR to the set-up before the dial. The record goes back to the queue,
// due as it was and with no retry counted, and the next look (a whole
// period later) sends it; it is never left taken (I) with nobody running it.
ULERROR SentAtOnce(HULINFO, BATCHINFO*) { return 0; }

TEST_F(QueueStep, AJobTakenButNotRunGoesBackToTheQueue) {
  Open();
  OM_global.DIALRETRY = 3;
  cmtest::WriteCodedPage(ctx_, "C:\\ORMENTEL\\TEMP\\PAGE.001", {0x00, 0x80, 0xB2, 0x59, 0x01}, 1);
  const LONG n = Queue(0, "DIAL 123\r\nSENDIMAGE C:\\ORMENTEL\\TEMP\\PAGE.001\r\nDONE\r\n");
  const QUEUEREC queued = Stored(n);
  const FXSENDSESSION before = FX_setsendsession(SentAtOnce);
  modem_.on("AT#VLS=0", "ERROR\r\n");
  VP_timer.tickcount = 30;
  EXPECT_NE(VP_processboardqueue(ctx_), 0);
  QUEUEREC r = Stored(n);
  EXPECT_EQ(r.status, 'Q') << Trace();
  EXPECT_EQ(r.retries, queued.retries);
  EXPECT_EQ(r.condcode, queued.condcode);
  EXPECT_EQ(std::memcmp(&r.schedtime, &queued.schedtime, sizeof r.schedtime), 0);
  EXPECT_EQ(LineState(), 1);
  EXPECT_EQ(OM_statwin.loaded, 0);
  // The job is due again at once: the next look waits the whole period, as
  // after an empty look, so a modem that keeps refusing is not set up and
  // reported again on every tick.
  EXPECT_EQ(VP_timer.tickcount, 0);

  modem_.on("AT#VLS=0", "OK\r\n");
  VP_timer.tickcount = 30;
  EXPECT_EQ(VP_processboardqueue(ctx_), 0) << Trace();
  r = Stored(n);
  EXPECT_EQ(r.status, 'S');
  EXPECT_EQ(r.retries, queued.retries);
  FX_setsendsession(before);
}

// The modem lent out: reset, the timer stopped, the port closed, line state
// 3. Taken back: the timer runs again; a port that cannot be opened leaves
// it stopped.
TEST_F(QueueStep, ModemLentAndTakenBack) {
  Open();
  VP_devtype = 0;  // the device family's restart answers 0
  EXPECT_EQ(VP_stop(ctx_), 0);
  EXPECT_TRUE(modem_.received("ATZ"));
  EXPECT_EQ(VP_timer.VP_disable, 1);
  EXPECT_EQ(LineState(), 3);

  OM_global.COMPORT = 4;  // not mapped to any device
  EXPECT_NE(VP_startagain(ctx_), 0);
  EXPECT_EQ(VP_timer.VP_disable, 1);
  OM_global.COMPORT = 1;
  EXPECT_EQ(VP_startagain(ctx_), 0);
  EXPECT_EQ(VP_timer.VP_disable, 0);
  EXPECT_EQ(LineState(), 1);
}

}  // namespace
