// Call processing on a scripted device: the key rules of the main menu, the
// caller-ID reports, the e-mail notice and the notice to other windows, the
// memo, the waiting-fax look into the receive log, and the script shapes
// that end a call without a prompt.
#include "cm_fixture.h"
#include "kovtestfix.h"
#include "cmsession.h"
#include "cmport.h"
#include "omstatwin.h"
#include "kovbd.h"
#include "kovvq.h"
#include "vpcall.h"
#include "vpcallhooks.h"
#include "vpdispatch.h"
#include "vpmail.h"
#include "vpscript.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the scripted device was asked to play and record, and the keys it
// answers with, one entry per play.
struct Script {
  std::vector<std::string> played;
  std::deque<std::string> keys;
  LONG duration = 3;
};
Script* g_dev = nullptr;

ULERROR speak(HULINFO, const char* file, SHORT, SHORT, SHORT, char* digits) {
  g_dev->played.push_back(file);
  std::string k;
  if (!g_dev->keys.empty()) {
    k = g_dev->keys.front();
    g_dev->keys.pop_front();
  }
  std::snprintf(digits, 80, "%s", k.c_str());
  return 0;
}

ULERROR duration(HULINFO, const char*, LONG* seconds) {
  *seconds = g_dev->duration;
  return 0;
}

ULERROR nowave(HULINFO, WORD* yes) {
  *yes = 0;
  return 0;
}

const VPDEVSCRIPT kDevice = {speak, nullptr, nullptr, nullptr, duration, nowave};

class Call : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    VP_registercall();
    g_dev = &dev_;
    VP_setdevscript(&kDevice);
    VP_devtype = 0;  // every other device operation answers 0
    VP_call = VPCALL{};
    VP_lastnotice[0] = 0;
    Voice("");
    // The folders that setting up the mailboxes and the fax log makes.
    for (const char* d : {"MBOX000/DRECV", "MBOX003/DRECV", "MBOX005/DRECV", "RECEIVE"})
      fs::create_directories(root_ / "c/ORMENTEL" / d);
  }
  void TearDown() override {
    VP_setdevscript(nullptr);
    VP_devtype = 3;
    g_dev = nullptr;
    cmtest::Bench::TearDown();
  }
  // The program INI: [VOICE] lines and any further sections.
  void Voice(const std::string& voice, const std::string& more = "") {
    WriteFile("c/ORMENTEL/DATA/OMDESK.INI",
              "[KOVFAX1]\r\nXONXOFF=1\r\nFAXCLASS=0\r\n[VOICE]\r\n" + voice + more);
  }
  std::string Read(const std::string& rel) {
    std::ifstream f(root_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // The notice files TEMP\R<7 digits> written so far.
  // The newest record of the voice log: false when it has none or cannot be read.
  bool NewestVoice(VLOGREC* rec) {
    LOGFIND find{};
    find.direction = 1;
    SHORT found = 0;
    return VQ_vlogfindfirst(ctx_, 0, &find, rec, &found) == 0 && found == 1;
  }
  std::vector<fs::path> Notices() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root_ / "c/ORMENTEL/TEMP"))
      if (e.path().filename().string().size() == 8 && e.path().filename().string()[0] == 'R') out.push_back(e.path());
    return out;
  }
  Script dev_;
};

TEST_F(Call, KeyRulesOfTheMainMenu) {
  Voice("FUNCTIONARRAY1=9\r\nFUNCTIONARRAY5=\r\nFUNCTIONARRAY10=26\r\nFUNCTIONARRAY0=102\r\n");
  struct Case {
    char key;
    SHORT allownokey;
    ULERROR rc;
    SHORT function;
  } cases[] = {
      {'1', 1, 0, 9},   {'5', 1, 0, 0},     {'7', 1, 0, 0},    {'0', 1, 0, 102}, {0, 1, 0, 26},
      {0, 0, 47101, 0}, {'#', 1, 0, 15},    {'*', 1, 47104, 0}, {'b', 1, 47103, 0}, {'c', 1, 0, 10},
      {'e', 1, 0, 19},  {'x', 1, 0, 0},
  };
  for (const Case& c : cases) {
    SHORT function = -1;
    EXPECT_EQ(VP_keytofunction(ctx_, c.allownokey, &function, c.key), c.rc) << c.key;
    if (c.rc == 0) {
      EXPECT_EQ(function, c.function) << c.key;
    }
  }
}

