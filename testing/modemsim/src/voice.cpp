// The voice command set of the AT# families (3, 8, 9): class and line selection,
// stream formats, tones, dialling, answering and hanging up in voice mode.
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include "voice_impl.h"

namespace modemsim {

namespace {
constexpr int64_t kRingBackMs = 3000;   // the far end answers after a ring or so
constexpr int64_t kAnswerMs = 300;      // off hook until VCON
constexpr int64_t kDigitMs = 100, kGapMs = 70, kFlashMs = 500;

const double kRows[] = {697, 770, 852, 941};
const double kCols[] = {1209, 1336, 1477, 1633};

bool touch_tone(char d, ModemTone* t) {
  static const char* const keys = "123A456B789C*0#D";
  const char* p = std::strchr(keys, std::toupper(static_cast<unsigned char>(d)));
  if (!p || !*p) return false;
  int i = int(p - keys);
  t->f1 = kRows[i / 4];
  t->f2 = kCols[i % 4];
  t->digit = char(std::toupper(static_cast<unsigned char>(d)));
  return true;
}

bool in_list(const std::string& list, const std::string& v) {
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    if (item == v) return true;
  return false;
}

// "#CLS=8#VLS=6#CID=1": one line may chain voice commands without ';'.
std::vector<std::string> split_chain(const std::string& cmd, char prefix) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 1; i + 1 < cmd.size(); ++i) {
    if (cmd[i] == prefix && std::isalpha(static_cast<unsigned char>(cmd[i + 1])) && cmd[i - 1] != '=' &&
        cmd[i - 1] != ',') {
      parts.push_back(cmd.substr(start, i - start));
      start = i;
    }
  }
  parts.push_back(cmd.substr(start));
  return parts;
}
}  // namespace

bool voice_family_by_name(const std::string& personality, int model, VoiceFamily* out) {
  VoiceFamily f;
  f.model = model;
  if (personality == "family3") {
    f.family = 3;
  } else if (personality == "family8") {
    f.family = 8;
    f.bits_list = "2,4";
    f.bits = 2;
    f.rate = 8000;
    f.gsm = true;
  } else if (personality == "family7" || personality == "family10" || personality == "family11") {
    // IS-101 voice commands; family 7 streams 8-bit mu-law with bit 7
    // inverted, family 10 8-bit unsigned linear samples
    f.family = personality == "family7" ? 7 : personality == "family10" ? 10 : 11;
    f.prefix = '+';
    f.play = "+VTX";
    f.record = "+VRX";
    f.bits_list = "8";
    f.bits = 8;
    f.rate = 8000;
    f.cid_tag = "NMBR=";
    f.name_tag = "NAME=";
    f.ulaw = f.family == 7;
    f.ulaw_mask = 0x80;
    f.tone_unit_ms = 10;
    f.dtmf_shield = f.family == 7;
    f.stream_end = "OK";
    f.vsm_list = f.family == 7 ? "131" : "128,131";
    f.stop_on_a = false;
    if (f.family == 11) {
      // the calls' audio goes through the sound-card socket; the pty streams only
      // for local recordings and the PBX watch (8-bit linear at 11025 Hz)
      f.ulaw = false;
      f.vsm_list = "129";
      f.vsm_rate = 11025;
      f.rate = 11025;
      f.wave_socket = true;
    }
  } else if (personality == "family5") {
    // the +V commands of its own: +VSM picks the bits, streams at 9600 Hz
    f.family = 5;
    f.prefix = '+';
    f.play = "+VTX";
    f.record = "+VRX";
    f.bits_list = "2,3,4";
    f.bits = 2;
    f.rate = 9600;
    f.cid_tag = "NUMBER:";
    f.name_tag = "NAME:";
    f.vsm_list = "2,3,4";
    f.vsm_sets_bits = true;
    f.cancel_code = 0x14;
    f.tone_unit_ms = 10;
    f.stop_on_a = model != 52;
    f.stream_end = model == 52 ? "OK" : "VCON";
  } else if (personality == "family4") {
    // the Cirrus chips: #VCL voice class, #VPY/#VRD streams, events in their own letters
    f.family = 4;
    f.bits_list = model == 12 ? "4" : "8";
    f.bits = model == 12 ? 4 : 8;
    f.rate = model == 12 ? 8000 : 4800;
    f.play = "#VPY";
    f.record = "#VRD";
    f.class_cmd = "#VCL";
    f.line_cmd = "VLN";
    f.cid_tag = "NMBR:";
    f.name_tag = "NAME:";
    f.stream_end = "OK";
    f.cancel_code = 'A';
    f.stop_on_a = false;
    f.stop_code = 0x1A;
    f.event_map = "*E#FcNeDbe";
  } else if (personality == "family6") {
    // the Sierra chips: #VS1 voice mode, #VSV/#VD1 streams of 8-bit codes (mu-law with
    // every bit inverted), events as "#V" codes, a DTR drop ends a stream
    f.family = 6;
    f.play = "#VSV";
    f.record = "#VD1";
    f.bits_list = "8";
    f.bits = 8;
    f.rate = 8000;
    f.cid_tag = "CID=";
    f.name_tag = "NAME=";
    f.ulaw = true;
    f.ulaw_mask = 0xFF;
    f.stream_end = "OK";
    f.stop_on_a = false;
    f.stop_code = 0x03;
    f.line_cmd = "VH";
    f.hash_events = true;
    f.dtr_ends_stream = true;
  } else if (personality == "family9") {
    f.family = 9;
    f.bits_list = "4";
    f.bits = 4;
    f.rate = 8000;
  } else {
    return false;
  }
  *out = f;
  return true;
}

