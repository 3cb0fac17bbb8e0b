// RTF in and out for the rich-text document. The writer emits what the model
// holds; the reader takes any RTF, keeps what the model can hold, skips
// destinations it does not know, and stops at what is no longer sound.
#include "richtext.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace richtext {

namespace {

constexpr int kMaxDepth = 200;
// Code page 1252's 0x80-0x9F as Unicode; 0 where the page has no character.
constexpr unsigned short kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Returns the code page 1252 byte for a Unicode value, or -1 if the page has none. ASCII and
// 0xA0-0xFF map to themselves; the rest is looked up, so 8217 (0x2019) is found at index 18 and
// gives 0x92.
int ToCp1252(long u) {
  if (u < 0) u += 65536;  // \u takes a signed 16-bit number
  if ((u >= 0 && u < 0x80) || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] && kCp1252High[i] == u) return 0x80 + i;
  return -1;
}

// Field instruction of our own fields: "KOVFIELD <tag> <marker>".
const char* const kFieldWord = "KOVFIELD";

// ---- writer ----------------------------------------------------------------

void Escape(std::string& out, const std::string& text) {
  // The loop variable must be unsigned: as a signed char, a byte such as 0xE9 would be negative
  // and would not come out as \'e9.
  for (unsigned char c : text) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x80 || c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\'%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
}

// Collects the fonts and colours while the body is written and hands out their table numbers. A
// number is a position in the vector, so entries must not be moved or removed once given out.
struct Tables {
  std::vector<std::string> fonts;
  std::vector<COLORREF> colors;  // index 0 stands for the automatic colour
  int Font(const std::string& f) {
    auto it = std::find(fonts.begin(), fonts.end(), f);
    if (it != fonts.end()) return static_cast<int>(it - fonts.begin());
    fonts.push_back(f);
    return static_cast<int>(fonts.size()) - 1;
  }
  int Color(COLORREF c) {
    if (c == 0) return 0;
    // The search starts past slot 0, so colors must already hold that entry; SaveRtf pushes it
    // before any call.
    auto it = std::find(colors.begin() + 1, colors.end(), c);
    if (it != colors.end()) return static_cast<int>(it - colors.begin());
    colors.push_back(c);
    return static_cast<int>(colors.size()) - 1;
  }
};

// Opens with \plain, so the words give a run's whole look whatever came before. The closing blank
// ends the last control word: without it, text "12" after \fs24 would read as \fs2412. The reader
// swallows that one blank.
std::string CharWords(Tables& t, const TCharAttr& a) {
  std::string s = "\\plain\\f" + std::to_string(t.Font(a.Face)) + "\\fs" + std::to_string(a.HalfPoints);
  if (a.Bold) s += "\\b";
  if (a.Italic) s += "\\i";
  if (a.Underline) s += "\\ul";
  int c = t.Color(a.Color);
  if (c) s += "\\cf" + std::to_string(c);
  return s + " ";
}

std::string ParaWords(const TParaAttr& a) {
  std::string s = "\\pard";
  // Indexed by the value of TAlign, so the order here must follow the enum's.
  static const char* const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  s += kAlign[static_cast<int>(a.Align)];
  // Zero measures are left out because \pard has just reset them.
  auto num = [&](const char* w, int v) {
    if (v) s += std::string(w) + std::to_string(v);
  };
  num("\\fi", a.FirstIndent);
  num("\\li", a.LeftIndent);
  num("\\ri", a.RightIndent);
  num("\\sb", a.SpaceBefore);
  num("\\sa", a.SpaceAfter);
  if (a.LineHeight) s += "\\sl" + std::to_string(a.LineHeight) + "\\slmult0";
  return s;
}

}  // namespace

