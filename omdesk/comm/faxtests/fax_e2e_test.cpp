// Whole fax calls through the modem simulator: Class 1 against its spandsp
// fax terminal, Class 2 and 2.0 against its DCE. Our sender's pages must
// reach the far end pixel for pixel (below our header line), and the far
// end's pages must decode from our page files to its pixels.
#include "cm_simline.h"

#include <cstring>

#include "c1recv.h"
#include "c1send.h"
#include "c2recv.h"
#include "c2send.h"

namespace {
// Class 1 leaves the T.30 timing to us, with the fixed pauses the procedure
// asks for (120 ms before each command): on a line sped up more than about
// three times they grow past what the far end's T.31 modem waits for.
constexpr double kClass1Speed = 2;

namespace fs = std::filesystem;

// A line with the simulator, an installation and the port open and the
// modem initialised in the class asked.
class FaxLine : public cmtest::SimLineTest {
 protected:
  void Start(const std::string& personality, double speed, int faxclass) {
    ASSERT_NO_FATAL_FAILURE(StartLine(speed, personality));
    install_.Settings("XONXOFF=1\r\nFAXCLASS=" + std::to_string(faxclass) + "\r\n");
    std::strcpy(CM_settings.INITSTRING, "AT&F");
    std::strcpy(CM_settings.FAXNUMBER, "+1 555 0100");
    std::strcpy(CM_settings.USERNAME, "Kovacs Office");
    CM_settings.DEBUG = 1;
    ASSERT_EQ(CM_devopen(ctx_), 0);
    ASSERT_EQ(CM_initmodem(ctx_), 0) << install_.Trace();
    ASSERT_EQ(VP_statopen(ctx_, 0), 0);  // the fax jobs open the call status window
  }

  // The host path of a file under C:\ORMENTEL\TEMP.
  std::string Host(const std::string& name) { return (install_.root / "c/ORMENTEL/TEMP" / name).string(); }
  std::string Win(const std::string& name) { return "C:\\ORMENTEL\\TEMP\\" + name; }

  // Writes a page as a fax page file of the suite.
  void WritePage(const std::string& name, const e2e::Page& page, SHORT yres) {
    cmtest::WriteRowsPage(ctx_, Win(name), page.rows, yres);
  }

  // A page file of coded lines that decode to nothing (bad lines).
  void WriteGarbage(const std::string& name, int rows) {
    std::vector<BYTE> data;
    for (int r = 0; r < rows; ++r) {
      data.push_back(0x00);
      data.push_back(0x08);
      data.insert(data.end(), 24, 0xFF);
    }
    cmtest::WriteCodedPage(ctx_, Win(name), std::move(data), rows);
  }

  // A job of page files PAGE.001 ...
  BATCHINFO Job(const std::vector<e2e::Page>& pages, SHORT yres, SHORT fine) {
    entries_.assign(pages.size(), BATCHENTRY{});
    BATCHINFO job{};
    job.count = static_cast<SHORT>(pages.size());
    job.totalpages = job.count;
    job.fine = fine;
    job.entries = entries_.data();
    std::strcpy(job.number, "5551234");
    for (size_t i = 0; i < pages.size(); ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "PAGE.%03d", static_cast<int>(i + 1));
      WritePage(name, pages[i], yres);
      std::strcpy(entries_[i].filename, Win(name).c_str());
      entries_[i].format = 1;
      entries_[i].fine = fine;
      job.totalsize += static_cast<DWORD>(fs::file_size(Host(name)));
    }
    return job;
  }

  std::string Status(int ms = 15000) { return sim_->ctl().request("WAIT farend " + std::to_string(ms), ms + 2000); }
  static std::string Field(const std::string& st, const char* key) { return modemsim::ControlClient::field(st, key); }

  // The far end keeps what we send; every page must come out, every row of
  // it, below our header.
  void ExpectDelivered(const std::vector<e2e::Page>& pages, const std::string& rx) {
    auto got = e2e::read_tiff(rx);
    ASSERT_EQ(got.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      const e2e::Page& want = pages[i];
      int header = static_cast<int>(got[i].rows.size()) - static_cast<int>(want.rows.size());
      EXPECT_GT(header, 0) << "page " << i + 1 << ": no header line";
      EXPECT_LE(header, 80);
      EXPECT_EQ(e2e::compare(want, got[i], header), "") << "page " << i + 1 << " rows " << got[i].rows.size();
    }
  }

