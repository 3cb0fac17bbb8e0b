// The pager as the mailboxes ask for it, on a scripted device: which stored
// messages queue a page and with what text, the notice that follows either
// way, and the caller's numeric page with its read-back and confirmation.
#include "cm_fixture.h"
#include "vpcall.h"
#include "kovbd.h"
#include "kovvq.h"
#include "omshell.h"
#include "vpdispatch.h"
#include "vpjob.h"
#include "vpmail.h"
#include "vpscript.h"

#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The prompts played (file names without folder and extension) and the
// keys the caller answers each play with.
std::vector<std::string> g_heard;
std::deque<std::string> g_answers;

ULERROR caller(HULINFO, const char* file, SHORT, SHORT, SHORT, char* digits) {
  std::string name = file;
  name = name.substr(name.find_last_of('\\') + 1);
  name = name.substr(0, name.find('.'));
  g_heard.push_back(name);
  std::string k = g_answers.empty() ? "" : g_answers.front();
  if (!g_answers.empty()) g_answers.pop_front();
  std::snprintf(digits, 80, "%s", k.c_str());
  return 0;
}

const VPDEVSCRIPT kCaller = {caller, nullptr, nullptr, nullptr, nullptr, nullptr};

class Pager : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    VP_registercall();
    ASSERT_EQ(FQ_open(ctx_), 0);
    fs::create_directories(root_ / "c/ORMENTEL/SEND");
    g_heard.clear();
    g_answers.clear();
    VP_setdevscript(&kCaller);
    VP_devtype = 0;
    VP_call = VPCALL{};
    saved_ = OM_global;
    OM_global.DIALPREFIX[0] = OM_global.DIALSUFFIX[0] = 0;
    OM_global.TIMEOUT = 5;
    OM_global.MAXERRORLOOP = 2;
  }
  void TearDown() override {
    OM_global = saved_;
    VP_setdevscript(nullptr);
    VP_devtype = 3;
    VP_systemmailbox = 0;
    cmtest::Bench::TearDown();
  }
  void Ini(const std::string& sections) {
    WriteFile("c/ORMENTEL/DATA/OMDESK.INI", "[KOVFAX1]\r\nXONXOFF=1\r\n" + sections);
  }
  // The pager jobs queued so far: "number|text" from each job file.
  std::vector<std::string> Pages() {
    std::vector<std::string> out;
    LONG n = 0;
    FQ_queuegetnumber(ctx_, 0, &n);
    for (LONG i = 0; i < n; ++i) {
      QUEUEREC r{};
      if (FQ_queuesearchbypos(ctx_, i, &r) || r.jobtype != VQ_JOB_PAGER) continue;
      char number[VP_JOBTEXT], text[VP_JOBTEXT];
      EXPECT_EQ(VP_readpagerjob(ctx_, r.jobfile, number, text), 0);
      EXPECT_EQ(r.status, 'Q');
      out.push_back(std::string(number) + "|" + text);
    }
    return out;
  }
  std::string LastNotice() {
    std::ifstream f(root_ / "c/ORMENTEL/TEMP" / VP_lastnotice, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  OMGLOBAL saved_{};
};

// Which messages page the owner: PAGERENABLE, PAGERNUMBER and the kind's
// flag in PAGERFUNCTION ("111" when empty). The notice follows in every
// case, always as message type 1.
TEST_F(Pager, StoredMessagesPageAsTheMailboxSays) {
  DWORD voice = 3, fax = 0, data = 150;
  ASSERT_EQ(BD_writecount(ctx_, 5217, 5, &voice), 0);
  ASSERT_EQ(BD_writecount(ctx_, 5216, 5, &fax), 0);
  ASSERT_EQ(BD_writecount(ctx_, 5224, 5, &data), 0);
  struct Case {
    const char* mb5;
    SHORT kind;
    const char* page;  // empty: none queued
  } cases[] = {
      {"PAGERENABLE=1\r\nPAGERNUMBER=5550188\r\nPAGERFUNCTION=10\r\n", 1, "5550188|005*03*00*99#"},
      {"PAGERENABLE=1\r\nPAGERNUMBER=5550188\r\nPAGERFUNCTION=10\r\n", 2, ""},
      {"PAGERENABLE=1\r\nPAGERNUMBER=5550188\r\n", 2, "5550188|005*03*00*99#"},
      {"PAGERENABLE=0\r\nPAGERNUMBER=5550188\r\nPAGERFUNCTION=111\r\n", 1, ""},
      {"PAGERENABLE=1\r\nPAGERFUNCTION=111\r\n", 1, ""},
  };
  size_t queued = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mb5);
    // The separator and suffix come from MBDEFAULT.
    Ini(std::string("[MB5]\r\nSAVEEMAIL=1\r\n") + c.mb5 + "[MBDEFAULT]\r\nPAGERSEPARATOR=*\r\nPAGERSUFFIX=#\r\n");
    VP_call.mailbox = 5;
    ASSERT_EQ(VP_notifymessage(ctx_, "C:\\ORMENTEL\\MBOX005\\DRECV\\R0000001.VOX", 1, c.kind), 0);
    const std::vector<std::string> pages = Pages();
    if (c.page[0]) ++queued;
    ASSERT_EQ(pages.size(), queued) << Trace();
    if (c.page[0]) {
      EXPECT_EQ(pages.back(), c.page);
    }
    EXPECT_NE(LastNotice().find("MSGTYPE:1\r\n"), std::string::npos) << LastNotice();
  }
}

