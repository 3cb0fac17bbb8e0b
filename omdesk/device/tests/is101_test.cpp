// The IS-101 families 7, 10 and 11 against a scripted modem: command
// sequences of the resets and mode switches, the line switch and the
// feature switches, the pick-up scan, family 10's WAVE form, family 7's
// sample code and the telephone, transfer and line timer. (The key reader,
// plays, recordings and resets are rows of streams_test.cpp.)
#include "device_bench.h"
#include "cmport.h"
#include "cmhooks.h"
#include "vpinternal.h"
#include "vpis101.h"
#include "vpplay.h"
#include "vpvoice.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using Reset = ULERROR (*)(HULINFO);

class Is101 : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    // On the bench's virtual clock: the scripted modem is the port's line
    // partner, so a wait goes on only once its answer is in, and a wait that
    // runs out costs no real time.
    DeviceBench::SetUp();
    Open();
    Family(7);
    VP_dtmfcurrentpos = 0;
    VP_dtmfsecret = 0;
    std::memset(VP_voiceparm.DETECTPLAYMASK, 0, sizeof VP_voiceparm.DETECTPLAYMASK);
    std::memset(VP_voiceparm.DETECTRECORDMASK, 0, sizeof VP_voiceparm.DETECTRECORDMASK);
    OM_global.MAXRECORDTIME = 60;
    modem_.otherwise("OK\r\n");
    modem_.on("AT+FCLASS=?", "0,1,2,8\r\nOK\r\n");
    // The modem leaves a play on its end, cancel or abort bytes.
    modem_.onRaw(std::string("\x00\x10\x18", 3), "VCON\r\n");
  }
  void TearDown() override {
    VP_devtype = 3;
    VP_voiceparm.SILENCELEVEL = -1;
    DeviceBench::TearDown();
  }
  void Family(SHORT type) {
    VP_devtype = type;
    if (type == 7) AVP_devinitdata(ctx_);
    if (type == 10) XP_devinitdata(ctx_);
    if (type == 11) XA_devinitdata(ctx_);
  }
};

// A local play of families 7 and 10 the modem holds with XOFF, cut off by
// the user's abort (a second signal): its abort bytes go out, the output let
// go, and the commands after it do not wait out the stall limit on the held
// output, each.
TEST_F(Is101, AHeldLocalPlayEndsWithinSecondsOfTheAbort) {
  for (SHORT family : {7, 10}) {
    SCOPED_TRACE(family);
    Family(family);
    CM_flowmode = CM_FLOWXONXOFF;
    modem_.on("AT+VTX", "CONNECT\r\n\x13");
    std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
    header[10] = 8;
    WriteFile("c/L.VOX", header + std::string(60000, 'x'));
    WAVEFILE w{};
    w.formattag = WAVE_FORMAT_PCM;
    w.samplespersec = 8000;
    w.bitspersample = 8;
    ASSERT_EQ(UL_wfwriteopen(ctx_, "C:\\L.WAV", &w), 0);
    const std::string body(60000, 'x');
    ASSERT_EQ(UL_wfwritedata(ctx_, &w, body.data(), static_cast<DWORD>(body.size())), 0);
    ASSERT_EQ(UL_wfwriteclose(ctx_, &w), 0);
    const vptest::AbortAt user_abort;
    vptest::AbortAt::In(3000);
    modem_.clear();
    WORD command = 0;
    const auto play = family == 7 ? AVP_devlocalspeakfile : XP_devlocalspeakfile;
    const DWORD ms = cmtest::Elapsed([&] {
      EXPECT_NE(play(ctx_, family == 7 ? "C:\\L.VOX" : "C:\\L.WAV", 0, &command), 0);
      EXPECT_EQ(CM_sendcommandok(ctx_, "ATH"), 0);
    });
    EXPECT_LT(ms, 15000u) << Trace();
    const std::string raw = modem_.raw();
    const size_t abort = raw.find(std::string("\x00\x10\x18", 3), raw.find("AT+VTX\r"));
    ASSERT_NE(abort, std::string::npos);
    EXPECT_LT(abort, raw.find("ATH\r"));
  }
  CM_flowmode = CM_FLOWNONE;
}

