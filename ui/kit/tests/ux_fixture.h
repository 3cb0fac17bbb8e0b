// The KOVUX tests' fixture: an installation root with FAX.ini and the
// program folders, an open utility context with the language library as
// its instance, and the suite's control classes (KOVDLG or stand-ins).
#pragma once

#include "kovux.h"
#include "kovtestfix.h"
#include "ux_standins.h"

#include <gtest/gtest.h>

#include <string>

namespace uxtest {

class Kit : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HMODULE lang = 0;
  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x"}) root.write(f, "");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    controls();
    lang = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang, 0u);
    DWORD inst = lang;
    ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
  }
  void TearDown() override {
    UL_close(ctx);
    if (lang) FreeLibrary(lang);
  }

 public:
  // A plain top-level window (white, no frame) or a child of it.
  static HWND window(HWND parent, int id, int x, int y, int w, int h, DWORD style = 0) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA c{};
      c.lpfnWndProc = DefWindowProcA;
      c.hbrBackground = GetStockObject(WHITE_BRUSH);
      c.lpszClassName = "UXTESTWINDOW";
      RegisterClassA(&c);
      registered = true;
    }
    DWORD s = style | WS_VISIBLE | (parent && !(style & WS_POPUP) ? WS_CHILD : WS_POPUP);
    return CreateWindowExA(0, "UXTESTWINDOW", "", s, x, y, w, h, parent, static_cast<HMENU>(id), 0, nullptr);
  }

 protected:
  // The abort dialog of this process, found by its caption (the module name).
  HWND abort_dialog() const {
    char title[UL_PATHSIZE] = "";
    UL_getpathname(ctx, title, ULPATH_MODULE);
    return FindWindowA("#32770", title);
  }
};

}  // namespace uxtest
