// The serial control of the forms runtime on platform/comm: CommPort,
// PortOpen, Settings, Output, Input, InBufferCount, and OnComm with
// CommEvent 2 when characters arrived (polled on a timer of the platform
// clock while the port is open). Errors are thrown as forms::Error: 8002
// invalid port number (no such port), 8005 port already open (also when
// another program holds it), 8018 operation valid only when the port is open.
#pragma once

#include "app.h"

#include <functional>
#include <string>

namespace forms {

constexpr int comEvSend = 1, comEvReceive = 2;
constexpr int comInvalidPort = 8002, comPortAlreadyOpen = 8005, comPortNotOpen = 8018;

class MSComm {
 public:
  MSComm() = default;
  ~MSComm();
  MSComm(const MSComm&) = delete;
  MSComm& operator=(const MSComm&) = delete;

  int CommPort() const { return port_; }
  void SetCommPort(int n);
  bool PortOpen() const { return handle_ != 0; }
  void SetPortOpen(bool open);
  std::string Settings = "9600,n,8,1";
  int RThreshold = 1;

  void Output(const std::string& data);
  std::string Input();
  int InBufferCount();
  void SetInBufferCount(int n);  // 0 empties the receive buffer
  int CommEvent() const { return event_; }
  std::function<void()> OnComm;

  // Looks for received characters and runs OnComm (the control's timer calls it).
  void Poll();
  static std::string ErrorText(int number);

 private:
  [[noreturn]] void Raise(int number) const;
  void RequireOpen() const;
  void Configure();
  HANDLE handle_ = 0;
  int port_ = 1;
  int event_ = 0;
  UINT_PTR timer_ = 0;
  DWORD seen_ = 0;       // characters waiting when OnComm last ran
  bool in_event_ = false;
};

}  // namespace forms
