// Family 6, the Sierra chips: voice mode by #VS1/#VS0, the line by #VH (2: the handset;
// on hook #VM=1 the microphone), events as DLE
// and a "#V" code, and the speaker phone with its training image (#SPT trains, #SPD
// hands the image to the DTE, #SPU=2 takes it back). Streams (#VSV, #VD1) are the
// common ones; a DTR drop ends a stream (a play runs out) and leaves the call up.
#include <cctype>
#include <cstring>
#include <sstream>

#include "voice_impl.h"

namespace modemsim {

namespace {
constexpr char kDle = 0x10, kEtx = 0x03;
constexpr int64_t kTrainMs = 3000;      // a training call: the modem dials, listens, hangs up
constexpr int64_t kNoDialToneMs = 1000;
constexpr size_t kImageBytes = 256, kUploadLimit = 1024;

bool is_key(char c) { return std::isdigit(static_cast<unsigned char>(c)) || std::strchr("*#ABCD", c); }

// A training image: the chip's own numbers, here made up from the training count,
// with DLE and ETX bytes inside so that the DLE doubling is exercised both ways.
// Models 21 and 23 start it with a zero byte (the DTE skips what comes before).
std::string make_image(int training, int model) {
  std::string img(kImageBytes, '\0');
  for (size_t i = 0; i < img.size(); ++i) img[i] = char((i * 29 + size_t(training) * 53 + 7) & 0xFF);
  img[17] = kDle;
  img[18] = kDle;
  img[200] = kEtx;
  if (model != 22) img[0] = 0;
  return img;
}

std::string hex(const std::string& s) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
}  // namespace

// One command of the family's own (name in upper case, arg from '=' or '?' on);
// NotMine leaves it to the command set the AT# families share (#VSV, #VD1, #VTS ...).
Verdict VoiceModem::Impl::sierra_one(const std::string& name, const std::string& arg) {
  const std::string val = arg.size() > 1 && arg[0] == '=' ? arg.substr(1) : "";
  int n = 0;
  const bool num = parse_int(val, &n);
  if (name == "#VS0") return at->select_class("0");
  if (name == "#VS1") return at->select_class("8");
  if (name == "#VS4") {  // the speaker phone's training mode
    line.v_event("training mode");
    return at->select_class("8");
  }
  if (name == "#VH") {
    if (arg == "?") return at->info(std::to_string(vls == 1 ? 2 : 0)), Verdict::Ok;
    if (!num || n > 4) return Verdict::Error;
    if (n == 2 && local_refuses(1)) return Verdict::Error;
    vls = n == 2 ? 1 : 0;  // 2: the handset; 0 and 1: the telephone line
    line.v_event("voice line " + val);
    return Verdict::Ok;
  }
  if (name == "#VSI") {  // the silence time in tenths of a second (0: off)
    if (!num || n > 255) return Verdict::Error;
    vsp = n;
    return Verdict::Ok;
  }
  if (name == "#VB") {  // #VB=<volume>,<beeps>
    int beeps = 1;
    size_t comma = val.find(',');
    if (comma != std::string::npos && (!parse_int(val.substr(comma + 1), &beeps) || beeps < 1 || beeps > 9))
      return Verdict::Error;
    std::string tones;
    for (int i = 0; i < beeps; ++i) tones += "[1000,0,5]";
    return tone_string(tones);
  }
  if (name.rfind("#CC", 0) == 0) {  // caller ID: #CC1, #CC0 (also #CC=1)
    std::string v = name.size() > 3 ? name.substr(3) : val;
    if (arg == "?") return at->info(at->caller_id_enabled() ? "1" : "0"), Verdict::Ok;
    if (v != "0" && v != "1") return Verdict::Error;
    at->set_caller_id(v == "1");
    return Verdict::Ok;
  }
  if (name == "#SPM") {
    if (!num || n > 2) return Verdict::Error;
    spm = n;
    line.v_event("speaker phone mode " + val);
    return Verdict::Ok;
  }
  if (name == "#SPU" && val == "2") {  // the DTE sends the image, DLE doubled, DLE ETX ends it
    mode = Mode::Upload;
    dle = false;
    upload.clear();
    return Verdict::Handed;
  }
  if (name == "#SPD" && val == "2") {  // the modem sends its image the same way, then OK
    if (image.empty()) image = make_image(0, fam.model);
    std::string out = fam.model == 22 ? "" : "\r\n";
    for (char c : image) {
      out += c;
      if (c == kDle) out += c;
    }
    out += std::string{kDle, kEtx};
    line.v_to_dte(out);
    ++downloads;
    stream_result();
    return Verdict::Handed;
  }
  if (name == "#SPT") {
    if (arg == "?") return at->info(std::to_string(trainings)), Verdict::Ok;
    // #SPT=2,<T or P><the number to call>
    if (val.rfind("2,", 0) != 0 || val.size() < 4 || (val[2] != 'T' && val[2] != 'P')) return Verdict::Error;
    sierra_train(val.substr(3));
    return Verdict::Pending;
  }
  if (name == "#VM" && num && !offhook) {
    // on hook #VM=1 opens the modem's microphone (unless the handset is selected)
    if (n == 1 && vls == 0) vls = 3;
    if (n == 0 && vls == 3) vls = 0;
  }
  static const char* const kept_names[] = {"#VM",  "#VBS", "#VSC", "#VA",  "#VF",  "#VAA", "#VT1",
                                           "#VAB", "#VG",  "#VGT", "#VDR", "#SPG", "#SPC", "#SPF",
                                           "#SPV", "#SPU"};
  for (const char* k : kept_names) {
    if (name == k) {
      if (arg == "?") {
        auto it = kept.find(name);
        at->info(it == kept.end() ? "0" : it->second);
      } else if (kept.size() < 64 || kept.count(name)) {
        kept[name] = val;
      }
      return Verdict::Ok;
    }
  }
  return Verdict::NotMine;
}

// The training call: the modem dials the number (no dial tone: NO DIALTONE), trains
// its echo canceller on the line, hangs up and keeps a new image.
void VoiceModem::Impl::sierra_train(const std::string& dial) {
  std::string number;
  for (char c : dial)
    if (is_key(c)) number += c;
  const DialOutcome outcome = line.v_dial(number);
  const uint64_t gen = ++generation;
  const bool no_tone = outcome == DialOutcome::NoDialtone;
  line.v_after(no_tone ? kNoDialToneMs : kTrainMs, [this, gen, no_tone] {
    if (gen != generation) return;
    line.v_call_state(false);
    if (!no_tone) {
      image = make_image(++trainings, fam.model);
      line.v_event("speaker phone trained");
    }
    at->finish(no_tone ? kNoDialtone : kOk);
  });
}

void VoiceModem::Impl::sierra_upload(uint8_t b) {
  if (dle) {
    dle = false;
    if (b == uint8_t(kEtx)) {
      mode = Mode::Command;
      const bool whole = upload.size() == kImageBytes;
      if (whole) {
        image = upload;
        ++uploads;
        line.v_event("speaker phone image taken");
      }
      upload.clear();
      if (at) at->raw(at->verbose() ? (whole ? "\r\nOK\r\n" : "\r\nERROR\r\n") : (whole ? "0\r" : "4\r"));
      return;
    }
    if (b != uint8_t(kDle)) {
      ++garbage;
      return;
    }
  } else if (b == uint8_t(kDle)) {
    dle = true;
    return;
  }
  if (upload.size() < kUploadLimit) upload += char(b);
  else ++garbage;
}

// The chip's report of an event after DLE: keys and tones as "#VD" codes, the line's
// state as "#VI" and the telephone set as "#VT" codes; busy and silence as plain letters.
std::string VoiceModem::Impl::sierra_event(char code) const {
  switch (code) {
    case 'c': return "#VDG";
    case 'e': return "#VDD";
    case 'd': return "#VDT";
    case 'r': return "#VIR";
    case 'S': return "#VIS";
    case 'l': return "#VIL";
    case 'H': return "#VTH";
    case 'O': return "#VTO";
    case 'q': return "s";  // one silence report, whether a voice came before or not
    default: break;
  }
  if (is_key(code)) return std::string("#VD") + code;
  return std::string(1, code);
}

std::string VoiceModem::Impl::sierra_status() const {
  std::ostringstream o;
  o << " spm=" << spm << " trainings=" << trainings << " uploads=" << uploads << " downloads=" << downloads;
  return o.str();
}

// A DTR drop ends a stream. In a play it ends the data as the end sequence does:
// what the modem has taken plays out in line time, then OK (so how late the DTE
// drops DTR after its last byte does not change what is heard).
bool VoiceModem::dtr_dropped() {
  Impl& m = *impl_;
  if (!m.fam.dtr_ends_stream || m.mode == Impl::Mode::Command) return false;
  m.line.v_event("stream ended by DTR");
  if (m.mode == Impl::Mode::Rx) {
    m.stop_rx();
  } else if (m.mode == Impl::Mode::Tx) {
    m.play_ended(false);
  } else {
    m.mode = Impl::Mode::Command;
    m.upload.clear();
  }
  return true;
}

// TRAINING: the speaker phone's image as the modem holds it now (hex).
std::string VoiceModem::Impl::sierra_control(const std::string& cmd, const std::string&) {
  if (fam.family != 6 || cmd != "TRAINING") return "";
  if (image.empty()) image = make_image(0, fam.model);
  return "OK trainings=" + std::to_string(trainings) + " uploads=" + std::to_string(uploads) + " image=" + hex(image);
}

}  // namespace modemsim
