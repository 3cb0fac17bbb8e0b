// A modem that holds XOFF under a greeting, alive otherwise, on each family
// whose greeting streams to it under XON/XOFF: a SIGTERM asks the program to close
// once the call is over, and a second one cancels the call. The play is let
// go and cancelled before any command, so the program ends within seconds
// and cleanly, its settings saved. (The same hold under a fax page is
// omdesk_nocarrier_e2e_test's HeldXoff.)
// Every wait is for an event and bounded.
#include "voiceline.h"

#include <signal.h>

namespace {

using namespace voiceline;

struct HeldRow {
  int family;
  int model;  // the simulated modem's model (0: the family's own)
  const char* vendor;
  bool wave;  // the family's prompts are WAVE files
};

class HeldPlay : public VoiceLine, public ::testing::WithParamInterface<HeldRow> {
 public:
  HeldPlay() {
    family = GetParam().family;
    model = GetParam().model;
    speed = 1;
  }

 protected:
  void Configure(std::string& ini) override {
    // Answered at the first ring; the trace shows the close and the writes.
    SetKey(ini, "VOICE", "CALLERIDENABLE", "0");
    SetKey(ini, "KOVFAX1", "DEBUG", "1");
    SetKey(ini, "HARDWARE", "VENDOR", GetParam().vendor);
  }
  // The single-message script's greeting made about 30 s long (its own
  // sound over and over), so that its play is under way when the hold comes.
  void LongGreeting() {
    const fs::path greet =
        kovplat::to_host_path(GetParam().wave ? "C:\\ORMENTEL\\Script1\\GREETSA.WAV" : "C:\\ORMENTEL\\Script1\\GREETSA.VOX");
    const std::string file = Slurp(greet);
    size_t head = VP_HEADERLEN;
    if (GetParam().wave) {
      head = file.find("data");
      ASSERT_NE(head, std::string::npos) << greet;
      head += 8;
    }
    ASSERT_GT(file.size(), head + 100) << greet;
    const std::string sound = file.substr(head);
    std::string longer;
    while (longer.size() < 30 * 8000u) longer += sound;
    std::string out = file.substr(0, head) + longer;
    if (GetParam().wave) {
      const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
      };
      put32(4, static_cast<uint32_t>(out.size() - 8));
      put32(head - 4, static_cast<uint32_t>(longer.size()));
    }
    WriteFile(greet, out);
  }
};

TEST_P(HeldPlay, ASecondSignalEndsTheProgramWithinSeconds) {
  ASSERT_NO_FATAL_FAILURE(LongGreeting());
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output() << Trace();
  ASSERT_NO_FATAL_FAILURE(Idle());
  ASSERT_TRUE(sim->ctl().ok("RING 5551234"));
  // The greeting is fed; then the modem holds it.
  ASSERT_TRUE(WaitStreams(1)) << Trace();
  ASSERT_TRUE(sim->ctl().ok("FAULT xoff 500"));
  std::string events;
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        events += sim->ctl().request("EVENTS");
        return events.find("fault XOFF at") != std::string::npos;
      },
      30000, 20))
      << events << Trace();
  kill(desk.pid(), SIGTERM);
  ASSERT_TRUE(TraceShows("Got WM_CLOSE", 10000)) << Trace();
  const auto start = std::chrono::steady_clock::now();
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(120000), 0) << desk.output();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(15)) << Trace();
  // Nothing waited on the held output, and the settings were saved.
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("timeout in write to buffer"), std::string::npos) << trace;
  EXPECT_TRUE(fs::exists(Data("OMDESK.INI")));
}

// The families whose greeting streams under the port's XON/XOFF: the AT#
// families 3 and 9, the Zyxel family 5 and the IS-101 families 7 and 10.
// (Families 6 and 8 play under RTS/CTS, which an XOFF does not hold; the
// simulated Cirrus family 4 paces its plays without XOFF; family 11's
// greeting sounds through the sound card.)
INSTANTIATE_TEST_SUITE_P(Families, HeldPlay,
                         ::testing::Values(HeldRow{3, 0, "3", false}, HeldRow{9, 0, "7", false},
                                           HeldRow{5, 0, "51", false}, HeldRow{7, 0, "41", false},
                                           HeldRow{10, 0, "13", true}),
                         [](const auto& info) { return "family" + std::to_string(info.param.family); });

}  // namespace
