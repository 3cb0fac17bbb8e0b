// PrintDlg: the dialog's start (DEVNAMES/DEVMODE in, printer found), the
// hooks' messages, the scripted answer, and the chosen printer handed back
// as fresh DEVMODE and DEVNAMES blocks and an optional printer DC.
#include "printdlg.h"
#include "../base/memory.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <strings.h>

namespace kovplat {
namespace {

std::mutex& mu() {
  static std::mutex m;
  return m;
}
std::deque<PrintChoice>& choices() {
  static std::deque<PrintChoice> q;
  return q;
}
BOOL failed(DWORD err) {
  set_commdlg_error(err);
  return FALSE;
}

// The printer the dialog opens on: the caller's DEVNAMES, else the default.
bool initial_printer(const PRINTDLGA& pd, spool::Destination* out) {
  if (pd.hDevNames) {
    const auto* base = static_cast<const char*>(GlobalLock(pd.hDevNames));
    bool found = false;
    if (base) {
      const auto* dn = reinterpret_cast<const DEVNAMES*>(base);
      found = spool::find_destination(base + dn->wDeviceOffset, out);
      GlobalUnlock(pd.hDevNames);
    }
    if (found) return true;
  }
  *out = spool::default_destination();
  return true;
}

PrintChoice scripted_choice(const PRINTDLGA& pd) {
  {
    std::lock_guard<std::mutex> g(mu());
    if (!choices().empty()) {
      PrintChoice c = choices().front();
      choices().pop_front();
      return c;
    }
  }
  bool setup = pd.Flags & PD_PRINTSETUP;
  UiPrompt prompt{UiPrompt::Dialog, pd.hwndOwner, setup ? "Print Setup" : "Print",
                  setup ? "print setup" : "print", setup ? 1539u : 1538u};
  PrintChoice c;
  c.ok = ui_answer(prompt, IDCANCEL) == IDOK;
  return c;
}

// The hook of the mode shown, when the caller enabled it.
UINT_PTR call_hook(const PRINTDLGA& pd, UINT msg, WPARAM wp, LPARAM lp) {
  bool setup = pd.Flags & PD_PRINTSETUP;
  if (setup && (pd.Flags & PD_ENABLESETUPHOOK) && pd.lpfnSetupHook) return pd.lpfnSetupHook(0, msg, wp, lp);
  if (!setup && (pd.Flags & PD_ENABLEPRINTHOOK) && pd.lpfnPrintHook) return pd.lpfnPrintHook(0, msg, wp, lp);
  return 0;
}

HGLOBAL make_devnames(const spool::Destination& d, bool to_file) {
  std::string driver = spool::kDriver, port = to_file ? spool::kFilePort : d.port;
  size_t size = sizeof(DEVNAMES) + d.name.size() + driver.size() + port.size() + 3;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* base = static_cast<char*>(GlobalLock(h));
  if (!base) return 0;
  auto* dn = reinterpret_cast<DEVNAMES*>(base);
  size_t at = sizeof(DEVNAMES);
  auto put = [&](const std::string& s) {
    std::memcpy(base + at, s.c_str(), s.size() + 1);
    WORD off = static_cast<WORD>(at);
    at += s.size() + 1;
    return off;
  };
  dn->wDeviceOffset = put(d.name);
  dn->wDriverOffset = put(driver);
  dn->wOutputOffset = put(port);
  dn->wDefault = d.is_default ? DN_DEFAULTPRN : 0;
  GlobalUnlock(h);
  return h;
}

HGLOBAL make_devmode(HGLOBAL old, const spool::Destination& d, int orientation, int copies) {
  DEVMODEA prev{};
  if (old) {
    if (const void* p = GlobalLock(old)) {
      std::memcpy(&prev, p, std::min<size_t>(sizeof prev, GlobalSize(old)));
      GlobalUnlock(old);
    }
    GlobalFree(old);
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
  auto* dm = static_cast<DEVMODEA*>(GlobalLock(h));
  if (!dm) return 0;
  std::strncpy(reinterpret_cast<char*>(dm->dmDeviceName), d.name.c_str(), CCHDEVICENAME - 1);
  dm->dmSpecVersion = dm->dmDriverVersion = 0x400;
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
  short keep = (prev.dmFields & DM_ORIENTATION) ? prev.dmOrientation : DMORIENT_PORTRAIT;
  dm->dmOrientation = static_cast<short>(orientation ? orientation : keep);
  dm->dmPaperSize = DMPAPER_LETTER;
  dm->dmCopies = static_cast<short>(copies > 0 ? copies : 1);
  dm->dmPrintQuality = dm->dmYResolution = static_cast<short>(d.dpi);
  dm->dmDefaultSource = DMBIN_AUTO;
  GlobalUnlock(h);
  return h;
}

// Page range and copies of the choice, checked against the caller's limits.
bool apply_pages(PRINTDLGA& pd, const PrintChoice& c) {
  if (c.copies > 0) pd.nCopies = static_cast<WORD>(c.copies);
  if (pd.nCopies == 0) pd.nCopies = 1;
  if (c.from == 0 && c.to == 0) return true;
  if (c.from < pd.nMinPage || c.to > pd.nMaxPage || c.from > c.to) return false;
  pd.nFromPage = static_cast<WORD>(c.from);
  pd.nToPage = static_cast<WORD>(c.to);
  pd.Flags = (pd.Flags & ~(PD_SELECTION)) | PD_PAGENUMS;
  return true;
}

BOOL finish(PRINTDLGA& pd, const spool::Destination& d, const PrintChoice& c) {
  if (!apply_pages(pd, c)) return failed(CDERR_INITIALIZATION);
  bool to_file = c.to_file;
  pd.Flags = to_file ? (pd.Flags | PD_PRINTTOFILE) : (pd.Flags & ~PD_PRINTTOFILE);
  pd.hDevMode = make_devmode(pd.hDevMode, d, c.orientation, pd.nCopies);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  pd.hDevNames = make_devnames(d, to_file);
  if (!pd.hDevMode || !pd.hDevNames) return failed(CDERR_MEMALLOCFAILURE);
  if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
    const void* dm = GlobalLock(pd.hDevMode);
    pd.hDC = CreateDCA(spool::kDriver, d.name.c_str(), to_file ? spool::kFilePort : d.port.c_str(), dm);
    GlobalUnlock(pd.hDevMode);
    if (!pd.hDC) return failed(PDERR_CREATEICFAILURE);
  }
  set_commdlg_error(0);
  return TRUE;
}

}  // namespace

void print_dialog_push_choice(PrintChoice c) {
  std::lock_guard<std::mutex> g(mu());
  choices().push_back(std::move(c));
}

void print_dialog_clear_choices() {
  std::lock_guard<std::mutex> g(mu());
  choices().clear();
}

}  // namespace kovplat

using namespace kovplat;

KOV_EXPORT BOOL PrintDlgA(PRINTDLGA* pd) {
  if (!pd) return failed(CDERR_INITIALIZATION);
  if (pd->lStructSize != sizeof(PRINTDLGA) && pd->lStructSize != kPrintDlgSize32) return failed(CDERR_STRUCTSIZE);
  spool::Destination dest;
  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->hDevMode || pd->hDevNames) return failed(PDERR_RETDEFFAILURE);
    return finish(*pd, spool::default_destination(), PrintChoice{});
  }
  initial_printer(*pd, &dest);
  call_hook(*pd, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(pd));
  PrintChoice c = scripted_choice(*pd);
  for (WORD id : c.commands) call_hook(*pd, WM_COMMAND, id, 0);
  call_hook(*pd, WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
  if (!c.ok) {
    set_commdlg_error(0);
    return FALSE;
  }
  if (!c.device.empty() && !spool::find_destination(c.device, &dest)) return failed(PDERR_PRINTERNOTFOUND);
  return finish(*pd, dest, c);
}