// Caller-ID reports after the first RING: the family's tag, the name on its
// own line, the hexadecimal single-message form with its length field.
TEST_F(Call, CallerIdReports) {
  Open();
  VP_devdata.cidtag[0] = 0;
  std::strcat(VP_devdata.cidtag, "NMBR =");
  // 04, length 0x0F, eight date bytes, "5551234" as hexadecimal pairs.
  const std::string hex = std::string("040F") + "3031303130313031" + "35353531323334";
  const std::string longhex = std::string("0420") + "3031303130313031" + std::string(60, '3');  // 24 digits asked for
  struct Case {
    SHORT hexform;
    std::string report;
    const char* number;
    const char* name;
  } cases[] = {
      {0, "RING\r\nDATE = 0101\r\nNMBR = 123\r\nRING\r\n", "123", ""},
      {0, "RING\r\nNMBR = 5551234  NAME = Ann Lee\r\n", "5551234", "Ann Lee"},
      {0, "RING\r\nDATE = 0101\r\nNMBR = 5551234\r\nNAME = Bob Roe\r\nRING\r\n", "5551234", "Bob Roe"},
      {0, "RING\r\nNMBR = 1\r\nRING\r\nNAME = Late\r\n", "1", ""},
      {0, "RING\r\nNMBR = 123456789012345678901234\r\n", "1234567890123456789", ""},
      {0, "RING\r\nNMBR = 42", "", ""},
      {2, "RING\r\n" + hex + "\r\n", "5551234", ""},
      {2, "RING\r\n" + longhex + "\r\n", "3333333333333333333", ""},  // never past the 59 characters copied
      {2, "RING\r\n04ZZ\r\n", "", ""},
  };
  for (const Case& c : cases) {
    OM_global.CALLERID = c.hexform;
    OM_global.caller.callernumber[0] = OM_global.caller.callername[0] = 0;
    Fill(c.report);
    EXPECT_EQ(VP_readcallerid(ctx_), 0);
    EXPECT_STREQ(OM_global.caller.callernumber, c.number) << c.report;
    EXPECT_STREQ(OM_global.caller.callername, c.name) << c.report;
  }
  // A modem that reports the ring as DLE R (model code 14): the number
  // lines follow that ring, and the next one ends them.
  const SHORT vendor = OM_global.VENDOR;
  OM_global.VENDOR = VPMODEL_SOUNDCARD;
  OM_global.CALLERID = 0;
  const Case dle[] = {
      {0, "\x10R\r\nDATE = 0101\r\nNMBR = 5551234\r\nNAME = Ann Lee\r\n\x10R", "5551234", "Ann Lee"},
      {0, "\x10R\r\nNMBR = 1\r\n\x10R\r\nNAME = Late\r\n", "1", ""},
      {0, "RING\r\nNMBR = 2\r\n", "", ""},
  };
  for (const Case& c : dle) {
    OM_global.caller.callernumber[0] = OM_global.caller.callername[0] = 0;
    Fill(c.report);
    EXPECT_EQ(VP_readcallerid(ctx_), 0);
    EXPECT_STREQ(OM_global.caller.callernumber, c.number) << c.report;
    EXPECT_STREQ(OM_global.caller.callername, c.name) << c.report;
  }
  OM_global.VENDOR = vendor;
}

