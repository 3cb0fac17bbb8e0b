// The one place where the call services meet the menus: pager request, fax
// on demand, fax back and the SDK hand-off (the operator and PBX transfer are
// called directly, vpvoicesvc.h).
// They are not built in this version; their codes and keys act as unknown.
#include "vpscript.h"

ULERROR VP_callservice(HULINFO ctx, SHORT function, SHORT* handled) {
  // Codes 11 (fax back), 20 (pager request), 21 (fax on demand), 99 (SDK): a
  // later version runs them here and sets handled.
  // VP_SERVICEFAXBACKJOB: hang up, wait 10 s, submit the job, release the
  // page list, trigger the queue. VP_SERVICEFAXBACKDOCS: the page counts.
  if (handled) *handled = 0;
  UL_errdebugint(ctx, "call service not built, func = ", function);
  if (function == VP_SERVICEFAXBACKJOB) return ULERR_NOTBUILT;
  return 0;
}
