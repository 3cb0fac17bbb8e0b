// The IS-101 families 7, 10 and 11 on the simulated voice modems: caller ID
// on the ring, an espeak-ng greeting in the family's own form reaches the
// caller (family 11's through the sound-card socket), the caller's key is
// collected, the caller's phrase is recorded and decodes to speech that sox
// reads; a calling tone during the greeting gives 47106.
#include "vpinternal.h"
#include "vpis101.h"
#include "voice_line.h"

#include "kovtestfix.h"
#include "speaker_button.h"

#include <thread>

namespace {

using namespace vpline;

struct Is101Family {
  const char* personality;
  SHORT type;
  SHORT vendor;
};

const Is101Family kIs101[] = {{"family7", 7, 41}, {"family10", 10, 13}, {"family11", 11, 14}};

class Is101Line : public CallLine, public ::testing::WithParamInterface<Is101Family> {
 protected:
  // speed: how many times faster than real time the simulated line runs.
  void Start(int speed = 2) {
    const Is101Family& f = GetParam();
    StartLine(speed, f.personality);
    if (f.type == 11) {
      // Family 11's sound card: the simulator's socket by the link.
      const std::string card = "socket:" + sim_->link() + ".wave";
      install_.WriteFile("platform.ini", "[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() +
                                             ".ctl\n[MM]\nWaveOut1=" + card +
                                             "\nWaveOut1Name=Modem Wave Driver #1\nWaveIn1=" + card + "\n");
    }
    ASSERT_EQ(CM_devopen(ctx_), 0);
    VP_devtype = f.type;
    OM_global.VENDOR = f.vendor;
    OM_global.MAXRECORDTIME = 60;
    OM_global.LINEPLAYVOLUME = 70;
    OM_global.LINERECORDVOLUME = 70;
    OM_global.CALLERID = 1;  // family 10 switches caller ID on with this setting
    if (f.type == 7) AVP_devinitdata(ctx_);
    else if (f.type == 10) XP_devinitdata(ctx_);
    else XA_devinitdata(ctx_);
    ASSERT_EQ(CM_sendcommandok(ctx_, "ATV1"), 0);
    ASSERT_EQ(VP_devenablecallerid(ctx_, 1), 0);
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT+FCLASS=8"), 0);
    dir_ = sim_->dir();
  }
  // The greeting in the family's form: family 7's voice file of its own
  // code, family 10's 8-bit WAVE file, family 11's 16-bit WAVE file.
  void Greeting(const std::string& rel) {
    std::string pcm = Speech(dir_, "greet", "Hello. Please leave your message after the tone.", 8000);
    ASSERT_FALSE(pcm.empty());
    if (GetParam().type == 11) {
      std::ofstream(install_.root / rel, std::ios::binary) << WaveBytes(16, 8000, pcm);
      return;
    }
    const Converted codes = Convert(ctx_, {LV_devwavetomodeminit, LV_devwavetomodem}, 8, pcm);
    ASSERT_EQ(codes.rc, 0);
    ASSERT_EQ(codes.rate, 8000);
    ASSERT_EQ(codes.refused, 0);
    std::ofstream(install_.root / rel, std::ios::binary)
        << (GetParam().type == 7 ? VoiceBytes(codes.out) : WaveBytes(8, 8000, codes.out));
  }
  // A message's samples decoded by the family's conversion.
  std::string Decode(const std::string& codes) {
    return Convert(ctx_, {LV_devmodemtowaveinit, LV_devmodemtowave}, 8, codes).out;
  }
  void Ring() {
    // Caller ID comes with the ring; family 11 reports the ring as DLE R.
    ASSERT_NO_FATAL_FAILURE(CallLine::Ring("NMBR=", GetParam().type == 11 ? "\x10R" : "RING"));
    // The call is taken as the line timer takes it: voice class, then the
    // telephone line selected (no ATA).
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT+FCLASS=8"), 0);
    const SHORT type = GetParam().type;
    ASSERT_EQ(type == 7 ? AVP_devswitch(ctx_, 0) : type == 10 ? XP_devswitch(ctx_, 0) : XA_devswitch(ctx_, 0), 0);
    EXPECT_EQ(VP_timer.VP_disable, 1);
  }
};

TEST_P(Is101Line, GreetingKeyAndMessage) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  Start();
  const bool seven = GetParam().type == 7;
  Greeting(seven ? "c/ORMENTEL/DATA/GREET.VOX" : "c/ORMENTEL/DATA/GREET.WAV");
  ASSERT_NO_FATAL_FAILURE(CallerKeysAndSpeaks("7"));
  ASSERT_NO_FATAL_FAILURE(Ring());

