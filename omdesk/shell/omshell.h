// What the layers below need of OMDESK's main program shell: the settings
// record OM_global (omglobal.h), the abort poll of every modem wait, and the
// call status window with its status lines, which the shell registers with
// the modem layer at start-up (OM_registershell).
#pragma once

#include "kovul.h"
#include "cmhooks.h"
#include "omglobal.h"

// The one record while the settings are open (OM_globalopen to OM_globalclose).
extern OMGLOBAL* pOM_global;

// Status texts: KOVLANG strings 810-834, text n is 810 + n.
#define OM_STATUSTEXTS 25
#define OM_STATUSTEXTLEN 40
#define OM_STATUSFIRST 810
#define OM_STATUSLINES 5
#define OM_USERCANCEL 4704        // KOVLANG "User Cancel"

// The abort poll of every modem wait (mode: the progress mode, 0 none).
ULERROR CM_keyabortcheck(HULINFO ctx, SHORT mode);
// The user's abort asked from outside the window (a second signal while a
// close waits for the line): the next abort poll answers it as Cancel. Safe
// to call from any thread.
void OM_askabort(void);
// 1 once OM_askabort was called: the program is ending and what the abort
// cut off was not the far end's doing (a job it cut off goes back to the
// queue).
SHORT OM_abortasked(void);

// The call status window.
ULERROR VP_statopen(HULINFO ctx, SHORT mode);
ULERROR VP_statdone(HULINFO ctx);
ULERROR VP_statline(HULINFO ctx, SHORT line, const char* text);

// The call status window as the shell keeps it. The buttons are pressed with
// VP_statpress (the window's button handlers, and tests, call it).
typedef struct OMSTATWIN {
  SHORT loaded;                                        // status texts loaded, window open
  SHORT layout;
  char texts[OM_STATUSTEXTS][OM_STATUSTEXTLEN + 1];
  char lines[OM_STATUSLINES][80];
  char progress[80];                                   // the line the abort poll shows
  SHORT pressed;                                       // 0 none, 1 Cancel, 2 second button
} OMSTATWIN;
// The status window's state as call processing knows it.
typedef OMSTATWIN VPSTATINFO;

extern OMSTATWIN OM_statwin;

// 1: Cancel, 2: the second button.
void VP_statpress(SHORT button);

// Called at every abort poll that reaches the window's buttons (mode as
// given); a test uses it to press a button at a chosen moment.
typedef void (*OMPOLLHOOK)(SHORT mode);
OMPOLLHOOK OM_setpollhook(OMPOLLHOOK hook);

// Registers the shell's services with the layers below (the abort poll and
// the status window with the modem layer, after the device layer's own) and
// copies the modem layer's settings.
void OM_registershell(void);
// Copies the modem layer's settings (CMSETTINGS) from OM_global: after the
// settings are loaded and at every line-timer tick.
void OM_commsettings(void);

// Set to 1 by the main window (and by the media dialogs) when MM_MCINOTIFY,
// MM_WOM_DONE or MM_WIM_DATA arrives; the local play and record routines
// wait on the wave flags and clear them, the CD play on mciDone.
extern SHORT mciDone, waveOutDone, waveInData;
