// The fax road of a line end to end, through the simulated modem and its
// spandsp far end: queued jobs sent (and retried) by the queue step, a call
// answered and received into the mailbox's receive folder with its entry in
// the fax receive log and the announcement, two processes taking the queue
// of one line at once, and sessions cut off in the middle. Real clock; the
// simulated line runs sped up.
#include "omshell.h"
#include "cm_simline.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "c1recv.h"
#include "c1send.h"
#include "fxmanual.h"
#include "kovbd.h"
#include "kovce.h"
#include "kovtestfix.h"
#include "omwork.h"
#include "vpcall.h"
#include "vpdevice.h"
#include "vpfax.h"

namespace {

namespace fs = std::filesystem;

// A line of the suite: the simulated modem, an installation, the port open,
// the modem initialised, the queue library open and the call status window
// up, as the main program has them when its call timer runs.
class FaxRoad : public cmtest::SimLineTest {
 protected:
  void Start(double speed = 4, const std::string& personality = "class1", const std::string& extra_ini = "",
             int faxclass = 1) {
    ASSERT_NO_FATAL_FAILURE(StartLine(speed, personality, extra_ini));
    VP_registercall();
    offset_ = kovplat::clock_local_offset_minutes();
    install_.Settings("XONXOFF=1\r\nFAXCLASS=" + std::to_string(faxclass) + "\r\nDIALRETRY=3\r\n");
    install_.WriteFile("c/ORMENTEL/SEND/.keep", "");
    install_.WriteFile("c/ORMENTEL/RECEIVE/.keep", "");
    std::strcpy(OM_global.INITSTRING, "AT&F");
    std::strcpy(OM_global.FAXNUMBER, "+1 555 0100");
    std::strcpy(OM_global.USERNAME, "Kovacs Office");
    OM_global.DEBUG = 2;
    OM_global.DIALRETRY = 3;
    OM_global.DIALRETRYDELAY = 2;
    OM_commsettings();  // the modem layer's copy, as the shell's tick makes it
    OM_queuerec = QUEUEREC{};
    VP_timer = VP_TIMERSTART;
    SHORT line = 1;
    UL_setparm(ctx_, ULPARM_LINE, &line);
    ASSERT_EQ(FQ_open(ctx_), 0);
    ASSERT_EQ(CM_devopen(ctx_), 0);
    // A fax modem: the device start-up maps its model to the data/fax type.
    OM_global.VENDOR = 98;
    ASSERT_EQ(VP_devstartup(ctx_), 0) << install_.Trace();
    ASSERT_EQ(VP_devtype, 2);
    ASSERT_EQ(CM_initmodem(ctx_), 0) << install_.Trace();
    ASSERT_EQ(VP_statopen(ctx_, 0), 0);
  }
  void TearDown() override {
    kovplat::clock_set_local_offset_minutes(offset_);
    g_cut = nullptr;
    SimLineTest::TearDown();
  }

  std::string Host(const std::string& rel) { return (install_.root / "c/ORMENTEL" / rel).string(); }

  // A page as a fax page file of the suite (C:\ORMENTEL\<name>).
  void WritePage(const std::string& name, const e2e::Page& page) {
    cmtest::WriteRowsPage(ctx_, "C:\\ORMENTEL\\" + name, page.rows, 200);
  }


  // Submits a job file due now; its queue record number.
  LONG Submit(const std::string& jobtext, SHORT maxretries = -1) {
    install_.WriteFile("c/ORMENTEL/SEND/JOB.BCH", jobtext);
    BATCHREC b;
    std::memset(&b, 0, sizeof b);
    std::strcpy(b.userreqid, "E2E");
    std::strcpy(b.jobfile, "C:\\ORMENTEL\\SEND\\JOB.BCH");
    std::strcpy(b.subject, "Road test");
    b.status = VQ_QUEUED;
    b.maxretries = maxretries;
    UL_tmgetstruct(&b.schedtime);
    LONG n = -1;
    EXPECT_EQ(FQ_submitrecord(ctx_, &b, &n), 0) << install_.Trace();
    return n;
  }
  // A job of one image page; the page.
  e2e::Page ImageJob(int rows = 300) {
    e2e::Page page = e2e::make_page(rows, 5);
    WritePage("SEND\\IMAGE.001", page);
    return page;
  }
  QUEUEREC Stored(LONG n) {
    QUEUEREC r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(FQ_queuesearchbypos(ctx_, n, &r), 0);
    return r;
  }
  std::string Far(int ms = 20000) { return sim_->ctl().request("WAIT farend " + std::to_string(ms), ms + 2000); }
  std::string Status() { return sim_->ctl().request("STATUS"); }
  static std::string Field(const std::string& st, const char* key) { return modemsim::ControlClient::field(st, key); }

