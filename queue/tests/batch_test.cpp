// Job files: a table of job files and what the reader makes of them, the
// summary read of submission, and the clean-up of a finished job.
#include "vq_fixture.h"

#include "kovce.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vqtest::Install;

// A fax page file with n bytes of page data: white lines of the line's
// width, then zeros for the tail the senders do not read (the RTC's room),
// so that the page passes the page check. photometric 1 says black is zero.
void page(Install& in, const std::string& rel, int n, SHORT photometric = 0) {
  std::string name = "C:\\ORMENTEL\\" + rel;
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.stripbytes = n;
  ti.photometric = photometric;
  TIFFFILE tf{};
  ASSERT_EQ(UL_addnormalIFD(in.ctx, &ti, &tf, name.c_str()), 0) << name;
  std::vector<BYTE> data(static_cast<size_t>(n), 0);
  for (int at = 0; at + 4 <= n - 9; at += 4) std::memcpy(&data[static_cast<size_t>(at)], CE_blankline(), 4);
  ASSERT_EQ(UL_writetiffdata(in.ctx, &tf, data.data(), static_cast<DWORD>(n)), 0);
  ASSERT_EQ(UL_resettiffheader(in.ctx, &ti, &tf), 0);
  UL_closetiff(in.ctx, &tf);
  if (photometric) {
    // The suite writes its own pages white-is-zero: another program's page
    // says otherwise in its PHOTOMETRIC entry (and has no mark of the
    // suite's own block, entry 14).
    std::string path = rel;
    for (char& c : path) c = c == '\\' ? '/' : c;
    std::string bytes = in.read(path);
    const std::string entry("\x06\x01\x03\x00\x01\x00\x00\x00", 8);
    const size_t at = bytes.find(entry);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 8] = static_cast<char>(photometric);
    bytes[8 + 2 + 14 * 12] = bytes[8 + 2 + 14 * 12 + 1] = '\xff';
    in.write(path, bytes);
  }
}

// A fax page file with a second image behind the first: a reduced copy of
// it, or (second_page) another page.
void two_images(Install& in, const std::string& rel, bool second_page) {
  page(in, rel, 100);
  std::string path = rel;
  for (char& c : path) c = c == '\\' ? '/' : c;
  const size_t first = in.read(path).size();
  ASSERT_GT(first, 8u);
  std::string name = "C:\\ORMENTEL\\" + rel;
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.stripbytes = 20;
  TIFFFILE tf{};
  ASSERT_EQ(UL_addreducedIFD(in.ctx, &ti, &tf, name.c_str()), 0) << name;
  std::vector<BYTE> data(20, 0x11);
  ASSERT_EQ(UL_writetiffdata(in.ctx, &tf, data.data(), 20), 0);
  ASSERT_EQ(UL_resettiffheader(in.ctx, &ti, &tf), 0);
  UL_closetiff(in.ctx, &tf);
  if (second_page) {
    std::string bytes = in.read(path);
    bytes[first + 10] = 0;  // the new image's subfile type: a full page
    in.write(path, bytes);
  }
}

// The names in the installation's TEMP folder, sorted.
std::vector<std::string> temp_names(Install& in) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(in.root.host("c/ORMENTEL/TEMP")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether this build has the text renderer the job reader looks up.
bool have_renderer() {
  HMODULE ce = LoadLibrary("KOVCE.DLL");
  const bool renderer = ce && GetProcAddress(ce, "CE_texttoimage");
  if (ce) FreeLibrary(ce);
  return renderer;
}

struct JobCase {
  const char* what;
  std::string text;
  ULERROR rc;
  SHORT entries;
  SHORT pages;
};

class JobFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FQ_open(in.ctx), 0);
    page(in, "SEND\\P1", 100);
    for (int k = 1; k <= 100; ++k) {
      char rel[40];
      std::snprintf(rel, sizeof rel, "SEND\\DOC.%03d", k);
      page(in, rel, 13);
    }
    in.write("SEND/LETTER.TXT", "line one\r\nline two\r\n\fpage two\r\n");
    two_images(in, "SEND\\REDUCED", false);
    two_images(in, "SEND\\TWO", true);
  }
  ULERROR read(const std::string& text, BATCHINFO* info) {
    in.write("SEND/JOB.BCH", text);
    return FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", info, 0);
  }
  Install in;
};

