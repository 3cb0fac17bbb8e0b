// Test bench of the modem layer: a temporary installation (FAX.ini, the
// program INI with the fax settings, platform.ini mapping COM1), an open
// utility context, and a scripted modem on the master side of a pty.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "omcomm.h"
#include "omshell.h"
#include "vpdevice.h"

namespace cmtest {

// A modem that answers command lines by a script. Replies are written as
// given; a '\x01' in a reply pauses 20 ms of real time there, so the reply
// reaches the port in two reads.
class FakeModem {
 public:
  FakeModem();
  ~FakeModem();
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  const std::string& slave() const { return slave_; }
  // The reply to one command line (without its carriage return).
  void on(const std::string& command, const std::string& reply);
  // The reply to a command that has no entry of its own ("" stays silent).
  void otherwise(const std::string& reply);
  // Stop answering (a modem that is off).
  void mute(bool on) { muted_ = on; }
  // Stay mute until `bytes` have come `times` times (a modem stuck in a
  // voice stream that only its end bytes bring back).
  void muteUntil(const std::string& bytes, int times);
  // Bytes sent unasked.
  void send(const std::string& bytes);
  // The reply to every later arrival of bytes anywhere in the stream (a
  // voice stream's end or cancel bytes, a marker inside voice data).
  void onRaw(const std::string& bytes, const std::string& reply);
  // Commands received so far, in order.
  std::vector<std::string> commands();
  bool received(const std::string& command);
  // Waits (real time, at most a second) until the modem has seen bytes.
  bool saw(const std::string& bytes);
  // Raw bytes received outside command lines are kept here too.
  std::string raw();
  void clear();

 private:
  void run();
  void put(const std::string& reply);
  int master_ = -1;
  int slave_fd_ = -1;
  std::string slave_;
  std::mutex mu_;
  std::map<std::string, std::string> script_;
  std::string otherwise_ = "ERROR\r\n";
  std::vector<std::string> log_;
  std::string raw_;
  std::string line_;
  std::atomic<bool> muted_{false};
  std::string wake_;
  int wakeTimes_ = 0;
  struct RawTrigger {
    std::string bytes, reply;
    size_t from;
  };
  std::vector<RawTrigger> rawTriggers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A temporary installation: FAX.ini, the program INI with the fax settings
// and platform.ini; an open utility context with tracing on.
struct Install {
  std::filesystem::path root;
  HULINFO ctx = 0;
  void Make(const std::string& platform_ini);
  void Remove();
  void Settings(const std::string& kovfax1);
  void WriteFile(const std::string& rel, const std::string& text);
  std::string Trace();
};

// The modem layer and its neighbours back at their program-start values.
void ResetModemLayer(HULINFO ctx);

// Opens the call status window and arranges for a button (1 Cancel) to be
// pressed at the poll number `after` (1: the first poll).
void PressAt(HULINFO ctx, int after, SHORT button = 1);

// The installation, the context and the modem.
class Bench : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Program INI settings of [KOVFAX1] (XONXOFF, FAXCLASS).
  void Settings(const std::string& kovfax1);
  void WriteFile(const std::string& rel, const std::string& text);
  // Opens COM1 (mapped to the fake modem).
  void Open();
  // Puts text into the receive buffer as if the modem had sent it.
  void Fill(const std::string& text);
  // Opens the call status window and arranges for Cancel to be pressed at
  // the poll number `after` (1: the first poll).
  void CancelAt(int after, SHORT button = 1);
  // The traces written so far (the .DEB file).
  std::string Trace();

  Install install_;
  std::filesystem::path root_;
  HULINFO ctx_ = 0;
  FakeModem modem_;
};

// Milliseconds of platform time that fn takes.
DWORD Elapsed(const std::function<void()>& fn);

// Writes coded lines, ended here by the RTC, as a fax page file of the suite
// at winpath; yres 0 keeps the default resolution.
void WriteCodedPage(HULINFO ctx, const std::string& winpath, std::vector<BYTE> data, int lines, SHORT yres = 0);
// Codes rows of 1728 pixels (packed bits, 1 = black) into a fax page file.
void WriteRowsPage(HULINFO ctx, const std::string& winpath, const std::vector<std::string>& rows, SHORT yres);

}  // namespace cmtest
