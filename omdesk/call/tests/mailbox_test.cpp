// Mailbox choice and message recording on a scripted line: the key rules of
// the mailbox question and menu, and what a recording leaves behind (the
// message file, its log record, the count, the transaction entry) in each
// way a recording can end.
#include "vm_line.h"

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

namespace {

using vmtest::CallTest;

class Mailboxes : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    Mailbox(5, "");
    Mailbox(12, "");
    Prompt("GREET5", "Jane Doe's mailbox");
    std::strcpy(OM_global.caller.callernumber, "5551234");
  }
  std::vector<std::string> Stored(SHORT mailbox) {
    char rel[40];
    std::snprintf(rel, sizeof rel, "c/ORMENTEL/MBOX%03d/DRECV", mailbox);
    return Files(rel);
  }
  // The kept messages and their notes in TEMP\ (P<n>.VOX, P<n>.MBX),
  // sorted: other files there are not theirs.
  std::vector<std::string> Kept() {
    std::vector<std::string> out;
    for (const std::string& f : Files("c/ORMENTEL/TEMP"))
      if (f.size() == 12 && f[0] == 'P') out.push_back(f);
    std::sort(out.begin(), out.end());
    return out;
  }
  // A message kept in TEMP\ as P0000900.VOX with the note given.
  void KeepMessage(const std::string& note) {
    root.write("c/ORMENTEL/TEMP/P0000900.VOX", "ROCK kept voice");
    root.write("c/ORMENTEL/TEMP/P0000900.MBX", note);
  }
  // Draws a request name from the counter and gives its number: the names
  // drawn after it follow it.
  int DrawRequest() {
    char drawn[UL_PATHSIZE] = {};
    EXPECT_EQ(UL_getpathname(ctx, drawn, ULPATH_RECVREQUEST), 0);
    return std::atoi(drawn + 1);
  }
  static std::string Request(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "R%07d", n);
    return name;
  }
  std::string Trace() { return root.read("c/ORMENTEL/DATA/KOVIPS.DEB"); }
  void TraceOn() {
    SHORT on = 1;
    UL_setparm(ctx, ULPARM_TRACEFLAG, &on);
  }
};

struct AskCase {
  std::vector<const char*> keys;
  ULERROR rc;
  SHORT state;
  SHORT mailbox;
  int invalid;
};

TEST_F(Mailboxes, AskMailboxKeys) {
  const AskCase cases[] = {
      {{"#"}, 0, 2, -1, 0},
      {{"5*"}, VPR_MAINMENU, 1, -1, 0},
      {{""}, VPR_NOINPUT, 1, -1, 0},
      {{"b"}, VPR_HUNGUP, 1, -1, 0},
      {{"1234", "", "#"}, 0, 2, -1, 1},                 // four digits: a failed try
      {{"7#", "", "#"}, 0, 2, -1, 1},                   // no such mailbox
      {{"1a#", "", "#"}, 0, 2, -1, 1},                  // not a number
      {{"12#", "*"}, VPR_MAINMENU, 0, 12, 0},           // mailbox 12, its menu, '*'
      {{"9", "", "9", "", "9", "", "9"}, VPR_TOOMANY, 0, -1, 3},
  };
  for (const AskCase& c : cases) {
    line = vmtest::Line{};
    for (const char* k : c.keys) line.answers.push_back(k);
    VP_call.mailbox = 0;
    SHORT mailbox = -1, state = -1;
    EXPECT_EQ(VP_askmailbox(ctx, &mailbox, &state), c.rc) << c.keys.front();
    EXPECT_EQ(state, c.state) << c.keys.front();
    EXPECT_EQ(mailbox, c.mailbox) << c.keys.front();
    EXPECT_EQ(line.count("INVALID"), c.invalid) << c.keys.front();
  }
  EXPECT_EQ(VP_call.mailbox, 0);
}

TEST_F(Mailboxes, MailboxMenuKeys) {
  // Greeting, MAILMENU; key 9 is a wrong key, and every try hears the
  // greeting again.
  Say({"", "9", "", "", "*"});
  VP_call.mailbox = 5;
  EXPECT_EQ(VP_mailboxprocess(ctx, 5), VPR_MAINMENU);
  EXPECT_EQ(line.played, (std::vector<std::string>{"GREET5", "MAILMENU", "INVALID", "GREET5", "MAILMENU"}));
  // The status line shows the mailbox's user text.
  char text[VP_USERTEXTLEN];
  ASSERT_EQ(VP_showmailboxuser(ctx, 5, text), 0);
  EXPECT_STREQ(text, "Jane Doe's mailbox");
  ASSERT_EQ(VP_showmailboxuser(ctx, 12, text), 0);
  EXPECT_STREQ(text, " ");
}

TEST_F(Mailboxes, TypeZeroRecordsAtOnce) {
  Ini("[MB5]\r\nMAILBOXTYPE=0\r\n");
  VP_call.mailbox = 5;
  line.stops.push_back("b");  // the caller speaks and hangs up
  Say({"", ""});              // greeting, LVMSG
  EXPECT_EQ(VP_mailboxprocess(ctx, 5), VPR_HUNGUP);
  EXPECT_EQ(line.played, (std::vector<std::string>{"GREET5", "LVMSG"}));
  // Stored, logged, counted; no review question after a hang-up.
  ASSERT_EQ(Stored(5).size(), 1u);
  std::vector<VLOGREC> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::string(log[0].voicefile), Stored(5)[0]);
  EXPECT_EQ(std::string(log[0].id) + ".VOX", Stored(5)[0]);
  EXPECT_EQ(log[0].mailbox, 5);
  EXPECT_STREQ(log[0].callernumber, "5551234");
  EXPECT_EQ(log[0].duration, 5);
  EXPECT_EQ(Count(5), 1u);
  EXPECT_EQ(OM_global.tracefunc, 9);
  EXPECT_STREQ(OM_global.tracetext, "Mailbox 5");
  EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty());
}

struct RecordCase {
  const char* name;
  std::vector<const char*> stops;
  std::vector<const char*> keys;  // after LVMSG
  LONG duration;
  ULERROR durationrc;
  ULERROR rc;
  size_t stored;
  LONG logged;  // duration in the log, -1 none
  int reviews;
};

TEST_F(Mailboxes, RecordingEnds) {
  const RecordCase cases[] = {
      {"hang-up", {"b"}, {}, 5, 0, VPR_HUNGUP, 1, 5, 0},
      {"short message", {"#"}, {"b"}, 1, 0, VPR_HUNGUP, 1, 1, 1},
      {"length 0", {"#"}, {"*"}, 0, 0, VPR_MAINMENU, 1, 1, 1},
      {"length unreadable", {"#"}, {""}, 0, 13102, VPR_NOINPUT, 1, 1, 1},
      {"recorded twice", {"#", "#"}, {"2", "b"}, 7, 0, VPR_HUNGUP, 1, 7, 2},
      {"listen, keep", {"#"}, {"1", "", "d"}, 9, 0, VPR_HUNGUP, 1, 9, 2},
      {"fax tone", {"!47106"}, {}, 5, 0, VPR_FAX, 0, -1, 0},
      {"fax tone on the second take", {"#", "!47106"}, {"2"}, 5, 0, VPR_FAX, 1, 5, 1},
      {"data tone", {"!47105"}, {}, 5, 0, VPR_DATA, 0, -1, 0},
      {"line error", {"!47701"}, {}, 5, 0, 47701, 0, -1, 0},
      {"longest time", {"!47710"}, {"", "b"}, 60, 0, VPR_HUNGUP, 1, 60, 1},
      {"wrong keys", {"#"}, {"7", "", "8", "", "9", "", "0"}, 5, 0, VPR_TOOMANY, 1, 5, 4},
  };
  SHORT mailbox = 0;
  for (const RecordCase& c : cases) {
    line = vmtest::Line{};
    for (const char* s : c.stops) line.stops.push_back(s);
    line.answers.push_back("");  // LVMSG
    for (const char* k : c.keys) line.answers.push_back(k);
    line.duration = c.duration;
    line.durationrc = c.durationrc;
    mailbox = static_cast<SHORT>(mailbox + 1);
    Mailbox(mailbox, "");
    VP_call.mailbox = mailbox;
    EXPECT_EQ(VP_leavemessage(ctx), c.rc) << c.name;
    EXPECT_EQ(Stored(mailbox).size(), c.stored) << c.name;
    EXPECT_EQ(line.count("RECORDC"), c.reviews) << c.name;
    VLOGREC last{};
    bool logged = false;
    for (const VLOGREC& r : Log())
      if (r.mailbox == mailbox) last = r, logged = true;
    EXPECT_EQ(logged, c.logged >= 0) << c.name;
    if (logged) {
      EXPECT_EQ(last.duration, c.logged) << c.name;
      EXPECT_EQ(std::string(last.voicefile), Stored(mailbox)[0]) << c.name;
    }
    EXPECT_EQ(Count(mailbox), logged ? 1u : 0u) << c.name;
    // Nothing is left in TEMP\, whatever happened.
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty()) << c.name;
  }
}

