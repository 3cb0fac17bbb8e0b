// The AT layer's command parser, driven through its byte interface with a fake modem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modemsim/at_engine.h"
#include "modemsim/data.h"

#include <functional>
#include <map>
#include <utility>

namespace {

using modemsim::AtEngine;
using modemsim::CommandHandler;
using modemsim::Verdict;

// Records what a fax class handler is asked.
struct FakeClass : CommandHandler {
  std::vector<std::string> seen;
  bool data = false;
  std::string data_in;
  Verdict command(AtEngine&, std::string_view cmd, std::string_view rest, bool* took) override {
    seen.emplace_back(cmd);
    if (cmd == "+FDT") return Verdict::Pending;
    if (cmd.rfind("+FX", 0) == 0) return Verdict::Ok;
    if (cmd.rfind("+FCLASS", 0) == 0) return Verdict::Ok;
    if (!cmd.empty() && cmd[0] == 'D') {
      data = true;
      *took = true;
      return Verdict::Handed;
    }
    return Verdict::NotMine;
  }
  bool takes_input() const override { return data; }
  void input(const uint8_t* d, size_t n) override { data_in.append(reinterpret_cast<const char*>(d), n); }
};

struct FakeHost : modemsim::AtHost {
  std::string out;
  FakeClass fax;
  int dial_result = modemsim::kBusy;
  std::string dialled;
  int hangups = 0;
  void to_dte(std::string_view b) override { out.append(b); }
  CommandHandler* handler_for_class(const std::string& c) override { return c == "2" ? &fax : nullptr; }
  int dial_plain(const std::string& n) override {
    dialled = n;
    return dial_result;
  }
  void hook(bool off) override {
    if (!off) ++hangups;
  }
};

class AtEngineTest : public ::testing::Test {
 protected:
  FakeHost host;
  AtEngine at{host, modemsim::personality_by_name("fax")};
  std::string send(const std::string& s) {
    host.out.clear();
    at.input(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    return host.out;
  }
};

TEST_F(AtEngineTest, AnswersCommandLines) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},                        // echo is on after reset
      {"ATE0\r", "ATE0\r\r\nOK\r\n"},                    // the command itself is still echoed
      {"AT\r", "\r\nOK\r\n"},
      {"at\r", "\r\nOK\r\n"},                            // lower case
      {"ATS7?\r", "\r\n050\r\n\r\nOK\r\n"},              // three digits, like the modems the DTE expects
      {"ATS7=60S7?\r", "\r\n060\r\n\r\nOK\r\n"},
      {"ATS0=2 S0?\r", "\r\n002\r\n\r\nOK\r\n"},         // blanks between commands
      {"ATS300=1\r", "\r\nERROR\r\n"},                   // no such register
      {"ATS7=256\r", "\r\nERROR\r\n"},
      {"ATI3\r", "\r\nKov simulated fax modem\r\n\r\nOK\r\n"},
      {"ATI9\r", "\r\nERROR\r\n"},
      {"AT+FCLASS=?\r", "\r\n0,1,2,2.0\r\n\r\nOK\r\n"},
      {"AT+FCLASS?\r", "\r\n0\r\n\r\nOK\r\n"},
      {"AT+FCLASS=7\r", "\r\nERROR\r\n"},
      {"ATL2M1E0S0=0\r", "\r\nOK\r\n"},                  // the suite's loudspeaker command
      {"AT&F&C1&D2\r", "\r\nOK\r\n"},
      {"AT*Q\r", "\r\nERROR\r\n"},                       // garbage command
      {"AT+XYZ=1\r", "\r\nERROR\r\n"},                   // unknown extended command
      {"ATV0\r", "0\r"},                                 // numeric results
      {"ATQ7\r", "4\r"},
      {"AT+FCLASS=9\r", "4\r"},
      {"ATV1\r", "\r\nOK\r\n"},
      {"ATQ1\r", ""},                                    // quiet: no result at all
      {"ATQ0\r", "\r\nOK\r\n"},
      {"hello\r", ""},                                   // no AT: a modem stays silent
      {"xxAT\r", "\r\nOK\r\n"},                          // leading noise before AT
  };
  for (const auto& c : cases) EXPECT_EQ(send(c.in), c.out) << c.in;
}