TEST_F(Is101, AdaptiveAnswerByClass) {
  Family(10);
  struct Case { SHORT cls; const char* verdict; WORD kind; const char* first; } cases[] = {
      {1, "FAX\r\n", 0, "AT+FAE=1"}, {2, "DATA\r\n", 1, "AT+FAA=1"}};
  for (const Case& c : cases) {
    CM_session.CM_class = c.cls;
    modem_.clear();
    modem_.on("ATA", c.verdict);
    WORD kind = 7;
    ASSERT_EQ(XP_devsetrecvdatafax(ctx_, &kind), 0);
    EXPECT_EQ(kind, c.kind);
    auto cmds = modem_.commands();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], c.first);
    EXPECT_EQ(cmds[1], std::string("AT+FCLASS=") + char('0' + c.cls));
    EXPECT_EQ(cmds[2], "ATA");
  }
}

TEST_F(Is101, LineSwitchDevices) {
  struct Case { SHORT type; SHORT device; SHORT screening; const char* vls; SHORT busy; bool classzero; } cases[] = {
      {10, 0, 0, "AT+VLS=1", 1, false}, {10, 0, 1, "AT+VLS=5", 1, false}, {7, 1, 0, "AT+VLS=2", 1, false},
      {7, 3, 0, "AT+VLS=6", 1, false},  {10, 4, 0, "AT+VLS=4", 0, false}, {10, 5, 0, "AT+VLS=0", 0, true},
      {11, 5, 0, "AT+VLS=0", 0, false},
  };
  for (const Case& c : cases) {
    Family(c.type);
    OM_global.CALLSCREENING = c.screening;
    modem_.clear();
    auto lineswitch = c.type == 7 ? AVP_devswitch : c.type == 10 ? XP_devswitch : XA_devswitch;
    ASSERT_EQ(lineswitch(ctx_, c.device), 0) << c.vls;
    EXPECT_TRUE(modem_.received(c.vls)) << c.vls;
    EXPECT_EQ(VP_timer.VP_disable, c.busy) << c.vls;
    EXPECT_EQ(modem_.received("AT+FCLASS=0"), c.classzero) << c.type << " " << c.device;
  }
  OM_global.CALLSCREENING = 0;
  VP_timer.VP_disable = 0;
  // Only the verbose OK counts.
  kovplat::clock_use_virtual(2026, 1, 5, 9, 0, 0);
  modem_.on("AT+VLS=1", "0\r");
  EXPECT_EQ(XP_devswitch(ctx_, 0), VPERR_SWITCH);
  VP_timer.VP_disable = 0;
  // A refused line is an error in every family (the reset after it releases
  // the line and clears the busy word).
  modem_.on("AT+VLS=1", "ERROR\r\n");
  for (auto lineswitch : {AVP_devswitch, XP_devswitch, XA_devswitch}) EXPECT_EQ(lineswitch(ctx_, 0), VPERR_SWITCH);
  VP_timer.VP_disable = 0;
}

// A refused feature leaves it off without an error; a modem that never
// takes "AT+FCLASS=0" again is given up after five tries.
TEST_F(Is101, FeatureSwitchesEndInClassZero) {
  Family(10);
  OM_global.CALLERID = 2;
  modem_.on("AT+VDR=1,5", "ERROR\r\n");
  EXPECT_EQ(XP_devenabledring(ctx_, 1), 0);
  EXPECT_EQ(CommandsFrom("AT+VDR"), (std::vector<std::string>{"AT+VDR=1,5", "AT+FCLASS=0"}));
  modem_.clear();
  EXPECT_EQ(XP_devenablecallerid(ctx_, 1), 0);
  EXPECT_TRUE(modem_.received("AT+VCID=2"));
  modem_.clear();
  EXPECT_EQ(AVP_devenablecallerid(ctx_, 0), 0);
  EXPECT_TRUE(modem_.received("AT+VCID=0"));
  modem_.clear();
  EXPECT_EQ(XA_devenabledring(ctx_, 1), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT+FCLASS=0"}));

  modem_.clear();
  kovplat::clock_use_virtual(2026, 1, 5, 9, 0, 0);  // the waits that run out cost no time
  modem_.on("AT+FCLASS=0", "ERROR\r\n");
  EXPECT_EQ(XP_devenablecallerid(ctx_, 1), CMERR_NORESPONSE);
  auto cmds = modem_.commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "AT+FCLASS=0"), 6);  // the step and five tries
  modem_.on("AT+FCLASS=0", "OK\r\n");

  // The probes: a refused one reports no feature.
  modem_.on("AT+VCID=1", "ERROR\r\n");
  WORD available = 9;
  EXPECT_EQ(XA_devcheckcallerid(ctx_, &available), 0);
  EXPECT_EQ(available, 0);
  modem_.on("AT+VDR=?", "0-1,0-255\r\nOK\r\n");
  EXPECT_EQ(XP_devcheckdring(ctx_, &available), 0);
  EXPECT_EQ(available, 1);
  EXPECT_EQ(AVP_devcheckdring(ctx_, &available), 0);
  EXPECT_EQ(available, 0);
}

