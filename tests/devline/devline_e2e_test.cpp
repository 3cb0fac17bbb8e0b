// The device layer's line road on the simulated voice modems: the device
// start-up from the modem model, voice processing opened, and the line
// timer ticking as the main window's timer would. Calls ring with caller ID
// and distinctive ring and are answered by the timer (or left, when the
// pattern's function is 0), a caller's calling tone hands the call to fax
// reception, the data/fax family answers fax and data, and a modem left in
// a voice stream at 57600 bit/s is brought back by the start-up check.
// Real clock; the simulated line runs sped up.
#include "omshell.h"
#include "cm_simline.h"
#include "kovtestfix.h"

#include <cstring>
#include <string>

#include "cmatcmd.h"
#include "cmsession.h"
#include "fxjobs.h"
#include "kovbd.h"
#include "omwork.h"
#include "vpcall.h"
#include "vpdevice.h"
#include "vpfax.h"

namespace {

namespace fs = std::filesystem;

// What the call processing steps that tests fill saw.
struct Calls {
  int voice = 0, data = 0;
  SHORT function = 0;
  bool faxtone = false;
  ULERROR faxresult = 0;
  bool fax = false;  // the voice step waits for a calling tone and receives
  const char* tone = "\x10" "c";  // the modem's report of a calling tone
};
Calls g_calls;

// The voice script as far as these tests need it: it records the call, and
// when the caller turns out to be a fax machine (the modem's calling-tone
// event, as the play engine would report it) hands the call to fax reception.
ULERROR voice_step(HULINFO ctx) {
  ++g_calls.voice;
  g_calls.function = OM_global.SCRIPTFUNCTION;
  if (!g_calls.fax) return 0;
  SHORT found = 0;
  ULERROR rc = CM_match(ctx, g_calls.tone, 30, &found);
  if (rc) return rc;
  g_calls.faxtone = found != 0;
  if (!found) return 47106;
  g_calls.faxresult = VP_processfax(ctx);
  return g_calls.faxresult;
}

// The data session: it ends the connection as a communication program
// does when it is done, by dropping DTR.
ULERROR data_step(HULINFO ctx) {
  ++g_calls.data;
  return CM_devdropdtr(ctx);
}

class DevLine : public cmtest::SimLineTest {
 protected:
  // The line of a family as the program's start-up leaves it.
  // model: the simulator's variant of the family (0: its default); bits:
  // BITSPERSAMPLE when the family needs one set (0: as it stands).
  // faxclass: the fax class the modem is set up for (the Zyxel family
  // receives in Class 2).
  void Start(const std::string& personality, SHORT vendor, SHORT expected_type, int model = 0, SHORT bits = 0,
             int faxclass = 1) {
    ASSERT_NO_FATAL_FAILURE(StartLine(4, personality, "", model));
    VP_registercall();
    // Voice start-up reads the logon settings of [VOICE].
    install_.Settings("XONXOFF=1\r\nFAXCLASS=" + std::to_string(faxclass) +
                      "\r\n[VOICE]\r\nASKMAILBOX=0\r\nDIDNUMSTART=0\r\n");
    install_.WriteFile("c/ORMENTEL/RECEIVE/.keep", "");
    std::strcpy(OM_global.INITSTRING, "AT&F");
    std::strcpy(OM_global.FAXNUMBER, "+1 555 0100");
    OM_global.DEBUG = 2;
    OM_global.VENDOR = vendor;
    OM_commsettings();  // the modem layer's copy, as the shell's tick makes it
    OM_global.SENDRECVOPTION = 1;
    OM_global.SCRIPTFUNCTION = 1;
    OM_global.ANSWERRING = 1;
    OM_global.CALLERIDENABLE = callerid_;
    OM_global.CALLERID = callerid_;
    OM_global.DRINGENABLE = callerid_;
    OM_global.DRING1 = 7;
    OM_global.DRING2 = 0;
    OM_global.DRING3 = -1;
    OM_global.DCBAUDRATE = 19200;
    if (bits) OM_global.BITSPERSAMPLE = bits;
    VP_timer = VP_TIMERSTART;
    VP_timer.tickcount = 0;
    g_calls = Calls{};
    VP_setvoicestep(voice_step);
    VP_setdatastep(data_step);
    SHORT line = 1;
    UL_setparm(ctx_, ULPARM_LINE, &line);
    ASSERT_EQ(FQ_open(ctx_), 0);
    ASSERT_EQ(CM_devopen(ctx_), 0);
    ASSERT_EQ(VP_devstartup(ctx_), 0) << install_.Trace();
    ASSERT_EQ(VP_devtype, expected_type);
    ASSERT_EQ(VP_openvoice(ctx_), 0) << install_.Trace();
  }
  void TearDown() override {
    VP_setvoicestep(nullptr);
    VP_setdatastep(nullptr);
    if (ctx_) VP_closevoice(ctx_);
    if (HasFailure() && ctx_) ADD_FAILURE() << "trace of the line:\n" << install_.Trace() << "\nsimulator:\n" << sim_->log();
    SimLineTest::TearDown();
  }
  // Ticks the line timer until a call was handed on or ms have passed.
  ULERROR TickUntilHandedOn(int ms = 30000) {
    ULERROR rc = 0;
    kovtest::wait_until(
        [&] {
          const int before = g_calls.voice + g_calls.data;
          rc = FX_timer(ctx_);
          return rc || g_calls.voice + g_calls.data > before;
        },
        ms, 50);
    return rc;
  }
  std::string Field(const std::string& what) {
    return modemsim::ControlClient::field(Request("STATUS"), what.c_str());
  }
  WORD LineState() {
    WORD v = 0;
    BD_readitem(ctx_, VP_ITEMLINESTATE, 1, &v);
    return v;
  }
  std::string Host(const std::string& rel) { return (install_.root / "c/ORMENTEL" / rel).string(); }

