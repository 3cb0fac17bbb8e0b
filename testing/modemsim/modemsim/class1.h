// Class 1 (AT+FCLASS=1): spandsp's T.31 modem emulation. Once a call is being set up
// the T.31 interpreter owns the DTE's byte stream (its own AT commands, HDLC frames
// and page data with DLE handling); before that our AT layer answers and forwards the
// Class 1 commands to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "modemsim/at_engine.h"
#include "modemsim/page_noise.h"
#include "modemsim/turnround.h"

namespace modemsim {

class Class1Dce : public CommandHandler {
 public:
  // The modem around the DCE: the line and the DTE link.
  class Line {
   public:
    virtual ~Line() = default;
    virtual void c1_to_dte(const uint8_t* data, size_t len) = 0;
    virtual void c1_dial(const std::string& number) = 0;  // answer later with call_event
    virtual void c1_answer() = 0;
    virtual void c1_hangup() = 0;
  };

  Class1Dce(Line& line, bool log);
  ~Class1Dce() override;

  Verdict command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) override;
  bool takes_input() const override;
  void input(const uint8_t* data, size_t len) override;
  void reset() override;

  // AT_CALL_EVENT_* of spandsp (connected, answered, busy, no answer, hang-up ...).
  void call_event(int event);
  // The dialled call failed without a far end: NO CARRIER, back on hook.
  void no_carrier();
  void line_lost();  // the far end hung up or the line dropped under a call
  void tx(int16_t* amp, int len);        // line audio from the modem (always len samples)
  void rx(const int16_t* amp, int len);  // line audio to the modem
  size_t room() const;                   // bytes the DTE may send now
  bool cts() const { return cts_; }
  bool carrier() const;
  bool in_call() const { return call_; }
  // Where a call stands as far as the DTE is concerned.
  enum class DteTurn {
    None,      // no call, or the modem is busy on the line
    Command,   // in a call, in command mode
    Frame,     // sending HDLC frames for the DTE (after CONNECT)
    PageData,  // sending page data or training for the DTE and out of the DTE's bytes
  };
  DteTurn dte_turn() const;
  // Whether the calling far end turns round after its last page to poll the DTE.
  TurnRound& turn_round() { return turn_round_; }
  // Line noise under the page data the modem receives for the DTE.
  PageNoise& noise() { return noise_; }

  // spandsp callbacks
  void on_control(int op, const char* num);
  void on_output(const uint8_t* buf, size_t len);

 private:
  void sync_profile(AtEngine& at);
  void noisy(std::string& out);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Line& line_;
  bool call_ = false;   // a call is being set up or runs: the T.31 interpreter owns the input
  bool cts_ = true;
  TurnRound turn_round_;
  PageNoise noise_;
  bool fast_rx_ = false;  // page data (or training) is on its way to the DTE
  std::string* heard_ = nullptr;  // while set, what the interpreter tells the DTE is also kept here
};

}  // namespace modemsim
