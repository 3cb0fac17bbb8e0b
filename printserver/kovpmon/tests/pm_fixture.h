// Test fixture of KOVPMON: an installation root with FAX.ini and the program
// folders, an open utility context with the language library (the progress
// box's texts) and KOVDLG (its controls), and a builder of print streams.
#pragma once

#include "kovtestfix.h"
#include "pmon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pmtest {

// A print stream built command by command.
struct Stream {
  std::string s;
  // The fixed prefix and the paper command ('B' letter, 'T' legal, 'F' A4).
  static Stream job(char paper = 'B') {
    Stream st;
    st.s = std::string("\x1B\x40\x0D\x1B\x74\x01\x1B\x36\x1B\x52\x00\x1B\x78\x01\x1B\x50", 16);
    st.s += std::string("\x1B\x32\x1B\x43", 4) + paper;
    return st;
  }
  Stream& page() { return raw("\x1BP\r"); }
  Stream& end() { return raw("\x1B!\r"); }
  Stream& ff() { return raw("\x0C"); }
  Stream& lf() { return raw("\x0A"); }
  Stream& skip(int n) { return raw(std::string("\x1BJ", 2) + static_cast<char>(n)); }
  // One raster line (fine: ESC Z) with the given count and data bytes.
  Stream& line(const std::vector<std::uint8_t>& data, bool fine = false, int count = -1) {
    int n = count < 0 ? static_cast<int>(data.size()) : count;
    s += '\x1B';
    s += fine ? 'Z' : 'L';
    s += static_cast<char>(n & 0xFF);
    s += static_cast<char>((n >> 8) & 0xFF);
    s.append(data.begin(), data.end());
    return *this;
  }
  Stream& lines(int n, std::uint8_t fill = 0xFF, int bytes = 10, bool fine = false) {
    for (int i = 0; i < n; ++i) line(std::vector<std::uint8_t>(static_cast<size_t>(bytes), fill), fine);
    return *this;
  }
  Stream& raw(const std::string& b) {
    s += b;
    return *this;
  }
};

class Pmon : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HMODULE lang = 0, dlg = 0;

  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x", "c/ORMENTEL/SPOOL/x"})
      root.write(f, "");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    lang = LoadLibrary("KOVLANG.DLL");
    dlg = LoadLibrary("KOVDLG.DLL");
    ASSERT_NE(lang, 0u);
    DWORD inst = lang;
    ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
    pm_state().stopping = 0;
    pm_state().spooler_stop = 0;
  }
  void TearDown() override {
    pm_state().stopping = 0;
    pm_state().spooler_stop = 0;
    UL_close(ctx);
    if (dlg) FreeLibrary(dlg);
    if (lang) FreeLibrary(lang);
  }

  // Writes the stream as a spool file and converts it under TEMP\W0000001.
  ULERROR convert(const std::string& stream, SHORT* pages, const char* base = "C:\\ORMENTEL\\TEMP\\W0000001") {
    root.write("c/ORMENTEL/SPOOL/S0000001.SPL", stream);
    *pages = -1;
    return DAE_Convert(ctx, "C:\\ORMENTEL\\SPOOL\\S0000001.SPL", base, pages);
  }
  static std::string page_rel(int n, const char* stem = "W0000001") {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", n);
    return std::string("c/ORMENTEL/TEMP/") + stem + ext;
  }
  // The page description of a written page file.
  TIFFINFO info(int n) {
    TIFFINFO ti{};
    EXPECT_EQ(UL_gettiff(ctx, root.host(page_rel(n)).c_str(), &ti, 0), 0);
    return ti;
  }
  // Every line of a page file, decoded by the codec.
  std::vector<std::vector<std::uint8_t>> pixels(int n) {
    TIFFINFO ti{};
    std::vector<std::vector<std::uint8_t>> page;
    EXPECT_EQ(CE_initgetline(ctx, root.host(page_rel(n)).c_str(), &ti), 0);
    for (int i = 0; i < ti.length; ++i) {
      std::vector<std::uint8_t> l(216);
      EXPECT_EQ(CE_getline(ctx, 0, l.data(), 216, 1), 0);
      page.push_back(l);
    }
    CE_closegetline(ctx, 0);
    return page;
  }
  int page_files() const {
    int n = 0;
    for (int i = 0; i <= 10; ++i) n += root.exists(page_rel(i)) ? 1 : 0;
    return n;
  }
};

}  // namespace pmtest
