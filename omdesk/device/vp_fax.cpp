// The call timer's state and the voice/fax switches of the device families,
// as far as the fax jobs use them. The AT# families (2, 3, 8, 9) switch with
// AT#CLS=, the others with AT+FCLASS=.
#include "vpfax.h"
#include "vpdevice.h"
#include "cmatcmd.h"
#include "cmsession.h"

#include <cstdio>

TIMERSTATE VP_timer = {999, 30};

namespace {

bool has_family() { return VP_devtype >= 2 && VP_devtype <= 11; }

bool at_family() { return VP_devtype == 2 || VP_devtype == 3 || VP_devtype == 8 || VP_devtype == 9; }

ULERROR class_command(HULINFO ctx, char digit) {
  char command[20];
  std::snprintf(command, sizeof command, "%s%c", at_family() ? "AT#CLS=" : "AT+FCLASS=", digit);
  return CM_sendcommandok(ctx, command);
}

}  // namespace

ULERROR VP_devsetsendfax(HULINFO ctx) {
  if (!has_family()) return 0;
  ULERROR rc = class_command(ctx, static_cast<char>('0' + CM_class));
  if (rc) return rc;
  return CM_devsetcommparm(ctx, static_cast<LONG>(VP_devdata.cmdspeed), CM_flowmode);
}

ULERROR VP_devsetrecvfax(HULINFO ctx) {
  if (!has_family()) return 0;
  ULERROR rc = 0;
  if (at_family()) {
    rc = CM_sendcommandok(ctx, "AT#VLS=0");
    if (!rc) rc = class_command(ctx, static_cast<char>('0' + CM_class));
    if (!rc) rc = CM_sendcommandok(ctx, "AT+FAE=0");
  } else {
    rc = class_command(ctx, static_cast<char>('0' + CM_class));
  }
  if (!rc) rc = CM_devsetcommparm(ctx, static_cast<LONG>(VP_devdata.cmdspeed), CM_FLOWNONE);
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  return rc;
}

ULERROR VP_devresetvoice(HULINFO ctx) {
  if (!has_family()) return 0;
  return class_command(ctx, '8');
}
