// The answering machine end to end: the omdesk program in a temporary
// installation on a simulated voice modem (family 3; family 6 for the
// message call, at the end), callers scripted over
// the simulator's control socket, one run of the program for all calls:
// - a caller with caller ID chooses a mailbox in the main menu, hears its
//   greeting and speaks a message (espeak-ng) that reaches the mailbox's
//   folder (decoding to the caller's speech), the voice log, the message
//   count, an e-mail notice file and the suite's listening windows;
// - the owner's wrong passwords end the call untraced;
// - the owner logs on by phone (one wrong password, line state 12 meanwhile),
//   hears the message, deletes it and records a new greeting;
// - a fax machine's calling tone hands the call to the fax road;
// - a lone ring is not answered, and a ring 9 s later is counted anew;
// - a silent caller hears the menu again after each time-out, then goodbye.
// The toll saver answers at the third ring while nothing waits, at the
// second while a message or a fax does.
// The far end keeps every play: each is the played prompt's data, in order.
// Every wait is for an event and bounded.
#include "voiceline.h"

#include "kovspeech.h"

#include "vpdevice.h"
#include "vpdispatch.h"
#include "vpsierra.h"
#include "vpzyxel.h"
#include "vpcirrus.h"
#include "vpis101.h"

#include <signal.h>

namespace {

using namespace voiceline;

constexpr int kMaxErrorLoop = 1;

class VoiceCalls : public VoiceLine {
 public:
  VoiceCalls() { speed = 8; }

 protected:
  void Configure(std::string& ini) override {
    // Full tracing: the slower program must still hear every key, and the
    // trace must not hold a typed password.
    SetKey(ini, "KOVFAX1", "DEBUG", "2");
    // The main menu: key 5 leads to mailbox 5, which records at once and
    // leaves an e-mail notice; silence is no function (a wrong try).
    SetKey(ini, "VOICE", "SCRIPTFUNCTION", "32");
    SetKey(ini, "VOICE", "FUNCTIONARRAY5", "105");
    SetKey(ini, "VOICE", "TIMEOUT", "2");
    SetKey(ini, "VOICE", "MAXRECORDTIME", "30");
    SetKey(ini, "VOICE", "MAXERRORLOOP", std::to_string(kMaxErrorLoop));
    // A message is played without its date and time (whose prompts vary
    // with the clock).
    SetKey(ini, "VOICE", "DATETIMESTAMP", "0");
    // The toll saver: three rings while nothing waits, two (with caller ID,
    // the least) while a message or a fax waits.
    SetKey(ini, "KOVFAX1", "TOLLSAVER", "1");
    SetKey(ini, "KOVFAX1", "TOLLANSWERRINGNO", "3");
    SetKey(ini, "KOVFAX1", "TOLLANSWERRINGYES", "1");
    // The transaction log is kept.
    SetKey(ini, "KOVFAX1", "TRACESAVE", "1");
    SetKey(ini, "MB5", "MAILBOXTYPE", "0");
    SetKey(ini, "MB5", "SAVEEMAIL", "1");
  }

