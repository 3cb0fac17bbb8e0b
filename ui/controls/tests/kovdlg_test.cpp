// KOVDLG: registration at load, property blocks, the default fonts, and the
// behaviour of each control from its edge cases.
#include "kd_harness.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using kdtest::field;
using kdtest::notes;
using kdtest::Parent;

// Drives the controls with window messages, as a dialog would, and checks their replies, the
// parent's notes, property fields and single pixels. The fixture loads the library before each
// test and frees it afterwards; each Parent is a local of the test, so the controls are gone
// before the unload. Cursor and button state are injected through kovplat where a control polls
// them. The order of these names matters: the registration test pairs them by index with its
// tables of extra bytes and ordinals.
const char* const kClasses[7] = {"KOVTEXT", "ICONBUTTON", "KOVMETER", "KOVSPIN", "KOVLED", "KOVSLIDE", "KOVVIEW"};

class Kovdlg : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = LoadLibrary("KOVDLG.DLL");
    ASSERT_NE(lib_, 0u);
  }
  void TearDown() override { FreeLibrary(lib_); }
  // A member is built before SetUp runs and removed after TearDown, so the library is loaded and
  // freed while its installation is in place.
  kovtest::TempRoot root_;  // each test in an installation of its own
  HMODULE lib_ = 0;
};

void click(HWND h, int x, int y) {
  LPARAM at = MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(h, WM_LBUTTONUP, 0, at);
}

// Needed for the spinner, which asks for the real cursor position at each step and does not take
// it from the message.
void cursor_on(HWND h, int x, int y) {
  POINT p{x, y};
  ClientToScreen(h, &p);
  kovplat::input_set_cursor(p.x, p.y);
}

TEST_F(Kovdlg, LoadRegistersTheSevenClassesAndUnloadRemovesThem) {
  WNDCLASSA s{}, b{};
  ASSERT_TRUE(GetClassInfo(0, "STATIC", &s));
  ASSERT_TRUE(GetClassInfo(0, "BUTTON", &b));
  // KOVTEXT and ICONBUTTON extend system classes, so their own 8 bytes come on top of the larger
  // of the two system sizes.
  int e = s.cbWndExtra > b.cbWndExtra ? s.cbWndExtra : b.cbWndExtra;
  const int extra[7] = {e + 8, e + 8, 8, 32, 4, 8, 24};
  for (int i = 0; i < 7; ++i) {
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfo(0, kClasses[i], &wc)) << kClasses[i];
    EXPECT_EQ(wc.cbWndExtra, extra[i]) << kClasses[i];
    // The viewer's style differs in the bit 0x0008: it handles WM_LBUTTONDBLCLK, which Windows
    // sends only to classes with CS_DBLCLKS.
    EXPECT_EQ(wc.style, i == 6 ? 0x400Bu : 0x4003u) << kClasses[i];
  }
  WNDCLASSA lower{};
  // Class names are matched without regard to case.
  EXPECT_TRUE(GetClassInfo(0, "kovspin", &lower));
  // The window procedures by ordinal.
  const int ordinals[7] = {11, 7, 5, 6, 10, 12, 13};
  for (int i = 0; i < 7; ++i) {
    WNDCLASSA wc{};
    GetClassInfo(0, kClasses[i], &wc);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(lib_, MAKEINTRESOURCE(ordinals[i]))),
              reinterpret_cast<void*>(wc.lpfnWndProc))
        << kClasses[i];
  }
  ASSERT_TRUE(FreeLibrary(lib_));
  for (const char* c : kClasses) EXPECT_FALSE(GetClassInfo(0, c, &lower)) << c;
  // Loaded again so that TearDown has a valid handle to free.
  lib_ = LoadLibrary("KOVDLG.DLL");
  EXPECT_TRUE(GetClassInfo(0, "KOVLED", &lower));
}

TEST(KovdlgFonts, CustomFontValues) {
  // Without an entry the height is the 13 passed in; an entry with no comma, no number or a 0
  // gives 16. The widths are three eighths of the height without its sign, rounded down: 20 gives
  // 7 and -24 gives 9.
  struct Case {
    bool present;
    const char* value;
    const char* face;
    int height, width;
  } cases[] = {
      {false, "", "Arial", 13, 4},       {true, "Times New Roman,20", "Times New Roman", 20, 7},
      {true, "Courier", "Courier", 16, 6}, {true, "junk,abc", "junk", 16, 6},
      {true, "Arial,0", "Arial", 16, 6},   {true, "Arial,-24", "Arial", -24, 9},
  };
  for (const auto& c : cases) {
    KdFontSpec s = KD_fontspec(c.present, c.value, 13);
    EXPECT_EQ(s.face, c.face) << c.value;
    EXPECT_EQ(s.height, c.height) << c.value;
    EXPECT_EQ(s.width, c.width) << c.value;
  }
}

