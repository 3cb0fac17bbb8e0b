// KOVLIB1 printer selection: the current printer string, the Windows
// default printer from WIN.INI, the active-printer check, and the "Print"
// and "Print Setup" common dialogs with the suite's templates and hooks,
// which keep the suite's own fax printer out of the printer lists.
#include "pr_internal.h"
#include "kovut.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace pr {
namespace {

// Runs the print dialogs from one static descriptor and the shared State, so one dialog at a time
// can use them. The descriptor is filled from the current printer and the caller's request, and
// the hooks then note clicks in State while PrintDlgA is running. Only a dialog that succeeds has
// its choices copied back to the request, the preferences and the current printer. Its device
// context stays in State until a job takes it over, the next dialog replaces it or the dialog is
// released. Printers travel as "device,driver,port" strings of at most 79 characters.
constexpr int kListPrint = 1139, kListSetup = 1136, kScaleToFit = 1048, kPrintToFile = 1040;
constexpr UINT kTemplatePrint = 1538, kTemplateSetup = 1539;
constexpr DWORD kFlagsSetup = 0xB140, kFlagsPrint = 0x7102;
constexpr DWORD kDevnamesSize = 264;

PRINTDLGA& desc() {
  static PRINTDLGA d{};
  return d;
}

char* trim(char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = '\0';
  return s;
}

// The target must hold 80 bytes; text beyond 79 characters is cut and the result is always
// terminated.
void select_copy80(char* out, const char* in) { std::snprintf(out, 80, "%s", in); }

// The DEVNAMES block for a printer: offsets, then device, driver and port.
HGLOBAL devnames(const char* device, const char* driver, const char* port) {
  size_t d = std::strlen(device), r = std::strlen(driver), p = std::strlen(port);
  // The 8 bytes are the four offsets and the 3 are the terminators, so the names may total 253
  // characters; longer ones give no handle.
  if (8 + d + r + p + 3 > kDevnamesSize) return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kDevnamesSize);
  auto* base = static_cast<char*>(GlobalLock(h));
  if (!base) return 0;
  // The order is driver, device, port, default flag, although the device text comes first in the
  // block. For "HP", "winspool" and "LPT1:" the offsets are 11, 8 and 20.
  WORD words[4] = {static_cast<WORD>(9 + d), 8, static_cast<WORD>(9 + d + r + 1), 0};
  std::memcpy(base, words, sizeof words);
  std::memcpy(base + 8, device, d + 1);
  std::memcpy(base + 9 + d, driver, r + 1);
  std::memcpy(base + 9 + d + r + 1, port, p + 1);
  GlobalUnlock(h);
  return h;
}

// "device,driver,port" of the DEVNAMES the dialog returned.
bool chosen(HGLOBAL h, std::string* printer, std::string* device) {
  const auto* base = static_cast<const char*>(GlobalLock(h));
  if (!base) return false;
  const auto* dn = reinterpret_cast<const DEVNAMES*>(base);
  *device = base + dn->wDeviceOffset;
  *printer = *device + "," + (base + dn->wDriverOffset) + "," + (base + dn->wOutputOffset);
  GlobalUnlock(h);
  return true;
}

void freeglobal(HGLOBAL& h) {
  if (h) GlobalFree(h);
  h = 0;
}

