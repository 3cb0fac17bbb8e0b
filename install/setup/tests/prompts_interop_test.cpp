// Setup's voice codes against sox: the ADPCM decoding of the .VOX
// preparation as `sox -t ima` decodes the same nibbles, and the 8-bit modem
// code read as mu-law (`sox -t ul`) once its bits are inverted.
#include "prompts.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace inst;

std::vector<SHORT> sox_decode(const std::string& dir, const std::string& type, const std::string& bytes) {
  kovtest::write_file(dir + "/in.raw", bytes);
  std::string cmd = "sox -t " + type + " -r 8000 -c 1 " + dir + "/in.raw -t raw -e signed -b 16 -L " + dir +
                    "/out.raw 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::string d = kovtest::slurp(dir + "/out.raw");
  std::vector<SHORT> v(d.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = SHORT(uint8_t(d[2 * i]) | uint8_t(d[2 * i + 1]) << 8);
  return v;
}

bool have_sox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

std::vector<SHORT> speechlike(size_t n) {
  std::vector<SHORT> v(n);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / 8000;
    v[i] = SHORT(6000 * std::sin(2 * M_PI * 300 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)) +
                 2500 * std::sin(2 * M_PI * 1170 * t));
  }
  return v;
}

TEST(PromptsInterop, AdpcmDecodesAsSoxImaDoes) {
  if (!have_sox()) GTEST_SKIP() << "sox is not installed";
  kovtest::TempDir dir("promptsima");
  // Nibbles from a plain IMA coder of a speech-like signal: each nibble the
  // one whose decoding comes nearest, found by decoding a trial byte whose
  // second nibble repeats the first from the same state.
  auto x = speechlike(8000);
  std::string nibbles;
  AdpcmState enc;
  BYTE pending = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    int best = 0, best_err = 1 << 30;
    for (int c = 0; c < 16; ++c) {
      AdpcmState t = enc;
      BYTE b = BYTE(c << 4 | c);
      SHORT out[2];
      INS_adpcmdecode(&t, &b, 1, out);
      int e = std::abs(out[0] - x[i]);
      if (e < best_err) best_err = e, best = c;
    }
    // The state after the chosen nibble alone: decode it as the first half of
    // a byte and undo nothing of the second by keeping only the predictor,
    // index and step the first half left (decoded again on a copy).
    AdpcmState t = enc;
    BYTE b = BYTE(best << 4);
    SHORT out[2];
    AdpcmState one = enc;
    INS_adpcmdecode(&t, &b, 1, out);
    one.predictor = out[0];
    one.index = std::clamp(enc.index + (best & 4 ? 2 * ((best & 3) + 1) : -1), 0, 88);
    static const int steps[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55,
                                  60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
                                  337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411,
                                  1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358,
                                  5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
                                  20350, 22385, 24623, 27086, 29794, 32767};
    one.step = steps[one.index];
    enc = one;
    if (i % 2 == 0) {
      pending = BYTE(best << 4);
    } else {
      nibbles += char(pending | best);
    }
  }
  AdpcmState st;
  INS_adpcmreset(&st);
  std::vector<SHORT> ours(nibbles.size() * 2);
  INS_adpcmdecode(&st, reinterpret_cast<const BYTE*>(nibbles.data()), nibbles.size(), ours.data());
  auto theirs = sox_decode(dir.path(), "ima", nibbles);
  ASSERT_EQ(theirs.size(), ours.size());
  // sox rounds each step's difference a little finer; the two decodings
  // follow the same signal.
  double dot = 0, a2 = 0, b2 = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    dot += double(ours[i]) * theirs[i];
    a2 += double(ours[i]) * ours[i];
    b2 += double(theirs[i]) * theirs[i];
  }
  EXPECT_GT(dot / std::sqrt(a2 * b2), 0.98);
}

