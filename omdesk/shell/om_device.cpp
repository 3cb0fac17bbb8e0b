// Where the shell meets the voice device layer: voice processing opened at
// the start (the family initialises the modem for voice), the family's line
// timer at every tick, and voice processing closed at the end.
#include "ormshell.h"

#include "vpcallhooks.h"
#include "vpdispatch.h"

ULERROR ORM_devicestart(HULINFO ctx) { return VP_callhooks.openvoice(ctx); }

ULERROR ORM_devicetick(HULINFO ctx) { return FX_timer(ctx); }

ULERROR ORM_devicestop(HULINFO ctx) { return VP_callhooks.closevoice(ctx); }
