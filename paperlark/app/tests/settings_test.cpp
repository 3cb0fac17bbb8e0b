// PLK.INI and the shared routines: defaults, the file in its order, damaged
// values, the speed list, blank trimming, and the serial port's open texts
// and modem reset on a scripted modem.
#include <gtest/gtest.h>

#include "kovptymodem.h"
#include "kovtestfix.h"
#include "lark_comport.h"
#include "controls.h"
#include "inifile.h"
#include "plk_settings.h"

namespace {

struct SettingsTest : ::testing::Test {
  kovtest::TempRoot root;
  // Settings() is one object shared by the whole test program, so each test starts by putting the
  // built-in values back; without this, a value stored by an earlier test would show up here.
  SettingsTest() { Settings() = TPlkSettings{}; }
};

}  // namespace

TEST_F(SettingsTest, ProgramFolderIsMadeUnderTheRoot) {
  // Checked before ProgramFolder() is called, because that call itself makes the folder.
  EXPECT_FALSE(root.exists("c/PAPERLARK"));
  EXPECT_EQ(ProgramFolder(), "C:\\PAPERLARK\\");
  EXPECT_TRUE(root.exists("c/PAPERLARK"));
  EXPECT_EQ(IniFileName(), "C:\\PAPERLARK\\PLK.INI");
}

TEST_F(SettingsTest, DefaultsWithoutAFileAndAllKeysWrittenInOrder) {
  // A value that no file holds. ReadSettings() has to replace it with -1, which shows that a
  // missing key is set to its default and not left as it was.
  Settings().ComPort = 7;
  ReadSettings();
  const TPlkSettings& s = Settings();
  EXPECT_EQ(s.ComPort, -1);
  EXPECT_EQ(s.MaximumBPS, 9600);
  EXPECT_EQ(s.DialAttempts, 3);
  EXPECT_EQ(s.RetryWait, 60);
  EXPECT_EQ(s.Timeout, 60);
  EXPECT_EQ(s.AnswerOnRing, 1);
  EXPECT_EQ(s.FontName, "Arial");
  EXPECT_EQ(s.FontSize, 10);
  EXPECT_FALSE(s.FontBold || s.FontItalic || s.FontUnderline);
  EXPECT_FALSE(root.exists("c/PAPERLARK/PLK.INI"));
  Settings().UserName = "Ann Example";
  Settings().BlindDial = true;
  WriteSettings();
  // The comparison is byte for byte: it fixes the order of sections and keys, the \r\n line ends,
  // the blank line between sections and the writing of true as 1. A new key has to be added here
  // in its place.
  EXPECT_EQ(root.read("c/PAPERLARK/PLK.INI"),
            "[Receive]\r\nWav=\r\nAtStartup=0\r\nAnswerOnRing=1\r\n"
            "\r\n[User]\r\nFax=\r\nName=Ann Example\r\n"
            "\r\n[Dialing]\r\nDialPrefix=\r\nDialAttempts=3\r\nRetryWait=60\r\nBlindDial=1\r\nIgnoreBusy=0\r\n"
            "ToneOrPulse=0\r\nTimeout=60\r\n"
            "\r\n[Modem]\r\nInitString=\r\nComPort=-1\r\nFaxClass=0\r\nMaximumBPS=9600\r\n"
            "\r\n[Default Font]\r\nName=Arial\r\nSize=10\r\nBold=0\r\nItalic=0\r\nUnderline=0\r\n");
  // Memory is emptied first, so the two values checked below can have come from the file alone.
  Settings() = TPlkSettings{};
  ReadSettings();
  EXPECT_EQ(Settings().UserName, "Ann Example");
  EXPECT_TRUE(Settings().BlindDial);
}

TEST_F(SettingsTest, UnreadableValuesGiveTheDefaults) {
  // Good keys stand among the damaged ones: FaxClass=2 must still be read after two bad lines in
  // its section, and the blanks around 30 must not spoil it.
  root.write("c/PAPERLARK/PLK.INI",
             "[Modem]\nComPort=two\nMaximumBPS=99999999999999\nFaxClass=2\n[Dialing]\nDialAttempts=\n"
             "BlindDial=5\nRetryWait= 30 \n[Receive]\nAnswerOnRing=3x\n\x01\x02garbage\n[Default Font\nName=Courier\n");
  ReadSettings();
  const TPlkSettings& s = Settings();
  EXPECT_EQ(s.ComPort, -1);
  // The number in the file is beyond a 32-bit int (2147483647 at most), so the default is taken
  // and not a cut-off value.
  EXPECT_EQ(s.MaximumBPS, 9600);
  EXPECT_EQ(s.FaxClass, 2);
  EXPECT_EQ(s.DialAttempts, 3);
  EXPECT_TRUE(s.BlindDial);  // any non-zero number is true
  EXPECT_EQ(s.RetryWait, 30);
  // "3x" begins with a digit but is refused as a whole; it does not count as 3.
  EXPECT_EQ(s.AnswerOnRing, 1);
}

