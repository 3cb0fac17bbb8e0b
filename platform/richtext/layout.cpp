// Layout and painting of the rich-text document.
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace richtext {

namespace {

// Breaks a document into lines and pages measured in twips, then paints one page at a given scale.
// TTwipsMetrics supplies widths and heights from fonts sized in twips, so line breaks do not
// depend on the painting scale. TRichLayout::Build must run first; it keeps pointers to the
// document and the metrics, so both must outlive the layout, and an edited document must be built
// again. PaintPage asks UnitEdges for horizontal places and scales them only when drawing.
constexpr int kTabTwips = 720;

// Colour is left out because it does not affect the font; anything LogFont comes to use must be
// added here, or different fonts would share a cache entry.
std::string Key(const TCharAttr& a) {
  return a.Face + "|" + std::to_string(a.HalfPoints) + (a.Bold ? "b" : "") + (a.Italic ? "i" : "") +
         (a.Underline ? "u" : "");
}

LOGFONTA LogFont(const TCharAttr& a, int height) {
  LOGFONTA lf{};
  // A negative height asks GDI for character height rather than cell height; zero would select a
  // default size, hence the minimum of 1.
  lf.lfHeight = -std::max(height, 1);
  lf.lfWeight = a.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = a.Italic;
  lf.lfUnderline = a.Underline;
  lf.lfCharSet = ANSI_CHARSET;
  std::strncpy(lf.lfFaceName, a.Face.c_str(), sizeof lf.lfFaceName - 1);
  return lf;
}

// The run pointer leads into the paragraph's own runs and holds only while they are unchanged.
struct Unit {
  const TRun* run;
  unsigned char c;  // 0 for a field
};

std::vector<Unit> Flatten(const TParagraph& p) {
  std::vector<Unit> u;
  for (const TRun& r : p.Runs) {
    if (r.IsField) {
      u.push_back({&r, 0});
    } else {
      for (char c : r.Text) u.push_back({&r, static_cast<unsigned char>(c)});
    }
  }
  return u;
}

}  // namespace

TTwipsMetrics::TTwipsMetrics() { dc_ = CreateCompatibleDC(0); }

TTwipsMetrics::~TTwipsMetrics() {
  for (auto& e : cache_) DeleteObject(e.second->font);
  for (auto& e : scaled_) DeleteObject(e.second);
  DeleteDC(dc_);
}

// Measures each font once, at one logical unit per twip: 24 half-points (12 points) become a
// height of 240.
TTwipsMetrics::Entry& TTwipsMetrics::Get(const TCharAttr& a) {
  auto& slot = cache_[Key(a)];
  if (slot) return *slot;
  slot = std::make_unique<Entry>();
  LOGFONTA lf = LogFont(a, a.HalfPoints * 10);
  slot->font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc_, slot->font);
  GetCharWidthA(dc_, 0, 255, slot->widths);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc_, &tm);
  slot->ascent = tm.tmAscent;
  slot->descent = tm.tmDescent;
  // The font must be deselected, or the destructor could not delete it while the device context
  // holds it.
  SelectObject(dc_, old);
  return *slot;
}

int TTwipsMetrics::CharWidth(const TCharAttr& a, unsigned char c) { return Get(a).widths[c]; }
int TTwipsMetrics::Ascent(const TCharAttr& a) { return Get(a).ascent; }
int TTwipsMetrics::Descent(const TCharAttr& a) { return Get(a).descent; }

// The cache owns the returned font, so callers must not delete it. The rounded height is part of
// the key: 24 half-points at 1/15 pixel per twip give 16, and scales rounding alike share a font.
HFONT TTwipsMetrics::Font(const TCharAttr& a, double pixelsPerTwip) {
  int h = static_cast<int>(std::lround(a.HalfPoints * 10 * pixelsPerTwip));
  std::string k = Key(a) + "@" + std::to_string(h);
  HFONT& f = scaled_[k];
  if (!f) {
    LOGFONTA lf = LogFont(a, h);
    f = CreateFontIndirectA(&lf);
  }
  return f;
}

