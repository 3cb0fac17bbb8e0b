// A throw-away installation root for KOVUL's tests: C:\WINDOWS with FAX.ini,
// the suite's folders under C:\ORMENTEL, and an open utility context.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <cstdio>
#include <cstring>

#include "kovul.h"
#include "base/clock.h"

namespace ultest {
namespace fs = std::filesystem;
}  // namespace ultest
namespace fs = std::filesystem;

namespace ultest {

namespace fs = std::filesystem;

class Root : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under $TMPDIR when it is set.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kovul_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    setenv("KOV_ROOT", root_.c_str(), 1);
    for (const char* d : {"c/WINDOWS", "c/ORMENTEL/DATA", "c/ORMENTEL/TEMP", "c/ORMENTEL/SEND",
                          "c/ORMENTEL/RECEIVE", "c/ORMENTEL/PROGRAM"})
      fs::create_directories(root_ / d);
    WriteFaxIni("[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    ASSERT_EQ(UL_open(&ctx_), 0);
  }

  void TearDown() override {
    UL_close(ctx_);
    UL_setuihook(nullptr);
    kovplat::clock_use_real();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void WriteFaxIni(const std::string& text) { Write("c/WINDOWS/FAX.ini", text); }

  // Host path of a file under the root.
  fs::path Host(const std::string& rel) const { return root_ / rel; }

  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(Host(rel).parent_path());
    std::ofstream f(Host(rel), std::ios::binary | std::ios::trunc);
    f << text;
  }

  std::string Read(const std::string& rel) const {
    std::ifstream f(Host(rel), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  bool Exists(const std::string& rel) const { return fs::exists(Host(rel)); }

  ULINFO* Info() {
    void* p = nullptr;
    EXPECT_EQ(UL_getpointer(ctx_, &p), 0);
    return static_cast<ULINFO*>(p);
  }

  // Open the context's installation (FAX.ini as written).
  void Setenv() { ASSERT_EQ(UL_setenvpath(ctx_), 0); }

  // Switch tracing to the debug file on and return its host path.
  std::string TraceOn() {
    SHORT on = 1;
    EXPECT_EQ(UL_setparm(ctx_, ULPARM_TRACEFLAG, &on), 0);
    return "c/ORMENTEL/DATA/" + std::string(Info()->module) + ".DEB";
  }

  fs::path root_;
  HULINFO ctx_ = 0;
};

}  // namespace ultest
