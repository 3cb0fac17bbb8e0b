// The pager and the dial-out batch end to end: the omdesk program on a
// simulated voice modem (family 3). A caller leaves a message for mailbox 5;
// on the next idle tick the queued page dials the pager, with number and
// pager text in one dial string (method 1) or as a voice call followed by
// touch-tones (method 0); a busy pager fails the job. A dial-out batch
// queued by the test dials its last number and hands the call to an SDK
// application, which here is only a listening window: the call ends after
// the ten-second wait. After every case the line is on hook and no record
// is left in progress. Every wait is for an event and bounded.
#include "voiceline.h"

#include <signal.h>

namespace {

using namespace voiceline;

constexpr UINT kSdkRequest = 0x6FD0;    // a call is ready for the SDK application
constexpr UINT kQueueChanged = 0x6FF3;  // makes the line look into the queue

class PagerLine : public VoiceLine {
 protected:
  explicit PagerLine(int method) : method_(method) { speed = 8; }
  void Configure(std::string& ini) override {
    // The main menu's key 5 records a message for mailbox 5 at once.
    SetKey(ini, "VOICE", "SCRIPTFUNCTION", "32");
    SetKey(ini, "VOICE", "FUNCTIONARRAY5", "105");
    SetKey(ini, "VOICE", "TIMEOUT", "5");
    SetKey(ini, "VOICE", "MAXRECORDTIME", "30");
    SetKey(ini, "KOVFAX1", "DEBUG", "1");
    SetKey(ini, "MB5", "MAILBOXTYPE", "0");
    SetKey(ini, "MB5", "PAGERENABLE", "1");
    SetKey(ini, "MB5", "PAGERNUMBER", "5550188");
    SetKey(ini, "MB5", "PAGERSEPARATOR", "*");
    SetKey(ini, "MB5", "PAGERSUFFIX", "#");
    SetKey(ini, "MBDEFAULT", "PAGERMETHOD", std::to_string(method_));
  }
  void SetUp() override {
    VoiceLine::SetUp();
    ASSERT_EQ(FQ_open(ctx), 0);
    voice_ = sim->dir() + "/caller.wav";
    WriteVoice(voice_, 2);
  }

  // A caller chooses mailbox 5 and leaves a short message.
  void LeaveMessage() {
    // Family 11's prompts play through the sound card, briefly at the
    // line's speed: the caller's script keys and speaks in line time.
    if (family == 11) {
      ASSERT_TRUE(sim->ctl().ok("SCRIPT wait play; tones 5; wait record; say " + voice_ + "; hangup"));
      ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
      return;
    }
    ASSERT_TRUE(sim->ctl().ok("RING 5551234 CALLER"));
    // The main menu plays; after the key the greeting, LVMSG and the beep,
    // then the recording.
    {
      std::string st = Wait("tx", 60000);
      ASSERT_EQ(st.rfind("OK", 0), 0u) << st << Trace();
      ASSERT_TRUE(sim->ctl().ok("TONES 5"));
      st = Wait("rx", 60000);
      ASSERT_EQ(st.rfind("OK", 0), 0u) << st << sim->log();
    }
    ASSERT_TRUE(sim->ctl().ok("SCRIPT say " + voice_ + "; hangup"));
  }

  // The record number `index` of this job type once it has ended (not Q or
  // I), within ms.
  bool Ended(SHORT jobtype, size_t index, QUEUEREC* out, int ms = 60000) {
    return kovtest::wait_until(
        [&] {
          size_t seen = 0;
          for (const QUEUEREC& r : QueueRecords()) {
            if (r.jobtype != jobtype || seen++ != index) continue;
            if (r.status != 'Q' && r.status != 'I') {
              *out = r;
              return true;
            }
          }
          return false;
        },
        ms, 100);
  }
  // A name of the installation's drive on the test's disk.
  fs::path OnDisk(const std::string& name) {
    std::string rel = name.substr(name.find('\\') + 1);
    for (char& c : rel)
      if (c == '\\') c = '/';
    return root / "c" / rel;
  }
  // The job file is deleted right after its record was rewritten.
  bool Gone(const fs::path& p) {
    return kovtest::wait_until([&] { return !fs::exists(p); }, 5000, 50);
  }
  // A message, then its page: the pager record once it has ended, with its
  // job file gone and the line free again.
  QUEUEREC MessageAndPage(size_t index) {
    QUEUEREC page{};
    LeaveMessage();
    if (HasFatalFailure()) return page;
    EXPECT_TRUE(Ended(VQ_JOB_PAGER, index, &page)) << Trace();
    EXPECT_TRUE(Gone(OnDisk(page.jobfile))) << page.jobfile;
    LineIsClear();
    return page;
  }
  std::string Status(const std::string& field) {
    return modemsim::ControlClient::field(sim->ctl().request("STATUS"), field);
  }