  // The user cancels the call at the first progress poll of page `page` in
  // the progress mode `mode` (1 sending, 2 receiving). (A far end that hangs
  // up instead ends the same way, only after the sessions' full waits.)
  static inline modemsim::ControlClient* g_cut = nullptr;
  static inline SHORT g_cutpage = 0, g_cutmode = 0;
  static void cut_hook(SHORT mode) {
    if (g_cut && mode == g_cutmode && CM_status.CM_pagenum == g_cutpage) {
      VP_statpress(1);
      g_cut = nullptr;
    }
  }
  void CutAt(SHORT page, SHORT mode) {
    g_cutpage = page;
    g_cutmode = mode;
    g_cut = &sim_->ctl();
    OM_setpollhook(&cut_hook);
  }

  int offset_ = 0;
};

TEST_F(FaxRoad, AQueuedJobWithATextAndAnImagePageIsSentAndRecorded) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string rx = sim_->dir() + "/far.tif";
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + rx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT FAR END 42"));
  install_.WriteFile("c/ORMENTEL/SEND/LETTER.TXT", "Dear reader,\r\n\r\nthe figures follow on the next page.\r\n");
  e2e::Page image = ImageJob();
  LONG n = Submit("DIAL 5551234\r\nSENDTEXT C:\\ORMENTEL\\SEND\\LETTER.TXT\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\IMAGE.001\r\nDONE\r\n");
  ASSERT_EQ(Stored(n).totalpages, 2);

  ASSERT_EQ(VP_processbatch(ctx_, &OM_queuerec), 0) << install_.Trace();
  QUEUEREC r = Stored(n);
  EXPECT_EQ(r.status, VQ_SENT);
  EXPECT_EQ(r.condcode, 0);
  EXPECT_EQ(r.pagessent, 2);
  EXPECT_EQ(r.board, 1);
  EXPECT_EQ(r.duration, static_cast<SHORT>(CM_status.CM_elapsed));
  EXPECT_STREQ(r.remoteid, "FAR END 42");
  // The remote holds both pages: the rendered text and the image, each
  // below our header line.
  std::string st = Far();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  EXPECT_EQ(Field(st, "farpages"), "2") << st;
  auto got = e2e::read_tiff(rx);
  ASSERT_EQ(got.size(), 2u);
  bool ink = false;
  for (size_t y = 80; y < got[0].rows.size() && !ink; ++y)
    ink = got[0].rows[y].find_first_not_of('\0') != std::string::npos;
  EXPECT_TRUE(ink) << "the text page is blank";
  int header = static_cast<int>(got[1].rows.size()) - static_cast<int>(image.rows.size());
  EXPECT_GT(header, 0);
  EXPECT_EQ(e2e::compare(image, got[1], header), "");
  // Sent jobs are not taken again.
  ASSERT_EQ(VP_processbatch(ctx_, &OM_queuerec), 0);
  EXPECT_EQ(Field(Status(), "calls"), "1");
}

// Another program's job file naming a page that says black is zero (its
// stored rows are the picture's negative): the far end receives the
// picture, not its negative, and the copy turned for the line goes with the
// attempt.
TEST_F(FaxRoad, APageThatSaysBlackIsZeroReachesTheFarEndInTheLinesSense) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string rx = sim_->dir() + "/far.tif";
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + rx));
  e2e::Page image = e2e::make_page(300, 5), stored = image;
  for (std::string& row : stored.rows)
    for (char& c : row) c = static_cast<char>(~c);
  WritePage("SEND\\IMAGE.001", stored);
  // Photometric 1, and without the mark of the suite's own block (entry 14).
  std::ifstream page(Host("SEND/IMAGE.001"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  page.close();
  const size_t at = bytes.find(std::string("\x06\x01\x03\x00\x01\x00\x00\x00", 8));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = 1;
  bytes[8 + 2 + 14 * 12] = bytes[8 + 2 + 14 * 12 + 1] = '\xff';
  install_.WriteFile("c/ORMENTEL/SEND/IMAGE.001", bytes);
  const auto temp_before = std::distance(fs::directory_iterator(Host("TEMP")), fs::directory_iterator());
  LONG n = Submit("DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\IMAGE.001\r\nDONE\r\n");
  ASSERT_EQ(VP_processbatch(ctx_, &OM_queuerec), 0) << install_.Trace();
  EXPECT_EQ(Stored(n).status, VQ_SENT);
  std::string st = Far();
  EXPECT_EQ(Field(st, "farpages"), "1") << st;
  auto got = e2e::read_tiff(rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(e2e::compare(image, got[0], static_cast<int>(got[0].rows.size() - image.rows.size())), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("TEMP")), fs::directory_iterator()), temp_before);
}

