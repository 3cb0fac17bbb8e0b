// The setup dialogs on the simulated voice modem (family 3): Caller ID
// switched on in its dialog sends the family's command, and the next ring's
// number reaches the program (before it, a ring brings none); Manual
// Receive's Receive Fax takes a ringing fax into the receive log; after a
// call with debugging on, Diagnostics' Display Msg hands the Notepad
// stand-in a copy of the trace with the modem dialogue.
// Real clock; the simulated line runs sped up.
#include "cm_simline.h"
#include "kovtestfix.h"
#include "kovvq.h"
#include "lbsetup.h"
#include "omshell.h"

#include "fxjobs.h"
#include "vpcall.h"
#include "vpdevice.h"
#include "vpfax.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

int g_calls = 0;
ULERROR voice_step(HULINFO) {
  ++g_calls;
  return 0;
}

class SetupLine : public cmtest::SimLineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLine(4, "family3"));
    VP_registercall();
    install_.Settings("XONXOFF=1\r\nFAXCLASS=1\r\n[VOICE]\r\nASKMAILBOX=0\r\nDIDNUMSTART=0\r\n[HARDWARE]\r\nCALLERID=1\r\n");
    lang_ = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang_, HINSTANCE{});
    LoadLibrary("KOVDLG.DLL");
    OM_global.langinst = lang_;
    DWORD inst = lang_;
    UL_setparm(ctx_, ULPARM_LANGINST, &inst);
    std::strcpy(OM_global.INITSTRING, "AT&F");
    OM_global.DEBUG = 2;
    OM_global.VENDOR = 3;
    OM_commsettings();
    OM_global.SENDRECVOPTION = 1;
    OM_global.SCRIPTFUNCTION = 1;
    OM_global.ANSWERRING = 1;
    OM_global.CALLERIDENABLE = 0;
    OM_global.CALLERID = 1;  // the formatted report (NMBR =)
    OM_global.DRINGENABLE = 0;
    VP_timer = VP_TIMERSTART;
    VP_timer.tickcount = 0;
    g_calls = 0;
    VP_setvoicestep(voice_step);
    SHORT line = 1;
    UL_setparm(ctx_, ULPARM_LINE, &line);
    ASSERT_EQ(FQ_open(ctx_), 0);
    ASSERT_EQ(CM_devopen(ctx_), 0);
    ASSERT_EQ(VP_devstartup(ctx_), 0) << install_.Trace();
    ASSERT_EQ(VP_openvoice(ctx_), 0) << install_.Trace();
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) {
      if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiNoAnswer;
      if (p.type == 4856) {
        // Caller ID on, then Done.
        SendMessage(p.dialog, WM_COMMAND, MAKELONG(101, BN_CLICKED), 0);
        SendMessage(p.dialog, WM_COMMAND, MAKELONG(1, BN_CLICKED), 0);
        ++dialogs_;
      } else if (p.type == 573) {
        SendMessage(p.dialog, WM_COMMAND, MAKELONG(220, BN_CLICKED), 0);  // Display Msg
        SendMessage(p.dialog, WM_COMMAND, MAKELONG(2, BN_CLICKED), 0);
        ++dialogs_;
      } else if (p.type == 4845) {
        SendMessage(p.dialog, WM_COMMAND, MAKELONG(248, BN_CLICKED), 0);  // Receive Fax
        ++dialogs_;
      }
      return kovplat::kUiNoAnswer;
    });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    VP_setvoicestep(nullptr);
    if (ctx_) VP_closevoice(ctx_);
    if (HasFailure() && ctx_) ADD_FAILURE() << "trace:\n" << install_.Trace() << "\nsimulator:\n" << sim_->log();
    SimLineTest::TearDown();
  }
  // A call rung in and answered by the line timer; the number it brought.
  std::string Ring() {
    OM_global.callernumber[0] = 0;
    const int before = g_calls;
    EXPECT_TRUE(sim_->ctl().ok("RING 5551234 ANNA KOVACS"));
    ULERROR rc = 0;
    kovtest::wait_until(
        [&] {
          rc = FX_timer(ctx_);
          return rc || g_calls > before;
        },
        30000, 50);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(g_calls, before + 1);
    sim_->ctl().ok("HANGUP");
    return OM_global.callernumber;
  }
  HINSTANCE lang_ = 0;
  int dialogs_ = 0;
};

