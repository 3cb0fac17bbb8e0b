// The working folder faxed to several numbers.
#include "pd_desk_fixture.h"

#include "fi_convert.h"
#include "kovce.h"
#include "kovlib2.h"
#include "ux_standins.h"

#include <cstring>
#include <filesystem>

namespace {

using pdtest::Desk;

int g_answer = IDYES;
int g_asked = 0;
HCURSOR g_asked_under = 0;  // the cursor when the question came
int answer(int, HWND, const char*, const char*, UINT, char*, int) {
  ++g_asked;
  g_asked_under = GetCursor();
  return g_answer;
}

class Folder : public Desk {
 protected:
  void SetUp() override {
    Desk::SetUp();
    page("DOCS/GOOD.001", 1728);
    page("DOCS/WIDE.001", 2048);
    write("DOCS/NOTE.TXT", "note\r\n");
    ASSERT_EQ(PD_open(ctx), 0);
    ASSERT_EQ(L2_start(ctx), 0);
    ASSERT_EQ(L2_emptyfolder(ctx), 0);
    previous = UL_setuihook(answer);
    g_asked = 0;
    parm.deleteafter = 1;
    parm.finemode = 1;
  }
  void TearDown() override {
    UL_setuihook(previous);
    L2_emptyfolder(ctx);
    L2_shutdown();
    Desk::TearDown();
  }
  // A fax page file: MH coded, of the given width, two white lines and
  // the tail the senders do not read (so that a page of the line's width
  // passes the page check).
  void page(const std::string& rel, int width) {
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.width = static_cast<SHORT>(width);
    ti.length = 1;
    ti.compression = TIFF_CODE_MH;
    TIFFFILE tf{};
    write(rel, "");
    ASSERT_EQ(UL_addnormalIFD(ctx, &ti, &tf, ("C:\\ORMENTEL\\" + rel).c_str()), 0);
    BYTE line[4 + 4 + 9] = {};
    std::memcpy(line, CE_blankline(), 4);
    std::memcpy(line + 4, CE_blankline(), 4);
    ASSERT_EQ(UL_writetiffdata(ctx, &tf, line, sizeof line), 0);
    ti.stripbytes = sizeof line;
    ASSERT_EQ(UL_resettiffheader(ctx, &ti, &tf), 0);
  }
  void add_all() {
    for (const char* f : {"GOOD.001", "WIDE.001", "NOTE.TXT"})
      ASSERT_EQ(L2_addfile(ctx, (std::string("C:\\ORMENTEL\\DOCS\\") + f).c_str(), 1, 0), 0);
  }
  UL_UIHOOK previous = nullptr;
  PDSENDPARM parm{};
};

TEST_F(Folder, YesSkipsTheWideImageAndEveryNumberGetsAJob) {
  add_all();
  ASSERT_EQ(L2_gotodoc(ctx, 3), 0);
  g_answer = IDYES;
  const char* numbers[] = {"555 0101", "555 0102"};
  SetCursor(0);
  ASSERT_EQ(PD_faxfolder(ctx, numbers, 2, &parm), 0);
  EXPECT_EQ(g_asked, 1);
  // The documents are gathered under the wait cursor; the arrow after.
  EXPECT_EQ(g_asked_under, LoadCursorA(0, IDC_WAIT));
  EXPECT_EQ(GetCursor(), LoadCursorA(0, IDC_ARROW));
  SHORT pos = 0;
  L2_queryfolder(ctx, 3, &pos);
  EXPECT_EQ(pos, 3);  // the current document is put back
  auto q = queue();
  ASSERT_EQ(q.size(), 2u);
  const auto job = lines(rel_of(q[0].jobfile));
  ASSERT_EQ(job.size(), 6u);
  EXPECT_EQ(job[1], "DELETE  0");  // shared by two jobs
  EXPECT_EQ(job[3].substr(0, 10), "SENDIMAGE ");
  EXPECT_NE(job[3].find(".001 GOOD.001"), std::string::npos);
  EXPECT_EQ(job[4].substr(0, 9), "SENDTEXT ");
  EXPECT_NE(job[4].find(".003 NOTE.TXT"), std::string::npos);
  EXPECT_EQ(lines(rel_of(q[1].jobfile))[3], job[3]);
  // Each copy is listed once with two uses.
  const std::string del = read("DATA/delfile.lis");
  ASSERT_EQ(del.size(), 2u * 84u);
  EXPECT_EQ(del[0], 2);
  EXPECT_EQ(del[84], 2);
}

TEST_F(Folder, NoDropsTheFolderAndAnEmptyFolderSendsNothing) {
  add_all();
  g_answer = IDNO;
  const char* numbers[] = {"555 0101"};
  EXPECT_EQ(PD_faxfolder(ctx, numbers, 1, &parm), 34111);
  EXPECT_TRUE(queue().empty());
  L2_emptyfolder(ctx);
  EXPECT_EQ(PD_faxfolder(ctx, numbers, 1, &parm), 34111);
  EXPECT_TRUE(queue().empty());
  EXPECT_FALSE(exists("DATA/delfile.lis"));
}

}  // namespace

