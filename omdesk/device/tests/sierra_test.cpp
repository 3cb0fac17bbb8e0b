// Family 6 against a scripted modem: the commands of the two resets by model
// code and settings, a speaker-phone image of the wrong length, which leaves
// the saved image alone, the pick-up checks on "#V" codes (and on codes cut
// short by a DLE), the recording's time limit, the fax switches, the image
// upload, the transfer's verdicts, the telephone flags, the line timer, the
// local play's status check and its stop. (The key
// reader, plays, recordings and local recording are rows of
// streams_test.cpp.)
#include "device_bench.h"
#include "cmport.h"
#include "kovbd.h"
#include "kovtestfix.h"
#include "kovvq.h"
#include "omshell.h"
#include "vpcall.h"
#include "vpfax.h"
#include "vpsierra.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const std::string kSierraCancel("\x00\x10\x18\x10\x18\x10\x03\x10\x03", 9);
const std::string kSierraHeader("SIERR\x02\0\0\0\0\x08\0\0\0\0\0", 16);

class Sierra : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    modem_.on("AT+FCLASS=?", "\r\n0,1,2,8\r\n\r\nOK\r\n");
    Open();
    VP_devtype = 6;
    SVP_devinitdata(ctx_);
    VP_dtmfcurrentpos = 0;
    VP_pickuppos = 0;
    VP_dtmfsecret = 0;
    std::memset(VP_voiceparm.DETECTPLAYMASK, 0, sizeof VP_voiceparm.DETECTPLAYMASK);
    std::memset(VP_voiceparm.DETECTRECORDMASK, 0, sizeof VP_voiceparm.DETECTRECORDMASK);
    OM_global.BITSPERSAMPLE = 8;
    OM_global.MAXRECORDTIME = 60;
    modem_.onRaw(kSierraCancel, "OK\r\n");
  }
  void TearDown() override {
    VP_devtype = 3;
    SVP_panel = SVP_panelnone();
    SLV_settrainimage(nullptr, 0);
    VP_voiceparm.SILENCEDURATION = -1;
    DeviceBench::TearDown();
  }
  // The local play's status check on what the modem sent (scanned from its
  // start): no event and no command come back; the trace it wrote.
  std::string LocalStatus(const std::string& bytes) {
    Fill(bytes);
    VP_dtmfcurrentpos = 0;
    const size_t mark = Trace().size();
    SHORT event = 1, command = 1;
    EXPECT_EQ(SLV_checkstatus(ctx_, &event, &command), 0) << bytes;
    EXPECT_EQ(event, 0) << bytes;
    EXPECT_EQ(command, 0) << bytes;
    return Trace().substr(mark);
  }
};

TEST_F(Sierra, ResetVoiceByModelAndSettings) {
  struct Case {
    SHORT vendor, silence, callerid, dring;
    std::vector<std::string> want, never;
  } cases[] = {
      {22, 30, 1, 1,
       {"ATH0", "ATZ", "ATL0M0E0S0=0", "AT+FCLASS=0", "AT", "AT#VS1", "AT#VM=0", "AT#VBS=0", "AT#VSC=0", "AT#VA=0",
        "AT#VF=64", "AT#VSS=2", "AT#VSM=0", "AT#VSD=0", "AT#VSI=30", "AT#VAA=4", "AT#VT1", "AT#VAB=3", "AT#CC1",
        "AT#VDR=1,2", "ATH", "AT#VH=0", "AT#VS0"},
       {"ATS7?"}},
      {21, 0, 0, 0,
       {"ATH0", "ATZ", "ATS7?", "AT+FCLASS=0", "AT#VS1", "AT#VF=64", "AT#VSM=0", "AT#VAA=4", "AT#VAB=3", "AT#VH=0",
        "AT#VS0"},
       {"AT#VSS=2", "AT#VT1", "AT#CC1", "AT#VDR=1,2", "AT#VSI=0"}},
  };
  for (const Case& c : cases) {
    modem_.clear();
    OM_global.VENDOR = c.vendor;
    OM_global.VOLUME = 0;
    OM_global.SPEAKER = 0;
    OM_global.CALLERIDENABLE = c.callerid;
    OM_global.DRINGENABLE = c.dring;
    VP_voiceparm.SILENCEDURATION = c.silence;
    EXPECT_EQ(SVP_devresetvoice(ctx_), 0) << c.vendor;
    EXPECT_TRUE(InOrder(c.want)) << c.vendor;
    for (const std::string& n : c.never) EXPECT_FALSE(modem_.received(n)) << c.vendor << " " << n;
    EXPECT_EQ(VP_timer.VP_disable, 0);
  }
  VP_voiceparm.SILENCEDURATION = -1;
}

