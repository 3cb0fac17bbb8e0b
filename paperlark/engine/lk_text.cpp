// The text reader: renders a plain text file into fax scan lines with the
// built-in fixed-pitch fax font, paging at form feeds and LinesPerPage.
#include "lk_readers.h"

#include <cstring>
#include <new>

namespace lark {
namespace {

// Turns a text file into scan lines, one pixel row per call. When CurrentRow is 0, ReadTextLine
// takes a text line through NextTextLine; it then draws rows 1 to CharHeight of it with
// RenderTextRow. At a form feed or a full page it reports the end of the page instead, and the
// line already taken waits in LineText for the following call. The font must be loaded before
// lines are read, since the glyph size decides the row count and how many characters fit. Opening
// a file resets the reading state but keeps the font, tab stop and lines per page.
constexpr int kFontArea = 24576;  // 256 glyphs of at most 96 bytes
constexpr int kTextBuffer = 8192;
// The resource: the small and the standard font drawn for normal
// resolution, then both drawn for fine resolution (twice the rows).
constexpr int kResourceSize = 49152, kStandardOffset = 4096, kFineOffset = 16384, kFineStandardOffset = 24576;

struct TextReaderRec {
  bool FontLoaded = false;
  std::uint8_t* FontData = nullptr;
  std::uint8_t* TextBuffer = nullptr;
  int TabStop = 4;
  // 0 sets no limit, which leaves form feeds as the only page breaks.
  int LinesPerPage = 0;
  HANDLE TextFile = INVALID_HANDLE_VALUE;
  int BufFill = 0, BufPos = 0;
  bool FileEnded = false;  // nothing left past the buffer
  int BytesPerChar = 0, CharWidth = 0, BytesPerRow = 0, CharHeight = 0;
  int PageLineCount = 0;
  // The row of LineText to draw next, from 1; 0 asks for a new text line.
  int CurrentRow = 0;
  std::string LineText;
  std::string PendingText;
  // Kept apart from PendingText because a form feed at the end of a line leaves that text empty
  // and must still break the page.
  bool PendingBreak = false;
};

TextReaderRec& Reader(ConverterRec& rec) { return *static_cast<TextReaderRec*>(rec.ReaderData); }

// Takes a half-built record too, as deleting a null buffer does nothing. The text file is left for
// the caller to close.
void FreeReader(TextReaderRec* r) {
  if (!r) return;
  delete[] r->FontData;
  delete[] r->TextBuffer;
  delete r;
}

// ---- buffered text file ----------------------------------------------------
int FillBuffer(TextReaderRec& r) {
  int n = ReadSome(r.TextFile, r.TextBuffer, kTextBuffer);
  if (n < 0) return n;
  r.BufFill = n;
  r.BufPos = 0;
  // Only a read of 0 bytes marks the end; a short read just leaves a smaller buffer.
  if (n == 0) r.FileEnded = true;
  return 0;
}

int AtEof(TextReaderRec& r, bool& eof) {
  if (r.BufPos < r.BufFill) return eof = false, 0;
  if (r.FileEnded) return eof = true, 0;
  int e = FillBuffer(r);
  // After a read error eof comes out true as well, so callers must test the result before they
  // look at eof.
  eof = r.BufPos >= r.BufFill;
  return e;
}

// One text line up to CR LF, LF or CR; at most 144 characters are kept.
int ReadTextFileLine(TextReaderRec& r, std::string& line) {
  line.clear();
  for (;;) {
    bool eof;
    int e = AtEof(r, eof);
    if (e < 0) return e;
    if (eof) return 0;
    char c = static_cast<char>(r.TextBuffer[r.BufPos++]);
    if (c == '\n') return 0;
    if (c == '\r') {
      // The LF of a CR LF pair may be the first byte of the next buffer, so AtEof gets the chance
      // to refill before the peek.
      if ((e = AtEof(r, eof)) < 0) return e;
      if (!eof && r.TextBuffer[r.BufPos] == '\n') ++r.BufPos;
      return 0;
    }
    // Further characters are read and dropped, so the rest of an overlong line does not turn up as
    // a line of its own.
    if (line.size() < kMaxTextLine) line += c;
  }
}

int OpenTextSource(ConverterRec& rec, const std::string& fileName) {
  TextReaderRec& r = Reader(rec);
  int e = OpenForRead(fileName, r.TextFile);
  if (e < 0) return e;
  long long size = FileSizeOf(r.TextFile);
  if (size < 0) {
    CloseHandle(r.TextFile);
    r.TextFile = INVALID_HANDLE_VALUE;
    return ecReadPastEnd;
  }
  rec.BytesToRead = static_cast<std::uint32_t>(size);
  r.BufFill = r.BufPos = 0;
  r.FileEnded = false;
  r.PageLineCount = 0;
  r.CurrentRow = 0;
  r.LineText.clear();
  r.PendingText.clear();
  r.PendingBreak = false;
  return 0;
}

void CloseTextSource(ConverterRec& rec) {
  TextReaderRec& r = Reader(rec);
  if (r.TextFile != INVALID_HANDLE_VALUE) CloseHandle(r.TextFile);
  r.TextFile = INVALID_HANDLE_VALUE;
}

// Takes the next text line into LineText; sets `followsBreak` for the text
// after a form feed.
int NextTextLine(ConverterRec& rec, bool& followsBreak) {
  TextReaderRec& r = Reader(rec);
  std::string line;
  followsBreak = false;
  if (r.PendingBreak) {
    line = r.PendingText;
    r.PendingText.clear();
    r.PendingBreak = false;
    followsBreak = true;
  } else {
    int e = ReadTextFileLine(r, line);
    if (e < 0) return e;
    // The 2 stands for CR LF, which not every line has: a 3-byte file holding just "abc" would
    // count 5, so the sum is capped at BytesToRead.
    std::uint64_t read = rec.BytesRead + line.size() + 2;
    rec.BytesRead = static_cast<std::uint32_t>(read > rec.BytesToRead ? rec.BytesToRead : read);
  }
  size_t ff = line.find('\x0C');
  // Only the first form feed is split off; later ones stay in PendingText and are found when that
  // text is taken. AAA, form feed, BBB gives AAA now and BBB after the page break.
  if (ff != std::string::npos) {
    r.PendingText = line.substr(ff + 1);
    line.erase(ff);
    r.PendingBreak = true;
  }
  r.CurrentRow = 1;
  r.LineText = ExpandTabs(line, r.TabStop);
  // Whole columns between the margin and the right edge: width 1728, margin 60 and 20-pixel glyphs
  // give 86 - 3 = 83 characters. What does not fit is cut, not wrapped.
  int fit = r.CharWidth ? rec.Width / r.CharWidth - rec.LeftMargin / r.CharWidth : 0;
  if (fit < 0) fit = 0;
  if (r.LineText.size() > static_cast<size_t>(fit)) r.LineText.resize(static_cast<size_t>(fit));
  return 0;
}

int ReadTextLine(ConverterRec& rec, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
  TextReaderRec& r = Reader(rec);
  if (!r.FontLoaded) return ecFontFileNotFound;
  if (r.CurrentRow == 0) {
    bool eof;
    int e = AtEof(r, eof);
    if (e < 0) return e;
    // Text held back after a form feed must still come out once the file itself is used up.
    if (eof && r.PendingText.empty() && !r.PendingBreak) {
      // Even an empty text gives a page with one blank line.
      endOfPage = rec.CurrLine != 1;
      morePages = false;
      len = endOfPage ? 0 : rec.Width / 8;
      return 0;
    }
    bool followsBreak;
    if ((e = NextTextLine(rec, followsBreak)) < 0) return e;
    r.PageLineCount += 1;
    if (followsBreak || (r.LinesPerPage != 0 && r.PageLineCount > r.LinesPerPage)) {
      r.PageLineCount = 1;
      endOfPage = true;
      // With nothing after the form feed on its line, no blank line is drawn for it on the new
      // page.
      if (followsBreak && r.LineText.empty()) r.CurrentRow = 0;
      if ((e = AtEof(r, eof)) < 0) return e;
      morePages = r.CurrentRow != 0 || !eof || !r.PendingText.empty() || r.PendingBreak;
      return 0;
    }
  }
  len = static_cast<int>((r.LineText.size() * static_cast<size_t>(r.CharWidth) + 7) / 8);
  RenderTextRow(rec, r.LineText, r.CurrentRow, data);
  // Going back to 0 after the last row makes the next call take a new text line.
  r.CurrentRow = r.CurrentRow >= r.CharHeight ? 0 : r.CurrentRow + 1;
  endOfPage = false;
  morePages = true;
  return 0;
}

}  // namespace

int CreateTextConverter(ConverterRec*& rec) {
  rec = nullptr;
  auto* r = new (std::nothrow) TextReaderRec;
  if (!r) return ecOutOfMemory;
  r->FontData = new (std::nothrow) std::uint8_t[kFontArea]();
  r->TextBuffer = new (std::nothrow) std::uint8_t[kTextBuffer];
  int e = r->FontData && r->TextBuffer ? 0 : ecOutOfMemory;
  if (e == 0) e = CreateConverter(rec, r, ReadTextLine, OpenTextSource, CloseTextSource, "TXT");
  // The record belongs to this function until CreateConverter succeeds.
  if (e < 0) FreeReader(r);
  return e;
}

void FreeTextConverter(ConverterRec*& rec) {
  if (!rec) return;
  auto* r = static_cast<TextReaderRec*>(rec->ReaderData);
  if (r && r->TextFile != INVALID_HANDLE_VALUE) CloseHandle(r->TextFile);
  FreeReader(r);
  FreeConverter(rec);
}

void SetTextTabStop(ConverterRec& rec, int n) {
  // 0 keeps the current tab stop; a negative one makes ExpandTabs drop tabs.
  if (n != 0) Reader(rec).TabStop = n;
}

void SetTextLinesPerPage(ConverterRec& rec, int n) { Reader(rec).LinesPerPage = n < 0 ? 0 : n; }

int LoadFaxFont(ConverterRec& rec, const std::string&, int bytesPerChar, bool highRes) {
  TextReaderRec& r = Reader(rec);
  HRSRC res = FindResource(EngineInstance(), "FAXFONT", "LARKFAXFONT");
  const std::uint8_t* font = res ? static_cast<const std::uint8_t*>(LockResource(LoadResource(EngineInstance(), res))) : nullptr;
  if (!font || SizeofResource(EngineInstance(), res) != kResourceSize) return ecFontFileNotFound;
  bool standard = bytesPerChar == 48;
  // At high resolution the glyphs have twice the rows, drawn for that
  // resolution: the same size on paper, every row of the face its own.
  r.CharWidth = standard ? 20 : 12;
  r.CharHeight = (standard ? 16 : 8) * (highRes ? 2 : 1);
  r.BytesPerRow = standard ? 3 : 2;
  r.BytesPerChar = r.CharHeight * r.BytesPerRow;
  // The four fonts have 256 glyphs of 16, 48, 32 and 96 bytes, that is 4096, 12288, 8192 and 24576
  // bytes. They add up to the 49152 checked above, which keeps the copy inside the resource.
  const int offset = highRes ? (standard ? kFineStandardOffset : kFineOffset) : (standard ? kStandardOffset : 0);
  std::memcpy(r.FontData, font + offset, static_cast<size_t>(256 * r.BytesPerChar));
  r.FontLoaded = true;
  return 0;
}

int FaxFontHeight(ConverterRec& rec) { return Reader(rec).CharHeight; }
int FaxFontWidth(ConverterRec& rec) { return Reader(rec).CharWidth; }

// Glyph bits are ORed in, so data must arrive zeroed and with a byte to spare: the second 12-pixel
// glyph starts at bit 12, is shifted by 4 and touches bytes 1 to 3, though the text's 24 bits end
// with byte 2.
void RenderTextRow(ConverterRec& rec, const std::string& text, int row, std::uint8_t* data) {
  TextReaderRec& r = Reader(rec);
  if (row < 1 || row > r.CharHeight) return;
  int bit = 0;
  for (unsigned char c : text) {
    const std::uint8_t* glyph = r.FontData + c * r.BytesPerChar + (row - 1) * r.BytesPerRow;
    int shift = bit % 8;
    std::uint8_t* d = data + bit / 8;
    for (int i = 0; i < r.BytesPerRow; ++i) {
      d[i] = static_cast<std::uint8_t>(d[i] | (glyph[i] >> shift));
      if (shift) d[i + 1] = static_cast<std::uint8_t>(d[i + 1] | (glyph[i] << (8 - shift)));
    }
    bit += r.CharWidth;
  }
}

std::string ExpandTabs(const std::string& source, int tabStop, size_t maxLen) {
  std::string out;
  for (char c : source) {
    if (out.size() >= maxLen) break;
    if (c != '\t') {
      out += c;
      continue;
    }
    // From here a tab gives at least one blank: with a stop of 4 it adds 2 blanks after 2
    // characters and 4 after 4.
    if (tabStop <= 0) continue;
    do out += ' ';
    while (out.size() % static_cast<size_t>(tabStop) != 0 && out.size() < maxLen);
  }
  if (out.size() > maxLen) out.resize(maxLen);
  return out;
}

}  // namespace lark