// Builds the body first, since writing it fills the font and colour tables, and then puts header,
// tables, page setup and body together in the order a reader needs them.
std::string SaveRtf(const TRichDocument& doc) {
  Tables t;
  t.colors.push_back(0);
  std::string body;
  const auto& paras = doc.Paragraphs();
  for (size_t i = 0; i < paras.size(); ++i) {
    const TParagraph& p = paras[i];
    // Comes after the \par of the paragraph before, so the reader meets it on a paragraph still
    // empty and marks that one instead of making another.
    if (p.PageBreakBefore) body += "\\page\n";
    body += ParaWords(p.Attr);
    // Stands outside the run groups, so it is still in force at \par. For an empty paragraph this
    // is how EndAttr survives: the reader takes it from the state at that point.
    body += CharWords(t, p.Runs.empty() ? p.EndAttr : p.Runs.front().Attr);
    for (const TRun& r : p.Runs) {
      // A field with tag 7 and marker * becomes {\field{\*\fldinst KOVFIELD 7 *}{\fldrslt {...}}}.
      // CloseGroup parses this same layout, so the two must change together.
      if (r.IsField) {
        body += "{\\field{\\*\\fldinst ";
        body += kFieldWord;
        body += " " + std::to_string(r.Field.Tag) + " ";
        Escape(body, std::string(1, r.Field.Marker));
        body += "}{\\fldrslt {" + CharWords(t, r.Attr);
        Escape(body, r.Text);
        body += "}}}";
      } else {
        body += "{" + CharWords(t, r.Attr);
        Escape(body, r.Text);
        body += "}";
      }
    }
    if (i + 1 < paras.size()) body += "\\par\n";
  }
  // \deff0 below refers to font 0, so the table needs one entry even for a document without
  // paragraphs.
  if (t.fonts.empty()) t.Font("Arial");
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl";
  for (size_t i = 0; i < t.fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
    Escape(out, t.fonts[i]);
    out += ";}";
  }
  // The lone semicolon is the empty entry 0, the automatic colour, so the loop starts at 1 and the
  // numbers match those from Tables::Color.
  out += "}\n{\\colortbl;";
  for (size_t i = 1; i < t.colors.size(); ++i) {
    COLORREF c = t.colors[i];
    out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
           std::to_string(GetBValue(c)) + ";";
  }
  out += "}\n";
  const TPageSetup& pg = doc.Page;
  out += "\\paperw" + std::to_string(pg.Width) + "\\paperh" + std::to_string(pg.Height) + "\\margl" +
         std::to_string(pg.Left) + "\\margr" + std::to_string(pg.Right) + "\\margt" + std::to_string(pg.Top) +
         "\\margb" + std::to_string(pg.Bottom) + "\n";
  out += body;
  // Ends the last paragraph, which the loop left open. On loading this makes one empty paragraph
  // more, and Run takes it off again.
  out += "\\par\n}\n";
  return out;
}

// ---- reader ----------------------------------------------------------------

namespace {

enum class Dest { Text, Skip, FontTable, FontName, ColorTable, FieldInst, FieldResult };

// What an RTF group inherits and gives back at its end. Run pushes a copy at an opening brace and
// CloseGroup restores it, so a destination or attribute set inside a group ends with that group.
struct State {
  Dest dest = Dest::Text;
  TCharAttr ch;
  int uc = 1;
  int fontNo = -1;  // font being named in the font table
  int fieldIndex = -1;  // which field this group belongs to
};

// Gathers a field's instruction and result until its group closes, because what to do with the
// result depends on the instruction.
struct FieldBuild {
  std::string inst;
  std::vector<TRun> result;
};

class Reader {
 public:
  // Keeps references to both arguments, so the document and the input string must outlive the
  // reader.
  Reader(TRichDocument& doc, const std::string& in) : doc_(doc), in_(in) {}
  void Run();

 private:
  TRichDocument& doc_;
  const std::string& in_;
  size_t pos_ = 0;
  std::vector<State> stack_;
  State st_;
  TParaAttr para_;
  std::map<int, std::string> fonts_;
  std::vector<COLORREF> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorSet_ = false;
  // Works as a stack for nested fields: State::fieldIndex is a position in it, and CloseGroup cuts
  // it back when a field ends.
  std::vector<FieldBuild> fields_;
  int skipChars_ = 0;  // \u fallback characters still to skip
  bool haveText_ = false;
  std::string fontName_;

