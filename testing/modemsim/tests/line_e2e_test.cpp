// The simulated line driven directly: a call scripted through the control socket from
// the ring to the hang-up, dial outcomes, the modem control lines, and a DTE that
// misbehaves (garbage, vanishing mid-call, never reading).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e_support.h"

namespace {

using e2e::Dte;
using e2e::SimLine;
using modemsim::ControlClient;

using e2e::status_of;

TEST(Line, ScriptsACallFromRingToHangUp) {
  SimLine line(4);
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  e2e::Page page = e2e::make_page(200);
  std::string tif = line.dir() + "/page.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(page, tif));
  ASSERT_TRUE(line.ctl().ok("FAXSEND " + tif));

  Dte dte(line.link());
  ASSERT_TRUE(dte.ok());
  ASSERT_TRUE(dte.command("ATE0+VCID=1", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT+FCLASS=1", "OK\r\n"));
  dte.clear();
  ASSERT_TRUE(line.ctl().ok("RING 5551000 ALICE SMITH"));
  modemsim::LineState ls;
  ASSERT_TRUE(line.ctl().lines(&ls));
  EXPECT_TRUE(ls.ri);   // the first ring is on at once
  EXPECT_FALSE(ls.dcd);
  EXPECT_TRUE(ls.dsr);
  ASSERT_TRUE(dte.expect("NAME = ALICE SMITH\r\n", 3000)) << dte.got();
  EXPECT_NE(dte.got().find("\r\nRING\r\n"), std::string::npos);
  EXPECT_NE(dte.got().find("NMBR = 5551000\r\n"), std::string::npos);

  ASSERT_TRUE(dte.command("ATA", "CONNECT\r\n", 5000)) << dte.got();
  ASSERT_TRUE(line.ctl().lines(&ls));
  EXPECT_TRUE(ls.dcd);
  EXPECT_FALSE(ls.ri);
  EXPECT_EQ(status_of(line, "state"), "call");
  EXPECT_EQ(status_of(line, "far"), "running");

  dte.clear();
  ASSERT_TRUE(line.ctl().ok("HANGUP"));
  EXPECT_TRUE(dte.expect("NO CARRIER\r\n", 3000)) << dte.got();
  ASSERT_TRUE(line.ctl().lines(&ls));
  EXPECT_FALSE(ls.dcd);
  EXPECT_EQ(status_of(line, "state"), "idle");
  EXPECT_EQ(status_of(line, "far"), "done");
  EXPECT_NE(status_of(line, "farstatus"), "0");  // the far end did not get its page through
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
  std::string ev = line.ctl().request("EVENTS");
  EXPECT_NE(ev.find("ringing from 5551000;answer;far end hung up"), std::string::npos) << ev;
}

TEST(Line, DialOutcomesInEachClass) {
  SimLine line(8);
  ASSERT_TRUE(line.ctl().connected());
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  struct Case {
    const char* outcome;
    const char* reply;
  } cases[] = {{"busy", "\r\nBUSY\r\n"},
               {"noanswer", "\r\nNO ANSWER\r\n"},
               {"nodialtone", "\r\nNO DIALTONE\r\n"},
               {"nocarrier", "\r\nNO CARRIER\r\n"}};
  for (const char* cls : {"1", "2", "2.0"}) {
    ASSERT_TRUE(dte.command(std::string("AT+FCLASS=") + cls, "OK\r\n")) << cls;
    for (const auto& c : cases) {
      ASSERT_TRUE(line.ctl().ok(std::string("DIAL ") + c.outcome));
      EXPECT_TRUE(dte.command("ATDT5550199", c.reply, 4000)) << cls << " " << c.outcome << ": " << dte.got();
      EXPECT_EQ(status_of(line, "state"), "idle") << cls << " " << c.outcome;
    }
  }
  EXPECT_EQ(status_of(line, "dialled"), "5550199");
  // a dial string the interpreter cannot take leaves the modem usable
  ASSERT_TRUE(dte.command("AT+FCLASS=1", "OK\r\n"));
  EXPECT_TRUE(dte.command("ATD555|0199", "ERROR\r\n"));
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
}

TEST(Line, Class2DialAnswersWithTheFarEndsReports) {
  SimLine line(8);
  ASSERT_TRUE(line.ctl().connected());
  ASSERT_TRUE(line.ctl().ok("IDENT +49 30 555 0100"));
  ASSERT_TRUE(line.ctl().ok("FARCAPS v27,v29"));
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT+FCLASS=2", "OK\r\n"));
  // what the suite's modem set-up asks
  ASSERT_TRUE(dte.command("AT+FDCC=?", "OK\r\n"));
  EXPECT_NE(dte.got().find("(0,1),(0-5),(0-2),(0-2),(0,1),(0),(0),(0-7)"), std::string::npos);
  ASSERT_TRUE(dte.command("AT+FCR=1", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT+FLID=\"+1 555 0123\"", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT+FDIS=1,5,0,1", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT+FDIS?", "OK\r\n"));
  EXPECT_NE(dte.got().find("1,5,0,1,0,0,0,0"), std::string::npos) << dte.got();
  ASSERT_TRUE(dte.command("ATDT5550100", "OK\r\n", 4000)) << dte.got();
  EXPECT_NE(dte.got().find("+FCON\r\n"), std::string::npos);
  EXPECT_NE(dte.got().find("+FCSI:\"+49 30 555 0100\"\r\n"), std::string::npos) << dte.got();
  EXPECT_NE(dte.got().find("+FDIS:1,3,2,2,1,0,0,0\r\n"), std::string::npos) << dte.got();
  ASSERT_TRUE(dte.command("AT+FDT", "CONNECT\r\n", 4000)) << dte.got();
  EXPECT_NE(dte.got().find("+FDCS:1,3,0,1,0,0,0,0\r\n"), std::string::npos) << dte.got();
  // the DTE gives up: CAN is not page data, the session ends at the end of the page
  dte.clear();
  dte.write(std::string("\x00\x10\x03", 3));
  ASSERT_TRUE(dte.expect("OK\r\n", 3000)) << dte.got();
  ASSERT_TRUE(dte.command("AT+FET=2", "OK\r\n", 4000)) << dte.got();
  EXPECT_NE(dte.got().find("+FPTS:1"), std::string::npos);
  EXPECT_NE(dte.got().find("+FHNG:0"), std::string::npos);
  EXPECT_EQ(status_of(line, "state"), "idle");
  EXPECT_EQ(status_of(line, "farremote"), "+1_555_0123");
}

// Page data as a Class 2 DTE sends it: one-dimensional rows (each after an EOL,
// and a tag bit 1 when the session is two-dimensional), with or without RTC at the
// end, padded to a byte, bits in line order (first bit = bit 0), DLE doubled,
// then a zero byte and DLE ETX.
struct PageCoder {
  bool two_d = false;
  std::string bytes;
  int bit = 0;
  void put(const char* code) {
    for (; *code; ++code) {
      if (bit == 0) bytes += '\0';
      if (*code == '1') bytes.back() = char(bytes.back() | (1 << bit));
      bit = (bit + 1) & 7;
    }
  }
  void eol() {
    put("000000000001");
    if (two_d) put("1");
  }
  void white_row() {
    eol();
    put("010011011");  // white 1728
    put("00110101");   // white 0
  }
  void bar_row() {  // white 800, black 128, white 800
    eol();
    put("011001101"), put("00011011");       // white 768 + 32
    put("000011001000"), put("0000110111");  // black 128 + 0
    put("011001101"), put("00011011");
  }
  std::string finish(bool rtc) {
    if (rtc)
      for (int i = 0; i < 6; ++i) eol();
    std::string out;
    for (char c : bytes) {
      out += c;
      if (c == '\x10') out += c;
    }
    return out + std::string("\x00\x10\x03", 3);
  }
};

// A real Class 2 modem ends the page itself at DLE ETX: when the DTE sent no RTC
// the modem adds it, and the far end gets the last line too; a page that has its
// RTC comes out the same.
TEST(Line, Class2PageEndsAtDleEtxWithOrWithoutRtc) {
  SimLine line(8);
  ASSERT_TRUE(line.ctl().connected());
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT+FCLASS=2", "OK\r\n"));
  e2e::Page want;
  std::string bar(216, '\0');
  for (int x = 800; x < 928; ++x) bar[size_t(x / 8)] |= char(0x80 >> (x % 8));
  for (int y = 0; y < 12; ++y) want.rows.push_back(y % 3 == 2 ? bar : std::string(216, '\0'));
  struct Case {
    bool two_d, rtc;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    std::string what = std::string(c.two_d ? "2D" : "1D") + (c.rtc ? " with RTC" : " without RTC");
    std::string rx = line.dir() + "/far-" + std::to_string(&c - cases) + ".tif";
    ASSERT_TRUE(line.ctl().ok("FAXRECV " + rx));
    ASSERT_TRUE(dte.command(c.two_d ? "AT+FDIS=1,5,0,2,1" : "AT+FDIS=1,5,0,2,0", "OK\r\n")) << what;
    ASSERT_TRUE(dte.command("ATDT5550100", "OK\r\n", 4000)) << what << ": " << dte.got();
    ASSERT_TRUE(dte.command("AT+FDT", "CONNECT\r\n", 4000)) << what << ": " << dte.got();
    EXPECT_NE(dte.got().find(c.two_d ? "+FDCS:1,5,0,2,1," : "+FDCS:1,5,0,2,0,"), std::string::npos) << dte.got();
    PageCoder page{c.two_d};
    for (const auto& row : want.rows) row == bar ? page.bar_row() : page.white_row();
    dte.clear();
    dte.write(page.finish(c.rtc));
    ASSERT_TRUE(dte.expect("OK\r\n", 3000)) << what << ": " << dte.got();
    ASSERT_TRUE(dte.command("AT+FET=2", "OK\r\n", 4000)) << what << ": " << dte.got();
    EXPECT_NE(dte.got().find("+FHNG:0"), std::string::npos) << what << ": " << dte.got();
    std::string st = line.ctl().request("WAIT farend 5000", 7000);
    EXPECT_EQ(ControlClient::field(st, "farstatus"), "0") << what << ": " << st;
    EXPECT_EQ(ControlClient::field(st, "farpages"), "1") << what << ": " << st;
    auto got = e2e::read_tiff(rx);
    ASSERT_EQ(got.size(), 1u) << what;
    EXPECT_EQ(e2e::compare(want, got[0]), "") << what;
  }
}

// A far end given no file (no FAXRECV) still takes the page, into a scratch
// file under $TMPDIR that no name holds: neither the call's end nor a kill of
// the simulator during a page leaves a file behind, there or in /tmp.
TEST(Line, AFarEndWithoutAFileLeavesNoFileBehind) {
  namespace fs = std::filesystem;
  const auto ours = [](const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("modemsim", 0) == 0) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // What a simulator left in /tmp: names that were not there before and stay
  // (another simulator's scratch name lives for an instant only).
  const std::vector<std::string> in_tmp = ours("/tmp");
  const auto left_in_tmp = [&] {
    std::vector<std::string> left;
    for (const std::string& n : ours("/tmp"))
      if (!std::binary_search(in_tmp.begin(), in_tmp.end(), n)) left.push_back(n);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::erase_if(left, [](const std::string& n) { return !fs::exists(fs::path("/tmp") / n); });
    return left;
  };
  std::string tmpl = (fs::temp_directory_path() / "kovms-tmpdir.XXXXXX").string();
  const fs::path tmpdir = mkdtemp(tmpl.data());
  const char* was = std::getenv("TMPDIR");
  const std::string saved = was ? was : "";
  setenv("TMPDIR", tmpdir.c_str(), 1);
  {
    SimLine line(8);
    if (was) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_TRUE(line.ctl().connected()) << line.log();
    Dte dte(line.link());
    ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
    ASSERT_TRUE(dte.command("AT+FCLASS=2", "OK\r\n"));
    PageCoder page{false};
    for (int y = 0; y < 12; ++y) page.white_row();
    const std::string data = page.finish(true);
    for (bool kill : {false, true}) {
      const char* what = kill ? "killed during the page" : "a whole page";
      ASSERT_TRUE(dte.command("ATDT5550100", "OK\r\n", 4000)) << what << ": " << dte.got();
      ASSERT_TRUE(dte.command("AT+FDT", "CONNECT\r\n", 4000)) << what << ": " << dte.got();
      if (kill) {
        dte.write(data.substr(0, data.size() / 2));
        line.kill_now();
        ASSERT_TRUE(e2e::wait_until([&] { return line.exited(); }, 5000));
        break;
      }
      dte.clear();
      dte.write(data);
      ASSERT_TRUE(dte.expect("OK\r\n", 3000)) << what << ": " << dte.got();
      ASSERT_TRUE(dte.command("AT+FET=2", "OK\r\n", 4000)) << what << ": " << dte.got();
      const std::string st = line.ctl().request("WAIT farend 5000", 7000);
      EXPECT_EQ(ControlClient::field(st, "farstatus"), "0") << st;
      EXPECT_EQ(ControlClient::field(st, "farpages"), "1") << st;
      EXPECT_EQ(ours(tmpdir), std::vector<std::string>{}) << what;
      EXPECT_EQ(left_in_tmp(), std::vector<std::string>{}) << what;
    }
  }
  EXPECT_EQ(ours(tmpdir), std::vector<std::string>{});
  EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
  fs::remove_all(tmpdir);
}

// A Class 2 DTE that is slow after CONNECT (a starved program): the line waits
// for its DC2 or its page data, so a fault set at line time after the training
// strikes in the page, as it does when the DTE is quick, whatever the DTE's delay.
TEST(Line, Class2LineWaitsForTheDteAfterConnect) {
  for (bool send : {true, false}) {
    const char* what = send ? "sending" : "receiving";
    SimLine line(8);
    ASSERT_TRUE(line.ctl().connected());
    ASSERT_TRUE(line.ctl().ok("FAULT hangup at CFR 1000"));
    Dte dte(line.link());
    ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
    ASSERT_TRUE(dte.command("AT+FCLASS=2", "OK\r\n"));
    PageCoder page;
    for (int y = 0; y < 400; ++y) y % 3 == 2 ? page.bar_row() : page.white_row();
    if (send) {
      ASSERT_TRUE(dte.command("ATDT5550100", "OK\r\n", 4000)) << dte.got();
      ASSERT_TRUE(dte.command("AT+FDT", "CONNECT\r\n", 4000)) << dte.got();
    } else {
      std::string tif = line.dir() + "/caller.tif";
      ASSERT_TRUE(e2e::write_fax_tiff(e2e::make_page(600, 3), tif));
      ASSERT_TRUE(line.ctl().ok("FAXSEND " + tif));
      ASSERT_TRUE(line.ctl().ok("RING 5559876"));
      ASSERT_TRUE(dte.expect("RING", 4000)) << dte.got();
      ASSERT_TRUE(dte.command("ATA", "OK\r\n", 6000)) << dte.got();
      ASSERT_TRUE(dte.command("AT+FDR", "CONNECT\r\n", 6000)) << dte.got();
    }
    // 1.5 s of real time is 12 s of this line's time, far past the fault's moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(status_of(line, "state"), "call") << what << ": " << line.log();
    dte.clear();
    // The page goes (or is asked for with DC2); the fault ends it, with DLE ETX
    // first where the modem was sending page data.
    dte.write(send ? page.finish(true) : std::string("\x12"));
    ASSERT_TRUE(dte.expect("+FHNG:50", 10000)) << what << ": " << dte.got();
    if (!send) {
      EXPECT_NE(dte.got().find("\x10\x03"), std::string::npos) << what;
    }
  }
}

// A hold at the second page's confirmation: the first page's goes by, the
// DTE's answer to the second comes whole, and the DTE's next command is
// taken but not answered until the hold is released; a hold armed and not
// met is taken back the same way.
TEST(Line, HoldAtAFrameKeepsTheDtesNextCommandUnanswered) {
  SimLine line(8);
  ASSERT_TRUE(line.ctl().connected());
  ASSERT_TRUE(line.ctl().ok("FAXRECV " + line.dir() + "/far.tif"));
  EXPECT_EQ(line.ctl().request("FAULT hold at MCF 0").rfind("ERR", 0), 0u);
  ASSERT_TRUE(line.ctl().ok("FAULT hold at MCF 2"));
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT+FCLASS=2", "OK\r\n"));
  ASSERT_TRUE(dte.command("ATDT5550100", "OK\r\n", 4000)) << dte.got();
  for (int p = 1; p <= 2; ++p) {
    ASSERT_TRUE(dte.command("AT+FDT", "CONNECT\r\n", 4000)) << p << ": " << dte.got();
    PageCoder page;
    for (int y = 0; y < 40; ++y) page.white_row();
    dte.clear();
    dte.write(page.finish(true));
    ASSERT_TRUE(dte.expect("OK\r\n", 3000)) << p << ": " << dte.got();
    ASSERT_TRUE(dte.command(p == 2 ? "AT+FET=2" : "AT+FET=0", "OK\r\n", 4000)) << p << ": " << dte.got();
    EXPECT_NE(dte.got().find("+FPTS:1"), std::string::npos) << p << ": " << dte.got();
  }
  dte.clear();
  dte.write("ATH\r");
  std::string st = line.ctl().request("WAIT held 10000", 12000);
  ASSERT_EQ(st.rfind("OK", 0), 0u) << st;
  EXPECT_NE(line.ctl().request("EVENTS").find("held H"), std::string::npos);
  EXPECT_EQ(dte.got(), "");  // taken, never to be answered
  ASSERT_TRUE(line.ctl().ok("RELEASE"));
  EXPECT_TRUE(dte.command("AT", "OK\r\n")) << dte.got();
  EXPECT_EQ(line.ctl().request("RELEASE").rfind("ERR", 0), 0u);
  ASSERT_TRUE(line.ctl().ok("FAULT hold at EOP"));
  ASSERT_TRUE(line.ctl().ok("RELEASE"));  // armed, taken back
}

TEST(Line, DtrDropEndsTheCall) {
  SimLine line(4);
  ASSERT_TRUE(line.ctl().connected());
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0+FCLASS=1", "OK\r\n"));
  ASSERT_TRUE(dte.command("ATD123", "CONNECT\r\n", 30000)) << dte.got();
  EXPECT_EQ(status_of(line, "state"), "call");
  ASSERT_TRUE(line.ctl().set_dtr(false));
  EXPECT_EQ(status_of(line, "state"), "idle");
  modemsim::LineState ls;
  ASSERT_TRUE(line.ctl().lines(&ls));
  EXPECT_FALSE(ls.dtr);
  EXPECT_FALSE(ls.dcd);
  ASSERT_TRUE(line.ctl().set_dtr(true));
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
}

// Waits until the line clock has run `ms` of line time from now, at its own pace however
// busy the machine is (false after 10 s of real time).
bool wait_line_ms(SimLine& line, long ms) {
  long start = std::stol("0" + status_of(line, "linems"));
  return e2e::wait_until([&] { return std::stol("0" + status_of(line, "linems")) >= start + ms; }, 10000, 10);
}

// Waits until the simulator's state is `state` (false after 10 s of real time).
bool wait_state(SimLine& line, const std::string& state) {
  for (int i = 0; i < 1000; ++i) {
    if (status_of(line, "state") == state) return true;
    usleep(10000);
  }
  return false;
}

// What the data peer received, once something came (or after `ms`).
std::string peer_received(SimLine& line, int ms = 3000) {
  std::string all;
  e2e::wait_until(
      [&] {
        std::string r = line.ctl().request("DATARECV");
        if (r.size() > 3) all += r.substr(3);
        return !all.empty();
      },
      ms, 20);
  return all;
}

TEST(Line, DataCallEscapesToCommandModeAndBack) {
  SimLine line(8);  // the guard time of S12=50 is 1 s of line time, 125 ms here
  ASSERT_TRUE(line.ctl().connected());
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  EXPECT_TRUE(dte.command("ATO", "NO CARRIER\r\n")) << dte.got();  // no call to return to
  ASSERT_TRUE(dte.command("ATD5550123", "CONNECT\r\n", 5000)) << dte.got();
  modemsim::LineState ls;
  ASSERT_TRUE(line.ctl().lines(&ls));
  EXPECT_TRUE(ls.dcd);
  EXPECT_EQ(status_of(line, "state"), "call");

  // on line, both ways; "AT" is data now, and pluses without the guard times too
  dte.clear();
  dte.write("hello AT\r");
  EXPECT_EQ(peer_received(line), "hello\\x20AT\\x0D");
  ASSERT_TRUE(line.ctl().ok("DATASEND from far\\r\\n"));
  EXPECT_TRUE(dte.expect("from far\r\n", 2000)) << dte.got();
  dte.clear();
  dte.write("x+++y");
  EXPECT_EQ(peer_received(line), "x+++y");
  ASSERT_TRUE(wait_line_ms(line, 2000));  // twice the guard time
  EXPECT_EQ(dte.got().find("OK"), std::string::npos) << dte.got();

  // the escape: silence, +++, silence; the call is held
  ASSERT_TRUE(wait_line_ms(line, 1200));
  dte.clear();
  dte.write("+++");
  ASSERT_TRUE(dte.expect("\r\nOK\r\n", 2000)) << dte.got();
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
  ASSERT_TRUE(line.ctl().lines(&ls));
  EXPECT_TRUE(ls.dcd);
  ASSERT_TRUE(line.ctl().ok("DATASEND held"));  // kept until the modem is on line again
  ASSERT_TRUE(wait_line_ms(line, 1000));
  EXPECT_EQ(dte.got().find("held"), std::string::npos);
  ASSERT_TRUE(dte.command("ATO", "CONNECT\r\nheld", 2000)) << dte.got();
  peer_received(line, 200);
  dte.write("back");
  EXPECT_EQ(peer_received(line), "back");

  // the far end hangs up
  dte.clear();
  ASSERT_TRUE(line.ctl().ok("HANGUP"));
  EXPECT_TRUE(dte.expect("NO CARRIER\r\n", 2000)) << dte.got();
  EXPECT_EQ(status_of(line, "state"), "idle");
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
  EXPECT_NE(line.ctl().request("DATASEND x").find("ERR"), std::string::npos);
}

TEST(Line, AnsweredDataCallEndsWithATHOrHeldByDtrDrop) {
  SimLine line(8);
  ASSERT_TRUE(line.ctl().connected());
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0&D1", "OK\r\n"));
  ASSERT_TRUE(line.ctl().ok("RING 5551000"));
  ASSERT_TRUE(dte.expect("RING\r\n", 3000));
  ASSERT_TRUE(dte.command("ATA", "CONNECT\r\n", 5000)) << dte.got();
  EXPECT_EQ(status_of(line, "state"), "call");
  // &D1: dropping DTR returns to command mode and keeps the call
  dte.clear();
  ASSERT_TRUE(line.ctl().set_dtr(false));
  ASSERT_TRUE(dte.expect("OK\r\n", 2000)) << dte.got();
  ASSERT_TRUE(line.ctl().set_dtr(true));
  EXPECT_EQ(status_of(line, "state"), "call");
  ASSERT_TRUE(dte.command("ATH", "OK\r\n"));
  EXPECT_EQ(status_of(line, "state"), "idle");
  std::string ev = line.ctl().request("EVENTS");
  EXPECT_NE(ev.find("answer (data);data call connected;DTR dropped;escape to command mode;hang up"),
            std::string::npos) << ev;

  // a dial cut short by DTR (&D2) or by the far end leaves the modem usable
  ASSERT_TRUE(dte.command("AT&D2", "OK\r\n"));
  ASSERT_TRUE(line.ctl().ok("DIAL noanswer"));
  dte.clear();
  dte.write("ATD5550123\r");
  ASSERT_TRUE(wait_state(line, "dialing"));
  ASSERT_TRUE(line.ctl().set_dtr(false));
  EXPECT_TRUE(dte.expect("NO CARRIER\r\n", 2000)) << dte.got();
  ASSERT_TRUE(line.ctl().set_dtr(true));
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
  dte.clear();
  dte.write("ATD5550123\r");
  ASSERT_TRUE(wait_state(line, "dialing"));
  ASSERT_TRUE(line.ctl().ok("HANGUP"));
  EXPECT_TRUE(dte.expect("NO CARRIER\r\n", 2000)) << dte.got();
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
  ASSERT_TRUE(wait_line_ms(line, 10000));  // past the dial's own end (8 s): nothing more comes
  EXPECT_TRUE(dte.command("AT", "OK\r\n"));
  EXPECT_EQ(dte.got(), "\r\nOK\r\n");
  EXPECT_EQ(status_of(line, "state"), "idle");
}

TEST(Line, RepliesMayComeInPieces) {
  SimLine line(4);
  ASSERT_TRUE(line.ctl().connected());
  ASSERT_TRUE(line.ctl().ok("REPLIES 2 40"));
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  dte.clear();
  dte.write("ATS7?\r");
  ASSERT_TRUE(dte.expect("\r\n0", 2000));
  EXPECT_EQ(dte.got().find("OK"), std::string::npos);  // the rest is still on its way
  ASSERT_TRUE(dte.expect("\r\n050\r\n\r\nOK\r\n", 3000)) << dte.got();
}

TEST(Line, SurvivesAMisbehavingDte) {
  SimLine line(4);
  ASSERT_TRUE(line.ctl().connected());
  {
    Dte dte(line.link());
    // garbage of every byte value, and over-long lines
    std::string junk;
    for (int i = 0; i < 65536; ++i) junk += char((i * 131 + (i >> 8)) & 0xff);
    dte.write(junk, 5000);
    dte.write("\r" + std::string(5000, 'A') + "\r", 5000);
    dte.write("\rATZ\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dte.clear();
    EXPECT_TRUE(dte.command("ATE0", "OK\r\n", 30000)) << dte.got().size();
    EXPECT_EQ(status_of(line, "state"), "idle");
    // vanish in the middle of a call
    ASSERT_TRUE(dte.command("AT+FCLASS=1", "OK\r\n"));
    ASSERT_TRUE(dte.command("ATD123", "CONNECT\r\n", 30000)) << dte.got();
  }
  EXPECT_TRUE(line.ctl().ok("STATUS"));
  // the serial layer hangs up with DTR; the next program finds a working modem
  ASSERT_TRUE(line.ctl().set_dtr(false));
  ASSERT_TRUE(line.ctl().set_dtr(true));
  {
    Dte dte(line.link());
    dte.write("\r");
    EXPECT_TRUE(dte.command("ATZ", "OK\r\n", 30000)) << dte.got();
    // a DTE that never reads: the simulator drops what it cannot deliver and stays responsive
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "ATI3\r";
    dte.write(many, 8000);
    // It still answers its control socket: a simulator blocked on the full
    // line would never answer (the bound is for a starved machine).
    std::string st = line.ctl().request("STATUS", 30000);
    EXPECT_EQ(st.rfind("OK", 0), 0u) << st;
  }
  Dte again(line.link());
  // drain what is left on the line, then talk again
  again.expect("never", 500);
  EXPECT_TRUE(again.command("AT", "OK\r\n", 30000));
  EXPECT_TRUE(line.alive());
}

}  // namespace
