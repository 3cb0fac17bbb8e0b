// The setup dialogs on the simulated voice modem (family 3): Caller ID
// switched on in its dialog sends the family's command, and the next ring's
// number reaches the program (before it, a ring brings none); Manual
// Receive's Receive Fax takes a ringing fax into the receive log, its
// Receive Data switches a ringing data call to data mode and leaves the line
// idle; after a call whose caller typed a password, with debugging on,
// Diagnostics' Display Msg hands the Notepad stand-in a copy of the trace
// with the modem dialogue and without the password; the script's test run
// plays the greeting on the handset. On the Sierra modem (family 6) the
// training dialog trains the speaker phone once, and without a dial tone
// says so and stays open.
// Real clock; the simulated line runs sped up.
#include "cm_simline.h"
#include "kovprompts.h"
#include "kovtestfix.h"
#include "kovvq.h"
#include "lbsetup.h"
#include "omshell.h"
#include "vpdevice.h"

#include "fxjobs.h"
#include "vpcall.h"
#include "vpdevice.h"
#include "vpfax.h"
#include "vpmail.h"
#include "vpsierra.h"
#include "vpvoice.h"
#include "vpvoicesvc.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace kovplat::win {
bool dialog_ended(HWND dlg, INT_PTR* result);  // the platform's dialog state
}

namespace {

int g_calls = 0;
std::function<void(HULINFO)> g_answered;  // what the answered call does
ULERROR voice_step(HULINFO ctx) {
  if (g_answered) g_answered(ctx);
  ++g_calls;
  return 0;
}

class SetupLine : public cmtest::SimLineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLine(4, family_));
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
    OM_global.VENDOR = vendor_;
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
    g_answered = nullptr;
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
        SendMessage(p.dialog, WM_COMMAND, MAKELONG(manual_, BN_CLICKED), 0);
        ++dialogs_;
      }
      return kovplat::kUiNoAnswer;
    });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    VP_setvoicestep(nullptr);
    g_answered = nullptr;
    if (ctx_) VP_closevoice(ctx_);
    if (HasFailure() && ctx_) ADD_FAILURE() << "trace:\n" << install_.Trace() << "\nsimulator:\n" << sim_->log();
    SimLineTest::TearDown();
  }
  // A call rung in and answered by the line timer; the number it brought.
  std::string Ring() {
    OM_global.caller.callernumber[0] = 0;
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
    return OM_global.caller.callernumber;
  }
  HINSTANCE lang_ = 0;
  int dialogs_ = 0;
  int manual_ = 248;  // Manual Receive's button: Receive Fax
  std::string family_ = "family3";
  SHORT vendor_ = 3;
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
  // The caller types mailbox 5's password while it is asked for.
  ASSERT_TRUE(kovtest::install_prompts(install_.root.string(), 3));
  ASSERT_EQ(VQ_open(ctx_), 0);
  ASSERT_EQ(VQ_updatepassword(ctx_, 5, "Jane Doe", "4321", ""), 0);
  OM_global.TIMEOUT = 5;
  SHORT failed = -1;
  g_answered = [&](HULINFO ctx) {
    OM_global.curscript = 1;
    EXPECT_EQ(VP_askpassword(ctx, 5, &failed), 0) << install_.Trace();
  };
  ASSERT_TRUE(sim_->ctl().ok("SCRIPT wait play; tones 4321"));
  EXPECT_EQ(Ring(), "5551234");
  EXPECT_EQ(failed, 0);  // the keys arrived: the password was right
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
  EXPECT_NE(shown.find("AT#VTX"), std::string::npos);  // the prompt asking for it
  EXPECT_EQ(kovtest::where_typed(shown, "4321"), "");
  EXPECT_EQ(OM_global.DEBUG, 2);  // Cancel: debugging stays as it was
  VQ_close(ctx_);
}

}  // namespace