void TRichLayout::Build(const TRichDocument& doc, TTwipsMetrics& m, bool wordWrap) {
  doc_ = &doc;
  metrics_ = &m;
  lines_.clear();
  pageFirstLine_.assign(1, 0);
  paraStart_.clear();
  const TPageSetup& pg = doc.Page;
  textWidth_ = std::max(pg.Width - pg.Left - pg.Right, 144);
  textHeight_ = std::max(pg.Height - pg.Top - pg.Bottom, 144);
  int page = 0, y = 0, pos = 0;
  bool pageHasLines = false;
  const auto& paras = doc.Paragraphs();
  for (size_t pi = 0; pi < paras.size(); ++pi) {
    const TParagraph& p = paras[pi];
    paraStart_.push_back(pos);
    pos += p.Units() + 1;
    // A break before the first line of a page adds nothing, so no blank page arises.
    if (p.PageBreakBefore && pageHasLines) {
      ++page;
      y = 0;
      pageHasLines = false;
      pageFirstLine_.push_back(static_cast<int>(lines_.size()));
    }
    std::vector<Unit> units = Flatten(p);
    std::vector<int> widths(units.size());
    int n = static_cast<int>(units.size());
    auto width = [&](int i, int at) {
      const Unit& u = units[static_cast<size_t>(i)];
      // A tab runs to the next multiple of 720, counted with the indent: at 1000 it is 440 wide,
      // at exactly 720 a full 720.
      if (!u.run->IsField && u.c == '\t') return ((at / kTabTwips) + 1) * kTabTwips - at;
      if (u.run->IsField) {
        int w = 0;
        for (unsigned char c : u.run->Text) w += m.CharWidth(u.run->Attr, c);
        return w;
      }
      return m.CharWidth(u.run->Attr, u.c);
    };
    int start = 0;
    bool first = true;
    // The body runs at least once, so an empty paragraph still gets a line.
    do {
      int x0 = p.Attr.LeftIndent + (first ? p.Attr.FirstIndent : 0);
      int avail = textWidth_ - x0 - p.Attr.RightIndent;
      int x = 0, lastBreak = -1, i = start;
      while (i < n) {
        int w = width(i, x0 + x);
        bool blank = !units[static_cast<size_t>(i)].run->IsField &&
                     (units[static_cast<size_t>(i)].c == ' ' || units[static_cast<size_t>(i)].c == '\t');
        // Blanks never wrap, and i > start leaves at least one unit on each line, so the loop
        // advances even when a unit is wider than the room. A word with no break before it on the
        // line is cut where the room ends.
        if (wordWrap && !blank && x + w > avail && i > start) {
          if (lastBreak > start) i = lastBreak;
          break;
        }
        widths[static_cast<size_t>(i)] = w;
        x += w;
        if (blank) lastBreak = i + 1;
        ++i;
      }
      TLine ln;
      ln.Para = static_cast<int>(pi);
      ln.Start = start;
      ln.End = i;
      // Trailing blanks hang past the edge; they do not count.
      int visEnd = i;
      while (visEnd > start && !units[static_cast<size_t>(visEnd - 1)].run->IsField &&
             units[static_cast<size_t>(visEnd - 1)].c == ' ')
        --visEnd;
      int asc = 0, desc = 0;
      for (int k = start; k < i; ++k) {
        const TCharAttr& a = units[static_cast<size_t>(k)].run->Attr;
        asc = std::max(asc, m.Ascent(a));
        desc = std::max(desc, m.Descent(a));
        if (k < visEnd) ln.Width += widths[static_cast<size_t>(k)];
        if (k < visEnd && !units[static_cast<size_t>(k)].run->IsField && units[static_cast<size_t>(k)].c == ' ')
          ++ln.Spaces;
      }
      // No units to measure: the line takes its height from the paragraph's own attributes.
      if (start == i) {
        const TCharAttr& a = p.Runs.empty() ? p.EndAttr : p.Runs.back().Attr;
        asc = m.Ascent(a);
        desc = m.Descent(a);
      }
      ln.Ascent = asc;
      ln.Height = asc + desc;
      // Positive is a minimum height, negative an exact one, zero the natural height. For an exact
      // height the ascent is scaled before Height is overwritten: ascent 200, descent 50 and -300
      // give 200 * 300 / 250 = 240.
      if (p.Attr.LineHeight > 0) {
        ln.Height = std::max(ln.Height, p.Attr.LineHeight);
      } else if (p.Attr.LineHeight < 0) {
        ln.Ascent = asc * -p.Attr.LineHeight / std::max(ln.Height, 1);
        ln.Height = -p.Attr.LineHeight;
      }
      ln.LastOfPara = i >= n;
      int room = avail - ln.Width;
      ln.X = x0;
      switch (p.Attr.Align) {
        case TAlign::Center:
          ln.X += room / 2;
          break;
        case TAlign::Right:
          ln.X += room;
          break;
        case TAlign::Justify:
          if (!ln.LastOfPara && wordWrap && room > 0) ln.Extra = room;
          break;
        case TAlign::Left:
          break;
      }
      int top = y + (first ? p.Attr.SpaceBefore : 0);
      // A line taller than the page stays on an empty one instead of moving on forever. A line
      // moved to a new page starts at 0, losing its SpaceBefore.
      if (top + ln.Height > textHeight_ && pageHasLines) {
        ++page;
        pageFirstLine_.push_back(static_cast<int>(lines_.size()));
        top = 0;
      }
      ln.Y = top;
      ln.Page = page;
      y = top + ln.Height + (ln.LastOfPara ? p.Attr.SpaceAfter : 0);
      pageHasLines = true;
      lines_.push_back(ln);
      first = false;
      start = i;
    } while (start < n);
  }
}