TEST_F(JobFiles, TableOfJobFiles) {
  std::string hundred = "DIAL 1\nSENDIMAGES SEND\\DOC 100\n";
  const std::vector<JobCase> cases = {
      {"minimal", "dial 555-1234\nSENDIMAGE SEND\\P1\nDONE\n", 0, 1, 1},
      {"blank number", "DIAL    \nSENDIMAGE SEND\\P1\nDONE\n", 52713, 0, 0},
      {"document before dial", "SENDIMAGE SEND\\P1\nDIAL 1\nDONE\n", 52721, 0, 0},
      {"numbered pages", "DIAL 1\nSENDIMAGES SEND\\DOC 3\nDONE\n", 0, 3, 3},
      {"rendered text pages", "DIAL 1\nSENDTEXTS SEND\\DOC 2\nDONE\n", 0, 2, 0},
      {"text file", "DIAL 1\nSENDTEXT SEND\\LETTER.TXT\nDONE\n", 0, 2, 2},
      {"finemode 2", "DIAL 1\nFINEMODE 2\nSENDIMAGE SEND\\P1\nDONE\n", 52715, 0, 0},
      {"delete 3", "DIAL 1\nDELETE 3\nSENDIMAGE SEND\\P1\nDONE\n", 52716, 0, 0},
      {"delete -1", "DIAL 1\nDELETE -1\nSENDIMAGE SEND\\P1\nDONE\n", 52716, 0, 0},
      {"no document", "DIAL 1\nDONE\n", 52720, 0, 0},
      {"100 entries", hundred + "DONE\n", 0, 100, 100},
      {"101 entries", hundred + "SENDIMAGE SEND\\P1\nDONE\n", 52719, 0, 0},
      {"no DONE", "DIAL 1\nSENDIMAGE SEND\\P1\n", 52718, 0, 0},
      {"no DONE, no line end", "DIAL 1\nSENDIMAGE SEND\\P1", 52718, 0, 0},
      {"unknown word", "DIAL 1\nSENDFOO X\nDONE\n", 52516, 0, 0},
      {"second dial", "DIAL 1\nDIAL 2\nSENDIMAGE SEND\\P1\nDONE\n", 52712, 0, 0},
      {"empty line", "DIAL 1\n\nSENDIMAGE SEND\\P1\nDONE\n", 52711, 0, 0},
      {"blank line", "DIAL 1\n   \nSENDIMAGE SEND\\P1\nDONE\n", 52515, 0, 0},
      {"not a fax command", "DIAL 1\nSENDPC X\nDONE\n", 52717, 0, 0},
      {"empty log name", "DIAL 1\nLOGFILENAME\nSENDIMAGE SEND\\P1\nDONE\n", 52714, 0, 0},
      {"zero pages", "DIAL 1\nSENDIMAGES SEND\\DOC 0\nDONE\n", 52722, 0, 0},
      {"1000 pages", "DIAL 1\nSENDIMAGES SEND\\DOC 1000\nDONE\n", 52722, 0, 0},
      {"missing page file", "DIAL 1\nSENDIMAGE SEND\\NONE\nDONE\n", 13102, 0, 0},
      // One page a file: a file of two pages would go out as its first.
      {"page file of two pages", "DIAL 1\nSENDIMAGE SEND\\TWO\nDONE\n", 52722, 0, 0},
      {"page file with a reduced copy", "DIAL 1\nSENDIMAGE SEND\\REDUCED\nDONE\n", 0, 1, 1},
      // The 79th character on starts a line of its own, which is no command.
      {"over-long line", "DIAL 1\nSENDIMAGE SEND\\P1 " + std::string(70, 'x') + "DONE\nDONE\n", 52516, 0, 0},
      {"lines after DONE", "DIAL 1\nSENDIMAGE SEND\\P1\nDONE\ngarbage\n", 0, 1, 1},
      {"CR LF lines", "DIAL 1\r\nSENDIMAGE SEND\\P1\r\nDONE\r\n", 0, 1, 1},
  };
  for (const JobCase& c : cases) {
    BATCHINFO info;
    ULERROR rc = read(c.text, &info);
    EXPECT_EQ(rc, c.rc) << c.what;
    if (rc == 0 && c.rc == 0) {
      EXPECT_EQ(info.count, c.entries) << c.what;
      EXPECT_EQ(info.totalpages, c.pages) << c.what;
      FQ_batchinfoclose(in.ctx, &info);
    }
  }
}

