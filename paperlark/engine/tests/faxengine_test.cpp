// The fax engine's tables and pure rules: class replies, init strings, ID
// frames, DIS/DCS both ways (short frames too), training sizes, scan-time
// padding, Class 2/2.0 parameters, header fields, ticks, names, log lines;
// the fax components' hidden property.
#include <gtest/gtest.h>

#include <sstream>

#include "filer.h"
#include "kovtestfix.h"
#include "lk_faxcomp.h"
#include "lk_faxengine.h"
#include "lk_faxstatus.h"
#include "lk_faxprn.h"

using namespace lark;

TEST(FaxModem, ClassReplies) {
  // The rows settle how a reply is split: "2.0" must not count as class 2, so "0,2.0" gives class
  // 2.0 without class 2, and a plain search for the digit 2 would fail here. A "+FCLASS:" prefix,
  // brackets and a further class 8 change nothing, and an empty reply offers no class.
  struct Case {
    const char* reply;
    bool c1, c2, c20;
  } cases[] = {
      {"0,1,2", true, true, false},     {"0,1,2,2.0", true, true, true}, {"0,2.0", false, false, true},
      {"+FCLASS: 0,1", true, false, false}, {"(0,1,2,2.0,8)", true, true, true}, {"", false, false, false},
  };
  for (const auto& c : cases) {
    // These start uninitialised, so ParseClasses has to write all three on every path, the empty
    // reply included.
    bool c1, c2, c20;
    ParseClasses(c.reply, c1, c2, c20);
    EXPECT_EQ(c1, c.c1) << c.reply;
    EXPECT_EQ(c2, c.c2) << c.reply;
    EXPECT_EQ(c20, c.c20) << c.reply;
  }
}

TEST(FaxModem, InitStringsAndModemInit) {
  // The two flags choose X1 to X4: a true first flag adds 2 and a false second flag adds 1, so
  // (true, false) gives 1 + 2 + 1 = X4. The rest is fixed: no echo, results as words, no automatic
  // answer (S0=0) and "+" (43) as the escape character.
  EXPECT_EQ(ChooseInitString(false, true), "ATE0Q0V1X1S0=0S2=43");
  EXPECT_EQ(ChooseInitString(false, false), "ATE0Q0V1X2S0=0S2=43");
  EXPECT_EQ(ChooseInitString(true, true), "ATE0Q0V1X3S0=0S2=43");
  EXPECT_EQ(ChooseInitString(true, false), "ATE0Q0V1X4S0=0S2=43");
  // "AT" is put in front only where it is missing, and the text is raised to upper case, so both
  // spellings end as the same command.
  EXPECT_EQ(NormalizeModemInit("&F"), "AT&F");
  EXPECT_EQ(NormalizeModemInit("at&f"), "AT&F");
  // The limit of 40 characters holds for the finished string, with any added "AT" counted in.
  EXPECT_EQ(NormalizeModemInit(std::string(60, 'A')).size(), 40u);
}

TEST(FaxModem, IdFramesAndTraining) {
  // The ID is padded to 20 characters and then sent last character first, so the 15 blanks that
  // pad "ABCDE" on the right come out ahead of the reversed letters.
  EXPECT_EQ(IdFrame(0x43, "ABCDE"), std::string("\x43") + std::string(15, ' ') + "EDCBA");
  // An ID over 20 characters is cut: one code byte plus 20 gives 21, whatever the input length.
  EXPECT_EQ(IdFrame(0x40, std::string(25, 'X')).size(), 21u);
  // RemoteIdOfFrame expects the address and control bytes ahead of the code byte. It undoes the
  // reversal and drops the padding, but keeps the blank inside the number.
  std::string frame = "\xFF\x03" + IdFrame(0x43, "12 34");
  EXPECT_EQ(RemoteIdOfFrame(frame), "12 34");
  // The burst lasts 1.44 seconds at each of these speeds: 9600 * 1.44 / 8 = 1728 bytes.
  EXPECT_EQ(TrainingBytes(9600), 1728);
  EXPECT_EQ(TrainingBytes(14400), 2592);
  EXPECT_EQ(TrainingBytes(2400), 432);
}

