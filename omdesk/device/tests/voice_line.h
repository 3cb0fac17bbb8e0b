// The AT# families on the simulated voice line, shared by the voice e2e
// tests: each family's routines and KOVSB95 build, espeak-ng speech, and a
// line set up for voice with a greeting coded through the family's build.
#pragma once

#include "cm_simline.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "vpis101.h"
#include "vpcirrus.h"
#include "vpsierra.h"
#include "vpvoice.h"
#include "vpzyxel.h"
#include "vpvoicefile.h"
#include "vpfax.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace vpline {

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
  ULERROR (*localspeak)(HULINFO, const char*, SHORT, WORD*);
  ULERROR (*localrec)(HULINFO, const char*, WORD*);
  SHORT bits = 4;                      // bits per sample of the files
  const char* voicemode = "AT#CLS=8";  // the command that enters voice mode
  int model = 0;                       // the simulated model (0: the personality's own)
  bool wave = false;                   // the family's voice files are WAVE files (.WAV), not .VOX
  SHORT devtype = 3;                   // the device type the routines run under
  // Family 6 (model codes 21-23).
  bool sierra() const { return vendor >= 21 && vendor <= 23; }
  // Family 4 listens to a dialled call (it records it) until the called side keys.
  bool listens() const { return devtype == 4; }
  // The row's test name: the personality, and the model when it is set.
  std::string name() const { return personality + (model ? "m" + std::to_string(model) : std::string()); }
};

// Family 6 as the table's routines: it answers in voice mode by taking the
// line, and its record routines take the file's whole name.
inline ULERROR SierraAnswer(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VS1");
  return rc ? rc : SVP_devswitch(ctx, 0);
}
inline ULERROR SierraRecord(HULINFO ctx, const char* name, char* key) {
  return SVP_devrecordfile(ctx, (std::string(name) + ".VOX").c_str(), key);
}
inline ULERROR SierraLocalRecord(HULINFO ctx, const char* name, WORD* command) {
  return SVP_devlocalrecfile(ctx, (std::string(name) + ".VOX").c_str(), command);
}

// The IS-101 families 7 and 10 as the table's routines: the call is taken
// by selecting the telephone line in voice class (their modems take no ATA),
// and a recording's name carries the family's extension.
inline ULERROR Is101Answer(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  return rc ? rc : VP_devtype == 7 ? AVP_devswitch(ctx, 0) : XP_devswitch(ctx, 0);
}
inline ULERROR Family7Record(HULINFO ctx, const char* name, char* key) {
  return AVP_devrecordfile(ctx, (std::string(name) + ".VOX").c_str(), key);
}
inline ULERROR Family10Record(HULINFO ctx, const char* name, char* key) {
  return XP_devrecordfile(ctx, (std::string(name) + ".WAV").c_str(), key);
}
inline ULERROR Family7LocalRecord(HULINFO ctx, const char* name, WORD* command) {
  VP_devdata.localbps = 8;
  return AVP_devlocalrecfile(ctx, (std::string(name) + ".VOX").c_str(), command);
}
inline ULERROR Family10LocalRecord(HULINFO ctx, const char* name, WORD* command) {
  VP_devdata.localbps = 8;
  return XP_devlocalrecfile(ctx, (std::string(name) + ".WAV").c_str(), command);
}

// Families 4 and 5 answer by taking the line; their record routines take
// the file's whole name.
inline ULERROR CirrusAnswer(HULINFO ctx) { return CVP_devswitch(ctx, 0); }
inline ULERROR ZyxelAnswer(HULINFO ctx) { return ZVP_devswitch(ctx, 0); }
template <ULERROR (*record)(HULINFO, const char*, char*)>
ULERROR RecordVox(HULINFO ctx, const char* name, char* key) {
  return record(ctx, (std::string(name) + ".VOX").c_str(), key);
}
template <ULERROR (*record)(HULINFO, const char*, WORD*)>
ULERROR LocalRecordVox(HULINFO ctx, const char* name, WORD* command) {
  return record(ctx, (std::string(name) + ".VOX").c_str(), command);
}

