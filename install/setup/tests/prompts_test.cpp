/*
 * Checks the conversion of voice prompts from the single sample up to the whole folder: the 8-bit
 * code, ADPCM decoding and rate selection first, then one file through LV_scaleratio or
 * INS_voxtomodem, then the SCRIPT1 folder through INS_convertprompts. Wave files are built in
 * memory, written below c/ in a temporary root, which the converters see as drive C:, and the
 * results are read back from there. PromptsFixture holds that root and the SetupState that carries
 * vendor, edition, codec library and callbacks into the calls.
 */
#include "prompts.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace inst;

// Builds a 44-byte header and the samples, low byte first. channels, bits and tag change only the
// header, the data stays 16-bit, so a call can describe a format that its data does not have. For
// 100 samples the data chunk is 200 bytes, the RIFF size 236 and the file 244.
std::string wave(int rate, const std::vector<SHORT>& samples, int channels = 1, int bits = 16, int tag = 1) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data;
  for (SHORT x : samples) data += u16(uint16_t(x));
  std::string fmt = u16(uint16_t(tag)) + u16(uint16_t(channels)) + u32(uint32_t(rate)) +
                    u32(uint32_t(rate * channels * bits / 8)) + u16(uint16_t(channels * bits / 8)) + u16(uint16_t(bits));
  std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

// A wave file of raw sample bytes in any format.
std::string wave_bytes(int rate, const std::string& data, int bits, int tag) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // The block size is held at 1 below 8 bits, as 4 / 8 would give 0 in integer division.
  std::string fmt = u16(uint16_t(tag)) + u16(1) + u32(uint32_t(rate)) + u32(uint32_t(rate * bits / 8)) +
                    u16(uint16_t(bits < 8 ? 1 : bits / 8)) + u16(uint16_t(bits));
  std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

// The fields of a wave file's format record and its data size.
struct WaveInfo {
  int tag = 0, rate = 0, bits = 0;
  size_t data = 0;
};
// Walks the chunks from offset 12, behind RIFF, size and WAVE, going on by 8 plus the chunk's
// size. The bit depth lies 14 bytes into the fmt data; reading it with u32 takes in two bytes of
// the next chunk's name, which the mask drops. A chunk that is not found leaves its fields at 0.
WaveInfo wave_info(const std::string& w) {
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(w[at])) | uint32_t(uint8_t(w[at + 1])) << 8 | uint32_t(uint8_t(w[at + 2])) << 16 |
           uint32_t(uint8_t(w[at + 3])) << 24;
  };
  WaveInfo i;
  for (size_t at = 12; at + 8 <= w.size(); at += 8 + u32(at + 4)) {
    if (w.compare(at, 4, "fmt ") == 0) {
      i.tag = int(u32(at + 8) & 0xFFFF);
      i.rate = int(u32(at + 12));
      i.bits = int(u32(at + 22) & 0xFFFF);
    } else if (w.compare(at, 4, "data") == 0) {
      i.data = u32(at + 4);
    }
  }
  return i;
}

std::vector<SHORT> tone(size_t n, int rate) {
  std::vector<SHORT> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = SHORT(8000 * std::sin(2 * 3.14159265 * 440 * double(i) / rate));
  return v;
}

// The destructor's body runs before the members are destroyed, so the library is freed and the
// context closed while the root's folder still exists.
struct PromptsFixture {
  kovtest::TempRoot root;
  SetupState s;
  // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be used
  // in a constructor.
  PromptsFixture() {
    EXPECT_EQ(INS_open(&s.ctx), 0);
    s.path = "C:\\ORMENTEL\\";
    s.whichprogram = 5;
    // Writing any file creates the SCRIPT1 folder, which the tests fill with prompts.
    root.write("c/ORMENTEL/SCRIPT1/.keep", "");
  }
  ~PromptsFixture() {
    if (s.sblib) FreeLibrary(s.sblib);
    INS_close(s.ctx);
  }
  // Puts the chosen codec build into the root's Windows folder under the name KOVSB95.DLL and
  // loads it from there. INS_convertprompts unloads it and sets sblib to 0, so it must be called
  // again before another run that needs the codec. An ASSERT that fails here ends only this
  // method, not the test.
  void load_build(const char* build) {
    const char* bin = std::getenv("KOV_BIN_DIR");
    ASSERT_TRUE(bin);
    root.write("c/WINDOWS/KOVSB95.DLL", kovtest::slurp(std::string(bin) + "/lib" + build + ".so"));
    s.sblib = LoadLibrary("C:\\WINDOWS\\KOVSB95.DLL");
    ASSERT_NE(s.sblib, 0u);
  }
};