  // A distinctive ring of pattern 1 with caller ID is answered with that
  // pattern's function; a ring of pattern 2, whose function is 0, is not.
  // function_after: SCRIPTFUNCTION after the call (the IS-101 timers leave
  // the pattern's function there).
  // A plain ring (with caller ID where the modem reports it) answered with
  // the plain function, the call hung up after it.
  void PlainRingAnsweredByTheTimer(const char* number) {
    ASSERT_TRUE(sim_->ctl().ok("RING 5551234 ANNA KOVACS"));
    ASSERT_EQ(TickUntilHandedOn(), 0) << install_.Trace();
    EXPECT_EQ(g_calls.voice, 1) << install_.Trace();
    EXPECT_EQ(g_calls.function, 1);
    EXPECT_STREQ(OM_global.caller.callernumber, number);
    EXPECT_EQ(LineState(), VP_LINEIDLE);
    EXPECT_EQ(Field("hook"), "on");
  }
  SHORT callerid_ = 1;  // caller ID and distinctive ring switched on (Cirrus model 11 has neither)

  void RingsAnsweredByTheTimer(SHORT function_after = 1) {
    ASSERT_TRUE(sim_->ctl().ok("DRING 1 5551234 ANNA KOVACS"));
    ASSERT_EQ(TickUntilHandedOn(), 0) << install_.Trace();
    EXPECT_EQ(g_calls.voice, 1) << install_.Trace();
    EXPECT_EQ(g_calls.function, 7);
    EXPECT_EQ(OM_global.SCRIPTFUNCTION, function_after);
    EXPECT_EQ(VP_timer.dringindex, 1);
    EXPECT_STREQ(OM_global.caller.callernumber, "5551234");
    EXPECT_EQ(LineState(), VP_LINEIDLE);
    EXPECT_EQ(Field("hook"), "on");  // the call was hung up after it

    ASSERT_TRUE(sim_->ctl().ok("DRING 2 5559999"));
    const std::string before = Field("calls");
    TickUntilHandedOn(12000);
    EXPECT_EQ(g_calls.voice, 1);
    EXPECT_EQ(VP_timer.dringindex, 2);
    EXPECT_EQ(Field("calls"), before);  // never answered
    Request("HANGUP");
  }

  // A caller that is a fax machine: the calling tone hands the call to fax
  // reception; the pages arrive as sent and are logged with the caller's id
  // as the modem reports it (remote).
  void CallingToneGoesToFaxReception(const char* remote = "FAXING CALLER") {
    std::vector<e2e::Page> pages = {e2e::make_page(300, 31)};
    std::string tx = sim_->dir() + "/send.tif";
    ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
    ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
    ASSERT_TRUE(sim_->ctl().ok("IDENT FAXING CALLER"));
    ASSERT_TRUE(sim_->ctl().ok("SCRIPT fax"));
    g_calls.fax = true;
    ASSERT_TRUE(sim_->ctl().ok("RING 5550101"));
    ASSERT_EQ(TickUntilHandedOn(60000), 0) << install_.Trace();
    EXPECT_TRUE(g_calls.faxtone);
    EXPECT_EQ(g_calls.faxresult, 0) << install_.Trace();
    ExpectReceived(pages, remote);
  }