namespace {

// Image, text, image: one set numbered without gaps; the text's pages are
// as many as the renderer makes of it on its own.
TEST_F(Folder, ManualSendNumbersThePagesInFolderOrder) {
  use_language();  // the progress window and its controls
  uxtest::controls();
  std::string text;
  for (int i = 0; i < 150; ++i) text += "line " + std::to_string(i) + "\r\n";
  write("DOCS/LONG.TXT", text);
  for (const char* f : {"GOOD.001", "LONG.TXT", "GOOD.001"})
    ASSERT_EQ(L2_addfile(ctx, (std::string("C:\\ORMENTEL\\DOCS\\") + f).c_str(), 1, 0), 0);
  // The renderer on its own first: once the progress window has closed,
  // its polls answer Cancel until the next one opens.
  TIFFINFO info;
  UL_deftiff(&info);
  SHORT rendered = 0;
  ASSERT_EQ(FI_texttobitmap(ctx, "C:\\ORMENTEL\\DOCS\\LONG.TXT", "C:\\ORMENTEL\\DOCS\\R", &info, &rendered, 2), 0);
  ASSERT_GT(rendered, 1);
  g_answer = IDYES;
  char name[80] = "";
  SHORT pages = 0;
  ASSERT_EQ(PD_manualsend(ctx, name, &pages, 0), 0);
  EXPECT_EQ(g_asked, 1);  // "Are you ready to send fax?"
  EXPECT_EQ(pages, rendered + 2);
  const std::string base = std::string(name).substr(0, std::string(name).rfind('.'));
  EXPECT_EQ(std::string(name), base + "." + std::to_string(1000 + pages).substr(1));  // the last document's page
  EXPECT_EQ(read(rel_of(base + ".001")), read("DOCS/GOOD.001"));
  EXPECT_EQ(read(rel_of(base + ".002")), read("DOCS/R.001"));
  EXPECT_EQ(read(rel_of(base + "." + std::to_string(1000 + pages).substr(1))), read("DOCS/GOOD.001"));
  EXPECT_FALSE(exists(rel_of(base + "." + std::to_string(1001 + pages).substr(1))));
  // No to the last question: the pages made are removed.
  auto files = [&] {
    size_t n = 0;
    for (const auto& f : std::filesystem::directory_iterator(host("TEMP"))) n += f.is_regular_file() ? 1 : 0;
    return n;
  };
  const size_t before = files();
  g_answer = IDNO;
  EXPECT_EQ(PD_manualsend(ctx, name, &pages, 0), ULERR_USERABORT);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(files(), before);
}

TEST_F(Folder, QueuedFaxCopiesSkipRepeatsAndStopAtAMissingPage) {
  write("DOCS/A.TXT", "a\r\n");
  write("DOCS/B.TXT", "b\r\n");
  write("TEMP/JOB1", "DIAL 1\r\nDELETE  0\r\nFINEMODE  1\r\nSENDTEXT C:\\ORMENTEL\\DOCS\\A.TXT\r\n"
                     "SENDTEXT C:\\ORMENTEL\\DOCS\\a.txt\r\nSENDTEXT C:\\ORMENTEL\\DOCS\\B.TXT\r\nDONE\r\n");
  QUEUEREC rec{};
  std::strcpy(rec.jobfile, "C:\\ORMENTEL\\TEMP\\JOB1");
  char name[80];
  SHORT pages = 0;
  ASSERT_EQ(PD_copyqueuefax(ctx, &rec, name, &pages), 0);
  EXPECT_EQ(pages, 2);
  const std::string base = std::string(name).substr(0, std::string(name).rfind('.'));
  EXPECT_EQ(read(rel_of(base + ".001")), "a\r\n");
  EXPECT_EQ(read(rel_of(base + ".002")), "b\r\n");
  ASSERT_EQ(PD_addqueuetofolder(ctx, &rec), 0);
  EXPECT_EQ(L2_documentcount(ctx), 2);
  EXPECT_EQ(PD_checklinestate(ctx), 0);
}

}  // namespace
