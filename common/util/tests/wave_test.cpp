// Wave files: the layout we write (golden bytes), what the reader accepts
// and refuses, sample width conversion, and the rate conversions with their
// piece sizes, including the last short piece of a file.
#include "kovul.h"
#include "kovtestfix.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// RIFF numbers are little-endian, so the low byte goes first: le16(0x1234) gives 34 12. Higher
// bits are masked away.
std::string le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A wave file as bytes: fmt chunk fields and the samples.
std::string wave_bytes(unsigned tag, unsigned channels, unsigned rate, unsigned bits,
                       const std::string& samples, unsigned fmtsize = 16) {
  // Byte rate and block align are derived from the other fields: 16-bit mono at 11025 gives 22050
  // and 2.
  std::string fmt = le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                    le16(channels * bits / 8) + le16(bits);
  // A size of 14 cuts off the last field, the sample width; a size above 16 would append zero
  // bytes.
  fmt.resize(fmtsize, '\0');
  std::string body = "WAVE" + std::string("fmt ") + le32(fmtsize) + fmt + "data" +
                     le32(unsigned(samples.size())) + samples;
  // RIFF chunks are padded to an even length. The RIFF size counts the pad byte, the data size
  // does not.
  if (samples.size() & 1) body += '\0';
  // The size leaves out "RIFF" and itself: four 8-bit samples give 4 + 24 + 8 + 4 = 40 in a
  // 48-byte file.
  return "RIFF" + le32(unsigned(body.size())) + body;
}

class Wave : public ::testing::Test {
 protected:
  void SetUp() override {
    // An installation for the trace file: FAX.ini and the suite's folders.
    root_.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* d : {"c/ORMENTEL/DATA/.keep", "c/ORMENTEL/TEMP/.keep", "c/VOICE/.keep"}) root_.write(d, "");
    ASSERT_EQ(UL_open(&ctx_), 0);
    // Comes after FAX.ini and the folders are written, because it opens the installation they
    // describe.
    ASSERT_EQ(UL_setenvpath(ctx_), 0);
  }
  void TearDown() override { UL_close(ctx_); }

  // Turns on the .DEB trace; trace() returns what it holds so far.
  void trace_on() {
    SHORT on = 1;
    ASSERT_EQ(UL_setparm(ctx_, ULPARM_TRACEFLAG, &on), 0);
  }
  std::string trace() {
    char name[UL_PATHSIZE] = {};
    // No name or no file yet gives an empty string, so a test can take trace().size() as a
    // starting offset before anything is traced.
    if (UL_getparm(ctx_, ULPARM_DEBUGFILE, name) != 0) return "";
    std::string host = kovplat::to_host_path(name);
    FILE* f = fopen(host.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }

  // Writes samples with our writer.
  void write_wave(const char* name, SHORT bits, LONG rate, const std::string& samples) {
    WAVEFILE wf{};
    wf.bitspersample = bits;
    wf.formattag = WAVE_FORMAT_PCM;
    wf.samplespersec = rate;
    // An ASSERT in a helper returns from the helper alone; the calling test runs on.
    ASSERT_EQ(UL_wfwriteopen(ctx_, name, &wf), 0);
    ASSERT_EQ(UL_wfwritedata(ctx_, &wf, samples.data(), DWORD(samples.size())), 0);
    ASSERT_EQ(UL_wfwriteclose(ctx_, &wf), 0);
  }
  // Reads a whole file with our reader.
  std::string read_samples(const char* name, WAVEFILE* wf) {
    return wavetest::read_samples(ctx_, name, wf, 1000);
  }

  // Outlives TearDown, so the context is closed before the root object is destroyed.
  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
};

