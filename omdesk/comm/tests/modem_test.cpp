// Modem initialisation, class choice, dialling and the other modem
// operations, against a scripted modem.
#include "c1hdlc.h"
#include "cm_fixture.h"
#include "cmport.h"

#include <algorithm>
#include <cstring>

namespace {

using cmtest::Elapsed;

// Adds to the bench a modem that can answer either class's initialisation, and two views of its
// command log: whether a command was sent, and at which place.
class Modem : public cmtest::Bench {
 protected:
  // A modem of the given class list that answers the Class 1 and Class 2
  // initialisation.
  void Script(const std::string& classes) {
    modem_.on("AT+FCLASS=?", "\r\n" + classes + "\r\n\r\nOK\r\n");
    modem_.on("ATS7?", "\r\n045\r\n\r\nOK\r\n");
    modem_.on("AT+FRM=?", "\r\n24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n");
    modem_.on("AT+FTM=?", "\r\n24,48,72,96\r\n\r\nOK\r\n");
    modem_.on("AT+FDCC=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)\r\n\r\nOK\r\n");
  }
  bool Sent(const std::string& c) { return modem_.received(c); }
  // Position of a command in the log, -1 when it was not sent.
  int Where(const std::string& c) {
    // The first occurrence counts. A missing command gives -1, which is also less than any place,
    // so a comparison of order needs a check that the command was sent.
    auto log = modem_.commands();
    auto it = std::find(log.begin(), log.end(), c);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
  }
};

TEST_F(Modem, ClassIsChosenFromTheAnswerAndTheSetting) {
  struct Case {
    std::string classes;
    int faxclass;
    ULERROR rc;
    SHORT cls;
  } cases[] = {
      {"0,1,2", 0, 0, 1},
      {"0,2", 0, 0, 2},
      {"0,1,2,2.0", 2, 0, 2},
      {"0,1", 2, CMERR_NOFAXCLASS, 0},
      {"0,2", 1, CMERR_NOFAXCLASS, 0},
      {"0", 0, CMERR_NOFAXCLASS, 0},
      {"0,1,2", 3, ULERR_OPTION, 0},
  };
  Open();
  for (const auto& k : cases) {
    Script(k.classes);
    // The file is rewritten for each case with the port left open, and CM_checkclass has to follow
    // it. Setting 0 takes Class 1 if offered, otherwise 2; settings 1 and 2 insist on their class.
    // Setting 3 is a wrong option whatever the modem offers, hence ULERR_OPTION and not
    // CMERR_NOFAXCLASS.
    Settings("XONXOFF=1\r\nFAXCLASS=" + std::to_string(k.faxclass) + "\r\n");
    SHORT cls = 0;
    EXPECT_EQ(CM_checkclass(ctx_, &cls), k.rc) << k.classes << " " << k.faxclass;
    if (k.rc == 0) {
      EXPECT_EQ(cls, k.cls) << k.classes << " " << k.faxclass;
    }
  }
  EXPECT_NE(Trace().find("not class 1 modem"), std::string::npos);
  EXPECT_NE(Trace().find("checkclass ofr =3"), std::string::npos);
  // A missing FAXCLASS key is the read's error.
  Settings("XONXOFF=1\r\n");
  SHORT cls = 0;
  EXPECT_NE(CM_checkclass(ctx_, &cls), 0);
}

TEST_F(Modem, InitialisesAClass1ModemWithTheSettings) {
  Script("0,1,2");
  CM_settings.VOLUME = 2;
  CM_settings.SPEAKER = 1;
  CM_settings.MAXFAXSENDRATE = 0;
  CM_settings.MAXFAXRECVRATE = 4;
  Settings("XONXOFF=0\r\nFAXCLASS=0\r\n");
  Open();
  ASSERT_EQ(CM_initmodem(ctx_), 0);
  EXPECT_EQ(Where("ATL2M1E0S0=0"), 0);  // no init string: the speaker command comes first
  EXPECT_TRUE(Sent("ATS7?"));
  EXPECT_EQ(CM_settings.waitcarrier, 45);
  EXPECT_EQ(CM_session.CM_class, 1);
  EXPECT_EQ(CM_session.CM_reversebits, 0);
  // XONXOFF=0 in the INI selects RTS/CTS, overriding the XONXOFF=1 that ResetModemLayer put into
  // CM_settings.
  EXPECT_EQ(CM_flowmode, CM_FLOWRTSCTS);
  EXPECT_TRUE(Sent("AT+FCLASS=1"));
  // Both indexes agree with the place, counted from 1, of the highest modulation offered, in the
  // order of the +FRM answer: 146 is the twelfth entry there, and 96, the highest to send, is the
  // sixth.
  EXPECT_EQ(CM_session.C1_recvindex, 12);
  EXPECT_EQ(CM_session.C1_sendindex, 6);
  // A setting of 4 limits the rate to 4 - 1 = 3. That also rules out V.17 for receiving, so
  // C1_v17recv is 0 although the modem offers it.
  EXPECT_EQ(CM_session.CM_maxfaxrecvrate, 3);  // V.17 14400 offered, limited by the setting 4
  EXPECT_EQ(CM_session.C1_v17recv, 0);
  EXPECT_EQ(CM_session.CM_maxfaxsendrate, 3);  // V.29 9600
  EXPECT_EQ(CM_where, 0);           // purged at the end
  // The modulations are asked once per run.
  modem_.clear();
  ASSERT_EQ(CM_initmodem(ctx_), 0);
  EXPECT_FALSE(Sent("AT+FRM=?"));
}

// The frame request and the read until one of two texts, kept in the layer
// for callers to come.
TEST_F(Modem, FrameRequestAndTwoTextReadGiveTheirResults) {
  Open();
  modem_.on("AT+FRH=3", "\r\nOK\r\n");
  EXPECT_EQ(C1_issuegetframe(ctx_), 0);
  EXPECT_TRUE(Sent("AT+FRH=3"));
  struct Case {
    std::string bytes;
    SHORT result;
    const char* trace;
  } cases[] = {
      {"\r\nCONNECT\r\n", 0, ""},
      {"\r\n+FCERROR\r\n", 1, "C1_matchpattern FCERROR"},
      {std::string(75, 'x'), 2, "buf full - matchpattern"},
  };
  for (const Case& k : cases) {
    Fill(k.bytes);
    // Fill does not move the read position, and the case before has advanced it.
    CM_readpos = 0;
    SHORT result = -1;
    // The call returns 0 in all three cases, and the outcome is in result: 0 for the first text, 1
    // for the second, 2 when 75 bytes held neither. The empty trace text of the first case matches
    // any trace, so that case demands none.
    EXPECT_EQ(C1_matchpattern(ctx_, "CONNECT", "+FCERROR", &result), 0) << k.bytes;
    EXPECT_EQ(result, k.result) << k.bytes;
    EXPECT_NE(Trace().find(k.trace), std::string::npos) << k.trace;
  }
}

// The frame behind the receive buffer's CONNECT, taken without a wait,
// and the two operations that do nothing.
TEST_F(Modem, FrameTakenFromTheBufferWithoutAWait) {
  Open();
  struct Case {
    const char* what;
    std::string bytes;
    ULERROR result;
    std::string frame;
    SHORT more;
  } cases[] = {
      {"a frame more follow", std::string("\r\nCONNECT\r\n\xFF\x03\x40\x10\x10" "ab\x10\x03\r\nOK\r\n"), 0,
       std::string("\xFF\x03\x40\x10" "ab"), 1},
      {"a final frame", std::string("\r\nCONNECT\r\n\xFF\x13\x80\x10\x03"), 0, "\xFF\x13\x80", 0},
      {"no CONNECT", "\r\nOK\r\n", CMERR_FAXCOMM, "", 0},
      {"nothing behind it", "\r\nCONNECT\r\n", CMERR_FAXCOMM, "", 0},
  };
  // In the first case the doubled 10 10 becomes one 0x10 and the closing 10 03 is dropped, which
  // leaves six bytes. The second byte of the frame decides more: 0x03 lacks the HDLC final bit
  // 0x10, so frames follow, while 0x13 has it. The OK behind the first frame is not part of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.bytes);
    // Traces pile up over the cases, so the search starts at the size noted here; otherwise the
    // message of one failure would count for the next case.
    const size_t before = Trace().size();
    BYTE frame[C1_FRAMEBUF] = {};
    SHORT length = -1, more = -1;
    EXPECT_EQ(C1_getframe(ctx_, frame, &length, &more), c.result);
    // On failure the length must come back as 0: the -1 it starts with would become a huge size
    // and make the string constructor throw.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame), static_cast<size_t>(length)), c.frame);
    EXPECT_EQ(more, c.more);
    EXPECT_EQ(Trace().find("no datta - getframe", before) != std::string::npos, c.result != 0);
  }
  EXPECT_EQ(C1_reserved1(ctx_), 0);
  EXPECT_EQ(C1_reserved2(ctx_), 0);
}

