// The folder window on a real X server (Xvfb, no window manager), driven by
// xdotool alone: Add through the Open dialog (typed names), Move Up and Move
// Down, Remove answered No and then Yes, Yes by keys in the boxes, OK; a
// second run changes the order and cancels. The screen shows what the
// headless render holds, pixel for pixel.
#include "fd_testbed.h"
#include "kovxvfb.h"
#include "ux_standins.h"

#include <memory>

using namespace fdtest;

namespace {

class FdX11 : public Bed {
 protected:
  kovtest::Xvfb xvfb;
  HMODULE lang = 0;
  std::unique_ptr<kovtest::ModalDriver> driver;
  int driver_rc = -1;

  void SetUp() override {
    if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) GTEST_SKIP() << "Xvfb or xdotool missing";
    Bed::SetUp();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("KOV_HEADLESS");
    lang = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang, 0u);
    if (!LoadLibrary("KOVDLG.DLL")) uxtest::controls();
    DWORD inst = lang;
    UL_setparm(ctx, ULPARM_LANGINST, &inst);
  }
  void TearDown() override {
    driver.reset();
    kovplat::ui_set_answer_hook(nullptr);
    if (lang) Bed::TearDown();
    setenv("KOV_HEADLESS", "1", 1);
  }

  // Runs the folder window; when it shows, script(window) gives the xdotool
  // steps, run while the window's own loop takes the input.
  ULERROR run(const std::function<std::vector<std::string>(HWND)>& script) {
    driver = std::make_unique<kovtest::ModalDriver>(xvfb.display(), root.host("folder.ppm"));
    kovplat::ui_set_answer_hook([this, script](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::Dialog && p.type == 345 && !driver->running()) driver->start(script(p.dialog), p.dialog);
      return kovplat::kUiRunLoop;
    });
    ULERROR rc = FD_folder(ctx, viewer);
    driver_rc = driver->finish();
    kovplat::ui_set_answer_hook(nullptr);
    return rc;
  }
};

// Screen rectangles of the window's parts.
struct Parts {
  RECT add, remove, up, down, ok, cancel, list;
  int item = 0;
  explicit Parts(HWND dlg) {
    auto rect = [&](int id) {
      RECT r;
      GetWindowRect(GetDlgItem(dlg, id), &r);
      return r;
    };
    add = rect(240), remove = rect(241), up = rect(243), down = rect(244), ok = rect(IDOK), cancel = rect(IDCANCEL);
    list = rect(112);
    RECT first{};
    SendDlgItemMessageA(dlg, 112, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    item = first.bottom - first.top;
  }
  std::string click(const RECT& r) const { return "mousemove --sync " + kovtest::screen_point(r, 10, 8) + " click 1 sleep 0.3"; }
  std::string pick(int index) const { return "mousemove --sync " + kovtest::screen_point(list, 8, 3 + item * index + item / 2) + " click 1 sleep 0.3"; }
};

// Focuses the window with that caption and presses keys there (a
// "type" takes every word after it, so it goes in a step of its own).
std::string keys_in(const std::string& caption, const std::string& keys) {
  return "search --sync --name '^" + caption + "$' windowfocus --sync %@ sleep 0.2 " + keys + " sleep 0.5";
}

TEST_F(FdX11, TheFolderWindowByMouseAndKeys) {
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 2, 0), 0);
  ULERROR rc = run([&](HWND dlg) {
    Parts p(dlg);
    return std::vector<std::string>{
        "search --sync --name '^Attachments$' sleep 0.5",
        p.click(p.add),
        keys_in("Open", "key alt+n"), "type '\"DOC.003\" \"NOTE.TXT\"'", "key Return sleep 0.5",
        "SHOT",
        p.pick(2), p.click(p.up), p.click(p.down),  // DOC.003 up and back down
        p.pick(1), p.click(p.remove), "ANSWER ^KOVIPS$ key n",                           // DOC.002: No
        p.pick(2), p.click(p.remove), "ANSWER ^KOVIPS$ key y", "ANSWER ^KOVIPS$ key y",  // NOTE.TXT: Yes, Yes
        "SHOT",
        p.click(p.ok)};
  });
  EXPECT_EQ(driver_rc, 0);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(1), doc(3)}));
  EXPECT_TRUE(root.exists("c/ORMENTEL/DATA/DOC.002"));    // removed with No: kept on disk
  EXPECT_FALSE(root.exists("c/ORMENTEL/DATA/NOTE.TXT"));  // removed with Yes, Yes
  EXPECT_EQ(driver->diffs, (std::vector<long>{0, 0}));

  // Move the first down, then Cancel: the folder stays as it was.
  std::vector<BYTE> before = raw_block();
  rc = run([&](HWND dlg) {
    Parts p(dlg);
    return std::vector<std::string>{"search --sync --name '^Attachments$' sleep 0.5", p.pick(0), p.click(p.down),
                                    p.click(p.cancel)};
  });
  EXPECT_EQ(rc, ULERR_USERABORT);
  EXPECT_EQ(raw_block(), before);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(1), doc(3)}));
}

}  // namespace
