// The phone book maintenance dialog and the calling-card setup on Xvfb: the
// mouse and keyboard (xdotool) choose a name, type a company and store it
// with Update, then close with Done; choose placements and type an account
// number; the screen shows what the dialogs rendered.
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

// An installation with the language library on a fresh Xvfb; false when
// the server or xdotool is missing.
bool start_x(kovtest::Xvfb& xvfb, kovtest::TempRoot& root, HULINFO* ctx) {
  if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) return false;
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  unsetenv("KOV_HEADLESS");
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x"}) root.write(f, "");
  EXPECT_EQ(UL_open(ctx), 0);
  EXPECT_EQ(UL_setenvpath(*ctx), 0);
  uxtest::controls();
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  EXPECT_NE(lang, 0u);
  DWORD inst = lang;
  EXPECT_EQ(UL_setparm(*ctx, ULPARM_LANGINST, &inst), 0);
  return lang != 0;
}

// Places the dialog and waits until the server shows it.
void show(HWND dlg) {
  SetWindowPos(dlg, 0, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(pump_until([&] { return kovplat::x11::window_of(dlg) != 0; })) << "no X window";
  pump_until([] { return false; }, 300);
}

TEST(PhoneBookX11, UpdateAnEntryWithMouseAndKeys) {
  kovtest::Xvfb xvfb;
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  if (!start_x(xvfb, root, &ctx)) GTEST_SKIP() << "Xvfb or xdotool missing";
  for (const char* n : {"Ann Archer", "Bob Baker", "Cid Cooper"}) {
    PDPHONEREC r = record(n, "555 0100");
    ASSERT_EQ(PD_addphone(ctx, n, &r), 0);
  }

  long differs = -2;
  bool updated = false;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog || p.type != 2070) return kovplat::kUiNoAnswer;
    HWND dlg = p.dialog;
    show(dlg);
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

TEST(CallingCardX11, PlacementsAndAccountByMouseAndKeys) {
  kovtest::Xvfb xvfb;
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  if (!start_x(xvfb, root, &ctx)) GTEST_SKIP() << "Xvfb or xdotool missing";
  PDSETTINGS* s = PD_settings();
  *s = PDSETTINGS{};
  std::snprintf(s->accesscode, sizeof s->accesscode, "%s", "10288");
  s->accessbefore = 1;
  s->accountbefore = 1;
  long differs = -2;
  bool forced = false;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog || p.type != 2076) return kovplat::kUiNoAnswer;
    HWND dlg = p.dialog;
    show(dlg);
    // After for the account number, then After for the access code: the
    // account number's Before goes grey.
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 106), 6, 8) + " click 1"));
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 103), 6, 8) + " click 1"));
    forced = IsDlgButtonChecked(dlg, 106) == BST_CHECKED && !IsWindowEnabled(GetDlgItem(dlg, 105));
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 104), 12, 8) + " click 1"));
    EXPECT_TRUE(xdo("type --delay 20 ' 4455 6677 '"));
    pump_until([] { return false; }, 300);
    std::string shot = root.host("ccard.ppm");
    differs = kovtest::screen_differs(dlg, xvfb.display(), shot);
    if (const char* keep = std::getenv("KOV_X11_CCARD_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, IDOK), 20, 12) + " click 1"));
    if (!pump_until([&] { return std::strcmp(s->account, "4455 6677") == 0; }, 5000)) {
      ADD_FAILURE() << "OK did not close the dialog";
      PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
    return kovplat::kUiNoAnswer;
  });
  EXPECT_EQ(PD_setupccard(ctx, 0), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_TRUE(forced);
  EXPECT_EQ(differs, 0);
  EXPECT_STREQ(s->accesscode, "10288");
  EXPECT_STREQ(s->account, "4455 6677");
  EXPECT_EQ(s->accessbefore, 0);
  EXPECT_EQ(s->accountbefore, 0);
  *s = PDSETTINGS{};
  UL_close(ctx);
}

}  // namespace