  // Our page files base.001 ... must decode to the far end's pages.
  void ExpectReceived(const std::vector<e2e::Page>& pages, const std::string& base) {
    ExpectPageFiles(Host(base), pages);
  }

  // The far end calls with these pages, after the control requests given, and our
  // Class 1 receiver takes them as RX.001 ...; the pages it reports.
  SHORT CallAndReceiveClass1(const std::vector<e2e::Page>& pages, const std::vector<std::string>& requests) {
    std::string tx = sim_->dir() + "/send.tif";
    EXPECT_TRUE(e2e::write_fax_tiff(pages, tx));
    EXPECT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
    for (const std::string& r : requests) EXPECT_TRUE(sim_->ctl().ok(r)) << r;
    Answer();
    SHORT got = -1;
    if (HasFatalFailure()) return got;
    EXPECT_EQ(C1_recvfax(ctx_, Win("RX").c_str(), &got), 0) << install_.Trace();
    return got;
  }

  std::vector<e2e::Page> Pages(int n, int height) {
    std::vector<e2e::Page> pages;
    for (int i = 0; i < n; ++i) pages.push_back(e2e::make_page(height - 100 * i, 11 + static_cast<unsigned>(i)));
    return pages;
  }

  std::vector<BATCHENTRY> entries_;
};

class Class1 : public FaxLine {};

TEST_F(Class1, SendsAMultiPageDocument) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  std::string rx = sim_->dir() + "/far.tif";
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + rx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT FAR END 42"));
  auto pages = Pages(3, 400);
  BATCHINFO job = Job(pages, 200, 1);
  ASSERT_EQ(C1_sendfax(ctx_, &job, 1), 0) << install_.Trace();
  std::string st = Status();
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st;
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  EXPECT_EQ(Field(st, "farpages"), "3") << st;
  EXPECT_EQ(Field(st, "farrate"), "14400") << st;
  EXPECT_STREQ(CM_session.CM_remoteid, "FAR END 42");
  EXPECT_EQ(CM_session.CM_finalresolution, 1);
  EXPECT_STREQ(OM_statwin.lines[0], "Rate : 14400");
  EXPECT_STREQ(OM_statwin.lines[1], "Remote : FAR END 42");
  ExpectDelivered(pages, rx);
}

TEST_F(Class1, SendsToAV27terRemote) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  std::string rx = sim_->dir() + "/far.tif";
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + rx));
  ASSERT_TRUE(sim_->ctl().ok("FARCAPS v27"));
  auto pages = Pages(2, 200);
  BATCHINFO job = Job(pages, 200, 1);
  ASSERT_EQ(C1_sendfax(ctx_, &job, 1), 0) << install_.Trace();
  std::string st = Status();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  EXPECT_EQ(Field(st, "farrate"), "4800") << st;
  EXPECT_EQ(CM_session.C1_finalrate, 2);
  ExpectDelivered(pages, rx);
}

TEST_F(Class1, ReceivesAMultiPageDocument) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  auto pages = Pages(2, 400);
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT CALLER 7"));
  ASSERT_NO_FATAL_FAILURE(Answer());
  SHORT got = -1;
  ASSERT_EQ(C1_recvfax(ctx_, Win("RX").c_str(), &got), 0) << install_.Trace();
  EXPECT_EQ(got, 2);
  EXPECT_STREQ(CM_session.CM_remoteid, "CALLER 7");
  std::string st = Status();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  ExpectReceived(pages, "RX");
}

TEST_F(Class1, ReceivesFromAV27terRemote) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  auto pages = Pages(1, 200);
  // Our DIS offers nothing to poll.
  EXPECT_EQ(CallAndReceiveClass1(pages, {"FARCAPS v27", "FARPOLL offered"}), 1);
  EXPECT_EQ(CM_session.C1_finalrate, 2);
  std::string st = Status();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  EXPECT_EQ(Field(st, "farturn"), "none") << st;
  ExpectReceived(pages, "RX");
}