TEST_F(FaxRoad, ABusyRemoteIsRetriedByThePolicyUntilItAnswers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string rx = sim_->dir() + "/far.tif";
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + rx));
  e2e::Page image = ImageJob(200);
  LONG n = Submit("DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\IMAGE.001\r\nDONE\r\n");
  ASSERT_TRUE(sim_->ctl().ok("DIAL busy"));
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(VP_processbatch(ctx_, &OM_queuerec), CMERR_BUSY) << install_.Trace();
    QUEUEREC r = Stored(n);
    EXPECT_EQ(r.status, VQ_RETRY);
    EXPECT_EQ(r.retries, k);
    EXPECT_EQ(r.condcode, CMERR_BUSY);
    EXPECT_EQ(Field(Status(), "calls"), std::to_string(k));
    // Not due before the retry delay has passed ...
    EXPECT_EQ(VP_processbatch(ctx_, &OM_queuerec), 0);
    EXPECT_EQ(Field(Status(), "calls"), std::to_string(k));
    // ... and due once it has (local time moved on by the delay).
    kovplat::clock_set_local_offset_minutes(kovplat::clock_local_offset_minutes() + OM_global.DIALRETRYDELAY);
  }
  ASSERT_TRUE(sim_->ctl().ok("DIAL answer"));
  ASSERT_EQ(VP_processbatch(ctx_, &OM_queuerec), 0) << install_.Trace();
  QUEUEREC r = Stored(n);
  EXPECT_EQ(r.status, VQ_SENT);
  EXPECT_EQ(r.retries, 2);
  EXPECT_EQ(r.pagessent, 1);
  std::string st = Far();
  EXPECT_EQ(Field(st, "farpages"), "1") << st;
  EXPECT_EQ(Field(st, "calls"), "3") << st;
  auto got = e2e::read_tiff(rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(e2e::compare(image, got[0], static_cast<int>(got[0].rows.size() - image.rows.size())), "");
}

// A window of the listening class, as the suite's programs register it.
class Listener {
 public:
  Listener() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbClsExtra = 4;
    wc.lpszClassName = "KOVFAXLISTEN";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowA("KOVFAXLISTEN", "listener", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    SetClassLongA(hwnd_, 0, ORM_CLASSID);
  }
  ~Listener() { DestroyWindow(hwnd_); }
  std::vector<MSG> Take() {
    std::vector<MSG> got;
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE))
      if (m.message == ORM_RECVNOTIFY) got.push_back(m);
    return got;
  }

 private:
  HWND hwnd_ = 0;
};

TEST_F(FaxRoad, ACallFromTheFarEndIsReceivedLoggedAndAnnounced) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<e2e::Page> pages = {e2e::make_page(400, 21), e2e::make_page(300, 22)};
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT CALLER 7"));
  Listener listener;
  ASSERT_NO_FATAL_FAILURE(Answer());
  ASSERT_EQ(FX_manualrecv(ctx_, 1, 0), 0) << install_.Trace();

  // One log record that names the pages.
  LONG count = 0;
  ASSERT_EQ(FQ_rloggetnumber(ctx_, 0, 0, &count), 0);
  ASSERT_EQ(count, 1);
  RLOGREC r{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, 0, &r), 0);
  EXPECT_EQ(r.status, 'R');
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.pages, 2);
  EXPECT_EQ(r.line, 1);
  EXPECT_STREQ(r.remoteid, "CALLER 7");
  EXPECT_TRUE(fs::exists(Host("RECEIVE/FAX.LOG")));
  // The pages are in the mailbox's receive folder and decode to the far
  // end's pages.
  ASSERT_NO_FATAL_FAILURE(ExpectPageFiles(Host("MBOX000/DRECV/") + r.filename, pages));
  // Announced: the mailbox's new-fax flag, the notice of the stored fax and
  // the broadcast of the log record.
  DWORD flag = 0;
  BD_readcount(ctx_, BD_NEWFAX, 0, &flag);
  EXPECT_EQ(flag, 1u);
  auto msgs = listener.Take();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].wParam, static_cast<WPARAM>(VP_KINDFAX));
  EXPECT_EQ(msgs[0].lParam, 0);  // no e-mail notice was asked for, so none is named
  EXPECT_EQ(msgs[1].lParam, r.recordnum);
  EXPECT_EQ(VP_timer.tickcount, VP_timer.queueperiod);
  std::string st = Far();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
}

