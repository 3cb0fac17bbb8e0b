// Family 4 (the Cirrus chips): the line selection of #VLN with the chip's
// own values (answered OK), telephone emulation (#VPH: CONNECT, then the
// line to the speaker and microphone until DLE ETX) and #VCID.
#include "voice_impl.h"

namespace modemsim {

namespace {
bool cirrus_line_value(int n) {
  switch (n) {
    case 0: case 1: case 2: case 16: case 17: case 32: case 49: case 56: case 58: return true;
    default: return false;
  }
}
}  // namespace

Verdict VoiceModem::Impl::cirrus_one(const std::string& name, const std::string& val, bool ask, bool num, int n) {
  if (name == "#VLN") {
    if (ask) {
      at->info(std::to_string(vls));
      return Verdict::Ok;
    }
    if (!num || !cirrus_line_value(n) || local_refuses(n)) return Verdict::Error;
    vls = n;
    line.v_event("voice line " + val);
    // 1 and 17 (call screening) take the line, 49 with the speaker: a ringing call is answered
    if ((n == 1 || n == 17 || n == 49) && line.v_answer()) {
      offhook = true;
      ++generation;
      caller->start();
    }
    return Verdict::Ok;
  }
  if (name == "#VPH") {
    if (!val.empty() || ask || at->fclass() != "8") return Verdict::Error;
    mode = Mode::Phone;
    dle = false;
    line.v_event("telephone emulation");
    at->result(kConnect);
    return Verdict::Handed;
  }
  if (name == "#VCID") {
    if (ask) {
      at->info(at->caller_id_enabled() ? "1" : "0");
      return Verdict::Ok;
    }
    if (!num || n > 2) return Verdict::Error;
    at->set_caller_id(n != 0);
    return Verdict::Ok;
  }
  return Verdict::NotMine;
}

}  // namespace modemsim
