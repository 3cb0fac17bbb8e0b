// PBX transfer of families 3, 6, 8 and 9 (and 4 and 5, below) on the simulated line: the caller is
// answered, then handed to an extension behind the simulator's PBX; the verdict comes from the modem's
// own call-progress reports; family 3 also transfers blind and runs the manual test.
#include "cm_simline.h"
#include "voice_line.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "vpcirrus.h"
#include "vpsierra.h"
#include "vpvoice.h"
#include "vpzyxel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Family {
  const char* personality;
  SHORT vendor;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*answer)(HULINFO);
  ULERROR (*callpbx)(HULINFO, const char*, SHORT, WORD*);
  const char* voicemode = "AT#CLS=8";
  bool sierra() const { return vendor == 21; }
};

// Family 6 answers in voice mode by taking the line.
ULERROR SierraAnswer(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VS1");
  return rc ? rc : SVP_devswitch(ctx, 0);
}

const Family kFamilies[] = {
    {"family3", 3, RVP_devinitdata, RVP_devanswervoice, RVP_devcallpbx},
    {"family8", 31, UP_devinitdata, UP_devanswervoice, UP_devcallpbx},
    {"family9", 7, PP_devinitdata, PP_devanswervoice, PP_devcallpbx},
    {"family6", 21, SVP_devinitdata, SierraAnswer, SVP_devcallpbx, "AT#VS1"},
};

// The line runs this many times faster than real time. The transfer judges the
// modem's reports by the system's tick count. Families 3, 8 and 9 run on the
// line's clock, which waits for them when they fall behind, so a loaded
// machine that lets the transfer run late does not stretch what it measures,
// and the PBX's timings are given in line time; family 6 (and the watch of
// families 4 and 5, below) run on the real clock, their timings given at the
// line's pace.
constexpr int kSpeed = 2;

// What the PBX does with the extension, the time given the transfer and the
// verdict it must come to.
struct Outcome {
  const char* pbx;
  SHORT seconds;
  WORD verdict;
};

class PbxLine : public vpline::CallLine, public ::testing::WithParamInterface<Family> {
 protected:
  void TearDown() override {
    SimLineTest::TearDown();
    VP_devtype = 3;
  }
  // A caller answered, the PBX set to give `outcome`; version 0 flashes and
  // dials the extension with touch-tones, 1 with ATDT.
  void Answered(const std::string& outcome, SHORT version = 1) {
    const Family& f = GetParam();
    const int pace = f.sierra() ? kSpeed : 1;
    StartLine(kSpeed, f.personality, "", 0, !f.sierra());
    ASSERT_EQ(CM_devopen(ctx_), 0);
    OM_global.VENDOR = f.vendor;
    OM_global.TIMESILENCE = static_cast<SHORT>(1500 / pace);
    OM_global.TIMERINGSTART = static_cast<SHORT>(3000 / pace);
    OM_global.TIMERINGEND = static_cast<SHORT>(7000 / pace);
    OM_global.TIMENODIALTONE = static_cast<SHORT>(6000 / pace);
    OM_global.TIMEFORRING = static_cast<SHORT>(15 / pace);
    OM_global.TIMEHOOKFLASHDELAY = 0;
    OM_global.PBXVERSION = version;
    ASSERT_NO_FATAL_FAILURE(vpline::EnterVoice(ctx_, f.initdata, f.sierra(), f.voicemode));
    ASSERT_EQ(Request("PBX " + outcome).rfind("OK", 0), 0u);
    ASSERT_EQ(Request("SCRIPT wait 60000").rfind("OK", 0), 0u);
    ASSERT_NO_FATAL_FAILURE(Ring());
    ASSERT_EQ(f.answer(ctx_), 0);
  }
  // The caller handed to extension 21; the transfer's verdict (0 when it failed).
  WORD Transfer(const std::string& outcome, SHORT seconds, SHORT version = 1) {
    Answered(outcome, version);
    if (HasFatalFailure()) return 0;
    WORD status = 0;
    EXPECT_EQ(GetParam().callpbx(ctx_, "21", seconds, &status), 0);
    return status;
  }
};

