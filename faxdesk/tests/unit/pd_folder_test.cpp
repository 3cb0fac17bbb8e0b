// The working folder faxed to several numbers.
#include "pd_desk_fixture.h"

#include "kovlib2.h"

#include <cstring>

namespace {

using pdtest::Desk;

int g_answer = IDYES;
int g_asked = 0;
int answer(int, HWND, const char*, const char*, UINT, char*, int) {
  ++g_asked;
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
  // A fax page file's header: MH coded, of the given width.
  void page(const std::string& rel, int width) {
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.width = static_cast<SHORT>(width);
    ti.length = 1;
    ti.compression = TIFF_CODE_MH;
    TIFFFILE tf{};
    write(rel, "");
    ASSERT_EQ(UL_addnormalIFD(ctx, &ti, &tf, ("C:\\ORMENTEL\\" + rel).c_str()), 0);
    const BYTE line[4] = {0, 1, 0, 0};
    ASSERT_EQ(UL_writetiffdata(ctx, &tf, line, sizeof line), 0);
    ti.stripbytes = sizeof line;
    ASSERT_EQ(UL_resettiffheader(ctx, &ti, &tf), 0);
  }
  void add_all() {
    for (const char* f : {"GOOD.001", "WIDE.001", "NOTE.TXT"})
      ASSERT_EQ(L2_addfile(ctx, (std::string("C:\\ORMENTEL\\DOCS\\") + f).c_str(), 1, 0), 0);
  }
  std::vector<QUEUEREC> queue() {
    std::vector<QUEUEREC> out;
    QUEUEFIND f{};
    if (FQ_queuefindopen(ctx, &f) != 0) return out;
    QUEUEREC r;
    SHORT found = 0;
    while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) out.push_back(r);
    FQ_queuefindclose(ctx, &f);
    return out;
  }
  UL_UIHOOK previous = nullptr;
  PDSENDPARM parm{};
};

TEST_F(Folder, YesSkipsTheWideImageAndEveryNumberGetsAJob) {
  add_all();
  ASSERT_EQ(L2_gotodoc(ctx, 3), 0);
  g_answer = IDYES;
  const char* numbers[] = {"555 0101", "555 0102"};
  ASSERT_EQ(PD_faxfolder(ctx, numbers, 2, &parm), 0);
  EXPECT_EQ(g_asked, 1);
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
