// The fax printer, its print log and its status window. Pages are decoded by
// an owned unpacker, fitted into the sheet's rectangle under the header and
// above the footer, and stretched onto the printer canvas; the loop lets
// window messages run between steps so that Abort works.
#include "lk_faxprn.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "lk_convert.h"
#include "lk_errors.h"
#include "lk_file.h"
#include "lark_exceptions.h"

#include <cctype>
#include <vector>

namespace lark {

namespace {

// Lets the window messages that are waiting run.
void RunMessages() {
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    // PeekMessage has already removed the quit message, so it is posted again for the
    // application's own loop to find. Handlers dispatched here may call AbortPrint, so the print
    // code has to ask StillPrinting after every call.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

std::string ShortDate() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char s[32];
  std::snprintf(s, sizeof s, "%u/%u/%04u", t.wMonth, t.wDay, t.wYear);
  return s;
}

std::string LongTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // Midnight (0) and noon (12) both show as 12, and 13 shows as 1; AM or PM comes from the 24-hour
  // value.
  unsigned h = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
  char s[32];
  std::snprintf(s, sizeof s, "%u:%02u:%02u %s", h, t.wMinute, t.wSecond, t.wHour < 12 ? "AM" : "PM");
  return s;
}

// Depth first over the owner's components: the first one of type T.
template <class T>
T* FindOnForm(TComponent* c) {
  // A printer created without an owner passes null, and the search then finds nothing.
  if (!c) return nullptr;
  for (int i = 0; i < c->ComponentCount(); ++i) {
    // A component is tested before its own children, so a match higher in the same branch wins.
    if (auto* t = dynamic_cast<T*>(c->Components(i))) return t;
    if (auto* t = FindOnForm<T>(c->Components(i))) return t;
  }
  return nullptr;
}

}  // namespace

const char* FaxPrintProgressText(TFaxPrintProgress p) {
  // Indexed by the enum's value with no range check, so the texts must follow the order of
  // TFaxPrintProgress.
  static const char* const texts[] = {"Idle", "Composing", "Rendering", "Submitting", "Converting"};
  return texts[p];
}

std::string ExpandMarginText(const std::string& text, const std::string& fileName, int totalPages, int page) {
  std::string out = text;
  size_t from = 0;
  for (;;) {
    size_t at = out.find('$', from);
    if (at == std::string::npos) return out;
    // A token runs from the "$" to the next space, and the whole word is replaced: "PAGE: $P of
    // $N" becomes "PAGE: 2 of 5", but "$P/$N" yields only the page number. An unknown letter, or a
    // "$" at the very end, is replaced by nothing.
    size_t end = out.find(' ', at);
    if (end == std::string::npos) end = out.size();
    std::string value;
    switch (at + 1 < out.size() ? out[at + 1] : 0) {
      case 'D': case 'd': value = ShortDate(); break;
      case 'F': case 'f': value = fileName; break;
      case 'N': case 'n': value = std::to_string(totalPages); break;
      case 'P': case 'p': value = std::to_string(page); break;
      case 'T': case 't': value = LongTime(); break;
      default: break;
    }
    out.replace(at, end - at, value);
    // Search on after the value: a "$" in a file name stays as it is.
    from = at + value.size();
  }
}

// ---- log -------------------------------------------------------------------

TLarkFaxPrinterLog::TLarkFaxPrinterLog(TComponent* owner) : TComponent(owner) {}

void TLarkFaxPrinterLog::UpdateLog(TFaxPLCode code) {
  // An empty file name switches the log off.
  if (LogFileName.empty()) return;
  // Indexed by the log code, so the order must match TFaxPLCode.
  static const char* const verbs[] = {" started at ", " finished at ", " aborted at ", " failed at "};
  std::string line = "Printing " + (FaxPrinter ? FaxPrinter->FileName() : std::string()) + verbs[code] +
                     ShortDate() + " " + LongTime();
  if (code != flStarted) line += "\r\n";  // an empty line after each job's last line
  line += "\r\n";
  // OPEN_ALWAYS creates the file or keeps the existing one, and the seek to the end below makes
  // each line an append. Other programs may read the log while it is open but not write to it.
  HANDLE f = CreateFile(LogFileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) RaiseLarkException(-101, "Cannot write " + LogFileName);
  SetFilePointer(f, 0, nullptr, FILE_END);
  DWORD put = 0;
  // A short write, as on a full disk, counts as a failure too. The handle is closed before the
  // exception is raised, so a failure does not leak it.
  bool ok = WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &put, nullptr) && put == line.size();
  CloseHandle(f);
  if (!ok) RaiseLarkException(-101, "Cannot write " + LogFileName);
}

