// The voice modem without a pty: its command table, the bytes of its streams (DLE
// doubling, ends and cancels split across reads, injected events), the one-second
// play buffer, the codings and the caller's script steps. A fake line runs the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "modemsim/voice.h"
#include "src/voice_audio.h"
#include "src/voice_caller.h"
#include "modemsim/wave_client.h"
#include "src/voice_wave.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace modemsim;

struct FakeLine : AtHost, VoiceModem::Line {
  std::string out;
  int64_t now = 0;
  std::multimap<int64_t, std::function<void()>> timers;
  FarEndJob job;
  bool ringing = false, up = false;
  std::unique_ptr<VoiceModem> voice;
  double played_power = 0;

  void to_dte(std::string_view b) override { out.append(b); }
  CommandHandler* handler_for_class(const std::string& c) override { return c == "8" ? voice.get() : nullptr; }
  void hook(bool) override { up = false; }
  CommandHandler* family_commands() override { return voice.get(); }
  int refusal(std::string_view l) override { return voice->refusal(l); }
  void v_to_dte(std::string_view b) override { out.append(b); }
  int64_t v_now_ms() const override { return now; }
  void v_after(int64_t ms, std::function<void()> fn) override { timers.emplace(now + ms, std::move(fn)); }
  DialOutcome outcome = DialOutcome::Answer;
  std::string dialled;
  DialOutcome v_dial(const std::string& n) override {
    dialled = n;
    return outcome;
  }
  bool v_answer() override {
    if (!ringing) return false;
    ringing = false;
    up = true;
    return true;
  }
  void v_call_state(bool u) override { up = u; }
  bool v_call_up() const override { return up; }
  void v_event(const std::string&) override {}
  const FarEndJob& v_job() const override { return job; }
  unsigned v_dte_speed() const override { return 38400; }

  // Runs the line for ms of line time.
  void run(int64_t ms) {
    for (int64_t end = now + ms; now < end; now += 20) {
      int16_t a[160] = {}, b[160] = {};
      voice->tick_out(a, 160);
      played_power += block_power(a, 160);
      voice->tick_in(b, 160);
      while (!timers.empty() && timers.begin()->first <= now) {
        auto fn = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        fn();
      }
    }
  }
};

class VoiceTest : public ::testing::Test {
 protected:
  explicit VoiceTest(const char* family = "family3", int model = 0) {
    VoiceFamily f;
    EXPECT_TRUE(voice_family_by_name(family, model, &f));
    line.voice = std::make_unique<VoiceModem>(line, f, false);
    at = std::make_unique<AtEngine>(line, voice_personality(f));
  }
  std::string send(const std::string& bytes) {
    line.out.clear();
    at->input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return line.out;
  }
  // A command line and its answer: until a final result came, at most 3 s of line time.
  std::string cmd(const std::string& c) {
    send(c + "\r");
    for (int i = 0; i < 150 && !final_result(); ++i) line.run(20);
    return line.out;
  }
  bool final_result() const {
    for (const char* r : {"OK\r\n", "ERROR\r\n", "VCON\r\n", "CONNECT\r\n"})
      if (line.out.find(r) != std::string::npos) return true;
    return false;
  }
  std::string status(const std::string& key) {
    std::string s = line.voice->status_fields() + " ";
    size_t p = s.find(" " + key + "=");
    if (p == std::string::npos) return "";
    p += key.size() + 2;
    return s.substr(p, s.find(' ', p) - p);
  }
  FakeLine line;
  std::unique_ptr<AtEngine> at;
};

