// KOVUX: centring, page and temporary names, fitting strings, LED rows,
// preferences, .BMP reading, the hook's system-menu trimming and headless
// renders of a border around an item and of the percent meter compared
// with small checked-in pictures.
#include "ux_fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using uxtest::Kit;

RECT rect_of(HWND w) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(w, &r);
  return r;
}

TEST_F(Kit, CentringOnTheParentOrTheScreen) {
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
    char name[80];
    std::strcpy(name, c.name);
    EXPECT_EQ(UX_makefilename(ctx, name, c.page), c.rc) << c.name << " " << c.page;
    EXPECT_STREQ(name, c.out) << c.name << " " << c.page;
  }
}

TEST_F(Kit, LocalTemporaryNames) {
  char a[UL_PATHSIZE], b[UL_PATHSIZE], c[UL_PATHSIZE];
  ASSERT_EQ(UX_getlocaltempfile(ctx, a, 5), 0);
  ASSERT_EQ(UX_getlocaltempfile(ctx, b, 0), 0);
  std::string sa = a, sb = b;
  EXPECT_EQ(sa.substr(0, std::strlen("C:\\ORMENTEL\\TEMP\\~")), "C:\\ORMENTEL\\TEMP\\~") << sa;
  EXPECT_EQ(sa.size(), std::strlen("C:\\ORMENTEL\\TEMP\\~0000000.005"));
  EXPECT_EQ(sa.substr(sa.size() - 4), ".005");
  EXPECT_EQ(sb.substr(sb.size() - 4), ".tmp");
  EXPECT_NE(sa.substr(0, sa.size() - 4), sb.substr(0, sb.size() - 4));
  // A name whose file exists is passed over.
  std::string next = sb.substr(std::strlen("C:\\ORMENTEL\\TEMP\\"));
  int n = std::atoi(next.c_str() + 1) + 1;
  char taken[40];
  std::snprintf(taken, sizeof taken, "c/ORMENTEL/TEMP/~%07d.tmp", n);
  root.write(taken, "x");
  ASSERT_EQ(UX_getlocaltempfile(ctx, c, -3), 0);
  EXPECT_NE(std::string(c), "C:\\ORMENTEL\\TEMP\\" + std::string(taken).substr(16));
  // The clean-up removes the "~" files and the counter.
  root.write("c/ORMENTEL/TEMP/KEEP.TXT", "x");
  ASSERT_EQ(UX_cleanuplocaltempfile(ctx), 0);
  EXPECT_FALSE(root.exists(taken));
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/KOVLOCAL.UNQ"));
  EXPECT_TRUE(root.exists("c/ORMENTEL/TEMP/KEEP.TXT"));
}

int width_of(HDC dc, const std::string& s) {
  SIZE z{0, 0};
  GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &z);
  return z.cx;
}

TEST_F(Kit, FitStringCutsBeforeTheTab) {
  HDC dc = CreateCompatibleDC(0);
  HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, font);
  const std::string text = "Fax from the front office";
  const int blank = width_of(dc, " "), tab = width_of(dc, "\t"), whole = width_of(dc, text + "\t");
  struct Case {
    int width;
    const char* what;
  } cases[] = {{whole + blank + 5, "fits"}, {whole / 2, "cut"}, {tab + blank + 1, "lone tab"}, {blank + tab, "empty"}};
  for (const auto& c : cases) {
    char s[80];
    std::strcpy(s, text.c_str());
    ASSERT_EQ(UX_fitstring(ctx, dc, s, static_cast<SHORT>(c.width)), 0);
    std::string r = s;
    if (std::string(c.what) == "empty") {
      EXPECT_EQ(r, "") << c.what;
      continue;
    }
    ASSERT_FALSE(r.empty()) << c.what;
    EXPECT_EQ(r.back(), '\t') << c.what;
    std::string kept = r.substr(0, r.size() - 1);
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << c.what;
    EXPECT_LT(width_of(dc, r), c.width - blank) << c.what;
    if (kept.size() < text.size()) {  // one more character would not fit
      EXPECT_GE(width_of(dc, text.substr(0, kept.size() + 1) + "\t"), c.width - blank) << c.what;
    }
  }
  DeleteDC(dc);
  DeleteObject(font);
}

// LEDs are addressed by id only: a recording class stands for them.
LRESULT led_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == BM_SETCHECK) {
    SetWindowLongPtrA(w, GWLP_USERDATA, static_cast<LONG_PTR>(wp));
    return 0;
  }
  if (msg == BM_GETCHECK) return GetWindowLongPtrA(w, GWLP_USERDATA);
  return DefWindowProcA(w, msg, wp, lp);
}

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
    for (int id = 10; id < 16; ++id) s += static_cast<char>('0' + SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0));
    return s;
  };
  struct Case {
    LONG value;
    SHORT last;
    const char* cells;  // units first; ':' is the blank cell 10
  } cases[] = {{0, 13, "0:::00"}, {407, 13, "704:00"}, {123456, 12, "654321"}, {9, 15, "9:::::"}};
  for (const auto& k : cases) {
    for (int id = 10; id < 16; ++id) SendDlgItemMessageA(dlg, id, BM_SETCHECK, 0, 0);
    ASSERT_EQ(UX_setLEDdigit(dlg, 10, k.last, k.value), 0);
    EXPECT_EQ(shown(), k.cells) << k.value;
  }
  DestroyWindow(dlg);
}