int TRichLayout::PageStart(int page) const {
  if (page < 0 || page >= PageCount()) return -1;
  const TLine& ln = lines_[static_cast<size_t>(pageFirstLine_[static_cast<size_t>(page)])];
  return paraStart_[static_cast<size_t>(ln.Para)] + ln.Start;
}

// The last line starting at or before the position wins, so a position at a wrap belongs to the
// lower line.
int TRichLayout::LineOf(int pos) const {
  int best = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    int s = paraStart_[static_cast<size_t>(lines_[i].Para)] + lines_[i].Start;
    if (s <= pos) best = static_cast<int>(i);
  }
  return best;
}

int TRichLayout::PageOf(int pos) const { return lines_.empty() ? 0 : lines_[static_cast<size_t>(LineOf(pos))].Page; }

// Returns one edge more than the line has units: entry k is the left edge of unit Start + k, and
// the last is the line's right end.
std::vector<int> TRichLayout::UnitEdges(const TLine& line) const {
  const TParagraph& p = doc_->Paragraphs()[static_cast<size_t>(line.Para)];
  std::vector<Unit> units = Flatten(p);
  std::vector<int> edges;
  int x = line.X, spacesSeen = 0;
  edges.push_back(x);
  for (int k = line.Start; k < line.End; ++k) {
    const Unit& u = units[static_cast<size_t>(k)];
    int w;
    if (u.run->IsField) {
      w = 0;
      for (unsigned char c : u.run->Text) w += metrics_->CharWidth(u.run->Attr, c);
    } else if (u.c == '\t') {
      w = ((x / kTabTwips) + 1) * kTabTwips - x;
    } else {
      w = metrics_->CharWidth(u.run->Attr, u.c);
      // Spaces leaves out trailing blanks, so these get no share. An Extra of 10 over 4 blanks
      // adds 3, 3, 2 and 2.
      if (u.c == ' ' && line.Extra && line.Spaces && spacesSeen < line.Spaces) {
        // Spread the justification room over the blanks, the remainder first.
        w += line.Extra / line.Spaces + (spacesSeen < line.Extra % line.Spaces ? 1 : 0);
        ++spacesSeen;
      }
    }
    x += w;
    edges.push_back(x);
  }
  return edges;
}

// Paints the page holding start and returns the first position of the next page, or 0 after the
// last, so a caller can print page by page.
int PaintPage(const TRichDocument& doc, const TRichLayout& layout, TTwipsMetrics& metrics, HDC dc, const RECT& r,
              int start, double s) {
  if (layout.lines_.empty()) return 0;
  int page = layout.PageOf(start);
  int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE);
  auto px = [s](int twips) { return static_cast<int>(std::lround(twips * s)); };
  for (const TLine& ln : layout.lines_) {
    if (ln.Page != page) continue;
    // Lines on a page run downwards, so the first one below the rectangle ends the work.
    if (r.top + px(ln.Y) >= r.bottom) break;  // below the rectangle: not drawn
    const TParagraph& p = doc.Paragraphs()[static_cast<size_t>(ln.Para)];
    std::vector<Unit> units = Flatten(p);
    std::vector<int> edges = layout.UnitEdges(ln);
    int base = r.top + px(ln.Y + ln.Ascent);
    int k = ln.Start;
    while (k < ln.End) {
      const TRun* run = units[static_cast<size_t>(k)].run;
      int e = k + 1;
      if (!run->IsField)
        while (e < ln.End && units[static_cast<size_t>(e)].run == run) ++e;
      SelectObject(dc, metrics.Font(run->Attr, s));
      SetTextColor(dc, run->Attr.Color);
      int x = r.left + px(edges[static_cast<size_t>(k - ln.Start)]);
      if (run->IsField) {
        TextOutA(dc, x, base, run->Text.c_str(), static_cast<int>(run->Text.size()));
      } else {
        std::string text;
        std::vector<int> dx;
        for (int i = k; i < e; ++i) {
          unsigned char c = units[static_cast<size_t>(i)].c;
          text += static_cast<char>(c == '\t' ? ' ' : c);
          // Differences of rounded edges keep rounding errors from adding up: three widths of 10
          // at scale 0.25 give 3, 2, 3, ending at 8, where rounding each width would end at 9.
          dx.push_back(px(edges[static_cast<size_t>(i + 1 - ln.Start)]) - px(edges[static_cast<size_t>(i - ln.Start)]));
        }
        ExtTextOutA(dc, x, base, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), dx.data());
      }
      k = e;
    }
  }
  // Puts back the caller's font, colours, alignment and clipping, and so leaves none of the cached
  // fonts selected.
  RestoreDC(dc, saved);
  return page + 1 < layout.PageCount() ? layout.PageStart(page + 1) : 0;
}

}  // namespace richtext
