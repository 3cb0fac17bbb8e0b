// KOVUX: centring, page and temporary names, fitting strings, LED rows,
// preferences, .BMP reading, the hook's system-menu trimming and headless
// renders of a border around an item and of the percent meter compared
// with small checked-in pictures.
#include "ux_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using uxtest::Kit;

// The outer rectangle in screen coordinates, all zero if the call fails.
RECT rect_of(HWND w) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(w, &r);
  return r;
}

// Inside a visible parent the start is parent + (parent size - window size) / 2, so 100 + (400 -
// 200) / 2 = 200. The axes are judged separately: a parent 150 wide loses x to the screen but
// keeps y. The two sides differ as well: a start left of the screen (-300 + 100 = -200) falls back
// to screen centring, while one too far right is pulled back to sw - 200.
TEST_F(Kit, CentringOnTheParentOrTheScreen) {
  // Read at run time so the expected places follow the screen. The right-edge case still needs a
  // screen no wider than 1200, because the plain centre gives x = 1000 for a window 200 wide.
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* what;
    RECT parent;  // left, top, width, height
    bool visible;
    int w, h, x, y;
  } cases[] = {
      {"inside a visible parent", {100, 100, 400, 300}, true, 200, 100, 200, 200},
      {"hidden parent: the screen", {100, 100, 400, 300}, false, 200, 100, (sw - 200) / 2, (sh - 100) / 2},
      {"parent too narrow: x from the screen", {100, 100, 150, 300}, true, 200, 100, (sw - 200) / 2, 200},
      {"larger than the screen", {0, 0, 400, 300}, true, sw + 100, sh + 50, 0, 0},
      {"parent at the right edge: kept on the screen", {900, 100, 400, 300}, true, 200, 100, sw - 200, 200},
      {"parent's centre start off the left edge", {-300, 100, 400, 300}, true, 200, 100, (sw - 200) / 2, 200},
  };
  for (const auto& c : cases) {
    HWND parent = window(0, 0, c.parent.left, c.parent.top, c.parent.right, c.parent.bottom);
    if (!c.visible) ShowWindow(parent, SW_HIDE);
    // WS_POPUP keeps this an owned top-level window; without it the helper would make a child,
    // placed in the parent's client coordinates. The start at 5,5 matches none of the expected
    // places, so the call has to move it.
    HWND w = window(parent, 0, 5, 5, c.w, c.h, WS_POPUP);
    ASSERT_EQ(UX_centerwindow(ctx, w), 0);
    RECT r = rect_of(w);
    EXPECT_EQ(r.left, c.x) << c.what;
    EXPECT_EQ(r.top, c.y) << c.what;
    EXPECT_EQ(r.right - r.left, c.w) << c.what;  // never resized
    DestroyWindow(w);
    DestroyWindow(parent);
  }
}

// Pages count from 0 and the extension is page + 1 in three digits, so 2 gives .003 and 998 gives
// .999. Page 999 would need four digits and is refused with the name untouched. An existing
// extension is replaced, a missing one is appended, and page -1 succeeds with the name as it was.
TEST_F(Kit, PageFileNames) {
  struct Case {
    const char* name;
    SHORT page;
    ULERROR rc;
    const char* out;
  } cases[] = {
      {"C:\\FAX\\DOC.TIF", 2, 0, "C:\\FAX\\DOC.003"}, {"C:\\FAX\\DOC", 0, 0, "C:\\FAX\\DOC.001"},
      {"DOC.001", 998, 0, "DOC.999"},                 {"DOC.001", 999, ULERR_OPTION, "DOC.001"},
      {"DOC.001", 2000, ULERR_OPTION, "DOC.001"},      {"DOC.001", -1, 0, "DOC.001"},
  };
  for (const auto& c : cases) {
    // The name is rewritten in place, so the buffer has to leave room for an extension that the
    // input lacks.
    char name[80];
    std::strcpy(name, c.name);
    EXPECT_EQ(UX_makefilename(ctx, name, c.page), c.rc) << c.name << " " << c.page;
    EXPECT_STREQ(name, c.out) << c.name << " " << c.page;
  }
}

// A name is "~", seven digits and an extension: 5 gives .005 and 0 gives .tmp. The digits come
// from a counter kept in a file of the same folder, which the clean-up takes away too.
TEST_F(Kit, LocalTemporaryNames) {
  char a[UL_PATHSIZE], b[UL_PATHSIZE], c[UL_PATHSIZE];
  ASSERT_EQ(UX_getlocaltempfile(ctx, a, 5), 0);
  ASSERT_EQ(UX_getlocaltempfile(ctx, b, 0), 0);
  std::string sa = a, sb = b;
  EXPECT_EQ(sa.substr(0, std::strlen("C:\\ORMENTEL\\TEMP\\~")), "C:\\ORMENTEL\\TEMP\\~") << sa;
  EXPECT_EQ(sa.size(), std::strlen("C:\\ORMENTEL\\TEMP\\~0000000.005"));
  EXPECT_EQ(sa.substr(sa.size() - 4), ".005");
  EXPECT_EQ(sb.substr(sb.size() - 4), ".tmp");
  // Compared without the extensions, which differ anyway; the digits themselves must have moved
  // on.
  EXPECT_NE(sa.substr(0, sa.size() - 4), sb.substr(0, sb.size() - 4));
  // A name whose file exists is passed over.
  std::string next = sb.substr(std::strlen("C:\\ORMENTEL\\TEMP\\"));
  // Skips the "~"; atoi reads past leading zeros and stops at the dot. "~0000006.tmp" gives 6, so
  // the file planted below is "~0000007.tmp", the name that would come next.
  int n = std::atoi(next.c_str() + 1) + 1;
  char taken[40];
  std::snprintf(taken, sizeof taken, "c/ORMENTEL/TEMP/~%07d.tmp", n);
  root.write(taken, "x");
  ASSERT_EQ(UX_getlocaltempfile(ctx, c, -3), 0);
  // substr(16) drops "c/ORMENTEL/TEMP/", 16 characters long, and leaves the bare file name to put
  // behind the DOS path.
  EXPECT_NE(std::string(c), "C:\\ORMENTEL\\TEMP\\" + std::string(taken).substr(16));
  // The clean-up removes the "~" files and the counter.
  root.write("c/ORMENTEL/TEMP/KEEP.TXT", "x");
  ASSERT_EQ(UX_cleanuplocaltempfile(ctx), 0);
  EXPECT_FALSE(root.exists(taken));
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/KOVLOCAL.UNQ"));
  EXPECT_TRUE(root.exists("c/ORMENTEL/TEMP/KEEP.TXT"));
}

// Pixel width in the font now selected into dc, so the font has to be selected before anything is
// measured.
int width_of(HDC dc, const std::string& s) {
  SIZE z{0, 0};
  GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &z);
  return z.cx;
}