Personality voice_personality(const VoiceFamily& f) {
  Personality p = personality_by_name("fax");
  p.name = "family" + std::to_string(f.family);
  p.fclass_list = "0,1,2,8";
  p.info[3] = "Kov simulated voice modem, family " + std::to_string(f.family);
  p.cid_tag = f.cid_tag;
  p.name_tag = f.name_tag;
  // the Sierra family 6, the IS-101 families 10 and 11 and Cirrus model 12 measure a distinctive ring's cadence
  p.ring_cadence = f.family == 6 || f.family == 10 || f.family == 11 || (f.family == 4 && f.model == 12);
  p.dle_ring = f.family == 11;
  p.s40_caller_id = f.family == 5;
  return p;
}

VoiceModem::Impl::Impl(Line& l, VoiceFamily f, bool lg) : line(l), fam(std::move(f)), log(lg) {
  bits = fam.bits;
  rate = fam.rate;
}

VoiceModem::Impl::~Impl() {
  end_stream_files();
  if (dtmf) dtmf_rx_free(dtmf);
  if (cng) modem_connect_tones_rx_free(cng);
}

void VoiceModem::Impl::vcon() {
  // family 6's speaker phone says so in its answer
  if (at) at->finish_text(fam.family == 6 && spm ? "#VCON" : "VCON");
}