TEST(FaxModem, DcsBuiltAndReadBack) {
  // Rate indexes count from 1, and the same index reads kRates below, so the loop must not start
  // at 0.
  for (int rate = 1; rate <= 6; ++rate)
    for (char res : {'0', '1'}) {
      TFaxModemData m;
      m.RateIndex = static_cast<std::uint16_t>(rate);
      m.ResolutionChar = res;
      m.ScanCode = 5;
      std::string f = DcsFrame(m);
      ASSERT_EQ(f.size(), 5u);
      EXPECT_EQ(static_cast<std::uint8_t>(f[0]), 0x83);
      // The second record starts empty, so rate, resolution and speed can come only from the two
      // octets handed over, f[2] and f[3]. Nothing is carried across from m.
      TFaxModemData r;
      DecodeDcs(r, static_cast<std::uint8_t>(f[2]), static_cast<std::uint8_t>(f[3]));
      EXPECT_EQ(r.RateIndex, rate);
      EXPECT_EQ(r.RateCode, kRates[rate].Code);
      EXPECT_EQ(r.Fine, res == '1');
      EXPECT_EQ(r.NegotiatedBps, kRates[rate].Bps);
    }
}

TEST(FaxModem, DisRatesAndShortFrames) {
  struct Case {
    std::uint8_t a;
    int expect;  // session rate index with all local rates offered and MaxBps 14400
  } cases[] = {{0x00, 2}, {0x04, 4}, {0x0C, 4}, {0x10, 5}, {0x2C, 6}, {0x08, 2}};
  for (const auto& c : cases) {
    TFaxModemData m;
    m.MaxBps = 14400;
    // With all six local rates on and the cap at 14400, the octet alone decides the index. Note
    // that 0x00 and 0x08 settle on index 2, not 1.
    for (int i = 1; i <= 6; ++i) m.LocalRates[i] = true;
    DecodeDis(m, c.a, 0);
    EXPECT_EQ(m.RateIndex, c.expect) << int(c.a);
  }
  // MaxBps caps the rate; a frame without its information octets counts
  // them as zero.
  TFaxSessionData s;
  TFaxModemData m;
  s.Modem = &m;
  m.MaxBps = 9600;
  for (int i = 1; i <= 6; ++i) m.LocalRates[i] = true;
  // The explicit length matters in these literals: some hold zero bytes, and a string built
  // without it would end at the first one.
  m.Reply = std::string("\xFF\x13\x80", 3);
  EXPECT_EQ(InterpretFrame(s), faNone);
  EXPECT_EQ(m.RateIndex, 2);
  // Bit 0x10 of the control byte 0x13 marks the last frame of a series; 0x03 would say that more
  // follow.
  EXPECT_EQ(m.FinalFrame, 1);
  m.Reply = std::string("\xFF\x13\x80\x00\x6C\x01", 6);  // fine, 14400, wide
  // '1' asks for a fine page. That makes the remote's fine bit count for the two DIS frames
  // checked from here on.
  m.ResolutionChar = '1';
  EXPECT_EQ(InterpretFrame(s), faNone);
  // 0x6C is 0x2C, which gave index 6 in the table above, plus the fine bit 0x40. The 9600 cap
  // brings the index down to 4.
  EXPECT_EQ(m.RateIndex, 4);
  EXPECT_TRUE(m.RemoteFine && m.RemoteWide);
  // 0x0C still offers a usable rate but lacks 0x40, so the resolution alone makes the session
  // incompatible.
  m.Reply = std::string("\xFF\x13\x80\x00\x0C\x00", 6);  // no fine for a fine page
  EXPECT_EQ(InterpretFrame(s), faIncompatible);
  m.Reply = std::string("\xFF\x13\xFB", 3);
  EXPECT_EQ(InterpretFrame(s), faCancel);
  // 0x4D is the RTN code 0x4C with its lowest bit set. That bit varies with the sending side in
  // T.30, so a comparison with 0x4C alone would miss this frame.
  m.Reply = std::string("\xFF\x13\x4D", 3);
  EXPECT_EQ(InterpretFrame(s), faRetrain);
}

TEST(FaxModem, DisOfTheReceiver) {
  TFaxModemData m;
  m.RateIndex = 4;
  // The third byte is a fixed 0x42 plus the rate bits: 0x42 | 0x0C = 0x4E for index 4. DecodeDis
  // reads 0x0C back as index 4, so both directions have to change together.
  EXPECT_EQ(DisFrame(m), std::string("\x80\x00\x4E\xF9\x00", 5));
  m.RateIndex = 6;
  EXPECT_EQ(static_cast<std::uint8_t>(DisFrame(m)[2]), 0x42 | 0x24);
}