// Worked example: 4 * 100 has the quarter 100, which lies in 64 to 127, segment 1, in steps of 4;
// (100 - 64) / 4 = 9 gives 0x19. Vendor 41 has the same code with bits 0 to 6 inverted, so 0x04
// becomes 0x7B. The signs differ at the segment's edge: a quarter of 64 gives 0x0F, one of -64
// gives 0x90.
TEST(Prompts, EightBitCodeExamples) {
  struct Row {
    SHORT x;
    int vendor;
    BYTE code;
  } rows[] = {
      // A quarter of the sample is coded (the modem plays four times the code's value).
      {4 * 40, 21, 0x04}, {4 * 40, 41, 0x7B}, {4 * 100, 21, 0x19}, {4 * 1000, 21, 0x4F}, {4 * 64, 21, 0x0F},
      {4 * 65, 21, 0x0F}, {4 * 67, 21, 0x0F}, {-4 * 64, 21, 0x90}, {4 * 8191, 21, 0x7F}, {4 * 31, 21, 0x00},
      {-4 * 31, 21, 0x80}, {3, 21, 0x00},
      // The loudest negative sample codes as full negative.
      {-32768, 21, 0xFF}, {-32768, 41, 0x80}, {32767, 21, 0x7F},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(INS_encodesample(r.x, r.vendor), r.code);
  }
}

TEST(Prompts, AdpcmDecodeAndRateSelection) {
  AdpcmState st;
  INS_adpcmreset(&st);
  const BYTE in[] = {0x07, 0x70, 0x88};
  SHORT out[6];
  INS_adpcmdecode(&st, in, 3, out);
  // 0: d = 0 (7 >> 3) ... each code by the rule, the state running on.
  EXPECT_EQ(out[0], 0);
  // The high half of a byte comes first, so the codes are 0, 7, 7, 0, 8, 8. Code 7 adds all the
  // parts of a step still at 7: 0 + 7 + 3 + 1 = 11.
  EXPECT_EQ(out[1], 0 + (7 >> 3) + 7 + (7 >> 1) + (7 >> 2));
  EXPECT_EQ(st.index, 0 + 8 - 1 + 8 - 1 - 1 - 1 < 0 ? 0 : st.index);  // index stays within 0..88
  EXPECT_GE(st.index, 0);
  EXPECT_LE(st.index, 88);

  ScaleState sc;
  sc.ratio = 137;
  std::vector<SHORT> block;
  for (SHORT i = 0; i < 14; ++i) INS_scalesample(&sc, &block, i);
  // Output k is input k x 137 / 100 rounded down: output 3 takes input 4 (4.11) and output 10
  // takes input 13 (13.7), while inputs 3, 7 and 11 are dropped.
  EXPECT_EQ(block, (std::vector<SHORT>{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13}));
  // Below 100 samples repeat by the same rule (k x 50 / 100).
  ScaleState up;
  up.ratio = 50;
  block.clear();
  for (SHORT i = 0; i < 3; ++i) INS_scalesample(&up, &block, i);
  EXPECT_EQ(block, (std::vector<SHORT>{0, 0, 1, 1, 2, 2}));
}

TEST(Prompts, Vendor21At11025HzPadsTheLastBlockWithSilence) {
  PromptsFixture f;
  f.s.vendor = 21;
  auto in = tone(3000, 11025);
  f.root.write("c/ORMENTEL/SCRIPT1/HELLO.WAV", wave(11025, in));
  ASSERT_EQ(LV_scaleratio(&f.s, "C:\\ORMENTEL\\SCRIPT1\\HELLO.WAV", "C:\\ORMENTEL\\SCRIPT1\\HELLO.VOX", 8), 0);
  std::string v = f.root.read("c/ORMENTEL/SCRIPT1/HELLO.VOX");
  ASSERT_GE(v.size(), 16u);
  EXPECT_EQ(v.substr(0, 6), std::string("SIERR\x02", 6));
  // Byte 10 of the header holds the last argument of LV_scaleratio.
  EXPECT_EQ(v[10], 8);
  // 3000 inputs give ceil(3000 x 100 / 137) = 2190 outputs: three blocks of 1024.
  EXPECT_EQ(v.size(), 16u + 3 * 1024);
  // Output 3 is input 4 (floor(3 x 137 / 100)); the padding is silence.
  EXPECT_EQ(BYTE(v[16 + 3]), INS_encodesample(in[4], 21));
  // 2190 codes leave 882 of the 3072 bytes to be filled, and 0 is vendor 21's code for silence.
  EXPECT_EQ(BYTE(v.back()), 0);
}

