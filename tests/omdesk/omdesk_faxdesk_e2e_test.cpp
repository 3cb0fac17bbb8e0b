// The fax desk library beside a running OMDESK: the test process faxes the
// working folder (a page file and a three-page text) to two numbers through
// the library; OMDESK sends both jobs to the simulated far end, which gets
// the page file and the queue's rendering of the text below the header line.
#include "omdesk_process.h"

#include "ce_text.h"
#include "kovlib2.h"
#include "kovsf.h"
#include "pd_book.h"

#include <cstring>
#include <vector>

namespace {

using namespace omtest;

// The first page of each file of a page set (base.001, .002, ...), by libtiff.
std::vector<e2e::Page> page_set(const fs::path& base, SHORT pages) {
  std::vector<e2e::Page> out;
  for (SHORT p = 1; p <= pages; ++p) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", p);
    auto got = e2e::read_tiff(base.string() + ext);
    if (!got.empty()) out.push_back(got[0]);
  }
  return out;
}

// Records of DATA\delfile.lis: the uses of each shared document.
std::vector<int> delfile_uses(const std::string& bytes) {
  std::vector<int> uses;
  for (size_t at = 0; at + 84 <= bytes.size(); at += 84)
    uses.push_back(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  return uses;
}

class FaxDesk : public OmdeskProcess {
 protected:
  void SetUp() override {
    OmdeskProcess::SetUp();
    sim1 = std::make_unique<e2e::SimLine>(4, "family2");
    ASSERT_TRUE(sim1->ctl().connected());
    Platform();
    std::string ini = slurp(Data("OMDESK.INI"));
    ini.replace(ini.find("VENDOR=3"), 8, "VENDOR=98");
    write_file(Data("OMDESK.INI"), ini);
    ASSERT_TRUE(sim1->ctl().ok("IDENT FAR END 42"));
  }
  std::string Status() { return sim1->ctl().request("STATUS"); }
  static std::string Field(const std::string& st, const char* key) { return modemsim::ControlClient::field(st, key); }
};

TEST_F(FaxDesk, FolderFaxedToTwoNumbersArrivesIntact) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 30000)) << desk.output();
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);

  // The folder: a page file and a text of three pages (form feeds).
  fs::create_directories(root / "c/ORMENTEL/DOCS");
  ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 400, 2), 0);
  write_file(root / "c/ORMENTEL/DOCS/LETTER.TXT",
             "Page one of the letter.\r\n\fPage two of the letter.\r\n\fPage three, the last.\r\n");
  ASSERT_EQ(PD_open(ctx), 0);
  ASSERT_EQ(L2_start(ctx), 0);
  ASSERT_EQ(L2_emptyfolder(ctx), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 1, 0), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\ORMENTEL\\DOCS\\LETTER.TXT", 1, 0), 0);
  // What the far end must see: the page file, then the text as the queue
  // renders it (fine: layout 2), drawn before the main window is
  // OMDESK's.
  std::vector<e2e::Page> want = e2e::read_tiff((root / "c/ORMENTEL/DOCS/PAGE.001").string());
  ASSERT_EQ(want.size(), 1u);
  TIFFINFO ti{};
  SHORT pages = 0;
  ASSERT_EQ(CE_texttoimage(ctx, "C:\\ORMENTEL\\DOCS\\LETTER.TXT", "C:\\ORMENTEL\\TEMP\\WANT", &ti, &pages, 2), 0);
  ASSERT_EQ(pages, 3);
  for (const e2e::Page& p : page_set(root / "c/ORMENTEL/TEMP/WANT", pages)) want.push_back(p);
  ASSERT_EQ(want.size(), 4u);

  // The library posts the queue change to OMDESK's main window.
  ASSERT_EQ(UL_sethandle(ctx, static_cast<DWORD>(main), ULSLOT_MAINWND), 0);

  // Prefix and calling card; the jobs are due tomorrow, so that the test
  // lets them go one at a time.
  PDSETTINGS& s = *PD_settings();
  s.cardon = 1;
  std::strcpy(s.accesscode, "1800");
  s.accessbefore = 1;
  std::strcpy(s.account, "4321");
  s.accountbefore = 0;
  PDSENDPARM parm{};
  parm.finemode = 1;
  parm.deleteafter = 1;
  std::strcpy(parm.prefix, "9");
  std::strcpy(parm.remark, "Folder");
  std::strcpy(parm.recipient, "Far End");
  UL_tmgetstruct(&parm.sendtime);
  parm.sendtime.year = static_cast<SHORT>(parm.sendtime.year + 1);
  const char* numbers[] = {"5550101", "5550102"};
  ASSERT_EQ(PD_faxfolder(ctx, numbers, 2, &parm), 0) << slurp(Data("OMDESK.DEB"));

  // Both documents are shared by the two jobs.
  EXPECT_EQ(delfile_uses(slurp(Data("delfile.lis"))), (std::vector<int>{2, 2}));

  ASSERT_EQ(FQ_open(ctx), 0);
  std::vector<QUEUEREC> recs;
  QUEUEFIND f{};
  ASSERT_EQ(FQ_queuefindopen(ctx, &f), 0);
  QUEUEREC r{};
  SHORT found = 0;
  while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) recs.push_back(r);
  FQ_queuefindclose(ctx, &f);
  ASSERT_EQ(recs.size(), 2u);

  for (size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(numbers[i]);
    std::string rx = sim1->dir() + "/far" + std::to_string(i) + ".tif";
    ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx));
    ASSERT_EQ(PD_requeuerecord(ctx, &recs[i]), 0);
    ASSERT_TRUE(PostMessage(main, ORM_QUEUECHANGED, 0, 0));
    std::string st;
    ASSERT_TRUE(kovtest::wait_until(
        [&] {
          st = Status();
          return Field(st, "calls") == std::to_string(i + 1) && Field(st, "far") == "done";
        },
        120000, 200))
        << st << slurp(Data("OMDESK.DEB"));
    EXPECT_EQ(Field(st, "farstatus"), "0") << st;
    EXPECT_EQ(Field(st, "farpages"), "4") << st;
    // The dial string: prefix and access code, the number, the account.
    EXPECT_EQ(Field(st, "dialled"), std::string("91800") + numbers[i] + "4321") << st;
    QUEUEREC done{};
    kovtest::wait_until([&] { return FQ_queuesearchbypos(ctx, recs[i].recordnum, &done), done.status == VQ_SENT; },
                        30000, 100);
    EXPECT_EQ(done.status, VQ_SENT);
    std::vector<e2e::Page> got = e2e::read_tiff(rx);
    ASSERT_EQ(got.size(), 4u);
    for (size_t p = 0; p < got.size(); ++p) {
      int header = static_cast<int>(got[p].rows.size()) - static_cast<int>(want[p].rows.size());
      EXPECT_GT(header, 0) << p;
      EXPECT_EQ(e2e::compare(want[p], got[p], header), "") << "page " << p + 1;
    }
  }
  FQ_close(ctx);
  L2_emptyfolder(ctx);
  L2_shutdown();
  PD_close(ctx);

  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace
