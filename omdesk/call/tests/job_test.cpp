// The voice-side queue jobs: their job-file readers and writers, the pager
// text, the dialling rule and fax-number entry, and the completion of a
// record with this job's duration and line.
#include "cm_fixture.h"
#include "vpcall.h"
#include "kovvq.h"
#include "omshell.h"
#include "base/clock.h"
#include "vpjob.h"

#include <cstring>
#include <string>

namespace {

namespace fs = std::filesystem;

// Takes pager, voice and dial-out jobs from the text of a job file to the state of their queue
// record, using a scratch installation and scripted modem replies. Hand-written job files feed the
// readers, while the writers and submit calls make their own under TEMP, where a count of files
// shows what a refused or finished job leaves behind. A test that queues a job must create the
// SEND folder first, and one that dials calls Open() and scripts the reply before the call. The
// dialling settings live in the global OM_global, so the fixture saves them after its set-up and
// puts them back before the base class tears down.
class Job : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    VP_registercall();
    ASSERT_EQ(FQ_open(ctx_), 0);
    // Both dial keys are present, which the voice job writer needs; an empty DIALSUFFIX counts as
    // present.
    WriteFile("c/ORMENTEL/DATA/OMDESK.INI",
              "[GENERAL]\r\nDIALPREFIX=9,\r\nDIALSUFFIX=\r\n[KOVFAX1]\r\nXONXOFF=1\r\n");
    saved_ = OM_global;
  }
  void TearDown() override {
    OM_global = saved_;
    cmtest::Bench::TearDown();
  }
  // A job file under the installation; returns its name relative to PATH.
  std::string Job_(const std::string& text) {
    // The name is fixed, so each call reuses the same file and a test has one hand-written job at
    // a time.
    WriteFile("c/ORMENTEL/TEMP/T.JOB", text);
    return "TEMP\\T.JOB";
  }
  size_t Files() {
    size_t n = 0;
    // Folders are passed over, so creating one under TEMP does not change the count.
    for (const auto& e : fs::recursive_directory_iterator(root_ / "c/ORMENTEL/TEMP"))
      if (e.is_regular_file()) ++n;
    return n;
  }
  OMGLOBAL saved_{};
};

// The last DIAL before DONE wins: in the third case 1 is replaced by 2, the blank line is skipped
// and DIAL 3 comes too late. A command without its word ends the reading, so in the fifth case
// DIAL 5 is not reached and the number stays empty. A command foreign to the job gives
// ULERR_OPTION, with what was read before it still in the buffers.
TEST_F(Job, PagerJobTakesTheWordAfterEachCommand) {
  struct Case {
    const char* text;
    ULERROR rc;
    const char* number;
    const char* message;
  } cases[] = {
      {"DIAL 5551234\r\nSENDPAGER 005*01*00*00#\r\nDONE\r\n", 0, "5551234", "005*01*00*00#"},
      {"dial 9 5551234\r\nsendpager 12 34\r\n", 0, "9", "12"},        // cut at the blank
      {"DIAL 1\r\n\r\nDIAL 2\r\nSENDPAGER 7\r\nDONE\r\nDIAL 3\r\n", 0, "2", "7"},
      {"DIAL 5551234\r\nDONE\r\n", VP_ERR_NOJOBNUMBER, "5551234", ""},
      {"SENDPAGER 12\r\nDIAL\r\nDIAL 5\r\n", VP_ERR_NOJOBNUMBER, "", "12"},  // one word ends it
      {"DIAL 5\r\nSENDVOICE A.VOX\r\nSENDPAGER 1\r\n", ULERR_OPTION, "5", ""},
      {"", VP_ERR_NOJOBNUMBER, "", ""},
  };
  for (const Case& c : cases) {
    // The buffers start without a value, so the empty strings expected in the failing cases hold
    // only if the reader ends both strings itself.
    char number[VP_JOBTEXT], text[VP_JOBTEXT];
    // Job_ returns a temporary string; its c_str() lasts to the end of this statement, long enough
    // for the call but not to be stored.
    EXPECT_EQ(VP_readpagerjob(ctx_, Job_(c.text).c_str(), number, text), c.rc) << c.text;
    EXPECT_STREQ(number, c.number) << c.text;
    EXPECT_STREQ(text, c.message) << c.text;
  }
}

