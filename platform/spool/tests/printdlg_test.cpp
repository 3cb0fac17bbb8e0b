// The print dialog as a live window from the built-in templates: Cancel when
// nobody answers, the default printer on OK, a scripted printer, pages,
// copies, orientation and paper, the hooks' messages, a hook driving the
// dialog, DEVNAMES/DEVMODE/DC handed back, and its errors.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Global because the hook is a plain function without a context pointer; SetUp empties it for each
// test.
std::vector<std::pair<UINT, WPARAM>> seen;
// Buttons pressed (BN_CLICKED) and the dialog's start, in order.
UINT_PTR hook(HWND, UINT msg, WPARAM wp, LPARAM) {
  // The wParam of WM_INITDIALOG is a window handle that changes from run to run, so 0 is stored to
  // keep the list comparable.
  if (msg == WM_INITDIALOG) seen.emplace_back(msg, 0);
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) seen.emplace_back(msg, LOWORD(wp));
  // 0 leaves the message to the dialog's own handling; another value would swallow the click.
  return 0;
}
// The built-in templates (no PD_ENABLE*TEMPLATE): print and print setup.
constexpr DWORD kPrint = 0x3102, kSetup = 0x3140;

class PrintDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CUPS_SERVER", (root_.path() + "/no-cups.sock").c_str(), 1);
    // An answer inherited from the environment would otherwise press buttons in tests that expect
    // none.
    unsetenv("KOV_UI_ANSWERS");
    root_.write("c/WINDOWS/WIN.INI", "[devices]\nSaved=kovpdf,FILE:\n");
    kovplat::print_dialog_clear_choices();
    kovplat::ui_clear_answers();
    seen.clear();
    pd_.lStructSize = kPrintDlgSize32;
    pd_.nMinPage = 1;
    pd_.nMaxPage = 9;
    pd_.nFromPage = 1;
    pd_.nToPage = 9;
    pd_.nCopies = 1;
    pd_.lpfnPrintHook = hook;
    pd_.lpfnSetupHook = hook;
  }
  void TearDown() override {
    // Frees what PrintDlg handed back. A test that releases a handle itself must set the field to
    // 0, or it is released twice.
    if (pd_.hDC) DeleteDC(pd_.hDC);
    if (pd_.hDevMode) GlobalFree(pd_.hDevMode);
    if (pd_.hDevNames) GlobalFree(pd_.hDevNames);
  }
  std::vector<std::string> devnames() {
    auto* base = static_cast<const char*>(GlobalLock(pd_.hDevNames));
    auto* dn = reinterpret_cast<const DEVNAMES*>(base);
    // The offsets count from the start of the block. The strings are copied while it is locked, as
    // the pointer is not valid after GlobalUnlock. Call this only after a successful PrintDlg,
    // when the handle exists.
    std::vector<std::string> out{base + dn->wDeviceOffset, base + dn->wDriverOffset, base + dn->wOutputOffset};
    GlobalUnlock(pd_.hDevNames);
    return out;
  }
  short orientation() {
    auto* dm = static_cast<const DEVMODEA*>(GlobalLock(pd_.hDevMode));
    short o = dm->dmOrientation;
    GlobalUnlock(pd_.hDevMode);
    return o;
  }
  kovtest::TempRoot root_;
  PRINTDLGA pd_{};
};

TEST_F(PrintDialog, HeadlessWithoutAnAnswerIsCancelled) {
  pd_.Flags = kPrint;
  EXPECT_FALSE(PrintDlg(&pd_));
  // Both a cancel and a failure return FALSE; an extended error of 0 tells that this was a cancel.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  std::vector<std::pair<UINT, WPARAM>> want{{WM_INITDIALOG, 0}, {WM_COMMAND, IDCANCEL}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(pd_.hDevNames, 0u);
  EXPECT_EQ(pd_.hDC, 0u);
}

