// The scripted caller of a voice call and what it hears.
#include "voice_caller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace modemsim {

namespace {
constexpr int64_t kBusyMs = 4000;          // busy tone after the caller hung up, then dial tone
constexpr int64_t kLongestWaitMs = 600000;

// Leaves *ms unchanged when the text is refused.
bool parse_ms(const std::string& s, int64_t* ms) {
  int v = 0;
  if (!parse_int(s, &v) || v > kLongestWaitMs) return false;
  *ms = v;
  return true;
}

// Callback of the DTMF detector; user is the Caller that the constructor registered. It passes on
// digits one at a time, in order.
void heard_digits(void* user, const char* digits, int len) {
  auto* c = static_cast<Caller*>(user);
  for (int i = 0; i < len; ++i) c->on_heard_digit(digits[i]);
}
}  // namespace

// The first word is the verb, in any case; the rest of the line is its argument. *out is written
// only when the whole step was accepted.
bool parse_caller_step(const std::string& text, CallerStep* out, std::string* error) {
  std::istringstream in(text);
  std::string verb, a;
  in >> verb;
  // Takes the whole rest of the line, so a file path may contain spaces.
  std::getline(in >> std::ws, a);
  while (!a.empty() && (a.back() == ' ' || a.back() == '\t')) a.pop_back();
  verb = upper(verb);
  CallerStep s;
  if (verb == "SAY") {
    s.kind = CallerStep::Say;
    s.text = a;
    // The sound is loaded while parsing, so a bad file is refused before the step can run.
    // read_wav_8k sets its own message; only the empty argument needs one here.
    if (a.empty() || !read_wav_8k(a, &s.audio, error)) {
      if (a.empty()) *error = "say wants a WAV file";
      return false;
    }
  } else if (verb == "TONES") {
    s.kind = CallerStep::Tones;
    s.text = a;
    if (a.empty() || a.size() > 64 || a.find_first_not_of("0123456789*#ABCD") != std::string::npos) {
      *error = "tones wants up to 64 of 0-9 * # A-D";
      return false;
    }
  } else if (verb == "SILENCE" || (verb == "WAIT" && upper(a) != "BEEP" && upper(a) != "RECORD" && upper(a) != "PLAY")) {
    // "wait 500" and "silence 500" become the same step.
    s.kind = CallerStep::Silence;
    if (!parse_ms(a, &s.ms)) {
      *error = verb == "WAIT" ? "wait wants ms (at most 600000), beep, record or play" : "silence wants ms (at most 600000)";
      return false;
    }
  } else if (verb == "WAIT") {
    s.kind = upper(a) == "BEEP" ? CallerStep::WaitBeep : upper(a) == "PLAY" ? CallerStep::WaitPlay : CallerStep::WaitRecord;
    // Upper limit for waiting on the modem: after two minutes tick() ends the step and the script
    // goes on.
    s.ms = 120000;
  } else if (verb == "FAX" && a.empty()) {
    s.kind = CallerStep::Fax;
  } else if (verb == "HANGUP" && a.empty()) {
    s.kind = CallerStep::Hangup;
  } else if (verb == "DATA" && a.empty()) {
    s.kind = CallerStep::Data;
  } else {
    *error = "unknown step '" + text + "'";
    return false;
  }
  *out = std::move(s);
  return true;
}

Caller::Caller(const FarEndJob& job, bool log, std::function<void(const std::string&)> event)
    : job_(job), log_(log), event_(std::move(event)) {
  keys_ = dtmf_tx_init(nullptr);
  // The detector keeps this pointer for its callback, so the object must stay at its address until
  // the destructor frees the detector.
  ears_ = dtmf_rx_init(nullptr, heard_digits, this);
}

Caller::~Caller() {
  dtmf_tx_free(keys_);
  dtmf_rx_free(ears_);
}

const char* Caller::state() const {
  if (!active_) return "none";
  if (gone_) return "gone";
  if (fax_) return "fax";
  return script_done() ? "done" : "running";
}

// Leaves script_ alone, so steps queued before the call are played in it. The -1 makes the first
// tick take the modem's current beep count as its starting point.
void Caller::start() {
  active_ = true;
  gone_ = false;
  running_step_ = false;
  heard_.clear();
  data_ = false;
  pos_ = 0;
  beeps_used_ = -1;
}

// The call stays active so that tick() can play the exchange's tones, timed from gone_pos_. The
// remaining steps are dropped; a second call does nothing.
void Caller::hang_up() {
  if (!active_ || gone_) return;
  gone_ = true;
  gone_pos_ = pos_;
  fax_.reset();
  script_.clear();
  running_step_ = false;
}

// Unlike hang_up(), this ends the caller's sound altogether, since tick() returns at once when
// active_ is false. The flush brings the WAV header up to date.
void Caller::stop() {
  if (fax_) fax_->terminate();
  fax_.reset();
  active_ = false;
  gone_ = false;
  running_step_ = false;
  if (heard_file_) heard_file_->flush();
}

