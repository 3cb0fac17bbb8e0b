// The far end of a serial line that runs in this process: a test's scripted
// modem on the master side of a pty. On the virtual clock the program's waits
// take no real time, so such a peer would never get to answer before a wait
// ran out; the fixed real-time settle (comm_set_settle_ms) only makes that
// unlikely. A partner instead tells the ports on its device (the same
// terminal, by device number) how many bytes it has read from the line and
// dealt with, its answers to them written, and how many it has written in
// all. A port on the virtual clock with bytes in flight (sent but not yet
// dealt with, or written but not yet read) waits for them in real time, at
// most kCommPartnerWaitMs for one state of the counts, before the program's
// wait goes on: the answer is there exactly when the program looks, however
// slowly the machine runs. Only ports opened while the partner is attached,
// in the process that attached it, wait for it; any other port keeps the
// settle.
#pragma once

#include <string>

namespace kovplat {

inline constexpr int kCommPartnerWaitMs = 10000;
// Returns the partner's id, 0 when the device is not a character device.
int comm_partner_attach(const std::string& device);
// Totals since attach; they only grow (a smaller value is ignored).
void comm_partner_progress(int partner, unsigned long long read, unsigned long long written);
// The partner is gone: its ports wait no longer.
void comm_partner_detach(int partner);

}  // namespace kovplat
