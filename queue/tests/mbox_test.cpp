// Mailboxes: the new PARM.DAT, lookups by name and password, updates, the
// mailbox settings with their MBDEFAULT fallback, and a damaged file.
#include "vq_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqtest::Install;

// Checks the mailbox calls against the raw bytes of PARM.DAT as well as the values they return.
// The fixture's VQ_open makes a new file in a fresh installation before each of its tests, which
// then call the API and read the outcome back through lookups, settings, the trace or the file.
// The two MailboxFile tests do without the fixture, because they must arrange the file themselves
// before the first open.
class Mailboxes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VQ_open(in.ctx), 0); }
  void TearDown() override { VQ_close(in.ctx); }
  Install in{"[MBDEFAULT]\r\nPAGERNUMBER=111\r\nVFWDNUMBER=222\r\n[MB3]\r\nPAGERNUMBER=333\r\n"
             "PAGERNUMBER2=334\r\n[KOVFAX1]\r\nDIALRETRY=1\r\n"};
};

TEST_F(Mailboxes, NewFileHasTheManagerBox) {
  std::string file = in.read("DATA/PARM.DAT");
  ASSERT_EQ(file.size(), 70000u);
  // A record is 70 bytes: name 20, password 4, extra text 46. Here 7 + 13, 4 and 8 + 38 fill it,
  // and 70000 bytes hold boxes 0 to 999.
  std::string rec0 = std::string("Manager") + std::string(13, '\0') + std::string(4, '\0') + "John Doe" +
                     std::string(38, '\0');
  EXPECT_EQ(file.substr(0, 70), rec0);
  EXPECT_EQ(file.substr(70), std::string(70000 - 70, '\0'));
  // The outputs start at values other than the expected ones, so a call that returned 0 without
  // setting its output would be noticed.
  SHORT n = -1, need = 1, exists = 0;
  EXPECT_EQ(VQ_getnextavailmbox(in.ctx, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(VQ_passwordneed(in.ctx, 0, &need), 0);
  EXPECT_EQ(need, 0);
  EXPECT_EQ(VQ_passmailboxcheck(in.ctx, 0, &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(VQ_getmaxmboxdigits(in.ctx, &n), 0);
  EXPECT_EQ(n, 0);
}

TEST_F(Mailboxes, UpdateWritesTheRecordAndTheCache) {
  ASSERT_EQ(VQ_updatepassword(in.ctx, 15, "Sales", "0042", "555-0100"), 0);
  std::string file = in.read("DATA/PARM.DAT");
  // The password 0042 is stored as the number 42 (0x2A), low byte first; the explicit length 4
  // keeps the zero bytes a plain C string would lose. Box 15 starts at 15 * 70 = 1050.
  std::string rec15 = std::string("Sales") + std::string(15, '\0') + std::string("\x2A\0\0\0", 4) + "555-0100" +
                      std::string(38, '\0');
  EXPECT_EQ(file.substr(15 * 70, 70), rec15);
  SHORT wrong = 1, digits = 0, n = 0;
  EXPECT_EQ(VQ_passwordcheck(in.ctx, 15, "42", &wrong), 0);
  EXPECT_EQ(wrong, 0);
  // Passwords compare as numbers, so leading zeros make no difference.
  EXPECT_EQ(VQ_passwordcheck(in.ctx, 15, "00042", &wrong), 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(VQ_passwordcheck(in.ctx, 15, "43", &wrong), 0);
  EXPECT_EQ(wrong, 1);
  EXPECT_EQ(VQ_getmaxmboxdigits(in.ctx, &digits), 0);
  EXPECT_EQ(digits, 2);
  char stored[21];
  LONG password = 0;
  EXPECT_EQ(VQ_getnameinfo(in.ctx, "sales", stored, &n, &password), 0);
  EXPECT_STREQ(stored, "Sales");
  EXPECT_EQ(n, 15);
  EXPECT_EQ(password, 42);
  // A name matches in any case but only whole: a prefix of Manager is an error.
  EXPECT_EQ(VQ_getnameinfo(in.ctx, "manage", stored, &n, &password), VQERR_MBNAME);
  EXPECT_EQ(VQ_getnameinfo(in.ctx, "MANAGER", stored, &n, &password), 0);
  EXPECT_STREQ(stored, "Manager");
  EXPECT_EQ(VQ_getnameinfo(in.ctx, "", stored, &n, &password), 0);  // the lowest free box
  EXPECT_EQ(n, 1);
  MBOXINFO info;
  EXPECT_EQ(VQ_passgetmboxinfo(in.ctx, 15, &info), 0);
  EXPECT_EQ(info.password, 42);
  EXPECT_STREQ(info.extra, "555-0100");

  ASSERT_EQ(VQ_deletemailbox(in.ctx, 15), 0);
  SHORT exists = 1;
  EXPECT_EQ(VQ_passmailboxcheck(in.ctx, 15, &exists), 0);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(in.read("DATA/PARM.DAT").substr(15 * 70, 70), std::string(70, '\0'));
  EXPECT_EQ(VQ_passmailboxcheck(in.ctx, 1000, &exists), ULERR_OPTION);
}

TEST_F(Mailboxes, PasswordLookupNeverOpensABoxWithoutPassword) {
  ASSERT_EQ(VQ_updatepassword(in.ctx, 4, "Four", "", "x"), 0);
  ASSERT_EQ(VQ_updatepassword(in.ctx, 9, "Nine", "1234", "nine's phone"), 0);
  char name[21], extra[47];
  SHORT n = -1, found = 1;
  // Boxes 0 and 4 are in use without a password, so an entry that is empty, zero or no number must
  // not select either of them.
  for (const char* entry : {"", "0", "000", "abc"}) {
    EXPECT_EQ(VQ_getpasswordinfo(in.ctx, name, entry, extra, &n, &found), 0);
    EXPECT_EQ(found, 0) << entry;
  }
  EXPECT_EQ(VQ_getpasswordinfo(in.ctx, name, "01234", extra, &n, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(n, 9);
  EXPECT_STREQ(name, "Nine");
  EXPECT_STREQ(extra, "nine's phone");
}

TEST_F(Mailboxes, SettingsFallBackToTheDefaults) {
  char value[UL_INIVALUESIZE];
  EXPECT_EQ(VQ_mbgetparmstring(in.ctx, 3, 4326, value), 0);  // PAGERNUMBER
  EXPECT_STREQ(value, "333");
  EXPECT_EQ(VQ_mbgetparmstring(in.ctx, 3, 4321, value), 0);  // VFWDNUMBER from MBDEFAULT
  EXPECT_STREQ(value, "222");
  EXPECT_EQ(VQ_mbgetparmstring(in.ctx, 3, 4324, value), 0);  // in neither section
  EXPECT_STREQ(value, "");
  EXPECT_EQ(VQ_mbgetparmstringwhich(in.ctx, 3, 4326, 2, value), 0);
  EXPECT_STREQ(value, "334");
  // Box 4 has no section, and MBDEFAULT holds PAGERNUMBER but no PAGERNUMBER2, so the second
  // number stays empty instead of becoming 111.
  EXPECT_EQ(VQ_mbgetparmstringwhich(in.ctx, 4, 4326, 2, value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(VQ_mbwriteparmstring(in.ctx, 4, 4326, "444"), 0);
  EXPECT_EQ(VQ_mbgetparmstring(in.ctx, 4, 4326, value), 0);
  EXPECT_STREQ(value, "444");
}

TEST_F(Mailboxes, PasswordsNeverReachTheTrace) {
  SHORT on = 1;
  ASSERT_EQ(UL_setparm(in.ctx, ULPARM_TRACEFLAG, &on), 0);
  ASSERT_EQ(VQ_updatepassword(in.ctx, 21, "Traced", "987654", "x"), 0);
  std::string trace = in.read("DATA/KOVIPS.DEB");
  // Finding the name proves that the update was traced; otherwise the absence of the password
  // would show nothing.
  EXPECT_NE(trace.find("Traced"), std::string::npos);
  EXPECT_EQ(trace.find("987654"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(in.root.host("c/ORMENTEL/DATA/PARM.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the mailbox file is private";
}

TEST(MailboxFile, ShortFileIsRefusedAndLeftAlone) {
  Install in;
  in.write("DATA/PARM.DAT", std::string(700, '\0'));
  EXPECT_EQ(VQ_open(in.ctx), ULERR_READ);
  EXPECT_EQ(in.read("DATA/PARM.DAT"), std::string(700, '\0'));
  SHORT exists = 0;
  EXPECT_EQ(VQ_passmailboxcheck(in.ctx, 0, &exists), ULERR_SYSTEM);
  char name[21], extra[47];
  LONG password = 0;
  // Record 5 occupies bytes 350 to 419 of the 700 and can still be read, although the open failed;
  // record 50 would start at 3500, past the end.
  EXPECT_EQ(VQ_getuseridinfo(in.ctx, 5, name, &password, extra), 0);
  EXPECT_EQ(VQ_getuseridinfo(in.ctx, 50, name, &password, extra), ULERR_READ);
}

// Lines that start together each make or read the new file: none reads it
// half written, none fails because another made it first.
TEST(MailboxFile, LinesStartingTogetherEachReadItWhole) {
  Install in;
  for (int round = 0; round < 5; ++round) {
    std::remove(in.root.host("c/ORMENTEL/DATA/PARM.DAT").c_str());
    kovtest::Gate go;
    std::vector<std::unique_ptr<kovtest::Child>> lines;
    for (int line = 0; line < 8; ++line)
      lines.push_back(std::make_unique<kovtest::Child>([&]() { return go.wait() ? static_cast<int>(VQ_open(in.ctx) != 0) : 2; }));
    // One signal per child releases all eight together. A child ends with 0 when VQ_open
    // succeeded, 1 when it failed and 2 when the gate wait failed.
    for (int line = 0; line < 8; ++line) go.signal();
    for (auto& line : lines) EXPECT_EQ(line->wait(), 0) << "round " << round;
    EXPECT_EQ(in.read("DATA/PARM.DAT").size(), 70000u);
  }
  size_t files = 0;
  // Counts names that begin with PARM.DAT, so a leftover with an added suffix is counted too.
  for (const auto& e : std::filesystem::directory_iterator(in.root.host("c/ORMENTEL/DATA")))
    files += e.path().filename().string().rfind("PARM.DAT", 0) == 0;
  EXPECT_EQ(files, 1u);  // no half-made file left beside it
}

}  // namespace
