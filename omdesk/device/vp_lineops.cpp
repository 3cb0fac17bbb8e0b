// The line operations the voice engines stand on, for families 3, 8 and 9:
// the bit rate before a play or recording, its reset afterwards, and the
// beep on the line.
#include "vpvoice.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "omshell.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr ULERROR kBadReply = 47814;

// "OK" within 5 seconds, else the family's error for a refused bit command.
ULERROR command_or(HULINFO ctx, const char* command, ULERROR refused) {
  SHORT found = 0;
  ULERROR rc = CM_sendexpect(ctx, command, "OK\r\n", 5, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebugstring(ctx, "invalid command = ", command);
    CM_dumpbuffer(ctx);
    return refused;
  }
  UL_errdebugstring(ctx, "done ", command);
  return 0;
}

LONG family_speed(SHORT family, SHORT bits) {
  if (family == 3) {
    switch (bits) {
      case 2: return 19200;
      case 3: case 4: return 38400;
      case 8: case 16: return 115200;
      default: return 0;
    }
  }
  switch (bits) {
    case 2: return 19200;
    case 3: case 4: case 8: case 16: return 38400;
    default: return 0;
  }
}

ULERROR setbpsrate(HULINFO ctx, SHORT family, SHORT bits, SHORT flow) {
  char command[24];
  std::snprintf(command, sizeof command, "AT#VBS=%d", bits);
  ULERROR rc = command_or(ctx, command, kBadReply);
  if (rc) return rc;
  LONG speed = family_speed(family, bits);
  if (!speed) {
    UL_errdebugint(ctx, "setbpsrate out of range =", bits);
    return VPERR_BADINPUT;
  }
  std::snprintf(command, sizeof command, "AT#BDR=%ld", static_cast<long>(speed / 2400));
  rc = command_or(ctx, command, kBadReply);
  if (rc) return rc;
  return CM_devsetcommparm(ctx, speed, flow);
}

ULERROR stopaction(HULINFO ctx, const char* bits) {
  CM_devpurge(ctx);
  ULERROR rc = command_or(ctx, bits, kBadReply);
  if (!rc) rc = command_or(ctx, "AT#BDR=0", kBadReply);
  ULERROR port = CM_devsetcommparm(ctx, static_cast<LONG>(VP_devdata.cmdspeed), CM_flowmode);
  return rc ? rc : port;
}

}  // namespace

ULERROR RVP_devsetbpsrate(HULINFO ctx, SHORT bits, SHORT flow) { return setbpsrate(ctx, 3, bits, flow); }
ULERROR UP_devsetbpsrate(HULINFO ctx, SHORT bits, SHORT flow) { return setbpsrate(ctx, 8, bits, flow); }
ULERROR PP_devsetbpsrate(HULINFO ctx, SHORT bits, SHORT flow) { return setbpsrate(ctx, 9, bits, flow); }

ULERROR RVP_devstopaction(HULINFO ctx) { return stopaction(ctx, "AT#VBS=2"); }
ULERROR UP_devstopaction(HULINFO ctx) { return stopaction(ctx, "AT#VBS=2"); }
ULERROR PP_devstopaction(HULINFO ctx) { return stopaction(ctx, "AT#VBS=4"); }

ULERROR RVP_devbeep(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "ATT");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VTS=[500,0,1]");
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR UP_devbeep(HULINFO ctx) {
  CM_sendcommandok(ctx, "AT#VTS=[1000,0,2]");
  return 0;
}

ULERROR PP_devbeep(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "ATT");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VTS=[1000,0,1]");
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

// After "AT#VRX": "CONNECT" CR LF within 5 seconds (else missing), and the
// reading set just behind it, so audio that came with the reply is kept.
ULERROR VP_receiveconnect(HULINFO ctx, ULERROR missing) {
  SHORT found = 0;
  ULERROR rc = CM_match(ctx, "CONNECT\r\n", 5, &found);
  if (rc) return rc;
  if (!found) return missing;
  SHORT pos = -1;
  CM_findstring(ctx, CM_buffer, "CONNECT\r\n", CM_where, &pos);
  CM_readpos = static_cast<SHORT>(pos + 9);
  return 0;
}
