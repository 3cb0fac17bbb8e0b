// The phone book's small installation with what sending needs: the SEND
// and TEMP folders, the receive folders and a program INI with
// the [GENERAL] keys.
#pragma once

#include "fi_convert.h"
#include "kovce.h"
#include "pd_desk.h"
#include "pd_fixture.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace pdtest {

using Row = std::vector<BYTE>;
using Page = std::vector<Row>;

class Desk : public Book {
 protected:
  void SetUp() override {
    ini = general;
    Book::SetUp();
    for (const char* d : {"SEND", "RECEIVE", "MBOX000/DRECV", "DOCS"}) write(std::string(d) + "/.keep", "");
    PD_state() = PDSTATE{};
  }
  void TearDown() override {
    Book::TearDown();
    PD_state() = PDSTATE{};
  }
  // Lines of a file split at CR LF.
  std::vector<std::string> lines(const std::string& rel) const {
    std::vector<std::string> out;
    std::string t = read(rel);
    size_t at = 0;
    while (at < t.size()) {
      size_t e = t.find("\r\n", at);
      if (e == std::string::npos) e = t.size();
      out.push_back(t.substr(at, e - at));
      at = e + 2;
    }
    return out;
  }
  // The installation path of a DOS name below C:\ORMENTEL.
  static std::string rel_of(const std::string& dos) {
    std::string r = dos.substr(std::string("C:\\ORMENTEL\\").size());
    for (char& c : r)
      if (c == '\\') c = '/';
    return r;
  }
  mode_t mode_of(const std::string& rel) const {
    struct stat st {};
    stat(host(rel).c_str(), &st);
    return st.st_mode & 0777;
  }
  std::string dos(const std::string& rel) const {
    std::string d = "C:\\ORMENTEL\\" + rel;
    for (char& ch : d)
      if (ch == '/') ch = '\\';
    return d;
  }
  // A page file of rows of the same pattern, at a resolution.
  void page_file(const std::string& rel, int rows, BYTE pattern, int yres) {
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.length = static_cast<SHORT>(rows);
    ti.yres = static_cast<SHORT>(yres);
    TIFFFILE tf;
    ASSERT_EQ(UL_addnormalIFD(ctx, &ti, &tf, dos(rel).c_str()), 0);
    Row raw(216, pattern);
    std::vector<BYTE> coded(4096);
    long sum = 0;
    for (int i = 0; i < rows; ++i) {
      SHORT n = 0;
      CE_compress(ctx, raw.data(), 1728, coded.data(), &n);
      ASSERT_EQ(UL_writetiffdata(ctx, &tf, coded.data(), static_cast<DWORD>(n)), 0);
      sum += n;
    }
    ASSERT_EQ(UL_writetiffdata(ctx, &tf, CE_rtc(), CE_RTCSIZE), 0);
    ti.stripbytes = sum + CE_RTCSIZE;
    ASSERT_EQ(UL_resettiffheader(ctx, &ti, &tf), 0);
  }
  // A logo of 100 fine rows (50 reduced ones) of one pattern.
  void logo_file(const std::string& rel, BYTE pattern) {
    page_file("TEMP/logo.001", 100, pattern, 200);
    ASSERT_EQ(FI_convertfile(ctx, dos("TEMP/logo.001").c_str(), dos(rel).c_str(), CX_TYPE_LOGO), 0);
    UL_unlink(dos("TEMP/logo.001").c_str());
  }
  Page rows_of(const std::string& dosname, TIFFINFO* info = nullptr) {
    TIFFINFO ti{};
    Page page;
    EXPECT_EQ(CE_initgetline(ctx, dosname.c_str(), &ti), 0);
    for (int i = 0; i < ti.length; ++i) {
      Row r(static_cast<size_t>(ti.width / 8));
      EXPECT_EQ(CE_getline(ctx, 0, r.data(), static_cast<SHORT>(r.size()), 1), 0);
      page.push_back(r);
    }
    CE_closegetline(ctx, 0);
    if (info) *info = ti;
    return page;
  }
  std::string general =
      "[GENERAL]\r\nUSERNAME=Test User\r\nCOMPANYNAME=Ormentel\r\nFAXNUMBER=555 0100\r\n"
      "DIALPREFIX=9\r\nDIALSUFFIX=\r\n";
};

// The cursor at each look into the message queue while it lives (the
// library's loops let one pending message through per step); the wait and
// arrow cursors to compare with.
class CursorWatch {
 public:
  CursorWatch() {
    seen().clear();
    kovplat::set_message_poll_hook([] { seen().push_back(GetCursor()); });
  }
  ~CursorWatch() { kovplat::set_message_poll_hook(nullptr); }
  CursorWatch(const CursorWatch&) = delete;
  CursorWatch& operator=(const CursorWatch&) = delete;
  static std::vector<HCURSOR>& seen() {
    static std::vector<HCURSOR> cursors;
    return cursors;
  }
  static HCURSOR wait() { return LoadCursorA(0, IDC_WAIT); }
  static HCURSOR arrow() { return LoadCursorA(0, IDC_ARROW); }
};

}  // namespace pdtest
