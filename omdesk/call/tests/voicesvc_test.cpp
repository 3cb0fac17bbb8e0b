// The voice services on a scripted line: the forward password dialogue and
// the called party's playback menu, the speed dialer's INI entries and its
// queued job, the extension question, the product keys, and the speaker
// phone's keypad and commands on a panel window.
#include "vm_line.h"
#include "vpjob.h"
#include "vpvoicesvc.h"

#include <cstring>
#include <string>

namespace {

using vmtest::CallTest;
namespace fs = std::filesystem;

class VoiceSvc : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    Prompt("INVALID", "Invalid");
    Prompt("LASTMSG", "Last");
    Prompt("NEXTMSG", "Next");
    root.write("c/ORMENTEL/SCRIPT1/VFASK.VOX", "ROCK ");
  }
  const char* Ask() { return "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox"; }
};

TEST_F(VoiceSvc, ForwardPasswordIsAskedComparedAsTypedAndKeptSecret) {
  struct Case {
    const char* password;
    const char* prompt;
    std::initializer_list<const char*> keys;
    ULERROR rc;
    int asked;    // times VFASK was played
    int invalid;  // times INVALID was played
  } cases[] = {
      {"", "", {}, 0, 0, 0},                                   // no password: no question
      {"4711", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {"4711"}, 0, 1, 0},
      {"#", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {"#"}, 0, 1, 0},  // the test entry's password
      {"4711", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {"4712", "", "4711"}, 0, 2, 1},
      {"4711", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {"47#"}, VPR_TOOMANY, 4, 3},  // then the line hangs up
      {"4711", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {""}, VPR_NOINPUT, 1, 0},
      {"4711", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {"*"}, VPR_MAINMENU, 1, 0},
      {"4711", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {"b"}, VPR_HUNGUP, 1, 0},
      {"123456789012345678901", "C:\\ORMENTEL\\SCRIPT1\\VFASK.vox", {}, VP_ERR_BADVOICEJOB, 0, 0},
      {"4711", "", {}, VP_ERR_BADVOICEJOB, 0, 0},
      {"4711", "C:\\ORMENTEL\\SCRIPT1\\NONE.vox", {}, VP_ERR_BADVOICEJOB, 0, 0},
  };
  for (const Case& c : cases) {
    line = vmtest::Line{};
    for (const char* k : c.keys) line.answers.push_back(k);
    if (std::string(c.password) == "4711" && c.rc == VPR_TOOMANY)
      for (int i = 0; i < 6; ++i) line.answers.push_back("47#");
    EXPECT_EQ(VP_checkforwardpassword(ctx, c.password, c.prompt), c.rc) << c.password << " " << c.prompt;
    EXPECT_EQ(line.count("VFASK"), c.asked) << c.password;
    EXPECT_EQ(line.count("INVALID"), c.invalid) << c.password;
    // Every password entry is typed with the device's key trace masked.
    for (size_t i = 0; i < line.played.size(); ++i)
      if (line.played[i] == "VFASK") {
        EXPECT_EQ(line.secret[i], 1);
      }
  }
  EXPECT_EQ(VP_dtmfsecret, 0);
}

TEST_F(VoiceSvc, PlaybackMenuStepsThroughTheMessages) {
  const char files[3][VP_JOBTEXT] = {"C:\\M\\ONE.VOX", "C:\\M\\TWO.VOX", "C:\\M\\THREE.VOX"};
  struct Case {
    SHORT count;
    std::initializer_list<const char*> keys;
    ULERROR rc;
    const char* played;
  } cases[] = {
      {1, {"", ""}, 0, "ONE LASTMSG"},                                           // no key: done
      {1, {"", "1", ""}, 0, "ONE LASTMSG INVALID LASTMSG"},                      // no next after the last
      {3, {"b"}, VP_ERR_FORWARDLEFT, "ONE"},                                     // left during the first
      {3, {"", "1", "", "3", "", "1", "", "2", "", "1", "", "*"}, 0,
       "ONE NEXTMSG TWO NEXTMSG ONE NEXTMSG TWO NEXTMSG TWO NEXTMSG THREE LASTMSG"},
      {3, {"", "3", "", ""}, VP_ERR_FORWARDLEFT, "ONE NEXTMSG INVALID NEXTMSG"},  // no previous before the first
      {2, {"", "9", "", "9", "", "9", "", "9"}, VPR_TOOMANY, "ONE NEXTMSG INVALID NEXTMSG INVALID NEXTMSG INVALID NEXTMSG"},
  };
  for (const Case& c : cases) {
    line = vmtest::Line{};
    for (const char* k : c.keys) line.answers.push_back(k);
    EXPECT_EQ(VP_playvoiceforward(ctx, files, c.count), c.rc) << c.played;
    std::string got;
    for (const auto& p : line.played) got += (got.empty() ? "" : " ") + p;
    EXPECT_EQ(got, c.played);
  }
}

