// The fax, data and voice logs: appends that survive an interrupted writer,
// scans, rewrites, clean-up modes, message deletion and the network folders.
#include "vq_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

using vqtest::Install;

// googletest builds a new fixture object for each test, so each starts with its own installation
// and numbers its records from 0.
class Logs : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a queue that did not open.
  void SetUp() override { ASSERT_EQ(FQ_open(in.ctx), 0); }

  // Appends one fax record built on the library defaults and returns its record number, which
  // FQ_saverlog stores into r. A failed save is reported but does not stop the test.
  LONG fax(SHORT status, SHORT flag1 = 'R', SHORT flag2 = 'R', LONG mailbox = 0,
           const char* file = "", SHORT pages = 0) {
    RLOGREC r;
    FQ_defrlog(in.ctx, &r);
    r.status = status;
    r.flag[0] = flag1;
    r.flag[1] = flag2;
    r.mailbox = mailbox;
    r.pages = pages;
    std::snprintf(r.id, sizeof r.id, "ID%c%c", static_cast<char>(status), static_cast<char>(flag1));
    std::snprintf(r.filename, sizeof r.filename, "%s", file);
    EXPECT_EQ(FQ_saverlog(in.ctx, 0, &r, mailbox), 0);
    return r.recordnum;
  }

  // The voice counterpart of fax(): VQ_vlogadd sets recordnum, and the tests use the returned
  // number as the position in the log.
  LONG voice(SHORT mailbox, const char* file = "M0.VOX") {
    VLOGREC v;
    VQ_defvlog(in.ctx, &v);
    v.mailbox = mailbox;
    std::snprintf(v.voicefile, sizeof v.voicefile, "%s", file);
    EXPECT_EQ(VQ_vlogadd(in.ctx, 0, &v), 0);
    return v.recordnum;
  }

  Install in;
};

