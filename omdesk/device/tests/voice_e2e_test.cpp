// The AT# families' play, touch-tone and record engines on the simulated
// voice modems (families 3, 8, 9): an espeak-ng greeting coded through the
// family's KOVSB95 build reaches the caller, the caller's key is collected,
// the caller's phrase is recorded and decodes to speech; a calling tone
// during the greeting gives 47106; a voice dial's touch-tones reach the far end.
#include "cm_simline.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct Family {
  const char* personality;
  const char* build;
  SHORT vendor;
  int rate;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*encodeinit)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*encode)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  ULERROR (*decodeinit)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*decode)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  ULERROR (*speak)(HULINFO, const char*, SHORT, SHORT, SHORT, char*);
  ULERROR (*record)(HULINFO, const char*, char*);
  ULERROR (*answer)(HULINFO);
  ULERROR (*dial)(HULINFO, SHORT, const char*);
  ULERROR (*beepdtmf)(HULINFO, const char*);
};

const Family kFamilies[] = {
    {"family3", "kovsb95_adpcm", 3, 7200, RVP_devinitdata, RVP_devwavetomodeminit, RVP_devwavetomodem,
     RVP_devmodemtowaveinit, RVP_devmodemtowave, RVP_devspeakfile, RVP_devrecfile, RVP_devanswervoice, RVP_devdial, RVP_devbeepdtmf},
    {"family8", "kovsb95_gsm", 31, 8000, UP_devinitdata, UP_devwavetomodeminit, UP_devwavetomodem,
     UP_devmodemtowaveinit, UP_devmodemtowave, UP_devspeakfile, UP_devrecfile, UP_devanswervoice, UP_devdial, UP_devbeepdtmf},
    {"family9", "kovsb95_adpcm", 7, 8000, PP_devinitdata, PP_devwavetomodeminit, PP_devwavetomodem,
     PP_devmodemtowaveinit, PP_devmodemtowave, PP_devspeakfile, PP_devrecfile, PP_devanswervoice, PP_devdial, PP_devbeepdtmf},
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// espeak-ng speech as 16-bit mono samples at rate.
std::string Speech(const std::string& dir, const std::string& name, const std::string& text, int rate) {
  std::string wav = dir + "/" + name + ".wav", raw = dir + "/" + name + ".raw";
  std::string cmd = "espeak-ng -w " + wav + " '" + text + "' && sox " + wav + " -r " + std::to_string(rate) +
                    " -c 1 -b 16 -e signed-integer -t raw " + raw;
  if (std::system(cmd.c_str()) != 0) return "";
  return Slurp(raw);
}

// RMS of 16-bit samples.
double Rms(const std::string& pcm) {
  double sum = 0;
  size_t n = pcm.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    int16_t s;
    std::memcpy(&s, pcm.data() + 2 * i, 2);
    sum += double(s) * s;
  }
  return n ? std::sqrt(sum / n) : 0;
}

class VoiceLine : public cmtest::SimLineTest, public ::testing::WithParamInterface<Family> {
 protected:
  void Start() {
    const Family& f = GetParam();
    StartLine(2, f.personality, "[Modules]\nKOVSB95=" + std::string(f.build) + "\n");
    ASSERT_EQ(CM_devopen(ctx_), 0);
    OM_global.VENDOR = f.vendor;
    OM_global.BITSPERSAMPLE = 4;
    OM_global.MAXRECORDTIME = 60;
    OM_global.PARM[8] = 0;
    f.initdata(ctx_);
    ASSERT_EQ(CM_sendcommandok(ctx_, "ATV1"), 0);
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT#CLS=8"), 0);
    dir_ = sim_->dir();
  }
  // The greeting coded through the family's build into a voice file.
  void Greeting(const std::string& winname) {
    const Family& f = GetParam();
    std::string pcm = Speech(dir_, "greet", "Hello. Please leave your message after the tone.", f.rate);
    ASSERT_FALSE(pcm.empty());
    WORD rate = 0, block = 0;
    ASSERT_EQ(f.encodeinit(ctx_, 4, &rate, &block), 0);
    VOICEFILE vf{};
    vf.bits = 4;
    ASSERT_EQ(LV_writefileopen(ctx_, winname.c_str(), &vf), 0);
    BYTE out[512];
    for (size_t at = 0; at + block <= pcm.size(); at += block) {
      WORD n = 0;
      ASSERT_EQ(f.encode(ctx_, reinterpret_cast<const BYTE*>(pcm.data() + at), static_cast<SHORT>(block), out, &n), 0);
      LV_writefile(ctx_, &vf, out, n);
    }
    LV_writefileclose(ctx_, &vf);
  }
  // A voice file's audio decoded through the family's build.
  std::string Decode(const std::string& hostpath) {
    const Family& f = GetParam();
    std::string codes = Slurp(hostpath).substr(VP_HEADERLEN);
    WORD rate = 0, block = 0;
    f.decodeinit(ctx_, 4, &rate, &block);
    std::string pcm;
    BYTE out[1024];
    for (size_t at = 0; at + block <= codes.size(); at += block) {
      WORD n = 0;
      if (f.decode(ctx_, reinterpret_cast<const BYTE*>(codes.data() + at), static_cast<SHORT>(block), out, &n)) continue;
      pcm.append(reinterpret_cast<char*>(out), n);
    }
    return pcm;
  }
  std::string dir_;
};

