// The dial-out batch of an SDK application (queue job type 60) and the
// completion shared by the voice-side job types the queue step finishes.
#include "vpjob.h"

#include <cstdio>

#include "cmmodem.h"
#include "vpdispatch.h"
#include "vpsdk.h"

ULERROR VP_processdialoutbatch(HULINFO ctx, QUEUEREC* rec) {
  char number[VP_JOBTEXT] = {};
  ULERROR rc = VP_readdialoutjob(ctx, rec->jobfile, number);
  if (rc) {
    UL_errmsg(ctx, "VP_processdialoutbatch", rc);
    return rc;
  }
  std::snprintf(rec->faxnumber, sizeof rec->faxnumber, "%.50s", number);
  rec->totalpages = 1;
  rec->doccount = 0;
  rc = VP_devresetvoice(ctx);
  if (!rc) rc = VP_devdial(ctx, 1, number);
  if (!rc) rc = VP_processsdk(ctx);
  if (rc) UL_errmsg(ctx, "VP_processdialoutbatch", rc);
  // The application's call ends here: the line goes back on hook.
  CM_hangup(ctx);
  VP_devresetvoice(ctx);
  return rc;
}

ULERROR VP_completejob(HULINFO ctx, QUEUEREC* rec, ULERROR error) {
  if (error) {
    SHORT again = 0;
    const ULERROR rc = VP_resubmit(ctx, error, &again, 0, 0, rec);
    return rc ? rc : error;
  }
  const ULERROR rc = VP_sentok(ctx, rec);
  if (rc) return rc;
  char path[UL_PATHSIZE] = {};
  std::snprintf(path, sizeof path, "%s", rec->jobfile);
  if (UL_makeabsolute(ctx, path) == 0) UL_remove(path);
  return 0;
}