  int method_;
  std::string voice_;
};

class PagerByDialString : public PagerLine {
 protected:
  PagerByDialString() : PagerLine(1) {}
};

class PagerByTones : public PagerLine {
 protected:
  PagerByTones() : PagerLine(0) {}
};

// Method 1: the pager hears number and text in one dial string. Then a
// dial-out batch dials its last DIAL and waits ten seconds for the SDK
// application before the call ends.
TEST_F(PagerByDialString, PageAfterAMessageThenADialOutBatch) {
  Listener watcher(kSdkRequest);
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();

  QUEUEREC page = MessageAndPage(0);
  EXPECT_EQ(page.status, 'D');
  EXPECT_EQ(Status("dialled"), "5550188005*01*00*00#;");

  // The dial-out batch: only the last DIAL counts.
  // The queue's own submission refuses a second DIAL, so the application
  // adds its record directly.
  WriteFile(root / "c/ORMENTEL/SEND/DIALOUT.JOB", "DIAL 5550123\r\nDIAL 5550142\r\nDONE\r\n");
  QUEUEREC b{};
  b.jobtype = VQ_JOB_DIALOUT;
  b.status = 'Q';
  UL_tmgetstruct(&b.schedtime);
  std::snprintf(b.jobfile, sizeof b.jobfile, "C:\\ORMENTEL\\SEND\\DIALOUT.JOB");
  ASSERT_EQ(FQ_adduserqueuerecord(ctx, 0, &b), 0);
  ASSERT_EQ(UL_postclassmsg(ctx, 0x10000, kQueueChanged, 0, 0), 0);
  ASSERT_FALSE(watcher.Take(60000).empty()) << Trace();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(Status("dialled"), "5550142");
  EXPECT_EQ(Status("hook"), "off");
  QUEUEREC batch{};
  ASSERT_TRUE(Ended(VQ_JOB_DIALOUT, 0, &batch, 30000)) << Trace();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  EXPECT_GE(waited.count(), 9000);
  EXPECT_LT(waited.count(), 20000);
  EXPECT_EQ(batch.status, 'S');
  EXPECT_EQ(batch.condcode, 0);
  EXPECT_TRUE(Gone(root / "c/ORMENTEL/SEND/DIALOUT.JOB"));
  LineIsClear();
}

// Method 0: the pager is called in voice mode and hears the text as
// touch-tones. A busy pager fails the job, which is not tried again.
TEST_F(PagerByTones, PageAfterAMessageAndABusyPager) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();

  QUEUEREC page = MessageAndPage(0);
  EXPECT_EQ(page.status, 'D');
  EXPECT_EQ(Status("dialled"), "5550188");
  EXPECT_EQ(Status("heard"), "005*01*00*00#");

  ASSERT_TRUE(sim->ctl().ok("DIAL busy"));
  page = MessageAndPage(1);
  EXPECT_EQ(page.status, 'E');
  EXPECT_EQ(page.condcode, 8117);  // the line is busy
}

// The page by dial string on the Cirrus (models 12, 11), Zyxel (51, 52),
// Sierra and IS-101 family 7, 10 and 11 modems: the pager hears number and
// text in one dial.
struct PagerRow {
  int family, model;
  const char* vendor;
  std::string name() const { return "family" + std::to_string(family) + (model ? "m" + std::to_string(model) : ""); }
};

class PagerOnFamily : public PagerLine, public ::testing::WithParamInterface<PagerRow> {
 protected:
  PagerOnFamily() : PagerLine(1) {
    family = GetParam().family;
    model = GetParam().model;
  }
  void Configure(std::string& ini) override {
    PagerLine::Configure(ini);
    SetKey(ini, "HARDWARE", "VENDOR", GetParam().vendor);
    // (Cirrus model 11 has no caller ID: enabling it fails the start)
    if (GetParam().model == 11) SetKey(ini, "VOICE", "CALLERIDENABLE", "0");
  }
};

TEST_P(PagerOnFamily, PageByDialStringAfterAMessage) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  WriteVoice(voice_, 6);  // family 7 drops a message shorter than 5 s as blank
  QUEUEREC page = MessageAndPage(0);
  EXPECT_EQ(page.status, 'D') << Trace();
  EXPECT_EQ(Status("dialled"), "5550188005*01*00*00#;");
}

INSTANTIATE_TEST_SUITE_P(Families, PagerOnFamily,
                         ::testing::Values(PagerRow{4, 12, "12"}, PagerRow{5, 0, "51"}, PagerRow{6, 0, "21"},
                                           PagerRow{7, 0, "41"}, PagerRow{10, 0, "13"}, PagerRow{11, 0, "14"},
                                           PagerRow{4, 11, "11"}, PagerRow{5, 52, "52"}),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