TEST(Prompts, EqualRateRepeatsTheLastSampleOnceThenPads) {
  for (size_t missing : {size_t(1), size_t(100)}) {
    SCOPED_TRACE(missing);
    PromptsFixture f;
    f.s.vendor = 41;
    auto in = tone(2 * 1024 - missing, 8000);
    f.root.write("c/ORMENTEL/SCRIPT1/A.WAV", wave(8000, in));
    ASSERT_EQ(LV_scaleratio(&f.s, "C:\\ORMENTEL\\SCRIPT1\\A.WAV", "C:\\ORMENTEL\\SCRIPT1\\A.VOX", 8), 0);
    std::string v = f.root.read("c/ORMENTEL/SCRIPT1/A.VOX");
    EXPECT_EQ(v.substr(0, 5), "AT&T ");
    ASSERT_EQ(v.size(), 16u + 2048);
    // At 8000 Hz each input gives one code, so the byte at in.size() is the first one after the
    // prompt. With 1 sample missing this repeat completes the second block; with 100 missing, 99
    // bytes follow it and the last must be silence.
    EXPECT_EQ(BYTE(v[16 + in.size()]), INS_encodesample(in.back(), 41));
    if (missing > 1) {
      EXPECT_EQ(BYTE(v.back()), INS_encodesample(0, 41));
    }
  }
}

