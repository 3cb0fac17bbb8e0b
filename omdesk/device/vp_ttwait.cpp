// The wait for touch-tones after a play of the Cirrus, Zyxel and Sierra
// families: keys are read until the modem's end reply says the play is over
// (a complete input cancels the play first), then, with the wait flag set,
// for the time-out's seconds more. Each family gives its own key reader,
// cancel, error and, where it differs, its end reply.
#include "vpinternal.h"

namespace vp {

ULERROR wait_touchtones(HULINFO ctx, const TouchToneCalls& calls, SHORT wait, SHORT seconds) {
  constexpr SHORT kFull = -1;  // the key reader's report 65535: the input is complete
  const auto has_ok = [] {
    SHORT pos = -1;
    CM_findstring(0, CM_buffer, "OK", CM_where, &pos);
    return pos >= 0;
  };
  UL_errdebug(ctx, "waiting for touchtone");
  DWORD start = GetTickCount();
  for (;;) {
    SHORT report = 0;
    ULERROR rc = calls.gettouchtone(ctx, &report);
    if (rc) return rc;
    if (report == kFull) {
      UL_errdebug(ctx, calls.fullbefore);
      return calls.cancel(ctx);
    }
    if (calls.ended ? calls.ended() : has_ok()) break;
    if (GetTickCount() - start > 30000) {
      UL_errdebug(ctx, "waitfortouchtone timeout");
      return calls.timeout;
    }
    Sleep(1);
  }
  UL_errdebugstring(ctx, "after ", calls.endname ? calls.endname() : "OK");
  ULERROR rc = calls.afterok ? calls.afterok(ctx) : 0;
  if (rc || wait < 1 || seconds < 1 || (calls.enough && calls.enough())) return rc;
  if (calls.later) UL_errdebug(ctx, calls.later);
  start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
    if ((rc = CM_devreadqueue(ctx)) != 0) return rc;
    if (CM_where > 0) {
      SHORT report = 0;
      if ((rc = calls.gettouchtone(ctx, &report)) != 0) return rc;
      if (report == kFull) {
        UL_errdebug(ctx, calls.fullafter);
        return calls.cancel(ctx);
      }
    }
    Sleep(1);
  }
  return 0;
}

}  // namespace vp
