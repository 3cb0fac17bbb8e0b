// PBX transfer: the call-progress verdicts from timed silence reports and
// events (families 3, 8, 9), and whole transfers against a scripted modem.
#include "cm_fixture.h"
#include "cmport.h"
#include "vpvoice.h"

#include <algorithm>

namespace {

// Checks how the modem's timed reports become a transfer verdict, first by feeding the VP_pbx
// functions made-up clock values, then by running whole transfers against canned modem replies.
// The timings live in the shared OM_global, so each test has them set afresh before it changes
// one: the verdict tests call PbxSettings themselves, the Pbx fixture does it in SetUp.
void PbxSettings() {
  OM_global.TIMESILENCE = 1500;
  OM_global.TIMERINGSTART = 3000;
  OM_global.TIMERINGEND = 7000;
  OM_global.TIMENODIALTONE = 6000;
  // In seconds, unlike the millisecond timings above: the time check below gives its verdict at
  // 15001 ms.
  OM_global.TIMEFORRING = 15;
  OM_global.DOUBLERING = 0;
  OM_global.NUMHOOKFLASH = 0;
  OM_global.PBXVERSION = 0;
  OM_global.TIMEHOOKFLASHDELAY = 0;
}

struct Report {
  DWORD after;  // ms since the previous report
  char code;
};

// Runs the reports; the verdict of the first that gives one, and its index.
SHORT Judge(SHORT family, const std::vector<Report>& reports, int* at = nullptr) {
  PBXPROGRESS p;
  DWORD now = 100000;
  VP_pbxstart(&p, family, now);
  for (size_t i = 0; i < reports.size(); ++i) {
    // Reports carry gaps, but VP_pbxreport takes the absolute time, so the gaps are summed.
    now += reports[i].after;
    SHORT v = VP_pbxreport(0, &p, reports[i].code, now);
    if (v) {
      if (at) *at = static_cast<int>(i);
      return v;
    }
  }
  return 0;
}

TEST(PbxVerdict, FromTimedReports) {
  PbxSettings();
  // A 4000 ms gap lies between TIMERINGSTART and TIMERINGEND and counts as a ring; the six 1000 ms
  // gaps after it are under TIMESILENCE and add up to TIMENODIALTONE (6000), so the verdict falls
  // at index 6.
  std::vector<Report> ring_then_silence = {{4000, 'q'}, {1000, 'q'}, {1000, 'q'}, {1000, 'q'},
                                           {1000, 'q'}, {1000, 'q'}, {1000, 'q'}};
  // The same gaps under two codes: in family 3 only 's' can lead to the no-dial-tone verdict.
  std::vector<Report> silence_s(7, Report{1000, 's'});
  std::vector<Report> silence_q(7, Report{1000, 'q'});
  struct Case {
    const char* what;
    SHORT family;
    std::vector<Report> reports;
    SHORT verdict;
    int at;
  } cases[] = {
      {"silent after ring-back", 3, ring_then_silence, PBX_SILENT, 6},
      {"no dial tone at s", 3, silence_s, PBX_NODIALTONE, 6},
      {"q never gives no dial tone", 3, silence_q, 0, -1},
      {"family 8: silence before ring-back", 8, silence_q, PBX_SILENT, 5},
      {"long hello", 3, {{8000, 'q'}}, PBX_ANSWERED, 0},
      {"short hello twice", 9, {{2000, 'q'}, {2000, 'q'}}, PBX_ANSWERED, 1},
      {"no ring within 7 s of a ring-back", 3, {{4000, 'q'}, {7500, 'q'}}, PBX_SILENT, 1},
      {"rings go on", 3, {{4000, 'q'}, {4000, 'q'}, {4000, 'q'}}, 0, -1},
  };
  for (const Case& c : cases) {
    // Judge leaves this untouched when no report gives a verdict, so -1 stands for none.
    int at = -1;
    EXPECT_EQ(Judge(c.family, c.reports, &at), c.verdict) << c.what;
    EXPECT_EQ(at, c.at) << c.what;
  }
}

TEST(PbxVerdict, DoubleRingNeedsTwoRingIntervalsInARow) {
  PbxSettings();
  OM_global.DOUBLERING = 1;
  PBXPROGRESS p;
  VP_pbxstart(&p, 3, 0);
  VP_pbxreport(0, &p, 'q', 4000);
  VP_pbxreport(0, &p, 'q', 5000);  // silence restarts the count
  // The gaps are 4000, 1000, 4000 and 4000: the short second one breaks the run, so only the
  // fourth report makes two rings in a row.
  VP_pbxreport(0, &p, 'q', 9000);
  EXPECT_EQ(p.confirmed, 0);
  VP_pbxreport(0, &p, 'q', 13000);
  EXPECT_EQ(p.confirmed, 1);
}

TEST(PbxVerdict, EventsAndTimeChecks) {
  PbxSettings();
  PBXPROGRESS p3, p8;
  VP_pbxstart(&p3, 3, 0);
  VP_pbxstart(&p8, 8, 0);
  // Family 3 starts out as timed out, so a watch that ends without a verdict already holds its
  // result; family 8 starts at 0, which its transfer has to turn into a time-out.
  EXPECT_EQ(p3.verdict, PBX_TIMEOUT);
  EXPECT_EQ(p8.verdict, 0);
  struct { char code; SHORT f3, f8; } events[] = {
      {'#', 14, 14}, {'*', 13, 13}, {'b', 17, 17}, {'h', 17, 17}, {'H', 17, 17}, {'d', 17, 0}, {'x', 0, 0}};
  for (auto& e : events) {
    EXPECT_EQ(VP_pbxevent(&p3, e.code), e.f3) << e.code;
    EXPECT_EQ(VP_pbxevent(&p8, e.code), e.f8) << e.code;
  }
  // No ring-back within TIMEFORRING: answered (not in family 8).
  EXPECT_EQ(VP_pbxtimecheck(0, &p3, 30, 15001), PBX_ANSWERED);
  // 15001 ms is just past TIMEFORRING, yet family 8 waits on until the 30 s limit passed in.
  EXPECT_EQ(VP_pbxtimecheck(0, &p8, 30, 15001), 0);
  EXPECT_EQ(VP_pbxtimecheck(0, &p8, 30, 30001), PBX_TIMEOUT);
}

TEST(PbxVerdict, LogKeepsTheFirstHundred) {
  PbxSettings();
  PBXPROGRESS p;
  VP_pbxstart(&p, 3, 0);
  // Every gap is 4000 ms, a ring, and the 50 reports beyond the log's size must neither raise the
  // count nor write past the array.
  for (int i = 1; i <= 150; ++i) VP_pbxreport(0, &p, 'q', static_cast<DWORD>(i) * 4000);
  EXPECT_EQ(p.count, PBX_LOGSIZE);
  EXPECT_EQ(p.intervals[99], 4000);
}

class Pbx : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
    RVP_devinitdata(ctx_);
    // Comes after the family's init so that these timings are the ones in force.
    PbxSettings();
  }
  // Compares first occurrences only, and is false when either command was never sent.
  bool Before(const std::string& a, const std::string& b) {
    auto c = modem_.commands();
    auto ia = std::find(c.begin(), c.end(), a), ib = std::find(c.begin(), c.end(), b);
    return ia != c.end() && ib != c.end() && ia < ib;
  }
};