// A family's first model as the table's row; its other models are the row
// with their own code, rate and sample bits.
inline constexpr Family kSierra21 = {
    "family6", "kovsb95_adpcm", 21, 8000, SVP_devinitdata, SVP_devwavetomodeminit, SVP_devwavetomodem,
    SVP_devmodemtowaveinit, SVP_devmodemtowave, SVP_devspeakfile, SierraRecord, SierraAnswer, SVP_devdial,
    SVP_devbeepdtmf, SVP_devlocalspeakfile, SierraLocalRecord, 8, "AT#VS1"};
inline constexpr Family kCirrus11 = {
    "family4", "kovsb95_adpcm", 11, 4800, CVP_devinitdata, CVP_devwavetomodeminit, CVP_devwavetomodem,
    CVP_devmodemtowaveinit, CVP_devmodemtowave, CVP_devspeakfile, RecordVox<CVP_devrecordfile>, CirrusAnswer, CVP_devdial,
    CVP_devbeepdtmf, CVP_devlocalspeakfile, LocalRecordVox<CVP_devlocalrecfile>, 8, "AT#VCL=1", 11, false, 4};
inline constexpr Family kZyxel51 = {
    "family5", "kovsb95_adpcm", 51, 9600, ZVP_devinitdata, ZVP_devwavetomodeminit, ZVP_devwavetomodem,
    ZVP_devmodemtowaveinit, ZVP_devmodemtowave, ZVP_devspeakfile, RecordVox<ZVP_devrecordfile>, ZyxelAnswer, ZVP_devdial,
    ZVP_devbeepdtmf, ZVP_devlocalspeakfile, LocalRecordVox<ZVP_devlocalrecfile>, 4, "AT+FCLASS=8", 51, false, 5};
constexpr Family OtherModel(Family f, SHORT vendor, int rate, SHORT bits) {
  f.vendor = vendor;
  f.model = vendor;
  f.rate = rate;
  f.bits = bits;
  return f;
}

inline const Family kFamilies[] = {
    {"family3", "kovsb95_adpcm", 3, 7200, RVP_devinitdata, RVP_devwavetomodeminit, RVP_devwavetomodem,
     RVP_devmodemtowaveinit, RVP_devmodemtowave, RVP_devspeakfile, RVP_devrecfile, RVP_devanswervoice, RVP_devdial, RVP_devbeepdtmf,
     RVP_devlocalspeakfile, RVP_devlocalrecfile},
    {"family8", "kovsb95_gsm", 31, 8000, UP_devinitdata, UP_devwavetomodeminit, UP_devwavetomodem,
     UP_devmodemtowaveinit, UP_devmodemtowave, UP_devspeakfile, UP_devrecfile, UP_devanswervoice, UP_devdial, UP_devbeepdtmf,
     UP_devlocalspeakfile, UP_devlocalrecfile},
    {"family9", "kovsb95_adpcm", 7, 8000, PP_devinitdata, PP_devwavetomodeminit, PP_devwavetomodem,
     PP_devmodemtowaveinit, PP_devmodemtowave, PP_devspeakfile, PP_devrecfile, PP_devanswervoice, PP_devdial, PP_devbeepdtmf,
     PP_devlocalspeakfile, PP_devlocalrecfile},
    kSierra21,
    OtherModel(kSierra21, 22, 8000, 8),
    {"family7", "kovsb95_adpcm", 41, 8000, AVP_devinitdata, AVP_devwavetomodeminit, AVP_devwavetomodem,
     AVP_devmodemtowaveinit, AVP_devmodemtowave, AVP_devspeakfile, Family7Record, Is101Answer, AVP_devdial,
     AVP_devbeepdtmf, AVP_devlocalspeakfile, Family7LocalRecord, 8, "AT+FCLASS=8", 0, false, 7},
    {"family10", "kovsb95_adpcm", 13, 8000, XP_devinitdata, XP_devwavetomodeminit, XP_devwavetomodem,
     XP_devmodemtowaveinit, XP_devmodemtowave, XP_devspeakfile, Family10Record, Is101Answer, XP_devdial,
     XP_devbeepdtmf, XP_devlocalspeakfile, Family10LocalRecord, 8, "AT+FCLASS=8", 0, true, 10},
    kCirrus11,
    OtherModel(kCirrus11, 12, 8000, 4),
    kZyxel51,
    OtherModel(kZyxel51, 52, 9600, 4),
};