// ---- status window -----------------------------------------------------------

TStandardFaxPrinterStatusDisplay::TStandardFaxPrinterStatusDisplay(TComponent* owner) : TForm(owner) {
  LoadingScope loading(*this);
  Caption = "Print Status";
  BorderStyle = bsDialog;
  Position = poScreenCenter;
  SetBounds(0, 0, 330, 250);
  auto label = [&](TWinControl* parent, const char* text, int x, int y, int w) {
    auto* l = new TLabel(this);
    l->SetParent(parent);
    l->SetCaption(text);
    l->SetBounds(x, y, w, 16);
    return l;
  };
  auto* info = new TGroupBox(this);
  info->SetParent(this);
  info->SetCaption("Fax Information");
  info->SetBounds(8, 8, 314, 130);
  const char* captions[] = {"Filename", "Total Pages", "Resolution", "Width", "First Page to Print",
                            "Last Page to Print"};
  // Each entry receives the value label that stands beside the caption of the same index, so both
  // arrays must keep one order. Rows are 18 pixels apart, the last one at 108 inside the 130 pixel
  // box.
  TLabel** fields[] = {&fpsFileName, &fpsTotalPages, &fpsResolution, &fpsWidth, &fpsFirstPage, &fpsLastPage};
  for (int i = 0; i < 6; ++i) {
    label(info, captions[i], 8, 18 + 18 * i, 130);
    *fields[i] = label(info, "", 150, 18 + 18 * i, 156);
  }
  auto* status = new TGroupBox(this);
  status->SetParent(this);
  status->SetCaption("Status");
  status->SetBounds(8, 144, 314, 44);
  fpsStatusLine = label(status, "Idle", 8, 18, 298);
  fpsAbortButton = new TButton(this);
  fpsAbortButton->SetParent(this);
  fpsAbortButton->SetCaption("Abort");
  fpsAbortButton->SetBounds(125, 198, 80, 26);
  fpsAbortButton->OnClick = [this](TComponent* sender) { fpsAbortButtonClick(sender); };
}

void TStandardFaxPrinterStatusDisplay::fpsAbortButtonClick(TComponent*) {
  // During a print this click arrives through RunMessages, inside the printing loop, so AbortPrint
  // returns into a PrintFile that is still on the stack.
  if (FaxPrinter) FaxPrinter->AbortPrint();
}

TLarkFaxPrinterStatus::TLarkFaxPrinterStatus(TComponent* owner) : TLarkAbstractFaxPrinterStatus(owner) {
  // The window gets no owner, so this object alone holds it and the destructor deletes it.
  display_ = new TStandardFaxPrinterStatusDisplay(nullptr);
  TakeFormProperties(display_);
}

TLarkFaxPrinterStatus::~TLarkFaxPrinterStatus() { delete display_; }

void TLarkFaxPrinterStatus::UpdateDisplay(bool first, bool last) {
  // The first call shows the window and goes on to fill it; the last call only hides it, whatever
  // the printer's state.
  if (first) {
    display_->FaxPrinter = FaxPrinter;
    SetVisible(true);
  }
  if (last) {
    SetVisible(false);
    return;
  }
  if (!FaxPrinter) return;
  std::string name = FaxPrinter->FileName();
  // The colon is included so that a drive prefix without a slash, as in "C:fax", is cut off as
  // well.
  size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  display_->fpsFileName->SetCaption(name);
  display_->fpsTotalPages->SetCaption(std::to_string(FaxPrinter->TotalPages()));
  display_->fpsResolution->SetCaption(FaxPrinter->FaxHighRes() ? "high" : "standard");
  display_->fpsWidth->SetCaption(FaxPrinter->FaxWide() ? "2048" : "1728");
  display_->fpsFirstPage->SetCaption(std::to_string(FaxPrinter->FirstPage));
  display_->fpsLastPage->SetCaption(std::to_string(FaxPrinter->LastPage));
  char line[96];
  std::snprintf(line, sizeof line, "%s %d of %d", FaxPrintProgressText(FaxPrinter->PrintProgress()),
                FaxPrinter->CurrentPage(), FaxPrinter->LastPage);
  display_->fpsStatusLine->SetCaption(line);
}

