// The far end that turns round to poll: the DTE's frames read as they go out, the
// far end's DCN handed on as a DTC.
#include "modemsim/turnround.h"

#include "faxcodes.h"

namespace modemsim {

namespace {

// Frame bytes as the modem carries them (address, control, facsimile control field);
// the X bit (the lowest here) says which side sent a command.
using faxcodes::Fcf, faxcodes::kAddress, faxcodes::kDcn, faxcodes::kDis, faxcodes::kDle, faxcodes::kDtc,
    faxcodes::kEtx, faxcodes::kMcf;
constexpr uint8_t kFinal = faxcodes::kControlFinal;
// DIS bit 9: the caller has a document to be polled.
constexpr uint8_t kPollOffered = 0x01;

}  // namespace

void TurnRound::new_call() {
  frame_.clear();
  dle_ = false;
  dis_offers_ = false;
  mcf_sent_ = false;
  turn_ = Turn::None;
}

void TurnRound::from_dte(const uint8_t* data, size_t len) {
  if (mode_ == Mode::Off) return;
  for (size_t i = 0; i < len; ++i) {
    uint8_t b = data[i];
    if (dle_) {
      dle_ = false;
      if (b == kEtx) {
        frame_from_dte(frame_);
        frame_.clear();
        continue;
      }
      if (b == kDle) frame_ += char(kDle);
      continue;
    }
    if (b == kDle) {
      dle_ = true;
      continue;
    }
    if (frame_.size() < 256) frame_ += char(b);
  }
}

void TurnRound::frame_from_dte(const std::string& f) {
  if (f.size() < 3 || uint8_t(f[0]) != kAddress) return;
  uint8_t fcf = Fcf(uint8_t(f[2]));
  if (fcf == kDis) dis_offers_ = f.size() > 4 && (uint8_t(f[4]) & kPollOffered);
  if (fcf == kMcf) mcf_sent_ = true;
  if (fcf == kDcn && turn_ == Turn::Polled) turn_ = Turn::Answered;
}

std::string TurnRound::to_dte(const uint8_t* data, size_t len) {
  std::string out(reinterpret_cast<const char*>(data), len);
  bool polls = mode_ == Mode::Always || (mode_ == Mode::Offered && dis_offers_);
  if (!polls || !mcf_sent_ || turn_ != Turn::None) return out;
  for (size_t i = 0; i + 2 < out.size(); ++i) {
    if (uint8_t(out[i]) == kAddress && uint8_t(out[i + 1]) == kFinal && Fcf(uint8_t(out[i + 2])) == kDcn) {
      // The modem checked the frame's FCS on the line and says so with its result;
      // the DTE reads only the frame's fields.
      out[i + 2] = char(kDtc);
      turn_ = Turn::Polled;
      break;
    }
  }
  return out;
}

const char* TurnRound::state() const {
  switch (turn_) {
    case Turn::Polled: return "polled";
    case Turn::Answered: return "dcn";
    default: return "none";
  }
}

}  // namespace modemsim
