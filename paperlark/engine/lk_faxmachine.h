// The driver both fax state machines run on: the context a step works on
// (session, the machine's own record, the modem) with its small moves, the
// entry the port's dispatcher calls, the reply reader, the time-out and
// cancel handling, and the loop that runs one state after another. A
// machine (Ctx, derived from FaxMachine<Ctx, ...>) brings its table of
// states and the few rules in which sender and receiver differ.
#pragma once

#include "lk_faxengine.h"

#include <string>

namespace lark {

// How a state is driven:
//  Immediate  runs at once, without an event;
//  Reply      runs on each complete reply line of the modem (the reply
//             reader runs on data events; a time-out goes to the machine's
//             OnTimeout);
//  Data       takes the port's input itself (and its time-outs); runs at once
//             when input waits;
//  Wait       waits for the next event (a timer or the output queue) and
//             sees every one.
enum class StateKind : std::uint8_t { Immediate, Reply, Data, Wait };

enum FaxEvent : std::uint8_t { evNone, evData, evTimeout, evQueue };

template <typename Ctx>
struct FaxStateDef {
  StateKind kind;
  void (*step)(Ctx&);
};

// Data is the machine's record (its State field). The machine Ctx provides:
//   static constexpr std::uint8_t kAbort, kDone;  // error end, session over
//   static constexpr bool kQueueEvents;           // sees the output queue
//   static constexpr int kHangupError;            // a hang-up word in a reply
//   static const FaxStateDef<Ctx>& Def(std::uint8_t state);
//   bool OnFrame(FrameAction a);  // true: the reader goes on reading
//   bool ErrorExpected() const;   // a reply with ERROR goes to the step
//   bool HangupExpected() const;  // so does one with the hang-up word
//   void OnTimeout();             // a time-out in a Reply state
template <typename Ctx, typename Data>
struct FaxMachine {
  TFaxSessionData& s;
  Data& d;
  TFaxModemData& m;
  FaxEvent ev = evNone;
  bool userAbort = false;

  void Go(std::uint8_t st) { d.State = st; }
  void Status(FaxSessionStatus st) { ShowStatus(s, st); }
  void Err(int code) {
    ReportError(s, code);
    d.State = Ctx::kAbort;
  }
  void Restart() {
    ClearReply(s);
    ArmTimeout(s, m.ReplyTicks);
  }
  bool Has(const char* t) const { return ReplyHas(s, t); }
  bool HasSlot(int slot) const { return Has(m.CommandTable[slot].c_str()); }
  // Whether the reply holds t; when not yet, the wait for it restarts.
  bool Got(const char* t) {
    if (Has(t)) return true;
    Restart();
    return false;
  }
  bool GotSlot(int slot) { return Got(m.CommandTable[slot].c_str()); }
  bool Class1() const { return s.FaxClass == fcClass1; }
  bool Class20() const { return s.FaxClass == fcClass2_0; }
  // Reads and drops the waiting input.
  void Drain() {
    while (s.Port->GetChar() >= 0) {
    }
  }

  // The dispatcher's call: the event prelude, then the states run.
  static void Enter(TFaxSessionData& s, unsigned msg, int trigger) {
    auto& d = *static_cast<Data*>(s.Engine);
    Ctx c{{s, d, *s.Modem}};
    if (d.State == Ctx::kDone) return;
    if (c.TakeCancel(msg)) {
      c.Run();
      return;
    }
    if (msg == lkTriggerAvail) trigger = s.DataTrigger;
    bool queue = Ctx::kQueueEvents && (trigger == s.OutFreeTrigger || trigger == s.OutUsedTrigger);
    if (msg != 0 && trigger != s.DataTrigger && trigger != s.StatusTimer && trigger != s.TimeoutTimer && !queue)
      return;
    if (msg != 0 && StatusPrelude(s, trigger)) return;
    c.ev = msg == 0 ? evNone : trigger == s.DataTrigger ? evData : trigger == s.TimeoutTimer ? evTimeout : evQueue;
    if (c.ev == evQueue) {
      // One queue condition at a time: the other trigger stays quiet.
      s.Port->SetStatusTrigger(s.OutFreeTrigger, 0, false);
      s.Port->SetStatusTrigger(s.OutUsedTrigger, 0, false);
    }
    c.Run();
  }

  // The user's cancel: reported, and the machine goes to its abort state
  // (true; the caller runs it there). Any other message is not one (false).
  bool TakeCancel(unsigned msg) {
    if (msg != LKW_FAX_ABORT) return false;
    s.SessionStatus = stUserAbort;
    ReportError(s, ecCancelRequested);
    userAbort = true;
    d.State = Ctx::kAbort;
    return true;
  }

  // Runs states until one waits for an event.
  void Run() {
    for (int guard = 0; guard < 10000; ++guard) {
      std::uint8_t st = d.State;
      StateKind kind = Ctx::Def(st).kind;
      if (kind == StateKind::Reply) {
        if (ev == evTimeout) {
          self().OnTimeout();
          ev = evNone;
          continue;
        }
        if (ev != evData) return;  // nothing to read yet
        if (!ReadLine()) {
          StateKind now = Ctx::Def(d.State).kind;
          if (now == StateKind::Immediate) {
            ev = evNone;
            continue;
          }
          // Sent to another reading state: what waits is its input.
          if (d.State != st && TakesInput(now) && s.Port->CharReady()) continue;
          return;
        }
      } else if (kind == StateKind::Data && ev == evNone) {
        if (!s.Port->CharReady()) return;
        ev = evData;
      }
      Ctx::Def(st).step(self());
      StateKind next = Ctx::Def(d.State).kind;
      if (next == StateKind::Immediate) ev = evNone;
      else if (TakesInput(next) && s.Port->CharReady()) ev = evData;  // it may already wait
      else return;
    }
  }

 private:
  Ctx& self() { return static_cast<Ctx&>(*this); }
  static bool TakesInput(StateKind k) { return k == StateKind::Reply || k == StateKind::Data; }

  // The reply reader of the Reply states. True when a complete line goes on
  // to the state's step; false when the machine waits (or was sent
  // elsewhere).
  bool ReadLine() {
    for (;;) {
      ReplyKind k = ReadReply(s);
      if (k == rkNone) return false;
      if (k == rkFrame) {
        FrameAction a = InterpretFrame(s);
        ClearReply(s);
        if (!self().OnFrame(a)) return false;
        continue;
      }
      if (Has("ERROR") && !self().ErrorExpected()) {
        Err(ecFaxBadModemResult);
        return false;
      }
      const std::string& hang = m.CommandTable[slHangup];
      if (!Class1() && !hang.empty() && Has(hang.c_str()) && !self().HangupExpected()) {
        m.HangupCode = HangupCodeOf(m.Reply);
        Err(Ctx::kHangupError);
        return false;
      }
      return true;
    }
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
