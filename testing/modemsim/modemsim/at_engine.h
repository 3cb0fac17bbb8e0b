// The AT layer of the simulated modem: command-line assembly, echo, result codes,
// S-registers and the basic Hayes commands. Everything a fax class or (later) a
// voice command set adds is plugged in through CommandHandler, and everything that
// differs between modem families lives in Personality, so the parser itself stays
// the same for every modem the simulator pretends to be.
#pragma once

#include "faxcodes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace modemsim {

// What one modem family looks like from the DTE.
struct Personality {
  std::string name = "fax";
  std::map<int, std::string> info;      // ATIn answers (one or more lines, '\n' separated)
  std::string fclass_list = "0,1,2,2.0";  // answer to AT+FCLASS=?
  bool unknown_is_error = true;         // unknown commands answered ERROR (else OK)
  size_t reply_chunk = 0;               // >0: replies reach the DTE in pieces of this size
  int reply_delay_ms = 0;               // line-time delay before each piece
  std::string cid_tag = "NMBR = ";      // caller-ID lines in front of the number and the name
  std::string name_tag = "NAME = ";
  bool ring_cadence = false;            // distinctive rings reported as DROF=/DRON= cadences
  bool dle_ring = false;                // a ring comes as DLE R, in every class (family 11)
  bool s40_caller_id = false;           // bit 4 of S40 switches caller ID (family 5)
  // Whole command lines (after AT, upper case) the modem refuses: 1 ERROR, 2 no answer
  // (a model's, and those the tests ask for with REFUSE).
  std::map<std::string, int> refusals;
  // Whole command lines answered with a fixed text (may be empty) and OK (a model's).
  std::map<std::string, std::string> answers;
};

// The DROF=/DRON= lines (tenths of a second) that come before RING for a distinctive
// ring of pattern `code` (1-4 or A-D); "" for any other code.
std::string ring_cadence_reports(const std::string& code);

// The built-in personalities: "fax" (classes 1, 2 and 2.0), "class1" (1 only), "class2" (2 and 2.0),
// "family2" (1 and 2, adaptive answer). The voice families are in voice.h.
Personality personality_by_name(const std::string& name, bool* known = nullptr);

// The control request "REFUSE <command line after AT> error|silent|off" on a list of refusals.
std::string refuse_request(const std::string& arg, std::map<std::string, int>* refusals);

// --model <vendor number>: the ATI texts a chipset of that vendor answers and the probes
// it refuses, from one table (models.cpp). False when the personality has no such model.
bool apply_model(const std::string& personality, int model, Personality* p);

// Handed: the handler took the line over and sends every result itself.
enum class Verdict { Ok, Error, Pending, NotMine, Handed };

// The modem's result codes, by their short names here.
using ResultCode = faxcodes::ResultCode;
inline constexpr ResultCode kOk = faxcodes::kResultOk, kConnect = faxcodes::kResultConnect,
                            kRing = faxcodes::kResultRing, kNoCarrier = faxcodes::kResultNoCarrier,
                            kError = faxcodes::kResultError, kNoDialtone = faxcodes::kResultNoDialtone,
                            kBusy = faxcodes::kResultBusy, kNoAnswer = faxcodes::kResultNoAnswer;

class AtEngine;

// A command set beyond the basic ones (a fax class, later a voice set). It sees each
// single command of a line whose class it serves, and may take over the DTE's byte
// stream (data phases, or the whole call when a foreign interpreter runs it).
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // cmd: one command from its first letter on ("+FTM=96", "D5551234", "A", "H0").
  // rest: what follows it on the line. A handler that consumes the rest sets *took_rest.
  // Pending means the handler sends the final result itself, later.
  virtual Verdict command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) = 0;
  virtual bool takes_input() const { return false; }
  virtual void input(const uint8_t* data, size_t len) {}
  // The DTE dropped DTR or the modem was reset: end whatever runs.
  virtual void reset() {}
  // The DTE chose another class: end whatever runs (settings may survive).
  virtual void leave_class() { reset(); }
  // A character from the DTE while a command is pending: a dial still under way
  // ends there and the line goes back on hook (true; the AT layer then answers
  // NO CARRIER). Other pending commands keep running (false).
  virtual bool abort_dial() { return false; }
};

