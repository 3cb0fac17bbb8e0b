// A line whose modem goes away comes back: the simulated family-3 modem is
// killed (its end of the pty gone, as a USB modem unplugged or a serial
// device that resets), on an idle line and while the greeting plays, and a
// fresh one is started on the same link. The program tells the loss once,
// takes its port back on its ticks and answers the next call, whose message
// is stored. A message being recorded when the modem goes (or when a second
// SIGTERM cancels the call) is stored and logged with what was recorded,
// and so is one whose review question is cut off so; one left without its
// record by a SIGKILL is logged at the next start.
// Every wait is for an event and bounded.
#include "voiceline.h"

#include <signal.h>

namespace {

using namespace voiceline;

class ComeBack : public VoiceLine {
 protected:
  // A caller leaves a message after the greeting: it is logged with the
  // caller's number and its voice file holds more than the header.
  void MessageCall() {
    ASSERT_NO_FATAL_FAILURE(Idle());
    const std::string voice = sim->dir() + "/caller.wav";
    WriteVoice(voice, 3);
    const int before = Count("VP_process err = ", Trace());
    // The caller speaks as soon as the recording runs, however late the
    // test comes round.
    ASSERT_TRUE(sim->ctl().ok("SCRIPT wait record; say " + voice + "; hangup"));
    ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
    ASSERT_TRUE(TraceCounts("VP_process err = ", before + 1, 60000)) << Trace();
    ASSERT_NO_FATAL_FAILURE(Idle());
    ASSERT_NO_FATAL_FAILURE(NewestStored());
  }
  // The newest message is logged with the caller's number and its voice
  // file holds more than a second of voice.
  void NewestStored() {
    VLOGREC rec{};
    ASSERT_EQ(NewestMessage(&rec), 1) << Trace();
    EXPECT_EQ(std::string(rec.callernumber), "5551234") << Trace();
    char box[32];
    std::snprintf(box, sizeof box, "c/ORMENTEL/MBOX%03d/DRECV", rec.mailbox);
    const fs::path file = root / box / rec.voicefile;
    ASSERT_TRUE(fs::exists(file)) << file << Trace();
    EXPECT_GT(fs::file_size(file), 16u + 8000u) << Trace();
  }
  // A caller speaks for 20 s; returns once the recording in TEMP\ holds
  // more than a second of it (its file's name in kept).
  void CallerSpeaking(fs::path* kept) {
    const std::string voice = sim->dir() + "/long.wav";
    WriteVoice(voice, 20);
    ASSERT_TRUE(sim->ctl().ok("SCRIPT wait record; say " + voice));
    ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
    ASSERT_TRUE(kovtest::wait_until(
        [&] {
          for (const fs::path& f : Files("c/ORMENTEL/TEMP"))
            if (f.filename().string()[0] == 'P' && fs::file_size(f) > 16u + 8000u) return (*kept = f), true;
          return false;
        },
        120000, 20))
        << Trace();
  }
  // A caller speaks for 3 s and presses '#'; returns once the review
  // question has been played to the caller and the program waits for a key
  // (TIMEOUT seconds: the fixture's row sets a long one).
  void AtTheReviewQuestion() {
    const std::string voice = sim->dir() + "/short.wav";
    WriteVoice(voice, 3);
    ASSERT_TRUE(sim->ctl().ok("SCRIPT wait record; say " + voice + "; silence 500; tones #"));
    ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
    ASSERT_TRUE(TraceShows("RECORDC.VOX", 120000)) << Trace();
    const auto voice_is = [&](const char* state) {
      return kovtest::wait_until(
          [&] { return modemsim::ControlClient::field(sim->ctl().request("STATUS"), "voice") == state; }, 60000, 20);
    };
    ASSERT_TRUE(voice_is("tx")) << Trace();
    ASSERT_TRUE(voice_is("cmd")) << Trace();
  }
  // The message cut off is stored and logged with the caller's number and
  // at least what TEMP\ held; nothing stays in TEMP\.
  void CutOffStored(const fs::path& kept) {
    ASSERT_NO_FATAL_FAILURE(NewestStored());
    EXPECT_FALSE(fs::exists(kept)) << kept;
  }
  // The program killed with a message not logged yet: two starts, each
  // with the message logged once (the first telling it in the trace line
  // given), then a SIGTERM that ends it.
  void TwoStartsLogItOnce(const char* told) {
    VLOGREC rec{};
    ASSERT_EQ(NewestMessage(&rec), 0) << "logged before the kill" << Trace();
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      demo::Program desk("");
      ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output() << Trace();
      ASSERT_NO_FATAL_FAILURE(NewestStored());
      LOGFIND find{};
      SHORT found = 0;
      int records = 0;
      for (ULERROR rc = VQ_vlogfindfirst(ctx, 0, &find, &rec, &found); !rc && found;
           rc = VQ_vlogfindnext(ctx, 0, &find, &rec, &found))
        ++records;
      EXPECT_EQ(records, 1) << Trace();
      if (start == 1) {
        EXPECT_NE(Trace().find(told), std::string::npos) << Trace();
      }
      kill(desk.pid(), SIGTERM);
      EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
    }
  }
  // The modem goes away and a new one comes on the same link once the
  // program has seen the loss; the program takes the port back and sets the
  // line up again.
  void LoseAndBringBack(demo::Program& desk, const fs::path* kept = nullptr) {
    sim->kill_now();
    ASSERT_TRUE(TraceShows("port lost", 60000)) << Trace();
    if (kept) {
      ASSERT_TRUE(TraceCounts("VP_process err = ", 1, 60000)) << Trace();
      ASSERT_NO_FATAL_FAILURE(CutOffStored(*kept));
    }
    ASSERT_TRUE(sim->restart()) << sim->log();
    // Told once the line is set up again (a ring before that is missed).
    ASSERT_TRUE(desk.WaitFor("the modem on COM1 is back", 120000)) << Trace() << desk.output();
    EXPECT_EQ(Count("the modem is back", Trace()), 1);
  }
  // The loss was told once: one trace line, one error of the tick, one box
  // at most, one report on standard error; no reset of a modem that is not
  // there.
  void ToldOnce(demo::Program& desk) {
    desk.Pump(100);
    const std::string trace = Trace();
    EXPECT_EQ(Count("port lost", trace), 1) << trace;
    EXPECT_LE(Count("Error in VP_timer", trace), 1) << trace;
    EXPECT_LE(Count("UT_errhelpdisplay", trace), 1) << trace;
    EXPECT_EQ(Count("Error in VP_resetvoiceafterfail", trace), 0) << trace;
    EXPECT_EQ(Count("the modem on COM1 is gone", desk.output()), 1) << desk.output();
  }
};