// The status window of an answered call names its caller on its first line
// from the start, whoever opens it for the call (mode 0: the voice call, the
// fax and data answers of the line timers, a fax received by hand); the
// windows of other work (modes 2 and 4) do not, and a window already open is
// left as it is. When the caller line's poll finds a cancel, the window goes
// again and the cancel comes back.
TEST_F(Call, TheWindowOfAnAnsweredCallNamesTheCaller) {
  const struct {
    SHORT mode;
    const char* number;
    const char* name;
    const char* line0;
    SHORT statline;  // the next free line
  } cases[] = {
      {0, "5551234", "", "Callerid - 5551234", 1},
      {0, "5551234", "Ann Lee", "Callerid - Ann Lee", 1},
      {0, "", "", "", 0},
      {4, "5551234", "", "", 0},
      {2, "5551234", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.number + " " + c.name);
    std::snprintf(OM_global.caller.callernumber, sizeof OM_global.caller.callernumber, "%s", c.number);
    std::snprintf(OM_global.caller.callername, sizeof OM_global.caller.callername, "%s", c.name);
    OM_global.caller.statline = 3;
    ASSERT_EQ(VP_statopen(ctx_, c.mode), 0);
    EXPECT_NE(VP_statwindow(), 0u);
    EXPECT_STREQ(OM_statwin.lines[0], c.line0);
    EXPECT_EQ(OM_global.caller.statline, c.statline);
    VP_statdone(ctx_);
  }
  std::snprintf(OM_global.caller.callernumber, sizeof OM_global.caller.callernumber, "5551234");
  ASSERT_EQ(VP_statopen(ctx_, 4), 0);
  ASSERT_EQ(VP_statopen(ctx_, 0), 0);
  EXPECT_STREQ(OM_statwin.lines[0], "");
  VP_statdone(ctx_);
  const VPCALLHOOKS registered = VP_callhooks;
  VP_callhooks.showcallerid = [](HULINFO, SHORT) -> ULERROR { return ULERR_USERABORT; };
  EXPECT_EQ(VP_statopen(ctx_, 0), ULERR_USERABORT);
  EXPECT_EQ(VP_statwindow(), 0u);
  EXPECT_EQ(OM_statwin.loaded, 0);
  VP_callhooks = registered;
  ASSERT_EQ(VP_statopen(ctx_, 0), 0);
  EXPECT_STREQ(OM_statwin.lines[0], "Callerid - 5551234");
}

TEST_F(Call, NoticeFileLinesAndTheNumberSentAlong) {
  Voice("", "[MB5]\r\nSAVEEMAIL=1\r\n[MBDEFAULT]\r\nSAVEEMAIL=1\r\n");
  std::snprintf(OM_global.caller.callernumber, sizeof OM_global.caller.callernumber, "5551234");
  VP_call.mailbox = 5;
  ASSERT_EQ(VP_notifymessage(ctx_, "C:\\ORMENTEL\\MBOX005\\DRECV\\R0000007.VOX", 1, 1), 0);
  auto notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  const std::string id = notices[0].filename().string();
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/" + id), "MSGID:" + id + "\r\nFROM:5551234\r\nMSGTYPE:1\r\nMAILBOX:5\r\n" +
                                               "ATTACH:C:\\ORMENTEL\\MBOX005\\DRECV\\R0000007.VOX\r\n");
  EXPECT_STREQ(VP_lastnotice, id.c_str());
  // A fax: type 2. No attachments: four lines.
  ASSERT_EQ(VP_processemail(ctx_, 2, nullptr, 0), 0);
  const std::string second = std::string("c/ORMENTEL/TEMP/") + VP_lastnotice;
  EXPECT_EQ(Read(second), std::string("MSGID:") + VP_lastnotice + "\r\nFROM:5551234\r\nMSGTYPE:2\r\nMAILBOX:5\r\n");
  // Only MBDEFAULT says so: no notice, and none is named to other windows.
  VP_call.mailbox = 3;
  ASSERT_EQ(VP_notifymessage(ctx_, "X.VOX", 1, 1), 0);
  EXPECT_EQ(VP_lastnotice[0], 0);
  EXPECT_EQ(Notices().size(), 2u);
}

TEST_F(Call, MemoIsFiledWithoutTheLastCallersNumber) {
  WriteFile("c/ORMENTEL/TEMP/MEMO.VOX", std::string(400, '\x11'));
  std::snprintf(OM_global.caller.callernumber, sizeof OM_global.caller.callernumber, "5550000");
  Voice("", "[MB3]\r\nSAVEEMAIL=1\r\n");
  ASSERT_EQ(VP_memo(ctx_, 3, "C:\\ORMENTEL\\TEMP\\MEMO.VOX"), 0);
  EXPECT_TRUE(fs::exists(root_ / "c/ORMENTEL/TEMP/MEMO.VOX"));
  EXPECT_EQ(VP_call.mailbox, 3);
  VLOGREC rec{};
  ASSERT_TRUE(NewestVoice(&rec));
  EXPECT_EQ(rec.mailbox, 3);
  EXPECT_STREQ(rec.callernumber, "");
  EXPECT_EQ(rec.duration, 3);
  const std::string stored = std::string("c/ORMENTEL/MBOX003/DRECV/") + rec.voicefile;
  EXPECT_EQ(Read(stored), std::string(400, '\x11'));
  DWORD count = 0;
  BD_readcount(ctx_, BD_NEWVOICE, 3, &count);
  EXPECT_EQ(count, 1u);
  // The notice attaches the stored file with its folder.
  const std::string notice = Read(std::string("c/ORMENTEL/TEMP/") + VP_lastnotice);
  EXPECT_NE(notice.find(std::string("ATTACH:C:\\ORMENTEL\\MBOX003\\DRECV\\") + rec.voicefile + "\r\n"),
            std::string::npos)
      << notice;
  EXPECT_NE(notice.find("FROM:5550000"), std::string::npos);  // the notice keeps the caller line as it is
  // A memo that cannot be copied leaves no record and no count.
  EXPECT_NE(VP_memo(ctx_, 3, "C:\\ORMENTEL\\TEMP\\NONE.VOX"), 0);
  BD_readcount(ctx_, BD_NEWVOICE, 3, &count);
  EXPECT_EQ(count, 1u);
}

