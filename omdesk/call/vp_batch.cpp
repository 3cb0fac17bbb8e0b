// The queue step of the call timer: the least of call processing that the
// fax jobs run on.
#include "vpcall.h"
#include "fxjobs.h"
#include "vpvoicesvc.h"


VPVOICEPARM VP_voiceparm = {-1, -1, "", ""};

namespace {

// Job types 20 and 80 have batch dispatchers of their own on the voice side.
constexpr SHORT kJobBatch20 = 20;
constexpr SHORT kJobBatch80 = 80;

// The processors of these job types belong to the voice side of call
// processing, which is not built. Such a job ends failed with the "not built"
// error: a pager notice marked sent would be lost without a word.
ULERROR fail_unbuilt(HULINFO ctx, QUEUEREC* rec) {
  UL_errdebugint(ctx, "no processor for job type ", rec->jobtype);
  rec->status = VQ_FAILED;
  rec->condcode = ULERR_NOTBUILT;
  ULERROR rc = FQ_queuechangestatus(ctx, rec);
  return rc ? rc : ULERR_NOTBUILT;
}

}  // namespace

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
  switch (rec->jobtype) {
    case VQ_JOB_VOICECONFIRM: return VP_runvoiceforward(ctx, rec);
    case VQ_JOB_PAGER:
    case VQ_JOB_DIALOUT:
    case kJobBatch20:
    case kJobBatch80:
      return fail_unbuilt(ctx, rec);
    default:
      return FX_processbatch(ctx, rec);
  }
}