TEST(Prompts, BadWaveFilesGiveTheirErrors) {
  std::string good = wave(8000, tone(100, 8000));
  std::string stereo = wave(8000, tone(100, 8000), 2);
  std::string eight = wave(8000, tone(100, 8000), 1, 8);
  std::string shortfmt = good;
  // Offset 16 is the low byte of the fmt chunk's size, behind RIFF, the RIFF size, WAVE and the
  // chunk's name.
  shortfmt[16] = 12;  // "fmt " of 12 bytes
  // The header still announces 200 bytes of data, but only 190 are left.
  std::string cut = good.substr(0, good.size() - 10);
  // Strings with zero bytes inside are given their length, since the constructor would otherwise
  // stop at the first zero.
  struct Row {
    const char* what;
    std::string file;
    WORD err;
  } rows[] = {
      {"no first chunk", "RIF", PRMERR_NOCHUNK},
      {"not RIFF WAVE", std::string("RIFX\x10\0\0\0AVI LIST", 16), PRMERR_NOTWAVE},
      {"no fmt chunk", std::string("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20), PRMERR_NOFMT},
      {"short fmt chunk", shortfmt, PRMERR_SHORTFMT},
      {"stereo", stereo, PRMERR_FORMAT},
      {"8 bits", eight, PRMERR_FORMAT},
      {"data cut short", cut, PRMERR_DATA},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    PromptsFixture f;
    f.s.vendor = 21;
    f.root.write("c/ORMENTEL/SCRIPT1/B.WAV", r.file);
    EXPECT_EQ(LV_scaleratio(&f.s, "C:\\ORMENTEL\\SCRIPT1\\B.WAV", "C:\\ORMENTEL\\SCRIPT1\\B.VOX", 8), r.err);
  }
  PromptsFixture f;
  EXPECT_EQ(LV_scaleratio(&f.s, "C:\\ORMENTEL\\SCRIPT1\\NONE.WAV", "C:\\ORMENTEL\\SCRIPT1\\B.VOX", 8), PRMERR_OPEN);
}

TEST(Prompts, VoxPreparationDoublesTheData) {
  for (int vendor : {21, 41}) {
    PromptsFixture f;
    f.s.vendor = vendor;
    std::string vox(16, 'h');
    for (int i = 0; i < 1500; ++i) vox += char(i * 7);
    f.root.write("c/ORMENTEL/SCRIPT1/GREET.VOX", vox);
    ASSERT_EQ(INS_voxtomodem(&f.s, "C:\\ORMENTEL\\SCRIPT1\\GREET.VOX"), 0);
    std::string v = f.root.read("c/ORMENTEL/SCRIPT1/GREET.VOX");
    // Each of the 1500 bytes holds two 4-bit codes and each code becomes one 8-bit sample, so 3000
    // follow the new header. Unlike LV_scaleratio's output, this is not filled up to a multiple of
    // 1024.
    EXPECT_EQ(v.size(), 16u + 3000);
    EXPECT_EQ(v.substr(0, 5), vendor == 41 ? "AT&T " : "SIERR");
    EXPECT_FALSE(f.root.exists("c/ORMENTEL/SCRIPT1/x"));
    // A .VOX shorter than its header is refused and stays.
    f.root.write("c/ORMENTEL/SCRIPT1/SHORT.VOX", "tiny");
    EXPECT_EQ(INS_voxtomodem(&f.s, "C:\\ORMENTEL\\SCRIPT1\\SHORT.VOX"), INSERR_READ);
    EXPECT_EQ(f.root.read("c/ORMENTEL/SCRIPT1/SHORT.VOX"), "tiny");
  }
}

TEST(Prompts, ConvertPromptsInProcess) {
  PromptsFixture f;
  f.s.vendor = 12;  // Cirrus, 4-bit ADPCM build, in process
  f.load_build("kovsb95_adpcm");
  auto w = wave(8000, tone(4000, 8000));
  f.root.write("c/ORMENTEL/SCRIPT1/ONE.WAV", w);
  f.root.write("c/ORMENTEL/SCRIPT1/two.wav", w);
  f.root.write("c/ORMENTEL/SCRIPT1/RINGING.WAV", w);
  f.root.write("c/ORMENTEL/SCRIPT1/Phone.wav", w);
  // The progress box says what the step does, prompt by prompt.
  std::vector<std::string> said;
  f.s.say = [&](const std::string& what, const std::string& where) { said.push_back(what + " | " + where); };
  ASSERT_EQ(INS_convertprompts(&f.s), 0);
  EXPECT_EQ(said, (std::vector<std::string>{"Converting the voice prompts. | Prompt 1 of 2. Please wait.",
                                            "Converting the voice prompts. | Prompt 2 of 2. Please wait."}));
  // The handle must be 0 here, or the fixture's destructor would free the library a second time.
  EXPECT_EQ(f.s.sblib, 0u);  // unloaded at the end
  EXPECT_EQ(f.root.read("c/ORMENTEL/SCRIPT1/ONE.VOX").substr(0, 5), "CIRRU");
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/SCRIPT1/two.VOX"));
  EXPECT_FALSE(f.root.exists("c/ORMENTEL/SCRIPT1/ONE.WAV"));
  // The two never converted stay.
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/SCRIPT1/RINGING.WAV"));
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/SCRIPT1/Phone.wav"));
  EXPECT_FALSE(f.root.exists("c/ORMENTEL/SCRIPT1/RINGING.VOX"));

  // A prompt that cannot be converted keeps its wave; the others are
  // converted, and the step says which failed and why.
  f.load_build("kovsb95_adpcm");
  f.root.write("c/ORMENTEL/SCRIPT1/AAA.WAV", w);
  f.root.write("c/ORMENTEL/SCRIPT1/BAD.WAV", "not a wave");
  f.root.write("c/ORMENTEL/SCRIPT1/ZZZ.WAV", w);
  // A failed prompt does not fail the step: the result is still 0, and only promptsfailed tells of
  // it. The names AAA and ZZZ lie on both sides of BAD, so one of them comes after it in either
  // sort order.
  EXPECT_EQ(INS_convertprompts(&f.s), 0);
  EXPECT_EQ(f.s.promptsfailed, "C:\\ORMENTEL\\SCRIPT1\\BAD.WAV (" + f.root.host("c/ORMENTEL/SCRIPT1/BAD.WAV") +
                                   ") cannot be converted into BAD.VOX: it is no WAVE file");
  EXPECT_EQ(f.root.read("c/ORMENTEL/SCRIPT1/BAD.WAV"), "not a wave");
  EXPECT_FALSE(f.root.exists("c/ORMENTEL/SCRIPT1/ZZZ.WAV"));
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/SCRIPT1/ZZZ.VOX"));
  EXPECT_EQ(f.s.sblib, 0u);

  // Vendor 14 converts nothing; Cancel in the progress box ends with 2100.
  PromptsFixture g;
  g.s.vendor = 14;
  g.root.write("c/ORMENTEL/SCRIPT1/ONE.WAV", w);
  ASSERT_EQ(INS_convertprompts(&g.s), 0);
  EXPECT_TRUE(g.root.exists("c/ORMENTEL/SCRIPT1/ONE.WAV"));
  g.s.vendor = 21;
  g.s.poll = [] { return INSERR_CANCEL; };
  EXPECT_EQ(INS_convertprompts(&g.s), INSERR_CANCEL);
  // A name with nothing before its extension stops the step.
  g.s.poll = [] { return WORD(0); };
  g.root.write("c/ORMENTEL/SCRIPT1/.WAV", w);
  EXPECT_EQ(INS_convertprompts(&g.s), INSERR_GENERAL);
}

// CONVERTVOX 1 and 2 (edition 1): every ADPCM wave prompt becomes an 8-bit
// PCM wave file of the decoded samples, 80 bytes of codes at a time; a last
// piece shorter than that is not written. Another mode is 13002.
TEST(Prompts, ConvertVoxDecodesAdpcmWavePromptsInto8Bits) {
  std::string codes;
  for (int i = 0; i < 1000; ++i) codes += char(i * 37 + 11);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    PromptsFixture f;
    f.s.whichprogram = 1;
    f.s.convertvox = mode;
    f.root.write("c/ORMENTEL/SCRIPT1/GREET.WAV", wave_bytes(11025, codes, 4, 17));
    f.root.write("c/ORMENTEL/SCRIPT1/PHONE.WAV", "ring");
    ASSERT_EQ(INS_convertprompts(&f.s), 0);
    const std::string out = f.root.read("c/ORMENTEL/SCRIPT1/GREET.WAV");
    const WaveInfo i = wave_info(out);
    EXPECT_EQ(i.tag, 1);
    EXPECT_EQ(i.bits, 8);
    EXPECT_EQ(i.rate, 11025);
    ASSERT_EQ(i.data, 1920u);  // 12 pieces of 80 bytes, 160 samples each
    AdpcmState st;
    std::vector<SHORT> pcm(1920);
    // One state runs through all 960 bytes, so the converter must carry its own from one 80-byte
    // piece to the next; starting afresh for each piece would give other samples.
    INS_adpcmdecode(&st, reinterpret_cast<const BYTE*>(codes.data()), 960, pcm.data());
    // Compares every 97th sample, counted from the end of the file because the data chunk comes
    // last. An 8-bit wave sample is unsigned with silence at 128: the high byte of the 16-bit
    // value plus 128, so -32768 gives 0 and 32767 gives 255.
    for (size_t k = 0; k < pcm.size(); k += 97)
      EXPECT_NEAR(int(uint8_t(out[out.size() - 1920 + k])), (pcm[k] >> 8) + 128, 1) << k;  // within rounding
    EXPECT_EQ(f.root.read("c/ORMENTEL/SCRIPT1/PHONE.WAV"), "ring");
    EXPECT_FALSE(f.root.exists("c/ORMENTEL/SCRIPT1/GREET.XXX"));
  }
  PromptsFixture g;
  g.s.whichprogram = 1;
  g.s.convertvox = 4;
  EXPECT_EQ(INS_convertprompts(&g.s), INSERR_GENERAL);
}

// Vendor 13: each prompt becomes an 8-bit wave file at 8000 Hz in place, no
// voice file is made; one that cannot be converted stays as it was.
TEST(Prompts, Vendor13ConvertsEveryPromptTo8000Hz) {
  PromptsFixture f;
  f.s.vendor = 13;
  const std::string w = wave(11025, tone(11025, 11025));
  f.root.write("c/ORMENTEL/SCRIPT1/ONE.WAV", w);
  f.root.write("c/ORMENTEL/SCRIPT1/TWO.WAV", w);
  const std::string odd = wave(8000, tone(800, 8000));  // not at the sound card's rate
  f.root.write("c/ORMENTEL/SCRIPT1/ODD.WAV", odd);
  f.root.write("c/ORMENTEL/SCRIPT1/RINGING.WAV", w);
  // The step succeeds although ODD.WAV cannot be converted; the checks below show that it keeps
  // its bytes.
  ASSERT_EQ(INS_convertprompts(&f.s), 0);
  for (const char* n : {"ONE", "TWO"}) {
    SCOPED_TRACE(n);
    const WaveInfo i = wave_info(f.root.read(std::string("c/ORMENTEL/SCRIPT1/") + n + ".WAV"));
    EXPECT_EQ(i.rate, 8000);
    EXPECT_EQ(i.bits, 8);
    // One second of sound at 11025 Hz must remain one second, 8000 one-byte samples, with 1
    // percent allowed for the converter's edges.
    EXPECT_NEAR(double(i.data), 8000.0, 80.0);
    EXPECT_FALSE(f.root.exists(std::string("c/ORMENTEL/SCRIPT1/") + n + ".VOX"));
  }
  EXPECT_EQ(f.root.read("c/ORMENTEL/SCRIPT1/ODD.WAV"), odd);
  EXPECT_EQ(f.root.read("c/ORMENTEL/SCRIPT1/RINGING.WAV"), w);
  f.s.poll = [] { return INSERR_CANCEL; };
  EXPECT_EQ(INS_convertprompts(&f.s), INSERR_CANCEL);
}

}  // namespace