  // espeak-ng's speech of text as a WAV for the caller, and as 16-bit
  // samples at the voice family's rate for comparison.
  std::vector<short> Speak(const std::string& name, const std::string& text, std::string* wav) {
    *wav = sim->dir() + "/" + name + ".wav";
    return kovtest::speak(text, *wav, Rate());
  }
  static std::vector<short> Samples(const std::string& bytes) { return kovtest::pcm_samples(bytes); }
  // The family's sample rate, and a voice file decoded by the suite's own
  // coder of the family.
  WORD Rate() {
    Coder();
    WORD rate = 0, block = 0;
    coder_.decodeinit(ctx, coder_.bits, &rate, &block);
    return rate;
  }
  std::vector<short> Decode(const fs::path& vox) {
    // A WAVE file as sox reads it, at the family's rate.
    if (wave_) return kovtest::sound_samples(vox.string(), Rate(), sim->dir() + "/decoded.raw");
    Coder();
    const std::string codes = Slurp(vox).substr(VP_HEADERLEN);
    WORD rate = 0, block = 0;
    coder_.decodeinit(ctx, coder_.bits, &rate, &block);
    std::string pcm;
    BYTE out[4096];
    for (size_t at = 0; at + block <= codes.size(); at += block) {
      WORD n = 0;
      if (coder_.decode(ctx, reinterpret_cast<const BYTE*>(codes.data() + at), static_cast<SHORT>(block), out, &n)) break;
      pcm.append(reinterpret_cast<char*>(out), n);
    }
    return Samples(pcm);
  }
  // The family's own coder of its voice files (the test's copy of the
  // program's code, decoding what the program stored).
  struct FileCoder {
    SHORT vendor, bits;
    ULERROR (*initdata)(HULINFO);
    ULERROR (*decodeinit)(HULINFO, SHORT, WORD*, WORD*);
    ULERROR (*decode)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  };
  FileCoder coder_{3, 4, RVP_devinitdata, RVP_devmodemtowaveinit, RVP_devmodemtowave};
  bool wave_ = false;  // prompts and messages are WAVE files
  void Coder() {
    OM_global.VENDOR = coder_.vendor;
    OM_global.WAVESUPPORT = 0;
    coder_.initdata(ctx);
  }
  // What the far end heard in the n-th stream, and a prompt's coded audio.
  std::string Played(int n) { return Slurp(sim->dir() + "/played/tx" + std::to_string(n) + ".raw"); }
  std::string Prompt(const std::string& name) {
    if (wave_) {
      const std::string file = Slurp(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\" + name + ".WAV"));
      const size_t data = file.find("data");
      return data == std::string::npos ? std::string() : file.substr(data + 8);
    }
    return Slurp(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\" + name + ".VOX")).substr(VP_HEADERLEN);
  }
  // Streams from..: each the named prompt's data and what the family's end
  // sequence begins with (play_end_) (or, when a key may have cut it short,
  // what was sent of it).
  std::string play_end_ = std::string(1, '\0');
  void ExpectPlayed(int from, const std::vector<std::string>& names, bool cut = false) {
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string got = Played(from + static_cast<int>(i)), want = Prompt(names[i]) + play_end_;
      ASSERT_FALSE(got.empty()) << "stream " << from + i << " " << names[i];
      if (cut)
        EXPECT_EQ(want.compare(0, got.size() - 1, got, 0, got.size() - 1), 0) << "stream " << from + i << " " << names[i];
      else
        EXPECT_TRUE(got == want) << "stream " << from + i << " " << names[i] << " " << got.size() << "/" << want.size();
    }
  }
  // How the caller's speech and the stored audio follow each other.
  static double Likeness(const std::vector<short>& recorded, const std::vector<short>& speech, int rate) {
    return kovtest::likeness(recorded, speech, rate);
  }
  // The far end rings until the first prompt is fed; returns the rings the
  // program counted (0 when it failed).
  int Ring(const std::string& who, int* first) {
    *first = Streams() + 1;
    const int before = Count("numring=", Trace());
    const int plays = family == 11 ? Count("AP_localplaywave=", Trace()) : 0;
    if (!sim->ctl().ok("RING " + who) ||
        !(family == 11 ? TraceCounts("AP_localplaywave=", plays + 1, 60000) : WaitStreams(*first)))
      return 0;
    return Count("numring=", Trace()) - before + 1;
  }
  // The n-th stream is fed: the caller presses keys.
  void KeysAt(int n, const std::string& keys) {
    ASSERT_TRUE(WaitStreams(n)) << Trace();
    ASSERT_TRUE(sim->ctl().ok("TONES " + keys));
  }

  void MessageCall();
  void OwnerCall();
  void WrongPasswords();
  void SilentCaller();
  void FaxCaller();
  void RingAlone();

  std::vector<short> message_;  // what the first caller said
  std::string caller_ = "5551234";  // the caller's number as the modem reports it ("" without caller ID)
  std::unique_ptr<Listener> listener_;
  std::chrono::steady_clock::time_point ring_alone_;
};

// Caller ID, MAINMENU, mailbox 5, its greeting, LVMSG and the beep; the
// caller speaks and hangs up. Nothing waits: three rings.
void VoiceCalls::MessageCall() {
  std::string voice;
  message_ = Speak("caller", "Hello, this is John Smith. Please call me back about the invoice.", &voice);
  ASSERT_GT(message_.size(), static_cast<size_t>(2 * Rate())) << "espeak-ng and sox";
  int first = 0;
  const bool card = family == 11;
  if (card) {
    // Family 11's prompts play through the sound card, briefly at the
    // line's speed: the caller's script keys and speaks in line time.
    ASSERT_TRUE(sim->ctl().ok("HEARD " + sim->dir() + "/heard.wav"));
    ASSERT_TRUE(sim->ctl().ok("SCRIPT wait play; tones 5; wait record; say " + voice + "; hangup"));
  }
  EXPECT_EQ(Ring("5551234 CALLER", &first), 3) << Trace();
  if (!card) {
    ASSERT_TRUE(sim->ctl().ok("TONES 5"));
    // Greeting, LVMSG and the beep; then the recording runs.
    const std::string rx = Wait("rx", 60000);
    ASSERT_EQ(rx.rfind("OK", 0), 0u) << rx << Trace();
    ASSERT_TRUE(sim->ctl().ok("SCRIPT say " + voice + "; hangup"));
  }
  ASSERT_TRUE(TraceShows("VP_process err = ", 60000)) << Trace();
  // The hang-up (the exchange's busy tone) ends the recording: the message is
  // kept and no review question is asked of a caller who is gone.
  EXPECT_NE(Trace().find("VP_process err = 47102"), std::string::npos) << Trace();
  EXPECT_EQ(Trace().find("RECORDC.VOX"), std::string::npos) << Trace();
  if (card) {
    // Family 11's prompts went through the sound card: the caller heard the
    // mailbox's greeting and LVMSG.
    ASSERT_TRUE(sim->ctl().ok("HEARD off"));
    const std::vector<short> heard = kovtest::sound_samples(sim->dir() + "/heard.wav", Rate(), sim->dir() + "/heard.raw");
    for (const char* name : {"GREET5", "LVMSG"}) {
      const std::string prompt = kovplat::to_host_path(std::string("C:\\ORMENTEL\\Script1\\") + name + ".WAV");
      const double l = Likeness(heard, kovtest::sound_samples(prompt, Rate(), sim->dir() + "/prompt.raw"), Rate());
      EXPECT_GT(l, 0.8) << name;
      std::printf("%s heard: %.3f\n", name, l);
    }
  } else {
    ExpectPlayed(first, {"MAINMENU"}, true);
    ExpectPlayed(first + 1, {"GREET5", "LVMSG"});
  }

  // The message file, decoding to what the caller said; its log record and
  // the count of mailbox 5.
  const auto stored = Files("c/ORMENTEL/MBOX005/DRECV");
  ASSERT_EQ(stored.size(), 1u) << Trace();
  EXPECT_EQ(stored[0].extension(), wave_ ? ".WAV" : ".VOX");
  // header and at least 2 s of audio
  EXPECT_GT(fs::file_size(stored[0]), 16u + 2u * Rate() * static_cast<unsigned>(coder_.bits) / 8u);
  const double likeness = Likeness(Decode(stored[0]), message_, Rate());
  EXPECT_GT(likeness, 0.8);
  std::printf("stored message against the caller's speech: %.3f\n", likeness);
  VLOGREC rec{};
  ASSERT_EQ(NewestMessage(&rec), 1);
  EXPECT_EQ(rec.mailbox, 5);
  EXPECT_EQ(std::string(rec.callernumber), caller_);
  EXPECT_EQ(std::string(rec.voicefile), stored[0].filename().string());
  EXPECT_GE(rec.duration, 2);
  DWORD count = 0;
  BD_readcount(ctx, BD_NEWVOICE, 5, &count);
  EXPECT_EQ(count, 1u);
  // The e-mail notice, named to the listening windows.
  std::vector<fs::path> notices;
  for (const auto& p : Files("c/ORMENTEL/TEMP"))
    if (p.filename().string().size() == 8 && p.filename().string()[0] == 'R') notices.push_back(p);
  ASSERT_EQ(notices.size(), 1u);
  const std::string id = notices[0].filename().string();
  EXPECT_EQ(Slurp(notices[0]), "MSGID:" + id + "\r\nFROM:" + caller_ + "\r\nMSGTYPE:1\r\nMAILBOX:5\r\nATTACH:C:\\ORMENTEL\\MBOX005\\DRECV\\" +
                                   stored[0].filename().string() + "\r\n");
  auto msgs = listener_->Take(10000);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].wParam, 1u);
  EXPECT_EQ(msgs[0].lParam, std::atol(id.c_str() + 1));
}

