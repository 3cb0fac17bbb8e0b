// Voice files at the PC, on the file sound device and the virtual clock:
// the resampling goldens, the 8-bit resampler's clamping, side files, the
// sound-card player and recorder (two blocks queued, lying WAVE files), the
// local play's file choice, recordings that replace the old file only when
// they worked, and the duration of a file.
#include "lv_fixture.h"
#include "kovux.h"

namespace {

using namespace lvtest;

TEST(Resample, DownsampleKeepsTheGoldenIndexes) {
  struct Case {
    LONG ratio;
    std::vector<int> kept;
  } cases[] = {
      {153, {0, 1, 3, 4, 6, 7, 9, 10, 12}},  // 11025 to 7200
      {137, {0, 1, 2, 4, 5, 6, 8, 9, 10}},   // 11025 to 8000
      {100, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {200, {0, 2, 4, 6, 8, 10, 12, 14, 16}},
  };
  for (const Case& c : cases) {
    LVCONVERT conv;
    conv.ratio = c.ratio;
    std::vector<int> kept;
    for (int i = 0; kept.size() < c.kept.size(); ++i)
      if (LV_downsample(&conv)) kept.push_back(i);
    EXPECT_EQ(kept, c.kept) << c.ratio;
  }
}

TEST(Resample, UpsampleHalvesTowardEachSampleAndScales) {
  struct Case {
    LONG ratio;
    SHORT num, den;
    std::vector<SHORT> out;
  } cases[] = {
      {153, 1, 1, {150, 225, 262}},
      {153, 3, 2, {225, 337, 393}},
      {153, 2, 1, {150, 225, 262}},  // a factor of 1 on either side: unscaled
      {153, 3, 0, {150, 225, 262}},  // no denominator: unscaled
      {100, 1, 1, {150, 225}},
      {200, 1, 1, {150, 175, 237, 268}},
  };
  for (const Case& c : cases) {
    LVCONVERT conv;
    conv.ratio = c.ratio;
    const SHORT in[3] = {100, 200, 300};
    std::vector<SHORT> out;
    LV_upsample(&conv, in, 3, c.num, c.den, &out);
    EXPECT_EQ(out, c.out) << c.ratio << " " << c.num << "/" << c.den;
  }
}

TEST_F(Media, ResampleWaveClampsAndRejectsWhatItCannotDo) {
  const std::string bytes("\x00\x40\x80\xC8\xFF\x80\x80", 7);
  install_.WriteFile("c/V/IN8.WAV", riff(fmt(1, 1, 11025, 8), bytes, 7));
  install_.WriteFile("c/V/IN16.WAV", wave16({1, 2, 3}, 11025));
  ASSERT_EQ(LV_resamplewave(ctx_, "C:\\V\\IN8.WAV", "C:\\V\\OUT.WAV", 11025, 11025, 2, 1), 0);
  std::string out = Read("c/V/OUT.WAV");
  EXPECT_EQ(out.substr(44), std::string("\x00\x00\x80\xFF\xFF\x80\x80\x00", 8));  // and the pad byte
  EXPECT_EQ(out.substr(24, 4), u32(11025));
  ASSERT_EQ(LV_resamplewave(ctx_, "C:\\V\\IN8.WAV", "C:\\V\\OUT.WAV", 0, 7200, 1, 1), 0);
  out = Read("c/V/OUT.WAV");
  EXPECT_EQ(out.substr(44), std::string("\x00\x40\xC8\xFF\x80\x00", 6));  // 0, 1, 3, 4, 6
  struct Case {
    const char* in;
    LONG required, rate;
    SHORT den;
    ULERROR rc;
  } cases[] = {
      {"C:\\V\\IN8.WAV", 8000, 8000, 1, LVERR_RSRATE},  {"C:\\V\\IN16.WAV", 0, 8000, 1, LVERR_RSFORMAT},
      {"C:\\V\\IN8.WAV", 0, 22050, 1, LVERR_RANGE},     {"C:\\V\\IN8.WAV", 0, 11025, 0, LVERR_RANGE},
      {"C:\\V\\NONE.WAV", 0, 11025, 1, LVERR_RSOPEN},   {"C:\\V\\IN8.WAV", 0, 0, 1, LVERR_RANGE},
  };
  for (const Case& c : cases) {
    std::remove((install_.root / "c/V/BAD.WAV").c_str());
    EXPECT_EQ(LV_resamplewave(ctx_, c.in, "C:\\V\\BAD.WAV", c.required, c.rate, 1, c.den), c.rc) << c.in;
  }
}

TEST_F(Media, SideFilesReadBackAsTheyWereSaved) {
  struct Case {
    const char* what;
    std::string content;
    const char* title;
    const char* text;
  } cases[] = {
      {"CR LF", "Greeting\r\nLine one\r\nLine two\r\n", "Greeting", "Line one\r\nLine two"},
      {"LF only", "Greeting\nText\n", "Greeting", "Text\n"},
      {"no line end", "Just a title", "", ""},
      {"starts with LF", "\nText\r\n", "", "Text"},
      {"X before LF is kept", "TitleX\nT\r\n", "TitleX", "T"},
      {"long", std::string(200, 'a') + "\r\n" + std::string(1500, 'b'), nullptr, nullptr},
  };
  char title[LV_TITLELEN], text[LV_TEXTLEN];
  for (const Case& c : cases) {
    install_.WriteFile("c/V/G.TXT", c.content);
    ASSERT_EQ(LV_readtextfile(ctx_, "C:\\V\\G.VOX", title, text, 0), 0) << c.what;
    if (!c.title) {
      EXPECT_EQ(std::string(title), std::string(79, 'a'));
      EXPECT_EQ(std::string(text), std::string(1103 - 202, 'b'));  // only 1103 bytes are read
      continue;
    }
    EXPECT_STREQ(title, c.title) << c.what;
    EXPECT_STREQ(text, c.text) << c.what;
  }
  std::remove((install_.root / "c/V/G.TXT").c_str());
  ASSERT_EQ(LV_readtextfile(ctx_, "C:\\V\\G.VOX", title, text, 0), 0);
  EXPECT_STREQ(title, "");
  // Save and reload twice: the text does not grow.
  std::snprintf(LV_filename, sizeof LV_filename, "C:\\V\\G.VOX");
  std::snprintf(LV_header, sizeof LV_header, "Hello");
  std::snprintf(LV_messagetext, sizeof LV_messagetext, "one\r\ntwo");
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(LV_writetextfile(ctx_), 0);
    EXPECT_EQ(Read("c/V/G.TXT"), "Hello\r\none\r\ntwo\r\n");
    ASSERT_EQ(LV_readtextfile(ctx_, LV_filename, LV_header, LV_messagetext, 0), 0);
    EXPECT_STREQ(LV_messagetext, "one\r\ntwo");
  }
}

TEST_F(Media, SoundCardPlaysEveryBlockAndGivesTheVolumeBack) {
  // 2.5 blocks of 102,400 bytes.
  std::vector<int16_t> s(128000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i * 7) % 20000 - 10000);
  install_.WriteFile("c/V/P.WAV", wave16(s, 11025));
  waveOutSetVolume(static_cast<HWAVEOUT>(WAVE_MAPPER), 0xFFFFFFFFu);
  WORD command = 0;
  ASSERT_EQ(LV_devplaywave(ctx_, 1, "C:\\V\\P.WAV", 100, &command), 0);
  EXPECT_EQ(samples16(Read("snd/OUT1.WAV")), s);
  EXPECT_EQ(LV_lastplayrate, 11025);
  EXPECT_NE(VP_devdata.localstart, 0u);
  // Volume 0 is silent for this play only.
  ASSERT_EQ(LV_devplaywave(ctx_, 1, "C:\\V\\P.WAV", 0, &command), 0);
  EXPECT_EQ(samples16(Read("snd/OUT2.WAV")), std::vector<int16_t>(s.size(), 0));
  DWORD v = 0;
  waveOutGetVolume(static_cast<HWAVEOUT>(WAVE_MAPPER), &v);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  // A stop waiting before the play ends it at the first poll.
  LV_usercommand = 1;
  ASSERT_EQ(LV_devplaywave(ctx_, 1, "C:\\V\\P.WAV", 100, &command), 0);
  EXPECT_LT(samples16(Read("snd/OUT3.WAV")).size(), s.size());
}

