// Device type from the modem model, the device data each family writes, and
// the modem checks of start-up against a scripted modem.
#include "cm_fixture.h"
#include "cmport.h"
#include "vpdevice.h"

#include <cstring>
#include <thread>

namespace {

// Rows outside the run of known codes pin the fallback: 99, 1000 and -5 give type 3 with voice,
// and so does 24, just past the 21 to 23 that give type 6. Code 98 is the one row without voice.
TEST(DeviceType, ModelCodesGiveTypesAndTheVoiceFlag) {
  struct Case { SHORT vendor; WORD type; WORD voice; } cases[] = {
      {0, 3, 1},  {3, 3, 1},  {99, 3, 1}, {1000, 3, 1}, {-5, 3, 1}, {98, 2, 0}, {7, 9, 1},
      {11, 4, 1}, {12, 4, 1}, {13, 10, 1}, {14, 11, 1}, {21, 6, 1}, {22, 6, 1}, {23, 6, 1},
      {24, 3, 1}, {31, 8, 1}, {41, 7, 1}, {51, 5, 1},  {52, 5, 1}};
  for (const Case& c : cases) {
    OM_global = OMGLOBAL{};
    OM_global.VENDOR = c.vendor;
    // 77 is no expected answer, so an output that is left unwritten fails its row.
    WORD type = 77, voice = 77;
    EXPECT_EQ(OM_whichmodem(0, &type, &voice), 0);
    EXPECT_EQ(type, c.type) << c.vendor;
    EXPECT_EQ(voice, c.voice) << c.vendor;
  }
}

TEST(DeviceData, LoadImage) {
  DEVDATA d;
  // The block starts as non-zero bytes, so the fields expected to be 0 pass only if the load
  // really writes them.
  std::memset(&d, 0x5A, sizeof d);
  VP_devdataloadimage(&d);
  EXPECT_EQ(d.dtmfmax, 4);
  EXPECT_EQ(d.dtmfcount, 0);
  EXPECT_EQ(d.dtmfbuf[0], 0);
  EXPECT_EQ(d.samplerate, 7200u);
  EXPECT_EQ(d.cmdspeed, 19200u);
  EXPECT_EQ(d.voicespeed, 19200u);
  // The header holds zero bytes, so it is compared as 16 raw bytes and not as a string: five
  // letters, 2 at byte 5, 1 at byte 10, the rest 0.
  EXPECT_EQ(std::memcmp(d.voicehdr, "ROCK \x02\0\0\0\0\x01\0\0\0\0\0", 16), 0);
  EXPECT_EQ(d.defbits, 2);
  EXPECT_EQ(d.nbits, 4);
  EXPECT_EQ(d.bitschoice[3], 16);
  EXPECT_EQ(d.localbps, 2);
  EXPECT_EQ(d.localstart, 0u);
}

// What each family's data initialisation writes, over a block full of
// leftovers from an earlier call.
TEST(DeviceData, EachFamilyWritesItsValues) {
  // Some families appear twice because a setting changes their values. With wave support family 3
  // goes from 38400 and 4 bits to 115200 and 8 bits; with 4 bits per sample family 8 changes only
  // its command speed, from 19200 to 38400.
  struct Case {
    const char* what;
    ULERROR (*init)(HULINFO);
    SHORT vendor, wave, bits;
    const char* cidtag;
    DWORD rate, cmd, voice;
    SHORT defbits, nbits, first;
    const char* magic;
    BYTE code;
    SHORT localbps;  // 99: unchanged
    // True where the initialisation must leave localstart at the 1234 put there before the call;
    // the other rows must end at 0.
    bool keepsLocalStart;
  } cases[] = {
      {"2", FAX_devinitdata, 0, 0, 0, "NMBR=", 7200, 19200, 38400, 4, 2, 2, "ROCK ", 1, 99, false},
      {"3", RVP_devinitdata, 0, 0, 0, "NMBR =", 7200, 19200, 38400, 4, 1, 4, "ROCK ", 1, 99, false},
      {"3 wave", RVP_devinitdata, 0, 1, 0, "NMBR =", 7200, 19200, 115200, 8, 1, 8, "ROCK ", 1, 99, false},
      {"4", CVP_devinitdata, 11, 0, 0, "NMBR:", 4800, 19200, 57600, 8, 1, 8, "CIRRU", 8, 8, true},
      {"4 model 12", CVP_devinitdata, 12, 0, 0, "NMBR:", 8000, 19200, 57600, 4, 1, 4, "CIRRU", 4, 4, true},
      {"5", ZVP_devinitdata, 0, 0, 0, "NUMBER:", 9600, 19200, 57600, 2, 2, 2, "ZyXEL", 1, 2, true},
      {"6", SVP_devinitdata, 0, 0, 0, "CID=", 8000, 19200, 115200, 8, 1, 8, "SIERR", 1, 8, false},
      {"7", AVP_devinitdata, 0, 0, 0, "NMBR=", 8000, 19200, 115200, 8, 1, 8, "AT&T ", 1, 8, false},
      {"8", UP_devinitdata, 0, 0, 2, "NMBR =", 8000, 19200, 19200, 2, 1, 2, "ROCK ", 1, 99, false},
      {"8 4-bit", UP_devinitdata, 0, 0, 4, "NMBR =", 8000, 38400, 19200, 2, 1, 2, "ROCK ", 1, 99, false},
      {"9", PP_devinitdata, 0, 0, 0, "NMBR =", 8000, 19200, 38400, 4, 1, 4, "ROCK ", 4, 99, false},
      {"10", XP_devinitdata, 0, 0, 0, "NMBR=", 8000, 38400, 115200, 8, 1, 8, "ROCK ", 8, 8, false},
      {"11", XA_devinitdata, 0, 0, 0, "NMBR=", 8000, 115200, 115200, 16, 1, 16, "ROCK ", 16, 8, false},
  };
  for (const Case& c : cases) {
    OM_global = OMGLOBAL{};
    OM_global.VENDOR = c.vendor;
    OM_global.WAVESUPPORT = c.wave;
    OM_global.BITSPERSAMPLE = c.bits;
    std::memset(&VP_devdata, 0x33, sizeof VP_devdata);
    // These two markers have to follow the fill, which would overwrite them. They tell a field the
    // family leaves alone from one it writes.
    VP_devdata.localbps = 99;
    VP_devdata.localstart = 1234;
    ASSERT_EQ(c.init(0), 0) << c.what;
    const DEVDATA& d = VP_devdata;
    EXPECT_STREQ(d.cidtag, c.cidtag) << c.what;
    EXPECT_EQ(d.samplerate, c.rate) << c.what;
    EXPECT_EQ(d.cmdspeed, c.cmd) << c.what;
    EXPECT_EQ(d.voicespeed, c.voice) << c.what;
    EXPECT_EQ(d.defbits, c.defbits) << c.what;
    EXPECT_EQ(d.nbits, c.nbits) << c.what;
    EXPECT_EQ(d.bitschoice[0], c.first) << c.what;
    EXPECT_EQ(std::memcmp(d.voicehdr, c.magic, 5), 0) << c.what;
    EXPECT_EQ(d.voicehdr[5], 2) << c.what;
    EXPECT_EQ(d.voicehdr[10], c.code) << c.what;
    // The bytes besides the letters (0 to 4), byte 5 and the sample code at byte 10 must have been
    // cleared of the 0x33 fill.
    for (int i : {6, 7, 8, 9, 11, 12, 13, 14, 15}) EXPECT_EQ(d.voicehdr[i], 0) << c.what << " byte " << i;
    EXPECT_EQ(d.localbps, c.localbps) << c.what;
    EXPECT_EQ(d.localstart, c.keepsLocalStart ? 1234u : 0u) << c.what;
    EXPECT_EQ(d.dtmfmax, 4) << c.what;
    EXPECT_EQ(d.dtmfcount, 0) << c.what;
    EXPECT_EQ(d.dtmfbuf[0], 0) << c.what;
    EXPECT_EQ(d.curname[0], 0) << c.what;
    // One sum covers four fields: a field still holding the fill is positive, so with the others
    // at 0 the sum is not 0.
    EXPECT_EQ(d.tttimeout + d.dtmfend + d.localbusy + d.localdevice, 0) << c.what;
  }
  // The device data is global and still holds the last row's values, so the start image is put
  // back for the tests that follow.
  VP_devdataloadimage(&VP_devdata);
}

class Checks : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    VP_devtype = 0;  // no family: the reset before the check does nothing
    Open();
  }
  // The port speeds set, in order, as the trace shows them.
  std::vector<std::string> Speeds() {
    std::vector<std::string> out;
    std::string t = Trace();
    // "commparm=" is 9 characters long, so the value starts at at + 9 and runs to the next blank
    // or line end: "commparm=19200 " gives "19200". At the very end of the trace the length is cut
    // to what is left.
    for (size_t at = t.find("commparm="); at != std::string::npos; at = t.find("commparm=", at + 1)) {
      size_t end = t.find_first_of(" \r\n", at + 9);
      out.push_back(t.substr(at + 9, end - at - 9));
    }
    return out;
  }
};