TEST(FaxModem, FallBackToCommonRates) {
  TFaxModemData m;
  for (int i = 1; i <= 6; ++i) m.LocalRates[i] = true;
  // The far end lacks rates 3, 5 and 6, so a fall from 4 must skip 3 and land on 2.
  m.RemoteRates[1] = m.RemoteRates[2] = m.RemoteRates[4] = true;
  m.RateIndex = 4;
  EXPECT_TRUE(FallBack(m));
  EXPECT_EQ(m.RateIndex, 2);
  EXPECT_EQ(m.RateCode, "48");
  EXPECT_TRUE(FallBack(m));
  EXPECT_EQ(m.RateIndex, 1);
  // At the lowest common rate there is nowhere left to go; the false result is how a caller learns
  // that retraining slower is no longer possible.
  EXPECT_FALSE(FallBack(m));
}

TEST(FaxModem, ScanTimePadding) {
  // The minimum is the scan time in bytes at the session speed. Code 5 means 20 ms: 9600 * 0.020 /
  // 8 = 24. Codes 2 and 6 halve the time for fine pages, so code 6 gives 20 ms instead of 40, and
  // code 2 at 4800 gives 5 ms, which is 3 bytes.
  struct Case {
    int code;
    bool fine;
    int bps, bytes;
  } cases[] = {{0, false, 9600, 0}, {5, false, 9600, 24}, {6, true, 9600, 24}, {7, true, 14400, 72}, {2, true, 4800, 3}};
  for (const auto& c : cases) {
    TFaxModemData m;
    m.ScanCode = static_cast<std::uint8_t>(c.code);
    m.Fine = c.fine;
    m.NegotiatedBps = c.bps;
    UpdateMinLineBytes(m);
    EXPECT_EQ(m.MinLineBytes, c.bytes) << c.code;
  }
  // Eight pieces of 6 bytes come out. A minimum of 24 adds 19 fill bytes to each, 200 in all,
  // while a minimum of 6 adds none.
  std::string sync = SyncLines(24);
  EXPECT_EQ(sync.size(), 8u * (6 + 19));
  EXPECT_EQ(SyncLines(6).size(), 48u);
  // 0x10 is DLE, and DLE followed by ETX ends the data for the modem. A data byte of that value is
  // therefore doubled so that it cannot be taken for the start of the end mark.
  const std::uint8_t dle[] = {1, 0x10, 2};
  EXPECT_EQ(DleStuff(dle, 3), std::string("\x01\x10\x10\x02", 4));
}

TEST(FaxModem, Class2Parameters) {
  TFaxModemData m;
  // The fields stand in a fixed order: resolution, speed, width, length, coding, error correction,
  // binary transfer, scan time. Speed code n means (n + 1) * 2400, so 3 gives 9600 and 5 gives
  // 14400.
  DecodeClass2Params(m, "+FDCS:1,3,0,2,0,0,0,0");
  EXPECT_TRUE(m.Fine);
  EXPECT_EQ(m.NegotiatedBps, 9600);
  EXPECT_FALSE(m.Wide);
  EXPECT_FALSE(m.Ecm);
  EXPECT_EQ(m.ScanCode, 0);
  DecodeClass2Params(m, "+FCS:0,5,1,2,0,1,0,5");
  EXPECT_EQ(m.NegotiatedBps, 14400);
  EXPECT_TRUE(m.Wide);
  EXPECT_TRUE(m.Ecm);
  EXPECT_EQ(m.ScanCode, 5);
  // The record is used again on purpose of this check: the reply before it left Wide true, so a
  // missing field has to be written as zero, not skipped.
  DecodeClass2Params(m, "+FDIS:1");  // short: the rest counts as zero
  EXPECT_TRUE(m.Fine);
  EXPECT_EQ(m.NegotiatedBps, 2400);
  EXPECT_FALSE(m.Wide);
  EXPECT_EQ(HangupCodeOf("+FHNG: 50"), 50);
  EXPECT_EQ(HangupCodeOf("+FHS:00"), 0);
  // A hang-up reply without a value reads as 0, the same as an explicit code 00.
  EXPECT_EQ(HangupCodeOf("+FHNG"), 0);
  LoadCommandTable(m, true);
  // The class entry is a whole command, while the hang-up entry is the bare name without "AT+".
  // Code that sends from the table has to treat the two differently.
  EXPECT_EQ(m.CommandTable[slClass], "AT+FCLASS=2.0");
  EXPECT_EQ(m.CommandTable[slHangup], "FHS");
  EXPECT_EQ(RateCharOf(9600), '3');
  EXPECT_EQ(RateCharOf(12000), '4');
}

