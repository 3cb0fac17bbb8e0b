// The one reader of the modems' DLE event codes: the keys the caller
// presses, the line's tones and the stream's end, as each family's modem
// reports them. A family describes its codes in an EventTable (what each
// code means, how its trace shows it, what its modem needs told when a key
// or a tone comes); the reader collects the keys into VP_devdata's digit
// buffer from the receive buffer CM_buffer, or decodes a received voice
// stream a byte at a time (DleStream).
#pragma once

#include "vpdevice.h"

#include <cstddef>

namespace vp {

// What an event code does to the collection of keys.
enum class EventKind : unsigned char {
  key,     // a key appended to the digits (keys past the buffer are dropped)
  hash,    // a key that completes the input
  single,  // the digits become this one code and the input is complete
  tone,    // a tone or a hang-up that ends the voice part: the row's error
  shield,  // the next key counts (family 7 stores a key only after it)
};

struct EventCode {
  char code;        // the character after DLE (or the "#V" code's meaning)
  EventKind kind;
  char stored = 0;  // what the digit buffer keeps; 0: the code itself
  ULERROR error = 0;  // a tone's result
};

// The digits a trace hides while they are secret.
constexpr const char* kSecretKeys = "0123456789#*";

// One family's event codes and the manners of its reader.
struct EventTable {
  const EventCode* codes;
  size_t ncodes;
  const char* keys = "0123456789";  // codes stored as plain keys
  // The trace "DLE = c": codes shown as '*' while the digits are secret
  // (null: shown as they are), codes left out of the trace.
  const char* secret = kSecretKeys;
  const char* untraced = "";
  bool doubled = true;      // DLE DLE is a data byte, passed over (else read as a code)
  bool playmask = true;     // a code of the play mask (DETECTPLAYMASK) ends the read
  const char* masktrace = nullptr;  // the trace of that end (null: none)
  char (*vcode)(char, char) = nullptr;  // "#V" codes (with or without DLE) and their meaning
  bool shielded = false;    // keys count only after the shield code
  bool eachkey = false;     // without a maximum every key ends the read
  bool lasting = false;     // the input stays complete (a '#' last, or a single code) across reads
  bool *shield = nullptr;   // the shield's state, kept between reads
  // What the modem is told: after a key is stored (first: no key was taken in
  // this read), before a single code is stored, on a tone (returns the result).
  ULERROR (*onkey)(HULINFO, char code, bool first) = nullptr;
  ULERROR (*onsingle)(HULINFO, char code, bool first) = nullptr;
  ULERROR (*ontone)(HULINFO, ULERROR event) = nullptr;

  const EventCode* find(char code) const;
};

// A key as the trace may show it: '*' while the digits are secret and the
// key is one of `secret` (null: every key shown as it is).
char shown_key(const char* secret, char c);

// A '#' code is the three bytes after its '#'. A DLE among them cuts the
// code short: the code ends there and the DLE begins the next code (a key,
// or the stream's end), which is read as such.
constexpr SHORT kHashCodeLength = 3;

// Where the '#' code whose bytes begin at buf[from] ends, in a buffer that
// holds bytes up to `end`: from + kHashCodeLength when the code is whole,
// the DLE that cuts it short, or -1 while its rest has not come yet.
SHORT hash_code_end(const char* buf, SHORT from, SHORT end);

// The report of a complete input (65535 to the callers).
constexpr SHORT kInputComplete = -1;

// Reads the event codes in CM_buffer from VP_dtmfcurrentpos on, as far as
// the buffer holds whole codes (half a code waits for the next read; a '#'
// code cut short by a DLE ends there, as in DleStream), into the digit
// buffer. *report: the number of digits, or kInputComplete once the input
// is complete (the maximum reached, a '#' or a single code). A tone returns
// its error (after the family's ontone).
ULERROR read_events(HULINFO ctx, const EventTable& t, SHORT* report);

// A family's key reader: its abort check first, then the port's input read
// (a failure traced as the key reader's, with the buffer) and its events;
// `traced`: an event's error is traced so too.
ULERROR read_keys(HULINFO ctx, ULERROR (*abort)(HULINFO), const EventTable& t, SHORT* report, bool traced = false);

// A received voice stream decoded a byte at a time: voice bytes (a doubled
// DLE is one), event codes after DLE ("#V" codes read whole when the table
// has them, another '#' code passed over) and DLE ETX, the stream's end. A
// '#' code cut short by a DLE ends there: the DLE begins the next pair.
class DleStream {
 public:
  // more: the item goes on; data: a voice byte; code: a plain code; vcode: a
  // "#V" code's meaning; passed: another '#' code; end: DLE ETX.
  enum Kind { more, data, code, vcode, passed, end };
  explicit DleStream(const EventTable* t = nullptr) : table_(t) {}
  // The byte b taken; *out is the data byte or the code.
  Kind feed(char b, char* out);
  void reset() { state_ = 0; }

 private:
  const EventTable* table_;
  int state_ = 0;  // 0: data, 1: after DLE, 2..4: inside a '#' code
  char hash_[3] = {};
};

}  // namespace vp
