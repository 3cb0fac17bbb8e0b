// The fax services' files and jobs: the fax-on-demand settings and document
// names, description side files, the fax job file with and without its
// cover page (and what a refused job leaves), and the receive-log lookups
// of remote retrieval with the retrieved mark.
#include "cm_fixture.h"
#include "kovbd.h"
#include "kovvq.h"
#include "omshell.h"
#include "vpcall.h"
#include "vpfaxsvc.h"
#include "vpjob.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The fixture gives each test a fresh ORMENTEL tree under root_ with an open fax queue, and sets
// the process-wide OM_global, VP_voiceparm and VP_call to known values. Its helpers look at the
// results from outside: Queue and Received go through the FQ_ calls, while Read, Temp and Host
// look at the files on disk.
class FaxSvc : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    VP_registercall();
    for (const char* d : {"TEMP", "DATA", "SEND", "RECEIVE", "MBOX000/DRECV"}) fs::create_directories(root_ / "c/ORMENTEL" / d);
    ASSERT_EQ(FQ_open(ctx_), 0);
    WriteFile("c/ORMENTEL/DATA/OMDESK.INI",
              "[GENERAL]\r\nDIALPREFIX=9,\r\nDIALSUFFIX=\r\nCOMPANYNAME=Ormentel\r\nPHONENUMBER=555 0199\r\n"
              "ADDRESS1=1 Main Street\r\nADDRESS2=Springfield\r\n[KOVFAX1]\r\nXONXOFF=1\r\n");
    // The copies are taken before the prefix is changed, so TearDown hands later tests the
    // settings as they were. The "9," set here is what turns 5550123 into "DIAL 9,5550123" in the
    // job files.
    saved_ = OM_global;
    std::strcpy(OM_global.DIALPREFIX, "9,");
    OM_global.DIALSUFFIX[0] = 0;
    parm_ = VP_voiceparm;
    // A cleared call has a null faxbackpages, so the free in TearDown does no harm in tests that
    // set no pending job.
    VP_call = VPCALL{};
  }
  void TearDown() override {
    OM_global = saved_;
    VP_voiceparm = parm_;
    // The page list is a heap block owned by VP_call. It must be freed before the reset below,
    // which would lose the pointer.
    std::free(VP_call.faxbackpages);
    VP_call = VPCALL{};
    cmtest::Bench::TearDown();
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<fs::path> Temp() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root_ / "c/ORMENTEL/TEMP"))
      if (e.is_regular_file()) out.push_back(e.path());
    return out;
  }
  std::vector<QUEUEREC> Queue() {
    std::vector<QUEUEREC> out;
    // An open that fails gives an empty list and needs no close. Past this point the loop ends on
    // an error as well as on the last record, and the find is closed either way.
    QUEUEFIND f{};
    if (FQ_queuefindopen(ctx_, &f) != 0) return out;
    for (;;) {
      QUEUEREC r{};
      SHORT found = 0;
      if (FQ_queuefindnext(ctx_, &f, &r, &found) != 0 || !found) break;
      out.push_back(r);
    }
    FQ_queuefindclose(ctx_, &f);
    return out;
  }
  fs::path Host(const std::string& winpath) {
    // Drops the three characters "C:\" and turns the slashes, so C:\ORMENTEL\DATA\7.001 becomes
    // root_/c/ORMENTEL/DATA/7.001. A path shorter than three characters makes substr throw.
    std::string rel = winpath.substr(3);
    for (char& c : rel)
      if (c == '\\') c = '/';
    return root_ / "c" / rel;
  }
  // A received fax of the mailbox in FAX.LOG; its record number.
  LONG Received(LONG mailbox, SHORT pages, char status = 'R', char flag = 'R') {
    RLOGREC r{};
    FQ_defrlog(ctx_, &r);
    // The counter runs on through all tests of the process. ReceivedFaxesWaitingForRetrieval
    // expects the names R0000001 and R0000004, so no test that runs before it may call Received.
    static int n = 0;
    std::snprintf(r.filename, sizeof r.filename, "R%07d", ++n);
    std::snprintf(r.id, sizeof r.id, "R%07d", n);
    r.status = status;
    r.flag[0] = flag;
    r.pages = pages;
    r.mailbox = mailbox;
    EXPECT_EQ(FQ_saverlog(ctx_, 0, &r, mailbox), 0);
    // The new record is the last in the log and positions count from 0, so its position is the
    // count less one. FQ_rlogsearchbypos takes the same number.
    LONG count = 0;
    FQ_rloggetnumber(ctx_, 0, 0, &count);
    return count - 1;
  }
  OMGLOBAL saved_{};
  VPVOICEPARM parm_{};
};