TEST_F(Modem, InitialisesAClass2ModemAndReverseBitsFollowsTheClass) {
  Script("0,2");
  // AT+FLID takes the first 20 characters, which end in the middle of "extension".
  std::strcpy(CM_settings.FAXNUMBER, "+1 555 0199 extension 42");
  std::strcpy(CM_settings.INITSTRING, "AT&F&C1&D2");
  Open();
  ASSERT_EQ(CM_initmodem(ctx_), 0);
  // With an init string set, that string is the first command; without one it is the speaker
  // command.
  EXPECT_EQ(Where("AT&F&C1&D2"), 0);
  EXPECT_EQ(CM_session.CM_class, 2);
  EXPECT_EQ(CM_session.CM_reversebits, 1);
  EXPECT_EQ(CM_flowmode, CM_FLOWXONXOFF);
  // The group 0-5 of the capability reply gives 5 for both directions, and the receive rate
  // returns as the second figure of AT+FDIS below.
  EXPECT_EQ(CM_session.CM_maxfaxsendrate, 5);
  EXPECT_EQ(CM_session.CM_maxfaxrecvrate, 5);
  for (const char* c : {"AT+FDCC=?", "AT+FCLASS=2", "AT+FCR=1", "AT+FLID=\"+1 555 0199 extensio\"",
                        "AT+FDIS=1,5,0,1"})
    EXPECT_TRUE(Sent(c)) << c;
  EXPECT_LT(Where("AT+FCLASS=2"), Where("AT+FDCC=?"));  // the +F commands need class 2
  EXPECT_LT(Where("AT+FCR=1"), Where("AT+FDIS=1,5,0,1"));
  // Mend: the same modem re-initialised in class 1 no longer reverses bits.
  Script("0,1,2");
  ASSERT_EQ(CM_initmodem(ctx_), 0);
  EXPECT_EQ(CM_session.CM_class, 1);
  EXPECT_EQ(CM_session.CM_reversebits, 0);
}

