// The wait for touch-tones after a play of the Cirrus, Zyxel and Sierra
// families: keys are read until the modem's end reply says the play is over
// (a complete input cancels the play first), then, with the wait flag set,
// for the time-out's seconds more. Each family gives its own key reader,
// cancel, error and, where it differs, its end reply.
#include "vpinternal.h"
#include "vpplayengine.h"

namespace vp {

ULERROR wait_touchtones(HULINFO ctx, const TouchToneCalls& calls, SHORT wait, SHORT seconds) {
  constexpr SHORT kFull = -1;  // the key reader's report 65535: the input is complete
  UL_errdebug(ctx, "waiting for touchtone");
  bool cancelled = false, late = false;
  // A complete input, before the end reply or after it, cancels the play.
  const auto cancel = [&](bool* done, const char* trace) {
    UL_errdebug(ctx, trace);
    *done = cancelled = true;
    return calls.cancel(ctx);
  };
  ULERROR rc = wait_reply(ctx, {}, 30000, calls.timeout, [&](bool* done) -> ULERROR {
    SHORT report = 0;
    if (ULERROR rc = calls.gettouchtone(ctx, &report)) return rc;
    if (report == kFull) return cancel(done, calls.fullbefore);
    *done = calls.ended ? calls.ended() : received("OK");
    return 0;
  }, &late);
  if (late) UL_errdebug(ctx, "waitfortouchtone timeout");
  if (rc || cancelled) return rc;
  UL_errdebugstring(ctx, "after ", calls.endname ? calls.endname() : "OK");
  rc = calls.afterok ? calls.afterok(ctx) : 0;
  if (rc || wait < 1 || seconds < 1 || (calls.enough && calls.enough())) return rc;
  if (calls.later) UL_errdebug(ctx, calls.later);
  return wait_reply(ctx, {}, static_cast<DWORD>(seconds) * 1000, 0, [&](bool* done) -> ULERROR {
    if (ULERROR rc = CM_devreadqueue(ctx)) return rc;
    SHORT report = 0;
    if (CM_where <= 0) return 0;
    if (ULERROR rc = calls.gettouchtone(ctx, &report)) return rc;
    return report == kFull ? cancel(done, calls.fullafter) : 0;
  });
}

}  // namespace vp