// Both settings share one rule: the number is held to 1 through 8, and a missing file, an empty
// one or text that is no number gives 1 without an error.
TEST_F(FaxSvc, FodSettingsAreClampedWhenReadAndWritten) {
  struct Case {
    const char* text;  // nullptr: no file
    SHORT value;
  } cases[] = {{"3\r\n", 3}, {"12\r\n", 8}, {"8", 8}, {"0\r\n", 1}, {"-4\r\n", 1}, {"", 1}, {nullptr, 1}, {"x", 1}};
  for (const Case& c : cases) {
    // Both files go first, so that the nullptr case finds none instead of those of the case
    // before.
    fs::remove(root_ / "c/ORMENTEL/MBOX004/FOD/FODDIGIT.TXT");
    fs::remove(root_ / "c/ORMENTEL/MBOX004/FOD/FODMDOC.TXT");
    if (c.text) {
      WriteFile("c/ORMENTEL/MBOX004/FOD/FODDIGIT.TXT", c.text);
      WriteFile("c/ORMENTEL/MBOX004/FOD/FODMDOC.TXT", c.text);
    }
    SHORT digits = -1, most = -1;
    // The last argument picks the direction: 1 reads the setting into the variable, 0 below writes
    // it to the file.
    EXPECT_EQ(VP_foddigits(ctx_, &digits, 4, 1), 0) << (c.text ? c.text : "none");
    EXPECT_EQ(VP_fodmaxdoc(ctx_, &most, 4, 1), 0);
    EXPECT_EQ(digits, c.value) << (c.text ? c.text : "none");
    EXPECT_EQ(most, c.value) << (c.text ? c.text : "none");
  }
  for (SHORT v : {0, 5, 12}) {
    SHORT value = v;
    ASSERT_EQ(VP_foddigits(ctx_, &value, 4, 0), 0);
    EXPECT_EQ(value, v);  // the caller's value stays
    // The file gets the clamped number: 0 is written as 1, 5 as it is, and 12 as 8.
    EXPECT_EQ(Read(root_ / "c/ORMENTEL/MBOX004/FOD/FODDIGIT.TXT"), std::to_string(v < 1 ? 1 : (v > 8 ? 8 : v)) + "\r\n");
  }
}

TEST_F(FaxSvc, DocumentNumbersAndNames) {
  struct Case {
    SHORT digits;
    LONG number;
    const char* text;
  } cases[] = {{3, 7, "007"}, {3, 1234, "234"}, {8, 5, "00000005"}, {1, 0, "0"}, {2, 99, "99"}};
  // Short numbers are filled with zeros on the left, and long ones keep their last digits: 1234 in
  // three digits gives 234.
  for (const Case& c : cases) {
    char text[16];
    EXPECT_EQ(VP_fodnumtostring(ctx_, c.digits, c.number, text), 0);
    EXPECT_STREQ(text, c.text);
  }
  char path[UL_PATHSIZE];
  // VP_fodfilename has no mailbox argument and takes it from the current call, hence MBOX012.
  // VP_getfoddir is told its mailbox.
  VP_call.mailbox = 12;
  ASSERT_EQ(VP_fodfilename(ctx_, 3, 7, path), 0);
  EXPECT_STREQ(path, "C:\\ORMENTEL\\MBOX012\\FOD\\007.001");
  ASSERT_EQ(VP_getfoddir(ctx_, 999, path), 0);
  EXPECT_STREQ(path, "C:\\ORMENTEL\\MBOX999\\FOD\\");
}

