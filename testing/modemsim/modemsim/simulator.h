// The simulated modem as a whole: a pseudo-terminal for the DTE, the AT layer, the
// fax classes, the far end of the line, and the control socket that offers the modem
// control lines and scripts the far end. One thread, one poll loop; the line runs on
// its own clock (8000 samples a second) paced at a speed factor against real time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modemsim/adaptive.h"
#include "modemsim/at_engine.h"
#include "modemsim/class1.h"
#include "modemsim/class2.h"
#include "modemsim/data.h"
#include "modemsim/far_end.h"
#include "modemsim/voice.h"

namespace modemsim {

struct SimOptions {
  std::string link;            // stable name of the DTE's end (a symlink to the pty slave)
  std::string control;         // control socket; empty: link + ".ctl"
  double speed = 1.0;          // line time runs this many times faster than real time
  std::string personality = "fax";
  bool log = false;            // protocol trace to stderr
  int model = 0;               // --model: the variant of a voice family, the vendor number of its chipset (0: none)
  std::string clock;           // --clock: a file that holds the line time (see README.md)
};

// The line clock: a tick (20 ms of line time) every tick_ms real ms from base.
// How many ticks have fallen due by now (real ms), and how long to wait, at
// most cap ms, before the tick after the first `ticks` falls due: never 0
// while it is not yet due, so a line that waits sleeps rather than spins.
int64_t ticks_due(int64_t base, double tick_ms, int64_t now);
int tick_wait_ms(int64_t base, int64_t ticks, double tick_ms, int64_t now, int cap);

class Simulator : public AtHost,
                  public Class1Dce::Line,
                  public Class2Dce::Line,
                  public DataDce::Line,
                  public VoiceModem::Line {
 public:
  explicit Simulator(SimOptions options);
  ~Simulator() override;
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool open(std::string* error);
  int run();  // until QUIT on the control socket or request_stop()
  void request_stop() { quit_ = true; }
  const std::string& slave_name() const { return slave_name_; }

  // AtHost
  void to_dte(std::string_view bytes) override;
  void line_log(std::string_view what) override;
  CommandHandler* handler_for_class(const std::string& fclass) override;
  void hook(bool off) override;
  // Class1Dce::Line
  void c1_to_dte(const uint8_t* data, size_t len) override;
  void c1_dial(const std::string& number) override;
  void c1_answer() override;
  void c1_hangup() override;
  // Class2Dce::Line
  void c2_to_dte(std::string_view bytes) override { to_dte(bytes); }
  int64_t c2_now_ms() const override { return line_ms(); }
  void c2_after(int64_t line_ms, std::function<void()> fn) override { after(line_ms, std::move(fn)); }
  DialOutcome c2_dial(const std::string& number) override;
  const FarEndJob& c2_job() const override { return job_; }
  void c2_call_state(bool in_call) override;
  void c2_phase(const char* frame) override { phase(frame); }
  // DataDce::Line
  void data_to_dte(std::string_view bytes) override { to_dte(bytes); }
  int64_t data_now_ms() const override { return line_ms(); }
  void data_after(int64_t line_ms, std::function<void()> fn) override { after(line_ms, std::move(fn)); }
  DialOutcome data_dial(const std::string& number) override;
  bool data_answer() override;
  void data_call_state(bool in_call) override;
  void data_event(const std::string& what) override { event(what); }
  // AtHost, for the voice families (simulator_voice.cpp)
  CommandHandler* family_commands() override { return voice_ ? static_cast<CommandHandler*>(voice_.get()) : adaptive_.get(); }
  int refusal(std::string_view line) override;
  // VoiceModem::Line
  void v_to_dte(std::string_view bytes) override { to_dte(bytes); }
  int64_t v_now_ms() const override { return line_ms(); }
  void v_after(int64_t line_ms, std::function<void()> fn) override { after(line_ms, std::move(fn)); }
  DialOutcome v_dial(const std::string& number) override;
  bool v_answer() override;
  void v_call_state(bool up) override;
  bool v_call_up() const override { return state_ == "call"; }
  bool v_ringing() const override { return state_ == "ringing"; }
  void v_event(const std::string& what) override { event(what); }
  const FarEndJob& v_job() const override { return job_; }
  unsigned v_dte_speed() const override;

 public:
  struct Client {
    int fd = -1;
    std::string in;
    std::string wait;         // condition being waited for, empty when none
    int64_t wait_deadline = 0;  // real ms
  };

 private:

  int64_t line_ms() const { return samples_ / 8; }
  void after(int64_t line_ms_delay, std::function<void()> fn);
  void tick();
  bool held(int64_t now);
  int64_t held_since_ = -1;
  int64_t c1_result_ms_ = -1;  // line ms of the Class 1 modem's last final result
  std::string early_in_;        // a command to transmit that waits for its pause
  bool c1_early_transmit(const std::string& bytes) const;
  std::string c1_tail_;     // the last bytes the Class 1 modem sent the DTE
  bool dte_spoke_ = false;  // the DTE sent bytes since the modem's last words
  bool c1_said(bool final_result) const;  // real ms since the line clock waits on the DTE, -1 when it runs
  void pump_in();
  void pump_out();
  void accept_client();
  void read_client(Client& c);
  std::string control(const std::string& line, Client& c);
  // the control requests, one each (control() holds the table of names)
  std::string req_lines(const std::string& arg, Client& c);
  std::string req_dtr(const std::string& arg, Client& c);
  std::string req_speed(const std::string& arg, Client& c);
  std::string req_status(const std::string& arg, Client& c);
  std::string req_events(const std::string& arg, Client& c);
  std::string req_ring(const std::string& arg, Client& c);
  std::string req_faxsend(const std::string& arg, Client& c);
  std::string req_faxrecv(const std::string& arg, Client& c);
  std::string req_farclear(const std::string& arg, Client& c);
  std::string req_farcaps(const std::string& arg, Client& c);
  std::string req_replies(const std::string& arg, Client& c);
  std::string req_ident(const std::string& arg, Client& c);
  std::string req_dial(const std::string& arg, Client& c);
  std::string req_dtmf(const std::string& arg, Client& c);
  std::string req_hangup(const std::string& arg, Client& c);
  std::string req_datasend(const std::string& arg, Client& c);
  std::string req_datarecv(const std::string& arg, Client& c);
  std::string req_wait(const std::string& arg, Client& c);
  std::string req_quit(const std::string& arg, Client& c);
  std::string req_garbage(const std::string& arg, Client& c);
  std::string req_fault(const std::string& arg, Client& c);
  // A fault now (hangup, dtr or garbage), if a call is up.
  void fault_now(const std::string& kind);
  // The call reached a T.30 frame (the far end's, or the Class 2 modem's
  // modelled exchange): faults armed for it go off.
  void phase(const std::string& frame);
  struct PhaseFault {
    std::string kind, frame;
    int64_t ms = 0;  // line time after the frame
    int count = 1;   // a hold: at the count-th such frame
  };
  std::vector<PhaseFault> phase_faults_;
  // FAULT hold: from its frame on the modem takes the DTE's command lines without
  // answering them, until RELEASE; held_ names the first line it kept.
  bool holding_ = false;
  std::string held_;
  std::string req_release(const std::string& arg, Client& c);
  std::unique_ptr<AudioFarEnd> new_far_end(bool calling);
  std::string req_noise(const std::string& arg, Client& c);
  std::string req_refuse(const std::string& arg, Client& c);
  std::string req_farpoll(const std::string& arg, Client& c);
  bool wait_met(const std::string& cond);
  // The line goes off hook to dial, or answers a ringing call ("data", "voice" in the events).
  DialOutcome begin_dial(const std::string& number, const char* kind);
  bool answer_ringing(const char* kind, const char* state);
  // The voice family's requests after the common ones (simulator_voice.cpp).
  std::string voice_control(const std::string& cmd, const std::string& arg, Client& c);
  std::string status_line();
  void ring_once();
  void stop_ringing();
  const char* idle_state() const;
  void end_call();
  void set_dtr(bool on);
  FarEndReport report() const;
  // Keeps the report of a far-end session that ended.
  void keep_report(const FarEndReport& r);
  size_t input_room();
  void flow_check();
  void voice_flow();
  bool xoff_ = false;
  bool xoff_held_ = false;  // a fault: XOFF held until the call is over
  bool voice_full_ = false;  // a play's buffer is full: CTS off (and XOFF sent with XON/XOFF flow)
  bool voice_xoff_ = false;  // XOFF said to a play (its buffer full, or a held XOFF), not yet XON

  SimOptions opt_;
  Personality personality_;
  std::unique_ptr<AtEngine> at_;
  std::unique_ptr<Class1Dce> c1_;
  std::unique_ptr<Class2Dce> c2_;
  std::unique_ptr<DataDce> data_;
  std::unique_ptr<VoiceModem> voice_;  // only for the voice families
  std::unique_ptr<AdaptiveAnswer> adaptive_;  // only for the data/fax family
  std::string ring_suffix_;            // a distinctive ring's code
  std::unique_ptr<AudioFarEnd> far_;
  FarEndReport last_report_;
  int far_pages_all_ = 0;  // pages of every far-end session that ended
  FarEndJob job_;
  DialOutcome outcome_ = DialOutcome::Answer;
  struct Tones;
  std::unique_ptr<Tones> tones_;  // touch-tones the far end presses

  int master_ = -1, slave_ = -1, listen_ = -1;
  volatile int64_t* clock_ = nullptr;  // --clock: the line time, shared with the DTE
  std::string slave_name_, control_path_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::deque<std::pair<int64_t, std::string>> outq_;
  size_t out_bytes_ = 0, dropped_ = 0;
  std::multimap<int64_t, std::function<void()>> timers_;
  int64_t samples_ = 0;
  bool quit_ = false;

  // call and line state
  bool dtr_ = true, ri_ = false, off_hook_ = false;
  bool ringing_ = false;
  int rings_left_ = 0, rings_ = 0, calls_ = 0;
  std::string ring_number_, ring_name_, dialled_;
  std::string state_ = "idle";
  std::vector<std::string> events_;
  void event(const std::string& e);
};

}  // namespace modemsim
