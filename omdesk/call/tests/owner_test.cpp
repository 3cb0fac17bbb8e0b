// The owner's side on a scripted line: logon and passwords (asked as
// secrets, never shown or traced), the playback menu over the voice log, and
// remote maintenance with its line state and greeting changes.
#include "omshell.h"
#include "vm_line.h"

#include <fstream>

namespace {

using vmtest::CallTest;

class Owner : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    Mailbox(0, "");
    Mailbox(5, "4321");
    Mailbox(7, "");
    for (int n = 0; n <= 11; ++n) Prompt("NUMBER" + std::to_string(n), std::to_string(n) + " new messages");
  }
  // A stored message of mailbox n (file and record), newest last.
  void Message(SHORT n, const char* name, bool file = true) {
    char rel[60];
    std::snprintf(rel, sizeof rel, "c/ORMENTEL/MBOX%03d/DRECV/%s", n, name);
    if (file) root.write(rel, "ROCK voice");
    VLOGREC r;
    ASSERT_EQ(VQ_defvlog(ctx, &r), 0);
    std::snprintf(r.voicefile, sizeof r.voicefile, "%s", name);
    r.mailbox = n;
    ASSERT_EQ(VQ_vlogadd(ctx, 0, &r), 0);
    const DWORD one = 1;
    BD_writecount(ctx, BD_NEWVOICEDELTA, n, &one);
  }
};

struct PasswordCase {
  std::vector<const char*> keys;
  ULERROR rc;
  SHORT failed;
  int asked;
};

TEST_F(Owner, MailboxPassword) {
  const PasswordCase cases[] = {
      {{"4321"}, 0, 0, 1},
      {{"432#", "", "4321"}, 0, 0, 2},       // fewer than four digits: a failed try
      {{"*"}, 0, 1, 1},                      // the owner gives up quietly
      {{""}, VPR_NOINPUT, 1, 1},
      {{"b"}, VPR_HUNGUP, 1, 1},
      {{"1111", "", "2222", "", "3333", "", "4444"}, VPR_TOOMANY, 1, 4},  // no fifth prompt
  };
  for (const PasswordCase& c : cases) {
    line = vmtest::Line{};
    for (const char* k : c.keys) line.answers.push_back(k);
    SHORT failed = -1;
    EXPECT_EQ(VP_askpassword(ctx, 5, &failed), c.rc) << c.keys.front();
    EXPECT_EQ(failed, c.failed) << c.keys.front();
    EXPECT_EQ(line.count("PASSWORD"), c.asked) << c.keys.front();
    // Each PASSWORD prompt was asked as a secret, nothing else was.
    for (size_t i = 0; i < line.played.size(); ++i)
      EXPECT_EQ(line.secret[i], line.played[i] == "PASSWORD" ? 1 : 0) << line.played[i];
  }
  EXPECT_EQ(VP_dtmfsecret, 0);
  // A mailbox without a password is entered without a question.
  line = vmtest::Line{};
  SHORT failed = -1;
  EXPECT_EQ(VP_askpassword(ctx, 7, &failed), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(line.played.empty());
}

TEST_F(Owner, TypedDigitsReachNoTraceNorStatusLine) {
  SHORT on = 1;
  UL_setparm(ctx, ULPARM_TRACEFLAG, &on);
  OM_global.TRACESAVE = 1;
  OM_global.DEBUG = 2;
  OM_commsettings();
  Say({"9876", "", "4321"});
  SHORT failed = -1;
  ASSERT_EQ(VP_askpassword(ctx, 5, &failed), 0);
  for (const auto& l : OM_statwin.lines) {
    EXPECT_EQ(std::string(l).find("9876"), std::string::npos);
    EXPECT_EQ(std::string(l).find("4321"), std::string::npos);
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.path())) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(s.find("9876"), std::string::npos) << e.path();
  }
}

TEST_F(Owner, FaxBackPassword) {
  OM_global.FAXBACKPASSWORD = 12;
  Say({"12#"});
  EXPECT_EQ(VP_askfaxbackpassword(ctx), 0);
  Say({"*"});
  EXPECT_EQ(VP_askfaxbackpassword(ctx), VPR_MAINMENU);
  Say({"#12", "", "13", "", "0012"});
  EXPECT_EQ(VP_askfaxbackpassword(ctx), 0);
  EXPECT_EQ(line.count("INVALID"), 2);
  OM_global.FAXBACKPASSWORD = 0;
  line = vmtest::Line{};
  EXPECT_EQ(VP_askfaxbackpassword(ctx), 0);
  EXPECT_TRUE(line.played.empty());
}

struct LogonCase {
  const char* voice;
  std::vector<const char*> keys;
  ULERROR rc;
  SHORT mailbox;
};