// The owner presses '#' for maintenance, chooses mailbox 5, types a wrong
// password and then the right one (the line shows remote maintenance), hears
// the message, deletes it and records a new greeting. The message waits:
// two rings.
void VoiceCalls::OwnerCall() {
  ASSERT_NO_FATAL_FAILURE(Idle());
  std::string greeting;
  const std::vector<short> said = Speak("greeting", "You have reached Jane Doe. Leave a message.", &greeting);
  ASSERT_FALSE(said.empty());
  const std::string message = Slurp(Files("c/ORMENTEL/MBOX005/DRECV").at(0)).substr(VP_HEADERLEN);
  const std::string old_greeting = Prompt("GREET5");
  int s = 0;
  EXPECT_EQ(Ring("5559999 OWNER", &s), 2) << Trace();
  ASSERT_TRUE(sim->ctl().ok("TONES #"));      // MAINMENU: maintenance
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 1, "5#"));  // ASKMAIL
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 2, "9876"));  // PASSWORD: wrong
  EXPECT_EQ(LineState(), 12);
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 4, "4321"));  // INVALID, PASSWORD again: right
  // NFAXYVOC (a voice message, no fax), then the maintenance menu: messages.
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 6, "1"));
  EXPECT_EQ(LineState(), 12);
  // NUMBER1, the message whole; NEXTMSG: delete.
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 9, "3"));
  // NOMORE; the menu again: the greeting; CGREET, then the recording.
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 11, "3"));
  std::string rx = Wait("rx", 60000);
  ASSERT_EQ(rx.rfind("OK", 0), 0u) << rx << Trace();
  ASSERT_TRUE(sim->ctl().ok("SCRIPT say " + greeting + "; silence 1000; tones #"));
  // RECORDCG: install it; the menu: '*' back to the main menu; '*' ends the call.
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 14, "3"));
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 15, "*"));
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 16, "*"));
  ASSERT_NO_FATAL_FAILURE(Idle());
  const std::string trace = Trace();
  EXPECT_EQ(kovtest::where_typed(trace, "9876"), "");
  EXPECT_EQ(kovtest::where_typed(trace, "4321"), "");

  ExpectPlayed(s, {"MAINMENU", "ASKMAIL", "PASSWORD"}, true);
  ExpectPlayed(s + 3, {"INVALID"});
  ExpectPlayed(s + 4, {"PASSWORD"}, true);
  ExpectPlayed(s + 5, {"NFAXYVOC"});
  ExpectPlayed(s + 6, {"SYSTEM"}, true);
  ExpectPlayed(s + 7, {"NUMBER1"});
  EXPECT_TRUE(Played(s + 8) == message + '\0') << "the message as stored";
  ExpectPlayed(s + 9, {"NEXTMSG"}, true);
  ExpectPlayed(s + 10, {"NOMORE"});
  ExpectPlayed(s + 11, {"SYSTEM"}, true);
  ExpectPlayed(s + 12, {"CGREET"});
  ExpectPlayed(s + 14, {"RECORDCG", "SYSTEM", "MAINMENU"}, true);

  // The message is gone from the folder, the log and the count.
  EXPECT_TRUE(Files("c/ORMENTEL/MBOX005/DRECV").empty());
  VLOGREC rec{};
  EXPECT_EQ(NewestMessage(&rec), 0);
  DWORD count = 1;
  BD_readcount(ctx, BD_NEWVOICE, 5, &count);
  EXPECT_EQ(count, 0u);
  // The new greeting took the old one's place and holds the owner's words;
  // no recording is left in TEMP.
  const fs::path greet = kovplat::to_host_path("C:\\ORMENTEL\\Script1\\GREET5.VOX");
  EXPECT_FALSE(Prompt("GREET5") == old_greeting);
  const double likeness = Likeness(Decode(greet), said, Rate());
  EXPECT_GT(likeness, 0.8);
  std::printf("new greeting against the owner's speech: %.3f\n", likeness);
  for (const auto& p : Files("c/ORMENTEL/TEMP")) EXPECT_NE(p.filename().string()[0], 'P') << p;
}

