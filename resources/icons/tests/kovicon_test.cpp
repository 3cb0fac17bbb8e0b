// KOVICON: every named picture loads at its size, button faces and their
// derived disabled faces exist, and IL_LoadBitmapEx gives palettes of the
// bitmap's depth.
#include "kovicon.h"

#include <gtest/gtest.h>

namespace {

SIZE bitmap_size(HBITMAP bmp) {
  BITMAP b{};
  GetObject(bmp, sizeof b, &b);
  return SIZE{b.bmWidth, b.bmHeight};
}

struct Named {
  const char* name;
  int w, h;
};

TEST(Kovicon, BitmapsLoadAtTheirSizes) {
  const Named all[] = {{"LCD", 8, 8},           {"PLATE", 8, 8},          {"KOVERROR", 500, 200},
                       {"OMDESK", 300, 200},    {"SPHONE", 625, 509},     {"SPHONE16", 625, 509},
                       {"VPSTATLOGO1", 64, 48}, {"VPSTATLOGO5", 64, 48},  {"VPSTATLOGO6", 64, 48},
                       {"VPSTATLOGO9A", 64, 48}, {MAKEINTRESOURCE(999), 440, 56}};
  for (const auto& n : all) {
    HBITMAP bmp = IL_LoadBitmap(n.name);
    ASSERT_NE(bmp, 0u) << (IS_INTRESOURCE(n.name) ? "999" : n.name);
    SIZE s = bitmap_size(bmp);
    EXPECT_EQ(s.cx, n.w);
    EXPECT_EQ(s.cy, n.h);
    DeleteObject(bmp);
  }
  EXPECT_EQ(IL_LoadBitmap("NOSUCHPICTURE"), 0u);
}

TEST(Kovicon, NamedIconsAndFacesLoad) {
  const char* named[] = {"BUTTONON", "BUTTONOFF", "BUTNONDN", "BUTNOFFDN", "CHECKON", "CHECKOFF", "CHECKONDN",
                         "CHECKOFFDN", "PENDEREL", "ORMCOMM", "OMTWR", "QVIEWER", "SPICON", "MENUICON", "MINIMIZE",
                         "KOVHAPPY", "KOVSAD", "LB_TREE0", "LB_TREE11", "LB_FDCGREETING", "XLB_FDCGREETING",
                         "XKOV_ICONFDSAVEAS", "XKOV_ICONVOCMSG1"};
  for (const char* n : named) EXPECT_NE(IL_LoadIcon(n), 0u) << n;
  // Faces by control id, with their disabled faces: N + 50 below 50, else N + 1000.
  for (int id : {1, 51, 2, 52, 3, 53, 4, 54, 6, 56, 7, 57, 205, 1205, 228, 1228, 248, 1248, 701, 1701})
    EXPECT_NE(IL_LoadIcon(MAKEINTRESOURCE(id)), 0u) << id;
  EXPECT_EQ(IL_LoadIcon(MAKEINTRESOURCE(8)), 0u);
  EXPECT_EQ(IL_LoadIcon("NOSUCHICON"), 0u);
}

TEST(Kovicon, LoadBitmapExPalettes) {
  struct Case {
    LPCSTR name;
    int entries;
  } cases[] = {{"LCD", 16}, {"SPHONE16", 16}, {"VPSTATLOGO6", 256}, {"KOVERROR", 256}, {MAKEINTRESOURCE(999), 16}};
  for (const auto& c : cases) {
    HPALETTE pal = static_cast<HPALETTE>(0x1234);
    HBITMAP bmp = IL_LoadBitmapEx(c.name, &pal);
    ASSERT_NE(bmp, 0u);
    ASSERT_NE(pal, 0u);
    WORD n = 0;
    ASSERT_EQ(GetObject(pal, sizeof n, &n), static_cast<int>(sizeof n));
    EXPECT_EQ(n, c.entries);
    DeleteObject(pal);
    DeleteObject(bmp);
  }
  HPALETTE pal = static_cast<HPALETTE>(0x1234);
  EXPECT_EQ(IL_LoadBitmapEx("NOSUCHPICTURE", &pal), 0u);
  EXPECT_EQ(pal, 0u);
}

TEST(Kovicon, LoadBitmapExKeepsThePixels) {
  // Cell 1 of the LED strip: its left edge column is the cell's grey frame,
  // the middle of its unlit top segment dark red.
  HPALETTE pal = 0;
  HBITMAP bmp = IL_LoadBitmapEx(MAKEINTRESOURCE(999), &pal);
  ASSERT_NE(bmp, 0u);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(GetPixel(dc, 40, 20), RGB(128, 128, 128));
  EXPECT_EQ(GetPixel(dc, 60, 6), RGB(128, 0, 0));
  EXPECT_EQ(GetPixel(dc, 20, 6), RGB(255, 0, 0));  // the lit top of 0
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  DeleteObject(pal);
}

}  // namespace
