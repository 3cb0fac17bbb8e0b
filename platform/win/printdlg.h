// The common print dialog (PrintDlg) in print and print-setup mode: a real
// dialog from the caller's template (PD_ENABLE*TEMPLATE) or the built-in
// one, with the caller's hooks. A scripted choice fills it and presses OK or
// Cancel; otherwise the UI answer hook (which may drive the live dialog) or
// KOV_UI_ANSWERS answers, and headless with no answer it is cancelled. The
// chosen printer comes back as DEVMODE, DEVNAMES and, with PD_RETURNDC, a
// printer DC.
#pragma once

#include "win.h"
#include "dlg.h"
#include "../gdi/gdi.h"
#include "../spool/spool.h"

#include <functional>
#include <string>
#include <vector>

using LPPRINTHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPSETUPHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode, hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage, nToPage, nMinPage, nMaxPage, nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPSETUPHOOKPROC lpfnSetupHook;
  LPCSTR lpPrintTemplateName, lpSetupTemplateName;
  HGLOBAL hPrintTemplate, hSetupTemplate;
};
using PRINTDLG = PRINTDLGA;
// The size the suite's callers set in lStructSize (the 32-bit layout).
constexpr DWORD kPrintDlgSize32 = 66;

struct DEVNAMES {
  WORD wDriverOffset, wDeviceOffset, wOutputOffset, wDefault;
};
constexpr WORD DN_DEFAULTPRN = 0x0001;

constexpr DWORD PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4,
                PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10, PD_PRINTTOFILE = 0x20, PD_PRINTSETUP = 0x40,
                PD_NOWARNING = 0x80, PD_RETURNDC = 0x100, PD_RETURNIC = 0x200, PD_RETURNDEFAULT = 0x400,
                PD_SHOWHELP = 0x800, PD_ENABLEPRINTHOOK = 0x1000, PD_ENABLESETUPHOOK = 0x2000,
                PD_ENABLEPRINTTEMPLATE = 0x4000, PD_ENABLESETUPTEMPLATE = 0x8000,
                PD_USEDEVMODECOPIES = 0x40000, PD_DISABLEPRINTTOFILE = 0x80000, PD_HIDEPRINTTOFILE = 0x100000;
// The common CDERR_ codes and CommDlgExtendedError are dlg.h's, shared with
// the Open/Save dialogs.
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009, PDERR_RETDEFFAILURE = 0x1003, PDERR_CREATEICFAILURE = 0x100A,
                PDERR_PRINTERNOTFOUND = 0x100B;

KOV_EXPORT BOOL PrintDlgA(PRINTDLGA* pd);
#define PrintDlg PrintDlgA

namespace kovplat {

// What the user does in a print dialog. Fields left at 0 or empty keep what
// the dialog shows.
struct PrintChoice {
  bool ok = true;              // false: Cancel
  std::string device;          // the printer picked from the list
  int copies = 0;
  int from = 0, to = 0;        // a page range (PD_PAGENUMS)
  int orientation = 0;         // DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE (setup)
  short paper = 0;             // a DMPAPER_ size of the printer (setup)
  bool to_file = false;        // "Print to file" checked
  std::vector<WORD> commands;  // control ids clicked before OK/Cancel; the hooks see them
};
// Queue a choice for the next print dialog (first in, first out).
void print_dialog_push_choice(PrintChoice c);
void print_dialog_clear_choices();
// Sets the extended error that CommDlgExtendedError reports.
void set_commdlg_error(DWORD err);

}  // namespace kovplat
