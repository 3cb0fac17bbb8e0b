// The voice streams (DLE-shielded audio both ways, at the stream's own rate through a
// one-second buffer), the modem's tones on the line, and what the modem hears:
// touch-tones, the fax calling tone, busy and dial tone, silence.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include "voice_impl.h"

namespace modemsim {

namespace {
constexpr uint8_t kDle = 0x10, kEtx = 0x03, kCan = 0x18;
constexpr double kToneLevel = 5000;
constexpr double kQuietPower = 250.0 * 250.0;  // below this a 20 ms block counts as silence

void heard_key(void* user, const char* digits, int len) {
  auto* m = static_cast<VoiceModem::Impl*>(user);
  for (int i = 0; i < len; ++i) m->event(digits[i]);
}

void heard_tone(void* user, int code, int, int) {
  if (code == MODEM_CONNECT_TONES_FAX_CNG) static_cast<VoiceModem::Impl*>(user)->event('c');
}

int16_t add16(int16_t a, double b) { return int16_t(std::clamp(double(a) + b, -32768.0, 32767.0)); }
}  // namespace

Coding VoiceModem::Impl::coding() const {
  if (fam.gsm) return Coding::Gsm;
  if (fam.ulaw && bits == 8) return Coding::Ulaw;
  if (bits == 4) return Coding::G726;
  if (bits == 8) return Coding::Linear8;
  if (bits == 16) return Coding::Linear16;
  return Coding::Raw;
}

void VoiceModem::Impl::start_stream(Mode m) {
  mode = m;
  ++streams;
  dle = false;
  draining = false;
  stream_bytes = 0;
  codec = std::make_unique<StreamCodec>(coding(), bits, fam.gsm_framed, fam.ulaw_mask);
  to_line = std::make_unique<Resampler>(rate, 8000);
  from_line = std::make_unique<Resampler>(8000, rate);
  play.clear();
  line_fifo.clear();
  play_bytes = 0;
  quiet_ticks = 0;
  voice_heard = false;
  silence_reported = false;
  // each stream reports busy or dial tone anew: a caller who hung up during one play
  // is still gone (the exchange's tone still on the line) in the next stream
  progress.reset();
  // autobauding locks onto the speed the stream started at; #BDR fixes it
  stream_speed = bdr > 0 ? unsigned(bdr) * 2400 : line.v_dte_speed();
  // the Cirrus chips follow the DTE to its voice speed (57600) after CONNECT
  if (fam.family == 4) stream_speed = 0;
  line.v_event(std::string(m == Mode::Tx ? "play" : "record") + " stream " + std::to_string(streams));
  if (m == Mode::Tx && !record_dir.empty()) {
    std::string base = record_dir + "/tx" + std::to_string(streams);
    rec_raw = std::fopen((base + ".raw").c_str(), "wb");
    if (codec->decodable()) rec_wav = std::make_unique<WavWriter>(base + ".wav", rate);
  }
}

void VoiceModem::Impl::end_stream_files() {
  if (rec_raw) std::fclose(rec_raw);
  rec_raw = nullptr;
  rec_wav.reset();
}

// Bytes of the DTE while a stream runs. Bytes at another port speed than the
// stream's are lost, as a UART at the wrong speed would lose them.
void VoiceModem::Impl::take(const uint8_t* data, size_t len) {
  if (stream_speed && line.v_dte_speed() != stream_speed) {
    lost += len;
    return;
  }
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = data[i];
    if (mode == Mode::Upload) {
      sierra_upload(b);
    } else if (mode == Mode::Tx) {
      take_tx(b);
    } else if (mode == Mode::Phone) {
      // telephone emulation ends with DLE ETX
      if (dle && b == kEtx) {
        mode = Mode::Command;
        line.v_event("telephone emulation ended");
        stream_result();
      }
      dle = !dle && b == kDle;
    } else if (mode == Mode::Rx) {
      if (dle) {
        dle = false;
        if (b == kCan || b == kEtx || b == uint8_t(fam.stop_code)) stop_rx();
      } else if (b == kDle) {
        dle = true;
      } else if (b == 'A' && fam.stop_on_a) {
        stop_rx();
      }
    }
    if (mode == Mode::Command) {
      // the rest is a command line again
      if (i + 1 < len && at) at->input(data + i + 1, len - i - 1);
      return;
    }
  }
}