// One voice command of the family, name in upper case ("#VLS=0", "#VBS=?").
Verdict VoiceModem::Impl::one(const std::string& cmd) {
  size_t ne = cmd.find_first_of("=?");
  const std::string name = cmd.substr(0, ne);
  const std::string arg = ne == std::string::npos ? "" : cmd.substr(ne);
  const bool query = arg == "?", range = arg == "=?";
  const std::string val = arg.size() > 1 && arg[0] == '=' ? arg.substr(1) : "";
  int n = 0;
  const bool num = parse_int(val, &n);
  const std::string p(1, fam.prefix);
  if (fam.family == 6) {
    Verdict v = sierra_one(name, arg);
    if (v != Verdict::NotMine) return v;
    if (name == "#VLS" || name == "#CLS" || name == "#VBS") return Verdict::NotMine;  // not this chip's
  }

  auto setting = [&](int* field, const std::string& list, const std::string& shown) -> Verdict {
    if (query) {
      at->info(std::to_string(*field));
    } else if (range) {
      at->info(shown);
    } else if (num && in_list(list, val)) {
      *field = n;
    } else {
      return Verdict::Error;
    }
    return Verdict::Ok;
  };

  if (name == p + "CLS") {
    if (query) {
      at->info(at->fclass());
      return Verdict::Ok;
    }
    if (range) {
      at->info(at->personality().fclass_list);
      return Verdict::Ok;
    }
    return at->select_class(val);
  }
  if (!fam.class_cmd.empty() && name == fam.class_cmd) {
    if (query) {
      at->info(at->fclass() == "8" ? "1" : "0");
      return Verdict::Ok;
    }
    return val == "1" ? at->select_class("8") : val == "0" ? at->select_class("0") : Verdict::Error;
  }
  if (name == "#VSM" && fam.family == 4) {  // the Cirrus compression: AD4 on the 4-bit model only
    return val == "AD4" && in_list(fam.bits_list, "4") ? Verdict::Ok : Verdict::Error;
  }
  if (name == "#VBP" && fam.family == 4) return tone_string("[1000,0,5]");  // the chip's beep
  if (fam.family == 4) {
    Verdict v = cirrus_one(name, val, query || range, num, n);
    if (v != Verdict::NotMine) return v;
  }
  if (fam.family == 5) {
    Verdict v = zyxel_one(name, query || range, num, n);
    if (v != Verdict::NotMine) return v;
  }
  if (name == p + fam.line_cmd) {
    if (query || range) return setting(&vls, "", "0,1,2,3,4,5,6,7");
    if (!num || n > 7 || local_refuses(n)) return Verdict::Error;
    vls = n;
    line.v_event("voice line " + val);
    // The IS-101 families take a ringing call by selecting the telephone line
    // (1, or 5 with call screening): no ATA, and the answer is OK.
    if (is101() && (n == 1 || n == 5) && line.v_answer()) {
      offhook = true;
      ++generation;
      caller->start();
    } else if (is101() && n == 1 && !offhook && !line.v_call_up()) {
      // the line taken with no call: dial tone, and touch-tones dial
      offhook = true;
      tone_dialling = true;
      tone_number.clear();
      line.v_event("off hook: dial tone");
    } else if (is101() && n != 1 && tone_dialling) {
      // another device (or none) before any digit: the line goes back on hook
      hang_up();
      line.v_call_state(false);
    }
    // an AT# line with a device on it answers VCON where the others answer OK
    if (n != 0 && n != 5 && fam.prefix == '#') vcon_reply = true;
    return Verdict::Ok;
  }
  if (name == p + "VBS") return setting(&bits, fam.bits_list, fam.bits_list);
  if (name == p + "VSR") return setting(&rate, fam.rate == 8000 && fam.family != 3 ? "8000" : "7200,8000",
                                        fam.rate == 8000 && fam.family != 3 ? "8000" : "7200,8000");
  if (name == p + "BDR") {
    std::string all;
    for (int i = 0; i <= 48; ++i) all += (i ? "," : "") + std::to_string(i);
    return setting(&bdr, all, "0-48");
  }
  if (name == "+VSM" && fam.vsm_sets_bits) return setting(&bits, fam.vsm_list, fam.vsm_list);
  if (name == "+VSM" && !fam.vsm_list.empty()) {
    // +VSM=<method>,<rate>: the IS-101 families offer their own mu-law methods at 8000 Hz
    const std::string r = "," + std::to_string(fam.vsm_rate);
    if (query || range) {
      at->info(query ? fam.vsm_list.substr(0, fam.vsm_list.find(',')) + r : fam.vsm_list + r);
      return Verdict::Ok;
    }
    size_t comma = val.find(',');
    return in_list(fam.vsm_list, val.substr(0, comma)) && (comma == std::string::npos || val.substr(comma) == r)
               ? Verdict::Ok
               : Verdict::Error;
  }
  if (name == "+VSD") {
    // +VSD=<sensitivity>,<silence time in tenths of a second>
    size_t comma = val.find(',');
    int t = 0;
    if (comma != std::string::npos && parse_int(val.substr(comma + 1), &t) && t <= 255) vsp = t;
    return Verdict::Ok;
  }
  if (name == "+VSP") {  // the IS-101 speaker phone on or off
    if (!num || n > 1) return query ? (at->info(spk), Verdict::Ok) : Verdict::Error;
    spk = val;
    line.v_event("speaker phone " + val);
    return Verdict::Ok;
  }
  if (name == p + "VSP") {
    if (num && n <= 255) vsp = n;
    return num || query || range ? (query ? (at->info(std::to_string(vsp)), Verdict::Ok) : Verdict::Ok)
                                  : Verdict::Error;
  }
  if (name == p + "VBT") {
    if (num && n >= 1 && n <= 255) vbt = n;
    return num || query || range ? Verdict::Ok : Verdict::Error;
  }
  if (name == p + "SPK") {
    if (query) {
      at->info(spk);
      return Verdict::Ok;
    }
    if (val.empty() || val.size() > 32) return Verdict::Error;
    spk = val;
    line.v_event("speaker phone " + val);
    return Verdict::Ok;
  }
  if (name == p + "CID") {
    if (query) {
      at->info(at->caller_id_enabled() ? "1" : "0");
      return Verdict::Ok;
    }
    if (range) {
      at->info("0,1,2");
      return Verdict::Ok;
    }
    if (!num || n > 2) return Verdict::Error;
    at->set_caller_id(n != 0);
    return Verdict::Ok;
  }
  if (is101() && (name == "+FAE" || name == "+FAA")) {
    bool* flag = name == "+FAE" ? &fae : &faa;
    if (query || range) {
      at->info(query ? (*flag ? "1" : "0") : "0,1");
      return Verdict::Ok;
    }
    if (!num || n > 1) return Verdict::Error;
    *flag = n == 1;
    return Verdict::Ok;
  }
  if (name == p + "VTS") return tone_string(val);
  if (name == fam.play || name == fam.record) {
    if (at->fclass() != "8" || !arg.empty()) return Verdict::Error;
    start_stream(name == fam.play ? Mode::Tx : Mode::Rx);
    at->result(kConnect);
    return Verdict::Handed;
  }
  // The record gain of the AT# families: four lower-case hex digits within
  // the chip's range (family 3 up to 7000h, family 9 up to 7fffh).
  if (name == p + "RG" && !query && !range && (fam.family == 3 || fam.family == 9)) {
    const bool hex4 = val.size() == 4 && val.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!hex4 || std::stol(val, nullptr, 16) > (fam.family == 9 ? 0x7fff : 0x7000)) return Verdict::Error;
    kept[name] = val;
    line.v_event("record gain " + val);
    return Verdict::Ok;
  }
  static const char* const kept_names[] = {"VSD", "VSS", "VSM", "VRA", "VRN", "VGT", "VGR", "VTD", "TL",
                                           "RG",  "VCI", "VSK", "MDL", "MFR", "REV", "VGM", "VGS", "VIT",
                                           "VDR", "FLO", "VPL", "VRL", "VSST", "VSQT", "VIP", "VCID"};
  for (const char* k : kept_names) {
    if (name == p + k) {
      if (query) {
        auto it = kept.find(name);
        at->info(it == kept.end() ? "0" : it->second);
      } else if (!range) {
        if (kept.size() < 64 || kept.count(name)) kept[name] = val;
      }
      return Verdict::Ok;
    }
  }
  return Verdict::NotMine;
}