TEST_F(Modem, InitStringFailuresAndTheUserAbort) {
  Script("0,1,2");
  std::strcpy(CM_settings.INITSTRING, "AT&Q5");
  modem_.on("AT&Q5", "ERROR\r\n");
  Open();
  EXPECT_EQ(CM_initmodem(ctx_), CMERR_INITSTRING);
  // The initialisation stops at the refused string, so the speaker command that would follow is
  // not sent.
  EXPECT_FALSE(Sent("ATL2M1E0S0=0"));
  // Mend: a user abort while the init string is waited for stays 13000.
  modem_.on("AT&Q5", "");
  // The modem is silent now, so the press at the third poll falls into the wait for the init
  // string. The abort must keep its own code and not turn into CMERR_INITSTRING.
  CancelAt(3);
  EXPECT_EQ(CM_initmodem(ctx_), ULERR_USERABORT);
}

TEST_F(Modem, S7AnswerSetsTheClass1DialWait) {
  Script("0,1");
  Open();
  struct Case {
    std::string answer;
    SHORT s7;
  } cases[] = {
      {"\r\n045\r\n\r\nOK\r\n", 45},
      {"\r\n020\r\n\r\nOK\r\n", 30},
      {"\r\nOK\r\n", 30},     // the answer OK has no number
      {"\r\nERROR\r\n", 30},  // a failed query
  };
  // The answer to ATS7? counts when it is above 30; 20, a missing number and an error all give 30.
  for (const auto& k : cases) {
    modem_.on("ATS7?", k.answer);
    ASSERT_EQ(CM_initmodem(ctx_), 0);
    EXPECT_EQ(CM_settings.waitcarrier, k.s7) << k.answer;
    // With no answer, the dialling runs into its time limit, which is what the test measures.
    modem_.on("ATDT5", "");
    DWORD t = Elapsed([&] { EXPECT_EQ(C1_dial(ctx_, "5"), CMERR_DIAL); });
    // The limit is the carrier wait plus 10 seconds: 45 gives 55 to 56 seconds, 30 gives 40 to 41.
    EXPECT_GE(t, static_cast<DWORD>(k.s7 + 10) * 1000u);
    EXPECT_LT(t, static_cast<DWORD>(k.s7 + 11) * 1000u);
  }
}

