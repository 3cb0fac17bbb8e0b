// What the fax jobs and the queue need of call processing: the queue step
// of the call timer and the notice after a message was stored.
#pragma once

#include "kovvq.h"

// Message kinds of VP_notifymessage.
#define VP_KINDFAX 2

// The listening windows of the suite find one another by this class value.
#define ORM_CLASSID 0x10000L

// Voice settings that voice processing reads when it opens: the modem's
// silence level and duration (-1 when not read) and the event codes the
// play and record engines ignore after a DLE (at most 19 characters each).
typedef struct VPVOICEPARM {
  SHORT SILENCELEVEL;
  SHORT SILENCEDURATION;
  char DETECTPLAYMASK[20];
  char DETECTRECORDMASK[20];
} VPVOICEPARM;

extern VPVOICEPARM VP_voiceparm;

// The queue step: the line's next due job into the current queue record,
ULERROR VP_processbatch(HULINFO ctx, QUEUEREC* rec);
// After a message was stored (kind 2: a fax).
ULERROR VP_notifymessage(HULINFO ctx, const char* filename, SHORT count, SHORT kind);