TEST(FaxSession, TextHelpers) {
  EXPECT_EQ(Trim("\t x \r\n"), "x");
  // The value starts after the first ':' or '=' and keeps its quotes; taking those off is left to
  // CleanID.
  EXPECT_EQ(ValueOf("+FCSI: \"123\""), "\"123\"");
  EXPECT_EQ(ValueOf("S0=5"), "5");
  EXPECT_EQ(CleanID("\"  555 1234\"  "), "555 1234");
  EXPECT_EQ(PadRight("ab", '.', 4), "ab..");
  EXPECT_EQ(AddBackslash("C:\\IN"), "C:\\IN\\");
  EXPECT_EQ(AddBackslash("C:\\IN\\"), "C:\\IN\\");
}

TEST(FaxSession, HeaderFields) {
  kovtest::VirtualClock clock(2026, 3, 4, 13, 5, 9);
  TFaxSessionData s;
  s.StationID = "MY STATION";
  s.HeaderTitle = "Offer";
  s.FilePages = 3;
  s.CoverPages = 1;
  s.SendingCover = 1;
  s.CurrentPage = 1;
  // The total is file pages plus cover pages, 3 + 1 = 4. While the cover is being sent the page
  // number stands as it is.
  EXPECT_EQ(ExpandHeader(s, "Page $P of $N"), "Page 1 of 4");
  s.SendingCover = 0;
  // Page 1 of the file is now page 2 of the call, because the cover went before it.
  EXPECT_EQ(ExpandHeader(s, "Page $p of $n"), "Page 2 of 4");
  s.CoverPages = 0;
  // A field runs up to the next blank and its first letter decides. So "$X]" vanishes with its
  // bracket, and "$Pxyz" becomes just the page number.
  EXPECT_EQ(ExpandHeader(s, "[$X] $Pxyz $I $S"), "[ 1 MY STATION Offer");
  EXPECT_EQ(ExpandHeader(s, "$D $T"), "3/4/2026 13:05:09");
  EXPECT_EQ(ExpandHeader(s, std::string(300, 'a')).size(), 255u);
}

TEST(FaxSession, TimersWrap) {
  TFaxTimer t;
  SetTimer(t, 10, 100);
  EXPECT_FALSE(TimerExpired(t, 105));
  // Expiry needs more than the set number of ticks: exactly 10 ticks after the start the timer
  // still runs.
  EXPECT_FALSE(TimerExpired(t, 110));
  EXPECT_TRUE(TimerExpired(t, 111));
  // Started just before the tick count wraps: expiry is seen after the wrap.
  SetTimer(t, 20, kTickWrap - 5);
  EXPECT_FALSE(TimerExpired(t, kTickWrap - 1));
  // 5 ticks before the wrap and 3 after it make 8 of 20; at tick 16 it is 21, the first value past
  // the limit.
  EXPECT_FALSE(TimerExpired(t, 3));
  EXPECT_TRUE(TimerExpired(t, 16));
  // The clock ticks about 18.2 times a second, so 10 seconds are 182 ticks.
  EXPECT_EQ(SecsToTicks(10), 182);
  EXPECT_EQ(SecsToTicks(60), 1092);
  EXPECT_EQ(SecsToTicks(30), 546);
}

TEST(FaxReceive, NamesNeverOverwrite) {
  kovtest::TempRoot root;
  for (int i = 1; i <= 42; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "c/IN/FAX%04d.LKF", i);
    root.write(n, "x");
  }
  root.write("c/IN/FAX0044.LKF/keep", "a folder of that name does not count");
  // Mode 1 counts up from FAX0001 to a number no file has taken. The directory may come with or
  // without its closing backslash.
  EXPECT_EQ(PickReceiveName("C:\\IN", 1, "LKF"), "C:\\IN\\FAX0043.LKF");
  // Mode 7 gets the fallback name NONAME, which takes a number once that file exists.
  EXPECT_EQ(PickReceiveName("C:\\IN\\", 7, "LKF"), "C:\\IN\\NONAME.LKF");
  root.write("c/IN/NONAME.LKF", "x");
  EXPECT_EQ(PickReceiveName("C:\\IN\\", 7, "LKF"), "C:\\IN\\NONAME1.LKF");
  kovtest::VirtualClock clock(2026, 11, 7, 9, 0, 0);
  // Mode 2 builds the name from month and day, 1107 for 7 November, and a four-digit counter.
  EXPECT_EQ(PickReceiveName("C:\\IN", 2, "LKF"), "C:\\IN\\11070001.LKF");
}

