// The fax printer: header and footer fields, the page loop with its events
// and log lines, an abort mid-job, shared sheets, and the pages as printed
// to the "PDF file" destination (poppler's tools read them back).
#include "engine_fixture.h"
#include "kovcommand.h"
#include "kovtestfix.h"
#include "lk_faxprn.h"
#include "lark_exceptions.h"

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace lark;
using larktest::Lines;

// Prints a small fax file in a scratch root and compares the events, the log text and the PDF with
// what the job should leave behind. The fixture writes the fax file before each test; a test then
// creates a form, puts the log or status component and the printer on it, sets the file name and
// calls PrintFile. Handlers run inside PrintFile, so they can watch the job or abort it, and
// results are checked once it returns. Page counts of a PDF come from running pdfinfo through this
// helper, whose empty output for "command -v" means the tool is not installed.
std::string Shell(const std::string& command) { return kovtest::command_output(command); }

class FaxPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names a socket under the scratch root that is not created here, which keeps the machine's
    // own print queues out of the tests. The variable must be set before a printer is looked up.
    setenv("CUPS_SERVER", (root_.path() + "/no-cups.sock").c_str(), 1);
    root_.write("platform.ini", "[PRINTERS]\nPDF file=100\n");
    fs::create_directories(root_.host("c/FAX"));
    Lines page;
    // A black run 200 pixels wide moves right by one pixel per line, from 100..300 on the first to
    // 299..499 on the last, so no two lines are alike.
    for (int y = 0; y < 200; ++y) page.push_back(larktest::LineWith(1728, {{100 + y, 300 + y}}));
    lkf_ = root_.host("c/FAX/IN.LKF");
    larktest::WriteLkf(lkf_, std::vector<Lines>(pages_, page));
  }
  std::vector<std::string> Printed() const {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code overload makes a missing PRINTED directory an empty list instead of an
    // exception; the abort tests count on that.
    for (auto& e : fs::directory_iterator(root_.host("c/PRINTED"), ec)) out.push_back(e.path().string());
    return out;
  }
  int PdfPages(const std::string& pdf) {
    std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
    size_t at = info.find("Pages:");
    // Skips the 6 characters of "Pages:"; atoi passes over the blanks that follow. -1 cannot be
    // mistaken for a real count.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }
  kovtest::TempRoot root_;
  std::string lkf_;
  // The tests expect 5 pages, and 2 or 3 shared sheets, as plain numbers, so they have to change
  // along with this.
  int pages_ = 5;
};

