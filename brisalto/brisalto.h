// Brisalto, the speaker phone: its four forms (the phone window, modem
// setup, about and splash windows) and the program that holds them. Every
// action of the phone window is an AT command written to the serial control
// comModem; the modem's replies arrive as its receive events.
#pragma once

#include "forms.h"

#include <string>

namespace brisalto {

// The application name under which the settings are kept.
inline constexpr const char* kApp = "Vostra";

struct Program;

class frmPhone : public forms::Form {
 public:
  explicit frmPhone(Program& program);

  // Module-level state of the phone window.
  int Port = 1;
  std::string IntString, AutoOn, CallerID, CallerIDString;
  bool AutoAns = false, DisCID = false, DisCW = false;
  int Speaker = 5;
  bool ModemReady = false, InCall = false, Connected = false, OnHold = false, Muted = false;
  std::string LastInput;
  bool Incoming = false;   // the last reply (caller-ID lines aside) was RING
  int SelectedEntry = -1;  // the phone book entry pressed last

  forms::MSComm comModem;
  forms::CommandButton cmdOnOff, cmdSend, cmdEnd, cmdFlash, cmdHold, cmdMute, cmdPause, cmdClear, cmdRedial, cmdPB;
  forms::ControlArray<forms::CommandButton> cmdNumber;
  forms::ControlArray<forms::PictureBox> picPower, picHook;
  forms::Panel3D pnlStatus;
  forms::TextBox txtNumberOut;
  forms::Label lblNumber, lblName, lblModem, lblSpeaker, lblMic;
  forms::Slider Slider1, Slider2;
  forms::Panel3D pnlBook;
  forms::ControlArray<forms::RibbonButton> ribPhoneBook;
  forms::ControlArray<forms::Label> lblPhoneBook;
  std::vector<forms::RibbonButton*> bookGroup;
  forms::MenuItem* mnuAbout = nullptr;
  forms::MenuItem* modem_setup = nullptr;

  void modem_int();
  void Delay(double seconds);
  void display_number(const std::string& text);
  std::string ModemErrorAction(int number);
  void ModemDisplay(const std::string& text);

  void cmdOnOff_Click();
  void cmdSend_Click();
  void cmdEnd_Click();
  void cmdFlash_Click();
  void cmdHold_Click();
  void cmdMute_Click();
  void cmdNumber_Click(int index);
  void cmdPause_Click();
  void cmdClear_Click();
  void cmdRedial_Click();
  void cmdPB_Click();
  void ribPhoneBook_Click(int index);
  void Slider1_Change();
  void Slider2_Click();
  void txtNumberOut_Change();
  void mnuAbout_Click();
  void modem_setup_Click();
  void comModem_OnComm();

  // The narrow phone and the phone with its phone book, in twips.
  static constexpr int kNarrowWidth = 2865, kWideWidth = 7335;
  static constexpr size_t kMaxNumber = 14;

 protected:
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload() override;
  void Form_KeyPress(int& key_ascii) override;

 private:
  void BuildControls();
  void BindEvents();
  void ReadSettings();
  void FillPhoneBook();
  void ShowPower(bool on);
  void ShowHook(bool off);
  void Answer();
  void WaitForDialResult();
  void WaitForHangUp();
  void HandleLines(const std::string& lines);
  void TakeInput();
  // One statement of a handler that may raise a serial-control error:
  // ModemErrorAction decides to repeat it, go on, or leave the handler.
  void Stmt(const std::function<void()>& statement);
  void Send(const std::string& command);
  void Handler(const std::function<void()>& body);
  Program& program_;
  std::string rx_partial_;   // the start of a reply line not yet complete
  std::string last_result_;  // the last whole reply line (caller-ID lines aside)
  std::string final_result_; // the last result that ends a command (OK, NO CARRIER ...)
  unsigned ends_ = 0;         // End presses so far: Send's wait tells an End in it
};

class frmSetup : public forms::Form {
 public:
  explicit frmSetup(Program& program);
  std::string Port, AutoOn, CallerID, IntString, CallerIDString;

  forms::Frame fraModem;
  forms::CheckBox chkAuto, chkCallerID;
  forms::Panel3D pnlPort;
  forms::ControlArray<forms::OptionButton> optPort;
  forms::Label lblInit, lblInitHint, lblCid, lblCidHint;
  forms::TextBox txtModem, txtCallerIDstring;
  forms::CommandButton cmdExit, cmdCancel;

  void optPort_Click(int index);
  void chkAuto_Click();
  void chkCallerID_Click();
  void cmdExit_Click();
  void cmdCancel_Click();

 protected:
  void Form_Load() override;
  void Form_Unload() override;

 private:
  Program& program_;
};

class frmAbout : public forms::Form {
 public:
  explicit frmAbout(Program& program);
  forms::PictureBox picIcon;
  forms::Label lblTitle, lblVersion, lblDescription;
  forms::CommandButton cmdOK, cmdSysInfo;

  void cmdOK_Click();
  void cmdSysInfo_Click();
  void StartSysInfo();

 protected:
  void Form_Load() override;
};

// Reads a value of a registry key: a string cut at its ending zero, a
// number as its bytes in hexadecimal with the prefix "&h".
bool GetKeyValue(HKEY root, const std::string& key, const std::string& name, std::string* value);

class frmSplash : public forms::Form {
 public:
  explicit frmSplash(Program& program);
  forms::Frame Frame1;
  forms::PictureBox picLogo;
  forms::Label lblProduct, lblVersion, lblPlatform;

  void Frame1_Click();
  static std::string PlatformText();

 protected:
  void Form_Load() override;

 private:
  Program& program_;
};

struct Program {
  Program();
  frmPhone phone;
  frmSetup setup;
  frmAbout about;
  frmSplash splash;
  // Shows the splash window, then loads and shows the phone window.
  void Start();
};

// The version of the program (App.Major, App.Minor, App.Revision).
void SetAppVersion();

}  // namespace brisalto