TEST_F(Wave, WrittenLayoutGoldenBytes) {
  struct Case { SHORT bits; LONG rate; std::string samples; unsigned avg, align; };
  // The 16-bit samples need an explicit length, since they contain a zero byte that would end a
  // plain literal.
  const Case cases[] = {
      {8, 7200, "\x80\x81\x7f", 7200, 1},
      {16, 11025, std::string("\x01\x00\xff\xff", 4), 22050, 2},
  };
  for (const Case& c : cases) {
    write_wave("C:\\VOICE\\OUT.WAV", c.bits, c.rate, c.samples);
    std::string pad = (c.samples.size() & 1) ? std::string(1, '\0') : "";
    // 4 for "WAVE", 26 for the fmt chunk (8 of header, 18 of fields), 8 for the data header. Three
    // 8-bit samples and their pad make it 42. The fmt chunk ends in a zero 16-bit field that
    // wave_bytes leaves out by default, so the reader has to take both sizes.
    std::string want = "RIFF" + le32(unsigned(4 + 26 + 8 + c.samples.size() + pad.size())) + "WAVE" +
                       "fmt " + le32(18) + le16(1) + le16(1) + le32(unsigned(c.rate)) + le32(c.avg) +
                       le16(c.align) + le16(unsigned(c.bits)) + le16(0) + "data" +
                       le32(unsigned(c.samples.size())) + c.samples + pad;
    EXPECT_EQ(root_.read("c/VOICE/OUT.WAV"), want) << c.bits;

    WAVEFILE wf{};
    EXPECT_EQ(read_samples("C:\\VOICE\\OUT", &wf), c.samples);
    EXPECT_EQ(wf.bitspersample, c.bits);
    EXPECT_EQ(wf.samplespersec, c.rate);
    EXPECT_EQ(wf.formattag, 1);
    // The pad is no sample: three bytes written come back as a datasize of 3.
    EXPECT_EQ(wf.datasize, c.samples.size());
  }
}

TEST_F(Wave, ReaderRefusesDamagedFiles) {
  // The cuts below rely on this layout: form type at 8, fmt chunk at 12 with its fields from 20 to
  // 35, data chunk at 36, samples at 44. Thus 30 bytes hold 10 of the 16 fmt bytes, and the 28
  // bytes from offset 8 end just before "data".
  const std::string ok = wave_bytes(1, 1, 8000, 8, "abcd");
  struct Case { const char* name; std::string bytes; const char* trace; };
  const Case cases[] = {
      {"not riff", "JUNK" + ok.substr(4), "err in type"},
      {"not wave", ok.substr(0, 8) + "AVI " + ok.substr(12), "err in type"},
      {"empty", "", "err in chunk"},
      {"no fmt", "RIFF" + le32(16) + "WAVE" + "data" + le32(4) + "abcd", "err in fmt"},
      {"fmt too short", wave_bytes(1, 1, 8000, 8, "abcd", 14), "err in fmt size"},
      {"fmt cut off", ok.substr(0, 30), "err in read fmt"},
      {"stereo", wave_bytes(1, 2, 8000, 8, "abcd"), "not mono file 1"},
      {"no data", ok.substr(0, 4) + le32(28) + ok.substr(8, 28), "err in data"},
  };
  trace_on();
  for (const Case& c : cases) {
    root_.write("c/VOICE/BAD.WAV", c.bytes);
    // The trace file grows from case to case, and two cases expect the same text, so the search
    // covers just what this open added.
    const size_t seen = trace().size();
    WAVEFILE wf{};
    EXPECT_EQ(UL_wfreadopen(ctx_, "C:\\VOICE\\BAD.VOC", &wf), ULERR_WAVREAD) << c.name;
    // A refused open leaves no handle behind, so there is nothing for the caller to close.
    EXPECT_EQ(wf.hmmio, 0u) << c.name;
    std::string t = trace().substr(seen);
    EXPECT_NE(t.find(c.trace), std::string::npos) << c.name << ": " << t;
    EXPECT_NE(t.find("UL_wfreadopen"), std::string::npos) << c.name;
  }
  WAVEFILE wf{};
  // A file that cannot be found has its own code, apart from ULERR_WAVREAD for one with bad
  // contents.
  EXPECT_EQ(UL_wfreadopen(ctx_, "C:\\VOICE\\NONE.WAV", &wf), ULERR_WAVOPEN);
  EXPECT_NE(trace().find("voicefile="), std::string::npos);
  EXPECT_EQ(UL_wfreadheader(ctx_, "C:\\VOICE\\NONE", &wf), ULERR_WAVOPEN);
}

