// The work records of the voice engine that the fax jobs fill (the current
// queue record, the receive-log record and the call work record) and the
// shell's hook after a job's queue status changed.
#pragma once

#include "kovvq.h"

// The call work record: what the engine knows of the job on the line.
typedef struct OMCALLWORK {
  SHORT retry;          // retries made of the current job
  char reqid[9];        // request id of the current job (8 characters)
  char subject[80];     // its subject (79 characters)
} OMCALLWORK;

extern QUEUEREC OM_queuerec;    // the current queue record
extern RLOGREC OM_rlogrec;      // the receive-log work record
extern OMCALLWORK OM_callwork;  // the call work record

// Called after a fax job's queue status changed; nothing to do here.
ULERROR ORM_queuechanged(HULINFO ctx, QUEUEREC* rec);
