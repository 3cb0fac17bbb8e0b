// The report writer: pages, blank fill, footings, key groups, literal
// brackets, free text, the copy to FILE, and the errors of definitions;
// and the phone book listings written through it.
#include "pd_fixture.h"
#include "pd_report.h"

#include <regex>

namespace {

using pdtest::entry;


class Report : public pdtest::Book {
 protected:
  void SetUp() override {
    pdtest::Book::SetUp();
    kovplat::ui_set_answer_hook(nullptr);
    kovplat::ui_clear_answers();
    use_language();
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    pdtest::Book::TearDown();
  }
  void definition(const std::string& text) { write("DATA/REPORT.INI", text); }
  // Writes the records (three fields each) through definition name; the
  // report's text, or the error as "error N".
  std::string run(const std::string& name, const std::vector<std::vector<std::string>>& records,
                  const char* text = nullptr, SHORT lines = 0, bool keep = false) {
    REPORTCTX rp{};
    if (!keep) std::remove(host("TEMP/R.TXT").c_str());
    ULERROR rc = PD_reportopen(ctx, "C:\\ORMENTEL\\TEMP\\R.TXT", name.c_str(), &rp);
    if (rc != 0) return "error " + std::to_string(rc);
    for (const auto& r : records) {
      std::vector<const char*> f;
      for (const auto& s : r) f.push_back(s.c_str());
      rc = PD_reportwrite(ctx, &rp, text, lines, static_cast<SHORT>(f.size()), f.data());
      if (rc != 0) return "error " + std::to_string(rc);
    }
    rc = PD_reportclose(ctx, &rp);
    if (rc != 0) return "error " + std::to_string(rc);
    return read("TEMP/R.TXT");
  }
  // How many lines of text are line.
  static int count_of(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      n += text.compare(at, end - at, line) == 0 && line.size() == end - at;
    return n;
  }
};

TEST_F(Report, BlankFillAndFormFeed) {
  definition("[EMPTY]\r\n[LONG0]\r\nPAGE LENGTH=0\r\n[FOOT]\r\nPAGE LENGTH=60\r\nFOOTING LINES=2\r\nPRINT LINES=1\r\n"
             "(BODY)\r\n<1>\r\n(FOOTING)\r\n\r\n-<p>-\r\n");
  // Without sections a record writes nothing; closing fills PAGE LENGTH + 1 blank lines.
  EXPECT_EQ(run("EMPTY", {{"a"}}), [] {
    std::string s;
    for (int i = 0; i < 56; i++) s += " \r\n";
    return s + "\f\r\n";
  }());
  EXPECT_EQ(run("EMPTY", {}), " \r\n\f\r\n");
  EXPECT_EQ(count_of(run("LONG0", {{"a"}}), " "), 61);
  // Twenty body lines, then blanks up to line 59, the footing and the form feed.
  std::vector<std::vector<std::string>> recs(20, {"x"});
  std::string text = run("FOOT", recs);
  EXPECT_EQ(count_of(text, "x  "), 20);
  EXPECT_EQ(count_of(text, " "), 39);
  EXPECT_EQ(text.substr(text.size() - 12), "\r\n-1  -\r\n\f\r\n");
}

TEST_F(Report, KeyGroupsBracketsAndText) {
  definition("; comments before\r\n[OTHER]\r\nPAGE WIDTH=20\r\n[KEYS] and more\r\nPAGE WIDTH=30 ; the width\r\n"
             "PAGE LENGTH=4\r\nKEY FIELD=1\r\nBLANK DUP KEY=1\r\nPRINT LINES=1\r\nNO FORM FEED=1\r\nNO BLANK FILL=1\r\n"
             "HEADING LINES=1\r\n(heading)\r\nPage <p>\r\n(BODY)\r\n<1  > <2  >\r\n"
             "[BRACKETS]\r\nPRINT LINES=2\r\nPAGE WIDTH=14\r\nNO FORM FEED=1\r\nNO BLANK FILL=1\r\n(BODY)\r\nWord <<x>> <3>\r\n  <TEXT>\r\n");
  // The key shows on the first record of its group and of each page.
  EXPECT_EQ(run("KEYS", {{"A", "1"}, {"A", "2"}, {"A", "3"}, {"B", "4"}}),
            "Page 1  \r\nA     1    \r\n      2    \r\nPage 2  \r\nA     3    \r\nB     4    \r\n");
  // Doubled brackets are literal; the free text is cut into pieces of
  // PAGE WIDTH + 1 characters, of which the placeholder's width is written.
  EXPECT_EQ(run("BRACKETS", {{"1", "2", "v3"}}, "0123456789abcdefghijklmnopqrstu\n\tx", 4),
            "Word < x>  v3 \r\n  012345\r\n  fghijk\r\n  u\r\n        \r\n");
}

TEST_F(Report, CopyToFileAndReplace) {
  definition("[COPY]\r\nFILE=C:\\ORMENTEL\\DATA\\OUT.TXT\t\r\nPRINT LINES=1\r\nNO BLANK FILL=1\r\nNO FORM FEED=1\r\n(BODY)\r\n<1>\r\n");
  EXPECT_EQ(run("COPY", {{"a"}}), "a  \r\n");
  EXPECT_EQ(read("DATA/OUT.TXT"), "a  \r\n");
  // Replacing the copy: Cancel keeps the old one; the output file itself
  // is asked about too.
  kovplat::ui_push_answer(IDCANCEL);
  EXPECT_EQ(run("COPY", {{"b"}}), "error 13000");
  EXPECT_EQ(read("DATA/OUT.TXT"), "a  \r\n");
  kovplat::ui_push_answer(IDNO);  // another name: the save dialog is cancelled
  EXPECT_EQ(run("COPY", {{"c"}}), "error 13000");
  kovplat::ui_push_answer(IDNO);  // the output itself is not replaced
  EXPECT_EQ(run("COPY", {{"d"}}, nullptr, 0, true), "error 13000");
  kovplat::ui_push_answer(IDYES);
  kovplat::ui_push_answer(IDYES);
  EXPECT_EQ(run("COPY", {{"e"}}, nullptr, 0, true), "e  \r\n");
  EXPECT_EQ(read("DATA/OUT.TXT"), "e  \r\n");
}

TEST_F(Report, DefinitionErrors) {
  struct Case {
    const char* text;
    ULERROR code;
  } cases[] = {
      {"[X]\r\n", 20801},
      {"[R]\r\nPAGE WIDTH=81\r\n", 20811},
      {"[R]\r\nPAGE LENGTH=-1\r\n", 20812},
      {"[R]\r\nHEADING LINES=11\r\n", 20813},
      {"[R]\r\nFOOTING LINES=-2\r\n", 20814},
      {"[R]\r\nPAGE START=-1\r\n", 20815},
      {"[R]\r\nPRINT LINES=1\r\n(BODY\r\n", 20816},
      {"[R]\r\nHEADING LINES=1\r\n(HEADING)\r\nx\r\n(HEADING)\r\n", 20817},
      {"[R]\r\n(PAGE WIDTH)\r\n", 20820},
      {"[R]\r\nPAGE WIDTH=3\r\n(BODY)\r\nabcd\r\n", 20821},
      {"[R]\r\n(FOOTING)\r\nx\r\n", 20823},
      {"[R]\r\nPRINT LINES=1\r\n(BODY)\r\na\r\nb\r\n", 20824},
      {"[R]\r\nPRINT LINES=1\r\n(BODY)\r\na > <1>\r\n", 20910},
      {"[R]\r\nPRINT LINES=1\r\n(BODY)\r\n<1 <2>\r\n", 20911},
      {"[R]\r\nPRINT LINES=1\r\n(BODY)\r\n<1\r\n", 20912},
      {"[R]\r\nPRINT LINES=1\r\n(BODY)\r\n<1                                                                             >\r\n", 20913},
      {"[R]\r\nPRINT LINES=1\r\n(BODY)\r\n<x>\r\n", 20914},
      {"[R]\r\nHEADING LINES=1\r\n(HEADING)\r\n<TEXT>\r\n", 20915},
      {"[R]\r\nHEADING=1\r\n", 13001},
      {"[R]\r\nFONT=a,1,BOLD,x\r\n", 23131},
  };
  for (const Case& c : cases) {
    definition(c.text);
    EXPECT_EQ(run("R", {{"a"}}), "error " + std::to_string(c.code)) << c.text;
  }
  // Blank lines past a full section and lines of unknown sections are passed over.
  definition("[R]\r\nPRINT LINES=1\r\nNO BLANK FILL=1\r\nNO FORM FEED=1\r\n(BODY)\r\n<1>\r\n   \r\n(NOTES)\r\nanything\r\n");
  EXPECT_EQ(run("R", {{"a"}}), "a  \r\n");
  std::remove(host("DATA/REPORT.INI").c_str());
  EXPECT_EQ(run("R", {}), "error 20800");
}

// ---- listings ---------------------------------------------------------------------

class Listing : public Report {
 protected:
  void list_definitions() {
    const char* body = "PRINT LINES=1\r\nNO BLANK FILL=1\r\nNO FORM FEED=1\r\n(BODY)\r\n<1    >|<2 >|<3   >|<4  >|<5 >|<8  >|<9 >|<10>|\r\n";
    definition(std::string("[PHONE BOOK BY NAME]\r\nFILE=C:\\ORMENTEL\\DATA\\BYNAME.TXT\r\n") + body +
               "[PHONE BOOK BY GROUP]\r\nFILE=C:\\ORMENTEL\\DATA\\BYGROUP.TXT\r\n" + body);
  }
  std::string listed(bool byname, SHORT* status = nullptr) {
    SHORT st = -1;
    ULERROR rc = byname ? PD_listbyname(ctx, 1, &st) : PD_listbygroup(ctx, 1, &st);
    if (status) *status = st;
    if (rc != 0) return "error " + std::to_string(rc);
    std::string file = byname ? "DATA/BYNAME.TXT" : "DATA/BYGROUP.TXT";
    return exists(file) ? read(file) : "";
  }
};

TEST_F(Listing, ByNameAndByGroup) {
  list_definitions();
  PDENTRY ann = entry("Ann", "555 1", "555 2", "Acme", "note", "555 3");
  std::snprintf(ann.pager, sizeof ann.pager, "555 4");
  ASSERT_EQ(add(ann), 0);
  ASSERT_EQ(add(entry("Bob", "666")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "A"), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "B"), 0);
  ASSERT_EQ(PD_addmember(ctx, "", "Empty"), 0);
  SHORT status = -1;
  // A name in groups: one line per group with the data; without: an empty group.
  EXPECT_EQ(listed(true, &status),
            "Ann    |A   |555 1 |555 2|Acme|note |555 |555 |\r\n"
            "Ann    |B   |555 1 |555 2|Acme|note |555 |555 |\r\n"
            "Bob    |    |666   |     |    |     |    |    |\r\n");
  EXPECT_EQ(status, 0);
  // By group every member once without data; a group without members once.
  EXPECT_EQ(listed(false),
            "Ann    |A   |      |     |    |     |    |    |\r\n"
            "Ann    |B   |      |     |    |     |    |    |\r\n"
            "       |Empt|      |     |    |     |    |    |\r\n");
  EXPECT_FALSE(exists("TEMP/P0000001"));
}