// SENDPAGER is foreign to this kind of job and stops the reading before DIAL 1, so the number is
// empty. A leading DONE also hides the DIAL behind it, but counts as a missing number, not as a
// wrong command.
TEST_F(Job, DialOutBatchDialsTheLastDial) {
  struct Case {
    const char* text;
    ULERROR rc;
    const char* number;
  } cases[] = {
      {"DIAL 123\r\nDIAL 456\r\nDONE\r\n", 0, "456"},
      {"DIAL 123 ignored\r\n", 0, "123"},
      {"SENDPAGER 5\r\nDIAL 1\r\n", ULERR_OPTION, ""},
      {"", VP_ERR_NOJOBNUMBER, ""},
      {"DONE\r\nDIAL 1\r\n", VP_ERR_NOJOBNUMBER, ""},
  };
  for (const Case& c : cases) {
    char number[VP_JOBTEXT];
    EXPECT_EQ(VP_readdialoutjob(ctx_, Job_(c.text).c_str(), number), c.rc) << c.text;
    EXPECT_STREQ(number, c.number) << c.text;
  }
  char number[VP_JOBTEXT];
  // A file that cannot be found must give some error; which one is left open here.
  EXPECT_NE(VP_readdialoutjob(ctx_, "TEMP\\MISSING.JOB", number), 0);
}

// DIAL takes the rest of its line, trimmed at both ends but with its inner blanks, so "  9 555
// 1234 " becomes "9 555 1234". GREETING and SENDVOICE stop at the first blank, and PASSWORD takes
// two words, the prompt file and then the password.
TEST_F(Job, VoiceJobKeepsBlanksInTheNumberOnly) {
  VPVOICEJOB job;
  ASSERT_EQ(VP_readvoicejob(ctx_,
                            Job_("DIAL  9 555 1234 \r\nGREETING G.VOX x\r\nPASSWORD ASK.VOX 4711#\r\n"
                                 "SENDVOICE A.VOX B\r\nSENDVOICE C.VOX\r\nDONE\r\n")
                                .c_str(),
                            &job),
            0);
  EXPECT_STREQ(job.number, "9 555 1234");
  EXPECT_STREQ(job.greeting, "G.VOX");
  EXPECT_STREQ(job.promptfile, "ASK.VOX");
  EXPECT_STREQ(job.password, "4711#");
  ASSERT_EQ(job.count, 2);
  EXPECT_STREQ(job.files[0], "A.VOX");
  EXPECT_STREQ(job.files[1], "C.VOX");

  // An eleventh voice file is refused with ULERR_OPTION, the code of a foreign command, whereas a
  // missing part or a password of 21 characters gives VP_ERR_BADVOICEJOB.
  std::string eleven = "DIAL 5\r\n";
  for (int i = 0; i < 11; ++i) eleven += "SENDVOICE V" + std::to_string(i) + ".VOX\r\n";
  struct Case {
    std::string text;
    ULERROR rc;
  } cases[] = {
      {"DIAL 5\r\nDONE\r\n", VP_ERR_BADVOICEJOB},                       // no voice file
      {"SENDVOICE A.VOX\r\n", VP_ERR_BADVOICEJOB},                      // no number
      {"DIAL 5\r\nPASSWORD ASK.VOX\r\nSENDVOICE A\r\n", VP_ERR_BADVOICEJOB},
      {"DIAL 5\r\nPASSWORD ASK.VOX 123456789012345678901\r\nSENDVOICE A\r\n", VP_ERR_BADVOICEJOB},
      {"DIAL 5\r\nSENDPAGER 1\r\nSENDVOICE A\r\n", ULERR_OPTION},
      {eleven, ULERR_OPTION},
  };
  for (const Case& c : cases) EXPECT_EQ(VP_readvoicejob(ctx_, Job_(c.text).c_str(), &job), c.rc) << c.text;
  // The forward password never reaches the trace.
  EXPECT_EQ(Trace().find("4711"), std::string::npos);
}

