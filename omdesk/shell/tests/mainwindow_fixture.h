// The test fixture of the main window without a modem: a temporary
// installation, the settings loaded, the classes registered, a main window.
#ifndef MAINWINDOW_FIXTURE_H
#define MAINWINDOW_FIXTURE_H

#include "ormshell.h"
#include "vpfax.h"
#include "shell_install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class MainWindow : public ::testing::Test {
 protected:
  std::filesystem::path root;
  HULINFO ctx = 0;

  void SetUp() override {
    root = MakeShellInstall("omwin");
    Write("c/ORMENTEL/DATA/OMDESK.INI",
          kovtest::slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/OMDESK.INI"));
    std::filesystem::create_directories(root / "c/ORMENTEL/PROGRAM");
    // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs, which
    // is why it checks the window handle before destroying it.
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    ASSERT_EQ(OM_globalopen(ctx), 0);
    ORM = ORMSTATE{};
    ORM.ulinfo = ctx;
    ORM.lineArg = 1;
    ORM.pollPeriod = 29;
    // The flag lasts for the whole process, so later tests use the classes the first one
    // registered. It is set after the ASSERT, so a failed registration is tried again by the next
    // test.
    static bool registered = false;
    if (!registered) {
      ASSERT_EQ(ORM_registerclasses(0), 0);
    }
    registered = true;
    ORM.hWndMain = CreateWindow(KOVFAXMANAGER_CLASS, "OMDESK", 0x02CA0000u, 0, 0, 400, 200, 0, 0, 0, nullptr);
    ASSERT_NE(ORM.hWndMain, 0u);
    UL_sethandle(ctx, ORM.hWndMain, ORM_HANDLEMAIN);
    ORM.openState = 1;
    ORM.running = 1;
    FX_busy = OM_busy = 0;
    ORM_setbusy(0);
    // The line timer returns at once: the line is given away in these tests.
    VP_timer.VP_disable = 1;
    kovplat::ui_clear_prompts();
  }
  void TearDown() override {
    if (ORM.hWndMain && IsWindow(ORM.hWndMain)) DestroyWindow(ORM.hWndMain);
    MSG m;
    // Messages still queued for this test are dropped here, or the next test in the process could
    // find them.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
    ORM_setbusy(0);
    OM_globalclose(ctx);
    UL_close(ctx);
    std::filesystem::remove_all(root);
  }
  void Write(const std::string& rel, const std::string& text) { kovtest::write_file(root / rel, text); }
  // Empties the whole queue without dispatching anything, even after a match. A second call
  // therefore misses messages that were waiting during the first, so a test can ask about one
  // message per batch.
  bool Posted(UINT message) {
    MSG m;
    bool found = false;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
      if (m.message == message) found = true;
    return found;
  }
};

#endif