// Takes the fax printer out of a printer list (once: the first entry).
void dropfaxprinter(HULINFO ctx, HWND dlg, int list) {
  int n = static_cast<int>(SendDlgItemMessageA(dlg, list, CB_GETCOUNT, 0, 0));
  UL_errdebugint(ctx, "number of printers=", n);
  for (int i = 0; i < n; ++i) {
    char name[256] = "";
    SendDlgItemMessageA(dlg, list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
    UL_errdebugstring(ctx, "printer=", name);
    // Stopping after the deletion also keeps the loop valid: later entries move up by one and n no
    // longer matches the list.
    if (isfaxprinter(name)) {
      SendDlgItemMessageA(dlg, list, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
      UL_errdebug(ctx, "found KOV printer");
      break;
    }
  }
}

// What both hooks do: Cancel, a printer list opening, and the removal.
bool commonhook(HWND dlg, UINT msg, WPARAM wp, int list, UINT_PTR* result) {
  State& s = state();
  if (msg == PR_MSG_DROPFAXPRINTER) {
    dropfaxprinter(s.ctx, dlg, list);
    *result = 1;
    return true;
  }
  if (msg != WM_COMMAND) return false;
  *result = 0;
  // Only noted here: the result 0 leaves the dialog to handle Cancel itself. Opening the list
  // posts a message instead of deleting at once, so the removal runs after this command has been
  // handled.
  if (LOWORD(wp) == IDCANCEL) s.cancelrecord = ULERR_USERABORT;
  else if (LOWORD(wp) == list && HIWORD(wp) == CBN_DROPDOWN) PostMessageA(dlg, PR_MSG_DROPFAXPRINTER, 0, 0);
  // Every WM_COMMAND counts as handled, also one that matched neither case.
  return true;
}

HWND owner(HULINFO ctx) {
  DWORD h = 0;
  UL_gethandle(ctx, &h, ULSLOT_MAINWND);
  HWND main = static_cast<HWND>(h);
  HWND popup = main ? GetLastActivePopup(main) : 0;
  return popup ? popup : main;
}

// Fills the description for one dialog; the DEVNAMES of the current printer
// unless it is empty or the fax printer.
void prepare(HULINFO ctx, const PRREQUEST* req, SHORT mode) {
  State& s = state();
  PRINTDLGA& d = desc();
  if (!s.havedesc) {
    std::memset(&d, 0, sizeof d);
    s.havedesc = true;
  }
  d.lStructSize = kPrintDlgSize32;
  char printer[80], *dev = nullptr, *drv = nullptr, *port = nullptr;
  PR_getprinter(ctx, printer);
  freeglobal(d.hDevNames);
  // splitdevice cuts the local buffer in place and the three pointers point into it, so devnames
  // must copy the texts before this function returns. A printer on port "none" gives an error and
  // so no DEVNAMES either.
  if (!splitdevice(printer, &dev, &drv, &port) && *dev && !isfaxprinter(dev)) d.hDevNames = devnames(dev, drv, port);
  // A context handed over before and not used by a job is replaced.
  if (s.dlgdc) dropdialogdc(false);
  d.hwndOwner = owner(ctx);
  d.Flags = mode == kPrintSetup ? kFlagsSetup : kFlagsPrint;
  d.nFromPage = static_cast<WORD>(req->frompage);
  d.nToPage = static_cast<WORD>(req->topage);
  d.nMinPage = 1;
  d.nMaxPage = static_cast<WORD>(req->topage);
  d.nCopies = static_cast<WORD>(req->copies);
  HINSTANCE lang = 0;
  UL_getparm(ctx, ULPARM_LANGINST, &lang);
  d.hInstance = lang;
  d.lCustData = 0;
  d.lpfnPrintHook = WN_PrintHook;
  d.lpfnSetupHook = WN_PrnSetupHook;
  d.lpPrintTemplateName = MAKEINTRESOURCE(kTemplatePrint);
  d.lpSetupTemplateName = MAKEINTRESOURCE(kTemplateSetup);
}

void takechoice(HULINFO ctx, PRREQUEST* req, PRPREF* pref) {
  State& s = state();
  PRINTDLGA& d = desc();
  std::string printer, device;
  if (d.hDevNames && chosen(d.hDevNames, &printer, &device)) {
    select_copy80(s.display, device.c_str());
    PR_setprinter(ctx, printer.c_str());
  }
  req->copies = static_cast<SHORT>(d.nCopies);
  req->frompage = static_cast<SHORT>(d.nFromPage);
  req->topage = static_cast<SHORT>(d.nToPage);
  if (pref) pref->fitinpage = s.fitcopy;
  s.dlgused = true;
  // State now holds the same handle as the descriptor; dropdialogdc clears both together.
  s.dlgdc = d.hDC;
}

}  // namespace

// Writes terminators into text and returns pointers into it, so text must be writable and outlive
// them. With a null device the text is just "driver,port". Anything after a further comma is
// dropped: "HP, winspool ,LPT1:,x" gives "HP", "winspool" and "LPT1:". For port "none" all results
// are set although the return is an error.
ULERROR splitdevice(char* text, char** device, char** driver, char** port) {
  if (!text || !*text) return PRERR_NODEVICE;
  char* p = text;
  if (device) {
    char* c = std::strchr(p, ',');
    if (!c) return PRERR_NODRIVERSEP;
    *c = '\0';
    *device = trim(p);
    p = c + 1;
  }
  char* c = std::strchr(p, ',');
  if (!c) return PRERR_NODRIVER;
  *c = '\0';
  *driver = trim(p);
  p = c + 1;
  if (char* more = std::strchr(p, ',')) *more = '\0';
  *port = trim(p);
  return strcasecmp(*port, "none") == 0 ? PRERR_NOTACTIVE : 0;
}

// Compares the part before the first comma or, without a comma, before the first space, ignoring
// case. So "ABC on LPT1:" is compared as "ABC", but "ABC two,drv,port" as "ABC two".
bool isfaxprinter(const char* name) {
  std::string n = name;
  size_t end = n.find(',');
  if (end == std::string::npos) end = n.find(' ');
  return strcasecmp(n.substr(0, end).c_str(), kFaxPrinter) == 0;
}

// Empty both when WIN.INI names no default and when the default is the fax printer.
std::string windowsdefault() {
  char buf[80] = "";
  GetProfileString("windows", "Device", "", buf, sizeof buf);
  return isfaxprinter(buf) ? std::string() : std::string(buf);
}

// Pass true when the job has already deleted the context: the handle is then only forgotten, not
// deleted a second time.
void dropdialogdc(bool deleted_by_job) {
  State& s = state();
  if (s.dlgdc && !deleted_by_job) DeleteDC(s.dlgdc);
  s.dlgdc = 0;
  desc().hDC = 0;
}

void releasedialog() {
  State& s = state();
  PRINTDLGA& d = desc();
  // The handles must be freed before the memset, which would lose them.
  freeglobal(d.hDevNames);
  freeglobal(d.hDevMode);
  dropdialogdc(false);
  std::memset(&d, 0, sizeof d);
  s.havedesc = false;
  s.dlgused = false;
}

}  // namespace pr