// ---- printer -------------------------------------------------------------------

TLarkCustomFaxPrinter::TLarkCustomFaxPrinter(TComponent* owner) : TComponent(owner) {
  printer_.Title = "Lark Fax Printer";
  FaxHeader.Caption = "FILE: $F";
  FaxFooter.Caption = "PAGE: $P of $N";
  TComponent* form = owner;
  SetStatusDisplay(FindOnForm<TLarkAbstractFaxPrinterStatus>(form));
  SetFaxPrinterLog(FindOnForm<TLarkFaxPrinterLog>(form));
  // At design time there is no unpacker, which is why the other methods test for it. PrintPage
  // does not, since PrintFile returns early without one.
  if (!Designing()) unpacker_ = std::make_unique<TLarkFaxUnpacker>(nullptr);
}

TLarkCustomFaxPrinter::~TLarkCustomFaxPrinter() {
  // A job still open when the printer object goes away is cancelled, not left unfinished with the
  // spooler.
  if (printer_.Printing()) printer_.Abort();
}

void TLarkCustomFaxPrinter::SetFaxPrinterLog(TLarkFaxPrinterLog* l) {
  log_ = l;
  // The link is kept in both directions: the printer calls the log, and the log reads the file
  // name back from the printer.
  if (l) l->FaxPrinter = this;
}

void TLarkCustomFaxPrinter::SetStatusDisplay(TLarkAbstractFaxPrinterStatus* s) {
  status_ = s;
  if (s) s->FaxPrinter = this;
}

void TLarkCustomFaxPrinter::Notification(TComponent* c, TOperation op) {
  // The log and status pointers are not owned, so they must be dropped when their component is
  // removed, or later prints would use a dead object. On insertion a new component is adopted only
  // while the place is empty.
  if (op == opRemove) {
    if (c == log_) log_ = nullptr;
    if (c == status_) status_ = nullptr;
    return;
  }
  if (!log_)
    if (auto* l = dynamic_cast<TLarkFaxPrinterLog*>(c)) SetFaxPrinterLog(l);
  if (!status_)
    if (auto* s = dynamic_cast<TLarkAbstractFaxPrinterStatus*>(c)) SetStatusDisplay(s);
}

void TLarkCustomFaxPrinter::SetFileName(const std::string& f) {
  // Setting the same name again does nothing: the file is not read anew, and a chosen page range
  // survives.
  if (f == fileName_) return;
  fileName_ = f;
  if (Designing() || !unpacker_) return;
  unpacker_->SetInFileName(f);
  if (!IsLkfFile(f)) CheckFaxResult(ecFaxBadFormat, this);
  totalPages_ = unpacker_->ReadPageCount();
  // The page count is tested first so that a file without pages is not asked about its first page.
  highRes_ = totalPages_ > 0 && unpacker_->FirstPageHighRes();
  wide_ = totalPages_ > 0 && unpacker_->FirstPageWide();
  // A new file resets the range to the whole document, so callers who want part of it must set
  // FirstPage and LastPage after the name. A file without pages gets 0 and 0, and PrintFile
  // declines it.
  FirstPage = totalPages_ > 0 ? 1 : 0;
  LastPage = totalPages_;
}

void TLarkCustomFaxPrinter::SetPrintProgress(TFaxPrintProgress p) {
  // The event and the window are updated only on a change of state, but the waiting messages run
  // on every call. Any call may therefore end with the job aborted.
  if (p != progress_) {
    progress_ = p;
    if (OnFaxPrintStatus) OnFaxPrintStatus(this, p);
    if (status_ && status_->DisplayVisible()) {
      try {
        status_->UpdateDisplay(false, false);
      } catch (...) {
        // A failing refresh of the status window does not stop the print.
      }
    }
  }
  RunMessages();
}

void TLarkCustomFaxPrinter::LogPrint(TFaxPLCode code) {
  // The event comes first, so its handler has run even if writing the log file raises an
  // exception.
  if (OnFaxPrintLog) OnFaxPrintLog(this, code);
  if (log_) log_->UpdateLog(code);
}

