// Test bed of KOVFD: an installation root with a FAX.ini, fax page files
// doc.001-doc.005, the raw shared block, and display and print entry points
// that record what the folder asks of them.
#pragma once

#include "fd_internal.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fdtest {

struct Calls {
  std::vector<std::string> shown, captions, printed;
  std::string fail_name;    // dispfile fails for this name
  int cleared = 0, jobs = 0;
  SHORT request[3] = {1, 1, 1};
  bool cancel = false;
};

inline Calls& calls() {
  static Calls c;
  return c;
}

inline fd::Links recording_links() {
  fd::Links l;
  l.dispfile = [](HULINFO, const char* name, const char*, HWND) -> ULERROR {
    if (calls().fail_name == name) return 25240;
    calls().shown.push_back(name);
    return 0;
  };
  l.refresh = [](HULINFO, SHORT, HWND) -> ULERROR { return 0; };
  l.clearwindow = [](HULINFO, HWND) -> ULERROR {
    calls().cleared++;
    return 0;
  };
  l.setcaption = [](HULINFO, const char* text, HWND) -> ULERROR {
    calls().captions.push_back(text);
    return 0;
  };
  l.propen = [](HULINFO) -> ULERROR { return 0; };
  l.startjob = [](HULINFO, HDC* job, const char*) -> ULERROR {
    *job = 77;
    calls().jobs++;
    return 0;
  };
  l.endjob = [](HULINFO, HDC) -> ULERROR { return 0; };
  l.imagefile = [](HULINFO, HDC, const char* name, SHORT, HWND) -> ULERROR {
    calls().printed.push_back(std::string("image ") + name);
    return 0;
  };
  l.textfile = [](HULINFO, HDC, const char* name, SHORT, HWND) -> ULERROR {
    calls().printed.push_back(std::string("text ") + name);
    return 0;
  };
  l.dosname = [](HULINFO, const char* name, SHORT, HWND) -> ULERROR {
    calls().printed.push_back(std::string("file ") + name);
    return 0;
  };
  l.question2 = [](HULINFO, PRREQUEST* request, SHORT* cancelled) -> ULERROR {
    std::memcpy(request, calls().request, sizeof calls().request);
    *cancelled = calls().cancel ? 1 : 0;
    return calls().cancel ? 13000 : 0;
  };
  l.checkactiveprinter = [](HULINFO, SHORT* flag) -> ULERROR {
    *flag = 1;
    return 0;
  };
  return l;
}

// A fax page file with n bytes of page data.
inline void fax_page(HULINFO ctx, const std::string& name, int n = 64) {
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.stripbytes = n;
  TIFFFILE tf{};
  ASSERT_EQ(UL_addnormalIFD(ctx, &ti, &tf, name.c_str()), 0) << name;
  std::vector<BYTE> data(static_cast<size_t>(n), 0x11);
  ASSERT_EQ(UL_writetiffdata(ctx, &tf, data.data(), static_cast<DWORD>(n)), 0);
  ASSERT_EQ(UL_resettiffheader(ctx, &ti, &tf), 0);
  UL_closetiff(ctx, &tf);
}

inline const char* kData = "C:\\ORMENTEL\\DATA\\";

inline std::string doc(int n) {
  char name[64];
  std::snprintf(name, sizeof name, "C:\\ORMENTEL\\DATA\\DOC.%03d", n);
  return name;
}

// The raw shared block of this process (a root of a later test finds the
// mapping the first test of the process made; the two-process test opens
// it by name).
inline std::vector<BYTE> raw_block() {
  const BYTE* p = fd::share();
  return p ? std::vector<BYTE>(p, p + FD_SHARESIZE) : std::vector<BYTE>{};
}

inline WORD word_at(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }

class Bed : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  fd::Links links = recording_links();
  HWND viewer = 0;

  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* f : {"c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x", "c/ORMENTEL/SEND/x", "c/ORMENTEL/DATA/x"}) root.write(f, "x");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    for (int i = 1; i <= 5; ++i) fax_page(ctx, doc(i), 32 + i);
    root.write("c/ORMENTEL/DATA/NOTE.TXT", "a note\r\n");
    calls() = Calls{};
    FD_testlinks(&links);
    FD_setparm(ctx, 1000, "0");
    kovplat::ui_set_answer_hook(nullptr);
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
    fresh();
    ASSERT_EQ(FD_open(ctx), 0);
    viewer = CreateWindowExA(0, "STATIC", "viewer", WS_POPUP, 0, 0, 100, 100, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    fresh();
    if (viewer) DestroyWindow(viewer);
    FD_close(ctx);
    FD_testlinks(nullptr);
    kovplat::ui_set_answer_hook(nullptr);
    UL_close(ctx);
  }
  // The block of this process starts each test empty.
  void fresh() {
    fd::state() = fd::State{};
    if (UTLIST* l = fd::list()) UT_clearlist(ctx, l);
    std::memset(fd::share(), 0, FD_SHARESIZE);
    fd::own_list();
  }
  FDCURRENT current() {
    FDCURRENT c;
    fd::read_current(&c);
    return c;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const FDENTRY& e : fd::entries(ctx)) out.push_back(e.name);
    return out;
  }
};

}  // namespace fdtest
