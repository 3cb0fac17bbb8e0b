// The rich-text document and its RTF: editing, each control word written and
// read back, fields, page breaks, and input that is not sound.
#include "richtext.h"

#include <gtest/gtest.h>

using namespace richtext;

namespace {

// Builds attributes in one expression; the size is in half points, and colour 0 is black.
TCharAttr Attr(const std::string& face, int hp, bool b = false, bool i = false, bool u = false, COLORREF c = 0) {
  TCharAttr a;
  a.Face = face;
  a.HalfPoints = hp;
  a.Bold = b;
  a.Italic = i;
  a.Underline = u;
  a.Color = c;
  return a;
}

// The load's result is not looked at here; the tests compare the document that comes back.
TRichDocument RoundTrip(const TRichDocument& d) {
  TRichDocument back;
  LoadRtf(back, SaveRtf(d));
  return back;
}

}  // namespace

// Follows one document through a chain of edits, each step relying on the positions left by the
// one before. A position counts units: a character, a field and a paragraph end take one each.
TEST(RichDocument, EditingCountsUnitsAndJoinsParagraphs) {
  TRichDocument d;
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(d.Length(), 0);
  int p = d.InsertText(0, "Hello world", Attr("Arial", 24));
  EXPECT_EQ(p, 11);
  p = d.SplitParagraph(5);
  // The paragraph end takes position 5, so the new paragraph starts at 6 and the length grows from
  // 11 to 12.
  EXPECT_EQ(p, 6);
  EXPECT_EQ(d.Text("|"), "Hello| world");
  EXPECT_EQ(d.Length(), 12);
  int para = 0, off = 0;
  d.Locate(8, para, off);
  // Paragraph 1 starts at position 6, so position 8 is offset 8 - 6 = 2 in it.
  EXPECT_EQ(para, 1);
  EXPECT_EQ(off, 2);
  // A field is one unit: deleting it takes it whole.
  p = d.InsertField(6, TTextField{'*', 3}, "[SUBJECT]", Attr("Arial", 24));
  // The nine characters of [SUBJECT] move the position by one only, from 6 to 7.
  EXPECT_EQ(p, 7);
  EXPECT_EQ(d.Length(), 13);
  EXPECT_EQ(d.Text("|"), "Hello|[SUBJECT] world");
  d.Delete(6, 7);
  EXPECT_EQ(d.Text("|"), "Hello| world");
  // Deleting across the paragraph end joins the paragraphs.
  d.Delete(4, 7);
  // The range ends before position 7: it takes the o at 4, the paragraph end at 5 and the space at
  // 6, which leaves Hell and world side by side.
  EXPECT_EQ(d.Text("|"), "Hellworld");
  EXPECT_EQ(d.Paragraphs().size(), 1u);
  // Attributes of a range split runs and join equal neighbours again.
  d.ChangeAttr(0, 4, [](TCharAttr& a) { a.Bold = true; });
  // The runs are now Hell in bold and world in plain.
  ASSERT_EQ(d.Paragraphs()[0].Runs.size(), 2u);
  EXPECT_TRUE(d.Paragraphs()[0].Runs[0].Attr.Bold);
  d.ChangeAttr(0, 4, [](TCharAttr& a) { a.Bold = false; });
  EXPECT_EQ(d.Paragraphs()[0].Runs.size(), 1u);
  // Typing after a field does not continue in the field's colour.
  TRichDocument f;
  f.InsertField(0, TTextField{'*', 1}, "[RECIPIENT]", Attr("Arial", 20));
  EXPECT_EQ(f.AttrAt(1).Color, 0u);
}

