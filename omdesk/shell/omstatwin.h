// The rest of the call status window's operations, on the window kept as a
// record (OM_statwin): create and close, the poll that reports a button
// press once, a text on the current line, the logo and the button change.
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

ULERROR VP_statcreate(HULINFO ctx, SHORT mode);
ULERROR VP_statclose(HULINFO ctx);
// Pumps the pending messages; a press not yet reported gives 13000 (Cancel,
// Handset) or 47108 (S.Phone) once, with "User Cancel" on the current line.
ULERROR VP_checkabort(HULINFO ctx);
// Text on the current status line (unless id is 4702), then the poll.
ULERROR VP_statshow(HULINFO ctx, SHORT id, const char* text);
ULERROR VP_statsetlogo(HULINFO ctx, SHORT n);
ULERROR VP_statchangebutton(HULINFO ctx);
