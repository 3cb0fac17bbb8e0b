// The PBX behind the simulated voice line: after a hook flash and an extension dialled
// into a call that is up, the extension answers, is busy or rings unanswered as the
// PBX control request sets it; one that answers may then press # (accept) or * (refuse),
// or pick up at once and say nothing (silent) or talk in short phrases after a pause (talk),
// or put the caller through to music on hold that never pauses (music).
// The modem hears ring-back, busy tone, a voice or the key, so its own silence, busy and
// touch-tone reports are what the transfer code has to judge.
#include <cmath>
#include <deque>

#include "voice_impl.h"

namespace modemsim {

namespace {
constexpr int64_t kRingOn = 2 * 8000, kRingCycle = 6 * 8000;  // ring-back: 2 s on, 4 s off
constexpr int64_t kHelloOn = 6400, kHelloCycle = 16000;       // "hello?": 0.8 s of voice, 1.2 s quiet
constexpr int64_t kKeyAt = 8000, kKeyLen = 1200;             // the key: 150 ms, 1 s after the hello began
constexpr int64_t kTalkPause = 4 * 8000, kTalkCycle = 20 * 8000;  // talk: the pause after "hello?", the cycle

void ring_back(int64_t pos, int16_t* amp, int len) {
  for (int i = 0; i < len; ++i) {
    const int64_t t = pos + i;
    if (t % kRingCycle >= kRingOn) continue;
    const double v = 3000 * (std::sin(2 * M_PI * 440 * double(t) / 8000) + std::sin(2 * M_PI * 480 * double(t) / 8000));
    amp[i] = clamp16(amp[i] + v);
  }
}

// The extension's key, once, after its first "hello?".
void key_tone(char key, int64_t pos, int16_t* amp, int len) {
  const double f1 = 941, f2 = key == '#' ? 1477 : 1209;
  for (int i = 0; i < len; ++i) {
    const int64_t t = pos + i;
    if (t < kKeyAt || t >= kKeyAt + kKeyLen) continue;
    const double v = 4000 * (std::sin(2 * M_PI * f1 * double(t) / 8000) + std::sin(2 * M_PI * f2 * double(t) / 8000));
    amp[i] = clamp16(amp[i] + v);
  }
}

// A voice-like sound: a few harmonics of a low pitch, not a call-progress pair.
double voice(int64_t t) {
  double v = 0;
  for (int h = 1; h <= 4; ++h) v += 2500.0 / h * std::sin(2 * M_PI * 170 * h * double(t) / 8000);
  return v;
}

void hello(int64_t pos, int16_t* amp, int len) {
  for (int i = 0; i < len; ++i) {
    const int64_t t = pos + i;
    if (t % kHelloCycle >= kHelloOn) continue;
    amp[i] = clamp16(amp[i] + voice(t));
  }
}

// Someone who picks up at once and talks: "hello?", a pause until 4 s, then
// phrases as long as the hello every 2 s until the cycle starts again.
void talk(int64_t pos, int16_t* amp, int len) {
  for (int i = 0; i < len; ++i) {
    const int64_t t = (pos + i) % kTalkCycle;
    const bool on = t < kHelloOn || (t >= kTalkPause && (t - kTalkPause) % kHelloCycle < kHelloOn);
    if (on) amp[i] = clamp16(amp[i] + voice(pos + i));
  }
}
// Music on hold: a chord that moves every half second, never quiet, all of it
// below the touch-tone band and none of it a call-progress pair.
void music(int64_t pos, int16_t* amp, int len) {
  static const double kChords[4][3] = {{262, 330, 392}, {220, 277, 330}, {175, 220, 262}, {196, 247, 294}};
  for (int i = 0; i < len; ++i) {
    const int64_t t = pos + i;
    const double* chord = kChords[(t / 4000) % 4];
    double v = 0;
    for (int k = 0; k < 3; ++k) v += 1500 * std::sin(2 * M_PI * chord[k] * double(t) / 8000);
    amp[i] = clamp16(amp[i] + v);
  }
}
}  // namespace

std::string VoiceModem::Impl::pbx_control(const std::string& arg) {
  if (arg == "answer") pbx = Pbx::Answer;
  else if (arg == "busy") pbx = Pbx::Busy;
  else if (arg == "noanswer") pbx = Pbx::NoAnswer;
  else if (arg == "accept") pbx = Pbx::Accept;
  else if (arg == "refuse") pbx = Pbx::Refuse;
  else if (arg == "silent") pbx = Pbx::Silent;
  else if (arg == "talk") pbx = Pbx::Talk;
  else if (arg == "music") pbx = Pbx::Music;
  else if (arg == "off") pbx = Pbx::Off;
  else return "ERR PBX answer|busy|noanswer|accept|refuse|silent|talk|music|off";
  return "OK";
}

// An extension dialled after a flash on a call that is up: the caller is held by the
// PBX, and the extension's side of the internal line starts once the digits are out.
void VoiceModem::Impl::pbx_dialled(int64_t digits_ms) {
  if (pbx == Pbx::Off) return;
  pbx_line = true;
  pbx_flash = false;
  pbx_pos = -digits_ms * 8;
  line.v_event(pbx == Pbx::Busy ? "pbx: extension busy" : pbx == Pbx::NoAnswer ? "pbx: extension rings"
                                                                                : "pbx: extension answers");
}

// Touch-tones into a call that is up: a flash then digits reach an extension (its
// side starts after the last digit); a flash during a transfer takes the caller back.
void VoiceModem::Impl::pbx_tones(const std::deque<ModemTone>& add) {
  if (!offhook || pbx == Pbx::Off) return;
  int64_t ms = 0;
  for (const auto& t : add) ms += t.samples / 8;
  for (const auto& t : add) {
    if (t.digit == '!') {
      pbx_flash = !pbx_line;
      pbx_line = false;
    } else if (t.digit && pbx_flash) {
      pbx_dialled(ms);
    }
  }
}

// What the modem hears on the internal line instead of the caller.
void VoiceModem::Impl::pbx_audio(int16_t* amp, int len) {
  const int64_t pos = pbx_pos;
  pbx_pos += len;
  if (pos < 0 || pbx == Pbx::Silent) return;  // the digits are still going out; or picked up and quiet
  if (pbx == Pbx::Talk) {
    talk(pos, amp, len);
  } else if (pbx == Pbx::Music) {
    music(pos, amp, len);
  } else if (pbx == Pbx::Busy) {
    call_progress_tone(true, pos, amp, len);
  } else if (pbx == Pbx::NoAnswer || pos < kRingCycle) {
    ring_back(pos, amp, len);
  } else if (pbx == Pbx::Answer) {
    hello(pos - kRingCycle, amp, len);
  } else {
    // one "hello?", then the key
    if (pos - kRingCycle < kHelloOn) hello(pos - kRingCycle, amp, len);
    key_tone(pbx == Pbx::Accept ? '#' : '*', pos - kRingCycle, amp, len);
  }
}

}  // namespace modemsim
