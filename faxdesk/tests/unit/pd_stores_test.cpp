// The recipients list and the five last-dialled numbers.
#include "pd_desk_fixture.h"

#include <cstring>

namespace {

using pdtest::Desk;

// Reads the five slots, newest first, through consecutive parameter numbers from PD_REDIAL1 and
// joins each as name;number, the form the INI keys use. The buffers hold 30 characters and the
// NUL.
std::vector<std::string> slots() {
  std::vector<std::string> out;
  for (SHORT i = 1; i <= 5; ++i) {
    char number[31], name[31];
    PD_getalastnumber(0, 0, static_cast<WORD>(PD_REDIAL1 + i - 1), number, name);
    out.push_back(std::string(name) + ";" + number);
  }
  return out;
}

TEST_F(Desk, LastNumbersMoveToTheTopAndDropTheOldest) {
  write("DATA/OMDESK.INI", general +
                               "[FAX OPERATION]\r\nLASTFAXNUMBER1=A;1\r\nLASTFAXNUMBER2=B;2\r\nLASTFAXNUMBER3=C;3\r\n"
                               "LASTFAXNUMBER4=D;x;4\r\nLASTFAXNUMBER5=" +
                               std::string(35, 'N') + ";5\r\n");
  ASSERT_EQ(PD_open(ctx), 0);
  EXPECT_EQ(slots(), (std::vector<std::string>{"A;1", "B;2", "C;3", "D;x;4", std::string(30, 'N') + ";5"}));
  // The name matches C regardless of case, so that entry is replaced and moved up; only slots 1
  // and 2 shift down and slot 5 stays.
  ASSERT_EQ(PD_storelastnumber(ctx, "c", "33"), 0);  // in slot 3, new number
  EXPECT_EQ(slots(), (std::vector<std::string>{"c;33", "A;1", "B;2", "D;x;4", std::string(30, 'N') + ";5"}));
  ASSERT_EQ(PD_storelastnumber(ctx, "E", "5"), 0);  // new: drops slot 5
  EXPECT_EQ(slots(), (std::vector<std::string>{"E;5", "c;33", "A;1", "B;2", "D;x;4"}));
  // With no name given, the number finds B;2 in slot 4. The entry moves to the top and its name is
  // lost.
  ASSERT_EQ(PD_storelastnumber(ctx, "", "2"), 0);  // by number
  EXPECT_EQ(slots(), (std::vector<std::string>{";2", "E;5", "c;33", "A;1", "D;x;4"}));
  char other[31] = "";
  // The finders return the slot counted from 1 and fill in the other half of the entry; 0 means
  // not found.
  EXPECT_EQ(PD_findnameinlastnumbers(ctx, "a", other), 4);
  EXPECT_STREQ(other, "1");
  EXPECT_EQ(PD_findnumberinlastnumbers(ctx, "33", other), 3);
  EXPECT_STREQ(other, "c");
  EXPECT_EQ(PD_findnumberinlastnumbers(ctx, "", other), 0);
  ASSERT_EQ(PD_close(ctx), 0);
  const std::string ini = read("DATA/OMDESK.INI");
  EXPECT_NE(ini.find("LASTFAXNUMBER1=;2"), std::string::npos);
  EXPECT_NE(ini.find("LASTFAXNUMBER5=D;x;4"), std::string::npos);
}

TEST_F(Desk, RecipientsAreUniqueAndReadInOrder) {
  ASSERT_EQ(PD_open(ctx), 0);
  UTLIST* l = PD_phonelist(ctx);
  ASSERT_EQ(PD_addentrytolist(ctx, " 555 1 ", "Ann", "Co", "", l), 0);
  // A duplicate is skipped yet reported as success, and the first entry stays as it was, company
  // included. The blank number below is treated the same way, so only the item count reveals
  // either.
  ASSERT_EQ(PD_addentrytolist(ctx, "555 1", "ANN", "", "", l), 0);  // same name and number
  ASSERT_EQ(PD_addentrytolist(ctx, "555 2", "Ann", "", "", l), 0);
  ASSERT_EQ(PD_addentrytolist(ctx, "  ", "Bob", "", "", l), 0);     // no number
  EXPECT_EQ(UT_getitemcount(ctx, l), 2);
  PDENTRY e{};
  // Starts at neither 0 nor 1, so the test sees that PD_getphone sets it.
  SHORT none = 9;
  ASSERT_EQ(PD_getphone(ctx, &e, &none), 0);
  EXPECT_EQ(none, 0);
  EXPECT_STREQ(e.fax, "555 1");
  EXPECT_STREQ(e.company, "Co");
  ASSERT_EQ(PD_getphone(ctx, &e, &none), 0);
  EXPECT_STREQ(e.fax, "555 2");
  // Reading past the last entry is no error: none becomes 1 and e keeps the entry read before.
  ASSERT_EQ(PD_getphone(ctx, &e, &none), 0);
  EXPECT_EQ(none, 1);
  EXPECT_STREQ(e.fax, "555 2");
  PD_clearphonelist(ctx);
  EXPECT_EQ(UT_getitemcount(ctx, l), 0);
}

}  // namespace