TEST_F(Owner, Logon) {
  const LogonCase cases[] = {
      {"ASKMAILBOX=0\r\nDIDNUMSTART=0\r\n", {}, 0, 0},
      {"ASKMAILBOX=1\r\nDIDNUMSTART=0\r\n", {"007"}, 0, 7},
      {"ASKMAILBOX=1\r\nDIDNUMSTART=0\r\n", {"1234", "", "#"}, 0, 0},  // 1234 is no mailbox; '#' is 0
      {"ASKMAILBOX=1\r\nDIDNUMSTART=0\r\n", {"5*"}, VPR_MAINMENU, 0},
      {"ASKMAILBOX=1\r\nDIDNUMSTART=0\r\n", {""}, VPR_NOINPUT, 0},
      {"ASKMAILBOX=2\r\nDIDNUMSTART=0\r\n", {}, 0, 0},
      {"ASKMAILBOX=2\r\nDIDNUMSTART=3\r\n", {}, 901, 0},
  };
  for (const LogonCase& c : cases) {
    line = vmtest::Line{};
    for (const char* k : c.keys) line.answers.push_back(k);
    Ini("", c.voice);
    ASSERT_EQ(VP_loadlogonparm(ctx), 0);
    VP_call.mailbox = 0;
    EXPECT_EQ(VP_logon(ctx), c.rc) << c.voice << c.keys.size();
    EXPECT_EQ(VP_call.mailbox, c.mailbox) << c.voice << c.keys.size();
  }
  // The settings must be there.
  Ini("", "DIDNUMSTART=0\r\n");
  EXPECT_EQ(VP_loadlogonparm(ctx), 50930);
}

TEST_F(Owner, PlaybackMenu) {
  Message(5, "R0000001.VOX");
  Message(7, "R0000002.VOX");
  Message(5, "R0000003.VOX", false);  // its file is gone
  Message(5, "R0000004.VOX");
  // Newest first: 4 (next), 3 cannot be played (next), 1 (delete), NOMORE.
  Say({"", "", "1", "1", "", "3", ""});
  EXPECT_EQ(VP_playmessages(ctx, 5), 0);
  EXPECT_EQ(line.played, (std::vector<std::string>{"NUMBER3", "R0000004", "NEXTMSG", "R0000003", "NEXTMSG",
                                                   "R0000001", "NEXTMSG", "NOMORE"}));
  std::vector<VLOGREC> log = Log();
  ASSERT_EQ(log.size(), 3u);  // message 1 deleted
  EXPECT_STREQ(log[0].voicefile, "R0000002.VOX");
  EXPECT_EQ(log[0].flag[0], 'R');  // another mailbox's
  EXPECT_EQ(log[1].flag[0], 'R');  // failed to play: still unheard
  EXPECT_EQ(log[2].flag[0], 'X');
  EXPECT_FALSE(root.exists("c/ORMENTEL/MBOX005/DRECV/R0000001.VOX"));
  EXPECT_EQ(Count(5), 2u);
  WORD changed = 0;
  BD_readitem(ctx, 5228, 1, &changed);
  EXPECT_EQ(changed, 1);
}

