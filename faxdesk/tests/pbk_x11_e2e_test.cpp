// The phone book maintenance dialog on Xvfb: the mouse and keyboard
// (xdotool) choose a name, type a company and store it with Update, then
// close with Done; the screen shows what the dialog rendered.
#include "kovsf.h"
#include "pd_book.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "ux_standins.h"
#include "x11/x11.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kovtest::pump_until;

bool xdo(const std::string& args) {
  bool ok = kovtest::run_pumping("xdotool " + args);
  pump_until([] { return false; }, 200);
  return ok;
}

std::string at(HWND control, int dx, int dy) {
  RECT r;
  GetWindowRect(control, &r);
  return std::to_string(r.left + dx) + " " + std::to_string(r.top + dy);
}

PDPHONEREC record(const char* name, const char* fax) {
  PDENTRY e{};
  std::snprintf(e.name, sizeof e.name, "%s", name);
  std::snprintf(e.fax, sizeof e.fax, "%s", fax);
  PDPHONEREC r{};
  std::snprintf(r.name, sizeof r.name, "%s", name);
  PD_entrytoinfo(0, &e, r.text);
  return r;
}

TEST(PhoneBookX11, UpdateAnEntryWithMouseAndKeys) {
  kovtest::Xvfb xvfb;
  if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool missing";
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  unsetenv("KOV_HEADLESS");
  kovtest::TempRoot root;
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x"}) root.write(f, "");
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  ASSERT_EQ(UL_setenvpath(ctx), 0);
  uxtest::controls();
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  DWORD inst = lang;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
  for (const char* n : {"Ann Archer", "Bob Baker", "Cid Cooper"}) {
    PDPHONEREC r = record(n, "555 0100");
    ASSERT_EQ(PD_addphone(ctx, n, &r), 0);
  }

  long differs = -2;
  bool updated = false;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog || p.type != 2070) return kovplat::kUiNoAnswer;
    HWND dlg = p.dialog;
    SetWindowPos(dlg, 0, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(pump_until([&] { return kovplat::x11::window_of(dlg) != 0; })) << "no X window";
    pump_until([] { return false; }, 300);
    // Bob from the name list, then a company typed into its field.
    HWND name = GetDlgItem(dlg, 171);
    SendMessageA(name, CB_SETCURSEL, 1, 0);
    SendMessageA(dlg, WM_COMMAND, MAKELONG(171, CBN_SELCHANGE), static_cast<LPARAM>(name));
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 172), 12, 8) + " click 1"));
    EXPECT_TRUE(xdo("type --delay 20 'Baker & Sons'"));
    updated = IsWindowEnabled(GetDlgItem(dlg, 202)) != 0;
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 202), 30, 12) + " click 1"));
    pump_until([] { return false; }, 300);
    std::string shot = root.host("phonebook.ppm");
    differs = kovtest::screen_differs(dlg, xvfb.display(), shot);
    if (const char* keep = std::getenv("KOV_X11_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 6), 30, 12) + " click 1"));
    return kovplat::kUiNoAnswer;
  });
  EXPECT_EQ(PD_phonemain(ctx, nullptr, 0), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_TRUE(updated);
  EXPECT_EQ(differs, 0);
  char info[PDINFO_SIZE];
  ASSERT_EQ(PD_nametophone(ctx, "Bob Baker", info), 0);
  PDENTRY e{};
  PD_infotoentry(ctx, info, &e);
  EXPECT_STREQ(e.company, "Baker & Sons");
  PD_close(ctx);
  UL_close(ctx);
}

}  // namespace
