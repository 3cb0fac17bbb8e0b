// Class 1 DCE on spandsp's T.31 engine.
#include "modemsim/class1.h"

#include <cstring>
#include <string>
#include <vector>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace modemsim {

struct Class1Dce::Impl {
  t31_state_t* t31 = nullptr;
};

namespace {

int at_tx(at_state_t*, void* user, const uint8_t* buf, size_t len) {
  static_cast<Class1Dce*>(user)->on_output(buf, len);
  return 0;
}

int control(t31_state_t*, void* user, int op, const char* num) {
  static_cast<Class1Dce*>(user)->on_control(op, num);
  return 0;
}

}  // namespace

Class1Dce::Class1Dce(Line& line, bool log) : impl_(new Impl), line_(line) {
  impl_->t31 = t31_init(nullptr, at_tx, this, control, this, nullptr, nullptr);
  t31_set_transmit_on_idle(impl_->t31, 1);
  impl_->t31->at_state.p.echo = 0;
  if (log) {
    span_log_set_level(t31_get_logging_state(impl_->t31), SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_FLOW);
    span_log_set_tag(t31_get_logging_state(impl_->t31), "T31");
  }
}

Class1Dce::~Class1Dce() {
  // t31_free leaves the receive queue that t31_init made
  if (impl_->t31->rx_queue) queue_free(impl_->t31->rx_queue);
  impl_->t31->rx_queue = nullptr;
  t31_free(impl_->t31);
}