namespace {

// A data caller rings; Receive Data switches the modem to data mode (the
// call is the data program's from there) and then back to idle voice mode:
// the line on hook, nothing received, the shell not busy. On family 8, whose
// data mode is the data class alone (family 3 also turns adaptive answering
// off, which the simulated family 3 does not know).
class SetupLineFamily8 : public SetupLine {
 protected:
  SetupLineFamily8() {
    family_ = "family8";
    vendor_ = 31;
  }
};

TEST_F(SetupLineFamily8, ManualReceiveDataLeavesTheLineIdle) {
  manual_ = 247;
  install_.WriteFile("c/ORMENTEL/RECEIVE/.keep", "");
  OM_global.DCBAUDRATE = 19200;  // the data call's port speed
  ASSERT_TRUE(sim_->ctl().ok("SCRIPT data"));
  ASSERT_TRUE(sim_->ctl().ok("RING 5550102"));
  ASSERT_TRUE(kovtest::wait_until([&] { return Request("STATUS").find("state=ringing") != std::string::npos; }, 20000));
  ASSERT_EQ(LV_wndmanual(ctx_, 0), 0) << install_.Trace();
  EXPECT_EQ(dialogs_, 1);
  const std::string trace = install_.Trace();
  const size_t data = trace.find("manual recv data");
  ASSERT_NE(data, std::string::npos) << trace;
  const size_t cls0 = trace.find("AT#CLS=0", data);
  ASSERT_NE(cls0, std::string::npos) << trace;
  EXPECT_NE(trace.find("AT#CLS=8", cls0), std::string::npos) << trace;  // idle voice mode again
  const std::string st = Request("STATUS");
  EXPECT_EQ(modemsim::ControlClient::field(st, "hook"), "on") << st;
  EXPECT_EQ(modemsim::ControlClient::field(st, "class"), "8") << st;
  LONG count = -1;
  ASSERT_EQ(FQ_rloggetnumber(ctx_, 0, 0, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FX_busy, 0);
  sim_->ctl().ok("HANGUP");
}

// The script's test run: the greeting on the handset's earpiece (the modem
// plays the prompt's data, the earpiece hears sound), then the touch-tone
// mask and the speaker-phone setting as they were.
TEST_F(SetupLine, TestRunPlaysTheGreetingOnTheHandset) {
  ASSERT_TRUE(kovtest::install_prompts(install_.root.string(), 3));
  install_.WriteFile("c/ORMENTEL/RECEIVE/.keep", "");  // the voice log's folder
  // The answering machine's settings of a fresh installation.
  install_.WriteFile("c/ORMENTEL/DATA/OMDESK.INI",
                     kovtest::slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/OMDESK.INI"));
  ASSERT_EQ(VQ_open(ctx_), 0);
  OM_global.TIMEOUT = 1;
  OM_global.MAXRECORDTIME = 1;
  OM_global.BITSPERSAMPLE = 4;
  OM_global.SPEAKERPHONE = 1;
  std::snprintf(VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK, "%s", "0123456789*#ect");
  const std::string dir = sim_->dir();
  ASSERT_TRUE(sim_->ctl().ok("RECORD " + dir));
  ASSERT_TRUE(sim_->ctl().ok("LOCALHEARD " + dir + "/earpiece.wav"));
  EXPECT_EQ(LB_testscript(ctx_), 0) << install_.Trace();
  ASSERT_TRUE(sim_->ctl().ok("LOCALHEARD off"));
  const std::string st = Request("STATUS");
  EXPECT_EQ(modemsim::ControlClient::field(st, "hook"), "on") << st;
  const std::string greeting =
      kovtest::slurp(kovplat::to_host_path("C:\\ORMENTEL\\Script1\\GREETSA.VOX")).substr(VP_HEADERLEN);
  const std::string played = kovtest::slurp(dir + "/tx1.raw");
  ASSERT_FALSE(greeting.empty());
  EXPECT_TRUE(played == greeting + '\0') << played.size() << "/" << greeting.size();
  // Sound at the earpiece: 16-bit samples at 8000 Hz after the header.
  const std::string heard = kovtest::slurp(dir + "/earpiece.wav");
  ASSERT_GT(heard.size(), 44u + 8000u);
  double sum = 0;
  const size_t n = (heard.size() - 44) / 2;
  for (size_t i = 0; i < n; ++i) {
    int16_t v;
    std::memcpy(&v, heard.data() + 44 + 2 * i, 2);
    sum += double(v) * v;
  }
  EXPECT_GT(std::sqrt(sum / double(n)), 300.0);
  EXPECT_STREQ(VP_voiceparm.DETECTPLAYMASK, "0123456789*#ect");
  EXPECT_EQ(OM_global.SPEAKERPHONE, 1);
  VQ_close(ctx_);
}

}  // namespace

namespace {

// The Sierra modem: the training dialog trains the speaker phone by the
// number in its field (one training, "has been successfully done", the
// dialog closed); with no dial tone it says so, trains nothing and stays
// open.
class SierraTraining : public cmtest::SimLineTest {
 protected:
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    VP_devtype = static_cast<DEVTYPE>(3);
    if (HasFailure() && ctx_) ADD_FAILURE() << "trace:\n" << install_.Trace() << "\nsimulator:\n" << sim_->log();
    SimLineTest::TearDown();
  }
};

TEST_F(SierraTraining, TrainThroughTheDialog) {
  ASSERT_NO_FATAL_FAILURE(StartLine(4, "family6"));
  const HINSTANCE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, HINSTANCE{});
  LoadLibrary("KOVDLG.DLL");
  OM_global.langinst = lang;
  DWORD inst = lang;
  UL_setparm(ctx_, ULPARM_LANGINST, &inst);
  ASSERT_EQ(CM_devopen(ctx_), 0);
  OM_global.VENDOR = 21;
  OM_global.TOUCHTONE = 1;
  CM_flowmode = CM_FLOWRTSCTS;  // the image's bytes include XON and XOFF
  VP_devtype = static_cast<DEVTYPE>(6);
  SVP_devinitdata(ctx_);
  std::vector<std::string> boxes;
  bool open_after = false;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) {
      boxes.push_back(p.text);
    } else if (p.kind == kovplat::UiPrompt::Dialog && p.type == 4869) {
      SetDlgItemText(p.dialog, 101, "5551234");
      SendMessage(p.dialog, WM_COMMAND, MAKELONG(219, BN_CLICKED), 0);  // Train
      open_after = IsWindow(p.dialog) && !kovplat::win::dialog_ended(p.dialog, nullptr);
      if (open_after) SendMessage(p.dialog, WM_COMMAND, MAKELONG(2, BN_CLICKED), 0);
    }
    return kovplat::kUiNoAnswer;
  });
  ASSERT_EQ(LV_wndtrainspeakerphone(ctx_, 0), 0);
  EXPECT_FALSE(open_after);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Speakerphone training has been successfully done.");
  EXPECT_EQ(modemsim::ControlClient::field(Request("TRAINING"), "trainings"), "1");

  boxes.clear();
  ASSERT_EQ(Request("DIAL nodialtone").rfind("OK", 0), 0u);
  ASSERT_EQ(LV_wndtrainspeakerphone(ctx_, 0), 0);
  EXPECT_TRUE(open_after);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "No dial tone. Make sure line is connected.");
  EXPECT_EQ(modemsim::ControlClient::field(Request("TRAINING"), "trainings"), "1");
}

}  // namespace
