// Cover pages: the text cover as the report writer writes it, drawn into a
// fax page with logos or a definition's font, the template cover's merge
// record and page, and the refusals.
#include "ce_cover.h"
#include "fi_convert.h"
#include "kovce.h"
#include "pd_desk.h"
#include "pd_desk_fixture.h"
#include "pd_report.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pdtest::Page;
using pdtest::Row;

class Cover : public pdtest::Desk {
 protected:
  void SetUp() override {
    // Added before the base SetUp runs. Tests that write OMDESK.INI themselves put general in
    // front of their own sections, so these sender keys are there as well.
    general += "PHONENUMBER=555 0101\r\nADDRESS1=1 Main Street\r\nADDRESS2=Springfield\r\n";
    Desk::SetUp();
    use_language();
    std::ifstream shipped(KOVSF_REPORT_INI, std::ios::binary);
    // The text is kept as a member so that a test can change a definition and write the file
    // again.
    report = std::string(std::istreambuf_iterator<char>(shipped), {});
    write("DATA/REPORT.INI", report);
    // The recipient's slots are name, company, voice number and fax number, in that order; the
    // sender's are name, company and fax number. The numbers all differ, so a swapped field shows
    // in the result.
    std::snprintf(c.to[0], 80, "Bob");
    std::snprintf(c.to[1], 80, "Far Co");
    std::snprintf(c.to[2], 80, "555 2");
    std::snprintf(c.to[3], 80, "555 3");
    std::snprintf(c.from[0], 80, "Ann");
    std::snprintf(c.from[1], 80, "Ormentel");
    std::snprintf(c.from[2], 80, "555 1");
    std::snprintf(c.date, sizeof c.date, "12/15/26");
  }
  void TearDown() override {
    // The fixture owns the note's memory. Tests without a note leave the handle 0, and there is
    // nothing to free.
    if (c.note) UL_free(c.note);
    Desk::TearDown();
  }
  // Copies the text with its closing zero into library memory, then gives up the pointer and keeps
  // the handle in the cover record. The line count is taken from the caller and not worked out. A
  // second call in one test would lose the first handle.
  void note(const std::string& text, SHORT lines) {
    void* p = nullptr;
    ASSERT_EQ(UL_malloc(&c.note, static_cast<DWORD>(text.size() + 1), &p), 0);
    std::memcpy(p, text.c_str(), text.size() + 1);
    UL_freepointer(c.note);
    c.notelines = lines;
  }
  // The cover's text drawn on its own, as the cover draws it without a font.
  Page text_page(const std::string& text, bool fine) {
    write("TEMP/t.txt", text);
    TIFFINFO ti;
    UL_deftiff(&ti);
    SHORT pages = 0;
    // Converts at the resolution the cover is sent in, 2 for fine and 1 for normal, so the rows
    // can be compared one by one with those of a cover page.
    EXPECT_EQ(CE_texttoimage(ctx, dos("TEMP/t.txt").c_str(), dos("TEMP/t").c_str(), &ti, &pages, fine ? 2 : 1), 0);
    Page p = rows_of(dos("TEMP/t.001"));
    // Removes the pages and the text file again, because the tests later check that TEMP holds
    // nothing unexpected.
    for (SHORT i = 1; i <= pages; ++i) UL_unlink(dos("TEMP/t.00" + std::to_string(i)).c_str());
    UL_unlink(dos("TEMP/t.txt").c_str());
    return p;
  }
  // Lists what a call left in TEMP, without names that start with a dot and without KOVLOCAL.UNQ.
  // The order is the directory's own, so it suits comparisons with one name or none.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(host("TEMP").c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' && std::strcmp(e->d_name, "KOVLOCAL.UNQ") != 0) out.emplace_back(e->d_name);
      closedir(d);
    }
    return out;
  }
  std::string report;
  PDCOVERINFO c{};
  // The page count 3 is the number the tests pass to PD_makecover. The note's last line ends with
  // a line break here although the note itself has none.
  const std::string expected_text =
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
      "Please call back\r\nbefore noon\r\n";
};

TEST_F(Cover, TextCoverWithoutLogosIsTheReportText) {
  note("Please call back\r\nbefore noon", 2);
  SHORT type = 0;
  ASSERT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/cover.txt").c_str(), 3, 0, &type), 0);
  // Type 2 means the cover stayed a text file; the tests that get a drawn fax page expect 1.
  EXPECT_EQ(type, 2);
  EXPECT_EQ(read("TEMP/cover.txt"), expected_text);
  EXPECT_EQ(temp_files(), std::vector<std::string>({"cover.txt"}));
}