// What the AT layer needs from the modem around it.
class AtHost {
 public:
  virtual ~AtHost() = default;
  virtual void to_dte(std::string_view bytes) = 0;
  // The handler that serves a fax class ("1", "2", "2.0"), nullptr when none.
  virtual CommandHandler* handler_for_class(const std::string& fclass) = 0;
  // Plain (class 0) dialling when no handler serves class 0: the result code.
  virtual int dial_plain(const std::string& number) { return kNoCarrier; }
  virtual void hook(bool off) = 0;
  // The modem family's own command set (voice commands), asked in every class for the
  // extended commands the AT layer does not know, before the class's handler.
  virtual CommandHandler* family_commands() { return nullptr; }
  // A command line (without AT) the tests made the modem refuse: 0 none, 1 ERROR, 2 no answer.
  virtual int refusal(std::string_view line) { return 0; }
  // What passes on the line, for the modem's log: each command line and each result.
  virtual void line_log(std::string_view what) {}
};

class AtEngine {
 public:
  static constexpr size_t kMaxLine = 255;

  AtEngine(AtHost& host, Personality personality);

  // Bytes from the DTE.
  void input(const uint8_t* data, size_t len);
  // A handler finished a Pending command (or reports unsolicited results).
  void finish(int result_code);
  void result(int result_code);            // a result code in the current format
  void info(std::string_view text);        // an information text, framed as the format asks
  void finish_text(std::string_view text);  // a Pending command ends with a text result ("VCON")
  // +FCLASS=<want> (also reached by a family's own class command).
  Verdict select_class(const std::string& want);
  void raw(std::string_view bytes) { host_.to_dte(bytes); }

  // Line events.
  void ring(const std::string& number, const std::string& name);
  // A distinctive ring: RING followed by its cadence code.
  void ring(const std::string& number, const std::string& name, const std::string& suffix);
  void reset();                            // ATZ / DTR drop with &D3

  const std::string& fclass() const { return fclass_; }
  void set_fclass(const std::string& c) { fclass_ = c; }
  bool echo() const { return echo_; }
  bool verbose() const { return verbose_; }
  bool quiet() const { return quiet_; }
  int sreg(int n) const { return (n >= 0 && n < 100) ? sregs_[n] : 0; }
  void set_sreg(int n, int v) { if (n >= 0 && n < 100) sregs_[n] = uint8_t(v); }
  bool busy() const { return pending_; }
  int dtr_mode() const { return dtr_mode_; }
  int flow_mode() const { return flow_; }  // 0 none, 1 XON/XOFF, 2 RTS/CTS
  int speaker() const { return speaker_; }  // ATM<n>
  const Personality& personality() const { return personality_; }
  bool caller_id_enabled() const { return cid_; }
  void set_caller_id(bool on) { cid_ = on; }

 private:
  void run_line(const std::string& line);
  Verdict basic(char letter, int num, bool has_num);
  Verdict extended(const std::string& name, std::string_view cmd);
  Verdict sregister(std::string_view& p);
  Verdict extended_info(const std::string& name, std::string_view arg);
  CommandHandler* handler() { return host_.handler_for_class(fclass_); }

  AtHost& host_;
  Personality personality_;
  std::string line_;
  bool overflow_ = false;
  std::string last_line_;
  char prev_ = 0;
  bool pending_ = false;
  bool echo_ = true, verbose_ = true, quiet_ = false, cid_ = false;
  int dtr_mode_ = 0, flow_ = 1, speaker_ = 1;
  std::string fclass_ = "0";
  uint8_t sregs_[100];
};

// Helpers shared by the handlers.
std::string upper(std::string_view s);
// Parses "n" or "n,m" style numbers; returns false on garbage.
bool parse_int(std::string_view s, int* out);

}  // namespace modemsim