// One caller, one extension after another: busy (the modem's busy report),
// ringing unanswered until the time limit, and refused with *: each time the
// caller is taken back. Then one rings and answers: the verdict must come from
// its hello, not from a ring-back never heard, and the modem leaves the line.
TEST_P(PbxLine, CallerTakenBackThenPutThrough) {
  if (GetParam().sierra()) GTEST_SKIP() << "family 6 judges by its own reports (below)";
  const Outcome cases[] = {{"busy", 30, PBX_BUSY},
                        {"noanswer", 12, PBX_TIMEOUT},
                        {"refuse", 30, PBX_REFUSED},
                        {"answer", 30, PBX_ANSWERED}};
  Answered(cases[0].pbx);
  ASSERT_FALSE(HasFatalFailure());
  for (const Outcome& c : cases) {
    SCOPED_TRACE(c.pbx);
    ASSERT_EQ(Request(std::string("PBX ") + c.pbx).rfind("OK", 0), 0u);
    size_t from = install_.Trace().size();
    WORD status = 0;
    ASSERT_EQ(GetParam().callpbx(ctx_, "21", c.seconds, &status), 0);
    EXPECT_EQ(status, c.verdict);
    std::string trace = install_.Trace().substr(from);
    if (c.verdict == PBX_TIMEOUT) {
      EXPECT_NE(trace.find("ringing="), std::string::npos) << trace;
    }
    if (c.verdict != PBX_ANSWERED) {
      EXPECT_NE(Request("STATUS").find("hook=off"), std::string::npos);
      continue;
    }
    EXPECT_NE(trace.find("ringing="), std::string::npos) << trace;
    EXPECT_NE(trace.find("Short Hello"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("never ringing"), std::string::npos) << trace;
  }
  EXPECT_EQ(Request("WAIT idle 5000").rfind("OK", 0), 0u);
}

// The extension dialled with touch-tones after an AT#VTS flash (families 3
// and 9); it answers and accepts with #.
TEST_P(PbxLine, ToneMethodAccepted) {
  if (GetParam().vendor == 31) GTEST_SKIP() << "family 8 always dials the extension";
  if (GetParam().sierra()) GTEST_SKIP() << "family 6 dials the extension in its flash command (below)";
  EXPECT_EQ(Transfer("accept", 30, 0), PBX_ACCEPTED);
  EXPECT_NE(install_.Trace().find("DLE = #"), std::string::npos) << install_.Trace();
  EXPECT_EQ(Request("WAIT idle 5000").rfind("OK", 0), 0u);
}

// Family 3's blind transfer leaves the line whatever the extension does (here:
// busy). Then the manual test: the extension typed into the dialog answers; a
// cancelled dialog does nothing.
TEST_P(PbxLine, BlindTransferAndManualTest) {
  if (GetParam().vendor != 3) GTEST_SKIP() << "family 3 only";
  Answered("busy");
  ASSERT_FALSE(HasFatalFailure());
  WORD status = 0;
  ASSERT_EQ(RVP_devcallpbxblind(ctx_, "21", 30, &status), 0);
  EXPECT_EQ(status, PBX_BUSY);
  EXPECT_EQ(Request("WAIT idle 5000").rfind("OK", 0), 0u);
  EXPECT_EQ(RVP_devcallpbxblind(ctx_, "21;ATZ", 30, &status), VPERR_BADINPUT);

  static const char* answer = nullptr;
  UL_setuihook([](int kind, HWND, const char*, const char*, UINT, char* inout, int size) {
    if (kind != ULUI_ASK) return 1;
    if (!answer) return 2;  // IDCANCEL
    std::snprintf(inout, static_cast<size_t>(size), "%s", answer);
    return 1;
  });
  answer = nullptr;
  EXPECT_EQ(RVP_devtestcallpbx(ctx_), 0);
  EXPECT_EQ(install_.Trace().find("status="), std::string::npos);

  answer = "21";
  ASSERT_EQ(Request("PBX answer").rfind("OK", 0), 0u);
  ASSERT_NO_FATAL_FAILURE(Ring());
  EXPECT_EQ(RVP_devtestcallpbx(ctx_), 0);
  UL_setuihook(nullptr);
  std::string trace = install_.Trace();
  EXPECT_NE(trace.find("Short Hello"), std::string::npos) << trace;
  EXPECT_NE(trace.find("status="), std::string::npos) << trace;
  EXPECT_EQ(Request("WAIT idle 5000").rfind("OK", 0), 0u);
}

// Family 6 dials the extension with its flash in one command and watches the
// modem's reports: a key (accept or refuse alike) completes the transfer and
// the modem hangs up; busy tone takes the caller back, and so does the time
// running out with nothing reported (silence detection off); an extension
// that picks up and stays quiet gives one silence report more than 2.5 s
// after listening began: answered.
TEST_P(PbxLine, SierraVerdicts) {
  if (!GetParam().sierra()) GTEST_SKIP() << "family 6 only";
  struct Case {
    const char* pbx;
    SHORT silence;  // the modem's silence time (tenths of a second of line time)
    SHORT seconds;
    WORD verdict;
    const char* last;  // the command that ends the transfer
  };
  const Case cases[] = {{"busy", 0, 30, PBX_BUSY, "ATS6=0X3DT!;"},
                        {"noanswer", 0, 12 / kSpeed, PBX_TIMEOUT, "ATS6=0X3DT!;"},
                        {"refuse", 0, 30, PBX_ACCEPTED, "ATH"},
                        {"silent", 7 * kSpeed * 10 / 2, 30, PBX_ANSWERED, "ATH"},
                        {"accept", 0, 30, PBX_ACCEPTED, "ATH"}};
  Answered(cases[0].pbx);
  ASSERT_FALSE(HasFatalFailure());
  const SHORT silence = VP_voiceparm.SILENCEDURATION;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pbx);
    ASSERT_EQ(Request(std::string("PBX ") + c.pbx).rfind("OK", 0), 0u);
    VP_voiceparm.SILENCEDURATION = c.silence;
    const size_t from = install_.Trace().size();
    WORD status = 0;
    ASSERT_EQ(SVP_devcallpbx(ctx_, "21", c.seconds, &status), 0);
    EXPECT_EQ(status, c.verdict);
    const std::string trace = install_.Trace().substr(from);
    EXPECT_NE(trace.find("PBX Dialing = ATS6=0X3DT!,21;"), std::string::npos) << trace;
    // taken back by a flash, or left to the extension by hanging up
    const bool back = trace.find("PBX Dialing = ATS6=0X3DT!;") != std::string::npos;
    EXPECT_EQ(back, std::strcmp(c.last, "ATH") != 0) << trace;
    if (c.verdict != PBX_ANSWERED && c.verdict != PBX_ACCEPTED) {
      EXPECT_NE(Request("STATUS").find("hook=off"), std::string::npos);
    } else if (std::strcmp(c.pbx, "accept") != 0) {
      // the caller is with the extension; a new caller for the next row
      ASSERT_EQ(Request("WAIT idle 5000").rfind("OK", 0), 0u);
      ASSERT_NO_FATAL_FAILURE(Ring());
      ASSERT_EQ(GetParam().answer(ctx_), 0);
    }
  }
  VP_voiceparm.SILENCEDURATION = silence;
  EXPECT_EQ(Request("WAIT idle 5000").rfind("OK", 0), 0u);
}