TEST_F(FaxRoad, TwoProcessesRunTheQueueOfOneLineAndTheJobGoesOutOnce) {
  // Two simulated modems, one per process; both processes serve line 1.
  // Class 2 modems here (the other scenarios run Class 1).
  e2e::SimLine other(8, "class2");
  ASSERT_TRUE(other.ctl().connected());
  ASSERT_NO_FATAL_FAILURE(
      Start(8, "class2", "COM2=" + other.link() + "\nCOM2CONTROL=" + other.link() + ".ctl\n", 2));
  ASSERT_EQ(CM_session.CM_class, 2);
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + sim_->dir() + "/far.tif"));
  ASSERT_TRUE(other.ctl().ok("FAXRECV " + other.dir() + "/far.tif"));
  ImageJob(200);
  LONG n = Submit("DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\IMAGE.001\r\nDONE\r\n");
  // The parent's port is closed: each child opens its own.
  CM_close(ctx_);
  kovtest::Gate ready, go;
  auto line = [&](SHORT port) {
    return [&, port]() -> int {
      HULINFO ctx = 0;
      if (UL_open(&ctx) || UL_setenvpath(ctx)) return 10;
      SHORT one = 1;
      UL_setparm(ctx, ULPARM_LINE, &one);
      CM_portnum = port;
      OM_queuerec = QUEUEREC{};
      if (FQ_open(ctx) || CM_devopen(ctx)) return 11;
      if (CM_initmodem(ctx) || VP_statopen(ctx, 0)) return 12;
      ready.signal();
      if (!go.wait(20000)) return 13;
      ULERROR rc = VP_processbatch(ctx, &OM_queuerec);
      CM_close(ctx);
      if (rc) return 14;
      return OM_queuerec.status == VQ_SENT ? 0 : OM_queuerec.status == 0 ? 1 : 15;
    };
  };
  kovtest::Child a(line(1)), b(line(2));
  ASSERT_TRUE(ready.wait(20000));
  ASSERT_TRUE(ready.wait(20000));
  go.signal();
  go.signal();
  int ra = a.wait(60000), rb = b.wait(60000);
  // One process sent the job, the other found nothing due.
  EXPECT_EQ(std::min(ra, rb), 0) << ra << " " << rb;
  EXPECT_EQ(std::max(ra, rb), 1) << ra << " " << rb;
  EXPECT_EQ(Stored(n).status, VQ_SENT);
  int calls = std::stoi("0" + Field(Status(), "calls")) + std::stoi("0" + Field(other.ctl().request("STATUS"), "calls"));
  EXPECT_EQ(calls, 1);
}

