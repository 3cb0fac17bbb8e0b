// Class 2 set-up: the capability reply, receive readiness and the resets.
#include "cm_fixture.h"

#include <cstring>

namespace {

using Class2 = cmtest::Bench;

TEST_F(Class2, CapabilityReplyIsCutIntoEightGroups) {
  Open();
  struct Case {
    std::string reply;
    ULERROR rc;
    std::string br;  // the second group
  } cases[] = {
      {"\r\n(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)\r\n\r\nOK\r\n", 0, "0-5"},
      {"+FDCC: ( 0 , 1 ),( 0-3 ),(0-2),(0-2),(0),(0),(0),(0-7)\r\nOK\r\n", 0, "0-3"},
      {"(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)", 0, "0-5"},   // ends at CM_where
      {"\r\nOK\r\n", CMERR_FAXCOMM, ""},                          // no "("
      {"(0,1),(0-5),(0-2)\r\n(0-2),(0),(0),(0),(0-7)\r\n", CMERR_FAXCOMM, ""},  // not on one line
      {"(0,1),(0-5),(0-2),(0-2),(0),(0),(0)\r\n", CMERR_FAXCOMM, ""},          // seven
      {"(0,1),(0123456789),(0-2),(0-2),(0),(0),(0),(0-7)\r\n", CMERR_FAXCOMM, ""},  // 10 characters
      {std::string("(0,1),(0\x05-5),(0-2),(0-2),(0),(0),(0),(0-7)\r\n"), CMERR_FAXCOMM, ""},
  };
  for (const auto& k : cases) {
    // No modem takes part: the parser works on the receive buffer up to CM_where, which Fill sets
    // to the text's length. That is why a reply without a line end can still be complete.
    Fill(k.reply);
    char groups[C2_GROUPS][C2_GROUPLEN];
    EXPECT_EQ(C2_splitranges(ctx_, groups), k.rc) << k.reply;
    // The groups are looked at after success alone, as the array is not initialised. In the
    // accepted replies the prefix before the first parenthesis and the blanks inside a group are
    // dropped, so "( 0-3 )" gives "0-3".
    if (k.rc == 0) {
      EXPECT_STREQ(groups[1], k.br.c_str()) << k.reply;
      EXPECT_STREQ(groups[7], "0-7") << k.reply;
    }
  }
}

TEST_F(Class2, GroupsGiveTheirRanges) {
  struct Case {
    const char* group;
    ULERROR rc;
    SHORT min, max;
  } cases[] = {
      {"3", 0, 3, 3},       {"0-5", 0, 0, 5},      {"0,5", 0, 0, 5},   {" 1 - 4 ", 0, 1, 4},
      {"0,2-5", 0, 0, 2},   {"0,1,2", CMERR_FAXCOMM, 0, 0},           {"x", 0, 0, 0},
  };
  // A single number is both minimum and maximum, and a pair may be joined by a comma or a dash. In
  // "0,2-5" the result is 0 to 2, without the 5. A list of three is refused, whereas "x" passes as
  // 0 to 0, so a return of 0 does not prove that the group held digits.
  for (const auto& k : cases) {
    SHORT mn = -1, mx = -1;
    EXPECT_EQ(C2_get30(ctx_, k.group, &mn, &mx), k.rc) << k.group;
    if (k.rc == 0) {
      EXPECT_EQ(mn, k.min) << k.group;
      EXPECT_EQ(mx, k.max) << k.group;
    }
  }
}

TEST_F(Class2, MaximumRatesFollowTheSettings) {
  Open();
  struct Case {
    std::string br;
    SHORT setting;
    ULERROR rc;
    SHORT rate;
  } cases[] = {
      {"0-5", 0, 0, 5}, {"0-5", 4, 0, 3}, {"0-5", 9, 0, 5}, {"0,5", 0, 0, 5}, {"0-3", 6, 0, 3},
      {"0,1,2,3", 0, CMERR_FAXCOMM, -1},
  };
  // Setting 0 means no limit; another setting n limits the rate to n - 1, but cannot raise it
  // above what the modem offers. With "0-5", setting 4 gives 3 and setting 9 stays at 5; with
  // "0-3", setting 6 stays at 3.
  for (const auto& k : cases) {
    CM_settings.MAXFAXSENDRATE = k.setting;
    CM_settings.MAXFAXRECVRATE = 0;
    // The -1 shows that a refused reply leaves the session's rate untouched.
    CM_session.CM_maxfaxsendrate = -1;
    Fill("\r\n(0,1),(" + k.br + "),(0-2),(0-2),(0),(0),(0),(0-7)\r\n\r\nOK\r\n");
    C2RANGES r;
    EXPECT_EQ(C2_getmaxrates(ctx_, &r), k.rc) << k.br << " " << k.setting;
    EXPECT_EQ(CM_session.CM_maxfaxsendrate, k.rate) << k.br << " " << k.setting;
  }
}

TEST_F(Class2, ReceiveReadinessSendsTheLocalIdCut) {
  Open();
  CM_session.CM_maxfaxrecvrate = 3;
  // These 25 digits are cut to the first 20 in AT+FLID.
  std::strcpy(CM_settings.FAXNUMBER, "0123456789012345678901234");
  EXPECT_EQ(C2_setreceive(ctx_), 0);
  EXPECT_TRUE(modem_.received("AT+FCR=1"));
  EXPECT_TRUE(modem_.received("AT+FLID=\"01234567890123456789\""));
  // The 3 is the receive rate set above. C2_setresolution below sends the first figure alone.
  EXPECT_TRUE(modem_.received("AT+FDIS=1,3,0,1"));
  EXPECT_EQ(C2_setresolution(ctx_, 0), 0);
  EXPECT_TRUE(modem_.received("AT+FDIS=0"));
  modem_.on("AT+FCR=1", "ERROR\r\n");
  // One refused command is enough to make the whole set-up fail.
  EXPECT_EQ(C2_setreceive(ctx_), CMERR_NORESPONSE);
}

TEST_F(Class2, ResetStopsAfterFiveUnansweredAts) {
  Open();
  modem_.on("AT", "");
  EXPECT_EQ(C2_resetmodem(ctx_), CMERR_NORESPONSE);
  int ats = 0;
  // Commands are compared whole, so longer ones that begin with AT do not count. ATZ must be
  // missing because the reset goes on to it after an answered AT.
  for (const auto& c : modem_.commands()) ats += c == "AT";
  EXPECT_EQ(ats, 5);
  EXPECT_FALSE(modem_.received("ATZ"));
  EXPECT_NE(Trace().find("resetmodem AT failed"), std::string::npos);
}

TEST_F(Class2, FullResetInitialisesAgainAndEndsInClass2) {
  Open();
  // Class 1 is left out of the list, so the automatic choice of the initialisation that follows
  // ATZ must fall on Class 2.
  modem_.on("AT+FCLASS=?", "\r\n0,2\r\n\r\nOK\r\n");
  modem_.on("AT+FDCC=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)\r\n\r\nOK\r\n");
  EXPECT_EQ(C2_resetmodem(ctx_), 0);
  auto log = modem_.commands();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "AT");
  EXPECT_EQ(log[1], "ATZ");
  // The last command matters: a reset that ended in another class would leave the modem unready
  // for the next +F command.
  EXPECT_EQ(log.back(), "AT+FCLASS=2");
  EXPECT_TRUE(modem_.received("ATH"));
}

