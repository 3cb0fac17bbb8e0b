// Printing preferences in the program INI file, the current printer and the
// Windows default, the active-printer check, the print dialogs driven
// through their hooks, and a job with no printer.
#include "pr_fixture.h"

#include <cstring>
#include <functional>

namespace {

// Drives the PR_ calls against INI files written by the tests and checks the results in output
// parameters, in the files and in the pages the fixture collects. PR_open takes in the preferences
// and PR_close writes them back, so a test that checks the round trip writes the INI text first
// and reads it after the close. The dialog tests install an answer hook that gets the live dialog
// window, works its controls by messages and returns the button that ends it. That hook outlives
// single calls, so what it reaches must stay alive while a prompt can still come up.
class PrintUnit : public prtest::Printing {
 protected:
  std::string ini_text() { return root.read("c/ORMENTEL/DATA/OMDESK.INI"); }
  // PR_getprinter fills an 80-byte buffer of the caller; it starts empty, so a call that writes
  // nothing reads as no printer.
  std::string printer() {
    char out[80] = "";
    PR_getprinter(ctx, out);
    return out;
  }
};

TEST_F(PrintUnit, PreferencesAreReadAndWrittenBack) {
  struct Case {
    const char* ini;
    SHORT banding, fit;
    const char* printer;  // written back
  } cases[] = {
      {"", 0, 0, "."},
      {"[GENERAL]\r\nPRINTER=.\r\nPRINT FIT IN PAGE=7\r\nBANDING SUPPORT=1\r\n", 1, 1, "."},
      {"[GENERAL]\r\nPRINTER=Saved,kovpdf,FILE:\r\n", 0, 0, "Saved,kovpdf,FILE:"},
  };
  // The second case stores 7 for the page fit and expects 1 from PR_readpref and "1" in the file,
  // so any nonzero value is brought down to a plain flag on its way through.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    ini(c.ini);
    ASSERT_EQ(PR_open(ctx), 0);
    PRPREF p{};
    ASSERT_EQ(PR_readpref(ctx, &p), 0);
    EXPECT_EQ(p.banding, c.banding);
    EXPECT_EQ(p.fitinpage, c.fit);
    ASSERT_EQ(PR_close(ctx), 0);
    char value[80] = "";
    std::string file = root.host("c/ORMENTEL/DATA/OMDESK.INI");
    // The fallback is empty, so a key that PR_close did not write would fail here. In the first
    // case, with no INI text at all, this shows that the close creates the keys.
    GetPrivateProfileString("GENERAL", "PRINTER", "", value, sizeof value, file.c_str());
    EXPECT_STREQ(value, c.printer);
    GetPrivateProfileString("GENERAL", "PRINT FIT IN PAGE", "", value, sizeof value, file.c_str());
    EXPECT_STREQ(value, c.fit ? "1" : "0");
  }
  // PR_def is asked after the close and gives its own values: the fit is 1 here although the empty
  // INI text above read as 0.
  PRPREF d{};
  ASSERT_EQ(PR_def(ctx, &d), 0);
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(d.pagewidth, 1728);
  EXPECT_EQ(d.pagelength, 2176);
  EXPECT_EQ(d.margins[3], 16);
  EXPECT_EQ(d.limit, 999);
  EXPECT_EQ(d.fitinpage, 1);
}

TEST_F(PrintUnit, CurrentPrinterAndTheWindowsDefault) {
  // The device is spelled kov-printer in one section and KOV-Printer in the other, so the fax
  // printer has to be recognised by its driver or without regard to case.
  root.write("c/WINDOWS/WIN.INI", "[windows]\r\nDevice=kov-printer,kovfax,FAX:\r\n[devices]\r\nKOV-Printer=kovfax,FAX:\r\n");
  ini("");
  ASSERT_EQ(PR_open(ctx), 0);
  EXPECT_EQ(printer(), "");  // the fax printer is no default printer
  // The profile changes while printing is open and the next query must show it, so the default is
  // looked up anew and not kept from PR_open.
  WriteProfileString("windows", "Device", "PDF file,kovpdf,PDF:");
  EXPECT_EQ(printer(), "PDF file,kovpdf,PDF:");
  // While the default is followed, a printer set is not used.
  ASSERT_EQ(PR_setprinter(ctx, "Other,kovpdf,FILE:"), 0);
  EXPECT_EQ(printer(), "PDF file,kovpdf,PDF:");
  ASSERT_EQ(PR_close(ctx), 0);
  ini("[GENERAL]\r\nPRINTER=Other,kovpdf,FILE:\r\n");
  ASSERT_EQ(PR_open(ctx), 0);
  EXPECT_EQ(printer(), "Other,kovpdf,FILE:");
  ASSERT_EQ(PR_setprinter(ctx, " Other,kovpdf,FILE:"), 0);  // a blank first: the default
  EXPECT_EQ(printer(), "PDF file,kovpdf,PDF:");
  SHORT active = 0;
  // The setting follows the default again, which is now the PDF printer and not the fax, so the
  // check has to report an active printer.
  ASSERT_EQ(PR_checkactiveprinter(ctx, &active), 0);
  EXPECT_EQ(active, 1);
}

