// The text reader: paging, form feeds, tabs, line cuts and the fax font.
#include "engine_fixture.h"

#include "faxfont.h"

#include <algorithm>
#include <utility>

using namespace larktest;
using namespace lark;

namespace {

struct TextResult {
  int pages = 0;
  std::vector<size_t> linesPerPage;
  Lines firstPage;
};

TextResult ConvertText(const std::string& text, int linesPerPage, int bytesPerChar = 16, bool high = false) {
  std::string dir = ScratchDir();
  WriteAll(dir + "/t.txt", Bytes(text.begin(), text.end()));
  ConverterRec* rec = nullptr;
  EXPECT_EQ(CreateTextConverter(rec), 0);
  SetTextLinesPerPage(*rec, linesPerPage);
  SetConverterHighRes(*rec, high);
  EXPECT_EQ(LoadFaxFont(*rec, "LARKFAX.FNT", bytesPerChar, high), 0);
  EXPECT_EQ(ConvertToLkf(*rec, dir + "/t.txt", dir + "/t.lkf"), 0);
  FreeTextConverter(rec);
  TextResult r;
  TLkfFileHeader h;
  EXPECT_EQ(ReadLkfHeader(dir + "/t.lkf", h), 0);
  r.pages = h.PageCount;
  for (int p = 1; p <= r.pages; ++p) {
    Lines lines;
    EXPECT_EQ(DecodePage(dir + "/t.lkf", p, lines), 0);
    r.linesPerPage.push_back(lines.size());
    if (p == 1) r.firstPage = lines;
  }
  return r;
}

bool AnyBlack(const Lines& lines, size_t from, size_t to, int x0, int x1) {
  for (size_t y = from; y < to && y < lines.size(); ++y)
    for (int x = x0; x < x1; ++x)
      if (Px(lines[y], x)) return true;
  return false;
}

std::string Repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\r\n";
  return s;
}

}  // namespace

TEST(TextReader, Paging) {
  struct Case {
    const char* what;
    std::string text;
    int linesPerPage;
    std::vector<size_t> lines;  // scan lines per page (8 per text line)
  } cases[] = {
      {"empty text", "", 60, {1}},
      {"61 lines at 60 per page", Repeat("line", 61), 60, {480, 8}},
      {"60 lines at 60 per page", Repeat("line", 60), 60, {480}},
      {"no limit", Repeat("line", 61), 0, {488}},
      {"form feed", "ABC\fDEF\r\n", 60, {8, 8}},
      {"form feed at the end", "ABC\f\r\n", 60, {8}},
      {"empty line after a form feed is dropped", "ABC\f\r\nDEF\r\n", 60, {8, 8}},
      {"lone LF and CR end lines", "A\nB\rC", 0, {24}},
  };
  for (const auto& c : cases) {
    TextResult r = ConvertText(c.text, c.linesPerPage);
    EXPECT_EQ(r.linesPerPage, c.lines) << c.what;
  }
}

TEST(TextReader, TabsAndLongLines) {
  EXPECT_EQ(ExpandTabs("\tX", 4), "    X");
  EXPECT_EQ(ExpandTabs("ABCDE\tX", 4), "ABCDE   X");
  EXPECT_EQ(ExpandTabs("ABCD\tX", 4), "ABCD    X");
  // Expansion stops at 144 characters.
  EXPECT_EQ(ExpandTabs(std::string(100, '\t'), 8).size(), 144u);
  // A long line is cut to what fits behind the margin: 140 small characters
  // at 1728 pixels; the last of them reaches the line's end.
  TextResult r = ConvertText(std::string(200, 'H') + "\r\n", 0);
  ASSERT_EQ(r.firstPage.size(), 8u);
  EXPECT_TRUE(AnyBlack(r.firstPage, 0, 8, 50 + 139 * 12, 1728));
}

TEST(TextReader, StandardFontAtHighResolution) {
  TextResult r = ConvertText("HH\r\n", 0, 48, true);
  ASSERT_EQ(r.firstPage.size(), 32u);
  EXPECT_TRUE(AnyBlack(r.firstPage, 0, 32, 50, 70));
  EXPECT_TRUE(AnyBlack(r.firstPage, 0, 32, 70, 90));
  EXPECT_FALSE(AnyBlack(r.firstPage, 0, 32, 90, 1728));
}