// A page that cannot be queued (no queue folder) skips the notice.
TEST_F(Pager, PageThatCannotBeQueuedSkipsTheNotice) {
  Ini("[MB5]\r\nPAGERENABLE=1\r\nPAGERNUMBER=5550188\r\nSAVEEMAIL=1\r\n");
  fs::remove_all(root_ / "c/ORMENTEL/SEND");
  VP_call.mailbox = 5;
  VP_lastnotice[0] = 0;
  EXPECT_NE(VP_notifymessage(ctx_, "X.VOX", 1, 1), 0);
  EXPECT_EQ(VP_lastnotice[0], 0);
}

// The caller's numeric page: typed up to the '#', read back, confirmed;
// "no" asks again. It goes to the maintenance mailbox's pager, else to
// mailbox 0's.
TEST_F(Pager, CallerTypesConfirmsAndThePageIsQueued) {
  Ini("[MB0]\r\nPAGERNUMBER=5550100\r\n[MB7]\r\nPAGERNUMBER=5550177\r\n");
  g_answers = {"12#34", "", "2", "77#", "", "1", ""};
  EXPECT_EQ(VP_pagerrequest(ctx_), 0);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"PAGERMSG", "PAGERSAY", "PAGERC", "PAGERMSG", "PAGERSAY", "PAGERC",
                                               "PAGEREX"}));
  VP_systemmailbox = 7;
  g_answers = {"5", "", "1", ""};
  EXPECT_EQ(VP_pagerrequest(ctx_), 0);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"5550100|77", "5550177|5"}));
}

// What ends the caller's page without queuing it.
TEST_F(Pager, CallerEntriesThatEndThePage) {
  Ini("[MB0]\r\nPAGERNUMBER=5550100\r\n");
  struct Case {
    std::deque<std::string> answers;
    ULERROR rc;
  } cases[] = {
      {{""}, 47101},          // nothing typed
      {{"*"}, 47104},         // back to the main menu
      {{"b"}, 47102},         // the caller hung up
      {{"#"}, 900},           // nothing to read back
      {{"12", "", "9", "", "9", "", "9"}, 47100},  // no yes or no, too many times (INVALID between)
  };
  for (const Case& c : cases) {
    g_answers = c.answers;
    EXPECT_EQ(VP_pagerrequest(ctx_), c.rc) << c.answers.front();
  }
  EXPECT_TRUE(Pages().empty());
}

}  // namespace