TEST_F(Kit, Preferences) {
  char out[81] = "junk";
  EXPECT_EQ(UX_readpref(ctx, 2331, out), 1);  // key "CUSTOM FONT" missing
  EXPECT_STREQ(out, "");
  ASSERT_EQ(UX_writepref(ctx, 2331, "Courier New,12"), 0);
  EXPECT_EQ(UX_readpref(ctx, 2331, out), 0);
  EXPECT_STREQ(out, "Courier New,12");
  std::string ini = root.read("c/ORMENTEL/DATA/OMDESK.INI");
  EXPECT_NE(ini.find("[GENERAL]"), std::string::npos) << ini;
  ASSERT_EQ(UX_writepref(ctx, 2331, "@#$%"), 0);  // the marker of a missing key reads as missing
  EXPECT_EQ(UX_readpref(ctx, 2331, out), 1);
  EXPECT_EQ(UX_readpref(ctx, 9001, out), 13796);  // no such string
  SHORT exists = 9;
  ASSERT_EQ(UX_checkpref(ctx, &exists), 0);
  EXPECT_EQ(exists, 0);
}

TEST_F(Kit, CustomFontFromTheProgramIni) {
  HFONT font = 0;
  LOGFONTA lf{};
  ASSERT_EQ(UX_createfont(ctx, nullptr, 14, 0, 700, 0x100 | 4, &font), 0);
  GetObjectA(font, sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, "Courier New");  // no custom font: the fixed default
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
  DeleteObject(font);
  ASSERT_EQ(UX_writepref(ctx, 2331, "times new roman,12"), 0);
  ASSERT_EQ(UX_createfont(ctx, "", 14, 0, 400, 0, &font), 0);
  GetObjectA(font, sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");  // the family's own spelling
  DeleteObject(font);
  // A full font name maps to its family; an unknown face keeps the system face.
  char family[LF_FACESIZE] = "";
  EXPECT_EQ(UX_getfontfamilyname(ctx, "Arial Bold", family), 1);
  EXPECT_STREQ(family, "Arial");
  char face[LF_FACESIZE] = "courier new";
  EXPECT_EQ(UX_checkfont(ctx, face, 0x100), 1);
  EXPECT_STREQ(face, "Courier New");
  std::strcpy(face, "Arial");
  EXPECT_EQ(UX_checkfont(ctx, face, 0x100), 0);  // not fixed pitch
  std::strcpy(face, "No Such Face");
  EXPECT_EQ(UX_checkfont(ctx, face, 0), 0);
}

std::string bmp(int w, int h, int bpp, int colours, int offset_fix = 0, int cut = 0) {
  int stride = ((w * bpp + 31) / 32) * 4;
  int head = 14 + 40 + colours * 4;
  std::string f(static_cast<size_t>(head + stride * h), '\0');
  auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(10, static_cast<std::uint32_t>(head + offset_fix));
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1;
  f[28] = static_cast<char>(bpp);
  put32(46, static_cast<std::uint32_t>(colours));
  f.resize(f.size() - static_cast<size_t>(cut));
  return f;
}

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
  core[14] = 12;  // an OS/2 core header
  for (auto& c : cases) {
    root.write("c/ORMENTEL/DATA/T.BMP", c.data);
    HANDLE h = 0;
    DWORD head = 0;
    EXPECT_EQ(UX_readDIB(ctx, 0, "C:\\ORMENTEL\\DATA\\T.BMP", &h, &head), c.rc) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(head, 40u + (c.data[28] == 1 ? 8u : 0u)) << c.what;
      HWND w = window(0, 0, 0, 0, 64, 64);
      HDC dc = GetDC(w);
      EXPECT_EQ(UX_drawDIB(w, dc, h, head, 0, 0, 0, 0), 0);
      ReleaseDC(w, dc);
      DestroyWindow(w);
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
  HMENU m = GetSystemMenu(w, FALSE);
  ASSERT_NE(m, 0u);
  int before = GetMenuItemCount(m);
  EXPECT_EQ(UX_ncmsgproc(w, WM_INITDIALOG, 0, 0), 1);
  EXPECT_LT(GetMenuItemCount(m), before);
  EXPECT_EQ(GetMenuState(m, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(m, SC_MINIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));  // no minimise box
  EXPECT_NE(GetMenuState(m, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  HDC dc = GetDC(w);
  EXPECT_EQ(UX_ncmsgproc(w, WM_ERASEBKGND, dc, 0), 1);
  EXPECT_EQ(UX_ncmsgproc(w, WM_NCPAINT, 0, 0), 0);  // the new look leaves the frame alone
  EXPECT_EQ(UX_ncmsgproc(w, WM_USER + 99, 0, 0), 0);
  ReleaseDC(w, dc);
  EXPECT_EQ(UX_getwindowversion(), UX_PLATFORM_NT);
  DestroyWindow(w);
}

// ---- headless renders against checked-in pictures ------------------------------------
std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The window's picture equals the fixture; KOV_UPDATE_PICTURES=1 rewrites it.
void expect_picture(const kovtest::TempRoot& root, HWND w, const char* name) {
  std::string got = root.host(std::string(name));
  ASSERT_TRUE(kovplat::dump_window_png(w, got));
  std::string want = std::string(std::getenv("KOV_SOURCE_DIR")) + "/ui/kit/tests/pictures/" + name;
  if (const char* u = std::getenv("KOV_UPDATE_PICTURES"); u && std::string(u) == "1") {
    std::ofstream(want, std::ios::binary) << file_bytes(got);
  }
  EXPECT_EQ(file_bytes(got), file_bytes(want)) << name << " differs; see " << got;
}

TEST_F(Kit, RenderBorderWithItsGap) {
  // Item 20 is empty: the border goes around the next window, one pixel away.
  HWND w = window(0, 0, 0, 0, 60, 40);
  UpdateWindow(w);
  HDC grey = GetDC(w);
  RECT all{0, 0, 60, 40};
  FillRect(grey, &all, GetStockObject(LTGRAY_BRUSH));  // so the white edges show
  ReleaseDC(w, grey);
  window(w, 20, 10, 10, 0, 0);
  window(w, 30, 12, 12, 36, 16);  // the window it stands for, outside the range
  window(w, 21, 10, 32, 40, 4, 0x1000 | 0x100);  // a thin item: two lines, raised, 2 wide
  UpdateWindow(w);
  HDC dc = GetDC(w);
  ASSERT_EQ(UX_PaintingRect(w, dc, 20, 22), 0);
  ReleaseDC(w, dc);
  expect_picture(root, w, "border_gap.png");
  DestroyWindow(w);
}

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
    parent = uxtest::Kit::window(0, 0, 0, 0, 200, 200);
    button = uxtest::Kit::window(parent, 1, 60, 60, w, h, style);
    dc = GetDC(button);
    HFONT f = CreateFontA(14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, f);
    di.CtlType = ODT_BUTTON;
    di.itemAction = ODA_DRAWENTIRE;
    di.hwndItem = button;
    di.hDC = dc;
    di.rcItem = RECT{0, 0, w, h};
    b.item = &di;
    b.text = text;
    b.face = b.highlight = b.shadow = static_cast<COLORREF>(-1);
    b.icon = icon;
    b.border = 1;
  }
  ~Button() {
    ReleaseDC(button, dc);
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
    int ix = -1, iy = -1;
    UINT fmt = 0;
    BOOL outside = FALSE;
    ASSERT_EQ(UX_setbuttondata(&bt.b, FALSE, &tr, &ix, &iy, &fmt, &outside), 0) << c.what;
    EXPECT_EQ(outside != 0, c.outside) << c.what;
    EXPECT_EQ(fmt & (DT_CENTER | DT_RIGHT), c.align) << c.what;
    EXPECT_EQ(fmt & (DT_SINGLELINE | DT_VCENTER), static_cast<UINT>(DT_SINGLELINE | DT_VCENTER)) << c.what;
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
    EXPECT_EQ(pr.left, tr.left + (c.outside ? 0 : 1)) << c.what;
  }
  // An outside text is drawn on the parent and its rectangle written back.
  Button bt(0x10, 60, 40, "Below", 0);
  bt.di.itemData = 0;
  ASSERT_EQ(UX_drawbutton(&bt.b), 0);
  EXPECT_GE(bt.b.textrect.top, 100);  // the button's bottom on the parent
  EXPECT_GT(bt.b.textrect.right, bt.b.textrect.left);
  // Without text the rectangle is all zero.
  Button none(0, 60, 30, "", 0);
  RECT tr{1, 1, 1, 1};
  ASSERT_EQ(UX_setbuttondata(&none.b, FALSE, &tr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(tr.left == 0 && tr.top == 0 && tr.right == 0 && tr.bottom == 0);
}

TEST_F(Kit, ButtonBordersReleasedAndPressed) {
  Button bt(0, 40, 24, "", 0);
  auto edge = [&](int x, int y) { return GetPixel(bt.dc, x, y) & 0xFFFFFF; };
  ASSERT_EQ(UX_drawbutton(&bt.b), 0);
  EXPECT_EQ(edge(0, 0), 0xFFFFFFu);   // released: highlight top-left on the edge
  EXPECT_EQ(edge(39, 23), 0u);        // black bottom-right
  EXPECT_EQ(edge(20, 12), 0xC0C0C0u); // the face
  bt.di.itemState = ODS_SELECTED;
  ASSERT_EQ(UX_drawbutton(&bt.b), 0);
  EXPECT_EQ(edge(0, 0), 0u);          // pressed: black top-left
  EXPECT_EQ(edge(39, 23), 0xFFFFFFu);
  EXPECT_EQ(edge(1, 1), 0x808080u);   // then the shadow ring
  // Disabled text: highlight offset by one, then the shadow in place.
  RECT r{0, 0, 40, 24};
  HDC dc = bt.dc;
  RECT all{0, 0, 40, 24};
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
