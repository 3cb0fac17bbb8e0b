// OMDESK as a process on the simulated line: it reaches the idle line, takes
// the suite's private messages from another process, refuses a second
// OMDESK on its line while one for another line runs, and ends cleanly on
// SIGTERM with its port free and no child left. Every wait is for an event
// (a line of its output, a trace line, its exit), bounded.
#include "omdesk_process.h"

namespace {

using namespace omtest;

TEST_F(OmdeskProcess, ReadyTakesPrivateMessagesAndEndsCleanly) {
  demo::Program first("");
  ASSERT_TRUE(first.WaitFor("line 1 ready", 60000)) << first.output() << slurp(Data("OMDESK.DEB"));
  EXPECT_EQ(LineState(1), ORM_LINEIDLE);
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(GetClassLong(main, 0), ORM_CLASSID);
  EXPECT_EQ(GetWindowLong(main, 4), 0);  // the manager is idle: the print server may hand over

  // The queue changed (as the fax desk library posts it).
  ASSERT_TRUE(PostMessage(main, ORM_QUEUECHANGED, 0, 0));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "queue changed, message=28659"));
  // A document of the print server: its base name by global atom.
  ASSERT_TRUE(e2e::write_fax_tiff({e2e::make_page(400)}, (root / "c/ORMENTEL/SEND/PRINTED.001").string()));
  ATOM atom = GlobalAddAtom("C:\\ORMENTEL\\SEND\\PRINTED");
  ASSERT_NE(atom, 0);
  ASSERT_TRUE(PostMessage(main, ORM_SPOOLDOC, 1, atom));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\SEND\\PRINTED.001"));
  // An atom that names nothing (deleted) is refused with its error, and the
  // program goes on.
  ATOM gone = GlobalAddAtom("C:\\ORMENTEL\\SEND\\GONE");
  GlobalDeleteAtom(gone);
  ASSERT_TRUE(PostMessage(main, ORM_SPOOLDOC, 1, gone));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "ORM_procdrvmsg = 5511")) << slurp(Data("OMDESK.DEB"));
  GlobalDeleteAtom(atom);

  // A second OMDESK for the same line is refused; the first goes on.
  demo::Program second("");
  EXPECT_EQ(second.WaitExit(20000), 0);
  EXPECT_NE(second.output().find("served by another OMDESK"), std::string::npos) << second.output();
  EXPECT_TRUE(IsWindow(main));

  EXPECT_EQ(ChildCount(first.pid()), 0);
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.WaitExit(20000), 0) << first.output();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(LineState(1), 0);
  EXPECT_EQ(MainWindow(1), 0u);
  std::string trace = slurp(Data("OMDESK.DEB"));
  EXPECT_NE(trace.find("Got WM_CLOSE"), std::string::npos);

  // The port is free again: a new OMDESK takes the line.
  demo::Program again("1");
  ASSERT_TRUE(again.WaitFor("line 1 ready", 60000)) << again.output();
  kill(again.pid(), SIGINT);
  EXPECT_EQ(again.WaitExit(20000), 0);
}

TEST_F(OmdeskProcess, LineTwoRunsBesideLineOne) {
  sim2 = std::make_unique<e2e::SimLine>(4, "family3");
  ASSERT_TRUE(sim2->ctl().connected());
  Platform();
  WORD lines = 2;
  ASSERT_EQ(BD_writeitem(ctx, BD_LINECOUNT, 1, &lines), 0);
  demo::Program one("1");
  ASSERT_TRUE(one.WaitFor("line 1 ready", 60000)) << one.output();
  demo::Program two("2");
  ASSERT_TRUE(two.WaitFor("line 2 ready", 30000)) << two.output();
  EXPECT_EQ(LineState(1), ORM_LINEIDLE);
  EXPECT_EQ(LineState(2), ORM_LINEIDLE);
  EXPECT_NE(MainWindow(1), MainWindow(2));
  // A line that does not exist is refused.
  demo::Program bad("900");
  EXPECT_EQ(bad.WaitExit(20000), 1);
  EXPECT_NE(bad.output().find("omdesk: 900 "), std::string::npos) << bad.output();
  EXPECT_NE(bad.output().find("looked for line 900 of the installation's 2 line(s)"), std::string::npos) << bad.output();
  kill(two.pid(), SIGTERM);
  kill(one.pid(), SIGTERM);
  EXPECT_EQ(two.WaitExit(20000), 0);
  EXPECT_EQ(one.WaitExit(20000), 0);
}