TEST_F(Media, LyingWaveFilesGiveTheirErrors) {
  const std::string d = pcm16({1, 2, 3, 4});
  struct Case {
    const char* what;
    std::string file;
    ULERROR rc;
  } cases[] = {
      {"stereo", riff(fmt(1, 2, 11025, 16), d, 8), LVERR_NOTMONO},
      {"not PCM", riff(fmt(2, 1, 11025, 16), d, 8), LVERR_NOTMONO},
      {"24-bit", riff(fmt(1, 1, 11025, 24), d, 8), LVERR_SOUNDPLAY},
      {"zero rate", riff(fmt(1, 1, 0, 16), d, 8), LVERR_SOUNDPLAY},
      {"short fmt", riff(fmt(1, 1, 11025, 16).substr(0, 12), d, 8), LVERR_WAVREAD},
      {"no data", "RIFF" + u32(28) + "WAVEfmt " + u32(16) + fmt(1, 1, 11025, 16), LVERR_WAVREAD},
      {"not RIFF", "RIFX" + u32(4) + "WAVE", LVERR_WAVREAD},
      {"other family's voice file", std::string("CIRRU\x02\0\0\0\0\x04\0\0\0\0\0", 16) + d, LVERR_WAVREAD},
      {"data past the end", riff(fmt(1, 1, 11025, 16), d, 4000), 0},
  };
  WORD command = 0;
  for (const Case& c : cases) {
    install_.WriteFile("c/V/L.WAV", c.file);
    EXPECT_EQ(LV_devplaywave(ctx_, 1, "C:\\V\\L.WAV", 100, &command), c.rc) << c.what;
  }
  EXPECT_EQ(LV_devplaywave(ctx_, 1, "C:\\V\\MISSING.WAV", 100, &command), LVERR_WAVOPEN);
  install_.WriteFile("c/V/L16.WAV", wave16({1, 2}, 8000));
  EXPECT_EQ(VP_lowplaywave(ctx_, "C:\\V\\L16.WAV"), LVERR_WAVREAD);  // the 8-bit players take 8-bit only
  EXPECT_EQ(VP_lowplaywave(ctx_, "C:\\V\\MISSING.WAV"), LVERR_OPENFILE);
}