// An image one byte short, and a download that never ends (no DLE ETX in
// sight after 256 bytes): each fails (48151) and leaves the saved image.
TEST_F(Sierra, ShortImageLeavesTheSavedOne) {
  WriteFile("c/ORMENTEL/DATA/TRAIN.DAT", std::string(256, 'k'));
  OM_global.VENDOR = 22;
  const struct {
    std::string reply;
    const char* trace;
  } cases[] = {
      {std::string(2 * 255, '\x10') + "\x10\x03\r\nOK\r\n", "train data != 256"},
      {std::string(4000, 'i'), "train data too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    modem_.on("AT#SPD=2", c.reply);
    EXPECT_EQ(SLV_devsavetraining(ctx_), SVPERR_NOREPLY);
    std::ifstream in(root_ / "c/ORMENTEL/DATA/TRAIN.DAT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(256, 'k'));
    SHORT length = 0;
    SLV_trainimage(&length);
    EXPECT_EQ(length, 0);
    EXPECT_NE(Trace().find(c.trace), std::string::npos);
  }
}

TEST_F(Sierra, PickupCheck) {
  struct Case {
    const char* what;
    std::string bytes;
    WORD state;
  } cases[] = {
      {"fax tone skipped", "\x10#VDG", 1}, {"handset", "\x10#VTH", 2}, {"star", "\x10*", 3},
      {"silence code", "\x10#VIS", 4},     {"bare code", "#VTO", 2},   {"busy", "ab\x10" "b", 4},
      // A DLE inside a '#' code cuts it short and is read as the next code.
      {"code cut short by a star", "\x10#V\x10*", 3},
      {"bare code cut short by busy", "#V\x10" "b", 4},
      {"code cut short at once", "\x10#\x10H", 2},
      {"half a code", "\x10#V", 1},  // last: its rest follows below
  };
  for (const Case& c : cases) {
    WORD state = 0;
    ASSERT_EQ(SVP_devcheckpickup(ctx_, 1, &state), 0);
    Fill(c.bytes);
    ASSERT_EQ(SVP_devcheckpickup(ctx_, 0, &state), 0) << c.what;
    EXPECT_EQ(state, c.state) << c.what;
  }
  // The half code's rest arrives: the whole code is read from its first byte.
  CM_buffer[CM_where++] = 'T';
  CM_buffer[CM_where++] = 'H';
  WORD state = 0;
  ASSERT_EQ(SVP_devcheckpickup(ctx_, 0, &state), 0);
  EXPECT_EQ(state, 2);
}

kovtest::VirtualClock* g_clock = nullptr;
void second_per_poll(SHORT) {
  if (g_clock) g_clock->advance_ms(1100);
}

// MAXRECORDTIME: the recording stops after the first block past it, 47710,
// the file kept whole.
TEST_F(Sierra, RecordTimeLimit) {
  kovtest::VirtualClock clock;
  g_clock = &clock;
  OM_setpollhook(second_per_poll);
  OM_global.MAXRECORDTIME = 2;
  modem_.on("AT#VD1", "CONNECT\r\n" + std::string(500 + 8192 * 4, 'v') + "\x10\x03\r\nOK\r\n");
  char key[2] = {};
  EXPECT_EQ(SVP_devrecordfile(ctx_, "C:\\MSG.VOX", key), VPERR_RECTOOLONG);
  OM_setpollhook(nullptr);
  g_clock = nullptr;
  EXPECT_EQ(Read("c/MSG.VOX").size(), size_t(16 + 8192 * 2));
  EXPECT_STREQ(key, "");
}

// The fax switches: a modem already out of voice mode answers ERROR to
// "AT#VS0" and the switch goes on.
TEST_F(Sierra, FaxSwitchesTakeErrorToLeaveVoice) {
  using Op = ULERROR (*)(HULINFO);
  struct Case {
    const char* what;
    Op op;
    std::vector<std::string> commands;
  } cases[] = {
      {"send", SVP_devsetsendfax, {"AT#VS0", "AT+FCLASS=1"}},
      {"before send", SVP_devsetbeforesendfax, {"AT#VS0", "AT+FCLASS=1"}},
      {"receive", SVP_devsetrecvfax, {"AT#CC0", "AT#VS0", "AT+FCLASS=1"}},
  };
  CM_session.CM_class = 1;
  OM_global.CALLERIDENABLE = 1;
  modem_.on("AT#VS0", "ERROR\r\n");
  modem_.otherwise("OK\r\n");
  for (const Case& c : cases) {
    modem_.clear();
    ASSERT_EQ(c.op(ctx_), 0) << c.what;
    if (c.op == SVP_devsetrecvfax) {
      EXPECT_TRUE(modem_.saw("ATA\r"));  // sent without a wait
    }
    auto got = modem_.commands();
    got.resize(std::min(got.size(), c.commands.size()));
    EXPECT_EQ(got, c.commands) << c.what;
  }
  EXPECT_NE(Trace().find("already in data mode"), std::string::npos);
  OM_global.CALLERIDENABLE = 0;
}

// An image of DLE bytes only goes out as 512 bytes and DLE ETX; a TRAIN.DAT
// of the wrong size is no image.
TEST_F(Sierra, ImageUpload) {
  SLV_settrainimage(std::string(256, '\x10').data(), 256);
  const std::string wire = std::string(512, '\x10') + "\x10\x03";
  modem_.onRaw(wire, "OK\r\n");
  ASSERT_EQ(SLV_devloadtraining(ctx_), 0) << Trace();
  EXPECT_TRUE(modem_.saw("AT#SPU=2\r" + wire));
  EXPECT_EQ(VP_devdata.localbusy, 0);

  SLV_settrainimage(nullptr, 0);
  WriteFile("c/ORMENTEL/DATA/TRAIN.DAT", std::string(300, 'k'));
  modem_.clear();
  modem_.otherwise("OK\r\n");
  EXPECT_EQ(SLV_devloadtraining(ctx_), ULERR_READ);
  EXPECT_FALSE(modem_.received("AT#SPU=2"));
}

// The speaker-phone commands: volumes in the chip's units, the panel's
// hook filled or not.
TEST_F(Sierra, SpeakerPhoneOffHookAndVolumes) {
  modem_.otherwise("OK\r\n");
  modem_.on("ATA", "#VCON\r\n");
  SLV_settrainimage(std::string(256, 'i').data(), 256);
  modem_.onRaw(std::string(256, 'i') + "\x10\x03", "OK\r\n");
  struct Case {
    SHORT spk, mic;
    const char* command;
  } cases[] = {{50, 50, "AT#SPV=127#SPG=64"}, {100, 100, "AT#SPV=255#SPG=128"}, {0, 0, "AT#SPV=0#SPG=0"}};
  for (const Case& c : cases) {
    modem_.clear();
    OM_global.SPKVOLUME = c.spk;
    OM_global.MICVOLUME = c.mic;
    ASSERT_EQ(SVP_devteloffhook(ctx_), 0) << Trace();
    std::vector<std::string> cmds = modem_.commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back(), c.command);
    EXPECT_EQ(*SVP_panel.lineinuse, 1);
    EXPECT_EQ(*SVP_panel.speakeron, 1);
  }
  ASSERT_EQ(SVP_devtelhangup(ctx_), 0);
  EXPECT_TRUE(modem_.received("AT#SPM=0"));
  EXPECT_EQ(*SVP_panel.lineinuse, 0);
  EXPECT_EQ(*SVP_panel.speakeron, 0);
  // The line no longer in use: digits, volume and flash send nothing.
  modem_.clear();
  EXPECT_EQ(SVP_devteldialdigit(ctx_, '5'), 0);
  EXPECT_EQ(SVP_devsetvolume(ctx_, 100, 0), 0);
  EXPECT_EQ(SVP_devhookflash(ctx_), 0);
  EXPECT_TRUE(modem_.commands().empty());

  // No views: the speaker phone cannot open its panel (13998), nothing is sent.
  OM_global.SPEAKERPHONE = 1;
  EXPECT_EQ(SVP_devspeakerphoneon(ctx_, 1), ULERR_NOTBUILT);
  EXPECT_TRUE(modem_.commands().empty());
  OM_global.SPEAKERPHONE = 0;
  EXPECT_EQ(SVP_devspeakerphoneon(ctx_, 1), 0);
}

// The transfer: the extension dialled behind a hook flash, the watch's
// verdict, ATH on an answer, the flash back otherwise.
TEST_F(Sierra, TransferVerdicts) {
  kovtest::VirtualClock clock;
  modem_.otherwise("OK\r\n");
  struct Case {
    const char* what;
    std::string stream;
    WORD status;
    const char* after;
  } cases[] = {
      {"key", "vv\x10#VD5", PBX_ACCEPTED, "ATH"},
      {"handset", "vv\x10#VTO", PBX_ACCEPTED, "ATH"},
      {"busy", "vv\x10" "b", PBX_BUSY, "ATS6=0X3DT!;"},
      {"ring-back", "vv\x10#VIR", PBX_BUSY, "ATS6=0X3DT!;"},
      {"stream ends", "vv\x10\x03", 10, "ATS6=0X3DT!;"},
  };
  for (const Case& c : cases) {
    modem_.clear();
    modem_.on("AT#VD1", "CONNECT\r\n" + c.stream + "\x10\x03\r\nOK\r\n");
    WORD status = 0;
    ASSERT_EQ(SVP_devcallpbx(ctx_, "123", 20, &status), 0) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_TRUE(modem_.received("ATS6=0X3DT!,123;")) << c.what;
    EXPECT_EQ(modem_.commands().back(), c.after) << c.what;
  }
  WORD status = 0;
  EXPECT_EQ(SVP_devcallpbx(ctx_, "12;ATZ", 20, &status), VPERR_BADINPUT);
}

// The watch's silence reports at their edges.
TEST_F(Sierra, WatchGaps) {
  struct Case {
    const char* what;
    std::vector<DWORD> gaps;
    SHORT verdict;
  } cases[] = {
      {"2500 is not yet an answer", {2500}, 0},
      {"2501 answers", {2501}, PBX_ANSWERED},
      {"short gaps alone are no voice", {1000, 1000, 1000, 1000, 1000, 1000, 1000}, 0},
      {"a long gap, then short ones past 5000", {2000, 1000, 1000, 1000, 1000, 1000, 1}, PBX_SILENT},
      {"exactly 5000 is not past", {2000, 1000, 1000, 1000, 1000, 1000}, 0},
      {"a long gap starts the sum again", {2000, 1000, 1000, 1000, 1600, 1000, 1000, 1000}, 0},
  };
  for (const Case& c : cases) {
    SVPWATCH w{};
    w.last = 1000;
    w.first = 1;
    DWORD now = 1000;
    SHORT verdict = 0;
    for (DWORD g : c.gaps) {
      now += g;
      verdict = SVP_watchreport(&w, now);
      if (verdict) break;
    }
    EXPECT_EQ(verdict, c.verdict) << c.what;
  }
}

// Touch-tones keep the call; a dial records into TEMP and removes the file.
TEST_F(Sierra, TonesKeepTheCallAndDialCleansUp) {
  modem_.otherwise("OK\r\n");
  ASSERT_EQ(SVP_devbeepdtmf(ctx_, "12#"), 0);
  EXPECT_TRUE(modem_.received("ATX3DT12#;"));
  EXPECT_FALSE(modem_.received("ATH0"));
  modem_.on("AT#VD1", "CONNECT\r\n" + std::string(600, 'v') + "\x10" "b\x10\x03\r\nOK\r\n");
  OM_global.SPEAKER = 0;
  ASSERT_EQ(SVP_devdial(ctx_, 0, "5551234"), 0);
  EXPECT_TRUE(modem_.received("ATDP5551234;"));
  EXPECT_FALSE(modem_.received("ATL2M1"));
  EXPECT_TRUE(modem_.received("AT#VD1"));
  EXPECT_FALSE(Exists("c/x.vox"));
  EXPECT_EQ(SVP_devdial(ctx_, 1, "555;ATZ"), VPERR_BADINPUT);
}

}  // namespace

