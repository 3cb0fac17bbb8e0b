// Adaptive answering: the modem answers in class 0 and tells fax from data itself.
#include "modemsim/adaptive.h"

namespace modemsim {

Verdict AdaptiveAnswer::setting(AtEngine& at, std::string_view arg, bool* flag) {
  if (arg == "?") {
    at.info(*flag ? "1" : "0");
  } else if (arg == "=?") {
    at.info("0,1");
  } else if (arg == "=0" || arg == "=1") {
    *flag = arg == "=1";
  } else {
    return Verdict::Error;
  }
  return Verdict::Ok;
}

Verdict AdaptiveAnswer::command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) {
  if (cmd.rfind("+FAE", 0) == 0) return setting(at, cmd.substr(4), &fae_);
  if (cmd.rfind("+FAA", 0) == 0) return setting(at, cmd.substr(4), &faa_);
  if (at.fclass() != "0") return Verdict::NotMine;
  if (cmd == "A" && (fae_ || faa_) && hooks_.ringing()) {
    if (hooks_.fax_caller()) {
      // the modem heard the calling tone: the call goes on in the fax class asked for
      const std::string want = fae_ ? "1" : "2";
      if (at.select_class(want) != Verdict::Ok) return Verdict::Error;
      if (fae_) at.raw(at.verbose() ? "\r\nFAX\r\n" : "FAX\r");
      return (fae_ ? c1_ : c2_).command(at, cmd, rest, took_rest);
    }
    if (fae_) at.raw(at.verbose() ? "\r\nDATA\r\n" : "DATA\r");
  }
  if (cmd.empty() || cmd[0] == '+' || cmd[0] == '#') return Verdict::NotMine;
  return data_.command(at, cmd, rest, took_rest);
}

}  // namespace modemsim
