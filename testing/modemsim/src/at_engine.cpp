// The AT layer: assembles command lines from the DTE's bytes, splits them into single
// commands, answers the basic ones itself and hands the rest to the command set of
// the selected class.
#include "modemsim/at_engine.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace modemsim {

// toupper is only defined for unsigned char values and EOF, so each char is cast first; a byte
// above 0x7f would otherwise be negative where char is signed.
std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool parse_int(std::string_view s, int* out) {
  // Nine digits at most keep v inside an int, so no overflow check is needed below. On failure
  // *out keeps its old value.
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// An unknown name still yields a usable default personality with the shared ATI texts; only *known
// tells the caller, and it may be null. An empty name counts as "fax".
Personality personality_by_name(const std::string& name, bool* known) {
  Personality p;
  p.info = {{0, "KOV-SIM"},
            {1, "000"},
            {3, "Kov simulated fax modem"},
            {4, "a007840284C6002F"},
            {6, "Simulated line, Kov modem simulator"}};
  bool ok = true;
  if (name == "fax" || name.empty()) {
    p.name = "fax";
  } else if (name == "class1") {
    p.name = name;
    p.fclass_list = "0,1";
  } else if (name == "class2") {
    p.name = name;
    p.fclass_list = "0,2,2.0";
  } else if (name == "family2") {
    // a data/fax modem without voice, answering adaptively (+FAE, +FAA)
    p.name = name;
    p.fclass_list = "0,1,2";
    p.info[3] = "Kov simulated data/fax modem";
    p.cid_tag = "NMBR=";
    p.name_tag = "NAME=";
  } else {
    ok = false;
  }
  if (known) *known = ok;
  return p;
}

AtEngine::AtEngine(AtHost& host, Personality personality)
    : host_(host), personality_(std::move(personality)) {
  // reset() calls back into the host, so the host must already be able to answer family_commands()
  // when it builds the engine.
  reset();
}

void AtEngine::reset() {
  std::memset(sregs_, 0, sizeof sregs_);
  sregs_[2] = '+';
  sregs_[3] = '\r';
  sregs_[4] = '\n';
  sregs_[5] = 8;
  sregs_[6] = 2;
  sregs_[7] = 50;
  sregs_[8] = 2;
  sregs_[10] = 14;
  sregs_[12] = 50;
  echo_ = true;
  verbose_ = true;
  speaker_ = 1;
  quiet_ = false;
  cid_ = false;
  dtr_mode_ = 2;  // drop DTR: hang up
  flow_ = 1;
  pending_ = false;
  line_.clear();
  overflow_ = false;
  // The handler is fetched while fclass_ still holds the old class, so the class that was in use
  // gets the reset; fclass_ goes back to "0" last.
  CommandHandler* h = handler();
  if (h) h->reset();
  // the voice settings are the family's in every class: a reset restores them too
  if (CommandHandler* f = host_.family_commands(); f && f != h) f->reset();
  fclass_ = "0";
}

void AtEngine::result(int code) {
  // The log line comes before the quiet test, so results the DTE never sees under ATQ1 are still
  // logged.
  host_.line_log(std::string("<- ") + faxcodes::ResultWord(code));
  if (quiet_) return;
  if (verbose_) {
    host_.to_dte(std::string("\r\n") + faxcodes::ResultWord(code) + "\r\n");
  } else {
    host_.to_dte(std::to_string(code) + "\r");
  }
}

// Sends each line of text in its own frame, whatever quiet_ says. Verbose "a\nb" becomes
// "\r\na\r\n\r\nb\r\n"; an empty text still gives one empty line.
void AtEngine::info(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view ln = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (verbose_) out += "\r\n";
    out.append(ln);
    out += "\r\n";
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  host_.to_dte(out);
}

// Ends a command that returned Verdict::Pending: input() listens again once pending_ is cleared.
// Whatever followed that command on its line was dropped by run_line() and is not resumed.
void AtEngine::finish(int code) {
  pending_ = false;
  result(code);
}

void AtEngine::finish_text(std::string_view text) {
  pending_ = false;
  host_.line_log("<- " + std::string(text));
  if (quiet_) return;
  host_.to_dte(verbose_ ? "\r\n" + std::string(text) + "\r\n" : std::string(text) + "\r");
}

void AtEngine::ring(const std::string& number, const std::string& name) { ring(number, name, ""); }

// The exchange's distinctive cadences: ring bursts and the pauses before them.
std::string ring_cadence_reports(const std::string& code) {
  struct Burst {
    int off, on;
  };
  static const std::vector<Burst> patterns[] = {
      {{40, 20}},                      // 1: one long ring
      {{40, 8}, {4, 8}},               // 2: two short rings
      {{40, 4}, {2, 4}, {2, 8}},       // 3: short, short, long
      {{40, 3}, {2, 10}, {2, 3}},      // 4: short, long, short
  };
  if (code.size() != 1) return "";
  const char c = char(std::toupper(static_cast<unsigned char>(code[0])));
  // Digits and letters select the same row: '3' and 'c' both give index 2. Anything else gives -1
  // and so an empty report.
  const int n = c >= '1' && c <= '4' ? c - '1' : c >= 'A' && c <= 'D' ? c - 'A' : -1;
  if (n < 0) return "";
  std::string out;
  // Code "2" reports DROF=40, DRON=8, DROF=4, DRON=8, each in its own CR LF frame.
  for (const Burst& b : patterns[n])
    out += "\r\nDROF=" + std::to_string(b.off) + "\r\nDRON=" + std::to_string(b.on) + "\r\n";
  return out;
}

// Announces one ring, counts it in S1, adds the caller's data on the first ring and answers by
// itself once S0 is reached.
void AtEngine::ring(const std::string& number, const std::string& name, const std::string& suffix) {
  // some modems report the ring as a DLE event (family 11 in every class: the
  // program's line timer waits for it with the modem left in class 0)
  const bool dle = personality_.dle_ring;
  auto plain = [&] {
    // The DLE form goes straight to the DTE, so unlike result() it is not held back by quiet_.
    if (dle) host_.to_dte("\x10R");
    else result(kRing);
  };
  if (!suffix.empty() && personality_.ring_cadence && verbose_ && !quiet_) {
    // the modem measures the cadence; the ring itself is a plain RING
    host_.to_dte(ring_cadence_reports(suffix));
    plain();
  } else if (suffix.empty() || quiet_ || dle) {
    // The suffix is dropped here: a DLE ring has no place for it, and in quiet mode result() only
    // logs the ring.
    plain();
  } else {
    // Suffix "A" gives "RINGA" in words and "2A" in numbers, 2 being the number for RING. result()
    // can't add a suffix, so the text is built here.
    host_.to_dte(verbose_ ? "\r\nRING" + suffix + "\r\n" : "2" + suffix + "\r");
  }
  // Counted before the tests below, so the first ring reads 1: caller ID goes out with it, and
  // S0=1 answers on it.
  sregs_[1]++;
  if (cid_ && sregs_[1] == 1) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[16], tim[16];
    std::snprintf(date, sizeof date, "%02d%02d", tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(tim, sizeof tim, "%02d%02d", tm.tm_hour, tm.tm_min);
    // A missing number is reported as "O". The date is month then day, so 5 March reads "0305".
    std::string cid = std::string("\r\nDATE = ") + date + "\r\nTIME = " + tim + "\r\n" + personality_.cid_tag +
                      (number.empty() ? "O" : number) + "\r\n";
    if (!name.empty()) cid += personality_.name_tag + name + "\r\n";
    host_.to_dte(cid);
  }
  // S0=0 turns automatic answering off. A pending command blocks it, since its final result is
  // still owed. The synthetic line goes through run_line() like a typed one, so a later A/ repeats
  // ATA.
  if (sregs_[0] > 0 && sregs_[1] >= sregs_[0] && !pending_) run_line("ATA");
}

void AtEngine::input(const uint8_t* data, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    // Looked up again for every byte, because a command line inside this buffer may change the
    // class or start a data phase. From then on the handler gets all remaining bytes in one piece.
    CommandHandler* h = handler();
    if (h && h->takes_input()) {
      h->input(data + i, len - i);
      return;
    }
    char b = char(data[i]);
    if (pending_) {
      // Any character ends a dial still under way, as on a modem: the line
      // goes back on hook and the dial ends with NO CARRIER. The character
      // is spent; otherwise the DTE must wait for the final result.
      if (h && h->abort_dial()) {
        host_.line_log("dial aborted by the DTE");
        finish(kNoCarrier);
      }
      continue;
    }
    // Echo comes before any interpretation, so the CR and backspace characters are echoed as well.
    if (echo_) host_.to_dte(std::string_view(&b, 1));
    if (b == char(sregs_[3])) {
      // The line is moved to a local string because run_line() keeps views into it, while ATZ
      // reaches reset(), which clears line_.
      std::string line = std::move(line_);
      line_.clear();
      bool over = overflow_;
      overflow_ = false;
      prev_ = 0;
      // An overlong line is refused whole; running its truncated head could carry out a command
      // the DTE didn't mean.
      if (over) {
        result(kError);
        continue;
      }
      run_line(line);
      continue;
    }
    if (b == char(sregs_[5])) {
      // Deleting characters does not clear overflow_: a line that once passed the limit still ends
      // in ERROR.
      if (!line_.empty()) line_.pop_back();
      continue;
    }
    // A/ acts at once, without a CR. The size test demands that the A is the only character
    // stored, so a slash later in a line is ordinary text.
    if (b == '/' && (prev_ == 'A' || prev_ == 'a') && line_.size() == 1) {
      line_.clear();
      prev_ = 0;
      if (echo_) host_.to_dte("\r");
      run_line(last_line_);
      continue;
    }
    prev_ = b;
    // Control characters, DEL and bytes above it never enter the line, so an LF sent after the CR
    // does no harm. prev_ has already taken them, so one between A and / prevents the repeat.
    if (static_cast<unsigned char>(b) < 0x20 || static_cast<unsigned char>(b) >= 0x7f) continue;
    if (line_.size() >= kMaxLine) {
      overflow_ = true;
      continue;
    }
    line_ += b;
  }
}

