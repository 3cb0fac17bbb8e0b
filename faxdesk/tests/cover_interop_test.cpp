// Cover pages read by netpbm's tifftopnm: a text cover between a header and
// a footer logo, and a template cover, equal the checked-in pictures
// (covers/*.pbm; KOVSF_COVER_GOLDEN=<folder> writes them there instead).
#include "pd_desk_fixture.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Returns what the shell command writes to standard output; its exit status is dropped. If popen
// fails, p is null, so the loop is skipped, pclose is not called and the result is empty.
std::string run(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buf{};
  size_t n = 0;
  while (p && (n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
  return out;
}

// Binary mode keeps CR LF and picture bytes unchanged. A file that cannot be opened reads as an
// empty string.
std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CoverInterop : public pdtest::Desk {
 protected:
  void SetUp() override {
    // TemplateCover writes general again in front of its own sections, so these lines are in its
    // OMDESK.INI too.
    general += "PHONENUMBER=555 0101\r\nADDRESS1=1 Main Street\r\nADDRESS2=Springfield\r\n";
    Desk::SetUp();
    use_language();
    write("DATA/REPORT.INI", file_text(KOVSF_REPORT_INI));
    std::snprintf(c.to[0], 80, "Bob Example");
    std::snprintf(c.to[1], 80, "Far Company");
    std::snprintf(c.to[2], 80, "555 0102");
    std::snprintf(c.to[3], 80, "555 0103");
    std::snprintf(c.from[0], 80, "Ann Example");
    std::snprintf(c.from[1], 80, "Ormentel");
    std::snprintf(c.from[2], 80, "555 0100");
    std::snprintf(c.date, sizeof c.date, "12/15/26");
    const std::string text = "Three pages follow.\r\nPlease call back.";
    void* p = nullptr;
    // One byte more than the text for the closing null: 38 characters take 39 bytes.
    ASSERT_EQ(UL_malloc(&c.note, static_cast<DWORD>(text.size() + 1), &p), 0);
    std::memcpy(p, text.c_str(), text.size() + 1);
    // Gives up only the pointer; c.note keeps the handle, which TearDown frees.
    UL_freepointer(c.note);
    // Must match the text above, where one CR LF makes two lines.
    c.notelines = 2;
  }
  void TearDown() override {
    UL_free(c.note);
    Desk::TearDown();
  }
  // The page through tifftopnm, against (or written as) the checked-in picture.
  void same_as(const std::string& rel, const std::string& golden) {
    // Errors go to /dev/null, so a missing tool or an unreadable page shows up as empty output and
    // stops at the P4 check, the mark of a raw PBM.
    std::string pbm = run("tifftopnm '" + host(rel) + "' 2>/dev/null");
    ASSERT_EQ(pbm.substr(0, 2), "P4") << golden;
    // In this mode nothing is compared. The folder must already exist, since ofstream does not
    // create it.
    if (const char* out = std::getenv("KOVSF_COVER_GOLDEN")) {
      std::ofstream(std::string(out) + "/" + golden, std::ios::binary) << pbm;
      return;
    }
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both binary pictures.
    EXPECT_TRUE(pbm == file_text(std::string(KOVSF_TESTS_DIR) + "/covers/" + golden)) << golden;
  }
  PDCOVERINFO c{};
};

TEST_F(CoverInterop, TextCoverWithBothLogos) {
  write("LOGO/.keep", "");
  logo_file("LOGO/head.lgo", 0xF0);
  logo_file("LOGO/foot.lgo", 0x3C);
  std::snprintf(c.headerlogo, 80, "%s", dos("LOGO/head.lgo").c_str());
  std::snprintf(c.footerlogo, 80, "%s", dos("LOGO/foot.lgo").c_str());
  SHORT type = 0;
  ASSERT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/logos.001").c_str(), 4, 0, &type), 0);
  EXPECT_EQ(type, 1);
  same_as("TEMP/logos.001", "text_logos.pbm");
}

TEST_F(CoverInterop, TemplateCover) {
  page_file("DATA/COVER4.001", 600, 0, 200);
  // The number ties these together: covertemplate 4 goes with the key template4, whose value
  // COVER4 is also the section name and the stem of COVER4.001.
  write("DATA/OMDESK.INI", general +
                               "[TEMPLATES]\r\ntemplate4=COVER4,Plain\r\n"
                               "[COVER4]\r\nFONT0=Courier New,28,400\r\nPOSITIONA=200,60,0,0,0\r\n"
                               "POSITIOND=200,120,0,0,0\r\nPOSITIONG=1400,60,0,0,0\r\n"
                               "POSITIONM=200,300,1300,40,0\r\n");
  c.covertemplate = 4;
  SHORT type = 0;
  ASSERT_EQ(PD_makecover(ctx, &c, "", dos("TEMP/template.001").c_str(), 4, 1, &type), 0);
  EXPECT_EQ(type, 1);
  same_as("TEMP/template.001", "template.pbm");
}

}  // namespace