// Header and footer logo around the drawn text, the logos' reduced picture
// in normal resolution and the full one in fine mode; a footer alone.
TEST_F(Cover, TextCoverWithLogosIsOnePage) {
  note("Please call back\r\nbefore noon", 2);
  write("LOGO/.keep", "");
  logo_file("LOGO/head.lgo", 0xF0);
  logo_file("LOGO/foot.lgo", 0x3C);
  const std::string written = expected_text;
  // The logo's rows (all alike) as the conversion placed them.
  const Row head_row = rows_of(dos("LOGO/head.lgo")).at(0), foot_row = rows_of(dos("LOGO/foot.lgo")).at(0);
  struct Case {
    bool header, fine;
    int logo_rows;
  };
  // A logo takes 50 rows in normal resolution and 100 in fine mode. The third case has no header,
  // so the text must begin at row 0.
  for (Case k : {Case{true, false, 50}, Case{true, true, 100}, Case{false, false, 50}}) {
    SCOPED_TRACE(std::to_string(k.header) + std::to_string(k.fine));
    std::snprintf(c.headerlogo, 80, "%s", k.header ? dos("LOGO/head.lgo").c_str() : "");
    std::snprintf(c.footerlogo, 80, "%s", dos("LOGO/foot.lgo").c_str());
    SHORT type = 0;
    ASSERT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/cover.001").c_str(), 3, k.fine, &type), 0);
    EXPECT_EQ(type, 1);
    TIFFINFO ti{};
    Page got = rows_of(dos("TEMP/cover.001"), &ti);
    EXPECT_EQ(ti.yres, k.fine ? 200 : 100);
    Page text = text_page(written, k.fine);
    const size_t head = k.header ? static_cast<size_t>(k.logo_rows) : 0;
    // The page is exactly header, text and footer with no gap. The three loops then check each
    // part at its own offset.
    ASSERT_EQ(got.size(), head + text.size() + static_cast<size_t>(k.logo_rows));
    for (size_t y = 0; y < head; ++y) ASSERT_EQ(got[y], head_row) << y;
    for (size_t y = 0; y < text.size(); ++y) ASSERT_EQ(got[head + y], text[y]) << y;
    for (size_t y = head + text.size(); y < got.size(); ++y) ASSERT_EQ(got[y], foot_row) << y;
    // The finished page goes first, so whatever is still listed was left behind by the work on it.
    UL_unlink(dos("TEMP/cover.001").c_str());
    EXPECT_EQ(temp_files(), std::vector<std::string>()) << "nothing left behind";
  }
}

TEST_F(Cover, MissingLogosWriteNothing) {
  write("LOGO/.keep", "");
  logo_file("LOGO/foot.lgo", 0x3C);
  struct Case {
    const char* header;
    const char* footer;
    ULERROR rc;
  };
  // The first case has a good footer and still fails for its header. In the second the empty
  // header name asks for no logo, so the error is the footer's.
  for (Case k : {Case{"LOGO/none.lgo", "LOGO/foot.lgo", PDERR_NOHEADERLOGO},
                 Case{"", "LOGO/none.lgo", PDERR_NOFOOTERLOGO}}) {
    std::snprintf(c.headerlogo, 80, "%s", k.header[0] ? dos(k.header).c_str() : "");
    std::snprintf(c.footerlogo, 80, "%s", dos(k.footer).c_str());
    SHORT type = 0;
    EXPECT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/cover.001").c_str(), 1, 0, &type), k.rc);
    // A failed cover leaves neither a page nor a working file.
    EXPECT_EQ(temp_files(), std::vector<std::string>()) << k.footer;
  }
}

// A definition with FONT draws the text with the report's own font: a fax
// page of PAGE LENGTH rows of that font, at the send's resolution.
TEST_F(Cover, TextCoverInTheDefinitionsFont) {
  size_t at = report.find("[FAX COVER SHEET]");
  ASSERT_NE(at, std::string::npos);
  // The search for PAGE WIDTH starts at the section's heading, so the font lands in the cover
  // sheet's definition and not in another report's.
  report.insert(report.find("PAGE WIDTH", at), "FONT=Courier New,10\r\n");
  write("DATA/REPORT.INI", report);
  for (SHORT fine : {0, 1}) {
    SHORT type = 0;
    ASSERT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/cover.001").c_str(), 2, fine, &type), 0);
    EXPECT_EQ(type, 1);
    TIFFINFO ti{};
    Page got = rows_of(dos("TEMP/cover.001"), &ti);
    EXPECT_EQ(ti.yres, fine ? 200 : 100);
    EXPECT_EQ(ti.width, 1728);
    // The text's 11 lines (no note) in rows of the font, (10 x dpi + 36) / 72 pixels high.
    EXPECT_EQ(got.size(), static_cast<size_t>(11 * ((10 * (fine ? 200 : 100) + 36) / 72)));
    size_t inked = 0;
    for (const Row& r : got)
      for (BYTE b : r) inked += b != 0;
    // Counts bytes with at least one pixel set. The exact shapes depend on the font, so it is
    // enough that a fair amount was drawn.
    EXPECT_GT(inked, 100u);
    UL_unlink(dos("TEMP/cover.001").c_str());
  }
  EXPECT_EQ(temp_files(), std::vector<std::string>());
}