TEST(KovdlgFonts, JunkInTheProgramIniGivesHeight16Width6) {
  // Makes its own root in place of the fixture, whose SetUp would load the library before these
  // two files are written.
  kovtest::TempRoot root;
  root.write("c/WINDOWS/FAX.INI", "[FAX]\r\nPATH=C:\\ORMENTEL\r\nNAME=OMDESK\r\n");
  root.write("c/ORMENTEL/DATA/OMDESK.INI", "[GENERAL]\r\nCUSTOM FONT=no comma here\r\n");
  HMODULE lib = LoadLibrary("KOVDLG.DLL");
  ASSERT_NE(lib, 0u);
  {
    // The inner block destroys the button before FreeLibrary, so no window outlives the code of
    // its procedure.
    Parent p;
    HWND b = p.add("ICONBUTTON", 0x0800, 1, 10, 10, 80, 40, "OK");
    LOGFONTA lf{};
    ASSERT_GT(GetObject(static_cast<HFONT>(SendMessage(b, WM_GETFONT, 0, 0)), sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_EQ(lf.lfWidth, 6);
    EXPECT_EQ(lf.lfWeight, 200);
  }
  FreeLibrary(lib);
}

TEST_F(Kovdlg, ControlsWithoutABlockReadZeroAndIgnoreWrites) {
  Parent p;
  HWND m = p.add("KOVMETER", 0x0010, 103, 10, 10, 100, 16);
  HWND s = p.add("KOVSLIDE", 0x0001, 104, 10, 40, 200, 40);
  HWND t = p.add("KOVTEXT", 0, 105, 10, 90, 100, 20, "text");
  SendMessage(m, KOVMETER_SETPOS, 40, 0);
  EXPECT_EQ(SendMessage(m, KOVMETER_GETPOS, 0, 0), 40);
  for (HWND h : {m, s, t}) {
    LRESULT block = SendMessage(h, KOV_GETCTLDATA, 0, 0);
    ASSERT_NE(block, 0);
    // Takes the block away while the window lives on, the state in which each message below has to
    // cope.
    SendMessage(h, KOV_SETCTLDATA, 0, 0);
    EXPECT_EQ(SendMessage(h, KOV_GETCTLDATA, 0, 0), 0);
    SendMessage(h, KOVMETER_SETPOS, 70, 0);  // also KOVSLIDE_GETFONT / KOVTEXT_SETBKCOLOR: ignored
    // The message numbers overlap between the classes, so this one reads a position, a font or a
    // background colour, and each has to be 0 without a block.
    EXPECT_EQ(SendMessage(h, KOVMETER_GETPOS, 0, 0), 0);
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
    // Puts the block back so that the control can free it when destroyed. The last check then
    // shows that 40 survived and the 70 was dropped.
    SendMessage(h, KOV_SETCTLDATA, static_cast<WPARAM>(block), 0);
  }
  EXPECT_EQ(SendMessage(m, KOVMETER_GETPOS, 0, 0), 40);
}

// ---- KOVMETER ---------------------------------------------------------------------
TEST(KovdlgMeter, SegmentLayout) {
  // In each row the count is the number of whole steps of size plus gap that fit: 100 / 7 gives
  // 14, and 2 / 10 gives 0.
  struct Case {
    int length, size, gap, count;
  } cases[] = {{100, 5, 2, 14}, {50, 6, 2, 6}, {10, 6, 2, 1}, {200, 7, 2, 22}, {2, 7, 3, 0}};
  for (const auto& c : cases) {
    KdSegments s = KD_segmentlayout(c.length);
    EXPECT_EQ(s.size, c.size) << c.length;
    EXPECT_EQ(s.gap, c.gap) << c.length;
    EXPECT_EQ(s.count, c.count) << c.length;
  }
}

COLORREF segment_pixel(HWND m, int i) {
  HDC dc = GetDC(m);
  // The first segment starts after a gap of 2 and each next one 7 further on; the last 2 lands in
  // its middle, so segment 6 is read at x = 46.
  COLORREF c = GetPixel(dc, 2 + i * 7 + 2, 8);  // 100 px: gap 2, size 5
  ReleaseDC(m, dc);
  return c;
}

TEST_F(Kovdlg, SegmentedMeterRepaintsOnlyChangedSegments) {
  Parent p;
  HWND m = p.add("KOVMETER", 0x0010, 103, 10, 10, 100, 16);
  UpdateWindow(p.hwnd());
  EXPECT_EQ(field(m, 8), 14u);  // segment count
  SendMessage(m, KOVMETER_SETPOS, 50, 0);  // 7 of 14 lit
  EXPECT_EQ(segment_pixel(m, 6), 0x00FF00u);
  EXPECT_EQ(segment_pixel(m, 7), 0xC0C0C0u);
  // Mark segment 0: a step to 65 leaves it alone and lights 7 and 8 only.
  HDC dc = GetDC(m);
  SetPixel(dc, 4, 8, 0x0000FF);
  ReleaseDC(m, dc);
  // 14 * 65 / 100 gives 9 lit segments, 0 to 8. Had the meter redrawn all of them, the red mark on
  // segment 0 would be gone.
  SendMessage(m, KOVMETER_SETPOS, 65, 0);
  EXPECT_EQ(segment_pixel(m, 0), 0x0000FFu);
  EXPECT_EQ(segment_pixel(m, 7), 0x00FF00u);
  EXPECT_EQ(segment_pixel(m, 8), 0x00FF00u);
  EXPECT_EQ(segment_pixel(m, 9), 0xC0C0C0u);
  SendMessage(m, KOVMETER_SETPOS, 20, 0);  // falling: cleared in colour 3
  // At 20 two segments stay lit, so segment 2 is the first that had to be cleared.
  EXPECT_EQ(segment_pixel(m, 2), 0xC0C0C0u);
  // An erase resets the count painted, so the next paint draws every lit one.
  InvalidateRect(m, nullptr, TRUE);
  UpdateWindow(m);
  // Green again: the full repaint has also painted over the red mark.
  EXPECT_EQ(segment_pixel(m, 0), 0x00FF00u);
  SendMessage(m, KOVMETER_SETRANGE, 0, 0);  // range 0: nothing lit
  EXPECT_EQ(segment_pixel(m, 0), 0xC0C0C0u);
}

TEST_F(Kovdlg, LowLevelWarningTurnsRedBelowAFifth) {
  Parent p;
  HWND m = p.add("KOVMETER", 0x0020, 103, 10, 10, 100, 16);
  UpdateWindow(p.hwnd());
  SendMessage(m, KOVMETER_SETPOS, 20, 0);  // 2 of 14 lit: at most a fifth
  EXPECT_EQ(segment_pixel(m, 1), 0x0000FFu);
  // Crossing the limit has to recolour segments that were already lit, so segment 0 is checked as
  // well as the newest one, 6.
  SendMessage(m, KOVMETER_SETPOS, 50, 0);  // past a fifth: every lit segment green
  EXPECT_EQ(segment_pixel(m, 0), 0x00FF00u);
  EXPECT_EQ(segment_pixel(m, 6), 0x00FF00u);
  // 14 * 10 / 100 gives one lit segment, so segment 0 turns red again and segment 1 is cleared.
  SendMessage(m, KOVMETER_SETPOS, 10, 0);
  EXPECT_EQ(segment_pixel(m, 0), 0x0000FFu);
  EXPECT_EQ(segment_pixel(m, 1), 0xC0C0C0u);
}

TEST_F(Kovdlg, PercentageTextChangesColourWhereTheBarEnds) {
  Parent p;
  HWND m = p.add("KOVMETER", 0, 103, 10, 10, 200, 24);
  UpdateWindow(p.hwnd());
  SendMessage(m, KOVMETER_SETPOS, 50, 0);
  HDC dc = GetDC(m);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);          // frame in colour 2
  EXPECT_EQ(GetPixel(dc, 20, 3), 0x00FF00u);  // filled part
  EXPECT_EQ(GetPixel(dc, 180, 3), 0xC0C0C0u);  // empty part
  // "50%" straddles the middle: black text on both sides.
  bool left_text = false, right_text = false;
  // At 50 the bar ends at x = 100, the middle of the meter. The scan keeps away from the frame,
  // which is black too, so a black pixel here belongs to the text.
  for (int x = 60; x < 140; ++x)
    for (int y = 4; y < 20; ++y) {
      if (GetPixel(dc, x, y) != 0) continue;
      (x < 100 ? left_text : right_text) = true;
    }
  ReleaseDC(m, dc);
  EXPECT_TRUE(left_text);
  EXPECT_TRUE(right_text);
}

// ---- KOVLED ----------------------------------------------------------------------
TEST_F(Kovdlg, LedRowKeepsDigitsAndBlanks) {
  Parent p;
  HWND row[3];
  for (int i = 0; i < 3; ++i) row[i] = p.add("KOVLED", 0, 300 + i, 10 + i * 40, 10, 40, 56);
  const int digits[3] = {4, 0, 7};
  // BM_SETCHECK answers 1 for a value it takes and 0 for one it refuses; 10 is still taken and 11
  // is not.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessage(row[i], BM_SETCHECK, static_cast<WPARAM>(digits[i]), 0), 1);
  EXPECT_EQ(SendMessage(row[1], BM_SETCHECK, 11, 0), 0);  // out of range: kept
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessage(row[i], BM_GETCHECK, 0, 0), digits[i]);
  EXPECT_EQ(SendMessage(row[2], BM_SETCHECK, 10, 0), 1);  // blank
  EXPECT_EQ(SendMessage(row[2], BM_GETCHECK, 0, 0), 10);
  EXPECT_EQ(SendMessage(row[0], WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// Reads in binary so that the bytes compare unchanged. A file that cannot be opened gives an empty
// string, which the picture test checks for.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(Kovdlg, LedCellRendersLikeTheCheckedInPicture) {
  Parent p;
  HWND led = p.add("KOVLED", 0, 300, 10, 10, 40, 56);
  UpdateWindow(p.hwnd());
  SendMessage(led, BM_SETCHECK, 8, 0);
  static kovtest::TempDir tmp("kovdlg");  // kept for the message below, removed at exit
  std::string out = tmp.path() + "/led8.png";
  ASSERT_TRUE(kovplat::dump_window_png(led, out));
  // KOV_SOURCE_DIR has to be set to the root of the source tree before the tests run.
  std::string want = slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/ui/controls/tests/led8.png");
  ASSERT_FALSE(want.empty());
  // Compares the encoded files byte for byte, so a change in the PNG writing fails here just as a
  // changed pixel does.
  EXPECT_EQ(slurp(out), want) << "see " << out;
}

// ---- ICONBUTTON --------------------------------------------------------------------
TEST_F(Kovdlg, PushButtonFacesByControlId) {
  Parent p;
  struct Case {
    int id;
    DWORD style;
    bool first, second;  // faces found in KOVICON
  } cases[] = {
      {1, 0x0800, true, true},     // icon 1, disabled face 51
      {205, 0x0800, true, true},   // icon 205, disabled face 1205
      {1, 0x0100, true, false},    // latching: second face 1001, which KOVICON lacks
      {8, 0x0800, false, false},   // no art: empty faces, no crash
      {2, 0x0001 | 0x0800, false, false},  // text only
  };
  for (const auto& c : cases) {
    HWND b = p.add("ICONBUTTON", c.style, c.id, 10, 10, 80, 40, "x");
    // Fields 0 and 1 hold the first and second face; 0 means that no art was found for it.
    EXPECT_EQ(field(b, 0) != 0, c.first) << c.id;
    EXPECT_EQ(field(b, 1) != 0, c.second) << c.id;
    DestroyWindow(b);
  }
  HWND check = p.add("ICONBUTTON", 0x1000, 10, 10, 10, 80, 20, "check");
  // A check box fills four face fields, where the push buttons above are checked for two.
  for (int i = 0; i < 4; ++i) EXPECT_NE(field(check, i), 0u);
}

TEST_F(Kovdlg, CheckedLatchingButtonSwallowsClicksAndKeys) {
  Parent p;
  HWND b = p.add("ICONBUTTON", 0x0100, 7, 10, 10, 80, 40, "Mute");
  SendMessage(b, BM_SETCHECK, 1, 0);
  click(b, 5, 5);
  SendMessage(b, WM_KEYDOWN, VK_SPACE, 0);
  SendMessage(b, WM_KEYUP, VK_SPACE, 0);
  // Covers the BM_SETCHECK above as well: a state set by the program does not notify the parent.
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
  SendMessage(b, BM_SETCHECK, 0, 0);
  click(b, 5, 5);
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0].id, 7);
  EXPECT_EQ(notes()[0].code, BN_CLICKED);
  // Both messages carry x = 500, far beyond the button's width of 80.
  click(b, 500, 5);  // released outside: no click
  EXPECT_EQ(notes().size(), 1u);
}