// A caller that turns round after our last MCF to poll us (as one does that takes
// a DIS at its word): we answer its DTC with DCN, and both sides end the call well.
// (ReceivesFromAV27terRemote has a caller that polls only when the DIS offers a
// document, and ours offers none.)
TEST_F(Class1, ReceiveAnswersAFarEndThatTurnsRoundWithDCN) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  auto pages = Pages(1, 200);
  EXPECT_EQ(CallAndReceiveClass1(pages, {"FARPOLL always"}), 1);
  std::string st = Status();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  EXPECT_EQ(Field(st, "farturn"), "dcn") << st;
  EXPECT_EQ(Field(st, "hook"), "on") << st;
  ExpectReceived(pages, "RX");
}

// The far end answers a page of bad lines with RTN: the sender trains
// again and sends the next page; RTN for the last page fails the send.
TEST_F(Class1, RemoteAnswersBadPagesWithRTN) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  std::string rx = sim_->dir() + "/far.tif";
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + rx));
  auto pages = Pages(3, 150);
  BATCHINFO job = Job(pages, 200, 1);
  WriteGarbage("PAGE.001", 150);
  WriteGarbage("PAGE.003", 150);
  EXPECT_EQ(C1_sendfax(ctx_, &job, 1), CMERR_NOCONFIRM) << install_.Trace();
  std::string trace = install_.Trace();
  // Page 2 went out after a second training, and page 3 drew the RTN.
  EXPECT_NE(trace.find("CM_pagenum=3"), std::string::npos);
  size_t first = trace.find("currentrate = ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(trace.find("currentrate = ", first + 1), std::string::npos);
  EXPECT_NE(trace.find("last page not confirmed"), std::string::npos);
  std::string st = Status();
  EXPECT_EQ(st.rfind("OK", 0), 0u) << st;
}

// Line noise under the first page we receive: too many of its lines are bad, so it
// is answered RTN and not kept. After MPS the far end trains again and sends the
// page again; after EOP it gives up (DCN), and the call fails without the page.
TEST_F(Class1, ReceiveAnswersAPageDamagedByNoiseWithRTN) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  auto pages = Pages(2, 250);
  // From 3000 bytes on: past the training check, inside the page.
  EXPECT_EQ(CallAndReceiveClass1(pages, {"NOISE 3000 4000 1"}), 2);
  std::string trace = install_.Trace();
  EXPECT_NE(trace.find("page rejected"), std::string::npos) << trace;
  EXPECT_NE(trace.find("after send RTN/MCF(1)=0"), std::string::npos);
  std::string st = Status();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  ExpectReceived(pages, "RX");
}