TEST(FaxPrinterText, MarginFields) {
  // In "$P of $N" the blank ends the first field and is kept. "page $p$n" has no blank between the
  // two, so $n belongs to the field of $p and adds nothing.
  struct Case { const char* text; int page; std::string want; } cases[] = {
      {"FILE: $F", 3, "FILE: C:\\FAX\\IN.LKF"},
      {"PAGE: $P of $N", 3, "PAGE: 3 of 10"},
      // A field runs from its "$" to the next blank; an unknown letter gives
      // nothing for the whole field.
      {"$Xand $p", 4, " 4"},
      {"page $p$n", 2, "page 2"},
      {"no fields", 1, "no fields"},
      {"$", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandMarginText(c.text, "C:\\FAX\\IN.LKF", 10, c.page), c.want) << c.text;
  // A file name holding a "$" is put in once and not expanded again.
  EXPECT_EQ(ExpandMarginText("FILE: $F", "C:\\A$F\\X.LKF", 1, 1), "FILE: C:\\A$F\\X.LKF");
  // The name is itself a field: scanning must go on behind the inserted text, or "$F" would be
  // replaced by itself without end.
  EXPECT_EQ(ExpandMarginText("$f $f", "$F", 1, 1), "$F $F");
}

TEST_F(FaxPrinter, PrintsEveryPageWithEventsAndLog) {
  TComponent form;
  // The printer is not handed the log; it finds it through the form that owns both. The form also
  // frees the two, so the test does not delete them.
  auto* log = new TLarkFaxPrinterLog(&form);
  log->LogFileName = root_.host("c/FAX/FAXPRINT.LOG");
  auto* printer = new TLarkFaxPrinter(&form);
  EXPECT_EQ(printer->FaxPrinterLog(), log);
  printer->SetFileName(lkf_);
  // Setting the file name already reads the page count and resets the range to the whole file, 1
  // to 5.
  EXPECT_EQ(printer->TotalPages(), 5);
  EXPECT_EQ(printer->FirstPage, 1);
  EXPECT_EQ(printer->LastPage, 5);
  std::vector<std::pair<int, int>> next;
  std::vector<TFaxPLCode> codes;
  printer->OnNextPage = [&](TComponent*, int cp, int tp) { next.push_back({cp, tp}); };
  printer->OnFaxPrintLog = [&](TComponent*, TFaxPLCode c) { codes.push_back(c); };
  printer->PrintFile();
  EXPECT_EQ(next, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_EQ(codes, (std::vector<TFaxPLCode>{flStarted, flFinished}));
  // The current page goes back to 0 once the job is over.
  EXPECT_EQ(printer->CurrentPage(), 0);
  auto pdfs = Printed();
  ASSERT_EQ(pdfs.size(), 1u);
  // Only the page count inside the PDF needs the tool; the events, the single output file and the
  // log are checked without it.
  if (!Shell("command -v pdfinfo").empty()) {
    EXPECT_EQ(PdfPages(pdfs[0]), 5);
  }
  std::string text = root_.read("c/FAX/FAXPRINT.LOG");
  // Position 0 means the started line opens the log, with nothing before it.
  EXPECT_EQ(text.find("Printing " + lkf_ + " started at "), 0u) << text;
  EXPECT_NE(text.find("Printing " + lkf_ + " finished at "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(FaxPrinter, AbortDuringPageTwoWritesAbortedAndNoFinished) {
  TComponent form;
  auto* log = new TLarkFaxPrinterLog(&form);
  log->LogFileName = root_.host("c/FAX/FAXPRINT.LOG");
  auto* printer = new TLarkFaxPrinter(&form);
  printer->SetFileName(lkf_);
  std::vector<TFaxPLCode> codes;
  printer->OnFaxPrintLog = [&](TComponent*, TFaxPLCode c) { codes.push_back(c); };
  printer->OnNextPage = [&](TComponent* s, int cp, int) {
    // The sender is the printer itself, which makes the cast valid. Page 1 has already been
    // through the loop by now, yet no PDF may remain.
    if (cp == 2) static_cast<TLarkFaxPrinter*>(s)->AbortPrint();
  };
  printer->PrintFile();
  EXPECT_EQ(codes, (std::vector<TFaxPLCode>{flStarted, flAborted}));
  EXPECT_TRUE(Printed().empty());
  std::string text = root_.read("c/FAX/FAXPRINT.LOG");
  EXPECT_NE(text.find(" aborted at "), std::string::npos);
  EXPECT_EQ(text.find(" finished at "), std::string::npos);
}

// The Abort button pressed while a page is being decoded: the unpacker
// stops with its abort, which is the print's one "aborted" line.
TEST_F(FaxPrinter, AbortWhileAPageIsDecoded) {
  TComponent form;
  auto* printer = new TLarkFaxPrinter(&form);
  printer->SetFileName(lkf_);
  std::vector<TFaxPLCode> codes;
  printer->OnFaxPrintLog = [&](TComponent*, TFaxPLCode c) { codes.push_back(c); };
  printer->OnFaxPrintStatus = [&](TComponent* s, TFaxPrintProgress p) {
    auto* fp = static_cast<TLarkFaxPrinter*>(s);
    // Conversion is reported for other pages too; the page test lets page 1 through, so the abort
    // comes in the middle of the job.
    if (p == fpConverting && fp->CurrentPage() == 2) {
      // As the status window's button would, from inside the page's decoding.
      PostMessage(0, WM_NULL, 0, 0);
      fp->AbortPrint();
    }
  };
  // The unpacker's abort has to end inside PrintFile: a caller sees a normal return and one
  // flAborted, with no flFinished after it.
  EXPECT_NO_THROW(printer->PrintFile());
  EXPECT_EQ(codes, (std::vector<TFaxPLCode>{flStarted, flAborted}));
  EXPECT_TRUE(Printed().empty());
}

TEST_F(FaxPrinter, SharedSheetsAndNoLogWithoutAName) {
  if (Shell("command -v pdfinfo").empty()) GTEST_SKIP() << "pdfinfo is not installed";
  struct Case { TPrinterOrientation o; int sheets; } cases[] = {{poPortrait, 2}, {poLandscape, 3}};
  for (const Case& c : cases) {
    // Clears the PDF of the previous orientation, since exactly one file is expected after each
    // job.
    fs::remove_all(root_.host("c/PRINTED"));
    TComponent form;
    auto* log = new TLarkFaxPrinterLog(&form);
    // An empty name turns the log file off; its absence is checked after both jobs.
    log->LogFileName = "";
    auto* printer = new TLarkFaxPrinter(&form);
    printer->MultiPage = true;
    printer->PrinterObject().Orientation = c.o;
    printer->SetFileName(lkf_);
    printer->PrintFile();
    auto pdfs = Printed();
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(PdfPages(pdfs[0]), c.sheets);
  }
  EXPECT_FALSE(root_.exists("c/FAX/FAXPRINT.LOG"));
}

TEST_F(FaxPrinter, StatusWindowFollowsThePrint) {
  TComponent form;
  auto* status = new TLarkFaxPrinterStatus(&form);
  auto* printer = new TLarkFaxPrinter(&form);
  EXPECT_EQ(printer->StatusDisplay(), status);
  printer->SetFileName(lkf_);
  // Filled in by the handler, so that a page event that fails to arrive is noticed instead of
  // skipping the visibility check inside it.
  std::string seen;
  printer->OnNextPage = [&](TComponent*, int cp, int) {
    if (cp == 3) {
      EXPECT_TRUE(status->DisplayVisible());
      seen = "shown";
    }
  };
  printer->PrintFile();
  EXPECT_EQ(seen, "shown");
  EXPECT_FALSE(status->DisplayVisible());
  // The window is hidden after the job but its labels keep their last values; the file name is
  // shown without its directory.
  EXPECT_EQ(status->Display()->fpsFileName->Caption(), "IN.LKF");
  EXPECT_EQ(status->Display()->fpsTotalPages->Caption(), "5");
  EXPECT_EQ(status->Display()->fpsWidth->Caption(), "1728");
  // The link is cleared when the status component goes.
  delete status;
  EXPECT_EQ(printer->StatusDisplay(), nullptr);
}

TEST_F(FaxPrinter, NotAFaxFileRaises) {
  root_.write("c/FAX/NOT.LKF", "plain text");
  TLarkFaxPrinter printer;
  // The file is checked when the name is set, before any call to PrintFile.
  EXPECT_THROW(printer.SetFileName(root_.host("c/FAX/NOT.LKF")), ::ELarkException);
}

}  // namespace
