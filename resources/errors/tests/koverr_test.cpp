// KOVERR: every number of the suite's error table has its text, the texts
// that other parts quote are exact, and the numbers the project added stay.
#include "win32.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The table's numbers, as ranges.
const char kNumbers[] =
    "3101, 3901-3907, 5100, 5510, 5511, 5620, 5711, 5830, 5860, 5862, 5863, 5865, 5866, 5868, 5870-5876, 5879-5881, 8100-8125, 8130, 8131, 8140-8143, 13000-13002, 13010-13021, 13023, 13071-13076, 13101-13105, 13180, 13181, 13513-13519, 13541-13547, 13563, 13771, 13782, 13783, 13793-13797, 13821, 13822, 13831-13833, 13871-13873, 13914, 13915, 13917, 13918, 13920, 13921, 13932, 13975, 13990-13993, 19111, 19112, 19220, 19221, 20111, 20112, 20201, 20202, 20211-20222, 20231-20233, 20235, 20236, 20251-20254, 20256, 20261, 20270, 20271, 20310, 20410, 20450, 20800, 20801, 20811-20824, 20910-20915, 23115-23119, 23131, 25120, 25210, 25211, 25221-25223, 25231, 25240, 25310, 25311, 25313, 25410, 25422, 25431-25434, 25512-25517, 25521, 25541-25544, 25551, 25552, 25560-25563, 25565, 25610, 28511, 28601, 28711, 28712, 28811-28815, 28817, 28910-28912, 29100, 29301, 29310-29312, 29319, 29320, 29330, 29350, 29420, 29421, 29423, 29550, 34111-34113, 34115, 34117, 34118, 34401, 34901, 45100-45111, 45201, 45202, 45301-45303, 45310-45312, 45401, 45501-45509, 45601, 45602, 45651, 45701-45717, 47100, 47101, 47103, 47112-47114, 47151, 47200-47203, 47601-47605, 47610, 47611, 47701-47703, 47710, 47800, 47801, 47810-47814, 47901, 48130, 48131, 48140, 48150-48160, 48201-48205, 48212, 48214, 48250-48252, 48261, 48300, 48301, 48320, 48400, 48401, 48500, 48520-48524, 48526, 48561, 48600, 48620-48623, 48701, 48801, 48802, 49901-49905, 50901, 50930-50932, 50940, 52111, 52112, 52171, 52311-52314, 52411, 52511-52516, 52611, 52612, 52711-52723, 52725, 52900, 52914, 52915, 55111, 55121, 55203-55210, 55212-55214, 55220, 55310, 55410-55412";

std::vector<int> numbers() {
  // Walks the list part by part and returns the numbers in the order written, each range spelled
  // out: "3901-3907" becomes seven entries, 3901 to 3907 with both ends.
  std::vector<int> out;
  std::stringstream ss(kNumbers);
  for (std::string part; std::getline(ss, part, ',');) {
    int a = 0, b = 0;
    // The range form has to be tried first. A single number such as "3101" fills only a, so this
    // scan returns 1 and the second scan takes it. The leading blank in the formats skips the
    // space after each comma.
    if (std::sscanf(part.c_str(), " %d-%d", &a, &b) == 2)
      for (int n = a; n <= b; ++n) out.push_back(n);
    else if (std::sscanf(part.c_str(), " %d", &a) == 1)
      out.push_back(a);
  }
  return out;
}

// Returns an empty string when the library has no text for n, since LoadString then gives length
// 0; the tests below rely on that to tell a missing number. A text longer than 511 characters
// would come back cut.
std::string text(HMODULE lib, int n) {
  char buf[512] = "";
  int len = LoadString(lib, static_cast<UINT>(n), buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(len > 0 ? len : 0));
}

class Koverr : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use lib_ without checking
  // it.
  void SetUp() override { ASSERT_NE(lib_ = LoadLibrary("KOVERR.DLL"), 0u); }
  void TearDown() override { FreeLibrary(lib_); }
  HMODULE lib_ = 0;
};

TEST_F(Koverr, EveryNumberOfTheTableHasAText) {
  auto all = numbers();
  // The total guards the list itself: a range mistyped or dropped while editing kNumbers shows up
  // here, even if each number left still has its text.
  EXPECT_EQ(all.size(), 455u);
  for (int n : all) EXPECT_FALSE(text(lib_, n).empty()) << n;
  // These two are not in kNumbers, so they do not count towards the 455.
  for (int n : {13998, 52613}) EXPECT_FALSE(text(lib_, n).empty()) << n;  // added by the project
  // A number outside the table must stay without text.
  EXPECT_TRUE(text(lib_, 5112).empty());
}

TEST_F(Koverr, QuotedTexts) {
  struct Case {
    int n;
    const char* text;
  } cases[] = {{13000, "User abort"},           {13001, "Option out of range"},
               {13002, "General system error"}, {13020, "Undocumented error"},
               {13071, "Cannot create dialog box"}, {13075, "No register"},
               {13796, "Cannot Load String"},   {13797, "Failed to find library"},
               {47101, "No input from user"},   {47800, "Cannot reset modem"},
               {5711, "Supports Fax : "},       {20800, "No REPORT.INI file found"}};
  // The whole string is compared, so the blank that ends "Supports Fax : " counts too.
  for (const auto& c : cases) EXPECT_EQ(text(lib_, c.n), c.text) << c.n;
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // the prefix.
  for (int n : {13513, 13544, 13914, 19220, 19221, 28601, 29310, 34401, 52714})
    EXPECT_EQ(text(lib_, n).rfind("- ", 0), 0u) << n;
  for (int n : {5860, 5868, 5870, 5881}) EXPECT_EQ(text(lib_, n).rfind("Cannot load program - ", 0), 0u) << n;
  // Compared with each other rather than with a literal: the wording may change, but both numbers
  // of a pair must change together.
  EXPECT_EQ(text(lib_, 8111), text(lib_, 8119));
  EXPECT_EQ(text(lib_, 8121), text(lib_, 8125));
}

}  // namespace