// Builds a document that uses the attributes the RTF code handles, looks for the control words in
// the saved text, then loads it and compares it with the first document paragraph by paragraph and
// run by run.
TEST(Rtf, EveryAttributeSurvivesSaveAndLoad) {
  TRichDocument d;
  d.Page = TPageSetup{12240, 15840, 720, 720, 720, 720};
  d.InsertText(0, "Plain ", Attr("Arial", 20));
  d.InsertText(d.Length(), "bold ", Attr("Arial", 20, true));
  d.InsertText(d.Length(), "italic ", Attr("Times New Roman", 28, false, true));
  d.InsertText(d.Length(), "under", Attr("Courier New", 18, false, false, true, RGB(0, 0, 255)));
  // Puts the awkward characters in one run: a tab, two bytes above 127, and the braces and
  // backslash that RTF keeps for itself.
  d.InsertText(d.Length(), "\tcaf\xe9 \x80 {br}ace\\", Attr("Arial", 20, true, true, true, RGB(0, 128, 0)));
  int p = d.SplitParagraph(d.Length());
  d.InsertText(p, "second", Attr("Arial", 24));
  // Both ends of the range are the same position, which is enough to change the paragraph that
  // holds it.
  d.ChangeParaAttr(p, p, [](TParaAttr& a) {
    a.FirstIndent = -360;
    a.LeftIndent = 720;
    a.RightIndent = 240;
    a.SpaceBefore = 120;
    a.SpaceAfter = 240;
    a.LineHeight = 360;
    a.Align = TAlign::Justify;
  });
  p = d.SplitParagraph(d.Length(), true);
  d.InsertText(p, "after the break", Attr("Arial", 20));
  d.ChangeParaAttr(p, p, [](TParaAttr& a) {
    a.Align = TAlign::Center;
    // The sign must survive as well: in RTF a negative \sl asks for an exact line height and a
    // positive one for a minimum.
    a.LineHeight = -300;
  });
  p = d.SplitParagraph(d.Length());
  d.InsertText(p, "right", Attr("Arial", 20));
  d.ChangeParaAttr(p, p, [](TParaAttr& a) { a.Align = TAlign::Right; });

  // The written words are checked on their own, since a writer and a reader that agree on the same
  // mistake would still pass the comparison below.
  std::string rtf = SaveRtf(d);
  for (const char* w : {"\\fonttbl", "\\colortbl", "\\pard", "\\b", "\\i", "\\ul", "\\fs28", "\\cf", "\\qj", "\\qc",
                        "\\qr", "\\fi-360", "\\li720", "\\ri240", "\\sb120", "\\sa240", "\\sl360", "\\page", "\\tab",
                        "\\'e9", "\\'80", "\\{br\\}", "\\\\", "\\paperw12240", "\\margl720"})
    EXPECT_NE(rtf.find(w), std::string::npos) << w;
  TRichDocument back = RoundTrip(d);
  EXPECT_EQ(back.Text("|"), d.Text("|"));
  EXPECT_TRUE(back.Page == d.Page);
  // The sizes must match before the loop, which uses one index for both documents.
  ASSERT_EQ(back.Paragraphs().size(), d.Paragraphs().size());
  for (size_t i = 0; i < d.Paragraphs().size(); ++i) {
    const TParagraph& a = d.Paragraphs()[i];
    const TParagraph& b = back.Paragraphs()[i];
    EXPECT_TRUE(a.Attr == b.Attr) << i;
    EXPECT_EQ(a.PageBreakBefore, b.PageBreakBefore) << i;
    ASSERT_EQ(a.Runs.size(), b.Runs.size()) << i;
    for (size_t k = 0; k < a.Runs.size(); ++k) {
      EXPECT_TRUE(a.Runs[k].Attr == b.Runs[k].Attr) << i << "/" << k;
      EXPECT_EQ(a.Runs[k].Text, b.Runs[k].Text);
    }
  }
  // Saving what was read gives the same file.
  EXPECT_EQ(SaveRtf(back), rtf);
}

TEST(Rtf, FieldsKeepMarkerTagAndText) {
  TRichDocument d;
  static const char* const kText[] = {"[RECIPIENT]", "[FAX#]", "[SUBJECT]", "[DATE]", "[TIME]"};
  int p = d.InsertText(0, "To: ", Attr("Arial", 24));
  for (int tag = 1; tag <= 5; ++tag) {
    // Only the field with tag 2 is bold, so attributes that slip from one field to another would
    // be noticed.
    p = d.InsertField(p, TTextField{'*', tag}, kText[tag - 1], Attr("Arial", 24, tag == 2));
    p = d.InsertText(p, " ", Attr("Arial", 24));
  }
  // The second trip saves a document that was itself loaded, so a field must come out of the
  // reader complete enough to be written again.
  TRichDocument back = RoundTrip(RoundTrip(d));
  std::vector<TRun> fields;
  back.ForEachField([&](TRun& r) { fields.push_back(r); });
  ASSERT_EQ(fields.size(), 5u);
  for (int tag = 1; tag <= 5; ++tag) {
    const TRun& r = fields[static_cast<size_t>(tag - 1)];
    EXPECT_EQ(r.Field.Marker, '*');
    EXPECT_EQ(r.Field.Tag, tag);
    EXPECT_EQ(r.Text, kText[tag - 1]);
    // The fields were inserted with colour 0 but come back in the field colour.
    EXPECT_EQ(r.Attr.Color, kFieldColor);
    EXPECT_EQ(r.Attr.Bold, tag == 2);
  }
  // Both lengths are 14: four characters of "To: ", then five times one field and one space.
  EXPECT_EQ(back.Length(), d.Length());
}

