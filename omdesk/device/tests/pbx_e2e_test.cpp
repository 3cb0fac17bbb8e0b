// PBX transfer of families 3, 8 and 9 on the simulated line: the caller is
// answered, then handed to an extension behind the simulator's PBX; the verdict comes from the modem's
// own call-progress reports.
#include "cm_simline.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "vpvoice.h"

namespace {

struct Family {
  const char* personality;
  SHORT vendor;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*answer)(HULINFO);
  ULERROR (*callpbx)(HULINFO, const char*, SHORT, WORD*);
};

const Family kFamilies[] = {
    {"family3", 3, RVP_devinitdata, RVP_devanswervoice, RVP_devcallpbx},
    {"family8", 31, UP_devinitdata, UP_devanswervoice, UP_devcallpbx},
    {"family9", 7, PP_devinitdata, PP_devanswervoice, PP_devcallpbx},
};

class PbxLine : public cmtest::SimLineTest, public ::testing::WithParamInterface<Family> {
 protected:
  // A caller answered, the PBX set to give `outcome`.
  void Answered(const std::string& outcome) {
    const Family& f = GetParam();
    StartLine(2, f.personality, "");
    ASSERT_EQ(CM_devopen(ctx_), 0);
    OM_global.VENDOR = f.vendor;
    OM_global.TIMESILENCE = 1500;
    OM_global.TIMERINGSTART = 3000;
    OM_global.TIMERINGEND = 7000;
    OM_global.TIMENODIALTONE = 6000;
    OM_global.TIMEFORRING = 15;
    OM_global.PBXVERSION = 1;
    f.initdata(ctx_);
    ASSERT_EQ(CM_sendcommandok(ctx_, "ATV1"), 0);
    ASSERT_EQ(CM_sendcommandok(ctx_, "AT#CLS=8"), 0);
    ASSERT_EQ(Request("PBX " + outcome).rfind("OK", 0), 0u);
    ASSERT_EQ(Request("SCRIPT wait 60000").rfind("OK", 0), 0u);
    ASSERT_EQ(Request("RING 5551234").rfind("OK", 0), 0u);
    SHORT found = 0;
    ASSERT_EQ(CM_match(ctx_, "RING", 10, &found), 0);
    ASSERT_EQ(f.answer(ctx_), 0);
  }
  // The caller handed to extension 21; the transfer's verdict (0 when it failed).
  WORD Transfer(const std::string& outcome, SHORT seconds) {
    Answered(outcome);
    if (HasFatalFailure()) return 0;
    WORD status = 0;
    EXPECT_EQ(GetParam().callpbx(ctx_, "21", seconds, &status), 0);
    return status;
  }
};

// The modem's busy report ends the transfer; the caller is taken back.
TEST_P(PbxLine, ExtensionBusy) { EXPECT_EQ(Transfer("busy", 30), PBX_BUSY); }

INSTANTIATE_TEST_SUITE_P(Families, PbxLine, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.personality); });

}  // namespace
