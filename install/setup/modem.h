// Setup's modem detection: a small AT engine of its own on the chosen COM
// port, and the search of the modem's replies for the chipset family.
#pragma once

#include "setup.h"

namespace inst {

constexpr WORD MDMERR_OPEN = 900;
constexpr WORD MDMERR_GETSTATE = 901;
constexpr WORD MDMERR_SETSTATE = 902;

class ModemPort {
 public:
  ~ModemPort() { close(); }
  WORD open(HINSINFO ctx, int comport);
  void close();
  bool is_open() const { return port_ != INVALID_HANDLE_VALUE; }
  // Appends CR, empties the receive buffer, writes byte by byte.
  WORD send(const std::string& cmd);
  // Reads until the pattern came or `seconds` have passed.
  bool waitfor(const std::string& pattern, int seconds);
  // Which of the patterns came first (-1: none within the time).
  int waitforany(const std::vector<std::string>& patterns, int seconds);
  // Sends and waits 20 s for OK or ERROR: true when OK came first.
  bool accepted(const std::string& cmd);
  void sendraw(const std::string& bytes);
  // Reads for at most ms until the bytes arrive; calls on_bytes with the count so far.
  bool readuntil(const std::string& bytes, DWORD ms, const std::function<void(size_t)>& on_count);
  const std::string& received() const { return rx_; }

 private:
  void pump();
  // Sleeps until the modem sends (or a message comes) while less than
  // `limit` ms have passed since start.
  void wait_input(DWORD start, DWORD limit);
  HANDLE port_ = INVALID_HANDLE_VALUE;
  HINSINFO ctx_ = 0;
  std::string rx_;
};

// The replies of one detection and their results.
struct Detection {
  std::string ati3, ati4, ati7;
};

// The "AT" check of a port: 0, 900-902, or 2313 when no modem answers.
WORD INS_checkport(SetupState* s, int comport);
// Opens the chosen port, detects, closes: 0 or an error (2312 a port that
// cannot be opened, 2313 no modem answers).
WORD INS_modem(SetupState* s);
WORD INS_vendor(SetupState* s, ModemPort* port, int* modemkind);
WORD INS_checkusrversion(SetupState* s, ModemPort* port, int* flag);

}  // namespace inst
