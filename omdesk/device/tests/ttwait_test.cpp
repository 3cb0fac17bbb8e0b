// The wait for keys after a play, one routine for the Cirrus, Zyxel and
// Sierra families with each family's end reply, key reader and cancel: what
// ends the wait, a complete input cancelling the play, keys still taken
// after the end with the wait flag, the time-out without an end reply.
#include "cm_fixture.h"
#include "device_bench.h"
#include "vpcirrus.h"
#include "vpsierra.h"
#include "vpzyxel.h"

#include <cstring>

namespace {

struct WaitFamily {
  SHORT type, vendor;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*wait)(HULINFO, SHORT, SHORT);
  std::string cancel;  // the play cancel's bytes
};

const WaitFamily kWaitCirrus{4, 11, CVP_devinitdata, CVP_devwaitfortouchtone, std::string("\x00\x10\x41\x10\x03\x10\x03", 7)};
const WaitFamily kWaitZyxel51{5, 51, ZVP_devinitdata, ZVP_devwaitfortouchtone, std::string("\x00\x10\x03\x10\x03", 5)};
const WaitFamily kWaitZyxel52{5, 52, ZVP_devinitdata, ZVP_devwaitfortouchtone, std::string("\x00\x10\x03\x10\x03", 5)};
const WaitFamily kWaitSierra{6, 21, SVP_devinitdata, SVP_devwaitfortouchtone,
                     std::string("\x00\x10\x18\x10\x18\x10\x03\x10\x03", 9)};

class TouchToneWait : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    OpenUnmasked();
  }
  void TearDown() override {
    VP_devtype = 3;
    OM_global.VENDOR = 0;
    Bench::TearDown();
  }
};

TEST_F(TouchToneWait, EndReplyKeysAndCancelByFamily) {
  struct Case {
    const char* what;
    const WaitFamily* f;
    std::string received;  // what the modem sent after the end of the data
    SHORT max, wait, seconds;
    ULERROR rc;
    const char* keys;
    bool cancelled;
  } cases[] = {
      {"Cirrus OK", &kWaitCirrus, "OK\r\n", 4, 0, 0, 0, "", false},
      {"Sierra OK", &kWaitSierra, "OK\r\n", 4, 0, 0, 0, "", false},
      {"Zyxel 51 VCON", &kWaitZyxel51, "VCON\r\n", 4, 0, 0, 0, "", false},
      {"Zyxel 51 NO CARRIER", &kWaitZyxel51, "NO CARRIER\r\n", 4, 0, 0, 0, "", false},
      {"Zyxel 52 OK", &kWaitZyxel52, "OK\r\n", 4, 0, 0, 0, "", false},
      {"Zyxel 51 takes no OK", &kWaitZyxel51, "OK\r\n", 4, 0, 0, ZVPERR_TIMEOUT, "", false},
      {"Sierra takes no VCON", &kWaitSierra, "VCON\r\n", 4, 0, 0, SVPERR_PLAYNOOK, "", false},
      {"Cirrus complete input", &kWaitCirrus, "\x10" "1\x10" "F", 4, 0, 0, 0, "1#", true},
      {"Sierra complete input", &kWaitSierra, "\x10#VD1\x10#VD#", 4, 0, 0, 0, "1#", true},
      {"Zyxel complete input", &kWaitZyxel51, "\x10" "1\x10#", 4, 0, 0, 0, "1#", true},
      {"Cirrus keys after OK", &kWaitCirrus, "\x10" "3OK\r\n", 4, 1, 2, 0, "3", false},
      {"Sierra keys after OK", &kWaitSierra, "\x10#VD3OK\r\n", 4, 1, 2, 0, "3", false},
      {"Zyxel keys after VCON", &kWaitZyxel51, "\x10" "3VCON\r\n", 4, 1, 2, 0, "3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VP_devtype = c.f->type;
    OM_global.VENDOR = c.f->vendor;
    c.f->initdata(ctx_);
    const std::string end = c.f->type == 4 || c.f->vendor == 52 || c.f->type == 6 ? "OK\r\n" : "VCON\r\n";
    modem_.onRaw(c.f->cancel, end);
    modem_.clear();
    VP_devdata.dtmfcount = 0;
    VP_devdata.dtmfbuf[0] = 0;
    VP_devdata.dtmfend = 0;
    VP_devdata.dtmfmax = c.max;
    VP_dtmfcurrentpos = 0;
    Fill(c.received);
    EXPECT_EQ(c.f->wait(ctx_, c.wait, c.seconds), c.rc) << Trace();
    EXPECT_STREQ(VP_devdata.dtmfbuf, c.keys);
    if (c.cancelled) EXPECT_TRUE(modem_.saw(c.f->cancel));
    else EXPECT_EQ(modem_.raw().find(c.f->cancel), std::string::npos);
  }
}

}  // namespace