void Caller::next_step(int modem_tones) {
  running_step_ = false;
  if (script_.empty()) return;
  cur_ = std::move(script_.front());
  script_.pop_front();
  running_step_ = true;
  step_samples_ = 0;
  // Indexed by cur_.kind, so the order must match the CallerStep kinds.
  static const char* const names[] = {"says",  "presses",  "is silent", "waits for a beep", "waits for the recording",
                                      "faxes", "hangs up", "calls as data", "waits for a play"};
  event_(std::string("caller ") + names[cur_.kind] + (cur_.text.empty() ? "" : " " + cur_.text));
  switch (cur_.kind) {
    case CallerStep::Tones:
      dtmf_tx_put(keys_, cur_.text.c_str(), int(cur_.text.size()));
      break;
    case CallerStep::Fax:
      fax_ = std::make_unique<AudioFarEnd>(true, job_, log_);  // its calling tone starts at once
      // The step is over at once, but fax_ lives on: tick() runs it beside any later steps, and
      // state() says "fax".
      running_step_ = false;
      break;
    case CallerStep::Hangup:
      hang_up();
      break;
    case CallerStep::Data:
      data_ = true;
      break;
    default:
      break;
  }
}

// Handles one block: hears the modem's sound, then adds the caller's to amp. At most one step
// starts per call; when a step ends inside a block, the rest stays silent and the next step starts
// with the next block.
void Caller::tick(int16_t* amp, int len, const int16_t* modem, int modem_tones, bool recording, bool playing) {
  if (!active_) return;
  if (beeps_used_ < 0) beeps_used_ = modem_tones;  // beeps before the call do not count
  dtmf_rx(ears_, modem, len);
  if (heard_file_) heard_file_->write(modem, size_t(len));
  if (gone_) {
    int64_t since = pos_ - gone_pos_;
    // At 8 samples per ms, the busy tone lasts 32000 samples before the dial tone takes over.
    call_progress_tone(since < kBusyMs * 8, since, amp, len);
    pos_ += len;
    return;
  }
  if (fax_) {
    fax_->rx(modem, len);
    std::vector<int16_t> f(static_cast<size_t>(len));
    fax_->tx(f.data(), len);
    // Summed in 32 bits and clamped, so that loud signals clip instead of wrapping around.
    for (int i = 0; i < len; ++i) amp[i] = int16_t(std::clamp(int32_t(amp[i]) + f[i], -32768, 32767));
  }
  if (!running_step_) next_step(modem_tones);
  if (running_step_) {
    std::vector<int16_t> out(static_cast<size_t>(len), 0);
    bool done = false;
    switch (cur_.kind) {
      case CallerStep::Say: {
        // With 400 samples and blocks of 160, the third block copies the last 80 and ends the
        // step.
        size_t left = cur_.audio.size() - size_t(step_samples_);
        size_t n = std::min<size_t>(left, size_t(len));
        std::memcpy(out.data(), cur_.audio.data() + step_samples_, n * sizeof(int16_t));
        done = n == left;
        break;
      }
      case CallerStep::Tones:
        // A short count means that the queued digits have run out.
        done = dtmf_tx(keys_, out.data(), len) < len;
        break;
      case CallerStep::Silence:
        // Lengths round up to whole blocks: with 160 samples a block, 100 ms takes five blocks and
        // 10 ms takes one.
        done = step_samples_ + len >= cur_.ms * 8;
        break;
      case CallerStep::WaitBeep:
        // A beep heard during an earlier step ends the wait at once. All beeps so far are then
        // used up, so two beeps before one wait satisfy only that wait.
        done = modem_tones > beeps_used_ || step_samples_ >= cur_.ms * 8;
        if (done) beeps_used_ = modem_tones;
        break;
      case CallerStep::WaitRecord:
        // Tests the present state, so a recording already under way ends the step in its first
        // block.
        done = recording || step_samples_ >= cur_.ms * 8;
        break;
      case CallerStep::WaitPlay:
        done = playing || step_samples_ >= cur_.ms * 8;
        break;
      // done stays false here, so later steps do not run; the tone goes on until hang_up() or
      // stop().
      case CallerStep::Data:
        // the calling modem's tone until the call is handed to data: 1300 Hz, 0.6 s in 2.6 s
        for (int i = 0; i < len; ++i) {
          const int64_t t = step_samples_ + i;
          if (t % 20800 < 4800) out[size_t(i)] = int16_t(6000 * std::sin(2 * M_PI * 1300 * double(t) / 8000));
        }
        break;
      default:
        done = true;
    }
    step_samples_ += len;
    for (int i = 0; i < len; ++i) amp[i] = int16_t(std::clamp(int32_t(amp[i]) + out[i], -32768, 32767));
    if (done) running_step_ = false;
  }
  pos_ += len;
}

}  // namespace modemsim
