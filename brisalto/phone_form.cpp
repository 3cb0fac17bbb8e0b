// The phone window: its controls, the binding of their events, and the
// handlers of the dial pad, the call buttons, the sliders, the phone book
// and the menus.
#include "brisalto.h"

namespace brisalto {

using forms::Picture;

namespace {
constexpr int kKeyW = 36, kKeyH = 24, kColX = 122, kColW = 60;
const char* const kKeys[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
}  // namespace

frmPhone::frmPhone(Program& program)
    : cmdOnOff(this, 4, 4, 44, 24, "Power"),
      cmdSend(this, kColX, 110, kColW, 22, "Send"),
      cmdEnd(this, kColX, 134, kColW, 22, "End"),
      cmdFlash(this, kColX, 158, kColW, 22, "Flash"),
      cmdHold(this, kColX, 182, kColW, 22, "Hold"),
      cmdMute(this, kColX, 206, kColW, 22, "Mute"),
      cmdPause(this, kColX, 230, kColW, 22, "Pause"),
      cmdClear(this, kColX, 254, kColW, 22, "Clear"),
      cmdRedial(this, kColX, 278, kColW, 22, "Redial"),
      cmdPB(this, kColX, 302, kColW, 22, "Book"),
      pnlStatus(this, 78, 4, 74, 24, ""),
      txtNumberOut(this, 4, 32, 178, 22),
      lblNumber(this, 4, 58, 178, 16, ""),
      lblName(this, 4, 74, 178, 16, ""),
      lblModem(this, 4, 90, 178, 16, ""),
      lblSpeaker(this, 4, 216, 110, 14, "Speaker"),
      lblMic(this, 4, 258, 110, 14, "Microphone"),
      Slider1(this, 4, 230, 114, 24, 0, 15),
      Slider2(this, 4, 272, 114, 24, 0, 3),
      pnlBook(this, 190, 4, 290, 320, ""),
      program_(program) {
  BuildControls();
  BindEvents();
}

void frmPhone::BuildControls() {
  Caption = "Brisalto";
  SetBounds(100, 100, forms::TwipsToPixels(kNarrowWidth), 380);
  KeyPreview = true;
  for (int i = 0; i < 12; ++i)
    cmdNumber.Add(this, 4 + (i % 3) * 38, 110 + (i / 3) * 26, kKeyW, kKeyH, kKeys[i]);
  picPower.Add(this, 50, 4, 24, 24, Picture::PowerOff);
  picPower.Add(this, 50, 4, 24, 24, Picture::PowerOn).SetVisible(false);
  picHook.Add(this, 156, 4, 26, 24, Picture::OnHook);
  picHook.Add(this, 156, 4, 26, 24, Picture::OffHook).SetVisible(false);
  pnlStatus.Inset = true;
  pnlBook.Inset = true;
  for (int i = 0; i < 12; ++i) {
    bookGroup.push_back(&ribPhoneBook.Add(&pnlBook, 6, 8 + i * 25, 28, 22, std::to_string(i + 1)));
    ribPhoneBook(i).Group = &bookGroup;
    lblPhoneBook.Add(&pnlBook, 40, 11 + i * 25, 244, 16, "");
  }
  forms::MenuItem& setup = AddMenu("&Setup");
  modem_setup = &setup.Add("&Modem Setup...");
  forms::MenuItem& help = AddMenu("&Help");
  mnuAbout = &help.Add("&About Brisalto...");
}

void frmPhone::BindEvents() {
  cmdOnOff.Click = [this] { cmdOnOff_Click(); };
  cmdSend.Click = [this] { cmdSend_Click(); };
  cmdEnd.Click = [this] { cmdEnd_Click(); };
  cmdFlash.Click = [this] { cmdFlash_Click(); };
  cmdHold.Click = [this] { cmdHold_Click(); };
  cmdMute.Click = [this] { cmdMute_Click(); };
  cmdPause.Click = [this] { cmdPause_Click(); };
  cmdClear.Click = [this] { cmdClear_Click(); };
  cmdRedial.Click = [this] { cmdRedial_Click(); };
  cmdPB.Click = [this] { cmdPB_Click(); };
  for (int i = 0; i < cmdNumber.Count(); ++i) cmdNumber(i).Click = [this, i] { cmdNumber_Click(i); };
  for (int i = 0; i < ribPhoneBook.Count(); ++i) ribPhoneBook(i).Click = [this, i] { ribPhoneBook_Click(i); };
  Slider1.Change = [this] { Slider1_Change(); };
  Slider2.Click = [this] { Slider2_Click(); };
  txtNumberOut.Change = [this] { txtNumberOut_Change(); };
  mnuAbout->Click = [this] { mnuAbout_Click(); };
  modem_setup->Click = [this] { modem_setup_Click(); };
  comModem.OnComm = [this] { comModem_OnComm(); };
}

void frmPhone::ShowPower(bool on) {
  picPower(1).SetVisible(on);
  picPower(0).SetVisible(!on);
}

void frmPhone::ShowHook(bool off) {
  picHook(1).SetVisible(off);
  picHook(0).SetVisible(!off);
}

void frmPhone::FillPhoneBook() {
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i + 1);
    lblPhoneBook(i).SetText(forms::GetSetting(kApp, "PhoneBook", n) + " " + forms::GetSetting(kApp, "PhoneBook", n + "a"));
  }
}