// A start that fails after the modem has answered names what it needed (here
// the mailbox file, which cannot be read), not the port.
TEST_F(OmdeskProcess, StartFailureAfterTheModemNamesItsCause) {
  fs::create_directories(Data("PARM.DAT"));
  demo::Program desk("");
  EXPECT_EQ(desk.WaitExit(60000), 1) << desk.output();
  const std::string out = desk.output();
  EXPECT_NE(out.find("omdesk: 13102 "), std::string::npos) << out;
  EXPECT_NE(out.find("looked for the mailboxes (DATA\\PARM.DAT)"), std::string::npos) << out;
  EXPECT_EQ(out.find("looked for the modem"), std::string::npos) << out;
}

// The line at work on the data/fax modem (until call processing tells a
// fax caller on a voice line): a job queued by another program is sent at
// the next tick after 0x6FF3, and a caller with caller ID who faxes is
// answered and received into FAX.LOG.
TEST_F(OmdeskProcess, SendsAQueuedJobAndReceivesAFax) {
  sim1 = std::make_unique<e2e::SimLine>(4, "family2");
  ASSERT_TRUE(sim1->ctl().connected());
  Platform();
  std::string ini = slurp(Data("OMDESK.INI"));
  ini.replace(ini.find("VENDOR=3"), 8, "VENDOR=98");
  write_file(Data("OMDESK.INI"), ini);
  std::string farrx = sim1->dir() + "/far-received.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + farrx));
  ASSERT_TRUE(sim1->ctl().ok("IDENT FAR END 42"));
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  HWND main = MainWindow(1);

  ASSERT_EQ(FQ_open(ctx), 0);
  write_file(root / "c/ORMENTEL/SEND/LETTER.TXT", "Dear reader,\r\n\r\nthis page came through the queue.\r\n");
  write_file(root / "c/ORMENTEL/SEND/JOB.BCH", "DIAL 5551234\r\nSENDTEXT C:\\ORMENTEL\\SEND\\LETTER.TXT\r\nDONE\r\n");
  LONG recnum = -1;
  ASSERT_EQ(demo::submit_job(ctx, "E2E", "C:\\ORMENTEL\\SEND\\JOB.BCH", "Through OMDESK", &recnum), 0);
  ASSERT_TRUE(PostMessage(main, ORM_QUEUECHANGED, 0, 0));
  std::string far = sim1->ctl().request("WAIT farend 90000", 92000);
  EXPECT_EQ(modemsim::ControlClient::field(far, "farpages"), "1") << far << slurp(Data("OMDESK.DEB"));
  QUEUEREC rec{};
  kovtest::wait_until([&] { return FQ_queuesearchbypos(ctx, recnum, &rec), rec.status == VQ_SENT; }, 20000, 100);
  EXPECT_EQ(rec.status, VQ_SENT);

  // The far end calls with a page of its own.
  std::string page = sim1->dir() + "/caller.tif";
  ASSERT_TRUE(e2e::write_fax_tiff({e2e::make_page(500, 3)}, page));
  ASSERT_TRUE(sim1->ctl().ok("FARCLEAR"));
  ASSERT_TRUE(sim1->ctl().ok("IDENT CALLER 77"));
  ASSERT_TRUE(sim1->ctl().ok("FAXSEND " + page));
  ASSERT_TRUE(sim1->ctl().ok("RING 5559876 CALLER"));
  RLOGREC log{};
  LONG count = 0;
  kovtest::wait_until([&] { return FQ_rloggetnumber(ctx, 0, 0, &count), count != 0; }, 90000, 100);
  ASSERT_GT(count, 0) << slurp(Data("OMDESK.DEB"));
  FQ_rlogsearchbypos(ctx, 0, count - 1, &log);
  EXPECT_EQ(log.status, 'R');
  EXPECT_GE(log.pages, 1);
  FQ_close(ctx);

  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
  EXPECT_EQ(LineState(1), 0);
}

}  // namespace
