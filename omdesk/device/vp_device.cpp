// The device type, the device data block and the hardware reset, as far as
// the modem layer needs them.
#include "vpdevice.h"
#include "cmatcmd.h"

DEVTYPE VP_devtype = 0;
// The families' data initialisation sets the command speed; until one has
// run, the port opens at the speed every supported modem takes.
DEVDATA VP_devdata = {19200};

ULERROR VP_devhardwarereset(HULINFO ctx) {
  if (VP_devtype < 2 || VP_devtype > 11) return 0;
  ULERROR rc = CM_devsetcommparm(ctx, VP_devdata.speed, 1);
  if (rc) return rc;
  // One retry, the least every family makes.
  rc = CM_sendlongcommand(ctx, "ATV1", 2);
  if (rc) rc = CM_sendlongcommand(ctx, "ATV1", 2);
  return rc;
}