TEST_F(Pbx, Family3ToneMethodAcceptedByHash) {
  modem_.on("AT#VRX", "CONNECT\r\n\x10q\x10#\x10\x03VCON\r\n");
  WORD status = 0;
  // Family 3 sends the digits and # one AT#VTS at a time and drops the P.
  ASSERT_EQ(RVP_devcallpbx(ctx_, "12,3#P", 30, &status), 0);
  EXPECT_EQ(status, PBX_ACCEPTED);
  for (const char* c : {"AT#CLS=8", "AT#VBT=1", "AT#VSP=1", "AT#VTS=!", "AT#VTS=1", "AT#VTS=2", "AT#VTS=3",
                        "AT#VTS=#", "AT#VBS=8", "AT#BDR=48", "ATH", "AT#VSP=55"})
    EXPECT_TRUE(modem_.received(c)) << c;
  EXPECT_FALSE(modem_.received("AT#VTS=P"));
  EXPECT_TRUE(Before("AT#VTS=3", "AT#VTS=#"));
  EXPECT_TRUE(modem_.saw("A"));
  EXPECT_FALSE(modem_.received("ATX4"));
}

TEST_F(Pbx, Family9BusyTakesTheCallerBackWithTwoFlashes) {
  PP_devinitdata(ctx_);
  OM_global.NUMHOOKFLASH = 1;
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x10
  // escape.
  modem_.on("AT#VRX", "CONNECT\r\n\x10" "b\x10\x03VCON\r\n");
  WORD status = 0;
  ASSERT_EQ(PP_devcallpbx(ctx_, "2P", 30, &status), 0);
  EXPECT_EQ(status, PBX_BUSY);
  EXPECT_TRUE(modem_.received("AT#VTS=P"));  // family 9 sends every character
  auto c = modem_.commands();
  // One flash starts the transfer and two take the caller back.
  EXPECT_EQ(std::count(c.begin(), c.end(), "AT#VTS=!"), 3);
  EXPECT_FALSE(modem_.received("ATH"));
  EXPECT_TRUE(modem_.received("AT#VBS=4"));
}