TEST_F(Is101, BitRateOutOfRange) {
  EXPECT_EQ(AVP_setbpsrate(ctx_, 4), VPERR_DIALSTRING);
  EXPECT_NE(Trace().find("setbpsrate out of range =4"), std::string::npos);
}

// Local voice's routines that nothing calls, per family: command mode, the
// bytes a second, a voice file's information (another family's header is
// refused), the command check, and family 10's nibble swap.
TEST_F(Is101, LocalRoutinesNothingCalls) {
  struct Case {
    SHORT type;
    ULERROR (*init)(HULINFO);
    ULERROR (*persecond)(HULINFO, SHORT, LONG*);
    ULERROR (*info)(HULINFO, const char*, WORD*, DWORD*, LONG*);
    LONG bytes;
  } cases[] = {{7, ALV_sendinit, ALV_bytespersecond, ALV_fileinfo, 8000},
               {10, XLV_sendinit, XLV_bytespersecond, XLV_fileinfo, 4000},
               {11, XALV_sendinit, XALV_bytespersecond, XALV_fileinfo, 4000}};
  for (const Case& c : cases) {
    Family(c.type);
    modem_.clear();
    ASSERT_EQ(c.init(ctx_), 0) << c.type;
    EXPECT_EQ(modem_.commands(), std::vector<std::string>{"ATV1E0S0=0"}) << c.type;
    for (SHORT bits : {2, 8, 16}) {
      LONG bytes = 0;
      ASSERT_EQ(c.persecond(ctx_, bits, &bytes), 0);
      EXPECT_EQ(bytes, c.bytes) << c.type << " " << bits;
    }
    // 8 bits at 8000 a second: 16016 bytes are 20 tenths.
    std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
    header[10] = 8;
    WriteFile("c/I.VOX", header + std::string(16000, 'x'));
    WORD bits = 0;
    DWORD rate = 0;
    LONG tenths = 0;
    ASSERT_EQ(c.info(ctx_, "C:\\I.VOX", &bits, &rate, &tenths), 0) << c.type;
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(tenths, 20);
    WriteFile("c/Z.VOX", std::string("ZyXEL\x02", 6) + std::string(10 + 800, '\0'));
    EXPECT_EQ(c.info(ctx_, "C:\\Z.VOX", &bits, &rate, &tenths), ULERR_WAVINVALID) << c.type;
  }

  for (auto check : {AVP_checkabort, XP_checkabort}) {
    LV_usercommand = 0;
    EXPECT_EQ(check(ctx_), 0);
    LV_usercommand = 3;
    EXPECT_EQ(check(ctx_), 900);
  }
  LV_usercommand = 0;
  BYTE bytes[3] = {0x12, 0xAB, 0xF0};
  XP_swapnibbles(bytes, 2);
  EXPECT_EQ(bytes[0], 0x21);
  EXPECT_EQ(bytes[1], 0xBA);
  EXPECT_EQ(bytes[2], 0xF0);
  EXPECT_EQ(AVP_lvnothing(ctx_, 1) + XP_lvnothing(ctx_, 1) + XA_lvnothing(ctx_, 1), 0);
  EXPECT_EQ(AVP_lvidle(ctx_) + XP_lvidle(ctx_) + XA_lvidle(ctx_), 0);
}

