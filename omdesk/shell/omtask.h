// The companion programs the shell starts, readies, pauses and closes: the
// fax program (task 0) and the fax viewer (task 1).
#pragma once

#include "ormshell.h"

#define ORMERR_NOPROGRAM 5830
#define ORMERR_EXECBASE 5860
#define ORMERR_NOTREADY 5890
#define ORM_READYMS 20000

ULERROR ORM_starttask(HULINFO ctx, SHORT task, SHORT show, SHORT wait);
ULERROR ORM_endtask(HULINFO ctx, SHORT task);
BOOL ORM_checklineidle(HULINFO ctx, LONG line);
ULERROR ORM_waittaskready(HULINFO ctx, LONG key);
ULERROR ORM_suspendtask(HULINFO ctx, SHORT task);
ULERROR ORM_resumetask(HULINFO ctx, SHORT task);
ULERROR ORM_startviewer(HULINFO ctx, SHORT show);
