// The serial control: opening COMn through the platform (its errors turned
// into the control's numbers), the port's settings, writing and reading, and
// the receive event polled on a thread timer.
#include "mscomm.h"

#include <cstdlib>
#include <map>

namespace forms {

namespace {

std::map<UINT_PTR, MSComm*>& timers() {
  static std::map<UINT_PTR, MSComm*> m;
  return m;
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = timers().find(id);
  if (it != timers().end()) it->second->Poll();
}

constexpr UINT kPollMs = 20;

}  // namespace

std::string MSComm::ErrorText(int number) {
  switch (number) {
    case comInvalidPort: return "Invalid port number";
    case comPortAlreadyOpen: return "Port already open";
    case comPortNotOpen: return "Operation valid only when the port is open";
    default: return "Communications error";
  }
}

void MSComm::Raise(int number) const { throw Error(number, ErrorText(number)); }

void MSComm::RequireOpen() const {
  if (!handle_) Raise(comPortNotOpen);
}

MSComm::~MSComm() {
  if (handle_) {
    if (timer_) {
      KillTimer(0, timer_);
      timers().erase(timer_);
    }
    CloseHandle(handle_);
  }
}

void MSComm::SetCommPort(int n) {
  if (n < 1 || n > 16) Raise(comInvalidPort);
  if (handle_ && n == port_) return;  // the port it has open already
  if (handle_) Raise(comPortAlreadyOpen);
  port_ = n;
}

void MSComm::Configure() {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(handle_, &dcb);
  dcb.BaudRate = static_cast<DWORD>(std::strtoul(Settings.c_str(), nullptr, 10));
  if (dcb.BaudRate == 0) dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  SetCommState(handle_, &dcb);
  COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 2000};
  SetCommTimeouts(handle_, &t);
}

void MSComm::SetPortOpen(bool open) {
  if (open == PortOpen()) {
    if (open) Raise(comPortAlreadyOpen);
    return;
  }
  if (!open) {
    KillTimer(0, timer_);
    timers().erase(timer_);
    timer_ = 0;
    CloseHandle(handle_);
    handle_ = 0;
    return;
  }
  std::string name = "COM" + std::to_string(port_);
  HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE || h == 0) {
    // Another program's open is refused as access denied: the port is in use.
    Raise(GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION ? comPortAlreadyOpen
                                                                                             : comInvalidPort);
  }
  handle_ = h;
  Configure();
  seen_ = 0;
  timer_ = SetTimer(0, 0, kPollMs, on_timer);
  timers()[timer_] = this;
}

void MSComm::Output(const std::string& data) {
  RequireOpen();
  DWORD done = 0;
  WriteFile(handle_, data.data(), static_cast<DWORD>(data.size()), &done, nullptr);
}

int MSComm::InBufferCount() {
  RequireOpen();
  COMSTAT st{};
  DWORD errors = 0;
  ClearCommError(handle_, &errors, &st);
  return static_cast<int>(st.cbInQue);
}

void MSComm::SetInBufferCount(int n) {
  RequireOpen();
  if (n == 0) PurgeComm(handle_, PURGE_RXCLEAR);
  seen_ = 0;
}

std::string MSComm::Input() {
  int n = InBufferCount();
  std::string s(static_cast<size_t>(n), '\0');
  DWORD got = 0;
  if (n > 0) ReadFile(handle_, s.data(), static_cast<DWORD>(n), &got, nullptr);
  s.resize(got);
  seen_ = 0;
  return s;
}

void MSComm::Poll() {
  // The receive event does not run again inside itself (its handler lets
  // messages run, and the timer would come back in).
  if (!handle_ || in_event_ || RThreshold <= 0) return;
  DWORD waiting = static_cast<DWORD>(InBufferCount());
  if (waiting < static_cast<DWORD>(RThreshold) || waiting <= seen_) return;
  seen_ = waiting;
  event_ = comEvReceive;
  in_event_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_event_};
  if (OnComm) OnComm();
}

}  // namespace forms
