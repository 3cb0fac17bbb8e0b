// The companion programs the shell starts, readies, pauses and closes: the
// fax program (task 0) and the fax viewer (task 1); and the user's data
// communication program, run with the line released.
#pragma once

#include "ormshell.h"

#define ORMERR_NOPROGRAM 5830
#define ORMERR_EXECBASE 5860
#define ORMERR_NOTREADY 5890
#define ORM_READYMS 20000
// The companion fax program's own report of a failed start (item 5207).
#define ORM_TASKFAILED 4
#define ORM_TASKSTOPPED 3

ULERROR ORM_starttask(HULINFO ctx, SHORT task, SHORT show, SHORT wait);
ULERROR ORM_endtask(HULINFO ctx, SHORT task);
BOOL ORM_checklineidle(HULINFO ctx, LONG line);
BOOL ORM_checktaskidle(HULINFO ctx);
ULERROR ORM_waittaskready(HULINFO ctx, LONG key);
ULERROR ORM_waittaskwindow(HULINFO ctx, LONG programId, HWND* window);
ULERROR ORM_suspendtask(HULINFO ctx, SHORT task);
ULERROR ORM_resumetask(HULINFO ctx, SHORT task);
ULERROR ORM_startviewer(HULINFO ctx, SHORT show);
HWND ORM_waitforviewer(HULINFO ctx);
ULERROR ORM_focusmain(HULINFO ctx);
ULERROR ORM_runcommprogram(HULINFO ctx);
ULERROR ORM_idlehook(HULINFO ctx);
ULERROR ORM_endtaskhook(HULINFO ctx);
ULERROR ORM_commhook(HULINFO ctx);

// The Start Communication Program dialog: fills path (80 characters) and
// sets *cancelled. Until the views library provides it, the shell's table
// of missing entries answers; tests put their own choice in.
typedef ULERROR (*ORM_COMMDIALOG)(HULINFO ctx, HWND owner, char* path, SHORT* cancelled);
void ORM_setcommdialog(ORM_COMMDIALOG dialog);

// The poll-hold flag of the main window (its timer skips the poll while set).
extern SHORT menuOpen;