// Sets the user-command word from a timer, as a Stop button would.
void CALLBACK press_stop(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(0, id);
  LV_usercommand = 1;
}

TEST_F(Media, RecordingAcrossBlocksLosesNothingAndStopKeepsIt) {
  std::vector<int16_t> ramp(120000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i % 30000 - 15000);
  install_.WriteFile("snd/IN.WAV", wave16(ramp, 11025));
  install_.WriteFile("c/V/.keep", "");
  OM_global.RECORDVOLUME = -1;
  SetTimer(0, 0, 10000, press_stop);  // 110,250 samples: into the third block
  WORD command = 0;
  ASSERT_EQ(LV_soundrecordwave(ctx_, "C:\\V\\R.WAV", &command), 0);
  const std::string file = Read("c/V/R.WAV");
  std::vector<int16_t> got = samples16(file);
  ASSERT_GT(got.size(), 102400u);
  ASSERT_LE(got.size(), ramp.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ramp.begin()));
  EXPECT_EQ(file.substr(4, 4), u32(static_cast<uint32_t>(file.size() - 8)));  // true sizes
  EXPECT_EQ(file.substr(40, 4), u32(static_cast<uint32_t>(got.size() * 2)));
  EXPECT_EQ(file.substr(34, 2), u16(16));
  EXPECT_EQ(file.substr(24, 4), u32(11025));
}