using namespace pr;

KOV_EXPORT ULERROR PR_setprinter(HULINFO, const char* printer) {
  State& s = state();
  // An empty name, or one starting with a blank or control character, selects the Windows default.
  // The cast keeps letters above 127 from counting as negative and being taken for control
  // characters.
  if (!printer || static_cast<unsigned char>(printer[0]) < '!') select_copy80(s.printer, windowsdefault().c_str());
  else select_copy80(s.printer, printer);
  return 0;
}

KOV_EXPORT ULERROR PR_getprinter(HULINFO, char* out) {
  if (!out) return ULERR_OPTION;
  State& s = state();
  // The default is read afresh on each such call. Its temporary string lives until the copy is
  // done.
  select_copy80(out, !s.printer[0] || s.followdefault ? windowsdefault().c_str() : s.printer);
  return 0;
}

KOV_EXPORT ULERROR PR_checkactiveprinter(HULINFO, SHORT* active) {
  if (!active) return ULERR_OPTION;
  *active = 0;
  std::vector<char> names(4096);
  // A null key returns all key names, each ended by a zero byte, which the loop walks one by one.
  DWORD n = GetProfileString("devices", nullptr, "", names.data(), static_cast<DWORD>(names.size()));
  for (size_t i = 0; i < n && names[i];) {
    std::string name = names.data() + i;
    i += name.size() + 1;
    char value[80] = "";
    GetProfileString("devices", name.c_str(), "", value, sizeof value);
    char joined[80 + 80 + 2];
    // The value holds only "driver,port"; the name is put in front to give splitdevice its three
    // parts. The first entry whose port is not "none" settles the answer.
    std::snprintf(joined, sizeof joined, "%s,%s", name.c_str(), value);
    char *dev = nullptr, *drv = nullptr, *port = nullptr;
    if (!splitdevice(joined, &dev, &drv, &port)) {
      *active = 1;
      break;
    }
  }
  return 0;
}