TEST(FaxLog, EntriesByCode) {
  TComponent form;
  auto* send = new TLarkSendFax(&form);
  auto* recv = new TLarkReceiveFax(&form);
  auto* log = new TLarkFaxLog(&form);
  EXPECT_EQ(log->Fax(), send);  // the first fax component binds the log
  send->SetFaxFile("C:\\OUT\\A.LKF");
  send->SetPhoneNumber("555-1234");
  const std::string dt = "03/04/2026 13:05:09";
  EXPECT_EQ(log->LogEntry(1, dt), "Transmit C:\\OUT\\A.LKF to 555-1234 started at 03/04/2026 13:05:09\r\n");
  // No session has run, so the texts that one would fill in are empty; that is why two blanks meet
  // after "to". Entries that end a fax close with a blank line, start entries do not.
  EXPECT_EQ(log->LogEntry(2, dt), "Transmit to  finished OK at 03/04/2026 13:05:09 0\r\n\r\n");
  EXPECT_EQ(log->LogEntry(3, dt), "Transmit failed at 03/04/2026 13:05:09\r\n  () 0\r\n\r\n");
  EXPECT_EQ(log->LogEntry(5, dt), "");  // not a receive component
  log->SetFax(recv);
  recv->SetFaxFile("C:\\IN\\FAX0001.LKF");
  EXPECT_EQ(log->LogEntry(4, dt), "Receive C:\\IN\\FAX0001.LKF from  started at 03/04/2026 13:05:09\r\n");
  EXPECT_EQ(log->LogEntry(6, dt), "Receive skipped at 03/04/2026 13:05:09\r\n\r\n");
  EXPECT_EQ(log->LogEntry(7, dt), "Receive failed at 03/04/2026 13:05:09\r\n  ()\r\n\r\n");
  // The codes belong to one direction: 1 to 3 give text for a send component, and 4, 6 and 7 for a
  // receive component. The wrong kind gives an empty string, not an error.
  EXPECT_EQ(log->LogEntry(1, dt), "");
}

TEST(FaxStatus, FieldTexts) {
  // The folder goes first, then the name is cut at 20 characters and gets three dots. The
  // extension counts as part of the name, so here it is cut off too.
  EXPECT_EQ(ShortFaxName("C:\\FAXES\\ABCDEFGHIJKLMNOPQRSTUVWXY.LKF"), "ABCDEFGHIJKLMNOPQRST...");
  EXPECT_EQ(ShortFaxName("C:ONE.LKF"), "ONE.LKF");
  EXPECT_EQ(MinutesSeconds(0), "  0:00");
  EXPECT_EQ(MinutesSeconds(75), "  1:15");
  // Minutes fill three columns and do not turn into hours: 6005 = 100 * 60 + 5.
  EXPECT_EQ(MinutesSeconds(6005), "100:05");
}

TEST(FaxStatus, DisplayOfASendComponent) {
  kovtest::VirtualClock clock;
  TComponent form;
  auto* status = new TLarkFaxStatus(&form);
  auto* send = new TLarkSendFax(&form);
  auto* second = new TLarkFaxStatus(&form);
  // The status component was made before the fax component, so the binding also has to happen when
  // the fax arrives later.
  EXPECT_EQ(status->Fax(), send);
  EXPECT_EQ(second->Fax(), nullptr);  // the first one is bound already
  send->SetPhoneNumber("555-1234");
  send->SetFaxFile("C:\\OUT\\A_VERY_LONG_FILE_NAME_X.LKF");
  // The first flag opens the window and the second closes it; with both false the fields are just
  // refreshed.
  status->UpdateDisplay(true, false);
  EXPECT_TRUE(status->Visible());
  status->UpdateDisplay(false, false);
  TStandardFaxDisplay* d = status->Display();
  EXPECT_EQ(d->fsPhoneNumber->Caption(), "555-1234");
  EXPECT_EQ(d->fsFaxFileName->Caption(), "A_VERY_LONG_FILE_NAM...");
  EXPECT_EQ(d->fsDialAttempt->Caption(), "1");
  EXPECT_EQ(d->fsResolution->Caption(), "standard");
  EXPECT_EQ(d->fsWidth->Caption(), "1728");
  EXPECT_EQ(d->fsErrorControl->Caption(), "off");
  EXPECT_EQ(d->fsElapsedTime->Caption(), "00:00");
  EXPECT_EQ(d->fsStatusMsg->Caption(), "");
  // The page meter steps by tens and stops at its end.
  EXPECT_EQ(d->Meter->Step, 10);
  d->Meter->SetProgress(95);
  // 95 + 10 would be 105, and the meter holds at 100.
  d->Meter->StepIt();
  EXPECT_EQ(d->Meter->Progress(), 100);
  status->UpdateDisplay(false, true);
  EXPECT_FALSE(status->Visible());
}

