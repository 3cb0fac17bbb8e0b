// Layout of a rich-text document in twips with the platform's fonts:
// lines broken where the font metrics put them (or only at paragraph ends
// without word wrap), pages of the document's size and margins, a page
// ending before a page break. Painting draws one page into a canvas
// rectangle at a scale.
#pragma once

#include "richtext.h"

#include <map>
#include <memory>
#include <vector>

namespace richtext {

// Text measures in twips: fonts are made at 1440 pixels per inch.
class TTwipsMetrics {
 public:
  TTwipsMetrics();
  ~TTwipsMetrics();
  TTwipsMetrics(const TTwipsMetrics&) = delete;
  TTwipsMetrics& operator=(const TTwipsMetrics&) = delete;
  int CharWidth(const TCharAttr& a, unsigned char c);
  int Ascent(const TCharAttr& a);
  int Descent(const TCharAttr& a);
  // A font of the attributes at `pixelsPerTwip` (kept in a cache).
  HFONT Font(const TCharAttr& a, double pixelsPerTwip);

 private:
  struct Entry {
    HFONT font = 0;
    int widths[256] = {};
    int ascent = 0, descent = 0;
  };
  Entry& Get(const TCharAttr& a);
  HDC dc_ = 0;
  std::map<std::string, std::unique_ptr<Entry>> cache_;
  std::map<std::string, HFONT> scaled_;
};

// One laid out line: units [Start, End) of paragraph Para.
struct TLine {
  int Para = 0, Start = 0, End = 0;
  int Page = 0;
  int Y = 0;          // top of the line inside the page's text area
  int Height = 0, Ascent = 0;
  int X = 0;          // left edge of the text inside the text area
  int Width = 0;      // width of the text (trailing blanks left out)
  int Spaces = 0;     // blanks inside the line (justification)
  int Extra = 0;      // room justification spreads over the blanks
  bool LastOfPara = false;
};

class TRichLayout {
 public:
  void Build(const TRichDocument& doc, TTwipsMetrics& metrics, bool wordWrap);
  const std::vector<TLine>& Lines() const { return lines_; }
  int PageCount() const { return static_cast<int>(pageFirstLine_.size()); }
  // Position where page `page` (from 0) starts.
  int PageStart(int page) const;
  // The page that holds position `pos`.
  int PageOf(int pos) const;
  int LineOf(int pos) const;
  // Position of each unit's left edge in a line (End - Start + 1 values,
  // twips inside the text area, alignment included).
  std::vector<int> UnitEdges(const TLine& line) const;
  int TextWidth() const { return textWidth_; }
  int TextHeight() const { return textHeight_; }

 private:
  friend int PaintPage(const TRichDocument&, const TRichLayout&, TTwipsMetrics&, HDC, const RECT&, int, double);
  const TRichDocument* doc_ = nullptr;
  TTwipsMetrics* metrics_ = nullptr;
  std::vector<TLine> lines_;
  std::vector<int> pageFirstLine_;
  std::vector<int> paraStart_;
  int textWidth_ = 0, textHeight_ = 0;
};

// Paints the page that holds position `start` into `r` of the canvas (the
// page's text area at the rectangle's top left, `pixelsPerTwip` device pixels
// per twip, clipped to the rectangle); returns the position where the next
// page starts, or 0 when this was the last page.
int PaintPage(const TRichDocument& doc, const TRichLayout& layout, TTwipsMetrics& metrics, HDC dc, const RECT& r,
              int start, double pixelsPerTwip);

}  // namespace richtext
