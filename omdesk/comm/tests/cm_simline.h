// A test on the simulated line: the modem simulator, an installation whose
// COM1 is the simulator's line (control lines through its control socket),
// the real clock and the modem layer at its start values. TearDown closes
// the call status window and the port and removes the installation.
#pragma once

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cm_fixture.h"
#include "e2e_support.h"

namespace cmtest {

class SimLineTest : public ::testing::Test {
 protected:
  // Starts the line; extra_ini is added to the platform settings; model
  // picks the variant of a voice family (0: the family's default). With
  // line_clock the system's tick count is the line's time, which stands
  // still while the line waits for this side to read what the modem sent:
  // what the system times by the ticks then does not depend on how soon
  // a loaded machine lets it run.
  void StartLine(double speed, const std::string& personality, const std::string& extra_ini = "", int model = 0,
                 bool line_clock = false) {
    sim_ = std::make_unique<e2e::SimLine>(speed, personality, model, line_clock);
    ASSERT_TRUE(sim_->ctl().connected()) << sim_->log();
    install_.Make("[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() + ".ctl\n" + extra_ini);
    ctx_ = install_.ctx;
    kovplat::clock_use_real();
    if (line_clock) {
      clock_line_ = sim_.get();
      kovplat::clock_use_tick_source([] { return static_cast<std::int64_t>(clock_line_->line_clock()); });
    }
    ResetModemLayer(ctx_);
  }

  void TearDown() override {
    OM_setpollhook(nullptr);
    CM_sessionreset(CM_RESETRUN);
    if (ctx_) {
      VP_statdone(ctx_);
      CM_close(ctx_);
    }
    install_.Remove();
    ctx_ = 0;
    if (clock_line_) {
      kovplat::clock_use_tick_source(nullptr);
      clock_line_ = nullptr;
    }
    sim_.reset();
  }

  // A request on the simulator's control socket.
  std::string Request(const std::string& r, int ms = 5000) { return sim_->ctl().request(r, ms); }

  // The far end calls; our modem answers (the device layer's part).
  void Answer() {
    ASSERT_TRUE(sim_->ctl().ok("RING 5559876"));
    SHORT found = 0;
    ASSERT_EQ(CM_devpurge(ctx_), 0);
    ASSERT_EQ(CM_match(ctx_, "RING", 15, &found), 0);
    ASSERT_EQ(found, 1);
    ASSERT_EQ(CM_sendcommand(ctx_, "ATA"), 0);
  }

  // Our page files base.001 ... (host path) decode to the far end's pages,
  // one page each, and there is no file after the last.
  static void ExpectPageFiles(const std::string& base, const std::vector<e2e::Page>& pages) {
    auto name = [&](size_t n) {
      char ext[8];
      std::snprintf(ext, sizeof ext, ".%03d", static_cast<int>(n));
      return base + ext;
    };
    for (size_t i = 0; i < pages.size(); ++i) {
      auto got = e2e::read_tiff(name(i + 1));
      ASSERT_EQ(got.size(), 1u) << name(i + 1);
      EXPECT_EQ(e2e::compare(pages[i], got[0]), "") << "page " << i + 1;
    }
    EXPECT_FALSE(std::filesystem::exists(name(pages.size() + 1)));
  }

  std::unique_ptr<e2e::SimLine> sim_;
  Install install_;
  HULINFO ctx_ = 0;
  static inline const e2e::SimLine* clock_line_ = nullptr;  // the line whose time the ticks are
};

}  // namespace cmtest