// Family 6 and an extension that picks up and talks: a silence report
// after its "hello?", the next one 2 s later (its pause: 4 s of line time),
// then one a second after each short phrase; once those add up to more than
// 5 s it is a voice (12) and the modem hangs up, leaving the caller there.
TEST_P(PbxLine, SierraTalkingExtension) {
  if (!GetParam().sierra()) GTEST_SKIP() << "family 6 only";
  const SHORT silence = VP_voiceparm.SILENCEDURATION;
  VP_voiceparm.SILENCEDURATION = 5;  // half a second of line time, shorter than a pause between phrases
  const WORD status = Transfer("talk", 30);
  VP_voiceparm.SILENCEDURATION = silence;
  EXPECT_EQ(status, PBX_SILENT);
  const std::string trace = install_.Trace();
  EXPECT_NE(trace.find("pbx return status = 12"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("PBX Dialing = ATS6=0X3DT!;"), std::string::npos) << trace;
  // the gaps between the reports: one of 1.5-2.5 s (the pause), the rest short
  int pause = 0;
  for (size_t at = trace.find("time="); at != std::string::npos; at = trace.find("time=", at + 1)) {
    const long gap = std::strtol(trace.c_str() + at + 5, nullptr, 10);
    if (gap > 1500 && gap <= 2500) ++pause;
  }
  EXPECT_GE(pause, 1) << trace;
  EXPECT_EQ(Request("WAIT idle 5000").rfind("OK", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, PbxLine, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.personality); });

// Families 4 and 5 watch the call to the extension through a voice receive
// and judge the modem's reports: the Cirrus chip's busy letter (e) or
// Zyxel's (b), a refusing '*' and an accepting '#'. A busy or refusing
// extension takes the caller back with a second flash, '#' leaves the caller
// with the extension and the modem hangs up. An extension that picks up and
// stays quiet gives one silence report, which only starts the watch's clock:
// the time runs out and the caller is taken back.
struct WatchRow {
  const char* personality;
  int model;
  SHORT type;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*answer)(HULINFO);
  ULERROR (*callpbx)(HULINFO, const char*, SHORT, WORD*);
  const char* voicemode;
  std::string name() const { return personality + ("m" + std::to_string(model)); }
};