  TParagraph& Cur() { return doc_.Paragraphs().back(); }
  void AddChar(unsigned char c);
  void EndParagraph(bool pageBreak);
  void Control(const std::string& word, bool hasNum, long num);
  void CloseGroup();
};

void Reader::AddChar(unsigned char c) {
  if (skipChars_ > 0) {
    --skipChars_;
    return;
  }
  switch (st_.dest) {
    case Dest::Skip:
      return;
    case Dest::FontTable:
    case Dest::FontName:
      if (c == ';') {
        if (st_.fontNo >= 0) fonts_[st_.fontNo] = fontName_;
        fontName_.clear();
      } else if (fontName_.size() < 64) {
        fontName_ += static_cast<char>(c);
      }
      return;
    case Dest::ColorTable:
      if (c == ';') {
        colors_.push_back(colorSet_ ? RGB(red_, green_, blue_) : 0);
        // Back to zero for the next entry, so a colour that names just \red does not pick up the
        // green and blue of the one before.
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
      }
      return;
    case Dest::FieldInst:
      if (st_.fieldIndex >= 0 && fields_[static_cast<size_t>(st_.fieldIndex)].inst.size() < 256)
        fields_[static_cast<size_t>(st_.fieldIndex)].inst += static_cast<char>(c);
      return;
    case Dest::FieldResult: {
      auto& runs = fields_[static_cast<size_t>(st_.fieldIndex)].result;
      if (runs.empty() || runs.back().Attr != st_.ch) {
        runs.push_back(TRun{});
        runs.back().Attr = st_.ch;
      }
      runs.back().Text += static_cast<char>(c);
      return;
    }
    case Dest::Text:
      break;
  }
  TParagraph& p = Cur();
  // Set again with each character because paragraph words may come after some of the text; the
  // last values before the paragraph ends are the ones that count.
  p.Attr = para_;
  // Text joins the last run if the look is the same. A field is a run of its own, so text after it
  // starts a new one.
  if (p.Runs.empty() || p.Runs.back().IsField || p.Runs.back().Attr != st_.ch) {
    p.Runs.push_back(TRun{});
    p.Runs.back().Attr = st_.ch;
  }
  p.Runs.back().Text += static_cast<char>(c);
  haveText_ = true;
}

void Reader::EndParagraph(bool pageBreak) {
  // A paragraph end inside a field result or a skipped group is dropped, as those hold no
  // paragraphs.
  if (st_.dest != Dest::Text) return;
  TParagraph& p = Cur();
  p.Attr = para_;
  if (p.Runs.empty()) p.EndAttr = st_.ch;
  if (pageBreak && p.Runs.empty()) {
    // Marks the empty paragraph instead of adding a blank one. A \page before any text or
    // paragraph is ignored, so a document does not open with an empty page.
    p.PageBreakBefore = p.PageBreakBefore || doc_.Paragraphs().size() > 1 || haveText_;
    return;
  }
  TParagraph next;
  // In RTF, formatting carries over to the next paragraph until \pard resets it.
  next.Attr = para_;
  next.EndAttr = st_.ch;
  next.PageBreakBefore = pageBreak;
  doc_.Paragraphs().push_back(next);
  haveText_ = true;
}

void Reader::CloseGroup() {
  // Copied before the outer state comes back, since the closing group's field index is compared
  // with the outer one. Groups inside a field share its index, so a difference means that the
  // \field group itself has ended.
  State closing = st_;
  if (stack_.empty()) return;
  st_ = stack_.back();
  stack_.pop_back();
  if (closing.dest == Dest::FontName && closing.fontNo >= 0 && !fontName_.empty()) {
    fonts_[closing.fontNo] = fontName_;
    fontName_.clear();
  }
  // The end of a \field group places the field or its result.
  if (closing.fieldIndex >= 0 && st_.fieldIndex != closing.fieldIndex && st_.dest != Dest::Skip) {
    FieldBuild fb = std::move(fields_[static_cast<size_t>(closing.fieldIndex)]);
    // Cuts the finished field off before its result is placed, so an enclosing field is again the
    // last entry and can receive the text.
    fields_.resize(static_cast<size_t>(closing.fieldIndex));
    std::istringstream is(fb.inst);
    std::string word, marker;
    // Stays 0 or is set to 0 if the instruction has no number in second place, so a HYPERLINK
    // field fails the range test below and is kept as plain text.
    long tag = 0;
    is >> word >> tag >> marker;
    std::string text;
    for (const TRun& r : fb.result) text += r.Text;
    // Our fields become field runs in the document's own text alone; inside another field's result
    // they go in as plain text.
    if (st_.dest == Dest::Text && word == kFieldWord && tag >= 1 && tag <= 32767) {
      TRun run;
      run.IsField = true;
      run.Field.Tag = static_cast<int>(tag);
      run.Field.Marker = marker.empty() ? '*' : marker[0];
      run.Text = text;
      run.Attr = fb.result.empty() ? st_.ch : fb.result.front().Attr;
      // Fields take the model's field colour, whatever colour the file gives them.
      run.Attr.Color = kFieldColor;
      Cur().Attr = para_;
      Cur().Runs.push_back(run);
      haveText_ = true;
    } else {
      // Another kind of field: its result stands as plain text.
      State save = st_;
      // Replays the result through AddChar, which puts it in the document or in the enclosing
      // field's result. st_.ch is borrowed for each run's look and restored afterwards.
      for (const TRun& r : fb.result) {
        st_.ch = r.Attr;
        for (unsigned char c : r.Text) AddChar(c);
      }
      st_ = save;
    }
  }
}

// Acts on one control word. The order of the tests matters: the colour and font tables take their
// own few words and ignore the rest, destinations come next, and formatting is reached only in
// groups that hold real text.
void Reader::Control(const std::string& w, bool hasNum, long n) {
  // Numbers come straight from the file, so they are brought into range here before the model or
  // an index uses them.
  auto clamp = [](long v, long lo, long hi) { return static_cast<int>(std::min(std::max(v, lo), hi)); };
  const int kTw = 31680;  // 22 inches
  if (st_.dest == Dest::ColorTable) {
    if (w == "red") red_ = clamp(n, 0, 255), colorSet_ = true;
    else if (w == "green") green_ = clamp(n, 0, 255), colorSet_ = true;
    else if (w == "blue") blue_ = clamp(n, 0, 255), colorSet_ = true;
    return;
  }
  if (st_.dest == Dest::FontTable || st_.dest == Dest::FontName) {
    if (w == "f") {
      st_.fontNo = clamp(n, 0, 32767);
      fontName_.clear();
    }
    return;
  }
  // Destinations.
  if (w == "fonttbl") {
    st_.dest = Dest::FontTable;
    return;
  }
  if (w == "colortbl") {
    st_.dest = Dest::ColorTable;
    colors_.clear();
    return;
  }
  if (w == "field") {
    if (st_.dest == Dest::Skip) return;
    fields_.push_back(FieldBuild{});
    // The group keeps its destination and just gains a field number, which the \fldinst and
    // \fldrslt groups inside it inherit.
    st_.fieldIndex = static_cast<int>(fields_.size()) - 1;
    return;
  }
  if (w == "fldinst") {
    st_.dest = st_.fieldIndex >= 0 ? Dest::FieldInst : Dest::Skip;
    return;
  }
  if (w == "fldrslt") {
    st_.dest = st_.fieldIndex >= 0 ? Dest::FieldResult : Dest::Skip;
    return;
  }
  // Groups whose content is not body text. Without this list a title in \info, for example, would
  // show up in the document.
  static const char* const kSkip[] = {"info", "stylesheet", "pict", "header", "footer", "headerl", "headerr",
                                      "footerl", "footerr", "headerf", "footerf", "footnote", "object",
                                      "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
                                      "themedata", "colorschememapping", "latentstyles", "datastore",
                                      "filetbl", "revtbl", "pntext", "pntxta", "pntxtb", "bkmkstart",
                                      "bkmkend", "nonshppict", "shp", "annotation", "comment", "fldtype"};
  for (const char* s : kSkip)
    if (w == s) {
      st_.dest = Dest::Skip;
      return;
    }
  // Past this point words change text or formatting, which must not happen from inside a skipped
  // group or a field instruction.
  if (st_.dest == Dest::Skip || st_.dest == Dest::FieldInst) return;
  // Characters.
  static const std::pair<const char*, unsigned char> kChars[] = {
      {"tab", '\t'},       {"lquote", 0x91}, {"rquote", 0x92},  {"ldblquote", 0x93}, {"rdblquote", 0x94},
      {"bullet", 0x95},    {"endash", 0x96}, {"emdash", 0x97},  {"emspace", ' '},    {"enspace", ' '}};
  for (const auto& c : kChars)
    if (w == c.first) {
      AddChar(c.second);
      return;
    }
  if (w == "par" || w == "line" || w == "sect") return EndParagraph(false);
  if (w == "page") return EndParagraph(true);
  if (w == "u") {
    int c = ToCp1252(clamp(n, -32768, 65535));
    AddChar(static_cast<unsigned char>(c < 0 ? '?' : c));
    skipChars_ = st_.uc;
    return;
  }
  if (w == "uc") {
    st_.uc = clamp(n, 0, 10);
    return;
  }
  // Character attributes.
  bool on = !hasNum || n != 0;
  if (w == "plain") {
    // Font 0 serves as the default face, which agrees with the \deff0 that SaveRtf writes; a \deff
    // number in the file is not read.
    std::string face = fonts_.count(0) ? fonts_[0] : "Arial";
    st_.ch = TCharAttr{};
    st_.ch.Face = face;
  } else if (w == "b") {
    st_.ch.Bold = on;
  } else if (w == "i") {
    st_.ch.Italic = on;
  } else if (w == "ul") {
    st_.ch.Underline = on;
  } else if (w == "ulnone") {
    st_.ch.Underline = false;
  } else if (w == "fs") {
    st_.ch.HalfPoints = hasNum ? clamp(n, 2, 3276) : 24;
  } else if (w == "f") {
    auto it = fonts_.find(clamp(n, 0, 32767));
    // An unknown font number leaves the present face as it is.
    if (it != fonts_.end() && !it->second.empty()) st_.ch.Face = it->second;
  } else if (w == "cf") {
    long k = clamp(n, 0, 100000);
    // Entry 0 and numbers past the end of the table give the automatic colour.
    st_.ch.Color = k > 0 && static_cast<size_t>(k) < colors_.size() ? colors_[static_cast<size_t>(k)] : 0;
  } else if (w == "pard") {
    para_ = TParaAttr{};
  } else if (w == "ql") {
    para_.Align = TAlign::Left;
  } else if (w == "qc") {
    para_.Align = TAlign::Center;
  } else if (w == "qr") {
    para_.Align = TAlign::Right;
  } else if (w == "qj") {
    para_.Align = TAlign::Justify;
  } else if (w == "fi") {
    // Indents may be negative, as in a hanging first line, while the spacing before and after a
    // paragraph is cut off at 0.
    para_.FirstIndent = clamp(n, -kTw, kTw);
  } else if (w == "li") {
    para_.LeftIndent = clamp(n, -kTw, kTw);
  } else if (w == "ri") {
    para_.RightIndent = clamp(n, -kTw, kTw);
  } else if (w == "sb") {
    para_.SpaceBefore = clamp(n, 0, kTw);
  } else if (w == "sa") {
    para_.SpaceAfter = clamp(n, 0, kTw);
  } else if (w == "sl") {
    para_.LineHeight = clamp(n, -kTw, kTw);
  } else if (w == "paperw") {
    // Paper is at least 1440 twips, one inch, each way.
    doc_.Page.Width = clamp(n, 1440, kTw);
  } else if (w == "paperh") {
    doc_.Page.Height = clamp(n, 1440, kTw);
  } else if (w == "margl") {
    doc_.Page.Left = clamp(n, 0, kTw / 3);
  } else if (w == "margr") {
    doc_.Page.Right = clamp(n, 0, kTw / 3);
  } else if (w == "margt") {
    doc_.Page.Top = clamp(n, 0, kTw / 3);
  } else if (w == "margb") {
    doc_.Page.Bottom = clamp(n, 0, kTw / 3);
  }
  // Anything else is a word this reader does not act on.
}

// Scans the input once, keeping depth in step with stack_, and replaces what the document held.
// Where the input breaks off or nests too deeply the loop stops, and the text read so far stays.
void Reader::Run() {
  doc_.Clear();
  doc_.Page = TPageSetup{};
  int depth = 0;
  while (pos_ < in_.size()) {
    unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (c == '{') {
      ++pos_;
      if (++depth > kMaxDepth) break;  // nesting beyond reason: stop here
      stack_.push_back(st_);
      skipChars_ = 0;
      continue;
    }
    if (c == '}') {
      ++pos_;
      if (--depth < 0) break;
      CloseGroup();
      skipChars_ = 0;
      if (depth == 0) break;  // the document's group is over
      continue;
    }
    if (c == '\r' || c == '\n') {
      // Raw line breaks in RTF are layout of the file, not text; paragraphs end by control word.
      ++pos_;
      continue;
    }
    if (c != '\\') {
      ++pos_;
      if (stack_.empty()) continue;  // text outside the document's group
      AddChar(c);
      continue;
    }
    // A control word or symbol.
    ++pos_;
    if (pos_ >= in_.size()) break;
    unsigned char d = static_cast<unsigned char>(in_[pos_]);
    if (d == '\'') {
      ++pos_;
      auto hex = [](unsigned char h) {
        return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      };
      if (pos_ + 2 > in_.size()) break;
      int hi = hex(static_cast<unsigned char>(in_[pos_])), lo = hex(static_cast<unsigned char>(in_[pos_ + 1]));
      pos_ += 2;
      // \'e9 gives 14 * 16 + 9 = 233. Two characters that are not hex digits are passed over
      // without adding anything.
      if (hi >= 0 && lo >= 0) AddChar(static_cast<unsigned char>(hi * 16 + lo));
      continue;
    }
    if (!std::isalpha(d)) {
      ++pos_;
      if (d == '*') {
        // An optional destination: kept only when this reader knows it.
        size_t save = pos_;
        std::string next;
        if (pos_ < in_.size() && in_[pos_] == '\\') {
          size_t k = pos_ + 1;
          while (k < in_.size() && std::isalpha(static_cast<unsigned char>(in_[k])) && next.size() < 32) next += in_[k++];
        }
        // Looks ahead at the word without consuming it: the position goes back, and the main loop
        // then reads the word as usual in the state chosen here.
        if (next != "fldinst") st_.dest = Dest::Skip;
        pos_ = save;
      } else if (d == '\\' || d == '{' || d == '}') {
        AddChar(d);
      } else if (d == '~') {
        AddChar(0xA0);
      } else if (d == '_') {
        AddChar('-');
      } else if (d == '\n' || d == '\r') {
        // A backslash before a line break means the same as \par.
        EndParagraph(false);
      } else if (d == '\t') {
        AddChar('\t');
      }
      continue;
    }
    // Keeps at most 32 letters; the second loop passes over the rest, so the tail of an overlong
    // word is not taken for text.
    std::string word;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) && word.size() < 32) word += in_[pos_++];
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    bool neg = false, hasNum = false;
    long num = 0;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      neg = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
      // Nine digits at most fit a 32-bit long (999999999); further digits are consumed but do not
      // count.
      if (digits++ < 9) num = num * 10 + (in_[pos_] - '0');
      hasNum = true;
      ++pos_;
    }
    if (neg) num = -num;
    // One blank after a control word belongs to the word; a second one is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    if (word == "rtf" && stack_.size() == 1) continue;
    if (stack_.empty()) continue;
    Control(word, hasNum, num);
  }
  // A paragraph left open at the end stays; an empty last paragraph that
  // only the closing \par made goes.
  auto& ps = doc_.Paragraphs();
  // "A\par B\par" leaves A, B and an empty paragraph, and the last is dropped. One that carries a
  // page break stays, as does a sole empty paragraph.
  if (ps.size() > 1 && ps.back().Runs.empty() && !ps.back().PageBreakBefore) ps.pop_back();
  doc_.Normalize();
}

}  // namespace

// Reports no errors: the document is replaced even if the input is cut short or is not RTF.
void LoadRtf(TRichDocument& doc, const std::string& rtf) {
  Reader r(doc, rtf);
  r.Run();
}

// False means the file could not be opened, and the document is then unchanged; the content itself
// is not judged.
bool LoadRtfFile(TRichDocument& doc, const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return false;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  LoadRtf(doc, s);
  return true;
}

bool SaveRtfFile(const TRichDocument& doc, const std::string& file) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f << SaveRtf(doc);
  // The stream's state after the write is the result, so an error met by then gives false.
  return static_cast<bool>(f);
}

}  // namespace richtext
