// Family 4 (the Cirrus chips): the line selection of #VLN with the chip's
// own values (answered OK), telephone emulation (#VPH: CONNECT, then the
// line to the speaker and microphone until DLE ETX) and #VCID; and family
// 5's (Zyxel) line selection +VLS and model 52's +VLH?.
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

namespace modemsim {

// Family 5: +VLS=2 takes the line (a ringing call is answered) with VCON;
// on hook 1 and 2 select the handset, 16 the speaker, 8 the microphone
// (model 52), each with VCON; 0 releases the line. Model 52 answers +VLH?
// with the handset's hook state (0 on hook).
Verdict VoiceModem::Impl::zyxel_one(const std::string& name, bool ask, bool num, int n) {
  if (name == "+VLH" && fam.model == 52 && ask) {
    at->info(handset_up ? "1" : "0");
    return Verdict::Ok;
  }
  if (name != "+VLS" || ask) return Verdict::NotMine;
  const bool ok = n == 0 || n == 1 || n == 2 || n == 16 || (n == 8 && fam.model == 52);
  if (!num || !ok || local_refuses(n)) return Verdict::Error;
  vls = n;
  line.v_event("voice line " + std::to_string(n));
  if (n == 0) return Verdict::Ok;
  if (n == 2 && line.v_answer()) {
    offhook = true;
    ++generation;
    caller->start();
  }
  const uint64_t gen = generation;
  line.v_after(0, [this, gen] {
    if (gen == generation) vcon();
  });
  return Verdict::Pending;
}

}  // namespace modemsim
