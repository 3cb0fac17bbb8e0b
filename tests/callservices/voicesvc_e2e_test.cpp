// The voice services end to end: the omdesk program on a simulated voice
// modem (family 3). A voice-forward job queued by the test calls out: the
// called party hears the forward greeting, types the password and hears the
// message; a wrong password fails the job. A caller asks for an extension
// that is busy and leaves a message after the greeting; a caller who waits
// for the operator is taken at the telephone and the modem hangs up. After
// every case the line is on hook and no record stays in progress.
#include "voiceline.h"

#include "vpjob.h"

#include <signal.h>

namespace {

using namespace voiceline;

class VoiceServices : public VoiceLine {
 protected:
  VoiceServices() { speed = 8; }
  void Configure(std::string& ini) override {
    // Full tracing: the trace must still hold no forward password.
    SetKey(ini, "KOVFAX1", "DEBUG", "2");
    // The main menu: 1 asks an extension, 2 rings the operator.
    SetKey(ini, "VOICE", "SCRIPTFUNCTION", "32");
    SetKey(ini, "VOICE", "FUNCTIONARRAY1", "17");
    SetKey(ini, "VOICE", "FUNCTIONARRAY2", "7");
    SetKey(ini, "VOICE", "TIMEOUT", "5");
    SetKey(ini, "VOICE", "MAXERRORLOOP", "0");
    SetKey(ini, "VOICE", "MAXRECORDTIME", "30");
    SetKey(ini, "VOICE", "OPERATORTIMEOUT", "120");
    SetKey(ini, "VOICE", "SBOPERATOROPTION", "0");
    SetKey(ini, "MB5", "MAILBOXTYPE", "0");
    SetKey(ini, "MB5", "PBXEXTENSION", "205");
    // The extension's line is judged within 3 s; then the caller is taken back.
    SetKey(ini, "MB5", "PBXTIMEOUT", "3");
  }

  std::string Prompt(const std::string& name) {
    return Slurp(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\" + name + ".VOX"));
  }
  // The play of stream n carried the prompt's audio (whole, or a beginning
  // of it); the modem may add a byte of its own at the end of a stream.
  bool Heard(int n, const std::string& name, bool whole) {
    const std::string played = Slurp(fs::path(sim->dir()) / "rec" / ("tx" + std::to_string(n) + ".raw"));
    const std::string audio = Prompt(name).substr(16);
    if (played.size() < 512) return false;
    if (whole) return played.size() >= audio.size() && played.compare(0, audio.size(), audio) == 0;
    return audio.compare(0, played.size() - 1, played, 0, played.size() - 1) == 0;
  }

  // A forward job for 5550100 with the fixed prompts and SBGREET as message.
  void QueueForward(const char* password) {
    VPVOICEJOB job{};
    std::snprintf(job.number, sizeof job.number, "5550100");
    std::snprintf(job.greeting, sizeof job.greeting, "C:\\ORMENTEL\\SCRIPT1\\VFGREET.vox");
    std::snprintf(job.promptfile, sizeof job.promptfile, "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox");
    std::snprintf(job.password, sizeof job.password, "%s", password);
    std::snprintf(job.files[0], sizeof job.files[0], "C:\\ORMENTEL\\SCRIPT1\\SBGREET.VOX");
    job.count = 1;
    ASSERT_EQ(VP_submitvoiceforward(ctx, &job), 0);
    DWORD main = 0;
    BD_readcount(ctx, BD_LINEWINDOW, 1, &main);
    ASSERT_TRUE(PostMessage(static_cast<HWND>(main), 0x6FF3, 0, 0));
  }
  // The status the queue record at pos reaches once it left Q and I.
  QUEUEREC Finished(LONG pos) {
    QUEUEREC r{};
    kovtest::wait_until([&] { return FQ_queuesearchbypos(ctx, pos, &r) == 0 && r.status != 'Q' && r.status != 'I'; },
                        60000, 50);
    return r;
  }
  // After a job the program resets the modem (a ring meanwhile would be
  // lost): the resets counted in the trace.
  int Resets() { return Count("VP_startagain duration", Trace()); }
  void ResetAfter(int before) {
    kovtest::wait_until([&] { return Resets() > before; }, 30000, 50);
    EXPECT_GT(Resets(), before);
  }
};

TEST_F(VoiceServices, ForwardJobsAndTheOperator) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_EQ(FQ_open(ctx), 0);
  fs::create_directories(fs::path(sim->dir()) / "rec");
  ASSERT_TRUE(sim->ctl().ok("RECORD " + sim->dir() + "/rec"));

