// The voice engine's work records and the queue-changed hook.
#include "omwork.h"

QUEUEREC OM_queuerec = {};
RLOGREC OM_rlogrec = {};
OMCALLWORK OM_callwork = {};

// The shell's hook after a job's queue status changed: it has no effect.
ULERROR ORM_queuechanged(HULINFO, QUEUEREC*) { return 0; }