TEST_F(JobFiles, EntriesCarryNamesModesAndSizes) {
  BATCHINFO info;
  ASSERT_EQ(read("DIAL  555 1234 \nFINEMODE 0\nDELETE 2\nLOGFILENAME SEND\\LOGGED\n"
                 "SENDIMAGES SEND\\DOC 2\nFINEMODE 1\nSENDIMAGE SEND\\P1\nSENDRTEXT SEND\\LETTER.TXT\n"
                 "DONE\n",
                 &info),
            0);
  ASSERT_EQ(info.count, 5);  // the rotated letter has two pages
  EXPECT_STREQ(info.number, "555 1234");  // DIAL takes the rest of the line
  EXPECT_EQ(info.totalpages, 5);
  EXPECT_EQ(info.deletemode, 2);
  EXPECT_EQ(info.fine, 1);
  EXPECT_EQ(info.totalsize, 13u + 13u + 100u);
  EXPECT_STREQ(info.entries[0].filename, "C:\\ORMENTEL\\SEND\\DOC.001");
  EXPECT_STREQ(info.entries[1].filename, "C:\\ORMENTEL\\SEND\\DOC.002");
  // The log name holds for the next document command only.
  EXPECT_STREQ(info.entries[0].logname, "C:\\ORMENTEL\\SEND\\LOGGED");
  EXPECT_STREQ(info.entries[1].logname, "C:\\ORMENTEL\\SEND\\LOGGED");
  EXPECT_STREQ(info.entries[2].logname, "C:\\ORMENTEL\\SEND\\P1");
  EXPECT_EQ(info.entries[0].fine, 0);
  EXPECT_EQ(info.entries[2].fine, 1);
  EXPECT_EQ(info.entries[0].deletemode, 2);
  EXPECT_EQ(info.entries[0].format, VQ_FORMAT_FAX);
  EXPECT_EQ(info.entries[3].format, VQ_FORMAT_TEXT);
  EXPECT_EQ(info.entries[3].rotate, 1);
  FQ_batchinfoclose(in.ctx, &info);
  EXPECT_EQ(info.handle, 0u);
}

TEST_F(JobFiles, ConvertRendersTextDocumentsNow) {
  const bool renderer = have_renderer();
  BATCHINFO info;
  ASSERT_EQ(read("DIAL 1\nFINEMODE 0\nSENDTEXT SEND\\LETTER.TXT\nDONE\n", &info), 0);
  EXPECT_EQ(info.entries[0].format, VQ_FORMAT_TEXT);  // convert = 0 keeps the text
  FQ_batchinfoclose(in.ctx, &info);
  if (!renderer) GTEST_SKIP() << "no text renderer in this build";
  ASSERT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 1), 0);
  ASSERT_EQ(info.count, 2);
  EXPECT_EQ(info.totalpages, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(info.entries[k].format, VQ_FORMAT_FAX);
    EXPECT_EQ(std::string(info.entries[k].filename).rfind("C:\\ORMENTEL\\TEMP\\P", 0), 0u)
        << info.entries[k].filename;
    SHORT exists = 0;
    UL_checkfileexist(info.entries[k].filename, &exists);
    EXPECT_EQ(exists, 1);
  }
  EXPECT_GT(info.totalsize, 0u);
  FQ_batchinfoclose(in.ctx, &info);
}

// A read that renders text documents and then fails leaves none of the
// pages it rendered: a later document that is missing, a text of more
// pages than page names go (13001 at the thousandth).
TEST_F(JobFiles, AReadThatFailsLeavesNoRenderedPages) {
  const bool renderer = have_renderer();
  if (!renderer) GTEST_SKIP() << "no text renderer in this build";
  std::string thousand;
  for (int p = 1; p <= 1000; ++p) thousand += "p" + std::to_string(p) + "\r\n\f";
  in.write("SEND/LONG.TXT", thousand);
  auto temp = [&] { return temp_names(in); };
  struct Case {
    const char* what;
    const char* job;
    ULERROR rc;
  } cases[] = {
      {"a missing document after the text", "DIAL 1\nSENDTEXT SEND\\LETTER.TXT\nSENDIMAGE SEND\\NONE.001\nDONE\n", 0},
      {"a text of a thousand pages", "DIAL 1\nSENDTEXT SEND\\LETTER.TXT\nSENDTEXT SEND\\LONG.TXT\nDONE\n", ULERR_OPTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = temp();
    in.write("SEND/JOB.BCH", c.job);
    BATCHINFO info;
    const ULERROR rc = FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 1);
    EXPECT_NE(rc, 0);
    if (c.rc) {
      EXPECT_EQ(rc, c.rc);
    }
    // Nothing but the unique-name counter may have changed.
    std::vector<std::string> after = temp();
    EXPECT_EQ(after, before);
  }
}

