// The answering machine end to end: the omdesk program in a temporary
// installation on a simulated voice modem (family 3), a caller scripted
// over the simulator's control socket. A caller with caller ID chooses a
// mailbox in the main menu, hears its greeting and leaves a message that
// reaches the mailbox's folder, the voice log, the message count, an e-mail
// notice file and the suite's listening windows; the owner's wrong
// passwords end the call untraced; a fax machine's calling tone hands the
// call to the fax road. Every wait is for an event and bounded.
#include "demo_support.h"
#include "e2e_support.h"
#include "kovprompts.h"

#include "kovbd.h"
#include "kovvq.h"
#include "kovul.h"
#include "ormshell.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr UINT kRecvNotify = 0x6FFE;  // a stored message, to the suite's windows

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A key of the program INI's text set to value (added to its section when
// it is not there).
void SetKey(std::string& ini, const std::string& section, const std::string& key, const std::string& value) {
  const std::string head = "[" + section + "]\r\n";
  size_t s = ini.find(head);
  if (s == std::string::npos) {
    ini += head;
    s = ini.size() - head.size();
  }
  const size_t end = ini.find("\r\n[", s + head.size());
  const size_t k = ini.find("\r\n" + key + "=", s + head.size() - 2);
  if (k != std::string::npos && (end == std::string::npos || k < end)) {
    const size_t eol = ini.find("\r\n", k + 2);
    ini.replace(k + 2, eol - k - 2, key + "=" + value);
  } else {
    ini.insert(s + head.size(), key + "=" + value + "\r\n");
  }
}

// A caller's voice: 16-bit PCM at 8000 Hz, a tone gliding between two
// pitches so that it is not silence to the modem.
void WriteVoice(const std::string& path, double seconds) {
  const int n = static_cast<int>(seconds * 8000);
  std::string data;
  for (int i = 0; i < n; ++i) {
    const double t = i / 8000.0;
    const int16_t v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * (300 + 200 * std::sin(2 * M_PI * 1.5 * t)) * t));
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string wav = "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + u32(16) +
                    std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(16000) + std::string("\x02\x00\x10\x00", 4) +
                    "data" + u32(static_cast<uint32_t>(data.size())) + data;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << wav;
}

// A window of the suite's listening class value in this process.
class Listener {
 public:
  Listener() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbClsExtra = 4;
    wc.lpszClassName = "VOICECALLSLISTEN";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowA("VOICECALLSLISTEN", "listener", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    SetClassLongA(hwnd_, 0, 0x10000);
  }
  ~Listener() { DestroyWindow(hwnd_); }
  // The notices that came within ms (at least one wanted).
  std::vector<MSG> Take(int ms) {
    std::vector<MSG> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.empty() && std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE))
        if (m.message == kRecvNotify) got.push_back(m);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return got;
  }

 private:
  HWND hwnd_ = 0;
};

class VoiceCalls : public ::testing::Test {
 protected:
  fs::path root;
  std::unique_ptr<e2e::SimLine> sim;
  HULINFO ctx = 0;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "voicecalls.XXXXXX").string();
    root = mkdtemp(tmpl.data());
    setenv("KOV_ROOT", root.c_str(), 1);
    for (const char* d : {"c/ORMENTEL/PROGRAM", "c/ORMENTEL/SEND", "c/ORMENTEL/RECEIVE", "c/ORMENTEL/TEMP"})
      fs::create_directories(root / d);
    WriteFile(root / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    ini = Slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/OMDESK.INI");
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
    WriteFile(Data("OMDESK.INI"), ini);
    ASSERT_TRUE(kovtest::install_prompts(root.string(), 3));
    ASSERT_TRUE(fs::exists(root / "c/ORMENTEL/Script1/MAINMENU.VOX"));
    sim = std::make_unique<e2e::SimLine>(4, "family3");
    ASSERT_TRUE(sim->ctl().connected()) << sim->log();
    WriteFile(root / "platform.ini", "[COMM]\nCOM1=" + sim->link() + "\nCOM1CONTROL=" + sim->link() +
                                         ".ctl\n[Modules]\nKOVSB95=kovsb95_adpcm\n");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    ASSERT_EQ(VQ_open(ctx), 0);
    ASSERT_EQ(VQ_updatepassword(ctx, 5, "Jane Doe", "4321", ""), 0);
  }
  void TearDown() override {
    VQ_close(ctx);
    UL_close(ctx);
    sim.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Data(const std::string& name) { return root / "c/ORMENTEL/DATA" / name; }
  std::string Trace() { return Slurp(Data("OMDESK.DEB")); }
  bool TraceShows(const std::string& text, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Trace().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Wait(const std::string& what, int ms) {
    return sim->ctl().request("WAIT " + what + " " + std::to_string(ms), ms + 2000);
  }
  // The streams the modem has played so far.
  int Streams() {
    return std::atoi(modemsim::ControlClient::field(sim->ctl().request("STATUS"), "streams").c_str());
  }
  // Waits until the n-th stream has started and, if it is a play, the program
  // feeds it: a key pressed before that may come with the CONNECT the program
  // drops, however slow (tracing, a loaded machine) the program is.
  bool WaitStreams(int n, int ms = 60000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::string st = sim->ctl().request("STATUS");
      const int streams = std::atoi(modemsim::ControlClient::field(st, "streams").c_str());
      const bool unfed = modemsim::ControlClient::field(st, "voice") == "tx" &&
                         modemsim::ControlClient::field(st, "fed") == "0";
      if (streams > n || (streams == n && !unfed)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int Count(const std::string& text, const std::string& in) {
    int n = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
    return n;
  }
  std::vector<fs::path> Files(const std::string& rel) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / rel, ec)) out.push_back(e.path());
    return out;
  }
  std::string ini;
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
