// Paperlark's settings (PLK.INI in the program folder) held in program-wide
// variables, and the small routines every window shares: the program folder,
// blank trimming, the speed list, the modem reset and the opening of the
// serial port with its error texts.
#pragma once

#include <string>

class TForm;
class TLarkComPort;

struct TPlkSettings {
  // [Receive]
  std::string ReceiveWav;
  bool ReceiveAtStartup = false;
  int AnswerOnRing = 1;
  // [Dialing]
  bool BlindDial = false;
  bool IgnoreBusy = false;
  std::string DialPrefix;
  int DialAttempts = 3;
  int RetryWait = 60;
  int ToneOrPulse = 0;  // 0 tone, 1 pulse
  int Timeout = 60;
  // [User]
  std::string UserFax;
  std::string UserName;
  // [Modem]
  std::string InitString;
  int ComPort = -1;  // 0 COM1 .. 5 COM6; -1 never configured
  int FaxClass = 0;  // 0 detect, 1 Class 1, 2 Class 2, 3 Class 2.0
  int MaximumBPS = 9600;
  // [Default Font]
  std::string FontName = "Arial";
  int FontSize = 10;
  bool FontBold = false;
  bool FontItalic = false;
  bool FontUnderline = false;
};

// The program-wide settings.
TPlkSettings& Settings();

// C:\PAPERLARK\ of the installation root (always ending in '\'), made when
// it is missing: the program's own folder may be read-only.
std::string ProgramFolder();
std::string IniFileName();

// Reads every key (defaults for what is missing or unreadable); writes every key.
void ReadSettings();
void WriteSettings();

std::string TrimLeftBlanks(const std::string& s);
std::string TrimRightBlanks(const std::string& s);
std::string TrimBlanks(const std::string& s);

// Speed list: 0 2400, 1 4800, 2 7200, 3 9600, 4 12000, 5 14400.
int BaudIndexToBps(int index);  // 9600 outside 0-5
int BpsToBaudIndex(int bps);    // 3 for a rate not in the list

// Sends the command and waits up to `ticks` ticks of 55 ms for OK (any
// case); no window messages run meanwhile. False when the port refuses the
// text or no OK came.
bool CommandAnswersOk(TLarkComPort& port, const char* command, int ticks);
// Sends AT&F and waits up to 36 ticks for OK (any case); false on no answer
// or a port error.
bool ResetModem(TLarkComPort& port);
// Opens the port: true with an empty message, or false with the text the
// user is shown.
bool OpenComPort(TLarkComPort& port, std::string& message);

// Window placements in PLK.INI, section <class name>_Placement, followed by
// the screen's pixels per inch when that is above 96.
std::string PlacementSection(const std::string& class_name);
void SaveFormPlacement(TForm& form, const std::string& class_name);
// Restores the stored rectangle (moved back onto a smaller screen), or
// centres the form when there is none; maximises it when stored so (default:
// designed_maximized); stores the placement again.
void RestoreFormPlacement(TForm& form, const std::string& class_name, bool designed_maximized = false,
                          TForm* main = nullptr);
// Centres the form on the screen (the main window, or any form while the
// main window is maximised or absent), else over the main window.
void CenterForm(TForm& form, const std::string& class_name, TForm* main = nullptr);