TEST_F(PrintDialog, OkGivesTheDefaultPrinterWithItsDc) {
  kovplat::ui_push_answer(IDOK);
  pd_.Flags = kPrint;
  ASSERT_TRUE(PrintDlg(&pd_));
  EXPECT_EQ(devnames(), (std::vector<std::string>{"PDF file", "kovpdf", "PDF:"}));
  EXPECT_EQ(orientation(), DMORIENT_PORTRAIT);
  ASSERT_NE(pd_.hDC, 0u);
  EXPECT_EQ(GetDeviceCaps(pd_.hDC, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(kovplat::ui_prompts().back().type, 1538u);
}

TEST_F(PrintDialog, ScriptedChoiceReachesHooksAndResult) {
  kovplat::PrintChoice c;
  c.device = "Saved";
  c.copies = 3;
  c.from = 2;
  c.to = 4;
  // These buttons are pressed in this order before OK, which the hook's list below confirms.
  c.commands = {1048, 1040};
  kovplat::print_dialog_push_choice(c);
  pd_.Flags = kPrint;
  ASSERT_TRUE(PrintDlg(&pd_));
  std::vector<std::pair<UINT, WPARAM>> want{
      {WM_INITDIALOG, 0}, {WM_COMMAND, 1048}, {WM_COMMAND, 1040}, {WM_COMMAND, IDOK}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(devnames()[0], "Saved");
  EXPECT_EQ(pd_.nCopies, 3);
  EXPECT_EQ(pd_.nFromPage, 2);
  EXPECT_EQ(pd_.nToPage, 4);

  // Setup mode: the printer given in DEVNAMES stays, the orientation changes.
  kovplat::PrintChoice land;
  // No device is named in this choice, so the printer comes from the DEVNAMES left in pd_ by the
  // first call.
  land.orientation = DMORIENT_LANDSCAPE;
  kovplat::print_dialog_push_choice(land);
  // The second call stores a new DC in the same field, so the old one is released first and the
  // field zeroed.
  DeleteDC(pd_.hDC);
  pd_.hDC = 0;
  pd_.Flags = kSetup;
  ASSERT_TRUE(PrintDlg(&pd_));
  EXPECT_EQ(devnames()[0], "Saved");
  EXPECT_EQ(orientation(), DMORIENT_LANDSCAPE);
  // Letter on its side is 11 in wide: 3300 pixels at 300 dpi, less 1/6 in (50 pixels) at each end.
  // The margins turn with the page.
  EXPECT_EQ(GetDeviceCaps(pd_.hDC, HORZRES), 3200);
}

TEST_F(PrintDialog, ErrorsAreReportedByNumber) {
  struct Case {
    const char* what;
    DWORD size, flags;
    const char* device;
    int from, to;
    bool devnames_in;
    DWORD error;
  } cases[] = {
      {"struct size", 12, kPrint, "", 0, 0, false, CDERR_STRUCTSIZE},
      {"unknown printer", kPrintDlgSize32, kPrint, "Nobody", 0, 0, false, PDERR_PRINTERNOTFOUND},
      {"pages out of range", kPrintDlgSize32, kPrint, "", 5, 12, false, CDERR_INITIALIZATION},
      {"default with DEVNAMES", kPrintDlgSize32, PD_RETURNDEFAULT, "", 0, 0, true, PDERR_RETDEFFAILURE},
      {"template not found", kPrintDlgSize32, kPrint | PD_ENABLEPRINTTEMPLATE, "", 0, 0, false, CDERR_FINDRESFAILURE},
  };
  for (const Case& k : cases) {
    // Each case works on a copy, so pd_ keeps its empty handles for the PD_RETURNDEFAULT call
    // after the loop.
    PRINTDLGA pd = pd_;
    pd.lStructSize = k.size;
    pd.Flags = k.flags;
    // PD_RETURNDEFAULT demands that no names are passed in; the mere presence of this zeroed block
    // is the error.
    pd.hDevNames = k.devnames_in ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64) : 0;
    kovplat::PrintChoice c;
    c.device = k.device;
    c.from = k.from;
    c.to = k.to;
    // Drops a choice that an earlier case may have left unused, which would otherwise answer this
    // one.
    kovplat::print_dialog_clear_choices();
    kovplat::print_dialog_push_choice(c);
    EXPECT_FALSE(PrintDlg(&pd)) << k.what;
    EXPECT_EQ(CommDlgExtendedError(), k.error) << k.what;
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
  }
  // The same flag as in the failing case, now with both handles 0, so it succeeds.
  pd_.Flags = PD_RETURNDEFAULT;
  seen.clear();
  ASSERT_TRUE(PrintDlg(&pd_));
  EXPECT_EQ(devnames()[0], "PDF file");
  EXPECT_TRUE(seen.empty());  // no dialog shown
}

TEST_F(PrintDialog, AHookDrivesTheLiveDialogAndPicksA4) {
  root_.write("platform.ini", "[PRINTERS]\nSaved=300,A4\n");
  std::vector<std::string> listed;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    // Only a prompt with a live window can be driven; others are passed on unanswered.
    if (!p.dialog) return kovplat::kUiNoAnswer;
    int n = static_cast<int>(SendDlgItemMessage(p.dialog, 1136, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char name[64] = "";
      SendDlgItemMessage(p.dialog, 1136, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
      listed.push_back(name);
    }
    SendDlgItemMessage(p.dialog, 1136, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Saved"));
    // CB_SELECTSTRING changes the selection without notifying the parent, so the notification is
    // sent by hand: code in the high word, control in the low word. The port text read next shows
    // that the dialog followed.
    SendMessage(p.dialog, WM_COMMAND, (CBN_SELCHANGE << 16) | 1136, static_cast<LPARAM>(GetDlgItem(p.dialog, 1136)));
    char where[64] = "";
    GetDlgItemText(p.dialog, 1101, where, sizeof where);
    EXPECT_STREQ(where, "FILE:");
    SendDlgItemMessage(p.dialog, 1137, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("A4"));
    return IDOK;
  });
  pd_.Flags = kSetup;
  ASSERT_TRUE(PrintDlg(&pd_));
  // The hook refers to the local list and has to go before the test returns.
  kovplat::ui_set_answer_hook({});
  EXPECT_EQ(listed, (std::vector<std::string>{"PDF file", "Saved"}));
  EXPECT_EQ(devnames()[0], "Saved");
  auto* dm = static_cast<const DEVMODEA*>(GlobalLock(pd_.hDevMode));
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  GlobalUnlock(pd_.hDevMode);
  // A4 at 300 dpi: 2480 x 3508, less 0.25 in and 1/6 in at each side.
  EXPECT_EQ(GetDeviceCaps(pd_.hDC, HORZRES), 2480 - 150);
  EXPECT_EQ(GetDeviceCaps(pd_.hDC, VERTRES), 3508 - 100);
  // With no output buffer the call returns just the number of papers.
  EXPECT_EQ(DeviceCapabilities("Saved", "FILE:", DC_PAPERS, nullptr, nullptr), 3);
}

}  // namespace