// Where the modem goes away: on the idle line, or while the greeting of a
// call is fed to it; on the program's own family 3, and on the Sierra
// family 6 and the IS-101 family 7, whose line timers fail otherwise.
enum Moment { kIdle, kGreeting, kRecording };
struct LossRow {
  const char* name;
  int family;
  const char* vendor;
  Moment moment;
};

class ComeBackAt : public ComeBack, public ::testing::WithParamInterface<LossRow> {
 public:
  ComeBackAt() { family = GetParam().family; }

 protected:
  void Configure(std::string& ini) override { SetKey(ini, "HARDWARE", "VENDOR", GetParam().vendor); }
};

TEST_P(ComeBackAt, NextCallIsAnsweredAndStored) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  fs::path kept;
  if (GetParam().moment == kGreeting) {
    ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
    const std::string tx = Wait("tx", 120000);
    ASSERT_EQ(tx.rfind("OK", 0), 0u) << tx << Trace();
  } else if (GetParam().moment == kRecording) {
    ASSERT_NO_FATAL_FAILURE(CallerSpeaking(&kept));
  }
  ASSERT_NO_FATAL_FAILURE(LoseAndBringBack(desk, GetParam().moment == kRecording ? &kept : nullptr));
  ASSERT_NO_FATAL_FAILURE(MessageCall());
  ToldOnce(desk);
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

INSTANTIATE_TEST_SUITE_P(Loss, ComeBackAt,
                         ::testing::Values(LossRow{"IdleLine", 3, "3", kIdle}, LossRow{"DuringTheGreeting", 3, "3", kGreeting},
                                           LossRow{"DuringTheRecording", 3, "3", kRecording},
                                           LossRow{"Family6DuringTheGreeting", 6, "21", kGreeting},
                                           LossRow{"Family7IdleLine", 7, "41", kIdle}),
                         [](const ::testing::TestParamInfo<LossRow>& i) { return std::string(i.param.name); });

// Two SIGTERMs while a caller speaks: the first asks the close, which waits
// for the call; the second cancels the call. What was recorded is stored and
// logged, and the program ends 0.
class CutOff : public ComeBack {
 protected:
  // The review question waits long enough for the test's signal or loss to
  // come first, however late the test comes round.
  void Configure(std::string& ini) override { SetKey(ini, "VOICE", "TIMEOUT", "60"); }
};