TEST_F(Modem, DialOutcomesGiveTheirResults) {
  Open();
  struct Case {
    std::string reply;
    ULERROR class2, class1;
  } cases[] = {
      {"\r\nOK\r\n", 0, 0},
      {"\r\nCONNECT\r\n", CMERR_DIALCONNECT, CMERR_DIAL},
      {"\r\nRING\r\n", CMERR_DIALRING, CMERR_DIALRING},
      {"\r\nNO CARRIER\r\n", CMERR_DIALNOCARRIER, 0},
      {"\r\nERROR\r\n", CMERR_DIALERROR, CMERR_DIALERROR},
      {"\r\nNO DIALTONE\r\n", CMERR_DIALTONE, CMERR_DIALTONE},
      {"\r\nBUSY\r\n", CMERR_BUSY, CMERR_BUSY},
      {"\r\nNOANSWER\r\n", CMERR_NOANSWER, CMERR_NOANSWER},
      {"\r\nNO ANSWER\r\n", CMERR_NOANSWER, CMERR_NOANSWER},
      {"\r\nCONNECT 2400\r\n", CMERR_DIALNOTFAX, CMERR_DIALNOTFAX},
      {"", CMERR_DIAL, CMERR_DIAL},
  };
  // The classes differ in two replies. CONNECT is a code of its own in Class 2 and the general
  // dial failure in Class 1; NO CARRIER is an error in Class 2 but gives 0 in Class 1. A CONNECT
  // followed by a speed is a data connection and counts as not a fax in both.
  for (const auto& k : cases) {
    modem_.on("ATDT5551234", k.reply);
    // The bar in the number is removed before dialling, so the scripted command is ATDT5551234.
    EXPECT_EQ(C2_dial(ctx_, "555|1234"), k.class2) << k.reply;
    EXPECT_EQ(C1_dial(ctx_, "555|1234"), k.class1) << k.reply;
  }
  EXPECT_FALSE(Sent("ATDT555|1234"));
  // Without tone dialling the command changes to ATDP, and the trace shows it as sent.
  CM_settings.TOUCHTONE = 0;
  modem_.on("ATDP5551234", "\r\nOK\r\n");
  EXPECT_EQ(C2_dial(ctx_, "5551234"), 0);
  EXPECT_NE(Trace().find("DIAL = ATDP5551234"), std::string::npos);
}

TEST_F(Modem, HangUpTriesAth0AfterAth) {
  Open();
  modem_.on("ATH", "ERROR\r\n");
  DWORD t = Elapsed([&] { EXPECT_EQ(CM_hangup(ctx_), 0); });
  EXPECT_TRUE(Sent("ATH0"));
  // ERROR does not end the wait for OK, so ATH costs its full 5 seconds; with the pause that makes
  // 6 before ATH0 goes out.
  EXPECT_GE(t, 6000u);  // the failed ATH, then the pause of 1 s
  modem_.on("ATH0", "ERROR\r\n");
  // ATH is still scripted to fail, so now both commands do, and the hang-up reports it.
  EXPECT_EQ(CM_hangup(ctx_), CMERR_NORESPONSE);
  modem_.mute(true);
  EXPECT_EQ(CM_checkmodem(ctx_), CMERR_NORESPONSE);
  EXPECT_NE(Trace().find("modem not responding"), std::string::npos);
  // Unlike CM_checkmodem, CM_atz returns 0 with a mute modem, so its result does not show that a
  // modem is there.
  EXPECT_EQ(CM_atz(ctx_), 0);
}