// #VTS=<items>: touch-tones, [f1,f2,d] tones, {c,d} touch-tones of a length, '!' a flash.
// Durations d are in tenths of a second; a bare digit lasts the #VBT time.
Verdict VoiceModem::Impl::tone_string(const std::string& arg) {
  std::deque<ModemTone> add;
  size_t i = 0;
  while (i < arg.size()) {
    char c = arg[i];
    if (c == ',') {
      ++i;
      continue;
    }
    ModemTone t;
    if (c == '[' || c == '{') {
      size_t close = arg.find(c == '[' ? ']' : '}', i);
      if (close == std::string::npos) return Verdict::Error;
      std::vector<std::string> f;
      std::istringstream in(arg.substr(i + 1, close - i - 1));
      std::string item;
      while (std::getline(in, item, ',')) f.push_back(item);
      int d = 0;
      if (c == '[') {
        int f1 = 0, f2 = 0;
        if (f.size() != 3 || !parse_int(f[0], &f1) || !(f[1].empty() || parse_int(f[1], &f2)) ||
            !parse_int(f[2], &d) || f1 > 4000 || f2 > 4000)
          return Verdict::Error;
        t.f1 = f1;
        t.f2 = f2;
      } else if (f.size() != 2 || f[0].size() != 1 || !touch_tone(f[0][0], &t) || !parse_int(f[1], &d)) {
        return Verdict::Error;
      }
      t.samples = std::min<int64_t>(int64_t(d) * fam.tone_unit_ms, 50000) * 8;  // at most 50 s
      i = close + 1;
    } else if (c == '!') {
      t.samples = kFlashMs * 8;
      t.digit = '!';
      ++i;
    } else if (touch_tone(c, &t)) {
      t.samples = int64_t(vbt) * 800;
      ++i;
    } else {
      return Verdict::Error;
    }
    add.push_back(t);
    add.push_back(ModemTone{0, 0, kGapMs * 8, 0});
  }
  if (add.empty()) return Verdict::Ok;
  if (tone_dialling) {
    for (const auto& t : add)
      if (t.digit && t.digit != '!' && tone_number.size() < 64) tone_number += t.digit;
  }
  pbx_tones(add);
  for (auto& t : add) {
    if (t.digit == '!') line.v_event("flash");
    tones.push_back(t);
  }
  tones_pending = true;
  return Verdict::Pending;
}