// MAXERRORLOOP+1 wrong passwords: the goodbye ends the call, and no trace or
// transaction record holds the typed digits. A message waits: two rings.
void VoiceCalls::WrongPasswords() {
  ASSERT_NO_FATAL_FAILURE(Idle());
  const int passwords = Count("PASSWORD.VOX", Trace()), goodbyes = Count("EXIT.VOX", Trace());
  const int ends = Count("VP_process err = 47100", Trace());
  int s = 0;
  EXPECT_EQ(Ring("5559999 OWNER", &s), 2) << Trace();
  ASSERT_TRUE(sim->ctl().ok("TONES #"));
  ASSERT_NO_FATAL_FAILURE(KeysAt(s + 1, "5#"));  // ASKMAIL
  for (int i = 0; i <= kMaxErrorLoop; ++i)      // PASSWORD, then INVALID after each but the last
    ASSERT_NO_FATAL_FAILURE(KeysAt(s + 2 + 2 * i, "9876"));
  ASSERT_TRUE(TraceCounts("VP_process err = 47100", ends + 1, 60000)) << Trace();
  // The goodbye is played after the error is traced.
  EXPECT_TRUE(TraceCounts("EXIT.VOX", goodbyes + 1, 30000)) << Trace();
  const std::string trace = Trace();
  EXPECT_EQ(Count("PASSWORD.VOX", trace) - passwords, kMaxErrorLoop + 1) << trace;
  EXPECT_EQ(kovtest::where_typed(trace, "9876"), "");
  EXPECT_EQ(kovtest::where_typed(Slurp(Data("OMTWR.TRC")), "9876"), "");
  for (const auto& p : Files("c/ORMENTEL/DATA")) {
    if (p.extension() == ".DEB" || p.extension() == ".TRC") {
      EXPECT_EQ(kovtest::where_typed(Slurp(p), "9876"), "") << p;
    }
  }
  ASSERT_NO_FATAL_FAILURE(Idle());
}

