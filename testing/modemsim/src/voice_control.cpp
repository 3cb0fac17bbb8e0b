// The control requests of the voice side: the caller's script, recordings, injected
// events and refused commands, and the voice fields of STATUS and WAIT.
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "voice_impl.h"

namespace modemsim {

namespace {
// Keeps a value in one piece for the blank-separated name=value fields of STATUS: "a b" becomes
// "a_b", and an empty value becomes "-" so that its field still has something after the '='.
std::string no_blanks(const std::string& s) {
  std::string r = s;
  for (auto& c : r)
    if (c == ' ' || c == '\t') c = '_';
  return r.empty() ? "-" : r;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}
}  // namespace

// Answers with "OK", or "ERR" and a reason; an empty string means the request is not one handled
// here.
std::string VoiceModem::control(const std::string& cmd, const std::string& arg) {
  Impl& m = *impl_;
  std::string error;
  if (cmd == "SCRIPT") {
    // steps separated by ';' replace what is left of the script
    std::deque<CallerStep> steps;
    // The steps gather in a local queue and reach the caller only once all have parsed, so one bad
    // step leaves the old script as it was. Empty pieces are skipped: "silence 500;;hangup;" gives
    // two steps, and an empty argument clears the script.
    std::istringstream in(arg);
    std::string text;
    while (std::getline(in, text, ';')) {
      text = trimmed(text);
      if (text.empty()) continue;
      CallerStep s;
      if (!parse_caller_step(text, &s, &error)) return "ERR " + error;
      steps.push_back(std::move(s));
    }
    if (steps.size() > 256) return "ERR at most 256 steps";
    m.caller->set_script(std::move(steps));
    return "OK";
  }
  if (cmd == "SAY" || cmd == "TONES" || cmd == "FAX") {
    CallerStep s;
    if (!parse_caller_step(cmd + " " + arg, &s, &error)) return "ERR " + error;
    m.caller->add_step(std::move(s));
    return "OK";
  }
  if (cmd == "RECORD") {
    if (arg == "off") {
      m.record_dir.clear();
      return "OK";
    }
    struct stat st;
    if (arg.empty() || stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(arg.c_str(), W_OK) != 0)
      return "ERR RECORD wants a writable folder or off";
    m.record_dir = arg;
    return "OK";
  }
  if (cmd == "HEARD") {
    if (arg == "off" || arg.empty()) {
      m.caller->set_heard_file(nullptr);
      m.heard_path.clear();
      return arg.empty() ? "ERR HEARD wants a file or off" : "OK";
    }
    // The new file is opened before the old one is given up, so a path that cannot be written
    // leaves the present recording running.
    auto w = std::make_unique<WavWriter>(arg, 8000);
    if (!w->ok()) return "ERR cannot write " + arg;
    m.caller->set_heard_file(std::move(w));
    m.heard_path = arg;
    return "OK";
  }
  if (cmd == "EVENT") {
    std::istringstream in(arg);
    std::string code, at;
    in >> code >> at;
    // The empty test has to come first, as code[0] is read after it. The casts make bytes from
    // 0x80 up compare as large values where char is signed, so they are refused too.
    if (code.empty() || (code.size() != 1 && code != "end") || static_cast<unsigned char>(code[0]) < 0x20 ||
        static_cast<unsigned char>(code[0]) >= 0x7f)
      return "ERR EVENT <one character|end> [at=<byte>]";
    if (at.empty()) {
      m.event_text(code);
      return "OK";
    }
    int byte = 0;
    if (at.rfind("at=", 0) != 0 || !parse_int(at.substr(3), &byte)) return "ERR at=<byte of the stream>";
    if (m.scheduled.size() >= 64) return "ERR too many events waiting";
    m.scheduled.emplace_back(uint64_t(byte), code);
    // During a stream the byte asked for may already have gone by, so the list is checked at once;
    // in command mode the event just stays in the list.
    if (m.mode != Impl::Mode::Command) m.check_scheduled();
    return "OK";
  }
  if (cmd == "REFUSE") return refuse_request(arg, &m.refusals);
  if (cmd == "PBX") return m.pbx_control(arg);
  // Outside family 6 this comes back empty, the same as an unknown request.
  if (cmd == "TRAINING") return m.sierra_control(cmd, arg);
  if (cmd == "HANDSET" || cmd == "LOCALSAY" || cmd == "LOCALHEARD") return m.local_control(cmd, arg);
  return "";
}

// Gives 0 for a line that is not refused, else 1 for ERROR or 2 for no answer. The lookup is in
// upper case, so only keys held in upper case can match.
int VoiceModem::refusal(std::string_view line) const {
  auto it = impl_->refusals.find(upper(line));
  return it == impl_->refusals.end() ? 0 : it->second;
}

bool VoiceModem::wait_met(const std::string& cond) const {
  const Impl& m = *impl_;
  if (cond == "voicecmd") return m.mode == Impl::Mode::Command;
  // a play counts once the DTE feeds it: before that the DTE may still be reading its
  // CONNECT (and then drop what came with it), and a caller's key would be lost
  if (cond == "tx") return m.mode == Impl::Mode::Tx && m.stream_bytes > 0;
  if (cond == "rx") return m.mode == Impl::Mode::Rx;
  // script_done() is false once the caller has gone, so a script that ends in a hangup needs the
  // second test to meet this wait.
  if (cond == "scriptdone") return m.caller->script_done() || m.caller->gone();
  if (cond == "gone") return m.caller->gone();
  return false;
}

// The text starts with a blank, as do the parts added from the local side and family 6, so the
// pieces join without separators.
std::string VoiceModem::status_fields() const {
  const Impl& m = *impl_;
  const char* mode = m.mode == Impl::Mode::Tx       ? "tx"
                     : m.mode == Impl::Mode::Rx     ? "rx"
                     : m.mode == Impl::Mode::Upload ? "upload"
                     : m.mode == Impl::Mode::Phone  ? "phone"
                                                    : "cmd";
  std::ostringstream o;
  o << " voice=" << mode << " vls=" << m.vls << " bits=" << m.bits << " rate=" << m.rate << " bdr=" << m.bdr
    << " speed=" << m.line.v_dte_speed() << " spk=" << no_blanks(m.spk) << " caller=" << m.caller->state()
    << " heard=" << no_blanks(m.caller->heard()) << " streams=" << m.streams << " fed=" << m.stream_bytes << " lost=" << m.lost
    << " garbage=" << m.garbage << " underruns=" << m.underruns << " tones=" << m.tones_started << m.local_status();
  if (m.fam.family == 6) o << m.sierra_status();
  if (m.wave) o << m.wave->status();
  return o.str();
}

}  // namespace modemsim