// One whole command line.
void AtEngine::run_line(const std::string& raw) {
  size_t at = std::string::npos;
  // Anything ahead of the first AT is skipped, so "xxATZ" runs as "ATZ". Writing the test as i + 1
  // keeps an empty line from wrapping size() - 1.
  for (size_t i = 0; i + 1 < raw.size(); ++i) {
    if ((raw[i] == 'A' || raw[i] == 'a') && (raw[i + 1] == 'T' || raw[i + 1] == 't')) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return;  // no command: a modem stays silent
  last_line_ = raw.substr(at);
  host_.line_log("-> " + last_line_);
  // The view must be taken after last_line_ is assigned: for A/ raw is last_line_ itself, and an
  // earlier view could point into a released buffer.
  std::string_view p(raw);
  p.remove_prefix(at + 2);
  if (int how = host_.refusal(p)) {
    if (how == 1) result(kError);
    return;  // 2: the modem stays silent, as a hung one would
  }
  {
    std::string whole(p);
    for (auto& ch : whole) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The key is everything behind AT in upper case, inner spaces included, and it must match the
    // whole line: an answer for "I3" does not serve "I3E0". An empty answer gives a bare OK.
    auto fixed = personality_.answers.find(whole);
    if (fixed != personality_.answers.end()) {
      if (!fixed->second.empty()) info(fixed->second);
      result(kOk);
      return;
    }
  }

  // Each pass takes one command off the front of p. The first error drops the rest of the line,
  // and a line that runs through gets a single OK: "E0V1" is two commands with one result, and a
  // bare AT gets OK too.
  while (true) {
    while (!p.empty() && p[0] == ' ') p.remove_prefix(1);
    if (p.empty()) break;
    char c = char(std::toupper(static_cast<unsigned char>(p[0])));
    Verdict v = Verdict::Error;
    CommandHandler* h = handler();
    if (c == '+' || c == '#' || c == '%' || c == '$' || c == '-') {
      // Extended commands end at a semicolon: "+fclass=1;S0=1" gives "+fclass=1" here and leaves
      // "S0=1" for the next pass.
      size_t end = p.find(';');
      std::string_view cmd = p.substr(0, end);
      p.remove_prefix(end == std::string_view::npos ? p.size() : end + 1);
      // the name runs up to '=', '?' or the end
      size_t ne = cmd.find_first_of("=?");
      // Only the name is put in upper case; the argument keeps the DTE's spelling, as an
      // identification string needs.
      std::string name = upper(cmd.substr(0, ne));
      std::string ucmd = name + std::string(ne == std::string_view::npos ? std::string_view() : cmd.substr(ne));
      // The AT layer is asked first, then the family, then the class, each only if the one before
      // said NotMine. +FCLASS may change the class here but never returns NotMine, so the older h
      // isn't asked about it.
      v = extended(name, ucmd);
      if (CommandHandler* fc = host_.family_commands(); v == Verdict::NotMine && fc && fc != h) {
        bool took = false;
        v = fc->command(*this, ucmd, p, &took);
        if (took) p = {};
      }
      if (v == Verdict::NotMine && h) {
        bool took = false;
        v = h->command(*this, ucmd, p, &took);
        if (took) p = {};
      }
      if (v == Verdict::NotMine) v = personality_.unknown_is_error ? Verdict::Error : Verdict::Ok;
    } else if (c == 'D' || c == 'A' || c == 'H' || c == 'O') {
      std::string_view cmd;
      if (c == 'D') {
        // A dial string owns the rest of the line, as its letters would otherwise be read as
        // commands. A, H and O take only the digits behind them.
        cmd = p;
        p = {};
      } else {
        size_t n = 1;
        while (n < p.size() && std::isdigit(static_cast<unsigned char>(p[n]))) ++n;
        cmd = p.substr(0, n);
        p.remove_prefix(n);
      }
      std::string ucmd = upper(cmd);
      v = Verdict::NotMine;
      // the family may answer before the class does (the IS-101 adaptive answer),
      // and may change the class on the way
      if (CommandHandler* fc = host_.family_commands(); c == 'A' && fc && fc != h) {
        bool took = false;
        v = fc->command(*this, ucmd, p, &took);
        if (took) p = {};
        h = handler();
      }
      if (v == Verdict::NotMine && h) {
        bool took = false;
        v = h->command(*this, ucmd, p, &took);
        if (took) p = {};
      }
      if (v == Verdict::NotMine) {
        if (c == 'D') {
          // Only digits, * and # reach the line: "DT9,555" dials 9555.
          std::string number;
          for (char d : ucmd.substr(1))
            if (std::isdigit(static_cast<unsigned char>(d)) || d == '*' || d == '#') number += d;
          int code = host_.dial_plain(number);
          result(code);
          return;
        }
        if (c == 'H') {
          // Also reached when the class has seen ATH and returned NotMine, as Class 2 does after
          // ending its session, so the hook is put down last.
          host_.hook(false);
          v = Verdict::Ok;
        } else {
          // nothing to answer with or return to in plain data mode
          result(kNoCarrier);
          return;
        }
      }
    } else if (c == 'S') {
      p.remove_prefix(1);
      v = sregister(p);
    } else if (c == '&' || c == '\\') {
      if (p.size() < 2) {
        v = Verdict::Error;
      } else {
        char l = char(std::toupper(static_cast<unsigned char>(p[1])));
        size_t n = 2;
        while (n < p.size() && std::isdigit(static_cast<unsigned char>(p[n]))) ++n;
        int num = 0;
        bool has = n > 2 && parse_int(p.substr(2, n - 2), &num);
        p.remove_prefix(n);
        if (c == '\\') {
          v = Verdict::Ok;
        } else if (l == 'F') {
          // reset() sets the class to "0" too, so it is saved with the link settings. ATZ doesn't
          // do this and returns to class 0.
          bool e = echo_, vb = verbose_;
          std::string fc = fclass_;
          reset();
          echo_ = e;  // &F restores the factory profile but keeps the DTE link settings
          verbose_ = vb;
          fclass_ = fc;
          v = Verdict::Ok;
        } else if (l == 'D') {
          dtr_mode_ = has ? num : 0;
          v = dtr_mode_ <= 3 ? Verdict::Ok : Verdict::Error;
        } else if (l == 'K') {
          int k = has ? num : 0;
          // Maps to the values +IFC uses: &K0 gives 0, &K3 gives 2 (RTS/CTS), any other number
          // gives 1.
          flow_ = k == 0 ? 0 : (k == 3 ? 2 : 1);
          v = Verdict::Ok;
        } else if (std::strchr("CWVYSQBGLMPRTXE", l)) {
          v = Verdict::Ok;
        } else {
          v = personality_.unknown_is_error ? Verdict::Error : Verdict::Ok;
        }
      }
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t n = 1;
      while (n < p.size() && std::isdigit(static_cast<unsigned char>(p[n]))) ++n;
      int num = 0;
      bool has = n > 1 && parse_int(p.substr(1, n - 1), &num);
      // Digits that parse_int() refuses, ten or more, are an error and not a missing number, which
      // would count as 0.
      if (n > 1 && !has) {
        v = Verdict::Error;
      } else {
        v = basic(c, num, has);
      }
      p.remove_prefix(n);
      if (c == 'Z') p = {};  // the rest of a line after Z is ignored
    } else {
      v = personality_.unknown_is_error ? Verdict::Error : Verdict::Ok;
      p.remove_prefix(1);
    }

    if (v == Verdict::Error) {
      result(kError);
      return;
    }
    if (v == Verdict::Pending) {
      // Set only after the handler has returned, so a handler must call finish() later and not
      // from inside command(): the flag would be set again behind it and the engine would go on
      // waiting.
      pending_ = true;
      return;
    }
    // The handler sends its own result codes, as Class 1 does through spandsp, so an OK from here
    // would be one too many.
    if (v == Verdict::Handed) return;
  }
  result(kOk);
}

Verdict AtEngine::basic(char c, int num, bool has) {
  switch (c) {
    case 'E': case 'V': case 'Q':
      // A missing number is 0, so ATE turns echo off. The change holds at once: the OK for ATV0 is
      // already numeric, and the one for ATQ1 isn't sent.
      if (num > 1) return Verdict::Error;
      (c == 'E' ? echo_ : c == 'V' ? verbose_ : quiet_) = num != 0;
      return Verdict::Ok;
    case 'Z': reset(); return Verdict::Ok;
    case 'I': {
      auto it = personality_.info.find(num);
      if (it == personality_.info.end()) return Verdict::Error;
      info(it->second);
      return Verdict::Ok;
    }
    case 'M':
      speaker_ = num;  // ATM: the speaker's mode (a local device on family 6)
      return Verdict::Ok;
    case 'L': case 'X': case 'B': case 'N': case 'W': case 'P': case 'T': case 'Y': case 'C':
    case 'F':
      return Verdict::Ok;
    default:
      return personality_.unknown_is_error ? Verdict::Error : Verdict::Ok;
  }
}

// "Sn=v", "Sn?" or "Sn" (selects n); p starts behind the S.
Verdict AtEngine::sregister(std::string_view& p) {
  size_t n = 0;
  while (n < p.size() && std::isdigit(static_cast<unsigned char>(p[n]))) ++n;
  int reg = 0;
  // Registers run from 0 to 99; this test guards the array index for both reading and writing
  // below.
  if (n == 0 || !parse_int(p.substr(0, n), &reg) || reg >= 100) return Verdict::Error;
  p.remove_prefix(n);
  if (!p.empty() && p[0] == '?') {
    p.remove_prefix(1);
    char buf[8];
    // Values are shown with three digits: 8 reads "008".
    std::snprintf(buf, sizeof buf, "%03d", sregs_[reg]);
    info(buf);
    return Verdict::Ok;
  }
  if (!p.empty() && p[0] == '=') {
    p.remove_prefix(1);
    size_t m = 0;
    while (m < p.size() && std::isdigit(static_cast<unsigned char>(p[m]))) ++m;
    int v = 0;
    // "S0=" without a value stores 0.
    if (m == 0) {
      v = 0;
    } else if (!parse_int(p.substr(0, m), &v) || v > 255) {
      return Verdict::Error;
    }
    p.remove_prefix(m);
    sregs_[reg] = uint8_t(v);
    // The bit worth 4 switches caller ID, so S40=5 turns it on and S40=3 turns it off.
    if (reg == 40 && personality_.s40_caller_id) cid_ = (v & 4) != 0;
    return Verdict::Ok;
  }
  return Verdict::Ok;
}

// Extended commands the AT layer answers for every class.
Verdict AtEngine::extended(const std::string& name, std::string_view cmd) {
  std::string_view arg = cmd.substr(name.size());
  if (name == "+FCLASS") {
    if (arg == "=?") {
      info(personality_.fclass_list);
      return Verdict::Ok;
    }
    if (arg == "?") {
      info(fclass_);
      return Verdict::Ok;
    }
    if (arg.size() > 1 && arg[0] == '=') return select_class(std::string(arg.substr(1)));
    return Verdict::Error;
  }
  return extended_info(name, arg);
}

Verdict AtEngine::select_class(const std::string& wanted) {
  std::string want = wanted == "2.0 " ? "2.0" : wanted;
  bool offered = false;
  const std::string& list = personality_.fclass_list;
  size_t s = 0;
  while (s <= list.size()) {
    size_t e = list.find(',', s);
    // Whole fields are compared, so "2" doesn't match "2.0". For the last field e is npos, and
    // substr() cuts the oversized length at the end of the list.
    if (list.substr(s, e - s) == want) offered = true;
    if (e == std::string::npos) break;
    s = e + 1;
  }
  if (!offered) return Verdict::Error;
  // The class must be in the personality's list and have a handler in the host; class 0 needs
  // none. Both checks precede leave_class(), so a refused request leaves the current class
  // undisturbed.
  if (want != "0" && !host_.handler_for_class(want)) return Verdict::Error;
  // The old handler is told before fclass_ changes, and not when the same class is selected again.
  if (CommandHandler* old = handler(); old && want != fclass_) old->leave_class();
  fclass_ = want;
  if (CommandHandler* nh = host_.handler_for_class(want)) {
    // the class's own handler learns that it was selected
    bool took = false;
    // Class 2 tells 2 from 2.0 by this text. NotMine counts as OK because the class was already
    // found valid.
    Verdict v = nh->command(*this, "+FCLASS=" + want, {}, &took);
    return v == Verdict::NotMine ? Verdict::Ok : v;
  }
  return Verdict::Ok;
}

// The identity and link commands every class answers.
Verdict AtEngine::extended_info(const std::string& name, std::string_view arg) {
  if (name == "+GMI" || name == "+FMI") {
    info("KOV");
    return Verdict::Ok;
  }
  if (name == "+GMM" || name == "+FMM") {
    info("KOV-SIM");
    return Verdict::Ok;
  }
  if (name == "+GMR" || name == "+FMR") {
    info("1.0");
    return Verdict::Ok;
  }
  if (name == "+IFC") {
    // +IFC=<dce by dte>,<dte by dce>: 0 none, 1 XON/XOFF, 2 RTS/CTS
    if (arg.size() >= 2 && arg[0] == '=') {
      // Only the first digit is used: "=2,2" gives 2. Anything outside 0 to 2 falls back to 1.
      flow_ = arg[1] - '0';
      if (flow_ < 0 || flow_ > 2) flow_ = 1;
    }
    return Verdict::Ok;
  }
  if (name == "+VCID" || name == "#CID") {
    // Only a leading 0 turns caller ID off. Forms without a value change nothing and still get OK.
    if (arg.size() >= 2 && arg[0] == '=') cid_ = arg[1] != '0';
    return Verdict::Ok;
  }
  // Passes the command on: run_line() then offers it to the family and the class.
  return Verdict::NotMine;
}

}  // namespace modemsim
