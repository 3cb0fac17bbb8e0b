// Paperlark's windows apart from the main window: the base every window
// shares (owned controls, a status line at the bottom), the input form, the
// notes of a received fax, the phone book and its entry editor, the modem
// search and fax class check, the index rebuild, the about window and the
// preferences.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "dataset.h"
#include "dbgrid.h"
#include "lark_comport.h"
#include "lk_faxcomp.h"
#include "plk_controls.h"
#include "plk_modemtest.h"

// The private messages of Paperlark's windows.
constexpr UINT UM_CLOSEAPP = WM_USER + 42;       // 0x42A: the window closes itself
constexpr UINT UM_RECEIVEDSOUND = WM_USER + 43;  // 0x42B: the sound after a received fax

class TPlkForm : public TForm {
 public:
  // A window with a status line has one at its bottom, current for hints
  // while the window is active.
  TPlkForm(TComponent* owner, const std::string& class_name, const std::string& caption, int width, int height,
           bool status_line);
  ~TPlkForm() override;
  TPZLabel* status = nullptr;

  template <class T, class... A>
  T* Add(A&&... args) {
    auto p = std::make_unique<T>(std::forward<A>(args)...);
    T* r = p.get();
    owned_.push_back(std::move(p));
    return r;
  }
  TPZLabel* Label(TWinControl* parent, const std::string& text, int left, int top, int width, int height = 17);
  TExplorerButton* Button(TWinControl* parent, const std::string& caption, const std::string& hint, int left,
                          int top, int width = 64, int height = 34);
  TBitBtn* BitBtn(TWinControl* parent, const std::string& caption, int result, int left, int top);

 protected:
  // Runs each activation; first tells the first one.
  virtual void Activated(bool first) {}

 private:
  std::vector<std::unique_ptr<TWinControl>> owned_;
  std::unique_ptr<TStatusLineScope> scope_;
  bool first_ = true;
};

class TInputQueryForm : public TPlkForm {
 public:
  explicit TInputQueryForm(TComponent* owner = nullptr);
  TPZLabel* MessageLabel;
  TEdit* InputText;
  TBitBtn* BitBtn1;  // "Ok"
  TBitBtn* BitBtn2;  // "Cancel"
};

class TEditReceiveNotes : public TPlkForm {
 public:
  explicit TEditReceiveNotes(TComponent* owner = nullptr);
  TPZLabel* Descript;
  TEnterEdit* Notes;
  TBitBtn *Cancelbutton, *OKButton, *Helpbutton;
};

class TPhoneBookEditor : public TPlkForm {
 public:
  explicit TPhoneBookEditor(TComponent* owner = nullptr);
  TEnterEdit* Name;
  TEnterEdit* Number;
  TBitBtn *Cancelbutton, *OKButton, *Helpbutton;
};

class TPhoneBook : public TPlkForm {
 public:
  explicit TPhoneBook(TComponent* owner = nullptr);
  ~TPhoneBook() override;
  TApolloTable* PhoneTable;
  TDataSource* PhoneDataSource;
  TApollo* PhoneApollo;
  TDBGrid* PhoneGrid;
  TExplorerButton *Closebutton, *Cancelbutton, *Addbutton, *Modifybutton, *Deletebutton, *OKButton, *Helpbutton;
  // The entry Accept chose.
  std::string ChosenName, ChosenPhone;

  void AddbuttonClick();
  void ModifyButtonClick();
  void DeleteButtonClick();
  void AcceptbuttonClick();
  void UpdateButtons();

 protected:
  void Activated(bool first) override;

 private:
  bool HasEntries();
};

// The search of COM1-COM6 runs at the first activation.
class TFindModemForm : public TPlkForm {
 public:
  TFindModemForm(TComponent* owner, TLarkComPort* port);
  TPZLabel* Lines[6];
  TPZLabel* Label7;
  TBitBtn* OkButton;
  int Result = -1;
  void Search();

 protected:
  void Activated(bool first) override;

 private:
  TLarkComPort* port_;
};

// The fax class test runs at the first activation.
class TCheckFaxClassForm : public TPlkForm {
 public:
  TCheckFaxClassForm(TComponent* owner, TLarkComPort* port, lark::TLarkCustomAbstractFax* fax, int port_number);
  TPZLabel* Lines[3];
  TPZLabel* Status;
  TBitBtn* OkButton;
  TFaxClassCheck Check;
  void CheckTheFaxClasses();

 protected:
  void Activated(bool first) override;

 private:
  TLarkComPort* port_;
  lark::TLarkCustomAbstractFax* fax_;
  int port_number_;
};

// Runs the two modem tests for a window with a port group and a fax-class
// group, offering their results (the send form's and the preferences' way).
void RunFindModem(TPlkForm& owner, TLarkComPort& port, TComboBox& com_port);
void RunCheckFaxClass(TPlkForm& owner, TLarkComPort& port, lark::TLarkCustomAbstractFax& fax, TComboBox& com_port,
                      TRadioGroup& fax_class);

class TMainScreen;

// The font dialog preset with the default font; a choice is stored and
// written at once.
void ChooseDefaultFont();

// Packs the tables and makes their indexes again when activated, then
// closes itself.
class TRebuildInd : public TPlkForm {
 public:
  explicit TRebuildInd(TMainScreen* main);
  TPZLabel* Label1;  // "Please wait..."
  TPZLabel* Step;
  std::vector<std::string> Steps;  // every step text shown, for tests

 protected:
  void Activated(bool first) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Work();
  TMainScreen* main_;
};

class TSplashform : public TPlkForm {
 public:
  explicit TSplashform(TComponent* owner = nullptr);
  TPZLabel* Version;
  TPZLabel* Platform;
  TBitBtn* Okbutton;
};

class TPreferences : public TPlkForm {
 public:
  explicit TPreferences(TComponent* owner = nullptr);
  TRadioGroup* FaxClass;
  TEnterEdit *DialAttempts, *RetryWait, *Name, *DialPrefix, *ModemInit, *FaxNumber, *TimeOut, *WaveFileEdit;
  TComboBox* ComPort;
  TComboBox* TransferRate;
  TRadioGroup* ToneOrPulse;
  TCheckBox *CheckBlindDial, *CheckIgnoreBusy, *ReceiveAtStartup;
  TRadioGroup* AnswerOnRing;
  TExplorerButton *SelectWavButton, *BitBtn2, *BitBtn1, *Helpbutton, *OkButton, *Cancelbutton, *ExplorerButton1,
      *CheckFaxClassButton, *FindModemButton;
  TOpenDialog* OpenDialog1;
  TLarkComPort* LarkComPort1;
  lark::TLarkSendFax* LarkSendFax1;
  bool FirstRun = false;

  // Fills the controls from the settings; stores them back (false, with
  // the window kept open, when a number is not a whole number or out of range).
  void Fill();
  bool Store();
  void ChooseWav();

 protected:
  void Activated(bool first) override;
};
