// The phone window's modem dialogue: opening and initialising the modem,
// commands with the serial control's errors, the receive event (reply lines
// put together across events), caller ID, and the wait that lets window
// messages run.
#include "brisalto.h"

#include <algorithm>

namespace brisalto {

namespace {

// Handlers are left when ModemErrorAction says so.
struct LeaveHandler {};

constexpr int kMaxRepeats = 3;
// A dial command ends with its reply (VCON when the far end answers, or the
// reason it did not); a modem that does not answer at all is not waited on
// longer than this.
constexpr double kDialWaitSeconds = 30;
// ATH is answered at once (NO CARRIER when it ended a dial); a modem that
// does not answer leaves the phone on hook after this.
constexpr double kHangUpWaitSeconds = 3;

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The text after a caller-ID tag up to the end of its line.
std::string field_after(const std::string& text, const char* tag) {
  size_t at = text.find(tag);
  if (at == std::string::npos) return "";
  at += std::string(tag).size();
  size_t end = text.find_first_of("\r\n", at);
  return trim(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

// Seven digits as 3-4, ten as 3-3-4; anything else as received.
std::string grouped(const std::string& number) {
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return number;
  if (number.size() == 7) return number.substr(0, 3) + "-" + number.substr(3);
  if (number.size() == 10) return number.substr(0, 3) + " " + number.substr(3, 3) + "-" + number.substr(6);
  return number;
}

// The results that end a command line.
bool is_final_result(const std::string& line) {
  for (const char* r : {"OK", "ERROR", "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE", "VCON", "CONNECT"})
    if (line == r) return true;
  return false;
}

bool is_caller_id_line(const std::string& line) {
  return contains(line, "DATE =") || contains(line, "TIME =") || contains(line, "NMBR =") || contains(line, "NAME =");
}

}  // namespace

void frmPhone::Handler(const std::function<void()>& body) {
  try {
    body();
  } catch (const LeaveHandler&) {
  }
}

void frmPhone::Stmt(const std::function<void()>& statement) {
  for (int tries = 0;; ++tries) {
    try {
      statement();
      return;
    } catch (const forms::Error& e) {
      std::string action = ModemErrorAction(e.Number);
      if (action == "RN") return;
      if (action == "R" && tries < kMaxRepeats) continue;
      throw LeaveHandler{};
    }
  }
}

void frmPhone::Send(const std::string& command) {
  Stmt([&] { comModem.Output(command + "\r"); });
}

std::string frmPhone::ModemErrorAction(int number) {
  switch (number) {
    case forms::comInvalidPort:
    case forms::comPortAlreadyOpen:
      forms::MsgBox(std::to_string(number) + "\r" + forms::MSComm::ErrorText(number), MB_OK | MB_ICONEXCLAMATION);
      if (number == forms::comPortAlreadyOpen) {
        AutoOn = "False";
        forms::SaveSetting(kApp, "Modem", "AutoOn", AutoOn);
        ModemReady = false;
        ShowPower(false);
      }
      return "E";
    case forms::comPortNotOpen: return "E";
    default: return "";
  }
}

void frmPhone::ReadSettings() {
  auto get = [](const char* key, const char* def) { return forms::GetSetting(kApp, "Modem", key, def); };
  Port = std::atoi(get("Port", "1").c_str());
  IntString = get("IntString", "");
  AutoOn = get("AutoOn", "False");
  CallerID = get("CallerID", "");
  CallerIDString = get("CallerIDString", "");
  AutoAns = get("AutoAns", "False") == "True";
  DisCID = get("DisCID", "False") == "True";
  DisCW = get("DisCW", "False") == "True";
  Speaker = std::atoi(get("Speaker", "5").c_str());
}

void frmPhone::modem_int() {
  Handler([&] {
    ReadSettings();
    Slider1.SetValue(Speaker);
    if (ModemReady && AutoOn != "True") return;
    Stmt([&] { comModem.SetCommPort(Port); });
    Stmt([&] {
      if (!comModem.PortOpen()) comModem.SetPortOpen(true);
    });
    std::string command = IntString + (CallerID == "True" ? CallerIDString : "") + "\r";
    Stmt([&] { comModem.SetInBufferCount(0); });
    rx_partial_.clear();
    ModemReady = true;
    Stmt([&] { comModem.Output(command); });
    ShowPower(true);
  });
}

void frmPhone::Delay(double seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    forms::DoEvents();
    ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(10, end - now)));
  }
}

