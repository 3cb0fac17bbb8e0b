/*
 * Holds the one settings object in memory, carries it to and from PLK.INI, and adds helpers for
 * the speed list, the modem, the serial port and window placement. Until ReadSettings has run, the
 * values are the defaults of TPlkSettings; after that, windows change Settings() and call
 * WriteSettings, which replaces every key. Window placements go to the same INI file but bypass
 * the settings object. ProgramFolder underlies all of this, since the INI path is built from it.
 */
#include "plk_settings.h"

#include <cctype>

#include "base/clock.h"
#include "controls.h"
#include "inifile.h"
#include "lark_comport.h"
#include "lk_errors.h"
#include "win32.h"

TPlkSettings& Settings() {
  static TPlkSettings s;
  return s;
}

std::string ProgramFolder() {
  static const char kFolder[] = "C:\\PAPERLARK\\";
  // Checked on every call, so a folder removed while the program runs is made again.
  // CreateDirectory makes one level at a time, hence the drive root first; the path is returned
  // even if making it failed.
  if (GetFileAttributes(kFolder) == INVALID_FILE_ATTRIBUTES) {
    // A fresh installation root may not have its drive's folder yet.
    CreateDirectory("C:\\", nullptr);
    CreateDirectory("C:\\PAPERLARK", nullptr);
  }
  return kFolder;
}

std::string IniFileName() { return ProgramFolder() + "PLK.INI"; }

void ReadSettings() {
  TIniFile ini(IniFileName());
  TPlkSettings& s = Settings();
  // A fresh object supplies the defaults, not the live one, so reading again resets a key that has
  // gone from the file instead of keeping its old value. A new setting needs a line here and the
  // same section and key in WriteSettings.
  const TPlkSettings d;
  s.ReceiveWav = ini.ReadString("Receive", "Wav", d.ReceiveWav);
  s.ReceiveAtStartup = ini.ReadBool("Receive", "AtStartup", d.ReceiveAtStartup);
  s.AnswerOnRing = ini.ReadInteger("Receive", "AnswerOnRing", d.AnswerOnRing);
  s.BlindDial = ini.ReadBool("Dialing", "BlindDial", d.BlindDial);
  s.IgnoreBusy = ini.ReadBool("Dialing", "IgnoreBusy", d.IgnoreBusy);
  s.UserFax = ini.ReadString("User", "Fax", d.UserFax);
  s.UserName = ini.ReadString("User", "Name", d.UserName);
  s.DialPrefix = ini.ReadString("Dialing", "DialPrefix", d.DialPrefix);
  s.InitString = ini.ReadString("Modem", "InitString", d.InitString);
  s.DialAttempts = ini.ReadInteger("Dialing", "DialAttempts", d.DialAttempts);
  s.RetryWait = ini.ReadInteger("Dialing", "RetryWait", d.RetryWait);
  s.ComPort = ini.ReadInteger("Modem", "ComPort", d.ComPort);
  s.FaxClass = ini.ReadInteger("Modem", "FaxClass", d.FaxClass);
  s.ToneOrPulse = ini.ReadInteger("Dialing", "ToneOrPulse", d.ToneOrPulse);
  s.Timeout = ini.ReadInteger("Dialing", "Timeout", d.Timeout);
  s.MaximumBPS = ini.ReadInteger("Modem", "MaximumBPS", d.MaximumBPS);
  s.FontName = ini.ReadString("Default Font", "Name", d.FontName);
  s.FontSize = ini.ReadInteger("Default Font", "Size", d.FontSize);
  s.FontBold = ini.ReadBool("Default Font", "Bold", d.FontBold);
  s.FontItalic = ini.ReadBool("Default Font", "Italic", d.FontItalic);
  s.FontUnderline = ini.ReadBool("Default Font", "Underline", d.FontUnderline);
}

