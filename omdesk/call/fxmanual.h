// Fax on a call that is already connected: the manual send of a document's
// pages, the receive of an answered fax call with its fax receive log entry.
#pragma once

#include "fxjobs.h"

ULERROR OM_ManualSendFax(HULINFO ctx, const char* filename, SHORT pages);
ULERROR FX_manualsend(HULINFO ctx, SHORT line);
ULERROR FX_sendfax(HULINFO ctx, const char (*pages)[80], SHORT count);
ULERROR FX_manualrecv(HULINFO ctx, SHORT showstatus, SHORT mailbox);
ULERROR FX_saverecvlog(HULINFO ctx, RLOGREC* rec, SHORT mailbox);
ULERROR OM_ManaulRecvFax(HULINFO ctx);

// The one place where a call meets the receive session. Tests put their own
// session here; a null pointer restores the modem's session by the fax
// class. Returns the previous session.
typedef ULERROR (*FXRECVSESSION)(HULINFO ctx, const char* filename, SHORT* pages);
FXRECVSESSION FX_setrecvsession(FXRECVSESSION session);