TEST_F(Job, WrittenJobsReadBack) {
  // The two writers take the prefix from different places: the pager job gets "8W" from here, the
  // voice job "9," from OMDESK.INI. Because the values differ, a mix-up would show in the numbers
  // read back.
  std::snprintf(OM_global.DIALPREFIX, sizeof OM_global.DIALPREFIX, "%s", "8W");
  std::snprintf(OM_global.DIALSUFFIX, sizeof OM_global.DIALSUFFIX, "%s", "");
  char file[UL_PATHSIZE] = {}, number[VP_JOBTEXT], text[VP_JOBTEXT];
  ASSERT_EQ(VP_writepagerjob(ctx_, "5551234", "005*03*00*01#", file), 0);
  ASSERT_EQ(VP_readpagerjob(ctx_, file, number, text), 0);
  EXPECT_STREQ(number, "8W5551234");
  EXPECT_STREQ(text, "005*03*00*01#");

  VPVOICEJOB job{}, back{};
  std::strcpy(job.number, "555 1234");
  std::strcpy(job.promptfile, "ASK.VOX");
  std::strcpy(job.password, "12#");
  job.count = 2;
  std::strcpy(job.files[0], "A.VOX");
  std::strcpy(job.files[1], "B.VOX");
  ASSERT_EQ(VP_writevoicejob(ctx_, &job, file), 0);
  ASSERT_EQ(VP_readvoicejob(ctx_, file, &back), 0);
  EXPECT_STREQ(back.number, "9,555 1234");
  // No greeting was set in the job written, and it reads back as an empty string, not as an error.
  EXPECT_STREQ(back.greeting, "");
  EXPECT_STREQ(back.password, "12#");
  EXPECT_EQ(back.count, 2);
  EXPECT_STREQ(back.files[1], "B.VOX");
}

// A job file waits in TEMP\ until its job is run: a new one never lands on
// it, also when the counter of temporary names starts again (its file
// removed) and gives the waiting job's name.
TEST_F(Job, ANewJobFileNeverReplacesAWaitingOne) {
  char first[UL_PATHSIZE] = {}, second[UL_PATHSIZE] = {}, number[VP_JOBTEXT], text[VP_JOBTEXT];
  ASSERT_EQ(VP_writepagerjob(ctx_, "5551234", "111#", first), 0);
  fs::remove(root_ / "c/ORMENTEL/DATA/KOV.UNQ");
  ASSERT_EQ(VP_writepagerjob(ctx_, "5559876", "222#", second), 0);
  EXPECT_STRNE(first, second);
  // Different names alone would not prove that the first file kept its content, so it is read
  // again after the second was written.
  ASSERT_EQ(VP_readpagerjob(ctx_, first, number, text), 0);
  EXPECT_STREQ(number, "5551234");
  EXPECT_STREQ(text, "111#");
  ASSERT_EQ(VP_readpagerjob(ctx_, second, number, text), 0);
  EXPECT_STREQ(text, "222#");
}

TEST_F(Job, OversizedJobsAreRefusedBeforeAnythingIsWritten) {
  const size_t before = Files();
  char file[UL_PATHSIZE] = {};
  const std::string n51(51, '5'), t69(69, '1');
  EXPECT_EQ(VP_writepagerjob(ctx_, n51.c_str(), "1", file), ULERR_OPTION);
  EXPECT_EQ(VP_writepagerjob(ctx_, "5", t69.c_str(), file), ULERR_OPTION);  // line of 79
  VPVOICEJOB job{};
  std::strcpy(job.number, "5");
  job.count = 11;
  EXPECT_EQ(VP_writevoicejob(ctx_, &job, file), ULERR_OPTION);
  // Each step puts the previous fault right before setting the next, so one reason for refusal is
  // tested at a time.
  job.count = 1;
  // memset writes no terminator; the zeros from job{} end the name after its 69 characters.
  std::memset(job.files[0], 'F', 69);  // "SENDVOICE " + 69 = 79
  EXPECT_EQ(VP_writevoicejob(ctx_, &job, file), ULERR_OPTION);
  std::strcpy(job.files[0], "A.VOX");
  std::strcpy(job.promptfile, "ASK.VOX");
  std::strcpy(job.password, "123456789012345678901");
  EXPECT_EQ(VP_writevoicejob(ctx_, &job, file), ULERR_OPTION);
  EXPECT_EQ(Files(), before);
}