// A recording cut off under the caller (the modem gone, a line error) is
// the caller's message all the same: what was recorded is stored, logged
// and counted as after a hang-up, and the error still ends the call. A
// cut-off recording with no voice in it, or one ended by a fax or data
// tone, leaves nothing; so does one the owner cut off by taking the call
// (the handset lifted or the status window's Cancel, its speaker-phone
// button, the Cancel of the families that answer their own code).
TEST_F(Mailboxes, ARecordingCutOffIsStored) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  const struct {
    const char* name;
    const char* stop;
    bool voice;  // samples behind the header
    size_t stored;
  } cases[] = {
      {"modem gone", "!8141", true, 1},
      {"handset lifted or the user's Cancel", "!13000", true, 0},
      {"speaker-phone button", "!47108", true, 0},
      {"a family's Cancel", "!47103", true, 0},
      {"line error", "!47701", true, 1},
      {"modem gone before a sample", "!8141", false, 0},
      {"fax tone", "!47106", true, 0},
      {"data tone", "!47105", true, 0},
  };
  SHORT mailbox = 20;
  for (const auto& c : cases) {
    line = vmtest::Line{};
    line.voice = header + (c.voice ? std::string(800, 'v') : std::string());
    line.stops.push_back(c.stop);
    line.answers.push_back("");  // LVMSG
    mailbox = static_cast<SHORT>(mailbox + 1);
    Mailbox(mailbox, "");
    VP_call.mailbox = mailbox;
    EXPECT_EQ(VP_leavemessage(ctx), static_cast<ULERROR>(std::atoi(c.stop + 1))) << c.name;
    ASSERT_EQ(Stored(mailbox).size(), c.stored) << c.name;
    size_t logged = 0;
    for (const VLOGREC& r : Log())
      if (r.mailbox == mailbox) {
        ++logged;
        EXPECT_EQ(std::string(r.voicefile), Stored(mailbox)[0]) << c.name;
        EXPECT_STREQ(r.callernumber, "5551234") << c.name;
      }
    EXPECT_EQ(logged, c.stored) << c.name;
    EXPECT_EQ(Count(mailbox), c.stored) << c.name;
    if (c.stored) {
      EXPECT_EQ(root.read("c/ORMENTEL/MBOX0" + std::to_string(mailbox) + "/DRECV/" + Stored(mailbox)[0]), line.voice)
          << c.name;
    }
    // No review question after a cut-off, nothing left in TEMP\.
    EXPECT_EQ(line.count("RECORDC"), 0) << c.name;
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty()) << c.name;
  }
}

// A message is kept whatever cuts its review question short: the modem
// gone, the user's cancel at the screen (or the second signal of a close),
// while the question plays, while the caller listens to the message, or
// while INVALID plays after a wrong key. The message is stored, logged and
// counted as after a hang-up there, and the error still ends the call (a
// fax or data tone there hands it on).
TEST_F(Mailboxes, AReviewCutShortKeepsTheMessage) {
  const struct {
    const char* name;
    std::vector<const char*> keys;  // after LVMSG
    ULERROR rc;
  } cases[] = {
      {"modem gone at the question", {"!8141"}, 8141},
      {"user's cancel at the question", {"!13000"}, 13000},
      {"modem gone while listening", {"1", "!8141"}, 8141},
      {"user's cancel while listening", {"1", "!13000"}, 13000},
      {"modem gone at INVALID", {"7", "!8141"}, 8141},
      {"modem gone after a second take", {"2", "!8141"}, 8141},
      // A fax or data tone at the question hands the call on, the message
      // kept.
      {"fax tone at the question", {"!47106"}, VPR_FAX},
      {"data tone while listening", {"1", "!47105"}, VPR_DATA},
  };
  SHORT mailbox = 30;
  for (const auto& c : cases) {
    line = vmtest::Line{};
    line.stops = {"#", "#"};
    line.answers.push_back("");  // LVMSG
    for (const char* k : c.keys) line.answers.push_back(k);
    mailbox = static_cast<SHORT>(mailbox + 1);
    Mailbox(mailbox, "");
    VP_call.mailbox = mailbox;
    EXPECT_EQ(VP_leavemessage(ctx), c.rc) << c.name;
    EXPECT_GE(line.count("RECORDC"), 1) << c.name;
    ASSERT_EQ(Stored(mailbox).size(), 1u) << c.name;
    size_t logged = 0;
    for (const VLOGREC& r : Log())
      if (r.mailbox == mailbox) {
        ++logged;
        EXPECT_EQ(std::string(r.voicefile), Stored(mailbox)[0]) << c.name;
        EXPECT_STREQ(r.callernumber, "5551234") << c.name;
      }
    EXPECT_EQ(logged, 1u) << c.name;
    EXPECT_EQ(Count(mailbox), 1u) << c.name;
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty()) << c.name;
  }
}

// The voice log cannot be written (a folder in its way): the error comes
// back, and the message goes back to TEMP\ with its note, neither logged nor
// counted and nothing left in DRECV\. Once the log takes records again a
// look places it, logged and counted once; the next look finds nothing.
TEST_F(Mailboxes, StoringThatFailsKeepsTheMessageInTemp) {
  TraceOn();
  const char* obstacle = "c/ORMENTEL/RECEIVE/VOICE.LOG";
  std::filesystem::remove(root.host(obstacle));
  std::filesystem::create_directories(root.host(obstacle));
  VP_call.mailbox = 5;
  line.stops.push_back("b");
  Say({""});
  EXPECT_NE(VP_leavemessage(ctx), 0);
  EXPECT_TRUE(Stored(5).empty());
  EXPECT_EQ(Count(5), 0u);
  const std::vector<std::string> kept = Kept();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].substr(8), ".MBX");
  EXPECT_EQ(kept[1], kept[0].substr(0, 8) + ".VOX");
  EXPECT_EQ(root.read("c/ORMENTEL/TEMP/" + kept[1]), "ROCK voice data");
  const std::string note = root.read("c/ORMENTEL/TEMP/" + kept[0]);
  EXPECT_NE(note.find("MAILBOX=5\r\n"), std::string::npos) << note;
  EXPECT_NE(note.find("CALLER=5551234\r\n"), std::string::npos) << note;
  EXPECT_NE(Trace().find("message not logged, kept in C:\\ORMENTEL\\TEMP\\" + kept[1]), std::string::npos) << Trace();
  std::filesystem::remove(root.host(obstacle));
  SHORT placed = -1;
  ASSERT_EQ(VP_placekept(ctx, &placed), 0);
  EXPECT_EQ(placed, 1);
  ASSERT_EQ(Stored(5).size(), 1u);
  std::vector<VLOGREC> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::string(log[0].voicefile), Stored(5)[0]);
  EXPECT_EQ(std::string(log[0].id) + ".VOX", Stored(5)[0]);
  EXPECT_STREQ(log[0].callernumber, "5551234");
  EXPECT_EQ(root.read("c/ORMENTEL/MBOX005/DRECV/" + Stored(5)[0]), "ROCK voice data");
  EXPECT_EQ(Count(5), 1u);
  EXPECT_TRUE(Kept().empty());
  ASSERT_EQ(VP_placekept(ctx, &placed), 0);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(Count(5), 1u);
}

