// One fax sent by the program (OMDESK as a process) on each voice family,
// as a new user sends one by hand: the simulated far end keeps no file
// (no FAXRECV) and still takes the page, as a fax machine does. What each
// family does before a send (leaving voice mode, its port speed and flow)
// is crossed once; the job ends sent with its one page, on one call.
// Every wait is for an event and bounded.
#include "voiceline.h"

#include <signal.h>

namespace {

using namespace voiceline;

struct FaxRow {
  const char* name;
  int family;
  int model;  // the simulated modem's model (0: the family's own)
  const char* vendor;
};

class FamilyFax : public VoiceLine, public ::testing::WithParamInterface<FaxRow> {
 public:
  FamilyFax() {
    family = GetParam().family;
    model = GetParam().model;
    speed = 8;
  }

 protected:
  void Configure(std::string& ini) override {
    SetKey(ini, "HARDWARE", "VENDOR", GetParam().vendor);
    // Cirrus model 11 has no caller ID; no row needs it.
    SetKey(ini, "VOICE", "CALLERIDENABLE", "0");
  }
};

TEST_P(FamilyFax, AFaxToAFarEndWithoutAFileIsSent) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output() << Trace();
  ASSERT_NO_FATAL_FAILURE(Idle());
  ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\SEND\\FAM.001", 200, 1), 0);
  WriteFile(kovplat::to_host_path("C:\\ORMENTEL\\SEND\\FAM.BCH"),
            "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\SEND\\FAM.001\r\nDONE\r\n");
  ASSERT_NO_FATAL_FAILURE(SubmitJob("FAM", "C:\\ORMENTEL\\SEND\\FAM.BCH", "By hand", 0));
  QUEUEREC rec{};
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        rec = JobOf("FAM");
        return rec.status == VQ_SENT || rec.status == VQ_FAILED;
      },
      120000, 100))
      << static_cast<char>(rec.status) << "\n" << Trace();
  EXPECT_EQ(rec.status, VQ_SENT) << rec.condcode << "\n" << Trace();
  EXPECT_EQ(rec.pagessent, 1);
  const std::string st = sim->ctl().request("STATUS");
  EXPECT_EQ(modemsim::ControlClient::field(st, "calls"), "1") << st;
  EXPECT_EQ(modemsim::ControlClient::field(st, "farpagesall"), "1") << st;
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

// Every family with fax: the AT# families 3 (its own entry, and a model the
// setup detects), 8 and 9, the Cirrus family 4, the Zyxel family 5, the
// Sierra family 6 and the IS-101 families 7, 10 and 11.
INSTANTIATE_TEST_SUITE_P(Families, FamilyFax,
                         ::testing::Values(FaxRow{"family3", 3, 0, "3"}, FaxRow{"family3m4", 3, 4, "4"},
                                           FaxRow{"family4", 4, 12, "12"}, FaxRow{"family5", 5, 0, "51"},
                                           FaxRow{"family6", 6, 0, "21"}, FaxRow{"family7", 7, 0, "41"},
                                           FaxRow{"family8", 8, 0, "31"}, FaxRow{"family9", 9, 0, "7"},
                                           FaxRow{"family10", 10, 0, "13"}, FaxRow{"family11", 11, 0, "14"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
