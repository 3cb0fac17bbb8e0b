// The fax printer: the pages of an LKF file on the system printer, fitted to
// the sheet or four (two in landscape) to a sheet, with header and footer
// lines, a status window and a print log.
#pragma once

#include "component.h"
#include "kitcontrols.h"
#include "lk_faxcvt.h"
#include "lk_statusform.h"
#include "printer.h"

#include <functional>
#include <memory>
#include <string>

namespace lark {

enum TFaxPLCode { flStarted, flFinished, flAborted, flFailed };
enum TFaxPrintProgress { fpIdle, fpComposing, fpRendering, fpSubmitting, fpConverting };
// The fax printer's events: Sender, current page, total pages (before each
// page); Sender, log code; Sender, progress.
using TFaxPrnNextPageEvent = std::function<void(TComponent*, int, int)>;
using TFaxPLEvent = std::function<void(TComponent*, TFaxPLCode)>;
using TFaxPrintStatusEvent = std::function<void(TComponent*, TFaxPrintProgress)>;
enum TFaxPrintScale { psNone, psFitToPage };

// The status line's text of a progress code ("Idle" ...).
const char* FaxPrintProgressText(TFaxPrintProgress p);

// Fields of a header or footer: $D date, $F file, $N pages, $P page, $T
// time (either case); a field runs to the next blank; another letter gives
// nothing. Each value is put in once: a "$" inside a value stays as it is.
std::string ExpandMarginText(const std::string& text, const std::string& fileName, int totalPages, int page);

class TLarkCustomFaxPrinter;

class TLarkFaxPrinterMargin {
 public:
  std::string Caption;
  bool Enabled = true;
  // The font's face and height in printer points (the canvas's font).
  std::string FontName = "Arial";
  int FontSize = 10;
  int TextHeight = 0;  // of the last line drawn
};

class TLarkFaxPrinterLog : public TComponent {
 public:
  explicit TLarkFaxPrinterLog(TComponent* owner = nullptr);
  std::string LogFileName = "FAXPRINT.LOG";
  TLarkCustomFaxPrinter* FaxPrinter = nullptr;
  // One line for the job; an empty LogFileName writes nothing.
  void UpdateLog(TFaxPLCode code);
};

class TLarkAbstractFaxPrinterStatus : public TLarkStatusFormComponent {
 public:
  explicit TLarkAbstractFaxPrinterStatus(TComponent* owner = nullptr) : TLarkStatusFormComponent(owner) {}
  TLarkCustomFaxPrinter* FaxPrinter = nullptr;
  virtual void UpdateDisplay(bool first, bool last) = 0;
  virtual bool DisplayVisible() const = 0;
};

// The "Print Status" form with its fields.
class TStandardFaxPrinterStatusDisplay : public TForm {
 public:
  explicit TStandardFaxPrinterStatusDisplay(TComponent* owner = nullptr);
  TButton* fpsAbortButton;
  TLabel *fpsFileName, *fpsTotalPages, *fpsResolution, *fpsWidth, *fpsFirstPage, *fpsLastPage, *fpsStatusLine;
  TLarkCustomFaxPrinter* FaxPrinter = nullptr;
  void fpsAbortButtonClick(TComponent* sender);
};

class TLarkFaxPrinterStatus : public TLarkAbstractFaxPrinterStatus {
 public:
  explicit TLarkFaxPrinterStatus(TComponent* owner = nullptr);
  ~TLarkFaxPrinterStatus() override;
  void UpdateDisplay(bool first, bool last) override;
  bool DisplayVisible() const override { return Visible(); }
  TStandardFaxPrinterStatusDisplay* Display() const { return display_; }

 private:
  TStandardFaxPrinterStatusDisplay* display_ = nullptr;
};

class TLarkCustomFaxPrinter : public TComponent {
 public:
  explicit TLarkCustomFaxPrinter(TComponent* owner = nullptr);
  ~TLarkCustomFaxPrinter() override;

  const std::string& Caption() const { return printer_.Title; }
  void SetCaption(const std::string& c) { printer_.Title = c; }
  TLarkFaxPrinterMargin FaxHeader, FaxFooter;
  TLarkFaxPrinterLog* FaxPrinterLog() const { return log_; }
  void SetFaxPrinterLog(TLarkFaxPrinterLog* l);
  TLarkAbstractFaxPrinterStatus* StatusDisplay() const { return status_; }
  void SetStatusDisplay(TLarkAbstractFaxPrinterStatus* s);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& f);
  bool MultiPage = false;
  TFaxPrintScale PrintScale = psFitToPage;

  TFaxPrnNextPageEvent OnNextPage;
  TFaxPLEvent OnFaxPrintLog;
  TFaxPrintStatusEvent OnFaxPrintStatus;

  int TotalPages() const { return totalPages_; }
  int CurrentPage() const { return currentPage_; }
  int FirstPage = 0, LastPage = 0;
  bool FaxHighRes() const { return highRes_; }
  bool FaxWide() const { return wide_; }
  TFaxPrintProgress PrintProgress() const { return progress_; }
  // The printer the pages go to (its destination and orientation).
  TPrinter& PrinterObject() { return printer_; }

  void PrintFile();
  void AbortPrint();

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  void SetPrintProgress(TFaxPrintProgress p);
  void LogPrint(TFaxPLCode code);
  void PrintPage(int page);
  // The header above and the footer below the page's rectangle r, which
  // each makes smaller by what it takes.
  void DrawHeader(RECT& r, int page) { DrawMargin(FaxHeader, r, page, true); }
  void DrawFooter(RECT& r, int page) { DrawMargin(FaxFooter, r, page, false); }
  void DrawMargin(TLarkFaxPrinterMargin& m, RECT& r, int page, bool header);
  bool StillPrinting() const { return printer_.Printing() && !printer_.Aborted(); }
  TPrinter printer_;
  std::unique_ptr<TLarkFaxUnpacker> unpacker_;
  TLarkFaxPrinterLog* log_ = nullptr;
  TLarkAbstractFaxPrinterStatus* status_ = nullptr;
  std::string fileName_;
  int totalPages_ = 0, currentPage_ = 0;
  bool highRes_ = false, wide_ = false;
  TFaxPrintProgress progress_ = fpIdle;
};

using TLarkFaxPrinter = TLarkCustomFaxPrinter;

}  // namespace lark