// A memo never lands on a stored message, nor a notice on one not yet
// fetched: with the request counter started again (its file removed), the
// name it gives is passed over while a file holds it.
TEST_F(Call, AMemoOrNoticeNeverReplacesAFile) {
  WriteFile("c/ORMENTEL/TEMP/MEMO.VOX", std::string(400, '\x11'));
  WriteFile("c/ORMENTEL/MBOX003/DRECV/R0000000.VOX", "a caller's message");
  WriteFile("c/ORMENTEL/TEMP/R0000001", "a notice not yet fetched");
  fs::remove(root_ / "c/ORMENTEL/DATA/FAXRREQ.UNQ");
  Voice("", "[MB3]\r\nSAVEEMAIL=1\r\n");
  ASSERT_EQ(VP_memo(ctx_, 3, "C:\\ORMENTEL\\TEMP\\MEMO.VOX"), 0);
  EXPECT_EQ(Read("c/ORMENTEL/MBOX003/DRECV/R0000000.VOX"), "a caller's message");
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/R0000001"), "a notice not yet fetched");
  VLOGREC rec{};
  ASSERT_TRUE(NewestVoice(&rec));
  EXPECT_STRNE(rec.voicefile, "R0000000.VOX");
  EXPECT_EQ(std::string(rec.id) + ".VOX", std::string(rec.voicefile));
  EXPECT_EQ(Read(std::string("c/ORMENTEL/MBOX003/DRECV/") + rec.voicefile), std::string(400, '\x11'));
  EXPECT_STRNE(VP_lastnotice, "R0000001");
  EXPECT_NE(Read(std::string("c/ORMENTEL/TEMP/") + VP_lastnotice).find(rec.voicefile), std::string::npos);
}