TEST_F(Cover, TemplatesAreFoundByNumber) {
  page_file("DATA/COVER4.001", 400, 0, 200);
  page_file("DATA/FORM.TIF", 400, 0, 200);
  write("DATA/OMDESK.INI", general +
                               "[TEMPLATES]\r\ntemplate4=COVER4\r\ntemplate2=FORM.TIF,Form with a frame\r\n"
                               "template3=GONE,Missing\r\n");
  char file[80], about[80];
  // The name comes back as the INI has it, without extension, though the page on disk is
  // COVER4.001. No text after a comma gives an empty description.
  ASSERT_EQ(PD_gettemplate(ctx, 4, file, about), 0);
  EXPECT_STREQ(file, "COVER4");
  EXPECT_STREQ(about, "");
  ASSERT_EQ(PD_gettemplate(ctx, 2, file, about), 0);
  EXPECT_STREQ(file, "FORM.TIF");
  EXPECT_STREQ(about, "Form with a frame");
  // Template 3 is listed but its file is absent, and 9 isn't listed at all; both give the same
  // error.
  EXPECT_EQ(PD_gettemplate(ctx, 3, file, about), ULERR_OPENREAD);
  EXPECT_EQ(PD_gettemplate(ctx, 9, file, about), ULERR_OPENREAD);
  c.covertemplate = 9;
  SHORT type = 0;
  EXPECT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/cover.001").c_str(), 2, 1, &type), ULERR_OPENREAD);
  EXPECT_FALSE(exists("TEMP/cover.001"));
}

// The merge record field by field; a long note is cut to 3199 characters;
// the page has the template's size and the fields drawn into it.
TEST_F(Cover, TemplateCoverMergesTheRecord) {
  page_file("DATA/COVER4.001", 400, 0, 200);
  write("DATA/OMDESK.INI", general +
                               "[TEMPLATES]\r\ntemplate4=COVER4\r\n"
                               "[COVER4]\r\nFONT0=Courier New,20,400\r\nPOSITIONA=100,50,0,0,0\r\n"
                               "POSITIONM=100,200,600,30,0\r\n");
  // Longer than the record's note field, to show that it is cut and doesn't run over. The same
  // note is then used for the page.
  note(std::string(5000, 'n'), 1);
  c.covertemplate = 4;
  COVERMERGEINFO m{};
  // Fills the record without drawing, so each field can be checked before PD_makecover goes the
  // whole way.
  ASSERT_EQ(PD_covermerge(ctx, &c, 3, &m), 0);
  EXPECT_STREQ(m.templatename, "COVER4");
  EXPECT_EQ(m.pages, 3);
  // Names and numbers come from the cover record, the sender's phone from [GENERAL]. The address
  // joins the company from the cover record with the two address lines of the INI.
  const std::pair<const char*, const char*> fields[] = {
      {m.recipient1, "Bob"},        {m.recipient2, "Far Co"},
      {m.recipient3, "555 2"},      {m.recipient4, "555 3"},
      {m.sender1, "Ann"},           {m.sender3, "555 1"},
      {m.senderphone, "555 0101"},  {m.senderaddress, "Ormentel\r\n1 Main Street\r\nSpringfield"},
      {m.text8, ""},                {m.text14, ""}};
  for (const auto& f : fields) EXPECT_STREQ(f.first, f.second);
  EXPECT_EQ(std::strlen(m.note), 3199u);
  EXPECT_GT(m.sent.year, 2000);

  SHORT type = 0;
  ASSERT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/cover.001").c_str(), 3, 0, &type), 0);
  EXPECT_EQ(type, 1);
  TIFFINFO ti{};
  Page got = rows_of(dos("TEMP/cover.001"), &ti);
  // The page keeps the template's 400 rows although a normal resolution was asked for.
  EXPECT_EQ(got.size(), 400u);
  size_t inked = 0;
  for (const Row& r : got)
    for (BYTE b : r) inked += b != 0;
  EXPECT_GT(inked, 50u);

  // A sender's key missing from [GENERAL] fails the template cover.
  write("DATA/OMDESK.INI", "[GENERAL]\r\nUSERNAME=Test User\r\n[TEMPLATES]\r\ntemplate4=COVER4\r\n");
  // USERNAME is still there, but the phone and address keys went with the rewritten file.
  EXPECT_EQ(PD_covermerge(ctx, &c, 3, &m), VQERR_MISSINGPARM);
}

TEST_F(Cover, NoteTextHelpers) {
  char out[64] = {};
  ASSERT_EQ(PD_copynotetext(ctx, 0, "one\r\ntwo\r\n\r\nthree", out), 0);
  // The empty line between "two" and "three" survives the copy.
  EXPECT_STREQ(out, "one\r\ntwo\r\n\r\nthree");
  write("TEMP/old.txt", "a much longer old text");
  ASSERT_EQ(PD_savetextfile(ctx, "new\r\ntext", dos("TEMP/old.txt").c_str()), 0);
  // The old file is longer, 22 bytes against 9, so any of its text left behind the new end would
  // show here.
  EXPECT_EQ(read("TEMP/old.txt"), "new\r\ntext");
}

}  // namespace
