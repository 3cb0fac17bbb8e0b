// Mailbox choice and message recording on a scripted line: the key rules of
// the mailbox question and menu, and what a recording leaves behind (the
// message file, its log record, the count, the transaction entry) in each
// way a recording can end.
#include "vm_line.h"

#include <unistd.h>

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
      {"fax tone on the second take", {"#", "!47106"}, {"2"}, 5, 0, VPR_FAX, 0, -1, 1},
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

// A recording cut off under the caller (the modem gone, the user's abort, a
// line error) is the caller's message all the same: what was recorded is
// stored, logged and counted as after a hang-up, and the error still ends
// the call. A cut-off recording with no voice in it, or one ended by a fax
// or data tone, leaves nothing.
TEST_F(Mailboxes, ARecordingCutOffIsStored) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  const struct {
    const char* name;
    const char* stop;
    bool voice;  // samples behind the header
    size_t stored;
  } cases[] = {
      {"modem gone", "!8141", true, 1},
      {"user's abort", "!13000", true, 1},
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

TEST_F(Mailboxes, StoringThatFailsKeepsNothing) {
  // The voice log cannot be written (a folder in its way): the error comes
  // back; no file stays in DRECV\ or TEMP\, nothing is counted.
  const char* obstacle = "c/ORMENTEL/RECEIVE/VOICE.LOG";
  std::filesystem::remove(root.host(obstacle));
  std::filesystem::create_directories(root.host(obstacle));
  VP_call.mailbox = 5;
  line.stops.push_back("b");
  Say({""});
  EXPECT_NE(VP_leavemessage(ctx), 0);
  EXPECT_TRUE(Stored(5).empty());
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Count(5), 0u);
  EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty());
  std::filesystem::remove(root.host(obstacle));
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
    EXPECT_NE(trace.find("kept message placed C:\\ORMENTEL\\TEMP\\" + kept), std::string::npos) << c.name;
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

}  // namespace
