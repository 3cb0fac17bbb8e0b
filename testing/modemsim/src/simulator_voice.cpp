// The simulator's side of the voice families: the line state a voice call moves,
// the DTE's port speed, and the control requests that only voice families have.
#include <sys/ioctl.h>
#include <termios.h>

#include <sstream>

#include "modemsim/simulator.h"

namespace modemsim {

DialOutcome Simulator::v_dial(const std::string& number) { return begin_dial(number, "voice"); }

bool Simulator::v_answer() { return answer_ringing("voice", "call"); }

void Simulator::v_call_state(bool up) {
  if (up) {
    state_ = "call";
    return;
  }
  if (state_ != "idle" && state_ != "ringing") event("hang up");
  state_ = idle_state();
  off_hook_ = false;
}

// The speed the DTE set on its end of the pty (both ends share one line discipline).
unsigned Simulator::v_dte_speed() const {
  termios t{};
  if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return 0;
  static const std::pair<speed_t, unsigned> speeds[] = {
      {B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},
      {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  const speed_t s = cfgetospeed(&t);
  for (auto& [code, bps] : speeds)
    if (code == s) return bps;
  return 0;
}

// A play's flow control: CTS off and, with XON/XOFF flow, XOFF once the
// one-second buffer and the bytes waiting in the pty reach the high-water
// mark; XON (and CTS) at the low-water mark, or once the stream ended. A
// modem that holds XOFF (a fault) says XOFF as long as a play runs, CTS
// left to the buffer, and lets go once the stream ends (its end or its
// cancel taken).
void Simulator::voice_flow() {
  const bool playing = voice_ && at_->fclass() == "8";
  int waiting = 0;
  if (!playing || ioctl(master_, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
  voice_full_ = playing && voice_->play_held(voice_full_, size_t(waiting));
  const bool xoff = voice_full_ || (xoff_held_ && playing && voice_->play_running());
  if (xoff == voice_xoff_) return;
  voice_xoff_ = xoff;
  if (at_->flow_mode() == 1) to_dte(xoff ? "\x13" : "\x11");
}

std::string Simulator::voice_control(const std::string& cmd, const std::string& arg, Client& c) {
  if (voice_) {
    if (cmd == "DRING") {
      // DRING <code> [number [name]]: a ring of a distinctive cadence, RING<code>
      std::istringstream in(arg);
      std::string code, rest;
      in >> code;
      std::getline(in >> std::ws, rest);
      if (code.empty() || code.size() > 2) return "ERR DRING <code> [number [name]]";
      if (at_->personality().ring_cadence && ring_cadence_reports(code).empty())
        return "ERR DRING 1-4 or A-D: this modem reports the ring's cadence";
      // The first ring already carries the code.
      const std::string previous = ring_suffix_;
      ring_suffix_ = code;
      std::string reply = control("RING " + rest, c);
      if (reply == "OK") event("distinctive ring " + code);
      else ring_suffix_ = previous;
      return reply;
    }
    std::string reply = voice_->control(cmd, arg);
    if (!reply.empty()) return reply;
  }
  return "ERR unknown command " + cmd;
}

}  // namespace modemsim
