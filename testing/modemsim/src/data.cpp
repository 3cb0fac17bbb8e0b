// Class 0 data calls: dialling and answering, the on-line state, the escape to
// command mode and back, and the data peer at the far end.
#include "modemsim/data.h"

#include <cctype>
#include <utility>

namespace modemsim {

Verdict DataDce::command(AtEngine& at, std::string_view cmd, std::string_view, bool*) {
  at_ = &at;
  const char c = cmd.empty() ? 0 : cmd[0];
  if (c == 'D') {
    if (busy()) return Verdict::Error;
    std::string number;
    for (char d : cmd.substr(1))
      if (std::isdigit(static_cast<unsigned char>(d)) || d == '*' || d == '#') number += d;
    if (cmd.find(';') != std::string_view::npos) {
      // dial and stay in command mode (a pager's digits): OK once the digits are
      // out, off hook with the call up, or BUSY / NO DIALTONE; the dialled text
      // keeps the ';'
      const DialOutcome outcome = line_.data_dial(number + ";");
      const uint64_t gen = ++generation_;
      dialing_ = true;
      const int code = outcome == DialOutcome::Busy ? kBusy : outcome == DialOutcome::NoDialtone ? kNoDialtone : kOk;
      line_.data_after(500 + 100 * int64_t(number.size()), [this, gen, code] {
        if (gen != generation_) return;
        dialing_ = false;
        if (code != kOk) {
          line_.data_call_state(false);
        } else {
          in_call_ = true;
          line_.data_call_state(true);
        }
        at_->finish(code);
      });
      return Verdict::Pending;
    }
    const DialOutcome outcome = line_.data_dial(number);
    const uint64_t gen = ++generation_;
    dialing_ = true;
    int64_t delay = 2000;
    int code = kNoCarrier;
    switch (outcome) {
      case DialOutcome::Answer: delay = 1500; code = kConnect; break;
      case DialOutcome::Busy: code = kBusy; break;
      case DialOutcome::NoAnswer: delay = 8000; code = kNoAnswer; break;
      case DialOutcome::NoDialtone: code = kNoDialtone; break;
      case DialOutcome::NoCarrier: delay = 4000; break;
    }
    line_.data_after(delay, [this, gen, code] {
      if (gen != generation_) return;
      dialing_ = false;
      if (code == kConnect) {
        connected();
      } else {
        line_.data_call_state(false);
        at_->finish(code);
      }
    });
    return Verdict::Pending;
  }
  if (c == 'A') {
    if (busy() || !line_.data_answer()) return Verdict::NotMine;  // NO CARRIER
    const uint64_t gen = ++generation_;
    dialing_ = true;
    line_.data_after(1000, [this, gen] {
      if (gen != generation_) return;
      dialing_ = false;
      connected();
    });
    return Verdict::Pending;
  }
  if (c == 'O') {
    if (!in_call_) return Verdict::NotMine;  // nothing to return to: NO CARRIER
    online_ = true;
    pluses_ = 0;
    line_.data_event("back on line");
    at.result(kConnect);
    if (!held_.empty()) line_.data_to_dte(std::exchange(held_, std::string()));
    return Verdict::Handed;  // on line: the rest of the command line is not run
  }
  if (c == 'H') {
    end(true);
    return Verdict::Ok;
  }
  return Verdict::NotMine;
}

void DataDce::connected() {
  in_call_ = true;
  online_ = true;
  pluses_ = 0;
  last_byte_ms_ = line_.data_now_ms();
  line_.data_call_state(true);
  at_->finish(kConnect);
}

// Every byte goes to the peer. Three escape characters, each within a guard time
// of the last, after a guard time of silence, and followed by another, return the
// modem to command mode.
void DataDce::input(const uint8_t* data, size_t len) {
  if (!online_ || at_ == nullptr) return;
  const int64_t now = line_.data_now_ms();
  const int64_t guard = int64_t(at_->sreg(12)) * 20;
  const int esc = at_->sreg(2);
  for (size_t i = 0; i < len; ++i) {
    const char b = char(data[i]);
    received_ += b;
    ++bytes_;
    const bool quiet_before = last_byte_ms_ < 0 || now - last_byte_ms_ >= guard;
    if (esc <= 127 && b == char(esc) && pluses_ > 0 && pluses_ < 3 && now - last_byte_ms_ <= guard)
      ++pluses_;
    else if (esc <= 127 && b == char(esc) && quiet_before)
      pluses_ = 1;
    else
      pluses_ = 0;
    last_byte_ms_ = now;
  }
  if (pluses_ == 3) {
    const uint64_t gen = generation_, seen = bytes_;
    line_.data_after(guard, [this, gen, seen] {
      if (gen != generation_ || seen != bytes_ || !online_) return;
      to_command_mode();
    });
  }
}

void DataDce::to_command_mode() {
  if (!online_) return;
  online_ = false;
  pluses_ = 0;
  ++generation_;
  line_.data_event("escape to command mode");
  if (at_) at_->result(kOk);
}

void DataDce::end(bool notify) {
  const bool was = in_call_;
  ++generation_;
  in_call_ = online_ = dialing_ = false;
  pluses_ = 0;
  last_byte_ms_ = -1;
  held_.clear();
  if (was && notify) line_.data_call_state(false);
}

void DataDce::reset() {
  const bool setup = dialing_;
  end(true);
  if (setup && at_) at_->finish(kNoCarrier);  // a dial or answer cut short (DTR dropped)
}

// A character from the DTE during the dial (or the answer's training) ends it:
// back on hook.
bool DataDce::abort_dial() {
  if (!dialing_) return false;
  end(false);
  line_.data_event("dial aborted");
  line_.data_call_state(false);
  return true;
}

void DataDce::far_hangup() {
  if (!busy()) return;
  const bool setup = dialing_;
  end(false);
  if (!at_) return;
  if (setup)
    at_->finish(kNoCarrier);  // the dial or answer command ends here
  else
    at_->result(kNoCarrier);
}

void DataDce::far_send(std::string_view bytes) {
  if (!in_call_) return;
  if (online_)
    line_.data_to_dte(bytes);
  else
    held_.append(bytes);
}

std::string DataDce::take_received() { return std::exchange(received_, std::string()); }

}  // namespace modemsim