TEST_F(Kovdlg, CheckBoxTogglesItselfAndSetCheckRepaintsOnlyOnChange) {
  Parent p;
  HWND b = p.add("ICONBUTTON", 0x1000, 11, 10, 10, 120, 20, "Speaker");
  UpdateWindow(p.hwnd());
  click(b, 5, 5);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(notes().size(), 1u);
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  // Made after the first click, so the paints of creation and toggling are not counted. It is
  // destroyed before the Parent, while the button still exists.
  kdtest::PaintCounter count(b);
  SendMessage(b, BM_SETCHECK, 1, 0);  // already checked
  EXPECT_EQ(count.paints(), 0);
  SendMessage(b, BM_SETCHECK, 0, 0);
  EXPECT_GT(count.paints(), 0);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 0);
}

TEST_F(Kovdlg, KovTextKeepsItsTextAndIsTransparentToTheMouse) {
  Parent p;
  HWND t = p.add("KOVTEXT", 0x6808, 20, 10, 10, 200, 80, "Volume");
  // Room for four characters and the terminator, which the count returned by WM_GETTEXT leaves
  // out: "Volume" comes back as "Volu" with 4.
  char buf[5];
  EXPECT_EQ(SendMessage(t, WM_GETTEXTLENGTH, 0, 0), 6);
  EXPECT_EQ(SendMessage(t, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf)), 4);
  EXPECT_STREQ(buf, "Volu");
  EXPECT_EQ(SendMessage(t, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessage(t, KOVTEXT_SETCOLOR, 0, 0x0000FF), 1);
  EXPECT_EQ(SendMessage(t, KOVTEXT_GETCOLOR, 0, 0), 0x0000FF);
  // Returns the previous state, 1, because the control was created enabled.
  EXPECT_EQ(SendMessage(t, KOVTEXT_SETENABLED, 0, 0), 1);
  EXPECT_EQ(SendMessage(t, KOVTEXT_GETENABLED, 0, 0), 0);
}

