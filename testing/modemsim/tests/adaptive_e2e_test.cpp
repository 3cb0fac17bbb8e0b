// The data/fax family on a raw pty: no voice commands, caller ID in its own form, and
// the adaptive answer that hands a fax caller to Class 1 ("FAX") or Class 2 (+FCON)
// and a data caller to class 0 ("DATA", CONNECT).
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::Dte;
using e2e::SimLine;
using modemsim::ControlClient;

struct Case {
  const char* name;
  bool fax_caller;
  std::vector<std::string> setup;  // after ATE0
  std::vector<std::string> replies;  // after ATA, in this order
  const char* fclass;                 // the class the call ends up in
  const char* personality = "family2";
  const char* ring = "NMBR=5550100\r\n";  // what the DTE sees of the ring
};

class Adaptive : public ::testing::TestWithParam<Case> {};

TEST_P(Adaptive, AnswersAndTellsFaxFromData) {
  const Case& c = GetParam();
  SimLine line(4, c.personality);
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  if (c.fax_caller) {
    std::string tif = line.dir() + "/page.tif";
    ASSERT_TRUE(e2e::write_fax_tiff(e2e::make_page(100), tif));
    ASSERT_TRUE(line.ctl().ok("FAXSEND " + tif));
  }
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  for (const std::string& s : c.setup) ASSERT_TRUE(dte.command(s, "OK\r\n")) << s << ": " << dte.got();
  dte.clear();
  ASSERT_TRUE(line.ctl().ok("RING 5550100"));
  ASSERT_TRUE(dte.expect(c.ring, 5000)) << dte.got();
  dte.clear();
  dte.write("ATA\r");
  size_t at = 0;
  for (const std::string& r : c.replies) {
    ASSERT_TRUE(dte.expect(r, 20000)) << r << " in " << dte.got();
    size_t p = dte.got().find(r);
    EXPECT_GE(p, at) << r << " out of order in " << dte.got();
    at = p;
  }
  EXPECT_EQ(ControlClient::field(line.ctl().request("STATUS"), "class"), c.fclass);
}

const Case kCases[] = {
    {"class1_fax", true, {"AT+VCID=1", "AT+FCLASS=1", "AT+FAE=1", "AT+FCLASS=0"}, {"FAX\r\n", "CONNECT\r\n"}, "1"},
    {"class2_fax", true, {"AT+VCID=1", "AT+FCLASS=2", "AT+FAA=1", "AT+FCLASS=0"}, {"+FCON\r\n"}, "2"},
    {"class1_data", false, {"AT+VCID=1", "AT+FCLASS=1", "AT+FAE=1", "AT+FCLASS=0"}, {"DATA\r\n", "CONNECT\r\n"}, "0"},
    {"class2_data", false, {"AT+VCID=1", "AT+FCLASS=2", "AT+FAA=1", "AT+FCLASS=0"}, {"CONNECT\r\n"}, "0"},
};

INSTANTIATE_TEST_SUITE_P(Family2, Adaptive, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The IS-101 voice families answer adaptively from class 1 or 2 (the class
// chosen after +FAE=1 or +FAA=1): "FAX" then the class answers, or "DATA"
// and class 0 answers.
const Case kIs101Cases[] = {
    {"family10_class1_fax", true, {"AT+FCLASS=8", "AT+FAE=1", "AT+FCLASS=1"}, {"FAX\r\n", "CONNECT\r\n"}, "1",
     "family10", "RING\r\n"},
    {"family10_class2_fax", true, {"AT+FCLASS=8", "AT+FAA=1", "AT+FCLASS=2"}, {"FAX\r\n", "+FCON\r\n"}, "2",
     "family10", "RING\r\n"},
    {"family7_class1_data", false, {"AT+FCLASS=8", "AT+FAE=1", "AT+FCLASS=1"}, {"DATA\r\n", "CONNECT\r\n"}, "0",
     "family7", "RING\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Is101, Adaptive, ::testing::ValuesIn(kIs101Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Family2, HasNoVoice) {
  SimLine line(4, "family2");
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  Dte dte(line.link());
  ASSERT_TRUE(dte.command("ATE0", "OK\r\n"));
  EXPECT_TRUE(dte.command("AT+FCLASS=?", "0,1,2\r\n"));
  EXPECT_TRUE(dte.command("AT#CLS=8", "ERROR\r\n"));
  EXPECT_TRUE(dte.command("AT+FCLASS=8", "ERROR\r\n"));
  EXPECT_TRUE(dte.command("AT+FAE=?", "0,1\r\n"));
  EXPECT_EQ(line.ctl().request("SCRIPT fax").rfind("ERR", 0), 0u);
}

}  // namespace