  ASSERT_NO_FATAL_FAILURE(GreetAndRecord(VP_devspeakfile, VP_devrecordfile));
  std::string codes;
  if (seven) {
    std::string file = Slurp(install_.root.string() + "/c/ORMENTEL/DATA/MSG.VOX");
    ASSERT_GT(file.size(), size_t(VP_HEADERLEN));
    EXPECT_EQ(file.substr(0, 5), "AT&T ");
    codes = file.substr(VP_HEADERLEN);
    // sox reads the code as mu-law once bit 7 is flipped back.
    std::string ul = codes;
    for (char& c : ul) c = char(c ^ 0x80);
    std::ofstream(dir_ + "/msg.ul", std::ios::binary) << ul;
    EXPECT_EQ(std::system(("sox -t ul -r 8000 -c 1 " + dir_ + "/msg.ul " + dir_ + "/msg_ul.wav").c_str()), 0);
  } else {
    // Family 10's and 11's messages are WAVE files that sox reads as they stand.
    const std::string wav = install_.root.string() + "/c/ORMENTEL/DATA/MSG.WAV";
    ASSERT_EQ(std::system(("sox " + wav + " -t raw -b 16 -e signed " + dir_ + "/msg_sox.raw").c_str()), 0);
  }
  std::string pcm = seven ? Decode(codes) : Slurp(dir_ + "/msg_sox.raw");
  ASSERT_GT(pcm.size(), 8000u);  // more than half a second
  EXPECT_GT(Rms(pcm), 300.0);
}

TEST_P(Is101Line, CallingToneDuringTheGreeting) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  Start();
  Greeting(GetParam().type == 7 ? "c/ORMENTEL/DATA/GREET.VOX" : "c/ORMENTEL/DATA/GREET.WAV");
  ASSERT_NO_FATAL_FAILURE(Ring());
  std::thread tone;
  if (GetParam().type == 11) {
    // No stream on the line: the tone comes once the sound card plays.
    tone = std::thread([this] {
      if (kovtest::wait_until([&] { return Request("STATUS").find("wave=play") != std::string::npos; }, 20000, 20))
        Request("EVENT c");
    });
  } else {
    ASSERT_EQ(Request("EVENT c at=1500").rfind("OK", 0), 0u);
  }
  char digits[VP_DTMFBUFLEN] = {};
  EXPECT_EQ(VP_devspeakfile(ctx_, "C:\\ORMENTEL\\DATA\\GREET.VOX", 5, 1, 1, digits), VPERR_FAXTONE);
  if (tone.joinable()) tone.join();
}

// Local voice with no call: the greeting played on the handset reaches its
// earpiece (family 11's through the sound card), and a memo spoken into the
// handset, ended by its '#', is recorded and decodes to speech.
TEST_P(Is101Line, LocalPlayAndRecordOnTheHandset) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  Start();
  const SHORT type = GetParam().type;
  Greeting(type == 7 ? "c/ORMENTEL/DATA/GREET.VOX" : "c/ORMENTEL/DATA/GREET.WAV");
  OM_global.playspeaker = 0;
  OM_global.micrec = 0;
  OM_global.PLAYVOLUME = 70;
  OM_global.RECORDVOLUME = 70;
  OM_global.LOCALRECORDTIMEOUT = 8;
  VP_devdata.localbps = 8;
  ASSERT_NO_FATAL_FAILURE(LocalGreeting(VP_devlocalspeakfile, 8000));
  ASSERT_EQ(LV_devresetvoice(ctx_), 0);

  ASSERT_NO_FATAL_FAILURE(SayMemo());
  ASSERT_EQ(Request("HANDSET keys #").rfind("OK", 0), 0u);
  WORD command = 9;
  ASSERT_EQ(VP_devlocalrecfile(ctx_, "C:\\ORMENTEL\\DATA\\MEMO.VOX", &command), 0);
  EXPECT_EQ(command, 0);
  ASSERT_EQ(LV_devresetvoice(ctx_), 0);
  std::string pcm;
  if (type == 7) {
    const std::string file = Slurp(install_.root.string() + "/c/ORMENTEL/DATA/MEMO.VOX");
    ASSERT_GT(file.size(), size_t(VP_HEADERLEN));
    EXPECT_EQ(file.substr(0, 5), "AT&T ");
    pcm = Decode(file.substr(VP_HEADERLEN));
  } else {
    // sox reads family 10's 8-bit and family 11's 16-bit WAVE files.
    const std::string wav = install_.root.string() + "/c/ORMENTEL/DATA/MEMO.WAV";
    ASSERT_EQ(std::system(("sox " + wav + " -t raw -b 16 -e signed " + dir_ + "/memo_sox.raw").c_str()), 0);
    pcm = Slurp(dir_ + "/memo_sox.raw");
  }
  ASSERT_GT(pcm.size(), 16000u);  // more than a second
  EXPECT_GT(Rms(pcm), 300.0);
}