// ---- KOVSPIN ---------------------------------------------------------------------
TEST_F(Kovdlg, SpinnerStopsOrWrapsAtItsEnds) {
  Parent p;
  struct Case {
    DWORD style;
    int from, half_y;  // half_y: a point in the upper (5) or lower (35) half
    int want;
    bool notified;
  } cases[] = {{0, 3, 5, 3, false}, {1, 3, 5, 0, true}, {0, 0, 35, 0, false}, {1, 0, 35, 3, true}, {0, 1, 5, 2, true}};
  for (const auto& c : cases) {
    HWND s = p.add("KOVSPIN", c.style, 40, 10, 10, 20, 40);
    SendMessage(s, KOVSPIN_SETRANGE, 0, MAKELONG(0, 3));
    SendMessage(s, KOVSPIN_SETVALUE, static_cast<WPARAM>(c.from), 0);
    // KOVSPIN_SETVALUE notifies too, so the notes of the set-up are dropped before the click.
    notes().clear();
    cursor_on(s, 10, c.half_y);
    // With the button already up, the control takes its first step and leaves its loop at once;
    // with it down, the SendMessage below would not return.
    kovplat::input_set_key(VK_LBUTTON, false);
    SendMessage(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(10, static_cast<WORD>(c.half_y)));
    EXPECT_EQ(SendMessage(s, KOVSPIN_GETVALUE, 0, 0), c.want) << c.style << " " << c.from;
    EXPECT_EQ(!notes().empty(), c.notified) << c.style << " " << c.from;
    DestroyWindow(s);
  }
}