// A modem that answers the first "ATV1" must not be sent the end bytes DLE ETX, which belong to
// the later wake tries.
TEST_F(Checks, ModemThatAnswersAtOnce) {
  modem_.on("ATV1", "OK\r\n");
  EXPECT_EQ(VP_checkmodem(ctx_), 0);
  EXPECT_NE(Trace().find("ATV1-checkm 1"), std::string::npos);
  EXPECT_EQ(modem_.raw().find("\x10\x03"), std::string::npos);
}

// A modem left in voice mode at 57600 bit/s hears nothing until the end of
// its stream comes at that speed: it answers the "ATV1" of the third try.
// (On the test clock the 100 ms pause takes no time, so the wake bytes may
// still be in the port when the next command clears it; what is checked is
// the order of speeds and commands.)
TEST_F(Checks, ModemLeftInVoiceModeWakesOnTheThirdTry) {
  modem_.on("ATV1", "OK\r\n");
  // The count is 4 because one "ATV1" goes out before the three wake tries; the fourth is
  // therefore the third try's.
  modem_.muteUntil("ATV1\r", 4);
  EXPECT_EQ(VP_checkmodem(ctx_), 0);
  std::vector<std::string> want = {"19200", "2400", "38400", "2400", "57600", "2400"};
  auto speeds = Speeds();
  // Without this check a shorter list would make end() - 6 point before its beginning. Only the
  // last six speeds are compared, so any set earlier do not matter.
  ASSERT_GE(speeds.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(speeds.end() - 6, speeds.end()), want);
}

