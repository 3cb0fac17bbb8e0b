// TPrinter on the platform's printer DC: StartDoc/StartPage at BeginDoc,
// EndPage/StartPage for each new page, EndDoc or AbortDoc at the end.
#include "printer.h"

#include "win/printdlg.h"

// A document still open at this point is dropped, not printed.
TPrinter::~TPrinter() {
  if (dc_) Abort();
}

std::string TPrinter::Device() const {
  if (!PrinterName.empty()) return PrinterName;
  char device[256] = "";
  GetProfileString("windows", "device", "", device, sizeof device);
  std::string d = device;
  // The profile entry lists device, driver and port with commas, and only the first part is
  // wanted: "Laser,winspool,LPT1:" gives "Laser". Without a comma the whole text stays.
  d = d.substr(0, d.find(','));
  return d.empty() ? "PDF file" : d;
}

int TPrinter::PageWidth() const { return dc_ ? GetDeviceCaps(dc_, HORZRES) : 0; }

int TPrinter::PageHeight() const { return dc_ ? GetDeviceCaps(dc_, VERTRES) : 0; }

bool TPrinter::BeginDoc() {
  if (dc_) return false;
  aborted_ = false;
  page_ = 0;
  const std::string device = Device();
  dc_ = CreateDCA("WINSPOOL", device.c_str(), nullptr, nullptr);
  if (!dc_) return false;
  if (Orientation == poLandscape) {
    ORIENT o{};
    o.Orientation = 2;
    Escape(dc_, GETSETPRINTORIENT, sizeof o, reinterpret_cast<LPCSTR>(&o), nullptr);
  }
  DOCINFOA di{};
  di.cbSize = sizeof di;
  di.lpszDocName = Title.c_str();
  if (StartDocA(dc_, &di) <= 0 || StartPage(dc_) <= 0) {
    // The error is saved because deleting the DC in Close may overwrite it, and the caller is to
    // see why the start failed.
    DWORD err = GetLastError();
    Close();
    SetLastError(err);
    return false;
  }
  page_ = 1;
  return true;
}

void TPrinter::NewPage() {
  if (!dc_) return;
  EndPage(dc_);
  StartPage(dc_);
  ++page_;
}

bool TPrinter::EndDoc() {
  if (!dc_) return false;
  bool ok = EndPage(dc_) > 0;
  // The call stands before ok in the condition so that the document is ended even when EndPage
  // failed.
  ok = ::EndDoc(dc_) > 0 && ok;
  DWORD err = GetLastError();
  Close();
  if (!ok) SetLastError(err);
  return ok;
}

void TPrinter::Abort() {
  if (!dc_) return;
  AbortDoc(dc_);
  // The flag outlives the job and is cleared by the next BeginDoc.
  aborted_ = true;
  Close();
}

void TPrinter::Close() {
  if (dc_) DeleteDC(dc_);
  dc_ = 0;
  page_ = 0;
}

TPrinter* Printer() {
  static TPrinter printer;
  return &printer;
}

bool TPrinterSetupDialog::Execute(HWND owner) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = PD_PRINTSETUP;
  if (!PrintDlgA(&pd)) return false;
  if (pd.hDevNames) {
    if (const auto* dn = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames))) {
      // The offset counts characters from the start of the structure. The name is copied into the
      // string while the block is still locked.
      Printer()->PrinterName = reinterpret_cast<const char*>(dn) + dn->wDeviceOffset;
      GlobalUnlock(pd.hDevNames);
    }
    GlobalFree(pd.hDevNames);
  }
  // The dialog leaves both memory blocks to its caller to free.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  return true;
}