  void ExpectReceived(const std::vector<e2e::Page>& pages, const char* remote) {
    LONG count = 0;
    ASSERT_EQ(FQ_rloggetnumber(ctx_, 0, 0, &count), 0);
    ASSERT_EQ(count, 1);
    RLOGREC r{};
    ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, 0, &r), 0);
    EXPECT_EQ(r.status, 'R');
    EXPECT_EQ(r.pages, static_cast<SHORT>(pages.size()));
    EXPECT_STREQ(r.remoteid, remote);
    ExpectPageFiles(Host("MBOX000/DRECV/") + r.filename, pages);
  }
};

TEST_F(DevLine, Family3RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family3", 0, 3));
  RingsAnsweredByTheTimer();
}

TEST_F(DevLine, Family8RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family8", 31, 8));
  RingsAnsweredByTheTimer();
}

TEST_F(DevLine, Family9RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family9", 7, 9));
  RingsAnsweredByTheTimer();
}

TEST_F(DevLine, Family6RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family6", 21, 6));
  RingsAnsweredByTheTimer();
}

TEST_F(DevLine, Family4RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family4", 12, 4, 12));
  RingsAnsweredByTheTimer();
}

// Cirrus model 11 knows neither caller ID nor distinctive ring; the Zyxel
// models report caller ID (S40) with a plain ring.
TEST_F(DevLine, Family4RingsModel11) {
  callerid_ = 0;
  ASSERT_NO_FATAL_FAILURE(Start("family4", 11, 4, 11));
  PlainRingAnsweredByTheTimer("");
}

TEST_F(DevLine, Family5RingsModel51) {
  ASSERT_NO_FATAL_FAILURE(Start("family5", 51, 5, 51, 4, 2));
  PlainRingAnsweredByTheTimer("5551234");
}

TEST_F(DevLine, Family5RingsModel52) {
  ASSERT_NO_FATAL_FAILURE(Start("family5", 52, 5, 52, 4, 2));
  PlainRingAnsweredByTheTimer("5551234");
}

TEST_F(DevLine, Family7RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family7", 41, 7));
  RingsAnsweredByTheTimer(7);
}

TEST_F(DevLine, Family10RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family10", 13, 10));
  RingsAnsweredByTheTimer(7);
}

// Family 11 knows no distinctive ring: a ring (DLE R) with caller ID is
// answered with the plain function.
TEST_F(DevLine, Family11RingsAnsweredByTheTimer) {
  ASSERT_NO_FATAL_FAILURE(Start("family11", 14, 11));
  ASSERT_TRUE(sim_->ctl().ok("RING 5551234 ANNA KOVACS"));
  ASSERT_EQ(TickUntilHandedOn(), 0) << install_.Trace();
  EXPECT_EQ(g_calls.voice, 1) << install_.Trace();
  EXPECT_EQ(g_calls.function, 1);
  EXPECT_STREQ(OM_global.caller.callernumber, "5551234");
  EXPECT_EQ(LineState(), VP_LINEIDLE);
  EXPECT_EQ(Field("hook"), "on");  // the call was hung up after it
}

TEST_F(DevLine, Family3CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family3", 0, 3));
  CallingToneGoesToFaxReception();
}

TEST_F(DevLine, Family8CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family8", 31, 8));
  CallingToneGoesToFaxReception();
}

TEST_F(DevLine, Family9CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family9", 7, 9));
  CallingToneGoesToFaxReception();
}

TEST_F(DevLine, Family6CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family6", 22, 6));
  g_calls.tone = "\x10#VDG";
  CallingToneGoesToFaxReception();
}

// The Cirrus and IS-101 families: the calling tone as each reports it.
TEST_F(DevLine, Family4CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family4", 12, 4, 12));
  g_calls.tone = "\x10N";
  CallingToneGoesToFaxReception();
}

// The Zyxel family receives in Class 2, whose modem gives the caller's id quoted.
TEST_F(DevLine, Family5CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family5", 51, 5, 51, 4, 2));
  CallingToneGoesToFaxReception("\"FAXING CALLER\"");
}

TEST_F(DevLine, Family7CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family7", 41, 7));
  CallingToneGoesToFaxReception();
}

TEST_F(DevLine, Family10CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family10", 13, 10));
  CallingToneGoesToFaxReception();
}

TEST_F(DevLine, Family11CallingToneGoesToFaxReception) {
  ASSERT_NO_FATAL_FAILURE(Start("family11", 14, 11));
  CallingToneGoesToFaxReception();
}