TEST_F(Owner, PlaybackKeys) {
  // Count 0: NUMBER0 and nothing else.
  Say({""});
  EXPECT_EQ(VP_playmessages(ctx, 7), 0);
  EXPECT_EQ(line.played, std::vector<std::string>{"NUMBER0"});
  Message(7, "R0000001.VOX");
  // '*' during the count: nothing played.
  line = vmtest::Line{};
  Say({"*"});
  EXPECT_EQ(VP_playmessages(ctx, 7), 0);
  EXPECT_EQ(line.played.size(), 1u);
  // Repeat, then a wrong key, then no key.
  line = vmtest::Line{};
  Say({"", "2", "", "9", "", ""});
  EXPECT_EQ(VP_playmessages(ctx, 7), VPR_NOINPUT);
  EXPECT_EQ(line.played, (std::vector<std::string>{"NUMBER1", "R0000001", "R0000001", "NEXTMSG", "INVALID",
                                                   "NEXTMSG"}));
  // A hang-up at the question ends the call's last operation.
  line = vmtest::Line{};
  Say({"", "", "b"});
  EXPECT_EQ(VP_playmessages(ctx, 7), VPR_LASTOP);
  // The dates are spoken after a message when so set.
  OM_global.DATETIMESTAMP = 1;
  line = vmtest::Line{};
  Say({"", "", "", "*"});
  EXPECT_EQ(VP_playmessages(ctx, 7), 0);
  EXPECT_EQ(line.played[2], "MONTH1");
  // A count with no message in the log: the log is damaged.
  const DWORD one = 1;
  BD_writecount(ctx, BD_NEWVOICEDELTA, 12, &one);
  Mailbox(12, "");
  line = vmtest::Line{};
  Say({""});
  EXPECT_EQ(VP_playmessages(ctx, 12), 47901);
  // The unheard-message queries.
  SHORT exists = 0, count = 0;
  LONG recs[4] = {};
  Message(7, "R0000009.VOX");
  ASSERT_EQ(VP_vlognewexist(ctx, 7, &exists), 0);
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(VP_vlogfindtotal(ctx, 7, 4, recs, &count), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(Owner, RemoteMaintenance) {
  // Mailbox 5, the password after one wrong try, the announcement, '*'.
  Message(5, "R0000001.VOX");
  Say({"5#", "1111", "", "4321", "", "*"});
  EXPECT_EQ(VP_entersystem(ctx), VPR_MAINMENU);
  EXPECT_EQ(line.played, (std::vector<std::string>{"ASKMAIL", "PASSWORD", "INVALID", "PASSWORD", "NFAXYVOC",
                                                   "SYSTEM"}));
  for (WORD s : line.linestate) EXPECT_EQ(s, 12);
  EXPECT_EQ(vmtest::line_state(), 2);
  EXPECT_EQ(VP_systemmailbox, 5);
  // Too many wrong passwords: 47100, and the line is back at 2.
  line = vmtest::Line{};
  Say({"5#", "1", "", "2", "", "3", "", "4"});
  EXPECT_EQ(VP_entersystem(ctx), VPR_TOOMANY);
  EXPECT_EQ(vmtest::line_state(), 2);
  // The single-message script: only mailbox 0's (empty) password.
  OM_global.SCRIPTFUNCTION = 26;
  line = vmtest::Line{};
  Say({"", "*"});
  EXPECT_EQ(VP_entersystem(ctx), VPR_MAINMENU);
  // Mailbox 0 counts the messages of every mailbox.
  EXPECT_EQ(line.played, (std::vector<std::string>{"NFAXYVOC", "SYSTEM"}));
}

TEST_F(Owner, MaintenanceMenuKeys) {
  // Key 3 with a key during CGREET is a failed try; '4' does nothing;
  // '2' (remote retrieval) announces no fax and goes back to the menu;
  // then no key at all.
  Say({"3", "5", "", "4", "2", "", ""});
  EXPECT_EQ(VP_system(ctx, 7), VPR_NOINPUT);
  EXPECT_EQ(line.played, (std::vector<std::string>{"SYSTEM", "CGREET", "INVALID", "SYSTEM", "SYSTEM", "NUMBER0",
                                                   "SYSTEM"}));
  EXPECT_TRUE(line.recorded.empty());
}

struct GreetingCase {
  const char* name;
  std::vector<const char*> stops;
  std::vector<const char*> keys;  // SYSTEM 3, CGREET, RECORDCG ...
  ULERROR rc;
  bool installed;
};

TEST_F(Owner, GreetingChanges) {
  const GreetingCase cases[] = {
      {"keep the new one", {"#"}, {"3", "", "3", "*"}, VPR_MAINMENU, true},
      {"hung up while recording", {"b"}, {"3", ""}, VPR_HUNGUP, true},
      {"star keeps the old one", {"#"}, {"3", "", "*", "*"}, VPR_MAINMENU, false},
      {"listen, again, keep", {"#", "#"}, {"3", "", "1", "", "2", "3", "*"}, VPR_MAINMENU, true},
      {"silence keeps the old one", {"#"}, {"3", "", ""}, VPR_NOINPUT, false},
  };
  for (const GreetingCase& c : cases) {
    line = vmtest::Line{};
    root.write("c/ORMENTEL/Script1/GREET7.VOX", "old greeting");
    for (const char* s : c.stops) line.stops.push_back(s);
    for (const char* k : c.keys) line.answers.push_back(k);
    EXPECT_EQ(VP_system(ctx, 7), c.rc) << c.name;
    const std::string now = root.read("c/ORMENTEL/Script1/GREET7.VOX");
    EXPECT_EQ(now != "old greeting", c.installed) << c.name;
    EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty()) << c.name;
  }
}

TEST_F(Owner, GreetingThatCannotBeInstalledKeepsTheOld) {
  // The target cannot be replaced (a folder of that name): the error is
  // reported and nothing is lost.
  std::filesystem::create_directories(root.host("c/ORMENTEL/Script1/GREETSA.VOX"));
  line.stops.push_back("#");
  Say({"", "3"});  // (no password) CGREET, RECORDCG 3
  OM_global.SCRIPTFUNCTION = 26;
  EXPECT_NE(VP_changegreeting(ctx), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root.host("c/ORMENTEL/Script1/GREETSA.VOX")));
  EXPECT_TRUE(Files("c/ORMENTEL/TEMP").empty());
  // Function 16 by script shape: 31 A1, 32 MAINMENU.
  for (SHORT shape : {31, 32}) {
    line = vmtest::Line{};
    OM_global.SCRIPTFUNCTION = shape;
    line.stops.push_back("b");
    Say({""});
    EXPECT_EQ(VP_changegreeting(ctx), VPR_HUNGUP);
    EXPECT_TRUE(root.exists(shape == 31 ? "c/ORMENTEL/Script1/A1.VOX" : "c/ORMENTEL/Script1/MAINMENU.VOX"));
  }
}

}  // namespace