TEST_F(AtEngineTest, AssemblesLinesSplitOverReads) {
  send("ATE0\r");
  EXPECT_EQ(send("A"), "");
  EXPECT_EQ(send("TS7"), "");
  EXPECT_EQ(send("?"), "");
  EXPECT_EQ(send("\r"), "\r\n050\r\n\r\nOK\r\n");
  // backspace edits the line; LF is ignored
  EXPECT_EQ(send("ATS7?\x08\x08" "8?\r\n"), "\r\n002\r\n\r\nOK\r\n");
  // A/ repeats the last command line
  EXPECT_EQ(send("A/"), "\r\n002\r\n\r\nOK\r\n");
}

TEST_F(AtEngineTest, RefusesOverlongLinesAndKeepsWorking) {
  send("ATE0\r");
  std::string longline = "AT" + std::string(1000, 'S') + "\r";
  EXPECT_EQ(send(longline), "\r\nERROR\r\n");
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += char((i * 37) & 0xff);
  send(noise);
  send("\r");
  send("ATZ\r");
  EXPECT_EQ(send("AT\r"), "AT\r\r\nOK\r\n");
}

TEST_F(AtEngineTest, ResetRestoresTheFactoryProfile) {
  send("ATE0V0S7=90\r");
  EXPECT_EQ(send("ATZ\r"), "\r\nOK\r\n");  // answered in the restored format
  EXPECT_EQ(send("ATS7?\r"), "ATS7?\r\r\n050\r\n\r\nOK\r\n");
  EXPECT_EQ(at.dtr_mode(), 2);
}

