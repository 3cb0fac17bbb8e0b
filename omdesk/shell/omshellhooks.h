// The shell's small named routines (om_hooks.cpp, om_comm.cpp, om_prefs.cpp,
// om_wndproc.cpp): the instance count, the ask-end dialog, the voice
// engine's memory, the folder check, and the extension points that the
// start, the tick, the poll, the preferences and the close run. The
// extension points do nothing and answer 0.
#pragma once

#include "ormshell.h"

// The ask-end dialog's template: OK, Cancel, check box 101 and the framed
// item 20.
#define ORM_ASKENDDIALOG 5010

// Instances counted in the shared block "KOVBDDATA"; 900 without it.
ULERROR ORM_instancecount(SHORT* count);
// Asks whether to end: *answer 1 OK, 0 Cancel; 13071 without the dialog.
ULERROR ORM_askend(HULINFO ctx, SHORT* answer);
INT_PTR WN_ormaskend(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Work refused while the manager is busy: a document hand-over is kept for
// the next idle tick; anything else is dropped.
void ORM_savepending(UINT msg, WPARAM wp, LPARAM lp);
void ORM_restorefocus(HWND window);

// The voice engine's memory and libraries.
ULERROR ORM_openengine(HULINFO ctx);
ULERROR ORM_closeengine(HULINFO ctx);
ULERROR ORM_allocvoicebuffers(HULINFO ctx);
// The engine's text area (40 bytes, at most 39 characters) and its word.
ULERROR ORM_getenginetext(HULINFO ctx, char* text, WORD* word);
// The minimised main window's caption: the voice, fax and data counts
// ("3,1,0  recv'd"); nothing while it is shown normally.
ULERROR ORM_seticontitle(HULINFO ctx);
// The port or modem failure that led to the configuration dialog at start
// (0 none): a start the owner then cancelled still names its cause.
extern ULERROR ORM_modemfailure;
// What the start step under way looks for, named on standard error when the
// start fails: a text, or the modem on a port (its device and where that is
// set).
void ORM_lookingfor(const char* what);
void ORM_lookingforport(SHORT port);
// The line's port setting as read (the text of COMPORT and where it was
// read), and the port taken from it: the port's message names them.
void ORM_portsetting(const char* value, const char* where, SHORT port);
// The line's modem went away (rc: what the tick reported) or, with 0, came
// back: said once on standard error, naming the port's device; back, the
// status line shows "Ready" again.
void ORM_tellmodem(HULINFO ctx, ULERROR rc);
// A device answers again on the lost modem's port but cannot take the line
// (rc: what setting it up failed with): said once, as the start says a
// modem's failure; the line keeps looking.
void ORM_tellmodemrefused(HULINFO ctx, ULERROR rc);
// House cleaning at start: the queue and receive log, then the voice log.
ULERROR ORM_cleanlogs(HULINFO ctx);

// *one = 1 when the working folder holds exactly one document; otherwise
// the folder hook runs and the command ends.
ULERROR ORM_checkfolder(HULINFO ctx, SHORT* one);
// Ends the last companion program when it was started.
ULERROR ORM_endlasttask(HULINFO ctx);
// A debugging aid: asks for a file and its new name, and renames it.
ULERROR ORM_debugrename(HULINFO ctx);

// One private-profile write; 5620 when it fails.
ULERROR ORM_writeprofile(HULINFO ctx, const char* section, const char* key, const char* value, const char* file);
// A KOVLANG question: *answer 0 Yes, 1 No, 2 not asked.
ULERROR ORM_askyesno(HULINFO ctx, UINT number, WORD* answer);
ULERROR ORM_getplacement(HULINFO ctx, PARMBLOCK* block);
// The label of a button without a KOVLANG label: empty.
ULERROR ORM_buttonlabel(HULINFO ctx, SHORT index, char* label);

// Extension points.
ULERROR ORM_closehook(HULINFO ctx);
ULERROR ORM_pollhook(HULINFO ctx);
ULERROR ORM_tickhook(HULINFO ctx);
ULERROR ORM_userhook(HULINFO ctx);
ULERROR ORM_voicehook(HULINFO ctx);
ULERROR ORM_enginehook(HULINFO ctx);
ULERROR VP_startengine(HULINFO ctx);
ULERROR ORM_folderhook(HULINFO ctx);
ULERROR ORM_libclosehook(HULINFO ctx);
ULERROR ORM_defaultshook(HULINFO ctx, PARMBLOCK* block);
ULERROR ORM_defhook(HULINFO ctx);
ULERROR ORM_savehook(HULINFO ctx, const char* ini);
ULERROR ORM_prologhook(HULINFO ctx);