TEST_F(Class2, ResetsAfterASessionNeverFailASend) {
  Open();
  modem_.on("AT+FCLASS=?", "\r\n0,2\r\n\r\nOK\r\n");
  modem_.on("AT+FDCC=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)\r\n\r\nOK\r\n");
  EXPECT_EQ(C2_resetaftersendok(ctx_), 0);
  EXPECT_TRUE(modem_.received("AT+FCLASS=2"));
  // The log is emptied between resets, so a command found afterwards belongs to the reset just
  // run.
  modem_.clear();
  EXPECT_EQ(C2_resetaftersendfail(ctx_), 0);
  // The sequence starts with a zero byte, so the string needs its length of 3; built from the
  // literal alone it would be empty.
  EXPECT_NE(modem_.raw().find(std::string("\0\x10\x03", 3)), std::string::npos);
  EXPECT_TRUE(modem_.received("ATZ"));
  modem_.clear();
  EXPECT_EQ(C2_resetafterrecvok(ctx_), 0);
  EXPECT_TRUE(modem_.received("AT+FCR=1"));
  EXPECT_EQ(C2_resetafterrecvfail(ctx_), 0);
  EXPECT_TRUE(modem_.received("AT+FK"));
  // A modem that is gone: the send resets still answer 0, the receive reset
  // reports the failure.
  modem_.mute(true);
  EXPECT_EQ(C2_resetaftersendok(ctx_), 0);
  EXPECT_EQ(C2_resetafterrecvok(ctx_), CMERR_NORESPONSE);
}

}  // namespace