// A voice file's host path with the row's extension.
inline std::string VoiceFile(const Family& f, const std::string& base) { return base + (f.wave ? ".WAV" : ".VOX"); }

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// espeak-ng speech as 16-bit mono samples at rate.
inline std::string Speech(const std::string& dir, const std::string& name, const std::string& text, int rate) {
  std::string wav = dir + "/" + name + ".wav", raw = dir + "/" + name + ".raw";
  std::string cmd = "espeak-ng -w " + wav + " '" + text + "' && sox " + wav + " -r " + std::to_string(rate) +
                    " -c 1 -b 16 -e signed-integer -t raw " + raw;
  if (std::system(cmd.c_str()) != 0) return "";
  return Slurp(raw);
}

// RMS of 16-bit samples.
inline double Rms(const std::string& pcm) {
  double sum = 0;
  size_t n = pcm.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    int16_t s;
    std::memcpy(&s, pcm.data() + 2 * i, 2);
    sum += double(s) * s;
  }
  return n ? std::sqrt(sum / n) : 0;
}

inline bool HaveSpeechTools() {
  return std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") == 0;
}

// A family's conversion one way: its set-up and its block routine.
struct Coding {
  ULERROR (*init)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*convert)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
};

// What a conversion gave: the set-up's answer and rate, the blocks it
// refused (left out) and what came out of the others.
struct Converted {
  ULERROR rc = 0;
  WORD rate = 0;
  int refused = 0;
  std::string out;
};

// `in` through a family's conversion at `bits`, block by block.
inline Converted Convert(HULINFO ctx, const Coding& c, SHORT bits, const std::string& in) {
  Converted k;
  WORD block = 0;
  k.rc = c.init(ctx, bits, &k.rate, &block);
  if (k.rc || !block) return k;
  BYTE out[4096];
  for (size_t at = 0; at + block <= in.size(); at += block) {
    WORD n = 0;
    if (c.convert(ctx, reinterpret_cast<const BYTE*>(in.data() + at), static_cast<SHORT>(block), out, &n)) {
      ++k.refused;
      continue;
    }
    k.out.append(reinterpret_cast<char*>(out), n);
  }
  return k;
}

// Codes behind the family's voice file header.
inline std::string VoiceBytes(const std::string& codes) {
  return std::string(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN) + codes;
}

