// The answering machine's e2e fixture: the omdesk program in a temporary
// installation on a simulated voice modem, a caller scripted over the
// simulator's control socket, and the waits every voice call test needs.
// Each wait is for an event and bounded.
#pragma once

#include "vpcall.h"
#include "demo_support.h"
#include "e2e_support.h"
#include "kovprompts.h"
#include "kovtestfix.h"

#include "kovbd.h"
#include "kovvq.h"
#include "kovul.h"
#include "ormshell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace voiceline {

namespace fs = std::filesystem;

constexpr UINT kRecvNotify = 0x6FFE;  // a stored message, to the suite's windows

inline std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A key of the program INI's text set to value (added to its section when
// it is not there).
inline void SetKey(std::string& ini, const std::string& section, const std::string& key, const std::string& value) {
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
inline void WriteVoice(const std::string& path, double seconds) {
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

// A window of the suite's listening class value in this process, keeping
// one message of the suite's (by default the stored-message notice).
class Listener {
 public:
  explicit Listener(UINT message = kRecvNotify) : message_(message) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbClsExtra = 4;
    wc.lpszClassName = "VOICECALLSLISTEN";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowA("VOICECALLSLISTEN", "listener", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    SetClassLongA(hwnd_, 0, 0x10000);
  }
  ~Listener() { DestroyWindow(hwnd_); }
  // The messages that came within ms (at least one wanted).
  std::vector<MSG> Take(int ms) {
    std::vector<MSG> got;
    kovtest::wait_until(
        [&] {
          MSG m;
          while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE))
            if (m.message == message_) got.push_back(m);
          return !got.empty();
        },
        ms, 20);
    return got;
  }

 private:
  UINT message_;
  HWND hwnd_ = 0;
};

class VoiceLine : public ::testing::Test {
 protected:
  int family = 3;      // the simulated modem's device family (set before SetUp)
  int model = 0;       // the family's model where its prompts and modem differ by model (0: the family's own)
  double speed = 4;    // the simulated line's speed factor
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
    Configure(ini);
    WriteFile(Data("OMDESK.INI"), ini);
    ASSERT_TRUE(model ? kovtest::install_prompts(root.string(), family, model)
                      : kovtest::install_prompts(root.string(), family));
    // (families 10 and 11 speak WAVE files)
    ASSERT_TRUE(fs::exists(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\MAINMENU.VOX")) ||
                fs::exists(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\MAINMENU.WAV")));
    sim = std::make_unique<e2e::SimLine>(speed, "family" + std::to_string(family), model);
    ASSERT_TRUE(sim->ctl().connected()) << sim->log();
    // Family 11's calls sound through the sound card: the simulator's socket.
    const std::string card = "socket:" + sim->link() + ".wave";
    WriteFile(root / "platform.ini", "[COMM]\nCOM1=" + sim->link() + "\nCOM1CONTROL=" + sim->link() +
                                         ".ctl\n[Modules]\nKOVSB95=kovsb95_adpcm\n" +
                                         (family == 11 ? "[MM]\nWaveOut1=" + card +
                                                             "\nWaveOut1Name=Modem Wave Driver #1\nWaveIn1=" + card + "\n"
                                                       : std::string()));
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    ASSERT_EQ(VQ_open(ctx), 0);
    VP_registercall();
    ASSERT_EQ(VQ_updatepassword(ctx, 5, "Jane Doe", "4321", ""), 0);
  }
  // The test's own settings, made to the program INI's text before it is written.
  virtual void Configure(std::string& /*ini*/) {}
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
    return kovtest::wait_until([&] { return Trace().find(text) != std::string::npos; }, ms, 50);
  }
  // Waits until the trace holds text at least n times.
  bool TraceCounts(const std::string& text, int n, int ms) {
    return kovtest::wait_until([&] { return Count(text, Trace()) >= n; }, ms, 50);
  }
  // The line state the suite's windows read (KOVBD): 1 idle, 2 call, 12 starting.
  WORD LineState() {
    WORD state = 0;
    BD_readitem(ctx, BD_LINESTATE, 1, &state);
    return state;
  }
  // The modem is back on hook and the program has made the line ready
  // again (line state idle): a ring before that may be lost while the
  // program resets the modem. The state is read once per look: the
  // program's queue check sets it to 2 while it looks, even with nothing
  // queued, so a second read may meet that.
  void Idle() {
    const std::string st = Wait("idle", 60000);
    ASSERT_EQ(st.rfind("OK", 0), 0u) << st << Trace();
    EXPECT_EQ(modemsim::ControlClient::field(st, "hook"), "on") << st;
    WORD seen = 0;
    ASSERT_TRUE(kovtest::wait_until([&] { return (seen = LineState()) == 1; }, 60000, 20))
        << "line state " << seen << Trace();
  }
  // Every record of the fax queue (the queue opened by the test).
  std::vector<QUEUEREC> QueueRecords() {
    std::vector<QUEUEREC> out;
    LONG n = 0;
    FQ_queuegetnumber(ctx, 0, &n);
    for (LONG i = 0; i < n; ++i) {
      QUEUEREC r{};
      if (FQ_queuesearchbypos(ctx, i, &r) == 0) out.push_back(r);
    }
    return out;
  }
  // After a call or a queue job: the line idle and no record left in progress.
  void LineIsClear() {
    ASSERT_NO_FATAL_FAILURE(Idle());
    for (const QUEUEREC& r : QueueRecords()) EXPECT_NE(r.status, 'I') << r.jobfile;
  }
  // Queues the job file (a Windows name) under the request id, due now, as
  // the programs that queue a job do, and tells line 1's program.
  void SubmitJob(const char* reqid, const char* jobfile, const char* subject, SHORT maxretries) {
    BATCHREC b{};
    std::snprintf(b.userreqid, sizeof b.userreqid, "%s", reqid);
    std::snprintf(b.jobfile, sizeof b.jobfile, "%s", jobfile);
    std::snprintf(b.subject, sizeof b.subject, "%s", subject);
    b.status = VQ_QUEUED;
    b.maxretries = maxretries;
    UL_tmgetstruct(&b.schedtime);
    LONG n = 0;
    ASSERT_EQ(FQ_submitrecord(ctx, &b, &n), 0);
    DWORD w = 0;
    ASSERT_EQ(BD_readcount(ctx, BD_LINEWINDOW, 1, &w), 0);
    ASSERT_NE(w, 0u);
    PostMessage(static_cast<HWND>(w), ORM_QUEUECHANGED, 0, 0);
  }
  // The queue's record of the request id (empty when there is none).
  QUEUEREC JobOf(const char* reqid) {
    QUEUEREC rec{};
    SHORT found = 0;
    if (FQ_queuesearchbyuserreqid(ctx, reqid, &rec, &found) != 0 || !found) rec = QUEUEREC{};
    return rec;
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
    return kovtest::wait_until(
        [&] {
          const std::string st = sim->ctl().request("STATUS");
          const int streams = std::atoi(modemsim::ControlClient::field(st, "streams").c_str());
          const bool unfed = modemsim::ControlClient::field(st, "voice") == "tx" &&
                             modemsim::ControlClient::field(st, "fed") == "0";
          return streams > n || (streams == n && !unfed);
        },
        ms, 20);
  }
  // The newest message of VOICE.LOG: 1 found, 0 none, -1 the log failed.
  int NewestMessage(VLOGREC* rec) {
    LOGFIND find{};
    find.direction = 1;
    SHORT found = 0;
    if (VQ_vlogfindfirst(ctx, 0, &find, rec, &found) != 0) return -1;
    return found ? 1 : 0;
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

}  // namespace voiceline
