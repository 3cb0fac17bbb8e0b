// The dispatch of device operations by device type, the feature probes, and
// the line timer's state machine on a scripted modem (virtual clock).
#include "cm_fixture.h"
#include "kovtestfix.h"
#include "cmport.h"
#include "cmsession.h"
#include "kovbd.h"
#include "vpcall.h"
#include "vpdevice.h"
#include "vpfax.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Each test may choose a device type; the default family is in place before
// and after it.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { VP_devtype = 3; }
  void TearDown() override { VP_devtype = 3; }
};

// Types without a family answer 0 and leave every output as it was.
TEST_F(Dispatch, TypesOutOfRangeAnswerZeroAndTouchNothing) {
  for (SHORT type : {SHORT{-1}, SHORT{12}, SHORT{32767}}) {
    VP_devtype = type;
    WORD out = 77;
    SHORT count = 77;
    EXPECT_EQ(VP_devcheckcallerid(0, &out), 0);
    EXPECT_EQ(VP_devcheckdring(0, &out), 0);
    EXPECT_EQ(VP_devcheckpickup(0, 0, &out), 0);
    EXPECT_EQ(VP_devgettouchtone(0, &count), 0);
    EXPECT_EQ(out, 77) << type;
    EXPECT_EQ(count, 77) << type;
    EXPECT_EQ(VP_devbeep(0), 0);
    EXPECT_EQ(VP_devspeakerphonekey(0), 0);
    EXPECT_EQ(FX_timer(0), 0);
    EXPECT_EQ(VP_devcheckfeature(0, 1, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(VP_devcheckfamily(0), ULERR_OPTION) << type;
  }
}

TEST_F(Dispatch, DataFaxTypeAnswersItsFixedCodes) {
  VP_devtype = 2;
  WORD out = 77;
  EXPECT_EQ(VP_devbeep(0), 13023);
  EXPECT_EQ(VP_devcheckcallerid(0, &out), 0);
  EXPECT_EQ(out, 0);
  out = 77;
  EXPECT_EQ(VP_devcheckdring(0, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(VP_devcheckpickup(0, 0, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(VP_devcheckoffhook(0, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(VP_devspeakerphonekey(0), 13002);
  EXPECT_EQ(LV_devresetvoice(0), 13002);
  EXPECT_EQ(VP_devhold(0, 1, 0, 0, 0), 13002);
  EXPECT_EQ(VP_devdial(0, 1, "123"), 13023);
  EXPECT_EQ(VP_devcheckfamily(0), 0);
}

TEST_F(Dispatch, NoFamilyTypesAndEveryFamilyBuilt) {
  WORD out = 77;
  for (SHORT type : {SHORT{0}, SHORT{1}}) {
    VP_devtype = type;
    EXPECT_EQ(VP_devspeakerphonekey(0), 13002);
    EXPECT_EQ(VP_devbeep(0), 0);
    EXPECT_EQ(VP_devcheckcallerid(0, &out), 0);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(VP_devcheckfamily(0), 0);
  }
  // Family 6's speaker-phone key has no slot (nothing calls it): 0, and no
  // other family has private mode.
  VP_devtype = 6;
  EXPECT_EQ(VP_devspeakerphonekey(0), 0);
  VP_devtype = 4;
  EXPECT_EQ(VP_devprivateonoff(0, 1), 0);
  for (SHORT type : {SHORT{3}, SHORT{4}, SHORT{5}, SHORT{6}, SHORT{7}, SHORT{8}, SHORT{9}, SHORT{10}, SHORT{11}}) {
    VP_devtype = type;
    EXPECT_EQ(VP_devcheckfamily(0), 0) << type;
  }
}

TEST_F(Dispatch, SpeakerPhoneTrainingOnlyOnItsFamily) {
  EXPECT_EQ(VP_devtrainspeakerphone(0, 2, "x"), 0);
  EXPECT_EQ(VP_devtrainspeakerphone(0, 1, "x"), 13023);
  VP_devtype = 6;
  // the number goes into the training command: anything but dial characters is refused
  for (const char* bad : {"x", "", "555;ATZ", "5\r5", "123456789012345678901"})
    EXPECT_EQ(VP_devtrainspeakerphone(0, 1, bad), ULERR_OPTION) << bad;
}

TEST_F(Dispatch, FeatureAnswersOfTypesWithoutProbes) {
  struct Case { SHORT type; WORD f1, f2, f4; } cases[] = {
      {0, 0, 0, 0}, {5, 0, 0, 0}, {6, 1, 0, 2}, {7, 1, 0, 0}, {8, 1, 1, 1}, {9, 0, 0, 0}, {10, 1, 1, 2}, {11, 0, 0, 0}};
  for (const Case& c : cases) {
    VP_devtype = c.type;
    WORD a = 9;
    EXPECT_EQ(VP_devcheckfeature(0, 1, &a), 0);
    EXPECT_EQ(a, c.f1) << c.type;
    VP_devcheckfeature(0, 2, &a);
    EXPECT_EQ(a, c.f2) << c.type;
    VP_devcheckfeature(0, 4, &a);
    EXPECT_EQ(a, c.f4) << c.type;
    VP_devcheckfeature(0, 3, &a);
    EXPECT_EQ(a, 0) << c.type;
  }
  VP_devtype = 4;
  OM_global.VENDOR = 12;
  WORD a = 0;
  VP_devcheckfeature(0, 4, &a);
  EXPECT_EQ(a, 2);
}

class Probes : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
  }
};

TEST_F(Probes, SpeakerPhoneProbesStopAtTheFirstRefusal) {
  modem_.on("AT#VLS=6", "ERROR\r\n");
  WORD a = 9;
  EXPECT_EQ(VP_devcheckfeature(ctx_, 1, &a), 0);
  EXPECT_EQ(a, 0);
  EXPECT_TRUE(modem_.received("AT#CLS=8"));
  EXPECT_FALSE(modem_.received("AT#VLS=0"));
  modem_.on("AT#VLS=6", "OK\r\n");
  EXPECT_EQ(VP_devcheckfeature(ctx_, 1, &a), 0);
  EXPECT_EQ(a, 1);
  EXPECT_TRUE(modem_.received("AT#VLS=0"));
}

TEST_F(Probes, DataFaxProbeByFaxClass) {
  VP_devtype = 2;
  modem_.on("AT+FAE=?", "0,1\r\nOK\r\n");
  modem_.on("AT+FAA=?", "ERROR\r\n");
  WORD a = 9;
  CM_session.CM_class = 1;
  EXPECT_EQ(VP_devcheckfeature(ctx_, 2, &a), 0);
  EXPECT_EQ(a, 1);
  CM_session.CM_class = 2;
  EXPECT_EQ(VP_devcheckfeature(ctx_, 2, &a), 0);
  EXPECT_EQ(a, 0);
}

TEST_F(Probes, NumbersWithOtherThanDialCharactersAreRefused) {
  VP_devtype = 2;
  for (const char* bad : {"555\r1234", "555;ATZ", "12345678901234567890123456789012345678901234567890123456789012345678901234"}) {
    EXPECT_EQ(VP_devteldialnumber(ctx_, bad), ULERR_OPTION) << bad;
  }
  EXPECT_FALSE(modem_.received("ATDT555"));
  OM_global.TOUCHTONE = 0;
  modem_.on("ATDP5551234;", "OK\r\n");
  EXPECT_EQ(VP_devteldialnumber(ctx_, "5551234"), 0);
  EXPECT_TRUE(modem_.received("ATDP5551234;"));
  // The telephone's hang-up ends the call.
  modem_.clear();
  EXPECT_EQ(VP_devtelhangup(ctx_), 0);
  EXPECT_TRUE(modem_.received("ATH"));
}

TEST_F(Probes, VoicePathSwitchByFamily) {
  struct Case {
    const char* what;
    SHORT type, device, screening;
    const char* reply;  // to the AT#VLS command sent
    const char* sent;
    ULERROR rc;
    SHORT disable;
  } cases[] = {
      {"line", 3, 0, 0, "OK\r\n", "AT#VLS=0", 0, 0},
      {"line with call screening", 3, 0, 1, "OK\r\n", "AT#VLS=4", 0, 0},
      {"hang up then line, never 4", 3, 5, 1, "OK\r\n", "AT#VLS=0", 0, 0},
      {"handset stops the timer", 3, 1, 0, "VCON\r\n", "AT#VLS=1", 0, 1},
      {"refused", 3, 2, 0, "ERROR\r\n", "AT#VLS=2", 47900, 0},
      {"a silent modem has not switched", 3, 2, 0, "", "AT#VLS=2", 8120, 0},
      {"family 8 silent", 8, 6, 0, "", "AT#VLS=6", 47900, 0},
      {"family 9 wants VCON for the handset", 9, 1, 0, "OK\r\n", "AT#VLS=1", 47900, 1},
      {"family 9 line", 9, 0, 0, "OK\r\n", "AT#VLS=0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VP_devtype = c.type;
    OM_global.CALLSCREENING = c.screening;
    VP_timer.VP_disable = 7;
    modem_.clear();
    modem_.on(c.sent, c.reply);
    EXPECT_EQ(LV_devswitch(ctx_, c.device), c.rc);
    EXPECT_TRUE(modem_.received(c.sent));
    EXPECT_EQ(VP_timer.VP_disable, c.disable);
  }
  OM_global.CALLSCREENING = 0;
}

TEST_F(Probes, PickupScanReadsEventsAcrossReads) {
  WORD state = 0;
  EXPECT_EQ(VP_devcheckpickup(ctx_, 1, &state), 0);
  EXPECT_EQ(state, 1);
  Fill("ab\x10" "d\x10");
  EXPECT_EQ(VP_devcheckpickup(ctx_, 0, &state), 0);
  EXPECT_EQ(state, 1);  // "d" skipped, the lone DLE waits for its code
  Fill("ab\x10" "d\x10" "t");
  EXPECT_EQ(VP_devcheckpickup(ctx_, 0, &state), 0);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(VP_devcheckpickup(ctx_, 1, &state), 0);
  EXPECT_EQ(VP_devcheckpickup(ctx_, 0, &state), 0);
  EXPECT_EQ(state, 2);  // from the start again
}

TEST_F(Probes, FileDurationAndBitRates) {
  WriteFile("c/ORMENTEL/DATA/MSG.VOX", std::string(18016, 'x'));
  struct Case { SHORT bits; LONG seconds; } cases[] = {{4, 5}, {0, 10}, {1, 10}, {-1, 10}, {3, 10}, {8, 2}};
  for (const Case& c : cases) {
    OM_global.BITSPERSAMPLE = c.bits;
    LONG s = -1;
    EXPECT_EQ(VP_devfileduration(ctx_, "C:\\ORMENTEL\\DATA\\MSG.VOX", &s), 0);
    EXPECT_EQ(s, c.seconds) << c.bits;
  }
  // A bit count outside the table: "AT#VBS" went out, "AT#BDR" does not.
  modem_.clear();
  EXPECT_EQ(RVP_devsetbpsrate(ctx_, 5, CM_FLOWNONE), ULERR_OPTION);
  EXPECT_TRUE(modem_.received("AT#VBS=5"));
  EXPECT_EQ(modem_.commands().size(), 1u);
  EXPECT_EQ(RVP_devsetbpsrate(ctx_, 4, CM_FLOWNONE), 0);
  EXPECT_TRUE(modem_.received("AT#BDR=16"));
  OM_global.VENDOR = 6;
  EXPECT_EQ(RVP_devsetbpsrate(ctx_, 4, CM_FLOWNONE), 0);
  EXPECT_TRUE(modem_.received("AT#BDR=24"));
  EXPECT_EQ(PP_devsetbpsrate(ctx_, 8, CM_FLOWNONE), 0);
  EXPECT_TRUE(modem_.received("AT#BDR=16"));
  OM_global.VENDOR = 0;
}

TEST_F(Probes, CallerIdSendsTheConfiguredMode) {
  OM_global.CALLERID = 2;
  modem_.on("AT#CID=2", "OK\r\n");
  EXPECT_EQ(RVP_devenablecallerid(ctx_, 1), 0);
  EXPECT_TRUE(modem_.received("AT#CID=2"));
  modem_.on("AT#CID=1", "ERROR\r\n");
  EXPECT_EQ(UP_devenablecallerid(ctx_, 1), 47811);
  modem_.on("AT-SDR=7", "ERROR\r\n");
  EXPECT_EQ(RVP_devenabledring(ctx_, 1), 47810);
}

// What the timer's hand-over saw.
struct Seen {
  int voice = 0, data = 0;
  SHORT function = 0;
  ULERROR result = 0;
};
Seen g_seen;

ULERROR voice_step(HULINFO) {
  ++g_seen.voice;
  g_seen.function = OM_global.SCRIPTFUNCTION;
  return g_seen.result;
}
ULERROR data_step(HULINFO) {
  ++g_seen.data;
  return 0;
}

class Timer : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    // The line timer hands calls to call processing.
    VP_registercall();
    Settings("XONXOFF=0\r\nFAXCLASS=1\r\n");
    Open();
    ASSERT_EQ(FQ_open(ctx_), 0);
    RVP_devinitdata(ctx_);
    VP_timer = VP_TIMERSTART;
    VP_devtype = 3;
    OM_global.VENDOR = 0;
    OM_global.SENDRECVOPTION = 1;
    OM_global.SCRIPTFUNCTION = 1;
    OM_global.ANSWERRING = 1;
    g_seen = Seen{};
    VP_setvoicestep(voice_step);
    VP_setdatastep(data_step);
    SHORT line = 2;
    UL_setparm(ctx_, ULPARM_LINE, &line);
    LineState(0);
  }
  void TearDown() override {
    VP_setvoicestep(nullptr);
    VP_setdatastep(nullptr);
    Bench::TearDown();
  }
  WORD LineState() {
    WORD v = 0;
    BD_readitem(ctx_, VP_ITEMLINESTATE, 2, &v);
    return v;
  }
  void LineState(WORD v) { BD_writeitem(ctx_, VP_ITEMLINESTATE, 2, &v); }
  // The modem rings; what the timer then does within one tick.
  ULERROR Ring(const std::string& report) {
    modem_.send(report);
    modem_.saw("");
    kovtest::wait_until(
        [&] {
          SHORT n = 0;
          CM_devgetrxcount(ctx_, &n);
          return n > 0;
        },
        1000, 10);
    return FX_timer(ctx_);
  }
};

TEST_F(Timer, SkippedTicksTouchNothing) {
  VP_timer.VP_disable = 1;
  EXPECT_EQ(FX_timer(ctx_), 0);
  VP_timer.VP_disable = 0;
  VP_timer.tickcount = -1;
  EXPECT_EQ(FX_timer(ctx_), 0);
  EXPECT_EQ(VP_timer.tickcount, -1);
  EXPECT_EQ(LineState(), 0);
}

TEST_F(Timer, IdleTicksCountAndMarkTheLineIdle) {
  OM_global.SENDRECVOPTION = 0;
  VP_timer.tickcount = 5;
  EXPECT_EQ(FX_timer(ctx_), 0);
  EXPECT_EQ(VP_timer.tickcount, 6);
  EXPECT_EQ(LineState(), VP_LINEIDLE);
  // Family 2 leaves an idle line's state alone, on the program's line.
  VP_devtype = 2;
  LineState(0);
  EXPECT_EQ(FX_timer(ctx_), 0);
  EXPECT_EQ(LineState(), 0);
}

TEST_F(Timer, FirstTickLooksIntoTheQueue) {
  OM_global.SENDRECVOPTION = 2;
  EXPECT_EQ(FX_timer(ctx_), 0);
  EXPECT_EQ(VP_timer.tickcount, 0);  // nothing due: the full period again
  EXPECT_EQ(LineState(), VP_LINEIDLE);
}

TEST_F(Timer, RingWithCallerIdIsAnsweredAsVoice) {
  OM_global.CALLERIDENABLE = 1;
  OM_global.CALLERID = 1;
  modem_.on("ATA", "VCON\r\n");
  EXPECT_EQ(Ring("RING\r\n\r\nNMBR = 5551234\r\n\r\nRING\r\n"), 0) << Trace();
  EXPECT_EQ(g_seen.voice, 1);
  EXPECT_STREQ(OM_global.caller.callernumber, "5551234");
  EXPECT_TRUE(modem_.received("ATA"));
  EXPECT_TRUE(modem_.received("ATH"));  // reset to idle voice after the call
  EXPECT_EQ(LineState(), VP_LINEIDLE);
}

TEST_F(Timer, DistinctiveRingChoosesTheFunctionOrLeavesTheCall) {
  OM_global.DRINGENABLE = 1;
  OM_global.DRING1 = 7;
  OM_global.DRING2 = 0;
  modem_.on("ATA", "VCON\r\n");
  EXPECT_EQ(Ring("RING1\r\n"), 0) << Trace();
  EXPECT_EQ(g_seen.voice, 1);
  EXPECT_EQ(g_seen.function, 7);
  EXPECT_EQ(OM_global.SCRIPTFUNCTION, 1);
  modem_.clear();
  EXPECT_EQ(Ring("RING2\r\n"), 0);
  EXPECT_EQ(g_seen.voice, 1);
  EXPECT_FALSE(modem_.received("ATA"));
  EXPECT_EQ(LineState(), VP_LINEIDLE);
}

TEST_F(Timer, ConnectGoesToTheDataSessionAndFailuresAreReported) {
  modem_.on("ATA", "CONNECT\r\n");
  EXPECT_EQ(Ring("RING\r\n"), 0);
  EXPECT_EQ(g_seen.data, 1);
  EXPECT_EQ(g_seen.voice, 0);
  // A failed call is logged, the modem reset, and the code reported; the
  // user's cancel counts as success.
  modem_.on("ATA", "VCON\r\n");
  g_seen.result = 8120;
  EXPECT_EQ(Ring("RING\r\n"), 8120);
  EXPECT_NE(Trace().find("Error in VP_timer = 8120"), std::string::npos);
  EXPECT_TRUE(modem_.received("ATH0"));
  EXPECT_EQ(LineState(), VP_LINEIDLE);
  g_seen.result = 13000;
  EXPECT_EQ(Ring("RING\r\n"), 0);
}

TEST_F(Timer, DataFaxFamilyAnswersFaxDataAndDetection) {
  VP_devtype = 2;
  // Function 19: the data call is answered and handed on.
  OM_global.SCRIPTFUNCTION = 19;
  modem_.on("ATA", "CONNECT 9600\r\n");
  EXPECT_EQ(Ring("RING\r\n"), 0) << Trace();
  EXPECT_TRUE(modem_.received("AT+FCLASS=0"));
  EXPECT_EQ(g_seen.data, 1);
  EXPECT_EQ(LineState(), VP_LINEIDLE);
  // Function 30: the modem tells data from fax; data goes to the session.
  OM_global.SCRIPTFUNCTION = 30;
  CM_session.CM_class = 1;
  OM_global.AUTODETECTDATAFAX = 1;
  OM_commsettings();
  modem_.on("ATA", "DATA\r\n");
  EXPECT_EQ(Ring("RING\r\n"), 0) << Trace();
  EXPECT_TRUE(modem_.received("AT+FAE=1"));
  EXPECT_EQ(g_seen.data, 2);
}

TEST_F(Timer, CallTakenOnTheSpeakerPhoneStaysUp) {
  modem_.on("ATA", "VCON\r\n");
  g_seen.result = 47108;
  OM_global.VENDOR = 3;
  EXPECT_EQ(Ring("RING\r\n"), 0) << Trace();
  EXPECT_TRUE(modem_.received("AT#VLS=6"));
  EXPECT_FALSE(modem_.received("ATH"));  // no reset: the call goes on
  EXPECT_EQ(VP_timer.tickcount, 999);    // the tick was not counted
  // Another model cannot: the call fails and the modem is reset.
  OM_global.VENDOR = 5;
  modem_.clear();
  EXPECT_EQ(Ring("RING\r\n"), 47108);
  EXPECT_FALSE(modem_.received("AT#VLS=6"));
  EXPECT_TRUE(modem_.received("ATH0"));
}

TEST_F(Timer, Family8WithoutAConnectReplyFailsAndFamily9UsesItsOwnLine) {
  VP_devtype = 8;
  modem_.on("ATA", "");
  EXPECT_EQ(Ring("RING\r\n"), 900);
  EXPECT_EQ(g_seen.voice, 0);
  VP_devtype = 9;
  LineState(0);
  modem_.on("ATA", "VCON\r\n");
  EXPECT_EQ(Ring("RING\r\n"), 0);
  EXPECT_EQ(g_seen.voice, 1);
  EXPECT_EQ(LineState(), VP_LINEIDLE);  // line 2, the program's line
}

// Without a step of the test's own the call runs the voice script; a
// script setting that is missing (SBLOCKDISABLEGREET) ends it with its error
// and the line is hung up.
TEST_F(Timer, WithoutATestStepTheScriptRunsAndItsErrorIsReported) {
  VP_setvoicestep(nullptr);
  modem_.on("ATA", "VCON\r\n");
  EXPECT_EQ(Ring("RING\r\n"), 50930);
  EXPECT_TRUE(modem_.received("ATH"));
}

}  // namespace

namespace {

// The AT# families' core operations on a scripted modem.
class Core : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Settings("XONXOFF=0\r\nFAXCLASS=1\r\n");
    Open();
    modem_.on("AT+FCLASS=?", "0,1,2,8\r\nOK\r\n");
    VP_voiceparm.SILENCELEVEL = -1;
    VP_voiceparm.SILENCEDURATION = -1;
  }
  void TearDown() override {
    VP_voiceparm.SILENCELEVEL = -1;
    VP_voiceparm.SILENCEDURATION = -1;
    Bench::TearDown();
  }
  size_t Count(const std::string& command) {
    size_t n = 0;
    for (const std::string& c : modem_.commands()) n += c == command;
    return n;
  }
};

TEST_F(Core, HardwareResetOfASilentModemIsNoFailure) {
  modem_.mute(true);
  EXPECT_EQ(VP_devhardwarereset(ctx_), 0);
  modem_.mute(false);
  EXPECT_EQ(Count("ATV1"), 3u);
  // The second try went out after the end bytes at the stream's speed.
  EXPECT_NE(Trace().find("commparm=38400"), std::string::npos);
  // Family 2 tries twice, at the command speed only.
  modem_.clear();
  VP_devtype = 2;
  modem_.mute(true);
  EXPECT_EQ(VP_devhardwarereset(ctx_), 0);
  modem_.mute(false);
  EXPECT_EQ(Count("ATV1"), 2u);
}

TEST_F(Core, SilenceSettingsOfTheVoiceStart) {
  VP_voiceparm.SILENCELEVEL = 0;
  EXPECT_EQ(VP_devinitvoice(ctx_), 0) << Trace();
  EXPECT_TRUE(modem_.received("AT#VSS=0"));
  EXPECT_TRUE(modem_.received("AT#VSR=7200;#VSD=0"));
  EXPECT_TRUE(modem_.received("AT#VLS=0"));
  // Family 8 sends no level of 0 and a default silence time.
  modem_.clear();
  EXPECT_EQ(UP_devvoicesetup(ctx_), 0);
  EXPECT_FALSE(modem_.received("AT#VSS=0"));
  EXPECT_TRUE(modem_.received("AT#VSP=55"));
  // Family 9's own bits and rate.
  modem_.clear();
  VP_devtype = 9;
  EXPECT_EQ(VP_devinitvoice(ctx_), 0) << Trace();
  EXPECT_TRUE(modem_.received("AT#VBS=4"));
  EXPECT_TRUE(modem_.received("AT#VSR=8000;#VSD=0"));
}

TEST_F(Core, AdaptiveAnswerTellsFaxFromData) {
  struct Case { SHORT type, cls; const char* reply; WORD kind; ULERROR rc; } cases[] = {
      {3, 2, "CARRIER\r\n", 0, 0}, {3, 1, "CONNECT\r\n", 1, 0}, {3, 1, "FAX\r\n", 0, 0},
      {9, 2, "+FCON\r\n", 0, 0},   {8, 2, "DATA\r\n", 1, 0},    {2, 1, "DATA\r\n", 1, 0},
      {3, 1, "", 9, 8143}};
  for (const Case& c : cases) {
    VP_devtype = c.type;
    CM_session.CM_class = c.cls;
    modem_.clear();
    modem_.on("ATA", c.reply);
    WORD kind = 9;
    EXPECT_EQ(VP_devsetrecvdatafax(ctx_, &kind), c.rc) << c.type << " " << c.reply;
    EXPECT_EQ(kind, c.kind) << c.type << " " << c.reply;
  }
  CM_session.CM_class = 1;
}

TEST_F(Core, HangUpAndDataModeByModel) {
  OM_global.VENDOR = 4;
  EXPECT_EQ(VP_devonhook(ctx_), 0);
  EXPECT_TRUE(modem_.received("ATZ"));
  EXPECT_FALSE(modem_.received("AT#VLS=0"));
  OM_global.VENDOR = 0;
  // Family 3 moves the port to the data speed; family 9 leaves it.
  OM_global.DCBAUDRATE = 57600;
  EXPECT_EQ(VP_devsetdatamode(ctx_), 0);
  EXPECT_NE(Trace().find("commparm=57600"), std::string::npos);
  const size_t before = Trace().size();
  VP_devtype = 9;
  EXPECT_EQ(VP_devsetdatamode(ctx_), 0);
  EXPECT_EQ(Trace().find("commparm=", before), std::string::npos);
  EXPECT_TRUE(modem_.received("AT#CLS=0"));
}

TEST_F(Core, ResetAfterAFailedCall) {
  modem_.on("ATH0", "ERROR\r\n");
  EXPECT_EQ(VP_devresetvoiceafterfail(ctx_), 47800);
  EXPECT_EQ(Count("ATH0"), 7u);
  EXPECT_NE(Trace().find("Error in VP_resetvoiceafterfail = 47800"), std::string::npos);
  modem_.clear();
  modem_.on("ATH0", "OK\r\n");
  EXPECT_EQ(VP_devresetvoiceafterfail(ctx_), 0) << Trace();
  EXPECT_TRUE(modem_.received("AT#CLS=8"));
}

// The line's modem goes away under the open port (its end of the pty
// closes) and a device comes again on the port's path at `back` seconds
// after the tick that found the loss: the line tries the port after a
// pause that doubles from one tick (2 s) up to 30 s, so it takes the port
// back at the first try from then on (`taken`), set up as after
// VP_startagain. The tries write nothing to the trace.
struct ComeBackRow {
  int back;   // s after the loss: the device answers again
  int taken;  // s after the loss: the line has its port back
};

class LostModem : public ::testing::Test, public ::testing::WithParamInterface<ComeBackRow> {
 protected:
  void SetUp() override {
    link_ = std::filesystem::temp_directory_path() / ("lostmodem." + std::to_string(getpid()));
    modem_ = std::make_unique<cmtest::FakeModem>();
    Answers(*modem_);
    Point(*modem_);
    install_.Make("[COMM]\nCOM1=" + link_.string() + "\n");
    // Line 2's settings (its own file, section KOVFAX1 as every line's file
    // has): setting the modem up again reads its fax class.
    install_.WriteFile("c/ORMENTEL/DATA/OMDESK2.INI", "[KOVFAX1]\r\nXONXOFF=1\r\nFAXCLASS=0\r\n");
    ctx_ = install_.ctx;
    kovplat::clock_use_virtual(2026, 1, 5, 9, 0, 0);
    cmtest::ResetModemLayer(ctx_);
    VP_registercall();
    VP_timer = VP_TIMERSTART;
    VP_modemawayreset();
    OM_global.SENDRECVOPTION = 3;
    OM_global.COMPORT = 1;
    SHORT line = 2;
    UL_setparm(ctx_, ULPARM_LINE, &line);
    ASSERT_EQ(CM_devopen(ctx_), 0);
  }
  void TearDown() override {
    VP_modemawayreset();
    VP_callhooks = VP_CALLHOOKSNONE;
    CM_devclose(ctx_);
    install_.Remove();
    kovplat::clock_use_real();
    std::filesystem::remove(link_);
  }
  // A voice and fax modem: it names its classes and takes every command.
  static void Answers(cmtest::FakeModem& m) {
    m.on("AT+FCLASS=?", "\r\n0,1,2,8\r\n\r\nOK\r\n");
    m.otherwise("OK\r\n");
  }
  // The port's path leads to this modem's pty.
  void Point(const cmtest::FakeModem& m) {
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(m.slave(), link_);
  }
  WORD LineState() {
    WORD v = 0;
    BD_readitem(ctx_, VP_ITEMLINESTATE, 2, &v);
    return v;
  }
  std::filesystem::path link_;
  std::unique_ptr<cmtest::FakeModem> modem_;
  cmtest::Install install_;
  HULINFO ctx_ = 0;
};

TEST_P(LostModem, TheLineTakesItsPortBackAfterAGrowingPause) {
  const ComeBackRow& row = GetParam();
  modem_.reset();
  // The tick that finds the modem gone reports it; no reset is tried.
  EXPECT_EQ(FX_timer(ctx_), CMERR_NORESPONSE) << install_.Trace();
  EXPECT_EQ(VP_modemaway(), 1);
  const DWORD lost = GetTickCount();
  const size_t told = install_.Trace().size();
  auto since = [&] { return static_cast<int>((GetTickCount() - lost) / 1000); };
  while (VP_modemaway() && since() < 120) {
    Sleep(2000);
    if (!modem_ && since() >= row.back) {
      modem_ = std::make_unique<cmtest::FakeModem>();
      Answers(*modem_);
      Point(*modem_);
    }
    const DWORD tick = GetTickCount();
    ASSERT_EQ(FX_timer(ctx_), 0) << install_.Trace();
    if (!VP_modemaway()) {
      EXPECT_EQ(static_cast<int>((tick - lost) / 1000), row.taken);
    }
  }
  ASSERT_EQ(VP_modemaway(), 0);
  const std::string after = install_.Trace().substr(told);
  // The waiting ticks wrote nothing; the port came back once and the line
  // was set up again (the new modem heard start again's hang-up).
  EXPECT_EQ(after.rfind("RVP_devstartagain start", 0), 0u) << after;
  EXPECT_NE(after.find("the modem is back"), std::string::npos) << after;
  EXPECT_NE(after.find("VP_startagain time = "), std::string::npos) << after;
  EXPECT_TRUE(modem_->received("ATH")) << after;
  EXPECT_EQ(LineState(), VP_LINEIDLE);
  EXPECT_EQ(install_.Trace().find("Error in VP_resetvoiceafterfail"), std::string::npos);
  // The line ticks as before.
  EXPECT_EQ(FX_timer(ctx_), 0);
  EXPECT_EQ(VP_modemaway(), 0);
}

// Tries at 2, 6, 14, 30, 60, 90 ... s: every tick would take it at 4, 16
// and 62 s; a pause doubled past 30 s would wait until 62 s.
INSTANTIATE_TEST_SUITE_P(Pauses, LostModem,
                         ::testing::Values(ComeBackRow{3, 6}, ComeBackRow{15, 30}, ComeBackRow{61, 90}),
                         [](const ::testing::TestParamInfo<ComeBackRow>& i) {
                           return "back" + std::to_string(i.param.back);
                         });

// A device answers on the lost modem's port but refuses voice (a fax-only
// modem put where the voice modem was): the line is not taken back. The
// first refusal is the tick's error (the user hears it once), the later
// ones are quiet, and the device is tried on the same growing pause until
// a modem that takes the line is there.
class RefusingModem : public LostModem {};

TEST_P(RefusingModem, IsNotTakenBackAndTheLineKeepsLooking) {
  modem_.reset();
  EXPECT_EQ(FX_timer(ctx_), CMERR_NORESPONSE) << install_.Trace();
  const DWORD lost = GetTickCount();
  modem_ = std::make_unique<cmtest::FakeModem>();
  modem_->on("AT#CLS=8", "ERROR\r\n");
  Answers(*modem_);
  Point(*modem_);
  auto since = [&] { return static_cast<int>((GetTickCount() - lost) / 1000); };
  int refusals = 0;
  std::vector<DWORD> tries;  // when the refusing modem was tried
  bool good = false;
  while (VP_modemaway() && since() < 200) {
    Sleep(2000);
    if (!good && tries.size() == 4) {
      good = true;
      modem_ = std::make_unique<cmtest::FakeModem>();
      Answers(*modem_);
      Point(*modem_);
    }
    modem_->clear();
    const DWORD tick = GetTickCount();
    if (FX_timer(ctx_) != 0) ++refusals;
    if (!good) {
      if (modem_->received("AT#CLS=8")) tries.push_back(tick);
      EXPECT_EQ(VP_modemaway(), 1) << since() << install_.Trace();
    } else if (!VP_modemaway()) {
      // taken at the first try after the longest pause
      const int waited = static_cast<int>((tick - tries.back()) / 1000);
      EXPECT_GE(waited, 28) << install_.Trace();
      EXPECT_LE(waited, 32) << install_.Trace();
    }
  }
  ASSERT_EQ(tries.size(), 4u) << install_.Trace();
  // The pause grew (a refused try costs a few seconds of the line's own).
  EXPECT_GE(tries[3] - tries[2], 14000u) << install_.Trace();
  EXPECT_EQ(VP_modemaway(), 0) << install_.Trace();
  EXPECT_EQ(refusals, 1) << install_.Trace();
  EXPECT_EQ(LineState(), VP_LINEIDLE);
  EXPECT_EQ(FX_timer(ctx_), 0);
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusingModem, ::testing::Values(ComeBackRow{0, 0}),
                         [](const ::testing::TestParamInfo<ComeBackRow>&) { return std::string("faxonly"); });

}  // namespace
