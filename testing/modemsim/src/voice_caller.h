// The scripted party at the far end of a voice call: it says WAV files, presses
// touch-tones in band, stays silent, turns into a fax machine, or hangs up (and the
// exchange then plays busy and dial tone). It also listens: the touch-tones the modem
// sends are collected, and what it heard can be kept as a WAV file.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modemsim/at_engine.h"
#include "modemsim/far_end.h"
#include "voice_audio.h"

struct dtmf_tx_state_s;
struct dtmf_rx_state_s;

namespace modemsim {

struct CallerStep {
  enum Kind { Say, Tones, Silence, WaitBeep, WaitRecord, Fax, Hangup, Data, WaitPlay } kind = Silence;
  std::string text;               // the WAV's path, or the digits
  int64_t ms = 0;                 // silence, or the longest wait for a beep
  std::vector<int16_t> audio;     // the WAV at 8000 Hz, read when the step is made
};

// Parses one step ("say f.wav", "tones 12#", "silence 500", "wait 300", "wait beep",
// "wait record", "fax", "hangup", "data"); false with a reason for anything else.
bool parse_caller_step(const std::string& text, CallerStep* out, std::string* error);

class Caller {
 public:
  Caller(const FarEndJob& job, bool log, std::function<void(const std::string&)> event);
  ~Caller();
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  void set_script(std::deque<CallerStep> steps) { script_ = std::move(steps); }
  void add_step(CallerStep step) { script_.push_back(std::move(step)); }
  void start();        // the call is up: the script runs from its first step
  void hang_up();      // gone: the exchange plays busy, then dial tone
  void stop();         // the call is over (or handed to a fax class)
  // Adds what the caller (or the exchange) sends in this tick; `modem` is what it hears,
  // `modem_tones` how many tones the modem has sent to their end; `recording`: a record
  // stream runs, `playing`: a play stream runs that the DTE has begun to feed.
  void tick(int16_t* amp, int len, const int16_t* modem, int modem_tones, bool recording, bool playing = false);
  void set_heard_file(std::unique_ptr<WavWriter> w) { heard_file_ = std::move(w); }

  bool active() const { return active_; }
  bool gone() const { return gone_; }
  bool data() const { return data_; }  // a data modem: its calling tone, then a data call
  bool script_done() const { return active_ && !gone_ && !running_step_ && script_.empty(); }
  const std::string& heard() const { return heard_; }
  void clear_heard() { heard_.clear(); }
  void on_heard_digit(char d) { if (heard_.size() < 256) heard_ += d; }
  const char* state() const;

 private:
  void next_step(int modem_tones);

  const FarEndJob& job_;  // the simulator's, as the control socket last set it
  bool log_;
  std::function<void(const std::string&)> event_;
  std::deque<CallerStep> script_;
  CallerStep cur_;
  bool running_step_ = false, active_ = false, gone_ = false, data_ = false;
  int64_t step_samples_ = 0, pos_ = 0, gone_pos_ = 0;
  int beeps_used_ = -1;  // modem tones already waited for (a beep during earlier steps counts)
  dtmf_tx_state_s* keys_ = nullptr;
  dtmf_rx_state_s* ears_ = nullptr;
  std::unique_ptr<AudioFarEnd> fax_;
  std::unique_ptr<WavWriter> heard_file_;
  std::string heard_;
};

}  // namespace modemsim
