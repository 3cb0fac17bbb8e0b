// The modem search over COM1-COM6 and the fax class check, on scripted
// modems. Waits for an answer run on the real clock (the modems answer at
// once; a virtual clock could run out while a loaded machine has not yet
// let the modem reply), waits that must run out on the virtual clock.
#include <gtest/gtest.h>

#include "kovptymodem.h"
#include "kovtestfix.h"
#include "plk_modemtest.h"

// Both halves use one port object: first the ports differ in what sits behind them, then no modem
// answers at all.
TEST(ModemTests, SearchFindsTheFirstAnsweringModem) {
  kovtest::TempRoot root;
  kovtest::PtyModem held, modem2, silent, modem4;
  ASSERT_TRUE(held.ok() && modem2.ok() && silent.ok() && modem4.ok());
  modem2.on("AT", "\r\nOK\r\n");
  // The lower-case reply still has to make Com 4 read "MODEM", so the answer is matched in any
  // case.
  modem4.on("AT", "\r\nok\r\n");
  silent.mute(true);
  // COM6 gets no entry, while COM5 names a device that is not there. Both have to end as "Port
  // does not exist".
  root.write("platform.ini", "[COMM]\nCOM1=" + held.slave() + "\nCOM2=" + modem2.slave() + "\nCOM3=" +
                                 silent.slave() + "\nCOM4=" + modem4.slave() + "\nCOM5=/nonexistent/tty\n");
  // The port has to stay open through the first search, since that alone produces the "already
  // open" line and sets port_in_use.
  TLarkComPort other;  // another program holds COM1
  other.ComNumber = 1;
  ASSERT_EQ(other.Open(), 0);
  TLarkComPort port;
  std::vector<std::string> seen;
  TFindModemResult r = FindModem(port, [&](int i, const std::string& s) { seen.push_back(s); });
  // The result is a port number counted from 1. Com 2 and Com 4 both answer and the lower one
  // wins, yet the lines checked below show that the search still went on to Com 6.
  EXPECT_EQ(r.found, 2);
  EXPECT_TRUE(r.port_in_use);
  const std::vector<std::string> lines(r.lines, r.lines + 6);
  EXPECT_EQ(lines, (std::vector<std::string>{"Com 1: Port is already open (could be modem)", "Com 2: MODEM",
                                             "Com 3: Unknown", "Com 4: MODEM", "Com 5: Port does not exist",
                                             "Com 6: Port does not exist"}));
  EXPECT_EQ(r.result, "A modem was found on Com Port 2. We suggest setting the Port as Com 2.");
  // Six ports give twelve calls of the callback, the first being the "TESTING" note for Com 1, so
  // progress is reported as well as the results.
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen[0], "Com 1: TESTING");
  EXPECT_FALSE(port.Opened());

  // With COM1 free again the search can open it. No reply was ever scripted for that modem, so its
  // line changes from "already open" to "Unknown".
  other.Close();
  modem2.mute(true);
  modem4.mute(true);
  // Made after the first search and after the muting: from here on no modem has a reply to lose,
  // so time may jump to the end of the waits.
  kovtest::VirtualClock clock;
  r = FindModem(port);
  // -1 stands for no modem, which keeps it apart from the port numbers that start at 1.
  EXPECT_EQ(r.found, -1);
  EXPECT_EQ(r.lines[0], "Com 1: Unknown");
  EXPECT_EQ(r.result,
            "No modem found. If you know which Com port your modem uses, you can also just set the Port to that "
            "setting");
}

// The recommendation is a row index from 0 to 2, not a class number: the reply "0,1,2" gives 1,
// the row of Class 2.
TEST(ModemTests, ClassCheckRecommendsTheHighestClass) {
  struct Case {
    const char* reply;
    int recommended;
    const char* name;
    std::vector<std::string> lines;
  };
  // The last row differs on purpose: Class 2.0 gets no "(recommended)" in its text and is marked
  // through bold_class20 instead.
  const std::vector<Case> cases = {
      {"0,1", 0, "Class 1", {"Class 1   : Supported (recommended)", "Class 2   : Not Supported", "Class 2.0 : Not Supported"}},
      {"0,1,2", 1, "Class 2", {"Class 1   : Supported", "Class 2   : Supported (recommended)", "Class 2.0 : Not Supported"}},
      {"0,1,2,2.0", 2, "Class 2.0", {"Class 1   : Supported", "Class 2   : Supported", "Class 2.0 : Supported"}},
  };
  for (const Case& c : cases) {
    // A new root and modem for each reply, so that platform.ini and the commands the modem has
    // recorded belong to this case alone.
    kovtest::TempRoot root;
    kovtest::PtyModem modem;
    ASSERT_TRUE(modem.ok());
    // Every command without a script of its own is answered with OK, so the cases differ in
    // nothing but the class list.
    modem.otherwise("\r\nOK\r\n");
    modem.on("AT+FCLASS=?", std::string("\r\n") + c.reply + "\r\n\r\nOK\r\n");
    root.write("platform.ini", "[COMM]\nCOM3=" + modem.slave() + "\n");
    // Declared after the modem and therefore destroyed before it, so the simulated device outlasts
    // the components that used it.
    TComponent owner;
    auto* port = new TLarkComPort(&owner);
    auto* fax = new lark::TLarkSendFax(&owner);
    fax->SetComPort(port);
    // The last argument counts ports from 1, so 3 means the COM3 entry written above.
    TFaxClassCheck r = CheckTheFaxClasses(*port, *fax, 3);
    EXPECT_EQ(r.recommended, c.recommended) << c.reply;
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(std::vector<std::string>(r.lines, r.lines + 3), c.lines) << c.reply;
    EXPECT_EQ(r.bold_class20, c.recommended == 2);
    EXPECT_EQ(r.status, "Try using the recommended Fax Class (" + std::string(c.name) +
                            ") or auto detect. If you experience problems, try Class 1.\r\r(note: US Robotics users "
                            "should read the help section on troubleshooting)");
    EXPECT_TRUE(modem.received("AT&F"));
    EXPECT_FALSE(port->Opened());
  }
}

TEST(ModemTests, ClassCheckWithoutAPortOrAnAnswer) {
  kovtest::TempRoot root;
  kovtest::PtyModem modem;
  ASSERT_TRUE(modem.ok());
  modem.otherwise("\r\nOK\r\n");
  modem.on("AT+FCLASS=?", "\r\nERROR\r\n");
  root.write("platform.ini", "[COMM]\nCOM1=" + modem.slave() + "\n");
  TComponent owner;
  auto* port = new TLarkComPort(&owner);
  auto* fax = new lark::TLarkSendFax(&owner);
  fax->SetComPort(port);
  // Com 2 has no entry in platform.ini, so opening it fails. The rows then read "unknown" rather
  // than "Not Supported", because nothing was asked.
  TFaxClassCheck r = CheckTheFaxClasses(*port, *fax, 2);
  EXPECT_EQ(r.status, "Unable to open the specified communications port ( Com2 )");
  EXPECT_EQ(r.lines[2], "Class 2.0 : unknown");
  EXPECT_EQ(r.recommended, -1);
  // The same two components are used again, so the failed opening must not stop the next check.
  // Here the port opens, but the class query is answered with ERROR, which gives "unknown" rows
  // under a different status.
  r = CheckTheFaxClasses(*port, *fax, 1);
  EXPECT_EQ(r.status, "Unable to determine Fax Class support from modem on Com 1");
  EXPECT_EQ(r.lines[0], "Class 1   : unknown");
  EXPECT_EQ(r.recommended, -1);
}