// On the real clock the sound card's play and record sleep until a block is
// done or a message comes, instead of looking every millisecond: half a
// second of sound costs the thread a few sleeps, not some five hundred.
TEST_F(Media, SoundCardWaitsSleepUntilABlockIsDone) {
  kovplat::clock_use_real();
  std::vector<int16_t> s(4000);  // 0.5 s at 8000 Hz
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 13 % 2000);
  install_.WriteFile("c/V/P.WAV", wave16(s, 8000));
  install_.WriteFile("snd/IN.WAV", wave16(s, 8000));
  OM_global.RECORDVOLUME = -1;
  LV_soundrate = 8000;
  for (bool record : {false, true}) {
    SCOPED_TRACE(record ? "record" : "play");
    WORD command = 0;
    const long before = kovtest::voluntary_switches();
    const DWORD t0 = GetTickCount();
    if (record) {
      SetTimer(0, 0, 500, press_stop);  // the Stop button, half a second on
      ASSERT_EQ(LV_soundrecordwave(ctx_, "C:\\V\\R.WAV", &command), 0);
      EXPECT_GT(samples16(Read("c/V/R.WAV")).size(), 3000u);
    } else {
      ASSERT_EQ(LV_devplaywave(ctx_, 1, "C:\\V\\P.WAV", 100, &command), 0);
      EXPECT_EQ(samples16(Read("snd/OUT1.WAV")), s);
    }
    EXPECT_GE(GetTickCount() - t0, 490u);
    EXPECT_LE(kovtest::voluntary_switches() - before, 40);
    LV_usercommand = 0;
  }
}

TEST_F(Media, RecordingReplacesTheOldFilesOnlyWhenItWorked) {
  install_.WriteFile("c/V/G.VOX", "old voice");
  install_.WriteFile("c/V/G.WAV", "old wave");
  // No wave-in device: the recording fails and the old files stay.
  install_.WriteFile("platform.ini", "[MM]\nCard=hw:KovNoSuchCard\n");
  EXPECT_EQ(LV_recordfile(ctx_, "C:\\V\\G.VOX", 1), LVERR_SOUNDREC);
  EXPECT_EQ(Read("c/V/G.VOX"), "old voice");
  EXPECT_EQ(Read("c/V/G.WAV"), "old wave");
  EXPECT_FALSE(Exists("c/V/G$.WAV"));
  EXPECT_EQ(FX_busy, 0);
  // With a card the new recording (stopped by the user) replaces both.
  install_.WriteFile("platform.ini", "[MM]\nCard=hw:KovNoSuchCard\nWaveIn1=file:snd\nWaveOut1=file:snd\n[Modules]\nKOVSB95=kovsb95_adpcm\n");
  install_.WriteFile("snd/IN.WAV", wave16(std::vector<int16_t>(30000, 77), 11025));
  OM_global.RECORDVOLUME = -1;
  SetTimer(0, 0, 1000, press_stop);
  ASSERT_EQ(LV_recordfile(ctx_, "C:\\V\\G.VOX", 1), 0);
  EXPECT_FALSE(Exists("c/V/G.VOX"));
  std::vector<int16_t> got = samples16(Read("c/V/G.WAV"));
  EXPECT_NEAR(static_cast<double>(got.size()), 11025.0, 400.0);
  EXPECT_EQ(LV_usesoundcard, 1);
}