// A notice that fails after the message's record is written (a pager
// number too long for a job, a queue that cannot be written, an e-mail
// notice that cannot be written) is reported, and the message stays: in
// DRECV\ and logged, for a recorded message and for a kept one, which a
// second look does not log again.
TEST_F(Mailboxes, ANoticeThatFailsLeavesTheMessageLogged) {
  TraceOn();
  enum Obstacle { kNone, kQueue, kNotice };
  const struct {
    const char* name;
    std::string mb5;
    Obstacle obstacle;
  } cases[] = {
      {"pager number too long", "PAGERENABLE=1\r\nPAGERNUMBER=" + std::string(60, '5') + "\r\n", kNone},
      {"queue cannot be written", "PAGERENABLE=1\r\nPAGERNUMBER=5550188\r\n", kQueue},
      {"e-mail notice cannot be written", "SAVEEMAIL=1\r\n", kNotice},
  };
  const char* queue = "c/ORMENTEL/SEND/KOVFAX.QUE";
  for (const auto& c : cases) {
    for (bool kept : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (kept ? ", kept message" : ", recorded message"));
      std::filesystem::remove_all(root.host("c/ORMENTEL/MBOX005/DRECV"));
      std::filesystem::remove_all(root.host("c/ORMENTEL/TEMP"));
      std::filesystem::create_directories(root.host("c/ORMENTEL/TEMP"));
      Ini("[MB5]\r\n" + c.mb5);
      if (c.obstacle == kQueue) {
        std::filesystem::remove_all(root.host(queue));
        std::filesystem::create_directories(root.host(queue));
      }
      // A kept message keeps its name; a recorded one draws the next.
      const int drawn = DrawRequest();
      const std::string message = kept ? "R0000900" : Request(drawn + 1);
      if (c.obstacle == kNotice)
        std::filesystem::create_directories(root.host("c/ORMENTEL/TEMP/" + Request(kept ? drawn + 1 : drawn + 2)));
      const size_t before = Log().size();
      const DWORD counted = Count(5);
      if (kept) {
        KeepMessage("MAILBOX=5\r\nID=R0000900\r\nFILE=R0000900.VOX\r\nCALLER=5550199\r\n");
        SHORT placed = -1;
        ASSERT_EQ(VP_placekept(ctx, &placed), 0);
        EXPECT_EQ(placed, 1);
        EXPECT_NE(Trace().find("Error in VP_placekept = "), std::string::npos);
        // Placed once: the next look finds nothing to log.
        ASSERT_EQ(VP_placekept(ctx, &placed), 0);
        EXPECT_EQ(placed, 0);
      } else {
        line = vmtest::Line{};
        VP_call.mailbox = 5;
        line.stops.push_back("b");
        Say({""});
        const ULERROR rc = VP_leavemessage(ctx);
        EXPECT_NE(rc, 0);
        EXPECT_NE(rc, VPR_HUNGUP);
      }
      EXPECT_EQ(Stored(5), std::vector<std::string>{message + ".VOX"});
      const std::vector<VLOGREC> log = Log();
      ASSERT_EQ(log.size(), before + 1);
      EXPECT_EQ(std::string(log.back().voicefile), message + ".VOX");
      EXPECT_EQ(Count(5), counted + 1);
      EXPECT_TRUE(Kept().empty());
      EXPECT_NE(Trace().find("message logged, its notice failed: C:\\ORMENTEL\\MBOX005\\DRECV\\" + message + ".VOX"),
                std::string::npos);
      std::filesystem::remove_all(root.host(queue));
    }
  }
}

// The FILE= of a kept message's note is taken only when it is a name the
// suite gives a message (R<7 digits> with the recording's extension, and
// the note's ID its stem): anything else could put the message over another
// file, into another mailbox or outside the installation. Such a message
// gets a new name in its own mailbox, as when its name is taken, and is
// logged under it; the paths of the traces are whole.
TEST_F(Mailboxes, AKeptMessageGoesIntoItsMailboxUnderAMessageName) {
  TraceOn();
  root.write("c/ORMENTEL/PROGRAM/KOVWAVE.EXE", "the converter");
  const struct {
    const char* file;
    const char* id;
    bool taken;  // placed under that name
  } cases[] = {
      {"R0000102.VOX", "R0000102", true},
      {"..\\..\\PROGRAM\\KOVWAVE.EXE", "R0000102", false},
      {"..\\..\\MBOX001\\DRECV\\R0000102.VOX", "R0000102", false},
      {"..\\..\\..\\..\\..\\..\\..\\R0000102.VOX", "R0000102", false},
      {"C:\\ORMENTEL\\PROGRAM\\KOVWAVE.EXE", "R0000102", false},
      {"C:R0000102.VOX", "R0000102", false},
      {"../R0000102.VOX", "R0000102", false},
      {"DRECV\\R0000102.VOX", "R0000102", false},
      {"..", "R0000102", false},
      {"", "R0000102", false},
      {"R00001020.VOX", "R0000102", false},
      {"R000010.VOX", "R000010", false},
      {"R000010A.VOX", "R000010A", false},
      {"R0000102.WAV", "R0000102", false},  // not the recording's extension
      {"R0000102.VOX.", "R0000102", false},
      {"R0000102.VOX", "R0000103", false},  // not the name of its record
      {"KOVWAVE.EXE", "R0000102", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("FILE=") + c.file + " ID=" + c.id);
    std::filesystem::remove_all(root.host("c/ORMENTEL/MBOX005/DRECV"));
    std::filesystem::remove_all(root.host("c/ORMENTEL/MBOX001"));
    const size_t before = Log().size();
    const std::string fresh = Request(DrawRequest() + 1);
    KeepMessage(std::string("MAILBOX=5\r\nID=") + c.id + "\r\nFILE=" + c.file + "\r\nCALLER=5550199\r\n");
    SHORT placed = -1;
    ASSERT_EQ(VP_placekept(ctx, &placed), 0);
    EXPECT_EQ(placed, 1);
    const std::string name = c.taken ? c.file : fresh + ".VOX";
    EXPECT_EQ(Stored(5), std::vector<std::string>{name});
    EXPECT_EQ(root.read("c/ORMENTEL/MBOX005/DRECV/" + name), "ROCK kept voice");
    const std::vector<VLOGREC> log = Log();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(std::string(log.back().voicefile), name);
    EXPECT_EQ(std::string(log.back().id) + ".VOX", name);
    EXPECT_EQ(log.back().mailbox, 5);
    EXPECT_STREQ(log.back().callernumber, "5550199");
    EXPECT_TRUE(Kept().empty());
    // Nothing went anywhere else.
    EXPECT_EQ(root.read("c/ORMENTEL/PROGRAM/KOVWAVE.EXE"), "the converter");
    EXPECT_FALSE(std::filesystem::exists(root.host("c/ORMENTEL/MBOX001")));
    for (const char* elsewhere : {"c/R0000102.VOX", "c/ORMENTEL/R0000102.VOX", "c/ORMENTEL/MBOX005/R0000102.VOX"})
      EXPECT_FALSE(std::filesystem::exists(root.host(elsewhere))) << elsewhere;
    EXPECT_NE(Trace().find("kept message placed C:\\ORMENTEL\\TEMP\\P0000900.VOX -> C:\\ORMENTEL\\MBOX005\\DRECV\\" +
                           name + "\r\n"),
              std::string::npos);
  }
  // A note without its mailbox leaves the message waiting; the trace names it.
  KeepMessage("ID=R0000102\r\nFILE=R0000102.VOX\r\n");
  SHORT placed = -1;
  ASSERT_EQ(VP_placekept(ctx, &placed), 0);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(Kept().size(), 2u);
  EXPECT_NE(Trace().find("kept message without its mailbox C:\\ORMENTEL\\TEMP\\P0000900.VOX\r\n"), std::string::npos);
}