TEST_F(JobFiles, SplittingALine) {
  SHORT word = 0;
  char p1[VQ_JOBLINE + 1], p2[VQ_JOBLINE + 1];
  EXPECT_EQ(FQ_getbatchparm(in.ctx, &word, p1, p2, "  sendimages  base  7  extra"), 0);
  EXPECT_EQ(word, VQ_CMD_SENDIMAGES);
  EXPECT_STREQ(p1, "base");
  EXPECT_STREQ(p2, "7");
  EXPECT_EQ(FQ_getbatchparm(in.ctx, &word, p1, p2, "DIAL 9, 555 12 "), 0);
  EXPECT_STREQ(p1, "9, 555 12");
  EXPECT_EQ(FQ_getbatchparm(in.ctx, &word, p1, p2, "    "), 52515);
  EXPECT_EQ(FQ_getbatchparm(in.ctx, &word, p1, p2, "DIALX 1"), 52516);
  // An unknown word is traced without the rest of its line.
  SHORT on = 1;
  ASSERT_EQ(UL_setparm(in.ctx, ULPARM_TRACEFLAG, &on), 0);
  EXPECT_EQ(FQ_getbatchparm(in.ctx, &word, p1, p2, "PASWORD 24680 x"), 52516);
  std::string trace = in.read("DATA/KOVIPS.DEB");
  EXPECT_NE(trace.find("line = PASWORD"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("24680"), std::string::npos) << trace;
}

TEST_F(JobFiles, DeleteBatchFollowsTheDeleteModes) {
  in.write("SEND/KEEP.TXT", "k\n");
  in.write("SEND/GONE.TXT", "g\n");
  in.write("SEND/J2.BCH",
           "DIAL 1\nDELETE 1\nSENDTEXT SEND\\GONE.TXT\nDELETE 0\nSENDTEXT SEND\\KEEP.TXT\nDONE\n");
  ASSERT_EQ(FQ_deletebatch(in.ctx, "SEND\\J2.BCH", 0), 0);
  EXPECT_FALSE(in.exists("SEND/GONE.TXT"));
  EXPECT_TRUE(in.exists("SEND/KEEP.TXT"));
  EXPECT_FALSE(in.exists("SEND/J2.BCH"));
  // DELETE 2: the shared deletion list removes the file with its last user.
  in.write("SEND/SHARED.TXT", "s\n");
  char list[UL_PATHSIZE];
  ASSERT_EQ(UL_getpathname(in.ctx, list, ULPATH_FILELIST), 0);
  ASSERT_EQ(UL_deletefilelistadd(in.ctx, list, "C:\\ORMENTEL\\SEND\\SHARED.TXT", 2), 0);
  for (int job = 0; job < 2; ++job) {
    in.write("SEND/J5.BCH", "DIAL 1\nDELETE 2\nSENDTEXT SEND\\SHARED.TXT\nDONE\n");
    ASSERT_EQ(FQ_deletebatch(in.ctx, "SEND\\J5.BCH", 0), 0);
    EXPECT_EQ(in.exists("SEND/SHARED.TXT"), job == 0) << job;
  }
  // A job whose pages are already gone can still be cleaned up.
  in.write("SEND/J3.BCH", "DIAL 1\nSENDIMAGE SEND\\VANISHED\nDONE\n");
  EXPECT_EQ(FQ_deletebatch(in.ctx, "SEND\\J3.BCH", 1), 0);
  EXPECT_FALSE(in.exists("SEND/J3.BCH"));
}

TEST_F(JobFiles, SummaryReadFillsTheQueueRecord) {
  in.write("SEND/J4.BCH",
           "DIAL 0049 30 1234\nSENDIMAGES SEND\\DOC 3\nSENDTEXT SEND\\LETTER.TXT\nSENDTEXTS SEND\\DOC 5\n"
           "FORMFILE x\nDONE\n");
  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.jobfile, "SEND\\J4.BCH");
  ASSERT_EQ(FQ_getinfofrombatch(in.ctx, &rec), 0);
  EXPECT_STREQ(rec.faxnumber, "0049 30 1234");
  EXPECT_EQ(rec.totalpages, 5);
  EXPECT_EQ(rec.doccount, 3);
  struct Case { const char* text; ULERROR rc; };
  for (Case c : {Case{"DIAL 1\n\nDONE\n", 52511}, Case{"DIAL 1\nDIAL 2\nDONE\n", 52512},
                 Case{"DIAL \nDONE\n", 52513}, Case{"DIAL 1\nSENDIMAGE SEND\\P1\n", 52514}}) {
    in.write("SEND/J4.BCH", c.text);
    EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), c.rc) << c.text;
  }
}