TEST_F(Modem, ModemInfoReadsTheAnswerLines) {
  Open();
  modem_.on("AT+FCLASS=?", "\r\n0,1,2,2.0\r\n\r\nOK\r\n");
  modem_.on("ATI", "\r\n56000\r\n\r\nOK\r\n");
  modem_.on("ATI1", "\r\nOK\r\n");
  modem_.on("ATI3", "\r\nSimulated Fax Modem V1.0 with a long name\r\n\r\nOK\r\n");
  modem_.on("ATI6", "\r\nERROR\r\n");
  modem_.on("ATI4", "\r\nROCKWELL\r\n\r\nOK\r\n");
  char cls[20], ati[20], ati1[20], ati3[20], ati6[20], ati4[20];
  // The last argument is the size of each buffer: 20 leaves 19 characters, just the length of
  // "Simulated Fax Modem". An answer of OK alone gives an empty text here, whereas
  // CM_getcommandreply returns "OK" for it.
  EXPECT_EQ(CM_modeminfo(ctx_, cls, ati, ati1, ati3, ati6, ati4, 20), 0);
  EXPECT_STREQ(cls, "0,1,2,2.0");
  EXPECT_STREQ(ati, "56000");
  EXPECT_STREQ(ati1, "");
  EXPECT_STREQ(ati3, "Simulated Fax Modem");  // cut to size - 1
  EXPECT_STREQ(ati6, "");
  EXPECT_STREQ(ati4, "ROCKWELL");
  // Echo is turned off, as an echoed command would otherwise come before the answer line.
  EXPECT_TRUE(Sent("ATE0"));
}

TEST_F(Modem, CloseResetsTheModemAndSetupRoutesByClass) {
  Script("0,1,2");
  Open();
  // Class and flow mode are set by hand, so CM_setup is tested without an initialisation before
  // it. It acts on these two and clears CM_nostatus, which makes Cancel work again.
  CM_session.CM_class = 2;
  CM_flowmode = CM_FLOWXONXOFF;
  CM_status.CM_nostatus = 1;
  EXPECT_EQ(CM_setup(ctx_, 1), 0);
  EXPECT_EQ(CM_status.CM_nostatus, 0);
  EXPECT_NE(Trace().find("commparm=19200 XONXOFF"), std::string::npos);
  CM_session.CM_class = 1;
  CM_flowmode = CM_FLOWRTSCTS;
  EXPECT_EQ(CM_setup(ctx_, 1), 0);
  EXPECT_TRUE(Sent("AT+FCLASS=1"));
  EXPECT_NE(Trace().find("commparm=19200 RTSCTS"), std::string::npos);
  EXPECT_EQ(CM_close(ctx_), 0);
  EXPECT_TRUE(Sent("ATZ"));
  EXPECT_EQ(CM_devisopen(ctx_), CMERR_CLOSED);
  // Closing a closed port is no error, so clean-up code may call CM_close twice.
  EXPECT_EQ(CM_close(ctx_), 0);
}

TEST_F(Modem, LineOwnershipHooksDoNothing) {
  // Starting at -1 shows that both calls write the result: 1 from the first, 0 from the second.
  // WN_omconfiguretapi differs from the others in returning 1, not 0.
  SHORT out = -1;
  EXPECT_EQ(CM_tapiconfigure(ctx_, 0, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(CM_tapireclaimline(ctx_, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(CM_tapireleaseline(ctx_), 0);
  EXPECT_EQ(CM_tapicheckowner(ctx_), 0);
  EXPECT_EQ(WN_omconfiguretapi(0, 0, 0, 0), 1);
}

}  // namespace
