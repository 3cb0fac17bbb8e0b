// A caller leaves a voice message while OMDESK's phone panel shows (the
// program on a simulated family-3 voice modem, headless): the call status
// window is up during the call and names the caller's number; the panel's
// voice LED goes from 0 to 1 within two ticks of the line going idle (read
// from the program's trace, which logs every LED setting and every tick);
// the message is stored, logged "New" with the caller's number and counted
// in KOVBD. The voice viewer opened from the panel plays it, to the sound
// card (the file sound device) in one run, to the handset in another (the
// simulated modem's earpiece): what was heard follows the caller's
// espeak-ng phrase, and the record reads "Played". Delete removes the files,
// marks the record D and brings the count and, once the viewer is closed,
// the LED back to 0. The panel's Exit ends OMDESK with 0.
#include "voiceline.h"

#include "kovspeech.h"

#include <signal.h>

#include <algorithm>
#include <vector>

namespace {

using namespace voiceline;

constexpr WPARAM kPanelVoice = 23000, kPanelExit = 23012;
constexpr WPARAM kViewerPlay = 236, kViewerDelete = 135, kViewerDone = 5;
constexpr int kRate = 8000;

// Where the viewer plays a message: the setting and what heard it.
struct Output {
  const char* name;
  int setting;  // LOCALOUTPUT: 0 the handset, 1 the sound card
};

class PanelMessage : public VoiceLine, public ::testing::WithParamInterface<Output> {
 protected:
  void Configure(std::string& ini) override {
    // Full tracing: the panel's ticks and LEDs are in the trace.
    SetKey(ini, "KOVFAX1", "DEBUG", "2");
    // Key 5 of the main menu leads to mailbox 5, which records at once.
    SetKey(ini, "VOICE", "SCRIPTFUNCTION", "32");
    SetKey(ini, "VOICE", "FUNCTIONARRAY5", "105");
    SetKey(ini, "VOICE", "TIMEOUT", "5");
    SetKey(ini, "VOICE", "MAXRECORDTIME", "30");
    SetKey(ini, "MB5", "MAILBOXTYPE", "0");
    // Messages play where the row says, at full volume, with no notice to
    // pick up the handset first.
    SetKey(ini, "VOICE", "LOCALOUTPUT", std::to_string(GetParam().setting));
    SetKey(ini, "VOICE", "PLAYVOLUME", "100");
    SetKey(ini, "VOICE", "ASKPICKUPTIME", "0");
  }
  // Every shown window of the program, by title ("" for none).
  static std::vector<std::pair<HWND, std::string>> Shown() {
    std::vector<std::pair<HWND, std::string>> all;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          char title[80] = "";
          if (IsWindowVisible(w)) {
            GetWindowTextA(w, title, sizeof title);
            reinterpret_cast<std::vector<std::pair<HWND, std::string>>*>(lp)->emplace_back(w, title);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  }
  // The one window shown since `before` without a caption: a message viewer
  // (its window text is its title, for a task bar).
  static HWND NewViewer(const std::vector<std::pair<HWND, std::string>>& before) {
    HWND found = 0;
    int count = 0;
    for (const auto& shown : Shown())
      if (std::find(before.begin(), before.end(), shown) == before.end() &&
          (GetWindowLongA(shown.first, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) {
        found = shown.first;
        ++count;
      }
    return count == 1 ? found : 0;
  }
  static HWND ShownTitled(const std::string& title) {
    for (const auto& [w, t] : Shown())
      if (t == title) return w;
    return 0;
  }
  // The text of the trace before the first line that holds text (the whole
  // trace when none does).
  static std::string Before(const std::string& trace, const std::string& text) {
    return trace.substr(0, std::min(trace.size(), trace.find(text)));
  }
  // A line of the status window (each is traced as it is set) holds text.
  bool StatusLineHolds(const std::string& text) {
    const std::string trace = Trace();
    for (size_t at = trace.find("statmsg="); at != std::string::npos; at = trace.find("statmsg=", at + 1)) {
      const size_t end = trace.find('\r', at);
      if (trace.substr(at, end == std::string::npos ? std::string::npos : end - at).find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  int Ticks(const std::string& trace) { return Count("FX_busy=", trace); }
  int Leds(int n) { return Count("sp LED voice=" + std::to_string(n) + "\r\n", Trace()); }
  VLOGREC Record(LONG recordnum) {
    VLOGREC rec{};
    VQ_findrecord(ctx, 0, recordnum, &rec);
    return rec;
  }
  DWORD Count5() {
    DWORD count = 99;
    BD_readcount(ctx, BD_NEWVOICE, 5, &count);
    return count;
  }
};

TEST_P(PanelMessage, LeftWhileThePanelShowsCountedPlayedAndDeleted) {
  const bool card = GetParam().setting == 1;
  if (!kovtest::have_speech_tools()) GTEST_SKIP() << "espeak-ng or sox missing";
  const std::string wav = sim->dir() + "/caller.wav";
  const std::vector<short> speech =
      kovtest::speak("Hello, this is John Smith. Please call me back about the invoice.", wav, kRate);
  ASSERT_GT(speech.size(), static_cast<size_t>(2 * kRate)) << "espeak-ng and sox";
  // Not the first start: the Start Up dialog stays away.
  WriteFile(Data("SECOND.DES"), "1\r\n");
  // The sound card: the file sound device writes what it plays to snd/.
  fs::create_directories(root / "snd");
  std::ofstream(root / "platform.ini", std::ios::app) << "[MM]\nCard=hw:KovNoSuchCard\nWaveOut1=file:snd\nWaveIn1=file:snd\n";

  // Shown (not minimised): the first show opens the panel. The one question
  // of the run, Delete's (its default is No), is answered Yes.
  demo::Program desk("", {"--show", "1"}, {{"KOV_UI_ANSWERS", std::to_string(IDYES)}});
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  // The panel opens at the first show with an empty voice LED.
  HWND panel = 0;
  ASSERT_TRUE(kovtest::wait_until([&] { return (panel = ShownTitled("Ormentel Desk Phone")) != 0; }, 30000, 50))
      << Trace();
  ASSERT_TRUE(TraceShows("sp LED voice=0\r\n", 30000)) << Trace();

  // The call: caller ID, the main menu, key 5, mailbox 5's greeting and
  // beep, the caller's words, the hang-up.
  ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
  ASSERT_TRUE(WaitStreams(1)) << Trace();
  ASSERT_TRUE(sim->ctl().ok("TONES 5"));
  // The status window shows while the call runs, the caller's number on it.
  EXPECT_TRUE(kovtest::wait_until([&] { return ShownTitled("Incoming Call Status") != 0; }, 15000, 20));
  EXPECT_TRUE(kovtest::wait_until([&] { return StatusLineHolds("5551234"); }, 15000, 50)) << Trace();
  const std::string rx = Wait("rx", 60000);
  ASSERT_EQ(rx.rfind("OK", 0), 0u) << rx << Trace();
  ASSERT_TRUE(sim->ctl().ok("SCRIPT say " + wav + "; hangup"));
  ASSERT_TRUE(TraceShows("VP_process err = ", 60000)) << Trace();
  ASSERT_NO_FATAL_FAILURE(Idle());

  // The LED reads 1 within two of the panel's ticks after the line went
  // idle (ticks counted in the trace, so a slow machine does not matter).
  const int ticks = Ticks(Trace());
  ASSERT_TRUE(TraceShows("sp LED voice=1\r\n", 30000)) << Trace();
  const int waited = Ticks(Before(Trace(), "sp LED voice=1\r\n")) - ticks;
  EXPECT_LE(waited, 2) << Trace();
  std::printf("ticks from the idle line to the LED: %d\n", waited);

  // Stored, logged "New" with the caller's number, counted.
  const auto stored = Files("c/ORMENTEL/MBOX005/DRECV");
  ASSERT_EQ(stored.size(), 1u) << Trace();
  VLOGREC rec{};
  ASSERT_EQ(NewestMessage(&rec), 1);
  EXPECT_EQ(rec.mailbox, 5);
  EXPECT_STREQ(rec.callernumber, "5551234");
  EXPECT_EQ(std::string(rec.voicefile), stored[0].filename().string());
  EXPECT_NE(rec.flag[0], 'X');
  EXPECT_EQ(Count5(), 1u);

  // Voice on the panel opens the viewer (a window without a caption), which
  // lists the one message; Play sends it to the sound card or the handset.
  const auto before = Shown();
  ASSERT_TRUE(PostMessage(panel, WM_COMMAND, kPanelVoice, 0));
  HWND viewer = 0;
  ASSERT_TRUE(kovtest::wait_until([&] { return (viewer = NewViewer(before)) != 0; }, 15000, 50)) << Trace();
  ASSERT_TRUE(TraceShows("currenttotalvoice=1\r\n", 15000)) << Trace();
  const std::string earpiece = sim->dir() + "/earpiece.wav";
  if (!card) {
    ASSERT_EQ(sim->ctl().request("LOCALHEARD " + earpiece).rfind("OK", 0), 0u);
  }
  ASSERT_TRUE(PostMessage(viewer, WM_COMMAND, kViewerPlay, 0));
  ASSERT_TRUE(kovtest::wait_until([&] { return Record(rec.recordnum).flag[0] == 'X'; }, 60000, 100)) << Trace();
  EXPECT_EQ(Record(rec.recordnum).status, 'R');
  if (!card) {
    ASSERT_EQ(sim->ctl().request("LOCALHEARD off").rfind("OK", 0), 0u);
  }
  const std::string heard = card ? (root / "snd/OUT1.WAV").string() : earpiece;
  ASSERT_TRUE(fs::exists(heard)) << Trace();
  const double likeness = kovtest::likeness(kovtest::sound_samples(heard, kRate, sim->dir() + "/heard.raw"), speech, kRate);
  EXPECT_GT(likeness, 0.8);
  std::printf("%s against the caller's speech: %.3f\n", GetParam().name, likeness);

  // Delete, answered Yes: the files go, the record is marked D, the count
  // drops; the LED follows once the viewer is closed.
  const int zeros = Leds(0);
  ASSERT_TRUE(PostMessage(viewer, WM_COMMAND, kViewerDelete, 0));
  ASSERT_TRUE(kovtest::wait_until([&] { return Record(rec.recordnum).status == 'D'; }, 15000, 50)) << Trace();
  EXPECT_TRUE(Files("c/ORMENTEL/MBOX005/DRECV").empty());
  EXPECT_EQ(Count5(), 0u);
  ASSERT_TRUE(PostMessage(viewer, WM_COMMAND, kViewerDone, 0));
  EXPECT_TRUE(kovtest::wait_until([&] { return Leds(0) > zeros; }, 15000, 50)) << Trace();

  ASSERT_TRUE(PostMessage(panel, WM_COMMAND, kPanelExit, 0));
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

INSTANTIATE_TEST_SUITE_P(Outputs, PanelMessage, ::testing::Values(Output{"SoundCard", 1}, Output{"Handset", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