void Class1Dce::on_output(const uint8_t* buf, size_t len) {
  if (heard_) heard_->append(reinterpret_cast<const char*>(buf), len);
  std::string out = turn_round_.to_dte(buf, len);
  noisy(out);
  line_.c1_to_dte(reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

// Page data from a high-speed modem reception (a page, or the training check before it)
// passes the line noise on its way to the DTE; each reception is one page to it.
void Class1Dce::noisy(std::string& out) {
  int m = impl_->t31->modem;
  bool fast = m == FAX_MODEM_V17_RX || m == FAX_MODEM_V27TER_RX || m == FAX_MODEM_V29_RX;
  if (fast && !fast_rx_) noise_.begin();
  if (!fast && fast_rx_ && !noise_.ended()) noise_.end_page();
  fast_rx_ = fast;
  if (!fast || noise_.ended()) return;
  noise_.apply(reinterpret_cast<uint8_t*>(out.data()), out.size());
  if (noise_.ended()) noise_.end_page();
}

void Class1Dce::on_control(int op, const char* num) {
  switch (op) {
    case AT_MODEM_CONTROL_CALL:
      call_ = true;
      turn_round_.new_call();
      line_.c1_dial(num ? num : "");
      break;
    case AT_MODEM_CONTROL_ANSWER:
      call_ = true;
      turn_round_.new_call();
      line_.c1_answer();
      break;
    case AT_MODEM_CONTROL_HANGUP:
    case AT_MODEM_CONTROL_ONHOOK:
      if (call_) line_.c1_hangup();
      call_ = false;
      break;
    case AT_MODEM_CONTROL_CTS:
      cts_ = reinterpret_cast<intptr_t>(num) != 0;
      break;
    default:
      break;
  }
}

void Class1Dce::sync_profile(AtEngine& at) {
  at_state_t& s = impl_->t31->at_state;
  s.p.echo = 0;  // our AT layer echoes; the T.31 interpreter never does
  // spandsp's result code format: 0 none, 1 words, 2 numbers
  s.p.verbose = 1;
  s.p.result_code_format = at.quiet() ? 0 : (at.verbose() ? 1 : 2);
  s.fclass_mode = 1;
  for (int r = 0; r < 100; ++r) s.p.s_regs[r] = uint8_t(at.sreg(r));
}

Verdict Class1Dce::command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) {
  if (cmd.rfind("+FCLASS=", 0) == 0) {
    impl_->t31->at_state.fclass_mode = 1;
    return Verdict::Ok;
  }
  char c = cmd.empty() ? 0 : cmd[0];
  bool mine = c == 'D' || c == 'A' || c == 'O' || (c == 'H' && call_) || cmd.rfind("+F", 0) == 0;
  if (!mine) return Verdict::NotMine;
  sync_profile(at);
  std::string line = "AT" + std::string(cmd) + std::string(rest) + "\r";
  *took_rest = true;
  // a call starts when the interpreter asks the line to dial or answer (on_control)
  t31_at_rx(impl_->t31, line.data(), int(line.size()));
  // t31 has answered (or will answer) with its own result codes.
  return Verdict::Handed;
}

bool Class1Dce::takes_input() const {
  return call_ || impl_->t31->at_state.at_rx_mode != AT_MODE_ONHOOK_COMMAND;
}

void Class1Dce::input(const uint8_t* data, size_t len) {
  if (impl_->t31->at_state.at_rx_mode == AT_MODE_HDLC) turn_round_.from_dte(data, len);
  t31_at_rx(impl_->t31, reinterpret_cast<const char*>(data), int(len));
}

void Class1Dce::reset() {
  if (call_) {
    t31_call_event(impl_->t31, AT_CALL_EVENT_HANGUP);
    line_.c1_hangup();
  }
  call_ = false;
  at_set_at_rx_mode(&impl_->t31->at_state, AT_MODE_ONHOOK_COMMAND);
  impl_->t31->at_state.fclass_mode = 0;
}

void Class1Dce::call_event(int event) {
  t31_call_event(impl_->t31, event);
  if (event == AT_CALL_EVENT_BUSY || event == AT_CALL_EVENT_NO_ANSWER || event == AT_CALL_EVENT_NO_DIALTONE ||
      event == AT_CALL_EVENT_HANGUP)
    call_ = impl_->t31->at_state.at_rx_mode != AT_MODE_ONHOOK_COMMAND;
}

void Class1Dce::no_carrier() {
  at_state_t* s = &impl_->t31->at_state;
  t31_call_event(impl_->t31, AT_CALL_EVENT_HANGUP);
  at_set_at_rx_mode(s, AT_MODE_ONHOOK_COMMAND);
  at_put_response_code(s, AT_RESPONSE_CODE_NO_CARRIER);
  call_ = false;
}

// A modem that loses the line under a call loses its carrier: it says NO CARRIER and is
// back on hook, whatever it was doing. spandsp's T.31 tells only a DTE that waits for a
// result; one that sends page data or reads a frame must hear it too, or it waits out
// its timers on a dead line.
void Class1Dce::line_lost() {
  std::string said;
  heard_ = &said;
  t31_call_event(impl_->t31, AT_CALL_EVENT_HANGUP);
  heard_ = nullptr;
  at_state_t* s = &impl_->t31->at_state;
  if (said.find("NO CARRIER") == std::string::npos) {
    at_set_at_rx_mode(s, AT_MODE_ONHOOK_COMMAND);
    at_put_response_code(s, AT_RESPONSE_CODE_NO_CARRIER);
  }
  if (call_) line_.c1_hangup();
  call_ = false;
}

void Class1Dce::tx(int16_t* amp, int len) {
  int n = t31_tx(impl_->t31, amp, len);
  if (n < len) std::memset(amp + n, 0, sizeof(int16_t) * size_t(len - n));
}

void Class1Dce::rx(const int16_t* amp, int len) {
  std::vector<int16_t> buf(amp, amp + len);
  t31_rx(impl_->t31, buf.data(), len);
}

size_t Class1Dce::room() const {
  const t31_state_t* s = impl_->t31;
  if (!takes_input()) return 256;
  if (s->tx.holding) return 0;
  int fill = (s->tx.in_bytes - s->tx.out_bytes + T31_TX_BUF_LEN) % T31_TX_BUF_LEN;
  int free = T31_TX_BUF_LEN - fill - 64;
  return free > 0 ? size_t(free) : 0;
}

Class1Dce::DteTurn Class1Dce::dte_turn() const {
  if (!call_) return DteTurn::None;
  const t31_state_t* s = impl_->t31;
  switch (s->at_state.at_rx_mode) {
    case AT_MODE_OFFHOOK_COMMAND:
      return DteTurn::Command;
    case AT_MODE_HDLC:
      return DteTurn::Frame;
    case AT_MODE_STUFFED:  // the buffer ran dry before the DTE's DLE ETX
      return !s->tx.final && s->tx.in_bytes == s->tx.out_bytes ? DteTurn::PageData : DteTurn::None;
    default:
      return DteTurn::None;
  }
}

bool Class1Dce::carrier() const {
  return call_ && impl_->t31->at_state.at_rx_mode != AT_MODE_ONHOOK_COMMAND;
}

}  // namespace modemsim
