// Family 6's speaker-phone training on the simulated Sierra modem: the modem
// trains on the dialled number, its image comes back DLE doubled and lands in
// DATA\TRAIN.DAT (and in memory for the next upload), and the reset leaves
// the modem idle; without dial tone nothing changes and the answer is 1. The
// hardware reset wakes a modem left in a stream at the stream's speed.
#include "cm_simline.h"
#include "cmport.h"
#include "vpdevice.h"
#include "vpfax.h"
#include "vpsierra.h"

#include <fstream>
#include <iterator>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

}  // namespace
