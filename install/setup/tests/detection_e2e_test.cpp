// Setup's modem detection against the modem simulator: one row per
// personality and model (--model <vendor>), as an installer meets them.
#include "modem.h"

#include "e2e_support.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

namespace {

using namespace inst;

// Each row pairs a simulator personality and model with the results detection must leave behind:
// vendor and kind are compared with the setup state, file and family with the codes looked up from
// it. The model doubles as the expected vendor number, so family3 model 4 must give vendor 4, file
// "ZM" and the family "ROC" it shares with model 3.
struct Row {
  const char* personality;
  int model;
  int vendor, kind;
  const char *file, *family;
};

TEST(SetupDetection, EveryModelOfTheSimulator) {
  const Row rows[] = {
      {"family3", 3, 3, 3, "PB", "ROC"},
      {"family3", 4, 4, 3, "ZM", "ROC"},    {"family3", 5, 5, 3, "ACF", "ACF"},
      {"family3", 6, 6, 3, "UMC", "UMC"},   {"family3", 8, 8, 3, "MB", "ROC"},
      {"family3", 9, 9, 3, "HAY", "ROC"},   {"family3", 18, 18, 3, "MBP", "ROC"},
      {"family4", 11, 11, 1, "CIR", "CIR"}, {"family4", 12, 12, 1, "CUX", "CIR"},
      {"family5", 51, 51, 3, "ZYX", "ZYX"}, {"family5", 52, 52, 3, "Z28", "ZYX"},
      {"family6", 21, 21, 1, "SIE", "SIE"}, {"family6", 22, 22, 1, "SI4", "SIE"},
      {"family7", 41, 41, 1, "ATT", "ATT"}, {"family8", 31, 31, 3, "USR", "USR"},
      {"family9", 7, 7, 3, "PCT", "PCT"},   {"family10", 13, 13, 1, "C01", "C01"},
      {"fax", 98, 98, 2, "FAX", "FAX"},
  };
  for (const Row& r : rows) {
    // Names the row in any failure message, since all rows run through the same assertions.
    SCOPED_TRACE(std::string(r.personality) + " model " + std::to_string(r.model));
    kovtest::TempRoot root;
    e2e::SimLine sim(4, r.personality, r.model);
    ASSERT_TRUE(sim.ctl().connected()) << sim.log();
    // The link exists only once the simulator line is up, and the COM number here must match
    // comport and the port check below.
    root.write("platform.ini", "[COMM]\nCOM1=" + sim.link() + "\n");
    SetupState s;
    ASSERT_EQ(INS_open(&s.ctx), 0);
    s.comport = 1;
    s.whichprogram = 5;
    EXPECT_EQ(INS_checkport(&s, 1), 0);
    EXPECT_EQ(INS_modem(&s), 0);
    EXPECT_EQ(s.vendor, r.vendor);
    EXPECT_EQ(s.modemkind, r.kind);
    // The variant has no column of its own; it is tested only through these two lookups.
    EXPECT_EQ(INS_filecode(s.vendor, s.variant), r.file);
    EXPECT_EQ(INS_familycode(s.vendor, s.variant), r.family);
    INS_close(s.ctx);
  }
}

// A modem that stays silent at AT (REFUSE, here on a personality without
// voice) is no modem; answering again, it is found.
TEST(SetupDetection, AModemSilentAtAtIsNoModem) {
  kovtest::TempRoot root;
  e2e::SimLine sim(4, "fax");
  ASSERT_TRUE(sim.ctl().connected()) << sim.log();
  root.write("platform.ini", "[COMM]\nCOM3=" + sim.link() + "\n");
  ASSERT_TRUE(sim.ctl().ok("REFUSE AT silent"));
  SetupState s;
  ASSERT_EQ(INS_open(&s.ctx), 0);
  s.comport = 3;
  s.whichprogram = 5;
  EXPECT_EQ(INS_checkport(&s, 3), SETERR_NOMODEM);
  EXPECT_EQ(INS_modem(&s), SETERR_NOMODEM);
  ASSERT_TRUE(sim.ctl().ok("REFUSE AT off"));
  // Reuses the same state and context, so the failed attempts above must leave nothing that blocks
  // a later detection.
  EXPECT_EQ(INS_modem(&s), 0);
  EXPECT_EQ(s.vendor, 98);
  INS_close(s.ctx);
}

}  // namespace