// The result is the longest start of the text that, with a tab behind it, is narrower than width -
// blank. The limits are built from measured widths, so they hold whatever the font's metrics are.
TEST_F(Kit, FitStringCutsBeforeTheTab) {
  HDC dc = CreateCompatibleDC(0);
  HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, font);
  const std::string text = "Fax from the front office";
  const int blank = width_of(dc, " "), tab = width_of(dc, "\t"), whole = width_of(dc, text + "\t");
  struct Case {
    int width;
    // With the blank taken off, "lone tab" leaves tab + 1 pixels, enough for the tab and no
    // letter. "empty" leaves exactly tab, and as the comparison is strict even the tab goes.
    const char* what;
  } cases[] = {{whole + blank + 5, "fits"}, {whole / 2, "cut"}, {tab + blank + 1, "lone tab"}, {blank + tab, "empty"}};
  for (const auto& c : cases) {
    char s[80];
    std::strcpy(s, text.c_str());
    ASSERT_EQ(UX_fitstring(ctx, dc, s, static_cast<SHORT>(c.width)), 0);
    std::string r = s;
    // An empty result has no last character, so this case must leave before back() is called.
    if (std::string(c.what) == "empty") {
      EXPECT_EQ(r, "") << c.what;
      continue;
    }
    ASSERT_FALSE(r.empty()) << c.what;
    EXPECT_EQ(r.back(), '\t') << c.what;
    std::string kept = r.substr(0, r.size() - 1);
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << c.what;
    // Checks that the result fits; the next check proves it is also the longest that does, by
    // adding one more character of the text.
    EXPECT_LT(width_of(dc, r), c.width - blank) << c.what;
    if (kept.size() < text.size()) {  // one more character would not fit
      EXPECT_GE(width_of(dc, text.substr(0, kept.size() + 1) + "\t"), c.width - blank) << c.what;
    }
  }
  // The DC goes first: the font is still selected into it, and GDI objects must not be deleted
  // while a DC holds them.
  DeleteDC(dc);
  DeleteObject(font);
}

// LEDs are addressed by id only: a recording class stands for them.
LRESULT led_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == BM_SETCHECK) {
    // Keeps the whole wParam, so the blank cell's value 10 comes back from BM_GETCHECK as it was
    // sent.
    SetWindowLongPtrA(w, GWLP_USERDATA, static_cast<LONG_PTR>(wp));
    return 0;
  }
  if (msg == BM_GETCHECK) return GetWindowLongPtrA(w, GWLP_USERDATA);
  return DefWindowProcA(w, msg, wp, lp);
}

// Digits go out from the units upwards, starting at the first id, and the cells left over up to
// the last id are blanked. For 407 with last id 13, cells 10 to 12 get 7, 0 and 4, cell 13 gets
// 10, and cells 14 and 15 stay as they were. Zero still shows one digit.
TEST_F(Kit, LedRows) {
  WNDCLASSA c{};
  c.lpfnWndProc = led_proc;
  c.lpszClassName = "UXTESTLED";
  RegisterClassA(&c);
  HWND dlg = window(0, 0, 0, 0, 300, 100);
  for (int id = 10; id < 16; ++id)
    CreateWindowExA(0, "UXTESTLED", "", WS_CHILD | WS_VISIBLE, (id - 10) * 40, 0, 40, 56, dlg, static_cast<HMENU>(id), 0, nullptr);
  auto shown = [&]() {
    std::string s;
    // One character a cell: '0' + 10 is ':', so a blanked cell can be told from a digit.
    for (int id = 10; id < 16; ++id) s += static_cast<char>('0' + SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0));
    return s;
  };
  struct Case {
    LONG value;
    // The last id limits the blanking, not the digits: 123456 with last id 12 still fills all six
    // cells, 10 to 15.
    SHORT last;
    const char* cells;  // units first; ':' is the blank cell 10
  } cases[] = {{0, 13, "0:::00"}, {407, 13, "704:00"}, {123456, 12, "654321"}, {9, 15, "9:::::"}};
  for (const auto& k : cases) {
    // Every cell starts at 0, so one the call leaves alone reads '0' and one it blanks reads ':'.
    for (int id = 10; id < 16; ++id) SendDlgItemMessageA(dlg, id, BM_SETCHECK, 0, 0);
    ASSERT_EQ(UX_setLEDdigit(dlg, 10, k.last, k.value), 0);
    EXPECT_EQ(shown(), k.cells) << k.value;
  }
  DestroyWindow(dlg);
}

// The id names a string of the language library, and that string is the key in the ini file. A
// missing key gives 1 and an empty value, whereas an id without a string gives the error 13796.
TEST_F(Kit, Preferences) {
  // Filled beforehand, so the empty string below shows that the call clears the buffer when the
  // key is missing.
  char out[81] = "junk";
  EXPECT_EQ(UX_readpref(ctx, 2331, out), 1);  // key "CUSTOM FONT" missing
  EXPECT_STREQ(out, "");
  ASSERT_EQ(UX_writepref(ctx, 2331, "Courier New,12"), 0);
  EXPECT_EQ(UX_readpref(ctx, 2331, out), 0);
  EXPECT_STREQ(out, "Courier New,12");
  // The file name matches the NAME entry the fixture writes to FAX.ini, in the DATA folder under
  // its PATH.
  std::string ini = root.read("c/ORMENTEL/DATA/OMDESK.INI");
  EXPECT_NE(ini.find("[GENERAL]"), std::string::npos) << ini;
  ASSERT_EQ(UX_writepref(ctx, 2331, "@#$%"), 0);  // the marker of a missing key reads as missing
  EXPECT_EQ(UX_readpref(ctx, 2331, out), 1);
  EXPECT_EQ(UX_readpref(ctx, 9001, out), 13796);  // no such string
  // Neither 0 nor 1, so the 0 checked below must have been written by the call.
  SHORT exists = 9;
  ASSERT_EQ(UX_checkpref(ctx, &exists), 0);
  EXPECT_EQ(exists, 0);
}

