// What the sender's and the receiver's state machines share: the context a
// step works on (session, the machine's own data, the modem) with its small
// moves, a cancel taken at the machine's entry, and the class detection of
// their set-up.
#pragma once

#include "lk_faxengine.h"

namespace lark {

// Data is the machine's record (its State field), Event its event kinds
// (Event{} is "none"), kAbort the state that ends a session in error.
template <typename Data, typename Event, std::uint8_t kAbort>
struct FaxMachine {
  TFaxSessionData& s;
  Data& d;
  TFaxModemData& m;
  Event ev{};
  bool userAbort = false;

  void Go(std::uint8_t st) { d.State = st; }
  void Err(int code) {
    ReportError(s, code);
    d.State = kAbort;
  }
  void Restart() {
    ClearReply(s);
    ArmTimeout(s, m.ReplyTicks);
  }
  bool Has(const char* t) const { return ReplyHas(s, t); }
  bool HasSlot(int slot) const { return Has(m.CommandTable[slot].c_str()); }
  bool Class1() const { return s.FaxClass == fcClass1; }
  bool Class20() const { return s.FaxClass == fcClass2_0; }
  // The user's cancel: reported, and the machine goes to its abort state
  // (true; the caller runs it there). Any other message is not one (false).
  bool TakeCancel(unsigned msg) {
    if (msg != LKW_FAX_ABORT) return false;
    s.SessionStatus = stUserAbort;
    ReportError(s, ecCancelRequested);
    userAbort = true;
    d.State = kAbort;
    return true;
  }
};

// Asks the modem which class it speaks and keeps it in the session; a modem
// that answers none is reported (false).
inline bool TakeDetectedClass(TFaxSessionData& s) {
  int cls = DetectClass(s);
  if (cls < 0) {
    ReportError(s, ecFaxBadModemResult);
    return false;
  }
  s.FaxClass = static_cast<std::uint8_t>(cls);
  return true;
}

}  // namespace lark
