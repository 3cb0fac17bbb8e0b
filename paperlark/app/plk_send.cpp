// The send form.
#include "plk_send.h"

#include "lk_errors.h"
#include "plk_faxfile.h"
#include "plk_settings.h"
#include "plk_tables.h"
#include "lk_faxengine.h"

#include <cstdlib>

namespace {

// A whole number, or false for anything else.
bool Number(const std::string& s, int& out) {
  // strtol skips leading blanks and stops at the first character that is no digit, so " 12" gives
  // 12 while "12s", "-1" and "100001" are refused; a text too big for a long comes back as
  // LONG_MAX and fails the upper limit. On false `out` is left alone, which StoreSettings relies
  // on.
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != 0 || v < 0 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The search ignores case but the text goes back as typed: "at&f" stays as it is, "&F1" becomes
// "AT&F1". An empty text would become a bare "AT", so SendFaxButtonClick calls this only when the
// field has something in it.
std::string SendModemInit(const std::string& text) {
  return Upper(text).find("AT") != std::string::npos ? text : "AT" + text;
}

// Builds the controls, then the port and the send component, and last the handlers that use them.
// The values come later from Fill, and the port is not opened here.
TSendFaxForm::TSendFaxForm(TComponent* owner) : TPlkForm(owner, "TSendFaxForm", "Send Fax", 620, 470, true) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  auto* bar = Add<TPanel>(this, 0, 0, 620, 44);
  bar->SetAlign(alTop);
  bar->Color = RGB(0, 0, 128);
  bar->BevelOuter = bvNone;
  CloseButton = Button(bar, "C&lose", "Close the Send Fax dialog", 2, 4);
  Helpbutton = Button(bar, "&Help", "Get Windows help for Send Fax", 68, 4);
  SendFaxButton = Button(bar, "&Send Fax", "Attempt to send the fax", 134, 4);
  CheckFaxClassButton = Button(bar, "Check Fax Class",
                               "Click here to have the program test the modem to see which fax classes it supports",
                               200, 4, 100);
  FindModemButton = Button(bar, "Find Modem",
                           "Click here to have the program attempt to find which port your faxmodem is on", 302, 4, 80);
  ExplorerButton1 = Button(bar, "Problems??", "Click here for Troubleshooting tips!", 384, 4, 80);
  auto* body = Add<TPanel>(this, 0, 44, 620, 386);
  body->SetAlign(alClient);
  body->BevelOuter = bvNone;
  Label(body, "&Phone #:", 10, 10, 80);
  sfPhoneNumber = Add<TEnterEdit>(body, 90, 8, 200, 21);
  sfPhoneNumber->Hint = "Enter the recipient phone # here";
  Label(body, "Your fax number or Station ID# (required)", 10, 40, 260);
  sfStationID = Add<TEnterEdit>(body, 10, 58, 200, 21);
  sfStationID->SetMaxLength(20);
  sfStationID->Hint = "Enter your own fax number here\r(this is required for identification purposes)";
  Label(body, "Your Name (optional)", 300, 40, 200);
  sfusername = Add<TEnterEdit>(body, 300, 58, 200, 21);
  sfusername->SetMaxLength(20);
  sfusername->Hint = "Enter your name here\r(this will be printed on the fax header)";
  sfFaxClass = Add<TRadioGroup>(body, "Fax &class", 10, 90, 140, 96);
  // The order is shared with TPlkSettings::FaxClass, 0 to 3, and with the class given to the
  // component, which is this index plus one; a new entry has to keep all three in step.
  sfFaxClass->SetItems({"auto detect", "class 1", "class 2", "class 2.0"});
  sfFaxClass->Hint =
      "You should usually set this at the highest class supported by your modem, however if you experience problems "
      "set it to auto detect (the default)";
  ComPort = Add<TRadioGroup>(body, "Port", 160, 90, 150, 96);
  ComPort->SetItems({"Com1", "Com2", "Com3", "Com4", "Com5", "Com6"});
  ComPort->SetColumns(2);
  ComPort->Hint = "Select the communications port for your faxmodem here";
  sfToneOrPulse = Add<TRadioGroup>(body, "Tone or Pulse", 320, 90, 150, 50);
  sfToneOrPulse->SetItems({"Tone", "Pulse"});
  sfToneOrPulse->SetColumns(2);
  sfToneOrPulse->Hint = "Select tone or pulse, depending on your phone system (normally tone)";
  Label(body, "Transfer Rate (BPS)", 480, 90, 130);
  TransferRate = Add<TComboBox>(body, 480, 108, 100, 120);
  // Must hold the same rates in the same order as kSpeeds in plk_settings.cpp, since only the
  // index passes through BaudIndexToBps and BpsToBaudIndex.
  TransferRate->SetItems({"2400", "4800", "7200", "9600", "12000", "14400"});
  Label(body, "&Dial prefix:", 10, 200, 90);
  sfDialPrefix = Add<TEnterEdit>(body, 100, 198, 100, 21);
  Label(body, "Number of dial attempts", 220, 200, 170);
  sfDialAttempts = Add<TEnterEdit>(body, 400, 198, 50, 21);
  Label(body, "Seconds to wait before retry", 10, 230, 190);
  sfRetryWait = Add<TEnterEdit>(body, 200, 228, 50, 21);
  Label(body, "Seconds to wait before timeout", 270, 230, 200);
  sfTimeOut = Add<TEnterEdit>(body, 480, 228, 50, 21);
  CheckBlindDial = Add<TCheckBox>(body, "Blind Dial", 10, 262, 120);
  CheckIgnoreBusy = Add<TCheckBox>(body, "Ignore Busy Signal", 140, 262, 160);
  Label(body, "&Modem initialization string (rarely needed):", 10, 294, 300);
  sfModemInit = Add<TEnterEdit>(body, 310, 292, 200, 21);
  LarkComPort1 = new TLarkComPort(this);
  LarkComPort1->ComNumber = 1;
  LarkComPort1->InSize = 8192;
  LarkComPort1->OutSize = 8192;
  LarkComPort1->AutoOpen = false;
  LarkComPort1->BufferFull = 7372;
  LarkComPort1->BufferResume = 819;
  LarkComPort1->Tracing = true;
  LarkComPort1->Logging = true;
  LarkComPort1->TraceName = ProgramFolder() + "PLKSEND.TRC";
  LarkComPort1->LogName = ProgramFolder() + "PLKSEND.LOG";
  LarkFaxStatus1 = new lark::TLarkFaxStatus(this);
  LarkSendFax1 = new lark::TLarkSendFax(this);
  LarkSendFax1->SetComPort(LarkComPort1);
  LarkSendFax1->SetStatusDisplay(LarkFaxStatus1);
  LarkSendFax1->SetFaxFileExt("LKF");
  LarkSendFax1->OnFaxFinish = [this](lark::TLarkCustomAbstractFax*, int code) { FaxFinish(code); };
  CloseButton->OnClick = [this](TComponent*) { CloseButtonClick(); };
  Helpbutton->OnClick = [](TComponent*) { Application().HelpContext(1016); };
  ExplorerButton1->OnClick = [](TComponent*) { Application().HelpContext(1026); };
  SendFaxButton->OnClick = [this](TComponent*) { SendFaxButtonClick(); };
  FindModemButton->OnClick = [this](TComponent*) {
    // The port group is a radio group here; the shared runner takes a list.
    TComboBox box(this, 0, 0, 1, 1);
    // The list is a throwaway: it takes over the group's items and choice, and the index it ends
    // up with goes back to the group.
    box.SetItems(ComPort->Items());
    box.SetItemIndex(ComPort->ItemIndex());
    RunFindModem(*this, *LarkComPort1, box);
    ComPort->SetItemIndex(box.ItemIndex());
  };
  CheckFaxClassButton->OnClick = [this](TComponent*) {
    TComboBox box(this, 0, 0, 1, 1);
    box.SetItems(ComPort->Items());
    box.SetItemIndex(ComPort->ItemIndex());
    RunCheckFaxClass(*this, *LarkComPort1, *LarkSendFax1, box, *sfFaxClass);
    LarkComPort1->Close();
  };
  OnCloseQuery = [this](TComponent*, bool& can) {
    if (Sending) {
      MessageBeep(0);
      can = false;
    }
  };
}

TSendFaxForm::~TSendFaxForm() {
  // The callback holds this form's pointer, so it goes first: a finish event raised while the port
  // closes or the components are destroyed would otherwise run FaxFinish on a form half gone.
  LarkSendFax1->OnFaxFinish = nullptr;
  LarkComPort1->Close();
}

void TSendFaxForm::Fill() {
  const TPlkSettings& s = Settings();
  sfFaxClass->SetItemIndex(s.FaxClass);
  sfModemInit->SetText(s.InitString);
  sfStationID->SetText(s.UserFax);
  sfDialPrefix->SetText(s.DialPrefix);
  sfDialAttempts->SetText(std::to_string(s.DialAttempts));
  sfRetryWait->SetText(std::to_string(s.RetryWait));
  sfTimeOut->SetText(std::to_string(s.Timeout));
  // A port never configured is -1 and shows as Com1; StoreSettings then saves 0, so the -1 is gone
  // after the first save.
  ComPort->SetItemIndex(s.ComPort < 0 ? 0 : s.ComPort);
  sfToneOrPulse->SetItemIndex(s.ToneOrPulse);
  sfusername->SetText(s.UserName);
  CheckBlindDial->SetChecked(s.BlindDial);
  CheckIgnoreBusy->SetChecked(s.IgnoreBusy);
  // A stored rate outside the list shows as 9600, and saving makes that permanent: 19200 gives
  // index 3, which BaudIndexToBps turns into 9600.
  TransferRate->SetItemIndex(BpsToBaudIndex(s.MaximumBPS));
}

void TSendFaxForm::StoreSettings() {
  TPlkSettings& s = Settings();
  s.ComPort = ComPort->ItemIndex();
  s.UserName = sfusername->Text();
  s.UserFax = sfStationID->Text();
  s.DialPrefix = sfDialPrefix->Text();
  s.InitString = sfModemInit->Text();
  s.MaximumBPS = BaudIndexToBps(TransferRate->ItemIndex());
  // Each number on its own: one that is not a number keeps its old value.
  Number(sfDialAttempts->Text(), s.DialAttempts);
  Number(sfRetryWait->Text(), s.RetryWait);
  Number(sfTimeOut->Text(), s.Timeout);
  s.FaxClass = sfFaxClass->ItemIndex();
  s.ToneOrPulse = sfToneOrPulse->ItemIndex();
  s.BlindDial = CheckBlindDial->Checked();
  s.IgnoreBusy = CheckIgnoreBusy->Checked();
  WriteSettings();
}

void TSendFaxForm::Activated(bool first) {
  // The number is copied in on the first activation alone, so coming back from another window does
  // not overwrite what the user has typed. PhoneNumber has to be set before the form is shown.
  if (!first) return;
  sfPhoneNumber->SetText(PhoneNumber);
  Screen().SetCursor(crDefault);
}

void TSendFaxForm::Inform(const std::string& text) {
  if (OnInformation)
    OnInformation(text);
  else
    InformationBox(text, Handle());  // over this form, whatever window the send had active
}

void TSendFaxForm::SendFaxButtonClick() {
  if (Sending) {
    MessageBeep(0);
    return;
  }
  // Set before ProcessMessages, which can deliver a second click on the button and re-enter this
  // method; the check at the top then turns it away.
  Sending = true;
  status->SetCaption("Opening communications port...");
  ProcessMessages();
  LarkComPort1->ComNumber = ComPort->ItemIndex() + 1;
  std::string message;
  if (!OpenComPort(*LarkComPort1, message)) {
    LarkComPort1->Close();
    Inform(message);
    // Cleared only after the message, so a click handled while the box is up cannot start a second
    // attempt.
    Sending = false;
    return;
  }
  status->SetCaption("");
  ProcessMessages();
  try {
    LarkSendFax1->SetDesiredBPS(static_cast<unsigned>(BaudIndexToBps(TransferRate->ItemIndex())));
    LarkSendFax1->SetBlindDial(CheckBlindDial->Checked());
    LarkSendFax1->SetDetectBusy(!CheckIgnoreBusy->Checked());
    LarkSendFax1->SetFaxFile(FaxFile);
    LarkSendFax1->SetCoverFile(CoverFile);
    LarkSendFax1->SetPhoneNumber(sfPhoneNumber->Text());
    LarkSendFax1->SetToneDial(sfToneOrPulse->ItemIndex() == 0);
    LarkSendFax1->SetFaxClass(static_cast<lark::TFaxClass>(sfFaxClass->ItemIndex() + 1));
    int v = 0;
    // Each number is looked at only if the one before it was valid; from the first bad one on, the
    // component keeps the values it already had. With "3", "x" and "60" just the attempts are set.
    if (Number(sfDialAttempts->Text(), v)) {
      LarkSendFax1->SetDialAttempts(static_cast<unsigned>(v));
      if (Number(sfRetryWait->Text(), v)) {
        LarkSendFax1->SetDialRetryWait(static_cast<unsigned>(v));
        if (Number(sfTimeOut->Text(), v)) LarkSendFax1->SetDialWait(static_cast<unsigned>(v));
      }
    }
    LarkSendFax1->SetStationID(sfStationID->Text());
    LarkSendFax1->SetDialPrefix(sfDialPrefix->Text());
    if (!sfModemInit->Text().empty()) LarkSendFax1->SetModemInit(SendModemInit(sfModemInit->Text()));
    HeaderLine = BuildHeader(sfusername->Text(), sfStationID->Text(), Now());
    LarkSendFax1->SetHeaderLine(HeaderLine);
    // A normal return does not mean the fax has gone: Sending stays true and the port open until
    // FaxFinish runs. An exception from here or from a setter above ends both in the handler.
    LarkSendFax1->BeginSending();
  } catch (const std::exception& e) {
    // A send that cannot start says why, instead of nothing.
    Sending = false;
    LarkComPort1->Close();
    Inform(std::string("Unable to send the fax: ") + e.what());
  }
}

void TSendFaxForm::FaxFinish(int code) {
  FinishedAt = Now();
  std::string text = lark::ErrorCodeText(code);
  // Code 0 counts as "Sent" even when it has a text of its own, which the message still shows.
  // Another code without a text leaves this empty until the numbered error text below fills it.
  ResultText = code == 0 || Upper(text) == "OK" ? "Sent" : text;
  // A code without a text of its own still says what happened: the fax went
  // out, or which error ended it.
  if (text.empty()) text = code == 0 ? ResultText : "Error " + std::to_string(code) + " (no text for this code)";
  if (ResultText.empty()) ResultText = text;
  Inform("Finished: " + text);
  // Closed before Sending is cleared, so that a new send cannot start on a port about to be
  // closed.
  LarkComPort1->Close();
  Sending = false;
}

// The modal result is mrCancel after a good send too; the outcome has to be read from ResultText,
// which is "Cancelled" until a send has finished.
void TSendFaxForm::CloseButtonClick() {
  if (Sending) {
    MessageBeep(0);
    return;
  }
  LarkComPort1->Close();
  ModalResult = mrCancel;
}