// A recording that cannot be moved into the mailbox's folder (a read-only
// folder, or a folder in the way of the message's name) is not lost: it stays
// in TEMP\ as it was recorded with a note of its mailbox beside it, the trace
// and the error name the folder that refused it and the file that keeps the
// message. Nothing is logged or counted for it while it waits (a look finds
// the folder still refusing); once the folder takes messages again, the next
// look (the start, or the next stored message) moves it in, logs it with its
// caller and counts it.
TEST_F(Mailboxes, ARecordingThatCannotBeMovedStaysInTempUntilItsMailboxTakesIt) {
  enum Obstacle { kName, kFile, kReadOnly };
  struct Case {
    const char* name;
    Obstacle obstacle;  // a folder where the message's name goes, a file where the folder goes, a read-only folder
    bool bycall;        // placed after the next stored message, else by a look
  };
  SHORT on = 1;
  UL_setparm(ctx, ULPARM_TRACEFLAG, &on);
  const std::filesystem::path drecv = root.host("c/ORMENTEL/MBOX005/DRECV");
  for (const Case& c : {Case{"a folder in the way of its name", kName, false},
                        Case{"a file in the way of the folder, a look", kFile, false},
                        Case{"a file in the way of the folder, the next call", kFile, true},
                        Case{"a read-only folder", kReadOnly, false}}) {
    if (c.obstacle == kReadOnly && geteuid() == 0) continue;  // the superuser writes anyway
    std::filesystem::remove_all(drecv);
    std::filesystem::remove_all(root.host("c/ORMENTEL/TEMP"));
    std::filesystem::create_directories(root.host("c/ORMENTEL/TEMP"));
    std::filesystem::create_directories(drecv);
    const size_t before = Log().size();
    const DWORD counted = Count(5);
    char next[UL_PATHSIZE] = {};
    if (c.obstacle == kReadOnly) {
      std::filesystem::permissions(drecv, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                              std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    } else if (c.obstacle == kFile) {
      std::filesystem::remove(drecv);
      root.write("c/ORMENTEL/MBOX005/DRECV", "not a folder");
    } else {
      // A folder takes the name the message draws next from the counter.
      ASSERT_EQ(UL_getpathname(ctx, next, ULPATH_RECVREQUEST), 0);
      std::snprintf(next, sizeof next, "R%07d.VOX", std::atoi(next + 1) + 1);
      std::filesystem::create_directories(drecv / next);
    }
    line = vmtest::Line{};
    VP_call.mailbox = 5;
    std::strcpy(OM_global.caller.callernumber, "5550199");
    line.stops.push_back("b");
    Say({""});
    EXPECT_EQ(VP_leavemessage(ctx), ULERR_CREATE) << c.name;
    std::vector<std::string> temp = Files("c/ORMENTEL/TEMP");
    std::sort(temp.begin(), temp.end());
    ASSERT_EQ(temp.size(), 2u) << c.name;
    const std::string note = temp[0], kept = temp[1];  // P<n>.MBX, P<n>.VOX
    EXPECT_EQ(note.substr(8), ".MBX") << c.name;
    EXPECT_EQ(kept.substr(0, 8), note.substr(0, 8)) << c.name;
    EXPECT_EQ(root.read("c/ORMENTEL/TEMP/" + kept), "ROCK voice data") << c.name;
    EXPECT_NE(root.read("c/ORMENTEL/TEMP/" + note).find("MAILBOX=5\r\n"), std::string::npos) << c.name;
    char text[256] = "";
    UL_xgeterrormessage(ctx, ULERR_CREATE, text);
    EXPECT_EQ(std::string(text),
              "Cannot create file - C:\\ORMENTEL\\MBOX005\\DRECV\\, message kept in C:\\ORMENTEL\\TEMP\\" + kept)
        << c.name;
    std::string trace = root.read("c/ORMENTEL/DATA/KOVIPS.DEB");
    EXPECT_NE(trace.find("move refused by C:\\ORMENTEL\\MBOX005\\DRECV\\"), std::string::npos) << c.name << trace;
    EXPECT_NE(trace.find("message kept in C:\\ORMENTEL\\TEMP\\" + kept), std::string::npos) << c.name << trace;
    EXPECT_EQ(Log().size(), before) << c.name;
    EXPECT_EQ(Count(5), counted) << c.name;
    SHORT placed = -1;
    if (c.obstacle != kName) {
      // While the folder refuses, a look leaves it waiting, uncounted.
      EXPECT_EQ(VP_placekept(ctx, &placed), 0) << c.name;
      EXPECT_EQ(placed, 0) << c.name;
      EXPECT_EQ(Files("c/ORMENTEL/TEMP").size(), 2u) << c.name;
      EXPECT_EQ(Log().size(), before) << c.name;
      EXPECT_EQ(Count(5), counted) << c.name;
      // The folder takes messages again.
      if (c.obstacle == kReadOnly) {
        std::filesystem::permissions(drecv, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
      } else {
        std::filesystem::remove(drecv);
        std::filesystem::create_directories(drecv);
      }
    }
    std::strcpy(OM_global.caller.callernumber, "5551234");
    size_t expected = before + 1;
    if (c.bycall) {
      line = vmtest::Line{};
      line.stops.push_back("b");
      Say({""});
      EXPECT_EQ(VP_leavemessage(ctx), VPR_HUNGUP) << c.name;
      ++expected;
    } else {
      // (a taken name is no refusal: the message gets a new one)
      EXPECT_EQ(VP_placekept(ctx, &placed), 0) << c.name;
      EXPECT_EQ(placed, 1) << c.name;
    }
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty()) << c.name;
    const std::vector<VLOGREC> log = Log();
    ASSERT_EQ(log.size(), expected) << c.name;
    EXPECT_EQ(Count(5), counted + (expected - before)) << c.name;
    // Its record: the mailbox, the caller of its call, its file there.
    // (after the next call's own record when that call placed it)
    const VLOGREC& r = log[c.bycall ? before + 1 : before];
    EXPECT_STREQ(r.callernumber, "5550199") << c.name;
    EXPECT_EQ(r.mailbox, 5) << c.name;
    EXPECT_EQ(root.read("c/ORMENTEL/MBOX005/DRECV/" + std::string(r.voicefile)), "ROCK voice data") << c.name;
    EXPECT_NE(std::string(r.voicefile), next) << c.name;
    trace = root.read("c/ORMENTEL/DATA/KOVIPS.DEB");
    EXPECT_NE(trace.find("kept message placed C:\\ORMENTEL\\TEMP\\" + kept + " -> C:\\ORMENTEL\\MBOX005\\DRECV\\" +
                         r.voicefile + "\r\n"),
              std::string::npos)
        << c.name;
  }
}

TEST_F(Mailboxes, WaveRecordingsAndFaxKey) {
  line.wave = 1;
  VP_call.mailbox = 5;
  line.stops.push_back("b");
  Say({""});
  EXPECT_EQ(VP_leavemessage(ctx), VPR_HUNGUP);
  ASSERT_EQ(Stored(5).size(), 1u);
  EXPECT_EQ(Stored(5)[0].substr(8), ".WAV");
  // The fax key: PRESSFAX, a beep, the fax reception; a hang-up at the
  // prompt is no error.
  line = vmtest::Line{};
  Say({"b"});
  EXPECT_EQ(VP_mailboxfax(ctx), 0);
  EXPECT_EQ(line.beeps, 0);
  Say({"*"});
  EXPECT_EQ(VP_mailboxfax(ctx), VPR_MAINMENU);
}

// The second signal of a close reaches a recording in the words of the
// status window's Cancel, and is no owner taking the call: what it cut off
// is stored and logged. (Run apart: a program asked to end stays ending.)
TEST_F(Mailboxes, ASecondSignalKeepsWhatItCutOff) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  line.voice = header + std::string(800, 'v');
  line.stops.push_back("!13000");
  line.answers.push_back("");  // LVMSG
  VP_call.mailbox = 5;
  EXPECT_EXIT(
      {
        OM_askabort();
        const bool ok = VP_leavemessage(ctx) == VPERR_USERABORT && Stored(5).size() == 1 && Log().size() == 1 &&
                        Count(5) == 1 && Files("c/ORMENTEL/TEMP").empty();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A move into a mailbox never replaces a file there: a name a file holds is
// passed over for the next request name, whether the counter reaches the
// name of a kept message placed before it, starts again (its file removed),
// or gives a kept message that needs a new name one that is taken. Each
// caller's voice stays under its own record; a placed name moves the
// counter past it, so no name is passed over then.
TEST_F(Mailboxes, AMoveIntoAMailboxNeverReplacesAFile) {
  TraceOn();
  enum Way { kPlacedName, kCounterAgain, kKeptNewName };
  const char* counter = "c/ORMENTEL/DATA/FAXRREQ.UNQ";
  for (Way way : {kPlacedName, kCounterAgain, kKeptNewName}) {
    SCOPED_TRACE(way == kPlacedName ? "placed name" : way == kCounterAgain ? "counter again" : "kept message, new name");
    std::filesystem::remove_all(root.host("c/ORMENTEL/MBOX005/DRECV"));
    const size_t traced = Trace().size();
    const size_t before = Log().size();
    const DWORD counted = Count(5);
    VP_call.mailbox = 5;
    // The first message: placed from a note under the name the counter
    // gives next, or recorded by a call from a counter started again.
    std::string first;
    if (way == kPlacedName) {
      first = Request(DrawRequest() + 1) + ".VOX";
      KeepMessage("MAILBOX=5\r\nID=" + first.substr(0, 8) + "\r\nFILE=" + first + "\r\nCALLER=5550199\r\n");
      ASSERT_EQ(VP_placekept(ctx, nullptr), 0);
    } else {
      std::filesystem::remove(root.host(counter));
      line = vmtest::Line{};
      line.voice = "ROCK kept voice";
      line.stops.push_back("b");
      Say({""});
      EXPECT_EQ(VP_leavemessage(ctx), VPR_HUNGUP);
      first = "R0000000.VOX";
      std::filesystem::remove(root.host(counter));
    }
    ASSERT_EQ(Stored(5), std::vector<std::string>{first});
    // The second: a call, or a kept message whose note names no name of ours.
    if (way == kKeptNewName) {
      KeepMessage("MAILBOX=5\r\nID=R0000000\r\nFILE=KOVWAVE.EXE\r\nCALLER=5550199\r\n");
      root.write("c/ORMENTEL/TEMP/P0000900.VOX", "ROCK second voice");
      ASSERT_EQ(VP_placekept(ctx, nullptr), 0);
    } else {
      line = vmtest::Line{};
      line.voice = "ROCK second voice";
      line.stops.push_back("b");
      Say({""});
      EXPECT_EQ(VP_leavemessage(ctx), VPR_HUNGUP);
    }
    ASSERT_EQ(Stored(5).size(), 2u);
    EXPECT_EQ(root.read("c/ORMENTEL/MBOX005/DRECV/" + first), "ROCK kept voice");
    const std::vector<VLOGREC> log = Log();
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(std::string(log[before].voicefile), first);
    const std::string second = log[before + 1].voicefile;
    EXPECT_NE(second, first);
    EXPECT_EQ(std::string(log[before + 1].id) + ".VOX", second);
    EXPECT_EQ(root.read("c/ORMENTEL/MBOX005/DRECV/" + second), "ROCK second voice");
    EXPECT_EQ(Count(5), counted + 2);
    EXPECT_TRUE(Kept().empty());
    const bool passed_over = Trace().find("name taken, another drawn for C:\\ORMENTEL\\MBOX005\\DRECV\\" + first,
                                          traced) != std::string::npos;
    EXPECT_EQ(passed_over, way != kPlacedName) << Trace();
  }
}

// A message waiting in TEMP\ (its mailbox's folder refusing it) is never
// written over by a later recording, nor by a message whose record cannot
// be written, when the counter of temporary names starts again (its file
// removed): a name a kept message holds is passed over.
TEST_F(Mailboxes, AMessageWaitingInTempIsNeverWrittenOver) {
  const char* obstacle = "c/ORMENTEL/RECEIVE/VOICE.LOG";
  for (bool logged : {true, false}) {
    SCOPED_TRACE(logged ? "the call's message logged" : "the call's message not logged");
    std::filesystem::remove_all(root.host("c/ORMENTEL/TEMP"));
    std::filesystem::create_directories(root.host("c/ORMENTEL/TEMP"));
    root.write("c/ORMENTEL/MBOX005/DRECV", "not a folder");
    root.write("c/ORMENTEL/TEMP/P0000000.VOX", "ROCK kept voice");
    root.write("c/ORMENTEL/TEMP/P0000000.MBX", "MAILBOX=5\r\nID=R0000100\r\nFILE=R0000100.VOX\r\n");
    std::filesystem::remove(root.host("c/ORMENTEL/DATA/KOV.UNQ"));
    if (!logged) {
      std::filesystem::remove(root.host(obstacle));
      std::filesystem::create_directories(root.host(obstacle));
    }
    line = vmtest::Line{};
    line.stops.push_back("b");
    Say({""});
    VP_call.mailbox = 12;
    const ULERROR rc = VP_leavemessage(ctx);
    EXPECT_EQ(rc == VPR_HUNGUP, logged);
    EXPECT_EQ(root.read("c/ORMENTEL/TEMP/P0000000.VOX"), "ROCK kept voice");
    EXPECT_NE(root.read("c/ORMENTEL/TEMP/P0000000.MBX").find("MAILBOX=5\r\n"), std::string::npos);
    EXPECT_EQ(Kept().size(), logged ? 2u : 4u);
    if (!logged) std::filesystem::remove(root.host(obstacle));
    std::filesystem::remove(root.host("c/ORMENTEL/MBOX005/DRECV"));
  }
}

// What a later take does never costs the take stored before it: a silent
// take on the single-message script runs ANSWERNOTONE's function, and
// whatever that gives the first take is logged; a take the owner cuts off
// by taking the call is dropped and the first stays the message; one cut off
// by a lost modem is the caller's newer message and replaces it.
TEST_F(Mailboxes, ALaterTakeNeverCostsTheStoredOne) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  const std::string first = header + std::string(800, '1'), second = header + std::string(900, '2');
  const struct {
    const char* name;
    const char* stop;  // of the second take
    SHORT notone;
    ULERROR rc;
    const std::string* kept;
  } cases[] = {
      {"silent, the function fails", "s", 19, VPR_DATA, &first},
      {"silent, the function done", "s", 4, 0, &first},
      {"the owner takes the call", "!13000", 0, VPERR_USERABORT, &first},
      {"the modem gone", "!8141", 0, 8141, &second},
  };
  SHORT mailbox = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line = vmtest::Line{};
    line.voice = first;
    line.onrecord = [&](const char*) { line.voice = second; };
    line.stops = {"#", c.stop};
    line.answers.push_back("2");  // record again
    OM_global.ANSWERNOTONE = c.notone;
    mailbox = static_cast<SHORT>(mailbox + 1);
    Mailbox(mailbox, "");
    VP_call.mailbox = mailbox;
    EXPECT_EQ(VP_recordmessage(ctx, 1), c.rc);
    ASSERT_EQ(Stored(mailbox).size(), 1u);
    EXPECT_EQ(root.read("c/ORMENTEL/MBOX0" + std::to_string(mailbox) + "/DRECV/" + Stored(mailbox)[0]), *c.kept);
    size_t logged = 0;
    for (const VLOGREC& r : Log())
      if (r.mailbox == mailbox) {
        ++logged;
        EXPECT_EQ(std::string(r.voicefile), Stored(mailbox)[0]);
      }
    EXPECT_EQ(logged, 1u);
    EXPECT_EQ(Count(mailbox), 1u);
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty());
  }
  OM_global.ANSWERNOTONE = 0;
}