// Four commands for three tries: the first "ATV1", then one after each wake attempt.
TEST_F(Checks, SilentModemGives8120AfterThreeTries) {
  modem_.mute(true);
  EXPECT_EQ(VP_checkmodem(ctx_), CMERR_NORESPONSE);
  EXPECT_EQ(modem_.commands(), std::vector<std::string>(4, "ATV1"));
  EXPECT_EQ(Speeds().back(), "2400");  // the port stays at the last speed set
}

// The modem is mute so that the check is still waiting when the cancel comes; the result must be
// the abort code and not the missing reply's.
TEST_F(Checks, UserAbortEndsTheCheck) {
  modem_.mute(true);
  CancelAt(1);
  EXPECT_EQ(VP_checkmodem(ctx_), 13000);
}

// Each row lists the commands the modem accepts. "AT+FCLASS=8" alone means type 5, but together
// with "AT#VS4" it means type 6, so the more specific answer has to win. With nothing accepted the
// result is still success, as type 1.
TEST_F(Checks, DetectVoiceProbesInOrder) {
  struct Case {
    std::vector<std::string> ok;
    WORD type, voice;
    const char* name;
  } cases[] = {
      {{"AT#CLS=8"}, 3, 1, "Data/Fax/Voice"},
      {{"AT#VS4", "AT+FCLASS=8"}, 6, 1, "Sierra Data/Fax/Voice"},
      {{"AT+FCLASS=8"}, 5, 1, "Zyxel Data/Fax/Voice"},
      {{"AT+FCLASS=?"}, 2, 0, "Data/Fax"},
      {{}, 1, 0, "Data"},
  };
  for (const Case& c : cases) {
    modem_.otherwise("ERROR\r\n");
    // Every probe is first set back to a refusal, since an OK scripted for the row before would
    // otherwise stay; the row's own OKs must come after this.
    for (const char* p : {"AT#CLS=8", "AT#VCL=1", "AT#VS4", "AT+FCLASS=8", "AT+FCLASS=?"}) modem_.on(p, "ERROR\r\n");
    for (const auto& p : c.ok) modem_.on(p, "OK\r\n");
    modem_.clear();
    // Voice starts at 7 so that the rows expecting 0 show it was written.
    WORD type = 0, voice = 7;
    char name[80] = "";
    ASSERT_EQ(VP_detectvoice(ctx_, &type, &voice, name), 0) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(voice, c.voice) << c.name;
    EXPECT_STREQ(name, c.name);
  }
}

// A refused voice command gives the wrong-modem error for type 4, while type 6 gives the option
// error without any "#V" command being sent. A mute modem gives no response even for type 3, which
// passed before.
TEST_F(Checks, CheckVoiceOfEachType) {
  modem_.on("AT", "OK\r\n");
  modem_.on("AT#CLS=8", "OK\r\n");
  modem_.on("AT#VCL=1", "ERROR\r\n");
  EXPECT_EQ(VP_checkvoice(ctx_, 3), 0);
  EXPECT_EQ(VP_checkvoice(ctx_, 4), VPERR_WRONGMODEM);
  // Cleared so that the loop below sees only the commands of the type 6 check, not those of type
  // 4.
  modem_.clear();
  EXPECT_EQ(VP_checkvoice(ctx_, 6), ULERR_OPTION);
  for (const auto& c : modem_.commands()) EXPECT_EQ(c.find("#V"), std::string::npos) << c;
  modem_.mute(true);
  EXPECT_EQ(VP_checkvoice(ctx_, 3), CMERR_NORESPONSE);
}

}  // namespace
