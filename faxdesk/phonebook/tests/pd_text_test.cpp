// The phone book's text pieces: entry conversions, field counts, the phone
// number rule and dial strings.
#include "pd_fixture.h"

namespace {

using pdtest::entry;

// Checks the conversions between entries, fixed-column text and dial strings, mostly as tables of
// input and expected result. The calls that take a context get 0, so no installation is set up
// here. Only the dial strings depend on shared state, the settings behind PD_settings, which their
// test resets for every case and again at the end.
TEST(Entries, ConversionsStripCutAndPadEveryField) {
  PDENTRY e = entry("Name", " 123 ", "456", "  Big Co  ", std::string(90, 'r').c_str());
  std::snprintf(e.pager, sizeof e.pager, "%s", "p");
  char info[PDINFO_SIZE];
  ASSERT_EQ(PD_entrytoinfo(0, &e, info), 0);
  // The text is taken by its length, as it consists of blank-padded columns; the last checks add
  // up to 380 + 280 = 660 characters.
  std::string text(info, PDINFO_SIZE);
  EXPECT_EQ(text.substr(0, 30), "123" + std::string(27, ' '));
  EXPECT_EQ(text.substr(30, 30), "456" + std::string(27, ' '));
  EXPECT_EQ(text.substr(90, 30), "p" + std::string(29, ' '));
  EXPECT_EQ(text.substr(120, 60), "Big Co" + std::string(54, ' '));
  EXPECT_EQ(text.substr(300, 80), std::string(80, 'r'));
  EXPECT_EQ(text.substr(380), std::string(280, ' '));
  PDENTRY back{};
  ASSERT_EQ(PD_infotoentry(0, info, &back), 0);
  // The name is not part of the info text, so the way back leaves it empty.
  EXPECT_STREQ(back.name, "");
  EXPECT_STREQ(back.fax, "123");
  EXPECT_STREQ(back.voice, "456");
  EXPECT_STREQ(back.company, "Big Co");
  EXPECT_EQ(std::string(back.remark), std::string(80, 'r'));
  EXPECT_STREQ(back.pager, "p");
}

TEST(Entries, FieldCount) {
  PDENTRY e{};
  EXPECT_EQ(PD_entryfieldcount(0, &e), 0);
  e = entry("Only");
  EXPECT_EQ(PD_entryfieldcount(0, &e), 1);
  // The name counts as a field too, which makes six.
  e = entry("A", "1", "2", "C", "R", "D");
  EXPECT_EQ(PD_entryfieldcount(0, &e), 6);
}

TEST(PhoneNumbers, CheckCodes) {
  // Thirty characters pass and 31 give code 2. Letters are refused at the start, as in "FAX", but
  // pass further on, as in "1-800-FAX".
  struct Case { std::string number; SHORT code; } cases[] = {
      {"", 1}, {std::string(30, '1'), 0}, {std::string(31, '1'), 2}, {"FAX", 3},
      {"1-800-FAX", 0}, {"   ", 0}, {"\xC4rger", 3}, {"+49 (30) 1234", 0},
  };
  for (const Case& c : cases) {
    // No case expects 9, so a code that was never set fails the comparison.
    SHORT code = 9;
    EXPECT_EQ(PD_checkphonenum(c.number.c_str(), &code), 0);
    EXPECT_EQ(code, c.code) << "[" << c.number << "]";
  }
}

TEST(PhoneNumbers, DialStringsAroundTheNumber) {
  PDSETTINGS& s = *PD_settings();
  // A separator of 0 stands for '|'. A bare number gets no separators, but a prefix, a suffix or
  // the card being on brings both. The card's codes go before or after the number by their flags:
  // access before and account after gives "AC|4711|ACC". With the card off, as in the last case,
  // they are left out.
  struct Case {
    LONG card;
    const char* access;
    LONG accessbefore;
    const char* account;
    LONG accountbefore;
    const char* prefix;
    const char* suffix;
    char sep;
    const char* want;
  } cases[] = {
      {0, "", 0, "", 0, "", "", 0, "4711"},
      {0, "", 0, "", 0, "9", "", 0, "9|4711|"},
      {0, "", 0, "", 0, "", "W", 0, "|4711|W"},
      {1, "", 0, "", 0, "", "", 0, "|4711|"},
      {1, "AC", 0, "ACC", 0, "9", "S", 0, "9|4711|ACACCS"},
      {1, "AC", 1, "ACC", 1, "9", "", 0, "9ACACC|4711|"},
      {1, "AC", 1, "ACC", 0, "", "", 0, "AC|4711|ACC"},
      {0, "AC", 1, "", 0, "9", "", ' ', "9 4711 "},
  };
  for (const Case& c : cases) {
    s = PDSETTINGS{};
    s.cardon = c.card;
    std::snprintf(s.accesscode, sizeof s.accesscode, "%s", c.access);
    std::snprintf(s.account, sizeof s.account, "%s", c.account);
    s.accessbefore = c.accessbefore;
    s.accountbefore = c.accountbefore;
    char out[256];
    EXPECT_EQ(PD_encodephonenum(0, "4711", c.prefix, c.suffix, out, c.sep), 0);
    EXPECT_STREQ(out, c.want);
  }
  // The settings are shared by the whole process, so later tests must find them empty again.
  s = PDSETTINGS{};
}

TEST(PhoneNumbers, DecodeSplitsAtTheSeparators) {
  // Without a separator everything is the number; with a single one the text before it is the
  // prefix. Codes placed before the number come back as part of the prefix, as in "9ACACC".
  struct Case { const char* dial; const char* prefix; const char* number; const char* suffix; } cases[] = {
      {"9|4711|", "9", "4711", ""}, {"4711", "", "4711", ""}, {"9|4711", "9", "4711", ""},
      {"9ACACC|4711|S", "9ACACC", "4711", "S"}, {"|4711|W", "", "4711", "W"}, {"", "", "", ""},
  };
  for (const Case& c : cases) {
    char p[256], s[256], n[256];
    EXPECT_EQ(PD_decodephonenum(0, c.dial, p, s, n), 0);
    EXPECT_STREQ(p, c.prefix) << c.dial;
    EXPECT_STREQ(n, c.number) << c.dial;
    EXPECT_STREQ(s, c.suffix) << c.dial;
  }
}

}  // namespace