TEST_F(Kit, CustomFontFromTheProgramIni) {
  HFONT font = 0;
  LOGFONTA lf{};
  // A null or empty face asks for the custom font from the preferences. The key isn't written
  // until further down, so this first call has to fall back on the default face.
  ASSERT_EQ(UX_createfont(ctx, nullptr, 14, 0, 700, 0x100 | 4, &font), 0);
  GetObjectA(font, sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, "Courier New");  // no custom font: the fixed default
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
  // The caller owns the font; it is deleted here because the next call overwrites the handle.
  DeleteObject(font);
  // The face is the part before the comma. Its lower-case spelling lets the check below show that
  // the name is taken from the installed family and not copied from the entry.
  ASSERT_EQ(UX_writepref(ctx, 2331, "times new roman,12"), 0);
  ASSERT_EQ(UX_createfont(ctx, "", 14, 0, 400, 0, &font), 0);
  GetObjectA(font, sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");  // the family's own spelling
  DeleteObject(font);
  // A full font name maps to its family; an unknown face keeps the system face.
  char family[LF_FACESIZE] = "";
  EXPECT_EQ(UX_getfontfamilyname(ctx, "Arial Bold", family), 1);
  EXPECT_STREQ(family, "Arial");
  // The face is both input and output: on a match the family's own spelling is written back, so
  // the buffer has the full LF_FACESIZE.
  char face[LF_FACESIZE] = "courier new";
  EXPECT_EQ(UX_checkfont(ctx, face, 0x100), 1);
  EXPECT_STREQ(face, "Courier New");
  std::strcpy(face, "Arial");
  // Flag 0x100 demands a fixed-pitch face: Courier New passes above, while Arial is refused
  // although it is installed.
  EXPECT_EQ(UX_checkfont(ctx, face, 0x100), 0);  // not fixed pitch
  std::strcpy(face, "No Such Face");
  EXPECT_EQ(UX_checkfont(ctx, face, 0), 0);
}

// Builds a .BMP in memory: the 14-byte file header, a 40-byte info header, the colour table and
// the rows. offset_fix and cut then make the headers disagree with the data, for the damaged
// cases.
std::string bmp(int w, int h, int bpp, int colours, int offset_fix = 0, int cut = 0) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4, so 16 bytes.
  int stride = ((w * bpp + 31) / 32) * 4;
  int head = 14 + 40 + colours * 4;
  // Zero-filled, so header fields not set below, such as the compression, read as 0, and the
  // pixels are index 0 or black.
  std::string f(static_cast<size_t>(head + stride * h), '\0');
  // Writes the value low byte first, as .BMP headers need, whatever the byte order of the machine.
  auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  // Where the pixels are said to start; the real place is head, so any offset_fix but 0 makes this
  // field lie.
  put32(10, static_cast<std::uint32_t>(head + offset_fix));
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1;
  f[28] = static_cast<char>(bpp);
  put32(46, static_cast<std::uint32_t>(colours));
  // Cut after the size field is written, so the header goes on claiming the full length.
  f.resize(f.size() - static_cast<size_t>(cut));
  return f;
}

// Each bad file breaks one thing. The 1-bit sample is 62 bytes of headers and colours plus 4 rows
// of 4 bytes, 78 in all: a cut of 3 leaves 13 bytes for 16, an offset of 62 + 4000 lies far
// outside, and 300 colours are more than the 2 that one bit can select.
TEST_F(Kit, ReadDibRefusesTruncatedAndLyingFiles) {
  struct Case {
    const char* what;
    std::string data;
    ULERROR rc;
  } cases[] = {
      {"good 1-bit", bmp(32, 4, 1, 2), 0},
      {"good 24-bit", bmp(5, 3, 24, 0), 0},
      {"bits cut short", bmp(32, 4, 1, 2, 0, 3), ULERR_SYSTEM},
      {"offset past the end", bmp(32, 4, 1, 2, 4000), ULERR_SYSTEM},
      {"colour count beyond the depth", bmp(32, 4, 1, 300), ULERR_SYSTEM},
      {"header only", bmp(32, 4, 1, 2).substr(0, 20), ULERR_SYSTEM},
      {"not BM", "PK" + bmp(32, 4, 1, 2).substr(2), ULERR_SYSTEM},
  };
  std::string core = bmp(32, 4, 1, 2);
  // The low byte of the info header's size field; its other bytes are 0, so the size now reads 12
  // and not 40.
  core[14] = 12;  // an OS/2 core header
  for (auto& c : cases) {
    root.write("c/ORMENTEL/DATA/T.BMP", c.data);
    HANDLE h = 0;
    DWORD head = 0;
    EXPECT_EQ(UX_readDIB(ctx, 0, "C:\\ORMENTEL\\DATA\\T.BMP", &h, &head), c.rc) << c.what;
    if (c.rc == 0) {
      // head is the length of what precedes the pixels in the block, without the 14-byte file
      // header: 40, plus two 4-byte colours when byte 28, the depth, is 1.
      EXPECT_EQ(head, 40u + (c.data[28] == 1 ? 8u : 0u)) << c.what;
      HWND w = window(0, 0, 0, 0, 64, 64);
      HDC dc = GetDC(w);
      EXPECT_EQ(UX_drawDIB(w, dc, h, head, 0, 0, 0, 0), 0);
      ReleaseDC(w, dc);
      DestroyWindow(w);
      // A successful read hands the block to the caller; after a refusal the handle must still be
      // 0, so there is nothing to free.
      UL_free(h);
    } else {
      EXPECT_EQ(h, 0u) << c.what;
    }
  }
  root.write("c/ORMENTEL/DATA/T.BMP", core);
  HANDLE h = 0;
  DWORD head = 0;
  EXPECT_EQ(UX_readDIB(ctx, 0, "C:\\ORMENTEL\\DATA\\T.BMP", &h, &head), ULERR_SYSTEM);
}