TEST_P(VoiceLine, GreetingKeyAndMessage) {
  if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0) GTEST_SKIP();
  Start();
  const Family& f = GetParam();
  Greeting("C:\\ORMENTEL\\DATA\\GREET");
  std::string phrase = Speech(dir_, "msg", "This is Jane, please call me back tomorrow.", 8000);
  ASSERT_FALSE(phrase.empty());
  ASSERT_EQ(Request("HEARD " + dir_ + "/heard.wav").rfind("OK", 0), 0u);
  ASSERT_EQ(Request("SCRIPT wait 1200; tones 7; wait record; say " + dir_ + "/msg.wav; tones #").rfind("OK", 0), 0u);
  ASSERT_EQ(Request("RING 5551234").rfind("OK", 0), 0u);
  SHORT found = 0;
  ASSERT_EQ(CM_match(ctx_, "RING", 10, &found), 0);
  ASSERT_EQ(f.answer(ctx_), 0);

  char digits[8] = {};
  ASSERT_EQ(f.speak(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 5, 1, 1, digits), 0);
  EXPECT_STREQ(digits, "7");
  ASSERT_EQ(Request("HEARD off").rfind("OK", 0), 0u);
  // The caller heard speech, not silence.
  std::string heard = Slurp(dir_ + "/heard.wav");
  ASSERT_GT(heard.size(), 44u + 8000);
  EXPECT_GT(Rms(heard.substr(44)), 300.0);

  char event[2] = {};
  ASSERT_EQ(f.record(ctx_, "C:\\ORMENTEL\\DATA\\MSG", event), 0);
  EXPECT_STREQ(event, "#");
  std::string pcm = Decode(install_.root.string() + "/c/ORMENTEL/DATA/MSG.VOX");
  ASSERT_GT(pcm.size(), static_cast<size_t>(f.rate));  // more than half a second
  EXPECT_GT(Rms(pcm), 300.0);
  // sox reads the decoded message.
  std::ofstream(dir_ + "/msg.pcm", std::ios::binary) << pcm;
  std::string cmd = "sox -t raw -r " + std::to_string(f.rate) + " -e signed -b 16 -c 1 " + dir_ + "/msg.pcm " + dir_ +
                    "/msg_out.wav";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_P(VoiceLine, CallingToneDuringTheGreeting) {
  if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0) GTEST_SKIP();
  Start();
  const Family& f = GetParam();
  Greeting("C:\\ORMENTEL\\DATA\\GREET");
  ASSERT_EQ(Request("RING 5551234").rfind("OK", 0), 0u);
  SHORT found = 0;
  ASSERT_EQ(CM_match(ctx_, "RING", 10, &found), 0);
  ASSERT_EQ(f.answer(ctx_), 0);
  ASSERT_EQ(Request("EVENT c at=1500").rfind("OK", 0), 0u);
  char digits[8] = {};
  EXPECT_EQ(f.speak(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 5, 1, 1, digits), VPERR_FAXTONE);
}

// A voice call placed by the program: the far end hears the digits sent.
TEST_P(VoiceLine, VoiceDialAndTouchTones) {
  Start();
  const Family& f = GetParam();
  ASSERT_EQ(Request("DIAL answer").rfind("OK", 0), 0u);
  ASSERT_EQ(f.dial(ctx_, 1, "5550123"), 0);
  ASSERT_EQ(f.beepdtmf(ctx_, "42#"), 0);
  // The modem answers OK once the tones have been sent.
  EXPECT_EQ(modemsim::ControlClient::field(Request("STATUS"), "heard"), "42#");
  // A busy number: the dial's error, nothing heard.
  CM_sendcommandok(ctx_, "ATH");
  ASSERT_EQ(Request("DIAL busy").rfind("OK", 0), 0u);
  EXPECT_EQ(f.dial(ctx_, 1, "5550124"), CMERR_BUSY);
}

INSTANTIATE_TEST_SUITE_P(Families, VoiceLine, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.personality); });

}  // namespace
