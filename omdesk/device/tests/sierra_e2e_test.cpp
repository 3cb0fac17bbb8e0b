// Family 6 on the simulated Sierra modem: the speaker-phone training (the
// image comes back DLE doubled into DATA\TRAIN.DAT and memory; no dial tone
// changes nothing), the hardware reset waking a stream at its speed, a call
// of models 21 and 22 (caller ID, the greeting heard, a key, a message that
// sox decodes), the ringing call taken on the trained speaker phone through
// the line timer's button, a missing TRAIN.DAT, the telephone dial, and
// local play and record on the handset.
#include "cm_simline.h"
#include "cmport.h"
#include "kovtestfix.h"
#include "omshell.h"
#include "vpcall.h"
#include "vpdevice.h"
#include "vpfax.h"
#include "vpsierra.h"
#include "speaker_button.h"
#include "voice_line.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using vpline::Rms;
using vpline::Slurp;
using vpline::Speech;

std::string Unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += char(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

class SierraLine : public cmtest::SimLineTest {};

TEST_F(SierraLine, TrainingKeepsTheModemsImage) {
  StartLine(4, "family6");
  ASSERT_EQ(CM_devopen(ctx_), 0);
  OM_global.VENDOR = 21;
  OM_global.TOUCHTONE = 1;
  CM_flowmode = CM_FLOWRTSCTS;  // the image's bytes include XON and XOFF
  VP_devtype = 6;
  SVP_devinitdata(ctx_);
  const std::string train = install_.root.string() + "/c/ORMENTEL/DATA/TRAIN.DAT";

  ASSERT_EQ(VP_devtrainspeakerphone(ctx_, 1, "5551234"), 0) << install_.Trace();
  std::string status = Request("STATUS");
  EXPECT_EQ(modemsim::ControlClient::field(status, "trainings"), "1");
  EXPECT_EQ(modemsim::ControlClient::field(status, "class"), "0");  // reset: out of voice mode
  EXPECT_EQ(modemsim::ControlClient::field(status, "hook"), "on");
  const std::string image = Unhex(modemsim::ControlClient::field(Request("TRAINING"), "image"));
  ASSERT_EQ(image.size(), 256u);
  EXPECT_TRUE(Slurp(train) == image);
  SHORT length = 0;
  const char* kept = SLV_trainimage(&length);
  std::string stuffed;
  for (char c : image) stuffed += c == 0x10 ? std::string(2, c) : std::string(1, c);
  EXPECT_TRUE(std::string(kept, size_t(length)) == stuffed);
  EXPECT_EQ(VP_timer.VP_disable, 0);

  // No dial tone: 1, and the saved image stays as it was.
  ASSERT_EQ(Request("DIAL nodialtone").rfind("OK", 0), 0u);
  EXPECT_EQ(VP_devtrainspeakerphone(ctx_, 1, "5551234"), 1);
  EXPECT_EQ(modemsim::ControlClient::field(Request("STATUS"), "trainings"), "1");
  EXPECT_TRUE(Slurp(train) == image);
  VP_devtype = 3;
}

// A modem left recording at 38400 bit/s by a DTE that went away hears nothing
// at 115200; the hardware reset's wake bytes at 38400 end the stream, and the
// next speed finds the modem answering.
TEST_F(SierraLine, HardwareResetWakesAStreamAtItsSpeed) {
  StartLine(4, "family6");
  ASSERT_EQ(CM_devopen(ctx_), 0);
  OM_global.VENDOR = 21;
  ASSERT_EQ(CM_devsetcommparm(ctx_, 38400, CM_FLOWNONE), 0);
  ASSERT_EQ(CM_sendcommandok(ctx_, "AT#VS1"), 0);
  ASSERT_EQ(CM_sendcommand(ctx_, "AT#VD1"), 0);
  SHORT found = 0;
  ASSERT_EQ(CM_match(ctx_, "CONNECT", 5, &found), 0);
  ASSERT_EQ(found, 1);

  ASSERT_EQ(SVP_devhardwarereset(ctx_), 0) << install_.Trace();
  const std::string trace = install_.Trace();
  EXPECT_NE(trace.find("Failed at 38400"), std::string::npos);
  EXPECT_EQ(trace.find("Failed at 19200"), std::string::npos);
  const std::string status = Request("STATUS");
  EXPECT_EQ(modemsim::ControlClient::field(status, "voice"), "cmd");
  EXPECT_NE(modemsim::ControlClient::field(status, "lost"), "0");  // what came at 115200
  EXPECT_EQ(modemsim::ControlClient::field(status, "class"), "0");
}


class SierraCall : public vpline::CallLine {
 protected:
  void Start(int model = 21) {
    ASSERT_NO_FATAL_FAILURE(OpenModel(6, "family6", "", model));
    OM_global.BITSPERSAMPLE = 8;
    OM_global.CALLSCREENING = 0;
    OM_global.TOUCHTONE = 1;
    OM_global.SPKVOLUME = 50;
    OM_global.MICVOLUME = 50;
    CM_flowmode = CM_FLOWRTSCTS;
    SVP_devinitdata(ctx_);
    ASSERT_EQ(CM_devsetcommparm(ctx_, 115200, CM_FLOWNONE), 0);
    ASSERT_EQ(CM_sendcommandok(ctx_, "ATV1"), 0);
    dir_ = sim_->dir();
  }
  void TearDown() override {
    SVP_panel = SVP_panelnone();
    SLV_settrainimage(nullptr, 0);
    CallLine::TearDown();
  }
  // The greeting coded by the family's conversion into a voice file.
  void Greeting(const std::string& rel) {
    std::string pcm = Speech(dir_, "greet", "Hello. Please leave your message after the tone.", 8000);
    ASSERT_FALSE(pcm.empty());
    const vpline::Converted codes = vpline::Convert(ctx_, {SVP_devwavetomodeminit, SVP_devwavetomodem}, 8, pcm);
    ASSERT_EQ(codes.rc, 0);
    ASSERT_EQ(codes.refused, 0);
    std::ofstream(install_.root / rel, std::ios::binary) << vpline::VoiceBytes(codes.out);
  }
  // A voice file's samples as sox reads them: the codes inverted are mu-law.
  std::string SoxSamples(const std::string& rel, const std::string& name) {
    std::string file = Slurp((install_.root / rel).string());
    if (file.size() <= size_t(VP_HEADERLEN)) return "";
    EXPECT_EQ(file.substr(0, 5), "SIERR");
    EXPECT_EQ(file[10], 8);
    std::string ulaw;
    for (size_t i = VP_HEADERLEN; i < file.size(); ++i) ulaw += static_cast<char>(~file[i]);
    return vpline::SoxSamples(dir_, name, ulaw, "-t ul -r 8000 -c 1");
  }
  std::string Train() { return install_.root.string() + "/c/ORMENTEL/DATA/TRAIN.DAT"; }
};

class SierraModels : public SierraCall, public ::testing::WithParamInterface<int> {};

// A call as the line timer takes it: caller ID, the greeting heard, the
// caller's key, a message sox decodes to speech, the line released.
TEST_P(SierraModels, GreetingKeyAndMessage) {
  if (!vpline::HaveSpeechTools()) GTEST_SKIP();
  Start(GetParam());
  OM_global.CALLERIDENABLE = 1;
  ASSERT_EQ(SVP_devresetvoice(ctx_), 0) << install_.Trace();
  Greeting("c/ORMENTEL/DATA/GREET.VOX");
  ASSERT_NO_FATAL_FAILURE(CallerKeysAndSpeaks("5"));
  ASSERT_NO_FATAL_FAILURE(Ring());
  // Caller ID comes with the ring, in lines that follow it: a loaded machine
  // may read the ring before them.
  SHORT found = 0;
  ASSERT_EQ(CM_match(ctx_, "CID=", 10, &found), 0);
  EXPECT_TRUE(found);
  ASSERT_EQ(CM_sendcommandok(ctx_, "AT#VS1"), 0);
  ASSERT_EQ(SVP_devswitch(ctx_, 0), 0) << install_.Trace();
  EXPECT_EQ(Status("state"), "call");

  ASSERT_NO_FATAL_FAILURE(GreetAndRecord(SVP_devspeakfile, SVP_devrecordfile, "5"));
  std::string sox = SoxSamples("c/ORMENTEL/DATA/MSG.VOX", "msg");
  ASSERT_GT(sox.size(), 8000u * 2);  // more than a second
  EXPECT_GT(Rms(sox), 300.0);
  // our own conversion reads what sox reads, at its level (the message
  // recorded from the line exports at the line's level)
  std::string codes = Slurp((install_.root / "c/ORMENTEL/DATA/MSG.VOX").string()).substr(VP_HEADERLEN);
  std::string ours(codes.size() * 2, '\0');
  WORD n = 0;
  ASSERT_EQ(SVP_devmodemtowave(ctx_, reinterpret_cast<const BYTE*>(codes.data()), SHORT(std::min<size_t>(codes.size(), 16000)),
                               reinterpret_cast<BYTE*>(&ours[0]), &n), 0);
  EXPECT_NEAR(Rms(ours.substr(0, n)), Rms(sox.substr(0, n)), Rms(sox.substr(0, n)) / 10);
  ASSERT_EQ(SVP_devresetvoice(ctx_), 0);
  EXPECT_EQ(Status("state"), "idle");
}

INSTANTIATE_TEST_SUITE_P(Models, SierraModels, ::testing::Values(21, 22),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

int g_opened = 0;
ULERROR open_panel(HULINFO) {
  ++g_opened;
  return 0;
}

// The speaker-phone button of the ringing status window: the line timer
// switches the speaker phone on, the panel opens and the speaker-phone
// command goes to the main window, the trained image is uploaded and the
// call taken ("#VCON"). After a new training the next off hook sends the new
// image, even with TRAIN.DAT gone meanwhile.
TEST_F(SierraCall, SpeakerPhoneTakesTheRingingCall) {
  Start();
  g_opened = 0;
  SVP_panel.open = open_panel;
  vpline::SpeakerPhoneWindow main(ctx_);
  ASSERT_TRUE(main.ok());
  ASSERT_EQ(VP_devtrainspeakerphone(ctx_, 1, "5551234"), 0) << install_.Trace();
  const std::string first = Slurp(Train());
  ASSERT_EQ(first.size(), 256u);

  ASSERT_EQ(Request("RING 5550001").rfind("OK", 0), 0u);
  ASSERT_EQ(vpline::PressSpeakerPhoneWhileRinging(ctx_, [] { return g_opened > 0; }), 0) << install_.Trace();
  EXPECT_EQ(g_opened, 1);
  EXPECT_EQ(main.Commands(), 1);
  EXPECT_EQ(Status("uploads"), "1");
  EXPECT_EQ(Status("spm"), "1");
  EXPECT_EQ(Status("state"), "call");
  EXPECT_NE(install_.Trace().find("sent-> ATA"), std::string::npos);
  ASSERT_EQ(SVP_devtelhangup(ctx_), 0);
  EXPECT_EQ(Status("spm"), "0");
  Request("HANGUP");
  VP_statdone(ctx_);
  OM_setpollhook(nullptr);

  // A new training; TRAIN.DAT deleted behind the program's back: the next
  // off hook still uploads the new image, from memory.
  // (the reset left XON/XOFF configured: the image must still come whole)
  ASSERT_EQ(CM_flowmode, CM_FLOWXONXOFF);
  ASSERT_EQ(VP_devtrainspeakerphone(ctx_, 1, "5551234"), 0) << install_.Trace();
  const std::string second = Slurp(Train());
  ASSERT_EQ(second.size(), 256u);
  EXPECT_NE(second, first);
  std::filesystem::remove(Train());
  ASSERT_EQ(Request("RING 5550002").rfind("OK", 0), 0u);
  SHORT found = 0;
  ASSERT_EQ(CM_match(ctx_, "RING", 10, &found), 0);
  ASSERT_EQ(SVP_devteloffhook(ctx_), 0) << install_.Trace();
  EXPECT_EQ(Status("uploads"), "2");
  const std::string image = modemsim::ControlClient::field(Request("TRAINING"), "image");
  std::string hex;
  for (unsigned char c : second) {
    static const char* d = "0123456789abcdef";
    hex += d[c >> 4];
    hex += d[c & 15];
  }
  EXPECT_EQ(image, hex);
  ASSERT_EQ(SVP_devtelhangup(ctx_), 0);
}

// No TRAIN.DAT: the off hook fails cleanly, the modem is hard-reset and the
// speaker-phone command is posted again for the open panel.
TEST_F(SierraCall, NoTrainingFailsCleanly) {
  Start();
  OM_global.SPEAKERPHONE = 1;
  SHORT inuse = 1, spk = 1;
  SVP_panel.lineinuse = &inuse;
  SVP_panel.speakeron = &spk;
  vpline::SpeakerPhoneWindow main(ctx_);
  SVP_panel.window = [] { return static_cast<HWND>(1); };
  std::filesystem::remove(Train());
  ASSERT_NO_FATAL_FAILURE(Ring());
  EXPECT_EQ(SVP_devspoffhook(ctx_, 0), ULERR_OPENREAD);
  EXPECT_NE(install_.Trace().find("***** devhardwarereset end"), std::string::npos);
  EXPECT_EQ(inuse, 0);
  EXPECT_EQ(spk, 0);
  EXPECT_EQ(Status("uploads"), "0");
  EXPECT_EQ(Status("voice"), "cmd");
  EXPECT_EQ(main.Commands(), 1);
  Request("HANGUP");
}

// The telephone dial: VCON once the far end rings; no dial tone: 8116.
TEST_F(SierraCall, TelephoneDial) {
  Start();
  OM_global.SPEAKERPHONE = 0;
  OM_global.SPEAKER = 1;
  ASSERT_EQ(CM_sendcommandok(ctx_, "AT#VS1"), 0);
  ASSERT_EQ(SVP_devteldialnumber(ctx_, "5551234"), 0) << install_.Trace();
  EXPECT_EQ(Status("dialled"), "5551234");
  ASSERT_EQ(SVP_devtelhangup(ctx_), 0);
  EXPECT_EQ(Status("class"), "0");
  Request("HANGUP");
  ASSERT_EQ(Request("DIAL nodialtone").rfind("OK", 0), 0u);
  ASSERT_EQ(CM_sendcommandok(ctx_, "AT#VS1"), 0);
  EXPECT_EQ(SVP_devteldialnumber(ctx_, "5551234"), SVPERR_NODIALTONE);
  EXPECT_EQ(SVP_devteldialnumber(ctx_, "55;ATZ"), VPERR_BADINPUT);
}

// Local voice with no call: the handset hears the greeting, and a phrase
// spoken into it is recorded until the recording time is up.
TEST_F(SierraCall, LocalPlayAndRecordOnTheHandset) {
  if (!vpline::HaveSpeechTools()) GTEST_SKIP();
  Start();
  Greeting("c/ORMENTEL/DATA/GREET.VOX");
  OM_global.playspeaker = 0;
  OM_global.LOCALINPUT = 0;
  ASSERT_NO_FATAL_FAILURE(LocalGreeting(SVP_devlocalspeakfile));
  EXPECT_EQ(Status("class"), "0");

  ASSERT_NO_FATAL_FAILURE(SayMemo());
  OM_global.LOCALRECORDTIMEOUT = 4;
  WORD command = 9;
  ASSERT_EQ(SVP_devlocalrecfile(ctx_, "C:\\ORMENTEL\\DATA\\MEMO.VOX", &command), 0) << install_.Trace();
  std::string sox = SoxSamples("c/ORMENTEL/DATA/MEMO.VOX", "memo");
  ASSERT_GT(sox.size(), 8000u * 2);
  EXPECT_GT(Rms(sox), 300.0);
  EXPECT_NE(install_.Trace().find("try to stop after timeout"), std::string::npos);
  EXPECT_EQ(Status("class"), "0");
}

}  // namespace
