// A test on the simulated line: the modem simulator, an installation whose
// COM1 is the simulator's line (control lines through its control socket),
// the real clock and the modem layer at its start values. TearDown closes
// the call status window and the port and removes the installation.
#pragma once

#include <memory>
#include <string>

#include "cm_fixture.h"
#include "e2e_support.h"

namespace cmtest {

class SimLineTest : public ::testing::Test {
 protected:
  // Starts the line; extra_ini is added to the platform settings.
  void StartLine(double speed, const std::string& personality, const std::string& extra_ini = "") {
    sim_ = std::make_unique<e2e::SimLine>(speed, personality);
    ASSERT_TRUE(sim_->ctl().connected()) << sim_->log();
    install_.Make("[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() + ".ctl\n" + extra_ini);
    ctx_ = install_.ctx;
    kovplat::clock_use_real();
    ResetModemLayer(ctx_);
  }

  void TearDown() override {
    OM_setpollhook(nullptr);
    CM_nostatus = 0;
    if (ctx_) {
      VP_statdone(ctx_);
      CM_close(ctx_);
    }
    install_.Remove();
    ctx_ = 0;
    sim_.reset();
  }

  // A request on the simulator's control socket.
  std::string Request(const std::string& r, int ms = 5000) { return sim_->ctl().request(r, ms); }

  std::unique_ptr<e2e::SimLine> sim_;
  Install install_;
  HULINFO ctx_ = 0;
};

}  // namespace cmtest
