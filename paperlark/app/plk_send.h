// Sending: the send form with the dialling and modem settings, which hands
// the fax file to the fax-send component and reports how the send ended.
#pragma once

#include "lk_faxstatus.h"
#include "plk_forms.h"

class TSendFaxForm : public TPlkForm {
 public:
  explicit TSendFaxForm(TComponent* owner = nullptr);
  ~TSendFaxForm() override;
  TRadioGroup *sfFaxClass, *ComPort, *sfToneOrPulse;
  TEnterEdit *sfModemInit, *sfStationID, *sfDialPrefix, *sfDialAttempts, *sfRetryWait, *sfTimeOut, *sfPhoneNumber,
      *sfusername;
  TCheckBox *CheckBlindDial, *CheckIgnoreBusy;
  TComboBox* TransferRate;
  TExplorerButton *CloseButton, *Helpbutton, *SendFaxButton, *CheckFaxClassButton, *FindModemButton, *ExplorerButton1;
  TLarkComPort* LarkComPort1;
  lark::TLarkSendFax* LarkSendFax1;
  lark::TLarkFaxStatus* LarkFaxStatus1;

  std::string FaxFile, PhoneNumber, CoverFile;
  std::string ResultText = "Cancelled";
  TDateTime FinishedAt = 0;  // when the last send ended, 0 before one did
  bool Sending = false;
  std::string HeaderLine;

  // Fills the controls from the settings; stores them back.
  void Fill();
  void StoreSettings();
  void SendFaxButtonClick();
  void FaxFinish(int code);
  void CloseButtonClick();
  // Shown instead of a message box (tests); InformationBox when unset.
  std::function<void(const std::string&)> OnInformation;

 protected:
  void Activated(bool first) override;

 private:
  void Inform(const std::string& text);
};

// "AT" in front of an init text that has none anywhere.
std::string SendModemInit(const std::string& text);
