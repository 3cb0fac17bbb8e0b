// A small installation for the queue library's tests: a temporary root with
// FAX.ini, the folders of the installation and a utility context on it.
#pragma once

#include "kovtestfix.h"
#include "kovvq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vqtest {

// Builds the times and the temporary installation that the queue tests run on. Install writes the
// ini files and folders first, then opens the context that tests pass to the library, and closes
// it before the temporary root goes away. Its file helpers take paths relative to the installation
// folder.
inline TMSTRUCT tm(int y, int mo, int d, int h, int mi, int s) {
  TMSTRUCT t;
  t.year = static_cast<SHORT>(y);
  t.month = static_cast<SHORT>(mo);
  t.day = static_cast<SHORT>(d);
  t.hour = static_cast<SHORT>(h);
  t.minute = static_cast<SHORT>(mi);
  t.second = static_cast<SHORT>(s);
  return t;
}

class Install {
 public:
  explicit Install(const std::string& ini = "") {
    root.write("c/WINDOWS/FAX.ini",
               "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* dir : {"DATA", "SEND", "TEMP", "RECEIVE", "PROGRAM", "MBOX007/DRECV"})
      root.write(std::string("c/ORMENTEL/") + dir + "/.keep", "");
    // A given text replaces the default whole, so a test that needs DIALRETRY must bring its own
    // [KOVFAX1] section.
    root.write("c/ORMENTEL/DATA/OMDESK.INI",
               ini.empty() ? std::string("[KOVFAX1]\r\nDIALRETRY=4\r\n") : ini);
    EXPECT_EQ(UL_open(&ctx), 0);
    EXPECT_EQ(UL_setenvpath(ctx), 0);
  }
  ~Install() { UL_close(ctx); }
  // A copy would close the same context a second time.
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  std::string read(const std::string& rel) const { return root.read("c/ORMENTEL/" + rel); }
  void write(const std::string& rel, const std::string& text) const {
    root.write("c/ORMENTEL/" + rel, text);
  }
  bool exists(const std::string& rel) const { return root.exists("c/ORMENTEL/" + rel); }

  kovtest::TempRoot root;
  HULINFO ctx = 0;
};

}  // namespace vqtest