// Local voice's pick-up check reads the DLE events at the read position and
// stops at the first voice byte (left for the reader), or on a half code.
TEST_F(Sierra, LocalPickupCheckTable) {
  struct Case {
    const char* what;
    std::string bytes;
    WORD state;
    SHORT left;  // bytes still unread after the check
  } cases[] = {
      {"off hook", "\x10#VTO" "vv", 2, 2},
      {"handset alone is passed over", "\x10#VTHv", 1, 1},
      {"star", "\x10*", 3, 0},
      {"silence code", "\x10#VISv", 4, 1},
      {"busy after a fax tone", "\x10#VDG\x10" "b", 4, 0},
      {"voice byte first", "v\x10*", 1, 3},
      {"half a code waits", "\x10#V", 1, 3},
      {"not a V code", "\x10#XYZ\x10r", 4, 0},
      {"nothing came", "", 1, 0},
      {"a code cut short by a star", "\x10#V\x10*", 3, 0},
      {"a code cut short by busy", "\x10#\x10" "bv", 4, 1},
  };
  for (const Case& c : cases) {
    Fill(c.bytes);
    CM_readpos = 0;
    WORD state = 0;
    ASSERT_EQ(SLV_devcheckpickup(ctx_, 0, &state), 0) << c.what;
    EXPECT_EQ(state, c.state) << c.what;
    EXPECT_EQ(CM_where - CM_readpos, c.left) << c.what;
  }
  // The reset only sets state 1; it reads nothing.
  Fill("\x10*");
  CM_readpos = 0;
  WORD state = 0;
  ASSERT_EQ(SLV_devcheckpickup(ctx_, 1, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(CM_readpos, 0);
  // The half code's rest arrives: read whole from its DLE.
  Fill(std::string("\x10#V", 3) + "TO");
  CM_readpos = 0;
  ASSERT_EQ(SLV_devcheckpickup(ctx_, 0, &state), 0);
  EXPECT_EQ(state, 2);
}

// The local play's status check only traces the modem's events: a '#' code
// cut short by a DLE ends there, and the key behind it is traced.
TEST_F(Sierra, LocalStatusTracesTheKeyAfterACutCode) {
  const struct {
    const char* what;
    std::string bytes;
    SHORT pos;  // the scan position after the check
  } cases[] = {
      {"whole code", "\x10#VDT\x10" "5", 7},
      {"code cut short", "\x10#V\x10" "5", 5},
      {"code cut short at once", "\x10#\x10" "5", 4},
  };
  LV_usercommand = 0;
  for (const auto& c : cases) {
    const std::string trace = LocalStatus(c.bytes);
    EXPECT_EQ(VP_dtmfcurrentpos, c.pos) << c.what;
    EXPECT_NE(trace.find("DLE = 5"), std::string::npos) << c.what << "\n" << trace;
  }
}

// With DEBUG set the local play's status check traces each "#V" code as it
// came and, decoded, under its group: "VD = ", "VI = " or "VT = ".
TEST_F(Sierra, LocalStatusTracesTheDecodedCodes) {
  const struct {
    std::string bytes;
    std::vector<std::string> traced;
  } cases[] = {
      {"\x10#VD5", {"DLE=#VD5", "VD = 5"}},
      {"\x10#VDD", {"DLE=#VDD", "VD = e"}},
      {"\x10#VDT", {"DLE=#VDT", "VD = d"}},
      {"\x10#VIS", {"DLE=#VIS", "VI = S"}},
      {"\x10#VIX", {"DLE=#VIX", "VI = #"}},
      {"\x10#VTH", {"DLE=#VTH", "VT = H"}},
      {"\x10#VTO", {"DLE=#VTO", "VT = O"}},
  };
  LV_usercommand = 0;
  const SHORT debug = OM_global.DEBUG;
  OM_global.DEBUG = 1;
  for (const auto& c : cases) {
    const std::string trace = LocalStatus(c.bytes);
    size_t at = 0;
    for (const std::string& t : c.traced) {
      at = trace.find(t, at);
      EXPECT_NE(at, std::string::npos) << t << "\n" << trace;
      if (at == std::string::npos) break;
    }
  }
  OM_global.DEBUG = debug;
}

// The routines nothing calls: the voice-mode reset (ERROR to AT#VS0 taken),
// the rate, a file's length by its header, the init command, and the two
// answers with their errors when no VCON comes.
TEST_F(Sierra, UncalledRoutines) {
  modem_.on("AT#VS0", "ERROR\r\n");
  modem_.on("AT#VS1", "OK\r\n");
  EXPECT_EQ(SLV_resetvoicemode(ctx_), 0);
  EXPECT_TRUE(InOrder({"AT#VS0", "AT#VS1"}));
  EXPECT_NE(Trace().find("commparm=115200 RTSCTS"), std::string::npos) << Trace();

  SHORT bytes = 0;
  for (SHORT bits : {2, 4, 8, 16}) {
    ASSERT_EQ(SLV_bytespersecond(ctx_, 99, bits, &bytes), 0);
    EXPECT_EQ(bytes, 8000 * bits / 8);
  }

  // 16 header bytes and 24000 codes of 8 bits: 3 s and a little, in tenths.
  WriteFile("c/ORMENTEL/TEMP/A.VOX", kSierraHeader + std::string(24000, '\x55'));
  SHORT bits = 0;
  DWORD rate = 0;
  LONG tenths = 0;
  ASSERT_EQ(SLV_fileduration(ctx_, "C:\\ORMENTEL\\TEMP\\A.VOX", &bits, &rate, &tenths), 0);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(rate, 8000u);
  EXPECT_EQ(tenths, 30);
  WriteFile("c/ORMENTEL/TEMP/B.VOX", "ROCK \x02" + std::string(30, '\0'));
  tenths = -1;
  EXPECT_NE(SLV_fileduration(ctx_, "C:\\ORMENTEL\\TEMP\\B.VOX", &bits, &rate, &tenths), 0);
  EXPECT_EQ(tenths, -1);
  EXPECT_NE(SLV_fileduration(ctx_, "C:\\ORMENTEL\\TEMP\\NONE.VOX", &bits, &rate, &tenths), 0);

  modem_.on("ATV1E0S0=0", "OK\r\n");
  EXPECT_EQ(SLV_sendinit(ctx_), 0);
  EXPECT_EQ(SVP_sendinit(ctx_), 0);
  EXPECT_EQ(SLV_nothing(ctx_, 7), 0);

  modem_.on("ATA", "VCON\r\n");
  EXPECT_EQ(SVP_answervoice(ctx_), 0);
  modem_.on("ATX3DT12;", "OK\r\n");
  EXPECT_EQ(SVP_dtmfanswer(ctx_, "12"), 0);
  EXPECT_TRUE(InOrder({"ATX3DT12;", "ATA"}));
  kovtest::VirtualClock clock;
  modem_.on("ATA", "NO CARRIER\r\n");
  EXPECT_EQ(SVP_answervoice(ctx_), SVPERR_SWITCH);
  EXPECT_EQ(SVP_dtmfanswer(ctx_, "12"), SVPERR_NOVCON);
}

namespace {

// Voice data of n bytes holding DLE bytes (and no end or cancel sequence).
std::string VoiceData(size_t n) {
  std::string data;
  for (size_t i = 0; i < n; ++i) data += static_cast<char>(i % 7 == 3 ? 0x10 : 0x40 + i % 31);
  return data;
}

}  // namespace

// A sample's size shifted until bit 12 is set, with the number of shifts.
TEST_F(Sierra, NormalizeSample) {
  const struct {
    WORD size;
    SHORT shifts;
    WORD shifted;
  } cases[] = {{32, 7, 4096}, {63, 7, 8064}, {64, 6, 4096}, {100, 6, 6400}, {1000, 3, 8000}, {4095, 1, 8190},
               {4096, 0, 4096}, {8191, 0, 8191}};
  for (const auto& c : cases) {
    WORD v = c.size;
    EXPECT_EQ(SVP_normalizesample(&v), c.shifts) << c.size;
    EXPECT_EQ(v, c.shifted) << c.size;
  }
}

namespace {

WORD g_sierra_ring = 0;
SHORT g_sierra_function = -1;
int g_statdone = 0;

}  // namespace

// The line timer on line 2: a ring whose pattern is not answered leaves
// voice mode and closes the status window; an answered one takes the line
// and runs the call with the pattern's function; a failed call resets the
// modem and closes the window. Line 2's state is written, line 1's never.
TEST_F(Sierra, TimerTicksOnTheProgramsLine) {
  ASSERT_EQ(FQ_open(ctx_), 0);
  SHORT line = 2;
  UL_setparm(ctx_, ULPARM_LINE, &line);
  modem_.otherwise("OK\r\n");
  modem_.on("ATA", "VCON\r\n");
  const CMHOOKS hooks = CM_hooks;
  CM_hooks.statdone = [](HULINFO) -> ULERROR {
    ++g_statdone;
    return 0;
  };
  VP_callhooks.phoneringing = [](HULINFO, WORD* ring) -> ULERROR {
    *ring = g_sierra_ring;
    return 0;
  };
  struct Case {
    const char* what;
    SHORT dring2;
    ULERROR call;  // what the call's processing returns
    ULERROR rc;
    SHORT function;  // the function the call ran with (-1: no call)
    bool left;       // the ring left: AT#VS0
  } cases[] = {
      {"pattern not answered", 0, 0, 0, -1, true},
      {"pattern's function", 7, 0, 0, 7, false},
      {"the call fails", 7, VPERR_FAXTONE, VPERR_FAXTONE, 7, false},
  };
  static ULERROR call_result = 0;
  VP_callhooks.processvoice = [](HULINFO) -> ULERROR {
    g_sierra_function = OM_global.SCRIPTFUNCTION;
    return call_result;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WORD none = 0;
    BD_writeitem(ctx_, VP_ITEMLINESTATE, 1, &none);
    OM_global.SENDRECVOPTION = 1;
    OM_global.SCRIPTFUNCTION = 1;
    OM_global.DRING2 = c.dring2;
    VP_timer = VP_TIMERSTART;
    VP_timer.tickcount = 0;
    VP_timer.dringindex = 2;
    g_sierra_ring = 1;
    g_sierra_function = -1;
    g_statdone = 0;
    call_result = c.call;
    modem_.clear();
    EXPECT_EQ(SVP_devtimer(ctx_), c.rc) << Trace();
    EXPECT_EQ(g_sierra_function, c.function);
    EXPECT_EQ(OM_global.SCRIPTFUNCTION, 1);  // put back
    EXPECT_TRUE(modem_.received("AT#VS1"));
    EXPECT_EQ(modem_.received("AT#VS0") && !modem_.received("ATA"), c.left);
    EXPECT_EQ(g_statdone, c.left || c.rc ? 1 : 0);
    WORD state = 9;
    ASSERT_EQ(BD_readitem(ctx_, VP_ITEMLINESTATE, 2, &state), 0);
    EXPECT_EQ(state, VP_LINEIDLE);
    ASSERT_EQ(BD_readitem(ctx_, VP_ITEMLINESTATE, 1, &state), 0);
    EXPECT_EQ(state, 0);
  }
  CM_hooks = hooks;
  VP_callhooks = VP_CALLHOOKSNONE;
  VP_timer = VP_TIMERSTART;
  OM_global.SENDRECVOPTION = 0;
  OM_global.DRING2 = 0;
  line = 1;
  UL_setparm(ctx_, ULPARM_LINE, &line);
}

// The user's stop during a local play, in the play loop or in the wait for
// its end: the play cancel goes to the modem once, and the command comes back.
TEST_F(Sierra, LocalPlayStopSendsOneCancel) {
  modem_.otherwise("OK\r\n");
  modem_.on("AT#VSV", "CONNECT\r\n");
  for (size_t size : {size_t{300}, size_t{5000}}) {
    SCOPED_TRACE(size);
    WriteFile("c/ORMENTEL/TEMP/L.VOX", kSierraHeader + VoiceData(size));
    modem_.clear();
    LV_usercommand = 3;
    WORD command = 0;
    EXPECT_EQ(SVP_devlocalspeakfile(ctx_, "C:\\ORMENTEL\\TEMP\\L.VOX", 0, &command), 0) << Trace();
    LV_usercommand = 0;
    EXPECT_EQ(command, 3);
    const std::string raw = modem_.raw();
    size_t cancels = 0;
    for (size_t at = raw.find(kSierraCancel); at != std::string::npos; at = raw.find(kSierraCancel, at + 1)) ++cancels;
    EXPECT_EQ(cancels, 1u);
  }
}