TEST_F(Media, PlayFileChoosesTheFormForTheOutput) {
  OM_global.WAVESUPPORT = 0;
  OM_global.PLAYVOLUME = 100;
  SHORT flag = 0;
  // Neither form: 13002 for every output.
  EXPECT_EQ(LV_playfile(ctx_, 0, "C:\\V\\NONE.VOX", 1, &flag), LVERR_SYSTEM);
  EXPECT_EQ(LV_playfile(ctx_, 0, "C:\\V\\NONE.VOX", 2, &flag), LVERR_SYSTEM);
  EXPECT_EQ(flag, 1);
  // Only the WAVE twin: the sound card plays it.
  install_.WriteFile("c/V/W.WAV", wave16({5, 6, 7, 8}, 11025));
  ASSERT_EQ(LV_playfile(ctx_, 0, "C:\\V\\W.VOX", 1, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(samples16(Read("snd/OUT1.WAV")), (std::vector<int16_t>{5, 6, 7, 8}));
  EXPECT_EQ(LV_playfile(ctx_, 0, "C:\\V\\W.WAV", 3, &flag), LVERR_RANGE);
  // Only a modem voice file: its WAVE twin is made first, then played.
  install_.WriteFile("c/V/M.VOX", std::string("ROCK \x02\0\0\0\0\x04\0\0\0\0\0", 16) + std::string(1200, '\x37'));
  ASSERT_EQ(LV_playfile(ctx_, 0, "C:\\V\\M.VOX", 1, &flag), 0);
  EXPECT_TRUE(Exists("c/V/M.WAV"));
  EXPECT_TRUE(Exists("snd/OUT2.WAV"));
  // With WAVESUPPORT both names are one file.
  OM_global.WAVESUPPORT = 1;
  std::snprintf(LV_voiceext, sizeof LV_voiceext, ".WAV");
  ASSERT_EQ(LV_playfile(ctx_, 0, "C:\\V\\W.WAV", 1, &flag), 0);
  EXPECT_EQ(LV_playfile(ctx_, 0, "C:\\V\\NONE.WAV", 1, &flag), LVERR_SYSTEM);
  EXPECT_EQ(FX_busy, 0);
}

// A WAVE file the modem plays is first brought to the device's 7200 Hz under
// the wait cursor; the arrow comes back after it.
TEST_F(Media, PlayFileConvertsUnderTheWaitCursorAndGivesTheArrowBack) {
  OM_global.WAVESUPPORT = 1;
  std::snprintf(LV_voiceext, sizeof LV_voiceext, ".WAV");
  VP_devdata.samplerate = 7200;
  install_.WriteFile("c/V/W.WAV", wave16(std::vector<int16_t>(110, 1000), 11025));
  SetCursor(0);
  SHORT flag = 0;
  // An output out of range: only the conversion runs.
  EXPECT_EQ(LV_playfile(ctx_, 0, "C:\\V\\W.WAV", 3, &flag), LVERR_RANGE);
  EXPECT_EQ(Read("c/V/W.WAV").substr(24, 4), u32(7200));
  EXPECT_EQ(GetCursor(), LoadCursorA(0, IDC_ARROW));
}

TEST_F(Media, ConversionsRoundTripThroughTheFamilyCoder) {
  // 11025 Hz to the family's 8000 and back.
  std::vector<int16_t> s(11025);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * ((i / 20) % 2 ? 1 : -1));
  install_.WriteFile("c/V/S.WAV", wave16(s, 11025));
  ASSERT_EQ(LV_scaleratio(ctx_, "C:\\V\\S.WAV", "C:\\V\\S.VOX", 4), 0);
  const std::string vox = Read("c/V/S.VOX");
  ASSERT_GT(vox.size(), 16u);
  EXPECT_EQ(vox.substr(0, 5), "ROCK ");
  EXPECT_EQ(vox[10], 4);
  // 8,047 samples kept (k x 1.37 below 11025), padded to whole blocks of 24 samples, 2 per byte.
  EXPECT_EQ((vox.size() - 16) % 12, 0u);
  EXPECT_EQ((vox.size() - 16) / 12, (8047u + 23) / 24);
  ASSERT_EQ(LV_modemtowave(ctx_, "C:\\V\\S.VOX", "C:\\V\\T.WAV"), 0);
  const std::string t = Read("c/V/T.WAV");
  EXPECT_EQ(t.substr(22, 2), u16(1));
  EXPECT_EQ(t.substr(24, 4), u32(11025));
  EXPECT_EQ(t.substr(34, 2), u16(16));
  std::vector<int16_t> back = samples16(t);
  EXPECT_NEAR(static_cast<double>(back.size()), 11025.0, 60.0);
  // The voice file's length is not a multiple of the read size: the last
  // partial block is converted too.
  install_.WriteFile("c/V/P.VOX", vox.substr(0, vox.size() - 5));
  ASSERT_EQ(LV_modemtowave(ctx_, "C:\\V\\P.VOX", "C:\\V\\P.WAV"), 0);
  EXPECT_GT(samples16(Read("c/V/P.WAV")).size(), back.size() - 30);

  struct Case {
    const char* what;
    std::string file;
    ULERROR rc;
    const char* says;  // the error's words tell what is wrong with the file ("": the text alone)
  } bad[] = {
      {"8-bit", riff(fmt(1, 1, 11025, 8), "ab", 2), LVERR_WAVFORMAT,
       "Cannot read WAV voice file - not 16-bit (8-bit samples): C:\\V\\B.WAV"},
      {"stereo", riff(fmt(1, 2, 11025, 16), pcm16({1, 2}), 4), LVERR_WAVFORMAT,
       "Cannot read WAV voice file - not mono (2 channels): C:\\V\\B.WAV"},
      {"not PCM", riff(fmt(3, 1, 11025, 16), pcm16({1, 2}), 4), LVERR_WAVFORMAT,
       "Cannot read WAV voice file - not PCM (format 3): C:\\V\\B.WAV"},
      {"rate below the modem's", wave16({1, 2}, 4000), LVERR_RANGE, ""},
      {"data past the end", riff(fmt(1, 1, 11025, 16), pcm16({1, 2}), 4000), LVERR_WAVREAD, ""},
      {"short fmt", riff(fmt(1, 1, 11025, 16).substr(0, 10), "", 0), LVERR_WAVFMTSIZE, ""},
      {"not RIFF", "RIFX" + u32(4) + "WAVE", LVERR_WAVRIFF, ""},
  };
  for (const Case& c : bad) {
    install_.WriteFile("c/V/B.WAV", c.file);
    const ULERROR rc = LV_scaleratio(ctx_, "C:\\V\\B.WAV", "C:\\V\\B.VOX", 4);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_FALSE(Exists("c/V/B.VOX")) << c.what;  // a failed conversion leaves no output
    if (*c.says) {
      char words[256] = "";
      UL_xgeterrormessage(ctx_, rc, words);
      EXPECT_STREQ(words, c.says) << c.what;
    }
  }
  install_.WriteFile("c/V/O.VOX", std::string("CIRRU\x02\0\0\0\0\x04\0\0\0\0\0", 16) + "abcd");
  EXPECT_NE(LV_modemtowave(ctx_, "C:\\V\\O.VOX", "C:\\V\\O.WAV"), 0);
  EXPECT_FALSE(Exists("c/V/O.WAV"));
}

TEST_F(Media, DurationInTenths) {
  OM_global.WAVESUPPORT = 0;
  VP_devdata.samplerate = 8000;
  install_.WriteFile("c/V/D.VOX", std::string("ROCK \x02\0\0\0\0\x08\0\0\0\0\0", 16) + std::string(16000, 'x'));
  LONG tenths = -1;
  ASSERT_EQ(LV_fileduration(ctx_, "C:\\V\\D.VOX", &tenths), 0);
  EXPECT_EQ(tenths, 20);
  VP_devdata.samplerate = 0;
  ASSERT_EQ(LV_fileduration(ctx_, "C:\\V\\D.VOX", &tenths), 0);
  EXPECT_EQ(tenths, 0);
  EXPECT_EQ(LV_fileduration(ctx_, "C:\\V\\NONE.VOX", &tenths), ULERR_WAVINVALID);
}

TEST_F(Media, WaveSupportAtStart) {
  LV_registerhooks();
  ASSERT_EQ(OM_viewhooks.checkwavesupport, &LV_checkwavesupport);
  struct Case {
    const char* ini;
    LONG setting;
    DWORD devrate;
    SHORT present;
    LONG rate;
  } cases[] = {
      {"[MM]\nCard=hw:KovNoSuchCard\nWaveIn1=file:snd\nWaveOut1=file:snd\n", 0, 8000, 1, 11025},
      {"[MM]\nCard=hw:KovNoSuchCard\nWaveIn1=file:snd\nWaveOut1=file:snd\n", 22050, 8000, 1, 22050},
      {"[MM]\nCard=hw:KovNoSuchCard\nWaveIn1=file:snd\nWaveOut1=file:snd\n", 6000, 8000, 1, 8000},
      {"[MM]\nCard=hw:KovNoSuchCard\n", 0, 8000, 0, 11025},
  };
  for (const Case& c : cases) {
    install_.WriteFile("platform.ini", c.ini);
    OM_global.WAVESAMPLINGRATE = c.setting;
    VP_devdata.samplerate = c.devrate;
    LV_soundrate = 11025;
    SHORT present = 9;
    ASSERT_EQ(OM_viewhooks.checkwavesupport(ctx_, &present), 0);
    EXPECT_EQ(present, c.present) << c.setting;
    EXPECT_EQ(LV_soundrate, c.rate) << c.setting;
  }
  OM_viewhooks = OMVIEWHOOKS{};
}

LRESULT CALLBACK hung_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return msg == WM_CLOSE ? 0 : DefWindowProc(hwnd, msg, wp, lp);  // it never closes
}