TEST_F(VoiceTest, AnswersTheFamilyCommandTable) {
  ASSERT_EQ(send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  struct Case {
    const char* cmd;
    const char* reply;
  } cases[] = {
      // the silence time survives class changes (transfers rely on it)
      {"AT#VSP=3", "\r\nOK\r\n"},
      {"AT#CLS=8#VSP?", "\r\n3\r\n\r\nOK\r\n"},
      {"AT#CLS=0#VSP?", "\r\n3\r\n\r\nOK\r\n"},
      {"ATZ", "\r\nOK\r\n"},  // the reset restores it (and the echo)
      {"AT#VSP?", "AT#VSP?\r\r\n0\r\n\r\nOK\r\n"},
      {"ATE0", "ATE0\r\r\nOK\r\n"},
      {"AT#VTX", "\r\nERROR\r\n"},  // no stream outside class 8
      {"AT#CLS=8", "\r\nOK\r\n"},
      {"AT#CLS?", "\r\n8\r\n\r\nOK\r\n"},
      {"AT#CLS=?", "\r\n0,1,2,8\r\n\r\nOK\r\n"},
      {"AT#CLS=3", "\r\nERROR\r\n"},
      {"AT#VBS=?", "\r\n2,3,4,8\r\n\r\nOK\r\n"},
      {"AT#VBS=5", "\r\nERROR\r\n"},
      {"AT#VBS=4#VBS?", "\r\n4\r\n\r\nOK\r\n"},
      {"AT#VSR=7200;#VSD=0", "\r\nOK\r\n"},
      {"AT#VSR=9600", "\r\nERROR\r\n"},
      {"AT#BDR=16", "\r\nOK\r\n"},
      {"AT#BDR=49", "\r\nERROR\r\n"},
      {"AT#VLS=0", "\r\nOK\r\n"},
      {"AT#VLS=6", "\r\nVCON\r\n"},
      {"AT#VLS=8", "\r\nERROR\r\n"},
      {"AT#CLS=8#VLS=4#CID=1", "\r\nVCON\r\n"},
      {"AT-SDR=7", "\r\nOK\r\n"},
      {"AT#VRN=0", "\r\nOK\r\n"},
      {"AT#VTS=[500,0,1]", "\r\nOK\r\n"},
      {"AT#VTS=[500,0", "\r\nERROR\r\n"},
      {"AT#VTS=x", "\r\nERROR\r\n"},
      {"AT#SPK=1,,,", "\r\nOK\r\n"},
      {"AT#XYZ=1", "\r\nERROR\r\n"},
      {"AT#VCL=1", "\r\nERROR\r\n"},
      // the record gain: four lower-case hex digits up to the chip's top
      {"AT#RG=4000", "\r\nOK\r\n"},
      {"AT#RG?", "\r\n4000\r\n\r\nOK\r\n"},
      {"AT#RG=7001", "\r\nERROR\r\n"},
      {"AT#RG=4E20", "\r\nERROR\r\n"},
      {"AT#RG=400", "\r\nERROR\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmd(c.cmd), c.reply) << c.cmd;
  EXPECT_TRUE(at->caller_id_enabled());
  EXPECT_EQ(status("spk"), "1,,,");
  EXPECT_EQ(status("vls"), "4");
  // an absurd duration is cut to 50 s (a silent pause here)
  send("AT#VTS=[0,0,999999999]\r");
  line.run(49000);
  EXPECT_EQ(line.out, "");
  line.run(2000);
  EXPECT_EQ(line.out, "\r\nOK\r\n");
}

TEST_F(VoiceTest, PlayStreamTakesDoubledDleSplitAcrossReadsAndEnds) {
  send("ATE0\r");
  cmd("AT#CLS=8#VBS=4");
  ASSERT_EQ(cmd("AT#VTX"), "\r\nCONNECT\r\n");
  // a second of G.721 at 7200 Hz is 3600 bytes: the buffer takes that much, then no more
  std::string audio;
  for (int i = 0; i < 3600; ++i) audio += char(i % 7 == 0 ? 0x10 : 0x37 + i % 50);
  for (char c : audio) {
    send(std::string(1, c));
    if (c == 0x10) send(std::string(1, c));  // the doubled DLE comes in its own read
  }
  EXPECT_EQ(line.voice->room(), 0u);
  line.run(500);
  EXPECT_GT(line.voice->room(), 1500u);
  EXPECT_LT(line.voice->room(), 2000u);
  send(std::string("\x10", 1));
  send(std::string("\x7e", 1));  // an unknown code: skipped
  send(std::string("\x00\x10", 2));
  EXPECT_EQ(line.out, "");
  send(std::string("\x03", 1));  // the end: VCON once the buffer has played out
  line.run(400);
  EXPECT_EQ(line.out, "");
  line.run(700);
  EXPECT_EQ(line.out, "\r\nVCON\r\n");
  EXPECT_GT(line.played_power, 0);
  EXPECT_EQ(status("garbage"), "1");
  EXPECT_EQ(status("voice"), "cmd");
  // a cancel answers at once and what follows is a command line again
  ASSERT_EQ(cmd("AT#VTX"), "\r\nCONNECT\r\n");
  EXPECT_EQ(send(std::string("\x11\x22\x00\x10\x18", 5) + "AT\r"), "\r\nVCON\r\n\r\nOK\r\n");
}

// A character from the DTE while the modem dials ends the dial, as a modem
// does: NO CARRIER, the line back on hook, and no answer from the far end
// afterwards. A pending command that is no dial (touch-tones) is not cut.
TEST_F(VoiceTest, ACharacterDuringTheDialEndsItOnHook) {
  struct Case {
    const char* dial;
    int64_t after_ms;   // line time before the DTE's character
    const char* bytes;  // what the DTE sends meanwhile
    const char* answer;
  };
  const Case cases[] = {
      {"ATDT5551234", 500, "ATH\r", "\r\nNO CARRIER\r\n"},       // the digits still going out
      {"ATDT5551234", 2500, "ATH\r", "\r\nNO CARRIER\r\n"},      // ring-back: the far end not yet there
      {"ATDT5551234", 2500, " ", "\r\nNO CARRIER\r\n"},           // any character at all
      {"ATDT5551234;", 200, "ATH\r", "\r\nNO CARRIER\r\n"},      // a dial that stays in command mode
  };
  send("ATE0\r");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dial) + " +" + std::to_string(c.after_ms) + " ms: " + c.bytes);
    ASSERT_EQ(cmd("AT#CLS=8"), "\r\nOK\r\n");
    line.outcome = DialOutcome::Answer;
    send(std::string(c.dial) + "\r");
    line.run(c.after_ms);
    ASSERT_EQ(line.out, "");  // still dialling
    EXPECT_EQ(send(c.bytes), c.answer);
    EXPECT_FALSE(line.up);
    line.out.clear();
    line.run(10000);
    EXPECT_EQ(line.out, "");  // no VCON or OK of the dial ended
    EXPECT_FALSE(line.up);
    EXPECT_EQ(cmd("AT"), "\r\nOK\r\n");  // a command line again
    EXPECT_EQ(status("caller"), "none");
    EXPECT_EQ(cmd("ATH"), "\r\nOK\r\n");
  }
  // Touch-tones on a call keep going: a character meanwhile is dropped.
  send("ATDT5551234\r");
  line.run(5000);
  ASSERT_EQ(line.out, "\r\nVCON\r\n");
  ASSERT_TRUE(line.up);
  send("AT#VTS=123\r");
  EXPECT_EQ(send("X"), "");
  for (int i = 0; i < 150 && !final_result(); ++i) line.run(20);
  EXPECT_EQ(line.out, "\r\nOK\r\n");
  EXPECT_TRUE(line.up);
}

