// The phone book through its exports: the file it uses, entries, groups,
// the caller-ID lookup, and damaged files that must give 20450 untouched.
#include "pd_fixture.h"

#include <algorithm>

namespace {

using pdtest::entry;

class PhoneBook : public pdtest::Book {};

TEST_F(PhoneBook, PathDefaultsToPersonalPbkAndIsKeptInTheIni) {
  // The buffer takes a path and its terminating zero; the checks below read it back after each
  // lookup.
  char path[80];
  ASSERT_EQ(PD_getphonebookpath(ctx, path), 0);
  EXPECT_STREQ(path, "C:\\ORMENTEL\\DATA\\personal.pbk");
  // The first lookup does more than answer: it also writes the default path into the INI, so the
  // key exists from then on.
  EXPECT_NE(read("DATA/OMDESK.INI").find("PHONE BOOK=C:\\ORMENTEL\\DATA\\personal.pbk"), std::string::npos);
  // Kept: a changed INI is not read again.
  write("DATA/OMDESK.INI", "[FAX OPERATION]\r\nPHONE BOOK=C:\\OTHER.PBK\r\n");
  ASSERT_EQ(PD_getphonebookpath(ctx, path), 0);
  EXPECT_STREQ(path, "C:\\ORMENTEL\\DATA\\personal.pbk");
  // Dropping the kept path makes the next lookup read the INI again, and only then does OTHER.PBK
  // show.
  PD_forgetphonebookpath();
  ASSERT_EQ(PD_getphonebookpath(ctx, path), 0);
  EXPECT_STREQ(path, "C:\\OTHER.PBK");
  // The missing-key marker counts as absent.
  PD_forgetphonebookpath();
  write("DATA/OMDESK.INI", "[FAX OPERATION]\r\nPHONE BOOK=@#$%\r\n");
  ASSERT_EQ(PD_getphonebookpath(ctx, path), 0);
  EXPECT_STREQ(path, "C:\\ORMENTEL\\DATA\\personal.pbk");
}

TEST_F(PhoneBook, MissingFileIsCreatedEmpty) {
  char name[31];
  // found starts at 1 so that the 0 checked below must have been written by the call. An empty
  // book is no error: the result is 0 and found tells the difference.
  SHORT found = 1;
  ASSERT_EQ(PD_getfirstname(ctx, name, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(PD_epilog(ctx), 0);
  // A new book is four blocks of 1024 bytes: the control block and three more.
  EXPECT_EQ(read("DATA/personal.pbk").size(), 4096u);
  SHORT mode = 0;
  PDENTRY e{};
  EXPECT_EQ(PD_cidnumbertorec(ctx, "123", &mode, &e), 0);
  // A lookup without a match still returns 0; mode -1 is what says that nothing was found.
  EXPECT_EQ(mode, -1);
}

TEST_F(PhoneBook, AddReplacesTheDataOfAnExistingName) {
  ASSERT_EQ(add(entry("Miller", "111", "222", "Old Co")), 0);
  ASSERT_EQ(add(entry("Adams", "333")), 0);
  // The name is the key, so this overwrites the first Miller instead of adding a second one. The
  // data is replaced as a whole, not merged: the empty voice number wipes out 222.
  ASSERT_EQ(add(entry("Miller", "999", "", "New Co")), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Adams", "Miller"}));
  // The plain entry of a name shows up in its group list as a single blank; real groups come on
  // top of that.
  EXPECT_EQ(groups_of("Miller"), (std::vector<std::string>{" "}));
  PDENTRY e = byname("Miller");
  EXPECT_STREQ(e.fax, "999");
  EXPECT_STREQ(e.voice, "");
  EXPECT_STREQ(e.company, "New Co");
  EXPECT_STREQ(e.name, "Miller");
  ULERROR rc = 0;
  byname("Nobody", &rc);
  EXPECT_EQ(rc, PDERR_NOTINBOOK);
}

TEST_F(PhoneBook, GroupsMembershipsAndTheirScans) {
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(add(entry("Bob", "2")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "Sales"), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "Board"), 0);
  ASSERT_EQ(PD_addmember(ctx, "Bob", "Sales"), 0);
  // An empty name creates a group without members. Its member scan then gives one empty name, as
  // checked below for Empty.
  ASSERT_EQ(PD_addmember(ctx, "", "Empty"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"}));  // listed once each
  // The groups of a name come in the order the memberships were added, Sales before Board, while
  // the scan of groups further down comes sorted by name.
  EXPECT_EQ(groups_of("Ann"), (std::vector<std::string>{" ", "Sales", "Board"}));
  EXPECT_EQ(members_of("Sales"), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(members_of("Empty"), (std::vector<std::string>{""}));
  std::vector<std::string> groups;
  char g[31];
  SHORT found = 0;
  for (ULERROR rc = PD_getfirstgroup(ctx, g, &found); rc == 0 && found; rc = PD_getnextgroup(ctx, g, &found))
    groups.emplace_back(g);
  PD_epilog(ctx);
  EXPECT_EQ(groups, (std::vector<std::string>{"Board", "Empty", "Sales"}));
  // Refusals.
  EXPECT_EQ(PD_addmember(ctx, "Ann", "Sales"), PDERR_DUPLICATE);
  EXPECT_EQ(PD_addmember(ctx, "", "Sales"), PDERR_DUPLICATE);
  // Joining a group that exists needs a name already in the book; the next line shows that a group
  // not yet there takes an unknown one.
  EXPECT_EQ(PD_addmember(ctx, "Nobody", "Sales"), PDERR_NOTINBOOK);
  EXPECT_EQ(PD_addmember(ctx, "Nobody", "New"), 0);  // a new group needs no entry
  // Members as entries skip the group head.
  PDENTRY e{};
  ASSERT_EQ(PD_getfirstmemberentry(ctx, "Sales", &e, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(e.name, "Ann");
  EXPECT_STREQ(e.fax, "1");
  ASSERT_EQ(PD_getnextmemberentry(ctx, "Sales", &e, &found), 0);
  EXPECT_STREQ(e.name, "Bob");
  ASSERT_EQ(PD_getnextmemberentry(ctx, "Sales", &e, &found), 0);
  EXPECT_EQ(found, 0);
  PD_epilog(ctx);
  // Removing.
  ASSERT_EQ(PD_removemember(ctx, "Ann", "Sales"), 0);
  EXPECT_EQ(members_of("Sales"), (std::vector<std::string>{"Bob"}));
  // Ann left Sales above, so Board is the membership taken away here. The plain entry is no
  // membership and stays.
  ASSERT_EQ(PD_removenamefromgroups(ctx, "Ann"), 0);
  EXPECT_EQ(groups_of("Ann"), (std::vector<std::string>{" "}));
  ASSERT_EQ(PD_deletegroup(ctx, "Sales"), 0);
  // The result waits in rc because PD_epilog follows even a scan whose first call failed.
  ULERROR rc = PD_getfirstmember(ctx, "Sales", g, &found);
  PD_epilog(ctx);
  EXPECT_EQ(rc, PDERR_NOTINBOOK);
  EXPECT_EQ(PD_deletegroup(ctx, "Sales"), PDERR_NOTINBOOK);
}

TEST_F(PhoneBook, UpdateReachesEveryRecordOfTheNameAndDeleteOnlyThePlainEntry) {
  ASSERT_EQ(PD_addmember(ctx, "Carl", "First"), 0);  // lowest number: a membership
  ASSERT_EQ(add(entry("Carl", "5")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Carl", "Second"), 0);
  PDENTRY n = entry("Carl", "77", "88");
  char info[PDINFO_SIZE];
  PD_entrytoinfo(ctx, &n, info);
  ASSERT_EQ(PD_updatephone(ctx, "Carl", info), 0);
  PDENTRY e{};
  SHORT found = 0;
  int records = 0;
  // This scan goes record by record, not name by name, so Carl is met three times: in First, as
  // the plain entry and in Second.
  for (ULERROR rc = PD_getfirstpbrec(ctx, &e, &found); rc == 0 && found; rc = PD_getnextpbrec(ctx, &e, &found)) {
    records++;
    EXPECT_STREQ(e.fax, "77");
    EXPECT_STREQ(e.voice, "88");
  }
  PD_epilog(ctx);
  EXPECT_EQ(records, 3);
  EXPECT_EQ(PD_updatephone(ctx, "Nobody", info), PDERR_NOTINBOOK);
  ASSERT_EQ(PD_deletephone(ctx, "Carl"), 0);
  // The second delete finds no plain entry any more; the two memberships that are left do not
  // count as one.
  EXPECT_EQ(PD_deletephone(ctx, "Carl"), PDERR_NOTINBOOK);
  EXPECT_EQ(names(), (std::vector<std::string>{"Carl"}));  // the memberships stay
  auto groups = groups_of("Carl");  // updates moved the records: any order
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::string>{"First", "Second"}));
}

TEST_F(PhoneBook, StrcmpIgnoresOuterBlanksButNotCase) {
  // The sign must be exactly -1, 0 or 1. The \xE9 case needs bytes compared as unsigned: 0xE9 is
  // 233 and sorts after z, which is 122, but as a signed char it would be -23 and sort before it.
  struct Case { const char* a; const char* b; int sign; } cases[] = {
      {"Ann ", " Ann", 0}, {"Ann", "ann", -1}, {"", "   ", 0}, {"Ann", "Anne", -1},
      {"\xE9", "z", 1}, {"B", "A", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(PD_strcmp(c.a, c.b), c.sign) << c.a << "|" << c.b;
}

TEST_F(PhoneBook, CallerIdFindsTheFirstNameWithTheNumber) {
  ASSERT_EQ(add(entry("Zeta", "555-1", "")), 0);
  ASSERT_EQ(add(entry("Alpha", "", "555-1")), 0);
  ASSERT_EQ(add(entry("Mid", " 4711 ", "1-800-FAX", "", "", "D77")), 0);
  ASSERT_EQ(add(entry("Inner", "12 34")), 0);
  // mode names the field that matched: 0 the voice number, 1 the fax number, 2 the last field
  // given to entry, such as D77, and -1 none.
  struct Case { const char* number; SHORT mode; const char* name; } cases[] = {
      {"555-1", 0, "Alpha"},      // voice of Alpha sorts before fax of Zeta
      {"4711", 1, "Mid"},         // padding blanks are gone
      {"1-800-fax", 0, "Mid"},    // letters match in any case
      {"d77", 2, "Mid"},
      {"1234", -1, ""},           // an inner blank must match as stored
      {"999", -1, ""},
  };
  for (const Case& c : cases) {
    // 9 is none of the expected modes, so a lookup that leaves mode unset fails the check.
    SHORT mode = 9;
    PDENTRY e{};
    ASSERT_EQ(PD_cidnumbertorec(ctx, c.number, &mode, &e), 0);
    EXPECT_EQ(mode, c.mode) << c.number;
    if (c.mode >= 0) {
      EXPECT_STREQ(e.name, c.name) << c.number;
    }
    PDBOOKSTATE* s = PD_bookstate();
    EXPECT_EQ(s->open, 0) << "the book is closed after the lookup";
  }
  SHORT found = 0;
  PDENTRY e{};
  // With the book closed there is no scan to continue, and that is an error, not a quiet end with
  // found 0.
  EXPECT_EQ(PD_getnextpbrec(ctx, &e, &found), ULERR_SYSTEM);
}

// A book with a few entries whose bytes the damage cases change.
class DamagedBook : public pdtest::Book {
 protected:
  void make() {
    keep_file = false;
    for (int i = 0; i < 40; i++) {
      char name[31];
      std::snprintf(name, sizeof name, "Name %02d", i);
      ASSERT_EQ(add(entry(name, "100", "200")), 0);
    }
    // The book is closed before its bytes are copied, so good is the file as it stands between
    // uses.
    PD_close(ctx);
    good = read("DATA/personal.pbk");
  }
  // The walk of the caller-ID lookup meets every record; a change of the
  // name whose records are damaged meets the damage too. Neither writes.
  void expect_corrupt(const std::string& bad, const char* what, const char* name = "Name 00") {
    write("DATA/personal.pbk", bad);
    SHORT mode = 0;
    PDENTRY e{};
    // No entry has the number none, so no match can end the walk before it reaches the damage.
    EXPECT_EQ(PD_cidnumbertorec(ctx, "none", &mode, &e), PDERR_CORRUPT) << what;
    EXPECT_EQ(add(entry(name, "1")), PDERR_CORRUPT) << what;
    PDPHONEREC r{};
    EXPECT_EQ(PD_nametophone(ctx, name, r.text), PDERR_CORRUPT) << what;
    PD_epilog(ctx);
    // Comparing inside EXPECT_TRUE keeps a failure to the case's label instead of printing two
    // whole files.
    EXPECT_TRUE(read("DATA/personal.pbk") == bad) << what;
    PD_close(ctx);
  }
  std::string good;
};

TEST_F(DamagedBook, DamagedFilesGive20450AndAreNeitherWrittenNorCreatedOver) {
  make();
  std::string bad = good;
  bad[6] = 'x';  // a letter of the control record
  expect_corrupt(bad, "letters");
  expect_corrupt(good.substr(0, 20), "short file");
  // 3000 bytes hold two whole blocks (2048) and part of a third, so the control record is intact
  // but blocks it counts are gone.
  expect_corrupt(good.substr(0, 3000), "blocks missing");
  bad = good;
  bad[1024 + 2] = static_cast<char>(200);  // entry count of node 0
  expect_corrupt(bad, "count");
  // A changed byte inside a stored record fails its checksum.
  bad = good;
  // The record checksum weighs the last bytes of a record most: the text's
  // last blank is changed.
  std::size_t at = bad.find(std::string("Name 39\0\x01\0 \0\x02\0", 14));
  // The search starts at the record of Name 39, so the blank found belongs to it or follows it.
  // Both patterns contain zero bytes and need their explicit lengths. If the first search fails,
  // at is npos and this one fails too, so the single check below covers both.
  at = bad.find(std::string(" \0\xFF\xFF", 4), at);
  ASSERT_NE(at, std::string::npos);
  bad[at] = 'x';
  expect_corrupt(bad, "record checksum", "Name 39");
}

TEST_F(DamagedBook, RunningOutOfNodesGives20450AndKeepsTheBookReadable) {
  make();
  std::string bad = good;
  // The size has to agree with the header set below: one control block and 32767 others, 1024
  // bytes each, make 32 MB.
  bad.resize(static_cast<std::size_t>(32767 + 1) * 1024, '\0');
  // The numbers are stored low byte first: FE 7F is 0x7FFE, or 32766, and FF 7F is 0x7FFF, or
  // 32767, the largest signed 16-bit value.
  bad[13] = static_cast<char>(0xFE);  // next node 32766
  bad[14] = 0x7F;
  bad[21] = static_cast<char>(0xFF);  // blocks present 32767
  bad[22] = 0x7F;
  write("DATA/personal.pbk", bad);
  ULERROR rc = 0;
  int added = 0;
  for (int i = 0; i < 100 && rc == 0; i++) {
    char name[31];
    std::snprintf(name, sizeof name, "More %02d", i);
    rc = add(entry(name, "1"));
    if (rc == 0) added++;
  }
  EXPECT_EQ(rc, PDERR_CORRUPT);
  // The refused entry must leave no trace: the list holds the 40 first names and exactly those
  // whose add returned 0.
  EXPECT_EQ(names().size(), static_cast<std::size_t>(40 + added));
}

}  // namespace

namespace {

TEST_F(PhoneBook, SplittingADialStringTracesNoCallingCardCodes) {
  SHORT on = 1, off = 0;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_TRACEFLAG, &on), 0);
  // PD_decodephonenum can write 255 characters and a zero into each of the three buffers, hence
  // 256.
  char p[256], s[256], n[256];
  ASSERT_EQ(PD_decodephonenum(ctx, "9ACCESS77|4711|ACCOUNT88", p, s, n), 0);
  std::string trace = read("DATA/KOVIPS.DEB");
  ASSERT_EQ(UL_setparm(ctx, ULPARM_TRACEFLAG, &off), 0);
  // Finding the number proves that tracing was on; without it the two absences checked next would
  // mean nothing.
  EXPECT_NE(trace.find("4711"), std::string::npos);
  EXPECT_EQ(trace.find("ACCESS77"), std::string::npos);
  EXPECT_EQ(trace.find("ACCOUNT88"), std::string::npos);
  EXPECT_STREQ(p, "9ACCESS77");
  EXPECT_STREQ(s, "ACCOUNT88");
}

}  // namespace