// Drives the live print dialogs: what the hook saw, and the answer.
struct Driver {
  // Gets the dialog window and returns the id of the button that ends it. The hook sets tmpl
  // before the call, so act can tell the dialogs apart.
  std::function<int(HWND)> act;
  std::vector<std::string> lists;  // the printer list after it was opened
  UINT tmpl = 0;
};
// The hook in the dialog test captures nothing and finds its Driver here. It points at a local of
// the test, so it must be null again before that test returns.
Driver* g_driver = nullptr;

std::vector<std::string> combo_items(HWND dlg, int id) {
  std::vector<std::string> out;
  int n = static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[128] = "";
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
}

// Handles what is already queued and returns without waiting, so work the dialog posted in answer
// to a notification is done before the list is read.
void pump() {
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

TEST_F(PrintUnit, PrintDialogKeepsTheFaxPrinterOutAndTakesScaleToFit) {
  root.write("c/WINDOWS/WIN.INI", "[devices]\r\nKOV-Printer=kovfax,FAX:\r\nSaved=kovpdf,FILE:\r\n");
  ini("[GENERAL]\r\nPRINT FIT IN PAGE=1\r\n");
  Driver d;
  d.act = [&](HWND dlg) {
    // The printer list has id 1139 in template 1538 and 1136 in the other.
    int list = d.tmpl == 1538 ? 1139 : 1136;
    for (int open = 0; open < 2; ++open) {  // the list opened twice: one removal
      SendMessageA(dlg, WM_COMMAND, static_cast<WPARAM>((CBN_DROPDOWN << 16) | list), static_cast<LPARAM>(GetDlgItem(dlg, list)));
      pump();
      // Only the number of items is kept, as text. Equal numbers after both openings show that the
      // second one removed nothing more.
      d.lists.push_back(std::to_string(combo_items(dlg, list).size()));
    }
    bool has_fax = false;
    for (const auto& s : combo_items(dlg, list)) has_fax = has_fax || s == "KOV-Printer";
    EXPECT_FALSE(has_fax);
    if (d.tmpl == 1538) {
      EXPECT_EQ(IsDlgButtonChecked(dlg, 1048), BST_CHECKED);
      // A WM_COMMAND sent by hand does not change a button's check, so the unchecked state below
      // proves that the code behind the dialog toggles it.
      SendMessageA(dlg, WM_COMMAND, 1048, static_cast<LPARAM>(GetDlgItem(dlg, 1048)));
      EXPECT_EQ(IsDlgButtonChecked(dlg, 1048), BST_UNCHECKED);
      SendDlgItemMessageA(dlg, list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Saved"));
      // CB_SELECTSTRING raises no CBN_SELCHANGE, so the notification a user's choice would cause
      // is sent here.
      SendMessageA(dlg, WM_COMMAND, static_cast<WPARAM>((CBN_SELCHANGE << 16) | list), static_cast<LPARAM>(GetDlgItem(dlg, list)));
      SetDlgItemInt(dlg, 1154, 2, FALSE);
    }
    return IDOK;
  };
  g_driver = &d;
  kovplat::ui_set_answer_hook([](const kovplat::UiPrompt& p) {
    // Prompts without a dialog window, such as message boxes, are left unanswered.
    if (!g_driver || !p.dialog) return kovplat::kUiNoAnswer;
    g_driver->tmpl = p.type;
    return g_driver->act(p.dialog);
  });
  // The 1 copy becomes the 2 typed into field 1154, while the last page stays 3.
  PRREQUEST req{1, 1, 3};
  SHORT cancelled = 0;
  ASSERT_EQ(PR_question2(ctx, &req, &cancelled), 0);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(d.tmpl, 1538u);
  ASSERT_EQ(d.lists.size(), 2u);
  EXPECT_EQ(d.lists[0], d.lists[1]);
  EXPECT_EQ(req.copies, 2);
  EXPECT_EQ(req.topage, 3);
  EXPECT_EQ(printer(), "PDF file,kovpdf,PDF:");  // still following the default
  ASSERT_EQ(PR_close(ctx), 0);
  char value[80] = "";
  // The box was unchecked in the dialog, so the close must turn the stored 1 into 0.
  GetPrivateProfileString("GENERAL", "PRINT FIT IN PAGE", "", value, sizeof value,
                          root.host("c/ORMENTEL/DATA/OMDESK.INI").c_str());
  EXPECT_STREQ(value, "0");

  // Print Setup, then Cancel: 13000, the request unchanged.
  d.lists.clear();
  // The installed hook still points at d, so replacing act is enough to answer the next dialogs
  // differently.
  d.act = [&](HWND dlg) {
    if (d.tmpl == 1539) {
      EXPECT_NE(GetDlgItem(dlg, 1137), 0u);  // the paper list
    }
    return IDCANCEL;
  };
  ASSERT_EQ(PR_open(ctx), 0);
  EXPECT_EQ(PR_changeprinter(ctx), ULERR_USERABORT);
  EXPECT_EQ(d.tmpl, 1539u);
  req = PRREQUEST{4, 2, 2};
  EXPECT_EQ(PR_question2(ctx, &req, &cancelled), ULERR_USERABORT);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(req.copies, 4);
  // From here the hook gives no answer and no longer touches d, which ends with the test.
  g_driver = nullptr;
}

TEST_F(PrintUnit, NoPrinterShowsTheSetupDialogFirst) {
  // The fax is the only printer and does not count as one to print on, so the job starts with
  // none.
  root.write("c/WINDOWS/WIN.INI", "[windows]\r\nDevice=KOV-Printer,kovfax,FAX:\r\n[devices]\r\nKOV-Printer=kovfax,FAX:\r\n");
  root.write("c/ORMENTEL/DATA/NOTE.TXT", "one line\r\n");
  // Headless and unanswered, the setup dialog is cancelled.
  EXPECT_EQ(PR_text(ctx, "C:\\ORMENTEL\\DATA\\NOTE.TXT", 1, 0), ULERR_USERABORT);
  ASSERT_FALSE(kovplat::ui_prompts().empty());
  EXPECT_EQ(kovplat::ui_prompts().back().type, 1539u);
  EXPECT_TRUE(pages.empty());
  // Confirmed, the job prints on the printer chosen there.
  kovplat::ui_push_answer(IDOK);
  // The same call as above now finds the queued IDOK, goes on past the setup dialog and yields one
  // page.
  EXPECT_EQ(PR_text(ctx, "C:\\ORMENTEL\\DATA\\NOTE.TXT", 1, 0), 0);
  EXPECT_EQ(pages.size(), 1u);
}

TEST_F(PrintUnit, PrintToFileSendsTheJobToTheNamedFile) {
  ini("");
  std::string asked;
  // The lambda writes to a local by reference, which is why the test sets an empty hook before it
  // ends.
  kovplat::spool::set_output_name_hook([&](const std::string& device) {
    asked = device;
    return std::string("C:\\ORMENTEL\\DATA\\OUT.PDF");
  });
  bool ok = true;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (!p.dialog) return kovplat::kUiNoAnswer;
    // BM_CLICK acts as a real click: it changes the check and notifies the dialog, unlike a bare
    // WM_COMMAND.
    SendMessageA(GetDlgItem(p.dialog, 1040), BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(p.dialog, 1040), BST_CHECKED);
    return ok ? IDOK : IDCANCEL;
  });
  PRREQUEST req{1, 1, 1};
  SHORT cancelled = 1;
  ASSERT_EQ(PR_question2(ctx, &req, &cancelled), 0);
  std::string page = page_file("NORMAL.001", false);
  ASSERT_EQ(PR_dosname(ctx, page.c_str(), 1, 0), 0);
  EXPECT_EQ(asked, "PDF file");
  EXPECT_TRUE(root.exists("c/ORMENTEL/DATA/OUT.PDF"));
  EXPECT_EQ(pages.size(), 1u);
  // The flag stays for the process: a second click (then Cancel) clears it.
  ok = false;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (!p.dialog) return kovplat::kUiNoAnswer;
    SendMessageA(GetDlgItem(p.dialog, 1040), BM_CLICK, 0, 0);
    // One click leads to unchecked, so the box must have opened checked, carrying over the choice
    // from the first dialog.
    EXPECT_EQ(IsDlgButtonChecked(p.dialog, 1040), BST_UNCHECKED);
    return IDCANCEL;
  });
  EXPECT_EQ(PR_question2(ctx, &req, &cancelled), ULERR_USERABORT);
  kovplat::spool::set_output_name_hook({});
}

}  // namespace