  // (e) The forward: greeting, password typed while VFASK plays, the
  // message, and '*' at the last-message menu. The second job, queued
  // meanwhile, runs next: a wrong password (MAXERRORLOOP 0) fails it.
  const int s0 = Streams();
  QueueForward("4711");
  ASSERT_TRUE(WaitStreams(s0 + 2)) << Trace();  // VFASK
  ASSERT_TRUE(sim->ctl().ok("TONES 4711"));
  ASSERT_TRUE(WaitStreams(s0 + 4)) << Trace();  // the message, then LASTMSG
  ASSERT_TRUE(sim->ctl().ok("TONES *"));
  QueueForward("4711");
  const int s1 = s0 + 4;
  ASSERT_TRUE(WaitStreams(s1 + 2)) << Trace();  // VFASK
  QUEUEREC r = Finished(0);
  EXPECT_EQ(r.status, 'S') << Trace();
  EXPECT_EQ(r.condcode, 0);
  // What the called party heard: the greeting and the message whole, the
  // question until the first key cut it.
  EXPECT_TRUE(Heard(s0 + 1, "VFGREET", true));
  EXPECT_TRUE(Heard(s0 + 2, "VFASK", false));
  EXPECT_TRUE(Heard(s0 + 3, "SBGREET", true));
  const int resets = Resets();
  ASSERT_TRUE(sim->ctl().ok("TONES 1234"));
  r = Finished(1);
  // A failed job: the queue step resets the modem, then the line timer,
  // given the job's error, resets it once more; a ring before that is lost.
  ResetAfter(resets + 1);
  EXPECT_EQ(r.status, 'E') << Trace();
  EXPECT_EQ(r.condcode, 47100);
  LineIsClear();
  const std::string trace = Trace();
  // The passwords typed are in no trace line, neither as a whole nor key by key.
  EXPECT_EQ(kovtest::where_typed(trace, "4711"), "");
  EXPECT_EQ(kovtest::where_typed(trace, "1234"), "");
  for (const char key : std::string("12347")) EXPECT_EQ(Count(std::string("DLE = ") + key, trace), 0) << key;
  EXPECT_GE(Count("DLE = *", trace), 9);

  // (g) A caller asks for extension 5, which is busy: after the mailbox's
  // greeting the message is stored.
  ASSERT_TRUE(sim->ctl().ok("PBX busy"));
  const std::string voice = sim->dir() + "/caller.wav";
  WriteVoice(voice, 2);
  int s2 = Streams();
  ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
  ASSERT_TRUE(WaitStreams(s2 + 1)) << Trace();  // MAINMENU
  ASSERT_TRUE(sim->ctl().ok("TONES 1"));
  ASSERT_TRUE(WaitStreams(s2 + 2)) << Trace();  // ASKEXT
  ASSERT_TRUE(sim->ctl().ok("TONES 5#"));
  // The transfer (its call progress is a recording too), the caller taken
  // back, the greeting, LVMSG, and then the message's recording.
  ASSERT_TRUE(TraceShows("LVMSG.VOX", 60000)) << Trace();
  std::string st = Wait("rx", 60000);
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st << Trace();
  const std::string call = Trace();
  const size_t transfer = call.find("PBX status = ");
  ASSERT_NE(transfer, std::string::npos);
  EXPECT_NE(std::string("13 15 16 17").find(call.substr(transfer + 13, 2)), std::string::npos) << call.substr(transfer, 20);
  EXPECT_NE(call.find("GREET5.VOX", transfer), std::string::npos);
  ASSERT_TRUE(sim->ctl().ok("SCRIPT say " + voice + "; hangup"));
  ASSERT_TRUE(TraceShows("VP_process err = ", 60000)) << Trace();
  EXPECT_EQ(Files("c/ORMENTEL/MBOX005/DRECV").size(), 1u) << Trace();
  LineIsClear();

  // The operator: the caller waits, the telephone's handset is lifted (the
  // device reports it as DLE t) and the modem leaves the call.
  s2 = Streams();
  ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
  ASSERT_TRUE(WaitStreams(s2 + 1)) << Trace();  // MAINMENU
  ASSERT_TRUE(sim->ctl().ok("TONES 2"));
  const int holds = Count("statmsg=Please hold", Trace());
  ASSERT_TRUE(WaitStreams(s2 + 2)) << Trace();  // OPERATOR
  // The prompt played, the wait shows the prompt's text again: the
  // telephone rings now.
  kovtest::wait_until([&] { return Count("statmsg=Please hold", Trace()) >= holds + 2; }, 30000, 50);
  ASSERT_EQ(Count("statmsg=Please hold", Trace()), holds + 2) << Trace();
  ASSERT_TRUE(sim->ctl().ok("EVENT t"));
  ASSERT_TRUE(TraceShows("VP_process err = 47103", 60000)) << Trace();
  LineIsClear();
  EXPECT_EQ(Files("c/ORMENTEL/MBOX005/DRECV").size(), 1u);

  FQ_close(ctx);
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace
