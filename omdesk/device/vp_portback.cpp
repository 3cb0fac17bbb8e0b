// A line whose modem went away under the open port (a USB modem unplugged,
// a serial device that reset): from then on every port call answers at once
// with CMERR_CLOSED. The tick in which that happened reports it once; the
// following ticks run no family timer but try the port again, after a pause
// that doubles from one tick up to 30 s of the program's clock. Once the
// device opens again the line is set up as after VP_startagain and answers
// the next ring; a device that opens but cannot be set up is closed again
// and tried on the same pauses. The dial-out queue waits meanwhile.
#include "vpdispatch.h"

#include <algorithm>

#include "cmport.h"
#include "vpcallhooks.h"
#include "vpfax.h"

namespace {

constexpr DWORD kFirstPause = 2000;  // one tick of the line timer
constexpr DWORD kLongestPause = 30000;

struct PortBack {
  bool away = false;
  DWORD pause = 0;  // before the next try
  DWORD tried = 0;  // when the last try (or the loss) was
  bool refused = false;  // a device answered but could not take the line (told)
};

PortBack g_back;

}  // namespace

SHORT VP_modemaway(void) { return g_back.away ? 1 : 0; }

void VP_modemawayreset(void) { g_back = PortBack{}; }

ULERROR VP_linetick(HULINFO ctx, ULERROR (*tick)(HULINFO)) {
  if (!g_back.away) {
    const ULERROR rc = tick(ctx);
    if (!CM_devlost()) return rc;
    // Whatever the tick made of it, the user hears of the modem once.
    g_back = PortBack{true, kFirstPause, GetTickCount(), false};
    return CMERR_NORESPONSE;
  }
  // Another program or the handset holds the line: it is not taken now.
  if (VP_timer.VP_disable) return 0;
  // VP_startagain took the port back meanwhile.
  if (CM_devisopen(ctx) == 0) {
    g_back.away = false;
    return 0;
  }
  const DWORD now = GetTickCount();
  if (now - g_back.tried < g_back.pause) return 0;
  g_back.tried = now;
  if (CM_devtryopen(ctx) != 0) {
    g_back.pause = std::min(g_back.pause * 2, kLongestPause);
    return 0;
  }
  // The device answers, but the line is back only once it is set up again:
  // a modem that cannot take the line (a fax-only one where the voice modem
  // was) is let go and tried again after the growing pause. Its failure is
  // the tick's error once, so the user hears what it failed.
  const ULERROR rc = VP_callhooks.startagain(ctx);
  if (rc) {
    CM_devclose(ctx);
    g_back.pause = std::min(g_back.pause * 2, kLongestPause);
    if (g_back.refused) return 0;
    g_back.refused = true;
    return rc;
  }
  g_back.away = false;
  UL_errdebug(ctx, "the modem is back - port taken again");
  return 0;
}