// The submission summary reads with the same reader and document checks as
// the sender's full read: a job the sender would refuse is refused at
// submission with the same error. Words of other job kinds are passed over.
// Every page of a job file passes the page check when the job is queued and
// when it is read to be sent, whoever wrote the job: a page the line cannot
// carry is refused. A page that says black is zero is sent from a copy in
// the line's sense, made only for a send and gone when that read fails.
TEST_F(JobFiles, PagesAreCheckedAndTurnedOnEveryRead) {
  auto odd = [&](const char* rel, SHORT width) {
    page(in, rel, 100);
    TIFFINFO ti;
    std::string name = std::string("C:\\ORMENTEL\\") + rel;
    ASSERT_EQ(UL_gettiff(in.ctx, name.c_str(), &ti, 0), 0);
    // The same page saying another width.
    TIFFFILE tf{};
    ti.width = width;
    ti.stripbytes = 100;
    ASSERT_EQ(UL_addnormalIFD(in.ctx, &ti, &tf, name.c_str()), 0);
    std::vector<BYTE> data(100, 0);
    for (int at = 0; at + 4 <= 91; at += 4) std::memcpy(&data[static_cast<size_t>(at)], CE_blankline(), 4);
    ASSERT_EQ(UL_writetiffdata(in.ctx, &tf, data.data(), 100), 0);
    ASSERT_EQ(UL_resettiffheader(in.ctx, &ti, &tf), 0);
    UL_closetiff(in.ctx, &tf);
  };
  odd("SEND\\W864", 864);
  odd("SEND\\W2048", 2048);
  odd("SEND\\W2432", 2432);
  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.jobfile, "SEND\\JOB.BCH");
  for (const auto& [file, rc] : {std::pair{"W864", ULERROR(13100)}, std::pair{"W2048", ULERROR(13100)},
                                 std::pair{"W2432", ULERROR(13100)}}) {
    SCOPED_TRACE(file);
    in.write("SEND/JOB.BCH", std::string("DIAL 1\nSENDIMAGE SEND\\P1\nSENDIMAGE SEND\\") + file + "\nDONE\n");
    EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), rc);
    BATCHINFO info;
    EXPECT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 1), rc);
    // A read that only asks what the job names still names the page (a
    // clean-up must not take it for nobody's).
    ASSERT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 0), 0);
    EXPECT_EQ(info.count, 2);
    FQ_batchinfoclose(in.ctx, &info);
  }

  page(in, "SEND\\NEG", 100, 1);
  TIFFINFO neg;
  ASSERT_EQ(UL_gettiff(in.ctx, "C:\\ORMENTEL\\SEND\\NEG", &neg, 0), 0);
  ASSERT_EQ(neg.photometric, 1);
  auto temp = [&] { return temp_names(in); };
  const std::vector<std::string> before = temp();
  in.write("SEND/JOB.BCH", "DIAL 1\nSENDIMAGE SEND\\P1\nSENDIMAGE SEND\\NEG\nDONE\n");
  EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), 0);
  BATCHINFO info;
  ASSERT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 0), 0);
  EXPECT_STREQ(info.entries[1].filename, "C:\\ORMENTEL\\SEND\\NEG");  // no send, no copy
  FQ_batchinfoclose(in.ctx, &info);
  ASSERT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 1), 0);
  ASSERT_EQ(info.count, 2);
  EXPECT_STREQ(info.entries[0].filename, "C:\\ORMENTEL\\SEND\\P1");
  const std::string copy = info.entries[1].filename;
  EXPECT_EQ(copy.rfind("C:\\ORMENTEL\\TEMP\\P", 0), 0u) << copy;
  TIFFINFO ti;
  ASSERT_EQ(UL_gettiff(in.ctx, copy.c_str(), &ti, 0), 0);
  EXPECT_EQ(ti.photometric, 0);
  SHORT pages = 0, bad = 0;
  EXPECT_EQ(CE_checkpages(in.ctx, copy.c_str(), &pages, &bad), 0);
  FQ_batchinfoclose(in.ctx, &info);
  UL_unlink(copy.c_str());
  // A read that fails after the turn leaves no copy.
  in.write("SEND/JOB.BCH", "DIAL 1\nSENDIMAGE SEND\\NEG\nSENDIMAGE SEND\\W2432\nDONE\n");
  EXPECT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 1), ULERROR(13100));
  EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), ULERROR(13100));
  std::vector<std::string> after = temp();
  EXPECT_EQ(after, before);
}