// The function a silent later take runs may take a message of its own
// (ANSWERNOTONE 26 records one for mailbox 0, 9 one for the same mailbox):
// the first take is still logged in its own mailbox, once, and the function's
// message in the mailbox it was left for; neither note is left behind.
TEST_F(Mailboxes, ALaterTakesFunctionThatRecordsKeepsEachMessageInItsMailbox) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  const std::string takes_voice[] = {header + std::string(800, '1'), header + std::string(900, '2'),
                                     header + std::string(700, '3')};
  Mailbox(0, "");
  for (SHORT function : {26, 9}) {
    SCOPED_TRACE(function);
    const SHORT mailbox = function == 26 ? 61 : 62;
    Mailbox(mailbox, "");
    line = vmtest::Line{};
    line.voice = takes_voice[0];
    int takes = 0;
    line.onrecord = [&](const char*) {
      if (++takes < 3) line.voice = takes_voice[takes];
    };
    // The first take, "record again", a silent take, then the function's
    // own message, ended by a hang-up (function 9 plays the greeting and
    // LVMSG first).
    line.stops = {"#", "s", "b"};
    line.answers = {"2"};
    if (function == 9) line.answers.insert(line.answers.end(), {"", ""});
    OM_global.ANSWERNOTONE = function;
    VP_call.mailbox = mailbox;
    const size_t before = Log().size();
    const DWORD counted = Count(mailbox);
    VP_recordmessage(ctx, 1);
    std::vector<VLOGREC> log = Log();
    log.erase(log.begin(), log.begin() + static_cast<long>(before));
    ASSERT_EQ(log.size(), 2u);
    const SHORT elsewhere = function == 26 ? 0 : mailbox;
    // Each record names a file of its own mailbox's folder.
    std::vector<std::string> voices;
    for (const VLOGREC& r : log) {
      char rel[80];
      std::snprintf(rel, sizeof rel, "c/ORMENTEL/MBOX%03d/DRECV/%s", r.mailbox, r.voicefile);
      ASSERT_TRUE(std::filesystem::exists(root.host(rel))) << rel;
      voices.push_back(root.read(rel));
    }
    // The function's message where it was left (logged as its call ends),
    // then the first take in its own mailbox.
    EXPECT_EQ(log[0].mailbox, elsewhere);
    EXPECT_EQ(voices[0], takes_voice[2]);
    EXPECT_EQ(log[1].mailbox, mailbox);
    EXPECT_EQ(voices[1], takes_voice[0]);
    EXPECT_EQ(Count(mailbox), counted + (function == 26 ? 1u : 2u));
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty());
    // A start finds nothing left.
    SHORT left = -1;
    ASSERT_EQ(VP_placeleft(ctx, &left), 0);
    EXPECT_EQ(left, 0);
  }
  OM_global.ANSWERNOTONE = 0;
}

