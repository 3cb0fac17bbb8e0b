// A fax sent into a voice call, filed in the call's mailbox, and the look
// into the fax receive log for a fax its owner has not fetched yet.
#include "vpscript.h"

#include "fxjobs.h"
#include "kovvq.h"
#include "vpdispatch.h"

#define VPERR_FAXLOG 47114  // "Error in fax log": a waiting fax without pages

ULERROR VP_recvfax(HULINFO ctx) {
  ULERROR rc = VP_devsetrecvfax(ctx);
  if (!rc) rc = FX_manualrecv(ctx, 1, VP_call.mailbox);
  if (!rc) rc = VPR_LASTOP;
  UL_errmsg(ctx, "VP_recvfax", rc);
  return rc;
}

ULERROR VP_faxmsgexist(HULINFO ctx, SHORT mailbox, SHORT* exists) {
  *exists = 0;
  LOGFIND find{};
  find.mailbox = mailbox;
  ULERROR rc = FQ_rlogfindopen(ctx, 0, &find);
  if (rc) return rc;
  for (;;) {
    RLOGREC rec{};
    SHORT found = 0;
    if ((rc = FQ_rlogfindnext(ctx, &find, &rec, &found)) != 0 || !found) break;
    if ((rec.status != 'R' && rec.status != 'P') || rec.flag[0] != 'R') continue;
    UL_errdebugstring(ctx, "rlog file = ", rec.filename);
    UL_errdebugint(ctx, "rlog pages = ", rec.pages);
    if (rec.pages < 1) rc = VPERR_FAXLOG; else *exists = 1;
    break;
  }
  FQ_rlogfindclose(ctx, &find);
  UL_errdebugint(ctx, "mailbox num = ", mailbox);
  UL_errdebugint(ctx, "fax msg exist = ", *exists);
  return rc;
}