// Only the last extension gives way to .TXT, so A.B.VOX reads A.B.TXT, and a name without one gets
// it added. Just the first line is taken, cut to 79 characters to fit the 80-byte buffer with its
// end.
TEST_F(FaxSvc, DescriptionSideFiles) {
  WriteFile("c/ORMENTEL/X/A.B.TXT", "Price list\r\nsecond line\r\n");
  WriteFile("c/ORMENTEL/X/PLAIN.TXT", std::string(100, 'd') + "\r\n");
  struct Case {
    const char* path;
    std::string text;
  } cases[] = {{"C:\\ORMENTEL\\X\\A.B.VOX", "Price list"},
               {"C:\\ORMENTEL\\X\\PLAIN", std::string(79, 'd')},
               {"C:\\ORMENTEL\\X\\NONE.001", ""}};
  for (const Case& c : cases) {
    // The old text shows that a missing description empties the buffer and is not an error.
    char text[80] = "junk";
    EXPECT_EQ(VP_readdescfile(ctx_, c.path, text), 0) << c.path;
    EXPECT_EQ(std::string(text), c.text) << c.path;
  }
  // Saving writes exactly the path given.
  ASSERT_EQ(VP_savedescfile(ctx_, "C:\\ORMENTEL\\X\\DOC.001", "Menu"), 0);
  EXPECT_EQ(Read(root_ / "c/ORMENTEL/X/DOC.001"), "Menu\r\n");
}

TEST_F(FaxSvc, FaxJobWithoutAndWithItsCoverPage) {
  const FAXPAGEREF pages[2] = {{"C:\\ORMENTEL\\FOD\\007.001", 0}, {"C:\\ORMENTEL\\FOD\\007.002", 0}};
  fs::create_directories(root_ / "c/ORMENTEL/FOD");
  for (const FAXPAGEREF& p : pages) cmtest::WriteRowsPage(ctx_, p.name, std::vector<std::string>(40, std::string(216, 0)), 196);
  VP_voiceparm.FAXFWDCOVERSHEET = 0;
  ASSERT_EQ(VP_submitfaxjob(ctx_, "5550123", 2, pages), 0) << Trace();
  auto queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].jobtype, 0);
  EXPECT_EQ(queue[0].status, 'Q');
  EXPECT_STREQ(queue[0].faxnumber, "9,5550123");  // the queue takes the DIAL line
  EXPECT_EQ(Read(Host(queue[0].jobfile)),
            "DIAL 9,5550123\r\nFINEMODE 1\r\nSENDIMAGE C:\\ORMENTEL\\FOD\\007.001\r\n"
            "SENDIMAGE C:\\ORMENTEL\\FOD\\007.002\r\nDONE\r\n");

  // With the cover page: deleted after sending, the pages kept. The FAXFWD
  // template is drawn the first time and its layout written.
  VP_voiceparm.FAXFWDCOVERSHEET = 1;
  // With a page count of 0 the job holds the cover alone. DELETE 0 still follows it, so that the
  // deletion ends with the cover.
  ASSERT_EQ(VP_submitfaxjob(ctx_, "5550124", 0, pages), 0) << Trace();
  queue = Queue();
  ASSERT_EQ(queue.size(), 2u);
  const std::string job = Read(Host(queue[1].jobfile));
  // The cover's name is not known beforehand, so it is cut out of the job: "SENDIMAGE " is 10
  // characters, and the path runs from there to the line end. The whole job is then compared with
  // that name put in.
  const size_t at = job.find("SENDIMAGE ");
  ASSERT_NE(at, std::string::npos) << job;
  const std::string cover = job.substr(at + 10, job.find("\r\n", at) - at - 10);
  EXPECT_EQ(job, "DIAL 9,5550124\r\nFINEMODE 1\r\nDELETE 1\r\nSENDIMAGE " + cover + "\r\nDELETE 0\r\nDONE\r\n");
  EXPECT_TRUE(fs::exists(Host(cover)));
  EXPECT_TRUE(fs::exists(root_ / "c/ORMENTEL/DATA/FAXFWD.001"));
  EXPECT_NE(Read(root_ / "c/ORMENTEL/DATA/OMDESK.INI").find("[FAXFWD]"), std::string::npos);
  // The cover page is a fine fax page the size of the template.
  TIFFINFO ti{}, tt{};
  ASSERT_EQ(UL_gettiff(ctx_, cover.c_str(), &ti, 0), 0);
  ASSERT_EQ(UL_gettiff(ctx_, "C:\\ORMENTEL\\DATA\\FAXFWD.001", &tt, 0), 0);
  EXPECT_EQ(ti.width, 1728);
  EXPECT_GE(ti.yres, 190);
  EXPECT_EQ(ti.length, tt.length);
}

