// The modem layer against the modem simulator: COM1 is the simulated line,
// its control lines come through the simulator's control socket, and the
// far end is scripted there. These run on the real clock (the simulated line
// is sped up); the time-outs themselves are covered on the virtual clock by
// the unit tests.
#include "cm_simline.h"

#include <cstring>

namespace {

class SimLine : public cmtest::SimLineTest {
 protected:
  // The line sped up 32 times, the port open.
  void Start(const char* personality) {
    ASSERT_NO_FATAL_FAILURE(StartLine(32, personality));
    ASSERT_EQ(CM_devopen(ctx_), 0);
  }
};

TEST_F(SimLine, PortOpensAndControlLinesComeFromTheSimulator) {
  ASSERT_NO_FATAL_FAILURE(Start("fax"));
  EXPECT_EQ(CM_checkmodem(ctx_), 0);
  SHORT carrier = -1;
  EXPECT_EQ(CM_devcarrier(ctx_, &carrier), 0);
  EXPECT_EQ(carrier, 0);
  // Dropping DTR reaches the simulated modem.
  EXPECT_EQ(CM_devswitchdtr(ctx_, 1), 0);
  EXPECT_NE(Request("LINES").find("DTR=0"), std::string::npos);
  EXPECT_EQ(CM_devswitchdtr(ctx_, 0), 0);
  EXPECT_NE(Request("LINES").find("DTR=1"), std::string::npos);
  EXPECT_EQ(CM_devsetcommparm(ctx_, 38400, CM_FLOWXONXOFF), 0);
  EXPECT_EQ(CM_devsetcommparm(ctx_, 19200, CM_FLOWRTSCTS), 0);
  EXPECT_EQ(CM_checkmodem(ctx_), 0);
}

struct Identity {
  const char* personality;
  int faxclass;
  SHORT cls;
};

class Identify : public SimLine {};

TEST_F(Identify, Class1Class2AndClass20ModemsAreIdentifiedAndInitialised) {
  const Identity cases[] = {
      {"class1", 0, 1},  // offers 0 and 1
      {"class2", 0, 2},  // offers 0, 2 and 2.0
      {"fax", 0, 1},     // offers 0, 1, 2 and 2.0: automatic takes class 1
      {"fax", 2, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.personality) + " FAXCLASS=" + std::to_string(k.faxclass));
    ASSERT_NO_FATAL_FAILURE(Start(k.personality));
    install_.Settings("XONXOFF=1\r\nFAXCLASS=" + std::to_string(k.faxclass) + "\r\n");
    std::strcpy(CM_settings.INITSTRING, "AT&F");
    std::strcpy(CM_settings.FAXNUMBER, "+1 555 0100");
    ASSERT_EQ(CM_initmodem(ctx_), 0) << install_.Trace();
    EXPECT_EQ(CM_session.CM_class, k.cls);
    EXPECT_EQ(CM_session.CM_reversebits, k.cls == 2 ? 1 : 0);
    EXPECT_EQ(CM_flowmode, CM_FLOWXONXOFF);
    EXPECT_EQ(CM_settings.waitcarrier, 50);  // the simulated modem's S7
    if (k.cls == 1) {
      // +FTM=?/+FRM=? list every modulation up to V.17 at 14400: the last of the table
      EXPECT_EQ(CM_session.C1_recvindex, 12);
      EXPECT_EQ(CM_session.C1_sendindex, 12);
    }
    EXPECT_EQ(CM_session.CM_maxfaxsendrate, 5);  // 14400 both ways
    EXPECT_EQ(CM_session.CM_maxfaxrecvrate, 5);
    EXPECT_NE(Request("STATUS").find(k.cls == 1 ? "class=1" : "class=2"), std::string::npos);
    char classes[40], ati[40], a1[40], a3[40], a6[40], a4[40];
    EXPECT_EQ(CM_modeminfo(ctx_, classes, ati, a1, a3, a6, a4, 40), 0);
    EXPECT_NE(std::string(classes).find(k.cls == 1 ? '1' : '2'), std::string::npos) << classes;
    TearDown();
  }
}

TEST_F(SimLine, Class2DialOutcomes) {
  ASSERT_NO_FATAL_FAILURE(Start("class2"));
  ASSERT_EQ(CM_initmodem(ctx_), 0) << install_.Trace();
  ASSERT_EQ(CM_session.CM_class, 2);
  struct Case {
    const char* outcome;
    ULERROR rc;
  } cases[] = {
      {"busy", CMERR_BUSY},
      {"nocarrier", CMERR_DIALNOCARRIER},
      {"noanswer", CMERR_NOANSWER},
      {"nodialtone", CMERR_DIALTONE},
      {"answer", 0},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(Request(std::string("DIAL ") + k.outcome), "OK");
    EXPECT_EQ(C2_dial(ctx_, "555|0100"), k.rc) << k.outcome;
  }
  EXPECT_NE(Request("STATUS").find("dialled=5550100"), std::string::npos);
  SHORT carrier = 0;
  EXPECT_EQ(CM_devcarrier(ctx_, &carrier), 0);
  EXPECT_EQ(carrier, 1);  // the call is up
  EXPECT_EQ(CM_hangup(ctx_), 0);
}

TEST_F(SimLine, Class1DialOutcomes) {
  ASSERT_NO_FATAL_FAILURE(Start("class1"));
  ASSERT_EQ(CM_initmodem(ctx_), 0) << install_.Trace();
  ASSERT_EQ(CM_session.CM_class, 1);
  struct Case {
    const char* outcome;
    ULERROR rc;
  } cases[] = {
      {"busy", CMERR_BUSY},
      {"nocarrier", 0},  // class 1 goes on after NO CARRIER
      {"noanswer", CMERR_NOANSWER},
      {"nodialtone", CMERR_DIALTONE},
      {"answer", 0},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(Request(std::string("DIAL ") + k.outcome), "OK");
    EXPECT_EQ(C1_dial(ctx_, "5550100"), k.rc) << k.outcome;
  }
  EXPECT_EQ(CM_hangup(ctx_), 0);
}

TEST_F(SimLine, UserAbortEndsADialWait) {
  // The line at its own speed: the 8 s until NO ANSWER leave room for the
  // twenty looks before the press on a loaded machine (sped up, the answer
  // came first).
  ASSERT_NO_FATAL_FAILURE(StartLine(1, "class2"));
  ASSERT_EQ(CM_devopen(ctx_), 0);
  ASSERT_EQ(CM_initmodem(ctx_), 0);
  ASSERT_EQ(Request("DIAL noanswer"), "OK");
  cmtest::PressAt(ctx_, 20);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(C2_dial(ctx_, "5550100"), ULERR_USERABORT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(CM_status.CM_nostatus, 1);
  // The clean-up after the abort runs to the end.
  EXPECT_EQ(CM_hangup(ctx_), 0);
}

}  // namespace
