// Fax work of the line: one queued fax job sent and its outcome recorded in
// the queue with the retry policy, a fax sent or received on a call that is
// already connected, the fax receive log entry of a received fax, and the
// call timer's look at the outgoing queue.
#pragma once

#include "kovvq.h"

// Messages to every window of the suite.
#define ORM_RECVNOTIFY 0x6FFE
#define ORM_BATCHDONE 0x6FFF

// Line items of the manual send and the mailbox's new-fax flag.
#define FX_ITEMPAGES 5212
#define FX_ITEMFILE 5213
#define FX_ITEMNEWFAX 5222

ULERROR FX_processbatch(HULINFO ctx, QUEUEREC* rec);
ULERROR FX_resubmit(HULINFO ctx, SHORT error, SHORT* retry);
ULERROR FX_sentok(HULINFO ctx);
ULERROR FX_triggerqueue(void);
ULERROR OM_ManualSendFax(HULINFO ctx, const char* filename, SHORT pages);
ULERROR FX_manualsend(HULINFO ctx, SHORT line);
ULERROR FX_sendfax(HULINFO ctx, const char (*pages)[80], SHORT count);
ULERROR FX_manualrecv(HULINFO ctx, SHORT showstatus, SHORT mailbox);
ULERROR FX_saverecvlog(HULINFO ctx, RLOGREC* rec, SHORT mailbox);
ULERROR OM_ManaulRecvFax(HULINFO ctx);
ULERROR OM_ManualFaxInit(HULINFO ctx);
ULERROR FX_deletesentfiles(HULINFO ctx, BATCHINFO* job);
ULERROR FX_batchhook(HULINFO ctx);

// The one place where a job meets the fax sessions: the send with dialling
// and the receive on an answered call. Tests put their own sessions here; a
// null pointer restores the modem's sessions by the fax class. Each setter
// returns the previous session.
typedef ULERROR (*FXSENDSESSION)(HULINFO ctx, BATCHINFO* job);
typedef ULERROR (*FXRECVSESSION)(HULINFO ctx, const char* filename, SHORT* pages);
FXSENDSESSION FX_setsendsession(FXSENDSESSION session);
FXRECVSESSION FX_setrecvsession(FXRECVSESSION session);