// The compiled-in font holds exactly what the platform draws for each glyph,
// at normal resolution and, with twice the rows, at high resolution.
TEST(TextReader, FontCellsAreThePlatformsGlyphs) {
  ConverterRec* rec = nullptr;
  ASSERT_EQ(CreateTextConverter(rec), 0);
  struct Font {
    int bpc;
    bool high;
    int width, rows, rowBytes;
  } fonts[] = {{16, false, 12, 8, 2}, {48, false, 20, 16, 3}, {16, true, 12, 16, 2}, {48, true, 20, 32, 3}};
  for (const auto& f : fonts) {
    ASSERT_EQ(LoadFaxFont(*rec, "", f.bpc, f.high), 0);
    ASSERT_EQ(FaxFontHeight(*rec), f.rows);
    int drawn = 0;
    for (int c = 0; c < 256; ++c) {
      std::string want = faxfont::RenderGlyph(f.width, f.rows, f.rowBytes, c);
      std::string got;
      for (int row = 1; row <= f.rows; ++row) {
        std::uint8_t data[8] = {};
        RenderTextRow(*rec, std::string(1, static_cast<char>(c)), row, data);
        got.append(reinterpret_cast<char*>(data), static_cast<size_t>(f.rowBytes));
      }
      ASSERT_EQ(got, want) << "font " << f.width << " x " << f.rows << " char " << c;
      drawn += want.find_first_not_of('\0') != std::string::npos;
    }
    EXPECT_GT(drawn, 90) << f.width;  // the printable characters have pixels
  }
  FreeTextConverter(rec);
}

// Every stroke of a glyph survives in the fax cell: the bars of these
// characters are rows of their own (a run of at least a third of the cell's
// width) and their stems reach over the eighths of the cell's rows given, in
// both fonts at both resolutions. A glyph drawn at another height and
// thinned to the cell loses bars ("+" turns into "I", "E" into a stem).
TEST(TextReader, GlyphStrokesSurviveInTheCell) {
  struct Stroke {
    char c;
    int bars;         // separate groups of bar rows
    bool topBar;      // the glyph's first row of ink is a bar
    int stem;         // eighths of the cell's rows a column of ink reaches over
  } strokes[] = {{'E', 3, true, 5}, {'F', 2, true, 5},  {'T', 1, true, 5},  {'Z', 2, true, 0},
                 {'5', 3, true, 0}, {'+', 1, false, 3}, {'=', 2, true, 0}, {'H', 1, false, 5}};
  ConverterRec* rec = nullptr;
  ASSERT_EQ(CreateTextConverter(rec), 0);
  for (auto [bpc, high] : {std::pair{16, false}, {48, false}, {16, true}, {48, true}}) {
    ASSERT_EQ(LoadFaxFont(*rec, "", bpc, high), 0);
    const int width = FaxFontWidth(*rec), rows = FaxFontHeight(*rec);
    for (const Stroke& s : strokes) {
      std::vector<std::string> glyph;
      for (int row = 1; row <= rows; ++row) {
        std::uint8_t data[8] = {};
        RenderTextRow(*rec, std::string(1, s.c), row, data);
        std::string line;
        for (int x = 0; x < width; ++x) line += (data[x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
        glyph.push_back(line);
      }
      auto longest = [](const std::string& line) {
        size_t best = 0, run = 0;
        for (char ch : line) best = std::max(best, run = ch == '#' ? run + 1 : 0);
        return static_cast<int>(best);
      };
      int bars = 0, stem = 0, firstInk = -1;
      bool prevBar = false;
      for (int r = 0; r < rows; ++r) {
        const bool bar = longest(glyph[r]) >= width / 3;
        bars += bar && !prevBar;
        prevBar = bar;
        if (firstInk < 0 && glyph[r].find('#') != std::string::npos) firstInk = r;
      }
      for (int x = 0; x < width; ++x) {
        std::string column;
        for (const std::string& line : glyph) column += line[static_cast<size_t>(x)];
        stem = std::max(stem, longest(column));
      }
      std::string picture;
      for (const std::string& line : glyph) picture += "\n" + line;
      EXPECT_EQ(bars, s.bars) << s.c << " in the " << width << " x " << rows << " font:" << picture;
      ASSERT_GE(firstInk, 0) << s.c;
      EXPECT_EQ(longest(glyph[static_cast<size_t>(firstInk)]) >= width / 3, s.topBar) << s.c << picture;
      EXPECT_GE(stem * 8, rows * s.stem) << s.c << " in the " << width << " x " << rows << " font:" << picture;
    }
  }
  FreeTextConverter(rec);
}
