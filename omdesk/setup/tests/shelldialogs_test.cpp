// The dialogs the shell's commands open: Start Communication Program, Manual
// Fax/Data Operation, Diagnostics, the Start Up dialog and the tutorial.
#include "setup_fixture.h"
#include "kovsf.h"

#include "kovvq.h"
#include "omviews.h"

#include <filesystem>
#include <fstream>

namespace {

using setuptest::Dialogs;

class Shell : public Dialogs {
 protected:
  std::string General(const std::string& key) {
    char v[UL_INIVALUESIZE] = "";
    // The default text tells an absent key from one that is present but empty, which reads as an
    // empty string.
    GetPrivateProfileString("GENERAL", key.c_str(), "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
    return v;
  }
  static std::string Chosen(HWND d) {
    char t[128] = "";
    // LB_GETCURSEL gives a negative value when nothing is selected; the result is then an empty
    // string.
    const LRESULT at = SendDlgItemMessage(d, 101, LB_GETCURSEL, 0, 0);
    if (at >= 0) SendDlgItemMessage(d, 101, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
    return t;
  }
};

std::string g_picked;
// Stands in for the file dialog: it hands over g_picked, or reports a user abort when that is
// empty.
ULERROR pick(HULINFO, HWND, char* file, const char*, const char* filter, const char*, SHORT*) {
  EXPECT_NE(std::string(filter).find("All Files"), std::string::npos);
  std::snprintf(file, UL_PATHSIZE, "%s", g_picked.c_str());
  return g_picked.empty() ? ULERR_USERABORT : 0;
}

TEST_F(Shell, CommProgramListAddRemoveAndTheChosenPath) {
  // COMMPROGRAMDEFAULT is an index into the numbered names, so 1 makes B the selected entry when
  // the dialog opens.
  Ini("[GENERAL]\r\nCOMMPROGRAMNAME0=C:\\TERM\\A.EXE\r\nCOMMPROGRAMNAME1=C:\\TERM\\B.EXE\r\nCOMMPROGRAMDEFAULT=1\r\n");
  OMVIEWHOOKS before = OM_viewhooks;
  OM_viewhooks.openfile = pick;
  g_picked = "C:\\TERM\\C.EXE";
  scripts[4821] = [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 101, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(Chosen(d), "C:\\TERM\\B.EXE");
    cmd(d, 201);  // add C
    EXPECT_EQ(Chosen(d), "C:\\TERM\\C.EXE");
    // The list is now A, B, C with C selected. Selecting A and removing it leaves B, C, and B, now
    // at index 0, is what OK takes as the default.
    SendDlgItemMessage(d, 101, LB_SETCURSEL, 0, 0);
    // Removing asks for confirmation, and the answer has to be waiting before the button is
    // pressed.
    replies.push_back(IDYES);
    cmd(d, 203);  // remove A
    EXPECT_EQ(SendDlgItemMessage(d, 101, LB_GETCOUNT, 0, 0), 2);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  char path[80] = "";
  SHORT cancelled = 9;
  ASSERT_EQ(LV_wndsetdataparm(ctx_, 0, path, &cancelled), 0);
  OM_viewhooks = before;
  EXPECT_EQ(cancelled, 0);
  EXPECT_STREQ(path, "C:\\TERM\\B.EXE");  // B moved to the first place
  EXPECT_EQ(General("COMMPROGRAMNAME0"), "C:\\TERM\\B.EXE");
  EXPECT_EQ(General("COMMPROGRAMNAME1"), "C:\\TERM\\C.EXE");
  // The file had no such key before, so an empty value instead of <missing> shows that OK writes
  // the unused places too.
  EXPECT_EQ(General("COMMPROGRAMNAME2"), "");
  EXPECT_EQ(General("COMMPROGRAMDEFAULT"), "0");
}

TEST_F(Shell, CommProgramTenEntriesAndCancelAndAMissingDefault) {
  std::string ini = "[GENERAL]\r\nCOMMPROGRAMDEFAULT=9\r\n";
  for (int i = 0; i < 10; ++i) ini += "COMMPROGRAMNAME" + std::to_string(i) + "=C:\\P" + std::to_string(i) + ".EXE\r\n";
  Ini(ini);
  scripts[4821] = [&](HWND d) {
    // Ten names, 0 to 9, fill the list, so adding is disabled.
    EXPECT_FALSE(enabled(d, 201));
    EXPECT_EQ(Chosen(d), "C:\\P9.EXE");
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  char path[80] = "";
  SHORT cancelled = 0;
  ASSERT_EQ(LV_wndsetdataparm(ctx_, 0, path, &cancelled), 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_STREQ(path, "C:\\P9.EXE");  // Cancel still hands over the chosen path
  // This file has a name but no COMMPROGRAMDEFAULT; the call must fail before it opens a dialog.
  Ini("[GENERAL]\r\nCOMMPROGRAMNAME0=C:\\P0.EXE\r\n");
  // The first call recorded 4821 here, which would hide whether the second one opened anything.
  templates.clear();
  EXPECT_EQ(LV_wndsetdataparm(ctx_, 0, path, &cancelled), 52914);
  EXPECT_TRUE(templates.empty());
}

// The demo's installation (the fixture every program test starts from) holds
// every key these dialogs and the cover page read: User Information and Start
// Communication Program open without "Parameter file has missing parameter".
TEST_F(Shell, TheDemoInstallationHasEveryKeyItsDialogsRead) {
  // The copied file comes from the source tree, so KOV_SOURCE_DIR must be set in the environment.
  WriteFile("c/ORMENTEL/DATA/OMDESK.INI",
            kovtest::slurp(std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/OMDESK.INI"));
  scripts[4818] = [&](HWND d) {
    EXPECT_EQ(text(d, 101), OM_global.USERNAME);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  scripts[4821] = [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 101, LB_GETCOUNT, 0, 0), 0);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(LV_setgenparm(ctx_, 0), 0);
  char path[80] = "";
  SHORT cancelled = 0;
  EXPECT_EQ(LV_wndsetdataparm(ctx_, 0, path, &cancelled), 0);
  // An error dialog has no script and would add its template here and its texts to boxes, so both
  // checks catch a missing key.
  EXPECT_EQ(templates, (std::vector<UINT>{4818, 4821}));
  // The streamed message is evaluated only on failure, when boxes has a front element.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  // The sender's block of a cover page: company, e-mail, phone, address.
  for (INIKEYID key : {4151, 4152, 4154, 4155, 4156}) {
    char value[UL_INIVALUESIZE] = "";
    // The keys are read directly because neither dialog above is a cover page.
    EXPECT_EQ(FQ_lowgetparmstring(ctx_, 1, "GENERAL", key, value), 0) << key;
  }
}

TEST_F(Shell, ManualReceiveCancelReceivesNothingAndClearsTheBusyFlag) {
  scripts[4845] = [&](HWND d) {
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 248));
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  FX_busy = 0;
  EXPECT_EQ(LV_wndmanual(ctx_, 0), 0);
  EXPECT_EQ(FX_busy, 0);
  // Cancel must end the command before a receive starts, which would show in the trace.
  EXPECT_EQ(Trace().find("manual recv"), std::string::npos);
}

// A number from the phone book: Cancel gives 13000 and leaves the number;
// Select copies the picked entry's voice number.
TEST_F(Shell, PhoneBookNumberCancelledOrPicked) {
  PDENTRY e{};
  std::snprintf(e.name, sizeof e.name, "Ann");
  std::snprintf(e.voice, sizeof e.voice, "555 0100");
  PDPHONEREC r{};
  std::snprintf(r.name, sizeof r.name, "%s", e.name);
  // The entry's fields are packed into the record's text, from which the voice number is later
  // read back.
  PD_entrytoinfo(0, &e, r.text);
  ASSERT_EQ(PD_addphone(ctx_, e.name, &r), 0);
  // The initial text makes a write on Cancel visible.
  char number[31] = "unchanged";
  scripts[2070] = [&](HWND d) {
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(LV_phonebooknumber(ctx_, number), 13000);
  EXPECT_STREQ(number, "unchanged");
  scripts[2070] = [&](HWND d) {
    cmd(d, 238);  // Select the current entry
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(LV_phonebooknumber(ctx_, number), 0);
  EXPECT_STREQ(number, "555 0100");
}

TEST_F(Shell, DiagnosticsSwitchesDebuggingAndShowsACopyInNotepad) {
  // The stand-in for Notepad copies its argument beside it.
  const std::string tool = (root_ / "notepad.sh").string();
  WriteFile("notepad.sh", "#!/bin/sh\ncp \"$1\" \"" + (root_ / "shown.txt").string() + "\"\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  // WriteFile replaces the whole file, so the COM1 line has to be repeated for the modem to stay
  // configured.
  WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n[programs]\nNOTEPAD=" + tool + "\n");
  OM_global.DEBUG = 0;
  OM_global.SAVEDEBUG = 0;
  char name[UL_PATHSIZE] = "";
  // The trace file is named after the program, so the test asks for that name instead of assuming
  // one.
  UL_getparm(ctx_, ULPARM_PROGNAME, name);
  scripts[573] = [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 101), 0u);
    cmd(d, 220);  // no trace file of that name yet
    EXPECT_TRUE(Boxed("Debug file does not exists"));
    // Written between two presses of the same button: the first must report a missing file, the
    // second must show this text.
    WriteFile(std::string("c/ORMENTEL/DATA/") + name + ".DEB", "the modem said OK\r\n");
    cmd(d, 220);
    cmd(d, 101);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(OM_wnddiag(ctx_, 0), 0);
  EXPECT_EQ(OM_global.DEBUG, 1);
  EXPECT_EQ(OM_global.SAVEDEBUG, 1);
  EXPECT_EQ(kovtest::slurp((root_ / "c/ORMENTEL/DATA/KOVDEBUG.TXT").string()), "the modem said OK\r\n");
  // Notepad runs as a separate process and may still be copying when the dialog has returned,
  // hence the wait.
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return kovtest::slurp((root_ / "shown.txt").string()) == "the modem said OK\r\n"; }));
  // Repeats the comparison so that a failure prints the text found, not just a false condition.
  EXPECT_EQ(kovtest::slurp((root_ / "shown.txt").string()), "the modem said OK\r\n");
  // Without a Notepad the error says so; Cancel changes nothing.
  WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n");
  boxes.clear();
  scripts[573] = [&](HWND d) {
    // Checked now because the first run left DEBUG at 1. The box is switched again below, but
    // Cancel must keep the 1.
    EXPECT_EQ(IsDlgButtonChecked(d, 101), 1u);
    cmd(d, 220);
    cmd(d, 101);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(OM_wnddiag(ctx_, 0), 0);
  EXPECT_TRUE(Boxed("Cannot execute Notepad program"));
  EXPECT_EQ(OM_global.DEBUG, 1);
}

TEST_F(Shell, StartUpUntilSuppressedAndTheTutorial) {
  int shown = 0;
  bool suppress_off = false;
  scripts[572] = [&](HWND d) {
    ++shown;
    cmd(d, 233);
    cmd(d, 206);
    suppress_off = !enabled(d, 206);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  // Both calls use the same script. The first suppresses the dialog, so the second must return 0
  // without opening it and shown stays 1.
  ASSERT_EQ(OM_start(ctx_, 0), 0);
  ASSERT_EQ(OM_start(ctx_, 0), 0);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(suppress_off);
  // This file outlives the call and holds the suppression mark after the first start.
  EXPECT_EQ(kovtest::slurp((root_ / "c/ORMENTEL/DATA/SECOND.DES").string()), "1\r\n");
  bool tutorial = false;
  // Help is not displayed in the test; the recorded calls are searched for the tutorial file
  // opened at its contents.
  for (const auto& h : kovplat::help_calls())
    if (h.file.find("PROGRAM\\KOVTUTOR.HLP") != std::string::npos && h.command == HELP_CONTENTS) tutorial = true;
  EXPECT_TRUE(tutorial);
}

}  // namespace