// Both status components take Position, Ctl3D and Visible from their form
// when it is made and pass changes on to it.
TEST(FaxStatus, PositionCtl3DAndVisibleBelongToTheForm) {
  TComponent owner;
  auto* fax = new TLarkFaxStatus(&owner);
  auto* print = new TLarkFaxPrinterStatus(&owner);
  struct Row {
    TLarkStatusFormComponent* status;
    TForm* form;
  } rows[] = {{fax, fax->Display()}, {print, print->Display()}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.form->Caption);
    EXPECT_EQ(r.status->Position(), poScreenCenter);  // as the form was designed
    EXPECT_TRUE(r.status->Ctl3D());
    EXPECT_FALSE(r.status->Visible());
    r.status->SetCtl3D(false);
    EXPECT_FALSE(r.form->Ctl3D);
    r.status->SetVisible(true);
    EXPECT_TRUE(r.form->Visible());
    // Centring happens when the form is shown, so the position is checked after SetVisible(true).
    EXPECT_EQ(r.form->Left(), (GetSystemMetrics(SM_CXSCREEN) - r.form->Width()) / 2);
    r.status->SetVisible(false);
    EXPECT_FALSE(r.form->Visible());
    // The form is hidden before its position mode changes. With poDesigned the next showing must
    // leave the bounds alone, so Left stays 7 and is not centred again.
    r.status->SetPosition(poDesigned);
    EXPECT_EQ(r.form->Position, poDesigned);
    r.form->SetBounds(7, 9, r.form->Width(), r.form->Height());
    r.status->SetVisible(true);
    EXPECT_EQ(r.form->Left(), 7);
    // Closed with its close box, the form shows again when asked.
    r.form->Hide();
    // The form was hidden without the component's help, so its setter cannot rely on a remembered
    // "true"; it has to act on the form's own state.
    r.status->SetVisible(true);
    EXPECT_TRUE(r.form->Visible());
  }
}

// The fax components keep a hidden "FakeProperty" (always 1) in their
// property block; a block without it (kept before StatusInterval had its
// meaning) gives StatusInterval 1. A form built in code keeps its own value.
TEST(FaxComponents, FakePropertyDecidesStatusInterval) {
  TComponent form;
  auto* send = new TLarkSendFax(&form);
  send->SetName("Send1");
  std::ostringstream out;
  TWriter(out).WriteComponent(*send);
  EXPECT_EQ(out.str(), "object Send1\n  FakeProperty = 1\nend\n");
  for (bool withFake : {true, false}) {
    SCOPED_TRACE(withFake ? "with FakeProperty" : "without it");
    auto* recv = new TLarkReceiveFax(&form);
    // 5 differs from the fallback value 1, so the check can tell a kept value from a replaced one.
    // Neither block names StatusInterval.
    recv->SetStatusInterval(5);
    std::istringstream in(withFake ? out.str() : "object Recv1\nend\n");
    TReader r(in);
    ASSERT_TRUE(r.ReadComponent(*recv)) << r.Error();
    EXPECT_EQ(recv->StatusInterval(), withFake ? 5u : 1u);
  }
  {
    // The scope closes before the check, so the end of loading has passed; the 3 set inside must
    // outlast it although no block was read.
    LoadingScope loading(*send);
    send->SetStatusInterval(3);
  }
  EXPECT_EQ(send->StatusInterval(), 3u);
}
