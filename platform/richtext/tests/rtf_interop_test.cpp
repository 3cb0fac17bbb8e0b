// Our RTF against programs we did not write: unrtf reads what we write to
// the same text and attributes; RTF written by Perl's RTF::Writer reads into
// our document with its text and attributes.
#include "richtext.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace richtext;

namespace {

// Runs a command through the shell and gives back its whole standard output. A pipe that cannot be
// opened gives an empty string, and the command's exit status is dropped, so a tool that fails
// shows up as text missing in the checks below.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The shell's own command -v looks the tool up on the PATH; exit status 0 means it was found.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Sizes are in half points, so the default 24 is 12 point.
TCharAttr A(bool b, bool i, bool u, int hp = 24, const char* face = "Arial") {
  TCharAttr a;
  a.Face = face;
  a.HalfPoints = hp;
  a.Bold = b;
  a.Italic = i;
  a.Underline = u;
  return a;
}

}  // namespace

TEST(RtfInterop, UnrtfReadsOurTextAndAttributes) {
  // A machine without the tool skips the test instead of failing it.
  if (!Have("unrtf")) GTEST_SKIP() << "unrtf is not installed";
  kovtest::TempDir dir("rtfi");
  TRichDocument d;
  // InsertText returns the position just after what it put in, so each call feeds the next and the
  // text grows in order.
  int p = d.InsertText(0, "Plain words ", A(false, false, false));
  p = d.InsertText(p, "boldword", A(true, false, false));
  // The spaces go in as plain runs of their own; that is why the HTML checks can expect the tags
  // to hug the word, as in <b>boldword</b>.
  p = d.InsertText(p, " ", A(false, false, false));
  p = d.InsertText(p, "italicword", A(false, true, false, 36, "Courier New"));
  p = d.InsertText(p, " ", A(false, false, false));
  p = d.InsertText(p, "underword", A(false, false, true));
  p = d.SplitParagraph(p);
  // The bytes E9 and 80 are e-acute and the euro sign in Windows-1252. The braces are RTF's own
  // group marks, so they reach the other program as text only if the writer escapes them.
  p = d.InsertText(p, "Caf\xe9 costs \x80 5 {x}", A(false, false, false));
  p = d.SplitParagraph(p, true);
  p = d.InsertText(p, "Dear ", A(false, false, false));
  p = d.InsertField(p, TTextField{'*', 1}, "[RECIPIENT]", A(false, false, false));
  std::string file = dir.path() + "/doc.rtf";
  ASSERT_TRUE(SaveRtfFile(d, file));

  std::string text = Capture("unrtf --nopict --text " + file + " 2>/dev/null");
  // unrtf writes its own header lines starting with "###"; the body follows.
  std::string body;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    // A last line without a newline runs to the end of the text, and the loop then stops.
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (line.rfind("###", 0) != 0) body += line + "\n";
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  EXPECT_NE(body.find("Plain words boldword italicword underword"), std::string::npos) << body;
  // The plain-text check covers only the word between the two special characters; the characters
  // themselves are checked in the HTML, where they appear as entities.
  EXPECT_NE(body.find(" costs "), std::string::npos) << body;
  EXPECT_NE(body.find("Dear [RECIPIENT]"), std::string::npos) << body;

  std::string html = Capture("unrtf --nopict --html " + file + " 2>/dev/null");
  EXPECT_NE(html.find("<b>boldword</b>"), std::string::npos) << html;
  EXPECT_NE(html.find("<i>italicword</i>"), std::string::npos) << html;
  EXPECT_NE(html.find("<u>underword</u>"), std::string::npos) << html;
  EXPECT_NE(html.find("Courier New"), std::string::npos) << html;
  EXPECT_NE(html.find("Caf&eacute; costs &euro; 5 {x}"), std::string::npos) << html;
}

TEST(RtfInterop, RtfWriterOutputReadsIntoOurDocument) {
  // Perl loads the module and runs the empty program 1, so a status other than 0 means the module
  // cannot be used.
  if (std::system("perl -MRTF::Writer -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "RTF::Writer is not installed";
  kovtest::TempDir dir("rtfw");
  std::string script = dir.path() + "/w.pl", out = dir.path() + "/w.rtf";
  // In Perl, \'...' is a reference to a string. RTF::Writer copies such a string out as raw
  // control words, while a plain string is escaped as text. The doubled backslashes are for the
  // C++ literal.
  kovtest::write_file(script,
                      "use RTF::Writer;\n"
                      "my $r = RTF::Writer->new_to_file($ARGV[0]);\n"
                      "$r->prolog('fonts' => ['Times New Roman', 'Arial'], 'colors' => [undef, [255,0,0]]);\n"
                      "$r->paragraph(\\'\\qc\\f1\\fs32', 'Centred title');\n"
                      "$r->paragraph(\\'\\fi-360\\li720\\sb120\\sa240', 'Some ', [\\'\\b', 'bold'], ' and ',"
                      " [\\'\\i\\cf1', 'red italic'], ' and ', [\\'\\ul', 'under'], ' text.');\n"
                      "$r->print(\\'\\page');\n"
                      "$r->paragraph(\\'\\qr', \"Caf\\x{e9} na\\x{ef}ve\");\n"
                      "$r->close;\n");
  ASSERT_EQ(std::system(("perl " + script + " " + out).c_str()), 0);
  TRichDocument d;
  ASSERT_TRUE(LoadRtfFile(d, out));
  // The \page between the paragraphs makes no paragraph of its own; it shows as PageBreakBefore on
  // the third.
  ASSERT_EQ(d.Paragraphs().size(), 3u) << d.Text("|");
  EXPECT_EQ(d.Text("|"), "Centred title|Some bold and red italic and under text.|Caf\xe9 na\xefve");
  const TParagraph& p0 = d.Paragraphs()[0];
  EXPECT_EQ(p0.Attr.Align, TAlign::Center);
  // \f1 is the second font given to prolog, as the table counts from 0.
  EXPECT_EQ(p0.Runs[0].Attr.Face, "Arial");
  EXPECT_EQ(p0.Runs[0].Attr.HalfPoints, 32);
  const TParagraph& p1 = d.Paragraphs()[1];
  // Indents and spacing are in twips, 1440 to the inch: the paragraph is indented by half an inch
  // and its first line hangs back by a quarter.
  EXPECT_EQ(p1.Attr.FirstIndent, -360);
  EXPECT_EQ(p1.Attr.LeftIndent, 720);
  EXPECT_EQ(p1.Attr.SpaceBefore, 120);
  EXPECT_EQ(p1.Attr.SpaceAfter, 240);
  // The flags start false and are set only by a run whose text matches exactly, so a run that is
  // missing, split or merged with its neighbour fails the test too.
  bool sawBold = false, sawRed = false, sawUnder = false;
  for (const TRun& r : p1.Runs) {
    if (r.Text == "bold") sawBold = r.Attr.Bold && !r.Attr.Italic;
    if (r.Text == "red italic") sawRed = r.Attr.Italic && r.Attr.Color == RGB(255, 0, 0);
    if (r.Text == "under") sawUnder = r.Attr.Underline;
  }
  EXPECT_TRUE(sawBold);
  EXPECT_TRUE(sawRed);
  EXPECT_TRUE(sawUnder);
  EXPECT_TRUE(d.Paragraphs()[2].PageBreakBefore);
  EXPECT_EQ(d.Paragraphs()[2].Attr.Align, TAlign::Right);
}
