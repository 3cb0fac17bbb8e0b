// Voice calls on the simulated family-3 modem, driven from a raw pty as a voice program
// would: speech made by espeak-ng and coded here with spandsp's G.726 is played and
// must reach the caller; the caller's speech must decode from the record stream; keys,
// busy tone and the fax calling tone arrive as DLE events; the call goes to Class 2.
#include <gtest/gtest.h>
#include <termios.h>

#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <thread>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include "e2e_support.h"
#include "modemsim/wave_client.h"

namespace {

using e2e::Dte;
using e2e::SimLine;
using modemsim::ControlClient;
using modemsim::wave_connect;
using modemsim::wave_read;

using e2e::status_of;

// Speech from espeak-ng, as 16-bit mono at `rate` (sox converts).
std::vector<int16_t> speech(const std::string& dir, const std::string& name, const std::string& text, int rate,
                            std::string* wav) {
  *wav = dir + "/" + name + ".wav";
  std::string raw = dir + "/" + name + "." + std::to_string(rate) + ".raw";
  std::string cmd = "espeak-ng -w " + *wav + " '" + text + "' && sox " + *wav + " -r " + std::to_string(rate) +
                    " -c 1 -b 16 -e signed-integer " + raw;
  if (std::system(cmd.c_str()) != 0) return {};
  std::string bytes = SimLine::slurp(raw);
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

std::vector<int16_t> wav_samples(const std::string& path) {
  std::string b = SimLine::slurp(path);
  if (b.size() < 44) return {};
  std::vector<int16_t> s((b.size() - 44) / 2);
  std::memcpy(s.data(), b.data() + 44, s.size() * 2);
  return s;
}

// G.721 (32 kbit/s G.726), the first code in the low nibble.
std::string g721_encode(const std::vector<int16_t>& s) {
  g726_state_t* g = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
  std::string out(s.size() / 2 + 1, '\0');
  int n = g726_encode(g, reinterpret_cast<uint8_t*>(out.data()), s.data(), int(s.size()));
  g726_free(g);
  out.resize(size_t(n));
  return out;
}

std::vector<int16_t> g721_decode(const std::string& bytes) {
  g726_state_t* g = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
  std::vector<int16_t> s(bytes.size() * 2 + 2);
  int n = g726_decode(g, s.data(), reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
  g726_free(g);
  s.resize(size_t(n));
  return s;
}

std::string shield(const std::string& data) {
  std::string out;
  for (char c : data) {
    out += c;
    if (c == '\x10') out += c;
  }
  return out;
}

// A record stream's audio without its DLE codes; the codes seen go to *events.
std::string unshield(const std::string& stream, std::string* events) {
  std::string out;
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] != '\x10') {
      out += stream[i];
    } else if (i + 1 < stream.size()) {
      ++i;
      if (stream[i] == '\x10') out += '\x10';
      else *events += stream[i];
    }
  }
  return out;
}

// Reads until the modem reported DLE `code` (a doubled DLE in the audio is no event).
bool expect_event(Dte& dte, char code, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    std::string events;
    unshield(dte.got(), &events);
    if (events.find(code) != std::string::npos) return true;
    dte.expect(std::string(1, '\0') + "never", 50);  // only reads what came
  }
  return false;
}

size_t first_sound(const std::vector<int16_t>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > 800) return i;
  return s.size();
}

// Signal-to-noise ratio (dB) of `got` against `ref`, both trimmed of leading silence,
// at the best lag within +-max_lag samples (rate conversion and pacing shift them a little).
double snr_db(const std::vector<int16_t>& ref_in, const std::vector<int16_t>& got_in, int max_lag = 120) {
  size_t r0 = first_sound(ref_in), g0 = first_sound(got_in);
  if (r0 >= ref_in.size() || g0 >= got_in.size()) return -100;
  std::vector<double> ref(ref_in.begin() + long(r0), ref_in.end()), got(got_in.begin() + long(g0), got_in.end());
  double best = -100;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    double sig = 0, noise = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      long j = long(i) + lag;
      double g = (j >= 0 && size_t(j) < got.size()) ? got[size_t(j)] : 0;
      sig += ref[i] * ref[i];
      noise += (ref[i] - g) * (ref[i] - g);
    }
    best = std::max(best, noise > 0 ? 10 * std::log10(sig / noise) : 200.0);
  }
  return best;
}

