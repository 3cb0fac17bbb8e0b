// The check of a dial string with its error message, one for every routine
// that dials or sends touch-tones.
#include "vpdialcheck.h"
#include "vpvoice.h"

ULERROR VP_checkdialfor(HULINFO ctx, const char* digits, SHORT room, const char* who) {
  ULERROR rc = VP_checkdialstring(digits, room);
  if (rc) UL_errmsg(ctx, who, rc);
  return rc;
}