void WriteSettings() {
  TIniFile ini(IniFileName());
  const TPlkSettings& s = Settings();
  ini.WriteString("Receive", "Wav", s.ReceiveWav);
  ini.WriteBool("Receive", "AtStartup", s.ReceiveAtStartup);
  ini.WriteInteger("Receive", "AnswerOnRing", s.AnswerOnRing);
  ini.WriteString("User", "Fax", s.UserFax);
  ini.WriteString("User", "Name", s.UserName);
  ini.WriteString("Dialing", "DialPrefix", s.DialPrefix);
  ini.WriteString("Modem", "InitString", s.InitString);
  ini.WriteInteger("Dialing", "DialAttempts", s.DialAttempts);
  ini.WriteInteger("Dialing", "RetryWait", s.RetryWait);
  ini.WriteBool("Dialing", "BlindDial", s.BlindDial);
  ini.WriteBool("Dialing", "IgnoreBusy", s.IgnoreBusy);
  ini.WriteInteger("Modem", "ComPort", s.ComPort);
  ini.WriteInteger("Modem", "FaxClass", s.FaxClass);
  ini.WriteInteger("Dialing", "ToneOrPulse", s.ToneOrPulse);
  ini.WriteInteger("Dialing", "Timeout", s.Timeout);
  ini.WriteString("Default Font", "Name", s.FontName);
  ini.WriteInteger("Default Font", "Size", s.FontSize);
  ini.WriteBool("Default Font", "Bold", s.FontBold);
  ini.WriteBool("Default Font", "Italic", s.FontItalic);
  ini.WriteBool("Default Font", "Underline", s.FontUnderline);
  ini.WriteInteger("Modem", "MaximumBPS", s.MaximumBPS);
}

std::string TrimLeftBlanks(const std::string& s) {
  std::size_t i = s.find_first_not_of(' ');
  // Without the check, a text of nothing but blanks would make substr throw. Only spaces count as
  // blanks; tabs stay.
  return i == std::string::npos ? std::string() : s.substr(i);
}

std::string TrimRightBlanks(const std::string& s) {
  std::size_t i = s.find_last_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(0, i + 1);
}

std::string TrimBlanks(const std::string& s) { return TrimLeftBlanks(TrimRightBlanks(s)); }

namespace {
// The position in this table is the speed index. The two functions below count six entries by
// hand, and the send form's rate list repeats the order, so a new speed changes all of them.
constexpr int kSpeeds[] = {2400, 4800, 7200, 9600, 12000, 14400};
}

int BaudIndexToBps(int index) { return index >= 0 && index < 6 ? kSpeeds[index] : 9600; }

int BpsToBaudIndex(int bps) {
  for (int i = 0; i < 6; ++i)
    if (kSpeeds[i] == bps) return i;
  return 3;
}

bool CommandAnswersOk(TLarkComPort& port, const char* command, int ticks) {
  if (port.PutString(command) < 0) return false;
  // 36 ticks give 36 * 55 = 1980 ms; the widening comes before the multiplication so that a large
  // count cannot overflow an int.
  const std::int64_t end = kovplat::clock_now_ms() + static_cast<std::int64_t>(ticks) * 55;
  // All input is gathered, since the answer can come in pieces or behind other characters: "O" now
  // and "K" on a later pass still match.
  std::string seen;
  while (kovplat::clock_now_ms() <= end) {
    int c = port.GetChar();
    if (c < 0) {
      Sleep(5);
      continue;
    }
    seen += static_cast<char>(std::toupper(c));
    if (seen.find("OK") != std::string::npos) return true;
  }
  return false;
}

bool ResetModem(TLarkComPort& port) {
  try {
    return CommandAnswersOk(port, "AT&F\r", 36);
  } catch (const std::exception&) {
    return false;
  }
}