TEST_F(Listing, DataComesFromThePlainEntry) {
  list_definitions();
  // The membership takes the record number the update freed, so it sorts
  // before the plain entry: the listing still shows the entry's data.
  ASSERT_EQ(add(entry("Cy", "1")), 0);
  ASSERT_EQ(add(entry("Dee", "2")), 0);
  ASSERT_EQ(PD_deletephone(ctx, "Cy"), 0);
  ASSERT_EQ(PD_addmember(ctx, "Dee", "G"), 0);
  ASSERT_EQ(add(entry("Cy", "1")), 0);
  EXPECT_EQ(listed(true),
            "Cy     |    |1     |     |    |     |    |    |\r\n"
            "Dee    |G   |2     |     |    |     |    |    |\r\n");
}

TEST_F(Listing, EmptyBookAndPrinting) {
  list_definitions();
  SHORT status = -1;
  EXPECT_EQ(listed(true, &status), "");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(exists("DATA/BYNAME.TXT"));
  // The shipped definitions print through KOVLIB2 (ordinal 43), which asks
  // for the print settings first (cancelled here: nothing is printed, no
  // error); the temporary report is removed all the same.
  std::ifstream shipped(KOVSF_REPORT_INI, std::ios::binary);
  definition(std::string(std::istreambuf_iterator<char>(shipped), {}));
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  EXPECT_EQ(listed(true, &status), "");
  EXPECT_EQ(status, 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "G"), 0);
  EXPECT_EQ(listed(false, &status), "");
  EXPECT_EQ(std::system(("test -z \"$(ls " + host("TEMP") + " | grep -v keep)\"").c_str()), 0);
}

}  // namespace

