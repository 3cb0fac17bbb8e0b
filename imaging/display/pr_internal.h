// Printing's library-wide state (one per process: the current printer, the
// "Printing" dialog, the print dialog description, the scale of the page
// being printed) and the helpers the printing files share.
#pragma once

#include "pr_print.h"

#include <string>

namespace pr {

// KOVLANG texts of printing.
constexpr UINT kTextPage = 3005;      // " Page "
constexpr UINT kTextFilePort = 3040;  // "FILE:"
constexpr UINT kTextDone = 3041;      // "% done"
constexpr UINT kKeyBanding = 3042, kKeyFit = 3043, kKeyPrinter = 3044;
constexpr UINT kDialogPrinting = 30002;
constexpr int kItemMeter = 118, kItemFile = 119, kItemPrinter = 120;
constexpr const char* kFaxPrinter = "KOV-Printer";
constexpr SHORT kPrintSetup = 1;

struct State {
  char printer[80] = "";       // the current printer: device,driver,port
  bool followdefault = false;  // the Windows default printer is followed
  char display[80] = "";       // device part shown in the "Printing" dialog
  bool tofile = false;         // "Print to file" was checked
  bool aborted = false;
  HWND dialog = 0;             // the "Printing" dialog
  HULINFO ctx = 0;             // context in use by the dialog and the hooks
  char done[40] = "";          // the "% done" text, loaded once
  LONG hskip = 0;              // source pixels left out at each side
  LONG topskip = 0;            // source lines left out at the top
  // The print dialogs.
  SHORT fitcopy = 0;
  ULERROR cancelrecord = 0;
  bool dlgused = false;        // the print dialog ran since printing was opened
  HGLOBAL devmode = 0, devnames = 0;
  HDC dlgdc = 0;               // the printer context the dialog handed over
  bool havedesc = false;       // the print dialog description exists
};
State& state();

// The blocks of slots 8 and 9 (null when printing is not open).
PRPREF* prefs(HULINFO ctx);
PRSTATE* pstate(HULINFO ctx);

// A KOVLANG string into out (80 bytes).
ULERROR lang(HULINFO ctx, UINT id, char* out);
// Maps a failed printing call (result 0 or below) to an error number;
// results of 1 or more are success.
ULERROR checkprinter(HULINFO ctx, int result);
// The library's progress call: WM_USER with the percentage to the dialog.
void progress(int percent);
// The dialog's title and texts for a file (page 0: no page number).
void dialogtexts(HULINFO ctx, const char* file, int page);

// Printer strings.
ULERROR splitdevice(char* text, char** device, char** driver, char** port);
std::string windowsdefault();
bool isfaxprinter(const char* name);
// The printer context for a job (the dialog's or a new one) and its raster
// mode; 0 when there is none.
HDC jobprinter(HULINFO ctx, SHORT* rastermode);
// Forgets (and deletes unless used) the context the dialog handed over.
void dropdialogdc(bool deleted_by_job);
void releasedialog();

// Page files: the scale set-up and the two printing methods.
ULERROR scalesetup(HULINFO ctx, PRSTATE* st, const char* name, SHORT fit);
ULERROR printpage(HULINFO ctx, PRSTATE* st, const char* name);
ULERROR printbands(HULINFO ctx, HDC job, PRSTATE* st, const char* name);
ULERROR printtext(HULINFO ctx, PRSTATE* st, const char* name);

}  // namespace pr