// ATD in voice mode: the digits go out as touch-tones (',' waits S8 seconds, '!'
// flashes); then the call is answered (VCON), busy, or not answered. With ';' the
// modem returns to command mode once the digits are out: OK, or BUSY / NO DIALTONE
// when the line gives that; the dialled text keeps the ';'.
Verdict VoiceModem::Impl::dial(const std::string& cmd, bool* took) {
  *took = true;
  std::string number;
  bool stay = false;
  int64_t ms = 0;
  std::deque<ModemTone> add;
  // family 6's speaker phone off hook with no call: the number makes one
  if (fam.family == 6 && offhook && !dialing && !line.v_call_up()) offhook = false;
  for (size_t i = 1; i < cmd.size(); ++i) {
    char c = cmd[i];
    ModemTone t;
    if (c == ';') {
      stay = true;
    } else if (c == ',') {
      add.push_back(ModemTone{0, 0, int64_t(at->sreg(8)) * 8000, 0});
    } else if (c == '!') {
      add.push_back(ModemTone{0, 0, kFlashMs * 8, '!'});
    } else if (touch_tone(c, &t)) {  // T, P, W and @ are not tones
      t.samples = kDigitMs * 8;
      add.push_back(t);
      add.push_back(ModemTone{0, 0, kGapMs * 8, 0});
      number += t.digit;
    }
  }
  for (auto& t : add) {
    ms += t.samples / 8;
    tones.push_back(t);
  }
  const uint64_t gen = ++generation;
  if (stay || offhook) {
    // digits into a call that is up (a transfer), or dial and stay in command mode
    const bool transfer = offhook && cmd.find('!') != std::string::npos && !number.empty() && pbx != Pbx::Off;
    // A line that is busy or dead is reported once the digits are out.
    int fail = 0;
    if (!offhook) {
      offhook = true;
      dial_open = true;
      // the dialled text as taken, ';' included: what a pager hears
      const DialOutcome outcome = line.v_dial(number + ";");
      if (outcome == DialOutcome::Busy) fail = kBusy;
      if (outcome == DialOutcome::NoDialtone) fail = kNoDialtone;
      // families 4 and 5 dial a voice call this way and stay in command mode:
      // a far end that answers picks up after the ring-back and its script runs
      if (outcome == DialOutcome::Answer && (fam.family == 4 || fam.family == 5)) {
        line.v_after(ms + kRingBackMs, [this] {
          if (!offhook || line.v_call_up()) return;
          line.v_call_state(true);
          line.v_event("far end answered (voice)");
          caller->start();
        });
      }
    }
    // a flash alone on a transfer takes the caller back from the PBX
    const bool take_back = offhook && pbx_line && number.empty() && cmd.find('!') != std::string::npos;
    if (transfer) pbx_dialled(ms);
    if (take_back) pbx_line = pbx_flash = false;
    // families other than 8 connect the voice path again (VCON) after a flash;
    // family 6 after every dial command without ';'
    // (the IS-101 families answer OK: they take the line again with +VLS)
    const bool connect = (((transfer || take_back) && fam.family != 8 && !is101()) || fam.family == 6) && !stay;
    line.v_after(ms, [this, gen, connect, fail] {
      if (gen != generation) return;
      dial_open = false;
      if (fail) {
        offhook = false;
        tones.clear();
        line.v_call_state(false);
        at->finish(fail);
      } else if (connect) {
        vcon();
      } else {
        at->finish(kOk);
      }
    });
    return Verdict::Pending;
  }
  offhook = true;
  dialing = true;
  dial_open = true;
  const DialOutcome outcome = line.v_dial(number);
  int64_t delay = ms + 2000;
  int code = kNoCarrier;
  switch (outcome) {
    case DialOutcome::Answer: delay = ms + kRingBackMs; code = -1; break;
    case DialOutcome::Busy: code = kBusy; break;
    case DialOutcome::NoAnswer: delay = ms + 8000 * 3; code = kNoAnswer; break;
    case DialOutcome::NoDialtone: delay = 1000; code = kNoDialtone; break;
    case DialOutcome::NoCarrier: delay = ms + 4000; break;
  }
  line.v_after(delay, [this, gen, code] {
    if (gen != generation) return;
    dialing = false;
    dial_open = false;
    if (code < 0) {
      line.v_call_state(true);
      line.v_event("far end answered (voice)");
      caller->start();
      vcon();
      return;
    }
    offhook = false;
    tones.clear();
    line.v_call_state(false);
    at->finish(code);
  });
  return Verdict::Pending;
}

