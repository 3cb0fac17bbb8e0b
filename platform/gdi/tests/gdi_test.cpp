// Drawing: raster operations on 1-bit and 32-bit bitmaps, stretching,
// bitmap bits and DIBs, shapes, clipping and text, compared pixel by pixel.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// A 1-bit bitmap from rows of '#' (black, bit 0) and '.' (white, bit 1).
HBITMAP mono(const Rows& rows) {
  int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  HBITMAP b = CreateBitmap(w, h, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc, x, y, rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? RGB(0, 0, 0) : RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

struct MemDC {
  HDC dc;
  HGDIOBJ old;
  explicit MemDC(HBITMAP b) : dc(CreateCompatibleDC(0)), old(SelectObject(dc, b)) {}
  ~MemDC() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

TEST(Gdi, RasterOperationsOnOneBitBitmaps) {
  // Source and destination give every pairing of pixels: S = ##.. D = #.#.
  struct Case {
    const char* name;
    DWORD rop;
    const char* want;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, "##.."},     {"SRCAND", SRCAND, "###."},       {"SRCPAINT", SRCPAINT, "#..."},
      {"SRCINVERT", SRCINVERT, "#..#"}, {"NOTSRCCOPY", NOTSRCCOPY, "..##"}, {"DSTINVERT", DSTINVERT, ".#.#"},
      {"SRCERASE", SRCERASE, "##.#"},   {"MERGEPAINT", MERGEPAINT, "..#."}, {"NOTSRCERASE", NOTSRCERASE, ".###"},
      {"BLACKNESS", BLACKNESS, "####"}, {"WHITENESS", WHITENESS, "...."}, {"PATCOPY black", PATCOPY, "####"},
      {"PATINVERT black", PATINVERT, "#.#."}, {"MERGECOPY black", MERGECOPY, "####"},
  };
  HBITMAP src = mono({"##.."});
  MemDC s(src);
  for (auto& c : cases) {
    HBITMAP dst = mono({"#.#."});
    MemDC d(dst);
    SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 4, 1, s.dc, 0, 0, c.rop));
    EXPECT_EQ(kovplat::bitmap_rows(dst), Rows{c.want}) << c.name;
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(dst);
  }
  DeleteObject(src);
}