void TLarkCustomFaxPrinter::DrawMargin(TLarkFaxPrinterMargin& m, RECT& r, int page, bool header) {
  HDC dc = printer_.Canvas();
  std::string text = ExpandMarginText(m.Caption, fileName_, totalPages_, page);
  // Points to printer pixels; half size on a shared sheet.
  int points = MultiPage ? m.FontSize / 2 : m.FontSize;
  // Adding 36 before dividing by 72 rounds to the nearest pixel: 10 points at 600 dpi gives 6036 /
  // 72, so -83. The negative sign asks CreateFont for character height without the internal
  // leading.
  int height = -(points * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72;
  HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0, 0, 0,
                           m.FontName.c_str());
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // Measured only after the font is selected, because the metrics are those of the font currently
  // in the device context.
  m.TextHeight = tm.tmHeight;
  RECT band = r;
  if (header) {
    band.bottom = r.top + m.TextHeight;
    // DT_NOPREFIX prints an "&" in a file name as it is instead of underlining the next letter.
    DrawTextA(dc, text.c_str(), -1, &band, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    // The caller's rectangle shrinks by the text height plus 3 pixels for gap and rule, so a 100
    // pixel text moves the top from 2 to 105. The footer does the same from below, and the page
    // image gets what is left.
    r.top += m.TextHeight + 2;
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right, r.top);
    r.top += 1;
  } else {
    band.top = r.bottom - m.TextHeight;
    DrawTextA(dc, text.c_str(), -1, &band, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    r.bottom -= m.TextHeight + 2;
    MoveToEx(dc, r.left, r.bottom, nullptr);
    LineTo(dc, r.right, r.bottom);
    r.bottom -= 1;
  }
  // The old font goes back first, since GDI does not allow a font to be deleted while it is
  // selected.
  SelectObject(dc, old);
  DeleteObject(font);
}

void TLarkCustomFaxPrinter::PrintPage(int p) {
  if (OnNextPage) OnNextPage(this, p, totalPages_);
  SetPrintProgress(fpConverting);
  std::unique_ptr<TBitmap> bmp;
  try {
    bmp = unpacker_->PageToBitmap(p);
  } catch (...) {
    // A page stopped by AbortPrint is the abort it already logged, not a
    // failure.
    if (!StillPrinting()) return;
    LogPrint(flFailed);
    throw;
  }
  RunMessages();
  if (!StillPrinting()) return;
  SetPrintProgress(fpComposing);
  // A page that gives no bitmap is logged as failed and skipped; PrintFile then goes on to the
  // next page.
  if (!bmp || !bmp->Handle()) {
    LogPrint(flFailed);
    return;
  }
  // The sheet, or its quarter (half in landscape) for this page.
  RECT r{0, 0, printer_.PageWidth(), printer_.PageHeight()};
  if (MultiPage) {
    const bool portrait = printer_.Orientation == poPortrait;
    // Slots count from FirstPage, not from page 1, to stay in step with the sheet changes in
    // PrintFile. In portrait, with FirstPage 1, page 3 gets slot 2 (lower left) and page 4 slot 3
    // (lower right); landscape has two slots side by side.
    const int slot = (p - FirstPage) % (portrait ? 4 : 2);
    const int w = (r.right - r.left) / 2, h = portrait ? (r.bottom - r.top) / 2 : r.bottom - r.top;
    r = RECT{(slot % 2) * w, portrait ? (slot / 2) * h : 0, 0, 0};
    r.right = r.left + w;
    r.bottom = r.top + h;
  }
  InflateRect(&r, -2, -2);
  // Header and footer are drawn before the image is sized, because rw and rh below must describe
  // the space they leave.
  if (FaxHeader.Enabled) DrawHeader(r, p);
  if (FaxFooter.Enabled) DrawFooter(r, p);
  const int bw = bmp->Width(), bh = bmp->Height();
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  // Without scaling the image keeps its own pixel size, except that a page taller than the space
  // is squeezed to its height.
  int w = bw, h = bh < rh ? bh : rh;
  if (PrintScale == psFitToPage && bw > 0 && bh > 0) {
    // Full height is tried first, and full width is used when that would be too wide. A 1728 x
    // 2200 page in 4800 x 6600 would need a width of 5184, so it becomes 4800 x 6111 and keeps its
    // proportions.
    w = static_cast<int>(static_cast<long long>(bw) * rh / bh);
    if (w < rw) {
      h = rh;
    } else {
      w = rw;
      h = static_cast<int>(static_cast<long long>(bh) * rw / bw);
    }
  }
  SetPrintProgress(fpRendering);
  // SetPrintProgress has just run messages, so the job may have been aborted since the last check.
  if (StillPrinting()) {
    // The page as a device-independent bitmap, stretched whole.
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colours[2];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    HDC screen = GetDC(0);
    // With no buffer and a zero biBitCount, this call only fills in the header; the second call
    // fetches the pixels in the format it describes. That is why info starts zeroed with just
    // biSize set.
    GetDIBits(screen, bmp->Handle(), 0, static_cast<UINT>(bh), nullptr, reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    // When the driver reports no image size it is computed, with rows padded to 4 bytes: 1728
    // pixels at 1 bit take 216 bytes.
    std::vector<std::uint8_t> bits(info.h.biSizeImage ? info.h.biSizeImage
                                                       : static_cast<size_t>(((bw * info.h.biBitCount + 31) / 32) * 4) * bh);
    GetDIBits(screen, bmp->Handle(), 0, static_cast<UINT>(bh), bits.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    ReleaseDC(0, screen);
    StretchDIBits(printer_.Canvas(), r.left, r.top, w, h, 0, 0, bw, bh, bits.data(),
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
  }
  SetPrintProgress(fpSubmitting);
}

void TLarkCustomFaxPrinter::PrintFile() {
  if (totalPages_ == 0 || !unpacker_) return;
  SetPrintProgress(fpIdle);
  if (status_) status_->UpdateDisplay(true, false);
  // Called directly because SetPrintProgress stays silent when the state was already fpIdle.
  if (OnFaxPrintStatus) OnFaxPrintStatus(this, progress_);
  LogPrint(flStarted);
  if (!printer_.BeginDoc()) {
    LogPrint(flFailed);
    if (status_) status_->UpdateDisplay(false, true);
    return;
  }
  // AbortPrint leaves uoAbort set in the unpacker, so it must be cleared or the flag of an earlier
  // abort would carry over into this job.
  unpacker_->SetOptions(static_cast<TUnpackerOptionsSet>(unpacker_->Options() & ~uoAbort));
  const int perSheet = printer_.Orientation == poPortrait ? 4 : 2;
  for (int p = FirstPage; p <= LastPage; ++p) {
    currentPage_ = p;
    RunMessages();
    // BeginDoc has already opened the first sheet, so a new one is needed only from the second
    // page on, or after each full sheet with MultiPage. Six portrait pages from page 1 change
    // sheets once, before page 5.
    if (p > FirstPage && StillPrinting() && (!MultiPage || (p - FirstPage) % perSheet == 0)) printer_.NewPage();
    RunMessages();
    if (!StillPrinting()) {
      currentPage_ = 0;
      return;  // aborted: AbortPrint wrote the log line
    }
    PrintPage(p);
    if (!StillPrinting()) {
      currentPage_ = 0;
      return;
    }
  }
  RunMessages();
  if (StillPrinting() && !printer_.EndDoc()) {
    LogPrint(flFailed);
  } else {
    LogPrint(flFinished);
  }
  SetPrintProgress(fpIdle);
  if (status_) status_->UpdateDisplay(false, true);
  // The change to fpIdle was already reported by SetPrintProgress; this call reports it again once
  // the status window is closed, so handlers must accept a repeated state.
  if (OnFaxPrintStatus) OnFaxPrintStatus(this, progress_);
  currentPage_ = 0;
}

void TLarkCustomFaxPrinter::AbortPrint() {
  // Without a running job only the state returns to idle; nothing is logged and no window is
  // closed.
  SetPrintProgress(fpIdle);
  if (printer_.Printing()) {
    // The flag is set before the printer's job is cancelled, so a page conversion in progress is
    // told to stop as well. PrintFile and PrintPage then see StillPrinting turn false and return
    // without writing a log line of their own.
    if (unpacker_) unpacker_->SetOptions(static_cast<TUnpackerOptionsSet>(unpacker_->Options() | uoAbort));
    printer_.Abort();
    currentPage_ = 0;
    LogPrint(flAborted);
    if (status_) status_->UpdateDisplay(false, true);
  }
  RunMessages();
}

}  // namespace lark
