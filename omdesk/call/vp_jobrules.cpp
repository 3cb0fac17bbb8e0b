// Small rules of the voice-side jobs: the pager text, the dialling rule and
// the fax-number entry of a caller, and how a voice-side queue record is
// completed (sent, retried or failed) with this job's duration and line.
#include "vpjob.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "omshell.h"

namespace {

DWORD g_jobstart = 0;

LONG clamp(LONG v, LONG top) { return v > top ? top : (v < 1 ? 0 : v); }

// This job's line and seconds since VP_jobbegin. A voice-side job has no
// fax station, so the remote id of whatever fax ran last must not stay.
void stamp_job(HULINFO ctx, QUEUEREC* rec) {
  SHORT line = 0;
  UL_getparm(ctx, ULPARM_LINE, &line);
  rec->board = line > 0 ? line : 1;
  rec->duration = static_cast<SHORT>((GetTickCount() - g_jobstart) / 1000);
  std::memset(rec->remoteid, 0, sizeof rec->remoteid);
}

}  // namespace

void VP_pagertext(const char* prefix, const char* separator, const char* suffix, LONG mailbox,
                  LONG voice, LONG fax, LONG data, char* out) {
  std::snprintf(out, VP_JOBTEXT, "%s%03ld%s%02ld%s%02ld%s%02ld%s", prefix,
                static_cast<long>(clamp(mailbox, 999)), separator,
                static_cast<long>(clamp(voice, 99)), separator,
                static_cast<long>(clamp(fax, 99)), separator,
                static_cast<long>(clamp(data, 99)), suffix);
}

ULERROR VP_applydialprefix(HULINFO, char* out, const char* in) {
  if (in == nullptr || !in[0]) return ULERR_SYSTEM;
  const char* search = OM_global.SEARCHPREFIX;
  const size_t n = std::strlen(search);
  if (n == 0) std::snprintf(out, VP_JOBTEXT, "%s", in);
  else if (std::strncmp(in, search, n) == 0) std::snprintf(out, VP_JOBTEXT, "%s", in + n);
  else std::snprintf(out, VP_JOBTEXT, "%s%s", OM_global.ADDPREFIX, in);
  return 0;
}

SHORT VP_faxentryok(const char* entry, SHORT mindigits, SHORT maxdigits, char* out) {
  const char* hash = entry ? std::strchr(entry, '#') : nullptr;
  if (hash == nullptr) return 0;
  const long n = hash - entry;
  if (n == 0 || n < mindigits || n > maxdigits || n >= VP_JOBTEXT) return 0;
  for (long i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(entry[i]))) return 0;
  std::snprintf(out, VP_JOBTEXT, "%.*s", static_cast<int>(n), entry);
  return 1;
}

void VP_jobbegin(void) { g_jobstart = GetTickCount(); }

ULERROR VP_sentok(HULINFO ctx, QUEUEREC* rec) {
  UL_errdebug(ctx, "FX_resubmit called");
  stamp_job(ctx, rec);
  rec->status = VQ_SENT;
  rec->condcode = 0;
  rec->pagessent = rec->totalpages;
  const ULERROR rc = FQ_queuechangestatus(ctx, rec);
  if (rc) UL_errmsg(ctx, "VP_sentok", rc);
  return rc;
}

ULERROR VP_resubmit(HULINFO ctx, ULERROR error, SHORT* resubmitted, SHORT maxretries,
                    SHORT delayminutes, QUEUEREC* rec) {
  *resubmitted = 0;
  UL_errdebug(ctx, "FX_resubmit called");
  ULERROR rc = 0;
  if (rec->retries < maxretries && error != ULERR_USERABORT) {
    UL_errdebugint(ctx, "Resubmit retry = ", rec->retries);
    UL_tmgetstruct(&rec->schedtime);
    TMSTRUCT span = {};
    span.minute = delayminutes;
    UL_tmaddtm(&rec->schedtime, &span);
    ++rec->retries;
    rec->status = VQ_RETRY;
    rec->condcode = error;
    rc = FQ_queuechangestatus(ctx, rec);
    if (!rc) *resubmitted = 1;
  } else {
    UL_errdebugint(ctx, "No Resubmit retry = ", rec->retries);
    stamp_job(ctx, rec);
    rec->status = VQ_FAILED;
    rec->condcode = error;
    rc = FQ_queuechangestatus(ctx, rec);
  }
  if (rc) UL_errmsg(ctx, "VP_resubmit", rc);
  return rc;
}