TEST(SpeedDial, EntriesReadAndWrittenWithTheirSeparators) {
  struct Case {
    const char* value;
    const char* number;
    const char* name;
    SHORT v[3];
    const char* written;
  } cases[] = {
      {"5551234", "5551234", "", {0, 0, 0}, "5551234"},
      {" 555 \xFF  Joe Doe  ", "555", "Joe Doe", {0, 0, 0}, "555\xFFJoe Doe"},
      {"555\xFF\xFF\xFF" "7", "555", "", {0, 7, 0}, "555\xFF\xFF\xFF" "7"},
      {"555\xFFJo\xFF" "3\xFF\xFF-2", "555", "Jo", {3, 0, -2}, "555\xFFJo\xFF" "3"},  // a negative third is not kept
      {"555\xFF\xFF" "0\xFF" "4", "555", "", {0, 4, 0}, "555\xFF\xFF\xFF" "4"},
      {"1234567890123456789012345678901234\xFFNameLongerThanFifteen", "123456789012345678901234567890",
       "NameLongerThanF", {0, 0, 0}, "123456789012345678901234567890\xFFNameLongerThanF"},
  };
  for (const Case& c : cases) {
    SPEEDDIALENTRY e{};
    LV_parsespeeddial(c.value, &e);
    EXPECT_STREQ(e.number, c.number);
    EXPECT_STREQ(e.name, c.name);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.values[i], c.v[i]) << c.value;
    char out[UL_INIVALUESIZE] = {};
    LV_formatspeeddial(&e, out);
    EXPECT_STREQ(out, c.written);
  }
}

TEST_F(VoiceSvc, SpeedDialListLivesInDialerMemory) {
  Ini("[DIALER MEMORY]\r\nDIALER MEMORY2=5551234\r\n");
  SPEEDDIALENTRY list[LV_SPEEDDIALCOUNT];
  ASSERT_EQ(LV_loadspeeddial(ctx, list), 0);
  EXPECT_STREQ(list[0].number, "");
  EXPECT_STREQ(list[1].number, "5551234");
  std::strcpy(list[8].name, "Nine");
  std::strcpy(list[8].number, "999");
  ASSERT_EQ(LV_savespeeddial(ctx, list), 0);
  const std::string ini = root.read("c/ORMENTEL/DATA/OMDESK.INI");
  EXPECT_NE(ini.find("DIALER MEMORY2=5551234"), std::string::npos) << ini;
  EXPECT_NE(ini.find("DIALER MEMORY9=999\xFFNine"), std::string::npos) << ini;
  SPEEDDIALENTRY back[LV_SPEEDDIALCOUNT];
  ASSERT_EQ(LV_loadspeeddial(ctx, back), 0);
  EXPECT_STREQ(back[8].name, "Nine");
}