void VoiceModem::Impl::take_tx(uint8_t b) {
  if (draining) return;  // after the end: nothing counts until VCON
  if (dle) {
    dle = false;
    if (b == kEtx) {
      play_ended(false);
      return;
    }
    if (b == uint8_t(fam.cancel_code)) {
      play_ended(true);
      return;
    }
    if (b != kDle) {
      ++garbage;
      return;
    }
  } else if (b == kDle) {
    dle = true;
    return;
  }
  ++stream_bytes;
  if (rec_raw) std::fputc(b, rec_raw);
  std::vector<int16_t> s;
  codec->decode(&b, 1, &s);
  if (rec_wav) rec_wav->write(s.data(), s.size());
  play.insert(play.end(), s.begin(), s.end());
  play_bytes += 1;
  check_scheduled();
}

void VoiceModem::Impl::play_ended(bool cancelled) {
  if (!cancelled) {
    draining = true;  // VCON once the buffer has played out
    return;
  }
  play.clear();
  line_fifo.clear();
  play_bytes = 0;
  mode = Mode::Command;
  end_stream_files();
  line.v_event("play cancelled");
  stream_result();
}

void VoiceModem::Impl::stop_rx() {
  if (mode != Mode::Rx) return;
  mode = Mode::Command;
  line.v_to_dte(std::string("\x10\x03", 2));
  line.v_event("record stream ended");
  stream_result();
}

void VoiceModem::Impl::stream_result() {
  if (!at) return;
  const std::string& r = fam.stream_end;
  at->raw(at->verbose() ? "\r\n" + r + "\r\n" : (r == "OK" ? "0" : r) + "\r");
}

void VoiceModem::Impl::event(char code) {
  line.v_event(std::string("event ") + code);
  if (!at || at->fclass() != "8") return;
  for (size_t i = 0; i + 1 < fam.event_map.size(); i += 2) {
    if (fam.event_map[i] == code) {  // the chip's own letter for the event
      code = fam.event_map[i + 1];
      break;
    }
  }
  const bool key = std::isdigit(static_cast<unsigned char>(code)) || std::strchr("*#ABCD", code);
  if (fam.hash_events) {
    line.v_to_dte(std::string(1, char(kDle)) + sierra_event(code));
    return;
  }
  if (fam.dtmf_shield && key) {
    // the tone's start and end shield the digit
    line.v_to_dte(std::string{char(kDle), '/', char(kDle), code, char(kDle), '~'});
    return;
  }
  line.v_to_dte(std::string{char(kDle), code});
}

void VoiceModem::Impl::event_text(const std::string& code) {
  if (code == "end") {
    stop_rx();  // the modem ends the recording by itself
  } else {
    event(code[0]);
  }
}

void VoiceModem::Impl::check_scheduled() {
  for (size_t i = 0; i < scheduled.size();) {
    if (stream_bytes >= scheduled[i].first) {
      std::string code = scheduled[i].second;
      scheduled.erase(scheduled.begin() + long(i));
      event_text(code);
    } else {
      ++i;
    }
  }
}

// ---- line audio ---------------------------------------------------------------------

void VoiceModem::Impl::out(int16_t* amp, int len) {
  last_out.assign(size_t(len), 0);
  if (mode == Mode::Tx) {
    // one tick's worth of samples at the stream's rate; an underrun plays silence
    const size_t need = size_t(rate) * size_t(len) / 8000;
    std::vector<int16_t> chunk(need, 0);
    size_t n = std::min(need, play.size());
    if (n < need && !draining && stream_bytes > 0) ++underruns;
    std::copy(play.begin(), play.begin() + long(n), chunk.begin());
    play.erase(play.begin(), play.begin() + long(n));
    play_bytes = std::max(0.0, play_bytes - double(n) / codec->samples_per_byte());
    if (draining && play.empty()) chunk.resize(n);
    std::vector<int16_t> at8k;
    to_line->push(chunk.data(), chunk.size(), &at8k);
    line_fifo.insert(line_fifo.end(), at8k.begin(), at8k.end());
    size_t m = std::min(line_fifo.size(), size_t(len));
    std::copy(line_fifo.begin(), line_fifo.begin() + long(m), last_out.begin());
    line_fifo.erase(line_fifo.begin(), line_fifo.begin() + long(m));
    if (draining && play.empty() && line_fifo.empty()) {
      draining = false;
      mode = Mode::Command;
      end_stream_files();
      line.v_event("play ended");
      stream_result();
    }
  }
  for (int i = 0; i < len && !tones.empty();) {
    ModemTone& t = tones.front();
    if (tone_pos == 0 && t.f1 > 0) {
      ++tones_started;
      if (t.digit) line.v_event(std::string("modem sent ") + t.digit);
    }
    for (; i < len && tone_pos < t.samples; ++i, ++tone_pos) {
      double v = 0;
      if (t.f1 > 0) v += kToneLevel * std::sin(2 * M_PI * t.f1 * double(tone_pos) / 8000);
      if (t.f2 > 0) v += kToneLevel * std::sin(2 * M_PI * t.f2 * double(tone_pos) / 8000);
      last_out[size_t(i)] = add16(last_out[size_t(i)], v);
    }
    if (tone_pos >= t.samples) {
      if (t.f1 > 0) ++tones_ended;
      tones.pop_front();
      tone_pos = 0;
    }
  }
  if (wave) wave->play(last_out.data(), len);  // the sound card's play reaches the line
  if (tones.empty() && tones_pending) {
    tones_pending = false;
    if (at) at->finish(kOk);
  }
  for (int i = 0; i < len; ++i) amp[i] = add16(amp[i], last_out[size_t(i)]);
}