// Family 8 ends a detection without a verdict with 0: the caller is taken back.
TEST_F(Pbx, Family8NoVerdictIsATimeOut) {
  UP_devinitdata(ctx_);
  // DLE ETX closes the receive with no report before it.
  modem_.on("AT#VRX", "CONNECT\r\n\x10\x03");
  WORD status = 0;
  ASSERT_EQ(UP_devcallpbx(ctx_, "25", 30, &status), 0);
  EXPECT_EQ(status, PBX_TIMEOUT);
  // Flash and extension go in one dial command even though PBXVERSION is 0; the semicolon keeps
  // the modem in command mode.
  EXPECT_TRUE(modem_.received("ATDT!25;"));
  EXPECT_TRUE(modem_.received("ATDT!;"));
  EXPECT_TRUE(modem_.received("ATX4"));
  EXPECT_TRUE(modem_.received("AT#VSP=55"));
}

TEST_F(Pbx, BadNumbersAndFailures) {
  // A marker value that shows whether the call wrote to status.
  WORD status = 77;
  for (const char* bad : {"12\r", "12;ATH", "1234567890123456789012345678901234567890123456789012345678901234567890123"})
    EXPECT_EQ(RVP_devcallpbx(ctx_, bad, 30, &status), VPERR_BADINPUT) << bad;
  // The number is checked before anything goes to the modem, so a CR or semicolon cannot slip a
  // second command into the dial string.
  EXPECT_TRUE(modem_.commands().empty());
  // A refused command: the owed one is still paid; status stays unwritten.
  modem_.on("AT#VTS=!", "ERROR\r\n");
  EXPECT_EQ(RVP_devcallpbx(ctx_, "12", 30, &status), CMERR_NORESPONSE);
  EXPECT_EQ(status, 77);
  EXPECT_TRUE(modem_.received("AT#VSP=55"));
}

TEST_F(Pbx, UnsetTimingsGetDefaults) {
  OM_global.TIMESILENCE = OM_global.TIMERINGSTART = OM_global.TIMERINGEND = 0;
  OM_global.TIMENODIALTONE = OM_global.TIMEFORRING = 0;
  modem_.on("AT#VRX", "CONNECT\r\n\x10*\x10\x03");
  WORD status = 0;
  ASSERT_EQ(RVP_devcallpbx(ctx_, "7", 30, &status), 0);
  EXPECT_EQ(status, PBX_REFUSED);
  // The defaults are stored back in OM_global itself, so later calls see them too.
  EXPECT_EQ(OM_global.TIMERINGSTART, 3000);
  EXPECT_EQ(OM_global.TIMEFORRING, 15);
}

}  // namespace
