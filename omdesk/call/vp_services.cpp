// The one place where the call services meet the menus: operator and PBX
// transfer, pager request, fax on demand, fax back and the SDK hand-off.
// They are not built in this version; their codes and keys act as unknown.
#include "vpscript.h"

ULERROR VP_callservice(HULINFO ctx, SHORT function, SHORT* handled) {
  // Codes 7 and 18 (operator, PBX), 8 (system operator), 11 (fax back),
  // 17 (extension), 20 (pager request), 21 (fax on demand), 99 (SDK): a
  // later version runs them here and sets handled.
  // VP_SERVICEFAXBACKJOB: hang up, wait 10 s, submit the job, release the
  // page list, trigger the queue. VP_SERVICEFAXBACKDOCS: the page counts.
  if (handled) *handled = 0;
  UL_errdebugint(ctx, "call service not built, func = ", function);
  if (function == VP_SERVICEFAXBACKJOB) return ULERR_NOTBUILT;
  return 0;
}

ULERROR VP_operator(HULINFO ctx, SHORT* stopped) {
  *stopped = 0;
  UL_errdebug(ctx, "VP_operator: not built in this version");
  return ULERR_NOTBUILT;
}
