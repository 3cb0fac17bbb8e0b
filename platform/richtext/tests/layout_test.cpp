// Layout in twips and painting: lines break where the font metrics put them,
// page breaks and page size start new pages, margins and zoom place the text.
#include "layout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace richtext;

namespace {

TCharAttr Arial(int hp) {
  TCharAttr a;
  a.HalfPoints = hp;
  return a;
}

int Width(TTwipsMetrics& m, const TCharAttr& a, const std::string& s) {
  int w = 0;
  for (unsigned char c : s) w += m.CharWidth(a, c);
  return w;
}

// A 1-bit canvas of w x h, white.
struct Canvas {
  HDC dc;
  HBITMAP bmp, old;
  int w, h;
  Canvas(int w_, int h_) : w(w_), h(h_) {
    dc = CreateCompatibleDC(0);
    bmp = CreateBitmap(w, h, 1, 1, nullptr);
    old = static_cast<HBITMAP>(SelectObject(dc, bmp));
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  RECT Ink() const {
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixel(dc, x, y) == 0) {
          r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x), r.bottom = std::max<LONG>(r.bottom, y);
        }
    return r;
  }
};

}  // namespace

TEST(Layout, LinesBreakWhereTheMetricsPutThem) {
  TTwipsMetrics m;
  TRichDocument d;
  d.Page = TPageSetup{12240, 15840, 720, 720, 720, 720};
  TCharAttr a = Arial(24);
  std::string word = "lorem ";
  std::string text;
  for (int i = 0; i < 60; ++i) text += word;
  d.InsertText(0, text, a);
  TRichLayout l;
  l.Build(d, m, true);
  int avail = 12240 - 1440;
  int ww = Width(m, a, word), wNoBlank = Width(m, a, "lorem");
  // As many words as fit: the last one's blank may hang past the edge.
  int perLine = (avail - wNoBlank) / ww + 1;
  ASSERT_GT(l.Lines().size(), 2u);
  EXPECT_EQ(l.Lines()[0].End - l.Lines()[0].Start, perLine * 6);
  EXPECT_LE(l.Lines()[0].Width, avail);
  EXPECT_GT(l.Lines()[0].Width + ww, avail);
  // Every line starts at a word.
  for (const TLine& ln : l.Lines()) EXPECT_EQ(ln.Start % 6, 0);
  // 12 pt Arial lines follow each other at the font's height.
  EXPECT_EQ(l.Lines()[1].Y, l.Lines()[0].Height);
  EXPECT_EQ(l.Lines()[0].Height, m.Ascent(a) + m.Descent(a));
  EXPECT_NEAR(l.Lines()[0].Height, 276, 20);  // about 1.15 of 240 twips
  // Without word wrap the paragraph is one line.
  l.Build(d, m, false);
  EXPECT_EQ(l.Lines().size(), 1u);
}

TEST(Layout, ParagraphMeasuresAndAlignment) {
  TTwipsMetrics m;
  TRichDocument d;
  d.Page = TPageSetup{12240, 15840, 720, 720, 720, 720};
  TCharAttr a = Arial(20);
  d.InsertText(0, "centre", a);
  d.ChangeParaAttr(0, 0, [](TParaAttr& p) {
    p.Align = TAlign::Center;
    p.SpaceBefore = 240;
    p.SpaceAfter = 120;
  });
  int p = d.SplitParagraph(d.Length());
  d.ChangeParaAttr(p, p, [](TParaAttr& q) {
    q = TParaAttr{};
    q.Align = TAlign::Right;
    q.RightIndent = 1440;
    q.LineHeight = 480;
  });
  d.InsertText(p, "right", a);
  TRichLayout l;
  l.Build(d, m, true);
  ASSERT_EQ(l.Lines().size(), 2u);
  int avail = 12240 - 1440;
  EXPECT_EQ(l.Lines()[0].X, (avail - Width(m, a, "centre")) / 2);
  EXPECT_EQ(l.Lines()[0].Y, 240);
  EXPECT_EQ(l.Lines()[1].Y, 240 + l.Lines()[0].Height + 120);
  EXPECT_EQ(l.Lines()[1].X, avail - 1440 - Width(m, a, "right"));
  EXPECT_EQ(l.Lines()[1].Height, 480);
}

TEST(Layout, PagesEndAtPageBreaksAndAtThePageBottom) {
  TTwipsMetrics m;
  TRichDocument d;
  d.Page = TPageSetup{12240, 15840, 720, 720, 720, 720};
  TCharAttr a = Arial(24);
  int p = d.InsertText(0, "page one", a);
  p = d.SplitParagraph(p, true);
  p = d.InsertText(p, "page two", a);
  int twoStart = d.PositionOf(1, 0);
  // Enough lines to run over the bottom of page two.
  for (int i = 0; i < 60; ++i) {
    p = d.SplitParagraph(p);
    p = d.InsertText(p, "line " + std::to_string(i), a);
  }
  TRichLayout l;
  l.Build(d, m, true);
  ASSERT_EQ(l.PageCount(), 3);
  EXPECT_EQ(l.PageStart(0), 0);
  EXPECT_EQ(l.PageStart(1), twoStart);
  int h = l.Lines()[0].Height, perPage = (15840 - 1440) / h;
  EXPECT_EQ(l.PageStart(2), d.PositionOf(1 + perPage, 0));
  for (const TLine& ln : l.Lines()) EXPECT_LE(ln.Y + ln.Height, 15840 - 1440);

  // Painting walks the pages: each call returns where the next one starts.
  double s = 200.0 / 1440;  // 200 pixels per inch
  Canvas c(1664, 2156);
  RECT r{49, 49, 1615, 2107};
  int next = PaintPage(d, l, m, c.dc, r, 0, s);
  EXPECT_EQ(next, twoStart);
  RECT ink = c.Ink();
  // One line at the top left of the rectangle (the page's text area there).
  EXPECT_NEAR(ink.left, 49, 6);
  EXPECT_GE(ink.top, 49);
  EXPECT_LT(ink.bottom, 49 + std::lround(h * s) + 2);
  EXPECT_NEAR(ink.right - ink.left, std::lround(Width(m, a, "page one") * s), 6);
  Canvas c2(1664, 2156);
  EXPECT_EQ(PaintPage(d, l, m, c2.dc, r, next, s), l.PageStart(2));
  Canvas c3(1664, 2156);
  EXPECT_EQ(PaintPage(d, l, m, c3.dc, r, l.PageStart(2), s), 0);
  EXPECT_GT(c3.Ink().bottom, 49);
  EXPECT_LT(c3.Ink().bottom, 2107);
}

TEST(Layout, ZoomScalesTheSamePage) {
  TTwipsMetrics m;
  TRichDocument d;
  d.Page = TPageSetup{12240, 15840, 720, 720, 720, 720};
  d.InsertText(0, "Zoom me", Arial(40));
  TRichLayout l;
  l.Build(d, m, true);
  Canvas small(800, 200), big(1600, 400);
  PaintPage(d, l, m, small.dc, RECT{0, 0, 800, 200}, 0, 96.0 / 1440);
  PaintPage(d, l, m, big.dc, RECT{0, 0, 1600, 400}, 0, 192.0 / 1440);
  RECT a = small.Ink(), b = big.Ink();
  EXPECT_NEAR((b.right - b.left), 2 * (a.right - a.left), 4);
  EXPECT_NEAR((b.bottom - b.top), 2 * (a.bottom - a.top), 4);
}
