// The voice side of the simulated modems: one family's voice command set (class 8),
// its DLE-shielded voice streams in the family's coding, the touch-tone and
// call-progress events it reports, the tones it puts on the line, and the scripted
// caller at the other end of a voice call. The Simulator owns one VoiceModem when its
// personality is a voice family and mixes it into the line audio every tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "modemsim/at_engine.h"
#include "modemsim/far_end.h"

namespace modemsim {

// What tells one voice family from another on the DTE link.
struct VoiceFamily {
  int family = 3;
  int model = 0;                       // --model: the variant inside the family (0: the family's default)
  char prefix = '#';                   // the voice commands' prefix
  std::string play = "#VTX", record = "#VRX";
  std::string bits_list = "2,3,4,8";   // answer to the bits query
  int bits = 2;                        // bits per sample after a reset
  int rate = 7200;                     // samples a second after a reset
  std::string cid_tag = "NMBR = ";     // caller ID line in front of the number
  std::string name_tag = "NAME = ";
  bool gsm = false;                    // streams in GSM 06.10 whatever the bits (family 8)
  bool gsm_framed = true;              // GSM frames sent as B6 B6, frame, 00 A5 A5 (else raw 33 bytes)
  bool ulaw = false;                   // 8-bit streams are mu-law codes ...
  uint8_t ulaw_mask = 0;               // ... with these bits inverted against sox's mu-law
  int tone_unit_ms = 100;              // unit of the durations in the tone command
  bool dtmf_shield = false;            // touch-tones reported as DLE / DLE digit DLE ~
  std::string stream_end = "VCON";     // result after a stream
  std::string vsm_list;                // IS-101: the +VSM methods offered ("" for the AT# families)
  bool vsm_sets_bits = false;          // +VSM=<bits> (family 5) instead of +VSM=<method>,<rate>
  char cancel_code = 0x18;             // DLE and this byte cancel a play
  bool stop_on_a = true;               // an 'A' from the DTE stops a recording (else only DLE !)
  char stop_code = '!';                // DLE and this byte stop a recording (also DLE CAN, DLE ETX)
  std::string class_cmd;               // a class command of the chip's own ("#VCL": 1 voice, 0 data)
  std::string line_cmd = "VLS";        // the line-select command after the prefix
  std::string event_map;               // pairs: event, the chip's code for it ("*E#F" ...)
  bool hash_events = false;            // events as DLE and a "#V" code of three letters (family 6)
  bool dtr_ends_stream = false;        // a DTR drop ends a stream, not the call (family 6)
  int vsm_rate = 8000;                 // the sample rate +VSM names (family 11: 11025)
  bool wave_socket = false;            // calls' audio through the sound-card socket (family 11)
};

// The voice families this build knows ("family3", "family5", "family6", "family7", "family8",
// "family9", "family10", "family4"); `model` picks a variant (family 5: 52 stops recordings on
// DLE ! only; family 4: 12 streams G.721 at 8000 Hz, 11 8-bit unsigned linear samples at 4800 Hz;
// family 6: 22 sends its speaker-phone image without the bytes 21 and 23 put in front);
// "family11" plays and records calls through the sound-card socket (open_wave).
bool voice_family_by_name(const std::string& personality, int model, VoiceFamily* out);
// The AT layer's look of a voice family (ATI answers, class list, caller-ID tag).
Personality voice_personality(const VoiceFamily& f);

class VoiceModem : public CommandHandler {
 public:
  class Line {
   public:
    virtual ~Line() = default;
    virtual void v_to_dte(std::string_view bytes) = 0;
    virtual int64_t v_now_ms() const = 0;
    virtual void v_after(int64_t line_ms, std::function<void()> fn) = 0;
    virtual DialOutcome v_dial(const std::string& number) = 0;  // the line is now dialling
    virtual bool v_answer() = 0;                                // a ringing call is answered
    virtual void v_call_state(bool up) = 0;                     // the call is up / over
    virtual bool v_call_up() const = 0;
    virtual bool v_ringing() const { return false; }            // a call rings now
    virtual void v_event(const std::string& what) = 0;
    virtual const FarEndJob& v_job() const = 0;
    virtual unsigned v_dte_speed() const = 0;                   // the DTE's port speed in bit/s
  };

  VoiceModem(Line& line, VoiceFamily family, bool log);
  ~VoiceModem() override;
  VoiceModem(const VoiceModem&) = delete;
  VoiceModem& operator=(const VoiceModem&) = delete;

  // CommandHandler: the family's voice commands (in any class) and D, A, H in class 8.
  Verdict command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) override;
  bool takes_input() const override;
  void input(const uint8_t* data, size_t len) override;
  void reset() override;
  void leave_class() override;
  bool abort_dial() override;

  size_t room() const;  // bytes the DTE may send now (0: the pty is not read)
  // Flow control: hold the DTE back (held: it is held now; on_the_way: bytes
  // the DTE sent that the modem has not read yet).
  bool play_held(bool held, size_t on_the_way) const;
  bool play_running() const;  // a play stream takes the DTE's data (its end not yet taken)
  // Line audio of one tick: the modem adds what it sends; then adds the caller's audio
  // to what reaches it and listens to that.
  void tick_out(int16_t* amp, int len);
  void tick_in(int16_t* amp, int len);
  void call_ended();           // the call is over (ATH, DTR, the far end)
  bool dtr_dropped();          // DTR fell: true when that only ended a stream (family 6)
  // Family 11: the sound-card socket at path (true for the other families, which have none).
  bool open_wave(const std::string& path, std::string* error);
  void far_hangup();           // the caller hangs up: busy, then dial tone
  bool data_caller() const;    // the caller is a data modem (ATA in class 0 takes the call) on the line

  // Control requests of the voice side: the reply, or "" when the request is not one of them.
  std::string control(const std::string& cmd, const std::string& arg);
  bool wait_met(const std::string& cond) const;
  std::string status_fields() const;
  // How the modem treats a command line the tests made it refuse: 0 as usual, 1 ERROR, 2 no answer.
  int refusal(std::string_view line) const;

  struct Impl;  // shared by the voice sources only

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace modemsim
