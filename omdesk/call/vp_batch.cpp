// The queue step of the call timer: the least of call processing that the
// fax jobs run on.
#include "vpcall.h"
#include "fxjobs.h"
#include "vpjob.h"
#include "vpvoicesvc.h"



namespace {

// Job types 20 and 80 are empty jobs: they succeed at once.
constexpr SHORT kJobBatch20 = 20;
constexpr SHORT kJobBatch80 = 80;

}  // namespace

ULERROR VP_processbatch80(HULINFO, QUEUEREC*) { return 0; }
ULERROR VP_processbatch20(HULINFO, QUEUEREC*) { return 0; }

ULERROR VP_takenextjob(HULINFO ctx, QUEUEREC* rec, SHORT* found) {
  *found = 0;
  if (rec == nullptr) return ULERR_OPTION;
  SHORT line = 0;
  UL_getparm(ctx, ULPARM_LINE, &line);
  return FQ_boardqueuegetnext(ctx, rec, line, 0, found);
}

ULERROR VP_processbatch(HULINFO ctx, QUEUEREC* rec) {
  SHORT found = 0;
  ULERROR rc = VP_takenextjob(ctx, rec, &found);
  if (rc || !found) return rc;
  return VP_runjob(ctx, rec);
}

ULERROR VP_runjob(HULINFO ctx, QUEUEREC* rec) {
  // The retries made are counted in their own field, so the maximum is left
  // as submission wrote it (a negative maximum means the DIALRETRY setting).
  UL_errdebugint(ctx, "queue priority = ", rec->jobtype);
  // The voice-side records get this job's duration, not the last fax's.
  VP_jobbegin();
  switch (rec->jobtype) {
    case VQ_JOB_PAGER: return VP_processpager(ctx, rec);
    case VQ_JOB_VOICECONFIRM: return VP_runvoiceforward(ctx, rec);
    case VQ_JOB_DIALOUT: return VP_completejob(ctx, rec, VP_processdialoutbatch(ctx, rec));
    // Type 80 is completed like 20: left in I it would stay there for good.
    case kJobBatch20: return VP_completejob(ctx, rec, VP_processbatch20(ctx, rec));
    case kJobBatch80: return VP_completejob(ctx, rec, VP_processbatch80(ctx, rec));
    default:
      return FX_processbatch(ctx, rec);
  }
}