// The play, dial and hand-over routines that nothing calls, per family: the
// wait for one key among those held, the current name, the answers in voice
// mode, the dial's reply, family 7's speed change and the hand-overs.
TEST_F(Is101, PlayAndDialRoutinesNothingCalls) {
  kovplat::clock_use_virtual(2026, 1, 5, 9, 0, 0);  // the waits that run out cost no time
  struct Case {
    SHORT type;
    ULERROR (*waitforkey)(HULINFO, char);
    ULERROR (*setname)(HULINFO, const char*);
    ULERROR (*answervoice)(HULINFO);
    ULERROR (*dtmfanswer)(HULINFO, const char*);
    ULERROR (*dialresult)(HULINFO, SHORT);
    ULERROR (*datacall)(HULINFO);
    ULERROR (*faxcall)(HULINFO);
  } cases[] = {
      {7, AVP_devwaitforkey, AVP_devsetname, AVP_devanswervoice, AVP_devdtmfanswer, AVP_devwaitfordialresult,
       AVP_devdatacall, AVP_devfaxcall},
      {10, XP_devwaitforkey, XP_devsetname, XP_devanswervoice, XP_devdtmfanswer, XP_devwaitfordialresult,
       XP_devdatacall, XP_devfaxcall},
      {11, XA_devwaitforkey, XA_devsetname, XA_devanswervoice, XA_devdtmfanswer, XA_devwaitfordialresult,
       XA_devdatacall, XA_devfaxcall},
  };
  static int data = 0, fax = 0;
  VP_callhooks.processdata = [](HULINFO) -> ULERROR { return ++data, 0; };
  VP_callhooks.processfax = [](HULINFO) -> ULERROR { return ++fax, 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Family(c.type);
    // The key and the keys before it are taken once two or more are held.
    CM_devpurge(ctx_);
    VP_devdata.dtmfcount = 0;
    VP_devdata.dtmfmax = 0;
    VP_dtmfcurrentpos = 0;
    Append(c.type == 7 ? "\x10/\x10" "1\x10/\x10" "5\x10/\x10" "2" : "\x10" "1\x10" "5\x10" "2");
    ASSERT_EQ(c.waitforkey(ctx_, '5'), 0);
    EXPECT_STREQ(VP_devdata.dtmfbuf, "2");
    EXPECT_EQ(c.waitforkey(ctx_, '#'), VPERR_KEYWAIT);  // one key held, no '#' within 30 s
    ASSERT_EQ(c.setname(ctx_, "A NAME LONGER THAN THE FIELD"), 0);
    EXPECT_STREQ(VP_devdata.curname, "A NAME LONGER THAN ");

    modem_.clear();
    EXPECT_EQ(c.answervoice(ctx_), VPERR_NOCONNECT);  // no VCON within 5 s
    EXPECT_EQ(c.dtmfanswer(ctx_, "4"), VPERR_RECNOCONNECT);
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATA", "AT+VTS={4,30}", "AT#CLS=8", "ATA"}));
    EXPECT_EQ(c.dtmfanswer(ctx_, "4;ATZ"), VPERR_DIALSTRING);
    modem_.on("ATA", "VCON\r\n");
    EXPECT_EQ(c.answervoice(ctx_), 0);
    EXPECT_EQ(c.dtmfanswer(ctx_, "4"), 0);
    modem_.on("ATA", "OK\r\n");

    // The dial's reply: OK, or the reply's error after the hang-up.
    CM_devpurge(ctx_);
    Append("OK\r\n");
    EXPECT_EQ(c.dialresult(ctx_, 0), 0);
    CM_devpurge(ctx_);
    Append("BUSY\r\n");
    modem_.clear();
    EXPECT_EQ(c.dialresult(ctx_, 0), 8117);
    const auto after = modem_.commands();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], "ATH");
    EXPECT_EQ(after[1], "AT#CLS=8");

    modem_.clear();
    data = fax = 0;
    EXPECT_EQ(c.datacall(ctx_), 0);
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT+FCLASS=0", "AT+FAA=0"}));
    EXPECT_EQ(c.faxcall(ctx_), 0);
    EXPECT_EQ(data, 1);
    EXPECT_EQ(fax, 1);
  }
  VP_callhooks = VP_CALLHOOKSNONE;
  // Family 7's speed change: the port at the new speed, then "AT".
  Family(7);
  modem_.clear();
  ASSERT_EQ(AVP_devchangespeed(ctx_, 38400), 0);
  EXPECT_EQ(modem_.commands(), std::vector<std::string>{"AT"});
}