TEST_F(VoiceSvc, SpeedNumberIsQueuedAsADialJobThatTheQueueRefuses) {
  std::filesystem::create_directories(root.host("c/ORMENTEL/SEND"));
  ASSERT_EQ(FQ_open(ctx), 0);
  ASSERT_EQ(VP_dialspeednumber(ctx, "5551234"), 0);
  QUEUEREC r{};
  ASSERT_EQ(FQ_queuesearchbypos(ctx, 0, &r), 0);
  EXPECT_EQ(r.jobtype, VQ_JOB_PAGER);
  EXPECT_EQ(r.status, 'Q');
  EXPECT_STREQ(r.faxnumber, "5551234");
  char path[UL_PATHSIZE];
  std::snprintf(path, sizeof path, "%s", r.jobfile);
  ASSERT_EQ(UL_makeabsolute(ctx, path), 0);
  // The job as the queue's pager processor reads it: no SENDPAGER.
  char number[VP_JOBTEXT], text[VP_JOBTEXT];
  EXPECT_EQ(VP_readpagerjob(ctx, r.jobfile, number, text), VP_ERR_NOJOBNUMBER);
  // Too long a number is refused before anything is written.
  EXPECT_EQ(VP_dialspeednumber(ctx, std::string(51, '1').c_str()), ULERR_OPTION);
  LONG records = 0;
  ASSERT_EQ(FQ_queuegetnumber(ctx, 0, &records), 0);
  EXPECT_EQ(records, 1);
  FQ_close(ctx);
}

// A speed number's job file waits in TEMP\ until the queue runs it: the
// next one never lands on it, also when the counter of temporary names
// starts again (its file removed). Each record's job dials its own number.
TEST_F(VoiceSvc, ASpeedNumbersJobFileNeverReplacesAWaitingOne) {
  std::filesystem::create_directories(root.host("c/ORMENTEL/SEND"));
  ASSERT_EQ(FQ_open(ctx), 0);
  for (const char* number : {"5550001", "5550002"}) {
    std::filesystem::remove(root.host("c/ORMENTEL/DATA/KOV.UNQ"));
    ASSERT_EQ(VP_dialspeednumber(ctx, number), 0);
  }
  for (LONG n = 0; n < 2; ++n) {
    QUEUEREC r{};
    ASSERT_EQ(FQ_queuesearchbypos(ctx, n, &r), 0);
    char number[VP_JOBTEXT];
    EXPECT_EQ(VP_readdialoutjob(ctx, r.jobfile, number), 0);
    EXPECT_NE(std::string(number).find(r.faxnumber), std::string::npos) << number << " in the job of " << r.faxnumber;
  }
  FQ_close(ctx);
}

TEST_F(VoiceSvc, ExtensionMustBeAnExistingMailbox) {
  Prompt("ASKEXT", "Extension");
  Mailbox(12, "1111");
  struct Case {
    std::initializer_list<const char*> keys;
    ULERROR rc;
    SHORT mailbox, notfound;
    int invalid;
  } cases[] = {
      {{"12#"}, 0, 12, 0, 0},
      {{"99#", "", "12"}, 0, 12, 0, 1},
      {{"1*"}, 0, -1, 1, 0},   // gave up
      {{""}, VPR_NOINPUT, -1, 1, 0},
      {{"b"}, VPR_HUNGUP, -1, 1, 0},
      {{"7#", "", "8#", "", "9#", "", "5#"}, VPR_TOOMANY, -1, 1, 3},
  };
  for (const Case& c : cases) {
    line = vmtest::Line{};
    for (const char* k : c.keys) line.answers.push_back(k);
    SHORT mailbox = -1, notfound = 0;
    VP_call.mailbox = 0;
    EXPECT_EQ(VP_askextension(ctx, &mailbox, &notfound), c.rc);
    EXPECT_EQ(mailbox, c.mailbox);
    EXPECT_EQ(notfound, c.notfound);
    EXPECT_EQ(line.count("INVALID"), c.invalid);
    if (c.mailbox > 0) {
      EXPECT_EQ(VP_call.mailbox, c.mailbox);
    }
  }
}

