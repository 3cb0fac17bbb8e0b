/*
 * Tries serial ports for a modem and asks a modem which fax classes it supports, reporting
 * progress through optional callbacks and the outcome in plain result structs. Both tests work on
 * a port object lent by the caller, change its number and leave it closed. Failures to open or
 * answer become text in the result, so a window need only show the lines. Messages are processed
 * between steps to keep that window painted.
 */
#include "plk_modemtest.h"

#include "lk_errors.h"
#include "plk_settings.h"
#include "plk_tables.h"
#include "win32.h"

// Tries the six ports in turn and goes on after a hit, so each gets a line. An exception becomes
// that port's text and does not end the search.
TFindModemResult FindModem(TLarkComPort& port, const std::function<void(int, const std::string&)>& line) {
  TFindModemResult r;
  for (int i = 1; i <= 6; ++i) {
    const std::string head = "Com " + std::to_string(i) + ": ";
    if (line) line(i, head + "TESTING");
    ProcessMessages();
    std::string text;
    try {
      port.ComNumber = i;
      const int rc = port.Open();
      if (rc >= 0) {
        try {
          const bool ok = CommandAnswersOk(port, "AT\r", 18);
          text = ok ? "MODEM" : "Unknown";
          // Keeps the lowest port that answers: with modems on 3 and 5, found stays 3, though both
          // lines say MODEM.
          if (ok && r.found < 0) r.found = i;
        } catch (const std::exception&) {
          text = "Unknown";
        }
      } else if (rc == ecOpenFailed || rc == ecAlreadyOpen) {
        text = "Port is already open (could be modem)";
        // Changes only the closing advice, and only if no modem is found.
        r.port_in_use = true;
      } else if (rc == ecBadPortNumber) {
        text = "Port does not exist";
      } else {
        text = lark::ErrorCodeText(rc);
        if (text.empty()) text = "Unknown Error";
      }
    } catch (const std::exception& e) {
      text = std::string("ERROR: ") + e.what();
    }
    // Runs after failures too, so the next pass can change the number on a closed port.
    port.Close();
    r.lines[i - 1] = head + text;
    if (line) line(i, r.lines[i - 1]);
  }
  if (r.found < 0) {
    r.result = r.port_in_use
                   ? "No modem found. Please make sure that all communication programs (internet, AOL, etc) are "
                     "closed, and then try again. If you know which Com port your modem uses, you can also just set "
                     "the Port to that setting"
                   : "No modem found. If you know which Com port your modem uses, you can also just set the Port to "
                     "that setting";
  } else {
    const std::string n = std::to_string(r.found);
    r.result = "A modem was found on Com Port " + n + ". We suggest setting the Port as Com " + n + ".";
  }
  MessageBeep(0);
  return r;
}

TFaxClassCheck CheckTheFaxClasses(TLarkComPort& port, lark::TLarkCustomAbstractFax& fax, int port_number,
                                  const std::function<void(const std::string&)>& status) {
  TFaxClassCheck r;
  // Keeps the latest status in the result as well, so a caller without a callback still gets the
  // last message.
  auto say = [&](const std::string& s) {
    r.status = s;
    if (status) status(s);
  };
  auto unknown = [&] {
    r.lines[0] = "Class 1   : unknown";
    r.lines[1] = "Class 2   : unknown";
    r.lines[2] = "Class 2.0 : unknown";
  };
  const std::string n = std::to_string(port_number);
  say("Opening Com Port...please wait");
  ProcessMessages();
  port.ComNumber = port_number;
  std::string msg;
  if (!OpenComPort(port, msg)) {
    say(msg);
    unknown();
  } else {
    ResetModem(port);
    say("Querying modem Fax Class support...");
    ProcessMessages();
    std::string answer = "OK";
    try {
      lark::TFaxClassSet set = fax.QueryFaxClasses();
      r.supported[0] = set.count(lark::fcClass1) > 0;
      r.supported[1] = set.count(lark::fcClass2) > 0;
      r.supported[2] = set.count(lark::fcClass2_0) > 0;
      // An empty set is treated like an exception: the classes are shown as unknown, not as
      // unsupported.
      if (set.empty()) answer = "Unable to determine Fax Class support from modem on Com " + n;
    } catch (const std::exception&) {
      answer = "Unable to determine Fax Class support from modem on Com " + n;
    }
    say("");
    if (answer != "OK") {
      say(answer);
      unknown();
    } else {
      auto mark = [&](int i) { return r.supported[i] ? "Supported" : "Not Supported"; };
      r.lines[2] = std::string("Class 2.0 : ") + mark(2);
      r.lines[1] = std::string("Class 2   : ") + mark(1);
      r.lines[0] = std::string("Class 1   : ") + mark(0);
      // Takes the highest supported class: a modem with Class 1 and Class 2 gets recommended = 1.
      // Class 2.0 is marked by bold_class20, the others by text added to their line.
      if (r.supported[2]) {
        r.recommended = 2;
        r.name = "Class 2.0";
        r.bold_class20 = true;
      } else if (r.supported[1]) {
        r.recommended = 1;
        r.name = "Class 2";
        r.lines[1] += " (recommended)";
      } else if (r.supported[0]) {
        r.recommended = 0;
        r.name = "Class 1";
        r.lines[0] += " (recommended)";
      } else {
        say("Unable to retrieve Fax Class supportinformation from the modem on Com " + n);
      }
      ProcessMessages();
      // Skipped when no class was recommended, so the message set just above remains the final
      // status.
      if (r.recommended >= 0)
        say("Try using the recommended Fax Class (" + r.name +
            ") or auto detect. If you experience problems, try Class 1.\r\r(note: US Robotics users should read the "
            "help section on troubleshooting)");
    }
  }
  MessageBeep(0);
  port.Close();
  ProcessMessages();
  return r;
}
