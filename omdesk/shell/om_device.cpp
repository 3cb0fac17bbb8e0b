// Where the shell meets the voice device layer: voice processing opened at
// the start, the family's line timer at every tick, and the close.
#include "omnotbuilt.h"
#include "ormshell.h"

ULERROR ORM_devicestart(HULINFO ctx) { return OM_missing(ctx, "VP_openvoice"); }

ULERROR ORM_devicetick(HULINFO ctx) { return OM_missing(ctx, "FX_timer"); }

ULERROR ORM_devicestop(HULINFO ctx) { return OM_missing(ctx, "VP_closevoice"); }
