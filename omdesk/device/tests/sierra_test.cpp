// Family 6 against a scripted modem: the commands of the two resets by model
// code and settings, and a speaker-phone image of the wrong length, which
// leaves the saved image alone.
#include "cm_fixture.h"
#include "cmport.h"
#include "vpcall.h"
#include "vpfax.h"
#include "vpsierra.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

class Sierra : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    modem_.on("AT+FCLASS=?", "\r\n0,1,2,8\r\n\r\nOK\r\n");
    Open();
    SVP_devinitdata(ctx_);
  }
  // True when the modem got these commands in this order (others between them).
  bool InOrder(const std::vector<std::string>& want) {
    std::vector<std::string> got = modem_.commands();
    auto at = got.begin();
    for (const std::string& w : want) {
      at = std::find(at, got.end(), w);
      if (at == got.end()) return false;
      ++at;
    }
    return true;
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

TEST_F(Sierra, ShortImageLeavesTheSavedOne) {
  WriteFile("c/ORMENTEL/DATA/TRAIN.DAT", std::string(256, 'k'));
  OM_global.VENDOR = 22;
  std::string image(255, '\x10');
  std::string reply;
  for (char c : image) reply += std::string(2, c);
  modem_.on("AT#SPD=2", reply + "\x10\x03\r\nOK\r\n");
  EXPECT_EQ(SLV_devsavetraining(ctx_), SVPERR_NOREPLY);
  std::ifstream in(root_ / "c/ORMENTEL/DATA/TRAIN.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(256, 'k'));
  SHORT length = 0;
  SLV_trainimage(&length);
  EXPECT_EQ(length, 0);
  EXPECT_NE(Trace().find("train data != 256"), std::string::npos);
}

}  // namespace