// Runs an outside coder over bytes: `cmd` reads the file IN (named with `suffix`, which
// untoast insists on) and writes OUT.
std::string through_tool(const std::string& bytes, const std::string& cmd, const std::string& suffix = ".raw") {
  char tmpl[] = "/tmp/kovtool.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  {
    std::ofstream f(dir + "/in" + suffix, std::ios::binary);
    f << bytes;
  }
  // One pass over the command: the folder's random name may itself hold "IN" or "OUT".
  std::string line;
  for (size_t i = 0; i < cmd.size();) {
    if (cmd.compare(i, 2, "IN") == 0) {
      line += dir + "/in" + suffix;
      i += 2;
    } else if (cmd.compare(i, 3, "OUT") == 0) {
      line += dir + "/out";
      i += 3;
    } else {
      line += cmd[i++];
    }
  }
  std::string out = std::system(line.c_str()) == 0 ? SimLine::slurp(dir + "/out") : "";
  std::system(("rm -rf " + dir).c_str());
  return out;
}

std::string pcm_bytes(const std::vector<int16_t>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

std::vector<int16_t> pcm_samples(const std::string& b) {
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// GSM 06.10 through Debian's toast and untoast (raw 33-byte frames); the modem's
// streams frame them as B6 B6, frame, 00 A5 A5.
std::string gsm_encode(const std::vector<int16_t>& s) {
  std::string frames = through_tool(pcm_bytes(s), "toast -l -c IN > OUT");
  std::string framed;
  for (size_t i = 0; i + 33 <= frames.size(); i += 33)
    framed += "\xB6\xB6" + frames.substr(i, 33) + std::string("\x00\xA5\xA5", 3);
  return framed;
}

std::vector<int16_t> gsm_decode(const std::string& framed) {
  std::string frames;
  for (size_t i = 0; i + 38 <= framed.size();) {
    if (framed.compare(i, 2, "\xB6\xB6") == 0) {
      frames += framed.substr(i + 2, 33);
      i += 38;
    } else {
      ++i;
    }
  }
  return pcm_samples(through_tool(frames, "untoast -l -c IN > OUT", ".gsm"));
}

// 8-bit mu-law with bit 7 inverted (families 7 and 10; family 6 inverts every bit),
// coded and decoded by sox.
std::string ulaw_encode(const std::vector<int16_t>& s, uint8_t mask = 0x80) {
  std::string codes = through_tool(pcm_bytes(s), "sox -t raw -r 8000 -c 1 -b 16 -e signed-integer IN -t ul OUT");
  for (auto& c : codes) c = char(c ^ mask);
  return codes;
}

std::vector<int16_t> ulaw_decode(std::string codes, uint8_t mask = 0x80) {
  for (auto& c : codes) c = char(c ^ mask);
  return pcm_samples(through_tool(codes, "sox -t ul -r 8000 -c 1 IN -t raw -b 16 -e signed-integer OUT"));
}

// Loudness of 20 ms blocks, and how well two such envelopes agree (best lag): for a
// coder that keeps the sound but not the waveform.
double envelope_match(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  auto env = [](const std::vector<int16_t>& s) {
    std::vector<double> e;
    for (size_t i = 0; i + 160 <= s.size(); i += 160) {
      double p = 0;
      for (size_t k = i; k < i + 160; ++k) p += std::abs(double(s[k]));
      e.push_back(p / 160);
    }
    return e;
  };
  std::vector<double> x = env(a), y = env(b);
  double best = -1;
  for (int lag = -50; lag <= 50; ++lag) {
    double sxy = 0, sxx = 0, syy = 0, mx = 0, my = 0;
    int n = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      long j = long(i) + lag;
      if (j < 0 || size_t(j) >= y.size()) continue;
      mx += x[i], my += y[size_t(j)], ++n;
    }
    if (n < 20) continue;
    mx /= n, my /= n;
    for (size_t i = 0; i < x.size(); ++i) {
      long j = long(i) + lag;
      if (j < 0 || size_t(j) >= y.size()) continue;
      sxy += (x[i] - mx) * (y[size_t(j)] - my), sxx += (x[i] - mx) * (x[i] - mx), syy += (y[size_t(j)] - my) * (y[size_t(j)] - my);
    }
    if (sxx > 0 && syy > 0) best = std::max(best, sxy / std::sqrt(sxx * syy));
  }
  return best;
}

// What a test needs to know of one voice family.
// 8-bit unsigned linear samples (family 10).
std::string linear8_encode(const std::vector<int16_t>& s) {
  std::string out;
  for (int16_t v : s) out.push_back(char((v >> 8) + 128));
  return out;
}
std::vector<int16_t> linear8_decode(const std::string& b) {
  std::vector<int16_t> out;
  for (unsigned char c : b) out.push_back(int16_t((int(c) - 128) * 256));
  return out;
}

enum class Code { G721, Gsm, Ulaw, Sierra, Linear8 };
struct Family {
  const char* personality;
  int rate;
  std::vector<std::string> init;  // after ATE0 and ATV1
  Code code;
  std::string play = "AT#VTX", record = "AT#VRX", beep = "AT#VTS=[1000,0,5]";
  std::string end = std::string("\x00\x10\x03", 3), stop = "A", result = "VCON";
  std::string cid = "NMBR = ", name = "NAME = ";
  int model = 0;
  char busy = 'b';  // the code the modem reports busy tone with
  std::string key5 = "\x10" "5";  // how the modem reports the key 5
  bool stop_dtr = false;  // a recording ends when DTR drops (family 6)
  std::string encode(const std::vector<int16_t>& s) const {
    if (code == Code::Sierra) return ulaw_encode(s, 0xFF);
    if (code == Code::Linear8) return linear8_encode(s);
    return code == Code::Gsm ? gsm_encode(s) : code == Code::Ulaw ? ulaw_encode(s) : g721_encode(s);
  }
  std::vector<int16_t> decode(const std::string& b) const {
    if (code == Code::Sierra) return ulaw_decode(b, 0xFF);
    if (code == Code::Linear8) return linear8_decode(b);
    return code == Code::Gsm ? gsm_decode(b) : code == Code::Ulaw ? ulaw_decode(b) : g721_decode(b);
  }
};

Family is101(const char* personality, const char* vsm, Code code = Code::Ulaw) {
  Family f{personality, 8000, {"AT+FCLASS=8", vsm, "AT+VSD=128,0", "AT+VLS=0", "AT+VCID=1"}, code};
  f.play = "AT+VTX";
  f.record = "AT+VRX";
  f.beep = "AT+VTS=[800,800,50]";
  f.end = std::string("\x10\x03\x10\x03", 4);
  f.stop = "\x10!\x10!";
  f.result = "OK";
  f.cid = "NMBR=";
  f.name = "NAME=";
  return f;
}

// Family 5: +V commands of its own, G.721 at 9600 Hz after +VSM=4, VCON after streams.
Family zyxel() {
  Family f{"family5", 9600, {"AT+FCLASS=8", "AT+VSM=4", "AT+VLS=0", "AT+VCID=1", "ATS39=64"}, Code::G721};
  f.play = "AT+VTX";
  f.record = "AT+VRX";
  f.beep = "AT+VTS=[1000,0,50]";
  f.end = std::string("\x10\x03\x10\x03", 4);
  f.cid = "NUMBER:";
  f.name = "NAME:";
  return f;
}

// Family 4, model 12: the Cirrus chip with G.721 at 8000 Hz.
Family cirrus() {
  Family f{"family4", 8000, {"AT#VCL=1", "AT#VSR=8000", "AT#VSM=AD4", "AT#VLN=0", "AT#VCID=1", "AT+VCID=1"}, Code::G721};
  f.model = 12;
  f.play = "AT#VPY";
  f.record = "AT#VRD";
  f.beep = "AT#VBP";
  f.stop = "\x10\x1a";
  f.result = "OK";
  f.cid = "NMBR:";
  f.name = "NAME:";
  f.busy = 'e';
  return f;
}

// Family 4, model 11: the Cirrus chip with 8-bit unsigned linear samples at 4800 Hz.
Family cirrus11() {
  Family f = cirrus();
  f.rate = 4800;
  f.init = {"AT#VCL=1", "AT#VLN=0", "AT+VCID=1"};
  f.code = Code::Linear8;
  f.model = 11;
  return f;
}

// Family 6: the Sierra chip, #VS1 voice mode, #VSV/#VD1 streams, "#V" event codes.
Family sierra() {
  Family f{"family6", 8000, {"AT#VS1", "AT#VM=0", "AT#VBS=0", "AT#VSI=0", "AT#VH=0", "AT#CC1"}, Code::Sierra};
  f.model = 21;
  f.play = "AT#VSV";
  f.record = "AT#VD1";
  f.beep = "AT#VB=60,1";
  f.end = std::string("\x00\x10\x03\x10\x03", 5);
  f.stop = "";
  f.stop_dtr = true;
  f.result = "OK";
  f.cid = "CID=";
  f.name = "NAME=";
  f.key5 = "\x10#VD5";
  return f;
}

const Family kFamilies[] = {  // the first is the default of the family-3 tests
    {"family3", 7200, {"AT#CLS=8", "AT#VBS=4", "AT#BDR=0", "AT#VSR=7200;#VSD=0", "AT#VLS=0", "AT#CID=1", "AT-SDR=7"}, Code::G721},
    {"family8", 8000, {"AT#CLS=8", "AT#VBS=2", "AT#VLS=0", "AT#CID=1", "ATS46=200"}, Code::Gsm},
    {"family9", 8000, {"AT#CLS=8", "AT#VBS=4", "AT#VSR=8000;#VSD=0", "AT#VLS=0", "AT#CID=1"}, Code::G721},
    zyxel(),
    is101("family7", "AT+VSM=131,8000"),
    is101("family10", "AT+VSM=128,8000", Code::Linear8),
    cirrus(),
    cirrus11(),
    sierra(),
};

bool have_tools() {
  return std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null && command -v toast >/dev/null") == 0;
}

// The voice set-up a program of the family sends before calls.
void voice_init(Dte& dte, const Family& f = kFamilies[0]) {
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  ASSERT_TRUE(dte.command("ATV1", "OK\r\n"));
  for (const std::string& c : f.init) ASSERT_TRUE(dte.command(c, "OK\r\n")) << c << ": " << dte.got();
}

// The far end rings (`ring`: the request) and the DTE answers in voice; true once VCON came.
bool answer_voice(SimLine& line, Dte& dte, const std::string& ring = "RING") {
  return line.ctl().ok(ring) && dte.expect("RING", 5000) && dte.command("ATA", "VCON\r\n", 5000);
}

// Plays coded audio and ends it the family's way; true once its result came.
bool play(Dte& dte, const std::string& coded, const Family& f = kFamilies[0]) {
  if (!dte.command(f.play, "CONNECT\r\n", 5000)) return false;
  dte.clear();
  std::string all = shield(coded) + f.end;
  if (dte.write(all, 60000) != all.size()) return false;
  return dte.expect(f.result + "\r\n", 30000);
}

class VoiceCall : public ::testing::TestWithParam<Family> {};

TEST_P(VoiceCall, CarriesACallFromRingToHangUp) {
  if (!have_tools()) GTEST_SKIP() << "espeak-ng, sox or toast missing";
  const Family& fam = GetParam();
  SimLine line(2, fam.personality, fam.model);  // a slower line leaves the DTE more real time to fill the play buffer
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  std::string greet_wav, msg_wav;
  auto greet = speech(line.dir(), "greet", "Hello. Please leave your message after the tone.", fam.rate, &greet_wav);
  auto msg = speech(line.dir(), "msg", "This is Jane, please call me back tomorrow.", fam.rate, &msg_wav);
  ASSERT_FALSE(greet.empty());
  ASSERT_FALSE(msg.empty());
  std::string greet8k_wav;
  auto greet8k = speech(line.dir(), "greet8k", "Hello. Please leave your message after the tone.", 8000, &greet8k_wav);

  ASSERT_TRUE(line.ctl().ok("RECORD " + line.dir()));
  ASSERT_TRUE(line.ctl().ok("HEARD " + line.dir() + "/heard.wav"));
  ASSERT_TRUE(line.ctl().ok("SCRIPT wait beep; tones 5; wait record; say " + msg_wav + "; silence 300; hangup"));

  Dte dte(line.link());
  ASSERT_TRUE(dte.ok());
  voice_init(dte, fam);
  dte.clear();
  ASSERT_TRUE(line.ctl().ok("RING 5551234 JANE ROE"));
  ASSERT_TRUE(dte.expect(fam.name + "JANE ROE\r\n", 5000)) << dte.got();
  EXPECT_NE(dte.got().find(fam.cid + "5551234\r\n"), std::string::npos);
  ASSERT_TRUE(dte.command("ATA", "VCON\r\n", 5000)) << dte.got();

  // the greeting reaches the line as it was coded
  const std::string coded = fam.encode(greet);
  ASSERT_TRUE(play(dte, coded, fam)) << dte.got();
  ASSERT_TRUE(line.ctl().ok("HEARD off"));
  auto sent = wav_samples(line.dir() + "/tx1.wav");
  auto reference = fam.decode(coded);
  // what was sent, with the 00 in front of the end
  EXPECT_TRUE(SimLine::slurp(line.dir() + "/tx1.raw") == coded + fam.end.substr(0, fam.end[0] == '\0' ? 1 : 0));
  EXPECT_GT(snr_db(reference, sent, 4), 30.0);
  auto heard = wav_samples(line.dir() + "/heard.wav");
  if (status_of(line, "underruns") != "0") {
    // a loaded machine let the play buffer run dry: gaps of silence, the sound is still there
    EXPECT_GT(envelope_match(fam.rate == 8000 ? reference : greet8k, heard), 0.5);
  } else if (fam.rate == 8000) {
    EXPECT_GT(snr_db(reference, heard), 30.0);
  } else {
    EXPECT_GT(snr_db(greet8k, heard), 6.0);
  }

  // a beep: the caller answers with a key
  ASSERT_TRUE(dte.command(fam.beep, "OK\r\n", 5000));
  ASSERT_TRUE(dte.expect(fam.key5, 10000)) << dte.got();

  // the message after the second beep, until the caller hangs up (busy tone)
  ASSERT_TRUE(dte.command(fam.beep, "OK\r\n", 5000));
  ASSERT_TRUE(dte.command(fam.record, "CONNECT\r\n", 5000));
  std::string head = dte.got();
  dte.clear();
  ASSERT_TRUE(expect_event(dte, fam.busy, 60000)) << status_of(line, "caller");
  if (fam.stop_dtr) {
    ASSERT_TRUE(line.ctl().ok("DTR 0"));
    ASSERT_TRUE(line.ctl().ok("DTR 1"));
  } else {
    dte.write(fam.stop);
  }
  ASSERT_TRUE(dte.expect("\x10\x03\r\n" + fam.result + "\r\n", 10000));
  std::string stream = head.substr(head.find("CONNECT\r\n") + 9) + dte.got();
  stream.resize(stream.rfind("\x10\x03\r\n" + fam.result));
  std::string events;
  auto said = fam.decode(unshield(stream, &events));
  EXPECT_EQ(events.substr(0, 1), std::string(1, fam.busy)) << events;
  if (fam.code == Code::Gsm) {
    EXPECT_GT(envelope_match(msg, said), 0.8);
  } else {
    EXPECT_GT(snr_db(msg, said), 6.0);
  }

  ASSERT_TRUE(dte.command("ATH", "OK\r\n"));
  EXPECT_EQ(status_of(line, "state"), "idle");
  EXPECT_EQ(status_of(line, "streams"), "2");
}

INSTANTIATE_TEST_SUITE_P(Families, VoiceCall, ::testing::ValuesIn(kFamilies), [](const auto& info) {
  return std::string(info.param.personality) + (info.param.model == 11 ? "_11" : "");
});

// Family 11: the pty carries commands and events only; the greeting goes out and the
// message comes in through the sound-card socket, each at its client's rate.
TEST(VoiceFamily11, SoundCardSocketCarriesTheCall) {
  if (!have_tools()) GTEST_SKIP() << "espeak-ng, sox or toast missing";
  SimLine line(2, "family11");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  std::string greet_wav, greet8k_wav, msg_wav;
  const char* text = "Hello. Please leave your message after the tone.";
  auto greet = speech(line.dir(), "greet", text, 11025, &greet_wav);
  auto greet8k = speech(line.dir(), "greet8k", text, 8000, &greet8k_wav);
  auto msg = speech(line.dir(), "msg", "This is Jane, please call me back tomorrow.", 8000, &msg_wav);
  ASSERT_FALSE(greet.empty());
  ASSERT_FALSE(msg.empty());
  ASSERT_TRUE(line.ctl().ok("HEARD " + line.dir() + "/heard.wav"));
  ASSERT_TRUE(line.ctl().ok("SCRIPT wait beep; tones 5; wait record; say " + msg_wav + "; silence 300; hangup"));

  Dte dte(line.link());
  ASSERT_TRUE(dte.ok());
  for (const char* c : {"ATE0", "ATV1", "AT+FCLASS=8", "AT+VSM=129,11025", "AT+VLS=0", "AT+VCID=1"})
    ASSERT_TRUE(dte.command(c, "OK\r\n")) << c << ": " << dte.got();
  dte.clear();
  ASSERT_TRUE(line.ctl().ok("RING 5551234 JANE ROE"));
  ASSERT_TRUE(dte.expect("NAME=JANE ROE\r\n", 5000)) << dte.got();
  EXPECT_EQ(dte.got().substr(0, 2), "\x10R");
  EXPECT_NE(dte.got().find("NMBR=5551234\r\n"), std::string::npos);
  ASSERT_TRUE(dte.command("ATA", "VCON\r\n", 5000)) << dte.got();

  // the greeting at 11025 Hz through the socket reaches the caller
  int play = wave_connect(line.link() + ".wave", "PLAY 11025\n");
  ASSERT_GE(play, 0);
  std::string pcm(reinterpret_cast<const char*>(greet.data()), greet.size() * 2);
  ASSERT_EQ(::write(play, pcm.data(), pcm.size()), ssize_t(pcm.size()));
  shutdown(play, SHUT_WR);
  std::string replies;
  e2e::wait_until(
      [&] {
        replies += wave_read(play);
        return replies.find("DONE") != std::string::npos;
      },
      15000, 50);
  close(play);
  ASSERT_NE(replies.find("DONE " + std::to_string(greet.size()) + "\n"), std::string::npos) << replies;
  ASSERT_TRUE(line.ctl().ok("HEARD off"));
  EXPECT_GT(envelope_match(greet8k, wav_samples(line.dir() + "/heard.wav")), 0.8);

  // a beep: the caller's key comes on the pty
  ASSERT_TRUE(dte.command("AT+VTS=[800,800,50]", "OK\r\n", 5000));
  ASSERT_TRUE(dte.expect("\x10" "5", 10000)) << dte.got();

  // the message through the socket at 8000 Hz, until the caller hangs up (busy)
  int rec = wave_connect(line.link() + ".wave", "RECORD 8000\n");
  ASSERT_GE(rec, 0);
  std::string got;
  bool busy = false;
  for (int i = 0; i < 600 && !busy; ++i) {
    got += wave_read(rec);
    busy = expect_event(dte, 'b', 100);
  }
  got += wave_read(rec);
  close(rec);
  ASSERT_TRUE(busy) << status_of(line, "caller");
  ASSERT_EQ(got.substr(0, 3), "OK\n");
  std::vector<int16_t> said((got.size() - 3) / 2);
  std::memcpy(said.data(), got.data() + 3, said.size() * 2);
  EXPECT_GT(snr_db(msg, said), 6.0);  // the same bound as the other families' linear codings
  EXPECT_EQ(status_of(line, "streams"), "0");  // nothing streamed on the pty
  ASSERT_TRUE(dte.command("ATH", "OK\r\n"));
}

// A modem reset while the phone rings (ATH, ATZ) leaves the caller ringing:
// the next ATA answers the call.
TEST(VoiceFamily3, HangUpWhileRingingLeavesTheCallRinging) {
  SimLine line(8, "family3");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT#CLS=8", "OK\r\n"));
  ASSERT_TRUE(line.ctl().ok("RING 5551234 CALLER"));
  ASSERT_TRUE(dte.expect("RING", 20000)) << dte.got();
  ASSERT_TRUE(dte.command("ATH0", "OK\r\n"));
  ASSERT_TRUE(dte.command("ATZ", "OK\r\n"));
  EXPECT_EQ(status_of(line, "state"), "ringing");
  ASSERT_TRUE(dte.command("AT#CLS=8", "OK\r\n"));
  ASSERT_TRUE(dte.command("ATA", "VCON\r\n", 20000)) << dte.got();
  EXPECT_EQ(status_of(line, "state"), "call");
  ASSERT_TRUE(dte.command("ATH", "OK\r\n"));
  EXPECT_EQ(status_of(line, "state"), "idle");
}

// A pager dialled in one dial string: number and message go out as tones, the
// modem comes back with OK (BUSY on a busy line), the ';' in the dialled text.
TEST(VoiceFamily3, DialWithSemicolonReturnsToCommandMode) {
  SimLine line(8, "family3");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT#CLS=8", "OK\r\n"));
  ASSERT_TRUE(dte.command("ATDT5551234005*01*00*00#;", "OK\r\n", 20000)) << dte.got();
  EXPECT_EQ(status_of(line, "dialled"), "5551234005*01*00*00#;");
  ASSERT_TRUE(dte.command("ATH", "OK\r\n"));
  EXPECT_EQ(status_of(line, "hook"), "on");
  ASSERT_TRUE(line.ctl().ok("DIAL busy"));
  ASSERT_TRUE(dte.command("ATDT5551234007#;", "BUSY\r\n", 20000)) << dte.got();
  EXPECT_EQ(status_of(line, "state"), "idle");
  EXPECT_EQ(status_of(line, "hook"), "on");
}

TEST(VoiceFamily3, SpeakerPhoneDialsAndSendsTones) {
  SimLine line(4, "family3");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT#CLS=8#VLS=6#CID=1", "VCON\r\n"));
  ASSERT_TRUE(dte.command("AT#VRN=0", "OK\r\n"));
  EXPECT_EQ(status_of(line, "vls"), "6");
  ASSERT_TRUE(dte.command("ATDT*70,5551234", "VCON\r\n", 20000)) << dte.got();
  EXPECT_EQ(status_of(line, "dialled"), "*705551234");
  EXPECT_EQ(status_of(line, "state"), "call");
  ASSERT_TRUE(dte.command("AT#VBT=1#VTS=4", "OK\r\n", 5000));
  ASSERT_TRUE(dte.command("AT#VTS={9,2}", "OK\r\n", 5000));
  EXPECT_EQ(status_of(line, "heard"), "49");
  ASSERT_TRUE(dte.command("AT#SPK=1,12,3", "OK\r\n"));
  EXPECT_EQ(status_of(line, "spk"), "1,12,3");
  ASSERT_TRUE(dte.command("AT#VTS=!", "OK\r\n", 5000));
  ASSERT_TRUE(dte.command("ATH", "OK\r\n"));
  EXPECT_EQ(status_of(line, "state"), "idle");

  ASSERT_TRUE(line.ctl().ok("DIAL busy"));
  ASSERT_TRUE(dte.command("ATDT*67,5550000", "BUSY\r\n", 20000)) << dte.got();
  ASSERT_TRUE(dte.command("ATZ", "OK\r\n"));
  EXPECT_NE(line.ctl().request("EVENTS").find("flash"), std::string::npos);
}

TEST(VoiceFamily3, CallingToneHandsTheCallToFax) {
  if (!have_tools()) GTEST_SKIP() << "espeak-ng or sox missing";
  SimLine line(4, "family3");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  std::string wav;
  auto greet = speech(line.dir(), "greet", "Welcome. You can leave a voice message or send a fax now. Thank you.",
                      7200, &wav);
  ASSERT_FALSE(greet.empty());
  e2e::Page page = e2e::make_page(200);
  std::string tif = line.dir() + "/page.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(page, tif));
  ASSERT_TRUE(line.ctl().ok("FAXSEND " + tif));
  ASSERT_TRUE(line.ctl().ok("SCRIPT fax"));

  Dte dte(line.link());
  voice_init(dte);
  ASSERT_TRUE(answer_voice(line, dte, "RING 5550100"));
  ASSERT_TRUE(dte.command("AT#VTX", "CONNECT\r\n", 5000));
  dte.clear();
  // the greeting goes out until the calling tone is reported, then the play is cancelled
  std::string coded = shield(g721_encode(greet));
  bool cng = false;
  for (size_t off = 0; off < coded.size() && !cng; off += 512) {
    dte.write(coded.substr(off, 512), 30000);
    cng = dte.expect(std::string("\x10") + "c", 1);
  }
  ASSERT_TRUE(cng || dte.expect(std::string("\x10") + "c", 30000)) << line.ctl().request("EVENTS");
  dte.write(std::string("\x00\x10\x18", 3));
  ASSERT_TRUE(dte.expect("VCON\r\n", 10000));
  ASSERT_TRUE(dte.command("AT#VLS=0", "OK\r\n"));
  ASSERT_TRUE(dte.command("AT#CLS=2", "OK\r\n"));
  // the caller's T.30 phase B: its identity and the session it chose
  ASSERT_TRUE(dte.command("ATA", "+FDCS:", 30000)) << dte.got();
  EXPECT_NE(dte.got().find("+FCON"), std::string::npos);
  ASSERT_TRUE(dte.command("ATH", "OK\r\n", 10000));
}

TEST(VoiceFamily3, StreamFaultsAndRefusals) {
  SimLine line(4, "family3");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  Dte dte(line.link());
  voice_init(dte);
  EXPECT_EQ(line.ctl().request("SCRIPT say /nonexistent.wav").rfind("ERR", 0), 0u);
  EXPECT_EQ(line.ctl().request("SCRIPT tones 12; dance").rfind("ERR", 0), 0u);
  EXPECT_EQ(line.ctl().request("EVENT xy").rfind("ERR", 0), 0u);
  EXPECT_EQ(line.ctl().request("PBX hello").rfind("ERR", 0), 0u);

  // garbage codes in a play are skipped; an event is reported at a stream byte
  ASSERT_TRUE(answer_voice(line, dte));
  ASSERT_TRUE(dte.command("AT#VTX", "CONNECT\r\n", 5000));
  ASSERT_TRUE(line.ctl().ok("EVENT 7 at=300"));
  dte.clear();
  std::string junk(400, '\x77');
  junk += "\x10q\x10\x7f";
  dte.write(junk + std::string("\x10\x03", 2), 10000);
  ASSERT_TRUE(dte.expect("VCON\r\n", 10000)) << dte.got();
  EXPECT_EQ(dte.got().substr(0, 2), std::string("\x10") + "7");
  EXPECT_EQ(status_of(line, "garbage"), "2");

  // a stream locked to its speed: bytes at another speed are lost, the modem stays in it
  termios t{};
  int fd = ::open(line.link().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  tcgetattr(fd, &t);
  cfsetspeed(&t, B19200);
  tcsetattr(fd, TCSANOW, &t);
  ASSERT_TRUE(dte.command("AT#VRX", "CONNECT\r\n", 5000));
  cfsetspeed(&t, B2400);
  tcsetattr(fd, TCSANOW, &t);
  dte.write("ATV1\r");
  e2e::wait_until([&] { return status_of(line, "lost") != "0"; }, 2000, 10);
  EXPECT_EQ(status_of(line, "lost"), "5");
  EXPECT_EQ(status_of(line, "voice"), "rx");
  cfsetspeed(&t, B19200);
  tcsetattr(fd, TCSANOW, &t);
  dte.clear();
  dte.write(std::string("\x10\x03\x10\x03", 4));
  ASSERT_TRUE(dte.expect("\x10\x03\r\nVCON\r\n", 10000));
  ::close(fd);

  // refused commands: an ERROR, or no answer at all
  ASSERT_TRUE(line.ctl().ok("REFUSE AT#VLS=0 error"));
  ASSERT_TRUE(line.ctl().ok("REFUSE +FCLASS=0 silent"));
  EXPECT_TRUE(dte.command("AT#VLS=0", "ERROR\r\n"));
  dte.clear();
  dte.write("AT+FCLASS=0\rAT\r");
  ASSERT_TRUE(dte.expect("OK\r\n", 3000));
  EXPECT_EQ(dte.got(), "\r\nOK\r\n");
  ASSERT_TRUE(line.ctl().ok("REFUSE AT#VLS=0 off"));
  EXPECT_TRUE(dte.command("AT#VLS=0", "OK\r\n"));
}

// A DTE that sends a play faster than the line carries it: once the one-second
// buffer is full CTS goes off and (XON/XOFF flow, the default) XOFF comes; XON once
// the end was taken and the buffer played out.
TEST(VoiceFamily3, FullPlayBufferHoldsTheDteBack) {
  SimLine line(1, "family3");  // in real time the DTE writes far faster than the line plays
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  Dte dte(line.link());
  voice_init(dte);
  ASSERT_TRUE(answer_voice(line, dte));
  ASSERT_TRUE(dte.command("AT#VBS=8", "OK\r\n", 5000));
  ASSERT_TRUE(dte.command("AT#VTX", "CONNECT\r\n", 5000));
  dte.clear();
  std::string audio(3 * 7200, '\x80');  // three seconds of 8-bit silence
  bool cts_off = false;
  std::thread watch([&] {
    e2e::wait_until(
        [&] {
          cts_off = line.ctl().request("LINES").find("CTS=0") != std::string::npos;
          return cts_off;
        },
        2500, 5);
  });
  ASSERT_EQ(dte.write(audio + std::string("\x10\x03", 2), 60000), audio.size() + 2);
  watch.join();
  EXPECT_TRUE(cts_off);
  ASSERT_TRUE(dte.expect("VCON\r\n", 20000)) << dte.got();
  const std::string& got = dte.got();
  size_t xoff = got.find('\x13'), xon = got.find('\x11');
  ASSERT_NE(xoff, std::string::npos) << got;
  ASSERT_NE(xon, std::string::npos) << got;
  EXPECT_LT(xoff, xon);
  EXPECT_LT(xon, got.find("VCON"));
  EXPECT_NE(line.ctl().request("LINES").find("CTS=1"), std::string::npos);
}

// A data modem calls the voice line: its calling tone gives DLE e in the recording;
// the DTE stops it, switches to class 0 and answers: CONNECT, and the peer's bytes.
TEST(VoiceFamily3, DataCallerIsAnsweredInClass0) {
  SimLine line(4, "family3");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  Dte dte(line.link());
  voice_init(dte);
  ASSERT_TRUE(line.ctl().ok("SCRIPT data"));
  ASSERT_TRUE(answer_voice(line, dte));
  ASSERT_TRUE(dte.command("AT#VRX", "CONNECT\r\n", 5000));
  ASSERT_TRUE(dte.expect("\x10" "e", 10000));
  dte.clear();
  dte.write("A");
  ASSERT_TRUE(dte.expect("VCON\r\n", 5000));
  ASSERT_TRUE(dte.command("AT#CLS=0", "OK\r\n"));
  ASSERT_TRUE(dte.command("ATA", "CONNECT", 10000)) << dte.got();
  ASSERT_TRUE(line.ctl().ok("DATASEND hello\\r\\n"));
  ASSERT_TRUE(dte.expect("hello\r\n", 5000)) << dte.got();
  dte.write("bye");
  std::string got;
  e2e::wait_until(
      [&] {
        got += line.ctl().request("DATARECV").substr(2);
        return got.find("bye") != std::string::npos;
      },
      2000, 10);
  EXPECT_NE(got.find("bye"), std::string::npos) << got;
  EXPECT_EQ(status_of(line, "state"), "call");
}

}  // namespace
