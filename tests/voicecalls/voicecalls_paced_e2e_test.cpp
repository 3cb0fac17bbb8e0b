// A long greeting on the simulated line at its own speed (speed 1): the
// program writes the greeting far faster than the line plays it, so the
// modem's flow control holds it back again and again for the whole minute.
// The greeting plays whole, nothing of the play fails (no "timeout in write
// to buffer", no 13016), and the caller's message after it is stored.
// Every wait is for an event and bounded.
#include "voiceline.h"

#include <signal.h>

namespace {

using namespace voiceline;

constexpr int kGreetingSeconds = 60;

class PacedGreeting : public VoiceLine {
 public:
  PacedGreeting() { speed = 1; }

 protected:
  void Configure(std::string& ini) override {
    // Answered at the first ring; the trace shows every write's trouble.
    SetKey(ini, "VOICE", "CALLERIDENABLE", "0");
    SetKey(ini, "KOVFAX1", "DEBUG", "1");
  }
};

TEST_F(PacedGreeting, AMinuteGreetingHeldByFlowControlPlaysWholeAndTheMessageIsStored) {
  // The single-message script's greeting, made a minute long: the installed
  // greeting's codes over and over (G.721 at 7200 Hz, 3600 bytes a second).
  const fs::path greet = kovplat::to_host_path("C:\\ORMENTEL\\Script1\\GREETSA.VOX");
  const std::string installed = Slurp(greet);
  ASSERT_GT(installed.size(), static_cast<size_t>(VP_HEADERLEN) + 100) << greet;
  const std::string codes = installed.substr(VP_HEADERLEN);
  std::string longer;
  while (longer.size() < kGreetingSeconds * 3600u) longer += codes;
  longer.resize(kGreetingSeconds * 3600u);
  WriteFile(greet, installed.substr(0, VP_HEADERLEN) + longer);

  fs::create_directories(sim->dir() + "/played");
  ASSERT_TRUE(sim->ctl().ok("RECORD " + sim->dir() + "/played"));
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_NO_FATAL_FAILURE(Idle());

  const std::string voice = sim->dir() + "/caller.wav";
  WriteVoice(voice, 3);
  // The caller speaks once the recording runs, after the whole greeting.
  ASSERT_TRUE(sim->ctl().ok("SCRIPT wait record; say " + voice + "; hangup"));
  ASSERT_TRUE(sim->ctl().ok("RING 5551234"));
  const auto begun = std::chrono::steady_clock::now();
  const std::string rx = Wait("rx", (kGreetingSeconds + 60) * 1000);
  ASSERT_EQ(rx.rfind("OK", 0), 0u) << rx << Trace();
  // The line's own speed: the play took its minute (the program wrote it
  // much faster, held back by the modem all along).
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(kGreetingSeconds - 2));
  ASSERT_TRUE(TraceShows("VP_process err = ", 60000)) << Trace();
  ASSERT_NO_FATAL_FAILURE(Idle());

  // The greeting as the far end heard it: every byte, then the end.
  const std::string played = Slurp(sim->dir() + "/played/tx1.raw");
  EXPECT_TRUE(played == longer + std::string(1, '\0')) << played.size() << "/" << longer.size() + 1;
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("timeout in write to buffer"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("13016"), std::string::npos) << trace;

  // The caller's message after it.
  VLOGREC rec{};
  ASSERT_EQ(NewestMessage(&rec), 1) << trace;
  char box[32];
  std::snprintf(box, sizeof box, "c/ORMENTEL/MBOX%03d/DRECV", rec.mailbox);
  const fs::path file = root / box / rec.voicefile;
  ASSERT_TRUE(fs::exists(file)) << file << trace;
  EXPECT_GT(fs::file_size(file), 16u + 3600u) << trace;
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace
