// Hold, sound-card volumes and speaker-phone mode of family 3 against a
// scripted modem and a text mixer standing in for the sound card.
#include "cm_fixture.h"
#include "vpvoice.h"

#include <fstream>
#include <sstream>

namespace {

// Each mixer line holds a name, the lowest and highest volume and two current volumes. The tests
// compare the whole file, so a change to a device that should be left alone fails too.
class Hold : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    mixer_ = (root_ / "mixer.txt").string();
    WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n[MM]\nMixerFile=" + mixer_ + "\n");
    Mixer("Mic 0 100 60 60\nLine 0 31 20 20\nMaster 0 31 10 10\n");
    Open();
    // An index of -1 means that no volume is saved. These are globals, so they are reset here lest
    // one test restore what another has muted.
    VP_auxmic = VP_auxlinein = VP_auxspeaker = AUXVOLUME{-1, 0};
    OM_global.VENDOR = 3;
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // tested code opens the file.
  void Mixer(const std::string& text) { std::ofstream(mixer_) << text; }
  std::string Mixer() {
    std::ifstream in(mixer_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string mixer_;
};

// The arguments are microphone and line-in: 0 mutes, 1 restores, -1 leaves alone. The second mute
// must not save the volume 0 over the 60 saved by the first. Muting the microphone also raises
// Master to its maximum of 31, and restoring it brings back 10.
TEST_F(Hold, MuteTwiceRestoresTheFirstVolume) {
  ASSERT_EQ(RVP_devsetauxvolume(ctx_, 0, -1), 0);
  EXPECT_EQ(Mixer(), "Mic 0 100 0 0\nLine 0 31 20 20\nMaster 0 31 31 31\n");
  ASSERT_EQ(RVP_devsetauxvolume(ctx_, 0, -1), 0);
  ASSERT_EQ(RVP_devsetauxvolume(ctx_, 1, -1), 0);
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 20 20\nMaster 0 31 10 10\n");
  EXPECT_EQ(VP_auxmic.index, -1);
  // Line-in alone.
  ASSERT_EQ(RVP_devsetauxvolume(ctx_, -1, 0), 0);
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 0 0\nMaster 0 31 10 10\n");
  ASSERT_EQ(RVP_devsetauxvolume(ctx_, -1, 1), 0);
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 20 20\nMaster 0 31 10 10\n");
  // A restore without a mute writes the volume back unchanged.
  ASSERT_EQ(RVP_devsetauxvolume(ctx_, 1, 1), 0);
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 20 20\nMaster 0 31 10 10\n");
}

TEST_F(Hold, NoMatchingDevicesStillSendsTheModemCommands) {
  Mixer("PCM 0 31 5 5\n");
  ASSERT_EQ(RVP_devhold(ctx_, 1, 1, 0, 1), 0);
  EXPECT_TRUE(modem_.received("AT#VLS=7"));
  EXPECT_EQ(Mixer(), "PCM 0 31 5 5\n");
}

// The first argument is 1 to hold and 0 to take back, the second 1 for an operator call and 0 for
// the speaker phone; the last two are passed as for RVP_devsetauxvolume.
TEST_F(Hold, OperatorCallHoldAndTakeBack) {
  ASSERT_EQ(RVP_devhold(ctx_, 1, 1, 0, 1), 0);
  EXPECT_TRUE(modem_.received("AT#VLS=7"));
  EXPECT_FALSE(modem_.received("AT#SPK=0,,,"));
  EXPECT_EQ(Mixer(), "Mic 0 100 0 0\nLine 0 31 20 20\nMaster 0 31 31 31\n");
  ASSERT_EQ(RVP_devhold(ctx_, 0, 1, 1, 0), 0);
  EXPECT_TRUE(modem_.received("AT#VLS=0"));
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 0 0\nMaster 0 31 10 10\n");
}

TEST_F(Hold, SpeakerPhoneHoldMutesTheTelephone) {
  ASSERT_EQ(RVP_devhold(ctx_, 1, 0, -1, -1), 0);
  EXPECT_TRUE(modem_.received("AT#SPK=0,,,"));
  ASSERT_EQ(RVP_devhold(ctx_, 0, 0, -1, -1), 0);
  EXPECT_TRUE(modem_.received("AT#VLS=6"));
  EXPECT_TRUE(modem_.received("AT#SPK=1,,,"));
}

TEST_F(Hold, FailuresAndOtherModels) {
  modem_.on("AT#VLS=6", "ERROR\r\n");
  EXPECT_EQ(RVP_devhold(ctx_, 0, 0, 1, 1), CMERR_NORESPONSE);
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 20 20\nMaster 0 31 10 10\n");
  // A switch the modem never answers has not happened.
  modem_.on("AT#VLS=0", "");
  EXPECT_EQ(RVP_devhold(ctx_, 0, 1, 1, 1), CMERR_NORESPONSE);
  // Forgets the commands sent so far, so that the check for an empty list covers only models 5, 6
  // and 8, which return 0 without touching modem or mixer.
  modem_.clear();
  for (SHORT vendor : {5, 6}) {
    OM_global.VENDOR = vendor;
    EXPECT_EQ(RVP_devhold(ctx_, 1, 1, 0, 0), 0);
  }
  OM_global.VENDOR = 8;
  EXPECT_EQ(RVP_devspeakerphone(ctx_, 1), 0);
  EXPECT_TRUE(modem_.commands().empty());
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 20 20\nMaster 0 31 10 10\n");
}

TEST_F(Hold, SpeakerPhoneModeKeepsLineInMutedForOperatorOption2) {
  ASSERT_EQ(RVP_devspeakerphone(ctx_, 1), 0);
  EXPECT_EQ(Mixer(), "Mic 0 100 0 0\nLine 0 31 0 0\nMaster 0 31 31 31\n");
  // With this option, leaving speaker-phone mode restores the microphone and Master, but Line
  // stays at 0 instead of going back to 20.
  OM_global.SBOPERATOROPTION = 2;
  ASSERT_EQ(RVP_devspeakerphone(ctx_, 0), 0);
  EXPECT_EQ(Mixer(), "Mic 0 100 60 60\nLine 0 31 0 0\nMaster 0 31 10 10\n");
}

}  // namespace
