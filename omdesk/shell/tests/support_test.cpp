// The main window's support routines that need no line: position stepping,
// the voice header check, the companion's stop and start by message when it
// is not there or busy, the image filter, and centring.
#include "omsupport.h"

#include "kovbd.h"
#include "shell_install.h"
#include "vpdevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test runs on a throwaway shell installation with an open context. SetUp builds the tree,
// opens the context and then sets its paths; TearDown closes the context before it removes the
// tree. The companion test drives the stop and start routines through the board item that FaxState
// writes, while the others pass their input directly or through files in the tree.
class Support : public ::testing::Test {
 protected:
  fs::path root;
  HULINFO ctx = 0;
  void SetUp() override {
    root = MakeShellInstall("omsup");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
  }
  void TearDown() override {
    UL_close(ctx);
    fs::remove_all(root);
  }
  // ASSERT_EQ returns from this helper alone, so a failed write is reported but the calling test
  // goes on.
  void FaxState(WORD v) { ASSERT_EQ(BD_writeitem(ctx, 5207, 1, &v), 0); }
};

TEST_F(Support, PositionsStepOverDeletedEntries) {
  struct Case {
    bool next;
    SHORT where;
    const char* flags;
    SHORT want;
  } cases[] = {
      {false, 0, "RRR", -1}, {false, 3, "XXRX", 2}, {false, 2, "XXR", -1}, {false, 1, "RX", 0},
      {true, 2, "RRR", -1},  {true, 0, "RXXR", 3},  {true, 0, "RXX", -1},  {true, -1, "R", 0},
  };
  for (const Case& c : cases) {
    // 99 is no expected result, so a routine that leaves its output unset fails. From 0 in "RXXR"
    // the next position is 3; with nothing left the answer is -1.
    SHORT got = 99;
    SHORT count = static_cast<SHORT>(std::strlen(c.flags));
    if (c.next)
      ASSERT_EQ(LV_nextposition(ctx, c.where, c.flags, count, &got), 0);
    else
      ASSERT_EQ(LV_prevposition(ctx, c.where, c.flags, &got), 0);
    EXPECT_EQ(got, c.want) << (c.next ? "next " : "prev ") << c.where << " " << c.flags;
  }
}

TEST_F(Support, VoiceHeaderOfTheCurrentFamily) {
  std::memcpy(VP_devdata.voicehdr, "KVOX\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", VP_HEADERLEN);
  struct Case {
    // A std::string with an explicit length keeps the NUL bytes of the RIFF case; built from the
    // bare literal it would end after 5 bytes and test a short read instead.
    std::string bytes;
    ULERROR want;
  } cases[] = {
      {std::string(reinterpret_cast<char*>(VP_devdata.voicehdr), VP_HEADERLEN) + "audio", 0},
      {std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), LVERR_NOTVOICE},
      {"KVOX\x01short", LVERR_HEADERREAD},
      {"", LVERR_HEADERREAD},
  };
  for (const Case& c : cases) {
    fs::path f = root / "c/ORMENTEL/DATA/T.VOX";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // CreateFile opens it.
    std::ofstream(f, std::ios::binary | std::ios::trunc) << c.bytes;
    HANDLE h = CreateFile("C:\\ORMENTEL\\DATA\\T.VOX", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BYTE header[VP_HEADERLEN] = {};
    EXPECT_EQ(LV_checkvoiceheader(ctx, h, header), c.want) << c.bytes.size();
    if (c.want == 0) {
      EXPECT_EQ(std::memcmp(header, VP_devdata.voicehdr, VP_HEADERLEN), 0);
      // The check leaves the file pointer just past the header, where the audio starts.
      EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), static_cast<DWORD>(VP_HEADERLEN));
    }
    CloseHandle(h);
  }
}

// With no fax program running, stop and start have nothing to do; a fax
// program in another state (a call) refuses the stop; one that never
// answers the stop gives 48252 after ten seconds of the clock.
TEST_F(Support, CompanionStopAndStartByItsReportedState) {
  kovtest::VirtualClock clock;
  FaxState(0);
  EXPECT_EQ(LV_stopfax(ctx), 0);
  EXPECT_EQ(LV_startfax(ctx), 0);
  // State 3 needs no stop, yet the start further down fails from it because nothing answers.
  FaxState(3);
  EXPECT_EQ(LV_stopfax(ctx), 0);
  FaxState(2);
  EXPECT_EQ(LV_stopfax(ctx), LVERR_FAXSTATE);
  FaxState(4);
  EXPECT_EQ(LV_stopfax(ctx), LVERR_FAXSTATE);
  FaxState(1);
  EXPECT_EQ(LV_stopfax(ctx), LVERR_STOPFAX);
  FaxState(3);
  EXPECT_EQ(LV_startfax(ctx), LVERR_STARTFAX);
  FaxState(0);
}

TEST_F(Support, ImageFilterSplitsAtItsSeparator) {
  char text[UL_PATHSIZE] = "";
  ASSERT_EQ(LV_loadimagefilter(ctx, text), 0);
  EXPECT_STREQ(text, "Image Files(*.001)");
  // The separator became a NUL: the label is 18 characters long, so the pattern starts at offset
  // 19.
  EXPECT_STREQ(text + std::strlen(text) + 1, "*.001");
}

TEST_F(Support, CentringKeepsTheSizeAndMayGoNegative) {
  HWND small = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 200, 100, 0, 0, 0, nullptr);
  HWND big = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10000, 8000, 0, 0, 0, nullptr);
  ASSERT_EQ(LV_centerdialog(ctx, small), 0);
  ASSERT_EQ(LV_centerdialog(ctx, big), 0);
  RECT r;
  GetWindowRect(small, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
  GetWindowRect(big, &r);
  // On a screen 1024 wide the left edge is (1024 - 10000) / 2 = -4488; it is not clamped to 0.
  EXPECT_LT(r.left, 0);
  EXPECT_LT(r.top, 0);
  EXPECT_EQ(r.bottom - r.top, 8000);
  DestroyWindow(small);
  DestroyWindow(big);
}

}  // namespace
