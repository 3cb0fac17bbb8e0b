// A calling far end that turns round after its last page to poll the answering DTE,
// as a sender does that takes the DTE's DIS at its word (bit 9: a document is ready
// to be polled). The Class 1 modem watches the DTE's frames and, when the far end
// would turn round, hands the DTE a DTC where the far end's closing DCN came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace modemsim {

class TurnRound {
 public:
  enum class Mode {
    Off,      // the far end ends with DCN as it always does
    Offered,  // it polls when the DTE's DIS offers a document to poll
    Always,   // it polls whatever the DIS says
  };
  void set_mode(Mode m) { mode_ = m; }
  void new_call();  // a call starts: nothing seen yet
  // Bytes the DTE sent while the modem was sending HDLC frames for it (DLE-stuffed,
  // each frame ended by DLE ETX).
  void from_dte(const uint8_t* data, size_t len);
  // Bytes the modem passes to the DTE: the far end's DCN after our MCF becomes a DTC
  // when the far end turns round.
  std::string to_dte(const uint8_t* data, size_t len);
  // "none", "polled" (the DTE got the DTC) or "dcn" (and answered it with DCN).
  const char* state() const;

 private:
  void frame_from_dte(const std::string& frame);
  Mode mode_ = Mode::Off;
  std::string frame_;         // the DTE's frame so far, unstuffed
  bool dle_ = false;          // the last byte from the DTE was a DLE
  bool dis_offers_ = false;   // the DTE's last DIS had bit 9 set
  bool mcf_sent_ = false;     // the DTE confirmed a page with MCF
  enum class Turn { None, Polled, Answered } turn_ = Turn::None;
};

}  // namespace modemsim