// A caller who says nothing: each time-out of the main menu is a wrong try
// (no function for silence) answered with INVALID; after MAXERRORLOOP+1 the
// goodbye ends the call. Its first ring comes 9 s or more after the lone
// ring: the rings are counted anew (a fax waits: the second answers).
void VoiceCalls::SilentCaller() {
  ASSERT_NO_FATAL_FAILURE(Idle());
  const int goodbyes = Count("EXIT.VOX", Trace()), ends = Count("VP_process err = 47100", Trace());
  std::this_thread::sleep_until(ring_alone_ + std::chrono::seconds(9));
  int s = 0;
  ASSERT_EQ(Ring("5553333 QUIET", &s), 2) << Trace();
  ASSERT_TRUE(TraceCounts("VP_process err = 47100", ends + 1, 60000)) << Trace();
  ASSERT_TRUE(TraceCounts("EXIT.VOX", goodbyes + 1, 30000)) << Trace();
  ASSERT_NO_FATAL_FAILURE(Idle());
  std::vector<std::string> heard;
  for (int i = 0; i <= kMaxErrorLoop; ++i) {
    heard.push_back("MAINMENU");
    heard.push_back(i < kMaxErrorLoop ? "INVALID" : "EXIT");
  }
  ExpectPlayed(s, heard);
  EXPECT_EQ(Streams(), s + static_cast<int>(heard.size()) - 1);
}

// One ring, and the caller gives up: more than eight seconds without a ring
// end the ringing unanswered. The program listens again on its next tick
// (it empties the port when the ringing ends).
void VoiceCalls::RingAlone() {
  ASSERT_NO_FATAL_FAILURE(Idle());
  const int alone = Count("numring=1", Trace()), expired = Count("ringtime expired", Trace());
  ASSERT_TRUE(sim->ctl().ok("RING 5552222 ONCE"));
  ring_alone_ = std::chrono::steady_clock::now();
  ASSERT_TRUE(sim->ctl().ok("HANGUP"));
  ASSERT_TRUE(TraceCounts("numring=1", alone + 1, 30000)) << Trace();
  ASSERT_TRUE(TraceCounts("ringtime expired", expired + 1, 30000)) << Trace();
  ASSERT_TRUE(TraceCounts("Enter FX_timer", Count("Enter FX_timer", Trace()) + 1, 30000)) << Trace();
  EXPECT_EQ(modemsim::ControlClient::field(sim->ctl().request("STATUS"), "hook"), "on");
}