TEST_F(Wave, ExtensionBecomesWavAndClosedFilesAreRefused) {
  root_.write("c/VOICE/MSG.WAV", wave_bytes(1, 1, 8000, 8, "abcdef"));
  for (const char* name : {"C:\\VOICE\\MSG", "C:\\VOICE\\MSG.VOC", "C:\\VOICE\\msg.x"}) {
    WAVEFILE wf{};
    EXPECT_EQ(UL_wfreadheader(ctx_, name, &wf), 0) << name;
    EXPECT_EQ(wf.datasize, 6u) << name;
    // Reading the header leaves the file closed, unlike UL_wfreadopen, which keeps it open for
    // UL_wfreaddata.
    EXPECT_EQ(wf.hmmio, 0u) << name;
  }
  WAVEFILE wf{};
  char buf[4];
  DWORD n = 9;
  LONG pos = 0;
  // A zeroed WAVEFILE has no open handle, and reading, seeking and writing report that as an
  // error.
  EXPECT_EQ(UL_wfreaddata(ctx_, &wf, buf, 4, &n), ULERR_SYSTEM);
  EXPECT_EQ(UL_wfchangefilepos(ctx_, &wf, 0, 1, &pos), ULERR_SYSTEM);
  EXPECT_EQ(UL_wfwritedata(ctx_, &wf, buf, 4), ULERR_SYSTEM);

  ASSERT_EQ(UL_wfreadopen(ctx_, "C:\\VOICE\\MSG", &wf), 0);
  EXPECT_EQ(UL_wfchangefilepos(ctx_, &wf, 0, 2, &pos), 0);  // from here: the first sample
  // Positions count from the start of the file, not of the samples: 12 bytes of RIFF header, 24 of
  // fmt chunk and 8 of data header.
  EXPECT_EQ(pos, 44);
  EXPECT_EQ(UL_wfchangefilepos(ctx_, &wf, -2, 3, &pos), 0);  // from the end
  EXPECT_EQ(pos, 48);
  // The file ends at 50, so from 48 a request for 4 bytes succeeds with n set to 2.
  ASSERT_EQ(UL_wfreaddata(ctx_, &wf, buf, 4, &n), 0);
  EXPECT_EQ(std::string(buf, n), "ef");
  EXPECT_EQ(UL_wfchangefilepos(ctx_, &wf, 45, 1, &pos), 0);  // from the start
  ASSERT_EQ(UL_wfreaddata(ctx_, &wf, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "bc");
  UL_wfreadclose(ctx_, &wf);
}

TEST_F(Wave, SampleWidths) {
  const SHORT in16[] = {-32768, -32767, -256, -1, 0, 1, 255, 256, 32512, 32767};
  // The values fit (v + 32767) / 256 with the fraction dropped: 0 gives 127, 1 gives 128 and 32512
  // gives 254.
  const BYTE want8[] = {0, 0, 126, 127, 127, 128, 128, 128, 254, 255};
  BYTE out8[10] = {};
  EXPECT_EQ(UL_wf16to8bit(ctx_, in16, sizeof in16 + 1, out8), 0);  // an odd byte is no sample
  EXPECT_EQ(std::vector<BYTE>(out8, out8 + 10), std::vector<BYTE>(want8, want8 + 10));

  const BYTE in8[] = {0, 1, 127, 128, 129, 255};
  // Widening is (b - 128) * 256. The two are not exact inverses: 255 widens to 32512, which
  // narrows to 254.
  const SHORT want16[] = {-32768, -32512, -256, 0, 256, 32512};
  SHORT out16[6] = {};
  EXPECT_EQ(UL_wf8to16bit(ctx_, in8, 6, out16), 0);
  EXPECT_EQ(std::vector<SHORT>(out16, out16 + 6), std::vector<SHORT>(want16, want16 + 6));
}

// 7 and 251 share no factor, so the values repeat only after 251 samples and neighbours differ,
// which makes a dropped or doubled sample show.
std::string ramp(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = char(i * 7 % 251);
  return s;
}

TEST_F(Wave, ExportStretchesPiecesToCardRate) {
  struct Case { LONG rate; size_t in; size_t out; };
  // A short piece keeps the ratio of a full one, rounded down: 100 * 1100 / 720 is 152.8, so 152.
  const Case cases[] = {
      {7200, 7200, 11000},          // ten pieces of 720, each to 1100
      {8000, 8000, 11000},          // ten pieces of 800, each to 1100
      {7200, 7300, 11000 + 152},    // the last 100 samples are converted too
      {11025, 1000, 1000},          // nothing to stretch
  };
  for (const Case& c : cases) {
    root_.write("c/VOICE/IN.WAV", wave_bytes(1, 1, unsigned(c.rate), 8, ramp(c.in)));
    ASSERT_EQ(UL_wfexport(ctx_, "C:\\VOICE\\IN.WAV", "C:\\VOICE\\OUT.WAV", c.rate, 0), 0) << c.rate;
    WAVEFILE wf{};
    std::string out = read_samples("C:\\VOICE\\OUT.WAV", &wf);
    EXPECT_EQ(out.size(), c.out) << c.rate << " " << c.in;
    // The header says 11025 although one second of input became 11000 samples.
    EXPECT_EQ(wf.samplespersec, 11025);
    EXPECT_EQ(wf.bitspersample, 8);
  }
  // Within a piece: each sample once, the lagging ones twice, in order.
  root_.write("c/VOICE/IN.WAV", wave_bytes(1, 1, 7200, 8, ramp(720)));
  ASSERT_EQ(UL_wfexport(ctx_, "C:\\VOICE\\IN.WAV", "C:\\VOICE\\OUT.WAV", 7200, 0), 0);
  WAVEFILE wf{};
  std::string out = read_samples("C:\\VOICE\\OUT.WAV", &wf);
  std::string in = ramp(720);
  // Output k takes the input nearest to k * 720 / 1100: 0, 0.65, 1.31, 1.96 and 2.62 round to 0,
  // 1, 1, 2 and 3.
  EXPECT_EQ(out.substr(0, 5), std::string({in[0], in[1], in[1], in[2], in[3]}));

  root_.write("c/VOICE/W16.WAV", wave_bytes(1, 1, 7200, 16, ramp(100)));
  EXPECT_EQ(UL_wfexport(ctx_, "C:\\VOICE\\W16", "C:\\VOICE\\OUT.WAV", 7200, 0), ULERR_WAVNOT8BIT);
}

TEST_F(Wave, ImportThinsToModemRate) {
  struct Case { LONG rate; SHORT inbits; size_t in; size_t out; };
  // Lengths follow rate / 11025, rounded down: 1980 * 7200 / 11025 is 1293.06, and the 20 left
  // over give 13.
  const Case cases[] = {
      {7200, 8, 1980, 1293},
      {8000, 8, 1760, 1277},
      {11025, 8, 2048, 2048},
      {7200, 8, 2000, 1293 + 13},   // the last 20 samples are converted too
      {7200, 16, 1980, 1293},       // 16-bit input gives an 8-bit file
  };
  for (const Case& c : cases) {
    // The case counts samples while ramp counts bytes, so 1980 samples of 16 bits need 3960 bytes.
    std::string samples = ramp(c.in * (c.inbits / 8));
    root_.write("c/VOICE/IN.WAV", wave_bytes(1, 1, 11025, unsigned(c.inbits), samples));
    ASSERT_EQ(UL_wfimport(ctx_, "C:\\VOICE\\IN.WAV", "C:\\VOICE\\OUT.WAV", c.rate, 8), 0) << c.rate;
    WAVEFILE wf{};
    std::string out = read_samples("C:\\VOICE\\OUT.WAV", &wf);
    EXPECT_EQ(out.size(), c.out) << c.rate << " " << c.in;
    EXPECT_EQ(wf.samplespersec, c.rate);
    EXPECT_EQ(wf.bitspersample, 8);
  }
  // 16-bit samples are narrowed before thinning.
  std::string s16 = le16(0x8000) + le16(0x7FFF) + le16(0);
  root_.write("c/VOICE/IN.WAV", wave_bytes(1, 1, 11025, 16, s16));
  // At 11025 no sample is dropped, so the output shows the narrowing alone.
  ASSERT_EQ(UL_wfimport(ctx_, "C:\\VOICE\\IN.WAV", "C:\\VOICE\\OUT.WAV", 11025, 8), 0);
  WAVEFILE wf{};
  EXPECT_EQ(read_samples("C:\\VOICE\\OUT.WAV", &wf), std::string("\x00\xff\x7f", 3));

  root_.write("c/VOICE/IN.WAV", wave_bytes(1, 1, 8000, 8, ramp(100)));
  // The input's own rate matters too: 8000 Hz is refused here, though 8000 is accepted as an
  // output rate above.
  EXPECT_EQ(UL_wfimport(ctx_, "C:\\VOICE\\IN.WAV", "C:\\VOICE\\OUT.WAV", 7200, 8), ULERR_WAVINVALID);
}

TEST_F(Wave, ConvertingAFileOntoItself) {
  root_.write("c/VOICE/MSG.WAV", wave_bytes(1, 1, 11025, 8, ramp(1980)));
  // The names differ in case alone and mean the same file, so a plain string comparison would not
  // notice the overlap.
  ASSERT_EQ(UL_wfimport(ctx_, "C:\\VOICE\\MSG.WAV", "c:\\voice\\msg.wav", 7200, 8), 0);
  // The work file must be gone under either spelling, since host file names can be case-sensitive.
  EXPECT_FALSE(root_.exists("c/VOICE/MSG.XXX"));
  EXPECT_FALSE(root_.exists("c/VOICE/msg.XXX"));
  WAVEFILE wf{};
  EXPECT_EQ(read_samples("C:\\VOICE\\MSG.WAV", &wf).size(), 1293u);
  EXPECT_EQ(wf.samplespersec, 7200);

  ASSERT_EQ(UL_wfexport(ctx_, "C:\\VOICE\\MSG.WAV", "C:\\VOICE\\MSG.WAV", 7200, 0), 0);
  // The 1293 samples split into a full piece and 573 more; 573 * 1100 / 720 is 875.4, so 875.
  EXPECT_EQ(read_samples("C:\\VOICE\\MSG.WAV", &wf).size(), 1100u + 875);  // 720 + 573 samples
  EXPECT_EQ(wf.samplespersec, 11025);

  // A refused conversion leaves the input untouched and no work file.
  root_.write("c/VOICE/W16.WAV", wave_bytes(1, 1, 7200, 16, ramp(100)));
  std::string before = root_.read("c/VOICE/W16.WAV");
  EXPECT_EQ(UL_wfexport(ctx_, "C:\\VOICE\\W16.WAV", "C:\\VOICE\\W16.WAV", 7200, 0), ULERR_WAVNOT8BIT);
  EXPECT_EQ(root_.read("c/VOICE/W16.WAV"), before);
  EXPECT_FALSE(root_.exists("c/VOICE/W16.XXX"));
}

}  // namespace