void VoiceModem::Impl::in(int16_t* amp, int len) {
  if (offhook && at && at->fclass() != "8") {
    // the call went to a fax or data class: the caller is that class's far end now
    if (caller->active()) caller->stop();
    return;
  }
  if (offhook && pbx_line) {
    pbx_audio(amp, len);
    listen(amp, len);
  } else if (offhook) {
    if (caller->active() && !caller->gone() && !dialing && !line.v_call_up()) caller->hang_up();
    caller->tick(amp, len, last_out.data(), tones_ended, mode == Mode::Rx || (wave && wave->recording()),
                 (mode == Mode::Tx && stream_bytes > 0) || (wave && wave->playing()));
    listen(amp, len);
  }
  // on hook the modem hears its local devices (silence when none is selected)
  if (!offhook) local_audio(amp, len);
  if (mode == Mode::Rx) rx_stream(amp, len);
}

void VoiceModem::Impl::listen(const int16_t* amp, int len) {
  if (!dtmf) dtmf = dtmf_rx_init(nullptr, heard_key, this);
  if (!cng) cng = modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG, heard_tone, this);
  dtmf_rx(dtmf, amp, len);
  modem_connect_tones_rx(cng, amp, len);
  if (char c = progress.feed(amp, len)) event(c);
  // a data modem's calling tone (1300 Hz) heard for 400 ms: the data tone, once a burst
  if (block_power(amp, len) > kQuietPower && tone_share(amp, len, 1300) > 0.8) {
    if (++calling_blocks == 20) event('e');
  } else {
    calling_blocks = 0;
  }
}

void VoiceModem::Impl::rx_stream(const int16_t* amp, int len) {
  std::vector<int16_t> s;
  from_line->push(amp, size_t(len), &s);
  std::string coded;
  codec->encode(s.data(), s.size(), &coded);
  std::string shielded;
  for (char c : coded) {
    shielded += c;
    if (uint8_t(c) == kDle) shielded += c;
  }
  stream_bytes += coded.size();
  line.v_to_dte(shielded);
  check_scheduled();
  // silence after the set time: 's' once a voice was heard, 'q' when none came at all
  if (vsp > 0 && mode == Mode::Rx) {
    if (block_power(amp, len) > kQuietPower) {
      voice_heard = true;
      quiet_ticks = 0;
      silence_reported = false;
    } else if (!silence_reported && ++quiet_ticks * 20 >= vsp * 100) {
      silence_reported = true;
      event(voice_heard ? 's' : 'q');
    }
  }
}

// ---- VoiceModem (stream side) -------------------------------------------------------

size_t VoiceModem::room() const {
  const Impl& m = *impl_;
  if (m.mode != Impl::Mode::Tx) return 256;
  if (m.draining) return 4096;
  double left = m.bytes_per_second() - m.play_bytes;
  return left < 1 ? 0 : size_t(left);
}

// Flow control of a play, with a modem's high- and low-water marks: the DTE
// is held back once the buffer and what the DTE has sent towards it (bytes
// on their way, not yet read) come to three quarters of a second of sound,
// and let go when they are down to half a second. The DTE then never has
// more on its way than it sends before the hold reaches it, and a hold lasts
// about a quarter of a second, however much the DTE had written at once.
bool VoiceModem::play_held(bool held, size_t on_the_way) const {
  const Impl& m = *impl_;
  if (m.mode != Impl::Mode::Tx || m.draining) return false;
  const double second = m.bytes_per_second();
  const double level = m.play_bytes + double(on_the_way);
  return held ? level > second / 2 : level >= second * 3 / 4;
}

bool VoiceModem::play_running() const { return impl_->mode == Impl::Mode::Tx && !impl_->draining; }

bool VoiceModem::data_caller() const { return impl_->caller->data(); }

void VoiceModem::tick_out(int16_t* amp, int len) { impl_->out(amp, len); }

void VoiceModem::tick_in(int16_t* amp, int len) {
  impl_->in(amp, len);
  if (impl_->wave) impl_->wave->record(amp, len);  // what the modem hears, for the sound card
}

}  // namespace modemsim