// A play's flow control has a modem's water marks and counts what the DTE
// has sent that waits to be read: held from three quarters of a second of
// sound (buffered and on its way) on, let go at half a second. A DTE that
// wrote a burst is held at once, not only once the buffer has been filled.
TEST_F(VoiceTest, PlayFlowHoldsAtTheHighWaterMarkCountingBytesOnTheirWay) {
  send("ATE0\r");
  cmd("AT#CLS=8#VBS=4");
  ASSERT_EQ(cmd("AT#VTX"), "\r\nCONNECT\r\n");
  // G.721 at 7200 Hz: 3600 bytes a second; the buffer takes 2000 of them.
  send(std::string(2000, '\x37'));
  struct Case {
    bool held;          // the DTE is held now
    size_t on_the_way;  // bytes sent, not yet read
    bool want;
  };
  const Case cases[] = {
      {false, 0, false},    // 2000 buffered: below the high-water mark (2700)
      {false, 699, false},  // 2699
      {false, 700, true},   // 2700: the mark
      {false, 8000, true},  // a burst in the pty
      {true, 0, true},      // held, 2000: above the low-water mark (1800)
      {true, 8000, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line.voice->play_held(c.held, c.on_the_way), c.want) << c.held << " " << c.on_the_way;
  line.run(100);  // 360 bytes played: 1640 left
  EXPECT_FALSE(line.voice->play_held(true, 0));
  EXPECT_TRUE(line.voice->play_held(true, 200));
  // The end taken: nothing holds the DTE any more.
  send(std::string("\x10\x03", 2));
  EXPECT_FALSE(line.voice->play_held(true, 8000));
}

TEST_F(VoiceTest, RecordStreamCarriesEventsAndEndsOnStop) {
  send("ATE0\r");
  cmd("AT#CLS=8#VBS=8");
  ASSERT_EQ(line.voice->control("EVENT 5 at=100", ""), "");  // not a request: EVENT takes its args apart
  ASSERT_EQ(line.voice->control("EVENT", "5 at=100"), "OK");
  ASSERT_EQ(line.voice->control("EVENT", "55"), "ERR EVENT <one character|end> [at=<byte>]");
  ASSERT_EQ(cmd("AT#VRX").substr(0, 11), "\r\nCONNECT\r\n");
  line.out.clear();
  line.run(100);  // 720 bytes of silence at 8 bits and 7200 Hz
  size_t ev = line.out.find(std::string("\x10") + "5");
  ASSERT_NE(ev, std::string::npos);
  EXPECT_GE(ev, 100u);
  EXPECT_EQ(line.out.size(), 720u + 2);
  line.out.clear();
  send("A");
  EXPECT_EQ(line.out.substr(line.out.size() - 10), std::string("\x10\x03\r\nVCON\r\n", 10));
  ASSERT_EQ(cmd("AT#VRX").substr(0, 11), "\r\nCONNECT\r\n");
  ASSERT_EQ(line.voice->control("EVENT", "end"), "OK");  // the modem ends it by itself
  EXPECT_EQ(line.out.substr(line.out.size() - 10), std::string("\x10\x03\r\nVCON\r\n", 10));
}

TEST_F(VoiceTest, RefusedCommandsAnswerErrorOrNothing) {
  send("ATE0\r");
  ASSERT_EQ(line.voice->control("REFUSE", "AT+FCLASS=0 silent"), "OK");
  ASSERT_EQ(line.voice->control("REFUSE", "Z error"), "OK");
  ASSERT_EQ(line.voice->control("REFUSE", "Z sometimes"), "ERR REFUSE <command> error|silent|off");
  EXPECT_EQ(cmd("AT+FCLASS=0"), "");
  EXPECT_EQ(cmd("ATZ"), "\r\nERROR\r\n");
  EXPECT_EQ(cmd("AT"), "\r\nOK\r\n");
}

// The handset lifted and replaced: its events, and no switch to it while it is up.
TEST_F(VoiceTest, HandsetLiftedRefusesTheSwitchAndReports) {
  send("ATE0\r");
  ASSERT_EQ(cmd("AT#CLS=8"), "\r\nOK\r\n");
  line.out.clear();
  ASSERT_EQ(line.voice->control("HANDSET", "lift"), "OK");
  EXPECT_EQ(line.out, "\x10H");
  EXPECT_EQ(cmd("AT#VLS=1"), "\r\nERROR\r\n");
  EXPECT_EQ(cmd("AT#VLS=3"), "\r\nVCON\r\n");
  line.out.clear();
  ASSERT_EQ(line.voice->control("HANDSET", "replace"), "OK");
  EXPECT_EQ(line.out, "\x10h");
  EXPECT_EQ(cmd("AT#VLS=1"), "\r\nVCON\r\n");
  EXPECT_EQ(line.voice->control("HANDSET", "keys 12x").rfind("ERR", 0), 0u);
  EXPECT_EQ(line.voice->control("HANDSET", "drop").rfind("ERR", 0), 0u);
  EXPECT_EQ(line.voice->control("LOCALSAY", "/nonexistent.wav").rfind("ERR", 0), 0u);
  EXPECT_EQ(line.voice->control("LOCALHEARD", "").rfind("ERR", 0), 0u);
  EXPECT_NE(line.voice->status_fields().find("handset=down"), std::string::npos);
}

class Is101Test : public VoiceTest {
 protected:
  Is101Test() : VoiceTest("family7") {}
};

TEST_F(Is101Test, AnswersTheIs101CommandsAndShieldsKeys) {
  ASSERT_EQ(send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  struct Case {
    const char* cmd;
    const char* reply;
  } cases[] = {
      {"AT#CLS=8", "\r\nERROR\r\n"},  // the AT# probe fails: no AT# command set
      {"AT+FCLASS=8", "\r\nOK\r\n"},
      {"AT+VSM=?", "\r\n131,8000\r\n\r\nOK\r\n"},
      {"AT+VSM=131,8000", "\r\nOK\r\n"},
      {"AT+VSM=128,8000", "\r\nERROR\r\n"},
      {"AT+VSM=131,7200", "\r\nERROR\r\n"},
      {"AT+VLS=1", "\r\nOK\r\n"},  // IS-101 answers OK on every line
      {"AT+VSD=128,50", "\r\nOK\r\n"},
      {"AT+VGT=128;+VGR=128;+FLO=2", "\r\nOK\r\n"},
      {"AT+VTS=[800,800,50]", "\r\nOK\r\n"},
      {"AT+VTS={5,30}", "\r\nOK\r\n"},
      {"AT+VSP=1", "\r\nOK\r\n"},
      {"AT+VSP=2", "\r\nERROR\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmd(c.cmd), c.reply) << c.cmd;
  EXPECT_EQ(status("spk"), "1");
  // a key comes shielded; a recording stops on DLE ! and ends with OK
  ASSERT_EQ(cmd("AT+VRX").substr(0, 11), "\r\nCONNECT\r\n");
  line.out.clear();
  ASSERT_EQ(line.voice->control("EVENT", "7"), "OK");
  EXPECT_EQ(line.out, std::string("\x10/\x10" "7\x10~"));
  send(std::string("\x10!\x10!", 4));
  EXPECT_EQ(line.out.substr(line.out.size() - 8), std::string("\x10\x03\r\nOK\r\n"));
  EXPECT_EQ(cmd("ATV0"), "0\r");
  ASSERT_EQ(cmd("AT+VTX"), "1\r");
  EXPECT_EQ(send(std::string("\x10\x18", 2)), "0\r");  // the result after the stream in numeric form
}

// The IS-101 families dial with the line taken and touch-tones: the number is
// complete at the DTE's next other command, and the far end answers a ring
// later. A transfer's flash and extension on the call end with OK (the
// family takes the line again with +VLS), not VCON.
TEST_F(Is101Test, TakesTheLineDialsByTouchTonesAndTransfersWithOk) {
  ASSERT_EQ(send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  ASSERT_EQ(cmd("AT+FCLASS=8"), "\r\nOK\r\n");
  ASSERT_EQ(cmd("AT+VLS=1"), "\r\nOK\r\n");
  for (const char* d : {"AT+VTS={5,30}", "AT+VTS={5,30}", "AT+VTS=1"}) ASSERT_EQ(cmd(d), "\r\nOK\r\n") << d;
  EXPECT_EQ(line.dialled, "");  // more digits may come
  ASSERT_EQ(cmd("AT+VGT=128"), "\r\nOK\r\n");
  EXPECT_EQ(line.dialled, "551");
  EXPECT_FALSE(line.up);
  line.run(3100);
  EXPECT_TRUE(line.up);  // answered
  ASSERT_EQ(line.voice->control("PBX", "answer"), "OK");
  EXPECT_EQ(cmd("ATS6=2X3DT!,21"), "\r\nOK\r\n");
  EXPECT_EQ(cmd("AT+VLS=1"), "\r\nOK\r\n");
  EXPECT_EQ(cmd("ATH"), "\r\nOK\r\n");

  // Taken and left again with no digits: nothing is dialled.
  line.dialled.clear();
  ASSERT_EQ(cmd("AT+VLS=1"), "\r\nOK\r\n");
  ASSERT_EQ(cmd("AT+VLS=0"), "\r\nOK\r\n");
  EXPECT_EQ(line.dialled, "");
  EXPECT_EQ(cmd("AT+VTS=7"), "\r\nOK\r\n");
  EXPECT_EQ(cmd("AT+VGT=128"), "\r\nOK\r\n");
  EXPECT_EQ(line.dialled, "");
}

class SierraTest : public VoiceTest {
 protected:
  explicit SierraTest(int model = 21) : VoiceTest("family6", model) {}
  // The modem's training image as TRAINING shows it.
  std::string image() {
    std::string r = line.voice->control("TRAINING", "");
    std::string h = r.substr(r.find("image=") + 6), img;
    for (size_t i = 0; i + 1 < h.size(); i += 2) img += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return img;
  }
  static std::string stuffed(const std::string& data) {
    std::string out;
    for (char c : data) {
      out += c;
      if (c == 0x10) out += c;
    }
    return out;
  }
};

class Sierra22Test : public SierraTest {
 protected:
  Sierra22Test() : SierraTest(22) {}
};

// The set-up a family-6 program sends, the line select, the beep and the classes.
TEST_F(SierraTest, AnswersTheSierraCommandTable) {
  ASSERT_EQ(send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  struct Case {
    const char* cmd;
    const char* reply;
  } cases[] = {
      {"AT#VSV", "\r\nERROR\r\n"},  // no stream outside voice mode
      {"AT#VS1", "\r\nOK\r\n"},
      {"AT+FCLASS?", "\r\n8\r\n\r\nOK\r\n"},
      {"AT#VM=0", "\r\nOK\r\n"},       {"AT#VBS=0", "\r\nOK\r\n"}, {"AT#VSC=0", "\r\nOK\r\n"},
      {"AT#VA=0", "\r\nOK\r\n"},       {"AT#VF=64", "\r\nOK\r\n"}, {"AT#VSS=2", "\r\nOK\r\n"},
      {"AT#VSM=0", "\r\nOK\r\n"},      {"AT#VSD=0", "\r\nOK\r\n"}, {"AT#VSI=30", "\r\nOK\r\n"},
      {"AT#VAA=4", "\r\nOK\r\n"},      {"AT#VT1", "\r\nOK\r\n"},   {"AT#VAB=3", "\r\nOK\r\n"},
      {"AT#VSI=300", "\r\nERROR\r\n"},
      {"AT#CC1", "\r\nOK\r\n"},
      {"AT#VDR=1,2", "\r\nOK\r\n"},
      {"AT#VH=2#VM=1", "\r\nOK\r\n"},
      {"AT#VH=0", "\r\nOK\r\n"},
      {"AT#VH=9", "\r\nERROR\r\n"},
      {"AT#VB=60,1", "\r\nOK\r\n"},  // once the beep has been sent
      {"AT#VGT=128#VG=40", "\r\nOK\r\n"},
      {"AT#SPV=127#SPG=64", "\r\nOK\r\n"},
      {"AT#CLS=8", "\r\nERROR\r\n"},  // the other AT# families' commands are not this chip's
      {"AT#VLS=0", "\r\nERROR\r\n"},
      {"AT#VS0", "\r\nOK\r\n"},
      {"AT+FCLASS?", "\r\n0\r\n\r\nOK\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmd(c.cmd), c.reply) << c.cmd;
  EXPECT_TRUE(at->caller_id_enabled());
  EXPECT_EQ(status("tones"), "1");
  EXPECT_EQ(status("vls"), "0");
  EXPECT_EQ(cmd("AT#VM=1"), "\r\nOK\r\n");  // on hook: the microphone
  EXPECT_EQ(status("vls"), "3");
  EXPECT_EQ(cmd("AT#VH=2"), "\r\nOK\r\n");  // the handset
  EXPECT_EQ(status("vls"), "1");
  EXPECT_EQ(cmd("AT#VM=0#VH=0"), "\r\nOK\r\n");
  EXPECT_EQ(status("vls"), "0");
  // the speaker: released line, ATM2; a beep reaches it
  const std::string heard_wav = ::testing::TempDir() + "sierra_speaker." + std::to_string(getpid()) + ".wav";
  ASSERT_EQ(line.voice->control("LOCALHEARD", heard_wav), "OK");
  EXPECT_EQ(cmd("ATM2"), "\r\nOK\r\n");
  EXPECT_EQ(cmd("AT#VB=60,1"), "\r\nOK\r\n");
  ASSERT_EQ(line.voice->control("LOCALHEARD", "off"), "OK");
  EXPECT_EQ(cmd("ATM0"), "\r\nOK\r\n");
  std::ifstream heard(heard_wav, std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(heard)), {});
  heard.close();
  std::remove(heard_wav.c_str());
  double power = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, wav.data() + i, 2);
    power += double(v) * v;
  }
  EXPECT_GT(power, 1e9);
  EXPECT_EQ(cmd("AT#CC0"), "\r\nOK\r\n");
  EXPECT_FALSE(at->caller_id_enabled());
}

// Play: DLE doubled, 00 DLE ETX DLE ETX ends it (OK once played out), the nine-byte
// cancel answers at once; record: events as "#V" codes, a DTR drop ends the stream.
TEST_F(SierraTest, StreamsEndTheSierraWay) {
  send("ATE0\r");
  ASSERT_EQ(cmd("AT#VS1"), "\r\nOK\r\n");
  ASSERT_EQ(cmd("AT#VSV"), "\r\nCONNECT\r\n");
  std::string audio(4000, '\x55');
  audio[10] = 0x10;
  send(stuffed(audio) + std::string("\x00\x10\x03", 3));
  send(std::string("\x10\x03", 2));
  EXPECT_EQ(line.out, "");
  line.run(700);
  EXPECT_EQ(line.out, "\r\nOK\r\n");
  EXPECT_EQ(status("fed"), "4001");
  EXPECT_EQ(status("garbage"), "0");
  ASSERT_EQ(cmd("AT#VSV"), "\r\nCONNECT\r\n");
  EXPECT_EQ(send(std::string(100, '\x55') + std::string("\x00\x10\x18\x10\x18\x10\x03\x10\x03", 9) + "AT\r"),
            "\r\nOK\r\n\r\nOK\r\n");

  ASSERT_EQ(cmd("AT#VD1").substr(0, 11), "\r\nCONNECT\r\n");
  struct Ev {
    const char* code;
    const char* bytes;
  } events[] = {{"5", "\x10#VD5"}, {"#", "\x10#VD#"}, {"c", "\x10#VDG"}, {"e", "\x10#VDD"}, {"d", "\x10#VDT"},
                {"b", "\x10" "b"}, {"H", "\x10#VTH"}, {"O", "\x10#VTO"}, {"r", "\x10#VIR"}, {"q", "\x10s"}};
  for (const Ev& e : events) {
    line.out.clear();
    ASSERT_EQ(line.voice->control("EVENT", e.code), "OK");
    EXPECT_EQ(line.out, e.bytes) << e.code;
  }
  line.out.clear();
  send("A");  // an A is audio to this chip, not a stop
  EXPECT_EQ(status("voice"), "rx");
  EXPECT_TRUE(line.voice->dtr_dropped());
  EXPECT_EQ(line.out, "\x10\x03\r\nOK\r\n");
  EXPECT_FALSE(line.voice->dtr_dropped());  // in command mode DTR is the call's
}

// A DTR drop in a play ends its data: what the modem took plays out in line time and
// OK comes after it, whether the end sequence came before the drop or not (a DTE that
// drops DTR late or early after its last byte does not change what is heard).
TEST_F(SierraTest, ADtrDropLetsThePlayRunOut) {
  send("ATE0\r");
  ASSERT_EQ(cmd("AT#VS1"), "\r\nOK\r\n");
  for (bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "end sequence sent" : "no end sequence");
    ASSERT_EQ(cmd("AT#VSV"), "\r\nCONNECT\r\n");
    const std::string fed = status("fed");
    send(std::string(4000, '\x55') + (ended ? std::string("\x00\x10\x03\x10\x03", 5) : ""));
    EXPECT_TRUE(line.voice->dtr_dropped());
    EXPECT_EQ(line.out, "");
    line.run(300);
    EXPECT_EQ(line.out, "") << "half a second of data plays";
    line.run(400);
    EXPECT_EQ(line.out, "\r\nOK\r\n");
    EXPECT_EQ(std::stoi(status("fed")) - std::stoi(fed), ended ? 4001 : 4000);
    EXPECT_EQ(status("voice"), "cmd");
    line.out.clear();
  }
}

// The speaker phone's image goes to the DTE and back, DLE doubled both ways; models
// 21 and 23 send two bytes before it (the image starts with a zero byte).
TEST_F(SierraTest, SpeakerPhoneImageTrainsDownloadsAndUploads) {
  send("ATE0\r");
  ASSERT_EQ(cmd("AT#VS4"), "\r\nOK\r\n");
  send("AT#SPT=2,T5551\r");
  line.run(2000);
  EXPECT_EQ(line.out, "");
  line.run(1200);
  EXPECT_EQ(line.out, "\r\nOK\r\n");
  EXPECT_EQ(status("trainings"), "1");
  const std::string img = image();
  ASSERT_EQ(img.size(), 256u);
  EXPECT_EQ(img[0], '\0');
  EXPECT_EQ(send("AT#SPD=2\r"), "\r\n" + stuffed(img) + "\x10\x03\r\nOK\r\n");

  std::string mine(256, '\x10');
  mine[0] = 1;
  EXPECT_EQ(send("AT#SPU=2\r"), "");
  EXPECT_EQ(status("voice"), "upload");
  EXPECT_EQ(send(stuffed(mine) + "\x10\x03"), "\r\nOK\r\n");
  EXPECT_EQ(image(), mine);
  send("AT#SPU=2\r");
  EXPECT_EQ(send(stuffed(mine.substr(1)) + "\x10\x03"), "\r\nERROR\r\n");  // 255 bytes: kept the old
  EXPECT_EQ(image(), mine);
  EXPECT_EQ(status("uploads"), "1");

  line.outcome = DialOutcome::NoDialtone;
  send("AT#SPT=2,P5551\r");
  line.run(1200);
  EXPECT_EQ(line.out, "\r\nNO DIALTONE\r\n");
  EXPECT_EQ(image(), mine);
  // off hook on the speaker phone with no call: #VCON
  ASSERT_EQ(cmd("AT#SPM=1"), "\r\nOK\r\n");
  EXPECT_EQ(cmd("ATA"), "\r\n#VCON\r\n");
}

TEST_F(Sierra22Test, Model22SendsTheImageAlone) {
  send("ATE0\r");
  const std::string img = image();
  EXPECT_NE(img[0], '\0');
  EXPECT_EQ(send("AT#SPD=2\r"), stuffed(img) + "\x10\x03\r\nOK\r\n");
}

// Family 11: IS-101 commands with its own +VSM, and a ring is DLE R in every class.
TEST(VoiceFamily11, NamesItsMethodAndRingsAsDleR) {
  FakeLine line;
  VoiceFamily f;
  ASSERT_TRUE(voice_family_by_name("family11", 0, &f));
  EXPECT_EQ(f.rate, 11025);  // its streams on the line (local recordings, the PBX watch)
  line.voice = std::make_unique<VoiceModem>(line, f, false);
  AtEngine at(line, voice_personality(f));
  auto send = [&](const std::string& c) {
    line.out.clear();
    at.input(reinterpret_cast<const uint8_t*>(c.data()), c.size());
    return line.out;
  };
  send("ATE0\r");
  line.out.clear();
  at.ring("", "");
  EXPECT_EQ(line.out, "\x10R");  // in class 0 too
  EXPECT_EQ(send("AT+FCLASS=8\r"), "\r\nOK\r\n");
  EXPECT_EQ(send("AT+VSM=?\r"), "\r\n129,11025\r\n\r\nOK\r\n");
  EXPECT_EQ(send("AT+VSM=129,11025\r"), "\r\nOK\r\n");
  EXPECT_EQ(send("AT+VSM=128,8000\r"), "\r\nERROR\r\n");
  line.out.clear();
  at.ring("", "");
  EXPECT_EQ(line.out, "\x10R");
}

// Play reaches the line at the line's rate and reports what played; record
// hands out what the modem heard at the client's rate; one client per direction.
TEST(VoiceWave, PlaysAndRecordsThroughTheSocket) {
  const std::string dir = ::testing::TempDir() + "wave" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/line.wave";
  std::vector<std::string> events;
  WaveDevice wave([&](const std::string& e) { events.push_back(e); });
  std::string error;
  ASSERT_TRUE(wave.open(path, &error)) << error;

  // 0.1 s of a constant at 16000 Hz: 800 samples at the line's rate
  int play = wave_connect(path, "PLAY 16000\n");
  std::vector<int16_t> pcm(1600, 1000);
  ASSERT_EQ(write(play, pcm.data(), pcm.size() * 2), ssize_t(pcm.size() * 2));
  shutdown(play, SHUT_WR);
  int busy = wave_connect(path, "PLAY 8000\n");
  int bad = wave_connect(path, "RECORD 100\n");
  int16_t line[160];
  double sum = 0;
  int played = 0;
  for (int t = 0; t < 10; ++t) {
    std::fill(line, line + 160, 0);
    wave.play(line, 160);
    for (int16_t v : line) {
      sum += v;
      played += v != 0;
    }
  }
  EXPECT_GE(played, 790);
  EXPECT_LE(played, 800);
  EXPECT_NEAR(sum / played, 1000, 5);
  std::string replies = wave_read(play);
  EXPECT_EQ(replies.substr(0, 3), "OK\n");
  EXPECT_NE(replies.find("PLAYED "), std::string::npos);
  EXPECT_NE(replies.find("DONE 1600\n"), std::string::npos) << replies;
  EXPECT_EQ(wave_read(busy), "ERR busy\n");
  EXPECT_EQ(wave_read(bad), "ERR PLAY|RECORD <rate 4000-48000>\n");

  int rec = wave_connect(path, "RECORD 16000\n");
  std::fill(line, line + 160, -700);
  wave.play(line, 160);  // takes the request
  EXPECT_TRUE(wave.recording());
  for (int t = 0; t < 5; ++t) wave.record(line, 160);
  std::string got = wave_read(rec);
  ASSERT_EQ(got.substr(0, 3), "OK\n");
  got.erase(0, 3);
  EXPECT_GE(got.size(), 2u * 1590);  // 0.1 s at 16000 Hz
  int16_t v = 0;
  std::memcpy(&v, got.data() + got.size() - 2, 2);
  EXPECT_EQ(v, -700);
  // a client that stops reading loses what does not fit (two seconds beyond the socket's own buffer)
  for (int t = 0; t < 1500; ++t) wave.record(line, 160);
  EXPECT_NE(wave.status().find("wave=record"), std::string::npos);
  EXPECT_EQ(wave.status().find("wavedropped=0"), std::string::npos) << wave.status();
  close(rec);
  wave.record(line, 160);
  EXPECT_FALSE(wave.recording());
  for (int fd : {play, busy, bad}) close(fd);
  std::filesystem::remove_all(dir);
}

// On hook the IS-101 handset (+VLS=2) is a local device: refused while lifted,
// its keys come as the family's events.
TEST_F(Is101Test, HandsetOnHookIsALocalDevice) {
  send("ATE0\r");
  ASSERT_EQ(cmd("AT+FCLASS=8"), "\r\nOK\r\n");
  ASSERT_EQ(line.voice->control("HANDSET", "lift"), "OK");
  EXPECT_EQ(cmd("AT+VLS=2"), "\r\nERROR\r\n");
  EXPECT_EQ(cmd("AT+VLS=1"), "\r\nOK\r\n");  // the telephone line is not the handset
  ASSERT_EQ(line.voice->control("HANDSET", "replace"), "OK");
  EXPECT_EQ(cmd("AT+VLS=2"), "\r\nOK\r\n");
  ASSERT_EQ(line.voice->control("HANDSET", "keys 5"), "OK");
  line.out.clear();
  line.run(1000);
  EXPECT_NE(line.out.find("\x10/\x10" "5\x10~"), std::string::npos);
}

// A distinctive ring: a code after RING, or (family 10) the cadence the modem measured.
TEST(VoiceRing, DistinctiveRingAsCodeOrCadence) {
  struct Case {
    const char* family;
    const char* code;
    const char* reports;
  } cases[] = {
      {"family3", "2", "\r\nRING2\r\n"},
      {"family10", "1", "\r\nDROF=40\r\nDRON=20\r\n\r\nRING\r\n"},
      {"family10", "B", "\r\nDROF=40\r\nDRON=8\r\n\r\nDROF=4\r\nDRON=8\r\n\r\nRING\r\n"},
      {"family10", "", "\r\nRING\r\n"},
  };
  for (const Case& c : cases) {
    FakeLine line;
    VoiceFamily f;
    ASSERT_TRUE(voice_family_by_name(c.family, 0, &f));
    line.voice = std::make_unique<VoiceModem>(line, f, false);
    AtEngine at(line, voice_personality(f));
    at.ring("", "", c.code);
    EXPECT_EQ(line.out, c.reports) << c.family << " " << c.code;
  }
  EXPECT_EQ(ring_cadence_reports("5"), "");
  EXPECT_EQ(ring_cadence_reports("12"), "");
}

TEST(VoiceAudio, CodingsRoundTrip) {
  std::vector<int16_t> tone;
  for (int i = 0; i < 7200; ++i) tone.push_back(int16_t(8000 * std::sin(2 * M_PI * 440 * i / 7200.0)));
  for (auto [coding, bits, min_db] : {std::tuple{Coding::G726, 4, 15.0}, {Coding::Linear8, 8, 30.0},
                                      {Coding::Linear16, 16, 200.0}, {Coding::Ulaw, 8, 30.0}}) {
    StreamCodec enc(coding, bits, true, 0x80), dec(coding, bits, true, 0x80);
    std::string bytes;
    enc.encode(tone.data(), tone.size(), &bytes);
    EXPECT_EQ(bytes.size(), tone.size() * size_t(bits) / 8);
    std::vector<int16_t> back;
    for (char c : bytes) {  // a byte at a time: 16-bit samples split across reads
      uint8_t b = uint8_t(c);
      dec.decode(&b, 1, &back);
    }
    ASSERT_EQ(back.size(), tone.size());
    double sig = 0, noise = 1e-9;
    for (size_t i = 100; i < tone.size(); ++i) {
      sig += double(tone[i]) * tone[i];
      noise += double(tone[i] - back[i]) * (tone[i] - back[i]);
    }
    EXPECT_GT(10 * std::log10(sig / noise), min_db) << bits;
  }
  Resampler r(7200, 8000);
  std::vector<int16_t> out;
  for (int i = 0; i < 50; ++i) r.push(tone.data() + i * 144, 144, &out);
  EXPECT_NEAR(double(out.size()), 8000.0, 2.0);
}

TEST(VoiceAudio, GsmFramesFramedRawAndAfterGarbage) {
  std::vector<int16_t> tone;
  for (int i = 0; i < 1600; ++i) tone.push_back(int16_t(6000 * std::sin(2 * M_PI * 300 * i / 8000.0)));
  StreamCodec framed(Coding::Gsm, 2, true), raw(Coding::Gsm, 2, false);
  std::string f, r;
  framed.encode(tone.data(), 1000, &f);  // a partial frame waits for the rest
  EXPECT_EQ(f.size(), 6u * 38);
  framed.encode(tone.data() + 1000, 600, &f);
  raw.encode(tone.data(), tone.size(), &r);
  ASSERT_EQ(f.size(), 10u * 38);
  ASSERT_EQ(r.size(), 10u * 33);
  EXPECT_EQ(f.substr(0, 2), "\xB6\xB6");
  EXPECT_EQ(f.substr(35, 3), std::string("\x00\xA5\xA5", 3));
  // garbage between frames is skipped; framed and raw frames may follow one another
  std::string stream = "\x01\x02" + f.substr(0, 38) + "\xB6\x55" + r.substr(33, 33) + f.substr(76);
  StreamCodec dec(Coding::Gsm, 2);
  std::vector<int16_t> out;
  for (size_t i = 0; i < stream.size(); i += 7) {
    auto chunk = stream.substr(i, 7);
    dec.decode(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), &out);
  }
  EXPECT_EQ(out.size(), 10u * 160);
}

// The raw codings (2 and 3 bits) record a counting pattern, a byte for each
// 8/bits samples however the samples come, and play as silence.
TEST(VoiceAudio, RawCodingCountsItsBytes) {
  for (int bits : {2, 3}) {
    StreamCodec raw(Coding::Raw, bits);
    std::vector<int16_t> quiet(1200);
    std::string out;
    for (size_t at = 0; at < quiet.size(); at += 7)
      raw.encode(quiet.data() + at, std::min<size_t>(7, quiet.size() - at), &out);
    ASSERT_NEAR(double(out.size()), 1200.0 * bits / 8, 1.0) << bits;
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(uint8_t(out[i]), uint8_t(i)) << bits << " at " << i;
    std::vector<int16_t> played;
    raw.decode(reinterpret_cast<const uint8_t*>(out.data()), 3, &played);
    EXPECT_EQ(played, std::vector<int16_t>(size_t(3 * 8 / bits), 0)) << bits;
  }
}

TEST(VoiceCaller, ParsesScriptSteps) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"tones 12#*", true},  {"tones 12x", false},    {"silence 500", true}, {"silence -5", false},
               {"wait 300", true},    {"wait beep", true},     {"wait record", true}, {"wait play", true},
               {"wait soon", false},
               {"fax", true},         {"fax now", false},      {"hangup", true},      {"say", false},
               {"say /nonexistent.wav", false}, {"data", true}, {"data now", false}, {"dance", false}, {"tones", false}};
  for (const Case& c : cases) {
    CallerStep s;
    std::string err;
    EXPECT_EQ(parse_caller_step(c.text, &s, &err), c.ok) << c.text << ": " << err;
    if (!c.ok) {
      EXPECT_FALSE(err.empty()) << c.text;
    }
  }
}

}  // namespace