TEST_F(Job, VoiceJobNeedsTheDialKeys) {
  // This replaces the fixture's file with one that lacks DIALPREFIX. A missing key is an error,
  // unlike an empty one.
  WriteFile("c/ORMENTEL/DATA/OMDESK.INI", "[GENERAL]\r\nDIALSUFFIX=\r\n");
  VPVOICEJOB job{};
  std::strcpy(job.number, "5");
  job.count = 1;
  std::strcpy(job.files[0], "A.VOX");
  char file[UL_PATHSIZE] = {};
  EXPECT_EQ(VP_writevoicejob(ctx_, &job, file), VQERR_MISSINGPARM);
}

// The mailbox is held to 0 to 999 in three digits and each counter to 0 to 99 in two: 1234 becomes
// 999, 150 becomes 99 and -4 becomes 00.
TEST(PagerText, CountersAndMailboxAreClamped) {
  struct Case {
    LONG mailbox, voice, fax, data;
    const char* text;
  } cases[] = {
      {7, 3, 0, 1, "007*03*00*01#"},
      {1234, 150, -4, 99, "999*99*00*99#"},
      {-1, 100, 1, 0, "000*99*01*00#"},
  };
  for (const Case& c : cases) {
    char out[VP_JOBTEXT];
    VP_pagertext("", "*", "#", c.mailbox, c.voice, c.fax, c.data, out);
    EXPECT_STREQ(out, c.text);
  }
  char out[VP_JOBTEXT];
  // With no separator the fixed widths still keep the fields apart: P, 005, 01, 02, 03.
  VP_pagertext("P", "", "", 5, 1, 2, 3, out);
  EXPECT_STREQ(out, "P005010203");
}