// A converter that keeps its window: ours waits 30 seconds, asks it to
// close, and fails with 13002 leaving no output.
TEST_F(Media, AHungConverterIsGivenUpAfterThirtySeconds) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = hung_proc;
  wc.lpszClassName = LVWAVE_CLASS;
  RegisterClassA(&wc);
  HWND hung = CreateWindowA(LVWAVE_CLASS, "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_TRUE(hung);
  install_.WriteFile("c/V/S.WAV", wave16({1, 2, 3}, 11025));
  const DWORD start = GetTickCount();
  EXPECT_EQ(LVWAVE_wavetomodem(ctx_, "C:\\V\\S.WAV", "C:\\V\\S.VOX", 4), LVERR_SYSTEM);
  EXPECT_GE(GetTickCount() - start, 30000u);
  EXPECT_FALSE(Exists("c/V/S.VOX"));
  EXPECT_NE(install_.Trace().find("Cannot stop wave converter"), std::string::npos);
  DestroyWindow(hung);
  UnregisterClassA(LVWAVE_CLASS, 0);
}

// A conversion whose target is a symbolic link (next to it, in another
// folder, or a link to a link) renews the file the link names and keeps the
// link; nothing is left beside either.
TEST_F(Media, AConversionOntoALinkRenewsTheFileTheLinkNames) {
  namespace fs = std::filesystem;
  const fs::path v = install_.root / "c/V";
  fs::create_directories(v / "KEEP");
  install_.WriteFile("c/V/REAL.VOX", "old");
  install_.WriteFile("c/V/KEEP/FAR.VOX", "old");
  fs::create_symlink("REAL.VOX", v / "NEAR.VOX");
  fs::create_symlink(v / "KEEP/FAR.VOX", v / "FAR.VOX");
  fs::create_symlink("NEAR.VOX", v / "CHAIN.VOX");
  const struct {
    const char* target;
    const char* link;
    const char* file;
  } cases[] = {
      {"C:\\V\\NEAR.VOX", "c/V/NEAR.VOX", "c/V/REAL.VOX"},
      {"C:\\V\\FAR.VOX", "c/V/FAR.VOX", "c/V/KEEP/FAR.VOX"},
      {"C:\\V\\CHAIN.VOX", "c/V/CHAIN.VOX", "c/V/REAL.VOX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string body = std::string("new ") + c.target;
    EXPECT_EQ(LV_convertinto(ctx_, c.target,
                             [&](const char* into) {
                               std::ofstream(kovplat::to_host_path(into), std::ios::binary) << body;
                               return ULERROR(0);
                             }),
              0);
    EXPECT_TRUE(fs::is_symlink(install_.root / c.link));
    EXPECT_EQ(Read(c.file), body);
  }
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(v)) files += e.is_regular_file() && !e.is_symlink();
  EXPECT_EQ(files, 2);
}