TEST(PromptsInterop, EightBitCodeReadsAsMuLawWithItsBitsInverted) {
  if (!have_sox()) GTEST_SKIP() << "sox is not installed";
  kovtest::TempDir dir("promptsul");
  // Speech-like sound below full scale.
  auto x = speechlike(4000);
  for (auto& v : x) v = SHORT(v * 0.8);
  for (int vendor : {21, 41}) {
    SCOPED_TRACE(vendor);
    std::vector<BYTE> codes(x.size());
    size_t n = 0;
    INS_encodesamples(x.data(), x.size() * 2, codes.data(), &n, vendor);
    ASSERT_EQ(n, x.size());
    std::string ul;
    // Vendor 41 has bits 0-6 inverted already; the rest inverts all of them.
    for (BYTE c : codes) ul += char(vendor == 41 ? c ^ 0x80 : c ^ 0xFF);
    auto y = sox_decode(dir.path(), "ul", ul);
    ASSERT_EQ(y.size(), x.size());
    // The code takes a quarter of each sample and mu-law reads it four times
    // larger, at the sample's own level, adding its bias of 132 (33 in the
    // code) where this code truncates: within one step of the segment plus
    // that bias, at the sample's level.
    for (size_t i = 0; i < x.size(); ++i) {
      int a = std::abs(int(x[i])) / 4;
      int step = a < 64 ? 4 : (1 << (31 - __builtin_clz(unsigned(std::min(a, 8191))) - 4));
      ASSERT_LE(std::abs(y[i] - x[i]), 4 * (step + 40)) << "sample " << i << " x=" << x[i] << " sox=" << y[i];
    }
  }
}

// Vendor 31's prompts through the GSM build: behind the 16-byte header,
// frames that libgsm's `untoast` decodes into the rate-selected samples.
TEST(PromptsInterop, Vendor31PromptsDecodeWithUntoast) {
  if (std::system("command -v untoast >/dev/null 2>&1") != 0) GTEST_SKIP() << "untoast (libgsm-tools) is not installed";
  const char* bin = std::getenv("KOV_BIN_DIR");
  ASSERT_TRUE(bin);
  kovtest::TempRoot root;
  root.write("c/WINDOWS/KOVSB95.DLL", kovtest::slurp(std::string(bin) + "/libkovsb95_gsm.so"));
  // A speech-like prompt at 11025 Hz: the selection keeps input k x 137 / 100.
  std::vector<SHORT> x(11025);
  for (size_t i = 0; i < x.size(); ++i) {
    double t = double(i) / 11025;
    x[i] = SHORT(6000 * std::sin(2 * M_PI * 300 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)) +
                 2500 * std::sin(2 * M_PI * 1170 * t));
  }
  std::string data;
  for (SHORT v : x) data += std::string{char(v & 0xFF), char(uint16_t(v) >> 8)};
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string fmt = std::string("\x01\x00\x01\x00", 4) + u32(11025) + u32(22050) + std::string("\x02\x00\x10\x00", 4);
  std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
  root.write("c/ORMENTEL/SCRIPT1/GREET.WAV", "RIFF" + u32(uint32_t(body.size())) + body);

  SetupState s;
  ASSERT_EQ(INS_open(&s.ctx), 0);
  s.path = "C:\\ORMENTEL\\";
  s.vendor = 31;
  s.usrflag = 1;
  s.sblib = LoadLibrary("C:\\WINDOWS\\KOVSB95.DLL");
  ASSERT_NE(s.sblib, 0u);
  ASSERT_EQ(LV_scaleratio(&s, "C:\\ORMENTEL\\SCRIPT1\\GREET.WAV", "C:\\ORMENTEL\\SCRIPT1\\GREET.VOX", 2), 0);
  FreeLibrary(s.sblib);
  INS_close(s.ctx);
  const std::string voice = root.read("c/ORMENTEL/SCRIPT1/GREET.VOX");
  ASSERT_GT(voice.size(), 16u);
  EXPECT_EQ(voice.substr(0, 5), "ROCK ");
  EXPECT_EQ(voice[10], 2);
  const std::string frames = voice.substr(16);
  ASSERT_EQ(frames.size() % 33, 0u);
  root.write("frames.gsm", frames);
  const std::string cmd = "untoast -l -c '" + root.host("frames.gsm") + "' > '" + root.host("back.raw") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string back = root.read("back.raw");
  ASSERT_EQ(back.size(), frames.size() / 33 * 320);
  // Against the selected inputs (GSM is lossy; the codec delays nothing).
  double dot = 0, a2 = 0, b2 = 0;
  const size_t n = std::min(back.size() / 2, size_t(8000));
  for (size_t k = 0; k < n; ++k) {
    const double ours = x[std::min(x.size() - 1, k * 137 / 100)];
    const double theirs = SHORT(uint8_t(back[2 * k]) | uint8_t(back[2 * k + 1]) << 8);
    dot += ours * theirs;
    a2 += ours * ours;
    b2 += theirs * theirs;
  }
  EXPECT_GT(dot / std::sqrt(a2 * b2), 0.8);
}

}  // namespace