TEST_F(CutOff, SecondSignalDuringTheRecordingKeepsTheMessage) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  fs::path kept;
  ASSERT_NO_FATAL_FAILURE(CallerSpeaking(&kept));
  kill(desk.pid(), SIGTERM);
  ASSERT_TRUE(TraceShows("Got WM_CLOSE", 30000)) << Trace();
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output() << Trace();
  EXPECT_NE(Trace().find("= 13000"), std::string::npos) << Trace();
  CutOffStored(kept);
}

// The same at the review question after the caller pressed '#': the modem
// goes, or a second SIGTERM cancels the call, while the question plays. The
// message, recorded whole already, is stored and logged.
TEST_F(CutOff, ModemGoneAtTheReviewQuestionKeepsTheMessage) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_NO_FATAL_FAILURE(AtTheReviewQuestion());
  sim->kill_now();
  ASSERT_TRUE(TraceShows("port lost", 60000)) << Trace();
  ASSERT_TRUE(TraceCounts("VP_process err = ", 1, 60000)) << Trace();
  ASSERT_NO_FATAL_FAILURE(NewestStored());
  EXPECT_EQ(Trace().find("VP_process err = 47101"), std::string::npos) << "the question timed out first" << Trace();
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

TEST_F(CutOff, SecondSignalAtTheReviewQuestionKeepsTheMessage) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_NO_FATAL_FAILURE(AtTheReviewQuestion());
  kill(desk.pid(), SIGTERM);
  ASSERT_TRUE(TraceShows("Got WM_CLOSE", 30000)) << Trace();
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output() << Trace();
  EXPECT_NE(Trace().find("= 13000"), std::string::npos) << Trace();
  EXPECT_EQ(Trace().find("VP_process err = 47101"), std::string::npos) << "the question timed out first" << Trace();
  NewestStored();
}

// The program killed (SIGKILL) at the review question leaves the message in
// its mailbox without its record: the next start logs it once, with its
// caller, and counts it; a second start logs nothing more.
TEST_F(CutOff, KilledAtTheReviewQuestionTheNextStartLogsTheMessage) {
  {
    demo::Program desk("");
    ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
    ASSERT_NO_FATAL_FAILURE(AtTheReviewQuestion());
    kill(desk.pid(), SIGKILL);
    EXPECT_NE(desk.WaitExit(60000), 0);
  }
  ASSERT_NO_FATAL_FAILURE(TwoStartsLogItOnce("message without its record logged"));
}

// The program killed (SIGKILL) while the caller speaks leaves the take in
// TEMP\ with its note: the next start logs it once, with its caller, and
// nothing stays in TEMP\; a second start logs nothing more.
TEST_F(CutOff, KilledDuringTheRecordingTheNextStartLogsTheMessage) {
  fs::path kept;
  {
    demo::Program desk("");
    ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
    ASSERT_NO_FATAL_FAILURE(CallerSpeaking(&kept));
    kill(desk.pid(), SIGKILL);
    EXPECT_NE(desk.WaitExit(60000), 0);
  }
  ASSERT_NO_FATAL_FAILURE(TwoStartsLogItOnce("take left behind kept"));
  EXPECT_FALSE(fs::exists(kept)) << kept;
  for (const fs::path& f : Files("c/ORMENTEL/TEMP")) EXPECT_NE(f.filename().string()[0], 'P') << f;
}

// A fax-only modem comes back where the voice modem was: it answers, but
// cannot set the line up for voice. The line is not back: standard error
// says once what the modem failed, the port is tried again on the growing
// pause (the refusal repeated quietly), and the voice modem, once there, is
// taken back and stores the next call.
class Refused : public ComeBack {};

TEST_F(Refused, AModemThatCannotTakeTheLineIsNotTakenBack) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  sim->kill_now();
  ASSERT_TRUE(TraceShows("port lost", 60000)) << Trace();
  ASSERT_TRUE(sim->restart("fax")) << sim->log();
  ASSERT_TRUE(desk.WaitFor("cannot take the line", 120000)) << Trace() << desk.output();
  ASSERT_TRUE(TraceCounts("Error in VP_startagain", 2, 120000)) << Trace();
  ASSERT_TRUE(sim->restart("family3")) << sim->log();
  ASSERT_TRUE(desk.WaitFor("the modem on COM1 is back", 120000)) << Trace() << desk.output();
  const std::string said = desk.output();
  EXPECT_EQ(Count("cannot take the line", said), 1) << said;
  EXPECT_EQ(Count("is back", said), 1) << said;
  EXPECT_LT(said.find("cannot take the line"), said.find("is back")) << said;
  EXPECT_NE(said.find("looked for the modem on COM1"), std::string::npos) << said;
  ASSERT_NO_FATAL_FAILURE(MessageCall());
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace
