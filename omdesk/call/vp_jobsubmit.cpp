// Voice-side jobs handed to the dial-out queue: a written job file becomes
// a queue record, and a finished pager job leaves the queue with its file.
#include "vpjob.h"

#include <cstdio>

#include "fxjobs.h"

namespace {

constexpr const char* kForwardSender = "OMDESK Voice Forward";
constexpr const char* kForwardTo = "Destination Name";

ULERROR queue_job(HULINFO ctx, SHORT jobtype, const char* jobfile, const char* number,
                  const char* from, const char* to) {
  BATCHREC b{};
  b.jobtype = jobtype;
  b.status = 'Q';
  UL_tmgetstruct(&b.schedtime);
  std::snprintf(b.jobfile, sizeof b.jobfile, "%s", jobfile);
  std::snprintf(b.faxnumber, sizeof b.faxnumber, "%.50s", number);
  std::snprintf(b.from, sizeof b.from, "%s", from);
  std::snprintf(b.to, sizeof b.to, "%s", to);
  LONG recnum = 0;
  ULERROR rc = FQ_submitrecord(ctx, &b, &recnum);
  // A job file that no record names would only lie about on disk.
  if (rc) {
    UL_remove(jobfile);
    return rc;
  }
  UL_errdebuglong(ctx, "recnum = ", recnum);
  rc = FX_triggerqueue();
  UL_errdebug(ctx, "After startaction");
  return rc;
}

}  // namespace

ULERROR VP_submitpager(HULINFO ctx, const char* number, const char* text) {
  char jobfile[UL_PATHSIZE] = {};
  ULERROR rc = VP_writepagerjob(ctx, number, text, jobfile);
  if (!rc) rc = queue_job(ctx, VQ_JOB_PAGER, jobfile, number, "", "");
  if (rc) UL_errmsg(ctx, "VP_submitpager", rc);
  return rc;
}

ULERROR VP_submitvoiceforward(HULINFO ctx, const VPVOICEJOB* job) {
  char jobfile[UL_PATHSIZE] = {};
  ULERROR rc = VP_writevoicejob(ctx, job, jobfile);
  if (!rc) rc = queue_job(ctx, VQ_JOB_VOICECONFIRM, jobfile, job->number, kForwardSender, kForwardTo);
  if (rc) UL_errmsg(ctx, "VP_submitvoiceforward", rc);
  return rc;
}

namespace {

// Rewrites the record and, when that worked, deletes the job file.
ULERROR rewrite_and_remove(HULINFO ctx, QUEUEREC* rec, const char* label) {
  const ULERROR rc = FQ_queuechangestatus(ctx, rec);
  if (rc) {
    UL_errmsg(ctx, label, rc);
    return rc;
  }
  char path[UL_PATHSIZE] = {};
  std::snprintf(path, sizeof path, "%s", rec->jobfile);
  if (UL_makeabsolute(ctx, path) == 0) UL_remove(path);
  return 0;
}

}  // namespace

ULERROR VP_cleanpagerqueue(HULINFO ctx, QUEUEREC* rec) {
  UL_errdebug(ctx, "VP_cleanpagerqueue called");
  rec->status = VQ_DELETED;
  return rewrite_and_remove(ctx, rec, "VP_cleanpagerqueue");
}

ULERROR VP_endpagerjob(HULINFO ctx, QUEUEREC* rec, ULERROR error) {
  if (!error) return VP_cleanpagerqueue(ctx, rec);
  rec->status = VQ_FAILED;
  rec->condcode = error;
  return rewrite_and_remove(ctx, rec, "VP_endpagerjob");
}

ULERROR VP_queuejobfile(HULINFO ctx, SHORT jobtype, const char* jobfile, const char* number, const char* from,
                        const char* to) {
  return queue_job(ctx, jobtype, jobfile, number, from, to);
}
