// The voice engine's work records and the queue-changed hook.
#include "omwork.h"

QUEUEREC OM_queuerec = {};
RLOGREC OM_rlogrec = {};
OMCALLWORK OM_callwork = {};

ULERROR ORM_queuechanged(HULINFO, QUEUEREC*) { return 0; }