KOV_EXPORT ULERROR PR_question2(HULINFO ctx, PRREQUEST* request, SHORT* cancelled) {
  if (!request || !cancelled) return ULERR_OPTION;
  *cancelled = 1;
  // The cancelled flag is already 1 here, so a failure reads as cancelled too; the return code
  // tells them apart.
  if (ULERROR rc = PR_open(ctx)) return rc;
  ULERROR rc = PR_cmdlg(ctx, request, 0);
  if (!rc) *cancelled = 0;
  return rc;
}

KOV_EXPORT ULERROR PR_changeprinter(HULINFO ctx) {
  if (ULERROR rc = PR_open(ctx)) return rc;
  // A throwaway request: the copies and pages the dialog returns are discarded, while the chosen
  // printer is kept in State.
  PRREQUEST none{};
  return PR_cmdlg(ctx, &none, kPrintSetup);
}

KOV_EXPORT ULERROR PR_cmdlg(HULINFO ctx, PRREQUEST* request, SHORT mode) {
  if (!request) return ULERR_OPTION;
  State& s = state();
  // The hooks get no context of their own and read it from State, so it must be set before the
  // dialog starts.
  s.ctx = ctx;
  PRPREF* pref = prefs(ctx);
  // The hook toggles this copy, so a cancelled dialog leaves the preference unchanged.
  s.fitcopy = pref ? pref->fitinpage : 0;
  s.cancelrecord = 0;
  prepare(ctx, request, mode);
  ULERROR rc = 0;
  if (!PrintDlgA(&desc())) {
    rc = UT_GetCommDlgError(ctx);
    // PrintDlgA fails for a cancel as well as for an error; a Cancel noted by the hook takes
    // precedence over the dialog's error code.
    if (s.cancelrecord) rc = s.cancelrecord;
  } else {
    takechoice(ctx, request, pref);
  }
  UL_errdebug(ctx, "PR_cmdlg returning");
  if (rc) UL_errmsg(ctx, "PR_cmdlg", rc);
  return rc;
}

KOV_EXPORT UINT_PTR WN_PrintHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  State& s = state();
  if (msg == WM_INITDIALOG) {
    EnableWindow(GetDlgItem(dlg, kScaleToFit), TRUE);
    CheckDlgButton(dlg, kScaleToFit, s.fitcopy ? BST_CHECKED : BST_UNCHECKED);
    return 1;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == kPrintToFile) {
    s.tofile = !s.tofile;
    CheckDlgButton(dlg, kPrintToFile, s.tofile ? BST_CHECKED : BST_UNCHECKED);
    return 0;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == kScaleToFit) {
    s.fitcopy = s.fitcopy ? 0 : 1;
    CheckDlgButton(dlg, kScaleToFit, s.fitcopy ? BST_CHECKED : BST_UNCHECKED);
    return 0;
  }
  UINT_PTR r = 0;
  // Filters before commonhook, which would claim every WM_COMMAND; the other commands go on to
  // UX_ncmsgproc.
  bool listed = msg == PR_MSG_DROPFAXPRINTER ||
                (msg == WM_COMMAND && (LOWORD(wp) == IDCANCEL || (LOWORD(wp) == kListPrint && HIWORD(wp) == CBN_DROPDOWN)));
  if (listed && commonhook(dlg, msg, wp, kListPrint, &r)) return r;
  return static_cast<UINT_PTR>(UX_ncmsgproc(dlg, msg, wp, lp));
}

KOV_EXPORT UINT_PTR WN_PrnSetupHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  UINT_PTR r = 0;
  // Unfiltered, unlike in WN_PrintHook: no WM_COMMAND of this dialog reaches UX_ncmsgproc.
  if (commonhook(dlg, msg, wp, kListSetup, &r)) return r;
  return static_cast<UINT_PTR>(UX_ncmsgproc(dlg, msg, wp, lp));
}