TEST_F(Kovdlg, SpinnerRepeatsEvery150msWhileHeld) {
  // The repeat runs on the platform clock, which this replaces, so the elapsed time can be
  // compared exactly.
  kovtest::VirtualClock clock;
  Parent p;
  HWND s = p.add("KOVSPIN", 0, 40, 10, 10, 20, 40);
  SendMessage(s, KOVSPIN_SETRANGE, 0, MAKELONG(0, 100));
  notes().clear();
  // The hook runs inside a step, while the control is still in its loop. It is the test's one
  // chance to release the button, since the SendMessage below returns only afterwards.
  kdtest::on_note([&](const kdtest::Note& n) {
    // The new value can be read here because the control stores it before it notifies.
    if (SendMessage(n.from, KOVSPIN_GETVALUE, 0, 0) >= 5) kovplat::input_set_key(VK_LBUTTON, false);
  });
  cursor_on(s, 10, 5);
  kovplat::input_set_key(VK_LBUTTON, true);
  DWORD t0 = GetTickCount();
  SendMessage(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(10, 5));
  EXPECT_EQ(SendMessage(s, KOVSPIN_GETVALUE, 0, 0), 5);
  EXPECT_EQ(notes().size(), 5u);
  // The button goes up during the fifth step, so the loop ends without another wait: four waits
  // make 600 ms.
  EXPECT_EQ(GetTickCount() - t0, 4u * 150u);  // the first step at once, then one per 150 ms
  EXPECT_EQ(GetCapture(), 0u);
}