TEST_F(AtEngineTest, PlainDialGivesTheLineOutcome) {
  send("ATE0\r");
  host.dial_result = modemsim::kBusy;
  EXPECT_EQ(send("ATDT555-1234\r"), "\r\nBUSY\r\n");
  EXPECT_EQ(host.dialled, "5551234");
  host.dial_result = modemsim::kNoDialtone;
  EXPECT_EQ(send("ATDP1\r"), "\r\nNO DIALTONE\r\n");
  host.dial_result = modemsim::kNoAnswer;
  EXPECT_EQ(send("ATD1\r"), "\r\nNO ANSWER\r\n");
  EXPECT_EQ(send("ATA\r"), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(send("ATH0\r"), "\r\nOK\r\n");
  EXPECT_EQ(host.hangups, 1);
}

TEST_F(AtEngineTest, HandsClassCommandsToTheSelectedClass) {
  send("ATE0\r");
  EXPECT_EQ(send("AT+FX=1\r"), "\r\nERROR\r\n");  // no class selected: not known
  EXPECT_EQ(send("AT+FCLASS=2\r"), "\r\nOK\r\n");
  EXPECT_EQ(at.fclass(), "2");
  EXPECT_EQ(send("at+fx=1;+fx?\r"), "\r\nOK\r\n");
  ASSERT_GE(host.fax.seen.size(), 3u);
  EXPECT_EQ(host.fax.seen[1], "+FX=1");  // names upper-cased
  EXPECT_EQ(host.fax.seen[2], "+FX?");
  // a pending command holds the result; the class finishes it later
  EXPECT_EQ(send("AT+FDT\r"), "");
  EXPECT_TRUE(at.busy());
  EXPECT_EQ(send("AT\r"), "");  // the DTE must wait
  at.finish(modemsim::kConnect);
  EXPECT_EQ(host.out, "\r\nCONNECT\r\n");
  EXPECT_FALSE(at.busy());
  // a class that takes the line over gets the bytes that follow
  EXPECT_EQ(send("ATD5;+FX\r"), "");
  send("\x10\x03");
  EXPECT_EQ(host.fax.data_in, "\x10\x03");
}

TEST_F(AtEngineTest, AnswersRingsAfterS0AndShowsCallerId) {
  send("ATE0S0=2+VCID=1\r");
  host.out.clear();
  at.ring("5551000", "ALICE");
  EXPECT_NE(host.out.find("\r\nRING\r\n"), std::string::npos);
  EXPECT_NE(host.out.find("NMBR = 5551000\r\n"), std::string::npos);
  EXPECT_NE(host.out.find("NAME = ALICE\r\n"), std::string::npos);
  host.out.clear();
  at.ring("5551000", "ALICE");
  // second ring: no caller ID again, then the answer (no fax class: no carrier)
  EXPECT_EQ(host.out, "\r\nRING\r\n\r\nNO CARRIER\r\n");
}

TEST(Personality, UnknownCommandsMayBeAccepted) {
  FakeHost host;
  auto p = modemsim::personality_by_name("fax");
  p.unknown_is_error = false;
  AtEngine at(host, p);
  std::string s = "ATE0*Q\r";
  at.input(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  EXPECT_EQ(host.out, "ATE0*Q\r\r\nOK\r\n");
  bool known = true;
  modemsim::personality_by_name("nonsense", &known);
  EXPECT_FALSE(known);
  EXPECT_EQ(modemsim::personality_by_name("class1").fclass_list, "0,1");
}

// Class 0 on a line with a clock: a dial (or an answer's training) that the
// DTE's character cuts short ends with NO CARRIER and the line on hook; the
// outcome that was due never comes.
struct DataLine : modemsim::AtHost, modemsim::DataDce::Line {
  std::string out;
  int64_t now = 0;
  std::multimap<int64_t, std::function<void()>> timers;
  std::vector<std::string> events;
  bool up = false, ringing = false;
  modemsim::DataDce dce{*this};
  void to_dte(std::string_view b) override { out.append(b); }
  CommandHandler* handler_for_class(const std::string& c) override { return c == "0" ? &dce : nullptr; }
  void hook(bool) override { up = false; }
  void data_to_dte(std::string_view b) override { out.append(b); }
  int64_t data_now_ms() const override { return now; }
  void data_after(int64_t ms, std::function<void()> fn) override { timers.emplace(now + ms, std::move(fn)); }
  modemsim::DialOutcome data_dial(const std::string&) override { return modemsim::DialOutcome::Answer; }
  bool data_answer() override { return std::exchange(ringing, false); }
  void data_call_state(bool in_call) override {
    up = in_call;
    events.push_back(in_call ? "up" : "down");
  }
  void data_event(const std::string& what) override { events.push_back(what); }
  void run(int64_t ms) {
    for (int64_t end = now + ms; now < end; now += 20)
      while (!timers.empty() && timers.begin()->first <= now) {
        auto fn = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        fn();
      }
  }
};

TEST(DataDial, ACharacterDuringTheDialOrTheAnswerEndsIt) {
  struct Case {
    const char* command;
    bool ringing;
  };
  for (const Case& c : {Case{"ATDT5551234\r", false}, Case{"ATA\r", true}}) {
    SCOPED_TRACE(c.command);
    DataLine line;
    AtEngine at{line, modemsim::personality_by_name("fax")};
    auto send = [&](const std::string& s) {
      line.out.clear();
      at.input(reinterpret_cast<const uint8_t*>(s.data()), s.size());
      return line.out;
    };
    send("ATE0\r");
    line.ringing = c.ringing;
    EXPECT_EQ(send(c.command), "");
    line.run(500);
    EXPECT_EQ(send("x"), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(at.busy());
    EXPECT_FALSE(line.dce.busy());
    line.out.clear();
    line.run(10000);
    EXPECT_EQ(line.out, "");  // no CONNECT of the dial that ended
    EXPECT_FALSE(line.up);
    ASSERT_FALSE(line.events.empty());
    EXPECT_EQ(line.events.back(), "down");
    EXPECT_EQ(send("AT\r"), "\r\nOK\r\n");
  }
}

}  // namespace
