// The rich-text kit's document: paragraphs of runs with character
// attributes, page breaks and fields, in code page 1252.
//
// Positions count units: one per character, one per field, and one between
// two paragraphs. Position 0 is the start of the document.
#pragma once

#include "win32.h"

#include <functional>
#include <string>
#include <vector>

namespace richtext {

enum class TAlign { Left, Center, Right, Justify };

struct TCharAttr {
  std::string Face = "Arial";
  int HalfPoints = 20;  // 10 pt
  bool Bold = false, Italic = false, Underline = false;
  COLORREF Color = 0;   // 0 is black (the automatic colour)
  bool operator==(const TCharAttr& o) const {
    return Face == o.Face && HalfPoints == o.HalfPoints && Bold == o.Bold && Italic == o.Italic &&
           Underline == o.Underline && Color == o.Color;
  }
  bool operator!=(const TCharAttr& o) const { return !(*this == o); }
};

// Paragraph measures are twips (1/1440 inch). LineHeight 0 is automatic,
// above 0 at least that much, below 0 exactly its magnitude.
struct TParaAttr {
  int FirstIndent = 0, LeftIndent = 0, RightIndent = 0;
  int SpaceBefore = 0, SpaceAfter = 0, LineHeight = 0;
  TAlign Align = TAlign::Left;
  bool operator==(const TParaAttr& o) const {
    return FirstIndent == o.FirstIndent && LeftIndent == o.LeftIndent && RightIndent == o.RightIndent &&
           SpaceBefore == o.SpaceBefore && SpaceAfter == o.SpaceAfter && LineHeight == o.LineHeight &&
           Align == o.Align;
  }
};

// A field: one unit for the caret and for deletion, drawn as its text.
constexpr COLORREF kFieldColor = RGB(255, 0, 0);
struct TTextField {
  char Marker = '*';
  int Tag = 0;
};

struct TRun {
  TCharAttr Attr;
  std::string Text;  // for a field: its visible text
  bool IsField = false;
  TTextField Field;
  int Units() const { return IsField ? 1 : static_cast<int>(Text.size()); }
};

struct TParagraph {
  TParaAttr Attr;
  std::vector<TRun> Runs;
  bool PageBreakBefore = false;
  TCharAttr EndAttr;  // the attributes an empty paragraph types with
  int Units() const;
};

// Page size and margins in twips.
struct TPageSetup {
  int Width = 12240, Height = 15840;
  int Left = 1800, Top = 1440, Right = 1800, Bottom = 1440;
  bool operator==(const TPageSetup& o) const {
    return Width == o.Width && Height == o.Height && Left == o.Left && Top == o.Top && Right == o.Right &&
           Bottom == o.Bottom;
  }
};

class TRichDocument {
 public:
  TRichDocument();
  void Clear();
  const std::vector<TParagraph>& Paragraphs() const { return paras_; }
  std::vector<TParagraph>& Paragraphs() { return paras_; }
  TPageSetup Page;

  // Units of the whole document (paragraph separators included).
  int Length() const;
  // Paragraph and unit offset inside it of a position (clamped).
  void Locate(int pos, int& para, int& offset) const;
  int PositionOf(int para, int offset) const;
  // The text, paragraphs joined by `separator`, fields as their text.
  std::string Text(const std::string& separator = "\r\n") const;
  bool IsEmpty() const { return paras_.size() == 1 && paras_[0].Runs.empty(); }

  // The attributes the unit before `pos` has (the paragraph's own at its
  // start), the ones typing at `pos` continues.
  TCharAttr AttrAt(int pos) const;
  // Inserts plain text (no line ends) with the attributes; returns the
  // position after it.
  int InsertText(int pos, const std::string& text, const TCharAttr& attr);
  int InsertField(int pos, const TTextField& field, const std::string& visible, const TCharAttr& attr);
  // Ends the paragraph at `pos`; the new paragraph keeps the attributes.
  int SplitParagraph(int pos, bool pageBreak = false);
  // Removes the units from `from` to `to` (paragraph ends join paragraphs).
  void Delete(int from, int to);
  // Sets character attributes of a range through `change`.
  void ChangeAttr(int from, int to, const std::function<void(TCharAttr&)>& change);
  void ChangeParaAttr(int from, int to, const std::function<void(TParaAttr&)>& change);
  // The run holding the unit at `pos` or null (paragraph end).
  const TRun* RunAt(int pos, int* offsetInRun = nullptr) const;
  // Walks every field in order; the callback may change the visible text.
  void ForEachField(const std::function<void(TRun&)>& fn);
  // Joins neighbouring text runs of equal attributes.
  void Normalize();

 private:
  std::vector<TParagraph> paras_;
  // Splits the run at `offset` of paragraph `p`; index of the run that
  // starts there.
  size_t SplitRunAt(TParagraph& p, int offset);
};

// Words for the spell walk: letters (code page 1252 letters included) and
// apostrophes between letters. Finds the first word starting at or after
// `pos`; false when there is none.
bool NextWord(const TRichDocument& doc, int pos, int& start, int& end, std::string& word);
// Replaces a range of text by `text`, keeping the attributes of its first unit.
int ReplaceText(TRichDocument& doc, int from, int to, const std::string& text);

// RTF both ways. Reading goes as far as the input is sound and never fails;
// unknown destinations are skipped.
std::string SaveRtf(const TRichDocument& doc);
void LoadRtf(TRichDocument& doc, const std::string& rtf);
bool LoadRtfFile(TRichDocument& doc, const std::string& file);
bool SaveRtfFile(const TRichDocument& doc, const std::string& file);

}  // namespace richtext