// A fax machine calls (the owner deleted the message: nothing waits, three
// rings); its calling tone during the main menu hands the call to the fax
// road, which files the fax in mailbox 0 and FAX.LOG.
void VoiceCalls::FaxCaller() {
  ASSERT_NO_FATAL_FAILURE(Idle());
  const std::string page = sim->dir() + "/caller.tif";
  ASSERT_TRUE(e2e::write_fax_tiff({e2e::make_page(300, 5)}, page));
  ASSERT_TRUE(sim->ctl().ok("FAXSEND " + page));
  int s = 0;
  ASSERT_EQ(Ring("5557777 FAXER", &s), 3) << Trace();
  ASSERT_TRUE(sim->ctl().ok("FAX"));
  ASSERT_EQ(FQ_open(ctx), 0);
  LONG faxes = 0;
  kovtest::wait_until([&] { return FQ_rloggetnumber(ctx, 0, 0, &faxes), faxes != 0; }, 90000, 100);
  ASSERT_EQ(faxes, 1) << Trace();
  RLOGREC fax{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx, 0, 0, &fax), 0);
  EXPECT_EQ(fax.status, 'R');
  EXPECT_EQ(fax.mailbox, 0);
  EXPECT_EQ(fax.pages, 1);
  EXPECT_TRUE(fs::exists(root / "c/ORMENTEL/MBOX000/DRECV" / (std::string(fax.filename) + ".001")));
  FQ_close(ctx);
}

