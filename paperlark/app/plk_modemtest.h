// The two modem tests of the send form and the preferences, without their
// windows: the search of COM1 to COM6 for a modem, and the check of the fax
// classes a modem supports with the class to recommend.
#pragma once

#include <functional>
#include <string>

#include "lark_comport.h"
#include "lk_faxcomp.h"

struct TFindModemResult {
  std::string lines[6];  // "Com 1: MODEM", "Com 2: Port does not exist", ...
  int found = -1;        // first port (1-6) where a modem answered, or -1
  bool port_in_use = false;
  std::string result;    // the result line of the window
};

// Probes COM1 to COM6 on `port` (closed after each). `line` is told each
// line as it changes (the window shows "Com i: TESTING" first).
TFindModemResult FindModem(TLarkComPort& port, const std::function<void(int, const std::string&)>& line = {});

struct TFaxClassCheck {
  std::string lines[3];  // Class 1, Class 2, Class 2.0
  std::string status;
  bool supported[3] = {false, false, false};
  int recommended = -1;  // 2 Class 2.0, 1 Class 2, 0 Class 1, -1 none
  std::string name;      // "Class 2.0", ...
  bool bold_class20 = false;
};

// Opens the port (number 1-6), resets the modem and asks the fax component
// which classes it supports; the port is closed again.
TFaxClassCheck CheckTheFaxClasses(TLarkComPort& port, lark::TLarkCustomAbstractFax& fax, int port_number,
                                  const std::function<void(const std::string&)>& status = {});