void frmPhone::Form_Load() {
  forms::SetMousePointer(forms::vbHourglass);
  ReadSettings();
  SetWidthTwips(kNarrowWidth);
  FillPhoneBook();
  if (AutoOn == "True") modem_int();
  forms::SetMousePointer(forms::vbDefault);
  if (IntString.empty()) {
    // The first run: the setup window shows the phone window when it closes.
    // Shown now, the phone would initialise the modem with the empty string
    // and not again once the user has chosen one.
    program_.setup.Show();
    Hide();
    return;
  }
  Delay(1);
  Show();
}

void frmPhone::Form_Activate() {
  // Once the phone window is up the splash window has done its work; left
  // open it would only wait behind the phone for a click.
  program_.splash.Unload();
  modem_int();
}

void frmPhone::Form_Unload() {
  Handler([&] {
    ModemReady = false;
    Send("ATZ");
  });
  // The program ends with its phone window: a splash window not yet clicked
  // away goes too.
  program_.splash.Unload();
}

void frmPhone::Form_KeyPress(int& key_ascii) {
  const char c = static_cast<char>(key_ascii);
  int index = -1;
  if (c >= '1' && c <= '9') index = c - '1';
  if (c == '*') index = 9;
  if (c == '0') index = 10;
  if (c == '#') index = 11;
  if (index >= 0) {
    cmdNumber_Click(index);
  } else if (c == '+' || c == '-') {
    Slider1.SetValue(Slider1.Value() + (c == '+' ? 1 : -1));
    Slider1_Change();
  } else if (c == 'E' || c == 'e') {
    cmdEnd_Click();
  } else if (c != '/') {
    return;  // other keys reach the control that has the focus
  }
  key_ascii = 0;
}

void frmPhone::cmdOnOff_Click() {
  if (!ModemReady) {
    modem_int();
    return;
  }
  Handler([&] {
    Send("ATH");
    Send("ATZ");
    Stmt([&] { comModem.SetPortOpen(false); });
    ShowPower(false);
    ModemReady = false;
    txtNumberOut.SetText("");
  });
}

void frmPhone::cmdSend_Click() {
  Handler([&] {
    std::string number = txtNumberOut.Text();
    if (number.empty()) {
      if (Incoming) Answer();
      return;
    }
    const unsigned ends = ends_;
    Send("AT#VRN=0");
    Delay(0.5);
    // End pressed during the wait (it runs in the wait's message loop) ended
    // this call before it was dialled.
    if (ends_ != ends) return;
    std::string prefix = DisCID && DisCW ? "*67,*70," : DisCID ? "*67," : DisCW ? "*70," : "";
    Send("ATDT" + prefix + number);
    InCall = true;
    Incoming = false;
    ShowHook(true);
    forms::SaveSetting(kApp, "Modem", "LastDialed", number);
    pnlStatus.SetCaption("In Use");
    lblNumber.SetText("");
    lblName.SetText("");
    WaitForDialResult();
    // End pressed meanwhile has hung up: nothing more goes to the modem.
    if (!InCall) return;
    Send("AT#SPK=," + std::to_string(Slider1.Value()) + ",,");
  });
}

