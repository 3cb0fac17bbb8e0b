// The voice engine's work records and the queue-changed hook.
#include "omwork.h"
#include "ormshell.h"

QUEUEREC OM_queuerec = {};
RLOGREC OM_rlogrec = {};
OMCALLWORK OM_callwork = {};

// The shell's hook after a job's queue status changed: the open view (the
// queue window) is told, so that it shows the job's new status; a retry or a
// failure writes nothing else that would reach it.
ULERROR ORM_queuechanged(HULINFO, QUEUEREC*) {
  if (ORM.hDlgModeless && IsWindow(ORM.hDlgModeless)) PostMessage(ORM.hDlgModeless, ORM_QUEUECHANGED, 0, 0);
  return 0;
}
