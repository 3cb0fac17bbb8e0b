// Music on hold from a CD: a disc image of three tracks named in
// platform.ini, played into the file wave device. The track count, a play
// from track 2 to the end of the disc told to the main window, a play that
// the operator wait stops, the microphone muted meanwhile and given back,
// and the errors of a bad track and a missing disc.
#include "cm_fixture.h"
#include "omshell.h"
#include "vpsound.h"

#include "kovtestfix.h"
#include "mm/mm.h"

#include <string>

// (A namespace of its own: the tests are compiled together.)
namespace cdaudiotest {
namespace {

constexpr int kTrackBytes = 30 * 2352;  // 0.4 s a track

LRESULT CALLBACK main_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == MM_MCINOTIFY) {
    mciDone = 1;
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

class CdAudio : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    // Each track's samples are its own number, so the output tells the tracks apart.
    std::string bin;
    for (char t : {'\x01', '\x02', '\x03'}) bin += std::string(kTrackBytes, t);
    WriteFile("cd/disc.bin", bin);
    WriteFile("cd/disc.cue",
              "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n");
    WriteFile("mixer.txt", "Mic 0 100 40 40\nMaster 0 100 90 90\n");
    WriteFile("out/.keep", "");
    Platform("cd/disc.cue");
    WNDCLASSA wc{};
    wc.lpfnWndProc = main_proc;
    wc.lpszClassName = "KOVCDMAIN";
    RegisterClassA(&wc);
    main_ = CreateWindowA("KOVCDMAIN", "main", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_TRUE(main_);
    UL_sethandle(ctx_, main_, 101);
    mciDone = 0;
  }
  void TearDown() override {
    UL_sethandle(ctx_, 0, 101);
    DestroyWindow(main_);
    cmtest::Bench::TearDown();
  }
  void Platform(const std::string& cd) {
    WriteFile("platform.ini", "[MM]\nMixerFile=" + (root_ / "mixer.txt").string() +
                                  "\nAux1=Mic,403\nAux2=Master,405\nWaveOut1=file:out\nCDAUDIO=" + cd + "\n");
  }
  DWORD Mic() {
    DWORD v = 1;
    auxGetVolume(0, &v);
    return v;
  }
  std::string Output(int n) {
    const std::string wav = kovtest::slurp((root_ / "out" / ("OUT" + std::to_string(n) + ".WAV")).string());
    return wav.size() < 44 ? "" : wav.substr(44);
  }
  HWND main_ = 0;
};

TEST_F(CdAudio, TrackPlaysToTheEndOfTheDiscAndTheMicrophoneComesBack) {
  SHORT tracks = 0;
  ASSERT_EQ(LV_cdnumtracks(ctx_, &tracks), 0);
  EXPECT_EQ(tracks, 3);
  const DWORD mic = Mic();
  ASSERT_NE(mic, 0u);

  // With the wait flag: back once the main window heard the end.
  WORD device = 0;
  ASSERT_EQ(LV_cdplay(ctx_, 2, 1, &device), 0) << Trace();
  EXPECT_EQ(mciDone, 1);
  EXPECT_EQ(Output(1), std::string(kTrackBytes, '\x02') + std::string(kTrackBytes, '\x03'));
  EXPECT_EQ(Mic(), 0u);  // muted until the stop
  EXPECT_EQ(LV_cdstop(ctx_, device), 0);
  EXPECT_EQ(Mic(), mic);

  // Without it: the music plays on until the operator wait ends it.
  ASSERT_EQ(LV_cdplay(ctx_, 2, 0, &device), 0);
  EXPECT_NE(device, 0);
  EXPECT_EQ(mciDone, 0);
  EXPECT_EQ(Mic(), 0u);
  kovplat::clock_advance_ms(100);
  EXPECT_EQ(LV_cdstop(ctx_, device), 0);
  EXPECT_EQ(Mic(), mic);
  EXPECT_EQ(Output(2), std::string(100 * 44100 / 1000 * 4, '\x02'));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("playtrack=2"), std::string::npos);
  EXPECT_NE(trace.find("micvolume="), std::string::npos);
}

TEST_F(CdAudio, BadTrackAndMissingDiscGiveTheirErrors) {
  const DWORD mic = Mic();
  const struct {
    const char* cd;
    SHORT track;
    ULERROR rc;
  } cases[] = {{"cd/disc.cue", 4, 48103}, {"cd/disc.cue", 0, 48103}, {"cd/none.cue", 1, 48100}};
  for (const auto& c : cases) {
    Platform(c.cd);
    WORD device = 9;
    EXPECT_EQ(LV_cdplay(ctx_, c.track, 0, &device), c.rc) << c.cd << " " << c.track;
    EXPECT_EQ(device, 0);
    EXPECT_EQ(Mic(), mic);  // no music: nothing stays muted
    EXPECT_EQ(LV_cdstop(ctx_, device), 0);
  }
  SHORT tracks = 5;
  EXPECT_EQ(LV_cdnumtracks(ctx_, &tracks), 48100);
  EXPECT_EQ(tracks, 0);
  EXPECT_NE(Trace().find("open cd =114"), std::string::npos) << Trace();  // not ready: no such image
  // A sheet whose image is not there: the trace names the image looked for.
  WriteFile("cd/lost.cue", "FILE \"lost.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  Platform("cd/lost.cue");
  WORD device = 9;
  EXPECT_EQ(LV_cdplay(ctx_, 1, 0, &device), 48100);
  EXPECT_NE(Trace().find("open cd =113"), std::string::npos) << Trace();
  EXPECT_NE(Trace().find("\"lost.bin\""), std::string::npos) << Trace();
  EXPECT_EQ(LV_cdstop(ctx_, device), 0);
  EXPECT_EQ(Output(1), "");
}

}  // namespace
}  // namespace cdaudiotest