TEST_F(FaxSvc, ARefusedFaxJobLeavesNothing) {
  // The cover is switched on so that the refused page line below has a cover page to clean up as
  // well as a job file.
  VP_voiceparm.FAXFWDCOVERSHEET = 1;
  // The path is 12 + 60 + 4 = 76 characters, and with the 10 of "SENDIMAGE " the line comes to 86,
  // over the 78 allowed.
  const std::string longname = "C:\\ORMENTEL\\" + std::string(60, 'P') + ".001";
  FAXPAGEREF page{};
  std::snprintf(page.name, sizeof page.name, "%s", longname.c_str());
  const size_t before = Temp().size();
  EXPECT_EQ(VP_submitfaxjob(ctx_, std::string(51, '5').c_str(), 1, &page), ULERR_OPTION);
  EXPECT_EQ(VP_submitfaxjob(ctx_, "", 1, &page), ULERR_OPTION);
  // A page line over 78 characters: neither job file nor cover page stays.
  EXPECT_EQ(VP_submitfaxjob(ctx_, "5550123", 1, &page), ULERR_OPTION) << Trace();
  EXPECT_EQ(Temp().size(), before);
  EXPECT_TRUE(Queue().empty());
}

TEST_F(FaxSvc, ReceivedFaxesWaitingForRetrieval) {
  const LONG a = Received(5, 2);
  Received(5, 3, 'R', 'X');  // retrieved already
  Received(5, 1, 'E');       // a failed reception
  const LONG d = Received(3, 1, 'P');
  std::vector<FAXPAGEREF> list(VP_RETRIEVEPAGES);
  SHORT docs = 0, pages = 0;
  ASSERT_EQ(VP_collectrecvfaxes(ctx_, 5, VP_RETRIEVEPAGES, &docs, &pages, list.data()), 0);
  // docs counts faxes and pages counts list entries: the one fax still waiting fills two entries,
  // both carrying its record number.
  EXPECT_EQ(docs, 1);
  ASSERT_EQ(pages, 2);
  EXPECT_STREQ(list[0].name, "C:\\ORMENTEL\\MBOX005\\DRECV\\R0000001.001");
  EXPECT_STREQ(list[1].name, "C:\\ORMENTEL\\MBOX005\\DRECV\\R0000001.002");
  EXPECT_EQ(list[1].recordnum, a);
  SHORT exists = 0;
  ASSERT_EQ(VP_faxmsgexist(ctx_, 5, &exists), 0);
  EXPECT_EQ(exists, 1);
  // Mailbox 0: every mailbox, in log order; a partly received fax too.
  ASSERT_EQ(VP_collectrecvfaxes(ctx_, 0, VP_RETRIEVEPAGES, &docs, &pages, list.data()), 0);
  EXPECT_EQ(docs, 2);
  ASSERT_EQ(pages, 3);
  EXPECT_STREQ(list[2].name, "C:\\ORMENTEL\\MBOX003\\DRECV\\R0000004.001");
  EXPECT_EQ(list[2].recordnum, d);
  // Retrieved: no longer offered.
  ASSERT_EQ(VP_markretrieved(ctx_, list.data(), pages), 0);
  WORD views = 0;
  BD_readitem(ctx_, 5228, 1, &views);
  EXPECT_EQ(views, 2);  // the message views reread the log
  RLOGREC r{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, a, &r), 0);
  EXPECT_EQ(r.flag[0], 'X');
  ASSERT_EQ(VP_faxmsgexist(ctx_, 5, &exists), 0);
  EXPECT_EQ(exists, 0);
  // Nothing is left for mailbox 0 either, so the partly received fax of mailbox 3 was marked too.
  ASSERT_EQ(VP_collectrecvfaxes(ctx_, 0, VP_RETRIEVEPAGES, &docs, &pages, list.data()), 0);
  EXPECT_EQ(docs, 0);
  EXPECT_EQ(pages, 0);
}