bool OpenComPort(TLarkComPort& port, std::string& message) {
  message.clear();
  const std::string n = std::to_string(port.ComNumber);
  try {
    const int rc = port.Open();
    // Zero and above count as open. After a failure the port is not closed here;
    // SendFaxButtonClick does that itself before showing the text.
    if (rc >= 0) return true;
    if (rc == ecOpenFailed || rc == ecAlreadyOpen) {
      message = "The communications port is in use ( Com " + n +
                " )\r\rPlease make sure that all communication programs (internet, AOL, etc) are closed, and then "
                "try again.";
    } else if (rc == ecBadPortNumber) {
      message = "Unable to open the specified communications port ( Com" + n + " )";
    } else {
      std::string text = lark::ErrorCodeText(rc);
      message = "Unable to open the specified communications port ( Com" + n + " )\rError message: " +
                (text.empty() ? std::string("Unknown error") : text);
    }
  } catch (const std::exception& e) {
    message = "Unable to open the specified communications port( Com" + n + " )\rError message: " + e.what();
  }
  return false;
}

std::string PlacementSection(const std::string& class_name) {
  HDC dc = GetDC(0);
  const int ppi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(0, dc);
  // Up to 96 pixels per inch the send form uses TSendFaxForm_Placement, at 120
  // TSendFaxForm_Placement120, so a rectangle saved at one scale is not applied at another.
  return class_name + "_Placement" + (ppi > 96 ? std::to_string(ppi) : std::string());
}

void SaveFormPlacement(TForm& form, const std::string& class_name) {
  const std::string section = PlacementSection(class_name);
  WINDOWPLACEMENT wp{};
  // GetWindowPlacement needs the length set beforehand. The rectangle it gives is the restored
  // one, so a maximised window still saves the size it returns to.
  wp.length = sizeof wp;
  if (!GetWindowPlacement(form.Handle(), &wp)) return;
  TIniFile ini(IniFileName());
  ini.WriteInteger(section, "Left", wp.rcNormalPosition.left);
  ini.WriteInteger(section, "Top", wp.rcNormalPosition.top);
  ini.WriteInteger(section, "Right", wp.rcNormalPosition.right);
  ini.WriteInteger(section, "Bottom", wp.rcNormalPosition.bottom);
  ini.WriteBool(section, "Maximized", wp.showCmd == SW_SHOWMAXIMIZED || form.WindowState() == TForm::wsMaximized);
}

void RestoreFormPlacement(TForm& form, const std::string& class_name, bool designed_maximized, TForm* main) {
  const std::string section = PlacementSection(class_name);
  TIniFile ini(IniFileName());
  int left = ini.ReadInteger(section, "Left", 0), top = ini.ReadInteger(section, "Top", 0);
  int right = ini.ReadInteger(section, "Right", 0), bottom = ini.ReadInteger(section, "Bottom", 0);
  const bool maximized = ini.ReadBool(section, "Maximized", designed_maximized);
  // A missing rectangle reads as zeros, so a bottom of 0 stands for nothing stored.
  if (bottom != 0) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Moves the window by its overhang and keeps its size: 700 to 1100 on a screen 1024 wide
    // becomes 624 to 1024. The height is treated the same way.
    if (sw < right) {
      left += sw - right;
      right = sw;
    }
    if (sh < bottom) {
      top += sh - bottom;
      bottom = sh;
    }
    form.SetBounds(left, top, right - left, bottom - top);
  } else {
    CenterForm(form, class_name, main);
  }
  // Comes after the bounds, so that they are the size the window returns to from maximised.
  if (maximized) form.SetWindowState(TForm::wsMaximized);
  SaveFormPlacement(form, class_name);
}

void CenterForm(TForm& form, const std::string& class_name, TForm* main) {
  std::string upper_name = class_name;
  for (char& c : upper_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper_name == "TMAINSCREEN" || !main || main == &form || main->WindowState() == TForm::wsMaximized) {
    form.SetBounds((GetSystemMetrics(SM_CXSCREEN) - form.Width()) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - form.Height()) / 2, form.Width(), form.Height());
  } else {
    // Half the difference in size is added to the main window's corner: a main window at 100 and
    // 800 wide with a form 620 wide gives 100 + 90 = 190.
    form.SetBounds(main->Left() + (main->Width() - form.Width()) / 2, main->Top() + (main->Height() - form.Height()) / 2,
                   form.Width(), form.Height());
  }
}
