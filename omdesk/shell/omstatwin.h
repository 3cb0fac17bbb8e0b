// The call status window's dialog (templates 5001-5004, WN_vpstat) over the
// record of its lines (OM_statwin): create and close, placement, the repaint
// of changed lines, the poll that reports a button press once, a text on the
// current line, the logo and the button change, a data transfer's progress.
#pragma once

#include "omshell.h"

#define VP_SHOWPOLLONLY 4702   // VP_statshow: poll, show nothing
#define VP_STATCANCEL 4628     // KOVLANG "Cancel"

// 1 once a press was reported to a waiting caller; the polls then report
// nothing more until the window is created again (the fax code clears it).
extern SHORT VP_userabort;
// The button pressed and not yet reported: 0 none, 1 Cancel or Handset, 2 S.Phone.
extern SHORT VP_statflag;
// The logo picture shown (VPSTATLOGO<n>) and whether the second button was
// turned into Cancel.
extern SHORT VP_statlogo;
extern SHORT VP_statonebutton;
// The progress update mode kept by VP_statsettimer.
extern SHORT VP_statupdatemode;

// The window, 0 while there is none.
HWND VP_statwindow(void);
// IsDialogMessage for the window (false when there is none).
bool VP_statdialogmessage(MSG* msg);
INT_PTR WN_vpstat(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Mode 1 template 5001 (Welcome), 2 and 5 template 5002, 3 template 5003
// (Handset and S.Phone), others 5004; centred below mode 2, else at the
// screen's lower right corner. 13071 when it cannot be created.

ULERROR VP_statcreate(HULINFO ctx, SHORT mode);
ULERROR VP_statclose(HULINFO ctx);
// Pumps the pending messages; a press not yet reported gives 13000 (Cancel,
// Handset) or 47108 (S.Phone) once, with "User Cancel" on the current line.
ULERROR VP_checkabort(HULINFO ctx);
// Text on the current status line (unless id is 4702), then the poll.
ULERROR VP_statshow(HULINFO ctx, SHORT id, const char* text);
ULERROR VP_statsetlogo(HULINFO ctx, SHORT n);
ULERROR VP_statchangebutton(HULINFO ctx);
// Sets the window's lines that differ from what it shows.
ULERROR VP_statrefresh(HULINFO ctx, HWND dialog);
// At the lower right corner, less STATWINDOWXOFF/STATWINDOWYOFF.
ULERROR VP_cornerwindow(HULINFO ctx, HWND window);
ULERROR VP_statsettimer(HULINFO ctx, SHORT mode);
ULERROR VP_statkilltimer(HULINFO ctx);
// The file name, byte counts, elapsed time and rate of a data transfer on
// the lines from the current one (OM_global's xfer fields keep what is shown).
ULERROR DC_keyafilename(HULINFO ctx, const char* name, LONG size, LONG done);