// A mono PCM WAVE file of `data`.
inline std::string WaveBytes(WORD bits, DWORD rate, const std::string& data) {
  auto u16 = [](WORD v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  auto u32 = [&](DWORD v) { return u16(WORD(v & 0xFFFF)) + u16(WORD(v >> 16)); };
  return "RIFF" + u32(DWORD(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
         u32(rate * bits / 8) + u16(WORD(bits / 8)) + u16(bits) + "data" + u32(DWORD(data.size())) + data;
}

// Raw data that sox reads as `type` (its options), as 16-bit signed samples.
inline std::string SoxSamples(const std::string& dir, const std::string& name, const std::string& data,
                              const std::string& type) {
  std::ofstream(dir + "/" + name + ".in", std::ios::binary) << data;
  const std::string cmd =
      "sox " + type + " " + dir + "/" + name + ".in -t raw -e signed -b 16 " + dir + "/" + name + ".s16";
  if (std::system(cmd.c_str()) != 0) return "";
  return Slurp(dir + "/" + name + ".s16");
}

// The family's data set up and the modem in voice mode (family 6 at
// 115200 bit/s).
inline void EnterVoice(HULINFO ctx, ULERROR (*initdata)(HULINFO), bool sierra, const char* voicemode) {
  initdata(ctx);
  if (sierra) {
    VP_devtype = 6;
    ASSERT_EQ(CM_devsetcommparm(ctx, 115200, CM_FLOWNONE), 0);
  }
  ASSERT_EQ(CM_sendcommandok(ctx, "ATV1"), 0);
  ASSERT_EQ(CM_sendcommandok(ctx, voicemode), 0);
}

// Codes into an open voice file, a block at a time.
inline void WriteCodes(HULINFO ctx, VOICEFILE* vf, const std::string& codes) {
  for (size_t at = 0; at < codes.size(); at += 512) {
    const size_t n = std::min<size_t>(512, codes.size() - at);
    LV_writefile(ctx, vf, reinterpret_cast<const BYTE*>(codes.data() + at), static_cast<WORD>(n));
  }
}

// A voice line on the simulator: the ring, the line's state, the caller's
// script and what the caller heard.
class CallLine : public cmtest::SimLineTest {
 protected:
  // The device type, the line timer, call processing's hooks and the
  // speaker-phone settings back as the program starts.
  void TearDown() override {
    VP_devtype = 3;
    VP_timer = VP_TIMERSTART;
    VP_callhooks = VP_CALLHOOKSNONE;
    OM_global.SPEAKERPHONE = 0;
    OM_global.SENDRECVOPTION = 0;
    SimLineTest::TearDown();
  }
  std::string Status(const std::string& field) { return modemsim::ControlClient::field(Request("STATUS"), field); }
  // A ring; the caller ID's word when it is to come with it, the ring's word.
  void Ring(const char* callerid = nullptr, const char* ring = "RING") {
    ASSERT_EQ(Request("RING 5551234").rfind("OK", 0), 0u);
    SHORT found = 0;
    if (callerid) {
      ASSERT_EQ(CM_match(ctx_, callerid, 10, &found), 0);
      EXPECT_TRUE(found);  // caller ID came with the ring
    }
    ASSERT_EQ(CM_match(ctx_, ring, 10, &found), 0);
    ASSERT_TRUE(found);
  }
  // The caller keys `key` 1.2 s into the greeting (however late a busy
  // machine starts it), then says a phrase into the recording and ends it
  // with '#'; what the caller hears is kept.
  void CallerKeysAndSpeaks(const std::string& key) {
    ASSERT_FALSE(Speech(dir_, "msg", "This is Jane, please call me back tomorrow.", 8000).empty());
    ASSERT_EQ(Request("HEARD " + dir_ + "/heard.wav").rfind("OK", 0), 0u);
    ASSERT_EQ(Request("SCRIPT wait play; wait 1200; tones " + key + "; wait record; say " + dir_ + "/msg.wav; tones #")
                  .rfind("OK", 0),
              0u);
  }
  // The simulated `model` of a family's modem on the port, the routines set
  // to the family's device `type` and the model's code, a minute's message.
  void OpenModel(SHORT type, const char* personality, const std::string& ini, int model) {
    StartLine(2, personality, ini, model);
    ASSERT_EQ(CM_devopen(ctx_), 0);
    VP_devtype = type;
    OM_global.VENDOR = static_cast<SHORT>(model);
    OM_global.MAXRECORDTIME = 60;
  }
  // A phrase spoken into the handset.
  void SayMemo() {
    ASSERT_FALSE(Speech(dir_, "memo", "Remember to call the printer about the invoice.", 8000).empty());
    ASSERT_EQ(Request("LOCALSAY " + dir_ + "/memo.wav").rfind("OK", 0), 0u);
  }
  // The greeting played on the handset with no call reaches its earpiece.
  void LocalGreeting(ULERROR (*localspeak)(HULINFO, const char*, SHORT, WORD*), size_t bytes = 2 * 8000) {
    ASSERT_EQ(Request("LOCALHEARD " + dir_ + "/earpiece.wav").rfind("OK", 0), 0u);
    WORD command = 9;
    ASSERT_EQ(localspeak(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 0, &command), 0) << install_.Trace();
    EXPECT_EQ(command, 0);
    ASSERT_NO_FATAL_FAILURE(HeardSpeech(true, bytes));
  }
  // A call's greeting played until the caller's `key` and heard on the line,
  // then the message recorded up to the caller's '#'.
  void GreetAndRecord(ULERROR (*speak)(HULINFO, const char*, SHORT, SHORT, SHORT, char*),
                      ULERROR (*record)(HULINFO, const char*, char*), const char* key = "7",
                      const char* message = "C:\\ORMENTEL\\DATA\\MSG.VOX") {
    char digits[VP_DTMFBUFLEN] = {};
    ASSERT_EQ(speak(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 5, 1, 1, digits), 0) << install_.Trace();
    EXPECT_STREQ(digits, key);
    ASSERT_NO_FATAL_FAILURE(HeardSpeech());
    char end[2] = {};
    ASSERT_EQ(record(ctx_, message, end), 0) << install_.Trace();
    EXPECT_STREQ(end, "#");
  }
  // What the caller (or, `local`, the handset's earpiece) heard ends; it
  // was speech, not silence, of at least `bytes` bytes.
  void HeardSpeech(bool local = false, size_t bytes = 8000) {
    ASSERT_EQ(Request(local ? "LOCALHEARD off" : "HEARD off").rfind("OK", 0), 0u);
    const std::string heard = Slurp(dir_ + (local ? "/earpiece.wav" : "/heard.wav"));
    ASSERT_GT(heard.size(), 44u + bytes);
    EXPECT_GT(Rms(heard.substr(44)), 300.0);
  }
  std::string dir_;
};

class VoiceLine : public CallLine, public ::testing::WithParamInterface<Family> {
 protected:
  void Start() {
    const Family& f = GetParam();
    StartLine(2, f.personality, "[Modules]\nKOVSB95=" + std::string(f.build) + "\n", f.model);
    ASSERT_EQ(CM_devopen(ctx_), 0);
    OM_global.VENDOR = f.vendor;
    OM_global.BITSPERSAMPLE = f.bits;
    OM_global.MAXRECORDTIME = 60;
    OM_global.COUNTRYPARM[CM_PARMNOBEEP] = 0;
    VP_devtype = f.devtype;
    if (f.devtype == 4 || f.devtype == 5) {
      OM_global.PLAYVOLUME = 100;
      OM_global.CALLSCREENING = 0;
      CVP_emulation = 0;
    }
    ASSERT_NO_FATAL_FAILURE(EnterVoice(ctx_, f.initdata, f.sierra(), f.voicemode));
    dir_ = sim_->dir();
  }
  // The greeting coded through the family's build into a voice file.
  void Greeting(const std::string& winname) {
    const Family& f = GetParam();
    std::string pcm = Speech(dir_, "greet", "Hello. Please leave your message after the tone.", f.rate);
    ASSERT_FALSE(pcm.empty());
    const Converted codes = Convert(ctx_, {f.encodeinit, f.encode}, f.bits, pcm);
    ASSERT_EQ(codes.rc, 0);
    ASSERT_EQ(codes.refused, 0);
    VOICEFILE vf{};
    vf.bits = f.bits;
    vf.wave = f.wave;
    ASSERT_EQ(LV_writefileopen(ctx_, winname.c_str(), &vf), 0);
    WriteCodes(ctx_, &vf, codes.out);
    LV_writefileclose(ctx_, &vf);
  }
  // A voice file's audio decoded through the family's build.
  std::string Decode(const std::string& hostpath) {
    const Family& f = GetParam();
    std::string codes = Slurp(hostpath);
    // behind the voice header, or a WAVE file's data chunk
    const size_t data = f.wave ? codes.find("data") : std::string::npos;
    codes = f.wave ? (data == std::string::npos ? "" : codes.substr(data + 8)) : codes.substr(VP_HEADERLEN);
    return Convert(ctx_, {f.decodeinit, f.decode}, f.bits, codes).out;
  }
};

}  // namespace vpline