// ---- KOVSLIDE ---------------------------------------------------------------------
TEST_F(Kovdlg, SliderRangeClampsAndOnlyUserMovesNotify) {
  Parent p;
  HWND s = p.add("KOVSLIDE", 0x0001, 50, 10, 10, 200, 40);
  UpdateWindow(p.hwnd());
  notes().clear();
  SendMessage(s, KOVSLIDE_SETPOS, 80, 0);
  EXPECT_EQ(SendMessage(s, KOVSLIDE_GETPOS, 0, 0), 80);
  EXPECT_TRUE(notes().empty());
  // The new maximum 50 pulls the position down from 80, and the minimum 60 set next pushes it up
  // from 50.
  SendMessage(s, KOVSLIDE_SETRANGE, 0, MAKELONG(0, 50));
  EXPECT_EQ(SendMessage(s, KOVSLIDE_GETPOS, 0, 0), 50);
  SendMessage(s, KOVSLIDE_SETRANGE, 0, MAKELONG(60, 100));
  EXPECT_EQ(SendMessage(s, KOVSLIDE_GETPOS, 0, 0), 60);
  EXPECT_TRUE(notes().empty());
  // A click on the track far right of the thumb moves it there and notifies.
  int mid = static_cast<int>(field(s, 6)), end = static_cast<int>(field(s, 5));
  click(s, end - 1, mid);
  // The click is one pixel short of the track's end, so the test asks for a position near 100 and
  // not for 100 itself.
  EXPECT_GT(SendMessage(s, KOVSLIDE_GETPOS, 0, 0), 95);
  ASSERT_FALSE(notes().empty());
  EXPECT_EQ(notes().back().code, 1);
  notes().clear();
  // Aims 19 pixels below the middle of the track, far enough to miss it.
  click(s, end - 1, mid + 19);  // off the track: nothing
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(SendMessage(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC | DLGC_WANTARROWS);
}

TEST_F(Kovdlg, SliderKeysMoveAndNotifyOnRelease) {
  Parent p;
  HWND s = p.add("KOVSLIDE", 0x0001, 50, 10, 10, 200, 40);
  SendMessage(s, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(SendMessage(s, KOVSLIDE_GETPOS, 0, 0), 100);
  // Leaves open how many notes the key press itself sends; the release has to add exactly one.
  size_t after_down = notes().size();
  SendMessage(s, WM_KEYUP, VK_END, 0);
  EXPECT_EQ(notes().size(), after_down + 1);
  SendMessage(s, WM_KEYDOWN, VK_HOME, 0);
  SendMessage(s, WM_KEYUP, VK_HOME, 0);
  EXPECT_EQ(SendMessage(s, KOVSLIDE_GETPOS, 0, 0), 0);
}

// The viewer's display is tested with the display library (kovview_test).
TEST_F(Kovdlg, ViewerRefusesAMissingFile) {
  Parent p;
  HWND v = p.add("KOVVIEW", 0, 112, 10, 10, 100, 100);
  ASSERT_NE(v, 0u);
  EXPECT_NE(SendMessage(v, KOV_GETCTLDATA, 0, 0), 0);
  // WM_USER is KOVVIEW_DISPFILE, and 4 asks for fit width. The file check fails before the mode is
  // applied, so the answer is 0.
  EXPECT_EQ(SendMessage(v, WM_USER, 4, reinterpret_cast<LPARAM>("x")), 0);
}

}  // namespace