// The start's look for messages without their record reads the whole
// voice log, however long: a message whose record lies past record 32,767
// is not logged again (at every start), and the look is one read of the log.
TEST_F(Mailboxes, AStartReadsTheWholeVoiceLog) {
  VP_call.mailbox = 5;
  line.stops.push_back("b");
  Say({""});
  ASSERT_EQ(VP_leavemessage(ctx), VPR_HUNGUP);
  const std::string record = root.read("c/ORMENTEL/RECEIVE/VOICE.LOG");
  ASSERT_EQ(record.size(), size_t{VQ_LOGRECSIZE});
  // 32,768 records of messages deleted long ago before it.
  VLOGREC old = Log()[0];
  old.status = 'D';
  std::snprintf(old.voicefile, sizeof old.voicefile, "R9999998.VOX");
  BYTE image[VQ_LOGRECSIZE];
  VQ_encodevlog(&old, image);
  std::string log;
  for (int i = 0; i < 32768; ++i) log.append(reinterpret_cast<const char*>(image), VQ_LOGRECSIZE);
  root.write("c/ORMENTEL/RECEIVE/VOICE.LOG", log + record);
  SHORT left = -1;
  ASSERT_EQ(VP_placeleft(ctx, &left), 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(root.read("c/ORMENTEL/RECEIVE/VOICE.LOG").size(), log.size() + record.size());
}

// Two lines that start together (after a power cut, say) each look for what
// a killed program left: each message found is logged once, not once by
// each, and its count grows once.
TEST_F(Mailboxes, TwoStartsAtOnceLogWhatWasLeftOnce) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  constexpr int kLeft = 40;
  for (int i = 0; i < kLeft; ++i) root.write("c/ORMENTEL/MBOX012/DRECV/" + Request(100 + i) + ".VOX", header + "voice");
  const DWORD counted = Count(12);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    char c = 0;
    const bool started = read(go[0], &c, 1) == 1;
    SHORT left = 0;
    std::_Exit(started && VP_placeleft(ctx, &left) == 0 ? 0 : 1);
  }
  ASSERT_EQ(write(go[1], "g", 1), 1);
  SHORT left = 0;
  EXPECT_EQ(VP_placeleft(ctx, &left), 0);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(go[0]);
  close(go[1]);
  std::vector<std::string> logged;
  for (const VLOGREC& r : Log()) logged.push_back(r.voicefile);
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(std::adjacent_find(logged.begin(), logged.end()), logged.end()) << "a message logged twice";
  EXPECT_EQ(logged.size(), size_t{kLeft});
  EXPECT_EQ(Count(12), counted + kLeft);
}

