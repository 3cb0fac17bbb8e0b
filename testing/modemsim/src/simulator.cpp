// The simulator's poll loop: the pty, the line clock, the far end and the control socket.
#include "modemsim/simulator.h"
#include "unix_listen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace modemsim {

namespace {

constexpr int kTickSamples = 160;         // 20 ms of line time
constexpr size_t kMaxQueued = 256 * 1024;  // output kept for a DTE that does not read
constexpr int64_t kRingPeriodMs = 6000;
constexpr int64_t kRingOnMs = 2000;
// The line clock waits on a silent DTE at most this long (real ms); a DTE that is gone
// must not stop the line for good.
constexpr int64_t kMaxHoldMs = 10000;
// The pause before the DTE transmits after the modem's last result (T.30 wants 75 ms
// between signals, and the far end's modem needs it to notice our carrier has gone).
// A command to transmit that comes sooner in line time, because the line waited on a
// slow DTE, waits in the simulator until the pause has run.
constexpr int64_t kDteReplyMs = 100;

int64_t real_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int16_t saturate(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

std::string no_spaces(std::string s) {
  for (auto& c : s)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = '_';
  return s.empty() ? "-" : s;
}

// Bytes of a data call on the control socket: printable characters as they are,
// backslash as \\, everything else as \xNN (\r and \n also taken on input).
std::string escape(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\\') {
      r += "\\\\";
    } else if (c > 0x20 && c < 0x7f) {
      r += char(c);
    } else {
      char x[8];
      std::snprintf(x, sizeof x, "\\x%02X", c);
      r += x;
    }
  }
  return r;
}