Verdict VoiceModem::Impl::answer() {
  const bool ringing = line.v_answer();
  // nothing rings: NO CARRIER, except that family 6's speaker phone goes off hook
  if (!ringing && (fam.family != 6 || spm == 0)) return Verdict::NotMine;
  offhook = true;
  const uint64_t gen = ++generation;
  line.v_after(kAnswerMs, [this, gen, ringing] {
    if (gen != generation) return;
    if (ringing) caller->start();
    vcon();
  });
  return Verdict::Pending;
}

// The number dialled by touch-tones is complete: the exchange places the
// call. An answer brings the far end on the line; busy and no answer leave
// the line off hook with the exchange's tone.
void VoiceModem::Impl::end_tone_dial() {
  tone_dialling = false;
  const std::string number = tone_number;
  tone_number.clear();
  const DialOutcome outcome = line.v_dial(number);
  const uint64_t gen = generation;
  if (outcome == DialOutcome::Answer) {
    line.v_after(kRingBackMs, [this, gen] {
      if (gen != generation) return;
      line.v_call_state(true);
      line.v_event("far end answered (voice)");
      caller->start();
    });
  } else {
    line.v_event(outcome == DialOutcome::Busy ? "tone dial: busy" : "tone dial: no answer");
  }
}

void VoiceModem::Impl::hang_up() {
  ++generation;
  if (mode != Mode::Command) end_stream_files();
  mode = Mode::Command;
  draining = false;
  tones.clear();
  tones_pending = false;
  caller->stop();
  offhook = false;
  dialing = false;
  dial_open = false;
  tone_dialling = false;
  tone_number.clear();
  pbx_line = false;
  pbx_flash = false;
  progress.reset();
}

// ---- VoiceModem ---------------------------------------------------------------------

VoiceModem::VoiceModem(Line& line, VoiceFamily family, bool log) : impl_(new Impl(line, std::move(family), log)) {
  impl_->caller = std::make_unique<Caller>(line.v_job(), log, [&line](const std::string& e) { line.v_event(e); });
}

VoiceModem::~VoiceModem() = default;

