// The modem's local side with no call on the line: the handset (lifted and replaced,
// its earpiece and microphone), the speaker and the microphone of the AT# families
// (#VLS 1, 2 and 3; +VLS 2, 4 and 6 of the IS-101 families). A person at the handset speaks WAV files and presses keys into
// a local recording; what the handset or speaker plays can be kept as a WAV file.
#include <sstream>

#include "voice_impl.h"

namespace modemsim {

namespace {
constexpr int kHandset = 1, kSpeaker = 2, kMicrophone = 3;
}  // namespace

// (family 6 selects its handset with #VH=2, which sets the same device; the IS-101
// families 7, 10 and 11 have them as +VLS 2, 4 and 6)
bool VoiceModem::Impl::local_line() const {
  if (fam.prefix == '+') return true;
  return fam.line_cmd == "VLS" || fam.family == 6 || fam.family == 4;
}

// The local device (1 handset, 2 speaker, 3 microphone) a line value selects.
int VoiceModem::Impl::local_device(int value) const {
  // family 6 plays to its speaker with the line released and the speaker on (ATM2)
  if (fam.family == 6 && value == 0 && at && at->speaker() == 2) return kSpeaker;
  // family 4's #VLN: 2 and 58 the handset, 16 the speaker, 32 and 56 the microphone
  if (fam.family == 4)
    return value == 2 || value == 58 ? kHandset : value == 16 ? kSpeaker : value == 32 || value == 56 ? kMicrophone : 0;
  // family 5's +VLS: 1 (model 52) and 2 the handset, 16 the speaker, 8 the microphone (model 52)
  if (fam.family == 5)
    return value == 1 || value == 2 ? kHandset : value == 16 ? kSpeaker : value == 8 ? kMicrophone : 0;
  if (fam.prefix != '+') return value;
  return value == 2 ? kHandset : value == 4 ? kSpeaker : value == 6 ? kMicrophone : 0;
}

Caller& VoiceModem::Impl::local_person() {
  if (!local) {
    local = std::make_unique<Caller>(line.v_job(), log, [this](const std::string& e) { line.v_event("local " + e); });
    local->start();
  }
  return *local;
}

// A handset lifted while the modem has no handset selected stays on the
// telephone: the switch to it is refused until it is back on hook.
bool VoiceModem::Impl::local_refuses(int value) const {
  return local_line() && local_device(value) == kHandset && handset_up;
}

std::string VoiceModem::Impl::local_control(const std::string& cmd, const std::string& arg) {
  std::string error;
  if (cmd == "HANDSET") {
    std::istringstream in(arg);
    std::string what, rest;
    in >> what;
    std::getline(in >> std::ws, rest);
    if (what == "lift" || what == "replace") {
      handset_up = what == "lift";
      line.v_event(handset_up ? "handset lifted" : "handset replaced");
      event(handset_up ? 'H' : 'h');
      return "OK";
    }
    CallerStep s;
    if (what != "keys" || !parse_caller_step("tones " + rest, &s, &error))
      return "ERR HANDSET lift|replace|keys <digits>" + (error.empty() ? "" : ": " + error);
    local_person().add_step(std::move(s));
    return "OK";
  }
  if (cmd == "LOCALSAY") {
    // said once a local recording runs (at once when one runs already)
    CallerStep wait, say;
    if (!parse_caller_step("wait record", &wait, &error) || !parse_caller_step("say " + arg, &say, &error))
      return "ERR " + error;
    local_person().add_step(std::move(wait));
    local_person().add_step(std::move(say));
    return "OK";
  }
  if (cmd == "LOCALHEARD") {
    if (arg.empty()) return "ERR LOCALHEARD wants a file or off";
    if (arg == "off") {
      local_person().set_heard_file(nullptr);
      return "OK";
    }
    auto w = std::make_unique<WavWriter>(arg, 8000);
    if (!w->ok()) return "ERR cannot write " + arg;
    local_person().set_heard_file(std::move(w));
    return "OK";
  }
  return "";
}

// On hook with a local device selected: the person there hears the handset's
// earpiece or the speaker, and what the handset's or the microphone's capsule
// picks up is all the modem hears (its touch-tones become events).
void VoiceModem::Impl::local_audio(int16_t* amp, int len) {
  const int dev = local_device(vls);
  if (!local_line() || (dev != kHandset && dev != kSpeaker && dev != kMicrophone)) return;
  std::vector<int16_t> ear(size_t(len), 0);
  if (dev == kHandset || dev == kSpeaker) ear = last_out;
  std::vector<int16_t> mouth(size_t(len), 0);
  local_person().tick(mouth.data(), len, ear.data(), tones_ended, mode == Mode::Rx);
  // (a person talking into the handset holds it: lifting is not waited for)
  const bool capsule = dev == kMicrophone || dev == kHandset;
  for (int i = 0; i < len; ++i) amp[i] = capsule ? mouth[size_t(i)] : 0;
  if (capsule) listen(amp, len);
}

std::string VoiceModem::Impl::local_status() const {
  return std::string(" handset=") + (handset_up ? "up" : "down") + " local=" + (local ? local->state() : "none");
}

}  // namespace modemsim