TEST_F(Is101, PickupScan) {
  Family(10);
  WORD result = 0;
  ASSERT_EQ(VP_devcheckpickup(ctx_, 1, &result), 0);
  EXPECT_EQ(result, 1);
  CM_devpurge(ctx_);
  Append("ab\x10");
  ASSERT_EQ(VP_devcheckpickup(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 1);
  Append("h\x10*");
  ASSERT_EQ(VP_devcheckpickup(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 2);
  ASSERT_EQ(VP_devcheckpickup(ctx_, 0, &result), 0);
  EXPECT_EQ(result, 3);
}

// Family 10 plays 8-bit mono WAVE files at 8000 per second only.
TEST_F(Is101, Family10PlaysItsWaveFormOnly) {
  Family(10);
  auto wave = [](SHORT bits, DWORD rate, size_t n) {
    std::string d(n * bits / 8, '\x80');
    auto u32 = [](DWORD v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](WORD v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + u32(static_cast<DWORD>(36 + d.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * bits / 8) + u16(static_cast<WORD>(bits / 8)) + u16(static_cast<WORD>(bits)) + "data" +
           u32(static_cast<DWORD>(d.size())) + d;
  };
  WriteFile("c/ORMENTEL/DATA/GREET.WAV", wave(8, 8000, 2000));
  WriteFile("c/ORMENTEL/DATA/WIDE.WAV", wave(16, 8000, 2000));
  modem_.on("AT+VTX", "CONNECT\r\n");
  modem_.onRaw(std::string("\x00\x10\x03", 3), "\x10" "8OK\r\n");
  char keys[VP_DTMFBUFLEN] = {};
  ASSERT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, 0, 2, keys), 0);
  EXPECT_STREQ(keys, "8");
  EXPECT_TRUE(modem_.received("AT+VSM=128,8000"));
  EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\WIDE.VOX", 0, 0, 2, keys), VPERR_WAVEFORM);
  LONG seconds = 0;
  ASSERT_EQ(VP_devfileduration(ctx_, "C:\\ORMENTEL\\DATA\\WIDE.VOX", &seconds), 0);
  EXPECT_EQ(seconds, 0);
  WriteFile("c/ORMENTEL/DATA/LONG.WAV", wave(16, 8000, 16000));
  ASSERT_EQ(VP_devfileduration(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", &seconds), 0);
  EXPECT_EQ(seconds, 2);
  Family(11);  // family 11's messages are WAVE files too
  ASSERT_EQ(XA_devfileduration(ctx_, "C:\\ORMENTEL\\DATA\\LONG.VOX", &seconds), 0);
  EXPECT_EQ(seconds, 2);
}

// Family 7's companded code each way. The code's values (33 to 8064) are
// the 16-bit samples the modem plays divided by four: a sample decodes to
// four times the code's value, and a quarter of the sample is coded, so the
// loudest samples are coded without clipping.
TEST_F(Is101, Family7SampleCode) {
  struct Dec { BYTE b; SHORT v; } dec[] = {{0x7F, 4 * 33}, {0xFF, -4 * 33}, {0x80, -4 * 8064}, {0x00, 4 * 8064}, {0x70, 4 * 63}};
  for (const Dec& d : dec) EXPECT_EQ(AVP_decodesample(d.b), d.v) << int(d.b);
  struct Enc { SHORT s; BYTE b; bool over; } enc[] = {
      {0, 0x7F, false},        {4 * 31, 0x7F, false},  {4 * 33, 0x7F, false},  {4 * 34, 0x7E, false},
      {4 * 64, 0x70, false},   {4 * 67, 0x70, false},  {-4 * 64, 0xEF, false}, {4 * 8191, 0x00, false},
      {32767, 0x00, false},    {-4 * 8191, 0x80, false}, {-32768, 0x80, true}, {3, 0x7F, false}};
  for (const Enc& e : enc) {
    bool over = false;
    EXPECT_EQ(AVP_encodesample(e.s, &over), e.b) << e.s;
    EXPECT_EQ(over, e.over) << e.s;
  }
  EXPECT_EQ(AVP_decodesample(0xEF), -4 * 66);
  // Whole blocks: an odd byte count converts the whole samples only.
  BYTE pcm[8] = {0, 0, 0x10, 0, 0xF0, 0xFF, 7};
  BYTE out[4] = {};
  WORD n = 0;
  ASSERT_EQ(AVP_devwavetomodem(ctx_, pcm, 7, out, &n), 0);
  EXPECT_EQ(n, 3);
  // Every code survives a round trip.
  for (int b = 0; b < 256; ++b) {
    bool over = false;
    const BYTE back = AVP_encodesample(AVP_decodesample(static_cast<BYTE>(b)), &over);
    if (b != 0x6F) {  // code 0x10 is coded as 0x0F
      EXPECT_EQ(back, b) << b;
    }
  }
}

// Family 10 converts 8-bit linear samples, family 11 copies 16-bit ones.
TEST_F(Is101, Families10And11RoundTrips) {
  Family(10);
  WORD rate = 0, block = 0;
  ASSERT_EQ(LV_devmodemtowaveinit(ctx_, 8, &rate, &block), 0);
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(block, 18);
  BYTE modem[4] = {0x80, 0x00, 0xFF, 0x90};
  BYTE pcm[8] = {};
  WORD n = 0;
  ASSERT_EQ(LV_devmodemtowave(ctx_, modem, 4, pcm, &n), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(static_cast<SHORT>(pcm[2] | pcm[3] << 8), -32768);
  BYTE back[4] = {};
  ASSERT_EQ(LV_devwavetomodem(ctx_, pcm, 8, back, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(0, std::memcmp(back, modem, 4));
  Family(11);
  BYTE wide[6] = {1, 2, 3, 4, 5, 6}, copy[6] = {};
  ASSERT_EQ(XA_devmodemtowave(ctx_, wide, 6, copy, &n), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(0, std::memcmp(copy, wide, 6));
}

TEST_F(Is101, TelephoneOperations) {
  Family(10);
  VP_phoneoffhook = 0;
  // Nothing before the phone is off hook.
  EXPECT_EQ(XP_devteldialdigit(ctx_, '5'), 0);
  EXPECT_EQ(XP_devhookflash(ctx_), 0);
  EXPECT_EQ(XP_devmute(ctx_, 1), 0);
  EXPECT_TRUE(modem_.commands().empty());
  ASSERT_EQ(XP_devsetvolume(ctx_, 100, 1), 0);
  ASSERT_EQ(XP_devsetvolume(ctx_, 0, 0), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT+VGM=131", "AT+VGS=121"}));
  modem_.clear();
  Family(7);
  ASSERT_EQ(AVP_devsetvolume(ctx_, 50, 0), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT+FCLASS=8", "AT+VLS=5", "AT+VGT=127", "AT+VLS=7"}));
  // A number that would end or extend the command is refused.
  EXPECT_EQ(AVP_devteldialnumber(ctx_, "12;H"), VPERR_DIALSTRING);
  EXPECT_EQ(VP_phoneoffhook, 1);
  VP_phoneoffhook = 0;
  Family(10);
  modem_.clear();
  kovplat::clock_use_virtual(2026, 1, 5, 9, 0, 0);  // the waits that run out cost no time
  modem_.otherwise("");
  OM_global.TOUCHTONE = 1;
  EXPECT_EQ(XP_devteldialnumber(ctx_, "555"), CMERR_NORESPONSE);
  EXPECT_EQ(VP_phoneoffhook, 1);
  modem_.otherwise("OK\r\n");
  modem_.on("ATDT555;", "NO DIALTONE\r\n");
  EXPECT_EQ(XA_devteldialnumber(ctx_, "555"), CMERR_DIALTONE);
  ASSERT_EQ(XP_devtelhangup(ctx_), 0);
  EXPECT_EQ(VP_phoneoffhook, 0);
  // The handset lifted long ago still counts.
  CM_devpurge(ctx_);
  Append("xx\x10Hyy");
  WORD state = 0;
  ASSERT_EQ(XP_devcheckoffhook(ctx_, &state), 0);
  EXPECT_EQ(state, 2);
}

// The pickup wait's judgement at the edges of its intervals.
TEST_F(Is101, PickupJudgementIntervals) {
  struct Case {
    const char* what;
    std::vector<DWORD> reports;  // ms after the start of each silence report
    SHORT status;
  } cases[] = {
      {"a gap of exactly 2500 ms", {2500}, 10},
      {"a gap over 2500 ms", {2501}, 11},
      {"first report late", {1000, 3501}, 11},
      {"short gaps alone", {1000, 2000, 3000, 4000, 5000, 6000, 7000}, 10},
      {"long gap then exactly 5000 ms", {2000, 3000, 4000, 5000, 6000, 7000}, 10},
      {"long gap then over 5000 ms", {2000, 3000, 4000, 5000, 6000, 7000, 7001}, 12},
      {"exactly 1500 ms is short", {1500, 3000, 4500, 6000, 7000}, 10},
      {"a gap of 1501 ms arms it", {1501, 2501, 3501, 4501, 5501, 6501, 6502}, 12},
  };
  for (const Case& c : cases) {
    VPPICKUP p;
    VP_pickupstart(&p, 100000);
    bool stop = false;
    for (DWORD at : c.reports)
      if (!stop) stop = VP_pickupevent(&p, 'q', 100000 + at);
    EXPECT_EQ(p.status, c.status) << c.what;
  }
  VPPICKUP p;
  VP_pickupstart(&p, 0);
  EXPECT_TRUE(VP_pickupevent(&p, 'h', 10));
  EXPECT_EQ(p.status, PBX_BUSY);
  VP_pickupstart(&p, 0);
  EXPECT_FALSE(VP_pickupevent(&p, '5', 10));
  EXPECT_FALSE(VP_pickuptime(&p, 30000));
  EXPECT_TRUE(VP_pickuptime(&p, 30001));
  EXPECT_EQ(p.status, 1);
}

// A transfer nobody takes: the caller is taken back with a second flash.
TEST_F(Is101, TransferTakenBackAndAnswered) {
  Family(10);
  modem_.on("AT+VRX", std::string("CONNECT\r\nvvvv\x10h"));
  modem_.onRaw("\x10!\x10!", "\x10\x03OK\r\n");
  WORD status = 0;
  ASSERT_EQ(VP_devcallpbx(ctx_, "123", 20, &status), 0);
  EXPECT_EQ(status, PBX_BUSY);
  EXPECT_EQ(CommandsFrom("AT+VGT=0"),
            (std::vector<std::string>{"AT+VGT=0", "AT+VLS=7", "ATS6=2X3DT!,123", "AT+VLS=1", "AT+FCLASS=8",
                                      "AT+VGR=121", "AT+VSD=128,50", "AT+FLO=2", "AT+VSM=128,8000", "AT+VRX",
                                      "AT+VLS=7", "ATS6=2X3DT!", "AT+VLS=1"}));
  // The modem ends the data first: undecided, no stop sequence.
  modem_.clear();
  modem_.on("AT+VRX", std::string("CONNECT\r\nvv\x10\x10v\x10\x03OK\r\n"));
  ASSERT_EQ(XP_devwaitforpickuppbx(ctx_, &status), 0);
  EXPECT_EQ(status, 10);
  EXPECT_EQ(modem_.raw().find("\x10!"), std::string::npos);
  // An extension that would not fit or that carries a command is refused.
  modem_.clear();
  EXPECT_EQ(XP_devcallpbx(ctx_, std::string(68, '5').c_str(), 20, &status), VPERR_DIALSTRING);
  EXPECT_EQ(XP_devcallpbx(ctx_, "12;Z", 20, &status), VPERR_DIALSTRING);
  EXPECT_EQ(XP_devbeepdtmf(ctx_, "1\r"), VPERR_DIALSTRING);
  EXPECT_TRUE(modem_.commands().empty());
  // Touch-tones: a comma is a pause, the rest go one by one.
  ASSERT_EQ(AVP_devbeepdtmf(ctx_, "4,#"), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT+VTS={4,30}", "AT+VTS={#,30}"}));
}

// The line timer by ring pattern: what is answered with which function,
// and whether the tick goes on to the queue.
int g_answered = 0, g_queue = 0;
SHORT g_function = 0;
ULERROR g_ring = 0;
ULERROR ring_now(HULINFO, WORD* answer) {
  *answer = 1;
  return g_ring;
}
ULERROR take_voice(HULINFO) {
  ++g_answered;
  g_function = OM_global.SCRIPTFUNCTION;
  return 0;
}
ULERROR run_queue(HULINFO) {
  ++g_queue;
  return 0;
}

// The line timer ready to tick with the hooks above: the ring hook gives
// `ring`, the queue has its turn on every tick, nothing counted yet.
void ArmTimer(SHORT pattern, ULERROR ring) {
  VP_callhooks.phoneringing = ring_now;
  VP_callhooks.processvoice = take_voice;
  VP_callhooks.processboardqueue = run_queue;
  OM_global.SENDRECVOPTION = 3;
  VP_timer.dringindex = pattern;
  VP_timer.VP_disable = 0;
  VP_timer.tickcount = 0;
  VP_timer.queueperiod = 1;
  g_answered = g_queue = 0;
  g_function = 0;
  g_ring = ring;
}

TEST_F(Is101, LineTimerByRingPattern) {
  struct Case {
    const char* what;
    SHORT type;
    SHORT pattern;
    ULERROR ring;
    int answered;
    SHORT function;
    bool queue;  // the queue part ran in this tick
    ULERROR rc = 0;
  } cases[] = {
      {"10 pattern 2 off: the tick ends", 10, 2, 0, 0, 0, false},
      {"7 pattern 2 off: the queue still runs", 7, 2, 0, 0, 0, true},
      {"11 pattern 2 off: the queue still runs", 11, 2, 0, 0, 0, true},
      {"10 pattern 1", 10, 1, 0, 1, 21, true},
      {"10 pattern 4 as pattern 1", 10, 4, 0, 1, 21, true},
      {"7 pattern 4 keeps the function", 7, 4, 0, 1, 9, true},
      {"10 cancel in the status window is no error", 10, 0, 13000, 1, 9, true},
      {"7 cancel ends the tick with it", 7, 0, 13000, 0, 0, false, 13000},
  };
  for (const Case& c : cases) {
    Family(c.type);
    ArmTimer(c.pattern, c.ring);
    OM_global.DRING1 = 21;
    OM_global.DRING2 = 0;
    OM_global.SCRIPTFUNCTION = 9;
    auto timer = c.type == 7 ? AVP_devtimer : c.type == 10 ? XP_devtimer : XA_devtimer;
    modem_.clear();
    EXPECT_EQ(timer(ctx_), c.rc) << c.what;
    EXPECT_EQ(g_answered, c.answered) << c.what;
    if (c.answered) {
      EXPECT_EQ(g_function, c.function) << c.what;
      EXPECT_TRUE(modem_.received("AT+VLS=1")) << c.what;  // the line taken, no ATA
      EXPECT_FALSE(modem_.received("ATA")) << c.what;
    }
    EXPECT_EQ(g_queue, c.queue ? 1 : 0) << c.what;
  }
  VP_callhooks = VP_CALLHOOKSNONE;
  VP_timer = VP_TIMERSTART;
  OM_global.SENDRECVOPTION = 0;
}

// Family 10: the speaker-phone button of the status window while the
// telephone rings posts the speaker-phone command (1055) to the main
// window; the call is not answered and the tick ends.
TEST_F(Is101, SpeakerPhoneButtonWhileRinging) {
  HWND main = CreateWindowA("STATIC", "main", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(main, HWND{});
  DWORD old = 0;
  UL_gethandle(ctx_, &old, 101);
  ASSERT_EQ(UL_sethandle(ctx_, static_cast<DWORD>(main), 101), 0);
  Family(10);
  ArmTimer(0, OMERR_SECONDBUTTON);
  OM_global.SPEAKERPHONE = 1;
  modem_.clear();
  EXPECT_EQ(XP_devtimer(ctx_), 0);
  EXPECT_EQ(g_answered, 0);
  EXPECT_FALSE(modem_.received("AT+VLS=1"));
  MSG msg{};
  bool posted = false;
  while (PeekMessageA(&msg, main, 0, 0, PM_REMOVE))
    posted = posted || (msg.message == WM_USER && msg.wParam == 1055);
  EXPECT_TRUE(posted);
  UL_sethandle(ctx_, old, 101);
  DestroyWindow(main);
  VP_callhooks = VP_CALLHOOKSNONE;
  VP_timer = VP_TIMERSTART;
  OM_global.SPEAKERPHONE = 0;
  OM_global.SENDRECVOPTION = 0;
}

}  // namespace

namespace {

// A play of family 10 whose data the modem does not take (it holds XOFF from
// its CONNECT on): the write fails after the stall limit, and the play is
// cancelled (the output let go, NUL DLE CAN) before the caller's next
// command, which the modem in transmit mode would play as sound.
TEST_F(Is101, AFailedPlayIsCancelledBeforeTheNextCommand) {
  Family(10);
  // five seconds of 8-bit WAVE sound
  std::string d(40000, '\x01');
  auto u32 = [](DWORD v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](WORD v) { return std::string{char(v), char(v >> 8)}; };
  WriteFile("c/ORMENTEL/DATA/GREET.WAV", "RIFF" + u32(static_cast<DWORD>(36 + d.size())) + "WAVEfmt " + u32(16) +
                                             u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8) + "data" +
                                             u32(static_cast<DWORD>(d.size())) + d);
  CM_flowmode = CM_FLOWXONXOFF;
  modem_.on("AT+VTX", "CONNECT\r\n\x13");
  modem_.clear();
  char keys[VP_DTMFBUFLEN] = {};
  const ULERROR rc = VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, 0, 1, keys);
  EXPECT_TRUE(rc == CMERR_WRITE || rc == VPERR_TXTIMEOUT) << rc;
  EXPECT_EQ(CM_sendcommandok(ctx_, "ATH"), 0);
  CM_flowmode = CM_FLOWNONE;
  const std::string raw = modem_.raw();
  const size_t start = raw.find("AT+VTX\r");
  ASSERT_NE(start, std::string::npos) << raw;
  const size_t cancelled = raw.find(std::string("\x00\x10\x18", 3), start);
  const size_t next = raw.find("ATH\r", start);
  ASSERT_NE(cancelled, std::string::npos) << raw;
  ASSERT_NE(next, std::string::npos) << raw;
  EXPECT_LT(cancelled, next) << raw;
}

}  // namespace