// A text is one document, whatever its length: beside 99 page files a text
// still fits the 100 documents a job may name, and is counted and sent as
// the pages the renderer makes of it (121 lines: 2 pages of 66 lines).
TEST_F(JobFiles, ALongTextIsOneDocument) {
  std::string text;
  for (int i = 1; i <= 121; ++i) text += "line " + std::to_string(i) + "\r\n";
  in.write("SEND/LONG.TXT", text);
  in.write("SEND/JOB.BCH", "DIAL 1\nSENDTEXT SEND\\LONG.TXT\nSENDIMAGES SEND\\DOC 99\nDONE\n");
  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.jobfile, "SEND\\JOB.BCH");
  ASSERT_EQ(FQ_getinfofrombatch(in.ctx, &rec), 0);
  EXPECT_EQ(rec.doccount, 2);
  EXPECT_EQ(rec.totalpages, 2 + 99);
  BATCHINFO info;
  ASSERT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 0), 0);
  EXPECT_EQ(info.count, 2 + 99);
  EXPECT_STREQ(info.entries[1].filename, "C:\\ORMENTEL\\SEND\\LONG.TXT");
  FQ_batchinfoclose(in.ctx, &info);
  const bool renderer = have_renderer();
  if (!renderer) GTEST_SKIP() << "no text renderer in this build";
  ASSERT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 1), 0);
  EXPECT_EQ(info.count, 2 + 99);
  EXPECT_EQ(info.totalpages, 2 + 99);
  for (SHORT i = 0; i < 2; ++i) UL_unlink(info.entries[i].filename);
  FQ_batchinfoclose(in.ctx, &info);
}

// A text is queued with the pages the renderer will make of it, and one
// it makes no page of is refused when it is queued, not when it is sent:
// form feeds with nothing between them make no page, nor does a text of
// blank lines alone.
TEST_F(JobFiles, ATextIsQueuedWithThePagesTheRendererMakes) {
  std::string l66, lf(70, '\n');
  for (int i = 0; i < 66; ++i) l66 += "x\r\n";
  const std::pair<std::string, SHORT> texts[] = {
      {"\f\fabc\r\n", 1}, {"a\r\n\f\f\fb\r\n", 2}, {l66 + "\f", 1}, {l66 + "x", 2}, {lf, 2},
      {"", 0},            {"\r\n", 0},            {"\f", 0},         {std::string(70, '\r'), 0}};
  const bool renderer = have_renderer();
  for (const auto& [text, pages] : texts) {
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 12)));
    in.write("SEND/T.TXT", text);
    in.write("SEND/JOB.BCH", "DIAL 1\nSENDTEXT SEND\\T.TXT\nDONE\n");
    QUEUEREC rec{};
    std::strcpy(rec.jobfile, "SEND\\JOB.BCH");
    EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), pages ? 0 : ULERROR(52722));
    if (pages) {
      EXPECT_EQ(rec.totalpages, pages);
    }
    if (!renderer) continue;
    BATCHINFO info{};
    const ULERROR rc = FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 1);
    EXPECT_EQ(rc, pages ? 0 : ULERROR(52722));
    if (rc) continue;
    EXPECT_EQ(info.totalpages, pages);
    for (SHORT i = 0; i < info.count; ++i) UL_unlink(info.entries[i].filename);
    FQ_batchinfoclose(in.ctx, &info);
  }
}

