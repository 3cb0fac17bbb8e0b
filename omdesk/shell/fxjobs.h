// Fax work of the line: one queued fax job sent and its outcome recorded in
// the queue with the retry policy, and the call timer's look at the outgoing
// queue. The fax sent or received on a call that is already connected is
// call processing's (fxmanual.h).
#pragma once

#include "kovvq.h"

// ORM_RECVNOTIFY and ORM_BATCHDONE, to every window of the suite: ormmsg.h.

// Line items of the manual send; a received fax adds 1 to its mailbox's fax count (KOVBD change item).
#define FX_ITEMPAGES 5212
#define FX_ITEMFILE 5213
#define FX_ITEMNEWFAX 5222

ULERROR FX_processbatch(HULINFO ctx, QUEUEREC* rec);
ULERROR FX_resubmit(HULINFO ctx, SHORT error, SHORT* retry);
// The current queue record, taken by this line, back to the queue when rc
// ended its run for a reason that is not the far end's (the modem gone from
// under the port, the program ending on a second signal); 0 also when it
// stays as it is.
ULERROR FX_putbackcutoff(HULINFO ctx, ULERROR rc);
// The current queue record, taken by this line, whose run never began: rc
// stopped the steps before the dial (the modem's set-up, the status window,
// the poll). The job goes back to the queue as a job cut off does, unless
// rc ends it for good (the user's cancel, the suite's own failures): then
// it ends with rc. Never left taken.
ULERROR FX_putbacknotrun(HULINFO ctx, ULERROR rc);
ULERROR FX_sentok(HULINFO ctx);
// At start: removes the pages that an attempt killed before it ended had
// rendered from its texts (listed in its line's note in TEMP), and the note.
ULERROR FX_removekilledpages(HULINFO ctx);
ULERROR FX_triggerqueue(void);
ULERROR OM_ManualFaxInit(HULINFO ctx);
ULERROR FX_deletesentfiles(HULINFO ctx, BATCHINFO* job);
ULERROR FX_batchhook(HULINFO ctx);

// The one place where a job meets the fax session: the send with dialling.
// Tests put their own session here; a null pointer restores the modem's
// session by the fax class. Returns the previous session.
typedef ULERROR (*FXSENDSESSION)(HULINFO ctx, BATCHINFO* job);
FXSENDSESSION FX_setsendsession(FXSENDSESSION session);