TEST_F(FaxSvc, RetrievalRefusesTooManyPagesAndEmptyFaxes) {
  Received(7, 60);
  Received(7, 60);
  std::vector<FAXPAGEREF> list(VP_RETRIEVEPAGES);
  SHORT docs = 0, pages = 0;
  // The two faxes make 120 pages, more than the list holds. The second is refused whole, so pages
  // stays at the 60 of the first.
  EXPECT_EQ(VP_collectrecvfaxes(ctx_, 7, VP_RETRIEVEPAGES, &docs, &pages, list.data()), VPERR_RLOGTOOMANY);
  EXPECT_EQ(pages, 60);  // nothing of the second fax was listed
  Received(8, 0);
  // A waiting fax with no pages is an error of its own, not an empty result.
  EXPECT_EQ(VP_collectrecvfaxes(ctx_, 8, VP_RETRIEVEPAGES, &docs, &pages, list.data()), VPERR_RLOGPAGES);
}

TEST_F(FaxSvc, PendingJobKeepsACopyOfTheList) {
  FAXPAGEREF pages[2] = {{"C:\\A.001", 3}, {"C:\\A.002", 3}};
  ASSERT_EQ(VP_setpendingfax(ctx_, 2, "5550000", pages, 2), 0);
  // Spoiling the caller's list after the call shows that the pending job does not point into it.
  pages[0].name[0] = 0;
  EXPECT_EQ(VP_call.faxbackkind, 2);
  EXPECT_EQ(VP_call.faxbackcount, 2);
  EXPECT_STREQ(VP_call.faxbacknumber, "5550000");
  FAXPAGEREF kept[2];
  std::memcpy(kept, VP_call.faxbackpages, sizeof kept);
  EXPECT_STREQ(kept[0].name, "C:\\A.001");
  EXPECT_EQ(kept[1].recordnum, 3);
}

}  // namespace

namespace {

TEST_F(FaxSvc, ReceivedFaxForwardedToTheMailboxsNumber) {
  VP_voiceparm.FAXFWDCOVERSHEET = 0;
  // Three cases: mailbox 6 is on with a number, mailbox 2 is on without one, and mailbox 4 has a
  // number but is off.
  WriteFile("c/ORMENTEL/DATA/OMDESK.INI",
            "[GENERAL]\r\nDIALPREFIX=\r\n[MB6]\r\nFFWDENABLE=1\r\nFFWDNUMBER=5557777\r\n[MB2]\r\nFFWDENABLE=1\r\n"
            "[MB4]\r\nFFWDENABLE=0\r\nFFWDNUMBER=5551111\r\n");
  OM_global.DIALPREFIX[0] = 0;
  fs::create_directories(root_ / "c/ORMENTEL/MBOX006/DRECV");
  for (const char* p : {"C:\\ORMENTEL\\MBOX006\\DRECV\\R0000100.001", "C:\\ORMENTEL\\MBOX006\\DRECV\\R0000100.002"})
    cmtest::WriteRowsPage(ctx_, p, std::vector<std::string>(40, std::string(216, 0)), 196);
  RLOGREC rec{};
  FQ_defrlog(ctx_, &rec);
  std::strcpy(rec.filename, "R0000100");
  rec.pages = 2;
  rec.mailbox = 4;
  // Switched off counts as success, so only the empty queue checked below shows that nothing was
  // sent.
  EXPECT_EQ(VP_faxfwd(ctx_, &rec), 0);  // forwarding off
  rec.mailbox = 2;
  EXPECT_EQ(VP_faxfwd(ctx_, &rec), VPERR_NOFFWDNUMBER);
  EXPECT_TRUE(Queue().empty());
  rec.mailbox = 6;
  ASSERT_EQ(VP_faxfwd(ctx_, &rec), 0) << Trace();
  const auto queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  // The page paths are built from the record: its mailbox gives the directory, its filename the
  // stem, and its pages count the extensions .001 and .002.
  EXPECT_EQ(Read(Host(queue[0].jobfile)),
            "DIAL 5557777\r\nFINEMODE 1\r\nSENDIMAGE C:\\ORMENTEL\\MBOX006\\DRECV\\R0000100.001\r\n"
            "SENDIMAGE C:\\ORMENTEL\\MBOX006\\DRECV\\R0000100.002\r\nDONE\r\n");
}

}  // namespace