// A voice call placed by the program: the line taken, the number dialled
// with touch-tones reaches the exchange, the far end answers, and the
// touch-tones sent on the call reach it.
TEST_P(Is101Line, VoiceDialAndTouchTones) {
  if (!HaveSpeechTools()) GTEST_SKIP();
  Start();
  // The far end answers with a few seconds of speech, then listens: the
  // dial's watch hears it answered.
  ASSERT_FALSE(Speech(dir_, "hello", "Hello, this is the Smith residence. Who is calling, please? I can hardly hear you.",
                      8000)
                   .empty());
  ASSERT_EQ(Request("DIAL answer").rfind("OK", 0), 0u);
  ASSERT_EQ(Request("SCRIPT say " + dir_ + "/hello.wav; wait 60000").rfind("OK", 0), 0u);
  const DWORD start = GetTickCount();
  ASSERT_EQ(VP_devdial(ctx_, 1, "5550123"), 0) << install_.Trace();
  EXPECT_LT(GetTickCount() - start, 25000u) << install_.Trace();  // judged by what it heard, not the time limit
  EXPECT_EQ(Status("dialled"), "5550123");
  EXPECT_EQ(Status("state"), "call");
  ASSERT_EQ(VP_devbeepdtmf(ctx_, "42#"), 0) << install_.Trace();
  EXPECT_EQ(Status("heard"), "42#");
  EXPECT_EQ(VP_devbeepdtmf(ctx_, "4;ATZ"), VPERR_BADINPUT);  // no commands through the tones
  ASSERT_EQ(CM_sendcommandok(ctx_, "ATH"), 0);
  EXPECT_TRUE(kovtest::wait_until([&] { return Status("state") == "idle"; }, 10000, 20));
}

// A caller handed to extension 21 behind the simulated PBX, one outcome after
// another on the same call: a busy extension and one that refuses with '*'
// (the modem's busy and key reports: 17), and music on hold that never
// pauses, so no silence report comes in the 30 s of listening (1), take the
// caller back with a second flash; one that picks up and stays quiet gives a
// silence report more than 2.5 s after listening began: 11, and the modem
// leaves the call to it.
// The pickup wait measures the reports' intervals by the real clock, so the
// line runs at real-time pace here: a late report only makes an interval
// longer, and the silence report comes 5 s of line time after listening
// began. (Status 12 needs silence reports less than 1.5 s apart, which a chip
// set to report 5 s of silence, as these families set it, never gives: it is
// tested on the virtual clock with scripted reports.)
class Is101Pbx : public Is101Line {};

TEST_P(Is101Pbx, TransferOutcomes) {
  Start(1);
  ASSERT_EQ(Request("PBX busy").rfind("OK", 0), 0u);
  ASSERT_EQ(Request("SCRIPT wait 120000").rfind("OK", 0), 0u);
  ASSERT_NO_FATAL_FAILURE(Ring());
  struct Case {
    const char* pbx;
    WORD status;
  } cases[] = {{"busy", PBX_BUSY}, {"refuse", PBX_BUSY}, {"music", 1}, {"silent", PBX_ANSWERED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pbx);
    ASSERT_EQ(Request(std::string("PBX ") + c.pbx).rfind("OK", 0), 0u);
    const size_t from = install_.Trace().size();
    WORD status = 0;
    ASSERT_EQ(VP_devcallpbx(ctx_, "21", 30, &status), 0) << install_.Trace().substr(from);
    EXPECT_EQ(status, c.status) << install_.Trace().substr(from);
    const std::string trace = install_.Trace().substr(from);
    EXPECT_NE(trace.find("Dialing = ATS6=2X3DT!,21"), std::string::npos) << trace;
    // taken back by a second flash (no extension), or left to the extension
    size_t flashes = 0;
    for (size_t at = trace.find("Dialing = ATS6=2X3DT!"); at != std::string::npos;
         at = trace.find("Dialing = ATS6=2X3DT!", at + 1))
      ++flashes;
    EXPECT_EQ(flashes, c.status == PBX_ANSWERED ? 1u : 2u) << trace;
    if (c.status != PBX_ANSWERED) {
      EXPECT_EQ(Status("hook"), "off");  // the caller is back on the line
    }
  }
  // The modem hung up and left the caller with the extension.
  EXPECT_EQ(Request("WAIT idle 10000").rfind("OK", 0), 0u);
  WORD status = 0;
  EXPECT_EQ(VP_devcallpbx(ctx_, "4;ATZ", 30, &status), VPERR_BADINPUT);
}

// Family 10's speaker-phone button of the ringing status window, through
// the line timer and call processing's ring handler: the speaker-phone
// command reaches the main window and the ring is left to it.
TEST_P(Is101Line, SpeakerPhoneButtonWhileRinging) {
  if (GetParam().type != 10) GTEST_SKIP() << "family 10's button";
  Start();
  SpeakerPhoneWindow main(ctx_);
  ASSERT_TRUE(main.ok());
  ASSERT_EQ(Request("RING 5550001").rfind("OK", 0), 0u);
  EXPECT_EQ(PressSpeakerPhoneWhileRinging(ctx_, [&] { return main.Commands() > 0; }), 0) << install_.Trace();
  EXPECT_EQ(main.Commands(), 1);
  EXPECT_NE(Status("state"), "call");  // the panel takes the call, not the timer
}

INSTANTIATE_TEST_SUITE_P(Families, Is101Line, ::testing::ValuesIn(kIs101),
                         [](const auto& info) { return std::string(info.param.personality); });
// (named apart from the families' rows: each transfer run is a CTest entry of its own)
INSTANTIATE_TEST_SUITE_P(Pbx, Is101Pbx, ::testing::ValuesIn(kIs101),
                         [](const auto& info) { return "pbx_" + std::string(info.param.personality); });

}  // namespace
