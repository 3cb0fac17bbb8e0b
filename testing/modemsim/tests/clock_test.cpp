// The simulator's line clock: its wait for the next tick.
#include <gtest/gtest.h>

#include <cstdint>

#include "modemsim/simulator.h"

namespace {

// Walking real time a ms at a time as the loop sees it: whenever the next tick
// is not due yet the wait is at least 1 ms, and when it is due the wait is 0
// (a loop that waited 0 while nothing was due spun through that ms).
TEST(LineClock, WaitsUntilTheNextTickIsDueAndNoLonger) {
  for (double speed : {1.0, 2.5, 3.0, 4.0, 7.0, 8.0, 16.0, 40.0}) {
    const double tick_ms = 20.0 / speed;
    const int64_t base = 1000;
    int64_t ticks = 0;
    int spins = 0;
    for (int64_t now = base; now < base + 5000; ++now) {
      const int64_t due = modemsim::ticks_due(base, tick_ms, now);
      if (due > ticks) ticks = due;  // the loop runs what fell due
      const int wait = modemsim::tick_wait_ms(base, ticks, tick_ms, now, 50);
      ASSERT_GE(wait, 0);
      ASSERT_LE(wait, 50);
      if (wait == 0) ++spins;
      // Waking after the wait, the next tick is due: no early wake-up either.
      ASSERT_GT(modemsim::ticks_due(base, tick_ms, now + wait), ticks) << "speed " << speed << " at " << now;
    }
    EXPECT_EQ(spins, 0) << "speed " << speed;
  }
}

TEST(LineClock, WaitIsCappedAndZeroOnceBehind) {
  // A slow line (a tick every 40 ms at half speed) waits no longer than the cap.
  EXPECT_EQ(modemsim::tick_wait_ms(0, 0, 40.0, 0, 25), 25);
  // Behind the clock (a stalled loop): no wait at all.
  EXPECT_EQ(modemsim::tick_wait_ms(0, 3, 2.5, 100, 50), 0);
}

}  // namespace