// An OMDESK run from outside the installation (a build, KOV_ROOT naming an
// installation that setup made) starts the installation's own converter,
// PROGRAM\KOVWAVE.EXE, not the one beside the running program.
TEST_F(Media, TheInstallationsOwnConverterIsTheOneStarted) {
  if (UX_getwindowversion() != UX_PLATFORM_NT) GTEST_SKIP() << "KOVWAVE converts on Windows NT only";
  VP_devtype = 3;
  RVP_devinitdata(ctx_);
  const std::string ran = (install_.root / "ran").string();
  install_.WriteFile("c/ORMENTEL/PROGRAM/KOVWAVE.EXE", "#!/bin/sh\necho \"$@\" > \"" + ran + ".part\"\nmv \"" + ran +
                                                          ".part\" \"" + ran + "\"\n");
  std::filesystem::permissions(install_.root / "c/ORMENTEL/PROGRAM/KOVWAVE.EXE", std::filesystem::perms::owner_all);
  install_.WriteFile("c/V/S.WAV", wave16({1, 2, 3}, 11025));
  // The stand-in writes no voice file: the conversion fails, and says so.
  EXPECT_NE(LVWAVE_wavetomodem(ctx_, "C:\\V\\S.WAV", "C:\\V\\S.VOX", 4), 0);
  ASSERT_TRUE(kovtest::wait_until([&] { return std::filesystem::exists(ran); }, 10000, 20))
      << "the installation's converter did not run\n" << install_.Trace();
  EXPECT_EQ(kovtest::slurp(ran), "28673 " + (install_.root / "c/V/S.WAV").string() + " " +
                                     (install_.root / "c/V/S.VOX").string() + " 4\n");
  EXPECT_NE(install_.Trace().find("KOVWAVE 28673 C:\\V\\S.WAV C:\\V\\S.VOX 4"), std::string::npos);
}

}  // namespace

