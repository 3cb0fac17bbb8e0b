// The hardware reset, as far as the modem layer needs it.
#include "vpdevice.h"
#include "cmatcmd.h"

ULERROR VP_devhardwarereset(HULINFO ctx) {
  if (VP_devtype < 2 || VP_devtype > 11) return 0;
  ULERROR rc = CM_devsetcommparm(ctx, static_cast<LONG>(VP_devdata.cmdspeed), 1);
  if (rc) return rc;
  // One retry, the least every family makes.
  rc = CM_sendlongcommand(ctx, "ATV1", 2);
  if (rc) rc = CM_sendlongcommand(ctx, "ATV1", 2);
  return rc;
}