// A disk that fills up once the take is recorded: neither the log record
// nor a kept message's note can be written. The message never waits in
// TEMP\ without its note (where no start would ever place it): it stays in
// its mailbox with its take's note, and the next start logs it once, with
// its caller. (Run apart: the limit on file sizes is the process's.)
TEST_F(Mailboxes, ADiskFullAfterTheTakeLeavesTheMessageToTheNextStart) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  line.voice = header + std::string(800, 'v');
  line.stops.push_back("b");
  line.onrecord = [](const char*) {
    // Room for no more than a few bytes of any file from now on, as on a
    // disk that is full (what is written in place still goes).
    const rlimit full{4, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &full);
  };
  Say({""});
  VP_call.mailbox = 12;
  std::strcpy(OM_global.caller.callernumber, "5550142");
  const auto call_then_start = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    VP_leavemessage(ctx);
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &room);
    // The next start, with room on the disk again.
    SHORT left = 0, placed = 0;
    const bool looked = VP_placeleft(ctx, &left) == 0 && VP_placekept(ctx, &placed) == 0;
    const std::vector<VLOGREC> log = Log();
    const bool once = log.size() == 1 && log[0].mailbox == 12 && Stored(12).size() == 1 &&
                      std::string(log[0].voicefile) == Stored(12)[0] && std::string(log[0].callernumber) == "5550142";
    if (!once || !Files("c/ORMENTEL/TEMP").empty()) {
      for (const std::string& f : Files("c/ORMENTEL/TEMP")) std::fprintf(stderr, "left in TEMP: %s\n", f.c_str());
      for (const VLOGREC& r : log) std::fprintf(stderr, "record %d %s caller %s\n", r.mailbox, r.voicefile, r.callernumber);
      std::fprintf(stderr, "stored %zu\n", Stored(12).size());
    }
    return looked && once && Files("c/ORMENTEL/TEMP").empty();
  };
  EXPECT_EXIT(std::_Exit(call_then_start() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// What a start finds in a mailbox's folder without a record is logged only
// when it is a message: a recording of its own with voice in it. A link
// (to another mailbox's message, to a device), a FIFO, a folder under a
// message's name or an empty file is left as it is, whether found there or
// named by a take's note.
TEST_F(Mailboxes, AStartLogsOnlyMessagesItFindsWithoutTheirRecord) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  const std::string drecv = "c/ORMENTEL/MBOX012/DRECV/";
  root.write("c/ORMENTEL/MBOX005/DRECV/R0000009.VOX", header + "voice of box 5");
  root.write("c/ORMENTEL/MBOX005/DRECV/KEEP", "");
  std::filesystem::create_directories(root.host(drecv + "R0000003.VOX"));
  ASSERT_EQ(mkfifo(root.host(drecv + "R0000002.VOX").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", root.host(drecv + "R0000004.VOX").c_str()), 0);
  ASSERT_EQ(symlink(root.host("c/ORMENTEL/MBOX005/DRECV/R0000009.VOX").c_str(), root.host(drecv + "R0000005.VOX").c_str()), 0);
  ASSERT_EQ(symlink(root.host("c/ORMENTEL/MBOX005/DRECV/R0000009.VOX").c_str(), root.host(drecv + "R0000006.VOX").c_str()), 0);
  root.write(drecv + "R0000007.VOX", "");
  root.write("c/ORMENTEL/TEMP/P0000006.MBT", "MAILBOX=12\r\nID=R0000006\r\nFILE=R0000006.VOX\r\nCALLER=5550106\r\n");
  root.write(drecv + "R0000008.VOX", header + "voice of box 12");
  SHORT left = -1;
  ASSERT_EQ(VP_placeleft(ctx, &left), 0);
  EXPECT_EQ(left, 2);  // box 5's message, box 12's
  std::vector<std::string> logged;
  for (const VLOGREC& r : Log()) logged.push_back(std::to_string(r.mailbox) + ":" + r.voicefile);
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, (std::vector<std::string>{"12:R0000008.VOX", "5:R0000009.VOX"}));
}

// The same full disk when a second take cannot take the first one's place
// (the first held open by a player) and is kept in TEMP\: where its note
// as a kept message cannot be written, neither take is given up. The next
// start logs each, the first under its own name, the second under a new one.
TEST_F(Mailboxes, ADiskFullWithASecondTakeKeptGivesUpNeither) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  const std::string takes_voice[] = {header + std::string(800, '1'), header + std::string(900, '2')};
  line.voice = takes_voice[0];
  line.stops = {"#", "b"};
  line.answers = {"2"};  // record again
  HANDLE player = INVALID_HANDLE_VALUE;
  int takes = 0;
  line.onrecord = [&](const char*) {
    if (++takes == 1) {
      line.voice = takes_voice[1];
      return;
    }
    player = CreateFile("C:\\ORMENTEL\\MBOX012\\DRECV\\R0000000.VOX", GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, 0, 0);
    const rlimit full{4, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &full);
  };
  VP_call.mailbox = 12;
  std::filesystem::remove(root.host("c/ORMENTEL/DATA/FAXRREQ.UNQ"));
  const auto call_then_start = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    VP_recordmessage(ctx, 0);
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &room);
    if (player != INVALID_HANDLE_VALUE) CloseHandle(player);
    SHORT left = 0, placed = 0;
    const bool looked = VP_placeleft(ctx, &left) == 0 && VP_placekept(ctx, &placed) == 0;
    std::vector<std::string> voices;
    for (const VLOGREC& r : Log()) {
      voices.push_back(root.read("c/ORMENTEL/MBOX012/DRECV/" + std::string(r.voicefile)));
      std::fprintf(stderr, "record %d %s\n", r.mailbox, r.voicefile);
    }
    std::sort(voices.begin(), voices.end());
    for (const std::string& f : Files("c/ORMENTEL/TEMP")) std::fprintf(stderr, "left in TEMP: %s\n", f.c_str());
    return looked && player != INVALID_HANDLE_VALUE && voices == std::vector<std::string>{takes_voice[0], takes_voice[1]} &&
           Files("c/ORMENTEL/TEMP").empty();
  };
  EXPECT_EXIT(std::_Exit(call_then_start() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A message deleted while it was played (its file held open, so it could
// not go) never comes back: the log's clean-up at each start keeps its
// record while the file stays, and no start logs the file again.
TEST_F(Mailboxes, ADeletedMessageNeverComesBack) {
  VP_call.mailbox = 5;
  line.voice = std::string(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN) + std::string(800, 'v');
  line.stops.push_back("b");
  Say({""});
  ASSERT_EQ(VP_leavemessage(ctx), VPR_HUNGUP);
  const VLOGREC rec = Log().back();
  const std::string file = std::string("C:\\ORMENTEL\\MBOX005\\DRECV\\") + rec.voicefile;
  HANDLE played = CreateFile(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(played, INVALID_HANDLE_VALUE);
  ASSERT_EQ(VQ_deleterecord(ctx, 0, rec.recordnum), 0);
  CloseHandle(played);
  ASSERT_EQ(Stored(5).size(), 1u);  // held when it was deleted
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    SHORT left = -1;
    ASSERT_EQ(VP_placeleft(ctx, &left), 0);
    EXPECT_EQ(left, 0);
    ASSERT_EQ(VQ_cleanlog(ctx, 0), 0);
  }
  // Once its file is gone, the clean-up lets its record go too.
  std::filesystem::remove(root.host("c/ORMENTEL/MBOX005/DRECV/" + std::string(rec.voicefile)));
  ASSERT_EQ(VQ_cleanlog(ctx, 0), 0);
  EXPECT_TRUE(root.read("c/ORMENTEL/RECEIVE/VOICE.LOG").empty());
}

// A call on another line that logs its message and lets its take's note go
// while a start looks (after the start read the log, before it looks into
// the mailboxes) has its message logged once, by that call. The start is
// held at that point by a FIFO among the notes, which it reads until the
// other line has done.
TEST_F(Mailboxes, AMessageLoggedByAnotherLineWhileAStartLooksIsLoggedOnce) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  root.write("c/ORMENTEL/MBOX012/DRECV/R0000300.VOX", header + "voice");
  const std::string note = root.host("c/ORMENTEL/TEMP/P0000301.MBT");
  root.write("c/ORMENTEL/TEMP/P0000301.MBT", "MAILBOX=12\r\nID=R0000300\r\nFILE=R0000300.VOX\r\nCALLER=5550300\r\n");
  HANDLE held = CreateFile("C:\\ORMENTEL\\TEMP\\P0000301.MBT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string fifo = root.host("c/ORMENTEL/TEMP/P0000000.MBT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // the start's read waits for it
  ASSERT_GE(writer, 0);
  std::thread other([&] {
    // Once the start has the FIFO open (and so has read the log), the other
    // line logs its message and lets its note go.
    const auto readers = [&] {
      int n = 0;
      for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        n += std::filesystem::read_symlink(e.path(), ec) == fifo;
      }
      return n;
    };
    for (int i = 0; i < 60000 && readers() < 2; ++i) usleep(1000);
    VLOGREC rec{};
    VQ_defvlog(ctx, &rec);
    rec.mailbox = 12;
    std::snprintf(rec.id, sizeof rec.id, "R0000300");
    std::snprintf(rec.voicefile, sizeof rec.voicefile, "R0000300.VOX");
    EXPECT_EQ(VQ_vlogadd(ctx, 0, &rec), 0);
    CloseHandle(held);
    std::filesystem::remove(note);
    close(writer);
  });
  SHORT left = -1;
  EXPECT_EQ(VP_placeleft(ctx, &left), 0);
  other.join();
  EXPECT_EQ(left, 0);
  EXPECT_EQ(Log().size(), 1u);
}

// A program killed during a call leaves what the folders held at that
// moment: killed during the first take, the take in TEMP\ with its note;
// killed during a second take (or at the review question), the first take
// in DRECV\ without its record (its note naming it) and the second in
// TEMP\. The next start logs each message with voice once, under its own
// name, with its caller and time from its note, or with the file's own time
// for a message found without one; a message logged before is not logged
// again, and a second start logs nothing.
TEST_F(Mailboxes, WhatAKilledProgramLeftIsLoggedAtStart) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  const std::string voice = header + std::string(800, 'v');
  const std::filesystem::path install = root.host("c/ORMENTEL");
  const std::filesystem::path saved = install.parent_path() / "killed";
  // A message of an earlier call, logged.
  VP_call.mailbox = 5;
  line.voice = voice;
  line.stops.push_back("b");
  Say({""});
  ASSERT_EQ(VP_leavemessage(ctx), VPR_HUNGUP);
  ASSERT_EQ(Log().size(), 1u);
  const struct {
    const char* name;
    int killedat;     // the recording during which the program dies
    size_t recorded;  // messages in DRECV\ once the start placed them
    SHORT left;       // found in DRECV\ without a record
    SHORT placed;     // takes placed from TEMP
  } cases[] = {
      {"during the first take", 1, 1, 0, 1},
      {"during the second take", 2, 2, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root.host("c/ORMENTEL/MBOX012"));
    const size_t before = Log().size();
    const DWORD counted = Count(12);
    line = vmtest::Line{};
    line.voice = voice;
    int takes = 0;
    line.onrecord = [&](const char*) {
      if (++takes != c.killedat) return;
      std::filesystem::remove_all(saved);
      std::filesystem::copy(install, saved, std::filesystem::copy_options::recursive);
    };
    line.stops = {"#", "#"};
    Say({"", "2", "b"});
    VP_call.mailbox = 12;
    std::strcpy(OM_global.caller.callernumber, "5550123");
    EXPECT_EQ(VP_leavemessage(ctx), VPR_HUNGUP);
    // The folders as the kill left them; the program starts again.
    VQ_close(ctx);
    std::filesystem::remove_all(install);
    std::filesystem::copy(saved, install, std::filesystem::copy_options::recursive);
    ASSERT_EQ(VQ_open(ctx), 0);
    ASSERT_EQ(Log().size(), before);
    std::strcpy(OM_global.caller.callernumber, "");
    SHORT left = -1, placed = -1;
    ASSERT_EQ(VP_placeleft(ctx, &left), 0);
    ASSERT_EQ(VP_placekept(ctx, &placed), 0);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(placed, c.placed);
    ASSERT_EQ(Stored(12).size(), c.recorded);
    const std::vector<VLOGREC> log = Log();
    ASSERT_EQ(log.size(), before + c.recorded);
    for (size_t i = before; i < log.size(); ++i) {
      EXPECT_EQ(log[i].mailbox, 12);
      EXPECT_EQ(root.read("c/ORMENTEL/MBOX012/DRECV/" + std::string(log[i].voicefile)), voice);
      EXPECT_EQ(std::string(log[i].id) + ".VOX", std::string(log[i].voicefile));
      EXPECT_STREQ(log[i].callernumber, "5550123");  // kept by the take's note
    }
    EXPECT_EQ(Count(12), counted + c.recorded);
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty());
    ASSERT_EQ(VP_placeleft(ctx, &left), 0);
    ASSERT_EQ(VP_placekept(ctx, &placed), 0);
    EXPECT_EQ(left + placed, 0);
    EXPECT_EQ(Log().size(), before + c.recorded);
  }
  // A message without its record takes its file's time.
  root.write("c/ORMENTEL/MBOX012/DRECV/R0000777.VOX", voice);
  std::tm when{};
  when.tm_year = 2026 - 1900, when.tm_mon = 0, when.tm_mday = 2, when.tm_hour = 3, when.tm_min = 4, when.tm_sec = 6;
  when.tm_isdst = -1;
  const auto since = std::chrono::system_clock::from_time_t(std::mktime(&when)) - std::chrono::system_clock::now();
  std::filesystem::last_write_time(root.host("c/ORMENTEL/MBOX012/DRECV/R0000777.VOX"),
                                   std::filesystem::file_time_type::clock::now() + since);
  SHORT left = -1;
  ASSERT_EQ(VP_placeleft(ctx, &left), 0);
  EXPECT_EQ(left, 1);
  const VLOGREC r = Log().back();
  EXPECT_STREQ(r.voicefile, "R0000777.VOX");
  EXPECT_EQ(r.mailbox, 12);
  EXPECT_EQ((std::vector<int>{r.time.year, r.time.month, r.time.day, r.time.hour, r.time.minute, r.time.second}),
            (std::vector<int>{2026, 1, 2, 3, 4, 6}));
  // The counter moved past its name.
  EXPECT_GT(DrawRequest(), 777);
  // A message the user deleted whose file could not go is not logged again.
  ASSERT_EQ(VQ_deleterecord(ctx, 0, Log().back().recordnum), 0);
  root.write("c/ORMENTEL/MBOX012/DRECV/R0000777.VOX", voice);
  ASSERT_EQ(VP_placeleft(ctx, &left), 0);
  EXPECT_EQ(left, 0);
  // A call still running on another line holds its take's note: its
  // message, not logged yet, is left to that call; once the note is let go
  // (the call killed), the next start logs it with the note's caller.
  root.write("c/ORMENTEL/MBOX012/DRECV/R0000900.VOX", voice);
  root.write("c/ORMENTEL/TEMP/P0000950.MBT", "MAILBOX=12\r\nID=R0000900\r\nFILE=R0000900.VOX\r\nCALLER=5550900\r\n");
  HANDLE held = CreateFile("C:\\ORMENTEL\\TEMP\\P0000950.MBT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_EQ(VP_placeleft(ctx, &left), 0);
  EXPECT_EQ(left, 0);
  CloseHandle(held);
  ASSERT_EQ(VP_placeleft(ctx, &left), 0);
  EXPECT_EQ(left, 1);
  EXPECT_STREQ(Log().back().voicefile, "R0000900.VOX");
  EXPECT_STREQ(Log().back().callernumber, "5550900");
  EXPECT_TRUE(Kept().empty());
}

}  // namespace