namespace {

// A definition loaded for its layout: field widths, line counts and
// the font, without a report.
TEST_F(Report, LayoutOfALoadedDefinition) {
  definition("[LAYOUT]\r\nPAGE WIDTH=40\r\nHEADING LINES=1\r\nPRINT LINES=3\r\nFOOTING LINES=1\r\n"
             "FONT= Courier New ,10,ITALIC BOLD\r\n(HEADING)\r\n<1       > <d  >\r\n(BODY)\r\n<1 >  <1    >\r\n"
             "    <1  > <TEXT     >\r\n(FOOTING)\r\n<p>\r\n");
  REPORTCTX rp{};
  ASSERT_EQ(PD_reportload(ctx, "LAYOUT", &rp), 0);
  SHORT widest = 0, second = 0, column = 0;
  ASSERT_EQ(PD_reportfield(ctx, &rp, 1, &widest, &second, &column), 0);
  EXPECT_EQ(widest, 10);
  EXPECT_EQ(second, 4);
  EXPECT_EQ(column, 0);
  ASSERT_EQ(PD_reportfield(ctx, &rp, 0, &widest, &second, &column), 0);
  EXPECT_EQ(widest, 11);
  EXPECT_EQ(second, 40);
  EXPECT_EQ(column, 10);
  ASSERT_EQ(PD_reportfield(ctx, &rp, -2, &widest, &second, &column), 0);
  EXPECT_EQ(widest, 5);
  EXPECT_EQ(column, -1);
  ASSERT_EQ(PD_reportfield(ctx, &rp, 7, &widest, &second, &column), 0);
  EXPECT_EQ(widest, 0);
  SHORT h = 0, p = 0, f = 0;
  ASSERT_EQ(PD_reportlines(ctx, &rp, &h, &p, &f), 0);
  EXPECT_EQ(h * 100 + p * 10 + f, 131);
  RPFONT font{};
  ASSERT_EQ(PD_reportfont(ctx, &rp, &font), 0);
  EXPECT_EQ(font.given, 1);
  EXPECT_STREQ(font.face, "Courier New");
  EXPECT_EQ(font.size, 10);
  EXPECT_EQ(font.bold + font.italic * 10 + font.underline * 100, 11);
  // The three fonts of FONT: the screen's at its own dots per inch, then
  // 200 and 100 dots per inch; the normal font as wide as the fine one.
  HDC screen = GetDC(0);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(0, screen);
  const LONG heights[3] = {(dpi * 10 + 36) / 72, (200 * 10 + 36) / 72, (100 * 10 + 36) / 72};
  LOGFONTA lf[3]{};
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(rp.fonts[i], 0u) << i;
    ASSERT_GT(GetObjectA(rp.fonts[i], sizeof lf[i], &lf[i]), 0);
    EXPECT_EQ(lf[i].lfHeight, heights[i]) << i;
    EXPECT_EQ(lf[i].lfWeight, 700) << i;
    EXPECT_EQ(lf[i].lfItalic * 10 + lf[i].lfUnderline, 10) << i;
    EXPECT_STREQ(lf[i].lfFaceName, "Courier New");
  }
  EXPECT_EQ(heights[1], 28);
  EXPECT_EQ(heights[2], 14);
  EXPECT_EQ(lf[0].lfWidth + lf[1].lfWidth, 0);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, rp.fonts[RPFONT_FINE]);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_EQ(lf[2].lfWidth, tm.tmAveCharWidth);
  EXPECT_EQ(UT_updprt(ctx, &rp, "x", 8), 13002);  // the table has fields 0-7 only
  EXPECT_EQ(UT_updprt(ctx, &rp, "x", 3), 0);
  PD_reportfree(ctx, &rp);
  for (HFONT f : rp.fonts) EXPECT_EQ(f, 0u);
  // Without FONT there are no fonts.
  definition("[PLAIN]\r\nPRINT LINES=1\r\n(BODY)\r\n<1 >\r\n");
  ASSERT_EQ(PD_reportload(ctx, "PLAIN", &rp), 0);
  for (HFONT f : rp.fonts) EXPECT_EQ(f, 0u);
  PD_reportfree(ctx, &rp);
}

