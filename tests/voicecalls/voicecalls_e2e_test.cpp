// The answering machine end to end: the omdesk program in a temporary
// installation on a simulated voice modem (family 3), a caller scripted
// over the simulator's control socket. A caller with caller ID chooses a
// mailbox in the main menu, hears its greeting and leaves a message that
// reaches the mailbox's folder, the voice log, the message count, an e-mail
// notice file and the suite's listening windows; the owner's wrong
// passwords end the call untraced; a fax machine's calling tone hands the
// call to the fax road. Every wait is for an event and bounded.
#include "voiceline.h"

#include <signal.h>

namespace {

using namespace voiceline;

class VoiceCalls : public VoiceLine {
 protected:
  void Configure(std::string& ini) override {
    // Full tracing: the slower program must still hear every key, and the
    // trace must not hold a typed password.
    SetKey(ini, "KOVFAX1", "DEBUG", "2");
    // The main menu: key 5 leads to mailbox 5, which records at once and
    // leaves an e-mail notice.
    SetKey(ini, "VOICE", "SCRIPTFUNCTION", "32");
    SetKey(ini, "VOICE", "FUNCTIONARRAY5", "105");
    SetKey(ini, "VOICE", "TIMEOUT", "5");
    SetKey(ini, "VOICE", "MAXRECORDTIME", "30");
    SetKey(ini, "VOICE", "MAXERRORLOOP", "3");
    // The transaction log is kept.
    SetKey(ini, "KOVFAX1", "TRACESAVE", "1");
    SetKey(ini, "MB5", "MAILBOXTYPE", "0");
    SetKey(ini, "MB5", "SAVEEMAIL", "1");
  }
};

TEST_F(VoiceCalls, MessageWrongPasswordsAndAFaxCaller) {
  Listener listener;
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 30000)) << desk.output();
  const std::string voice = sim->dir() + "/caller.wav";
  WriteVoice(voice, 3);

  ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
  // The main menu plays: the caller chooses 5.
  std::string st = Wait("tx", 60000);
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st << Trace();
  ASSERT_TRUE(sim->ctl().ok("TONES 5"));
  // Greeting, LVMSG and the beep; then the recording runs: 3 s of voice.
  st = Wait("rx", 60000);
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st << Trace();
  ASSERT_TRUE(sim->ctl().ok("SCRIPT say " + voice + "; hangup"));
  ASSERT_TRUE(TraceShows("VP_process err = ", 60000)) << Trace();
  // The hang-up (the exchange's busy tone) ends the recording: the message is
  // kept and no review question is asked of a caller who is gone.
  EXPECT_NE(Trace().find("VP_process err = 47102"), std::string::npos) << Trace();
  EXPECT_EQ(Trace().find("RECORDC.VOX"), std::string::npos) << Trace();

  // The message file, its log record and the count of mailbox 5.
  const auto stored = Files("c/ORMENTEL/MBOX005/DRECV");
  ASSERT_EQ(stored.size(), 1u) << Trace();
  EXPECT_EQ(stored[0].extension(), ".VOX");
  EXPECT_GT(fs::file_size(stored[0]), 16u + 4000u);  // header and at least 2 s of 4-bit audio
  LOGFIND find{};
  find.direction = 1;
  VLOGREC rec{};
  SHORT found = 0;
  ASSERT_EQ(VQ_vlogfindfirst(ctx, 0, &find, &rec, &found), 0);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(rec.mailbox, 5);
  EXPECT_STREQ(rec.callernumber, "5551234");
  EXPECT_EQ(std::string(rec.voicefile), stored[0].filename().string());
  EXPECT_GE(rec.duration, 2);
  DWORD count = 0;
  BD_readcount(ctx, 5217, 5, &count);
  EXPECT_EQ(count, 1u);
  // The e-mail notice, named to the listening windows.
  std::vector<fs::path> notices;
  for (const auto& p : Files("c/ORMENTEL/TEMP"))
    if (p.filename().string().size() == 8 && p.filename().string()[0] == 'R') notices.push_back(p);
  ASSERT_EQ(notices.size(), 1u);
  const std::string id = notices[0].filename().string();
  EXPECT_EQ(Slurp(notices[0]), "MSGID:" + id + "\r\nFROM:5551234\r\nMSGTYPE:1\r\nMAILBOX:5\r\nATTACH:C:\\ORMENTEL\\MBOX005\\DRECV\\" +
                                   stored[0].filename().string() + "\r\n");
  auto msgs = listener.Take(10000);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].wParam, 1u);
  EXPECT_EQ(msgs[0].lParam, std::atol(id.c_str() + 1));


  // The owner presses '#' for maintenance, chooses mailbox 5 and types a
  // wrong password one time more than allowed: the goodbye ends the call,
  // and no trace or transaction record holds the typed digits.
  st = Wait("idle", 30000);
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st;
  const int s0 = Streams();
  ASSERT_TRUE(sim->ctl().ok("RING 5559999 OWNER"));
  ASSERT_TRUE(WaitStreams(s0 + 1)) << Trace();  // MAINMENU
  ASSERT_TRUE(sim->ctl().ok("TONES #"));
  ASSERT_TRUE(WaitStreams(s0 + 2)) << Trace();  // ASKMAIL
  ASSERT_TRUE(sim->ctl().ok("TONES 5#"));
  for (int i = 0; i < 4; ++i) {  // PASSWORD, then INVALID after each of the first three
    ASSERT_TRUE(WaitStreams(s0 + 3 + 2 * i)) << Trace();
    ASSERT_TRUE(sim->ctl().ok("TONES 9876"));
  }
  ASSERT_TRUE(TraceShows("VP_process err = 47100", 60000)) << Trace();
  ASSERT_TRUE(TraceShows("VP_processerror =", 30000)) << Trace();
  // The goodbye is played after the error is traced.
  EXPECT_TRUE(TraceShows("EXIT.VOX", 30000)) << Trace();
  const std::string trace = Trace();
  EXPECT_EQ(Count("PASSWORD.VOX", trace), 4) << trace;
  EXPECT_EQ(trace.find("9876"), std::string::npos);
  EXPECT_EQ(Slurp(Data("OMTWR.TRC")).find("9876"), std::string::npos);
  for (const auto& p : Files("c/ORMENTEL/DATA")) {
    if (p.extension() == ".DEB" || p.extension() == ".TRC") {
      EXPECT_EQ(Slurp(p).find("9876"), std::string::npos) << p;
    }
  }

  // A fax machine calls: its calling tone during the main menu hands the
  // call to the fax road, which files the fax in mailbox 0 and FAX.LOG.
  st = Wait("idle", 30000);
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st;
  const std::string page = sim->dir() + "/caller.tif";
  ASSERT_TRUE(e2e::write_fax_tiff({e2e::make_page(300, 5)}, page));
  ASSERT_TRUE(sim->ctl().ok("FAXSEND " + page));
  const int s1 = Streams();
  ASSERT_TRUE(sim->ctl().ok("RING 5557777 FAXER"));
  ASSERT_TRUE(WaitStreams(s1 + 1)) << Trace();  // MAINMENU
  ASSERT_TRUE(sim->ctl().ok("FAX"));
  ASSERT_EQ(FQ_open(ctx), 0);
  LONG faxes = 0;
  for (int i = 0; i < 900 && faxes == 0; ++i) {
    FQ_rloggetnumber(ctx, 0, 0, &faxes);
    if (faxes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(faxes, 1) << Trace();
  RLOGREC fax{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx, 0, 0, &fax), 0);
  EXPECT_EQ(fax.status, 'R');
  EXPECT_EQ(fax.mailbox, 0);
  EXPECT_EQ(fax.pages, 1);
  EXPECT_TRUE(fs::exists(root / "c/ORMENTEL/MBOX000/DRECV" / (std::string(fax.filename) + ".001")));
  FQ_close(ctx);

  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace
