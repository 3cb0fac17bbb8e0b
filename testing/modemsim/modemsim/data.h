// Class 0 data calls: a plain ATD or ATA connects to a data peer at the far end,
// the modem goes on line, and the DTE's bytes reach the peer until the escape
// sequence (a guard time, three S2 characters, a guard time) returns the modem to
// command mode with the call held; ATO goes back on line, ATH ends the call. The
// peer is scripted from the control socket: what it sends, and what it received.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "modemsim/at_engine.h"
#include "modemsim/far_end.h"

namespace modemsim {

class DataDce : public CommandHandler {
 public:
  class Line {
   public:
    virtual ~Line() = default;
    virtual void data_to_dte(std::string_view bytes) = 0;
    virtual int64_t data_now_ms() const = 0;
    virtual void data_after(int64_t line_ms, std::function<void()> fn) = 0;
    // A plain call is dialled: how it ends.
    virtual DialOutcome data_dial(const std::string& number) = 0;
    // ATA: true when a call is ringing and is now answered.
    virtual bool data_answer() = 0;
    // The call is up (true) or over (false).
    virtual void data_call_state(bool in_call) = 0;
    virtual void data_event(const std::string& what) = 0;
  };

  explicit DataDce(Line& line) : line_(line) {}

  Verdict command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) override;
  bool takes_input() const override { return online_; }
  void input(const uint8_t* data, size_t len) override;
  void reset() override;  // the call ends without a result (ATZ, DTR drop)
  bool abort_dial() override;

  bool in_call() const { return in_call_; }
  bool busy() const { return in_call_ || dialing_; }  // a call is up or being set up
  bool online() const { return online_; }
  void far_hangup();                       // the peer hangs up (or gives up): NO CARRIER
  void far_send(std::string_view bytes);   // the peer sends (held while in command mode)
  std::string take_received();             // what the peer got since the last call
  void to_command_mode();                  // as after an escape (DTR dropped with &D1)

 private:
  void connected();
  void end(bool notify);

  Line& line_;
  AtEngine* at_ = nullptr;
  bool in_call_ = false, online_ = false, dialing_ = false;
  uint64_t generation_ = 0;  // pending dial and escape checks of an older state are stale
  std::string received_, held_;
  int64_t last_byte_ms_ = -1;
  int pluses_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace modemsim