TEST(Rtf, ForeignRtfReadsIntoTheModel) {
  // Unicode with fallback, symbols, skipped destinations, other fields.
  const char* rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss{\\*\\panose 0}Arial;}}"
      "{\\colortbl;\\red255\\green0\\blue0;}{\\info{\\title Secret}}{\\stylesheet{\\s0 Normal;}}"
      "{\\*\\generator Foo;}{\\*\\unknowndest skip me}"
      "\\pard\\plain\\f1\\fs30 A\\u8364?B\\uc2\\u233xx\\~C\\lquote\\rquote{\\b\\cf1 red}\\par "
      "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\line tail\\par}trailing garbage";
  TRichDocument d;
  LoadRtf(d, rtf);
  EXPECT_EQ(d.Text("|"), "A\x80" "B\xe9\xa0" "C\x91\x92red|link|tail");
  const TRun& first = d.Paragraphs()[0].Runs[0];
  // The font entry holds a nested \panose group, which must not end up in the name.
  EXPECT_EQ(first.Attr.Face, "Arial");
  EXPECT_EQ(first.Attr.HalfPoints, 30);
  const TRun& red = d.Paragraphs()[0].Runs.back();
  EXPECT_TRUE(red.Attr.Bold);
  // The colour table opens with an empty entry, index 0, so \cf1 is the red one.
  EXPECT_EQ(red.Attr.Color, RGB(255, 0, 0));
  int fields = 0;
  d.ForEachField([&](TRun&) { ++fields; });
  // HYPERLINK is not one of our fields, so its result is read as ordinary text.
  EXPECT_EQ(fields, 0);
}

TEST(Rtf, UnsoundInputReadsAsFarAsItGoes) {
  struct Case {
    std::string rtf, text;
  };
  // Opens 100000 groups that are never closed; a reader that called itself for each group could
  // run out of stack here.
  std::string deep = "{\\rtf1 ok";
  for (int i = 0; i < 100000; ++i) deep += "{";
  std::vector<Case> cases = {
      {"", ""},
      {"{\\rtf1 abc", "abc"},                                  // truncated
      {"{\\rtf1 abc\\", "abc"},                                // cut inside a word
      {"{\\rtf1 abc\\'4", "abc"},                              // cut inside a hex
      {"{\\rtf1 a}}}}b", "a"},                                 // unbalanced
      {"{\\rtf1 \\fs999999999999999999 big}", "big"},          // huge number
      {"{\\rtf1 \\li-99999999999 \\u99999999?x}", "?x"},         // huge numbers
      {"{\\rtf1 \\zzzunknownword123 \\q x}", "x"},            // unknown words
      {deep, "ok"},                                            // deep nesting
      {"{\\rtf1 {\\field{\\*\\fldinst KOVFIELD 99999 *}{\\fldrslt v}}}", "v"},
      {"{\\rtf1 {\\field{\\*\\fldinst KOVFIELD", ""},
      {"{\\rtf1 \\'zz\\'", ""},
  };
  for (const Case& c : cases) {
    TRichDocument d;
    LoadRtf(d, c.rtf);
    // Only the first 60 characters go into the message, as the nested case is far too long to
    // print.
    EXPECT_EQ(d.Text("|"), c.text) << c.rtf.substr(0, 60);
    // Even empty input leaves one paragraph.
    EXPECT_GE(d.Paragraphs().size(), 1u);
    for (const TParagraph& p : d.Paragraphs())
      for (const TRun& r : p.Runs) {
        // However wild the \fs number, the size stays between 2 and 3276 half points, which is 1
        // to 1638 points.
        EXPECT_GE(r.Attr.HalfPoints, 2);
        EXPECT_LE(r.Attr.HalfPoints, 3276);
      }
  }
}

TEST(WordWalk, FindsWordsAndReplaces) {
  TRichDocument d;
  int p = d.InsertText(0, "  Teh qick, don't ", Attr("Arial", 20));
  p = d.InsertField(p, TTextField{'*', 1}, "[RECIPIENT]", Attr("Arial", 20));
  p = d.SplitParagraph(d.InsertText(p, " caf\xe9", Attr("Arial", 20)));
  d.InsertText(p, "x2y", Attr("Arial", 20));
  std::vector<std::string> words;
  int s = 0, e = 0, pos = 0;
  std::string w;
  while (NextWord(d, pos, s, e, w)) {
    words.push_back(w);
    // The next search starts at the end of the word just found, which moves the loop forward.
    pos = e;
  }
  // An apostrophe inside a word and an accented letter belong to it, a digit parts x from y, and
  // the field's text is not offered as a word.
  EXPECT_EQ(words, (std::vector<std::string>{"Teh", "qick", "don't", "caf\xe9", "x", "y"}));
  ASSERT_TRUE(NextWord(d, 0, s, e, w));
  int after = ReplaceText(d, s, e, "The");
  // Teh and The are equally long, so the position after the new text is the old end.
  EXPECT_EQ(after, e);
  ASSERT_TRUE(NextWord(d, after, s, e, w));
  ReplaceText(d, s, e, "quick");
  // The second replacement is a letter longer than the word it replaces, and the comma behind it
  // must move along.
  EXPECT_EQ(d.Text("|").substr(0, 12), "  The quick,");
}