Verdict VoiceModem::command(AtEngine& at, std::string_view cmd, std::string_view, bool* took_rest) {
  Impl& m = *impl_;
  m.at = &at;
  if (cmd.empty()) return Verdict::NotMine;
  const char c = cmd[0];
  if (at.fclass() == "8") {
    if (c == 'D') return m.dial(std::string(cmd), took_rest);
    if (c == 'A') return m.answer();
    if (c == 'H') {
      m.hang_up();
      return Verdict::NotMine;  // the AT layer puts the line on hook
    }
  }
  // The IS-101 families answer adaptively in class 1 or 2: ATA tells a fax
  // caller ("FAX", the class answers) from a data caller ("DATA", class 0
  // answers).
  if (m.is101() && cmd == "A" && (at.fclass() == "1" || at.fclass() == "2") && (m.fae || m.faa) &&
      m.line.v_ringing()) {
    const FarEndJob& job = m.line.v_job();
    const bool fax = !job.send_file.empty() || !job.recv_file.empty();
    at.raw(at.verbose() ? (fax ? "\r\nFAX\r\n" : "\r\nDATA\r\n") : (fax ? "FAX\r" : "DATA\r"));
    if (!fax && at.select_class("0") != Verdict::Ok) return Verdict::Error;
    return Verdict::NotMine;
  }
  if (cmd == "+FCLASS=8") return Verdict::Ok;
  if (c == '-' || cmd.rfind("$$", 0) == 0) return Verdict::Ok;  // chipset extras kept without effect
  if (c != m.fam.prefix) return Verdict::NotMine;
  // the DTE does something other than touch-tones: the number is complete
  if (m.tone_dialling && !m.tone_number.empty() && cmd.rfind("+VTS", 0) != 0) m.end_tone_dial();
  Verdict last = Verdict::Ok;
  for (const std::string& one : split_chain(std::string(cmd), m.fam.prefix)) {
    if (last == Verdict::Pending || last == Verdict::Handed) return Verdict::Error;  // nothing may follow
    last = m.one(one);
    if (last == Verdict::NotMine || last == Verdict::Error) {
      m.vcon_reply = false;
      return last;
    }
  }
  if (last == Verdict::Ok && m.vcon_reply) {
    m.vcon_reply = false;
    const uint64_t gen = m.generation;
    m.line.v_after(0, [&m, gen] {
      if (gen == m.generation) m.vcon();
    });
    return Verdict::Pending;
  }
  return last;
}

bool VoiceModem::takes_input() const { return impl_->mode != Impl::Mode::Command; }

void VoiceModem::input(const uint8_t* data, size_t len) { impl_->take(data, len); }

void VoiceModem::reset() {
  Impl& m = *impl_;
  if (m.mode != Impl::Mode::Command) m.end_stream_files();
  m.mode = Impl::Mode::Command;
  m.draining = false;
  m.bits = m.fam.bits;
  m.rate = m.fam.rate;
  m.vls = 0;
  m.bdr = 0;
  m.vsp = 0;
  m.vbt = 1;
  m.tones_pending = false;
}

// A class change leaves the voice settings of the silence report and the
// touch-tone length as they were: only a reset restores them.
void VoiceModem::leave_class() {
  const int vsp = impl_->vsp, vbt = impl_->vbt;
  reset();
  impl_->vsp = vsp;
  impl_->vbt = vbt;
}

// A character from the DTE while the modem dials: the dial ends and the line
// goes back on hook (the AT layer answers NO CARRIER).
bool VoiceModem::abort_dial() {
  Impl& m = *impl_;
  if (!m.dial_open) return false;
  m.hang_up();
  m.line.v_event("dial aborted");
  m.line.v_call_state(false);
  return true;
}

void VoiceModem::call_ended() { impl_->hang_up(); }

bool VoiceModem::open_wave(const std::string& path, std::string* error) {
  Impl& m = *impl_;
  if (!m.fam.wave_socket) return true;
  m.wave = std::make_unique<WaveDevice>([&m](const std::string& e) { m.line.v_event(e); });
  return m.wave->open(path, error);
}

void VoiceModem::far_hangup() { impl_->caller->hang_up(); }

}  // namespace modemsim