// A memo the disk cannot take whole is refused, and nothing of it stays in
// the mailbox: the next start finds no message without its record there
// (it would log the cut memo the owner was told had failed). (Run apart:
// the limit on file sizes is the process's.)
TEST_F(Call, AMemoCutShortByAFullDiskLeavesNothing) {
  const std::string header(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN);
  WriteFile("c/ORMENTEL/TEMP/MEMO.VOX", header + std::string(60000, '\x11'));
  const auto memo_then_start = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit full{20000, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &full);
    const bool refused = VP_memo(ctx_, 3, "C:\\ORMENTEL\\TEMP\\MEMO.VOX") != 0;
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &room);
    const bool nothing = !fs::exists(root_ / "c/ORMENTEL/MBOX003/DRECV") || fs::is_empty(root_ / "c/ORMENTEL/MBOX003/DRECV");
    SHORT left = -1;
    const bool looked = VP_placeleft(ctx_, &left) == 0;
    std::fprintf(stderr, "refused %d, nothing %d, left %d\n", refused, nothing, left);
    return refused && nothing && looked && left == 0;
  };
  EXPECT_EXIT(std::_Exit(memo_then_start() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(Call, WaitingFaxOfAMailbox) {
  struct Rec {
    char status;
    char flag;
    SHORT pages;
    LONG mailbox;
  };
  auto save = [&](const Rec& r) {
    RLOGREC rec{};
    FQ_defrlog(ctx_, &rec);
    rec.status = r.status;
    rec.flag[0] = r.flag;
    rec.pages = r.pages;
    rec.mailbox = r.mailbox;
    std::snprintf(rec.filename, sizeof rec.filename, "F%ld", static_cast<long>(r.mailbox));
    ASSERT_EQ(FQ_saverlog(ctx_, 0, &rec, r.mailbox), 0);
  };
  SHORT exists = 7;
  ASSERT_EQ(VP_faxmsgexist(ctx_, 0, &exists), 0);
  EXPECT_EQ(exists, 0);
  save({'R', 'X', 2, 4});  // fetched already
  save({'E', 'R', 2, 4});  // a failed reception
  ASSERT_EQ(VP_faxmsgexist(ctx_, 4, &exists), 0);
  EXPECT_EQ(exists, 0);
  save({'P', 'R', 1, 6});  // partly received counts
  ASSERT_EQ(VP_faxmsgexist(ctx_, 6, &exists), 0);
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(VP_faxmsgexist(ctx_, 0, &exists), 0);  // mailbox 0: every mailbox
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(VP_faxmsgexist(ctx_, 4, &exists), 0);
  EXPECT_EQ(exists, 0);
  save({'R', 'R', 0, 8});
  EXPECT_EQ(VP_faxmsgexist(ctx_, 8, &exists), 47114);
}

// Script shapes and function codes that end without a prompt.
TEST_F(Call, EmptyScriptsAndCodes) {
  OM_global.ASKSCRIPT = 0;
  for (SHORT shape : {SHORT{31}, SHORT{33}}) {
    OM_global.SCRIPTFUNCTION = shape;
    EXPECT_EQ(VP_runscript(ctx_), 0) << shape;
  }
  EXPECT_EQ(VP_processfunction(ctx_, 0), 0);
  EXPECT_EQ(VP_processfunction(ctx_, 4), 0);
  EXPECT_EQ(VP_processbusiness(ctx_, 33), 0);
  EXPECT_EQ(VP_processfunction(ctx_, 19), 47105);
  EXPECT_TRUE(dev_.played.empty());
}


// The names of the prompts played, without folder and extension.
std::vector<std::string> Names(const std::vector<std::string>& played) {
  std::vector<std::string> out;
  for (std::string p : played) {
    p = p.substr(p.find_last_of('\\') + 1);
    out.push_back(p.substr(0, p.find('.')));
  }
  return out;
}

// Wrong keys count, no key runs FUNCTIONARRAY10 (4: ask again), a function
// that ends the menu ends it, and too many wrong keys end the call with the
// goodbye.
TEST_F(Call, MainMenuLoopAndTheCallsEnd) {
  Voice("FUNCTIONARRAY10=4\r\nFUNCTIONARRAY1=19\r\nFUNCTIONARRAY2=42\r\n");
  OM_global.MAXERRORLOOP = 2;
  OM_global.TIMEOUT = 5;
  dev_.keys = {"5", "", "", "5", "", "1"};
  EXPECT_EQ(VP_mainmenuloop(ctx_), 47105);
  EXPECT_EQ(Names(dev_.played), (std::vector<std::string>{"MAINMENU", "INVALID", "MAINMENU", "MAINMENU", "INVALID",
                                                          "MAINMENU"}));
  // An unknown code plays INVALID and ends the call.
  for (SHORT code : {SHORT{42}, SHORT{12}}) {
    dev_.played.clear();
    EXPECT_EQ(VP_processfunction(ctx_, code), 47103) << code;
    EXPECT_EQ(Names(dev_.played), std::vector<std::string>{"INVALID"}) << code;
  }
  // The pager request without any pager number asks the caller nothing.
  dev_.played.clear();
  EXPECT_EQ(VP_processfunction(ctx_, 20), 47211);
  EXPECT_TRUE(dev_.played.empty());
  // The whole call: three wrong keys, the goodbye, and the call ends well.
  OM_global.SCRIPTFUNCTION = 32;
  OM_global.ASKSCRIPT = 0;
  dev_.played.clear();
  dev_.keys = {"5", "", "5", "", "5"};
  VP_call.mailbox = 7;
  OM_global.curscript = 4;
  EXPECT_EQ(VP_process(ctx_), 0) << Trace();
  EXPECT_EQ(Names(dev_.played), (std::vector<std::string>{"MAINMENU", "INVALID", "MAINMENU", "INVALID", "MAINMENU",
                                                          "EXIT"}));
  EXPECT_EQ(VP_call.mailbox, 0);
  EXPECT_EQ(OM_global.curscript, 1);
  // '*' at the main menu ends the call quietly.
  dev_.played.clear();
  dev_.keys = {"*"};
  EXPECT_EQ(VP_process(ctx_), 0);
  EXPECT_EQ(Names(dev_.played), std::vector<std::string>{"MAINMENU"});
}

// The script question: a digit whose LANGUAGE key is set picks the script
// (0 gives 1), an empty one is a wrong try.
TEST_F(Call, ScriptQuestion) {
  Voice("LANGUAGE0=English\r\nLANGUAGE3=Deutsch\r\nLANGUAGE4=\r\n");
  OM_global.MAXERRORLOOP = 1;
  struct Case {
    std::deque<std::string> keys;
    ULERROR rc;
    WORD script;
  } cases[] = {
      {{"3"}, 0, 3}, {{"0"}, 0, 1}, {{"4", "", "3"}, 0, 3}, {{"*"}, 47103, 9}, {{"4", "", "9"}, 47100, 9},
  };
  for (const Case& c : cases) {
    OM_global.curscript = 9;
    dev_.keys = c.keys;
    EXPECT_EQ(VP_askscript(ctx_), c.rc) << c.keys.front();
    EXPECT_EQ(OM_global.curscript, c.script) << c.keys.front();
  }
}


// The toll saver: the rings to wait for depend on new messages; a second
// ring that does not come within 8 s ends the ringing unanswered.
TEST_F(Call, TollSaverRingCounts) {
  Open();
  struct Case {
    SHORT tollsaver, no, yes, answerring;
    bool newvoice;
    WORD answer;
  } cases[] = {
      {1, 2, 1, 4, false, 0},  // two rings wanted, one came
      {1, 2, 1, 4, true, 1},   // a new message: one ring
      {1, 0, 3, 4, false, 1},  // 0 or less answers at the first ring
      {0, 2, 2, 1, false, 1},
  };
  for (const Case& c : cases) {
    OM_global.TOLLSAVER = c.tollsaver;
    OM_global.TOLLANSWERRINGNO = c.no;
    OM_global.TOLLANSWERRINGYES = c.yes;
    OM_global.ANSWERRING = c.answerring;
    OM_global.CALLERIDENABLE = 0;
    OM_global.DRINGENABLE = 0;
    DWORD change = c.newvoice ? 1 : 0xFFFFFFFFu;
    BD_writecount(ctx_, BD_NEWVOICEDELTA, 3, &change);
    CM_devpurge(ctx_);
    modem_.send("RING\r\n");
    SHORT n = 0;
    kovtest::wait_until(
        [&] {
          CM_devgetrxcount(ctx_, &n);
          return n > 0;
        },
        1000, 10);
    WORD answer = 9;
    EXPECT_EQ(VP_phoneringing(ctx_, &answer), 0);
    EXPECT_EQ(answer, c.answer) << c.tollsaver << c.no << c.newvoice;
    VP_statdone(ctx_);
  }
}

// Rings that waited while the program was held up for a minute (the line
// not looked at) may be of a caller who has hung up since: they are passed
// over and nothing is answered unless the line rings again. A ring read in
// step is answered at once.
TEST_F(Call, RingsThatWaitedThroughAHoldUpAreNotAnswered) {
  Open();
  OM_global.TOLLSAVER = 0;
  OM_global.ANSWERRING = 1;
  OM_global.CALLERIDENABLE = 0;
  OM_global.DRINGENABLE = 0;
  auto rings = [&](int n) {
    for (int i = 0; i < n; ++i) modem_.send("RING\r\n");
    SHORT waiting = 0;
    return kovtest::wait_until(
        [&] {
          CM_devgetrxcount(ctx_, &waiting);
          return waiting >= 6 * n;
        },
        1000, 10);
  };
  CM_devpurge(ctx_);
  WORD answer = 9;
  ASSERT_EQ(VP_phoneringing(ctx_, &answer), 0);  // nothing waits: the line looked at
  EXPECT_EQ(answer, 0);
  Sleep(60000);
  ASSERT_TRUE(rings(7));
  ASSERT_EQ(VP_phoneringing(ctx_, &answer), 0);
  EXPECT_EQ(answer, 0) << Trace();
  EXPECT_NE(Trace().find("Rings of an earlier ringing passed over"), std::string::npos);
  EXPECT_NE(Trace().find("ringtime expired"), std::string::npos);
  ASSERT_TRUE(rings(1));
  ASSERT_EQ(VP_phoneringing(ctx_, &answer), 0);
  EXPECT_EQ(answer, 1) << Trace();
  VP_statdone(ctx_);
}

}  // namespace