TEST_F(Kit, HookTrimsTheSystemMenuAndPaintsThePlate) {
  HWND w = window(0, 0, 10, 10, 200, 120, WS_CAPTION | WS_SYSMENU);
  // With FALSE Windows gives the window its own copy of the system menu, so the trimming leaves
  // other windows' menus alone.
  HMENU m = GetSystemMenu(w, FALSE);
  ASSERT_NE(m, 0u);
  int before = GetMenuItemCount(m);
  EXPECT_EQ(UX_ncmsgproc(w, WM_INITDIALOG, 0, 0), 1);
  EXPECT_LT(GetMenuItemCount(m), before);
  // GetMenuState answers -1 for an item that isn't in the menu. By command id the test needs no
  // positions, which shift as items are removed.
  EXPECT_EQ(GetMenuState(m, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(m, SC_MINIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));  // no minimise box
  EXPECT_NE(GetMenuState(m, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  HDC dc = GetDC(w);
  EXPECT_EQ(UX_ncmsgproc(w, WM_ERASEBKGND, dc, 0), 1);
  EXPECT_EQ(UX_ncmsgproc(w, WM_NCPAINT, 0, 0), 0);  // the new look leaves the frame alone
  // A message the hook has no case for comes back as 0.
  EXPECT_EQ(UX_ncmsgproc(w, WM_USER + 99, 0, 0), 0);
  ReleaseDC(w, dc);
  // This fixture writes no platform.ini, so the platform's default version applies.
  EXPECT_EQ(UX_getwindowversion(), UX_PLATFORM_NT);
  DestroyWindow(w);
}

// ---- headless renders against checked-in pictures ------------------------------------
std::string file_bytes(const std::string& path) {
  // Binary mode keeps the picture's bytes unchanged. A file that can't be opened reads as empty,
  // so a picture not yet checked in shows up as a difference.
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The window's picture equals the fixture; KOV_UPDATE_PICTURES=1 rewrites it.
void expect_picture(const kovtest::TempRoot& root, HWND w, const char* name) {
  std::string got = root.host(std::string(name));
  // A failed assertion here leaves this helper but not the test that called it, which runs on.
  ASSERT_TRUE(kovplat::dump_window_png(w, got));
  // KOV_SOURCE_DIR must be set before the run, for comparing as well as for rewriting.
  std::string want = std::string(std::getenv("KOV_SOURCE_DIR")) + "/ui/kit/tests/pictures/" + name;
  if (const char* u = std::getenv("KOV_UPDATE_PICTURES"); u && std::string(u) == "1") {
    // The unnamed stream is closed at the end of this statement, so the comparison below already
    // reads the new file.
    std::ofstream(want, std::ios::binary) << file_bytes(got);
  }
  // Compares the encoded files byte for byte, not the pixels, so another PNG encoding of the same
  // picture also counts as a change.
  EXPECT_EQ(file_bytes(got), file_bytes(want)) << name << " differs; see " << got;
}

TEST_F(Kit, RenderBorderWithItsGap) {
  // Item 20 is empty: the border goes around the next window, one pixel away.
  HWND w = window(0, 0, 0, 0, 60, 40);
  // Gets the pending paint over with first; done later, its white background would cover the grey.
  UpdateWindow(w);
  HDC grey = GetDC(w);
  RECT all{0, 0, 60, 40};
  FillRect(grey, &all, GetStockObject(LTGRAY_BRUSH));  // so the white edges show
  ReleaseDC(w, grey);
  // The order of creation matters: the empty item stands for the window that follows it, so 30 has
  // to be created straight after 20.
  window(w, 20, 10, 10, 0, 0);
  window(w, 30, 12, 12, 36, 16);  // the window it stands for, outside the range
  window(w, 21, 10, 32, 40, 4, 0x1000 | 0x100);  // a thin item: two lines, raised, 2 wide
  // The new children must have painted themselves before the borders are drawn, or their own
  // painting could cover the lines.
  UpdateWindow(w);
  HDC dc = GetDC(w);
  ASSERT_EQ(UX_PaintingRect(w, dc, 20, 22), 0);
  ReleaseDC(w, dc);
  expect_picture(root, w, "border_gap.png");
  DestroyWindow(w);
}

// The item is 100 pixels wide, so 40 percent puts the split at x = 40. The picture is taken of the
// item, not of its parent.
TEST_F(Kit, RenderMeterTextChangesColourAtTheSplit) {
  HWND w = window(0, 0, 0, 0, 100, 20);
  HWND item = window(w, 103, 0, 0, 100, 20);
  UpdateWindow(w);
  ASSERT_EQ(UX_drawmeter(ctx, w, 103, 40, "40%"), 0);
  expect_picture(root, item, "meter_40.png");
  DestroyWindow(w);
}

}  // namespace

namespace {

// A button of the given style on a parent, with a record for the painter.
struct Button {
  HWND parent, button;
  HDC dc;
  DRAWITEMSTRUCT di{};
  UXBUTTON b{};
  Button(LONG style, int w, int h, const char* text, HICON icon) {
    // The parent is 200 x 200 with the button at 60,60, which leaves room on every side for text
    // drawn outside the button.
    parent = uxtest::Kit::window(0, 0, 0, 0, 200, 200);
    button = uxtest::Kit::window(parent, 1, 60, 60, w, h, style);
    // Held for the object's whole life, so the tests can read back the pixels the painter drew;
    // the destructor releases it before the window goes.
    dc = GetDC(button);
    HFONT f = CreateFontA(14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, f);
    di.CtlType = ODT_BUTTON;
    di.itemAction = ODA_DRAWENTIRE;
    di.hwndItem = button;
    di.hDC = dc;
    di.rcItem = RECT{0, 0, w, h};
    // Points into this same object, so a copied Button would still refer to the first one's
    // record.
    b.item = &di;
    b.text = text;
    // -1 stands for a colour not given; the painter then uses its defaults, which the border test
    // sees as grey, white and dark grey.
    b.face = b.highlight = b.shadow = static_cast<COLORREF>(-1);
    b.icon = icon;
    b.border = 1;
  }
  ~Button() {
    ReleaseDC(button, dc);
    // Destroying the parent takes the button along.
    DestroyWindow(parent);
  }
};

TEST_F(Kit, ButtonLayoutByStyle) {
  HICON icon = LoadIcon(0, IDI_APPLICATION);
  struct Case {
    const char* what;
    LONG style;
    int w, h;
    bool icon, outside;
    UINT align;
    // where the text lies against the content rectangle (3..w-3)
    enum { Above, Below, Left, Right, Top, Bottom, Centre, RightOfIcon } place;
  } cases[] = {
      {"0x10: below, outside", 0x10, 60, 40, false, true, DT_CENTER, Case::Below},
      {"0x12: above, outside", 0x12, 60, 40, false, true, DT_CENTER, Case::Above},
      {"0x30: left, outside", 0x30, 60, 40, false, true, DT_RIGHT, Case::Left},
      {"0x14: right, outside", 0x14, 60, 40, false, true, DT_LEFT, Case::Right},
      {"0x02: inside at the top", 0x02, 60, 60, true, false, DT_CENTER, Case::Top},
      {"0x01: inside at the bottom", 0x01, 60, 60, true, false, DT_CENTER, Case::Bottom},
      {"no style, no icon: centred", 0, 60, 30, false, false, DT_CENTER, Case::Centre},
      {"no style, wide with icon: right of it", 0, 120, 44, true, false, DT_CENTER, Case::RightOfIcon},
  };
  for (const auto& c : cases) {
    Button bt(c.style, c.w, c.h, "OK", c.icon ? icon : 0);
    RECT tr{};
    // Starts at -1 so that the px check below also proves the icon place is written when there is
    // no icon: left alone, both would be -1 and px could not be ix + 1.
    int ix = -1, iy = -1;
    UINT fmt = 0;
    BOOL outside = FALSE;
    ASSERT_EQ(UX_setbuttondata(&bt.b, FALSE, &tr, &ix, &iy, &fmt, &outside), 0) << c.what;
    EXPECT_EQ(outside != 0, c.outside) << c.what;
    // DT_LEFT is 0, so left alignment shows as neither of these two bits being set.
    EXPECT_EQ(fmt & (DT_CENTER | DT_RIGHT), c.align) << c.what;
    EXPECT_EQ(fmt & (DT_SINGLELINE | DT_VCENTER), static_cast<UINT>(DT_SINGLELINE | DT_VCENTER)) << c.what;
    // The icon is 32 pixels square, so iy + 31 is its last row and ix + 32 the first column right
    // of it. Outside text must lie wholly beyond the button's own 0..w or 0..h.
    switch (c.place) {
      case Case::Below: EXPECT_GE(tr.top, c.h) << c.what; break;
      case Case::Above: EXPECT_LE(tr.bottom, 0) << c.what; break;
      case Case::Left: EXPECT_LE(tr.right, 0) << c.what; break;
      case Case::Right: EXPECT_GE(tr.left, c.w) << c.what; break;
      case Case::Top: EXPECT_LT(tr.bottom, iy) << c.what; break;
      case Case::Bottom: EXPECT_GT(tr.top, iy + 31) << c.what; break;
      case Case::Centre: EXPECT_EQ(tr.left, 2) << c.what; EXPECT_EQ(tr.right, c.w - 2) << c.what; break;
      case Case::RightOfIcon: EXPECT_GE(tr.left, ix + 32) << c.what; break;
    }
    // Pressed, a bordered button moves inside text and icon by one pixel.
    RECT pr{};
    int px = -1, py = -1;
    ASSERT_EQ(UX_setbuttondata(&bt.b, TRUE, &pr, &px, &py, &fmt, &outside), 0);
    EXPECT_EQ(px, ix + 1) << c.what;
    // Text outside the button stays put when it is pressed; the icon place moves in both cases.
    EXPECT_EQ(pr.left, tr.left + (c.outside ? 0 : 1)) << c.what;
  }
  // An outside text is drawn on the parent and its rectangle written back.
  Button bt(0x10, 60, 40, "Below", 0);
  bt.di.itemData = 0;
  ASSERT_EQ(UX_drawbutton(&bt.b), 0);
  // The rectangle is in the parent's coordinates: the button starts at y = 60 and is 40 high, so
  // text below it starts at 100 or later.
  EXPECT_GE(bt.b.textrect.top, 100);  // the button's bottom on the parent
  EXPECT_GT(bt.b.textrect.right, bt.b.textrect.left);
  // Without text the rectangle is all zero.
  Button none(0, 60, 30, "", 0);
  // Filled with ones, so the zeros must come from the call. The other results aren't wanted, and
  // null is accepted for each of them.
  RECT tr{1, 1, 1, 1};
  ASSERT_EQ(UX_setbuttondata(&none.b, FALSE, &tr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(tr.left == 0 && tr.top == 0 && tr.right == 0 && tr.bottom == 0);
}

TEST_F(Kit, ButtonBordersReleasedAndPressed) {
  Button bt(0, 40, 24, "", 0);
  // The mask keeps the three colour bytes of the pixel. The button is 40 x 24, so 39,23 is its
  // last pixel.
  auto edge = [&](int x, int y) { return GetPixel(bt.dc, x, y) & 0xFFFFFF; };
  ASSERT_EQ(UX_drawbutton(&bt.b), 0);
  EXPECT_EQ(edge(0, 0), 0xFFFFFFu);   // released: highlight top-left on the edge
  EXPECT_EQ(edge(39, 23), 0u);        // black bottom-right
  EXPECT_EQ(edge(20, 12), 0xC0C0C0u); // the face
  bt.di.itemState = ODS_SELECTED;
  // Drawn over the released button in the same DC, so each edge pixel has to be repainted to swap
  // its colour.
  ASSERT_EQ(UX_drawbutton(&bt.b), 0);
  EXPECT_EQ(edge(0, 0), 0u);          // pressed: black top-left
  EXPECT_EQ(edge(39, 23), 0xFFFFFFu);
  EXPECT_EQ(edge(1, 1), 0x808080u);   // then the shadow ring
  // Disabled text: highlight offset by one, then the shadow in place.
  RECT r{0, 0, 40, 24};
  HDC dc = bt.dc;
  RECT all{0, 0, 40, 24};
  // Light grey covers the old borders and is neither of the colours looked for, so any dark grey
  // or white found below comes from the text.
  FillRect(dc, &all, GetStockObject(LTGRAY_BRUSH));
  ASSERT_EQ(UX_drawgraystring(dc, "I", &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, static_cast<COLORREF>(-1),
                              static_cast<COLORREF>(-1)), 0);
  bool grey = false, white = false;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      grey = grey || edge(x, y) == 0x808080u;
      white = white || edge(x, y) == 0xFFFFFFu;
    }
  EXPECT_TRUE(grey);
  EXPECT_TRUE(white);
}

}  // namespace

namespace {

// Records the colour messages a caption item gets.
COLORREF g_captionText = 1, g_captionBack = 1;
// Keeps the colour from lParam and passes the message on. Both globals start at 1, which isn't
// expected to be a caption colour, so a message that never arrives shows.
LRESULT colour_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER) g_captionText = static_cast<COLORREF>(lp);
  if (msg == WM_USER + 2) g_captionBack = static_cast<COLORREF>(lp);
  return DefWindowProcA(w, msg, wp, lp);
}

// The dialog is centred across the dialog parent, one pixel below its top: 100 + (600 - 200) / 2 =
// 300 and 100 + 1 = 101. A height of 700 would end at 801, so unless forced the dialog goes to the
// screen's centre with result 1; the expected 412 and 34 are those of a 1024 x 768 screen.
TEST_F(Kit, PlacementUnderTheDialogParent) {
  HWND main = window(0, 0, 0, 0, 640, 480);
  HWND under = window(0, 0, 100, 100, 600, 400);
  ASSERT_EQ(UL_sethandle(ctx, main, ULSLOT_MAINWND), 0);
  ASSERT_EQ(UL_sethandle(ctx, under, ULSLOT_DLGPARENT), 0);
  MSG m;
  // Empties the queue of WM_USER notes, so the ones read later come from the open and close calls.
  while (PeekMessageA(&m, main, WM_USER, WM_USER, PM_REMOVE)) {}
  struct Case {
    const char* what;
    int w, h;
    SHORT force;
    ULERROR rc;
    int x, y;
  } cases[] = {
      {"fits: centred one pixel below the top", 200, 100, 0, 0, 300, 101},
      {"wider than the parent: at its left edge", 700, 100, 0, 0, 100, 101},
      {"would pass the bottom: centred on the screen", 200, 700, 0, 1, 412, 34},
      {"forced: placed anyway", 200, 700, 1, 0, 300, 101},
  };
  for (const auto& c : cases) {
    HWND dlg = window(0, 0, 0, 0, c.w, c.h);
    EXPECT_EQ(UX_aligndlgwindow(ctx, dlg, c.force), c.rc) << c.what;
    RECT r = rect_of(dlg);
    EXPECT_EQ(r.left, c.x) << c.what;
    EXPECT_EQ(r.top, c.y) << c.what;
    DestroyWindow(dlg);
  }
  // The dialog parent hidden (a panel put away): the dialog goes under the
  // top of the main window's client area, not where the hidden window was.
  MoveWindow(main, 20, 30, 640, 480, TRUE);
  ShowWindow(under, SW_HIDE);
  HWND hidden_case = window(0, 0, 0, 0, 200, 100);
  EXPECT_EQ(UX_aligndlgwindow(ctx, hidden_case, 0), 0);
  // Centred across the main window: 20 + (640 - 200) / 2. The windows have no frame, so the client
  // area starts at the window's own corner.
  EXPECT_EQ(rect_of(hidden_case).left, 20 + 220);
  EXPECT_EQ(rect_of(hidden_case).top, 30 + 1);
  DestroyWindow(hidden_case);
  // Open and close notes to the main window; a centred dialog still opens.
  HWND dlg = window(0, 0, 0, 0, 200, 700);
  EXPECT_EQ(UX_dlgopen(ctx, dlg, 0), 0);
  ASSERT_TRUE(PeekMessageA(&m, main, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(UXN_DLGOPEN));
  // The high half of lParam carries the low 16 bits of the dialog's handle; in the close note
  // below the same half carries the number passed in.
  EXPECT_EQ(static_cast<DWORD>(m.lParam), static_cast<DWORD>(MAKELONG(0, dlg & 0xFFFF)));
  EXPECT_EQ(UX_dlgclose(ctx, 2020), 0);
  ASSERT_TRUE(PeekMessageA(&m, main, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(UXN_DLGCLOSE));
  EXPECT_EQ(static_cast<DWORD>(m.lParam), static_cast<DWORD>(MAKELONG(0, 2020)));
  // The status window's text, with the old one given back.
  HWND status = window(main, 5, 0, 460, 640, 20);
  SetWindowTextA(status, "Ready");
  ASSERT_EQ(UL_sethandle(ctx, status, ULSLOT_STATUSWND), 0);
  char old[80] = "";
  EXPECT_EQ(UX_setstatustext(ctx, "Sending", old), 0);
  EXPECT_STREQ(old, "Ready");
  char now[80] = "";
  GetWindowTextA(status, now, sizeof now);
  EXPECT_STREQ(now, "Sending");
  // The main window grows to hold a taller dialog and gets its size back.
  RECT saved{};
  HWND tall = window(0, 0, 0, 0, 200, 500);
  // The main window grows by what the dialog exceeds the dialog parent, plus the margin: 500 - 400
  // + 2 = 102, so 480 becomes 582. The old rectangle goes into saved, which the restoring call
  // needs.
  ASSERT_EQ(UX_sizeparent(ctx, tall, &saved, 2), 0);
  RECT grown = rect_of(main);
  EXPECT_EQ(grown.bottom - grown.top, 480 + 500 - 400 + 2);
  ASSERT_EQ(UX_restoreparent(ctx, &saved), 0);
  EXPECT_EQ(rect_of(main).bottom - rect_of(main).top, 480);
  DestroyWindow(tall);
  DestroyWindow(dlg);
  DestroyWindow(under);
  DestroyWindow(main);
}

// Items 15 and 16 just mark sizes: the dialog is cut to the right or bottom edge of one of them.
// Unfolding by height takes item 16, 10 + 150 = 160; folding by width takes item 15, 10 + 100 =
// 110. The other axis and the position stay.
TEST_F(Kit, FoldingAndCaptionColours) {
  HWND dlg = window(0, 0, 50, 50, 300, 200);
  window(dlg, 15, 10, 10, 100, 60);   // folded: up to here
  window(dlg, 16, 10, 10, 250, 150);  // unfolded
  HWND more = window(dlg, 17, 10, 170, 40, 20), less = window(dlg, 18, 60, 170, 40, 20);
  ASSERT_EQ(UX_folddlg(ctx, dlg, 17, 0), 0);  // unfold, height
  RECT r = rect_of(dlg);
  EXPECT_EQ(r.bottom - r.top, 160);
  EXPECT_EQ(r.right - r.left, 300);
  // The button used hides and its partner appears. IsWindowVisible looks at the visible flags and
  // not at clipping, so it holds although both buttons now lie below the dialog's edge at 160.
  EXPECT_FALSE(IsWindowVisible(more));
  EXPECT_TRUE(IsWindowVisible(less));
  ASSERT_EQ(UX_folddlg(ctx, dlg, 18, 1), 0);  // fold, width
  r = rect_of(dlg);
  EXPECT_EQ(r.right - r.left, 110);
  EXPECT_EQ(r.bottom - r.top, 160);
  EXPECT_EQ(r.left, 50);
  EXPECT_TRUE(IsWindowVisible(more));
  EXPECT_FALSE(IsWindowVisible(less));
  // The caption item takes the active or inactive caption colours.
  WNDCLASSA c{};
  c.lpfnWndProc = colour_proc;
  c.lpszClassName = "UXTESTCAPTION";
  RegisterClassA(&c);
  // Created without WS_VISIBLE: the colour messages reach a hidden window too, and nothing needs
  // to be drawn.
  CreateWindowExA(0, "UXTESTCAPTION", "", WS_CHILD, 0, 0, 100, 10, dlg, static_cast<HMENU>(30), 0, nullptr);
  for (SHORT active : {1, 0}) {
    ASSERT_EQ(UX_setcolorcaption(ctx, dlg, active, 30), 0);
    EXPECT_EQ(g_captionText, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    EXPECT_EQ(g_captionBack, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  }
  DestroyWindow(dlg);
}

TEST_F(Kit, YesNoQuestion) {
  struct Case {
    int button;
    SHORT answer;
  } cases[] = {{IDYES, 0}, {IDNO, 1}};
  for (const auto& c : cases) {
    // Queues the button the next prompt will return, so the message box needs nobody to press it.
    kovplat::ui_push_answer(c.button);
    SHORT answer = 9;
    ASSERT_EQ(UX_messagebox(ctx, 0, "KOVLANG", 2332, &answer), 0);
    EXPECT_EQ(answer, c.answer);
  }
  const auto& shown = kovplat::ui_prompts().back();
  EXPECT_EQ(shown.text, "GENERAL");
  // Checks the bits by mask, so other flags may be set. MB_DEFBUTTON2 makes No the button a bare
  // Enter picks.
  EXPECT_EQ(shown.type & (MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  SHORT answer = 9;
  // No answer is queued here, since the string is missing and the call fails with its error. The
  // answer is then 2, neither yes (0) nor no (1).
  EXPECT_EQ(UX_messagebox(ctx, 0, "KOVLANG", 9001, &answer), 13796);
  EXPECT_EQ(answer, 2);
}

}  // namespace

namespace {

// A colour bitmap of w x h filled with one colour.
HBITMAP filled(int w, int h, COLORREF c) {
  // The bitmap is made from the screen's DC, because one compatible with a new memory DC would be
  // monochrome.
  HDC screen = GetDC(0);
  HBITMAP b = CreateCompatibleBitmap(screen, w, h);
  HDC m = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(m, b);
  HBRUSH br = CreateSolidBrush(c);
  RECT r{0, 0, w, h};
  FillRect(m, &r, br);
  DeleteObject(br);
  // The bitmap must leave this DC before it is returned, as it can be selected into one DC at a
  // time. The caller deletes it.
  SelectObject(m, old);
  DeleteDC(m);
  ReleaseDC(0, screen);
  return b;
}

// The bounding box of the pixels of one colour in a DC's 100x100 area.
RECT box_of(HDC dc, COLORREF c) {
  // Starts inside out, so the first hit sets all four sides and a colour that isn't there gives
  // 1000,1000,-1,-1, which matches no expected box. Right and bottom are one past the last pixel:
  // 32 pixels from 10 end at 42.
  RECT r{1000, 1000, -1, -1};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if ((GetPixel(dc, x, y) & 0xFFFFFF) == c) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

// A 33-pixel target differs from the 32-pixel picture by 1, within 33 / 32, so the picture isn't
// stretched, and its centring offset (33 - 32) / 2 is 0. Negative sizes give a box to centre in:
// 10 + (64 - 32) / 2 = 26 across and 10 + (48 - 32) / 2 = 18 down.
TEST_F(Kit, BitmapStretchRule) {
  HBITMAP image = filled(32, 32, RGB(255, 0, 0));
  struct Case {
    const char* what;
    int cx, cy;
    RECT drawn;  // where the red picture ends up, drawn at 10,10
  } cases[] = {
      {"no target: as it is", 0, 0, {10, 10, 42, 42}},
      {"within 1/32 of the target: centred", 33, 33, {10, 10, 42, 42}},
      {"larger target: stretched", 64, 48, {10, 10, 74, 58}},
      {"negative: centred unstretched", -64, -48, {26, 18, 58, 50}},
  };
  for (const auto& c : cases) {
    HDC screen = GetDC(0);
    HBITMAP canvas = filled(100, 100, RGB(255, 255, 255));
    HDC dc = CreateCompatibleDC(screen);
    SelectObject(dc, canvas);
    ASSERT_EQ(UX_drawbitmap(dc, 10, 10, c.cx, c.cy, 0, image, 0), 0) << c.what;
    RECT r = box_of(dc, RGB(255, 0, 0));
    EXPECT_EQ(r.left, c.drawn.left) << c.what;
    EXPECT_EQ(r.top, c.drawn.top) << c.what;
    EXPECT_EQ(r.right, c.drawn.right) << c.what;
    EXPECT_EQ(r.bottom, c.drawn.bottom) << c.what;
    // Before the canvas, which is still selected into this DC and couldn't be deleted while it is.
    DeleteDC(dc);
    DeleteObject(canvas);
    ReleaseDC(0, screen);
  }
  DeleteObject(image);
}

TEST_F(Kit, MemoryBitmapsOfTheClientArea) {
  HWND w = window(0, 0, 0, 0, 40, 30);
  HBITMAP image = filled(8, 8, RGB(0, 0, 255));
  HDC dc = GetDC(w);
  DWORD size = 0;
  HBRUSH white = GetStockObject(WHITE_BRUSH);
  HANDLE bits = UX_paintmembmp(ctx, w, dc, image, 0, white, &size);
  ASSERT_NE(bits, 0u);
  // 40 x 30 pixels of 4 bytes make 4800, so the test relies on a 32-bit display.
  EXPECT_EQ(size, 40u * 30u * 4u);  // bytes a row x rows x planes
  // Put back a part of it: the stretched picture covers the whole client area.
  RECT all{0, 0, 40, 30};
  // Wipes the client area, so blue pixels found afterwards were put there by the repaint.
  FillRect(dc, &all, white);
  ASSERT_EQ(UX_repaintbmp(ctx, dc, 0, 0, 40, 30, 5, 5, 20, 15, bits, size), 0);
  EXPECT_EQ(GetPixel(dc, 5, 5) & 0xFFFFFF, static_cast<COLORREF>(RGB(0, 0, 255)));
  EXPECT_EQ(GetPixel(dc, 19, 14) & 0xFFFFFF, static_cast<COLORREF>(RGB(0, 0, 255)));
  // Inside the window but outside the part asked for, so it must keep the white.
  EXPECT_EQ(GetPixel(dc, 25, 20) & 0xFFFFFF, 0xFFFFFFu);
  // The bits belong to the caller, apart from the bitmap they were painted from.
  UL_free(bits);
  // A picture the icon library lacks: nothing drawn, no crash.
  EXPECT_EQ(UX_paintbkgnd(w, dc, "NOSUCHPICTURE", 0, 0, 40, 30, FALSE), 0);
  // The same missing name is reported differently: UX_paintbkgnd above gives 0, this call 1.
  EXPECT_EQ(UX_paintbmp(w, "NOSUCHPICTURE", TRUE), 1);
  ReleaseDC(w, dc);
  DeleteObject(image);
  DestroyWindow(w);
}

}  // namespace

namespace {

// Draws on a small white 32-bit canvas and gives its rows, one character a
// pixel: 'a' the first pen, 'b' the second, '.' untouched.
std::vector<std::string> rows_after(int w, int h, const std::function<void(HDC)>& draw) {
  HDC screen = GetDC(0);
  HBITMAP canvas = CreateCompatibleBitmap(screen, w, h);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, w, h};
  // A new bitmap's contents aren't defined, so it is cleared before drawing; white then means
  // untouched.
  FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
  draw(dc);
  std::vector<std::string> out;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
      // Any other colour becomes '?', which is in none of the expected rows and so fails the
      // comparison.
      row += c == RGB(255, 0, 0) ? 'a' : c == RGB(0, 0, 255) ? 'b' : c == 0xFFFFFF ? '.' : '?';
    }
    out.push_back(row);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(canvas);
  ReleaseDC(0, screen);
  return out;
}

// The first pen draws top and left, the second bottom and right, n rings inwards. In the 6 x 5
// case two rings take 4 pixels off each axis and leave a 2 x 1 hole. When a side is no longer than
// 2n the rings would meet, and just n lines of the first pen are drawn.
TEST_F(Kit, HighlightRingsAndTheirThinForms) {
  HPEN a = CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), b = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  struct Case {
    const char* what;
    RECT r;
    SHORT n;
    HPEN second;
    std::vector<std::string> rows;
  } cases[] = {
      {"two rings", {0, 0, 6, 5}, 2, b, {"aaaaab", "aaaabb", "aa..bb", "aabbbb", "abbbbb"}},
      {"second pen 0: the first all round", {0, 0, 4, 3}, 1, 0, {"aaaa", "a..a", "aaaa"}},
      {"no taller than 2n: lines from the top", {0, 0, 5, 4}, 2, b, {"aaaaa", "aaaaa", ".....", "....."}},
      {"no wider than 2n: lines from the left", {0, 0, 2, 5}, 1, b, {"a.", "a.", "a.", "a.", "a."}},
  };
  for (const auto& c : cases) {
    // The canvas takes its size from the expected rows, so the rows and the picture compare one to
    // one.
    int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
    auto got = rows_after(w, h, [&](HDC dc) { UX_drawhiliterect(0, dc, &c.r, c.n, a, c.second); });
    EXPECT_EQ(got, c.rows) << c.what;
  }
  // The dialog frame: rings of colour 1 and colour 2 (-1: colour 1 all round).
  RECT r{0, 0, 4, 4};
  auto got = rows_after(4, 4, [&](HDC dc) { UX_drawdlgframe(0, dc, &r, 1, RGB(255, 0, 0), static_cast<COLORREF>(-1)); });
  EXPECT_EQ(got, (std::vector<std::string>{"aaaa", "a..a", "a..a", "aaaa"}));
  // Each canvas DC is gone by now, so neither pen can still be selected anywhere.
  DeleteObject(a);
  DeleteObject(b);
}

}  // namespace

namespace {

TEST_F(Kit, PlateStartsAtTheClientOrigin) {
  HMODULE icons = LoadLibrary("KOVICON.DLL");
  // The icon library is optional for this test; without it the test is skipped and not failed.
  if (!icons) GTEST_SKIP() << "no icon library";
  auto load = reinterpret_cast<HBITMAP (*)(LPCSTR)>(reinterpret_cast<void*>(GetProcAddress(icons, "IL_LoadBitmap")));
  HBITMAP plate = load("PLATE");
  ASSERT_NE(plate, 0u);
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, plate);
  // Windows at odd places: the pattern still starts at each one's corner.
  for (POINT at : {POINT{13, 7}, POINT{100, 51}}) {
    // Neither place is a multiple of 8 on either axis (13 and 7, 100 and 51), so a pattern aligned
    // to the screen would come out shifted against the plate.
    HWND w = window(0, 0, at.x, at.y, 40, 30);
    HDC dc = GetDC(w);
    ASSERT_EQ(UX_ncmsgproc(w, WM_ERASEBKGND, dc, 0), 1);
    int differ = 0;
    // Reads 16 x 16 pixels against the 8 x 8 plate by remainder, so two repeats each way are
    // checked, seams included.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) differ += GetPixel(dc, x, y) != GetPixel(mem, x % 8, y % 8);
    EXPECT_EQ(differ, 0) << at.x << "," << at.y;
    ReleaseDC(w, dc);
    DestroyWindow(w);
  }
  // The plate leaves the DC before it is deleted below; the library that supplied it is let go
  // last.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  DeleteObject(plate);
  FreeLibrary(icons);
}

}  // namespace

namespace {

TEST_F(Kit, MaskAndImageAndParentPixels) {
  // Mask (AND) then image (OR): black mask pixels let the image through,
  // white ones keep the background.
  HDC screen = GetDC(0);
  HBITMAP canvas = filled(4, 1, RGB(0, 255, 0));
  HDC dc = CreateCompatibleDC(screen);
  SelectObject(dc, canvas);
  // White mask and black image leave the green canvas as it is. Pixel 1 alone gets a black mask
  // and a red image: green AND black is black, and black OR red is red.
  HBITMAP mask = filled(4, 1, RGB(255, 255, 255)), image = filled(4, 1, RGB(0, 0, 0));
  HDC m = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(m, mask);
  SetPixel(m, 1, 0, 0);
  SelectObject(m, image);
  SetPixel(m, 1, 0, RGB(255, 0, 0));
  // Takes the image out of m, as a bitmap can be in one DC at a time and UX_drawbitmap has to
  // select it itself.
  SelectObject(m, old);
  ASSERT_EQ(UX_drawbitmap(dc, 0, 0, 0, 0, 0, image, mask), 0);
  EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, static_cast<COLORREF>(RGB(0, 255, 0)));
  EXPECT_EQ(GetPixel(dc, 1, 0) & 0xFFFFFF, static_cast<COLORREF>(RGB(255, 0, 0)));
  DeleteDC(m);
  DeleteDC(dc);
  for (HBITMAP b : {canvas, mask, image}) DeleteObject(b);
  ReleaseDC(0, screen);

  // A child's rectangle in its parent, and the parent's pixels under it.
  HWND parent = window(0, 0, 0, 0, 80, 60);
  HWND child = window(parent, 1, 20, 10, 30, 30);
  // The child sits at 20,10 in its parent, so the corner 2,3 becomes 22,13 and the right side 12
  // becomes 32.
  RECT r{2, 3, 12, 13};
  ASSERT_EQ(UX_convertrect(child, &r), 0);
  EXPECT_EQ(r.left, 22);
  EXPECT_EQ(r.top, 13);
  EXPECT_EQ(r.right, 32);
  HDC pdc = GetDC(parent);
  // Parent pixel 25,15 is 5,5 in the child (25 - 20, 15 - 10), the corner of the rectangle asked
  // for below, so it must arrive at 0,0 of the copy.
  SetPixel(pdc, 25, 15, RGB(9, 8, 7));
  ReleaseDC(parent, pdc);
  HBITMAP copy = filled(10, 10, RGB(255, 255, 255));
  HDC cdc = CreateCompatibleDC(0);
  SelectObject(cdc, copy);
  RECT under{5, 5, 15, 15};  // in the child's client coordinates
  ASSERT_EQ(UX_getparentbkgnd(child, cdc, &under), 0);
  EXPECT_EQ(GetPixel(cdc, 0, 0) & 0xFFFFFF, static_cast<COLORREF>(RGB(9, 8, 7)));
  DeleteDC(cdc);
  DeleteObject(copy);
  // The frame around a whole window: black top-left, white bottom-right.
  ASSERT_EQ(UX_drawwindowborder(child), 0);
  // A window DC starts at the outer corner and not at the client area, so 0,0 and 29,29 are the
  // ends of the 30 x 30 window.
  HDC wdc = GetWindowDC(child);
  EXPECT_EQ(GetPixel(wdc, 0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(wdc, 29, 29) & 0xFFFFFF, 0xFFFFFFu);
  ReleaseDC(child, wdc);
  DestroyWindow(parent);
}

}  // namespace