ULERROR CirrusTake(HULINFO ctx) { return CVP_devswitch(ctx, 0); }
ULERROR ZyxelTake(HULINFO ctx) { return ZVP_devswitch(ctx, 0); }

class WatchPbx : public vpline::CallLine, public ::testing::WithParamInterface<WatchRow> {
 protected:
  void TearDown() override {
    SimLineTest::TearDown();
    VP_devtype = 3;
  }
  void Call() {
    const WatchRow& r = GetParam();
    StartLine(kSpeed, r.personality, "", r.model);
    ASSERT_EQ(CM_devopen(ctx_), 0);
    VP_devtype = r.type;
    OM_global.VENDOR = static_cast<SHORT>(r.model);
    OM_global.CALLSCREENING = 0;
    OM_global.NUMHOOKFLASH = 0;
    OM_global.TIMEHOOKFLASHDELAY = 0;
    ASSERT_NO_FATAL_FAILURE(vpline::EnterVoice(ctx_, r.initdata, false, r.voicemode));
    ASSERT_EQ(Request("SCRIPT wait 120000").rfind("OK", 0), 0u);
    ASSERT_NO_FATAL_FAILURE(Ring());
    ASSERT_EQ(r.answer(ctx_), 0);
  }
};

TEST_P(WatchPbx, TransferOutcomes) {
  const WatchRow& r = GetParam();
  const Outcome cases[] = {{"busy", 30, PBX_BUSY},
                        {"refuse", 30, PBX_REFUSED},
                        {"silent", 8 / kSpeed, PBX_TIMEOUT},
                        {"accept", 30, PBX_ACCEPTED}};
  ASSERT_NO_FATAL_FAILURE(Call());
  for (const Outcome& c : cases) {
    SCOPED_TRACE(c.pbx);
    ASSERT_EQ(Request(std::string("PBX ") + c.pbx).rfind("OK", 0), 0u);
    const size_t from = install_.Trace().size();
    WORD status = 0;
    ASSERT_EQ(r.callpbx(ctx_, "21", c.seconds, &status), 0) << install_.Trace().substr(from) << "\nSIMLOG\n" << sim_->log();
    EXPECT_EQ(status, c.verdict) << install_.Trace().substr(from);
    const std::string trace = install_.Trace().substr(from);
    EXPECT_NE(trace.find("DIAL = ATDT!,21;"), std::string::npos) << trace;
    if (c.verdict != PBX_ACCEPTED) {
      EXPECT_NE(Request("STATUS").find("hook=off"), std::string::npos);  // the caller is back
    }
  }
  // The modem hung up and left the caller with the extension.
  EXPECT_EQ(Request("WAIT idle 10000").rfind("OK", 0), 0u);
  WORD status = 0;
  EXPECT_EQ(r.callpbx(ctx_, "4;ATZ", 30, &status), VPERR_BADINPUT);
}

INSTANTIATE_TEST_SUITE_P(
    Watch, WatchPbx,
    ::testing::Values(WatchRow{"family4", 12, 4, CVP_devinitdata, CirrusTake, CVP_devcallpbx, "AT#VCL=1"},
                      WatchRow{"family5", 51, 5, ZVP_devinitdata, ZyxelTake, ZVP_devcallpbx, "AT+FCLASS=8"},
                      WatchRow{"family5", 52, 5, ZVP_devinitdata, ZyxelTake, ZVP_devcallpbx, "AT+FCLASS=8"}),
    [](const auto& info) { return info.param.name(); });

}  // namespace