// Texts take one document each, but a job's entries and pages are counted
// in 16 bits: 32 texts of 999 pages are a job, 33 are too many.
TEST_F(JobFiles, TextsThatPassTheCountsOfAJobAreTooMany) {
  std::string pages;
  for (int p = 1; p <= 999; ++p) pages += "x\r\n\f";
  in.write("SEND/FF.TXT", pages);
  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.jobfile, "SEND\\JOB.BCH");
  for (const auto& [texts, rc] : {std::pair{32, ULERROR(0)}, std::pair{33, ULERROR(52719)}}) {
    SCOPED_TRACE(texts);
    std::string job = "DIAL 1\n";
    for (int t = 0; t < texts; ++t) job += "SENDTEXT SEND\\FF.TXT\n";
    in.write("SEND/JOB.BCH", job + "DONE\n");
    EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), rc);
    BATCHINFO info;
    ASSERT_EQ(FQ_batchinforead(in.ctx, "SEND\\JOB.BCH", &info, 0), rc);
    if (rc == 0) {
      EXPECT_EQ(rec.totalpages, texts * 999);
      EXPECT_EQ(info.count, texts * 999);
      FQ_batchinfoclose(in.ctx, &info);
    }
  }
}

// A text of more pages than the renderer names (999 of 66 lines) is
// refused when it is queued, for its page count; one that fits is queued.
TEST_F(JobFiles, ATextPastTheRenderersLimitIsRefusedWhenQueued) {
  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.jobfile, "SEND\\JOB.BCH");
  in.write("SEND/JOB.BCH", "DIAL 1\nSENDTEXT SEND\\LONG.TXT\nDONE\n");
  for (const auto& [lines, rc, pages] : {std::tuple{999 * 66, ULERROR(0), 999}, std::tuple{999 * 66 + 1, ULERROR(52722), 0}}) {
    SCOPED_TRACE(lines);
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "x\r\n";
    in.write("SEND/LONG.TXT", text);
    EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), rc);
    if (rc == 0) {
      EXPECT_EQ(rec.totalpages, pages);
    }
  }
}

TEST_F(JobFiles, SummaryRefusesWhatTheFullReadRefuses) {
  struct Case {
    const char* what;
    const char* text;
    ULERROR rc;
  } cases[] = {
      {"huge page counts", "DIAL 1\nSENDIMAGES SEND\\DOC 2147483647\nSENDIMAGES SEND\\DOC 2147483647\nDONE\n",
       52722},
      {"negative page count", "DIAL 1\nSENDIMAGES SEND\\DOC -5\nDONE\n", 52722},
      {"page count past 999", "DIAL 1\nSENDIMAGES SEND\\DOC 70000\nDONE\n", 52722},
      {"page file is a folder", "DIAL 1\nSENDIMAGE SEND\nDONE\n", 13102},
      {"missing page file", "DIAL 1\nSENDIMAGE SEND\\NONE\nDONE\n", 13102},
      {"document before dial", "SENDIMAGE SEND\\P1\nDIAL 1\nDONE\n", 52721},
      {"finemode 2", "DIAL 1\nFINEMODE 2\nSENDIMAGE SEND\\P1\nDONE\n", 52715},
      {"101 entries", "DIAL 1\nSENDIMAGES SEND\\DOC 100\nSENDIMAGE SEND\\P1\nDONE\n", 52719},
  };
  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.jobfile, "SEND\\JOB.BCH");
  for (const auto& c : cases) {
    BATCHINFO info;
    EXPECT_EQ(read(c.text, &info), c.rc) << c.what;
    EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), c.rc) << c.what;
  }
  // A job of another kind (no fax document, its own words) still passes.
  in.write("SEND/JOB.BCH", "DIAL 1\nSENDPAGER 123\nDONE\n");
  EXPECT_EQ(FQ_getinfofrombatch(in.ctx, &rec), 0);
  EXPECT_EQ(rec.totalpages, 0);
  EXPECT_EQ(rec.doccount, 0);
}

}  // namespace