TEST_F(VoiceCalls, MessagePasswordsOwnerFaxRingAndSilence) {
  if (!kovtest::have_speech_tools()) GTEST_SKIP();
  listener_ = std::make_unique<Listener>();
  fs::create_directories(sim->dir() + "/played");
  ASSERT_TRUE(sim->ctl().ok("RECORD " + sim->dir() + "/played"));
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  ASSERT_NO_FATAL_FAILURE(MessageCall());
  ASSERT_NO_FATAL_FAILURE(WrongPasswords());
  ASSERT_NO_FATAL_FAILURE(OwnerCall());
  ASSERT_NO_FATAL_FAILURE(FaxCaller());
  ASSERT_NO_FATAL_FAILURE(RingAlone());
  ASSERT_NO_FATAL_FAILURE(SilentCaller());
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

// A message kept in TEMP\ while its mailbox's folder refused it (with its
// note: mailbox, request name, caller, time of the call) is moved into the
// mailbox when the program starts, logged as of its call and counted.
TEST_F(VoiceCalls, AMessageKeptInTempIsPlacedAtTheStart) {
  const fs::path temp = root / "c/ORMENTEL/TEMP";
  fs::copy_file(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\MAINMENU.VOX"), temp / "P0000042.VOX");
  WriteFile(temp / "P0000042.MBX",
            "MAILBOX=5\r\nID=R0000042\r\nFILE=R0000042.VOX\r\nCALLER=5550123\r\nTIME=2026-03-04 05:06:07\r\n");
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  EXPECT_FALSE(fs::exists(temp / "P0000042.VOX"));
  EXPECT_FALSE(fs::exists(temp / "P0000042.MBX"));
  const fs::path stored = root / "c/ORMENTEL/MBOX005/DRECV/R0000042.VOX";
  ASSERT_TRUE(fs::exists(stored)) << Trace();
  EXPECT_EQ(Slurp(stored), Slurp(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\MAINMENU.VOX")));
  VLOGREC rec{};
  ASSERT_EQ(NewestMessage(&rec), 1) << Trace();
  EXPECT_EQ(rec.mailbox, 5);
  EXPECT_EQ(std::string(rec.voicefile), "R0000042.VOX");
  EXPECT_EQ(std::string(rec.callernumber), "5550123");
  EXPECT_EQ(rec.time.year, 2026);
  EXPECT_EQ(rec.time.hour, 5);
  DWORD count = 0;
  BD_readcount(ctx, BD_NEWVOICE, 5, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_NE(Trace().find("kept message placed C:\\ORMENTEL\\TEMP\\P0000042.VOX"), std::string::npos) << Trace();
  // Its e-mail notice names its own caller.
  bool notice = false;
  for (const auto& p : Files("c/ORMENTEL/TEMP"))
    if (p.filename().string()[0] == 'R') notice = Slurp(p).find("FROM:5550123\r\n") != std::string::npos;
  EXPECT_TRUE(notice) << Trace();
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

// The message call through the program (caller ID, the main menu, the
// mailbox's greeting, the caller's words stored and decoding to what was
// said, the log, the count and the notices) on the Zyxel family 5 (model 51:
// 4-bit prompts and messages at 9600 samples a second), the Cirrus family 4
// (model 12: AD4 at 8000), the Sierra family 6 (model 21) and the IS-101
// families 7 (its companded 8-bit code) and 10 (8-bit WAVE files at 8000,
// the message read by sox); the Zyxel's and family 7's plays end with DLE
// ETX alone. Also Cirrus model 11 (8-bit samples at 4800, no caller ID) and
// Zyxel model 52.
struct CallRow {
  int family, model;
  const char* vendor;
  SHORT bits;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*decodeinit)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*decode)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  bool endzero;  // the play's end sequence begins with a 0
  bool wave = false;     // prompts and messages are WAVE files (decoded by sox)
  bool bymodel = false;  // the row is named after its model too (a family's second model)
  std::string name() const { return "family" + std::to_string(family) + (bymodel ? "m" + std::to_string(model) : ""); }
};

class FamilyCalls : public VoiceCalls, public ::testing::WithParamInterface<CallRow> {
 public:
  FamilyCalls() {
    const CallRow& r = GetParam();
    family = r.family;
    model = r.model;
    coder_ = {SHORT(std::atoi(r.vendor)), r.bits, r.initdata, r.decodeinit, r.decode};
    wave_ = r.wave;
    if (!r.endzero) play_end_.clear();
  }

 protected:
  void Configure(std::string& ini) override {
    VoiceCalls::Configure(ini);
    SetKey(ini, "HARDWARE", "VENDOR", GetParam().vendor);
    // Cirrus model 11 has no caller ID: enabling it fails the start (47811).
    if (GetParam().vendor == std::string("11")) {
      SetKey(ini, "VOICE", "CALLERIDENABLE", "0");
      caller_.clear();
    }
  }
};

TEST_P(FamilyCalls, MessageCall) {
  if (!kovtest::have_speech_tools()) GTEST_SKIP();
  listener_ = std::make_unique<Listener>();
  fs::create_directories(sim->dir() + "/played");
  ASSERT_TRUE(sim->ctl().ok("RECORD " + sim->dir() + "/played"));
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output() << Trace();
  ASSERT_NO_FATAL_FAILURE(MessageCall());
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

INSTANTIATE_TEST_SUITE_P(
    Families, FamilyCalls,
    ::testing::Values(CallRow{5, 0, "51", 4, ZVP_devinitdata, ZVP_devmodemtowaveinit, ZVP_devmodemtowave, false},
                      CallRow{4, 12, "12", 4, CVP_devinitdata, CVP_devmodemtowaveinit, CVP_devmodemtowave, true},
                      CallRow{6, 0, "21", 8, SVP_devinitdata, SVP_devmodemtowaveinit, SVP_devmodemtowave, true},
                      CallRow{7, 0, "41", 8, AVP_devinitdata, AVP_devmodemtowaveinit, AVP_devmodemtowave, false},
                      CallRow{10, 0, "13", 8, XP_devinitdata, XP_devmodemtowaveinit, XP_devmodemtowave, true, true},
                      CallRow{11, 0, "14", 16, XA_devinitdata, XA_devmodemtowaveinit, XA_devmodemtowave, true, true},
                      CallRow{4, 11, "11", 8, CVP_devinitdata, CVP_devmodemtowaveinit, CVP_devmodemtowave, true, false, true},
                      CallRow{5, 52, "52", 4, ZVP_devinitdata, ZVP_devmodemtowaveinit, ZVP_devmodemtowave, false, false, true}),
    [](const auto& info) { return info.param.name(); });

}  // namespace
