// Voice files: the header written and checked, blocks in and out, the
// extension rule, the bits code, and the WAVE form.
#include "cm_fixture.h"
#include "vpdevice.h"
#include "vpvoicefile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Every test gets a fresh installation with the folder C:\V already made, since opening a file for
// writing does not create folders. RVP_devinitdata selects the family whose files start with "ROCK
// "; tests that need another family call its init themselves.
class VoiceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Make("");
    ctx_ = install_.ctx;
    fs::create_directories(install_.root / "c/V");
    // Clears settings left by an earlier test before the device data is set up.
    OM_global = OMGLOBAL{};
    RVP_devinitdata(ctx_);
  }
  void TearDown() override {
    VP_devdataloadimage(&VP_devdata);
    install_.Remove();
  }
  std::string Bytes(const std::string& rel) {
    std::ifstream f(install_.root / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // An existing file is replaced. Headers with zero bytes must come in as strings built with an
  // explicit length, or they would end at the first zero.
  void Put(const std::string& rel, const std::string& bytes) {
    std::ofstream f(install_.root / rel, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  cmtest::Install install_;
  HULINFO ctx_ = 0;
};

TEST_F(VoiceFile, WrittenWithTheHeaderAndReadBack) {
  VOICEFILE vf{};
  vf.bits = 4;
  // The name says .TMP, but the file on disk gets .VOX.
  ASSERT_EQ(LV_writefileopen(ctx_, "C:\\V\\MSG.TMP", &vf), 0);
  // 0x10 and 0x00 are in the body on purpose: at this level DLE is not doubled and a zero ends
  // nothing.
  const BYTE body[] = {0x01, 0x10, 0x88, 0xFF, 0x00};
  ASSERT_EQ(LV_writefile(ctx_, &vf, body, sizeof body), 0);
  ASSERT_EQ(LV_writefile(ctx_, &vf, body, 2), 0);
  EXPECT_EQ(LV_writefileclose(ctx_, &vf), 0);
  EXPECT_EQ(vf.file, 0u);
  EXPECT_EQ(Bytes("c/V/MSG.VOX"),
            std::string("ROCK \x02\0\0\0\0\x04\0\0\0\0\0", 16) + std::string("\x01\x10\x88\xFF\x00\x01\x10", 7));

  VOICEFILE in{};
  ASSERT_EQ(LV_readfileopen(ctx_, "C:\\V\\MSG.VOX", &in), 0);
  EXPECT_EQ(in.bits, 4);
  EXPECT_EQ(in.rate, 7200u);
  BYTE buf[4];
  WORD n = 0;
  std::string got;
  // The seven bytes arrive as 4, then 3, then 0. The end of the file is a success with a count of
  // 0, not an error.
  do {
    ASSERT_EQ(LV_readfile(ctx_, &in, buf, sizeof buf, &n), 0);
    got.append(reinterpret_cast<char*>(buf), n);
  } while (n);
  EXPECT_EQ(got, std::string("\x01\x10\x88\xFF\x00\x01\x10", 7));
  EXPECT_EQ(LV_readfileclose(ctx_, &in), 0);
  EXPECT_EQ(LV_readfileclose(ctx_, &in), 0);  // an idle record closes too

  // Created again over the old one: replaced.
  VOICEFILE again{};
  again.bits = 5;  // stored as 2
  ASSERT_EQ(LV_writefileopen(ctx_, "C:\\V\\MSG.VOX", &again), 0);
  LV_writefileclose(ctx_, &again);
  // Exactly 16 bytes: none of the seven body bytes of the old file are left behind the new header.
  EXPECT_EQ(Bytes("c/V/MSG.VOX"), std::string("ROCK \x02\0\0\0\0\x02\0\0\0\0\0", 16));
}

TEST_F(VoiceFile, OtherFamiliesAndShortFilesAreRefused) {
  Put("c/V/SIERRA.VOX", std::string("SIERR\x02\0\0\0\0\x01\0\0\0\0\0body", 20));
  // The signature is right, but six bytes are not a whole 16-byte header.
  Put("c/V/SHORT.VOX", "ROCK \x02");
  // Byte 10 holds the bits code, here 9, which is not a known width. The bytes around it are
  // filled with values that a written header does not have.
  Put("c/V/OK.VOX", std::string("ROCK \x07\x01\x02\x03\x04\x09\x05\x06\x07\x08\x09", 16));
  VOICEFILE vf{};
  EXPECT_EQ(LV_readfileopen(ctx_, "C:\\V\\SIERRA.VOX", &vf), ULERR_WAVINVALID);
  // A refused file leaves no handle behind, so the caller has nothing to close.
  EXPECT_EQ(vf.file, 0u);
  EXPECT_EQ(LV_checkvoicefile(ctx_, "C:\\V\\SHORT.VOX", &vf), ULERR_WAVINVALID);
  EXPECT_EQ(LV_checkvoicefile(ctx_, "C:\\V\\MISSING.VOX", &vf), ULERR_OPENREAD);
  // Only the signature counts; an unknown code reads as 2 bits here.
  ASSERT_EQ(LV_readfileopen(ctx_, "C:\\V\\OK.VOX", &vf), 0);
  EXPECT_EQ(vf.bits, 2);
  LV_readfileclose(ctx_, &vf);
  // Under the Sierra family the same Sierra file is fine.
  SVP_devinitdata(ctx_);
  EXPECT_EQ(LV_checkvoicefile(ctx_, "C:\\V\\SIERRA.VOX", &vf), 0);
}

TEST(VoiceHeader, BitsCodeBothWays) {
  // The first letter of the signature decides what an unknown code means: code 1 reads as 8 bits
  // after A, C or S, but as 2 bits after R or Z.
  struct Read { char first; BYTE code; SHORT bits; } reads[] = {
      {'R', 2, 2}, {'R', 3, 3}, {'R', 4, 4}, {'R', 8, 8}, {'R', 16, 16}, {'R', 1, 2}, {'Z', 1, 2},
      {'A', 1, 8}, {'C', 1, 8}, {'S', 1, 8}, {'S', 5, 8}, {'R', 0, 2}};
  for (const Read& r : reads) {
    BYTE h[16] = {static_cast<BYTE>(r.first)};
    h[10] = r.code;
    SHORT bits = 0;
    LV_headertobits(h, &bits);
    EXPECT_EQ(bits, r.bits) << r.first << int(r.code);
  }
  // Widths without a code of their own (5, 1 and 0) are stored as 2, so they do not survive a
  // round trip.
  struct Write { SHORT bits; BYTE code; } writes[] = {{2, 2}, {3, 3}, {4, 4}, {5, 2}, {8, 8}, {16, 16}, {1, 2}, {0, 2}};
  for (const Write& w : writes) {
    BYTE h[16] = {};
    LV_bitstoheader(w.bits, h);
    EXPECT_EQ(h[10], w.code) << w.bits;
  }
}

TEST(VoiceHeader, ExtensionRule) {
  struct Case { SHORT wave; const char* in; const char* out; ULERROR rc; } cases[] = {
      {0, "C:\\V\\MSG.TMP", "C:\\V\\MSG.VOX", 0},
      {0, "C:\\V\\MSG", "C:\\V\\MSG.VOX", 0},
      {1, "C:\\V\\MSG.VOX", "C:\\V\\MSG.WAV", 0},
      // A dot in a folder name belongs to the folder.
      {0, "C:\\MY.DIR\\MSG", "C:\\MY.DIR\\MSG.VOX", 0},
      {0, "C:\\MY.DIR\\MSG.A.B", "C:\\MY.DIR\\MSG.A.VOX", 0},
      {0, "MSG.", "MSG.VOX", 0},
      // 79 characters fit; 80 do not.
      {0, "C:\\V\\1234567890123456789012345678901234567890123456789012345678901234567890.TMP",
       "C:\\V\\1234567890123456789012345678901234567890123456789012345678901234567890.VOX", 0},
      {0, "C:\\V\\12345678901234567890123456789012345678901234567890123456789012345678901", "", ULERR_OPTION},
  };
  for (const Case& c : cases) {
    // Starting with "x" shows that a refused name leaves an empty string, not the old contents.
    // The limit counts the finished name: 5 characters of folder, 71 digits and .VOX make 80, one
    // too many.
    char out[VP_FILENAMELEN] = "x";
    EXPECT_EQ(LV_setvoiceext(c.wave, out, c.in), c.rc) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

// The WAVE form: format record as documented, sizes set at close.
TEST_F(VoiceFile, WaveFilesOfEightAndSixteenBits) {
  XP_devinitdata(ctx_);  // 8000 samples per second
  struct Case { SHORT bits; DWORD avg; WORD align; } cases[] = {{8, 8000, 1}, {16, 16000, 2}};
  for (const Case& c : cases) {
    VOICEFILE vf{};
    vf.wave = 1;
    vf.bits = c.bits;
    ASSERT_EQ(LV_writefileopen(ctx_, "C:\\V\\REC.VOX", &vf), 0);
    std::string samples(1000, '\x80');
    ASSERT_EQ(LV_writefile(ctx_, &vf, reinterpret_cast<const BYTE*>(samples.data()), 1000), 0);
    // 1000 + 601 makes an odd total, which is what brings the padding byte into play.
    ASSERT_EQ(LV_writefile(ctx_, &vf, reinterpret_cast<const BYTE*>(samples.data()), 601), 0);
    LV_writefileclose(ctx_, &vf);
    std::string b = Bytes("c/V/REC.WAV");
    // Reads little-endian numbers. The casts to BYTE stop sign extension of a negative char, and
    // the top byte becomes a DWORD first so that the shift by 24 cannot overflow an int.
    auto u32 = [&](size_t at) {
      return static_cast<DWORD>(static_cast<BYTE>(b[at]) | static_cast<BYTE>(b[at + 1]) << 8 |
                                static_cast<BYTE>(b[at + 2]) << 16 | static_cast<DWORD>(static_cast<BYTE>(b[at + 3])) << 24);
    };
    auto u16 = [&](size_t at) { return static_cast<WORD>(static_cast<BYTE>(b[at]) | static_cast<BYTE>(b[at + 1]) << 8); };
    ASSERT_EQ(b.size(), 44u + 1601u + 1u);  // an odd chunk is padded to a word
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size counts the padding byte: 1646 - 8 = 1638. The data size checked below leaves
    // it out and stays 1601.
    EXPECT_EQ(u32(4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u32(24), 8000u);
    EXPECT_EQ(u32(28), c.avg);
    EXPECT_EQ(u16(32), c.align);
    EXPECT_EQ(u16(34), c.bits);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(u32(40), 1601u);

    VOICEFILE in{};
    in.wave = 1;
    ASSERT_EQ(LV_readfileopenwave(ctx_, (install_.root / "c/V/REC.WAV").c_str(), &in), 0);
    EXPECT_EQ(in.bits, c.bits);
    EXPECT_EQ(in.rate, 8000u);
    BYTE buf[2000];
    WORD n = 0;
    ASSERT_EQ(LV_readfile(ctx_, &in, buf, sizeof buf, &n), 0);
    // The buffer has room for 2000 bytes, yet the padding byte is not handed out as a sample.
    EXPECT_EQ(n, 1601);
    LV_readfileclose(ctx_, &in);
  }
}

TEST_F(VoiceFile, StereoOrCompressedWaveIsRefused) {
  // 44-byte header: stereo PCM, then mono with format tag 2.
  auto header = [](WORD tag, WORD channels) {
    // The RIFF size \x28 is 40, the 48 bytes of the whole file less 8. Everything but the tag and
    // the channel count describes plain 8-bit sound at 8000 samples per second, so only those two
    // can cause the refusal.
    std::string h = std::string("RIFF") + std::string("\x28\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0", 4);
    h += std::string{static_cast<char>(tag), 0, static_cast<char>(channels), 0};
    h += std::string("\x40\x1F\0\0\x40\x1F\0\0\x01\0\x08\0", 12);
    h += std::string("data\x04\0\0\0\x80\x80\x80\x80", 12);
    return h;
  };
  Put("c/V/ST.WAV", header(1, 2));
  Put("c/V/ADPCM.WAV", header(2, 1));
  for (const char* f : {"c/V/ST.WAV", "c/V/ADPCM.WAV"}) {
    VOICEFILE vf{};
    EXPECT_EQ(LV_readfileopenwave(ctx_, (install_.root / f).c_str(), &vf), ULERR_WAVREAD) << f;
    EXPECT_EQ(vf.mmio, 0u);
  }
  EXPECT_NE(install_.Trace().find("not mono file"), std::string::npos);
  VOICEFILE vf{};
  EXPECT_EQ(LV_readfileopenwave(ctx_, (install_.root / "c/V/NONE.WAV").c_str(), &vf), ULERR_WAVOPEN);
}

TEST_F(VoiceFile, NoHandleAndFailedCreation) {
  VOICEFILE vf{};
  BYTE b[4];
  // The 9 shows that a failed read sets the count to 0, so a caller's loop cannot go on with an
  // old count.
  WORD n = 9;
  EXPECT_EQ(LV_readfile(ctx_, &vf, b, 4, &n), ULERR_SYSTEM);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(LV_writefile(ctx_, &vf, b, 4), ULERR_SYSTEM);
  // The WAVE form has a handle of its own, mmio, so the missing handle is tried in both forms.
  vf.wave = 1;
  EXPECT_EQ(LV_writefile(ctx_, &vf, b, 4), ULERR_SYSTEM);
  VOICEFILE nofolder{};
  EXPECT_EQ(LV_writefileopen(ctx_, "C:\\NOSUCH\\X.VOX", &nofolder), ULERR_CREATE);
  EXPECT_EQ(nofolder.file, 0u);
}

}  // namespace