TEST(SharedRoutines, SpeedListAndBlanks) {
  // The list does not rise steadily: index 3 is 19200 while index 5 is 14400, so an index says
  // nothing about which speed is higher.
  EXPECT_EQ(BpsToBaudIndex(19200), 3);
  // Indexes outside the list, 7 and -1 here, give the default 9600.
  EXPECT_EQ(BaudIndexToBps(7), 9600);
  EXPECT_EQ(BaudIndexToBps(-1), 9600);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(BpsToBaudIndex(BaudIndexToBps(i)), i);
  EXPECT_EQ(BaudIndexToBps(5), 14400);
  // Blanks here means spaces: a tab is kept and also stops the trimming. From "  a b \t " the
  // right trim takes the last space and ends at the tab.
  EXPECT_EQ(TrimLeftBlanks("  a b \t "), "a b \t ");
  EXPECT_EQ(TrimRightBlanks("  a b \t "), "  a b \t");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks("\ta "), "\ta");
}

TEST(SharedRoutines, OpenComPortTextsAndModemReset) {
  kovtest::TempRoot root;
  kovtest::PtyModem modem;
  ASSERT_TRUE(modem.ok());
  // COM1 leads to the scripted modem and COM2 to a path that does not exist, which gives one port
  // for each kind of outcome.
  root.write("platform.ini", "[COMM]\nCOM1=" + modem.slave() + "\nCOM2=/nonexistent/tty\n");
  std::string msg;
  TLarkComPort missing;
  missing.ComNumber = 2;
  EXPECT_FALSE(OpenComPort(missing, msg));
  EXPECT_EQ(msg, "Unable to open the specified communications port ( Com2 )");
  TLarkComPort port;
  port.ComNumber = 1;
  ASSERT_TRUE(OpenComPort(port, msg)) << msg;
  // msg still held the text of the failed attempt above; a successful open has to empty it.
  EXPECT_EQ(msg, "");
  TLarkComPort second;
  // The first port object is still open at this point, and that is what makes this attempt fail
  // with the other text.
  second.ComNumber = 1;
  EXPECT_FALSE(OpenComPort(second, msg));
  EXPECT_EQ(msg,
            "The communications port is in use ( Com 1 )\r\rPlease make sure that all communication programs "
            "(internet, AOL, etc) are closed, and then try again.");

  // The answer is waited for on the real clock; the silence on the virtual one.
  modem.on("AT&F", "\r\nok\r\n");
  EXPECT_TRUE(ResetModem(port));
  EXPECT_TRUE(modem.received("AT&F"));
  modem.mute(true);
  // Made after the successful reset, since that one needed real time for the modem's answer. From
  // here the wait for a silent modem runs out in virtual time.
  kovtest::VirtualClock clock;
  EXPECT_FALSE(ResetModem(port));
}

TEST_F(SettingsTest, PlacementsPerPixelsPerInchMovedOntoASmallerScreen) {
  root.write("platform.ini", "[Display]\nPixelsPerInch=120\nWidth=800\nHeight=600\n");
  EXPECT_EQ(PlacementSection("TMainScreen"), "TMainScreen_Placement120");
  root.write("c/PAPERLARK/PLK.INI",
             "[TMainScreen_Placement120]\nLeft=300\nTop=100\nRight=1100\nBottom=500\nMaximized=0\n"
             "[TMainScreen_Placement]\nLeft=1\nTop=1\nRight=2\nBottom=2\n");
  TForm main;
  RestoreFormPlacement(main, "TMainScreen");
  // The stored place is 800 wide and ends at 1100, which is 300 past the 800-pixel screen. Moving
  // it left by 300 brings Left from 300 to 0 and keeps the width.
  EXPECT_EQ(main.Left(), 0);  // right edge at the screen's
  EXPECT_EQ(main.Width(), 800);
  EXPECT_EQ(main.Top(), 100);
  EXPECT_EQ(main.Height(), 400);
  TIniFile ini(IniFileName());
  // The moved place is written back to the file during the restore, not at the window's close.
  EXPECT_EQ(ini.ReadInteger("TMainScreen_Placement120", "Left", -1), 0);
  EXPECT_EQ(ini.ReadInteger("TMainScreen_Placement120", "Right", -1), 800);
  EXPECT_EQ(ini.ReadInteger("TMainScreen_Placement", "Left", -1), 1);  // the 96 dpi place stays

  // No entry yet: centred over the main window; stored at once.
  TForm viewer;
  viewer.SetBounds(0, 0, 400, 200);
  // The main window's centre is (400, 300), so a 400 by 200 viewer goes to (200, 200) and its
  // stored bottom is 400. The true asks for a maximised start when there is no entry.
  RestoreFormPlacement(viewer, "TFaxViewer", true, &main);
  EXPECT_EQ(viewer.Left(), 200);
  EXPECT_EQ(viewer.Top(), 200);
  EXPECT_EQ(viewer.WindowState(), TForm::wsMaximized);
  EXPECT_EQ(ini.ReadInteger("TFaxViewer_Placement120", "Bottom", -1), 400);
  EXPECT_TRUE(ini.ReadBool("TFaxViewer_Placement120", "Maximized", false));
}

TEST_F(SettingsTest, PlacementSectionOnAnOrdinaryScreen) {
  root.write("platform.ini", "[Display]\nWidth=640\n");
  EXPECT_EQ(PlacementSection("TFaxEditor"), "TFaxEditor_Placement");
  TForm main;
  main.SetBounds(0, 0, 440, 300);
  // The centre is taken on the screen: (640 - 440) / 2 = 100 across. No height is given, and 234 =
  // (768 - 300) / 2 shows that it falls back to 768.
  CenterForm(main, "TMainScreen");
  EXPECT_EQ(main.Left(), 100);
  EXPECT_EQ(main.Top(), 234);
}
