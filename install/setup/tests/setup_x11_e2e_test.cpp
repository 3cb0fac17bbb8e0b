// Setup's windows on a real X server (Xvfb, no window manager), driven by one
// xdotool run: the country is chosen by a click and OK, the proceed dialog is
// cancelled; each dialog on the screen equals its headless render, and a
// cancel ends the program quietly.
#include "setup_ui.h"

#include "kovins_ids.h"
#include "kovtestfix.h"
#include "kovxvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string click(HWND dlg, int id, int dx = 12, int dy = 8) {
  RECT r;
  GetWindowRect(GetDlgItem(dlg, id), &r);
  return "mousemove --sync " + kovtest::screen_point(r, dx, dy) + " click 1 sleep 0.3";
}

TEST(SetupX11, CountryAndProceedDialogsOnTheScreen) {
  kovtest::Xvfb xvfb;
  if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool missing";
  kovtest::TempRoot root;
  std::string bin = std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "";
  root.write("c/PKG/KOVINS.DLL", kovtest::slurp(bin + "/libkovins.so"));
  root.write("c/PKG/INSTALL.INI", "[GENERAL]\r\nWHICHPROGRAM=5\r\nVERSION=7.1\r\nDISKSPACE=10\r\n");
  root.write("c/PKG/FAX.LST", "    1 Find my modem\r\n");
  root.write("c/PKG/COUNTRY/COUNTRY.LST", "1,United States\r\n44,United Kingdom\r\n49,Germany\r\n");
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  unsetenv("KOV_HEADLESS");
  auto driver = std::make_unique<kovtest::ModalDriver>(xvfb.display(), root.host("setup.ppm"));
  std::vector<UINT> seen;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiRunLoop;
    seen.push_back(p.type);
    if (p.type == 988 && !driver->running()) {
      // One run over both dialogs: the second is found by its caption.
      driver->start({"search --sync --onlyvisible --name '^Country$' sleep 0.5", "SHOT",
                     click(p.dialog, IDC_INS_COUNTRY, 20, 16), click(p.dialog, IDOK), "GONE ^Country$",
                     "search --sync --onlyvisible --name '^Installation$' sleep 0.5", "SHOT",
                     "key --clearmodifiers Escape"},
                    p.dialog);
    } else if (p.type == 992) {
      driver->set_shot_window(p.dialog);
    }
    return kovplat::kUiRunLoop;
  });
  int rc = inst::INS_winmain(GetModuleHandle(nullptr), "", "C:\\PKG\\SETUP.EXE");
  EXPECT_EQ(driver->finish(), 0);
  kovplat::ui_set_answer_hook(nullptr);
  setenv("KOV_HEADLESS", "1", 1);
  EXPECT_EQ(rc, inst::INSERR_CANCEL);
  EXPECT_EQ(seen, (std::vector<UINT>{988, 992}));
  EXPECT_EQ(driver->diffs, (std::vector<long>{0, 0}));
  EXPECT_FALSE(root.exists("c/WINDOWS/KOVINS.DLL"));
}

}  // namespace