// A command sent while the modem is still dialling would be lost (or end the
// dial), so the speaker setting waits for the dial command's reply; the
// window keeps working meanwhile, and End stops the wait.
void frmPhone::WaitForDialResult() {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(kDialWaitSeconds * 1000);
  last_result_.clear();
  while (InCall && GetTickCount64() < end) {
    const std::string& r = last_result_;
    if (contains(r, "VCON") || contains(r, "OK") || contains(r, "BUSY") || contains(r, "NO ") || contains(r, "ERROR"))
      return;
    Delay(0.05);
  }
}

// The modem's answer to ATH: OK, or NO CARRIER when the command ended a dial
// still under way. The status area then shows that answer (not the echo of
// characters the modem took after it). End may have been pressed while the
// receive event ran (which does not run again inside itself): the answer is
// taken here as well.
void frmPhone::WaitForHangUp() {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(kHangUpWaitSeconds * 1000);
  for (;;) {
    const std::string& r = final_result_;
    if (r == "OK" || r == "NO CARRIER" || r == "ERROR") {
      ModemDisplay(r);
      return;
    }
    if (GetTickCount64() >= end) return;
    Delay(0.05);
    TakeInput();
  }
}

void frmPhone::ModemDisplay(const std::string& text) {
  std::string shown;
  for (char c : text) shown += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) ? ' ' : c;
  shown = trim(shown);
  if (shown.size() > 40) shown = shown.substr(shown.size() - 40);
  lblModem.SetText(shown);
}

void frmPhone::comModem_OnComm() {
  if (comModem.CommEvent() != forms::comEvReceive) return;
  Handler([&] {
    Delay(0);
    TakeInput();
  });
}

// What the modem has sent: shown, and its whole lines looked at.
void frmPhone::TakeInput() {
  std::string input;
  Stmt([&] { input = comModem.Input(); });
  if (input.empty()) return;
  LastInput = input;
  ModemDisplay(input);
  // Replies may come in pieces: only whole lines are looked at.
  rx_partial_ += input;
  size_t cut = rx_partial_.find_last_of("\r\n");
  if (cut == std::string::npos) {
    if (rx_partial_.size() > 1024) rx_partial_.clear();  // garbage without line ends
    return;
  }
  std::string lines = rx_partial_.substr(0, cut + 1);
  rx_partial_.erase(0, cut + 1);
  HandleLines(lines);
}

void frmPhone::HandleLines(const std::string& lines) {
  if (contains(lines, "RING") && WindowState() == forms::vbMinimized) SetWindowState(forms::vbNormal);
  if (contains(lines, "VCON")) Connected = true;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find_first_of("\r\n", start);
    std::string line = trim(lines.substr(start, end - start));
    start = end + 1;
    if (line.empty() || is_caller_id_line(line)) continue;
    Incoming = contains(line, "RING");
    last_result_ = line;
    if (is_final_result(line)) final_result_ = line;
  }
  if (contains(lines, "NMBR =") || contains(lines, "NAME =")) display_number(lines);
}

void frmPhone::display_number(const std::string& text) {
  if (contains(text, "NMBR =")) {
    std::string number = field_after(text, "NMBR =");
    lblNumber.SetForeColor(RGB(0, 0, 0));
    if (number == "P") {
      lblNumber.SetText("Private");
    } else if (number == "O") {
      lblNumber.SetForeColor(RGB(192, 0, 0));
      lblNumber.SetText("Out of Area");
    } else {
      lblNumber.SetText(grouped(number));
    }
    lblName.SetText("");
  }
  if (contains(text, "NAME =")) lblName.SetText(field_after(text, "NAME ="));
  if (AutoAns && Incoming && !InCall) Answer();
}

}  // namespace brisalto
