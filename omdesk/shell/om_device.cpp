// Where the shell meets the voice device layer: voice processing opened at
// the start (the family initialises the modem for voice), the family's line
// timer at every tick, and voice processing closed at the end. A modem that
// goes away under the line, and comes back, is told once each.
#include "ormshell.h"
#include "omshellhooks.h"

#include "kovlang_ids.h"

#include "vpcallhooks.h"
#include "vpdispatch.h"

ULERROR ORM_devicestart(HULINFO ctx) { return VP_callhooks.openvoice(ctx); }

ULERROR ORM_devicetick(HULINFO ctx) {
  const SHORT away = VP_modemaway();
  const ULERROR rc = FX_timer(ctx);
  if (VP_modemaway() != away) ORM_tellmodem(ctx, away ? 0 : rc);
  else if (away && rc) ORM_tellmodemrefused(ctx, rc);
  return rc;
}

void ORM_modemstatus(HULINFO ctx) {
  if (VP_modemaway()) ORM_setstatus(ctx, IDS_MODEMGONE);
}

ULERROR ORM_devicestop(HULINFO ctx) { return VP_callhooks.closevoice(ctx); }