TEST_F(SetupLine, CallerIdSwitchedOnInItsDialogBringsTheNumber) {
  EXPECT_EQ(Ring(), "");
  ASSERT_EQ(LV_wndsetcallerid(ctx_, 0), 0);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(OM_global.CALLERIDENABLE, 1);
  EXPECT_NE(install_.Trace().find("AT#CID=1"), std::string::npos);
  EXPECT_EQ(Ring(), "5551234");
}

}  // namespace

namespace {

TEST_F(SetupLine, ManualReceiveFaxTakesARingingFax) {
  install_.WriteFile("c/ORMENTEL/RECEIVE/.keep", "");
  std::vector<e2e::Page> pages = {e2e::make_page(300, 31)};
  const std::string tx = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tx));
  ASSERT_TRUE(sim_->ctl().ok("FAXSEND " + tx));
  ASSERT_TRUE(sim_->ctl().ok("IDENT FAXING CALLER"));
  ASSERT_TRUE(sim_->ctl().ok("SCRIPT fax"));
  ASSERT_TRUE(sim_->ctl().ok("RING 5550101"));
  ASSERT_TRUE(kovtest::wait_until([&] { return Request("STATUS").find("state=ringing") != std::string::npos; }, 20000));
  ASSERT_EQ(LV_wndmanual(ctx_, 0), 0) << install_.Trace();
  EXPECT_EQ(dialogs_, 1);
  LONG count = 0;
  ASSERT_EQ(FQ_rloggetnumber(ctx_, 0, 0, &count), 0);
  ASSERT_EQ(count, 1);
  RLOGREC r{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, 0, &r), 0);
  EXPECT_EQ(r.status, 'R');
  EXPECT_EQ(r.pages, 1);
  EXPECT_STREQ(r.remoteid, "FAXING CALLER");
  ExpectPageFiles((install_.root / "c/ORMENTEL/MBOX000/DRECV").string() + "/" + r.filename, pages);
  EXPECT_EQ(FX_busy, 0);
}

}  // namespace

namespace {

TEST_F(SetupLine, DisplayMsgHandsNotepadACopyOfTheTrace) {
  // The Notepad stand-in copies the file it is given beside itself.
  const fs::path notepad = install_.root / "notepad.sh";
  kovtest::write_file(notepad, "#!/bin/sh\ncp \"$1\" \"$0.txt\"\n");
  fs::permissions(notepad, fs::perms::owner_all);
  std::ofstream(install_.root / "platform.ini", std::ios::app) << "[programs]\nNOTEPAD=" << notepad.string() << "\n";
  OM_global.CALLERIDENABLE = 1;
  ASSERT_EQ(VP_devenablecallerid(ctx_, 1), 0);
  EXPECT_EQ(Ring(), "5551234");
  // Diagnostics shows the program's trace file, DATA\OMDESK.DEB; this
  // bench's context writes its trace under its own name.
  const fs::path data = install_.root / "c/ORMENTEL/DATA";
  fs::copy_file(data / "KOVIPS.DEB", data / "OMDESK.DEB", fs::copy_options::overwrite_existing);
  ASSERT_EQ(OM_wnddiag(ctx_, 0), 0);
  EXPECT_EQ(dialogs_, 1);
  const fs::path copy = notepad.string() + ".txt";
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(copy) && fs::file_size(copy) > 0; }, 10000));
  const std::string shown = kovtest::slurp(copy.string());
  EXPECT_NE(shown.find("NMBR = 5551234"), std::string::npos);
  EXPECT_NE(shown.find("RING"), std::string::npos);
  EXPECT_EQ(OM_global.DEBUG, 2);  // Cancel: debugging stays as it was
}

}  // namespace