TEST_F(Report, LongFileAndFontValuesAndTheShippedDefinitions) {
  const std::string v80(80, 'F');
  definition("[A]\r\nFILE=" + v80 + "\r\n[B]\r\nFONT=" + v80 + "\r\n[C]\r\nFONT=Face\r\n");
  REPORTCTX rp{};
  EXPECT_EQ(PD_reportload(ctx, "A", &rp), 20820);
  EXPECT_EQ(PD_reportload(ctx, "B", &rp), 20820);
  ASSERT_EQ(PD_reportload(ctx, "C", &rp), 0);
  RPFONT font{};
  PD_reportfont(ctx, &rp, &font);
  EXPECT_EQ(font.size, 12);
  PD_reportfree(ctx, &rp);
  std::ifstream shipped(KOVSF_REPORT_INI, std::ios::binary);
  definition(std::string(std::istreambuf_iterator<char>(shipped), {}));
  for (const char* name : {"PHONE BOOK BY NAME", "PHONE BOOK BY GROUP", "FAX COVER SHEET", "FAX QUEUE"}) {
    EXPECT_EQ(PD_reportload(ctx, name, &rp), 0) << name;
    PD_reportfree(ctx, &rp);
  }
  // The cover sheet as a report.
  EXPECT_EQ(run("FAX COVER SHEET", {{"Bob", "Far Co", "555 2", "555 3", "Ann", "Ormentel", "555 1", "3", "12/15/26"}},
                "Hello\r\nSecond line", 2),
            "                               FAX COVER SHEET\r\n\r\n"
            "Date:    12/15/26             \r\n"
            "To:      Bob                                                 \r\n"
            "         Far Co                                              \r\n"
            "Voice:   555 2                  Fax: 555 3                \r\n"
            "From:    Ann                                                 \r\n"
            "         Ormentel                                            \r\n"
            "Fax:     555 1                \r\n"
            "Pages:   3     including this page\r\n"
            "------------------------------------------------------------------------------\r\n\r\n"
            "Hello\r\nSecond line\r\n");
}

}  // namespace
