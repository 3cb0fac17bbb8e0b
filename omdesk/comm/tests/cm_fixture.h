// Test bench of the modem layer: a temporary installation (FAX.ini, the
// program INI with the fax settings, platform.ini mapping COM1), an open
// utility context, and a scripted modem on the master side of a pty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "kovptymodem.h"
#include "omcomm.h"
#include "omshell.h"
#include "vpcallhooks.h"
#include "vpdevice.h"

namespace cmtest {

// The scripted modem on the master side of a pty (the shared fixture's):
// replies are written as given; a '\x01' in a reply pauses 20 ms of real
// time there, so the reply reaches the port in two reads.
using FakeModem = kovtest::PtyModem;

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
