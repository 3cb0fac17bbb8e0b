// The status label: its codes (exact and any case, a doubled backslash,
// line breaks), the layout that never splits a code, and what it draws.
#include <gtest/gtest.h>

#include "kovtestfix.h"
#include "plk_controls.h"
#include "win32.h"

namespace {

std::string m(char letter) { return std::string{kPZMarker, letter}; }

// Every visible character 10 pixels wide; markers take no room.
int measure10(const std::string& cur, const std::string& word) {
  std::string s = cur + word;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) s[i] == kPZMarker ? ++i : ++n;
  return n * 10;
}

}  // namespace

TEST(PZLabel, CodesBecomeMarkers) {
  struct Case {
    const char* caption;
    std::string prepared;
  };
  const Case cases[] = {
      {"a\\Bb\\bc", "a" + m('B') + "b" + m('b') + "c"},
      {"\\I\\i\\U\\u", m('I') + m('i') + m('U') + m('u')},
      {"\\n\\N", m('N') + m('N')},                       // \N in any case
      {"\\cRed\\cred\\CRED", m('9') + m('9') + m('9')},  // red is the tenth colour
      {"\\cNavy x\\cN", m('4') + " x" + m('C')},        // \cNavy before \cN
      {"a\\\\b", "a\\b"},                                // one backslash, no code
      {"a\\\\\\Bb", "a\\" + m('B') + "b"},
      {"1\\lb2\\LB3", "1\n2\n3"},
      {"1\r\n2\n\r3\r4", "1\n2\n3\n4"},
  };
  for (const Case& c : cases) EXPECT_EQ(PZPrepare(c.caption), c.prepared) << c.caption;
  EXPECT_EQ(PZMarkerColor('9'), RGB(255, 0, 0));
  EXPECT_EQ(PZMarkerColor('0' + 17), RGB(255, 255, 255));
}

TEST(PZLabel, LayoutBreaksAtBlanksAndLineFeedsAndNeverSplitsACode) {
  using V = std::vector<std::string>;
  EXPECT_EQ(PZLayout(PZPrepare("one two three"), 80, measure10), (V{"one two ", "three"}));
  EXPECT_EQ(PZLayout(PZPrepare("a\\lbb"), 200, measure10), (V{"a\n", "b"}));
  // A word wider than the line is split; the bold code stays whole.
  const std::string word = PZPrepare("abcd\\Befgh");
  const V lines = PZLayout(word, 40, measure10);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "abcd" + m('B'));
  EXPECT_EQ(lines[1], "efgh");
  // Not even one character fits: the word is taken whole.
  EXPECT_EQ(PZLayout("abc", 5, measure10), (V{"abc"}));
}

namespace {

struct Drawn {
  int red = 0, dark = 0, left = 10000, right = -1, top = 10000, bottom = -1;
};

Drawn draw(const std::string& caption, TPZHorzAlignment h = haLeft, TPZVertAlignment v = vaTop) {
  TForm form;
  form.SetBounds(0, 0, 320, 120);
  auto* panel = new TPanel(&form, 0, 0, 300, 80);
  panel->BevelOuter = bvNone;
  panel->Color = RGB(192, 192, 192);
  auto* label = new TPZLabel(panel, 0, 0, 300, 80);
  label->Font.Size = 10;
  label->SetHorzAlignment(h);
  label->SetVertAlignment(v);
  label->SetCaption(caption);
  form.Show();
  UpdateWindow(form.Handle());
  Drawn d;
  HDC dc = GetDC(label->Handle());
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      if (c == RGB(192, 192, 192)) continue;
      if (GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80) ++d.red;
      if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++d.dark;
      d.left = std::min(d.left, x), d.right = std::max(d.right, x);
      d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
    }
  ReleaseDC(label->Handle(), dc);
  delete label;
  delete panel;
  return d;
}

}  // namespace

TEST(PZLabel, DrawsStylesColoursAndAlignments) {
  kovtest::TempRoot root;
  const Drawn plain = draw("WWWW");
  const Drawn bold = draw("\\BWWWW\\b");
  ASSERT_GT(plain.dark, 0);
  EXPECT_GT(bold.dark, plain.dark);               // bold ink
  EXPECT_GT(bold.right - bold.left, plain.right - plain.left - 1);
  EXPECT_EQ(plain.red, 0);
  EXPECT_GT(draw("\\cRedWWWW").red, 0);
  EXPECT_GT(draw("\\cREDWWWW").red, 0);
  // Back to the label's colour: no more red than the red half alone.
  EXPECT_NEAR(draw("\\cRedWW\\cNWW").red, draw("\\cRedWW").red, draw("\\cRedWW").red / 8);
  // One line or two.
  const Drawn one = draw("WW WW"), two = draw("WW\\lbWW"), cr = draw("WW\rWW");
  EXPECT_GT(two.bottom - two.top, (one.bottom - one.top) * 3 / 2);
  EXPECT_EQ(two.bottom, cr.bottom);
  // Centred and right-aligned blocks.
  const Drawn centred = draw("WW", haCenter, vaCenter), right = draw("WW", haRight, vaBottom);
  EXPECT_NEAR((centred.left + centred.right) / 2, 150, 3);
  EXPECT_NEAR((centred.top + centred.bottom) / 2, 40, 6);
  EXPECT_GE(right.right, 295);
  EXPECT_GE(right.bottom, 70);
}
