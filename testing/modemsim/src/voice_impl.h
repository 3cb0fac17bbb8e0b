// The inside of a simulated voice modem, shared by its command set (voice.cpp), its
// streams and line audio (voice_stream.cpp) and its control requests (voice_control.cpp).
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modemsim/voice.h"
#include "voice_audio.h"
#include "voice_caller.h"
#include "voice_wave.h"

struct dtmf_rx_state_s;
struct modem_connect_tones_rx_state_s;

namespace modemsim {

// One tone the modem puts on the line: two frequencies (0: none) for a number of samples.
struct ModemTone {
  double f1 = 0, f2 = 0;
  int64_t samples = 0;
  char digit = 0;   // a touch-tone, for the event log
};

struct VoiceModem::Impl {
  Impl(Line& l, VoiceFamily f, bool lg);
  ~Impl();

  enum class Mode { Command, Tx, Rx, Upload, Phone };  // Upload: family 6 takes a speaker-phone image;
                                                      // Phone: family 4's telephone emulation (#VPH)

  Line& line;
  VoiceFamily fam;
  bool log;
  AtEngine* at = nullptr;

  // settings the DTE makes
  int bits = 2, rate = 7200, vls = 0, bdr = 0, vsp = 0, vbt = 1;
  std::string spk = "0,0,0";
  std::map<std::string, std::string> kept;  // commands kept without effect (for STATUS)

  // the call
  bool offhook = false, dialing = false;
  // A dial that takes the line is under way (its result still to come): a
  // character from the DTE ends it.
  bool dial_open = false;
  // The IS-101 families dial with the line taken (+VLS=1) and touch-tones
  // (+VTS): the digits collect until the DTE's next other command.
  bool tone_dialling = false;
  bool fae = false, faa = false;  // the IS-101 families' adaptive answer (+FAE=1, +FAA=1)
  std::string tone_number;
  bool vcon_reply = false;  // the command line ends with VCON instead of OK
  uint64_t generation = 0;  // timers of an older call or command are stale

  // the stream
  Mode mode = Mode::Command;
  bool dle = false, draining = false;
  unsigned stream_speed = 0;
  uint64_t stream_bytes = 0, lost = 0, garbage = 0;
  uint64_t underruns = 0;  // ticks of a fed play that found the buffer short
  int streams = 0;
  std::unique_ptr<StreamCodec> codec;
  std::unique_ptr<Resampler> to_line, from_line;
  std::deque<int16_t> play;       // decoded samples at the stream's rate, waiting for the line
  std::deque<int16_t> line_fifo;  // the same at 8000 Hz
  double play_bytes = 0;          // coded bytes waiting (for the one-second buffer)
  std::vector<std::pair<uint64_t, std::string>> scheduled;  // EVENT code at=byte

  // recording of streams
  std::string record_dir;
  std::unique_ptr<WavWriter> rec_wav;
  std::FILE* rec_raw = nullptr;

  // tones the modem sends
  std::deque<ModemTone> tones;
  int64_t tone_pos = 0;
  int tones_started = 0, tones_ended = 0;
  bool tones_pending = false;  // a command waits for its tones to end

  // what the modem hears
  dtmf_rx_state_s* dtmf = nullptr;
  modem_connect_tones_rx_state_s* cng = nullptr;
  ProgressDetector progress;
  int quiet_ticks = 0;
  int calling_blocks = 0;  // 20 ms blocks of a data modem's calling tone in a row
  bool voice_heard = false, silence_reported = false;

  std::vector<int16_t> last_out;  // what the modem sent in this tick (the caller hears it)
  std::unique_ptr<Caller> caller;
  std::map<std::string, int> refusals;  // command line -> 1 ERROR, 2 no answer
  std::string heard_path;

  // the PBX behind the line (voice_pbx.cpp)
  enum class Pbx { Off, Answer, Busy, NoAnswer, Accept, Refuse, Silent, Talk, Music };
  Pbx pbx = Pbx::Off;
  bool pbx_line = false;  // a transfer holds the caller; the modem hears the extension
  bool pbx_flash = false; // a flash was sent: digits now go to the PBX
  int64_t pbx_pos = 0;    // samples since the extension's side began (negative: digits going out)

  // family 6's speaker phone (voice_sierra.cpp)
  int spm = 0;               // #SPM: the speaker phone's mode
  std::string image;         // the speaker phone's training image (256 bytes)
  std::string upload;        // the image coming in (#SPU=2)
  int trainings = 0, uploads = 0, downloads = 0;

  std::unique_ptr<WaveDevice> wave;  // family 11's sound-card socket

  // the local side: handset, speaker, microphone (voice_local.cpp)
  std::unique_ptr<Caller> local;  // the person at the handset or microphone
  bool handset_up = false;

  // voice.cpp
  Verdict one(const std::string& cmd);
  Verdict dial(const std::string& cmd, bool* took);
  Verdict answer();
  void hang_up();
  bool is101() const { return fam.prefix == '+' && (fam.family == 7 || fam.family == 10 || fam.family == 11); }
  void end_tone_dial();
  Verdict tone_string(const std::string& arg);
  void vcon();
  void stream_result();  // the family's result after a stream (VCON or OK)
  // voice_pbx.cpp
  std::string pbx_control(const std::string& arg);
  void pbx_dialled(int64_t digits_ms);
  void pbx_tones(const std::deque<ModemTone>& add);
  void pbx_audio(int16_t* amp, int len);
  // voice_sierra.cpp
  Verdict sierra_one(const std::string& name, const std::string& arg);
  // Family 4's own commands (#VLN, #VPH, #VCID); NotMine for the others.
  Verdict cirrus_one(const std::string& name, const std::string& val, bool ask, bool num, int n);
  // Family 5's +VLS values and model 52's +VLH?; NotMine for the others.
  Verdict zyxel_one(const std::string& name, bool ask, bool num, int n);
  std::string sierra_event(char code) const;
  void sierra_upload(uint8_t b);
  void sierra_train(const std::string& dial);
  std::string sierra_status() const;
  std::string sierra_control(const std::string& cmd, const std::string& arg);
  // voice_local.cpp
  bool local_line() const;
  Caller& local_person();
  bool local_refuses(int value) const;
  int local_device(int value) const;
  std::string local_control(const std::string& cmd, const std::string& arg);
  void local_audio(int16_t* amp, int len);
  std::string local_status() const;
  // voice_stream.cpp
  Coding coding() const;
  double bytes_per_second() const { return codec ? rate / codec->samples_per_byte() : rate * bits / 8.0; }
  void start_stream(Mode m);
  void end_stream_files();
  void take(const uint8_t* data, size_t len);
  void take_tx(uint8_t b);
  void play_ended(bool cancelled);
  void stop_rx();
  void event(char code);
  void event_text(const std::string& code);
  void check_scheduled();
  void out(int16_t* amp, int len);
  void in(int16_t* amp, int len);
  void listen(const int16_t* amp, int len);
  void rx_stream(const int16_t* amp, int len);
};

}  // namespace modemsim