TEST(Gdi, ColourConversionsFollowTextAndBackgroundColours) {
  // mono -> colour: 0 bits take the text colour, 1 bits the background colour
  HBITMAP m = mono({"#."});
  HBITMAP c = CreateBitmap(2, 1, 1, 32, nullptr);
  {
    MemDC ms(m), cd(c);
    SetTextColor(cd.dc, RGB(255, 0, 0));
    SetBkColor(cd.dc, RGB(0, 0, 255));
    BitBlt(cd.dc, 0, 0, 2, 1, ms.dc, 0, 0, SRCCOPY);
  }
  EXPECT_EQ(kovplat::bitmap_pixel(c, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(kovplat::bitmap_pixel(c, 1, 0), RGB(0, 0, 255));
  // colour -> mono: pixels of the source's background colour become white
  HBITMAP back = mono({"##"});
  {
    MemDC cs(c), md(back);
    SetBkColor(cs.dc, RGB(0, 0, 255));
    BitBlt(md.dc, 0, 0, 2, 1, cs.dc, 0, 0, SRCCOPY);
  }
  EXPECT_EQ(kovplat::bitmap_rows(back), Rows{"#."});
  // A compatible bitmap of a fresh memory DC is monochrome, as on Windows.
  HDC dc = CreateCompatibleDC(0);
  HBITMAP cb = CreateCompatibleBitmap(dc, 8, 8);
  BITMAP bm{};
  GetObjectA(cb, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidthBytes, 2);
  DeleteDC(dc);
  for (HBITMAP b : {m, c, back, cb}) DeleteObject(b);
}

TEST(Gdi, StretchModesDecideWhatSurvivesAShrink) {
  HBITMAP src = mono({"#...", "..#.", "....", "...."});
  MemDC s(src);
  struct Case {
    int mode;
    Rows want;
  } cases[] = {
      {BLACKONWHITE, {"##", ".."}},  // ANDed: a black pixel anywhere survives
      {WHITEONBLACK, {"..", ".."}},  // ORed: white wins
      {COLORONCOLOR, {"#.", ".."}},  // the first pixel of each block is kept
  };
  for (auto& c : cases) {
    HBITMAP dst = mono({"..", ".."});
    MemDC d(dst);
    SetStretchBltMode(d.dc, c.mode);
    ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 2, 2, s.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(kovplat::bitmap_rows(dst), c.want) << c.mode;
    DeleteObject(dst);
  }
  // Enlarging repeats pixels; a negative width mirrors.
  HBITMAP small = mono({"#."});
  HBITMAP big = mono({"......", "......"});
  {
    MemDC a(small), b(big);
    StretchBlt(b.dc, 0, 0, 6, 2, a.dc, 0, 0, 2, 1, SRCCOPY);
  }
  EXPECT_EQ(kovplat::bitmap_rows(big), (Rows{"###...", "###..."}));
  {
    MemDC a(small), b(big);
    StretchBlt(b.dc, 5, 0, -6, 1, a.dc, 0, 0, 2, 1, SRCCOPY);
  }
  EXPECT_EQ(kovplat::bitmap_rows(big)[0], "..###.");  // the box runs from x + w to x
  DeleteObject(small);
  DeleteObject(big);
  DeleteObject(src);
}

TEST(Gdi, BitmapBitsAndDibsRoundTrip) {
  // 1-bit rows are whole 16-bit words; bit 1 is white.
  const BYTE bits[] = {0x0F, 0xF0, 0xAA, 0x55};  // 12 pixels wide: two rows of 2 bytes
  HBITMAP b = CreateBitmap(12, 2, 1, 1, bits);
  EXPECT_EQ(kovplat::bitmap_rows(b), (Rows{"####........", ".#.#.#.##.#."}));
  BYTE back[4] = {};
  EXPECT_EQ(GetBitmapBits(b, sizeof back, back), 4);
  EXPECT_EQ(std::vector<BYTE>(back, back + 4), std::vector<BYTE>(bits, bits + 4));
  // A bottom-up 1-bit DIB: rows padded to 4 bytes, last row first.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[2];
  } bi{};
  bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 12, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  BYTE dib[8] = {};
  EXPECT_EQ(GetDIBits(0, b, 0, 2, dib, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 2);
  EXPECT_EQ(dib[0], 0xAA);  // the bottom row comes first
  EXPECT_EQ(dib[4], 0x0F);
  EXPECT_EQ(bi.pal[1].rgbRed, 255);
  // A 24-bit DIB written into a colour bitmap.
  HBITMAP c = CreateBitmap(2, 2, 1, 32, nullptr);
  BITMAPINFO c24{};
  c24.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};  // top-down
  const BYTE px[16] = {0, 0, 255, 0, 255, 0, 0, 0,  // row 0: red, green (BGR) + 2 pad bytes
                       255, 0, 0, 255, 255, 255, 0, 0};
  EXPECT_EQ(SetDIBits(0, c, 0, 2, px, &c24, DIB_RGB_COLORS), 2);
  EXPECT_EQ(kovplat::bitmap_pixel(c, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(kovplat::bitmap_pixel(c, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(kovplat::bitmap_pixel(c, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(kovplat::bitmap_pixel(c, 1, 1), RGB(255, 255, 255));
  // A bitmap is selected into one DC at a time and is not deleted meanwhile.
  HDC d1 = CreateCompatibleDC(0), d2 = CreateCompatibleDC(0);
  HGDIOBJ o1 = SelectObject(d1, c);
  EXPECT_EQ(SelectObject(d2, c), 0u);
  EXPECT_FALSE(DeleteObject(c));
  SelectObject(d1, o1);
  DeleteDC(d1);
  DeleteDC(d2);
  EXPECT_TRUE(DeleteObject(c));
  DeleteObject(b);
}

TEST(Gdi, ShapesPensBrushesAndClipping) {
  HBITMAP b = mono({"........", "........", "........", "........", "........", "........"});
  MemDC d(b);
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  SelectObject(d.dc, GetStockObject(NULL_BRUSH));
  Rectangle(d.dc, 1, 1, 5, 4);  // right and bottom edges excluded
  MoveToEx(d.dc, 6, 0, nullptr);
  LineTo(d.dc, 6, 3);  // last point not drawn
  EXPECT_EQ(kovplat::bitmap_rows(b), (Rows{"......#.", ".####.#.", ".#..#.#.", ".####...", "........", "........"}));
  // A pattern brush tiles from the brush origin.
  HBITMAP pat = mono({"#.", ".#"});
  HBRUSH br = CreatePatternBrush(pat);
  RECT r{0, 4, 8, 6};
  FillRect(d.dc, &r, br);
  EXPECT_EQ(kovplat::bitmap_rows(b)[4], "#.#.#.#.");
  SetBrushOrgEx(d.dc, 1, 0, nullptr);
  FillRect(d.dc, &r, br);
  EXPECT_EQ(kovplat::bitmap_rows(b)[4], ".#.#.#.#");
  // Clipping confines every drawing call.
  PatBlt(d.dc, 0, 0, 8, 6, WHITENESS);
  IntersectClipRect(d.dc, 2, 1, 4, 3);
  PatBlt(d.dc, 0, 0, 8, 6, BLACKNESS);
  EXPECT_EQ(kovplat::bitmap_rows(b), (Rows{"........", "..##....", "..##....", "........", "........", "........"}));
  SelectClipRgn(d.dc, 0);
  RECT inv{0, 0, 3, 1};
  InvertRect(d.dc, &inv);
  EXPECT_EQ(kovplat::bitmap_rows(b)[0], "###.....");
  // A focus rectangle drawn twice leaves nothing behind.
  PatBlt(d.dc, 0, 0, 8, 6, WHITENESS);
  RECT f{0, 0, 6, 4};
  DrawFocusRect(d.dc, &f);
  EXPECT_EQ(kovplat::bitmap_rows(b)[0], "#.#.#...");
  DrawFocusRect(d.dc, &f);
  EXPECT_EQ(kovplat::bitmap_rows(b)[0], "........");
  // A filled triangle.
  SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  POINT tri[3] = {{0, 0}, {6, 0}, {0, 6}};
  Polygon(d.dc, tri, 3);
  EXPECT_EQ(kovplat::bitmap_rows(b), (Rows{"######..", "#####...", "####....", "###.....", "##......", "#......."}));
  DeleteObject(br);
  DeleteObject(pat);
  // A pen still selected is not deleted.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  SelectObject(d.dc, pen);
  EXPECT_FALSE(DeleteObject(pen));
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
}

// The fax header font of the text renderer: "Courier New", height 20,
// width 20, weight 600.
HFONT fax_font() {
  LOGFONTA lf{};
  lf.lfHeight = 20;
  lf.lfWidth = 20;
  lf.lfWeight = 600;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "Courier New");
  return CreateFontIndirectA(&lf);
}

TEST(Gdi, CourierNewMetricsAreStable) {
  EXPECT_NE(kovplat::font_file_for("Courier New", 600, false).find("LiberationMono-Bold"), std::string::npos);
  EXPECT_NE(kovplat::font_file_for("Arial", 400, false).find("LiberationSans-Regular"), std::string::npos);
  HDC dc = CreateCompatibleDC(0);
  HFONT f = fax_font();
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 20);
  EXPECT_EQ(tm.tmAveCharWidth, 20);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 20);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear means fixed pitch
  SIZE sz{};
  GetTextExtentPoint32A(dc, "ABCDE", 5, &sz);
  EXPECT_EQ(sz.cx, 100);
  EXPECT_EQ(sz.cy, 20);
  SetTextCharacterExtra(dc, 2);
  GetTextExtentPoint32A(dc, "ABCDE", 5, &sz);
  EXPECT_EQ(sz.cx, 110);
  char face[LF_FACESIZE];
  GetTextFaceA(dc, sizeof face, face);
  EXPECT_STREQ(face, "Courier New");
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
}

std::string golden_path(const char* name) {
  const char* src = std::getenv("KOV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/platform/gdi/tests/golden/" + name;
}

TEST(Gdi, CourierNewTextRendersToTheExpectedPixels) {
  // White text on black in a 1-bit bitmap, as the fax text renderer draws.
  HBITMAP b = CreateBitmap(120, 24, 1, 1, nullptr);
  MemDC d(b);
  PatBlt(d.dc, 0, 0, 120, 24, BLACKNESS);
  HFONT f = fax_font();
  HGDIOBJ old = SelectObject(d.dc, f);
  SetTextColor(d.dc, RGB(255, 255, 255));
  SetBkColor(d.dc, RGB(0, 0, 0));
  SetBkMode(d.dc, OPAQUE);
  TextOutA(d.dc, 2, 2, "Fax 12", 6);
  SelectObject(d.dc, old);
  DeleteObject(f);
  Rows rows = kovplat::bitmap_rows(b);
  std::string path = golden_path("courier_fax_12.txt");
  if (std::getenv("KOV_UPDATE_GOLDEN")) {
    std::ofstream out(path);
    for (auto& r : rows) out << r << "\n";
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  Rows want;
  for (std::string line; std::getline(in, line);) want.push_back(line);
  EXPECT_EQ(rows, want);
  // Nothing is drawn left of the start or right of six 20-pixel cells.
  for (auto& r : rows) EXPECT_EQ(r.substr(0, 2), "##");
  for (auto& r : rows) EXPECT_EQ(r.find('.', 2 + 6 * 20), std::string::npos);
  DeleteObject(b);
}

TEST(Gdi, DrawTextWrapsAlignsAndExpandsTabs) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP b = CreateBitmap(200, 100, 1, 32, nullptr);
  HGDIOBJ ob = SelectObject(dc, b);
  LOGFONTA lf{};
  lf.lfHeight = 10;
  lf.lfWidth = 6;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "Courier New");
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ of = SelectObject(dc, f);
  // 6-pixel cells: "aaaa bbbb cccc" in 60 pixels breaks after each word pair that fits.
  RECT r{0, 0, 60, 0};
  EXPECT_EQ(DrawTextA(dc, "aaaa bbbb cccc", -1, &r, DT_WORDBREAK | DT_CALCRECT), 20);
  EXPECT_EQ(r.bottom, 20);
  EXPECT_EQ(r.right, 54);  // the widest line: "aaaa bbbb"
  RECT one{0, 0, 0, 0};
  DrawTextA(dc, "a\tb", -1, &one, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
  EXPECT_EQ(one.right, 8 * 6 + 6);  // tab stops every eight average widths
  EXPECT_EQ(LOWORD(GetTabbedTextExtentA(dc, "ab\tc", 4, 0, nullptr)), 54);
  int stop = 100;
  EXPECT_EQ(LOWORD(TabbedTextOutA(dc, 0, 0, "x\ty", 3, 1, &stop, 0)), 106);
  // "&File" draws "File" with F underlined; DT_NOPREFIX keeps the '&'.
  RECT p{0, 0, 0, 0};
  DrawTextA(dc, "&File", -1, &p, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(p.right, 24);
  DrawTextA(dc, "&File", -1, &p, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(p.right, 30);
  // Centred in a box: the text's first column lies in the middle.
  RECT box{0, 40, 200, 60};
  SetBkMode(dc, TRANSPARENT);
  PatBlt(dc, 0, 0, 200, 100, WHITENESS);
  DrawTextA(dc, "IIII", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  int minx = 200, maxx = -1, miny = 100, maxy = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (GetPixel(dc, x, y) == RGB(0, 0, 0)) minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
  EXPECT_GE(minx, 88);
  EXPECT_LE(maxx, 112);
  EXPECT_GE(miny, 45);
  EXPECT_LE(maxy, 55);
  SelectObject(dc, of);
  SelectObject(dc, ob);
  DeleteObject(f);
  DeleteObject(b);
  DeleteDC(dc);
}

int collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lp) {
  reinterpret_cast<std::vector<std::string>*>(lp)->push_back(std::string(lf->lfFaceName) + (type == TRUETYPE_FONTTYPE ? "/tt" : ""));
  return 1;
}

TEST(Gdi, FontFamiliesCanBeEnumerated) {
  std::vector<std::string> names;
  EnumFontFamiliesA(0, nullptr, collect, reinterpret_cast<LPARAM>(&names));
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"Arial/tt", "Courier New/tt", "Times New Roman/tt"}));
  names.clear();
  EnumFontFamiliesA(0, "courier new", collect, reinterpret_cast<LPARAM>(&names));
  EXPECT_EQ(names.size(), 4u);  // regular, bold, italic, bold italic
  names.clear();
  EnumFontFamiliesA(0, "No Such Face", collect, reinterpret_cast<LPARAM>(&names));
  EXPECT_TRUE(names.empty());
}

// After the stand-ins come the scalable families fontconfig's own fc-list
// names, each once; a face named after one draws with it.
TEST(Gdi, InstalledFamiliesFollowTheStandIns) {
  FILE* p = popen("fc-list --format '%{family[0]}\\n' :scalable=true 2>/dev/null", "r");
  if (!p) GTEST_SKIP() << "no fc-list";
  std::set<std::string> want;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string name(line);
    name = name.substr(0, name.find('\n'));
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty() && name.size() < LF_FACESIZE && lower != "arial" && lower != "courier new" &&
        lower != "times new roman")
      want.insert(lower);
  }
  if (pclose(p) != 0 || want.empty()) GTEST_SKIP() << "fc-list gave nothing";
  std::vector<std::string> names;
  EnumFontFamiliesA(0, nullptr, collect, reinterpret_cast<LPARAM>(&names));
  std::set<std::string> got;
  for (std::size_t i = 3; i < names.size(); ++i) {
    std::string n = names[i].substr(0, names[i].size() - 3);  // less "/tt"
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(got.insert(n).second) << n << " twice";
  }
  EXPECT_EQ(got, want);
  // One of them named: the DC reports it, not a stand-in.
  const std::string face = names[3].substr(0, names[3].size() - 3);
  HDC dc = CreateCompatibleDC(0);
  HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face.c_str());
  HGDIOBJ old = SelectObject(dc, f);
  char got_face[LF_FACESIZE] = "";
  GetTextFaceA(dc, sizeof got_face, got_face);
  EXPECT_EQ(std::string(got_face), face);
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
}

TEST(Gdi, PngDumpIsReadableByNetpbm) {
  kovtest::TempRoot root;
  HBITMAP b = mono({"#..#", ".##."});
  std::string png = root.path() + "/b.png", pnm = root.path() + "/b.pnm";
  ASSERT_TRUE(kovplat::dump_bitmap_png(b, png));
  DeleteObject(b);
  std::ifstream f(png, std::ios::binary);
  char sig[8];
  f.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  if (std::system("command -v pngtopnm >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm not installed";
  ASSERT_EQ(std::system(("pngtopnm " + png + " > " + pnm).c_str()), 0);
  std::ifstream p(pnm, std::ios::binary);
  std::string magic;
  int w, h, max;
  p >> magic >> w >> h >> max;
  p.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  std::vector<unsigned char> px(24);
  p.read(reinterpret_cast<char*>(px.data()), 24);
  EXPECT_EQ(px[0], 0);     // black
  EXPECT_EQ(px[3], 255);   // white
  EXPECT_EQ(px[12], 255);  // row 2, first pixel white
}

}  // namespace

namespace {

TEST(GdiText, AlignmentBackgroundAndClippedOutput) {
  HBITMAP b = CreateBitmap(100, 30, 1, 32, nullptr);
  MemDC d(b);
  PatBlt(d.dc, 0, 0, 100, 30, WHITENESS);
  LOGFONTA lf{};
  lf.lfHeight = 16;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "Arial");
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(d.dc, f);
  TEXTMETRICA tm{};
  GetTextMetricsA(d.dc, &tm);
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent, 13);  // the metrics of the face Arial stands for
  EXPECT_EQ(tm.tmInternalLeading, 2);
  SIZE sz{};
  GetTextExtentPoint32A(d.dc, "W", 1, &sz);
  // Opaque background: the whole cell of the text takes the background colour.
  SetBkColor(d.dc, RGB(0, 255, 0));
  SetBkMode(d.dc, OPAQUE);
  SetTextAlign(d.dc, TA_RIGHT | TA_BASELINE);
  TextOutA(d.dc, 50, 20, "W", 1);
  EXPECT_EQ(GetPixel(d.dc, 50 - sz.cx, 20 - tm.tmAscent), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(d.dc, 49, 20 + tm.tmDescent - 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(d.dc, 50, 20), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(d.dc, 50 - sz.cx - 1, 20), RGB(255, 255, 255));
  // ExtTextOut clipped to a rectangle draws nothing outside it, and
  // ETO_OPAQUE fills the rectangle.
  PatBlt(d.dc, 0, 0, 100, 30, WHITENESS);
  SetTextAlign(d.dc, TA_LEFT | TA_TOP);
  SetBkMode(d.dc, TRANSPARENT);
  RECT r{10, 0, 14, 30};
  ExtTextOutA(d.dc, 0, 5, ETO_CLIPPED | ETO_OPAQUE, &r, "WWWW", 4, nullptr);
  int outside = 0, inside_bk = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      COLORREF c = GetPixel(d.dc, x, y);
      if ((x < 10 || x >= 14) && c != RGB(255, 255, 255)) ++outside;
      if (x >= 10 && x < 14 && c == RGB(0, 255, 0)) ++inside_bk;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside_bk, 0);
  SelectObject(d.dc, old);
  DeleteObject(f);
  DeleteObject(b);
}

}  // namespace