TEST_F(DevLine, Family2AnswersFaxAndData) {
  ASSERT_NO_FATAL_FAILURE(Start("family2", 98, 2));
  EXPECT_EQ(OM_global.voiceflag, 0);
  OM_global.CALLERIDENABLE = 0;
  // A fax machine calls: the call is answered as fax.
  std::vector<e2e::Page> pages = {e2e::make_page(250, 41)};
  std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT FAX ONLY CALLER"));
  ASSERT_TRUE(sim_->ctl().ok("RING"));
  // The line timer runs until the fax is logged, its after-fax step has run
  // and the line is free again.
  ULERROR rc = 0;
  kovtest::wait_until(
      [&] {
        rc = FX_timer(ctx_);
        LONG logged = 0;
        FQ_rloggetnumber(ctx_, 0, 0, &logged);
        return rc != 0 || (logged > 0 && VP_timer.faxreceived == 0 && LineState() == VP_LINEIDLE);
      },
      60000, 50);
  ASSERT_EQ(rc, 0) << install_.Trace();
  ExpectReceived(pages, "FAX ONLY CALLER");
  EXPECT_EQ(LineState(), VP_LINEIDLE);
  EXPECT_EQ(VP_timer.faxreceived, 0);  // the after-fax step ran

  // A data modem calls with detection on: the modem says DATA, the call
  // goes to the data session.
  ASSERT_TRUE(sim_->ctl().ok("FARCLEAR"));
  OM_global.SCRIPTFUNCTION = 30;
  OM_global.AUTODETECTDATAFAX = 1;
  OM_commsettings();
  ASSERT_TRUE(sim_->ctl().ok("RING"));
  ASSERT_EQ(TickUntilHandedOn(), 0) << install_.Trace();
  EXPECT_EQ(g_calls.data, 1) << install_.Trace();
  EXPECT_TRUE(install_.Trace().find("recv voice/fax = 1") != std::string::npos);

  // Function 19: answered as data.
  OM_global.SCRIPTFUNCTION = 19;
  ASSERT_TRUE(sim_->ctl().ok("RING"));
  ASSERT_EQ(TickUntilHandedOn(), 0) << install_.Trace();
  EXPECT_EQ(g_calls.data, 2) << install_.Trace();
  EXPECT_EQ(LineState(), VP_LINEIDLE);
}

// A program that played at 57600 bit/s and vanished mid-stream: the AT#
// family 3 and the IS-101 families 7 and 10 (voice transmit by "AT+VTX").
struct LeftInStream {
  const char* personality;
  const char* voice;   // the command that enters voice mode
  const char* stream;  // and the one that starts a play
  SHORT vendor, type;
};

class ModemLeft : public DevLine, public ::testing::WithParamInterface<LeftInStream> {};

TEST_P(ModemLeft, InAVoiceStreamAt57600IsBroughtBack) {
  const LeftInStream& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartLine(4, row.personality));
  VP_registercall();
  install_.Settings("XONXOFF=1\r\nFAXCLASS=1\r\n");
  ASSERT_EQ(CM_devopen(ctx_), 0);
  ASSERT_EQ(CM_devsetcommparm(ctx_, 57600, CM_FLOWNONE), 0);
  ASSERT_EQ(CM_sendcommandok(ctx_, row.voice), 0);
  SHORT found = 0;
  ASSERT_EQ(CM_sendexpect(ctx_, row.stream, "CONNECT", 5, &found), 0);
  ASSERT_EQ(found, 1);
  ASSERT_EQ(Field("voice"), "tx");
  OM_global.VENDOR = row.vendor;
  ASSERT_EQ(VP_devstartup(ctx_), 0) << install_.Trace();
  EXPECT_EQ(VP_devtype, row.type);
  EXPECT_EQ(Field("voice"), "cmd");
  // Woken by the third try, whose end bytes went out at 57600.
  const std::string t = install_.Trace();
  size_t tries = 0;
  for (size_t at = t.find("ATV1-checkm 2"); at != std::string::npos; at = t.find("ATV1-checkm 2", at + 1)) ++tries;
  EXPECT_EQ(tries, 3u) << t;
}

INSTANTIATE_TEST_SUITE_P(Families, ModemLeft,
                         ::testing::Values(LeftInStream{"family3", "AT#CLS=8", "AT#VTX", 0, 3},
                                           LeftInStream{"family7", "AT+FCLASS=8", "AT+VTX", 41, 7},
                                           LeftInStream{"family10", "AT+FCLASS=8", "AT+VTX", 13, 10}),
                         [](const auto& info) { return std::string(info.param.personality); });

}  // namespace