bool unescape(const std::string& s, std::string* out) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    const char c = s[i];
    if (c == '\\') {
      *out += '\\';
    } else if (c == 'r') {
      *out += '\r';
    } else if (c == 'n') {
      *out += '\n';
    } else if (c == 'x' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      *out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

struct Simulator::Tones {
  dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
  ~Tones() { dtmf_tx_free(tx); }
};

Simulator::Simulator(SimOptions options) : opt_(std::move(options)), tones_(new Tones) {
  bool known = true;
  personality_ = personality_by_name(opt_.personality, &known);
  if (VoiceFamily vf; voice_family_by_name(opt_.personality, opt_.model, &vf)) {
    personality_ = voice_personality(vf);
    voice_ = std::make_unique<VoiceModem>(*this, vf, opt_.log);
  }
  if (opt_.model > 0) apply_model(opt_.personality, opt_.model, &personality_);
  if (opt_.speed < 0.1) opt_.speed = 0.1;
  if (opt_.speed > 64) opt_.speed = 64;
  at_ = std::make_unique<AtEngine>(*this, personality_);
  c1_ = std::make_unique<Class1Dce>(*this, opt_.log);
  c2_ = std::make_unique<Class2Dce>(*this, opt_.log);
  data_ = std::make_unique<DataDce>(*this);
  if (personality_.name == "family2") {
    adaptive_ = std::make_unique<AdaptiveAnswer>(
        *data_, *c1_, *c2_,
        AdaptiveAnswer::Hooks{[this] { return state_ == "ringing"; },
                              [this] { return !job_.send_file.empty() || !job_.recv_file.empty(); }});
  }
  if (!opt_.clock.empty()) {
    const int fd = ::open(opt_.clock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    void* m = fd >= 0 && ftruncate(fd, sizeof(int64_t)) == 0
                  ? mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    if (fd >= 0) close(fd);
    if (m != MAP_FAILED) {
      clock_ = static_cast<volatile int64_t*>(m);
      *clock_ = 0;
    } else {
      std::fprintf(stderr, "kovmodemsim: cannot share the line time in %s\n", opt_.clock.c_str());
    }
  }
}

Simulator::~Simulator() {
  far_.reset();
  for (auto& c : clients_) close(c->fd);
  if (listen_ >= 0) {
    close(listen_);
    unlink(control_path_.c_str());
  }
  if (!opt_.link.empty()) {
    struct stat st;
    if (lstat(opt_.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(opt_.link.c_str());
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool Simulator::open(std::string* error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (!name) {
    *error = "ptsname failed";
    return false;
  }
  slave_name_ = name;
  // Our own descriptor of the slave keeps the line up while no DTE has it open,
  // so a DTE may close and reopen the port between calls.
  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    return false;
  }
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  if (!opt_.link.empty()) {
    struct stat st;
    if (lstat(opt_.link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        *error = opt_.link + " exists and is not a link";
        return false;
      }
      unlink(opt_.link.c_str());
    }
    if (symlink(name, opt_.link.c_str()) != 0) {
      *error = "cannot create " + opt_.link + ": " + std::strerror(errno);
      return false;
    }
  }
  control_path_ = opt_.control.empty() ? (opt_.link.empty() ? "" : opt_.link + ".ctl") : opt_.control;
  if (!control_path_.empty()) {
    listen_ = unix_listen(control_path_, 8, "control", error);
    if (listen_ < 0) return false;
  }
  // family 11's sound card by the link
  if (voice_ && !opt_.link.empty() && !voice_->open_wave(opt_.link + ".wave", error)) return false;
  return true;
}

void Simulator::line_log(std::string_view what) {
  if (opt_.log) std::fprintf(stderr, "modemsim: %lld ms %.*s\n", static_cast<long long>(line_ms()), static_cast<int>(what.size()), what.data());
}

void Simulator::event(const std::string& e) {
  events_.push_back(e);
  if (events_.size() > 64) events_.erase(events_.begin());
  if (opt_.log) std::fprintf(stderr, "modemsim: %s\n", e.c_str());
}

void Simulator::after(int64_t delay, std::function<void()> fn) {
  timers_.emplace(line_ms() + std::max<int64_t>(0, delay), std::move(fn));
}

// ---- the DTE side ------------------------------------------------------------------

void Simulator::to_dte(std::string_view bytes) {
  if (bytes.empty()) return;
  if (out_bytes_ + bytes.size() > kMaxQueued) {
    dropped_ += bytes.size();
    return;
  }
  size_t chunk = personality_.reply_chunk;
  int64_t due = line_ms();
  if (!outq_.empty()) due = std::max(due, outq_.back().first);
  if (chunk == 0) chunk = bytes.size();
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    due += personality_.reply_delay_ms;
    outq_.emplace_back(due, std::string(bytes.substr(i, chunk)));
    out_bytes_ += std::min(chunk, bytes.size() - i);
  }
}

void Simulator::c1_to_dte(const uint8_t* data, size_t len) {
  if (out_bytes_ + len > kMaxQueued) {
    dropped_ += len;
    return;
  }
  int64_t due = outq_.empty() ? line_ms() : std::max(line_ms(), outq_.back().first);
  outq_.emplace_back(due, std::string(reinterpret_cast<const char*>(data), len));
  out_bytes_ += len;
  c1_tail_ += outq_.back().second;
  if (c1_tail_.size() > 16) c1_tail_.erase(0, c1_tail_.size() - 16);
  dte_spoke_ = false;
  if (c1_said(true)) c1_result_ms_ = line_ms();
}

// A Class 1 command to transmit (+FTH, +FTM) before the pause after the modem's last
// result has run in line time.
bool Simulator::c1_early_transmit(const std::string& bytes) const {
  if (!far_ || c1_->dte_turn() != Class1Dce::DteTurn::Command) return false;
  if (c1_result_ms_ < 0 || line_ms() - c1_result_ms_ >= kDteReplyMs) return false;
  std::string up = upper(bytes);
  return up.find("+FTH") != std::string::npos || up.find("+FTM") != std::string::npos;
}

// The Class 1 modem's last words to the DTE: a final result (it has done what the DTE
// asked and waits for the next command) or CONNECT (it waits for the DTE's data).
bool Simulator::c1_said(bool final_result) const {
  static const char* const kFinal[] = {"\r\nOK\r\n", "\r\nERROR\r\n", "\r\nNO CARRIER\r\n",
                                       "\r\nFCERROR\r\n"};
  static const char* const kConnect[] = {"\r\nCONNECT\r\n"};
  auto ends = [this](const char* f) {
    size_t n = std::strlen(f);
    return c1_tail_.size() >= n && c1_tail_.compare(c1_tail_.size() - n, n, f) == 0;
  };
  if (final_result) return std::any_of(std::begin(kFinal), std::end(kFinal), ends);
  return std::any_of(std::begin(kConnect), std::end(kConnect), ends);
}

void Simulator::pump_out() {
  while (!outq_.empty() && outq_.front().first <= line_ms()) {
    std::string& s = outq_.front().second;
    ssize_t n = write(master_, s.data(), s.size());
    if (n <= 0) return;  // the DTE is not reading: keep it for later
    out_bytes_ -= size_t(n);
    if (size_t(n) < s.size()) {
      s.erase(0, size_t(n));
      return;
    }
    outq_.pop_front();
  }
}

size_t Simulator::input_room() {
  if (voice_ && at_->fclass() == "8") return voice_->room();
  if (at_->fclass() == "1" && c1_->takes_input()) return c1_->room();
  if ((at_->fclass() == "2" || at_->fclass() == "2.0") && c2_->takes_input()) return c2_->room();
  return 256;
}

void Simulator::pump_in() {
  if (!early_in_.empty()) {
    if (c1_early_transmit(early_in_)) return;  // the pause before it is still running
    std::string held = std::move(early_in_);
    early_in_.clear();
    dte_spoke_ = true;
    at_->input(reinterpret_cast<const uint8_t*>(held.data()), held.size());
  }
  size_t room = input_room();
  voice_flow();
  if (room == 0) return;
  uint8_t buf[1024];
  ssize_t n = read(master_, buf, std::min(room, sizeof buf));
  bool c2data = (at_->fclass() == "2" || at_->fclass() == "2.0") && c2_->takes_input();
  if (n > 0 && c1_early_transmit(std::string(reinterpret_cast<char*>(buf), size_t(n)))) {
    early_in_.assign(reinterpret_cast<char*>(buf), size_t(n));
    return;
  }
  if (n > 0) {
    dte_spoke_ = true;
    if (c2data) c2_->consumed(size_t(n));
    at_->input(buf, size_t(n));
  }
  if (c2data || xoff_) flow_check();
  voice_flow();
}

// Page data waits in the pty while the line carries it at its own rate; with XON/XOFF
// flow the DTE is held back as a real modem's full buffer would hold it.
void Simulator::flow_check() {
  // A modem that holds XOFF (a fault) lets go only when the call is over; page
  // data that still comes is answered with XOFF again.
  if (xoff_held_) {
    if (state_ == "call") {
      if (at_->fclass() == "1" && c1_->takes_input()) c1_to_dte(reinterpret_cast<const uint8_t*>("\x13"), 1);
      return;
    }
    xoff_held_ = false;
    xoff_ = false;
    c1_to_dte(reinterpret_cast<const uint8_t*>("\x11"), 1);
    event("XOFF let go");
    return;
  }
  int avail = 0;
  if (ioctl(master_, FIONREAD, &avail) != 0) return;
  if (!xoff_ && avail > 1024 && at_->flow_mode() == 1) {
    xoff_ = true;
    c1_to_dte(reinterpret_cast<const uint8_t*>("\x13"), 1);
  } else if (xoff_ && (avail < 256 || !c2_->takes_input())) {
    xoff_ = false;
    c1_to_dte(reinterpret_cast<const uint8_t*>("\x11"), 1);
  }
}

CommandHandler* Simulator::handler_for_class(const std::string& fclass) {
  bool offered = personality_.fclass_list.find(fclass) != std::string::npos;
  if (fclass == "0") return adaptive_ ? static_cast<CommandHandler*>(adaptive_.get()) : data_.get();
  if (fclass == "1" && offered) return c1_.get();
  if ((fclass == "2" || fclass == "2.0") && offered) return c2_.get();
  if (fclass == "8") return voice_.get();
  return nullptr;
}

DialOutcome Simulator::begin_dial(const std::string& number, const char* kind) {
  dialled_ = number;
  ++calls_;
  stop_ringing();
  off_hook_ = true;
  state_ = "dialing";
  event("dial " + number + " (" + kind + ")");
  return outcome_;
}

bool Simulator::answer_ringing(const char* kind, const char* state) {
  if (state_ != "ringing") return false;
  stop_ringing();
  off_hook_ = true;
  ++calls_;
  state_ = state;
  event(std::string("answer (") + kind + ")");
  return true;
}

DialOutcome Simulator::data_dial(const std::string& number) { return begin_dial(number, "data"); }

// off hook, the modems still training
bool Simulator::data_answer() {
  // a voice call whose caller is a data modem: ATA in class 0 answers it as data
  if (state_ == "call" && voice_ && voice_->data_caller()) {
    event("answer (data, on the voice call)");
    state_ = "dialing";
    return true;
  }
  return answer_ringing("data", "dialing");
}

void Simulator::data_call_state(bool in_call) {
  if (in_call) {
    state_ = "call";
    event("data call connected");
  } else {
    if (state_ != "idle" && state_ != "ringing") event("hang up");
    state_ = idle_state();
    off_hook_ = false;
  }
}

void Simulator::hook(bool off) {
  if (!off) end_call();
}

// ---- calls ------------------------------------------------------------------------

void Simulator::c1_dial(const std::string& number) {
  dialled_ = number;
  ++calls_;
  stop_ringing();
  off_hook_ = true;
  state_ = "dialing";
  event("dial " + number);
  switch (outcome_) {
    case DialOutcome::Answer:
      after(1500, [this] {
        if (state_ != "dialing") return;
        far_ = new_far_end(false);
        state_ = "call";
        event("far end answered");
        c1_->call_event(AT_CALL_EVENT_CONNECTED);
      });
      break;
    case DialOutcome::Busy:
      after(2000, [this] {
        if (state_ != "dialing") return;
        state_ = "idle";
        off_hook_ = false;
        event("busy");
        c1_->call_event(AT_CALL_EVENT_BUSY);
      });
      break;
    case DialOutcome::NoAnswer:
      after(8000, [this] {
        if (state_ != "dialing") return;
        state_ = "idle";
        off_hook_ = false;
        event("no answer");
        c1_->call_event(AT_CALL_EVENT_NO_ANSWER);
      });
      break;
    case DialOutcome::NoDialtone:
      after(2000, [this] {
        if (state_ != "dialing") return;
        state_ = "idle";
        off_hook_ = false;
        event("no dial tone");
        c1_->call_event(AT_CALL_EVENT_NO_DIALTONE);
      });
      break;
    case DialOutcome::NoCarrier:
      after(4000, [this] {
        if (state_ != "dialing") return;
        state_ = "idle";
        off_hook_ = false;
        event("no carrier");
        c1_->no_carrier();
      });
      break;
  }
}

void Simulator::c1_answer() {
  stop_ringing();
  off_hook_ = true;
  ++calls_;
  state_ = "call";
  event("answer");
  far_ = new_far_end(true);
  after(0, [this] { c1_->call_event(AT_CALL_EVENT_ANSWERED); });
}

void Simulator::c1_hangup() {
  if (far_) {
    far_->terminate();
    keep_report(far_->report());
    far_.reset();
  }
  if (state_ != "idle" && state_ != "ringing") event("hang up");
  state_ = idle_state();
  off_hook_ = false;
}

DialOutcome Simulator::c2_dial(const std::string& number) {
  dialled_ = number;
  ++calls_;
  stop_ringing();
  event("dial " + number);
  return outcome_;
}

void Simulator::c2_call_state(bool in_call) {
  if (in_call) {
    stop_ringing();
    off_hook_ = true;
    state_ = "call";
  } else {
    if (state_ != "idle" && state_ != "ringing") event("hang up");
    keep_report(c2_->report());
    off_hook_ = false;
    state_ = idle_state();
  }
}

void Simulator::end_call() {
  if (at_->fclass() == "1" && c1_->in_call()) c1_->reset();
  if (c2_->in_call()) c2_->reset();
  data_->reset();
  if (voice_) voice_->call_ended();
  c1_hangup();
}

void Simulator::ring_once() {
  if (!ringing_) return;
  if (rings_left_ <= 0) {
    stop_ringing();
    event("caller gave up");
    return;
  }
  --rings_left_;
  ++rings_;
  ri_ = true;
  after(kRingOnMs, [this] { ri_ = false; });
  at_->ring(ring_number_, ring_name_, ring_suffix_);
  after(kRingPeriodMs, [this] { ring_once(); });
}

// On hook: a call still ringing goes on ringing (a modem that hangs up
// while the phone rings does not end the caller's call).
const char* Simulator::idle_state() const { return ringing_ ? "ringing" : "idle"; }

void Simulator::stop_ringing() {
  if (ringing_) {
    ringing_ = false;
    ri_ = false;
    if (state_ == "ringing") state_ = "idle";
  }
  ring_suffix_.clear();
  at_->set_sreg(1, 0);
}

void Simulator::set_dtr(bool on) {
  bool was = dtr_;
  dtr_ = on;
  if (!was || on) return;
  event("DTR dropped");
  int mode = at_->dtr_mode();
  if (mode == 0) return;  // &D0: DTR is ignored
  if (voice_ && at_->fclass() == "8" && voice_->takes_input()) {
    // What the DTE wrote before DTR fell went out before the drop: on a real line it
    // is in the modem by now, here it may still wait in the pty (read at the line's
    // pace). The stream takes it first, so that none of it is read as a command.
    uint8_t buf[1024];
    ssize_t n;
    while (voice_->takes_input() && (n = read(master_, buf, sizeof buf)) > 0) at_->input(buf, size_t(n));
  }
  if (voice_ && voice_->dtr_dropped()) return;  // a family that ends only its stream on DTR
  if (mode == 1 && data_->online()) {
    data_->to_command_mode();  // &D1: a data call is held in command mode
    return;
  }
  if (at_->fclass() == "1" && c1_->in_call()) c1_->line_lost();
  end_call();  // &D2, &D3, and &D1 outside a data call: the call ends
  if (mode == 3) at_->reset();
}

void Simulator::keep_report(const FarEndReport& r) {
  last_report_ = r;
  far_pages_all_ += r.pages;
}

FarEndReport Simulator::report() const {
  if (far_) return far_->report();
  if (c2_->in_call()) return c2_->report();
  return last_report_;
}

// ---- the line clock -----------------------------------------------------------------

void Simulator::tick() {
  int16_t from_modem[kTickSamples];
  int16_t to_modem[kTickSamples];
  c1_->tx(from_modem, kTickSamples);
  if (voice_) voice_->tick_out(from_modem, kTickSamples);
  if (far_) {
    far_->rx(from_modem, kTickSamples);
    far_->tx(to_modem, kTickSamples);
  } else {
    std::memset(to_modem, 0, sizeof to_modem);
  }
  int16_t tone[kTickSamples];
  int n = dtmf_tx(tones_->tx, tone, kTickSamples);
  for (int i = 0; i < n; ++i) to_modem[i] = saturate(int32_t(to_modem[i]) + tone[i]);
  if (voice_) voice_->tick_in(to_modem, kTickSamples);
  c1_->rx(to_modem, kTickSamples);
  c2_->tick();
  samples_ += kTickSamples;
  if (clock_) *clock_ = line_ms();
  while (!timers_.empty() && timers_.begin()->first <= line_ms()) {
    auto fn = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    fn();
  }
}

// While the far end waits on the DTE (its next command, the rest of its page), or the
// DTE has not yet read what the modem told it, line time stands still: a program the machine starves of CPU must not find that the far
// end's timers ran out meanwhile. A real modem's DTE answers within milliseconds;
// what it may take longer for is its own affair, not the line's.
bool Simulator::held(int64_t now) {
  bool waits = false;
  int unread = 0;  // what the modem sent and the DTE has not read yet
  // A reply sent in pieces: the next piece waits until the DTE has read the
  // last, so that it comes as a piece of its own however late the DTE reads.
  const bool pieces = personality_.reply_delay_ms > 0 && !outq_.empty();
  if ((far_ || pieces) && ioctl(slave_, FIONREAD, &unread) == 0 && unread > 0) {
    waits = true;
  } else if (clock_ && ioctl(slave_, FIONREAD, &unread) == 0 && unread > 0) {
    // A DTE on the line's clock: its time stands still while it has not
    // read what the modem sent (a reply, a voice stream), so the line waits
    // for it and its time-outs and intervals are the line's own.
    waits = true;
  } else if (far_) {
    switch (c1_->dte_turn()) {
      case Class1Dce::DteTurn::Command:
        // at once: the far end may answer what the modem just did within a few ms, and
        // a DTE that takes longer in line time than a quick one would misses it. A
        // command to transmit held back for its pause lets the line run that pause.
        waits = !dte_spoke_ && c1_said(true) && early_in_.empty();
        break;
      case Class1Dce::DteTurn::Frame:
        waits = !dte_spoke_ && c1_said(false);
        break;
      case Class1Dce::DteTurn::PageData:
        waits = true;
        break;
      case Class1Dce::DteTurn::None:
        break;
    }
  } else if (c2_->in_call()) {
    // Class 2: after CONNECT the line waits for the DTE's DC2 or page data.
    waits = c2_->waits_on_dte();
  }
  if (!waits) {
    if (held_since_ >= 0 && opt_.log)
      std::fprintf(stderr, "modemsim: line runs on after %lld real ms\n", static_cast<long long>(now - held_since_));
    held_since_ = -1;
    return false;
  }
  if (held_since_ < 0) {
    held_since_ = now;
    if (opt_.log) std::fprintf(stderr, "modemsim: line waits on the DTE at %lld ms\n", static_cast<long long>(line_ms()));
  }
  return now - held_since_ < kMaxHoldMs;
}

// ---- the control socket -------------------------------------------------------------

void Simulator::accept_client() {
  int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  auto c = std::make_unique<Client>();
  c->fd = fd;
  clients_.push_back(std::move(c));
}

static void send_line(int fd, const std::string& s) {
  std::string l = s + "\n";
  size_t off = 0;
  int spins = 0;
  while (off < l.size() && spins < 100) {
    ssize_t n = write(fd, l.data() + off, l.size() - off);
    if (n > 0) {
      off += size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      ++spins;
      usleep(1000);
    } else {
      break;
    }
  }
}

void Simulator::read_client(Client& c) {
  char buf[512];
  ssize_t n = read(c.fd, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && errno == EAGAIN) return;
    close(c.fd);
    c.fd = -1;
    return;
  }
  c.in.append(buf, size_t(n));
  if (c.in.size() > 4096 && c.in.find('\n') == std::string::npos) {
    send_line(c.fd, "ERR line too long");
    c.in.clear();
    return;
  }
  size_t nl;
  while (c.wait.empty() && (nl = c.in.find('\n')) != std::string::npos) {
    std::string line = c.in.substr(0, nl);
    c.in.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string reply = control(line, c);
    if (!reply.empty()) send_line(c.fd, reply);
  }
}

std::string Simulator::status_line() {
  FarEndReport r = report();
  std::ostringstream o;
  o << "state=" << state_ << " class=" << at_->fclass() << " hook=" << (off_hook_ ? "off" : "on")
    << " dialled=" << no_spaces(dialled_) << " calls=" << calls_ << " rings=" << rings_
    << " far=" << (!r.started ? "none" : (r.done ? "done" : "running")) << " farstatus=" << r.status
    << " farpages=" << r.pages << " farpagesall=" << far_pages_all_ + (far_ || c2_->in_call() ? r.pages : 0) << " farrate=" << r.bit_rate << " farremote=" << no_spaces(r.remote_ident)
    << " dropped=" << dropped_ << " linems=" << line_ms() << " farturn=" << c1_->turn_round().state();
  if (voice_) o << voice_->status_fields();
  return o.str();
}

bool Simulator::wait_met(const std::string& cond) {
  if (cond == "farend") return report().done;
  if (cond == "idle") return state_ == "idle";
  if (cond == "call") return state_ == "call";
  if (cond == "offhook") return off_hook_;
  if (cond == "held") return !held_.empty();
  return voice_ && voice_->wait_met(cond);
}

// One handler per request; `arg` is the rest of the line after the request word.
namespace {

using Handler = std::string (Simulator::*)(const std::string& arg, Simulator::Client& c);

struct Request {
  const char* name;
  Handler fn;
};

}  // namespace

std::string Simulator::control(const std::string& line, Client& c) {
  static const Request kRequests[] = {
      {"LINES", &Simulator::req_lines},       {"DTR", &Simulator::req_dtr},
      {"SPEED", &Simulator::req_speed},
      {"STATUS", &Simulator::req_status},     {"EVENTS", &Simulator::req_events},
      {"RING", &Simulator::req_ring},         {"FAXSEND", &Simulator::req_faxsend},
      {"FAXRECV", &Simulator::req_faxrecv},   {"FARCLEAR", &Simulator::req_farclear},
      {"FARCAPS", &Simulator::req_farcaps},   {"REPLIES", &Simulator::req_replies},
      {"IDENT", &Simulator::req_ident},       {"DIAL", &Simulator::req_dial},
      {"DTMF", &Simulator::req_dtmf},         {"HANGUP", &Simulator::req_hangup},
      {"DATASEND", &Simulator::req_datasend}, {"DATARECV", &Simulator::req_datarecv},
      {"WAIT", &Simulator::req_wait},         {"QUIT", &Simulator::req_quit},
      {"GARBAGE", &Simulator::req_garbage},   {"FAULT", &Simulator::req_fault},
      {"FARPOLL", &Simulator::req_farpoll},   {"NOISE", &Simulator::req_noise},
      {"REFUSE", &Simulator::req_refuse},     {"RELEASE", &Simulator::req_release},
  };
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  cmd = upper(cmd);
  std::string arg;
  std::getline(in >> std::ws, arg);
  if (cmd.empty()) return "";
  for (const Request& r : kRequests)
    if (cmd == r.name) return (this->*r.fn)(arg, c);
  // The voice families' requests, and the answer to an unknown one.
  return voice_control(cmd, arg, c);
}

int Simulator::refusal(std::string_view line) {
  if (holding_) {
    if (held_.empty()) {
      held_ = std::string(line);
      event("held " + held_);
    }
    return 2;
  }
  std::string whole(line);
  for (auto& ch : whole) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  auto it = personality_.refusals.find(whole);
  if (it != personality_.refusals.end()) return it->second;
  return voice_ ? voice_->refusal(line) : 0;
}

// REFUSE on every personality (a voice family keeps its own list).
std::string Simulator::req_refuse(const std::string& arg, Client&) {
  return voice_ ? voice_->control("REFUSE", arg) : refuse_request(arg, &personality_.refusals);
}

std::string Simulator::req_lines(const std::string&, Client&) {
  bool dcd = state_ == "call";
  bool cts = at_->fclass() == "1" ? c1_->cts() : !voice_full_;
  return std::string("OK DTR=") + (dtr_ ? "1" : "0") + " DCD=" + (dcd ? "1" : "0") + " RI=" + (ri_ ? "1" : "0") +
         " CTS=" + (cts ? "1" : "0") + " DSR=1";
}

std::string Simulator::req_dtr(const std::string& arg, Client&) {
  if (arg != "0" && arg != "1") return "ERR DTR wants 0 or 1";
  set_dtr(arg == "1");
  return "OK";
}

// The DTE is about to change its port's speed. A pty does not say at which speed
// bytes came, and a starved simulator may read them only after the change: a voice
// stream, which loses bytes at another speed than its own, takes what is waiting
// now, at the speed it was written at.
std::string Simulator::req_speed(const std::string&, Client&) {
  uint8_t buf[1024];
  for (;;) {
    if (!voice_ || at_->fclass() != "8" || !voice_->takes_input()) break;
    size_t room = std::min(voice_->room(), sizeof buf);
    if (room == 0) break;
    ssize_t n = read(master_, buf, room);
    if (n <= 0) break;
    dte_spoke_ = true;
    at_->input(buf, size_t(n));
  }
  return "OK";
}

std::string Simulator::req_status(const std::string&, Client&) { return "OK " + status_line(); }

std::string Simulator::req_events(const std::string&, Client&) {
  std::string all;
  for (auto& e : events_) all += (all.empty() ? "" : ";") + e;
  events_.clear();
  return "OK " + all;
}

std::string Simulator::req_ring(const std::string& arg, Client&) {
  if (state_ != "idle") return "ERR line busy";
  std::istringstream a(arg);
  std::string number, name;
  a >> number;
  std::getline(a >> std::ws, name);
  ring_number_ = number;
  ring_name_ = name;
  ringing_ = true;
  state_ = "ringing";
  rings_left_ = 10;
  at_->set_sreg(1, 0);
  event("ringing" + (number.empty() ? std::string() : " from " + number));
  ring_once();
  return "OK";
}

std::string Simulator::req_faxsend(const std::string& arg, Client&) {
  if (arg.empty()) return "ERR file name missing";
  if (access(arg.c_str(), R_OK) != 0) return "ERR cannot read " + arg;
  job_.send_file = arg;
  return "OK";
}

std::string Simulator::req_faxrecv(const std::string& arg, Client&) {
  if (arg.empty()) return "ERR file name missing";
  job_.recv_file = arg;
  return "OK";
}

std::string Simulator::req_farclear(const std::string&, Client&) {
  job_ = FarEndJob();
  return "OK";
}

// FARCAPS <modems> [ecm] [normal]: modems a list of v27,v29,v17
std::string Simulator::req_farcaps(const std::string& arg, Client&) {
  std::istringstream a(arg);
  std::string w;
  int modems = 0;
  bool ecm = false, fine = true;
  while (a >> w) {
    std::string lw = upper(w);
    if (lw == "ECM") {
      ecm = true;
      continue;
    }
    if (lw == "NORMAL") {
      fine = false;
      continue;
    }
    std::istringstream list(lw);
    std::string m;
    while (std::getline(list, m, ',')) {
      if (m == "V27") modems |= 1;
      else if (m == "V29") modems |= 2;
      else if (m == "V17") modems |= 4;
      else return "ERR unknown modem " + m;
    }
  }
  if (modems == 0) return "ERR no modem given";
  job_.modems = modems;
  job_.ecm = ecm;
  job_.fine = fine;
  return "OK";
}

// REPLIES <chunk> <delay ms>: replies reach the DTE in pieces, each after a delay
std::string Simulator::req_replies(const std::string& arg, Client&) {
  std::istringstream a(arg);
  long chunk = -1, delay = -1;
  a >> chunk >> delay;
  if (chunk < 0 || chunk > 4096 || delay < 0 || delay > 10000) return "ERR REPLIES <chunk> <delay ms>";
  personality_.reply_chunk = size_t(chunk);
  personality_.reply_delay_ms = int(delay);
  return "OK";
}

std::string Simulator::req_ident(const std::string& arg, Client&) {
  job_.ident = arg.substr(0, 20);
  return "OK";
}

std::string Simulator::req_dial(const std::string& arg, Client&) {
  static const std::pair<const char*, DialOutcome> kOutcomes[] = {
      {"ANSWER", DialOutcome::Answer},         {"BUSY", DialOutcome::Busy},
      {"NOANSWER", DialOutcome::NoAnswer},     {"NOCARRIER", DialOutcome::NoCarrier},
      {"NODIALTONE", DialOutcome::NoDialtone},
  };
  std::string o = upper(arg);
  for (auto& [name, outcome] : kOutcomes)
    if (o == name) {
      outcome_ = outcome;
      return "OK";
    }
  return "ERR outcome is one of answer busy noanswer nocarrier nodialtone";
}

std::string Simulator::req_dtmf(const std::string& arg, Client&) {
  for (char d : arg)
    if (!std::strchr("0123456789*#ABCD", d)) return "ERR bad digit";
  if (state_ != "call") return "ERR no call";
  dtmf_tx_put(tones_->tx, arg.c_str(), int(arg.size()));
  event("touch-tones " + arg);
  return "OK";
}

std::string Simulator::req_hangup(const std::string&, Client&) {
  if (state_ == "ringing") {
    stop_ringing();
    event("caller hung up");
    return "OK";
  }
  if (state_ == "idle") return "OK";
  event("far end hung up");
  if (far_) {
    far_->terminate();
    keep_report(far_->report());
    far_.reset();
  }
  if (c1_->in_call()) c1_->line_lost();
  if (c2_->in_call()) c2_->far_hangup();
  if (data_->busy()) data_->far_hangup();
  state_ = "idle";
  off_hook_ = false;
  return "OK";
}

std::string Simulator::req_datasend(const std::string& arg, Client&) {
  if (!data_->in_call()) return "ERR no data call";
  std::string bytes;
  if (!unescape(arg, &bytes)) return "ERR bad escape";
  data_->far_send(bytes);
  return "OK";
}

std::string Simulator::req_datarecv(const std::string&, Client&) {
  return "OK " + escape(data_->take_received());
}

std::string Simulator::req_wait(const std::string& arg, Client& c) {
  std::istringstream a(arg);
  std::string what;
  long ms = 0;
  a >> what >> ms;
  if (what.empty() || ms <= 0 || ms > 600000) return "ERR WAIT <farend|idle|call|offhook> <ms>";
  if (wait_met(what)) return "OK " + status_line();
  c.wait = what;
  c.wait_deadline = real_ms() + ms;
  return "";
}

// FARPOLL <off|offered|always>: the calling Class 1 far end turns round after its last
// page to poll the DTE: never, when the DTE's DIS offers a document to poll, or always.
std::string Simulator::req_farpoll(const std::string& arg, Client&) {
  static const std::pair<const char*, TurnRound::Mode> kModes[] = {
      {"OFF", TurnRound::Mode::Off}, {"OFFERED", TurnRound::Mode::Offered}, {"ALWAYS", TurnRound::Mode::Always}};
  for (auto& [name, mode] : kModes)
    if (upper(arg) == name) {
      c1_->turn_round().set_mode(mode);
      return "OK";
    }
  return "ERR FARPOLL <off|offered|always>";
}

// GARBAGE bytes: the modem sends the DTE these bytes (escapes as DATASEND) at once,
// in whatever it is doing, as a noisy or broken modem would.
std::string Simulator::req_garbage(const std::string& arg, Client&) {
  std::string bytes;
  if (arg.empty() || !unescape(arg, &bytes)) return "ERR GARBAGE <bytes>";
  c1_to_dte(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  event("garbage to the DTE");
  return "OK";
}

// FAULT <hangup|dtr|garbage|xoff> <line ms>: the far end hangs up, the line drops as if
// DTR fell, the modem sends noise, or it sends XOFF and holds it (alive otherwise) until
// the call is over, this much line time from now, if a call is still up.
// Line time keeps such a fault at the same point of the call however busy the machine.
// FAULT <kind> at <frame> [line ms]: the same at a phase of the fax protocol: once the
// call's next T.30 frame of that name (DIS, DCS, CFR, MPS, EOP, MCF, DCN ...) is sent or
// taken (and ms of line time later). Class 1: the far end's frames; Class 2: the points
// of the exchange the modem models. An armed phase fault lasts until its frame comes.
// FAULT hold at <frame> [count]: from the count-th such frame on (1 by default) the
// modem takes the DTE's command lines without answering them, until RELEASE.
std::string Simulator::req_fault(const std::string& arg, Client&) {
  static const char* kUsage =
      "ERR FAULT <hangup|dtr|garbage|xoff> <line ms> | <kind> at <frame> [line ms] | hold at <frame> [count]";
  std::istringstream a(arg);
  std::string kind, word;
  long ms = -1;
  a >> kind >> word;
  kind = upper(kind);
  if (kind != "HANGUP" && kind != "DTR" && kind != "GARBAGE" && kind != "XOFF" && kind != "HOLD") return kUsage;
  if (kind == "HOLD" && upper(word) != "AT") return kUsage;
  if (upper(word) == "AT") {
    PhaseFault f{kind, "", 0};
    a >> f.frame;
    if (!(a >> ms)) ms = kind == "HOLD" ? 1 : 0;
    f.frame = upper(f.frame);
    if (f.frame.empty() || ms < 0 || ms > 600000) return kUsage;
    if (kind == "HOLD") {
      if (ms < 1) return kUsage;
      f.count = int(ms);  // the frame's count-th time, not a delay
    } else {
      f.ms = ms;
    }
    phase_faults_.push_back(f);
    return "OK";
  }
  std::istringstream w(word);
  if (!(w >> ms) || ms < 0 || ms > 600000) return kUsage;
  after(ms, [this, kind] { fault_now(kind); });
  return "OK";
}

void Simulator::fault_now(const std::string& kind) {
  if (state_ != "call") return;
  Client none;
  event("fault " + kind + " at " + std::to_string(line_ms()) + " ms");
  if (kind == "HANGUP") req_hangup("", none);
  else if (kind == "GARBAGE") req_garbage("\\x00\\xff\\x10\\x03ERR\\xf0OR\\r\\n\\x13\\x11junk\\x10\\x10\\x18", none);
  else if (kind == "XOFF") {
    // said at once under page data, else with the first page data that comes;
    // a voice play is held from now until it ends
    xoff_ = true;
    xoff_held_ = true;
    flow_check();
    voice_flow();
  } else {
    if (c2_->in_call()) c2_->line_lost();  // a Class 2 modem reports the lost call
    set_dtr(false);
    dtr_ = true;  // the DTE did not drop it: the line did
  }
}

// RELEASE: a hold ends, or one armed is taken back; the command line it kept
// stays unanswered (a DTE that still waits times out), the next ones are
// answered again.
std::string Simulator::req_release(const std::string&, Client&) {
  const size_t armed = phase_faults_.size();
  std::erase_if(phase_faults_, [](const PhaseFault& f) { return f.kind == "HOLD"; });
  if (!holding_ && armed == phase_faults_.size()) return "ERR no hold";
  if (holding_) event("released " + held_);
  holding_ = false;
  held_.clear();
  return "OK";
}

// Runs from inside the far end's engine: the fault itself waits for the line clock's
// timers, never tearing the far end down under its own call.
void Simulator::phase(const std::string& frame) {
  for (auto it = phase_faults_.begin(); it != phase_faults_.end();) {
    if (it->frame != frame || --it->count > 0) {
      ++it;
      continue;
    }
    std::string kind = it->kind;
    event("frame " + frame + ": fault " + kind + " armed");
    // A hold starts at the frame itself: what the modem is saying then still
    // reaches the DTE, the DTE's next command line does not get an answer.
    if (kind == "HOLD") holding_ = true;
    else after(it->ms, [this, kind] { fault_now(kind); });
    it = phase_faults_.erase(it);
  }
}

std::unique_ptr<AudioFarEnd> Simulator::new_far_end(bool calling) {
  auto far = std::make_unique<AudioFarEnd>(calling, job_, opt_.log);
  far->on_frame = [this](const std::string& frame) { phase(frame); };
  return far;
}

// NOISE <start> <length> [pages]: line noise under the next pages (1 by default) the
// modem receives for the DTE: from data byte start on, every fourth byte of length
// bytes is damaged. `NOISE 0 0` takes it back.
std::string Simulator::req_noise(const std::string& arg, Client&) {
  std::istringstream a(arg);
  long start = -1, length = -1;
  int pages = 1;
  a >> start >> length;
  if (!(a >> pages)) pages = 1;
  if (start < 0 || length < 0 || pages < 1) return "ERR NOISE <start> <length> [pages]";
  c1_->noise().set(start, length, pages);
  c2_->noise().set(start, length, pages);
  return "OK";
}

std::string Simulator::req_quit(const std::string&, Client&) {
  quit_ = true;
  return "OK";
}

// ---- the loop -----------------------------------------------------------------------

int64_t ticks_due(int64_t base, double tick_ms, int64_t now) { return int64_t(double(now - base) / tick_ms); }

// The next tick falls due at the first whole real ms at or after its time. A wait
// rounded down came back before the tick was due and spun on poll(0) for the
// rest of that ms, tick after tick: a line doing nothing took a sixth of a core,
// and twenty of them on a loaded machine starved everything else.
int tick_wait_ms(int64_t base, int64_t ticks, double tick_ms, int64_t now, int cap) {
  int64_t next = base + int64_t(std::ceil(double(ticks + 1) * tick_ms));
  while (next > now && ticks_due(base, tick_ms, next) <= ticks) ++next;  // rounding of the division
  return int(std::clamp<int64_t>(next - now, 0, cap));
}

int Simulator::run() {
  const double tick_real_ms = 20.0 / opt_.speed;
  int64_t base = real_ms();
  int64_t ticks = 0;
  while (!quit_) {
    int64_t now = real_ms();
    int64_t due = ticks_due(base, tick_real_ms, now);
    if (due - ticks > 50) {  // we fell behind (a slow machine): let the line clock slip
      base = now - int64_t(double(ticks) * tick_real_ms);
      due = ticks + 50;
    }
    // Catching up after a stall, what falls due goes out at its own line time,
    // not after the whole burst of ticks.
    while (ticks < due && !held(now)) {
      tick();
      ++ticks;
      pump_in();
      pump_out();
    }
    if (held(now)) base = now - int64_t(double(ticks) * tick_real_ms);  // no burst once the DTE acts
    pump_out();

    // the control clients: finished waits, closed sockets
    for (auto& c : clients_) {
      if (c->fd < 0 || c->wait.empty()) continue;
      if (wait_met(c->wait)) {
        c->wait.clear();
        send_line(c->fd, "OK " + status_line());
      } else if (now >= c->wait_deadline) {
        c->wait.clear();
        send_line(c->fd, "ERR timeout " + status_line());
      }
    }
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](auto& c) { return c->fd < 0; }),
                   clients_.end());

    std::vector<pollfd> fds;
    fds.push_back({master_, short(input_room() > 0 && early_in_.empty() ? POLLIN : 0), 0});
    if (!outq_.empty() && outq_.front().first <= line_ms()) fds[0].events |= POLLOUT;
    if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
    for (auto& c : clients_) fds.push_back({c->fd, POLLIN, 0});
    int timeout = tick_wait_ms(base, ticks, tick_real_ms, real_ms(), 50);
    int r = poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno != EINTR) return 1;
    if (r <= 0) continue;
    // A reply due now (an answered command line) goes out in this pass.
    if (fds[0].revents & (POLLIN | POLLOUT)) {
      if (fds[0].revents & POLLIN) pump_in();
      pump_out();
    }
    size_t i = 1;
    if (listen_ >= 0) {
      if (fds[i].revents & POLLIN) accept_client();
      ++i;
    }
    for (size_t k = 0; i < fds.size() && k < clients_.size(); ++i, ++k)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) read_client(*clients_[k]);
  }
  pump_out();
  return 0;
}

}  // namespace modemsim