TEST_F(FaxRoad, ASessionCutOffInTheMiddleLeavesQueueAndLogConsistent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A send cancelled on its second page: the job is marked failed at once
  // (an abort is never retried), not left taken.
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + sim_->dir() + "/far.tif"));
  ImageJob(300);
  WritePage("SEND\\IMAGE.002", e2e::make_page(300, 6));
  LONG n = Submit("DIAL 5551234\r\nSENDIMAGES C:\\ORMENTEL\\SEND\\IMAGE 2\r\nDONE\r\n");
  CutAt(2, 1);
  EXPECT_EQ(VP_processbatch(ctx_, &OM_queuerec), ULERR_USERABORT);
  QUEUEREC q = Stored(n);
  EXPECT_EQ(q.status, VQ_FAILED);
  EXPECT_EQ(q.condcode, ULERR_USERABORT);
  Far();
  CM_status.CM_nostatus = 0;
  OM_setpollhook(nullptr);
  CM_hangup(ctx_);

  // A receive cancelled on its second page: the log names the one page on
  // disk, and nothing else is left in the receive folder; no announcement.
  ASSERT_TRUE(sim_->ctl().ok("FARCLEAR"));
  std::vector<e2e::Page> pages = {e2e::make_page(300, 31), e2e::make_page(600, 32), e2e::make_page(300, 33)};
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_NO_FATAL_FAILURE(Answer());
  CutAt(2, 2);
  EXPECT_EQ(FX_manualrecv(ctx_, 1, 0), ULERR_USERABORT);
  RLOGREC r{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, 0, &r), 0);
  EXPECT_EQ(r.result, ULERR_USERABORT);
  EXPECT_EQ(r.status, 'X');
  EXPECT_EQ(r.pages, 1);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(Host("MBOX000/DRECV"))) files.push_back(e.path().filename().string());
  ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
  EXPECT_EQ(files[0], std::string(r.filename) + ".001");
  auto got = e2e::read_tiff(Host("MBOX000/DRECV/") + files[0]);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(e2e::compare(pages[0], got[0]), "");
  DWORD flag = 0;
  BD_readcount(ctx_, BD_NEWFAX, 0, &flag);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(VP_timer.tickcount, 0);
}

// Line faults under the fax jobs, in the middle of a long page: at this line
// time after the call starts, the 1100-row page is on its way.
constexpr const char* kFaultMs = "15000";

// The far end hangs up under a queued send: the job is not left taken, and
// not counted as sent.
TEST_F(FaxRoad, ALineFaultUnderASendLeavesTheJobFailedOrToRetry) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string fault_ms = kFaultMs;
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + sim_->dir() + "/far.tif"));
  ImageJob(1100);
  LONG n = Submit("DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\IMAGE.001\r\nDONE\r\n");
  ASSERT_TRUE(sim_->ctl().ok("FAULT hangup " + fault_ms));
  EXPECT_NE(VP_processbatch(ctx_, &OM_queuerec), 0);
  ASSERT_NE(sim_->ctl().request("EVENTS").find("fault"), std::string::npos) << "the fault came after the call";
  QUEUEREC q = Stored(n);
  EXPECT_NE(q.status, VQ_TRANSMITTING);
  EXPECT_NE(q.status, VQ_SENT);
  EXPECT_NE(q.condcode, 0);
  EXPECT_EQ(q.pagessent, 0);
  EXPECT_EQ(Field(Far(), "farpages"), "0");
}

// The line drops (DTR) under a received call: the receive log names exactly
// the pages on disk, the page cut short is not kept, nothing is announced.
TEST_F(FaxRoad, ALineFaultUnderAReceiveKeepsNoPartialPage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string fault_ms = kFaultMs;
  std::vector<e2e::Page> pages = {e2e::make_page(1100, 41)};
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_TRUE(sim_->ctl().ok("FAULT dtr " + fault_ms));
  ASSERT_NO_FATAL_FAILURE(Answer());
  EXPECT_NE(FX_manualrecv(ctx_, 1, 0), 0);
  ASSERT_NE(sim_->ctl().request("EVENTS").find("fault"), std::string::npos) << "the fault came after the call";
  // Every log record names as many pages as lie on disk under its name; no
  // other file is in the receive folder.
  LONG count = 0;
  ASSERT_EQ(FQ_rloggetnumber(ctx_, 0, 0, &count), 0);
  size_t logged = 0;
  for (LONG i = 0; i < count; ++i) {
    RLOGREC r{};
    ASSERT_EQ(FQ_rlogsearchbypos(ctx_, i, 0, &r), 0);
    EXPECT_NE(r.result, 0);
    EXPECT_EQ(r.pages, 0);
    logged += static_cast<size_t>(r.pages);
  }
  size_t files = 0;
  if (fs::exists(Host("MBOX000/DRECV")))
    for (const auto& e : fs::directory_iterator(Host("MBOX000/DRECV"))) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, logged) << "a page cut short was kept";
  DWORD flag = 0;
  BD_readcount(ctx_, BD_NEWFAX, 0, &flag);
  EXPECT_EQ(flag, 0u);
}

}  // namespace