TEST_F(VoiceSvc, ProductSettingsAndKeys) {
  Ini("[PRODUCT]\r\nPRODDIGITS=12\r\nPRODACTION3=4\r\nPRODACTION1=1\r\n");
  VP_productparm = VPPRODUCTPARM{};
  ASSERT_EQ(VP_loadproduct(ctx), 0);
  EXPECT_EQ(VP_productparm.digits, 8);
  SHORT action = -1;
  struct Case {
    const char* keys;
    SHORT action;
  } cases[] = {{"3", 4}, {"1", 1}, {"5", 0}, {"*", 20}, {"", 21}, {"#", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(VP_productkey(ctx, c.keys, &action), 0);
    EXPECT_EQ(action, c.action) << c.keys;
  }
  EXPECT_EQ(VP_productkey(ctx, "b", &action), VPR_HUNGUP);
  Ini("[PRODUCT]\r\nPRODDIGITS=0\r\n");
  ASSERT_EQ(VP_loadproduct(ctx), 0);
  EXPECT_EQ(VP_productparm.digits, 1);
  // No PRODDIGITS: no product menu.
  Ini("");
  VP_productparm = VPPRODUCTPARM{};
  EXPECT_EQ(VP_product(ctx, 5), 52914);
}

}  // namespace

namespace {

// A phone panel with the number field (506) and the music-on-hold box (552).
class Panel : public vmtest::CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "SPPANEL";
    RegisterClassA(&wc);
    panel = CreateWindowA("SPPANEL", "panel", WS_POPUP, 0, 0, 300, 200, 0, 0, 0, nullptr);
    CreateWindowA("EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 10, 10, 200, 20, panel, static_cast<HMENU>(506), 0, nullptr);
    CreateWindowA("BUTTON", "", WS_CHILD | BS_AUTOCHECKBOX, 10, 40, 200, 20, panel, static_cast<HMENU>(552), 0, nullptr);
    LV_spstate = LVSPSTATE{0, 0, 0, "", 0, -1};
    OM_global.COMPORT = 1;
    OM_global.VENDOR = 5;  // no sound card: music on hold mutes the telephone only
  }
  void TearDown() override {
    DestroyWindow(panel);
    CallTest::TearDown();
  }
  std::string Field() {
    char text[100] = {};
    GetDlgItemTextA(panel, 506, text, sizeof text);
    return text;
  }
  HWND panel = 0;
};

TEST_F(Panel, KeypadKeepsTheLastThirtyCharacters) {
  std::string typed;
  for (int i = 0; i < 31; ++i) {
    const SHORT button = static_cast<SHORT>(3900 + i % 12);
    typed += i % 12 < 10 ? static_cast<char>('0' + i % 12) : i % 12 == 10 ? '*' : '#';
    EXPECT_EQ(LV_spdigit(ctx, panel, button), 0);
  }
  EXPECT_EQ(Field(), typed.substr(1));
  EXPECT_STREQ(LV_spstate.number, typed.substr(1).c_str());
  EXPECT_EQ(LV_spclear(ctx, panel), 0);
  EXPECT_EQ(Field(), "");
  EXPECT_STREQ(LV_spstate.number, "");
}

TEST_F(Panel, CommandsThatNeedNothingOfTheModem) {
  // Touch tones without a number: refused, nothing changes.
  EXPECT_EQ(LV_spcommand(ctx, panel, 503), LV_ERR_NONUMBER);
  EXPECT_EQ(LV_spstate.speaker, 0);
  // Music on hold turns on and off again with its box.
  EXPECT_EQ(LV_spcommand(ctx, panel, 552), 0);
  EXPECT_EQ(LV_spstate.music, 1);
  EXPECT_EQ(IsDlgButtonChecked(panel, 552), 1u);
  EXPECT_EQ(LV_spcommand(ctx, panel, 552), 0);
  EXPECT_EQ(LV_spstate.music, 0);
  EXPECT_EQ(IsDlgButtonChecked(panel, 552), 0u);
  // A port the panel cannot use: 13001, the state kept.
  std::strcpy(LV_spstate.number, "555");
  OM_global.COMPORT = 5;
  EXPECT_EQ(LV_spreset(ctx), ULERR_OPTION);
  EXPECT_STREQ(LV_spstate.number, "555");
  OM_global.COMPORT = 1;
  EXPECT_EQ(LV_spreset(ctx), 0);
  EXPECT_STREQ(LV_spstate.number, "");
}

}  // namespace