TEST_F(Class1, ReceiveKeepsNoLastPageDamagedByNoise) {
  ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(Pages(1, 250), tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_TRUE(sim_->ctl().ok("NOISE 3000 4000 1"));
  ASSERT_NO_FATAL_FAILURE(Answer());
  SHORT got = -1;
  EXPECT_EQ(C1_recvfax(ctx_, Win("RX").c_str(), &got), CMERR_HANGUP) << install_.Trace();
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(fs::exists(Host("RX.001"))) << "a damaged page was kept";
  EXPECT_NE(install_.Trace().find("after send RTN/MCF(1)=0"), std::string::npos);
}

// The far end hangs up while we check its training, or just after: the modem's
// NO CARRIER (to AT+FRM) or ERROR (to AT+FTS=8) ends our session there, with no
// FTT or CFR for a line that is gone and no time-out waited out. (The times are
// line time after the far end's DCS begins.)
TEST_F(Class1, ReceiveEndsOnTheModemsWordWhenTheCallerHangsUpAtTheTraining) {
  struct Case {
    int ms;
    const char* word;  // the trace of the command the lost call answered
  } cases[] = {{1400, "call is over - AT+FRM="}, {2600, "call is over - AT+FTS=8"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.word);
    ASSERT_NO_FATAL_FAILURE(Start("class1", kClass1Speed, 1));
    std::string tx = sim_->dir() + "/send.tif";
    ASSERT_TRUE(e2e::write_fax_tiff(Pages(1, 200), tx));
    ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
    ASSERT_TRUE(sim_->ctl().ok("FAULT hangup at DCS " + std::to_string(k.ms)));
    ASSERT_NO_FATAL_FAILURE(Answer());
    SHORT got = -1;
    EXPECT_EQ(C1_recvfax(ctx_, Win("RX").c_str(), &got), CMERR_HANGUP) << install_.Trace();
    EXPECT_EQ(got, 0);
    std::string events = sim_->ctl().request("EVENTS", 5000);
    EXPECT_NE(events.find("far end hung up"), std::string::npos) << events;
    std::string trace = install_.Trace();
    EXPECT_NE(trace.find(k.word), std::string::npos) << events << trace;
    for (const char* late : {"call is over - AT+FTH=3", "Invalid command", "too long"})
      EXPECT_EQ(trace.find(late), std::string::npos) << late << "\n" << trace;
    TearDown();
  }
}

class Class2 : public FaxLine {};

TEST_F(Class2, SendsAMultiPageDocument) {
  ASSERT_NO_FATAL_FAILURE(Start("class2", 8, 2));
  ASSERT_EQ(CM_session.CM_class, 2);
  std::string rx = sim_->dir() + "/far.tif";
  ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + rx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT FAR END 2"));
  auto pages = Pages(2, 400);
  BATCHINFO job = Job(pages, 200, 1);
  ASSERT_EQ(C2_sendfax(ctx_, &job, 1), 0) << install_.Trace();
  EXPECT_EQ(CM_pagessent, 2);
  EXPECT_STREQ(CM_session.CM_remoteid, "\"FAR END 2\"");  // the report's text as the modem gives it
  std::string st = Status();
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  EXPECT_EQ(Field(st, "farpages"), "2") << st;
  ExpectDelivered(pages, rx);
}

TEST_F(Class2, ReceivesAMultiPageDocument) {
  ASSERT_NO_FATAL_FAILURE(Start("class2", 8, 2));
  ASSERT_EQ(CM_session.CM_class, 2);
  ASSERT_EQ(C2_setreceive(ctx_), 0);
  auto pages = Pages(3, 400);
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT CALLER 2"));
  ASSERT_NO_FATAL_FAILURE(Answer());
  SHORT got = -1;
  ASSERT_EQ(C2_recvfax(ctx_, Win("RX").c_str(), &got), 0) << install_.Trace();
  EXPECT_EQ(got, 3);
  EXPECT_STREQ(CM_session.CM_remoteid, "\"CALLER 2\"");
  ExpectReceived(pages, "RX");
}

// Line noise under the first page we receive. The modem's copy check answers it
// with RTN (+FPTS:2); with that check off (+FCQ=0) our own line check finds it
// bad and tells the modem (AT+FPTS=2). Either way the damaged page is not kept
// and the far end's second sending takes its place.
TEST_F(Class2, ReceiveTakesAPageDamagedByNoiseAgain) {
  ASSERT_NO_FATAL_FAILURE(Start("class2", 8, 2));
  ASSERT_EQ(C2_setreceive(ctx_), 0);
  auto pages = Pages(2, 300);
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  for (bool modem_checks : {true, false}) {
    SCOPED_TRACE(modem_checks ? "the modem's copy check" : "our line check");
    ASSERT_EQ(CM_sendcommandok(ctx_, modem_checks ? "AT+FCQ=1" : "AT+FCQ=0"), 0);
    ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
    ASSERT_TRUE(sim_->ctl().ok("NOISE 1000 4000 1"));
    ASSERT_NO_FATAL_FAILURE(Answer());
    SHORT got = -1;
    ASSERT_EQ(C2_recvfax(ctx_, Win("RX").c_str(), &got), 0) << install_.Trace();
    EXPECT_EQ(got, 2);
    std::string trace = install_.Trace();
    EXPECT_NE(trace.find("page rejected"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("xafter AT+FPTS=2") != std::string::npos, !modem_checks) << trace;
    ExpectReceived(pages, "RX");
    ASSERT_EQ(sim_->ctl().request("WAIT idle 10000", 12000).rfind("OK", 0), 0u);
  }
}

// Line faults in the middle of a page, both directions, both classes: the far end
// hangs up, the line drops (DTR), the modem sends garbage. The call fails, ends
// without waiting out the protocol's timers, and a page cut short is not kept.
struct LineFault {
  const char* name;
  int faxclass;  // 1 or 2
  bool send;     // we send (else the far end calls and sends)
  const char* fault;
};

class LineFaults : public FaxLine, public ::testing::WithParamInterface<LineFault> {};

TEST_P(LineFaults, EndTheCallAndKeepNoPartialPage) {
  const LineFault& f = GetParam();
  const bool c1 = f.faxclass == 1;
  ASSERT_NO_FATAL_FAILURE(Start(c1 ? "class1" : "class2", c1 ? kClass1Speed : 8, f.faxclass));
  if (!c1) {
    ASSERT_EQ(C2_setreceive(ctx_), 0);
  }
  // One long page: at this line time after the start the page is on its way.
  auto pages = Pages(1, 1100);
  const int fault_ms = 15000;
  ULERROR rc = 0;
  SHORT got = -1;
  if (f.send) {
    ASSERT_TRUE(sim_->ctl().ok("FAXRECV " + sim_->dir() + "/far.tif"));
    BATCHINFO job = Job(pages, 200, 1);
    ASSERT_TRUE(sim_->ctl().ok(std::string("FAULT ") + f.fault + " " + std::to_string(fault_ms)));
    rc = c1 ? C1_sendfax(ctx_, &job, 1) : C2_sendfax(ctx_, &job, 1);
  } else {
    std::string tx = sim_->dir() + "/send.tif";
    ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
    ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
    ASSERT_TRUE(sim_->ctl().ok(std::string("FAULT ") + f.fault + " " + std::to_string(fault_ms)));
    ASSERT_NO_FATAL_FAILURE(Answer());
    rc = c1 ? C1_recvfax(ctx_, Win("RX").c_str(), &got) : C2_recvfax(ctx_, Win("RX").c_str(), &got);
  }
  std::string events = sim_->ctl().request("EVENTS", 5000);
  ASSERT_NE(events.find("fault"), std::string::npos) << "the fault came after the call: " << events;
  // The page takes longer than the fault's line time. The call ends on the modem's word
  // (NO CARRIER, +FHNG, ERROR), not when one of our waits runs out: the traces of those
  // time-outs must not be there (a machine's speed does not change which came first).
  std::string trace = install_.Trace();
  for (const char* timeout : {"too long", "Error in CM_recvgetbyte"})
    EXPECT_EQ(trace.find(timeout), std::string::npos) << timeout << "\n" << events << trace;
  std::string st = sim_->ctl().request("STATUS", 5000);
  if (rc == 0 && std::string(f.fault) == "garbage") {
    // Noise the session got over: then the page arrived whole.
    if (f.send) {
      EXPECT_EQ(Field(st, "farpages"), "1") << st;
    } else {
      EXPECT_EQ(got, 1);
      ExpectReceived(pages, "RX");
    }
    return;
  }
  EXPECT_NE(rc, 0) << events << install_.Trace();
  if (f.send) {
    EXPECT_EQ(Field(st, "farpages"), "0") << st;
  } else {
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(fs::exists(Host("RX.001"))) << "a page cut short was kept";
  }
}

// Garbage in received page data is not listed: a stray DLE ETX from the modem ends the
// page where the modem says it ends, and the rest of a page cut short that way is not
// noticed in either class (the page is kept short, without its RTC, and the far end
// reports it as delivered).
INSTANTIATE_TEST_SUITE_P(
    MidPage, LineFaults,
    ::testing::Values(LineFault{"Class2SendHangup", 2, true, "hangup"}, LineFault{"Class2SendDtr", 2, true, "dtr"},
                      LineFault{"Class2SendGarbage", 2, true, "garbage"},
                      LineFault{"Class2RecvHangup", 2, false, "hangup"}, LineFault{"Class2RecvDtr", 2, false, "dtr"},
                      LineFault{"Class1SendHangup", 1, true, "hangup"}, LineFault{"Class1SendDtr", 1, true, "dtr"},
                      LineFault{"Class1SendGarbage", 1, true, "garbage"},
                      LineFault{"Class1RecvHangup", 1, false, "hangup"}, LineFault{"Class1RecvDtr", 1, false, "dtr"}),
    [](const ::testing::TestParamInfo<LineFault>& i) { return std::string(i.param.name); });

}  // namespace
