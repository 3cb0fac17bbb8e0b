// The phone book maintenance dialog and the calling-card setup on Xvfb: the
// mouse and keyboard (xdotool) choose a name, type a company and store it
// with Update, then close with Done; choose placements and type an account
// number; the screen shows what the dialogs rendered.
#include "kovlib2.h"
#include "kovsf.h"
#include "pd_book.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "ux_standins.h"
#include "x11/x11.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using kovtest::pump_until;

// Runs one xdotool command, then pumps messages for the full 200 because the condition is never
// true. That gives the window time to act on the input before the next step. The result tells
// whether xdotool ran, not whether a control took the input.
bool xdo(const std::string& args) {
  bool ok = kovtest::run_pumping("xdotool " + args);
  pump_until([] { return false; }, 200);
  return ok;
}

// Turns an offset inside a control into the "x y" screen position mousemove takes: a control at
// 120, 60 with the offset 12, 8 gives "132 68". The position is read at the call, so the dialog
// must already stand where show() puts it.
std::string at(HWND control, int dx, int dy) {
  RECT r;
  GetWindowRect(control, &r);
  return std::to_string(r.left + dx) + " " + std::to_string(r.top + dy);
}

// The name goes in twice, as the record's own name and inside the entry that PD_entrytoinfo packs
// into the text. The other fields stay empty.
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
  // The tool is looked for first, so no server is started when xdotool is missing.
  if (std::system("command -v xdotool >/dev/null") != 0 || !xvfb.start()) return false;
  // The display must be chosen before the library opens and a window is made. KOV_HEADLESS is
  // cleared because these tests need real X windows.
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  unsetenv("KOV_HEADLESS");
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x"}) root.write(f, "");
  // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
  // function that returns bool.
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
  // With SWP_NOSIZE the two zeros for width and height are ignored and the dialog keeps its size.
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

  // The start value -2 is not the 0 expected at the end, so the test also fails when the hook
  // never gets as far as comparing the screen.
  long differs = -2;
  bool updated = false;
  // The hook works the dialog while PD_phonemain is still running. Returning kUiNoAnswer leaves
  // the dialog to end through its own Done button, which has been clicked by then.
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog || p.type != 2070) return kovplat::kUiNoAnswer;
    HWND dlg = p.dialog;
    show(dlg);
    // Bob from the name list, then a company typed into its field.
    HWND name = GetDlgItem(dlg, 171);
    // CB_SETCURSEL doesn't notify the parent, so the CBN_SELCHANGE a user's choice would cause is
    // sent by hand. Index 1 is Bob Baker, between Ann and Cid.
    SendMessageA(name, CB_SETCURSEL, 1, 0);
    SendMessageA(dlg, WM_COMMAND, MAKELONG(171, CBN_SELCHANGE), static_cast<LPARAM>(name));
    // The click gives the company field the focus; the typing that follows goes to whatever
    // control has it.
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 172), 12, 8) + " click 1"));
    EXPECT_TRUE(xdo("type --delay 20 'Baker & Sons'"));
    // Read after the typing and before the click, while the button's state still shows whether the
    // edit made Update available.
    updated = IsWindowEnabled(GetDlgItem(dlg, 202)) != 0;
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 202), 30, 12) + " click 1"));
    pump_until([] { return false; }, 300);
    std::string shot = root.host("phonebook.ppm");
    differs = kovtest::screen_differs(dlg, xvfb.display(), shot);
    // Setting the variable to a path keeps a copy of the screen shot for a person to look at.
    if (const char* keep = std::getenv("KOV_X11_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 6), 30, 12) + " click 1"));
    return kovplat::kUiNoAnswer;
  });
  EXPECT_EQ(PD_phonemain(ctx, nullptr, 0), 0);
  // The hook holds references to this test's locals and must not stay installed after they are
  // gone.
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_TRUE(updated);
  EXPECT_EQ(differs, 0);
  char info[PDINFO_SIZE];
  // Reads the entry back from the phone book, which shows that Update stored the company and
  // didn't just display it.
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
    // The order of the two clicks matters. With both placements on Before, the access code's After
    // is disabled; moving the account number to After first enables it, and choosing it then
    // disables the account number's Before.
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 103), 6, 8) + " click 1"));
    forced = IsDlgButtonChecked(dlg, 106) == BST_CHECKED && !IsWindowEnabled(GetDlgItem(dlg, 105));
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 104), 12, 8) + " click 1"));
    // The outer blanks are typed on purpose: the stored number loses them and keeps the one in the
    // middle.
    EXPECT_TRUE(xdo("type --delay 20 ' 4455 6677 '"));
    pump_until([] { return false; }, 300);
    std::string shot = root.host("ccard.ppm");
    differs = kovtest::screen_differs(dlg, xvfb.display(), shot);
    if (const char* keep = std::getenv("KOV_X11_CCARD_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, IDOK), 20, 12) + " click 1"));
    // Waits for OK to store the number. If that doesn't happen, a Cancel is posted so that
    // PD_setupccard can return and the test fails instead of hanging.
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
  // Both placements began as 1, so the zeros can come only from the clicks.
  EXPECT_EQ(s->accessbefore, 0);
  EXPECT_EQ(s->accountbefore, 0);
  *s = PDSETTINGS{};
  UL_close(ctx);
}

// A fax composed by mouse and keys: Acme from the name list, a remark,
// Cover Sheet... with a note of two lines (Enter between them), Done, Send;
// then the queued record held and resumed in the queue window.
TEST(SendFaxX11, ComposeAndHoldByMouseAndKeys) {
  kovtest::Xvfb xvfb;
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  if (!start_x(xvfb, root, &ctx)) GTEST_SKIP() << "Xvfb or xdotool missing";
  root.write("c/ORMENTEL/SEND/x", "");
  root.write("c/ORMENTEL/DOCS/LETTER.TXT", "A letter.\r\n");
  // The shipped report definitions are copied in binary, which keeps their line ends as they are.
  std::ifstream shipped(KOVSF_REPORT_INI, std::ios::binary);
  root.write("c/ORMENTEL/DATA/REPORT.INI", std::string(std::istreambuf_iterator<char>(shipped), {}));
  ASSERT_EQ(PD_open(ctx), 0);
  ASSERT_EQ(L2_start(ctx), 0);
  ASSERT_EQ(L2_emptyfolder(ctx), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\ORMENTEL\\DOCS\\LETTER.TXT", 1, 0), 0);
  PDPHONEREC acme = record("Acme", "5550177");
  ASSERT_EQ(PD_addphone(ctx, "Acme", &acme), 0);
  PD_epilog(ctx);

  long differs = -2, coverdiffers = -2;
  std::string note;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) return IDNO;  // the note is not saved to a file
    if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiNoAnswer;
    HWND dlg = p.dialog;
    // The click on button 120 below opens this dialog, so the hook is entered again while its call
    // for the send dialog is still waiting in xdo. The two kinds are told apart by template
    // number.
    if (p.type == 2027) {
      show(dlg);
      EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 416), 20, 10) + " click 1"));
      EXPECT_TRUE(xdo("type --delay 20 'Please call back.'"));
      // Return has to break the line inside the note and not press a button; the "\r\n" in the
      // final comparison of note proves it.
      EXPECT_TRUE(xdo("key Return"));

      EXPECT_TRUE(xdo("type --delay 20 'Price list attached.'"));
      pump_until([] { return false; }, 300);
      // Taken from the control before Done closes the dialog. It is compared later with the typed
      // lines, while the cover file is searched for the same lines.
      char typed[200] = "";
      GetDlgItemTextA(dlg, 416, typed, sizeof typed);
      note = typed;
      std::string shot = root.host("cover.ppm");
      coverdiffers = kovtest::screen_differs(dlg, xvfb.display(), shot);
      if (const char* keep = std::getenv("KOV_X11_COVER_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());
      EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 6), 20, 12) + " click 1"));
      return kovplat::kUiNoAnswer;
    }
    if (p.type != 2020) return kovplat::kUiNoAnswer;
    show(dlg);
    HWND name = GetDlgItem(dlg, 171);
    // Index 0 is Acme, the one entry this test adds.
    SendMessageA(name, CB_SETCURSEL, 0, 0);
    SendMessageA(dlg, WM_COMMAND, MAKELONG(171, CBN_SELCHANGE), static_cast<LPARAM>(name));
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 116), 12, 8) + " click 1"));
    EXPECT_TRUE(xdo("type --delay 20 'Prices'"));
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, 120), 30, 12) + " click 1"));
    // The list holds the letter from the start, so a count of 2 means the cover sheet has been
    // added. Sending earlier could leave it out.
    EXPECT_TRUE(pump_until([&] { return SendDlgItemMessageA(dlg, 145, LB_GETCOUNT, 0, 0) == 2; }, 10000));
    pump_until([] { return false; }, 300);
    std::string shot = root.host("send.ppm");
    differs = kovtest::screen_differs(dlg, xvfb.display(), shot);
    if (const char* keep = std::getenv("KOV_X11_SEND_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());
    EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(dlg, IDOK), 30, 12) + " click 1"));
    return kovplat::kUiNoAnswer;
  });
  EXPECT_EQ(PD_wndsend(ctx, 3), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(differs, 0);
  EXPECT_EQ(coverdiffers, 0);

  ASSERT_EQ(FQ_open(ctx), 0);
  QUEUEFIND f{};
  ASSERT_EQ(FQ_queuefindopen(ctx, &f), 0);
  QUEUEREC r{};
  SHORT found = 0;
  // The first record found is taken as the fax just sent; its job file and record number serve the
  // rest of the test.
  ASSERT_EQ(FQ_queuefindnext(ctx, &f, &r, &found), 0);
  FQ_queuefindclose(ctx, &f);
  ASSERT_TRUE(found);
  EXPECT_STREQ(r.to, "Acme");
  EXPECT_STREQ(r.faxnumber, "5550177");
  EXPECT_STREQ(r.subject, "Prices");
  // A DOS name of the installation (absolute or relative) as a root path.
  auto host = [](std::string dos) {
    // Both "C:\ORMENTEL\SEND\A.JOB" and "SEND\A.JOB" become "c/ORMENTEL/SEND/A.JOB", a name
    // relative to the test's root.
    const std::string base = "C:\\ORMENTEL\\";
    if (dos.compare(0, base.size(), base) == 0) dos = dos.substr(base.size());
    for (char& c : dos)
      if (c == '\\') c = '/';
    return "c/ORMENTEL/" + dos;
  };
  std::string job = root.read(host(r.jobfile));
  size_t at_cover = job.find("SENDTEXT ");
  ASSERT_NE(at_cover, std::string::npos) << r.jobfile << ": " << job;
  // The 9 is the length of "SENDTEXT " with its blank. For "SENDTEXT TEMP\A.TXT" at position 0 the
  // line ends at 19, so 19 - 0 - 9 = 10 characters are taken: "TEMP\A.TXT".
  std::string cover = job.substr(at_cover + 9, job.find("\r\n", at_cover) - at_cover - 9);
  std::string text = root.read(host(cover));
  EXPECT_EQ(note, "Please call back.\r\nPrice list attached.");
  EXPECT_NE(text.find("Please call back.\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Price list attached."), std::string::npos) << text;

  // Hold and Resume in the queue window, by mouse.
  HWND queue = 0;
  // This call returns while the window stays open and hands over its handle, so the test drives it
  // directly and needs no hook.
  ASSERT_EQ(PD_wndqueue(ctx, &queue), 0);
  show(queue);
  HWND list = GetDlgItem(queue, 110);
  // Reads the record anew on each call, so the waits below see a change as soon as it is stored. A
  // failed search leaves the status 0, which matches neither 'U' nor 'Q'.
  auto status = [&] {
    QUEUEREC now{};
    FQ_queuesearchbypos(ctx, r.recordnum, &now);
    return now.status;
  };
  // Hold acts on the selected record, so the first row is clicked before the button.
  EXPECT_TRUE(xdo("mousemove --sync " + at(list, 40, 6) + " click 1"));
  EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(queue, 251), 26, 12) + " click 1"));
  // The stored status changes from queued to held, and button 255 for Resume must then be visible.
  EXPECT_TRUE(pump_until([&] { return status() == 'U'; }, 5000));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(queue, 255)));
  pump_until([] { return false; }, 300);
  std::string shot = root.host("queue.ppm");
  EXPECT_EQ(kovtest::screen_differs(queue, xvfb.display(), shot), 0);
  if (const char* keep = std::getenv("KOV_X11_QUEUE_SHOT")) std::system(("cp '" + shot + "' '" + keep + "'").c_str());
  EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(queue, 255), 26, 12) + " click 1"));
  EXPECT_TRUE(pump_until([&] { return status() == 'Q'; }, 5000));
  EXPECT_TRUE(xdo("mousemove --sync " + at(GetDlgItem(queue, 1), 26, 12) + " click 1"));
  // The window must be gone before the queue it displays is closed. The modules then close in the
  // reverse of the order they were opened.
  EXPECT_TRUE(pump_until([&] { return !IsWindow(queue); }, 5000));
  FQ_close(ctx);
  L2_emptyfolder(ctx);
  L2_shutdown();
  PD_close(ctx);
  UL_close(ctx);
}

}  // namespace