// A number that begins with SEARCHPREFIX loses it and gets nothing in exchange: 00495551234
// becomes 5551234. One that does not gets ADDPREFIX in front: 0045551234 becomes 00045551234. An
// empty SEARCHPREFIX switches the rule off, so the 9 is not added.
TEST(DialRule, PrefixIsTakenOffOrPutOn) {
  // There is no fixture here to restore the global settings. The checks below are all EXPECT,
  // which do not leave the test, so the restore at the end is reached even when one fails.
  const OMGLOBAL saved = OM_global;
  struct Case {
    const char* search;
    const char* add;
    const char* in;
    const char* out;
  } cases[] = {
      {"", "9", "5551234", "5551234"},
      {"0049", "0", "00495551234", "5551234"},
      {"0049", "0", "0045551234", "00045551234"},
  };
  for (const Case& c : cases) {
    std::snprintf(OM_global.SEARCHPREFIX, sizeof OM_global.SEARCHPREFIX, "%s", c.search);
    std::snprintf(OM_global.ADDPREFIX, sizeof OM_global.ADDPREFIX, "%s", c.add);
    char out[VP_JOBTEXT] = {};
    EXPECT_EQ(VP_applydialprefix(0, out, c.in), 0);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char out[VP_JOBTEXT];
  EXPECT_EQ(VP_applydialprefix(0, out, ""), ULERR_SYSTEM);
  OM_global = saved;
}

// With limits of 4 and 10, 1234# passes while three or eleven digits do not. The entry must hold a
// hash; what follows it is ignored, but a star before it spoils the entry.
TEST(FaxEntry, DigitsBeforeTheHashWithinTheLimits) {
  struct Case {
    const char* entry;
    SHORT ok;
    const char* digits;
  } cases[] = {
      {"5551234#", 1, "5551234"}, {"5551234#99", 1, "5551234"}, {"5551234", 0, ""},
      {"#", 0, ""},               {"555*1234#", 0, ""},          {"123#", 0, ""},
      {"1234#", 1, "1234"},       {"12345678901#", 0, ""},
  };
  for (const Case& c : cases) {
    char out[VP_JOBTEXT] = {};
    EXPECT_EQ(VP_faxentryok(c.entry, 4, 10, out), c.ok) << c.entry;
    EXPECT_STREQ(out, c.digits) << c.entry;
  }
}

TEST_F(Job, CompletionRecordsThisJobsDurationAndLine) {
  fs::create_directories(root_ / "c/ORMENTEL/SEND");
  QUEUEREC r{};
  r.status = 'I';
  r.totalpages = 1;
  std::strcpy(r.remoteid, "OLD FAX");
  std::strcpy(r.jobfile, "TEMP\\T.JOB");
  ASSERT_EQ(FQ_adduserqueuerecord(ctx_, 0, &r), 0);
  // The record's board is taken from this line parameter, not from the record, whose board is
  // still 0.
  SHORT line = 2;
  UL_setparm(ctx_, ULPARM_LINE, &line);

  VP_jobbegin();
  // The duration is counted from VP_jobbegin in whole seconds, so 42,000 ms are recorded as 42.
  kovplat::clock_advance_ms(42'000);
  ASSERT_EQ(VP_sentok(ctx_, &r), 0);
  QUEUEREC back{};
  ASSERT_EQ(FQ_queuesearchbypos(ctx_, r.recordnum, &back), 0);
  EXPECT_EQ(back.status, 'S');
  EXPECT_EQ(back.duration, 42);
  EXPECT_EQ(back.board, 2);
  EXPECT_EQ(back.pagessent, 1);
  EXPECT_STREQ(back.remoteid, "");

  // Retried while below the maximum (not a user abort), then failed.
  struct Case {
    SHORT retries, max;
    ULERROR error;
    SHORT resubmitted;
    SHORT status;
  } cases[] = {
      {0, 2, 8117, 1, 'X'}, {2, 2, 8117, 0, 'E'}, {0, 0, 8117, 0, 'E'}, {0, 5, ULERR_USERABORT, 0, 'E'},
  };
  // With 0 retries of 2 the job goes back as 'X' and its retries become 1; with 2 of 2 it ends as
  // 'E'. A user abort ends it even with 0 of 5.
  for (const Case& c : cases) {
    r.retries = c.retries;
    // Cleared so that the 2 expected in the failed cases must come from the line again.
    r.board = 0;
    VP_jobbegin();
    kovplat::clock_advance_ms(7'500);
    // Starts at a value the call does not give, so an expected 0 shows that it was written.
    SHORT again = -1;
    ASSERT_EQ(VP_resubmit(ctx_, c.error, &again, c.max, 10, &r), 0);
    ASSERT_EQ(FQ_queuesearchbypos(ctx_, r.recordnum, &back), 0);
    EXPECT_EQ(again, c.resubmitted);
    EXPECT_EQ(back.status, c.status);
    EXPECT_EQ(back.condcode, c.error);
    if (c.status == 'E') {
      // 7,500 ms count as 7: the part of a second is cut off, not rounded.
      EXPECT_EQ(back.duration, 7);
      EXPECT_EQ(back.board, 2);
    } else {
      EXPECT_EQ(back.retries, c.retries + 1);
    }
  }
}

}  // namespace

namespace {

TEST_F(Job, SubmittedJobsAreQueuedAndAPagerJobLeavesWithItsFile) {
  const size_t before = Files();
  // No queue folder: the job cannot be queued and its file does not stay.
  EXPECT_NE(VP_submitpager(ctx_, "5551234", "005*01*00*00#"), 0);
  EXPECT_EQ(Files(), before);

  fs::create_directories(root_ / "c/ORMENTEL/SEND");
  ASSERT_EQ(VP_submitpager(ctx_, "5551234", "005*01*00*00#"), 0);
  QUEUEREC r{};
  // The submit that failed left no record, so this job is the first in the queue.
  ASSERT_EQ(FQ_queuesearchbypos(ctx_, 0, &r), 0);
  EXPECT_EQ(r.jobtype, VQ_JOB_PAGER);
  EXPECT_EQ(r.status, 'Q');
  EXPECT_EQ(r.maxretries, 0);
  EXPECT_STREQ(r.faxnumber, "5551234");
  char number[VP_JOBTEXT], text[VP_JOBTEXT];
  ASSERT_EQ(VP_readpagerjob(ctx_, r.jobfile, number, text), 0);
  EXPECT_STREQ(text, "005*01*00*00#");
  ASSERT_EQ(Files(), before + 1);

  // The record is marked 'D' and stays in its place, while the job file is removed at once.
  ASSERT_EQ(VP_cleanpagerqueue(ctx_, &r), 0);
  QUEUEREC back{};
  ASSERT_EQ(FQ_queuesearchbypos(ctx_, 0, &back), 0);
  EXPECT_EQ(back.status, 'D');
  EXPECT_EQ(Files(), before);

  VPVOICEJOB job{};
  std::strcpy(job.number, "5551234");
  job.count = 1;
  std::strcpy(job.files[0], "A.VOX");
  ASSERT_EQ(VP_submitvoiceforward(ctx_, &job), 0);
  // The deleted pager record still holds position 0, so the voice job is found at 1.
  ASSERT_EQ(FQ_queuesearchbypos(ctx_, 1, &r), 0);
  EXPECT_EQ(r.jobtype, VQ_JOB_VOICECONFIRM);
  EXPECT_STREQ(r.to, "Destination Name");
  VPVOICEJOB back2{};
  EXPECT_EQ(VP_readvoicejob(ctx_, r.jobfile, &back2), 0);
}

}  // namespace

namespace {

TEST_F(Job, PagerDialStringAndItsReplies) {
  Open();
  struct Case {
    const char* reply;
    ULERROR rc;
  } cases[] = {
      {"OK\r\n", 0},           {"VCON\r\n", 0},      {"BUSY\r\n", 8117}, {"NO CARRIER\r\n", 8114},
      {"NOANSWER\r\n", 8118},  {"NO DIALTONE\r\n", 8116}, {"9600\r\n", 8115}, {"", 8111},
  };
  for (const Case& c : cases) {
    modem_.clear();
    // Number and pager text go out as one dial command. The closing semicolon returns the modem to
    // command mode after dialling.
    modem_.on("ATDT5551234005*01*00*00#;", c.reply);
    DWORD t = cmtest::Elapsed([&] { EXPECT_EQ(VP_dialpager(ctx_, 1, "5551234", "005*01*00*00#"), c.rc) << c.reply; });
    if (c.rc == 8111) {
      // With no reply at all the call must wait at least 60 seconds before it gives up with 8111.
      EXPECT_GE(t, 60000u);
    }
    EXPECT_TRUE(modem_.received("ATDT5551234005*01*00*00#;"));
  }
  modem_.on("ATDP12#;", "OK\r\n");
  EXPECT_EQ(VP_dialpager(ctx_, 0, "1", "2#"), 0);
  // Outside text never steers the modem: no second command, no overlong line.
  modem_.clear();
  EXPECT_EQ(VP_dialpager(ctx_, 1, "555;H0", "1"), ULERR_OPTION);
  EXPECT_EQ(VP_dialpager(ctx_, 1, "5", "1\rATZ"), ULERR_OPTION);
  // Together these make 80 digits, and with ATDT and the semicolon a command of 85 characters.
  const std::string n50(50, '5'), t30(30, '1');
  EXPECT_EQ(VP_dialpager(ctx_, 1, n50.c_str(), t30.c_str()), ULERR_OPTION);
  EXPECT_TRUE(modem_.commands().empty());
}

}  // namespace

namespace {

TEST_F(Job, PagerJobIsTriedOnceAndEndsDOrE) {
  fs::create_directories(root_ / "c/ORMENTEL/SEND");
  Open();
  OM_global.PAGERMETHOD = 1;
  OM_global.TOUCHTONE = 1;
  // The scripted reply is tied to the exact dial string, so a prefix or suffix would keep it from
  // matching.
  OM_global.DIALPREFIX[0] = OM_global.DIALSUFFIX[0] = 0;
  struct Case {
    const char* reply;
    ULERROR rc;
    SHORT status;
  } cases[] = {{"OK\r\n", 0, 'D'}, {"BUSY\r\n", 8117, 'E'}};
  // Each case adds a record and the earlier ones stay, so the position moves on with the cases.
  LONG n = 0;
  for (const Case& c : cases) {
    modem_.clear();
    modem_.on("ATDT5551234005*01*00*00#;", c.reply);
    // Counted before the submit, so an equal count after processing means the job file is gone,
    // after BUSY as well as after OK.
    const size_t before = Files();
    ASSERT_EQ(VP_submitpager(ctx_, "5551234", "005*01*00*00#"), 0);
    QUEUEREC r{};
    ASSERT_EQ(FQ_queuesearchbypos(ctx_, n, &r), 0);
    EXPECT_EQ(VP_processpager(ctx_, &r), c.rc);
    QUEUEREC back{};
    ASSERT_EQ(FQ_queuesearchbypos(ctx_, n++, &back), 0);
    EXPECT_EQ(back.status, c.status);
    EXPECT_EQ(back.condcode, c.rc);
    EXPECT_STREQ(back.faxnumber, "5551234");
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(modem_.received("ATH"));  // hung up either way
  }
  // A job without its text is refused before anything is dialled.
  modem_.clear();
  QUEUEREC r{};
  std::strcpy(r.jobfile, Job_("DIAL 5551234\r\nDONE\r\n").c_str());
  ASSERT_EQ(FQ_adduserqueuerecord(ctx_, 0, &r), 0);
  EXPECT_EQ(VP_processpager(ctx_, &r), VP_ERR_NOJOBNUMBER);
  QUEUEREC back{};
  ASSERT_EQ(FQ_queuesearchbypos(ctx_, r.recordnum, &back), 0);
  EXPECT_EQ(back.status, 'E');
  EXPECT_FALSE(modem_.received("ATDT5551234;"));
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/TEMP/T.JOB"));
}

}  // namespace

namespace {

TEST_F(Job, DialOutBatchDialsTheLastNumberAndEndsOnHook) {
  fs::create_directories(root_ / "c/ORMENTEL/SEND");
  Open();
  struct Case {
    const char* reply;
    ULERROR rc;
    SHORT status;
  } cases[] = {{"VCON\r\n", 0, 'S'}, {"BUSY\r\n", 8117, 'E'}};
  QUEUEREC r{};
  for (const Case& c : cases) {
    modem_.clear();
    modem_.on("ATDT456", c.reply);
    // Emptied for each case, so the number expected below cannot be left from the case before. It
    // is declared outside the loop because the last check uses it again.
    r = QUEUEREC{};
    r.status = 'I';
    std::strcpy(r.jobfile, Job_("DIAL 123\r\nDIAL 456\r\nDONE\r\n").c_str());
    ASSERT_EQ(FQ_adduserqueuerecord(ctx_, 0, &r), 0);
    VP_jobbegin();
    EXPECT_EQ(VP_processdialoutbatch(ctx_, &r), c.rc);
    EXPECT_STREQ(r.faxnumber, "456");
    EXPECT_TRUE(modem_.received("ATDT456"));
    EXPECT_FALSE(modem_.received("ATDT123"));
    EXPECT_TRUE(modem_.received("ATH"));  // on hook after the call or the failure
    // The result of the call is passed in and handed back unchanged, while the record gets its
    // final state: 0 gives 'S' and 8117 gives 'E'. Unlike a pager job, a failed dial-out job keeps
    // its file.
    EXPECT_EQ(VP_completejob(ctx_, &r, c.rc), c.rc);
    QUEUEREC back{};
    ASSERT_EQ(FQ_queuesearchbypos(ctx_, r.recordnum, &back), 0);
    EXPECT_EQ(back.status, c.status);
    EXPECT_EQ(back.condcode, c.rc);
    EXPECT_EQ(fs::exists(root_ / "c/ORMENTEL/TEMP/T.JOB"), c.rc != 0);  // kept only when failed
  }

  // A foreign word is refused before anything is dialled.
  modem_.clear();
  // The record is the one left by the failed case; its job file alone is replaced.
  std::strcpy(r.jobfile, Job_("SENDPAGER 5\r\nDIAL 1\r\n").c_str());
  EXPECT_EQ(VP_processdialoutbatch(ctx_, &r), ULERR_OPTION);
  EXPECT_TRUE(modem_.commands().empty());
}

}  // namespace
