// A fax sent into a voice call, filed in the call's mailbox, and the looks
// into the fax receive log for the faxes their owner has not fetched yet.
#include "vpscript.h"

#include <cstdio>

#include "vpfaxsvc.h"

#include "fxmanual.h"
#include "kovvq.h"
#include "vpdispatch.h"

#define VPERR_FAXLOG 47114  // "Error in fax log": a waiting fax without pages

namespace {

// A received fax still offered to its owner: received whole or in part,
// not yet retrieved.
bool waiting(const RLOGREC& rec) { return (rec.status == 'R' || rec.status == 'P') && rec.flag[0] == 'R'; }

// The pages of one waiting fax appended to the list at *pages.
ULERROR list_pages(HULINFO ctx, const RLOGREC& rec, SHORT* pages, FAXPAGEREF* list) {
  char folder[UL_PATHSIZE] = {};
  ULERROR rc = FQ_getrecvdir(ctx, 0, rec.mailbox, folder);
  char base[UL_PATHSIZE] = {};
  if (!rc) std::snprintf(base, sizeof base, "%s%.*s", folder, static_cast<int>(sizeof rec.filename), rec.filename);
  for (SHORT p = 1; !rc && p <= rec.pages; ++p) {
    char name[UL_PATHSIZE] = {};
    if ((rc = UL_getpageext(ctx, name, base, p)) != 0) break;
    FAXPAGEREF& ref = list[(*pages)++];
    std::snprintf(ref.name, sizeof ref.name, "%s", name);
    ref.recordnum = rec.recordnum;
  }
  return rc;
}

constexpr ULERROR kStopWalk = 0xFFFF;  // a step's "enough": the walk ends well

// The waiting faxes of the mailbox (0: of every mailbox) in log order, each
// traced and handed to step until it returns an error or kStopWalk.
template <typename Step>
ULERROR walk_waiting(HULINFO ctx, SHORT mailbox, Step step) {
  LOGFIND find{};
  find.mailbox = mailbox;
  ULERROR rc = FQ_rlogfindopen(ctx, 0, &find);
  if (rc) return rc;
  for (;;) {
    RLOGREC rec{};
    SHORT found = 0;
    if ((rc = FQ_rlogfindnext(ctx, &find, &rec, &found)) != 0 || !found) break;
    if (!waiting(rec)) continue;
    UL_errdebugstring(ctx, "rlog file = ", rec.filename);
    UL_errdebugint(ctx, "rlog pages = ", rec.pages);
    if ((rc = step(rec)) != 0) break;
  }
  FQ_rlogfindclose(ctx, &find);
  return rc == kStopWalk ? 0 : rc;
}

}  // namespace

ULERROR VP_recvfax(HULINFO ctx) {
  ULERROR rc = VP_devsetrecvfax(ctx);
  if (!rc) rc = FX_manualrecv(ctx, 1, VP_call.mailbox);
  if (!rc) rc = VPR_LASTOP;
  UL_errmsg(ctx, "VP_recvfax", rc);
  return rc;
}

ULERROR VP_faxmsgexist(HULINFO ctx, SHORT mailbox, SHORT* exists) {
  *exists = 0;
  // Only the first waiting fax is looked at.
  ULERROR rc = walk_waiting(ctx, mailbox, [&](const RLOGREC& rec) -> ULERROR {
    if (rec.pages < 1) return VPERR_FAXLOG;
    *exists = 1;
    return kStopWalk;
  });
  UL_errdebugint(ctx, "mailbox num = ", mailbox);
  UL_errdebugint(ctx, "fax msg exist = ", *exists);
  return rc;
}

ULERROR VP_collectrecvfaxes(HULINFO ctx, SHORT mailbox, SHORT maximum, SHORT* documents, SHORT* pages,
                            FAXPAGEREF* list) {
  UL_errdebugint(ctx, "mbox = ", mailbox);
  *documents = *pages = 0;
  ULERROR rc = walk_waiting(ctx, mailbox, [&](const RLOGREC& rec) -> ULERROR {
    if (rec.pages < 1) return VPERR_RLOGPAGES;
    if (*pages + rec.pages > maximum) return VPERR_RLOGTOOMANY;
    ++*documents;
    return list_pages(ctx, rec, pages, list);
  });
  if (rc) return rc;
  UL_errdebugint(ctx, "numdoc = ", *documents);
  UL_errdebugint(ctx, "pages = ", *pages);
  return 0;
}