TEST_F(Logs, AppendAfterAnInterruptedWriterKeepsWholeRecords) {
  for (SHORT s : {'R', 'P', 'Y'}) fax(s);
  std::string log = in.read("RECEIVE/FAX.LOG");
  ASSERT_EQ(log.size(), 1440u);
  // The file is now 1540 bytes, 1440 of them whole records. 1540 / 480 gives 3, so the tail does
  // not count, and the next record has to start at byte 1440, over the tail.
  in.write("RECEIVE/FAX.LOG", log + std::string(100, 'z'));  // half a record
  LONG count = 0;
  EXPECT_EQ(FQ_rloggetnumber(in.ctx, 0, 0, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(fax('N'), 3);
  std::string after = in.read("RECEIVE/FAX.LOG");
  ASSERT_EQ(after.size(), 1920u);
  // The three earlier records must be unchanged byte for byte; a matching file size alone would
  // not show that.
  EXPECT_EQ(after.substr(0, 1440), log);
  RLOGREC r;
  ASSERT_EQ(FQ_rlogsearchbypos(in.ctx, 0, 3, &r), 0);
  EXPECT_EQ(r.status, 'N');
  EXPECT_EQ(r.recordnum, 3);
}

TEST_F(Logs, ProcessKilledWhileAppendingLosesNoRecord) {
  fax('R');
  // The writer says when it has appended 20 records and goes on appending
  // until it is killed; the bound keeps the check below short where a busy
  // machine lets it run on before the kill.
  kovtest::Gate twenty;
  // A separate process, because SIGKILL must end the writer at an arbitrary point, possibly within
  // an append, with no chance to tidy up.
  kovtest::Child writer([&]() {
    for (int i = 0; i < 20000; ++i) {
      voice(1);
      if (i == 19) twenty.signal();
    }
    return 0;
  });
  ASSERT_TRUE(twenty.wait(30000)) << "the writer did not append 20 records";
  kill(writer.pid(), SIGKILL);
  // Waits until the process is gone, so the file can no longer grow between the size taken next
  // and the append after it.
  writer.wait();
  // The division drops a partial record. With 6500 bytes, for instance, it gives 20, and the next
  // append must become record 20 at byte 6400.
  LONG before = static_cast<LONG>(in.read("RECEIVE/VOICE.LOG").size() / 320);
  LONG n = voice(2);
  std::string log = in.read("RECEIVE/VOICE.LOG");
  EXPECT_EQ(log.size() % 320, 0u);
  EXPECT_EQ(n, before);
  // Each record up to the new one must be readable and carry its own position as its number, so a
  // gap or a shifted record is found wherever it lies.
  for (LONG k = 0; k <= n; ++k) {
    VLOGREC v;
    ASSERT_EQ(VQ_findrecord(in.ctx, 0, k, &v), 0) << k;
    EXPECT_EQ(v.recordnum, k);
  }
}

TEST_F(Logs, FaxLogCleanupModes) {
  in.write("MBOX007/DRECV/FAXA.001", "p");
  in.write("MBOX007/DRECV/FAXA.002", "p");
  in.write("MBOX007/DRECV/FAXB.001", "p");
  fax('R');                                      // 0 stays
  fax('P');                                      // 1 stays
  fax('N');                                      // 2 stays
  fax('Y', 'R', 'R', 7, "C:\\X\\FAXA", 2);       // 3 dropped with its pages
  fax('X');                                      // 4 dropped
  fax('E');                                      // 5 dropped
  fax('R', 'D', 'R', 7, "FAXB", 1);              // 6 deleted
  fax('R', 'R', 'X');                            // 7 printed: stays in mode 0
  // Mode 0 leaves records 0, 1, 2 and 7. The page files of the dropped faxes go too: the last part
  // of the file name plus .001, .002 and so on up to the page count, in the folder of the mailbox.
  ASSERT_EQ(FQ_cleanrlog(in.ctx, 0, 0), 0);
  LONG count = 0;
  FQ_rloggetnumber(in.ctx, 0, 0, &count);
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(in.exists("MBOX007/DRECV/FAXA.001"));
  EXPECT_FALSE(in.exists("MBOX007/DRECV/FAXA.002"));
  EXPECT_FALSE(in.exists("MBOX007/DRECV/FAXB.001"));
  RLOGREC r;
  // The printed fax was record 7. After the clean-up it stands at position 3, and its stored
  // number has to follow.
  ASSERT_EQ(FQ_rlogsearchbypos(in.ctx, 0, 3, &r), 0);
  EXPECT_EQ(r.flag[1], 'X');
  EXPECT_EQ(r.recordnum, 3);
  // Mode 1 drops the printed fax as well, which leaves three; mode 2 below empties the log.
  ASSERT_EQ(FQ_cleanrlog(in.ctx, 0, 1), 0);
  FQ_rloggetnumber(in.ctx, 0, 0, &count);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(FQ_cleanrlog(in.ctx, 0, 2), 0);
  FQ_rloggetnumber(in.ctx, 0, 0, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(Logs, FaxLogLookups) {
  RLOGREC r;
  SHORT found = 1;
  // An empty log is no error: the call succeeds and reports found as 0. found starts at 1 so that
  // the 0 must have been stored, and the filter may be null.
  EXPECT_EQ(FQ_rloggetlast(in.ctx, 0, 0, nullptr, &r, &found), 0);
  EXPECT_EQ(found, 0);
  fax('R');
  fax('P', 'R', 'X');
  fax('Y');
  LOGFILTER none{};
  // The third argument is the record to start from, so record 0 is passed over although the filter
  // accepts it.
  EXPECT_EQ(FQ_rloggetfirst(in.ctx, 0, 1, &none, &r, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(r.recordnum, 1);
  LOGFILTER printed{};
  // letters[0] is matched against the status, and letters[2] against flag[1], the printed mark.
  // Record 1 is the one fax that has it.
  std::strcpy(printed.letters[2], "X");
  EXPECT_EQ(FQ_rloggetlast(in.ctx, 0, 0, &printed, &r, &found), 0);
  EXPECT_EQ(r.recordnum, 1);
  // Starting at record 2 leaves out the printed record 1, so nothing is found and the call still
  // succeeds.
  EXPECT_EQ(FQ_rloggetlast(in.ctx, 0, 2, &printed, &r, &found), 0);
  EXPECT_EQ(found, 0);
  LOGFILTER ry{};
  // A set of letters accepts a record with either one: R is record 0 and Y is record 2. The count
  // is 2, and r ends up with the later match.
  std::strcpy(ry.letters[0], "RY");
  LONG count = 0;
  EXPECT_EQ(FQ_rloggetstat(in.ctx, 0, 0, &ry, &r, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(r.status, 'Y');

  LOGFIND f{};
  // Direction 1 runs from the newest record to the oldest: Y is filtered out, P comes next and R
  // last. The end of the scan is success with found 0.
  f.direction = 1;
  std::strcpy(f.letters, "RP");
  ASSERT_EQ(FQ_rlogfindopen(in.ctx, 0, &f), 0);
  ASSERT_EQ(FQ_rlogfindnext(in.ctx, &f, &r, &found), 0);
  EXPECT_EQ(r.status, 'P');
  ASSERT_EQ(FQ_rlogfindnext(in.ctx, &f, &r, &found), 0);
  EXPECT_EQ(r.status, 'R');
  ASSERT_EQ(FQ_rlogfindnext(in.ctx, &f, &r, &found), 0);
  EXPECT_EQ(found, 0);
  FQ_rlogfindclose(in.ctx, &f);

  // The last argument picks a flag from 0 to 3, so 4 is refused.
  EXPECT_EQ(FQ_rlogchangerecstatus(in.ctx, 0, 0, 'X', 4), ULERR_OPTION);
  EXPECT_EQ(FQ_rlogchangerecstatus(in.ctx, 0, 0, 'D', 0), 0);
  ASSERT_EQ(FQ_rlogsearchbypos(in.ctx, 0, 0, &r), 0);
  EXPECT_EQ(r.flag[0], 'D');
  EXPECT_EQ(FQ_rlogsearchbypos(in.ctx, 0, 9, &r), VQERR_RLOGCORRUPT);
  ASSERT_EQ(FQ_cleanrlogprint(in.ctx, 0), 0);
  ASSERT_EQ(FQ_rlogsearchbypos(in.ctx, 0, 2, &r), 0);
  EXPECT_EQ(r.flag[1], 'X');
  r.recordnum = 50;  // a record number past the end is refused, not written
  EXPECT_EQ(FQ_rlogchangestatus(in.ctx, 0, &r), VQERR_RLOGCORRUPT);
  // Still 3 * 480 bytes; a write at position 50 would have made the file grow.
  EXPECT_EQ(in.read("RECEIVE/FAX.LOG").size(), 1440u);

  char text[81];
  EXPECT_EQ(FQ_rloggetstatusdesc(in.ctx, 'P', text), 0);
  EXPECT_STREQ(text, "Partial Recv");
  EXPECT_EQ(FQ_rloggetstatusdesc(in.ctx, 'E', text), 0);  // written by a failed receive
  EXPECT_STREQ(text, "Recv Failed");
  EXPECT_EQ(FQ_rloggetstatusdesc(in.ctx, 'Z', text), ULERR_OPTION);
}

TEST_F(Logs, VoiceMessageDeletionAndCompaction) {
  for (int i = 0; i < 3; ++i) voice(1);
  voice(7, "M0000042.VOX");  // record 3
  voice(7);
  // The record names the VOX file, but deletion has to remove the WAV file of the same name too.
  in.write("MBOX007/DRECV/M0000042.WAV", "w");
  in.write("MBOX007/DRECV/M0000042.VOX", "v");
  ASSERT_EQ(VQ_deleterecord(in.ctx, 0, 3), 0);
  EXPECT_FALSE(in.exists("MBOX007/DRECV/M0000042.WAV"));
  EXPECT_FALSE(in.exists("MBOX007/DRECV/M0000042.VOX"));
  VLOGREC v;
  // Deletion marks the record where it stands, so later records keep their numbers until
  // VQ_cleanlog compacts the log.
  ASSERT_EQ(VQ_findrecord(in.ctx, 0, 3, &v), 0);
  EXPECT_EQ(v.status, 'D');
  EXPECT_EQ(v.flag[0], 'X');
  LONG deleted = 0;
  EXPECT_EQ(VQ_vloginit(in.ctx, 0, &deleted), 0);
  EXPECT_EQ(deleted, 0);  // counts first flags of D, which deletion does not set

  LOGFIND f{};
  SHORT found = 0;
  int n = 0;
  // The end of the scan shows in found, not in the return code, so both are tested. A zeroed
  // LOGFIND has mailbox 0, which accepts the records of the different mailboxes here.
  for (ULERROR rc = VQ_vlogfindfirst(in.ctx, 0, &f, &v, &found); rc == 0 && found;
       rc = VQ_vlogfindnext(in.ctx, 0, &f, &v, &found))
    ++n;
  EXPECT_EQ(n, 4);  // the D record is never returned
  // Cleared before reuse, so that nothing of the finished scan carries over into the new one.
  f = LOGFIND{};
  f.mailbox = 7;
  n = 0;
  for (ULERROR rc = VQ_vlogfindfirst(in.ctx, 0, &f, &v, &found); rc == 0 && found;
       rc = VQ_vlogfindnext(in.ctx, 0, &f, &v, &found)) {
    EXPECT_EQ(v.mailbox, 7);
    ++n;
  }
  // Mailbox 7 has records 3 and 4, and record 3 is deleted.
  EXPECT_EQ(n, 1);

  ASSERT_EQ(VQ_cleanlog(in.ctx, 0), 0);
  // Five records become four: the message that was record 4 moves to position 3 and is renumbered
  // to match.
  ASSERT_EQ(VQ_findrecord(in.ctx, 0, 3, &v), 0);
  EXPECT_EQ(v.mailbox, 7);
  EXPECT_EQ(v.recordnum, 3);
  EXPECT_STREQ(v.voicefile, "M0.VOX");
  EXPECT_EQ(in.read("RECEIVE/VOICE.LOG").size(), 4u * 320u);
}

TEST_F(Logs, MessageListHoldsTheNewestHundred) {
  for (int i = 0; i < 150; ++i) {
    char name[21];
    std::snprintf(name, sizeof name, "M%07d.VOX", i);
    voice(3, name);
  }
  // One message for another mailbox at the very end, record 150. The list for mailbox 3 has to
  // pass over it and begin with record 149.
  voice(4);
  LOGLIST list;
  ASSERT_EQ(VQ_findallopen(in.ctx, 0, &list, 3), 0);
  ASSERT_EQ(list.count, 100);
  // Newest first: entry i is message 149 - i, so entry 99 is message 50 and the oldest fifty are
  // left out.
  EXPECT_STREQ(list.names[0], "M0000149.VOX");
  EXPECT_EQ(list.recordnums[0], 149);
  EXPECT_STREQ(list.names[99], "M0000050.VOX");
  VQ_findallclose(in.ctx, &list);
  EXPECT_EQ(list.count, 0);
  SHORT count = 0;
  // The count stops at 100 like the list, although mailbox 3 has 150 messages. The scan below has
  // no such limit and counts 151 records.
  EXPECT_EQ(VQ_findnumrecvvoice(in.ctx, 0, &count, 3), 0);
  EXPECT_EQ(count, 100);
  LOGFIND f{};
  VLOGREC last;
  LONG total = 0;
  EXPECT_EQ(VQ_vlogfindlast(in.ctx, 0, &f, &last, &total), 0);
  EXPECT_EQ(total, 151);
  EXPECT_EQ(last.mailbox, 4);
}

TEST_F(Logs, NetworkLogsAreWrittenWhereTheyAreRead) {
  // Creates both folders, so a log written to the wrong one would succeed there and be caught by
  // the check that NET005 has no VOICE.LOG.
  in.write("NET/NET000/RECEIVE/.keep", "");
  in.write("NET/NET005/RECEIVE/.keep", "");
  ASSERT_EQ(UL_setpathname(in.ctx, "C:\\ORMENTEL\\NET\\", 53), 0);
  LONG user = 5;
  UL_setparm(in.ctx, ULPARM_USER, &user);
  ASSERT_EQ(DQ_rlogtombox(in.ctx, 1, "C:\\IN\\DATA.ZIP", 5), 0);
  LOGFIND f{};
  f.mailbox = 5;
  DLOGREC d;
  SHORT found = 0;
  ASSERT_EQ(DQ_rlogfindfirst(in.ctx, 1, &f, &d, &found), 0);
  ASSERT_EQ(found, 1);
  EXPECT_STREQ(d.filename, "DATA.ZIP");
  EXPECT_EQ(d.mailbox, 5);
  SHORT count = 0;
  EXPECT_EQ(DQ_findnumrecvdata(in.ctx, 1, &count, 5), 0);
  EXPECT_EQ(count, 1);

  VLOGREC v;
  VQ_defvlog(in.ctx, &v);
  v.mailbox = 5;
  ASSERT_EQ(VQ_vlogadd(in.ctx, 1, &v), 0);
  ASSERT_EQ(VQ_vlogadd(in.ctx, 1, &v), 0);
  v.status = 'D';
  // After two appends v holds the number of the second record; 0 directs the change to the first.
  v.recordnum = 0;
  ASSERT_EQ(VQ_vlogchangestatus(in.ctx, 1, &v), 0);
  ASSERT_EQ(VQ_cleanlog(in.ctx, 1), 0);  // the program user is 5: still NET000
  // One record is left of two, so the clean-up worked on the log that the appends had written.
  EXPECT_EQ(in.read("NET/NET000/RECEIVE/VOICE.LOG").size(), 320u);
  EXPECT_FALSE(in.exists("NET/NET005/RECEIVE/VOICE.LOG"));

  char folder[UL_PATHSIZE];
  // The second argument chooses between the network folder and the local mailbox folder, and the
  // number is written with three digits: 12 gives NET012 or MBOX012.
  EXPECT_EQ(FQ_getrecvdir(in.ctx, 1, 12, folder), 0);
  EXPECT_STREQ(folder, "C:\\ORMENTEL\\NET\\NET012\\DRECV\\");
  EXPECT_EQ(FQ_getrecvdir(in.ctx, 0, 12, folder), 0);
  EXPECT_STREQ(folder, "C:\\ORMENTEL\\MBOX012\\DRECV\\");
  EXPECT_EQ(FQ_getrecvlogdir(in.ctx, 1, 3, folder), 0);
  EXPECT_STREQ(folder, "C:\\ORMENTEL\\NET\\NET003\\RECEIVE\\");
}

TEST_F(Logs, DamagedLogRecordIsSkipped) {
  voice(1);
  voice(2);
  voice(3);
  std::string log = in.read("RECEIVE/VOICE.LOG");
  // The time starts at byte 41 of a voice record, so byte 50 is the second digit of the hour. The
  // quotes and line ends stay intact; the damage shows only when the time is read.
  log[320 + 50] = 'q';  // a time that is no number
  in.write("RECEIVE/VOICE.LOG", log);
  LOGFIND f{};
  VLOGREC v;
  SHORT found = 0;
  int n = 0;
  for (ULERROR rc = VQ_vlogfindfirst(in.ctx, 0, &f, &v, &found); rc == 0 && found;
       rc = VQ_vlogfindnext(in.ctx, 0, &f, &v, &found))
    ++n;
  EXPECT_EQ(n, 2);
  // A scan passes over the damaged record, but asking for it by number reports the damage.
  EXPECT_EQ(VQ_findrecord(in.ctx, 0, 1, &v), VQERR_RLOGCORRUPT);
  ASSERT_EQ(VQ_cleanlog(in.ctx, 0), 0);
  // The clean-up copies the damaged record unchanged instead of dropping it, so the file stays
  // identical and the records behind it keep their positions.
  EXPECT_EQ(in.read("RECEIVE/VOICE.LOG"), log);
}

// A rewrite in place while a clean-up holds the log (the clean-up's lock
// over every record and the end) waits for it and writes the file the
// clean-up left; before, it wrote the file being replaced and was lost.
TEST_F(Logs, RewritesWaitForACleanUpAndLandInTheFileItLeaves) {
  // rewrite runs in a second thread while the log is locked; landed reads the log by name
  // afterwards, when the file behind that name has been replaced.
  struct Case {
    const char* log;
    std::function<ULERROR()> rewrite;
    std::function<bool()> landed;
  };
  voice(1, "A.VOX");
  voice(1, "B.VOX");
  fax('S');
  fax('S');
  const Case cases[] = {
      {"RECEIVE/VOICE.LOG",
       [&] {
         VLOGREC v;
         // Fills v with the stored record, including its number, so that the rewrite changes one
         // flag and leaves the other fields as they were.
         if (ULERROR rc = VQ_findrecord(in.ctx, 0, 1, &v)) return rc;
         v.flag[0] = 'X';
         return VQ_vlogchangestatus(in.ctx, 0, &v);
       },
       [&] {
         VLOGREC v;
         return VQ_findrecord(in.ctx, 0, 1, &v) == 0 && v.flag[0] == 'X';
       }},
      {"RECEIVE/FAX.LOG", [&] { return FQ_cleanrlogprint(in.ctx, 0); },
       [&] {
         for (LONG n : {0, 1}) {
           RLOGREC r;
           if (FQ_rlogsearchbypos(in.ctx, 0, n, &r) != 0 || r.flag[1] != 'X') return false;
         }
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    std::string host = in.root.host(std::string("c/ORMENTEL/") + c.log);
    int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An OFD lock belongs to the open file, not to the process, so it also holds off the other
    // thread of this test. A classic process lock would not. The kernel requires l_pid to be 0 for
    // it, which the empty braces ensure, and they set l_start to 0 as well.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 0x3FFFFFFF01LL;  // every record and the append guard, as a clean-up
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    // The clean-up has read the records it keeps.
    std::string image = in.read(c.log);
    std::atomic<bool> done{false};
    // Starts as a failure code, so a rewrite that stores no result cannot pass. It is a plain
    // variable, read after the join.
    ULERROR rc = 1;
    std::thread writer([&] {
      rc = c.rewrite();
      done = true;
    });
    // A writer that does not wait is through long before this.
    kovtest::wait_until([&] { return done.load(); }, 500);
    // Its new file (the same records) replaces the old one.
    in.write(std::string(c.log) + ".NEW", image);
    // The rename moves the name to the new file, while fd and its lock stay with the old one. A
    // writer that opened the log earlier has to notice this once the lock is gone, or its change
    // ends in a file that no longer has a name.
    ASSERT_EQ(std::rename((host + ".NEW").c_str(), host.c_str()), 0);
    ::close(fd);
    // The lock went with the close just above; joining before that would wait for a writer that is
    // itself waiting for the lock.
    writer.join();
    EXPECT_EQ(rc, 0);
    // The return code alone does not prove success, since a write into the replaced file would
    // also return 0; the change has to be visible through the name of the log.
    EXPECT_TRUE(c.landed());
  }
}

}  // namespace
