// The modem setup window: port, initialisation and caller-ID strings, start
// options; Exit saves them, Cancel leaves the stored settings as they were.
#include "brisalto.h"

namespace brisalto {

frmSetup::frmSetup(Program& program)
    : fraModem(this, 6, 4, 300, 240, "Modem"),
      chkAuto(&fraModem, 10, 20, 200, 18, "Activate Phone at Startup"),
      chkCallerID(&fraModem, 10, 40, 200, 18, "Caller ID"),
      pnlPort(&fraModem, 210, 18, 84, 100, "Comm Port"),
      lblInit(&fraModem, 10, 124, 280, 14, "Initialization String"),
      lblInitHint(&fraModem, 10, 160, 280, 14, "Pleas Include the AT Prefix"),
      lblCid(&fraModem, 10, 180, 280, 14, "Caller ID Initialization String"),
      lblCidHint(&fraModem, 10, 216, 280, 14, "Please Do Not Include the AT Prefix"),
      txtModem(&fraModem, 10, 138, 280, 20),
      txtCallerIDstring(&fraModem, 10, 194, 280, 20),
      cmdExit(this, 60, 252, 80, 24, "Exit"),
      cmdCancel(this, 170, 252, 80, 24, "Cancel"),
      program_(program) {
  Caption = "Modem Setup";
  SetBounds(140, 140, 318, 312);
  pnlPort.CaptionTop = true;
  for (int i = 0; i < 4; ++i) optPort.Add(&pnlPort, 8, 18 + i * 19, 70, 18, "Comm " + std::to_string(i + 1));
  for (int i = 0; i < 4; ++i) optPort(i).Click = [this, i] { optPort_Click(i); };
  chkAuto.Click = [this] { chkAuto_Click(); };
  chkCallerID.Click = [this] { chkCallerID_Click(); };
  cmdExit.Click = [this] { cmdExit_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmSetup::Form_Load() {
  auto get = [](const char* key, const char* def) { return forms::GetSetting(kApp, "Modem", key, def); };
  Port = get("Port", "1");
  IntString = get("IntString", "AT#CLS=8#VLS=6");
  AutoOn = get("AutoOn", "False");
  CallerID = get("CallerID", "");
  CallerIDString = get("CallerIDString", "#CID=1");
  // A stored port outside 1-4 selects no button.
  int port = std::atoi(Port.c_str());
  if (port >= 1 && port <= optPort.Count()) optPort(port - 1).SetValue(true);
  txtModem.SetText(IntString);
  txtCallerIDstring.SetText(CallerIDString);
  const bool cid = CallerID == "True", autoOn = AutoOn == "True";
  chkCallerID.SetValue(cid ? forms::vbChecked : forms::vbUnchecked);
  chkAuto.SetValue(autoOn ? forms::vbChecked : forms::vbUnchecked);
}

void frmSetup::optPort_Click(int index) { Port = std::to_string(index + 1); }

void frmSetup::chkAuto_Click() { AutoOn = chkAuto.Value() == forms::vbChecked ? "True" : "False"; }

void frmSetup::chkCallerID_Click() { CallerID = chkCallerID.Value() == forms::vbChecked ? "True" : "False"; }

void frmSetup::cmdExit_Click() {
  IntString = txtModem.Text();
  CallerIDString = txtCallerIDstring.Text();
  forms::SaveSetting(kApp, "Modem", "Port", Port);
  forms::SaveSetting(kApp, "Modem", "IntString", IntString);
  forms::SaveSetting(kApp, "Modem", "AutoOn", AutoOn);
  forms::SaveSetting(kApp, "Modem", "CallerID", CallerID);
  forms::SaveSetting(kApp, "Modem", "CallerIDString", CallerIDString);
  program_.phone.Show();
  Unload();
}

void frmSetup::cmdCancel_Click() {
  program_.phone.Show();
  Unload();
}

// Closed by its close box (or Alt+F4): as Cancel, the phone window shows. On
// the first run it waits hidden for this window; left hidden, only the
// splash window would be left of the program.
void frmSetup::Form_Unload() {
  if (program_.phone.IsLoaded() && !program_.phone.Visible()) program_.phone.Show();
}

}  // namespace brisalto