namespace {

// The file dialog's hook: item 1024 hidden at the start, the borders drawn
// when painted, everything else to the kit's hook (the plate's brush).
TEST_F(Media, FileDialogHookHidesItsItemPaintsAndPassesTheRestOn) {
  HWND dialog = CreateWindowExA(0, "STATIC", "Open", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
  ASSERT_NE(dialog, 0u);
  for (int id : {20, 21, 22, 23, 24, 25, 1024})
    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, id % 100 * 6, 80, 5, dialog,
                    static_cast<HMENU>(id), 0, nullptr);
  EXPECT_EQ(LV_FileOpenHook(dialog, WM_INITDIALOG, 0, 0), 1u);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1024)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 20)));
  InvalidateRect(dialog, nullptr, TRUE);
  EXPECT_EQ(LV_FileOpenHook(dialog, WM_PAINT, 0, 0), 0u);
  RECT left{};
  EXPECT_FALSE(GetUpdateRect(dialog, &left, FALSE)) << "the paint validated the window";
  HDC dc = GetDC(dialog);
  EXPECT_NE(LV_FileOpenHook(dialog, WM_CTLCOLORDLG, static_cast<WPARAM>(dc), static_cast<LPARAM>(dialog)), 0u);
  ReleaseDC(dialog, dc);
  DestroyWindow(dialog);
}

}  // namespace