void frmPhone::Answer() {
  Handler([&] {
    Send("ATA");
    InCall = true;
    Incoming = false;
    ShowHook(true);
  });
}

void frmPhone::cmdEnd_Click() {
  ++ends_;
  Handler([&] {
    // The hook shows on-hook once the modem has answered: OK, or NO CARRIER
    // from a dial that the command ended.
    final_result_.clear();
    Send("ATH");
    WaitForHangUp();
    ShowHook(false);
    InCall = Connected = OnHold = Muted = false;
    // The call is over: nothing of "In Use", "HOLD" or "MUTE" stays shown.
    pnlStatus.SetCaption("");
    lblNumber.SetText("");
    lblName.SetText("");
  });
}

void frmPhone::cmdFlash_Click() {
  Handler([&] {
    if (InCall) Send("AT#VTS=!");
  });
}

void frmPhone::cmdHold_Click() {
  Handler([&] {
    if (!InCall) return;
    if (!OnHold) {
      Send("AT#SPK=0,16,,");
      pnlStatus.SetCaption("HOLD");
      OnHold = true;
    } else {
      Send("AT#SPK=1," + std::to_string(Speaker) + ",0");
      pnlStatus.SetCaption("In Use");
      OnHold = false;
    }
  });
}

void frmPhone::cmdMute_Click() {
  Handler([&] {
    if (!InCall) return;
    if (!Muted) {
      Send("AT#SPK=0,,,");
      pnlStatus.SetCaption("MUTE");
      Muted = true;
    } else {
      Send("AT#SPK=1,,,");
      pnlStatus.SetCaption("In Use");
      Muted = false;
    }
  });
}

void frmPhone::cmdNumber_Click(int index) {
  if (index < 0 || index >= 12) return;
  Handler([&] {
    const std::string key = kKeys[index];
    txtNumberOut.SetText(txtNumberOut.Text() + key);
    if (InCall) Send("AT#VBT=1#VTS=" + key);
  });
}

void frmPhone::cmdPause_Click() { txtNumberOut.SetText(txtNumberOut.Text() + ","); }

void frmPhone::cmdClear_Click() {
  pnlStatus.SetCaption("");
  txtNumberOut.SetText("");
  lblNumber.SetText("");
  lblName.SetText("");
}

void frmPhone::cmdRedial_Click() {
  txtNumberOut.SetText(forms::GetSetting(kApp, "Modem", "LastDialed"));
  cmdSend.SetFocus();
}

void frmPhone::cmdPB_Click() { SetWidthTwips(WidthTwips() == kNarrowWidth ? kWideWidth : kNarrowWidth); }

void frmPhone::ribPhoneBook_Click(int index) {
  if (ribPhoneBook(index).Value()) SelectedEntry = index;
}

void frmPhone::Slider1_Change() {
  Handler([&] {
    int v = Slider1.Value();
    Send("AT#SPK=," + std::to_string(v) + ",,");
    Speaker = v;
    forms::SaveSetting(kApp, "Modem", "Speaker", std::to_string(v));
  });
}

void frmPhone::Slider2_Click() {
  Handler([&] { Send("AT#SPK=,," + std::to_string(Slider2.Value())); });
}

void frmPhone::txtNumberOut_Change() {
  // A display of more than 14 characters keeps its first 14 (the number typed
  // so far is not lost).
  std::string t = txtNumberOut.Text();
  if (t.size() > kMaxNumber) txtNumberOut.SetText(t.substr(0, kMaxNumber));
}

void frmPhone::mnuAbout_Click() { program_.about.Show(); }

void frmPhone::modem_setup_Click() { program_.setup.Show(); }

}  // namespace brisalto
