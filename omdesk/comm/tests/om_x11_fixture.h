// OMDESK's windows on a real X server (Xvfb, no window manager) for the
// tests driven by xdotool: one X server for the test program (the presenter
// that talks to it lives as long as the process), a temporary installation
// with the language library as OMDESK's and the dialog library loaded, the
// settings record given back and the process headless again after each
// test. A test without Xvfb or its tools is skipped.
#pragma once

#include "cm_fixture.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "ormshell.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace cmtest {

class OnX11 : public ::testing::Test {
 protected:
  static inline kovtest::Xvfb* xvfb_ = nullptr;
  static inline bool have_x_ = false;
  static inline std::string tools_;
  // Starts the X server when the tools (command names, blank-separated)
  // are there besides Xvfb.
  static void StartX(const std::string& tools) {
    tools_ = tools;
    std::string have = "true";
    std::istringstream names(tools);
    for (std::string t; names >> t;) have += " && command -v " + t + " >/dev/null";
    xvfb_ = new kovtest::Xvfb;
    have_x_ = std::system(have.c_str()) == 0 && xvfb_->start();
  }
  static void SetUpTestSuite() { StartX("xdotool"); }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  cmtest::Install install;
  std::unique_ptr<kovtest::ModalDriver> driver;
  OMGLOBAL saved{};
  bool started = false;

  // The installation's platform.ini (e.g. its sound devices).
  virtual std::string PlatformIni() const { return ""; }

  // A test of its own returns at once when this skipped or failed:
  //   OnX11::SetUp(); if (IsSkipped() || HasFatalFailure()) return;
  void SetUp() override {
    if (!have_x_) GTEST_SKIP() << "Xvfb or one of " << tools_ << " missing";
    started = true;
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    unsetenv("KOV_HEADLESS");
    install.Make(PlatformIni());
    saved = OM_global;
    HINSTANCE lang = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang, 0u);
    LoadLibrary("KOVDLG.DLL");
    OM_global.langinst = lang;
    DWORD inst = lang;
    UL_setparm(install.ctx, ULPARM_LANGINST, &inst);
    FX_busy = 0;
  }
  void TearDown() override {
    driver.reset();
    kovplat::ui_set_answer_hook(nullptr);
    if (!started) return;
    OM_global = saved;
    install.Remove();
    setenv("KOV_HEADLESS", "1", 1);
  }
  // A driver of the modal dialogs whose screenshots go to the installation.
  void NewDriver(const std::string& shot) {
    driver = std::make_unique<kovtest::ModalDriver>(xvfb_->display(), (install.root / shot).string());
  }
};

// The xdotool step that clicks the dialog's control id (near its top left)
// and gives the program a moment.
inline std::string click(HWND dlg, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dlg, id), &r);
  return "mousemove --sync " + kovtest::screen_point(r, 12, 8) + " click 1 sleep 0.3";
}

}  // namespace cmtest
